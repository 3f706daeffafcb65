#pragma once

#include <string>
#include <variant>
#include <vector>

#include "calc/date.h"
#include "calc/decimal.h"

namespace pavlon {

// One value of an array file: text, an exact number or a date. monostate
// stands for a missing value or one of any other type; the writers leave it
// out of a typed line and write it as empty text in a comma-separated one.
using ArrayValue = std::variant<std::monostate, std::string, Decimal, Date>;
using ArrayRow = std::vector<ArrayValue>;
using ArrayTable = std::vector<ArrayRow>;

// The comma-separated format reads every value back as text.
using TextRow = std::vector<std::string>;
using TextTable = std::vector<TextRow>;

}  // namespace pavlon
