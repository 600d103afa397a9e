// The least a program can do to print the report: seven fixed lines.
#include <iostream>

int main() {
  std::cout << "Company name: Kestrin Software Corporation\n"
               "Product name: Enterprise\n"
               "UID: {11A3CB7C-FBDA-4094-8E8E-4291E80CDEE1}\n"
               "Product Version string     1.0.0.1237\n"
               "Product Version primary:   1\n"
               "Product Version secondary: 0\n"
               "Product Version teritiary: 0\n";
}
