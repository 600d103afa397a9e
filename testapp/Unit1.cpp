/*
 * Publishes the test window's fields and handlers under their names, so that its stored
 * description can be bound to them, and fills the memo from the identification component. A static
 * initialiser ties the description to the class name "TTestForm", which has to match the name
 * given to the class builder. Both handlers share one report.
 */
#include "testapp/Unit1.h"

#include "platform/Platform.h"

namespace aafpack {

const TClass& TTestForm::StaticClass() {
  using T = TTestForm;
  static const TClass cls = TClassBuilder<T>("TTestForm", TForm::StaticClass())
                                .Field("Memo", &T::Memo)
                                .Field("Button1", &T::Button1)
                                .Field("AAFProductIdent1", &T::AAFProductIdent1)
                                .Field("Label1", &T::Label1)
                                .Method("FormCreate", &T::FormCreate)
                                .Method("Button1Click", &T::Button1Click);
  // A static local, so the registration runs once, on the first call, before the class is
  // returned.
  static const bool registered = (RegisterAAFPackClasses(), true);
  (void)registered;
  return cls;
}

namespace {
const bool description_registered =
    (RegisterFormDescription("TTestForm", Unit1Description()), true);
}

TTestForm::TTestForm(TComponent* owner) : TForm(owner) {}

void TTestForm::FormCreate(TObject*) {
  using platform::WideToAnsi;
  const TAAFProductIdent& ident = *AAFProductIdent1;
  TStrings& lines = *Memo->Lines();
  lines.Add(WideToAnsi(u"Company name: " + ident.AAFCompanyName()));
  lines.Add(WideToAnsi(u"Product name: " + ident.AAFProductName()));
  lines.Add("UID: " + ident.AAFProductUIDString());
  lines.Add(WideToAnsi(u"Product Version string     " + ident.AAFVersionString()));
  lines.Add("Product Version primary:   " + std::to_string(ident.AAFVersionMajor()));
  lines.Add("Product Version secondary: " + std::to_string(ident.AAFVersionMinor()));
  lines.Add("Product Version teritiary: " + std::to_string(ident.AAFVersionTertiary()));
}

void TTestForm::Button1Click(TObject*) {
  // FormCreate appends, so without this the old seven lines would stay above the new ones.
  Memo->Lines()->Clear();
  AAFProductIdent1->SetAAFVersionString(u"2.9.3.4");
  FormCreate(nullptr);
}

}  // namespace aafpack
