// A description that the reader accepts in design mode, written by the writer
// and read again, gives the same objects and values, and writing that again
// gives the same text byte for byte. Checked from the first written text on:
// a description may store values in an order whose write rules leave a state
// that no description in declared order gives (a version string stored after
// its numbers keeps its text; written before them, as designers write it, the
// numbers rebuild it), so the first read is the one normalisation allowed.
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
  const std::string normalised = WriteComponent(*first);
  std::unique_ptr<TTestForm> second, third;
  try {
    second = Designed(normalised);
    third = Designed(WriteComponent(*second));
  } catch (const EReadError&) {
    std::abort();  // the writer wrote what the reader refuses
  }
  const std::string written = WriteComponent(*second);
  if (Values(*third) != Values(*second)) std::abort();
  if (WriteComponent(*third) != written) std::abort();
  return 0;
}
