// A backend for tests that writes down what the controls ask of their peers.
#pragma once

#include <iterator>
#include <string>
#include <vector>

#include "forms/Controls.h"
#include "forms/Forms.h"

namespace aafpack::testing {

/// Makes a peer for every control and logs, one entry each, "create NAME",
/// "changed NAME ASPECTS" (the aspects' names joined by commas, or "all"),
/// "destroy NAME", "run NAME" and "box OWNER|CAPTION|TEXT".
class TRecordingWidgetSet : public TWidgetSet {
 public:
  explicit TRecordingWidgetSet(std::int32_t pixelsPerInch = 96) : ppi_(pixelsPerInch) {}

  std::unique_ptr<TControlPeer> CreatePeer(TControl& control) override {
    log.push_back("create " + control.Name());
    return std::make_unique<TPeer>(*this, control);
  }
  void Run(TForm& mainForm) override { log.push_back("run " + mainForm.Name()); }
  bool HasScreen() const override { return true; }
  void MessageBox(const TForm* owner, const std::string& caption,
                  const std::string& text) override {
    log.push_back("box " + (owner ? owner->Name() : std::string("-")) + "|" + caption + "|" + text);
  }
  std::int32_t ScreenPixelsPerInch() const override { return ppi_; }

  /// The entries that start with `prefix`.
  std::vector<std::string> Entries(std::string_view prefix) const {
    std::vector<std::string> found;
    for (const std::string& e : log)
      if (e.starts_with(prefix)) found.push_back(e);
    return found;
  }

  std::vector<std::string> log;

 private:
  class TPeer : public TControlPeer {
   public:
    TPeer(TRecordingWidgetSet& widgets, TControl& control) : widgets_(widgets), control_(control) {}
    ~TPeer() override { widgets_.log.push_back("destroy " + control_.Name()); }
    void Changed(TControlAspects aspects) override {
      static constexpr const char* kNames[] = {"text",     "bounds",     "font",     "color",
                                               "wordwrap", "scrollbars", "taborder", "border"};
      std::string names;
      for (std::size_t i = 0; i < std::size(kNames); ++i)
        if (aspects.Contains(TControlAspect(i)))
          names.append(names.empty() ? "" : ",").append(kNames[i]);
      widgets_.log.push_back("changed " + control_.Name() + " " +
                             (aspects == kAllAspects ? std::string("all") : names));
    }

   private:
    TRecordingWidgetSet& widgets_;
    TControl& control_;
  };

  std::int32_t ppi_;
};

}  // namespace aafpack::testing
