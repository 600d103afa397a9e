// What a format reader gives: the value it read, or why there is none. The
// value is reached only through checked access, so that no caller can read
// an empty result.
#pragma once

#include <stdexcept>
#include <string>
#include <utility>
#include <variant>

namespace aafpack::formats {

/// Raised where an empty reader result is dereferenced: a caller's fault,
/// said with the reader's reason.
class EEmptyResult : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

/// A value read from a file, or the reason it could not be.
template <class T>
class TReadResult {
 public:
  TReadResult(T value) : state_(std::move(value)) {}  // NOLINT: a value is a result
  /// No value, for `reason` ("the headers run past the end of the file").
  static TReadResult Failed(std::string reason) { return TReadResult(Reason{std::move(reason)}); }

  explicit operator bool() const { return std::holds_alternative<T>(state_); }
  /// Why there is no value; empty where there is one.
  const std::string& Why() const {
    static const std::string none;
    return *this ? none : std::get<Reason>(state_).Text;
  }
  /// The value; raises EEmptyResult with the reason where there is none.
  const T& Value() const {
    if (!*this) throw EEmptyResult(Why());
    return std::get<T>(state_);
  }
  T& Value() {
    if (!*this) throw EEmptyResult(Why());
    return std::get<T>(state_);
  }
  const T& operator*() const { return Value(); }
  T& operator*() { return Value(); }
  const T* operator->() const { return &Value(); }
  T* operator->() { return &Value(); }

 private:
  struct Reason {
    std::string Text;
  };
  explicit TReadResult(Reason reason) : state_(std::move(reason)) {}
  std::variant<T, Reason> state_;
};

}  // namespace aafpack::formats
