// The stored form of an AAF object, as its storage holds it: the
// `properties` stream (byte order, version, entries, values) and the index
// stream of a strong-reference vector. Each parser is bounded by the bytes
// it is given and checks every count, offset and length it reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <aafpack/AAFFile.h>

namespace aafpack::aaffile {

/// Raises EAAFFileError (Damaged): "the identification list does not read:
/// `what`".
[[noreturn]] void Damaged(const std::string& what);
/// `v` as "0x" and at least four upper-case hexadecimal digits.
std::string Hex4(std::uint32_t v);

/// Stored forms of a property's value.
inline constexpr std::uint16_t kFormData = 0x82;
inline constexpr std::uint16_t kFormStrongReference = 0x22;
inline constexpr std::uint16_t kFormStrongReferenceVector = 0x32;

/// One property as stored.
struct TStoredProperty {
  std::uint16_t Pid = 0;
  std::uint16_t Form = 0;
  std::span<const std::byte> Value;
};

/// An object's `properties` stream.
class TObjectProperties {
 public:
  /// Parses `stream`; raises EAAFFileError (Damaged) naming what does not
  /// fit or a property stored twice, `where` saying which object's stream
  /// it is.
  TObjectProperties(std::span<const std::byte> stream, const std::string& where);

  /// Whether the object's numbers are big-endian ('B').
  bool BigEndian() const { return big_; }
  /// The property `pid`, or nullptr.
  const TStoredProperty* Find(std::uint16_t pid) const;
  const std::vector<TStoredProperty>& Properties() const { return properties_; }

  /// The `size`-byte number at `at` of `value` in the object's byte order.
  std::uint64_t Number(std::span<const std::byte> value, std::size_t at, int size) const;
  /// A text value: UTF-16 units in the object's byte order, up to the first
  /// NUL unit or to the end where there is none; raises where the value is
  /// no whole number of units.
  std::u16string Text(const TStoredProperty& p, const std::string& name) const;

 private:
  bool big_ = false;
  std::vector<TStoredProperty> properties_;
  std::string where_;
};

/// The index stream of a strong-reference vector: count, first free key,
/// last free key, then the local keys in the vector's order, each number in
/// the byte order of the object that holds the vector.
struct TVectorIndex {
  std::uint32_t FirstFree = 0;
  std::uint32_t LastFree = 0xFFFFFFFF;
  std::vector<std::uint32_t> Keys;
};
/// Parses an index stream; raises EAAFFileError (Damaged) where its count
/// does not fit it.
TVectorIndex ReadVectorIndex(std::span<const std::byte> index, bool bigEndian,
                             const std::string& where);

/// The name of element `key` of the collection `name`: `name{key}`, the key
/// in lowercase hexadecimal.
std::string ElementName(const std::string& name, std::uint32_t key);

/// A TimeStamp as stored in 8 bytes: the year in the given byte order, then
/// month, day, hour, minute, second and the fraction, a byte each.
TAAFTimeStamp StoredTimeStamp(std::span<const std::byte> value, bool bigEndian);
/// A UID as stored in 16 bytes: Data1, Data2 and Data3 in the given byte
/// order, then Data4 as it stands.
aaf::aafUID_t StoredUID(std::span<const std::byte> value, bool bigEndian);

/// Whether two identifications hold the same values, and lack and add the
/// same properties.
bool SameIdentification(const TAAFIdentification& a, const TAAFIdentification& b);

/// A property to store: pid, stored form, value.
struct TPropertyValue {
  std::uint16_t Pid = 0;
  std::uint16_t Form = kFormData;
  std::vector<std::byte> Value;
};

/// Numbers and texts as an object of either byte order stores them.
struct TStoredOrder {
  bool BigEndian = false;
  void Put(std::vector<std::byte>& out, std::uint64_t v, int size) const;
  /// UTF-16 units, then a NUL unit.
  std::vector<std::byte> Text(std::u16string_view text) const;
  /// Year, then month, day, hour, minute, second and fraction, a byte each.
  std::vector<std::byte> TimeStamp(const TAAFTimeStamp& t) const;
  /// Four UInt16, then the release type in one byte.
  std::vector<std::byte> Version(const aaf::aafProductVersion_t& v) const;
  /// Data1, Data2, Data3 in the object's byte order, then Data4 as it is.
  std::vector<std::byte> AUID(const aaf::aafUID_t& id) const;
};

/// A `properties` stream holding `properties` in their order; raises
/// EAAFFileError (Refused) where a value is longer than 65,535 bytes.
std::vector<std::byte> PropertiesStream(bool bigEndian,
                                        const std::vector<TPropertyValue>& properties);
/// A vector's index stream, as ReadVectorIndex reads it.
std::vector<std::byte> IndexStream(bool bigEndian, const TVectorIndex& index);

}  // namespace aafpack::aaffile
