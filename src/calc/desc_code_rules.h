#pragma once

// Which rule each description code takes: one row a code, read across as
// "code, calendar, penalty when paid in the tax year, penalty when paid in a
// later year, interest". The rules themselves are the rate and date tables
// next to their functions. A code matches only exactly ("C1 " is no "C1");
// a code without a row takes no rule at all. Internal to src/calc.

#include <string_view>

namespace pavlon::calc_detail {

// The end of the penalty period (GetCurrPenDate).
enum class CalendarRule {
  kNone,                  // no date
  kMonthEnd,              // each month's end, moved past a weekend
  kJulyFirst,             // July 1 of the tax year, then month ends
  kAugustFirst,           // July 1, or August 1 with the August flag, then month ends
  kSchoolS1,              // October and November, fixed deadlines in some years for two districts
  kSchoolS2S5,            // October 15, October 31, November 15 of the tax year
  kSchoolS3,              // October 15, November 15 of the tax year
  kOctToDec,              // October 15 to December 31 of the tax year, nothing outside it
  kOctToDecThenMonthEnd,  // the same, and month ends outside the tax year
  kMonthlySchedule,       // the town-and-county list of monthly deadlines
};

// The penalty rate when paid in the tax year.
enum class CurrentYearPenalty {
  kNone,
  kTownCounty,  // the stepped schedule of first-class municipalities, else 7.5 % from March 16
  kCityFirstHalf,
  kCitySecondHalf,
  kCitySchool,  // charged on the tax plus its interest and further charge
  kTownSchool,
  kYatesSchool,
  kGeneseeSchool,
  kNiagaraSchool,
  kHdc1School,
  kYatesVillage,
  kErieVillage,
  kMonroeVillage,
  kYatesCounty,
};

// The penalty rate when paid in a year after the tax year.
enum class PriorYearPenalty {
  kNone,
  kTownCountyFlat,  // 7.5 %
  kCityFirstHalf,
  kCitySecondHalf,
  kCitySchool,  // charged on the tax plus its interest and further charge
  kYatesCounty,
};

enum class InterestRule {
  kNone,
  kTownCounty,  // 1.5 % a month on the tax plus its penalty
  kCitySchool,
  kTownSchool,
  kHdc1School,
  kYatesCounty,  // 1 % a month on the tax plus its penalty
};

struct DescCodeRules {
  std::string_view code;
  CalendarRule calendar;
  CurrentYearPenalty currentYearPenalty;
  PriorYearPenalty priorYearPenalty;
  InterestRule interest;
};

namespace desc_code_table {

using Cal = CalendarRule;
using Now = CurrentYearPenalty;
using Later = PriorYearPenalty;
using Int = InterestRule;

// clang-format off
inline constexpr DescCodeRules kRows[] = {
    // code  calendar                     penalty in the tax year  penalty in a later year  interest
    {"CO",   Cal::kMonthlySchedule,       Now::kTownCounty,        Later::kTownCountyFlat,  Int::kTownCounty},
    {"T1",   Cal::kMonthlySchedule,       Now::kTownCounty,        Later::kNone,            Int::kTownCounty},
    {"T2",   Cal::kMonthlySchedule,       Now::kTownCounty,        Later::kNone,            Int::kTownCounty},
    {"C1",   Cal::kMonthEnd,              Now::kCityFirstHalf,     Later::kCityFirstHalf,   Int::kNone},
    {"C2",   Cal::kMonthEnd,              Now::kCitySecondHalf,    Later::kCitySecondHalf,  Int::kNone},
    {"C3",   Cal::kOctToDecThenMonthEnd,  Now::kCitySchool,        Later::kCitySchool,      Int::kCitySchool},
    {"SH",   Cal::kOctToDec,              Now::kTownSchool,        Later::kNone,            Int::kTownSchool},
    {"S1",   Cal::kSchoolS1,              Now::kYatesSchool,       Later::kNone,            Int::kNone},
    {"S2",   Cal::kSchoolS2S5,            Now::kGeneseeSchool,     Later::kNone,            Int::kNone},
    {"S3",   Cal::kSchoolS3,              Now::kNiagaraSchool,     Later::kNone,            Int::kNone},
    {"S4",   Cal::kOctToDec,              Now::kHdc1School,        Later::kNone,            Int::kHdc1School},
    {"S5",   Cal::kSchoolS2S5,            Now::kTownSchool,        Later::kNone,            Int::kNone},
    {"V1",   Cal::kJulyFirst,             Now::kYatesVillage,      Later::kNone,            Int::kNone},
    {"V2",   Cal::kJulyFirst,             Now::kErieVillage,       Later::kNone,            Int::kNone},
    {"V3",   Cal::kAugustFirst,           Now::kMonroeVillage,     Later::kNone,            Int::kNone},
    {"Y1",   Cal::kMonthEnd,              Now::kYatesCounty,       Later::kYatesCounty,     Int::kYatesCounty},
    {"Y2",   Cal::kMonthEnd,              Now::kYatesCounty,       Later::kYatesCounty,     Int::kYatesCounty},
    {"N1",   Cal::kMonthEnd,              Now::kYatesCounty,       Later::kNone,            Int::kYatesCounty},
    {"FE",   Cal::kMonthEnd,              Now::kNone,              Later::kNone,            Int::kNone},
};
// clang-format on

inline constexpr DescCodeRules kNoRules{{}, Cal::kNone, Now::kNone, Later::kNone, Int::kNone};

}  // namespace desc_code_table

constexpr bool EveryCodeHasTwoCharacters() {
  for (const DescCodeRules& row : desc_code_table::kRows) {
    if (row.code.size() != 2) return false;
  }
  return true;
}
static_assert(EveryCodeHasTwoCharacters(), "RulesOf compares two characters");

// The row of a description code; a row of no rules for a code not listed.
// The recalculation looks a code up for every bill: two characters are
// compared a row, not whole texts.
[[nodiscard]] constexpr const DescCodeRules& RulesOf(std::string_view code) {
  if (code.size() != 2) return desc_code_table::kNoRules;
  for (const DescCodeRules& row : desc_code_table::kRows) {
    if (row.code[0] == code[0] && row.code[1] == code[1]) return row;
  }
  return desc_code_table::kNoRules;
}

}  // namespace pavlon::calc_detail
