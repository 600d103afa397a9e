// The designer writes the form as it stands, as the classic designer does:
// after the chain of edits that the input picks, a second pass over what it
// wrote, without edits, changes only what the first said loading changes,
// a third changes nothing, and a failed run writes nothing. In memory, with
// no process and no file.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "support/DesignChains.h"
#include "tools/aafident/DesignCommand.h"

namespace {

using aafpack::TDesignEdit;

struct TRun {
  aafpack::TExitStatus status;
  std::string out, err;
};

TRun Design(const std::optional<std::string>& description, const std::vector<TDesignEdit>& edits) {
  std::ostringstream out, err;
  const auto status = aafpack::DesignText(description, edits, out, err);
  return {status, out.str(), err.str()};
}

// The chain's arguments as design's edits.
std::vector<TDesignEdit> Edits(const std::vector<std::string>& args) {
  std::vector<TDesignEdit> edits;
  for (std::size_t i = 0; i + 1 < args.size(); i += 2)
    edits.push_back({args[i] == "--add"      ? TDesignEdit::TKind::Add
                     : args[i] == "--remove" ? TDesignEdit::TKind::Remove
                                             : TDesignEdit::TKind::Set,
                     args[i + 1]});
  return edits;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::size_t at = 0;
  const aafpack::testing::TPick pick = [&](std::size_t count) {
    return at < size ? data[at++] % count : 0;
  };
  const TRun first = Design(std::nullopt, Edits(aafpack::testing::DesignChain(pick, 1 + size / 3)));
  if (first.status != aafpack::TExitStatus::Success) {
    if (!first.out.empty()) std::abort();
    return 0;
  }
  const TRun second = Design(first.out, {});
  if (second.status != aafpack::TExitStatus::Success) std::abort();
  for (const std::string& property : aafpack::testing::ChangedProperties(first.out, second.out))
    if (first.err.find("." + property + " = ") == std::string::npos) std::abort();
  const TRun third = Design(second.out, {});
  if (third.status != aafpack::TExitStatus::Success || third.out != second.out) std::abort();
  return 0;
}
