/*
 * Runs the test window without a screen and prints its memo, or its component as JSON. ParseSet
 * checks a NAME=VALUE text without needing a window and yields a TAction; Show then creates the
 * form inside RunProgram's callback, applies the actions in order and writes the result.
 * ComponentJson gathers the component's properties and its product version in an ordered tree.
 * Flags set in the callback help decide the exit status once RunProgram has returned.
 */
#include "tools/aafident/Show.h"

#include <CLI/CLI.hpp>
#include <memory>
#include <nlohmann/json.hpp>
#include <ostream>

#include "classes/PropValue.h"
#include "forms/headless/HeadlessWidgetSet.h"
#include "platform/Platform.h"
#include "testapp/Unit1.h"
#include "tools/aafident/Values.h"

namespace aafpack {
namespace {

/// The twelve published properties that TAAFProductIdent itself declares.
std::vector<const TPropInfo*> ComponentProperties() {
  // The list is expected to start with what TComponent publishes, so cutting off as many entries
  // as TComponent has leaves the component's own.
  auto properties = TAAFProductIdent::StaticClass().PublishedProperties();
  properties.erase(
      properties.begin(),
      properties.begin() + std::ptrdiff_t(TComponent::StaticClass().PublishedProperties().size()));
  return properties;
}

/// `NAME=VALUE` as a write of one of the component's twelve properties.
}  // namespace

TAction ParseSet(const std::string& text) {
  // The first equals sign splits the text, so a value may hold more of them: A=b=c gives the name
  // A and the value b=c.
  const std::size_t eq = text.find('=');
  if (eq == std::string::npos) throw CLI::ValidationError("--set", "expected NAME=VALUE");
  const std::string name = text.substr(0, eq), value = text.substr(eq + 1);
  const TPropInfo* property = nullptr;
  for (const TPropInfo* p : ComponentProperties())
    if (SameText(p->Name, name)) property = p;
  const std::string option = "--set " + text;
  if (!property) throw CLI::ValidationError(option, "TAAFProductIdent has no property " + name);
  try {
    return {property, PropertyValue(*property, value, nullptr), 0, option};
  } catch (const EConvertError& e) {
    throw CLI::ValidationError(option, "\"" + value + "\" is not a value of " + name + " (" +
                                           std::string(property->Type->Name) + "): " + e.what());
  }
}

namespace {

// Parses the property's JSON text back into a tree, so that it nests as a value rather than as a
// quoted string.
nlohmann::ordered_json PropertyJson(const TPropInfo& property, const TObject& object) {
  return nlohmann::ordered_json::parse(PropValueToJson(object, property, nullptr));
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
  // The record's characters are UTF-16 code units on every system.
  const auto text = [](const aafCharacter* s) {
    // Each wide character is narrowed to one char16_t without decoding; s must be non-null and end
    // in a null character.
    const std::wstring_view units(s);
    return platform::Utf16ToUtf8(std::u16string(units.begin(), units.end()));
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
  // Invalid UTF-8 in a string comes out as U+FFFD; the library's default handler would throw
  // instead.
  return json.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace

int Show(const TShowOptions& options, std::ostream& out, std::ostream& err) {
  const auto text = DescriptionText(options.description_file, err);
  if (!text) return 1;
  const std::string& description = *text;
  if (const auto note = ExeNote(options.exe))
    err << "aafident: --exe " << options.exe << ": " << *note << '\n';
  bool refused = false, unread = false;
  THeadlessWidgetSet widgets(err);
  const int status = RunProgram(widgets, err, [&](TApplication& application) {
    // Lives until the callback returns, and so spans the form's creation as well as the actions.
    const TExecutableNameScope exe(options.exe);
    application.Initialize();
    TTestForm* form = nullptr;
    try {
      if (options.design) {
        // The unique_ptr deletes the form if ReadComponent throws; release() follows a successful
        // read. Design mode is set beforehand so that it holds during the reading.
        auto designed = std::make_unique<TTestForm>(&application);
        designed->SetDesigning(true);
        ReadComponent(*designed, description);
        form = designed.release();
      } else {
        application.CreateForm(form, description);
      }
    } catch (const EReadError& e) {
      err << ReadErrorText(options.description_file, e) << '\n';
      unread = true;
      return;
    }
    // Each action has its own try block, so a refused one does not stop those after it. Within one
    // action an exception drops the clicks that remain: if the second of three fails, the third is
    // not made.
    for (const TAction& action : options.actions) {
      try {
        if (action.property)
          action.property->Set(*form->AAFProductIdent1, action.value);
        else
          for (int i = 0; i < action.clicks; ++i)
            form->Button1->Click();
      } catch (const std::exception& e) {
        err << "aafident: " << action.option << ": " << e.what() << '\n';
        refused = true;
      }
    }
    if (options.json)
      out << ComponentJson(*form->AAFProductIdent1) << '\n';
    else
      for (const std::string& line : form->Memo->Lines()->Strings())
        out << line << '\n';
  });
  // A failed run or an unread description outranks a refused action: with both, the result is 1,
  // not 3.
  return status != 0 || unread ? 1 : refused ? 3 : 0;
}

}  // namespace aafpack
