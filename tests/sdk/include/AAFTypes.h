// A stand-in for the AAF SDK's AAFTypes.h, written from the SDK's public
// documentation of these types: the tests build the hand-off against it, as
// the SDK itself is no dependency. The stand-in's headers are laid out as
// the SDK's public include folder lays out its own: each name in the header
// that declares it there, and nothing more, so that a program that compiles
// against the stand-in compiles against the SDK. AAFPACK_STANDIN_MOVED and
// AAFPACK_STANDIN_RETYPED make the record differ from the real one, for the
// tests that the bridge refuses it.
#ifndef __AAFTypes_h__
#define __AAFTypes_h__

typedef unsigned char aafUInt8;
typedef unsigned short aafUInt16;
typedef unsigned int aafUInt32;
typedef int aafInt32;
typedef wchar_t aafCharacter;
typedef aafInt32 AAFRESULT;

typedef struct _aafUID_t {
  aafUInt32 Data1;
  aafUInt16 Data2;
  aafUInt16 Data3;
  aafUInt8 Data4[8];
} aafUID_t;

#ifdef AAFPACK_STANDIN_RETYPED
typedef aafUInt32 aafProductReleaseType_t;
#else
typedef aafInt32 aafProductReleaseType_t;
#endif
typedef enum _aafProductReleaseType_e {
  kAAFVersionUnknown = 0,
  kAAFVersionReleased = 1,
  kAAFVersionDebug = 2,
  kAAFVersionPatched = 3,
  kAAFVersionBeta = 4,
  kAAFVersionPrivateBuild = 5
} aafProductReleaseType_e;

typedef struct _aafProductVersion_t {
  aafUInt16 major;
  aafUInt16 minor;
  aafUInt16 tertiary;
  aafUInt16 patchLevel;
  aafProductReleaseType_t type;
} aafProductVersion_t;

typedef struct _aafProductIdentification_t {
#ifdef AAFPACK_STANDIN_MOVED
  aafCharacter* productName;
  aafCharacter* companyName;
#else
  aafCharacter* companyName;
  aafCharacter* productName;
#endif
  aafCharacter* productVersionString;
  aafUID_t productID;
  aafCharacter* platform;
  aafProductVersion_t* productVersion;
} aafProductIdentification_t;

#endif
