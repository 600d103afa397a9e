// Must not compile: a control class that does not say how large a designer
// makes it cannot be made.
#include "forms/Controls.h"

namespace aafpack {

class TPanelWithoutSize : public TWinControl {
 public:
  using TWinControl::TWinControl;
};

TControl* MakePanel() {
  return new TPanelWithoutSize(nullptr);
}

}  // namespace aafpack
