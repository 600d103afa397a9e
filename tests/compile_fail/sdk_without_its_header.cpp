// The bridge without the SDK's header before it: refused, saying so.
#include <aafpack/AAFSDK.h>
