#pragma once

#include <QString>

#include <stdexcept>

namespace pavlon {

// A statement on the database failed; the text carries the database's own message.
class DatabaseError : public std::runtime_error {
 public:
  explicit DatabaseError(const QString& message) : std::runtime_error(message.toStdString()) {}
  [[nodiscard]] QString Message() const { return QString::fromStdString(what()); }
};

// What the program was doing, then the database's own message; only the first
// when the database said nothing.
[[nodiscard]] inline QString DescribedError(const QString& what, const QString& message) {
  const QString detail = message.trimmed();
  return detail.isEmpty() ? what : QStringLiteral("%1: %2").arg(what, detail);
}

}  // namespace pavlon
