// Our header included before the SDK's result macros are defined: our names
// still compile beside them, and the SDK's macros keep working.
#include <aafpack/AAFResult.h>

using AAFRESULT = aafpack::aaf::AAFRESULT;
#define AAFRESULT_SUCCESS 0
#define AAFRESULT_FAILED(Status) ((AAFRESULT)(Status) < 0)
#define AAFRESULT_SUCCEEDED(Status) (!(AAFRESULT_FAILED(Status)))

namespace aafpack {
static_assert(kAAFResultSuccess == AAFRESULT_SUCCESS);
static_assert(AAFResultSucceeded(kAAFResultSuccess) == AAFRESULT_SUCCEEDED(kAAFResultSuccess));
static_assert(AAFResultFailed(-1) == AAFRESULT_FAILED(-1));
}  // namespace aafpack
