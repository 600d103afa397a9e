// A stand-in for the AAF SDK's AAF.h (see AAFTypes.h): the result codes, the
// file interface that a writer uses and the call that opens a new file.
#ifndef __AAF_h__
#define __AAF_h__

#include "AAFTypes.h"

typedef aafInt32 AAFRESULT;
#define AAFRESULT_SUCCESS 0
#define AAFRESULT_FAILED(Status) ((AAFRESULT)(Status) < 0)
#define AAFRESULT_SUCCEEDED(Status) (!(AAFRESULT_FAILED(Status)))

/// An open AAF file.
struct IAAFFile {
  virtual AAFRESULT Save() = 0;
  virtual AAFRESULT Close() = 0;
  virtual unsigned long Release() = 0;

 protected:
  ~IAAFFile() = default;
};

/// Opens a new file for writing, identified by `pIdent`, which is read
/// during the call.
extern "C" AAFRESULT AAFFileOpenNewModify(const aafCharacter* pFileName, aafUInt32 modeFlags,
                                          aafProductIdentification_t* pIdent, IAAFFile** ppFile);

#endif
