#pragma once

#include "base/program_folder.h"

#include <QString>

namespace pavlon {

// Makes the per-user data folder ready the first time a program runs on it:
// the folder, and a settings file that holds every setting at its default, so
// a clerk or an administrator finds each key in place to fill in. A portable
// folder or a folder given with --home is used as it stands. Returns an error
// text naming the folder or the file; empty when the folder is ready.
[[nodiscard]] QString PrepareProgramFolder(const ProgramFolder& folder);

}  // namespace pavlon
