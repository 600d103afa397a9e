// A VS_VERSIONINFO block: its nodes, walked as the system's lookups walk
// them, and the block as values (fixed file info, string tables,
// translations) that printers and editors work on and write back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace aafpack::formats {

/// The largest block read from a file; a VS_VERSIONINFO block is at most 64 KiB.
inline constexpr std::size_t kMaxVersionBlock = 1 << 20;
/// The largest block that can be written: its lengths are 16-bit numbers.
inline constexpr std::size_t kMaxWrittenBlock = 0xFFFF;

/// One node of a version information block: a key, a value and children.
/// Everything it gives lies inside the block it was read from.
class TVersionNode {
 public:
  /// The block's root node, or nothing when the block does not start with one.
  static std::optional<TVersionNode> Root(std::span<const std::byte> block);

  std::u16string Key() const;
  /// 1 for text, 0 for binary data.
  std::uint16_t Type() const { return type_; }
  /// The value's bytes, its stated length clamped to the node.
  std::span<const std::byte> Value() const { return block_.subspan(value_, value_size_); }
  /// The value as UTF-16LE text up to its first NUL.
  std::u16string Text() const;
  /// The node's own bytes, from its length to its end.
  std::span<const std::byte> Bytes() const { return block_.subspan(start_, end_ - start_); }
  /// The children in their order, walked as the system walks them: a child
  /// that starts in this node is taken even where it runs past it (never
  /// past the block), a length under 6 is stepped over, a length of 0 ends
  /// the list.
  std::vector<TVersionNode> Children() const;
  /// The child whose key equals `key`, ignoring ASCII case.
  std::optional<TVersionNode> Child(std::u16string_view key) const;

 private:
  // The child that starts at `p` or after it, moving `p` past it; nothing at
  // the end of the list.
  std::optional<TVersionNode> NextChild(std::size_t& p) const;

  TVersionNode(std::span<const std::byte> block) : block_(block) {}
  static std::optional<TVersionNode> At(std::span<const std::byte> block, std::size_t start,
                                        std::size_t limit);

  std::span<const std::byte> block_;
  std::size_t start_ = 0, end_ = 0;
  std::size_t key_ = 0, key_chars_ = 0;
  std::size_t value_ = 0, value_size_ = 0;
  std::size_t children_ = 0;
  std::uint16_t type_ = 0;
};

/// The node at `subBlock`: the path is cut at backslashes, empty pieces are
/// skipped, each piece names a child (ignoring ASCII case); no piece at all
/// names the root, whose value is the fixed file info.
std::optional<TVersionNode> FindVersionNode(std::span<const std::byte> block,
                                            std::u16string_view subBlock);

/// The fixed file info at the root of a block.
/// VS_FIXEDFILEINFO's dwSignature.
inline constexpr std::uint32_t kFixedFileInfoSignature = 0xFEEF04BD;

struct TFixedFileInfo {
  std::uint32_t Signature, StrucVersion, FileVersionMS, FileVersionLS, ProductVersionMS,
      ProductVersionLS, FileFlagsMask, FileFlags, FileOS, FileType, FileSubtype, FileDateMS,
      FileDateLS;
  friend bool operator==(const TFixedFileInfo&, const TFixedFileInfo&) = default;
};
/// Reads the fixed file info from a root value of at least 52 bytes.
std::optional<TFixedFileInfo> ReadFixedFileInfo(std::span<const std::byte> value);

/// The key of the string table for `language` and `codePage`: "040904B0".
std::u16string TableKey(std::uint16_t language, std::uint16_t codePage);

/// Whether two keys are the same to the lookups: equal ignoring ASCII case.
bool SameVersionKey(std::u16string_view a, std::u16string_view b);

/// The language and code page that a string table's key names ("040904B0":
/// 0x0409 and 1200); nothing for a key that is not eight hexadecimal digits.
std::optional<std::pair<std::uint16_t, std::uint16_t>> TableTranslation(std::u16string_view key);

/// One value of a string table: `CompanyName` = "Kestrin Software Corporation".
struct TVersionString {
  std::u16string Name;
  std::u16string Value;  ///< up to its first NUL
  friend bool operator==(const TVersionString&, const TVersionString&) = default;
};

/// A string table of a StringFileInfo child: its key ("040904B0", a language
/// and a code page in hexadecimal) and its values in file order.
struct TStringTable {
  std::u16string Key;
  std::vector<TVersionString> Values;
  /// The table's node as it was read; empty for a new table. Written back as
  /// it stands while the key and values are those it gives.
  std::vector<std::byte> Node;
  /// Equal in key and values.
  friend bool operator==(const TStringTable& a, const TStringTable& b) {
    return a.Key == b.Key && a.Values == b.Values;
  }
};

/// A child of VarFileInfo: its key ("Translation") and its value as 32-bit
/// numbers (for a translation, the language in the low 16 bits and the code
/// page in the high ones).
struct TVarEntry {
  std::u16string Key;
  std::vector<std::uint32_t> Values;
  friend bool operator==(const TVarEntry&, const TVarEntry&) = default;
};

/// A child of the root of a version block: a StringFileInfo with its tables,
/// a VarFileInfo with its entries, or any other child, kept as it stands.
struct TVersionChild {
  enum class TKind { StringFileInfo, VarFileInfo, Other };
  TKind Kind = TKind::Other;
  std::u16string Key;
  std::vector<TStringTable> Tables;  ///< StringFileInfo
  std::vector<TVarEntry> Vars;       ///< VarFileInfo
  /// The node's bytes as read (for Other, all that is kept of it); empty for
  /// a new child. Written back as it stands while it gives these values.
  std::vector<std::byte> Node;
  /// Equal in kind, key, tables and entries.
  friend bool operator==(const TVersionChild& a, const TVersionChild& b) {
    return a.Kind == b.Kind && a.Key == b.Key && a.Tables == b.Tables && a.Vars == b.Vars &&
           (a.Kind != TKind::Other || a.Node == b.Node);
  }
};

/// A VS_VERSIONINFO block as values, read the way lookups read it: the fixed
/// file info (where the root's value holds one) and the root's children in
/// file order. What printers and editors of version information work on.
struct TVersionBlock {
  std::optional<TFixedFileInfo> FixedFileInfo;
  std::vector<TVersionChild> Children;
  /// The block as it was read; empty for a new one.
  std::vector<std::byte> Original;

  /// The block's values; nothing when its root node does not read.
  static std::optional<TVersionBlock> Parse(std::span<const std::byte> block);
  /// A new block: fixed file info for an application (VOS_NT_WINDOWS32,
  /// VFT_APP, version 0.0.0.0), one empty string table for `language` and
  /// `codePage`, and its translation.
  static TVersionBlock New(std::uint16_t language, std::uint16_t codePage);
  /// The block's bytes. A block, table or child whose values are those it was
  /// read with is written as it was read, byte for byte; what changed is
  /// written as resource compilers write it (lengths without the last
  /// padding, text lengths in characters with the NUL). Where a node that
  /// changed, or holds one that changed, was damaged, it is written whole: a
  /// child that ran past its parent inside it, a key with its NUL inside its
  /// node; what the lookups do not read (a child that starts past its
  /// parent's end, a length under 6) is not written again.
  std::vector<std::byte> Serialize() const;

  /// Sets the string value `name` in the table keyed `table` (ignoring ASCII
  /// case), which is made, with its translation, when the block lacks it; or,
  /// without `table`, in every table (in a new one for language 0409 and code
  /// page 1252, 040904E4, when there is none). A value already there keeps
  /// its place.
  void SetString(std::u16string_view name, std::u16string_view value,
                 std::optional<std::u16string_view> table = std::nullopt);
  /// Removes the value `name` from the table `table`, or from every table;
  /// false when no table held it.
  bool RemoveString(std::u16string_view name,
                    std::optional<std::u16string_view> table = std::nullopt);
  /// The table keyed `key` (ignoring ASCII case), made with its translation
  /// when missing.
  TStringTable& Table(std::u16string_view key);
  /// The fixed file info, made as a new block has it where the block has none.
  TFixedFileInfo& Fixed();
  /// The string tables of every StringFileInfo child, in file order.
  std::vector<const TStringTable*> StringTables() const;
  std::vector<TStringTable*> StringTables();
  /// The translations of every VarFileInfo child's Translation, in file order.
  std::vector<std::uint32_t> Translations() const;
  /// Makes `translations` the block's: the value of every VarFileInfo
  /// child's Translation, made where the block has none.
  void SetTranslations(const std::vector<std::uint32_t>& translations);
};

}  // namespace aafpack::formats
