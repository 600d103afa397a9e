// Waits until it is ended. The Windows leg of the test command runs one in
// each wine prefix for as long as the suite runs, so that the desktop the
// tests share stays up between them.
#include <windows.h>

int main() {
  Sleep(INFINITE);
}
