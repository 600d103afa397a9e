// The SDK's result macros defined before our header: our names still compile
// and mean what they say.
#define AAFRESULT_SUCCESS 0
#define AAFRESULT_FAILED(Status) ((AAFRESULT)(Status) < 0)
#define AAFRESULT_SUCCEEDED(Status) (!(AAFRESULT_FAILED(Status)))

#include <aafpack/AAFResult.h>

namespace aafpack {
static_assert(kAAFResultSuccess == 0);
static_assert(AAFResultSucceeded(kAAFResultSuccess) && !AAFResultFailed(kAAFResultSuccess));
static_assert(AAFResultFailed(aaf::AAFRESULT(0x80004005)) && !AAFResultSucceeded(-1));
}  // namespace aafpack
