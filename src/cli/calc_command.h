#pragma once

#include <iosfwd>

namespace pavlon {

// `pavlon-cli calc`: evaluates the penalty, interest and calendar rules line
// by line. Each input line is a tab-separated call: the function name, then
// its arguments in order (an empty field is an absent argument; trailing
// optional ones may be left off). Each line gives exactly one output line:
// an amount with two decimals, a rate with trailing zeros removed, a date
// mm/dd/yyyy (empty line for the empty date), Y or N for IfFirstClass, or a
// line starting "error:" that says why the call could not be evaluated.
// Returns 0 when every line was evaluated, else 1.
int RunCalcCommand(std::istream& in, std::ostream& out);

}  // namespace pavlon
