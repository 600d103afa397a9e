// A description that the reader accepts in design mode, written and read
// again, gives the same objects and values, and writing that again gives the
// same text byte for byte.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "classes/Writer.h"
#include "testapp/Unit1.h"

namespace {

using namespace aafpack;

std::unique_ptr<TTestForm> Designed(std::string_view text) {
  auto form = std::make_unique<TTestForm>(nullptr);
  form->SetDesigning(true);
  ReadComponent(*form, text);
  return form;
}

std::vector<std::string> Values(const TForm& form) {
  std::vector<std::string> list;
  const auto add = [&](const TComponent& c) {
    list.push_back(c.Name() + ": " + std::string(c.ClassName()));
    for (const TPropertyState& p : PropertyStates(c, form))
      list.push_back(p.Name + " = " + p.Value + (p.Stored ? "" : " (not stored)"));
  };
  add(form);
  for (const TComponent* c : form.Components())
    add(*c);
  return list;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::unique_ptr<TTestForm> first;
  try {
    first = Designed(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const EReadError&) {
    return 0;
  }
  const std::string written = WriteComponent(*first);
  std::unique_ptr<TTestForm> second;
  try {
    second = Designed(written);
  } catch (const EReadError&) {
    std::abort();  // the writer wrote what the reader refuses
  }
  if (Values(*second) != Values(*first)) std::abort();
  if (WriteComponent(*second) != written) std::abort();
  return 0;
}
