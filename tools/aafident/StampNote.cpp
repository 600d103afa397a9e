#include "tools/aafident/StampNote.h"

#include <filesystem>

#include "formats/elf/ELFFile.h"

namespace aafpack {
namespace {

// The ELF file `path` with a new version note made by objcopy, where it has
// none or its note has no room for the new block: the path of objcopy's
// output in `folder`, or nothing with the reason. The note is not loaded
// (objcopy cannot grow a section that a segment holds): it is removed and
// added anew, with room for later stamps as resnote links it, and read
// through the section headers.
std::optional<std::string> NoteByObjcopy(const std::string& path, bool big,
                                         std::span<const std::byte> block,
                                         const std::string& folder, std::string& reason) {
  const std::string note = folder + "/note", out = folder + "/out";
  const auto bytes =
      formats::ELFNoteFor(formats::kVersionNote, formats::VersionNoteDescriptor(block), big);
  if (auto failed = platform::ReplaceFileContents(
          note, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()))) {
    reason = *failed;
    return std::nullopt;
  }
  const std::string section = ".note.versioninfo=" + note;
  // "--" keeps a FILE that starts with "-" a file.
  const std::vector<std::string> argv{"objcopy",
                                      "--remove-section",
                                      ".note.versioninfo",
                                      "--add-section",
                                      section,
                                      "--set-section-flags",
                                      ".note.versioninfo=noload,readonly",
                                      "--",
                                      path,
                                      out};
  if (auto said = platform::RunProgram(argv, [&] {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
      })) {
    reason = "objcopy: " + *said;
    return std::nullopt;
  }
  return out;
}

}  // namespace

TFolderRemoval::~TFolderRemoval() {
  std::error_code ignored;
  if (Path) std::filesystem::remove_all(*Path, ignored);
}

std::optional<std::string> NoteAnew(const std::string& path, bool dry_run,
                                    formats::TByteReader& bytes,
                                    const formats::TVersionBlockRead& read,
                                    std::span<const std::byte> block, TRewrittenNote& rewritten,
                                    formats::TStampResult& stamped) {
  const std::string refused = *stamped.Refused;
  stamped = {std::nullopt, {}, std::nullopt, {}, false};
  if (dry_run) {
    stamped.Notes.push_back("objcopy would make the note anew");
    return std::nullopt;
  }
  std::string reason;
  rewritten.Folder.Path = platform::MakeTemporaryFolder(reason);
  const bool big = formats::TELFFile::Read(bytes)->BigEndian();
  const auto out = rewritten.Folder.Path
                       ? NoteByObjcopy(path, big, block, *rewritten.Folder.Path, reason)
                       : std::nullopt;
  if (out) rewritten.File.emplace(*out);
  if (!out || !rewritten.File->IsOpen()) {
    if (out) reason = rewritten.File->ErrorText();
    return refused + ", and objcopy could not give it room: " + reason;
  }
  rewritten.Reader.emplace(*rewritten.File);
  stamped.Pieces.push_back({0, rewritten.File->Size(), {}});
  stamped.Notes.push_back(read.NoteWhere.empty()
                              ? "objcopy added the note"
                              : "objcopy made the note anew, with room for the new block");
  return std::nullopt;
}

}  // namespace aafpack
