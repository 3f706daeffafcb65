/*
 * Reads the leading digits after blanks into an integer that saturates.
 */
#include "calc/legacy_number.h"

namespace pavlon {

int64_t LegacyNumber(std::string_view text) {
  constexpr int64_t kLargest = 999'999'999'999'999'999;  // eighteen nines
  size_t pos = 0;
  while (pos < text.size() && text[pos] == ' ') ++pos;
  int64_t value = 0;
  for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
    // Tested before multiplying, so nineteen nines stop at the nineteenth digit and return
    // kLargest.
    if (value > (kLargest - (text[pos] - '0')) / 10) return kLargest;
    value = value * 10 + (text[pos] - '0');
  }
  return value;
}

}  // namespace pavlon
