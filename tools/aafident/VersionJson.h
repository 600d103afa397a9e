// What `stamp --from` reads: the object that `versioninfo --json` prints,
// checked member by member before any file is opened.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "formats/version/VersionBlock.h"

namespace aafpack {

/// The numbers, string tables and translations of versioninfo's JSON.
struct TVersionJson {
  /// The fixed file info's numbers that the object holds, by member name
  /// (FileVersionMS, ..., FileSubtype).
  std::vector<std::pair<std::string, std::uint32_t>> Fixed;
  /// The string tables, where the object has them: the block's become
  /// exactly these (keys compared as the lookups compare them).
  std::optional<std::vector<formats::TStringTable>> Tables;
  /// The translations, where the object has them.
  std::optional<std::vector<std::uint32_t>> Translations;
  /// The language of the version resource the object was dumped from
  /// (Resource.language), where it says one.
  std::optional<std::uint16_t> Language;

  /// Reads the JSON file at `path` (- : standard input): one object, or one
  /// a line as `versioninfo --json --all` prints them, each then with the
  /// language of its own resource. Raises EUsageError, "--from PATH:
  /// StringTables[0].values: missing" (with the line where there are
  /// several), for anything that is not versioninfo's shape: not JSON, not an
  /// object, a member of the wrong type or missing, a number out of its
  /// range, a text with a NUL or not UTF-8, a table key that is not eight
  /// hexadecimal digits, the same table twice, or, among several objects, one
  /// without its language or a language twice.
  static std::vector<TVersionJson> Read(const std::string& path);
  /// Applies the object to `block`.
  void Apply(formats::TVersionBlock& block) const;
};

}  // namespace aafpack
