#pragma once

#include <QString>

#include <chrono>
#include <functional>

namespace pavlon {

// How long a statement waits for a database that another program holds locked.
// The SQLite driver itself waits kLockNoticeAfter on each try (the connection
// sets its Timeout); then the user is told, and the statement is tried again
// until giveUpAfter has passed.
inline constexpr std::chrono::milliseconds kLockNoticeAfter{2000};
inline const QString kWaitingForLockText = QStringLiteral("waiting for the database (locked by another program)");
struct LockWait {
  std::chrono::milliseconds giveUpAfter{30000};
  std::function<void(const QString& notice)> notice;  // told once per wait
};

// Whether a database error is SQLite's busy or locked condition, which waiting may end.
[[nodiscard]] inline bool IsLockedError(const QString& message) {
  return message.contains(QLatin1String("database is locked"), Qt::CaseInsensitive) ||
         message.contains(QLatin1String("database table is locked"), Qt::CaseInsensitive);
}

}  // namespace pavlon
