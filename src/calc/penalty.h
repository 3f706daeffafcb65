#pragma once

#include <string_view>

#include "calc/date.h"
#include "calc/decimal.h"

namespace pavlon {

// The penalty a bill owes when paid on dPayDate: a rate chosen by the
// description code (the town-and-county schedule, or a county, school,
// village or city rule) times the base nAmount − nCredit, rounded half up to
// cents. Code C3 charges its rate on the base plus its interest. 0 when no
// rule applies or dPayDate is empty.
//   cSwis       municipality code; its first four characters select the
//               first-class schedule, V3 passes it on;
//   cSchoolCode read by the school rules (S1 only, in fact);
//   nFees       accepted and not read;
//   dCutoff     when not empty and its year is not before the tax year, a
//               cut-off earlier than dPayDate becomes the calculation date;
//   cAugustDue  "Y" moves the V3 due date to August 1.
[[nodiscard]] Decimal CalcPen(Decimal nAmount, Decimal nCredit, const Date& dPayDate, std::string_view cSwis,
                              std::string_view cTaxYr, std::string_view cDescCode, std::string_view cSchoolCode = {},
                              Decimal nFees = {}, const Date& dCutoff = {}, std::string_view cAugustDue = {});

// "Y" when the municipality keeps the stepped town-and-county schedule (by the
// first four characters of cSwis), else "N".
[[nodiscard]] std::string_view IfFirstClass(std::string_view cSwis);

}  // namespace pavlon
