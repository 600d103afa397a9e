// Writes a new AAF file identified by a component made in code.
#include <AAF.h>  // the AAF SDK's, before the bridge
#include <AAFResult.h>

#include <aafpack/AAFPack.h>
#include <aafpack/AAFSDK.h>

#include <cstdio>

int main() {
  aafpack::TAAFProductIdent ident(nullptr);
  ident.SetAAFCompanyName(L"Kestrin Software Corporation");
  ident.SetAAFProductName(L"Enterprise");
  ident.SetAAFVersionString(L"7.0.4.453");
  ident.SetAAFPatchLevel(12);
  ident.SetAAFProductRelease(kAAFVersionBeta);  // the SDK's own enumerator
  ident.SetAAFProductUIDString("{11A3CB7C-FBDA-4094-8E8E-4291E80CDEE1}");

  // A new file copies the record during the call: a temporary lives long enough.
  IAAFFile* file = nullptr;
  AAFRESULT result =
      AAFFileOpenNewModify(L"out.aaf", 0, aafpack::TAAFSDKIdentification(ident).Record(), &file);
  if (AAFRESULT_SUCCEEDED(result)) {
    result = file->Save();
    file->Close();
    file->Release();
  }
  std::printf("handoff: %s\n", AAFRESULT_SUCCEEDED(result) ? "ok" : "failed");
  return AAFRESULT_SUCCEEDED(result) ? 0 : 1;
}
