// A stand-in for the AAF SDK's AAFResult.h (see AAFTypes.h): the result codes
// and the macros that test them, which AAF.h does not bring.
#ifndef __AAFResult_h__
#define __AAFResult_h__

#include "AAFTypes.h"

#define AAFRESULT_SUCCESS ((AAFRESULT)0)
#define AAFRESULT_FAILED(Status) ((AAFRESULT)(Status) < 0)
#define AAFRESULT_SUCCEEDED(Status) (!(AAFRESULT_FAILED(Status)))

#endif
