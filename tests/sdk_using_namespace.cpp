// The SDK's names and ours side by side under `using namespace aafpack;`:
// every unqualified name below is found once, the SDK's where both name it.
#include <AAF.h>
#include <AAFResult.h>

#include <aafpack/AAFPack.h>
#include <aafpack/AAFResult.h>
#include <aafpack/AAFSDK.h>

#include <string>

using namespace aafpack;

bool HandsOverWithUsingNamespace(const std::string& path) {
  TAAFProductIdent ident(nullptr);
  ident.SetAAFVersionString(L"7.0.4");
  ident.SetAAFProductRelease(kAAFVersionBeta);
  TAAFSDKIdentification identification(ident);
  aafProductIdentification_t* record = identification.Record();
  const aafUID_t uid = record->productID;
  const std::wstring wide(path.begin(), path.end());
  IAAFFile* file = nullptr;
  AAFRESULT result = AAFFileOpenNewModify(wide.c_str(), 0, record, &file);
  if (AAFRESULT_FAILED(result) || !AAFResultSucceeded(kAAFResultSuccess)) return false;
  result = file->Save();
  file->Close();
  file->Release();
  return AAFRESULT_SUCCEEDED(result) && uid.Data1 == record->productID.Data1 &&
         FromAAFSDK(record->productVersion->type) == TAAFProductReleaseType::kAAFVersionBeta;
}
