#include "tools/aafident/TestWindow.h"

#include <memory>

#include "classes/PropValue.h"
#include "forms/headless/HeadlessWidgetSet.h"
#include "platform/Platform.h"
#include "tools/aafident/Files.h"
#include "tools/aafident/Printable.h"
#include "tools/aafident/ValueSyntax.h"
#include "tools/aafident/VersionReasons.h"

namespace aafpack {

std::vector<const TPropInfo*> ComponentProperties() {
  auto properties = TAAFProductIdent::StaticClass().PublishedProperties();
  // Relies on the inherited properties standing first in the list: cutting as many as TComponent
  // publishes leaves the component's own.
  properties.erase(
      properties.begin(),
      properties.begin() + std::ptrdiff_t(TComponent::StaticClass().PublishedProperties().size()));
  return properties;
}

TAction ParseSet(const std::string& text) {
  // The first `=` splits, so a value may itself contain `=`.
  const std::size_t eq = text.find('=');
  if (eq == std::string::npos) throw EUsageError("--set " + text + ": expected NAME=VALUE");
  const std::string name = text.substr(0, eq), value = text.substr(eq + 1);
  const TPropInfo* property = nullptr;
  for (const TPropInfo* p : ComponentProperties())
    if (SameText(p->Name, name)) property = p;
  const std::string option = "--set " + text;
  if (!property) throw EUsageError(option + ": TAAFProductIdent has no property " + name);
  try {
    // The root is null because no form exists yet whose methods an event could be bound to.
    return {property, PropertyValue(*property, value, nullptr), 0, option};
  } catch (const EConvertError& e) {
    throw EUsageError(option + ": " + ValueError(value, name, *property, e));
  }
}

std::string SetHelp(bool clicks) {
  return std::string("write VALUE to the property NAME of AAFProductIdent1") +
         (clicks ? " (in order with --click); " : "; ") + kValueSyntax;
}

bool ApplyActions(const std::vector<TAction>& actions, TAAFProductIdent& ident, TTestForm* form,
                  bool strict, std::ostream& err) {
  bool refused = false;
  for (const TAction& action : actions) {
    try {
      if (action.property) {
        action.property->Set(ident, action.value);
        if (!WriteKept(*action.property, ident, action.value)) {
          err << "aafident: " << Printable(action.option) << ": not applied"
              << (ident.UseExeVersionString() ? " while UseExeVersionString is True" : "") << '\n';
          refused = refused || strict;
        }
      } else if (form) {
        for (int i = 0; i < action.clicks; ++i)
          form->Button1->Click();
      }
    } catch (const std::exception& e) {
      err << "aafident: " << Printable(action.option + ": " + e.what()) << '\n';
      refused = true;
    }
  }
  return refused;
}

TExitStatus WithTestWindow(
    const TWindowOptions& options, std::ostream& err,
    const std::function<std::optional<std::string>(const TTestForm&)>& missing,
    const std::function<TExitStatus(TTestForm&)>& use) {
  const auto text = DescriptionText(options.description_file, err);
  if (!text) return TExitStatus::Failure;
  const std::string& description = *text;
  if (const auto note = ExeNote(options.exe))
    err << "aafident: --exe " << options.exe << ": " << *note << '\n';
  bool refused = false, unread = false;
  TExitStatus used = TExitStatus::Success;
  THeadlessWidgetSet widgets(err);
  const int status = RunProgram(widgets, err, [&](TApplication& application) {
    const TExecutableNameScope exe(options.exe);
    application.Initialize();
    TTestForm* form = nullptr;
    try {
      if (options.design) {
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
    // A description read in design mode need not hold the test window's
    // objects: what needs one that is missing says so, and nothing touches it.
    if (const auto lacking = missing(*form)) {
      err << "aafident: the description has no " << *lacking << '\n';
      unread = true;
      return;
    }
    // A description read in design mode may hold no component, and then no
    // action that needs it.
    if (!options.actions.empty())
      refused = ApplyActions(options.actions, *form->AAFProductIdent1, form, options.strict, err);
    if (refused && options.strict) return;
    used = use(*form);
  });
  return status != 0 || unread ? TExitStatus::Failure : refused ? TExitStatus::Refused : used;
}

}  // namespace aafpack
