#pragma once

#include <QString>

#include <utility>
#include <variant>

namespace pavlon {

// What went wrong, in the one shape every engine reports a failure in: its kind, which
// tells a front end what it may do about it, and a message that names what failed
// (the file, the record, the bill, the setting or the data source), ready to show.
struct Failure {
  enum class Kind {
    kDatabase,  // the database refused a statement or cannot be reached
    kLocked,    // another program or clerk holds what is needed; trying later may work
    kFile,      // a file or folder cannot be read or written
    kRefused,   // the input or the state of things does not allow the work
  };
  Kind kind = Kind::kRefused;
  QString message;
};

// A value, or the Failure that stands in for it. Engines return it where a caller has to
// decide what to do next; inside an engine a failure that crosses many frames is thrown
// (DatabaseError) and caught at the engine's edge.
template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::move(value)) {}            // implicit: `return value;`
  Result(Failure failure) : state_(std::move(failure)) {}  // implicit: `return Failure{...};`

  [[nodiscard]] bool Ok() const { return std::holds_alternative<T>(state_); }
  explicit operator bool() const { return Ok(); }
  [[nodiscard]] const T& Value() const& { return std::get<T>(state_); }
  [[nodiscard]] T&& Value() && { return std::get<T>(std::move(state_)); }
  [[nodiscard]] const Failure& Error() const { return std::get<Failure>(state_); }

 private:
  std::variant<T, Failure> state_;
};

// Work that gives back nothing but whether it was done.
template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Failure failure) : failure_(std::move(failure)), failed_(true) {}  // implicit, as above

  [[nodiscard]] bool Ok() const { return !failed_; }
  explicit operator bool() const { return Ok(); }
  [[nodiscard]] const Failure& Error() const { return failure_; }

 private:
  Failure failure_;
  bool failed_ = false;
};

using Done = Result<void>;

}  // namespace pavlon
