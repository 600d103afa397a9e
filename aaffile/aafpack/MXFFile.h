// Who wrote and who modified an MXF file: the identifications of its header
// metadata, read from its KLV packets, the same identification as an AAF
// file's (<aafpack/AAFFile.h>).
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <aafpack/AAFFile.h>

namespace aafpack {

/// A partition of an MXF file.
struct TMXFPartition {
  std::string Kind;  ///< "header", "body" or "footer"
  bool Closed = false, Complete = false;
  std::uint64_t Offset = 0;     ///< from the header partition pack's first byte
  bool HeaderMetadata = false;  ///< it carries a copy of the header metadata
};

/// One copy of the header metadata: where it is, and what its Preface says.
struct TMXFCopy {
  std::uint64_t Offset = 0;  ///< its partition's
  /// The Preface's LastModifiedDate; `fraction` is in quarter-milliseconds
  /// (units of 4 ms), as MXF stores it.
  std::optional<TAAFTimeStamp> LastModified;
  /// In the Preface's order: the first the creator, the last the latest
  /// modifier. ProductVersion and ToolkitVersion hold MXF's five numbers:
  /// major, minor, patch (tertiary), build (patchLevel) and release (type);
  /// Date's `fraction` is in quarter-milliseconds.
  std::vector<TAAFIdentification> Identifications;
};

/// What ReadMXFFile reads.
struct TMXFFile {
  std::string OperationalPattern;  ///< the header partition's, as a label's text
  std::vector<TMXFPartition> Partitions;
  /// The copy a reader should trust: of the latest partition that is closed
  /// and complete, else the latest closed one, else the header's.
  TMXFCopy Trusted;
  /// Every copy, in file order.
  std::vector<TMXFCopy> Copies;
  /// Whether the copies' identifications or dates differ.
  bool CopiesDisagree = false;
};

/// A file that is no MXF file, or whose structure does not read.
class EMXFFileError : public std::runtime_error {
 public:
  enum class TReason {
    CannotOpen,  ///< the system's reason
    NotMXF,      ///< "not an MXF file"
    Damaged,     ///< "the MXF file does not read: ..."
  };
  EMXFFileError(TReason reason, const std::string& message)
      : std::runtime_error(message), Reason(reason) {}
  TReason Reason;
};

/// The partitions and the identifications of the MXF file at `path`,
/// reading only its partition packs, its Random Index Pack and its header
/// metadata. Raises EMXFFileError.
TMXFFile ReadMXFFile(const std::string& path);
/// ReadMXFFile over a file's bytes in memory.
TMXFFile ReadMXFFile(std::span<const std::byte> bytes);
/// The trusted copy's identifications of the MXF file at `path`.
std::vector<TAAFIdentification> ReadMXFIdentifications(const std::string& path);

}  // namespace aafpack
