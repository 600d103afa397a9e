#include "tools/aafident/AafIdent.h"

#include <CLI/CLI.hpp>
#include <fstream>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>

#include "forms/headless/HeadlessWidgetSet.h"
#include "testapp/Unit1.h"

namespace aafpack {
namespace {

struct TOptions {
  std::string description_file;
  int clicks = 0;
};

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
    application.Initialize();
    application.CreateForm(form, description);
    for (int i = 0; i < options.clicks; ++i)
      DispatchEvent(*form->Button1, [form] { form->Button1->Click(); });
    for (const std::string& line : form->Memo->Lines()->Strings())
      out << line << '\n';
  });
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
  app.add_subcommand("show", "print what the memo shows (the default)")->fallthrough();
  app.require_subcommand(0, 1);
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    out << app.help();
    return 0;
  } catch (const CLI::ParseError& e) {
    err << "aafident: " << e.what() << '\n'
        << "usage: aafident [show] [--description FILE] [--click N]\n";
    return 2;
  }
  return Show(options, out, err);
}

}  // namespace aafpack
