#include "tools/aafident/AafIdent.h"

#include <CLI/CLI.hpp>
#include <charconv>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "forms/headless/HeadlessWidgetSet.h"
#include "platform/Platform.h"
#include "platform/VersionInfo.h"
#include "testapp/Unit1.h"
#include "tools/aafident/Design.h"
#include "tools/aafident/Values.h"

namespace aafpack {
namespace {

constexpr const char* kUsage =
    "usage: aafident [show] [--description FILE] [--exe PATH] [--design] [--json]\n"
    "                [--set NAME=VALUE]... [--click N]...\n"
    "       aafident design [--description FILE] [--exe PATH] [--add NAME[:CLASS]]...\n"
    "                       [--set [OBJECT.]NAME=VALUE]... [--output FILE]\n"
    "       aafident versioninfo FILE\n";

/// A write of a property of AAFProductIdent1, its value already in the
/// property's type; or, without a property, clicks of "Try Version".
struct TAction {
  const TPropInfo* property = nullptr;
  TValue value;
  int clicks = 0;
};

struct TOptions {
  std::string description_file;
  std::string exe;
  bool design = false;
  bool json = false;
  std::vector<TAction> actions;
  std::string versioninfo_file;
};

/// The twelve published properties that TAAFProductIdent itself declares.
std::vector<const TPropInfo*> ComponentProperties() {
  auto properties = TAAFProductIdent::StaticClass().PublishedProperties();
  properties.erase(
      properties.begin(),
      properties.begin() + std::ptrdiff_t(TComponent::StaticClass().PublishedProperties().size()));
  return properties;
}

/// `NAME=VALUE` as a write of one of the component's twelve properties.
TAction ParseSet(const std::string& text) {
  const std::size_t eq = text.find('=');
  if (eq == std::string::npos) throw CLI::ValidationError("--set", "expected NAME=VALUE");
  const std::string name = text.substr(0, eq), value = text.substr(eq + 1);
  const TPropInfo* property = nullptr;
  for (const TPropInfo* p : ComponentProperties())
    if (SameText(p->Name, name)) property = p;
  if (!property) throw CLI::ValidationError("--set", "TAAFProductIdent has no property " + name);
  try {
    return {property, PropertyValue(*property, value, nullptr)};
  } catch (const EConvertError& e) {
    throw CLI::ValidationError("--set", "\"" + value + "\" is not a value of " + name + " (" +
                                            std::string(property->Type->Name) + "): " + e.what());
  }
}

nlohmann::ordered_json PropertyJson(const TPropInfo& property, const TObject& object) {
  const TValue value = property.Get(object);
  const TTypeInfo& type = *property.Type;
  switch (type.Kind) {
    case TTypeKind::Integer:
      return std::get<std::int64_t>(value);
    case TTypeKind::Enumeration: {
      const auto n = std::get<std::int64_t>(value);
      if (&type == &kBooleanInfo) return n != 0;
      return std::string(type.Names[static_cast<std::size_t>(n)]);
    }
    case TTypeKind::WString:
      return platform::Utf16ToUtf8(std::get<std::u16string>(value));
    case TTypeKind::LString:
      return std::get<std::string>(value);
    default:
      return nullptr;
  }
}

/// The component's own published properties in declared order, then its
/// product version snapshot.
std::string ComponentJson(const TAAFProductIdent& ident) {
  nlohmann::ordered_json json = nlohmann::ordered_json::object();
  for (const TPropInfo* property : ComponentProperties())
    json[property->Name] = PropertyJson(*property, ident);
  const TAAFProductVersion& v = ident.ProductVersion();
  json["ProductVersion"] = {{"major", v.major},
                            {"minor", v.minor},
                            {"tertiary", v.tertiary},
                            {"patchLevel", v.patchLevel},
                            {"type", std::string(kAAFProductReleaseTypeNames[v.type])}};
  // The record as an AAF file writer receives it.
  const TAAFProductIdentification identification(ident);
  const aafProductIdentification_t& r = *identification.Record();
  const auto text = [](const aafCharacter* s) {
    return platform::Utf16ToUtf8(platform::WideToUtf16(s));
  };
  nlohmann::ordered_json data4 = nlohmann::ordered_json::array();
  for (aafUInt8 b : r.productID.Data4)
    data4.push_back(b);
  json["ProductIdentification"] = {{"companyName", text(r.companyName)},
                                   {"productName", text(r.productName)},
                                   {"productVersionString", text(r.productVersionString)},
                                   {"productID",
                                    {{"Data1", r.productID.Data1},
                                     {"Data2", r.productID.Data2},
                                     {"Data3", r.productID.Data3},
                                     {"Data4", data4}}},
                                   {"platform", text(r.platform)},
                                   {"productVersion",
                                    {{"major", r.productVersion->major},
                                     {"minor", r.productVersion->minor},
                                     {"tertiary", r.productVersion->tertiary},
                                     {"patchLevel", r.productVersion->patchLevel},
                                     {"type", r.productVersion->type}}}};
  return json.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// Creates the test window as the test application does, or as a form
// designer reads it, then performs the actions in order and prints.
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
  bool refused = false;
  THeadlessWidgetSet widgets(err);
  const int status = RunProgram(widgets, err, [&](TApplication& application) {
    const TExecutableNameScope exe(options.exe);
    application.Initialize();
    TTestForm* form = nullptr;
    if (options.design) {
      auto designed = std::make_unique<TTestForm>(&application);
      designed->SetDesigning(true);
      ReadComponent(*designed, description);
      form = designed.release();
    } else {
      application.CreateForm(form, description);
    }
    for (const TAction& action : options.actions) {
      try {
        if (action.property)
          action.property->Set(*form->AAFProductIdent1, action.value);
        else
          for (int i = 0; i < action.clicks; ++i)
            form->Button1->Click();
      } catch (const std::exception& e) {
        application.ShowException(e);
        refused = true;
      }
    }
    if (options.json)
      out << ComponentJson(*form->AAFProductIdent1) << '\n';
    else
      for (const std::string& line : form->Memo->Lines()->Strings())
        out << line << '\n';
  });
  return status != 0 ? status : refused ? 3 : 0;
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
        const auto word = [&](std::size_t at) {
          return std::to_integer<std::uint32_t>(value[at]) |
                 std::to_integer<std::uint32_t>(value[at + 1]) << 8;
        };
        for (std::size_t i = 0; i + 4 <= value.size(); i += 4)
          out << ' ' << Hex(word(i), 4) << Hex(word(i + 2), 4);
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
  // Paths such as /tmp/x are arguments, also on Windows.
  app.allow_windows_style_options(false);
  TOptions options;
  app.add_option("--description", options.description_file,
                 "read the window from this stored description instead of the built-in one")
      ->type_name("FILE");
  app.add_option("--exe", options.exe,
                 "take the version information from this file, as if it were the executable")
      ->type_name("PATH");
  app.add_flag("--design", options.design,
               "read the window as a form designer does: in design mode, no event handler runs");
  app.add_flag("--json", options.json,
               "print AAFProductIdent1's properties and product version as JSON instead");
  app.add_option_function<std::string>(
         "--set", [&](const std::string& s) { options.actions.push_back(ParseSet(s)); },
         "write VALUE to the property NAME of AAFProductIdent1 (in order with --click)")
      ->type_name("NAME=VALUE")
      ->trigger_on_parse()
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  CLI::Option* click = app.add_option_function<int>(
                              "--click",
                              [&](int n) {
                                options.actions.push_back(TAction{nullptr, {}, n});
                              },
                              "click \"Try Version\" N times (in order with --set)")
                           ->type_name("N")
                           ->check(CLI::NonNegativeNumber)
                           ->trigger_on_parse()
                           ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  app.get_option("--design")->excludes(click);
  app.add_subcommand("show", "print what the memo shows (the default)")->fallthrough();
  TDesignOptions design;
  CLI::App* designer = app.add_subcommand(
      "design", "read the description as a form designer does, edit it and write it");
  designer
      ->add_option("--description", design.description_file,
                   "the description to edit instead of the test application's own")
      ->type_name("FILE");
  designer
      ->add_option("--exe", design.exe,
                   "the executable that hosts the designer, whose version information Loaded "
                   "reads (default: aafident)")
      ->type_name("PATH");
  designer
      ->add_option_function<std::string>(
          "--add",
          [&](const std::string& s) {
            design.edits.push_back({TDesignEdit::TKind::Add, s});
          },
          "place a new component on the form (CLASS: TAAFProductIdent unless given)")
      ->type_name("NAME[:CLASS]")
      ->trigger_on_parse()
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  designer
      ->add_option_function<std::string>(
          "--set",
          [&](const std::string& s) {
            design.edits.push_back({TDesignEdit::TKind::Set, s});
          },
          "write VALUE through the property's write in design mode (OBJECT: the form's only "
          "TAAFProductIdent unless given)")
      ->type_name("[OBJECT.]NAME=VALUE")
      ->trigger_on_parse()
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  designer->add_option("--output", design.output, "write to FILE instead of standard output")
      ->type_name("FILE");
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
  if (designer->parsed()) return Design(design, out, err);
  return Show(options, out, err);
}

}  // namespace aafpack
