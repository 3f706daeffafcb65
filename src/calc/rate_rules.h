#pragma once

// The rate rules on an already parsed date and tax year, as the penalty and
// interest calculations call them. The public text forms in
// jurisdiction_rules.h, city_rules.h and interest.h read their text and call
// these. Internal to src/calc. An empty date gives 0 everywhere.

#include <cstdint>
#include <string_view>

#include "calc/date.h"
#include "calc/decimal.h"

namespace pavlon::calc_detail {

Decimal YatesCoPen(const Date& d, int64_t tax_year);
Decimal Town_Sch_Pen(const Date& d, int64_t tax_year);
Decimal HDC1SchPen(const Date& d, int64_t tax_year);
Decimal NiagaraSchPen(const Date& d, int64_t tax_year);
Decimal GeneseeSchPen(const Date& d, int64_t tax_year);
Decimal YatesSchPen(const Date& d, int64_t tax_year, std::string_view school_code);
Decimal YatesVillage(const Date& d, int64_t tax_year);
Decimal ErieVillage(const Date& d);
Decimal MonrowVillage(const Date& d, int64_t tax_year, std::string_view swis, bool august_due);

Decimal City_1st_Pen(const Date& d, int64_t tax_year);
Decimal City_2nd_Pen(const Date& d, int64_t tax_year);
enum class CitySchoolRate { kInterest, kPenalty, kFurtherCharge };  // selectors "I", "P", other
Decimal City_Sch_Pen(const Date& d, int64_t tax_year, CitySchoolRate which);
CitySchoolRate CitySchoolRateOf(std::string_view selector);

Decimal Town_Sch_Int(const Date& d, int64_t tax_year);
Decimal HDC1_Sch_Int(const Date& d, int64_t tax_year);
Decimal YatesCoInt(const Date& d, int64_t tax_year);

}  // namespace pavlon::calc_detail
