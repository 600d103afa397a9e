// The native half of the aafpack Python module: aafident's readers, its
// append and its commands, with the interpreter's lock released while a
// file is read or written. Each call gives (kind, text, errno): kind "ok"
// with the JSON that aafident prints (or the command's output), or the kind
// of the error with aafident's message; aafpack/__init__.py makes Python
// values and exceptions of them.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <aafpack/AAFFile.h>
#include <aafpack/AAFPack.h>
#include <aafpack/MXFFile.h>

#include <cstddef>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <system_error>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "tools/aafident/AAFCommand.h"
#include "tools/aafident/AafIdent.h"
#include "tools/aafident/IdentificationPrint.h"
#include "tools/aafident/Json.h"
#include "tools/aafident/MXFCommand.h"

namespace py = pybind11;

namespace aafpack {
namespace {

using TOutcome = std::tuple<std::string, std::string, int>;
using TOptions = std::vector<std::pair<std::string, std::string>>;

// The errno whose text is `message` (the system's reason as the readers say
// it), or 0.
int ErrnoOf(const std::string& message) {
  const std::string reason = message.substr(0, message.find("; "));
  for (int e = 1; e < 256; ++e)
    if (std::generic_category().message(e) == reason) return e;
  return 0;
}

const char* KindOf(EAAFFileError::TReason reason) {
  switch (reason) {
    case EAAFFileError::TReason::CannotOpen:
      return "open";
    case EAAFFileError::TReason::NotAAF:
      return "not-aaf";
    case EAAFFileError::TReason::Damaged:
      return "damaged";
    case EAAFFileError::TReason::Refused:
      return "refused";
    case EAAFFileError::TReason::WriteFailed:
      return "write";
  }
  return "error";
}

const char* KindOf(EMXFFileError::TReason reason) {
  switch (reason) {
    case EMXFFileError::TReason::CannotOpen:
      return "open";
    case EMXFFileError::TReason::NotMXF:
      return "not-mxf";
    case EMXFFileError::TReason::Damaged:
      return "damaged";
  }
  return "error";
}

// A file to read: its path, or its bytes (bytes, bytearray, memoryview).
using TSource = std::variant<py::buffer, std::string>;

// The file of `source`, read by `read` from the path or the bytes, as the
// JSON members that `write` gives; the lock released while it reads.
template <class E, class Read, class Write>
TOutcome ReadJson(const TSource& source, Read read, Write write) {
  std::optional<py::buffer_info> bytes;  // held, with the lock, while they are read
  if (const auto* buffer = std::get_if<py::buffer>(&source)) bytes = buffer->request();
  py::gil_scoped_release unlocked;
  try {
    const auto file =
        bytes ? read(std::span<const std::byte>(static_cast<const std::byte*>(bytes->ptr),
                                                std::size_t(bytes->size * bytes->itemsize)))
              : read(std::get<std::string>(source));
    std::string text;
    TJsonWriter json(text);
    json.BeginObject();
    write(file, json);
    json.EndObject();
    return {"ok", text, 0};
  } catch (const E& e) {
    return {KindOf(e.Reason), e.what(), ErrnoOf(e.what())};
  }
}

TOutcome ReadAAF(const TSource& source, bool last) {
  return ReadJson<EAAFFileError>(
      source, [](const auto& from) { return ReadAAFFile(from); },
      [&](const TAAFFile& f, TJsonWriter& j) { WriteAAFFileJson(f, last, j); });
}

TOutcome ReadMXF(const TSource& source, bool last) {
  return ReadJson<EMXFFileError>(
      source, [](const auto& from) { return ReadMXFFile(from); },
      [&](const TMXFFile& f, TJsonWriter& j) { WriteMXFFileJson(f, last, j); });
}

// The component made from `options` as `aaf --append` makes it: "usage" or
// "refused" with what aafident says, else nothing.
std::optional<TOutcome> Make(const TOptions& options, const std::string& exe,
                             TAAFProductIdent& ident) {
  std::ostringstream err;
  try {
    if (MakeIdentification(options, exe, ident, err)) return std::nullopt;
  } catch (const EUsageError& e) {
    return TOutcome{"usage", e.what(), 0};
  }
  // What aafident says, a line a refusal, without its name.
  std::string said;
  std::istringstream lines(err.str());
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("aafident: ")) line.erase(0, 10);
    said += (said.empty() ? "" : "\n") + line;
  }
  return TOutcome{"refused", said, 0};
}

// The identification the component made from `options` holds, as JSON:
// what an append writes, but for its date and its GenerationAUID.
TOutcome Identification(const TOptions& options, const std::string& exe) {
  TAAFProductIdent ident(nullptr);
  if (auto refused = Make(options, exe, ident)) return *refused;
  try {
    std::string text;
    TJsonWriter json(text);
    WriteIdentification(json, AAFIdentificationOf(ident));
    return {"ok", text, 0};
  } catch (const EAAFFileError& e) {
    return {KindOf(e.Reason), e.what(), 0};
  }
}

TOutcome Append(const std::string& path, const TOptions& options, const std::string& exe,
                bool dry_run) {
  TAAFProductIdent ident(nullptr);
  if (auto refused = Make(options, exe, ident)) return *refused;
  py::gil_scoped_release unlocked;
  try {
    const TAAFAppended appended =
        AppendAAFIdentification(path, ident, TAAFAppendOptions{dry_run, std::nullopt});
    std::string text;
    TJsonWriter json(text);
    json.BeginObject();
    WriteAppendedJson(appended, dry_run, json);
    json.EndObject();
    return {"ok", text, 0};
  } catch (const EAAFFileError& e) {
    return {KindOf(e.Reason), e.what(), ErrnoOf(e.what())};
  }
}

// aafident with `args` (its name first), in this process: its exit status,
// standard output and standard error.
std::tuple<int, py::bytes, py::bytes> Run(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  int status = 0;
  {
    py::gil_scoped_release unlocked;
    std::vector<const char*> argv;
    for (const std::string& a : args)
      argv.push_back(a.c_str());
    status = AafIdentMain(static_cast<int>(argv.size()), argv.data(), out, err);
  }
  return {status, py::bytes(out.str()), py::bytes(err.str())};
}

}  // namespace
}  // namespace aafpack

PYBIND11_MODULE(_aafpack, m) {
  using namespace aafpack;
  m.doc() = "aafident's readers, append and commands (see the aafpack package)";
  m.def("read_aaf", &ReadAAF, py::arg("source"), py::arg("last") = false);
  m.def("read_mxf", &ReadMXF, py::arg("source"), py::arg("last") = false);
  m.def("identification", &Identification, py::arg("options"), py::arg("exe") = "");
  m.def("append_aaf", &Append, py::arg("path"), py::arg("options"), py::arg("exe") = "",
        py::arg("dry_run") = false);
  m.def("run", &Run, py::arg("args"));
  m.def("errno_of", &ErrnoOf, py::arg("message"));
  m.attr("version") = AafIdentVersion();
}
