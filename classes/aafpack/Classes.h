// The component model: components with owners, names and states, and lists
// of strings.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <aafpack/SysUtils.h>
#include <aafpack/TypInfo.h>

namespace aafpack {

/// The states a component can be in.
enum TComponentStateItem : std::uint8_t {
  csLoading,     ///< from just after construction by the reader until Loaded
  csReading,     ///< while the reader applies its stored values
  csDestroying,  ///< while it is being destroyed
  csDesigning,   ///< while it lives in a form designer
};
using TComponentState = TSet<TComponentStateItem>;

/// A stored description could not be read. `Line()` and `Column()` give where,
/// counted from 1, or 0 when the error has no place in the text.
class EReadError : public Exception {
 public:
  /// `reason`: the message without the place it names, where it names one.
  EReadError(std::string message, int line = 0, int column = 0, std::string reason = {})
      : Exception(std::move(message)), line_(line), column_(column), reason_(std::move(reason)) {}
  std::string_view ClassName() const noexcept override { return "EReadError"; }
  int Line() const noexcept { return line_; }
  int Column() const noexcept { return column_; }
  /// What went wrong, without "(line L, column C)".
  const std::string& Reason() const noexcept { return reason_.empty() ? Message() : reason_; }

 private:
  int line_;
  int column_;
  std::string reason_;
};

/// A component: owned by another component, or by none, and owning others.
///
/// An owner destroys the components it owns when it is destroyed, the last
/// inserted first; a component destroyed on its own leaves its owner's list.
/// Components are made with `new` and handed to their owner; one without an
/// owner belongs to whoever made it.
class TComponent : public TObject {
 public:
  /// Constructs the component and inserts it among `owner`'s components; a
  /// component whose owner is in design mode enters design mode here.
  explicit TComponent(TComponent* owner);
  ~TComponent() override;
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  AAFPACK_CLASS_IDENTITY()

  TComponent* Owner() const noexcept { return owner_; }
  /// The components this one owns, in the order they were inserted.
  std::span<TComponent* const> Components() const noexcept;
  int ComponentCount() const noexcept { return static_cast<int>(Components().size()); }
  /// The owned component of that name (ignoring case), or null.
  TComponent* FindComponent(std::string_view name) const;

  const std::string& Name() const noexcept { return name_; }
  /// How messages name the component: its name, or its class's name when it
  /// has none.
  std::string GetNamePath() const;
  /// Renames the component. The name must be empty or an identifier, unique
  /// among the owner's components; when the owner has a published field of
  /// that name, the component must fit the field's class, and the field is
  /// set to it (and the field of the old name cleared).
  void SetName(const std::string& name);
  std::int32_t Tag() const noexcept { return tag_; }
  void SetTag(std::int32_t tag) noexcept { tag_ = tag; }
  /// The component's position on a designer's surface: left in the low and
  /// top in the high 16 bits.
  std::int32_t DesignInfo() const noexcept { return design_info_; }
  void SetDesignInfo(std::int32_t value) noexcept { design_info_ = value; }

  TComponentState ComponentState() const noexcept { return state_; }
  /// Enters or leaves design mode, with the owned components when `children`.
  void SetDesigning(bool designing, bool children = true);

  /// Takes `component` among the owned ones (it must have no owner).
  void InsertComponent(TComponent& component);
  /// Gives up ownership of `component`, which then has no owner.
  void RemoveComponent(TComponent& component);
  /// Destroys every owned component, the last inserted first.
  void DestroyComponents();

  /// Told once, after a reader has applied every stored value of the whole
  /// description: ends the loading state.
  virtual void Loaded();
  /// Told by a reader which object a stored object stands in; the default
  /// takes any parent and does nothing with it.
  virtual void SetParentComponent(TComponent* parent);

 private:
  friend class TReader;

  void SetReference(bool enable);
  void ValidateRename(const TComponent& component, const std::string& name) const;
  // Keeps the index of names in step with a component that takes or gives up `name`.
  void NameTaken(TComponent& component, const std::string& name);
  void NameGiven(const TComponent& component, const std::string& name);

  TComponent* owner_ = nullptr;
  // The owned components, in order and by name: made for the first, as
  // most components own none.
  std::unique_ptr<struct TOwned> owned_;
  std::string name_;
  std::int32_t tag_ = 0;
  std::int32_t design_info_ = 0;
  TComponentState state_;
};

/// A list of 8-bit strings. `Text()` joins them, each followed by CR LF.
class TStrings : public TObject {
 public:
  AAFPACK_CLASS_IDENTITY()

  int Count() const noexcept { return static_cast<int>(items_.size()); }
  const std::string& operator[](int index) const { return items_.at(index); }
  const std::vector<std::string>& Strings() const noexcept { return items_; }
  void SetStrings(std::vector<std::string> items);
  void Add(std::string line);
  void Clear();
  std::string Text() const;
  /// Replaces the list with the lines of `text`, split at CR LF, LF or CR.
  void SetText(std::string_view text);

  /// Called after every change.
  std::function<void()> OnChange;

 private:
  void Changed() const {
    if (OnChange) OnChange();
  }
  std::vector<std::string> items_;
};

}  // namespace aafpack
