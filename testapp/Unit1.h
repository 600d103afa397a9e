// The test window: lists what its product identification component holds.
#pragma once

#include <string>
#include <string_view>

#include <aafpack/AAFPack.h>
#include "forms/Forms.h"
#include "forms/StdCtrls.h"

namespace aafpack {

/// The test window. Its controls and component come from its stored
/// description (Unit1Description), bound to the published fields below.
class TTestForm : public TForm {
 public:
  explicit TTestForm(TComponent* owner);

  AAFPACK_CLASS_IDENTITY()

  TMemo* Memo = nullptr;
  TButton* Button1 = nullptr;
  TAAFProductIdent* AAFProductIdent1 = nullptr;
  TLabel* Label1 = nullptr;

  /// Appends the seven report lines to the memo.
  void FormCreate(TObject* Sender);
  /// "Try Version": clears the memo, writes "2.9.3.4" to the version
  /// string and reports again.
  void Button1Click(TObject* Sender);
};

/// The stored description of TTestForm, built into the program.
std::string_view Unit1Description();

}  // namespace aafpack
