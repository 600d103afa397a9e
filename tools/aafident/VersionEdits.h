// The edits that `stamp` makes to a version block, read from its options
// before any file is opened, and the changes they make, said line by line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "formats/version/VersionBlock.h"
#include "tools/aafident/VersionJson.h"

namespace aafpack {

/// One edit of a string value, in the order given.
struct TStringEdit {
  bool Remove = false;
  std::u16string Name, Value;
  std::string Option;  ///< as given, for messages
};

/// The options of `stamp` that make its edits, as given.
struct TEditOptions {
  std::vector<TStringEdit> edits;  ///< --set, --remove and the versions' texts, in order
  std::optional<std::string> table, file_version, product_version, flags, file_os, file_type,
      file_subtype, from, language;
};

/// What an edit of a block found to say.
struct TEditNotes {
  /// The option of each --remove that found nothing.
  std::vector<std::string> Missing;
  /// The block has none of the tables that the component's refresh reads.
  bool NoRefreshTable = false;
};

/// Everything a stamp does to a block, in the order it is done: --from, the
/// string edits (--file-version's and --product-version's texts among them,
/// in the order given), the numbers.
struct TVersionEdits {
  /// --from's objects: one, or one for each language it names.
  std::vector<TVersionJson> From;
  std::vector<TStringEdit> Strings;
  /// The one table to edit (--table), else every table.
  std::optional<std::u16string> Table;
  std::optional<std::pair<std::uint32_t, std::uint32_t>> FileVersion, ProductVersion;
  std::optional<std::uint32_t> Flags, FileOS, FileType;
  std::string FileSubtype;  ///< a name, read in the file type it ends with
  /// The language and code page of a block made anew: --table's, or
  /// --language's (0409) with code page 1252.
  std::uint16_t NewLanguage = 0x0409, NewCodePage = 1252;
  /// The one language to edit: --language's, else the language of the one
  /// block that --from was dumped from; nothing: every language.
  std::optional<std::uint16_t> Only;

  /// `old` edited (a block made anew where it is empty), or nothing where
  /// `old` does not read as a block: it is left as it is. A string is set in
  /// the tables the block has (in --table's alone where given); only a block
  /// made anew gets the component's table. Raises EUsageError for a
  /// --file-subtype that the file type has not.
  /// --from's object for `language`: the one object, or the one of that
  /// language among several (none where it names no other). A block made
  /// anew where the file has another (`model`, the block readers read now)
  /// starts as a copy of it in `language`: its fixed file info, its tables'
  /// values under `language`'s keys, its translations for `language`.
  std::optional<formats::TVersionBlock> Apply(std::uint16_t language,
                                              std::span<const std::byte> old, TEditNotes& notes,
                                              std::span<const std::byte> model = {}) const;
};

/// What changed from `before` (nothing: made anew) to `after`, a line each:
/// "040904B0 CompanyName: \"Old\" -> \"New\"", new and removed tables,
/// values and translations, the fixed file info's numbers.
std::vector<std::string> ChangeLines(const std::optional<formats::TVersionBlock>& before,
                                     const formats::TVersionBlock& after);

/// The options as edits, every usage error (EUsageError) found before a file
/// is opened: a version, a table key, a language or a name that does not read,
/// a --from file that is not versioninfo's JSON.
TVersionEdits ReadEdits(const TEditOptions& options);

/// `text` as UTF-16; EUsageError naming `option` where it is not UTF-8.
std::u16string Wide(const std::string& text, const std::string& option);

/// "A.B.C.D" as the fixed file info's two numbers; EUsageError naming
/// `option` for anything else.
std::pair<std::uint32_t, std::uint32_t> VersionNumbers(const std::string& text,
                                                       const std::string& option);

}  // namespace aafpack
