// A stand-in for the AAF SDK's AAFCOMPlatform.h (see AAFTypes.h): the SDK's
// platform layer for its COM interfaces, which AAF.h includes. The stand-in's
// interfaces need nothing of it.
#ifndef __AAFCOMPlatform_h__
#define __AAFCOMPlatform_h__
#endif
