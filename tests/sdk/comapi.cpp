// The stand-in of the SDK's libcom-api.so: a "file" that takes the
// identification when it is opened, as the SDK does, and on Save writes its
// fields to the file named, one "name=value" line each, texts as UTF-8.
#include <cstdio>
#include <string>

#include "AAF.h"
#include "AAFResult.h"

namespace {

// Turns the identification record passed at opening into text and puts that text in a file on
// request. ComAAFFileOpenNewModify checks its pointers and creates a TFile, whose constructor
// formats the fields through Utf8 at once, so the caller's record may go away after the call. Save
// writes the kept text, and Release destroys the object, so it must come last.
std::string Utf8(const aafCharacter* text) {
  std::string out;
  for (; text && *text; ++text) {
    unsigned long c = static_cast<unsigned long>(*text) & 0xFFFF;  // one UTF-16 unit each
    // Joins a high half with the low half after it: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
    // 0x1F600. Reading text[1] stays inside the text, as at worst it is the terminator.
    if (c >= 0xD800 && c < 0xDC00 && (text[1] & 0xFC00) == 0xDC00)
      c = 0x10000 + ((c - 0xD800) << 10) + ((*++text & 0xFFFF) - 0xDC00);
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      out += char(0xC0 | c >> 6), out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += char(0xE0 | c >> 12), out += char(0x80 | (c >> 6 & 0x3F)),
          out += char(0x80 | (c & 0x3F));
    } else {
      out += char(0xF0 | c >> 18), out += char(0x80 | (c >> 12 & 0x3F)),
          out += char(0x80 | (c >> 6 & 0x3F)), out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}

class TFile final : public IAAFFile {
 public:
  TFile(std::string path, const aafProductIdentification_t& id) : path_(std::move(path)) {
    // Holds the first three parts of the ID, 18 characters and the terminator; Data4 is not
    // written.
    char uid[64];
    std::snprintf(uid, sizeof uid, "%08X-%04X-%04X", id.productID.Data1, id.productID.Data2,
                  id.productID.Data3);
    const aafProductVersion_t& v = *id.productVersion;
    text_ = "companyName=" + Utf8(id.companyName) + "\nproductName=" + Utf8(id.productName) +
            "\nproductVersionString=" + Utf8(id.productVersionString) +
            "\nplatform=" + Utf8(id.platform) + "\nproductID=" + uid +
            "\nproductVersion=" + std::to_string(v.major) + "." + std::to_string(v.minor) + "." +
            std::to_string(v.tertiary) + " patch " + std::to_string(v.patchLevel) + " type " +
            std::to_string(v.type) + "\n";
  }
  AAFRESULT Save() override {
    std::FILE* f = std::fopen(path_.c_str(), "w");
    if (!f) return AAFRESULT(0x80004005);
    const bool written = std::fputs(text_.c_str(), f) >= 0;
    // fclose stands first so that the file is closed even after a failed write.
    return std::fclose(f) == 0 && written ? AAFRESULT_SUCCESS : AAFRESULT(0x80004005);
  }
  AAFRESULT Close() override { return AAFRESULT_SUCCESS; }
  unsigned long Release() override {
    delete this;
    return 0;
  }

 private:
  std::string path_, text_;
};

}  // namespace

extern "C" AAFRESULT ComAAFFileOpenNewModify(const aafCharacter* pFileName, aafUInt32,
                                             aafProductIdentification_t* pIdent,
                                             IAAFFile** ppFile) {
  // The constructor dereferences productVersion, so a null one must stop here; *ppFile then stays
  // as it was.
  if (!pFileName || !pIdent || !pIdent->productVersion || !ppFile) return AAFRESULT(0x80070057);
  *ppFile = new TFile(Utf8(pFileName), *pIdent);
  return AAFRESULT_SUCCESS;
}
