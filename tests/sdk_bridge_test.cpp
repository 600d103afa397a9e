// The hand-off to the AAF SDK as its users write it, against a stand-in of
// the SDK (tests/sdk): one call, no casts, the SDK's own enumerators and
// text types.
#include <AAF.h>
#include <AAFResult.h>

#include <aafpack/AAFSDK.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

// Checks that a component's identification reaches the SDK's record unchanged, and that release
// types convert both ways or are refused. MakeInCode fills a component, TAAFSDKIdentification
// builds the record from it, and the tests read that record directly or through the text file that
// the opened file writes on Save. This function is declared outside the unnamed namespace because
// its definition is in another source file.
bool HandsOverWithUsingNamespace(const std::string& path);  // sdk_using_namespace.cpp

namespace {

// A file that cannot be opened gives an empty string, so a missing output shows up as a failed
// comparison.
std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string Temporary(const char* name) {
  return (std::filesystem::temp_directory_path() / name).string();
}

void MakeInCode(aafpack::TAAFProductIdent& ident) {
  ident.SetAAFCompanyName(L"Kestrin Software Corporation");
  // The character lies beyond 16 bits, so it takes a surrogate pair in UTF-16 and the four bytes
  // F0 9F 98 80 in UTF-8.
  ident.SetAAFProductName(L"Enterprise \U0001F600");
  // No call here sets the version numbers or the platform, yet the tests expect 7.0.4 and
  // OS_WINDOWS in the record.
  ident.SetAAFVersionString(L"7.0.4.453");
  ident.SetAAFPatchLevel(12);
  ident.SetAAFProductRelease(kAAFVersionBeta);  // the SDK's enumerator
  ident.SetAAFProductUIDString("{11A3CB7C-FBDA-4094-8E8E-4291E80CDEE1}");
}

TEST(SDKBridgeTest, HandsOverInOneCall) {
  aafpack::TAAFProductIdent ident(nullptr);
  MakeInCode(ident);
  const std::string path = Temporary("aafpack_handoff.txt");
  // Widens char by char, which fits a path in ASCII.
  const std::wstring wide(path.begin(), path.end());
  IAAFFile* file = nullptr;
  // A failure has to end the test here, since file would still be null below.
  ASSERT_TRUE(AAFRESULT_SUCCEEDED(AAFFileOpenNewModify(
      wide.c_str(), 0, aafpack::TAAFSDKIdentification(ident).Record(), &file)));
  // The record was read during the call; the temporary is gone now.
  ASSERT_TRUE(AAFRESULT_SUCCEEDED(file->Save()));
  file->Close();
  // Release deletes the object, so file must not be used after it.
  file->Release();
  EXPECT_EQ(ReadText(path),
            "companyName=Kestrin Software Corporation\n"
            "productName=Enterprise \xF0\x9F\x98\x80\n"
            "productVersionString=7.0.4.453\n"
            "platform=OS_WINDOWS\n"
            "productID=11A3CB7C-FBDA-4094\n"
            "productVersion=7.0.4 patch 12 type 4\n");
  std::filesystem::remove(path);
}

TEST(SDKBridgeTest, TheRecordIsTheSDKsOwnAndACopyKeepsItsOwn) {
  aafpack::TAAFProductIdent ident(nullptr);
  MakeInCode(ident);
  auto made = std::make_unique<aafpack::TAAFSDKIdentification>(ident);
  // The pointer is to the SDK's global struct itself, which is why the call above needs no cast.
  static_assert(std::is_same_v<decltype(made->Record()), ::aafProductIdentification_t*>);
  const aafpack::TAAFSDKIdentification copy = *made;
  // With the source destroyed before the copy is read, a copy that pointed into the source's texts
  // or version would be reading freed memory.
  made.reset();
  const ::aafProductIdentification_t& record = *copy.Record();
  EXPECT_EQ(aafpack::AAFTextToUtf16(record.companyName), u"Kestrin Software Corporation");
  EXPECT_EQ(aafpack::AAFTextToUtf8(record.productName), "Enterprise \xF0\x9F\x98\x80");
  EXPECT_EQ(record.productID.Data1, 0x11A3CB7Cu);
  EXPECT_EQ(record.productVersion->major, 7);
  EXPECT_EQ(record.productVersion->patchLevel, 12);
  EXPECT_EQ(record.productVersion->type, kAAFVersionBeta);
}

TEST(SDKBridgeTest, ConvertsReleaseTypesBothWays) {
  const struct {
    aafProductReleaseType_e sdk;
    aafpack::TAAFProductReleaseType ours;
  } rows[] = {{kAAFVersionUnknown, aafpack::aaf::kAAFVersionUnknown},
              {kAAFVersionReleased, aafpack::aaf::kAAFVersionReleased},
              {kAAFVersionDebug, aafpack::aaf::kAAFVersionDebug},
              {kAAFVersionPatched, aafpack::aaf::kAAFVersionPatched},
              {kAAFVersionBeta, aafpack::aaf::kAAFVersionBeta},
              {kAAFVersionPrivateBuild, aafpack::aaf::kAAFVersionPrivateBuild}};
  for (const auto& row : rows) {
    SCOPED_TRACE(int{row.sdk});
    EXPECT_EQ(aafpack::FromAAFSDK(row.sdk), row.ours);
    EXPECT_EQ(aafpack::ToAAFSDK(row.ours), aafProductReleaseType_t{row.sdk});
    aafpack::TAAFProductIdent ident(nullptr);
    // Takes the SDK's enumerator as it is, without a conversion by the caller.
    ident.SetAAFProductRelease(row.sdk);
    EXPECT_EQ(ident.AAFProductRelease(), row.ours);
  }
}

// A file stores the release type in one byte, as one of six values: both
// setters refuse any other, and keep the type they had.
TEST(SDKBridgeTest, ReleaseTypesTheFileCannotHoldAreRefused) {
  // -1 and 6 lie just outside the six values; 255 fits in a byte but is none of them; 256 cut to a
  // byte would pass as 0, kAAFVersionUnknown.
  for (const aafProductReleaseType_t value : {-1, 6, 255, 256}) {
    SCOPED_TRACE(value);
    aafpack::TAAFProductIdent ident(nullptr);
    ident.SetAAFProductRelease(kAAFVersionBeta);
    // std::function gives the two lambdas one type, as the list requires. The first passes the
    // SDK's integer, the second the library's own enumeration, and both act on the same component.
    for (const auto& set :
         {std::function<void()>([&] { ident.SetAAFProductRelease(value); }),
          std::function<void()>([&] {
            ident.SetAAFProductRelease(static_cast<aafpack::TAAFProductReleaseType>(value));
          })}) {
      try {
        set();
        // Reached only if the setter did not throw; it records the failure and lets the checks
        // below run.
        ADD_FAILURE() << "not refused";
      } catch (const aafpack::EAAFPackFailure& e) {
        EXPECT_STREQ(e.what(),
                     "invalid release type: kAAFVersionUnknown, kAAFVersionReleased, "
                     "kAAFVersionDebug, kAAFVersionPatched, kAAFVersionBeta or "
                     "kAAFVersionPrivateBuild");
      }
      EXPECT_EQ(ident.AAFProductRelease(), aafpack::aaf::kAAFVersionBeta);
      // The kept type must also be what a new record carries, not just what the getter returns.
      EXPECT_EQ(aafpack::TAAFSDKIdentification(ident).Record()->productVersion->type,
                aafProductReleaseType_t{kAAFVersionBeta});
    }
  }
}

TEST(SDKBridgeTest, UsingNamespaceAafpackBesideTheSDK) {
  const std::string path = Temporary("aafpack_handoff_using.txt");
  EXPECT_TRUE(HandsOverWithUsingNamespace(path));
  EXPECT_NE(ReadText(path).find("productVersion=7.0.4 patch 0 type 4\n"), std::string::npos);
  std::filesystem::remove(path);
}

}  // namespace
