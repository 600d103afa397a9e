// Who wrote an AAF file: its Header's properties and its identification
// list, read from the file's structured storage without the AAF SDK.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include <aafpack/AAF.h>

namespace aafpack {

class TAAFProductIdent;

/// A TimeStamp as the file stores it: the numbers, not checked to be a date.
struct TAAFTimeStamp {
  std::int16_t year = 0;
  std::uint8_t month = 0, day = 0, hour = 0, minute = 0, second = 0;
  std::uint8_t fraction = 0;  ///< hundredths of a second
  friend bool operator==(const TAAFTimeStamp&, const TAAFTimeStamp&) = default;
};

/// A property stored in an Identification that its class does not define.
struct TAAFUnknownProperty {
  std::uint16_t Pid = 0;
  std::uint16_t Form = 0;  ///< the stored form, 0x82 for data
  std::size_t Size = 0;    ///< the value's length in bytes
  friend bool operator==(const TAAFUnknownProperty&, const TAAFUnknownProperty&) = default;
};

/// One identification: what a program that created or modified the file
/// stored. A property the file does not hold is absent. Texts are UTF-16 as
/// stored up to their first NUL, lone surrogates included; a version's
/// `type` is the stored byte.
struct TAAFIdentification {
  std::optional<std::u16string> CompanyName, ProductName, ProductVersionString, Platform;
  std::optional<aaf::aafProductVersion_t> ProductVersion, ToolkitVersion;
  std::optional<aaf::aafUID_t> ProductID, GenerationAUID;
  std::optional<TAAFTimeStamp> Date;
  /// The names of the required properties that are absent (CompanyName,
  /// ProductName, ProductVersionString, ProductID, Date, GenerationAUID), in
  /// the class's order.
  std::vector<std::string> Missing;
  /// The properties the class does not define, in stored order.
  std::vector<TAAFUnknownProperty> Unknown;
};

/// One property of an Identification, as the one table below describes it.
struct TAAFIdentificationProperty {
  /// Where the identification holds it: a text, a version, a UID or a date.
  using TMember = std::variant<std::optional<std::u16string> TAAFIdentification::*,
                               std::optional<aaf::aafProductVersion_t> TAAFIdentification::*,
                               std::optional<aaf::aafUID_t> TAAFIdentification::*,
                               std::optional<TAAFTimeStamp> TAAFIdentification::*>;
  std::uint16_t Pid;  ///< the property's pid
  const char* Name;   ///< its name in the standard, and in aafident's text and JSON
  bool Required;      ///< whether the class requires it
  TMember Member;
};

/// The properties that the Identification class defines, in the class's
/// order: what the reader reads, the writer of an identification stores,
/// and each printer prints, row by row. A property of a type that the table
/// holds already is one row more.
inline constexpr TAAFIdentificationProperty kAAFIdentificationProperties[] = {
    {0x3C01, "CompanyName", true, &TAAFIdentification::CompanyName},
    {0x3C02, "ProductName", true, &TAAFIdentification::ProductName},
    {0x3C03, "ProductVersion", false, &TAAFIdentification::ProductVersion},
    {0x3C04, "ProductVersionString", true, &TAAFIdentification::ProductVersionString},
    {0x3C05, "ProductID", true, &TAAFIdentification::ProductID},
    {0x3C06, "Date", true, &TAAFIdentification::Date},
    {0x3C07, "ToolkitVersion", false, &TAAFIdentification::ToolkitVersion},
    {0x3C08, "Platform", false, &TAAFIdentification::Platform},
    {0x3C09, "GenerationAUID", true, &TAAFIdentification::GenerationAUID},
};

/// The Header's properties that say what the file is.
struct TAAFHeader {
  std::optional<std::uint16_t> ByteOrder;  ///< 0x4949 little-endian, 0x4D4D big
  std::optional<TAAFTimeStamp> LastModified;
  std::optional<std::uint8_t> VersionMajor, VersionMinor;
  std::optional<std::uint32_t> ObjectModelVersion;
  std::optional<aaf::aafUID_t> OperationalPattern;
};

/// What ReadAAFFile reads.
struct TAAFFile {
  std::uint32_t SectorSize = 0;  ///< 512 or 4096
  TAAFHeader Header;
  /// In stored order: the first is the file's creator, the last the one
  /// that the SDK's GetLastIdentification returns.
  std::vector<TAAFIdentification> Identifications;
};

/// A file that is no AAF file, or whose identification list does not read.
class EAAFFileError : public std::runtime_error {
 public:
  enum class TReason {
    CannotOpen,   ///< the system's reason
    NotAAF,       ///< "not an AAF file"
    Damaged,      ///< "the identification list does not read: ..."
    Refused,      ///< "the identification cannot be written: ...", the file untouched
    WriteFailed,  ///< the system's reason for a write that failed
  };
  EAAFFileError(TReason reason, const std::string& message)
      : std::runtime_error(message), Reason(reason) {}
  TReason Reason;
};

/// The Header and the identification list of the AAF file at `path`,
/// reading only the storages and streams they are in. Raises EAAFFileError.
TAAFFile ReadAAFFile(const std::string& path);

/// ReadAAFFile over a file's bytes in memory.
TAAFFile ReadAAFFile(std::span<const std::byte> bytes);
/// The identification list of the AAF file at `path` (ReadAAFFile's).
std::vector<TAAFIdentification> ReadAAFIdentifications(const std::string& path);

/// How AppendAAFIdentification writes.
struct TAAFAppendOptions {
  bool DryRun = false;  ///< check and plan the write, and write nothing
  /// The Date written, and the Header's LastModified: the time of the write
  /// in UTC where absent.
  std::optional<TAAFTimeStamp> Date;
};

/// What AppendAAFIdentification wrote, or on a dry run would write.
struct TAAFAppended {
  TAAFIdentification Identification;            ///< the new element, as it reads back
  std::string Storage;                          ///< its storage, "Identifi-ionList-3b06{1}"
  std::size_t Count = 0;                        ///< the list's length after, the new element last
  std::size_t SectorsWritten = 0;               ///< sectors written, the header counted as one
  std::uint64_t SizeBefore = 0, SizeAfter = 0;  ///< the file's, in bytes
};

/// The identification that AppendAAFIdentification writes of `ident`: the
/// component's company and product name, version text, product version and
/// product ID, and this library's ToolkitVersion and Platform; without the
/// Date and the GenerationAUID, which each write gives anew. Raises
/// EAAFFileError (Refused) for a text longer than the file holds.
TAAFIdentification AAFIdentificationOf(const TAAFProductIdent& ident);

/// Appends the identification of `ident` to the identification list of the
/// AAF file at `path`, as the AAF SDK does when a program saves a file that
/// it opened to modify: a new last element (the component's company and
/// product name, version text, product version and product ID, the date of
/// the write, a new GenerationAUID, and this library's ToolkitVersion and
/// Platform), and the Header's LastModified set to its date. The file is
/// changed in place, copy-on-write: a crash at any point leaves it reading
/// either as before or as after. Raises EAAFFileError, before the file is
/// touched where it is not AAF, is damaged, cannot be opened for writing or
/// cannot hold a text; WriteFailed where a write fails (the file then reads
/// as before).
TAAFAppended AppendAAFIdentification(const std::string& path, const TAAFProductIdent& ident,
                                     const TAAFAppendOptions& options = {});
/// AppendAAFIdentification over a file's bytes in memory, which it changes.
TAAFAppended AppendAAFIdentification(std::vector<std::byte>& bytes, const TAAFProductIdent& ident,
                                     const TAAFAppendOptions& options = {});

}  // namespace aafpack
