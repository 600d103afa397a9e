// An SDK whose release type is unsigned, the same size as ours: refused, as
// the type differs though the layout does not.
#define AAFPACK_STANDIN_RETYPED
#include <AAF.h>

#include <aafpack/AAFSDK.h>
