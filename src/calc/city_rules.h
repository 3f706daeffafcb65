#pragma once

#include <string_view>

#include "calc/date.h"
#include "calc/decimal.h"

namespace pavlon {

// Penalty and interest rates of the city taxes, from the payment date as text
// "mm/dd/yyyy" and the tax year as text, as fractions of 1. A date text that
// is not a valid date, or a tax year of 0, gives 0.

// C1, first-half city tax: 1.5 % a month from September of the tax year.
[[nodiscard]] Decimal City_1st_Pen(std::string_view cDate, std::string_view cTaxYr);
// C2, second-half city tax: 1.5 % a month from February of the next year.
[[nodiscard]] Decimal City_2nd_Pen(std::string_view cDate, std::string_view cTaxYr);
// C3, city school tax: cSelector "I" gives the interest rate, "P" the
// penalty rate, anything else the further-charge rate. The fourth argument is
// accepted and not read.
[[nodiscard]] Decimal City_Sch_Pen(std::string_view cDate, std::string_view cTaxYr, std::string_view cSelector = {},
                                   const Date& dUnread = {});

}  // namespace pavlon
