// An MXF file's partitions and header metadata, read from its KLV packets:
// the partition packs (found through the Random Index Pack, else the
// footer's offset and each pack's previous one), the Primer Pack, and the
// local sets of each copy of the header metadata. Essence and index tables
// are never read. The same on every system.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "formats/ByteReader.h"

namespace aafpack::formats::mxf {

/// An MXF file whose structure does not read: the message names what
/// ("a BER length of 9 bytes at offset 512").
class EMXFError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// A SMPTE Universal Label.
using TUL = std::array<std::byte, 16>;

/// One local set of the header metadata: its key and its items by local tag.
struct TLocalSet {
  TUL Key{};
  std::uint64_t Offset = 0;  ///< where its key stands in the file
  std::vector<std::pair<std::uint16_t, std::vector<std::byte>>> Items;
  /// The item of `tag`, or nullptr.
  const std::vector<std::byte>* Find(std::uint16_t tag) const;
};

/// A partition pack, and the header metadata it carries.
struct TPartition {
  enum class TKind { Header, Body, Footer };
  TKind Kind = TKind::Header;
  bool Closed = false, Complete = false;
  std::uint64_t Offset = 0;  ///< from the header partition pack's first byte
  std::uint64_t Previous = 0, Footer = 0, HeaderByteCount = 0;
  TUL OperationalPattern{};
  /// The Primer Pack's local tags and their ULs, and the local sets, where
  /// the partition carries header metadata.
  std::map<std::uint16_t, TUL> Primer;
  std::vector<TLocalSet> Sets;
};

/// The file's partitions in file order, each with its header metadata read.
struct TMXFFile {
  std::uint64_t RunIn = 0;  ///< bytes before the header partition pack
  std::vector<TPartition> Partitions;
};

/// Whether `a` and `b` are the same label but for the version byte (index 7).
bool SameUL(const TUL& a, const TUL& b);
/// The label written as four groups of eight hexadecimal digits.
std::string ULText(const TUL& ul);

/// The partitions of the MXF file `file` and their header metadata; nothing
/// where it is no MXF file (no partition pack key in its first 64 KiB).
/// Raises EMXFError where its structure does not read.
std::optional<TMXFFile> ReadMXF(TByteReader& file);

/// The set keys this reader looks for (byte 14 of a local set's key).
inline constexpr std::byte kPrefaceSet{0x2F}, kIdentificationSet{0x30};
/// Whether `key` is the key of the local set of kind `kind`.
bool IsSet(const TUL& key, std::byte kind);

}  // namespace aafpack::formats::mxf
