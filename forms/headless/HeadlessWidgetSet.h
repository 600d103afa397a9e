// A backend without a screen: controls keep their values, nothing is shown.
#pragma once

#include <iosfwd>

#include "forms/WidgetSet.h"

namespace aafpack {

/// Makes no peers and runs no event loop; a message box becomes the line
/// "<caption>: <text>" on `err`.
class THeadlessWidgetSet : public TWidgetSet {
 public:
  explicit THeadlessWidgetSet(std::ostream& err);
  std::unique_ptr<TControlPeer> CreatePeer(TControl&) override { return nullptr; }
  void Run(TForm&) override {}
  bool HasScreen() const override { return false; }
  void MessageBox(const TForm* owner, const std::string& caption, const std::string& text) override;

 private:
  std::ostream& err_;
};

}  // namespace aafpack
