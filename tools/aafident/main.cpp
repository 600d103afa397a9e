#include <iostream>

#include "tools/aafident/AafIdent.h"

int main(int argc, char* argv[]) {
  return aafpack::AafIdentMain(argc, argv, std::cout, std::cerr);
}
