#pragma once

#include <cstdint>
#include <string_view>

namespace pavlon {

// The legacy text-to-number conversion used for tax years and the numeric
// fields of payment records: leading blanks are skipped, then the digits up
// to the first non-digit are read. No digits gives 0; a sign is not a digit
// ("-5" gives 0). The result saturates at 999999999999999999 (eighteen
// nines), so it never overflows.
[[nodiscard]] int64_t LegacyNumber(std::string_view text);

}  // namespace pavlon
