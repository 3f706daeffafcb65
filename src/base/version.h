#pragma once

namespace pavlon {
// The product's version text, shown by the About box and `pavlon-cli --version`.
const char* VersionText();
}  // namespace pavlon
