// The ELF stamp's way out where the version note is missing or has no room:
// binutils' objcopy makes the note anew, and its output is what is written.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "formats/ByteReader.h"
#include "formats/VersionStamp.h"
#include "formats/version/VersionInfo.h"
#include "platform/Platform.h"

namespace aafpack {

/// A temporary folder, removed with everything in it when this goes.
struct TFolderRemoval {
  std::optional<std::string> Path;
  TFolderRemoval() = default;
  TFolderRemoval(const TFolderRemoval&) = delete;
  TFolderRemoval& operator=(const TFolderRemoval&) = delete;
  ~TFolderRemoval();
};

/// Where objcopy gives the note room, its output is what is written: its
/// folder goes once that is closed (declared first, so gone last).
struct TRewrittenNote {
  TFolderRemoval Folder;
  std::optional<platform::TReadFile> File;
  std::optional<formats::TByteReader> Reader;
};

/// The ELF file at `path`, read as `bytes` and `read`, with its note made
/// anew by objcopy holding `block`: `stamped` copies objcopy's output whole
/// (or, with `dry_run`, says what objcopy would do); the reason where it
/// cannot, after the stamp's own refusal in `stamped`.
std::optional<std::string> NoteAnew(const std::string& path, bool dry_run,
                                    formats::TByteReader& bytes,
                                    const formats::TVersionBlockRead& read,
                                    std::span<const std::byte> block, TRewrittenNote& rewritten,
                                    formats::TStampResult& stamped);

}  // namespace aafpack
