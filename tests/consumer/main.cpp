/*
 * Uses the library as a separate program would and checks three things: the values a component
 * starts with, the refresh from this program's version information, and a description read from
 * text. It prints one line and returns 0 only when all three hold.
 */
#include <cstdio>

#include <aafpack/AAFPack.h>

int main() {
  aafpack::TAAFProductIdent ident(nullptr);
  // Read before the switches below are set, since the refresh overwrites these same properties.
  const bool constructed = ident.AAFVersionString() == u"1.0.0.0" && ident.AAFVersionMajor() == 1;
  // The refresh reads this program's own version information (consumer.rc).
  ident.SetUseExeName(true);
  ident.SetUseExeVersionString(true);
  const bool refreshed = ident.AAFCompanyName() == u"Consumer Company" &&
                         ident.AAFProductName() == u"Consumer" &&
                         ident.AAFVersionString() == u"4.5.6.7" && ident.AAFVersionMajor() == 4 &&
                         ident.AAFVersionMinor() == 5 && ident.AAFVersionTertiary() == 6;
  // A lone component's description, read at run time from the installed library.
  aafpack::TAAFProductIdent stored(nullptr);
  aafpack::ReadAAFProductIdent(stored,
                               "object Stored: TAAFProductIdent\n"
                               "  AAFProductName = 'From a description'\n"
                               "end\n");
  const bool read = stored.AAFProductName() == u"From a description";
  const bool ok = constructed && refreshed && read;
  std::puts(ok ? "consumer: ok" : "consumer: unexpected values");
  return ok ? 0 : 1;
}
