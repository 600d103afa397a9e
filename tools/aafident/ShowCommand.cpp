/*
 * Adds the show command to the command line and runs it. AddShowCommand registers the same options
 * on the top level and on the subcommand, both filling one shared TShowOptions, and returns the
 * function that later calls Show. Show hands WithTestWindow two callbacks: one asks Missing what
 * the form lacks for the requested run, the other prints the component as JSON through TJsonWriter
 * or the memo's lines through Printable. Actions are collected while the command line is parsed,
 * which keeps --set and --click in their given order.
 */
#include "tools/aafident/ShowCommand.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <limits>
#include <memory>
#include <optional>
#include <ostream>

#include "tools/aafident/Json.h"
#include "tools/aafident/Printable.h"
#include "tools/aafident/TestWindow.h"

namespace aafpack {
namespace {

struct TShowOptions : TWindowOptions {
  bool json = false;  // the component's values as JSON instead of the memo
};

// Writes the four numbers into an object the caller has opened and leaves it open, because the
// type that follows differs: a name in the snapshot, a number in the record.
void WriteVersion(TJsonWriter& json, std::uint16_t major, std::uint16_t minor,
                  std::uint16_t tertiary, std::uint16_t patchLevel) {
  json.Key("major"), json.Number(major);
  json.Key("minor"), json.Number(minor);
  json.Key("tertiary"), json.Number(tertiary);
  json.Key("patchLevel"), json.Number(patchLevel);
}

// The component's own published properties in declared order, then its
// product version snapshot, indented as a person reads it.
std::string ComponentJson(const TAAFProductIdent& ident) {
  std::string out;
  TJsonWriter json(out, 2);
  json.BeginObject();
  for (const TPropInfo* property : ComponentProperties())
    json.Key(property->Name), WriteProperty(json, ident, *property, nullptr);
  const TAAFProductVersion& v = ident.ProductVersion();
  json.Key("ProductVersion"), json.BeginObject();
  WriteVersion(json, v.major, v.minor, v.tertiary, v.patchLevel);
  json.Key("type"), json.String(kAAFProductReleaseTypeNames[v.type]);
  json.EndObject();
  // The record as an AAF file writer receives it.
  const TAAFProductIdentification identification(ident);
  // The record is reached through identification, which must therefore live until the last field
  // is written.
  const aaf::aafProductIdentification_t& r = *identification.Record();
  json.Key("ProductIdentification"), json.BeginObject();
  json.Key("companyName"), json.String(AAFTextToUtf8(r.companyName));
  json.Key("productName"), json.String(AAFTextToUtf8(r.productName));
  json.Key("productVersionString"), json.String(AAFTextToUtf8(r.productVersionString));
  json.Key("productID"), json.BeginObject();
  json.Key("Data1"), json.Number(r.productID.Data1);
  json.Key("Data2"), json.Number(r.productID.Data2);
  json.Key("Data3"), json.Number(r.productID.Data3);
  json.Key("Data4"), json.BeginArray();
  for (aaf::aafUInt8 b : r.productID.Data4)
    json.Number(b);
  json.EndArray();
  json.EndObject();
  json.Key("platform"), json.String(AAFTextToUtf8(r.platform));
  json.Key("productVersion"), json.BeginObject();
  const aaf::aafProductVersion_t& p = *r.productVersion;
  WriteVersion(json, p.major, p.minor, p.tertiary, p.patchLevel);
  json.Key("type"), json.Number(p.type);
  json.EndObject();
  json.EndObject();
  json.EndObject();
  return out;
}

// What the run needs of the test window that the form lacks: "Memo: the
// memo's lines need the test window's memo"; nothing where it has all.
std::optional<std::string> Missing(const TTestForm& form, const TShowOptions& options) {
  // An action without a property is a click; AddShowOptions builds it that way.
  const bool sets = std::any_of(options.actions.begin(), options.actions.end(),
                                [](const TAction& a) { return a.property != nullptr; });
  const bool clicks = std::any_of(options.actions.begin(), options.actions.end(),
                                  [](const TAction& a) { return a.property == nullptr; });
  // When several options need the component, the message names one of them, trying --json, then
  // --set, then --click.
  if (!form.AAFProductIdent1 && (options.json || sets || clicks))
    return std::string("AAFProductIdent1: ") +
           (options.json ? "--json"
            : sets       ? "--set"
                         : "--click") +
           " needs the test window's component";
  // Clicks need the memo even with --json, although its lines are not printed then.
  if (clicks && (!form.Button1 || !form.Memo))
    return std::string(form.Button1 ? "Memo" : "Button1") +
           ": --click needs the test window's button and memo";
  if (!options.json && !form.Memo)
    return std::string("Memo: its lines need the test window's memo");
  return std::nullopt;
}

TExitStatus Show(const TShowOptions& options, std::ostream& out, std::ostream& err) {
  // The second callback dereferences the component or the memo without a test, so it relies on
  // Missing having returned nothing for the same options.
  return WithTestWindow(
      options, err, [&](const TTestForm& form) { return Missing(form, options); },
      [&](TTestForm& form) {
        if (options.json)
          out << ComponentJson(*form.AAFProductIdent1) << '\n';
        else
          for (const std::string& line : form.Memo->Lines()->Strings())
            out << Printable(line) << '\n';
        return TExitStatus::Success;
      });
}

// --click's N: a whole number of clicks.
int Clicks(const std::string& text) {
  int n = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
  // from_chars leaves n at 0 when the number is out of range, so the sign has to come from the
  // text: 99999999999 is reported as too large, while -99999999999 falls through to the next
  // message. An empty text gives a different error, so front() is not reached for it.
  if (error == std::errc::result_out_of_range && n >= 0 && text.front() != '-')
    throw EUsageError("--click " + text + ": N is too large (at most " +
                      std::to_string(std::numeric_limits<int>::max()) + ")");
  // The end test refuses trailing characters, as in 3x, and from_chars itself takes no leading
  // plus sign or blank.
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || n < 0)
    throw EUsageError("--click " + text + ": N is a whole number of clicks, 0 or more");
  return n;
}

// Show's options, on the top of the command line and after `show` alike.
void AddShowOptions(CLI::App& app, TShowOptions& options) {
  // The callbacks below keep a reference to options, so it must outlive the parsing.
  app.add_option("--description", options.description_file,
                 "read the window from this stored description instead of the built-in one "
                 "(-: standard input)")
      ->type_name("FILE");
  app.add_option("--exe", options.exe,
                 "take the version information from this file, as if it were the executable")
      ->type_name("PATH");
  CLI::Option* design =
      app.add_flag("--design", options.design,
                   "read the window as a form designer does: in design mode, no event handler runs "
                   "(not with --click)");
  app.add_flag("--json", options.json,
               "print AAFProductIdent1's properties and product version as JSON instead");
  // trigger_on_parse runs the callback as soon as its option is read, instead of after the whole
  // line. So --set A=1 --click 2 --set A=3 queues three actions in that order; without it they
  // would be grouped by option.
  app.add_option_function<std::string>(
         "--set", [&](const std::string& s) { options.actions.push_back(ParseSet(s)); }, SetHelp())
      ->type_name("NAME=VALUE")
      ->trigger_on_parse()
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  app.add_option_function<std::string>(
         "--click",
         [&](const std::string& s) {
           options.actions.push_back(TAction{nullptr, {}, Clicks(s), "--click " + s});
         },
         "click \"Try Version\" N times (in order with --set); N: 0, 1, 2, ...")
      ->type_name("N")
      ->trigger_on_parse()
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
      ->excludes(design);
}

}  // namespace

TCommand AddShowCommand(CLI::App& app) {
  // The returned function holds a copy of this shared pointer and so keeps the options, which the
  // parser's callbacks refer to, alive after AddShowCommand has returned.
  auto options = std::make_shared<TShowOptions>();
  AddShowOptions(app, *options);
  CLI::App* show = app.add_subcommand("show", "print what the memo shows (the default)");
  AddShowOptions(*show, *options);
  // The top is show's, as its options are.
  for (CLI::App* help : {&app, show})
    help->footer(
        "Exit status: 0 when everything went through; 1 when the description fails to read;\n"
        "2 for bad usage, an unknown property or a VALUE that does not fit its type; 3 when a\n"
        "--set or a click was refused (its message goes to standard error, and the run goes\n"
        "on). Each subcommand's --help says its own.\n");
  return {show, [options](TCommandIO& io) { return Show(*options, io.out, io.err); }};
}

}  // namespace aafpack
