#include <cstdio>

#include "component/AAFPack.h"

int main() {
  aafpack::TAAFProductIdent ident(nullptr);
  ident.SetAAFCompanyName(u"Consumer");
  const bool ok = ident.AAFVersionString() == u"1.0.0.0" && ident.AAFVersionMajor() == 1 &&
                  ident.AAFCompanyName() == u"Consumer";
  std::puts(ok ? "consumer: ok" : "consumer: unexpected values");
  return ok ? 0 : 1;
}
