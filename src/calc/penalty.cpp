#include "calc/penalty.h"

#include "calc/bill_rules.h"
#include "calc/desc_code_rules.h"
#include "calc/rate_rules.h"
#include "calc/rule_support.h"

namespace pavlon {

namespace {

using namespace calc_detail;

// Municipalities that keep the stepped town-and-county schedule, by the first
// four characters of their district code.
// clang-format off
constexpr std::string_view kFirstClassMunicipalities[] = {
    "1409", "1416", "1420", "1422", "1424", "1430", "1432", "1442",
    "1444", "1446", "1448", "1452", "1460", "1464", "1468", "1470",
};
// clang-format on

bool IsFirstClass(std::string_view swis) {
  const std::string_view municipality = swis.substr(0, 4);
  for (std::string_view listed : kFirstClassMunicipalities) {
    if (municipality == listed) return true;
  }
  return false;
}

// Town and county tax, other municipalities: nothing through March 15 (or the
// Monday after), 7.5 % from then through November, nothing in December.
// clang-format off
constexpr RateRow kTownCountyRows[] = {
    {{On(316, kMar15, kSunday)}, 0_dec},
    {{Range(316, 317, kMar15, kSaturday)}, 0_dec},
    {{Range(316, 1199)}, 0.075_dec},
};
// clang-format on

// Town and county tax, first-class municipalities: 1.5 % more at each of
// February 15, March 1, March 15, March 31 and April 15.
// clang-format off
constexpr RateRow kFirstClassTownCountyRows[] = {
    {{Below(216)}, 0_dec},
    {{Range(216, 217, kFeb15, kSunday)}, 0_dec},
    {{Range(215, 216, kFeb15, kMonday)}, 0_dec},
    {{Below(219, kFeb15, kSaturday)}, 0_dec},
    {{Range(216, 299)}, 0.015_dec},
    {{Below(303, kMar1, kSunday)}, 0.015_dec},
    {{Below(302, kMar1, kMonday)}, 0.015_dec},
    {{Range(301, 315)}, 0.03_dec},
    {{On(316, kMar15, kSunday)}, 0.03_dec},
    {{Range(316, 317, kMar15, kSaturday)}, 0.03_dec},
    {{Range(316, 399)}, 0.045_dec},
    {{On(401, kMar31, kSunday)}, 0.045_dec},
    {{Range(401, 402, kMar31, kSaturday)}, 0.045_dec},
    {{Range(401, 415)}, 0.06_dec},
    {{On(416, kApr15, kSunday)}, 0.06_dec},
    {{Range(416, 417, kApr15, kSaturday)}, 0.06_dec},
    {{Range(416, 1199)}, 0.075_dec},
};
// clang-format on

constexpr Decimal kPriorYearTownCountyRate = 0.075_dec;

Decimal TownCountyRate(const Date& d, std::string_view swis) {
  const std::span<const RateRow> rows = IsFirstClass(swis) ? std::span<const RateRow>(kFirstClassTownCountyRows)
                                                           : std::span<const RateRow>(kTownCountyRows);
  return FirstMatchingRate(rows, d.MMDD(), d.Year());
}

// Paid in the tax year: the rate of the code's rule.
Decimal CurrentYearRate(CurrentYearPenalty rule, const BillTerms& bill, const Date& d) {
  const int64_t ty = bill.taxYear;
  switch (rule) {
    case CurrentYearPenalty::kNone: return Decimal();
    case CurrentYearPenalty::kTownCounty: return TownCountyRate(d, bill.district);
    case CurrentYearPenalty::kCityFirstHalf: return City_1st_Pen(d, ty);
    case CurrentYearPenalty::kCitySecondHalf: return City_2nd_Pen(d, ty);
    case CurrentYearPenalty::kCitySchool: return City_Sch_Pen(d, ty, CitySchoolRate::kPenalty);
    case CurrentYearPenalty::kTownSchool: return Town_Sch_Pen(d, ty);
    case CurrentYearPenalty::kYatesSchool: return YatesSchPen(d, ty, bill.schoolCode);
    case CurrentYearPenalty::kGeneseeSchool: return GeneseeSchPen(d, ty);
    case CurrentYearPenalty::kNiagaraSchool: return NiagaraSchPen(d, ty);
    case CurrentYearPenalty::kHdc1School: return HDC1SchPen(d, ty);
    case CurrentYearPenalty::kYatesVillage: return YatesVillage(d, ty);
    case CurrentYearPenalty::kErieVillage: return ErieVillage(d);
    case CurrentYearPenalty::kMonroeVillage: return MonrowVillage(d, ty, bill.district, bill.augustDue);
    case CurrentYearPenalty::kYatesCounty: return YatesCoPen(d, ty);
  }
  return Decimal();
}

// Paid in a year after the tax year: only some rules still charge a penalty.
Decimal PriorYearRate(PriorYearPenalty rule, const BillTerms& bill, const Date& d) {
  const int64_t ty = bill.taxYear;
  switch (rule) {
    case PriorYearPenalty::kNone: return Decimal();
    case PriorYearPenalty::kTownCountyFlat: return kPriorYearTownCountyRate;
    case PriorYearPenalty::kCityFirstHalf: return City_1st_Pen(d, ty);
    case PriorYearPenalty::kCitySecondHalf: return City_2nd_Pen(d, ty);
    case PriorYearPenalty::kCitySchool: return City_Sch_Pen(d, ty, CitySchoolRate::kPenalty);
    case PriorYearPenalty::kYatesCounty: return YatesCoPen(d, ty);
  }
  return Decimal();
}

}  // namespace

namespace calc_detail {

Decimal Penalty(const BillTerms& bill, const DescCodeRules& rules, const Date& payDate, const Date& cutoff) {
  if (payDate.IsEmpty()) return Decimal();
  const Date calcDate = CalculationDate(payDate, cutoff, bill.taxYear);
  Decimal rate;
  bool citySchool = false;
  if (bill.taxYear == calcDate.Year()) {
    rate = CurrentYearRate(rules.currentYearPenalty, bill, calcDate);
    citySchool = rules.currentYearPenalty == CurrentYearPenalty::kCitySchool;
  } else if (bill.taxYear < calcDate.Year()) {
    rate = PriorYearRate(rules.priorYearPenalty, bill, calcDate);
    citySchool = rules.priorYearPenalty == PriorYearPenalty::kCitySchool;
  }
  if (rate.IsZero()) return Decimal();
  Decimal base = bill.amount - bill.credit;
  if (citySchool) {
    // The city school penalty is charged on the tax with its interest and
    // further charge as of the calculation date.
    const Decimal interest = CitySchoolInterest(base, calcDate, bill.taxYear);
    base += interest + CitySchoolFurtherCharge(base, interest, calcDate, bill.taxYear);
  }
  return (rate * base).RoundHalfUp(2);
}

}  // namespace calc_detail

Decimal CalcPen(Decimal nAmount, Decimal nCredit, const Date& dPayDate, std::string_view cSwis, std::string_view cTaxYr,
                std::string_view cDescCode, std::string_view cSchoolCode, Decimal nFees, const Date& dCutoff,
                std::string_view cAugustDue) {
  if (dPayDate.IsEmpty()) return Decimal();
  const BillTerms bill{.amount = nAmount,
                       .credit = nCredit,
                       .fees = nFees,
                       .district = cSwis,
                       .taxYear = TaxYearOf(cTaxYr),
                       .descCode = cDescCode,
                       .schoolCode = cSchoolCode,
                       .augustDue = cAugustDue == "Y"};
  return PenaltyOn(bill, dPayDate, dCutoff);
}

std::string_view IfFirstClass(std::string_view cSwis) { return IsFirstClass(cSwis) ? "Y" : "N"; }

}  // namespace pavlon
