#pragma once

#include "base/program_folder.h"
#include "base/result.h"

#include <QString>

namespace pavlon {

// Makes the per-user data folder ready the first time a program runs on it:
// the folder, and a settings file that holds every setting at its default, so
// a clerk or an administrator finds each key in place to fill in. A portable
// folder or a folder given with --home is used as it stands. A failure names the
// folder or the file.
Done PrepareProgramFolder(const ProgramFolder& folder);

}  // namespace pavlon
