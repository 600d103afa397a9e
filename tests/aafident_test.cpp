// aafident, run in-process.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "classes/Reader.h"
#include "platform/Platform.h"
#include "support/AafIdentRun.h"
#include "support/Fixtures.h"
#include "support/Report.h"
#include "support/VersionBlock.h"
#include "testapp/Unit1.h"
#include "tools/aafident/AafIdent.h"
#include "tools/aafident/Json.h"
#include "tools/aafident/Printable.h"
#include "tools/aafident/VersionNames.h"

namespace aafpack {
namespace {

using testing::AafIdent;
using testing::Fixture;
using testing::TempFile;
using testing::TRun;

// This is the memo text expected while nothing is changed from outside. It is compared whole, so a
// changed space in the report fails the tests that use it. As a namespace-scope constant it is
// built before the tests run, so StoredReportText cannot rely on anything a test sets up.
const std::string kReport = testing::StoredReportText();

TEST(AafIdentTest, PrintsTheMemoAfterStartAndAfterClicks) {
  // The rows pair the bare command with "show" and with clicks, and all five must print the same
  // text. A click therefore has to rewrite the memo and not add to it: if it appended, the row
  // with 3 clicks would print the report several times over. The last row also shows that --click
  // may be repeated, unlike --description, which is refused the second time.
  for (const auto& args : std::vector<std::vector<std::string>>{{},
                                                                {"show"},
                                                                {"--click", "1"},
                                                                {"show", "--click", "3"},
                                                                {"--click", "1", "--click", "2"}}) {
    const TRun run = AafIdent(args);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, kReport);
    EXPECT_EQ(run.err, "");
  }
}

// Runs aafident, expects status 0 and parses standard output. It uses EXPECT because ASSERT needs
// a void function, so a failed run goes on to the parse, which throws on text that is not JSON and
// fails the test there. Standard error is only shown on failure and not checked. Runs that are
// meant to end with another status must therefore parse for themselves, as the refused-write test
// does.
nlohmann::ordered_json Json(const std::vector<std::string>& args) {
  const TRun run = AafIdent(args);
  EXPECT_EQ(run.status, 0) << run.err;
  return nlohmann::ordered_json::parse(run.out);
}

TEST(AafIdentTest, JsonGivesTheTwelvePropertiesAndTheSnapshot) {
  // ordered_json keeps the members in the order of the text, so collecting the keys below checks
  // the order of the output as well as the names. With plain json the keys would come back sorted
  // and the comparison would say nothing about order.
  const auto json = Json({"--json"});
  std::vector<std::string> keys;
  for (const auto& [key, value] : json.items())
    keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{
                      "AAFProductName", "AAFCompanyName", "AAFVersionString", "AAFVersionMajor",
                      "AAFVersionMinor", "AAFVersionTertiary", "AAFPatchLevel", "AAFProductRelease",
                      "AAFPlatform", "AAFProductUIDString", "UseExeVersionString", "UseExeName",
                      "ProductVersion", "ProductIdentification"}));
  EXPECT_EQ(json["AAFProductUIDString"], "{11A3CB7C-FBDA-4094-8E8E-4291E80CDEE1}");
  EXPECT_EQ(json["AAFVersionString"], "1.0.0.1237");
  EXPECT_EQ(json["AAFVersionMajor"], 1);
  EXPECT_EQ(json["AAFProductRelease"], "kAAFVersionUnknown");
  EXPECT_EQ(json["UseExeVersionString"], true);
  EXPECT_EQ(json["UseExeName"], true);
  // The snapshot gives its type by name and leaves the last number of the version string out:
  // 1.0.0.1237 has patchLevel 0 here, not 1237. The record below carries the same version with the
  // type as the number 0.
  EXPECT_EQ(
      json["ProductVersion"],
      nlohmann::ordered_json::parse(
          R"({"major":1,"minor":0,"tertiary":0,"patchLevel":0,"type":"kAAFVersionUnknown"})"));
  // The productID members are the UID string split up in decimal: 11A3CB7C is 295947132, FBDA is
  // 64474, 4094 is 16532, and the remaining eight bytes 8E 8E 42 91 E8 0C DE E1 are 142, 142, 66,
  // 145, 232, 12, 222, 225. Comparing ordered_json values also compares the order of their
  // members, so the record has to list them as written here.
  EXPECT_EQ(json["ProductIdentification"], nlohmann::ordered_json::parse(R"({
      "companyName": "Kestrin Software Corporation", "productName": "Enterprise",
      "productVersionString": "1.0.0.1237",
      "productID": {"Data1": 295947132, "Data2": 64474, "Data3": 16532,
                    "Data4": [142, 142, 66, 145, 232, 12, 222, 225]},
      "platform": "OS_WINDOWS",
      "productVersion": {"major": 1, "minor": 0, "tertiary": 0, "patchLevel": 0, "type": 0}})"))
      << "the record as an AAF file writer receives it";
}

// The streaming writer writes what nlohmann's dump writes of the same
// values, on one line and indented, empty containers and nesting included.
TEST(JsonWriterTest, WritesWhatDumpWrites) {
  // The same calls are made for both indents, so the two results can differ in white space alone.
  // An indent of -1 stands for one line, as it does for dump. The sequence puts an empty array and
  // an empty object before a filled list, because an empty container must stay "[]" or "{}" even
  // when indented.
  const auto write = [](int indent) {
    std::string out;
    TJsonWriter json(out, indent);
    json.BeginObject();
    json.Key("empty"), json.BeginArray(), json.EndArray();
    json.Key("none"), json.BeginObject(), json.EndObject();
    json.Key("list"), json.BeginArray();
    json.Number(-7), json.Bool(true), json.Null(), json.String(u"a\"\\\x01\u00e9\U0001F600");
    json.BeginObject(), json.Key("k"), json.BeginArray(), json.Number(1), json.EndArray();
    json.EndObject();
    json.EndArray();
    // The newline in the key shows that keys are escaped like values. The value goes through the
    // 8-bit overload of String, where the list above used the UTF-16 one.
    json.Key("text\n"), json.String("plain");
    json.EndObject();
    return out;
  };
  const auto same = nlohmann::ordered_json::parse(
      R"({"empty":[],"none":{},"list":[-7,true,null,"a\"\\\u0001\u00e9\ud83d\ude00",)"
      R"({"k":[1]}],"text\n":"plain"})");
  EXPECT_EQ(write(-1), same.dump());
  EXPECT_EQ(write(2), same.dump(2));
  // dump cannot be the measure for this one, since nlohmann's parser rejects a high surrogate that
  // no low one follows. The writer keeps the unit as an escape, so the output stays valid UTF-8
  // and the value is not lost. The hex escape in the literal ends before x only because x is no
  // hex digit; a letter from a to f there would become part of the number.
  std::string lone;
  TJsonWriter(lone).String(u"\xD800x");
  EXPECT_EQ(lone, "\"\\ud800x\"") << "an unpaired surrogate as its escape";
}

// Each kind of property as JSON, on the classes of the test window.
TEST(WritePropertyTest, OfEachKind) {
  // The form is read from the stored description first and edited after. The order matters: the
  // description has a company name of its own, which would replace the one set below if it were
  // read last. The edited name holds a quote, a newline and a letter outside ASCII, so that its
  // row covers escaping.
  TTestForm form(nullptr);
  form.SetDesigning(true);
  ReadComponent(form, std::string(Unit1Description()));
  form.Memo->Lines()->SetStrings({"x", "y"});
  form.AAFProductIdent1->SetAAFCompanyName(u"a\"b\n\u00e9");
  // One row for each way a property can be written: a number, a Boolean, an enumeration by its
  // name, text, a set as an array of names, string lines as an array, an object as null, an event
  // as the name of its handler, and a colour as a signed number. The objects belong to the form
  // above, so the rows must not outlive it.
  const struct {
    const TObject* object;
    const char* property;
    const char* json;
  } rows[] = {
      {form.AAFProductIdent1, "AAFVersionMajor", "1"},
      {form.AAFProductIdent1, "UseExeName", "true"},
      {form.AAFProductIdent1, "AAFProductRelease", "\"kAAFVersionUnknown\""},
      {form.AAFProductIdent1, "AAFCompanyName", "\"a\\\"b\\n\u00e9\""},
      {form.AAFProductIdent1, "AAFProductUIDString", "\"{11A3CB7C-FBDA-4094-8E8E-4291E80CDEE1}\""},
      {&form, "Anchors", "[\"akRight\",\"akBottom\"]"},
      {form.Memo->Lines(), "Strings", "[\"x\",\"y\"]"},
      {form.Memo, "Lines", "null"},  // an object
      {form.Button1, "OnClick", "\"Button1Click\""},
      {form.Memo, "Color", "-16777211"},
  };
  for (const auto& row : rows) {
    const TPropInfo* info = row.object->ClassType().FindProperty(row.property);
    // This has to be ASSERT: a misspelt property name gives a null pointer, and the call below
    // dereferences it.
    ASSERT_TRUE(info) << row.property;
    std::string text;
    TJsonWriter json(text);
    WriteProperty(json, *row.object, *info, &form);
    EXPECT_EQ(text, row.json) << row.property;
  }
}

TEST(AafIdentTest, JsonRecordCarriesTheVersionSetInCodeAndTheTextsUnits) {
  // The switch goes off first, because a version string written while UseExeVersionString is True
  // is not applied. "7.0.4" then gives major 7, minor 0 and tertiary 4, while the patch level 12
  // comes from its own write and does not show up in the string. kAAFVersionBeta arrives in the
  // record as type 4. The name holds a character of two UTF-16 units, which must come out whole.
  const auto json = Json({"--set", "UseExeVersionString=False", "--set", "AAFVersionString=7.0.4",
                          "--set", "AAFPatchLevel=12", "--set", "AAFProductRelease=kAAFVersionBeta",
                          "--set", "AAFProductName=a\U0001F600b", "--json"});
  const auto& record = json["ProductIdentification"];
  EXPECT_EQ(record["productVersion"],
            nlohmann::ordered_json::parse(
                R"({"major": 7, "minor": 0, "tertiary": 4, "patchLevel": 12, "type": 4})"));
  EXPECT_EQ(record["productVersionString"], "7.0.4");
  EXPECT_EQ(record["productName"], "a\U0001F600b");
}

TEST(AafIdentTest, SetAndClickActInTheOrderGiven) {
  EXPECT_EQ(
      Json({"--set", "UseExeVersionString=False", "--click", "1", "--json"})["AAFVersionString"],
      "2.9.3.4");
  EXPECT_EQ(
      Json({"--click", "1", "--set", "UseExeVersionString=False", "--json"})["AAFVersionString"],
      "1.0.0.1237");
  // Four writes without a click. The name stays as set although UseExeName=True follows it, so
  // writing that value does not fetch the executable's name again. The release type is already
  // Beta, yet the ProductVersion snapshot still says Unknown, because it changes at a refresh and
  // not at each write.
  const auto json =
      Json({"--set", "AAFProductRelease=kAAFVersionBeta", "--set", "AAFPatchLevel=7", "--set",
            "AAFProductName=Caf\xC3\xA9", "--set", "UseExeName=True", "--json"});
  EXPECT_EQ(json["AAFProductRelease"], "kAAFVersionBeta");
  EXPECT_EQ(json["AAFPatchLevel"], 7);
  EXPECT_EQ(json["AAFProductName"], "Caf\xC3\xA9");
  EXPECT_EQ(json["ProductVersion"]["type"], "kAAFVersionUnknown") << "no refresh since";
}

TEST(AafIdentTest, ARefusedWriteIsShownAndTheRunGoesOn) {
  // Good and bad writes alternate, to show that a refusal stops neither the later writes nor the
  // output. Each refused write gets a line of its own in the order given, the UID keeps its old
  // value, and the exit status becomes 3 although the JSON is complete. That status is why the
  // Json helper cannot be used here.
  const TRun run =
      AafIdent({"--set", "AAFProductUIDString=bad", "--set", "AAFProductName=After", "--set",
                "UseExeVersionString=False", "--set", "AAFVersionString=1..3", "--json"});
  EXPECT_EQ(run.status, 3);
  EXPECT_EQ(run.err,
            "aafident: --set AAFProductUIDString=bad: Invalid GUID format\n"
            "aafident: --set AAFVersionString=1..3: invalid version string\n");
  const auto json = nlohmann::ordered_json::parse(run.out);
  EXPECT_EQ(json["AAFProductName"], "After");
  EXPECT_EQ(json["AAFProductUIDString"], "{11A3CB7C-FBDA-4094-8E8E-4291E80CDEE1}");
}

TEST(AafIdentTest, DesignReadsTheDescriptionAsADesignerDoes) {
  // Without --json the output is the memo's text, which an event handler fills. Standard output is
  // therefore empty in design mode although the run succeeds, and the values have to be looked at
  // through --json below.
  const TRun memo = AafIdent({"--design"});
  EXPECT_EQ(memo.status, 0);
  EXPECT_EQ(memo.out, "") << "no event handler runs";
  const auto stored = Json({"--design", "--json"});
  EXPECT_EQ(stored["AAFProductUIDString"], "{11A3CB7C-FBDA-4094-8E8E-4291E80CDEE1}");
  EXPECT_EQ(stored["AAFVersionString"], "1.0.0.1237") << "Loaded refreshes in design mode too";

  std::string description(Unit1Description());
  // Removes exactly one line, so the length is taken from the full text of that line, its newline
  // included. If the stored UID line changes, this text has to change with it, or the cut takes
  // too much or too little. If the property were not found at all, erase would throw.
  description.erase(
      description.find("    AAFProductUIDString"),
      std::string("    AAFProductUIDString = '{11A3CB7C-FBDA-4094-8E8E-4291E80CDEE1}'\n").size());
  const std::string file = TempFile("aafident_design.dfm", description);
  // With no stored UID the component makes a new one. Two runs over the same file must give
  // different values, and each is 38 characters long: 32 hex digits, 4 hyphens and 2 braces.
  const std::string fresh =
      Json({"--design", "--json", "--description", file})["AAFProductUIDString"];
  EXPECT_EQ(fresh.size(), 38u);
  EXPECT_NE(fresh, Json({"--design", "--json", "--description", file})["AAFProductUIDString"]);

  // In design mode a number write with UseExeVersionString set does nothing.
  EXPECT_EQ(Json({"--design", "--set", "AAFVersionMinor=5", "--json"})["AAFVersionMinor"], 0);
  EXPECT_EQ(Json({"--set", "AAFVersionMinor=5", "--json"})["AAFVersionMinor"], 0)
      << "at run time it refreshes instead";
}

TEST(AafIdentTest, ExeTakesTheVersionInformationOfAnotherFile) {
  const TRun run = AafIdent({"--exe", Fixture("vi_us_only")});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "Company name: Tarvex Inc.\n"
            "Product name: Tarvex Editor\n"
            "UID: {11A3CB7C-FBDA-4094-8E8E-4291E80CDEE1}\n"
            "Product Version string     3.1.4.1\n"
            "Product Version primary:   3\n"
            "Product Version secondary: 1\n"
            "Product Version teritiary: 4\n");
  // The runs share one process, so the path given with --exe could outlast its run if it were kept
  // in global state. A plain run afterwards must give the stored report again.
  EXPECT_EQ(AafIdent({}).out, kReport) << "the next run reads its own again";
}

TEST(AafIdentTest, VersionInfoPrintsTheTablesOfAFile) {
  const TRun run = AafIdent({"versioninfo", Fixture("vi_testapp")});
  EXPECT_EQ(run.status, 0);
  // Each piece begins with its indentation or ends with a newline, so a match means a whole line
  // and not a part of another value. Empty strings are expected in quotes, which tells a value
  // that is present but empty from a missing one.
  for (const char* line :
       {"  File version     1.0.0.1237\n", "String table 080904E4\n", "  CompanyName      \"\"\n",
        "  FileVersion      \"1.0.0.1237\"\n", "  ProductName      \"\"\n",
        "Translation         080904E4 (English (United Kingdom), Windows, "
        "Latin-1)\n"})
    EXPECT_NE(run.out.find(line), std::string::npos) << line << run.out;
}

TEST(AafIdentTest, VersionInfoSaysWhyAFileHasNone) {
  // A block whose root node is shorter than its header: the length of the
  // root is its first 16 bits.
  const testing::Bytes good =
      testing::Root(
          {testing::Block(u"StringFileInfo",
                          {testing::Block(u"080904E4", {testing::Text(u"FileVersion", u"1")})})})
          .Build();
  // The length is stored low byte first, so the bytes 3 and 0 say that the whole root is 3 bytes
  // long. Its three 16-bit header fields alone take 6, so no reader can accept the block. The rest
  // stays as built, which leaves the length as the only damage.
  testing::Bytes block = good;
  block[0] = std::byte{3}, block[1] = std::byte{0};
  const std::string malformed = testing::TempPath("malformed.exe");
  testing::WriteBytes(malformed, testing::PEImage({{0x0809, block}}, true));
  // A file cut inside its resource section.
  testing::Bytes image = testing::PEImage({{0x0809, good}}, true);
  // Only the first 0x60 bytes of the section remain, while the headers still give its full size.
  // The reader must notice this from the sizes and not read beyond the buffer.
  image.resize(0x200 + 0x60);  // the section starts at 0x200
  const std::string cut = testing::TempPath("cut.exe");
  testing::WriteBytes(cut, image);
  // The reason for the missing path is the operating system's own text, so that row is left out on
  // Windows. The other reasons are aafident's words and hold on each platform.
  const struct {
    std::string file;
    std::string reason;  // after "aafident: FILE: "
  } cases[] = {
#ifndef _WIN32
      {"/no/such/file", "No such file or directory"},
#endif
      {TempFile("text.txt", "no executable"), "not a PE or ELF executable"},
      {Fixture("vi_none"), "no version information"},
      {malformed, "malformed version information"},
      {cut, "the resources run past the end of the file"},
  };
  for (const auto& c : cases) {
    const TRun run = AafIdent({"versioninfo", c.file});
    EXPECT_EQ(run.status, 1) << c.file;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "aafident: " + c.file + ": " + c.reason + "\n");
    // With --json the failure is reported on standard output as an object with "file" and "error",
    // and the status is still 1. A caller that reads one line per file thus never loses count.
    // dump without an argument writes one line, so the newline is added here.
    const TRun json = AafIdent({"versioninfo", "--json", c.file});
    EXPECT_EQ(json.status, 1);
    EXPECT_EQ(json.out,
              nlohmann::ordered_json({{"file", c.file}, {"error", c.reason}}).dump() + "\n")
        << "a failed file has its line too";
  }
}

TEST(AafIdentTest, VersionInfoAsJson) {
  const auto json = Json({"versioninfo", "--json", Fixture("vi_testapp")});
  // The version is stored as two 32-bit numbers of two halves each. FileVersionMS 0x00010000 is 1
  // in the high half and 0 in the low one, and FileVersionLS 1237 is 0 and 1237, which together
  // read 1.0.0.1237.
  EXPECT_EQ(json["FixedFileInfo"]["FileVersion"], "1.0.0.1237");
  EXPECT_EQ(json["FixedFileInfo"]["FileVersionMS"], 0x00010000);
  EXPECT_EQ(json["FixedFileInfo"]["FileVersionLS"], 1237);
  // The check stops the test when the array is empty, because the lines below index its first
  // element and a const json value does no bounds check there.
  ASSERT_EQ(json["StringTables"].size(), 1u);
  EXPECT_EQ(json["StringTables"][0]["key"], "080904E4");
  const auto& values = json["StringTables"][0]["values"];
  std::vector<std::string> names;
  for (const auto& v : values)
    names.push_back(v["name"]);
  EXPECT_EQ(names, (std::vector<std::string>{"CompanyName", "FileDescription", "FileVersion",
                                             "InternalName", "LegalCopyright", "LegalTrademarks",
                                             "OriginalFilename", "ProductName", "ProductVersion",
                                             "Comments"}))
      << "in file order";
  // Index 2 is FileVersion only because the order of the names was checked just above. The
  // translation below is the table's key in decimal: 080904E4 is language 0809, or 2057, and code
  // page 04E4, or 1252.
  EXPECT_EQ(values[2]["value"], "1.0.0.1237");
  const auto translations = nlohmann::ordered_json::parse(
      R"j([{"language": 2057, "codePage": 1252, "languageName": "English (United Kingdom)",
            "codePageName": "Windows, Latin-1"}])j");
  EXPECT_EQ(json["Translations"], translations);
}

TEST(VersionNamesTest, EachNumberOfTheFixedFileInfoByItsName) {
  // The high half names the system and the low half the environment on it: 0x00040000 is VOS_NT, 4
  // is VOS__WINDOWS32, and both together are VOS_NT_WINDOWS32. A number without a name, as in the
  // last row, gives two empty strings and no error, so a caller can still print the number.
  const struct {
    std::uint32_t os;
    const char *symbol, *text;
  } systems[] = {{0x00040004, "VOS_NT_WINDOWS32", "Windows NT 32-bit"},
                 {0x00000004, "VOS__WINDOWS32", "Windows 32-bit"},
                 {0x00010001, "VOS_DOS_WINDOWS16", "Windows 16-bit on MS-DOS"},
                 {0x00040000, "VOS_NT", "Windows NT"},
                 {0x00000000, "VOS_UNKNOWN", "Unknown"},
                 {0x00070007, "", ""}};
  for (const auto& c : systems) {
    EXPECT_EQ(FileOSName(c.os).Symbol, c.symbol) << c.os;
    EXPECT_EQ(FileOSName(c.os).Text, c.text) << c.os;
  }
  // The meaning of a subtype depends on the type: 4 is a display driver under type 3, and 3 is a
  // TrueType font under type 4. For type 5 the subtype is an identifier and is shown as a number,
  // so 0x1234 gives 4660. An unnamed subtype such as 99 gives empty text, while 0 gives "Unknown"
  // even under type 6, which has no name itself.
  const struct {
    std::uint32_t type, subtype;
    const char *type_text, *subtype_text;
  } types[] = {{1, 0, "Application", "Unknown"},
               {2, 0, "Dynamic link library", "Unknown"},
               {3, 4, "Driver", "Display driver"},
               {3, 12, "Driver", "Versioned printer driver"},
               {3, 99, "Driver", ""},
               {4, 3, "Font", "TrueType font"},
               {5, 0x1234, "Virtual device", "Virtual device identifier 4660"},
               {7, 0, "Static library", "Unknown"},
               {6, 0, "", "Unknown"}};
  for (const auto& c : types) {
    EXPECT_EQ(FileTypeName(c.type).Text, c.type_text) << c.type;
    EXPECT_EQ(FileSubtypeName(c.type, c.subtype).Text, c.subtype_text)
        << c.type << "/" << c.subtype;
  }
  // The first argument holds the flags and the second the mask of those that count. All six named
  // bits are set here. In the next call, flags 3 under mask 2 leave bit 2 alone, which is
  // Prerelease. In the third, the bits 0x100 and 0x40 have no name and are given together as one
  // hex number, so that nothing set is dropped.
  EXPECT_EQ(FileFlagNames(0x3F, 0x3F),
            (std::vector<std::string>{"Debug", "Prerelease", "Patched", "Private build",
                                      "Info inferred", "Special build"}));
  EXPECT_EQ(FileFlagNames(0x03, 0x02), std::vector<std::string>{"Prerelease"}) << "under the mask";
  EXPECT_EQ(FileFlagNames(0x140, 0xFFFF), std::vector<std::string>{"$00000140"});
  EXPECT_EQ(FileDateText(0, 0), "");
  // The two halves form a count of 100-nanosecond steps since 1601. 0x01D0000000000000 steps are
  // 13060438919 whole seconds; less the 11644473600 seconds between 1601 and 1970 that is
  // 1415965319, which is the time expected here. The part of a second is dropped. Two zeros, as in
  // the line above, mean no date and give empty text.
  EXPECT_EQ(FileDateText(0x01D00000, 0), "2014-11-14 11:41:59 UTC");  // 0x01D0000000000000
  // The low ten bits of a language number are the primary language and the bits above them the
  // variant. 0409 and 0809 share primary language 9, English, with variants 1 and 2. 0007 has
  // variant 0 and so gets the plain name.
  EXPECT_EQ(LanguageName(0x0409), "English (U.S.)");
  EXPECT_EQ(LanguageName(0x0809), "English (United Kingdom)");
  EXPECT_EQ(LanguageName(0x0007), "German") << "the primary language alone";
  EXPECT_EQ(LanguageName(0x7C7C), "");
  EXPECT_EQ(CodePageName(1200), "Unicode");
  EXPECT_EQ(CodePageName(1252), "Windows, Latin-1");
  EXPECT_EQ(CodePageName(4242), "");
}

// A block with the fixed file info `fixed` (13 numbers) and one string table.
testing::Bytes BlockWith(std::vector<std::uint32_t> fixed, std::u16string table = u"040904E4") {
  // The table has no ProductName on purpose: the tests that use this block expect the refresh to
  // find the company name and the file version in it and to report the product name as missing.
  testing::TNode root = testing::Root({testing::Block(
      u"StringFileInfo", {testing::Block(table, {testing::Text(u"CompanyName", u"Tarvex"),
                                                 testing::Text(u"FileVersion", u"2.0")})})});
  // The offset 40 used below is the 6 bytes of the header plus the 16 units of the key with its
  // NUL, 32 bytes, which makes 38, rounded up to a multiple of 4. A shorter `fixed` leaves the
  // later numbers as Build wrote them. More than 13 numbers would run past byte 92 into the string
  // table.
  testing::Bytes block = root.Build();
  // The fixed file info lies after the root's header and key ("VS_VERSION_INFO").
  for (std::size_t i = 0; i < fixed.size(); ++i)
    testing::Put32(block, 40 + 4 * i, fixed[i]);
  return block;
}

TEST(AafIdentTest, VersionInfoNamesTheNumbersAndWhereTheBlockCameFrom) {
  const std::vector<std::uint32_t> fixed = {
      0xFEEF04BD, 0x00010000, 0x00020000, 0, 0x00020000, 0, 0x3F,
      0x03,       0x00040004, 2,          0, 0x01D00000, 0};
  const std::string file = testing::TempPath("languages.dll");
  testing::WriteBytes(
      file, testing::PEImage({{1, {{0x0409, BlockWith(fixed)}, {0x0407, BlockWith(fixed)}}},
                              {102, {{0x0409, BlockWith(fixed)}}}},
                             true));
  const TRun run = AafIdent({"versioninfo", file});
  EXPECT_EQ(run.status, 0) << run.err;
  // The lines that end in a comma and a space are only the beginnings of their lines. The count of
  // 3 includes the resource that was chosen, so the JSON further down has 2 under OtherResources.
  for (const std::string line :
       {"Resource           name 1, language 0409 English (U.S.), ",
        "Version resources  3 in all\n", "Other resource     name 1, language 0407 German, ",
        "Other resource     name 102, language 0409 English (U.S.), ",
        "  Flags            $00000003 (mask $0000003F): Debug, Prerelease\n",
        "  OS               $00040004 VOS_NT_WINDOWS32: Windows NT 32-bit\n",
        "  Type             $00000002 VFT_DLL: Dynamic link library\n",
        "  File date        2014-11-14 11:41:59 UTC\n",
        "  (English (U.S.), Windows, Latin-1; the refresh takes CompanyName, FileVersion here)\n",
        "Refresh            CompanyName from 040904E4, ProductName from none of its tables, "
        "FileVersion from 040904E4\n"})
    EXPECT_NE(run.out.find(line), std::string::npos) << line << run.out;

  const auto json = Json({"versioninfo", "--json", file});
  // The literal needs its own delimiter j, because the text "English (U.S.)" contains a bracket
  // followed by a quote, which would end a plain raw string. The size is taken from the block
  // itself, so a change to BlockWith does not break the test. Language 1033 is 0x0409.
  const auto resource = nlohmann::ordered_json::parse(
      R"j({"name": 1, "language": 1033, "languageName": "English (U.S.)", "size": )j" +
      std::to_string(BlockWith(fixed).size()) + "}");
  EXPECT_EQ(json["Resource"], resource);
  EXPECT_EQ(json["OtherResources"].size(), 2u);
  const auto os = nlohmann::ordered_json::parse(
      R"({"symbol": "VOS_NT_WINDOWS32", "text": "Windows NT 32-bit"})");
  EXPECT_EQ(json["FixedFileInfo"]["FileOSName"], os);
  EXPECT_EQ(json["FixedFileInfo"]["FileFlagNames"],
            nlohmann::ordered_json::parse(R"(["Debug", "Prerelease"])"));
  // A value that no table supplies is null here and not left out, so the three keys are present
  // either way. The text output says "none of its tables" for the same case.
  EXPECT_EQ(json["Refresh"]["values"],
            nlohmann::ordered_json::parse(
                R"({"CompanyName": "040904E4", "ProductName": null, "FileVersion": "040904E4"})"));
}

TEST(AafIdentTest, VersionInfoSaysWhatItFindsWhenNotName1) {
  const std::string file = testing::TempPath("name102.dll");
  // Two numbers are enough, since this file is turned down because of its resource names and not
  // its contents. The message lists the names as 102, 2, which is the order they were given to
  // PEImage and not sorted.
  const std::vector<std::uint32_t> fixed = {0xFEEF04BD, 0x00010000};
  testing::WriteBytes(
      file, testing::PEImage(
                {{102, {{0x0409, BlockWith(fixed)}}}, {2, {{0x0409, BlockWith(fixed)}}}}, false));
  const TRun run = AafIdent({"versioninfo", file});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "aafident: " + file +
                         ": a version resource under name 102, 2 only; the system's version "
                         "library reads name 1\n");
  // This file has version information, so reading it succeeds with status 0, but its only table is
  // 040904B0, where 04B0 is code page 1200, Unicode. The refresh looks for 080904E4 and 040904E4
  // and so finds nothing to take.
  const TRun unicode = AafIdent({"versioninfo", Fixture("vi_unicode_table")});
  EXPECT_EQ(unicode.status, 0) << unicode.err;
  EXPECT_NE(unicode.out.find("Refresh            finds none of its string tables (080904E4, "
                             "040904E4): it takes nothing from this file\n"),
            std::string::npos)
      << unicode.out;
  EXPECT_NE(unicode.out.find("String table 040904B0\n  (English (U.S.), Unicode)\n"),
            std::string::npos);
}

TEST(AafIdentTest, VersionInfoReadsManyFilesAndTheRawBlock) {
  const std::string missing = testing::TempPath("missing.exe");
  // The missing file is given twice, before and between the good ones. One failure makes the
  // status 1, but the good files are still printed, and the separating blank line depends on what
  // was printed before and not on the position among the arguments.
  const TRun text =
      AafIdent({"versioninfo", missing, Fixture("vi_testapp"), missing, Fixture("vi_us_only")});
  EXPECT_EQ(text.status, 1);
  EXPECT_EQ(text.out.find(Fixture("vi_testapp") + "\n"), 0u)
      << "no blank line before the first file's output, though a file failed before it";
  EXPECT_NE(text.out.find(Fixture("vi_testapp") + "\n"), std::string::npos);
  EXPECT_NE(text.out.find("\n\n" + Fixture("vi_us_only") + "\n"), std::string::npos)
      << "each file under its name as a header";
  EXPECT_EQ(text.err.substr(0, text.err.find('\n')).find("aafident: " + missing + ": "), 0u);

  const TRun lines =
      AafIdent({"versioninfo", "--json", Fixture("vi_testapp"), missing, Fixture("vi_us_only")});
  EXPECT_EQ(lines.status, 1);
  // Each line has to be a JSON document by itself, so the output is parsed line by line and not as
  // a whole. The missing file keeps its place between the other two, which lets a reader match the
  // lines with the arguments.
  std::istringstream in(lines.out);
  std::vector<std::string> files;
  for (std::string line; std::getline(in, line);)
    files.push_back(nlohmann::ordered_json::parse(line)["file"]);
  EXPECT_EQ(files,
            (std::vector<std::string>{Fixture("vi_testapp"), missing, Fixture("vi_us_only")}));

  // The block as the file stores it: the ELF note's descriptor (the block
  // the build wrote beside the fixture), and a PE resource's bytes.
#ifndef _WIN32
  const TRun elf = AafIdent({"versioninfo", "--raw", Fixture("vi_testapp")});
  EXPECT_EQ(elf.status, 0);
  const testing::Bytes note = testing::ReadBytes(AAFPACK_FIXTURE_DIR "/testapp.bin");
  EXPECT_EQ(elf.out, std::string(reinterpret_cast<const char*>(note.data()), note.size()));
#endif
  const std::vector<std::uint32_t> fixed = {0xFEEF04BD, 0x00010000};
  // The block serves as input and as expected output, so the test fails if --raw changes even the
  // padding. Naming the same file twice further down still counts as two files and is a usage
  // error, status 2.
  const testing::Bytes block = BlockWith(fixed);
  const std::string pe = testing::TempPath("raw.dll");
  testing::WriteBytes(pe, testing::PEImage({{0x0409, block}}, true));
  const std::string output = testing::TempPath("raw.bin");
  EXPECT_EQ(AafIdent({"versioninfo", "--raw", "--output", output, pe}).status, 0);
  EXPECT_EQ(testing::ReadBytes(output), block);
  EXPECT_EQ(AafIdent({"versioninfo", "--raw", pe, pe}).status, 2) << "one file only";

  // Not to a terminal, unless --output - says so.
  const auto raw_to_terminal = [&](std::vector<const char*> argv) {
    // AafIdentMain is called directly here because its last argument says that the output is a
    // terminal, which a string stream cannot show by itself. The vector only holds pointers, so
    // strings such as pe must live until the call returns. It has no null pointer at its end; the
    // count is what bounds it.
    std::ostringstream out, err;
    const int status = AafIdentMain(static_cast<int>(argv.size()), argv.data(), out, err, true);
    return TRun{status, out.str(), err.str()};
  };
  const TRun refused = raw_to_terminal({"aafident", "versioninfo", "--raw", pe.c_str()});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(refused.err,
            "aafident: versioninfo --raw: binary data is not written to a terminal; --output - "
            "writes it there\n");
  // A stamped file is binary too, and its --output - is refused there.
  const TRun stamped =
      raw_to_terminal({"aafident", "stamp", pe.c_str(), "--set", "Comments=X", "--output", "-"});
  // For versioninfo --raw, "--output -" is the way to insist, and the forced run below succeeds
  // with it. For stamp the same option is refused on a terminal. Both refusals give status 1 and
  // not 2, since the command line itself is well formed and would work with the output sent
  // elsewhere.
  EXPECT_EQ(stamped.status, 1);
  EXPECT_EQ(stamped.out, "");
  EXPECT_EQ(stamped.err, "aafident: stamp --output -: binary data is not written to a terminal\n");
  const TRun forced =
      raw_to_terminal({"aafident", "versioninfo", "--raw", "--output", "-", pe.c_str()});
  EXPECT_EQ(forced.status, 0);
  EXPECT_EQ(forced.out, std::string(reinterpret_cast<const char*>(block.data()), block.size()));
}

TEST(AafIdentTest, ReadsAnotherDescription) {
  std::string description(Unit1Description());
  // A replace of length 0 inserts the line before the company name. Tag is a property that --set
  // refuses for this component, yet a description may store it, so reading must accept it without
  // a message.
  description.replace(description.find("    AAFCompanyName"), 0, "    Tag = 5\n");
  const std::string company = "'Kestrin Software Corporation'";
  description.replace(description.find(company), company.size(), "'Kestrin'");
  const TRun run = AafIdent({"--description", TempFile("aafident_other.dfm", description)});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out.substr(0, run.out.find('\n')), "Company name: Kestrin");
}

TEST(AafIdentTest, AReadFailureExitsWithOne) {
  const TRun bad =
      AafIdent({"--description", TempFile("aafident_bad.dfm", "object X: TTestForm\n")});
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.out, "");
  EXPECT_EQ(bad.err, "aafident: " + testing::TempPath("aafident_bad.dfm") +
                         ":2:1: Expected a property name, object or end but found the end of "
                         "the description\n");
  const TRun missing = AafIdent({"--description", "/nonexistent/description.dfm"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("aafident: /nonexistent/description.dfm: "), std::string::npos)
      << missing.err;
}

// Every message in one form: "aafident: FILE:LINE:COLUMN: message" for a
// description, "aafident: FILE: reason" for a file, the option and its value
// for an option.
TEST(AafIdentTest, MessagesNameTheFileTheOptionAndTheReason) {
  const std::string bad = TempFile("bad.dfm", "object X: TTestForm\n\x7f");
  // The status tells the kinds of failure apart: 1 for a file that cannot be read or written, 2
  // for an option or value that aafident cannot use, and 3 for a value that the component itself
  // refused. A bad --exe is reported but leaves the status at 0, because the run goes on without
  // that file's version information.
  const struct {
    std::vector<std::string> args;
    int status;
    std::string line;  // the first line of standard error
  } cases[] = {
      {{"--description", bad}, 1, "aafident: " + bad + ":2:1: Unexpected character byte $7F"},
      {{"design", "--description", bad},
       1,
       "aafident: " + bad + ":2:1: Unexpected character byte $7F"},
      {{"--description", "/no/such.dfm"}, 1, "aafident: /no/such.dfm: No such file or directory"},
      {{"design", "--output", "/no/such/folder/out.dfm"},
       1,
       "aafident: /no/such/folder/out.dfm: No such file or directory"},
      {{"--click", "abc"}, 2, "aafident: --click abc: N is a whole number of clicks, 0 or more"},
      {{"--click", "-1"}, 2, "aafident: --click -1: N is a whole number of clicks, 0 or more"},
      {{"--set", "AAFProductUIDString=bad"},
       3,
       "aafident: --set AAFProductUIDString=bad: Invalid GUID format"},
      {{"design", "--set", "AAFProductUIDString=bad"},
       3,
       "aafident: --set AAFProductUIDString=bad: Invalid GUID format"},
      {{"design", "--set", "Bogus.Caption=x"},
       2,
       "aafident: --set Bogus.Caption=x: the form has no component Bogus"},
      {{"--set", "AAFProductRelease=kBad"},
       2,
       "aafident: --set AAFProductRelease=kBad: \"kBad\" is not a value of AAFProductRelease "
       "(TAAFProductReleaseType): Unknown value kBad (one of kAAFVersionUnknown, "
       "kAAFVersionReleased, kAAFVersionDebug, kAAFVersionPatched, kAAFVersionBeta, "
       "kAAFVersionPrivateBuild)"},
      {{"design", "--set", "TestForm.Anchors=[akNowhere]"},
       2,
       "aafident: --set TestForm.Anchors=[akNowhere]: \"[akNowhere]\" is not a value of Anchors "
       "(TAnchors): Unknown value akNowhere (one of akLeft, akTop, akRight, akBottom)"},
      {{"--description", "/no/such.dfm", "design"},
       2,
       "aafident: --description was given before design; options of design go after it: "
       "aafident design --description ..."},
      {{"--set", "AAFVersionString=bogus", "design"},
       2,
       "aafident: --set was given before design; options of design go after it: aafident "
       "design --set ..."},
      {{"--exe", "/no/such.exe"}, 0, "aafident: --exe /no/such.exe: No such file or directory"},
      {{"--exe", Fixture("vi_none")},
       0,
       "aafident: --exe " + Fixture("vi_none") + ": no version information"},
  };
  // The failure text uses the first two arguments, so a new row needs at least two. Only the first
  // line of standard error is compared, because a usage error adds a second line that says where
  // the help is.
  for (const auto& c : cases) {
    const TRun run = AafIdent(c.args);
    EXPECT_EQ(run.status, c.status) << c.args[0] << " " << c.args[1];
    std::string line = run.err.substr(0, run.err.find('\n')), expected = c.line;
#ifdef _WIN32
    // The system's reason is in Windows' own words there.
    if (expected.ends_with(": No such file or directory")) {
      // 25 is the length of "No such file or directory", so the colon and the space before it are
      // kept. The actual line is then cut to the same length, which compares everything but the
      // reason. The min matters: without it a shorter line would be padded with NULs.
      expected.resize(expected.size() - 25);
      line.resize(std::min(line.size(), expected.size()));
    }
#endif
    EXPECT_EQ(line, expected);
  }
  // Only the start of the list of colour names is checked, so adding a colour later in the list
  // does not break the test.
  const TRun colour = AafIdent({"design", "--set", "TestForm.Color=clRedd"});
  EXPECT_NE(colour.err.find("Unknown value clRedd (one of clBlack, clMaroon,"), std::string::npos)
      << colour.err;
}

// A control character of a value is shown in its C-escape form, so that no
// value can colour the terminal or forge a line of its own.
TEST(AafIdentTest, TextOutputShowsControlCharactersEscaped) {
  // The NUL row gives its length, 3, explicitly, since a string made from the literal alone would
  // end before the NUL. The first row is the counterpart: letters and symbols outside ASCII must
  // pass unchanged.
  const struct {
    const char* name;
    std::u16string text;
    const char* shown;
  } rows[] = {
      {"plain", u"Gr\u00fc\u00dfe \U0001F600", "Gr\u00fc\u00dfe \U0001F600"},
      {"escape and newline", u"\x1b[31mRed\nFileVersion", "\\e[31mRed\\nFileVersion"},
      {"the named escapes", u"\a\b\t\v\f\r", "\\a\\b\\t\\v\\f\\r"},
      {"other C0, DEL", std::u16string(u"\x01\x7f\0", 3), "\\x01\\x7f\\x00"},
      {"C1", u"\u009b2J\u0085", "\\u009b2J\\u0085"},
  };
  for (const auto& row : rows) {
    // Both overloads of Printable are checked with the same rows, first as UTF-16 and then as
    // 8-bit text, so that the two cannot drift apart.
    EXPECT_EQ(platform::Utf16ToUtf8(Printable(row.text)), row.shown) << row.name;
#ifdef _WIN32
    // 8-bit text is the ANSI code page's, whose bytes 0x80 to 0x9F are characters.
    if (std::string_view(row.name) == "C1") continue;
#endif
    EXPECT_EQ(Printable(std::string_view(platform::Utf16ToUtf8(row.text))), row.shown) << row.name;
  }
  // The same text goes in by two routes, as a component property shown in the memo and as a string
  // stamped into an executable. In each the newline is the part that matters: unescaped, the rest
  // of the value would look like a FileVersion line of the report.
  const std::string forged = "\x1b[31mRed\nFileVersion";
  const TRun memo = AafIdent({"--set", "AAFCompanyName=" + forged, "--click", "1"});
  EXPECT_NE(memo.out.find("Company name: \\e[31mRed\\nFileVersion\n"), std::string::npos)
      << memo.out;
  const std::string stamped = testing::TempPath("forged.exe");
  ASSERT_EQ(AafIdent({"stamp", Fixture("vi_testapp"), "--set", "CompanyName=" + forged, "--output",
                      stamped})
                .status,
            0);
  const TRun version = AafIdent({"versioninfo", stamped});
  EXPECT_NE(version.out.find("  CompanyName      \"\\e[31mRed\\nFileVersion\"\n"),
            std::string::npos)
      << version.out;
  // JSON has escapes of its own, so the value must not go through Printable first. Otherwise a
  // reader of the JSON would get a backslash and an e in place of the escape character.
  EXPECT_NE(AafIdent({"versioninfo", "--json", stamped}).out.find("\\u001b[31mRed\\nFileVersion"),
            std::string::npos)
      << "JSON keeps its escapes";
}

TEST(AafIdentTest, HelpOfEachSubcommandListsItsOptionsAndVersionPrintsOurs) {
  // The strings are looked for one by one anywhere in the help, so its layout and wording may
  // change freely. What a new option needs here is an entry in the list of its subcommand.
  const struct {
    std::vector<std::string> args;
    std::vector<std::string> shown;
  } cases[] = {
      {{"--help"}, {"--description FILE", "--set NAME=VALUE", "--click N", "kAAFVersionBeta"}},
      {{"show", "--help"},
       {"--description FILE", "--exe PATH", "--design", "--json", "--set NAME=VALUE", "--click N",
        "True/False", "$1F"}},
      {{"design", "--help"},
       {"--add NAME[:CLASS]", "--remove NAME", "--set [OBJECT.]NAME=VALUE", "Memo.Font.Name",
        "--output FILE", "--list", "--properties", "[akLeft, akTop]"}},
      {{"versioninfo", "--help"}, {"FILE", "--json", "--raw", "Exit status: 0 when every FILE"}},
      {{"stamp", "--help"},
       {"FILE", "--set NAME=VALUE", "--file-version A.B.C.D", "--from FILE.json",
        "--language LANGID", "--strip-signature", "Exit status: 0 when every FILE was stamped"}},
      {{"aaf", "--help"}, {"FILE", "--json", "--last", "is no AAF file"}},
  };
  for (const auto& c : cases) {
    const TRun run = AafIdent(c.args);
    EXPECT_EQ(run.status, 0);
    for (const std::string& option : c.shown)
      EXPECT_NE(run.out.find(option), std::string::npos) << c.args[0] << ": " << option;
  }
  const TRun version = AafIdent({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "aafident " AAFPACK_PROJECT_VERSION "\n") << "the project's version";
  // Each subcommand's help is its own: show's lists no subcommands.
  EXPECT_EQ(AafIdent({"show", "--help"}).out.find("Subcommands:"), std::string::npos);
  EXPECT_EQ(AafIdent({"versioninfo", "--help"}).out.find("--click"), std::string::npos);
  // And so are its exit statuses: only those that take --set speak of a refused one.
  for (const char* sub : {"versioninfo", "stamp"})
    EXPECT_EQ(AafIdent({sub, "--help"}).out.find("refused"), std::string::npos) << sub;
  for (const char* sub : {"design", "aaf"})
    EXPECT_NE(AafIdent({sub, "--help"}).out.find("3 when a --set was refused"), std::string::npos)
        << sub;
}

// Each misuse in aafident's own words, then where the help is; exit status 2.
TEST(AafIdentTest, BadUsageIsSaidInOneLineAndExitsWithTwo) {
  const std::string top = "Try 'aafident --help' for more information.\n";
  // The last line of each message depends on how far the command line was understood. A bad option
  // after design points to the help of design, one before any subcommand to the general help. The
  // misplaced options differ among themselves: --add before design ends with the general help,
  // --json before versioninfo with that of versioninfo.
  const auto help = [](const char* sub) {
    return "Try 'aafident " + std::string(sub) + " --help' for more information.\n";
  };
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"--bogus"}, "aafident: unrecognized option '--bogus'\n" + top},
      {{"design", "--bogus=1"}, "aafident: unrecognized option '--bogus=1'\n" + help("design")},
      {{"frobnicate"}, "aafident: 'frobnicate' is not a command\n" + top},
      {{"design", "frobnicate"},
       "aafident: design: unexpected argument 'frobnicate'\n" + help("design")},
      {{"--click"}, "aafident: option '--click' requires an argument\n" + top},
      {{"--json=yes"}, "aafident: option '--json' doesn't allow an argument\n" + top},
      {{"--description", "a", "--description", "b"},
       "aafident: --description may be given once\n" + top},
      {{"--description", "a", "show", "--description", "b"},
       "aafident: --description may be given once\n" + help("show")},
      {{"design", "--output", "a", "--output", "b"},
       "aafident: --output may be given once\n" + help("design")},
      {{"--design", "--click", "1"}, "aafident: --design cannot be given with --click\n" + top},
      {{"design", "--list", "--output", "x.dfm"},
       "aafident: --output cannot be given with --list\n" + help("design")},
      {{"design", "--properties"}, "aafident: --properties needs --list\n" + help("design")},
      {{"versioninfo", "--output", "x.bin", "f"},
       "aafident: --output needs --raw\n" + help("versioninfo")},
      {{"versioninfo", "--json", "--raw", "f"},
       "aafident: --json cannot be given with --raw\n" + help("versioninfo")},
      {{"versioninfo"}, "aafident: versioninfo: missing FILE\n" + help("versioninfo")},
      {{"--add", "X:TButton", "design"},
       "aafident: --add was given before design; options of design go after it: aafident design "
       "--add ...\n" +
           top},
      {{"--json", "versioninfo", "f"},
       "aafident: --json was given before versioninfo; options of versioninfo go after it: "
       "aafident versioninfo --json ...\n" +
           help("versioninfo")},
      {{"--click", "1", "design"},
       "aafident: --click is not an option of design\n" + help("design")},
      {{"--click", "x"}, "aafident: --click x: N is a whole number of clicks, 0 or more\n" + top},
      {{"--click", "99999999999999999999"},
       "aafident: --click 99999999999999999999: N is too large (at most 2147483647)\n" + top},
      {{"--set", "AAFNope=1"},
       "aafident: --set AAFNope=1: TAAFProductIdent has no property AAFNope\n" + top},
      {{"--set", "Name=Other"},  // not one of the component's own properties
       "aafident: --set Name=Other: TAAFProductIdent has no property Name\n" + top},
      {{"--set", "AAFVersionMajor"},
       "aafident: --set AAFVersionMajor: expected NAME=VALUE\n" + top},
      {{"--set", "AAFProductName=\xC3("},
       // A byte that is no part of a character of the 8-bit encoding is escaped;
       // in an ANSI code page every byte is one.
       std::string("aafident: --set AAFProductName=") + (testing::kUtf8 ? "\\xc3" : "\xC3") +
           "(: the value is not UTF-8 text\n" + top},
      // A value's line end is shown escaped: the message stays one line.
      {{"--set", "AAFVersionMajor=1\nx"},
       "aafident: --set AAFVersionMajor=1\\nx: \"1\\nx\" is not a value of AAFVersionMajor "
       "(Word): Invalid value\n" +
           top},
  };
  // Here the whole of standard error is compared, so a second message, or one that runs over two
  // lines, fails the row. Standard output must be empty: a usage error is found before anything is
  // printed.
  for (const auto& c : cases) {
    const TRun run = AafIdent(c.args);
    EXPECT_EQ(run.status, 2) << c.args[0];
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.err);
  }
  // For these rows only the status and the closing line are checked. They cover the edges of a
  // value: 70000 is above the 65535 that a Word holds, -1 is below 0, 1x has a number at its start
  // but is not one, and the last two are names that do not exist. The newline before the closing
  // line shows that a message precedes it.
  for (const auto& args :
       std::vector<std::vector<std::string>>{{"--click", "-1"},
                                             {"--set", "Tag=1"},
                                             {"--set", "AAFVersionMajor=70000"},
                                             {"--set", "AAFVersionMajor=-1"},
                                             {"--set", "AAFVersionMajor=1x"},
                                             {"--set", "UseExeName=maybe"},
                                             {"--set", "AAFProductRelease=kAAFVersionNope"}}) {
    const TRun run = AafIdent(args);
    EXPECT_EQ(run.status, 2) << args[1];
    EXPECT_TRUE(run.err.ends_with("\n" + top)) << run.err;
  }
}

// A write that the component's rule passes over is said; the run goes on.
TEST(AafIdentTest, AWriteWithoutEffectIsSaid) {
  // UseExeVersionString is True in the stored description, so the write is passed over. This is
  // not a refusal: the value is valid, so the status is 0 and only a note goes to standard error.
  // With the switch turned off first, the second run has nothing to say.
  const TRun run = AafIdent({"--set", "AAFVersionString=2.5", "--json"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(
      run.err,
      "aafident: --set AAFVersionString=2.5: not applied while UseExeVersionString is True\n");
  const TRun applied =
      AafIdent({"--set", "UseExeVersionString=False", "--set", "AAFVersionString=2.5"});
  EXPECT_EQ(applied.err, "");
}

}  // namespace
}  // namespace aafpack

namespace aafpack {
namespace {

// The lines of `text` between "object NAME" and its "end", but for `skip`.
std::string ObjectText(const std::string& text, const std::string& name,
                       const std::vector<std::string>& skip = {}) {
  // An object that is not in the text gives npos, and substr then throws, so a missing object
  // fails the test and is not taken for an empty one.
  std::istringstream in(text.substr(text.find("object " + name)));
  std::string line, lines;
  while (std::getline(in, line)) {
    bool skipped = false;
    // A line is dropped when it contains one of the texts anywhere, so an entry of `skip` should
    // be specific, such as "Left =".
    for (const std::string& s : skip)
      skipped = skipped || line.find(s) != std::string::npos;
    if (!skipped) lines += line + '\n';
    // The two spaces belong to an object directly on the form. The end of an object nested deeper
    // is indented further and does not stop the loop. The closing line itself has been added by
    // then, so it is part of the result.
    if (line == "  end") break;
  }
  return lines;
}

std::string WithoutComponent() {
  std::string text(Unit1Description());
  // Cuts from the object's first line through its closing line, whose text with the newline is 6
  // characters. The search for the end also matches a more deeply indented one, so this works only
  // while the component contains no nested object.
  const std::size_t begin = text.find("  object AAFProductIdent1");
  text.erase(begin, text.find("  end\n", begin) + 6 - begin);
  return text;
}

TEST(AafIdentDesignTest, WritesTheDescriptionAsItRead) {
  const TRun run = AafIdent({"design", "--exe", Fixture("vi_none")});
  ASSERT_EQ(run.status, 0) << run.err;
  std::string expected(Unit1Description());
  expected.replace(expected.find("'7.0.4.453'"), 11, "'7.0.4.0'");
  EXPECT_EQ(run.out, expected);
  // Read in the designer that aafident is, Loaded takes its version.
  const TRun hosted = AafIdent({"design"});
  EXPECT_NE(hosted.out.find("    AAFVersionString = '1.0.0.1237'\n"), std::string::npos);
  // The executable's version has major 1 and tertiary 0, values that the writer does not store, so
  // these lines of the description must disappear and not stay behind with the old numbers.
  EXPECT_EQ(hosted.out.find("AAFVersionMajor"), std::string::npos);
  EXPECT_EQ(hosted.out.find("AAFVersionTertiary"), std::string::npos);
}

TEST(AafIdentDesignTest, MakesTheStoredComponentFromScratch) {
  const std::string file = TempFile("no_component.dfm", WithoutComponent());
  // The option gives a name without a class, and the component made is a TAAFProductIdent. It has
  // to be added under the name that WithoutComponent removed, so that the same ObjectText calls
  // work on both texts.
  const TRun placed = AafIdent({"design", "--description", file, "--add", "AAFProductIdent1"});
  ASSERT_EQ(placed.status, 0) << placed.err;
  const std::string component = ObjectText(placed.out, "AAFProductIdent1");
  EXPECT_NE(component.find("    AAFPlatform = 'OS_WINDOWS'\n"), std::string::npos);
  const std::size_t uid = component.find("    AAFProductUIDString = '{");
  ASSERT_NE(uid, std::string::npos) << component;
  // The searched text is 28 characters long with the brace as its last, so adding 27 starts at the
  // brace and 38 characters take the UID up to its closing one. The value differs in each run,
  // which is why only its form is checked.
  const std::string fresh = component.substr(uid + 27, 38);
  EXPECT_TRUE(std::regex_match(
      fresh, std::regex(R"(\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\})")))
      << fresh;

  // Hosted by an executable without version information, the component
  // keeps on loading what the edits gave it.
  const TRun edited = AafIdent(
      {"design", "--exe", Fixture("vi_none"), "--description", file, "--add", "AAFProductIdent1",
       "--set", "AAFProductName=Enterprise", "--set", "AAFCompanyName=Kestrin Software Corporation",
       "--set", "AAFVersionString=7.0.4.453", "--set",
       "AAFProductUIDString={11A3CB7C-FBDA-4094-8E8E-4291E80CDEE1}", "--set",
       "UseExeVersionString=True", "--set", "AAFProductIdent1.UseExeName=True"});
  ASSERT_EQ(edited.status, 0) << edited.err;
  // The component as the edits left it, as the classic designer writes it:
  // the test window's own block, byte for byte but for its place.
  EXPECT_EQ(ObjectText(edited.out, "AAFProductIdent1", {"Left =", "Top ="}),
            ObjectText(std::string(Unit1Description()), "AAFProductIdent1", {"Left =", "Top ="}));
  // Loading it builds the string anew from the stored major and tertiary,
  // read after it, with a patch of 0, as loading the test window's own
  // description does: said.
  EXPECT_NE(edited.err.find("--set AAFVersionString=7.0.4.453: the loaded form holds "
                            "AAFProductIdent1.AAFVersionString = '7.0.4.0'\n"),
            std::string::npos)
      << edited.err;
}

TEST(AafIdentDesignTest, NumberAndSwitchWritesFollowTheDesignModeRules) {
  // In design mode the switch does not refresh and the number is dropped;
  // the form is written as the edits left it, and design says that the
  // loaded one takes the executable's version.
  const TRun run = AafIdent({"design", "--exe", Fixture("vi_testapp"), "--set",
                             "UseExeVersionString=False", "--set", "AAFVersionString=2.9.3.4",
                             "--set", "UseExeVersionString=True", "--set", "AAFVersionMinor=3"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("    AAFVersionString = '2.9.3.4'\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("    UseExeVersionString = True\n"), std::string::npos);
  EXPECT_EQ(run.err,
            "aafident: --set AAFVersionMinor=3: not applied while UseExeVersionString is True\n"
            "aafident: --set AAFVersionString=2.9.3.4: the loaded form holds "
            "AAFProductIdent1.AAFVersionString = '1.0.0.1237'\n"
            "aafident: --set UseExeVersionString=True: the loaded form no longer stores "
            "AAFProductIdent1.AAFVersionMajor = 2 (it holds 1)\n"
            "aafident: --set UseExeVersionString=True: the loaded form no longer stores "
            "AAFProductIdent1.AAFVersionMinor = 9 (it holds 0)\n"
            "aafident: --set UseExeVersionString=True: the loaded form no longer stores "
            "AAFProductIdent1.AAFVersionTertiary = 3 (it holds 0)\n");
}

TEST(AafIdentDesignTest, EditsTheFormAndItsControlsByName) {
  // The writes name their objects because an extra component is added in the same run: with two
  // TAAFProductIdent on the form, a property name alone is refused as ambiguous. Memo.Font.Name
  // also shows that a path may go through an object property.
  const TRun run = AafIdent({"design", "--exe", Fixture("vi_none"), "--set",
                             "TestForm.Caption=Other", "--set", "Memo.Font.Name=Courier New",
                             "--set", "Button1.OnClick=FormCreate", "--add", "Second"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("  Caption = 'Other'\n"), std::string::npos);
  EXPECT_NE(run.out.find("    Font.Name = 'Courier New'\n"), std::string::npos);
  EXPECT_NE(run.out.find("    OnClick = FormCreate\n"), std::string::npos);
  EXPECT_NE(ObjectText(run.out, "Second").find("    Left = 48\n    Top = 16\n"), std::string::npos)
      << "a free place on the designer's surface";
}

TEST(AafIdentDesignTest, AFailedRunWritesNothing) {
  // The file exists beforehand with 5 known bytes, so a run that opens it for writing before all
  // options are checked would show up as a changed size.
  const std::string output = TempFile("designed.dfm", "kept\n");
  const struct {
    std::vector<std::string> args;
    int status;
    const char* message;
  } cases[] = {
      {{"--set", "Nope=1"}, 2, "TAAFProductIdent has no property Nope"},
      {{"--set", "Memo.Nope=1"}, 2, "TMemo has no property Nope"},
      {{"--set", "AAFVersionMajor=70000"}, 2, "Value 70000 out of range"},
      {{"--set", "UseExeName=maybe"}, 2, "Unknown value maybe"},
      {{"--set", "AAFVersionMajor"}, 2, "expected NAME=VALUE"},
      {{"--add", "Memo"}, 2, "already exists"},
      {{"--add", "X:TNope"}, 2, "no component class TNope"},
      {{"--add", "Second", "--set", "AAFProductName=x"}, 2, "two TAAFProductIdent"},
      {{"--set", "AAFProductUIDString=bad"},
       3,
       "--set AAFProductUIDString=bad: Invalid GUID format"},
      {{"--description", "/no/such/file.dfm"}, 1, "aafident: /no/such/file.dfm: "},
  };
  for (const auto& c : cases) {
    // --output comes first in each run, so its path is already known when the failing option is
    // reached. That makes an early opening of the file detectable.
    std::vector<std::string> args = {"design", "--output", output};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const TRun run = AafIdent(args);
    EXPECT_EQ(run.status, c.status) << c.message;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(testing::ReadBytes(output).size(), 5u) << "the output file is left as it was";
  }
  // The folder must not exist for this to work. aafident has to report the full path and must not
  // create the folder on its own.
  const std::string unwritable = testing::TempPath("no_such_folder") + "/designed.dfm";
  const TRun run = AafIdent({"design", "--output", unwritable});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("aafident: " + unwritable + ": "), std::string::npos) << run.err;
  EXPECT_FALSE(std::filesystem::exists(unwritable));

  // The same path that was left alone above is now written, which shows that the earlier runs
  // spared it because they failed and not because it could not be written.
  ASSERT_EQ(AafIdent({"design", "--output", output}).status, 0);
  EXPECT_GT(testing::ReadBytes(output).size(), 1000u) << "replaced once the whole text is written";
}

}  // namespace
}  // namespace aafpack
