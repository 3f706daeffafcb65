#pragma once

#include "calc/decimal.h"

#include <QString>

namespace pavlon {

// An amount as reports, journals, quotes and lists write it: plain digits with two
// decimal places and no thousands separators ("1234.50", "-0.05").
[[nodiscard]] inline QString PlainAmount(const Decimal& amount) { return QString::fromStdString(amount.ToFixed(2)); }

}  // namespace pavlon
