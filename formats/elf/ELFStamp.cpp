// The ELF stamp: the version note's descriptor written anew in its own room.
#include "formats/StampPieces.h"
#include "formats/VersionStamp.h"
#include "formats/elf/ELFFile.h"

namespace aafpack::formats {

TStampResult StampELFInPlace(TByteReader& file, const TBlockEdit& edit) {
  const auto elf = TELFFile::Read(file);
  const auto note = elf ? elf->FindNote(kVersionNote) : std::nullopt;
  if (!note) return Refuse("it has no version note (section .note.versioninfo)");
  const TByteVector old = elf->VersionBlock(*note);
  const TByteVector block = edit(0, old);
  TStampResult result;
  if (block == old) {
    result.Unchanged = true;
    result.Pieces.push_back({0, file.Size(), {}});
    return result;
  }
  if (block.size() > note->Room)
    return Refuse("the new block (" + std::to_string(block.size()) +
                  " bytes) does not fit in the note's " + std::to_string(note->Room) + " bytes");
  // The descriptor keeps all its room, the block and zeros after it, so that
  // the notes after it stay where they are.
  TPieces pieces;
  const std::uint64_t size_at = note->HeaderAt + elf::kNoteDescSize;
  pieces.Copy(0, size_at);
  TByteVector size(4);
  Put(size, 0, note->Room, 4, elf->BigEndian());
  pieces.Add(std::move(size));
  const std::uint64_t type_at = note->HeaderAt + elf::kNoteType;
  pieces.Copy(type_at, note->DescAt - type_at);
  pieces.Add(TByteVector(block.begin(), block.end()), note->Room);
  pieces.Copy(note->DescAt + note->Room, file.Size() - note->DescAt - note->Room);
  result.Pieces = pieces.Take();
  return result;
}

}  // namespace aafpack::formats
