#include "tools/aafident/AafIdent.h"

#include <CLI/CLI.hpp>
#include <fstream>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>

#include "forms/headless/HeadlessWidgetSet.h"
#include "platform/Platform.h"
#include "platform/VersionInfo.h"
#include "testapp/Unit1.h"

namespace aafpack {
namespace {

struct TOptions {
  std::string description_file;
  std::string exe;
  int clicks = 0;
  std::string versioninfo_file;
};

constexpr const char* kUsage =
    "usage: aafident [show] [--description FILE] [--exe PATH] [--click N]\n"
    "       aafident versioninfo FILE\n";

std::optional<std::string> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return text.str();
}

int Show(const TOptions& options, std::ostream& out, std::ostream& err) {
  std::string description(Unit1Description());
  if (!options.description_file.empty()) {
    auto text = ReadFile(options.description_file);
    if (!text) {
      err << "aafident: cannot read " << options.description_file << '\n';
      return 1;
    }
    description = std::move(*text);
  }
  THeadlessWidgetSet widgets(err);
  return RunProgram(widgets, err, [&](TApplication& application) {
    TTestForm* form = nullptr;
    application.SetExeName(options.exe);
    application.Initialize();
    application.CreateForm(form, description);
    for (int i = 0; i < options.clicks; ++i)
      DispatchEvent(*form->Button1, [form] { form->Button1->Click(); });
    for (const std::string& line : form->Memo->Lines()->Strings())
      out << line << '\n';
  });
}

std::string Hex(std::uint32_t v, int digits) {
  static const char* kDigits = "0123456789ABCDEF";
  std::string s(std::size_t(digits), '0');
  for (int i = digits - 1; i >= 0; --i, v >>= 4)
    s[std::size_t(i)] = kDigits[v & 15];
  return s;
}

std::string Version(std::uint32_t ms, std::uint32_t ls) {
  return std::to_string(ms >> 16) + '.' + std::to_string(ms & 0xFFFF) + '.' +
         std::to_string(ls >> 16) + '.' + std::to_string(ls & 0xFFFF);
}

std::string Padded(std::string s, std::size_t width) {
  if (s.size() < width) s.resize(width, ' ');
  return s;
}

// Prints a file's version information: the fixed file info, every string
// table with its values, and the translations.
int PrintVersionInfo(const std::string& path, std::ostream& out, std::ostream& err) {
  using namespace platform;
  const std::vector<std::byte> block = ReadVersionBlock(path);
  const auto root = TVersionNode::Root(block);
  if (!root) {
    err << "aafident: " << path << " carries no version information\n";
    return 1;
  }
  out << path << '\n';
  if (const auto fixed = ReadFixedFileInfo(root->Value())) {
    out << "Fixed file info\n"
        << "  File version     " << Version(fixed->FileVersionMS, fixed->FileVersionLS) << '\n'
        << "  Product version  " << Version(fixed->ProductVersionMS, fixed->ProductVersionLS)
        << '\n'
        << "  Flags            $" << Hex(fixed->FileFlags, 8) << " (mask $"
        << Hex(fixed->FileFlagsMask, 8) << ")\n"
        << "  OS               $" << Hex(fixed->FileOS, 8) << '\n'
        << "  Type             $" << Hex(fixed->FileType, 8) << " (subtype $"
        << Hex(fixed->FileSubtype, 8) << ")\n";
  }
  for (const TVersionNode& info : root->Children()) {
    const std::u16string key = info.Key();
    if (key == u"StringFileInfo") {
      for (const TVersionNode& table : info.Children()) {
        out << "String table " << WideToAnsi(table.Key()) << '\n';
        for (const TVersionNode& value : table.Children())
          out << "  " << Padded(WideToAnsi(value.Key()), 17) << '"' << WideToAnsi(value.Text())
              << "\"\n";
      }
    } else if (key == u"VarFileInfo") {
      for (const TVersionNode& var : info.Children()) {
        out << Padded(WideToAnsi(var.Key()), 19);
        const auto value = var.Value();
        for (std::size_t i = 0; i + 4 <= value.size(); i += 4) {
          const auto word = [&](std::size_t at) {
            return std::to_integer<std::uint32_t>(value[at]) |
                   std::to_integer<std::uint32_t>(value[at + 1]) << 8;
          };
          out << ' ' << Hex(word(i), 4) << Hex(word(i + 2), 4);
        }
        out << '\n';
      }
    }
  }
  return 0;
}

}  // namespace

int AafIdentMain(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  CLI::App app("Creates the test window without a screen and prints what its memo shows.",
               "aafident");
  TOptions options;
  app.add_option("--description", options.description_file,
                 "read the window from this stored description instead of the built-in one")
      ->type_name("FILE");
  app.add_option("--click", options.clicks, "click \"Try Version\" N times")
      ->type_name("N")
      ->check(CLI::NonNegativeNumber);
  app.add_option("--exe", options.exe,
                 "take the version information from this file, as if it were the executable")
      ->type_name("PATH");
  app.add_subcommand("show", "print what the memo shows (the default)")->fallthrough();
  CLI::App* versioninfo =
      app.add_subcommand("versioninfo", "print the version information that FILE carries");
  versioninfo->add_option("FILE", options.versioninfo_file, "an executable")->required();
  app.require_subcommand(0, 1);
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    out << app.help();
    return 0;
  } catch (const CLI::ParseError& e) {
    err << "aafident: " << e.what() << '\n' << kUsage;
    return 2;
  }
  if (versioninfo->parsed()) return PrintVersionInfo(options.versioninfo_file, out, err);
  return Show(options, out, err);
}

}  // namespace aafpack
