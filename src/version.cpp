/*
 * Supplies the fixed version text, build number included, that the program reports.
 */
#include "version.h"

namespace pavlon {
const char* VersionText() { return "Version 1.15 (build 15)"; }
}  // namespace pavlon
