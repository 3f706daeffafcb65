#pragma once

#include <string_view>

#include "calc/decimal.h"

namespace pavlon {

// Penalty-rate rules of counties, school districts and villages. Each takes
// the payment date as text "mm/dd/yyyy" (read by position) and the tax year
// as text, and returns the rate as a fraction of 1. A date text that is not a
// valid date gives 0. Arguments marked "not read" are accepted for the
// callers' sake only.

// Y1, Y2, N1: 5 % from April of the tax year on, and in every later year.
[[nodiscard]] Decimal YatesCoPen(std::string_view cDate, std::string_view cTaxYr);
// SH, S5: 7.5 % from October 16 of the tax year.
[[nodiscard]] Decimal Town_Sch_Pen(std::string_view cDate, std::string_view cTaxYr);
// S4: 5 % from October 16 of the tax year.
[[nodiscard]] Decimal HDC1SchPen(std::string_view cDate, std::string_view cTaxYr,
                                 std::string_view cSchoolCode = {} /* not read */);
// S3: 2 % from October 16 to November 15 of the tax year.
[[nodiscard]] Decimal NiagaraSchPen(std::string_view cDate, std::string_view cTaxYr,
                                    std::string_view cSchoolCode = {} /* not read */);
// S2: 2 % from October 17, 3 % from November 2, nothing from November 16.
[[nodiscard]] Decimal GeneseeSchPen(std::string_view cDate, std::string_view cTaxYr,
                                    std::string_view cSchoolCode = {} /* not read */);
// S1: 2 % in October, 3 % in November; fixed windows for two districts.
[[nodiscard]] Decimal YatesSchPen(std::string_view cDate, std::string_view cTaxYr, std::string_view cSchoolCode = {});
// V1: due July 1; 5 % in July rising to 8 % in October of the tax year.
[[nodiscard]] Decimal YatesVillage(std::string_view cDate, std::string_view cTaxYr);
// V2: due July 1; 7.5 % in July rising to 12 % in October of the date's year.
[[nodiscard]] Decimal ErieVillage(std::string_view cDate, std::string_view cTaxYr = {} /* not read */);
// V3: due July 1 (August 1 with cAugustDue "Y"); 5 % in July rising by 1 % a
// month (0.5 % for municipality "264001") to October of the tax year.
[[nodiscard]] Decimal MonrowVillage(std::string_view cDate, std::string_view cTaxYr, std::string_view cSwis = {},
                                    std::string_view cAugustDue = {});

}  // namespace pavlon
