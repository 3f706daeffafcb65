/*
 * Joins the version macros into one fixed text at compile time.
 */
#include "base/version.h"

#include "version_numbers.h"

namespace pavlon {
// Adjacent literals concatenate, so the returned pointer stays valid forever.
const char* VersionText() { return "Version " PAVLON_VERSION_MAJOR_MINOR " (build " PAVLON_VERSION_BUILD ")"; }
}  // namespace pavlon
