#include "calc/penalty.h"

#include "calc/interest.h"
#include "calc/rate_rules.h"
#include "calc/rule_support.h"

namespace pavlon {

namespace {

using namespace calc_detail;

// Municipalities that keep the stepped town-and-county schedule, by the first
// four characters of their district code.
constexpr std::string_view kFirstClassMunicipalities[] = {
    "1409", "1416", "1420", "1422", "1424", "1430", "1432", "1442",
    "1444", "1446", "1448", "1452", "1460", "1464", "1468", "1470",
};

bool IsFirstClass(std::string_view swis) {
  const std::string_view municipality = swis.substr(0, 4);
  for (std::string_view listed : kFirstClassMunicipalities) {
    if (municipality == listed) return true;
  }
  return false;
}

// Town and county tax, other municipalities: nothing through March 15 (or the
// Monday after), 7.5 % from then through November, nothing in December.
constexpr RateRow kTownCountyRows[] = {
    {{On(316, kMar15, kSunday)}, 0_dec},
    {{Range(316, 317, kMar15, kSaturday)}, 0_dec},
    {{Range(316, 1199)}, 0.075_dec},
};

// Town and county tax, first-class municipalities: 1.5 % more at each of
// February 15, March 1, March 15, March 31 and April 15.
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

constexpr Decimal kPriorYearTownCountyRate = 0.075_dec;

Decimal TownCountyRate(const Date& d, std::string_view swis) {
  const std::span<const RateRow> rows = IsFirstClass(swis)
                                            ? std::span<const RateRow>(kFirstClassTownCountyRows)
                                            : std::span<const RateRow>(kTownCountyRows);
  return FirstMatchingRate(rows, d.MMDD(), d.Year());
}

struct PenaltyArgs {
  std::string_view code;
  const Date& calc_date;
  int64_t tax_year;
  std::string_view swis;
  std::string_view school_code;
  bool august_due;
};

// Paid in the tax year: the rate of the code's rule.
Decimal CurrentYearRate(const PenaltyArgs& a) {
  const Date& d = a.calc_date;
  const int64_t ty = a.tax_year;
  const std::string_view code = a.code;
  if (IsOneOf(code, {"CO", "T1", "T2"})) return TownCountyRate(d, a.swis);
  if (code == "C1") return City_1st_Pen(d, ty);
  if (code == "C2") return City_2nd_Pen(d, ty);
  if (code == "C3") return City_Sch_Pen(d, ty, CitySchoolRate::kPenalty);
  if (IsOneOf(code, {"SH", "S5"})) return Town_Sch_Pen(d, ty);
  if (code == "S1") return YatesSchPen(d, ty, a.school_code);
  if (code == "S2") return GeneseeSchPen(d, ty);
  if (code == "S3") return NiagaraSchPen(d, ty);
  if (code == "S4") return HDC1SchPen(d, ty);
  if (code == "V1") return YatesVillage(d, ty);
  if (code == "V2") return ErieVillage(d);
  if (code == "V3") return MonrowVillage(d, ty, a.swis, a.august_due);
  if (IsOneOf(code, {"Y1", "Y2", "N1"})) return YatesCoPen(d, ty);
  return Decimal();
}

// Paid in a year after the tax year: only these codes still owe a penalty.
Decimal PriorYearRate(const PenaltyArgs& a) {
  const Date& d = a.calc_date;
  const int64_t ty = a.tax_year;
  const std::string_view code = a.code;
  if (code == "CO") return kPriorYearTownCountyRate;
  if (IsOneOf(code, {"Y1", "Y2"})) return YatesCoPen(d, ty);
  if (code == "C1") return City_1st_Pen(d, ty);
  if (code == "C2") return City_2nd_Pen(d, ty);
  if (code == "C3") return City_Sch_Pen(d, ty, CitySchoolRate::kPenalty);
  return Decimal();
}

}  // namespace

Decimal CalcPen(Decimal nAmount, Decimal nCredit, const Date& dPayDate, std::string_view cSwis,
                std::string_view cTaxYr, std::string_view cDescCode, std::string_view cSchoolCode,
                Decimal /*nFees*/, const Date& dCutoff, std::string_view cAugustDue) {
  if (dPayDate.IsEmpty()) return Decimal();
  const int64_t tax_year = TaxYearOf(cTaxYr);
  const Date calc_date = CalculationDate(dPayDate, dCutoff, tax_year);
  const PenaltyArgs args{cDescCode, calc_date, tax_year, cSwis, cSchoolCode, cAugustDue == "Y"};
  Decimal rate;
  if (tax_year == calc_date.Year()) {
    rate = CurrentYearRate(args);
  } else if (tax_year < calc_date.Year()) {
    rate = PriorYearRate(args);
  }
  if (rate.IsZero()) return Decimal();
  Decimal base = nAmount - nCredit;
  if (cDescCode == "C3") {
    // The city school penalty is charged on the tax with its interest and
    // further charge as of the calculation date.
    base += CalcInt(nAmount, nCredit, calc_date, cSwis, cTaxYr, cDescCode, dCutoff) +
            CalcInt5(nAmount, nCredit, calc_date, cSwis, cTaxYr, cDescCode, Decimal(), dCutoff);
  }
  return (rate * base).RoundHalfUp(2);
}

std::string_view IfFirstClass(std::string_view cSwis) { return IsFirstClass(cSwis) ? "Y" : "N"; }

}  // namespace pavlon
