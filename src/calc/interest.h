#pragma once

#include <string_view>

#include "calc/date.h"
#include "calc/decimal.h"

namespace pavlon {

// Interest owed on dPayDate, in cents (the final rounding first writes the
// interest with four decimals, adds a half cent when the third decimal is 5
// or more, then rounds to cents). CO, T1, T2 accrue 1.5 % a month on the base
// nAmount − nCredit plus its penalty; Y1, Y2, N1 1 % a month; C3, SH and S4
// take the rate of their date rule; every other code owes 0. dCutoff works as
// in CalcPen; the eighth argument is accepted and not read.
[[nodiscard]] Decimal CalcInt(Decimal nAmount, Decimal nCredit, const Date& dPayDate, std::string_view cSwis,
                              std::string_view cTaxYr, std::string_view cDescCode, const Date& dCutoff = {},
                              Decimal nUnread = {});

// The further charge: for C3 a rate on the base plus its interest, for Y1
// nFixedCharge when above 0, else a charge growing with the bill's age.
[[nodiscard]] Decimal CalcInt5(Decimal nAmount, Decimal nCredit, const Date& dPayDate, std::string_view cSwis,
                               std::string_view cTaxYr, std::string_view cDescCode, Decimal nFixedCharge = {},
                               const Date& dCutoff = {});

// Y1, Y2 with a positive base: 150.00 from April of the year after the tax year.
[[nodiscard]] Decimal CalcInt6(Decimal nAmount, Decimal nCredit, const Date& dPayDate, std::string_view cSwis,
                               std::string_view cTaxYr, std::string_view cDescCode);

// Y1, Y2 with a positive base: 5.00 from November of the tax year.
[[nodiscard]] Decimal CalcInt7(Decimal nAmount, Decimal nCredit, const Date& dPayDate, std::string_view cSwis,
                               std::string_view cTaxYr, std::string_view cDescCode);

// Interest rates from a date text "mm/dd/yyyy" and the tax-year text, as
// fractions of 1; the third arguments are accepted and not read.
[[nodiscard]] Decimal Town_Sch_Int(std::string_view cDate, std::string_view cTaxYr, const Date& dUnread = {});
[[nodiscard]] Decimal HDC1_Sch_Int(std::string_view cDate, std::string_view cTaxYr, const Date& dUnread = {});
[[nodiscard]] Decimal YatesCoInt(std::string_view cDate, std::string_view cTaxYr);

}  // namespace pavlon
