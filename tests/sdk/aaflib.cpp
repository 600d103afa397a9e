// The stand-in of the SDK's libaaflib.a: its calls load libcom-api.so at run
// time, as the SDK's do, and forward to it.
#include <dlfcn.h>

#include "AAF.h"

extern "C" AAFRESULT AAFFileOpenNewModify(const aafCharacter* pFileName, aafUInt32 modeFlags,
                                          aafProductIdentification_t* pIdent, IAAFFile** ppFile) {
  static void* const library = dlopen("libcom-api.so", RTLD_NOW | RTLD_LOCAL);
  using TOpen =
      AAFRESULT (*)(const aafCharacter*, aafUInt32, aafProductIdentification_t*, IAAFFile**);
  const auto open =
      library ? reinterpret_cast<TOpen>(dlsym(library, "ComAAFFileOpenNewModify")) : nullptr;
  return open ? open(pFileName, modeFlags, pIdent, ppFile) : AAFRESULT(0x80004005);
}
