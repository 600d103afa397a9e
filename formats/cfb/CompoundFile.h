// Structured storage, as the system or a library reads it: a compound file's
// storages and streams by name, read only. The backends: libgsf on Linux
// (CompoundFile_gsf.cpp), the system's IStorage on Windows
// (CompoundFile_win.cpp). Neither hands over the file's own header; read it
// with TReadFile where it is wanted.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace aafpack::formats {

/// A stream that cannot be read, or is longer than its reader takes.
class EStorageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// A storage of a compound file: a folder of storages and streams.
class TStorage {
 public:
  virtual ~TStorage() = default;
  /// The child storage named `name` (UTF-8), found by the backend's rule
  /// (libgsf compares names exactly, the system without case); nothing where
  /// there is none.
  virtual std::unique_ptr<TStorage> Storage(std::string_view name) const = 0;
  /// The whole stream named `name`; nothing where there is none. Raises
  /// EStorageError when it cannot be read or holds more than `limit` bytes.
  virtual std::optional<std::vector<std::byte>> Stream(std::string_view name,
                                                       std::uint64_t limit) const = 0;
  /// The storage's class ID, its 16 bytes as stored.
  virtual std::array<std::byte, 16> ClassID() const = 0;
};

/// The root storage of the compound file at `path`; nothing, with the
/// system's reason (or "not a compound file" and `notCompound` set), where it
/// cannot be opened as one.
std::unique_ptr<TStorage> OpenCompoundFile(const std::string& path, std::string& reason,
                                           bool& notCompound);

}  // namespace aafpack::formats
