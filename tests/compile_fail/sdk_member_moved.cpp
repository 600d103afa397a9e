// An SDK whose record has two members in another order: refused.
#define AAFPACK_STANDIN_MOVED
#include <AAF.h>

#include <aafpack/AAFSDK.h>
