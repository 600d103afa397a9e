// A stand-in for the AAF SDK's AAF.h (see AAFTypes.h): the file interface
// that a writer uses and the call that opens a new file. As the SDK's, it
// includes AAFCOMPlatform.h and AAFTypes.h only: the result macros are
// AAFResult.h's.
#ifndef __AAF_h__
#define __AAF_h__

#include "AAFCOMPlatform.h"
#include "AAFTypes.h"

/// An open AAF file.
struct IAAFFile {
  virtual AAFRESULT Save() = 0;
  virtual AAFRESULT Close() = 0;
  virtual unsigned long Release() = 0;

 protected:
  ~IAAFFile() = default;
};

/// Opens a new file for writing, identified by `pIdent`, which is copied
/// during the call.
extern "C" AAFRESULT AAFFileOpenNewModify(const aafCharacter* pFileName, aafUInt32 modeFlags,
                                          aafProductIdentification_t* pIdent, IAAFFile** ppFile);

#endif
