// The hand-off to the AAF SDK, with a component made in code: what the
// README shows, compiled against the installed package alone.
#include <cstdio>

#include <aafpack/AAFPack.h>

int main() {
  aafpack::TAAFProductIdent ident(nullptr);
  ident.SetAAFCompanyName(u"Kestrin Software Corporation");
  ident.SetAAFProductName(u"Enterprise");
  ident.SetAAFVersionString(u"7.0.4.453");
  ident.SetAAFPatchLevel(12);
  ident.SetAAFProductRelease(aafpack::kAAFVersionBeta);
  ident.SetAAFProductUIDString("{11A3CB7C-FBDA-4094-8E8E-4291E80CDEE1}");

  // The record that AAFFileOpenNewModify takes; with the SDK's header:
  //   aafProductIdentification_t sdk =
  //       std::bit_cast<aafProductIdentification_t>(*identification.Record());
  const aafpack::TAAFProductIdentification identification(ident);
  const aafpack::aafProductIdentification_t& record = *identification.Record();

  const bool ok = record.productVersion->major == 7 && record.productVersion->tertiary == 4 &&
                  record.productVersion->patchLevel == 12 &&
                  record.productVersion->type == aafpack::kAAFVersionBeta &&
                  record.productID.Data1 == 0x11A3CB7C;
  std::puts(ok ? "handoff: ok" : "handoff: unexpected values");
  return ok ? 0 : 1;
}
