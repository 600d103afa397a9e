// Must not compile: the SDK's AAF.h does not declare the result macros, so a
// program that tests a result includes AAFResult.h, as the SDK's own does.
#include <AAF.h>

bool Succeeded(AAFRESULT result) {
  return AAFRESULT_SUCCEEDED(result);
}
