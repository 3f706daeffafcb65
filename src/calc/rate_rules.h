#pragma once

// The rate rules on an already parsed date and tax year, as the penalty and
// interest calculations call them. The public text forms in
// jurisdiction_rules.h, city_rules.h and interest.h read their text and call
// these. Internal to src/calc. An empty date gives 0 everywhere.

#include <cstdint>
#include <string_view>

#include "calc/bill_rules.h"
#include "calc/date.h"
#include "calc/decimal.h"

namespace pavlon::calc_detail {

[[nodiscard]] Decimal YatesCoPen(const Date& d, int64_t tax_year);
[[nodiscard]] Decimal Town_Sch_Pen(const Date& d, int64_t tax_year);
[[nodiscard]] Decimal HDC1SchPen(const Date& d, int64_t tax_year);
[[nodiscard]] Decimal NiagaraSchPen(const Date& d, int64_t tax_year);
[[nodiscard]] Decimal GeneseeSchPen(const Date& d, int64_t tax_year);
[[nodiscard]] Decimal YatesSchPen(const Date& d, int64_t tax_year, std::string_view school_code);
[[nodiscard]] Decimal YatesVillage(const Date& d, int64_t tax_year);
[[nodiscard]] Decimal ErieVillage(const Date& d);
[[nodiscard]] Decimal MonrowVillage(const Date& d, int64_t tax_year, std::string_view swis, bool august_due);

[[nodiscard]] Decimal City_1st_Pen(const Date& d, int64_t tax_year);
[[nodiscard]] Decimal City_2nd_Pen(const Date& d, int64_t tax_year);
enum class CitySchoolRate { kInterest, kPenalty, kFurtherCharge };  // selectors "I", "P", other
[[nodiscard]] Decimal City_Sch_Pen(const Date& d, int64_t tax_year, CitySchoolRate which);
[[nodiscard]] CitySchoolRate CitySchoolRateOf(std::string_view selector);

[[nodiscard]] Decimal Town_Sch_Int(const Date& d, int64_t tax_year);
[[nodiscard]] Decimal HDC1_Sch_Int(const Date& d, int64_t tax_year);
[[nodiscard]] Decimal YatesCoInt(const Date& d, int64_t tax_year);

// C3's interest on `base` and its further charge on base plus that interest,
// as of the calculation date d; the penalty is charged on all three.
[[nodiscard]] Decimal CitySchoolInterest(Decimal base, const Date& d, int64_t tax_year);
[[nodiscard]] Decimal CitySchoolFurtherCharge(Decimal base, Decimal interest, const Date& d, int64_t tax_year);

// PenaltyOn, InterestOn and PenaltyPeriodEnd with the code's row already looked up.
struct DescCodeRules;
[[nodiscard]] Decimal Penalty(const BillTerms& bill, const DescCodeRules& rules, const Date& pay_date,
                              const Date& cutoff);
[[nodiscard]] Decimal Interest(const BillTerms& bill, const DescCodeRules& rules, const Date& pay_date,
                               const Date& cutoff);
[[nodiscard]] Date PeriodEnd(const BillTerms& bill, const DescCodeRules& rules, const Date& pay_date);

}  // namespace pavlon::calc_detail
