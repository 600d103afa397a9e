/*
 * Reads compound files through libgsf. OpenCompoundFile opens the path and wraps the root in a
 * TGsfStorage; Storage hands out further wrappers for children, and Stream copies a whole stream
 * into memory. GObjects are kept in TGObject holders, which drop their reference when they go. A
 * name that is missing or of the other kind gives an empty result, while a stream that is over the
 * limit or does not read throws EStorageError.
 */
#include <gsf/gsf.h>

#include <mutex>

#include "formats/cfb/CompoundFile.h"

namespace aafpack::formats {
namespace {

// A GObject held by its one reference.
template <class T>
struct TUnref {
  void operator()(T* object) const {
    if (object) g_object_unref(object);
  }
};
template <class T>
using TGObject = std::unique_ptr<T, TUnref<T>>;

class TGsfStorage : public TStorage {
 public:
  explicit TGsfStorage(TGObject<GsfInfile> infile) : infile_(std::move(infile)) {}

  std::unique_ptr<TStorage> Storage(std::string_view name) const override {
    TGObject<GsfInput> child(Child(name));
    if (!child || IsStream(child.get())) return nullptr;
    // The reference moves from child to the new storage: release() keeps the holder above from
    // dropping it too.
    return std::make_unique<TGsfStorage>(TGObject<GsfInfile>(GSF_INFILE(child.release())));
  }

  std::optional<std::vector<std::byte>> Stream(std::string_view name,
                                               std::uint64_t limit) const override {
    TGObject<GsfInput> child(Child(name));
    if (!child || !IsStream(child.get())) return std::nullopt;
    const gsf_off_t size = gsf_input_size(child.get());
    // Checked before the buffer is allocated, so the size a file declares cannot ask for more
    // memory than `limit`; a size equal to it passes.
    if (size < 0 || static_cast<std::uint64_t>(size) > limit)
      throw EStorageError("the stream \"" + std::string(name) + "\" is " + std::to_string(size) +
                          " bytes, more than " + std::to_string(limit));
    std::vector<std::byte> bytes(static_cast<std::size_t>(size));
    if (size > 0 && !gsf_input_read(child.get(), static_cast<std::size_t>(size),
                                    reinterpret_cast<guint8*>(bytes.data())))
      throw EStorageError("the stream \"" + std::string(name) + "\" does not read");
    return bytes;
  }

  std::array<std::byte, 16> ClassID() const override {
    std::array<std::byte, 16> id{};
    if (GSF_IS_INFILE_MSOLE(infile_.get()))
      gsf_infile_msole_get_class_id(GSF_INFILE_MSOLE(infile_.get()),
                                    reinterpret_cast<guint8*>(id.data()));
    return id;
  }

 private:
  GsfInput* Child(std::string_view name) const {
    // A string_view need not end in a NUL, so the name is copied for c_str(). The caller owns the
    // reference returned.
    const std::string text(name);
    return gsf_infile_child_by_name(infile_.get(), text.c_str());
  }

  // gsf opens storages and streams alike by name, both as infiles: a
  // stream's number of children is -1.
  static bool IsStream(GsfInput* input) {
    // An empty storage has 0 children and so still counts as a storage.
    return !GSF_IS_INFILE(input) || gsf_infile_num_children(GSF_INFILE(input)) < 0;
  }

  TGObject<GsfInfile> infile_;
};

}  // namespace

std::unique_ptr<TStorage> OpenCompoundFile(const std::string& path, std::string& reason,
                                           bool& notCompound) {
  notCompound = false;
  static std::once_flag initialized;
  std::call_once(initialized, [] { gsf_init(); });
  GError* error = nullptr;
  TGObject<GsfInput> input(gsf_input_stdio_new(path.c_str(), &error));
  if (!input) {
    // The message belongs to the GError, so it is copied before the error is freed.
    reason = error ? error->message : "cannot be opened";
    if (error) g_error_free(error);
    return nullptr;
  }
  TGObject<GsfInfile> root(gsf_infile_msole_new(input.get(), &error));
  if (!root) {
    if (error) g_error_free(error);
    reason = "not a compound file";
    notCompound = true;
    return nullptr;
  }
  return std::make_unique<TGsfStorage>(std::move(root));
}

}  // namespace aafpack::formats
