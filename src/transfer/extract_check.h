#pragma once

#include <QString>

namespace pavlon {

// Empty when the file at `path` can serve as the tax-information extract: a
// non-empty SQLite 3 database that holds the bill table ARLMYR. Otherwise why
// not: "it is empty (0 bytes)", "it is not an SQLite database (...)", "it has
// no bill table ARLMYR", "it cannot be read: ...".
//
// The file is opened read-only: the check never creates, changes or locks
// it for longer than the look itself takes.
[[nodiscard]] QString ExtractDatabaseProblem(const QString& path);

}  // namespace pavlon
