#include "calc/penalty_calendar.h"

#include <algorithm>

#include "calc/bill_rules.h"
#include "calc/desc_code_rules.h"
#include "calc/rate_rules.h"
#include "calc/rule_support.h"

namespace pavlon {

namespace {

using namespace calc_detail;

inline constexpr MonthDay kMay31{5, 31}, kJun1{6, 1};

// The as-of date D with the values every calendar rule derives from it.
struct AsOf {
  explicit AsOf(const Date& d)
      : date(d),
        year(d.Year()),
        mmdd(d.MMDD()),
        daysInMonth(d.DaysInMonth()),
        nextFirst(d.AddDays(daysInMonth - d.Day() + 1)) {}

  Date date;
  int64_t year;     // Y(D)
  int mmdd;         // nMMDD(D)
  int daysInMonth;  // L
  Date nextFirst;   // F, the first of the next month (empty after 12/9999)
};

// The last day of D's month, or the Monday after it when it falls on a weekend.
Date MonthEnd(const AsOf& d) {
  const int weekday = d.nextFirst.Weekday();
  if (weekday == kSunday) return d.nextFirst.AddDays(1);  // month ended on a Saturday
  if (weekday == kMonday) return d.nextFirst;             // month ended on a Sunday
  return DateIn(d.year, {d.date.Month(), d.daysInMonth});
}

// January 31 of the tax year, moved to the Monday when it is a weekend day.
Date JanuaryEnd(int64_t taxYear) {
  const Date jan31 = DateIn(taxYear, {1, 31});
  if (jan31.Weekday() == kSunday) return jan31.AddDays(1);
  if (jan31.Weekday() == kSaturday) return jan31.AddDays(2);
  return jan31;
}

// C1, C2, FE, N1, Y1, Y2: due at each month's end.
Date MonthEndWithGrace(const AsOf& d, int64_t taxYear) {
  if (d.year < taxYear) return JanuaryEnd(taxYear);
  // On a grace day the period is the previous month's, whose end moved to the
  // Monday this day falls in: the 1st when the 1st is a Monday, else the 2nd.
  if (IsMonthStartGraceDay(d.date)) {
    const bool mondayTheFirst = d.date.Day() == 1 && d.date.Weekday() == kMonday;
    return DateIn(d.year, {d.date.Month(), mondayTheFirst ? 1 : 2});
  }
  return MonthEnd(d);
}

// V1, V2: due July 1 of the tax year (the Monday after when a weekend day).
Date JulyFirstDue(const AsOf& d, int64_t taxYear) {
  const Date jul3 = DateIn(taxYear, kJul3);
  const Date jul2 = DateIn(taxYear, kJul2);
  const Date jul1 = DateIn(taxYear, kJul1);
  if (d.date <= jul3 && jul3.Weekday() == kMonday) return jul3;
  if (d.date <= jul2 && jul2.Weekday() == kMonday) return jul2;
  if (d.date <= jul1) return jul1;
  return MonthEnd(d);
}

// V3: rows in D's own year; the first three need the August flag.
struct AugustRow {
  bool needsAugustFlag;
  DateRow row;
};

// clang-format off
constexpr AugustRow kAugustFirstRows[] = {
    {true, {{UpTo(803, kAug1, kSaturday)}, {8, 3}}},
    {true, {{UpTo(802, kAug1, kSunday)}, {8, 2}}},
    {true, {{UpTo(801)}, {8, 1}}},
    {false, {{UpTo(705, kJul3, kMonday)}, {7, 5}}},
    {false, {{UpTo(702, kJul2, kMonday)}, {7, 2}}},
    {false, {{UpTo(701)}, {7, 1}}},
};
// clang-format on

Date AugustFirstDue(const AsOf& d, bool augustDue) {
  for (const AugustRow& r : kAugustFirstRows) {
    if (r.needsAugustFlag && !augustDue) continue;
    const Date end = FirstMatchingDate({&r.row, 1}, d.mmdd, d.year, d.year);
    if (!end.IsEmpty()) return end;
  }
  return MonthEnd(d);
}

// S1: two districts had fixed deadlines in three years.
struct DistrictDeadlines {
  std::string_view district;
  int year;
  int firstBelow;
  MonthDay firstEnd;
  int secondBelow;
  MonthDay secondEnd;
};

constexpr std::string_view kYatesDistrict1 = "573001";
constexpr std::string_view kYatesDistrict2 = "573401";

// clang-format off
constexpr DistrictDeadlines kDistrictDeadlines[] = {
    {kYatesDistrict1, 1999, 1007, {10, 6}, 1106, {11, 5}},
    {kYatesDistrict1, 2000, 1005, {10, 4}, 1104, {11, 3}},
    {kYatesDistrict1, 2003, 1003, {10, 2}, 1104, {11, 3}},
    {kYatesDistrict2, 1999, 1002, {10, 1}, 1106, {11, 5}},
    {kYatesDistrict2, 2000, 1002, {10, 1}, 1104, {11, 3}},
    {kYatesDistrict2, 2003, 1004, {10, 3}, 1104, {11, 3}},
};
// clang-format on

// clang-format off
constexpr DateRow kSchoolS1Rows[] = {
    {{Below(1001)}, {9, 30}},
    {{Below(1003, kOct1, kSunday)}, {10, 2}},
    {{Below(1002, kOct1, kMonday)}, {10, 1}},
    {{Below(1103, kNov1, kSunday)}, {11, 2}},
    {{Below(1102, kNov1, kMonday)}, {11, 1}},
    {{Range(1001, 1099)}, {10, 31}},
    {{Below(1203, kDec1, kSunday)}, {12, 2}},
    {{Below(1202, kDec1, kMonday)}, {12, 1}},
    {{Below(1200)}, {11, 30}},
};
// clang-format on

Date SchoolS1Due(const AsOf& d, int64_t taxYear, std::string_view schoolCode) {
  for (const DistrictDeadlines& fixed : kDistrictDeadlines) {
    if (!schoolCode.starts_with(fixed.district) || d.year != fixed.year) continue;
    if (d.mmdd < fixed.firstBelow) return DateIn(fixed.year, fixed.firstEnd);
    if (d.mmdd < fixed.secondBelow) return DateIn(fixed.year, fixed.secondEnd);
  }
  if (d.year != taxYear || schoolCode.starts_with(kYatesDistrict2) || schoolCode.starts_with(kYatesDistrict1)) {
    return Date();
  }
  return FirstMatchingDate(kSchoolS1Rows, d.mmdd, taxYear, d.year);
}

// clang-format off
constexpr DateRow kSchoolS2S5Rows[] = {
    {{Below(1017, kOct15, kSunday)}, {10, 16}},
    {{Below(1018, kOct15, kSaturday)}, {10, 17}},
    {{Below(1016)}, {10, 15}},
    {{Below(1102, kNov1, kMonday)}, {11, 1}},
    {{Below(1103, kOct31, kSaturday)}, {11, 2}},
    {{Range(1016, 1099)}, {10, 31}},
    {{Below(1118, kNov15, kSaturday)}, {11, 17}},
    {{Below(1117, kNov15, kSunday)}, {11, 16}},
    {{Range(1017, 1115)}, {11, 15}},
};
// clang-format on

// S3 has the October 15 and November 15 rows of S2/S5, without October 31.
// clang-format off
constexpr DateRow kSchoolS3Rows[] = {
    kSchoolS2S5Rows[0], kSchoolS2S5Rows[1], kSchoolS2S5Rows[2],
    kSchoolS2S5Rows[6], kSchoolS2S5Rows[7], kSchoolS2S5Rows[8],
};
// clang-format on

// clang-format off
constexpr DateRow kOctoberToDecemberRows[] = {
    {{Below(1017, kOct15, kSunday)}, {10, 16}},
    {{Below(1018, kOct15, kSaturday)}, {10, 17}},
    {{Below(1016)}, {10, 15}},
    {{Below(1102, kOct31, kSunday)}, {11, 1}},
    {{Below(1103, kOct31, kSaturday)}, {11, 2}},
    {{Below(1101)}, {10, 31}},
    {{Below(1202, kNov30, kSunday)}, {12, 1}},
    {{Below(1203, kNov30, kSaturday)}, {12, 2}},
    {{Below(1200)}, {11, 30}},
    {{Always()}, {12, 31}},
};
// clang-format on

// Rows that apply only within the tax year.
Date TaxYearRows(const AsOf& d, int64_t taxYear, std::span<const DateRow> rows) {
  if (d.year != taxYear) return Date();
  return FirstMatchingDate(rows, d.mmdd, taxYear, d.year);
}

// C3, SH, S4: C3 falls back to the month's end outside the tax year.
Date OctoberToDecemberDue(const AsOf& d, int64_t taxYear, bool monthEndOutside) {
  if (d.year != taxYear) return monthEndOutside ? MonthEnd(d) : Date();
  return FirstMatchingDate(kOctoberToDecemberRows, d.mmdd, d.year, d.year);
}

// CO, T1, T2: a list of monthly deadlines, each moved off a weekend.
// Day 0 stands for the last day of February.
// clang-format off
constexpr MonthDay kMarchStartSchedule[] = {
    {3, 15}, {4, 30}, {5, 31}, {6, 30}, {7, 31}, {8, 31}, {9, 30}, {10, 31}, {11, 30},
};
// clang-format on
constexpr MonthDay kFebruaryStartSchedule[] = {
    {2, 15}, {2, 0},  {3, 15}, {3, 31}, {4, 15},  {4, 30},  {5, 31},
    {6, 30}, {7, 31}, {8, 31}, {9, 30}, {10, 31}, {11, 30},
};

// February 15 also moves for the holiday on the third Monday of February.
// clang-format off
constexpr DateRow kFebruary15Rows[] = {
    {{UpTo(216, kFeb15, kMonday)}, {2, 16}},
    {{UpTo(217, kFeb15, kSunday)}, {2, 17}},
    {{UpTo(218, kFeb16, kSunday)}, {2, 18}},
    {{UpTo(215)}, {2, 15}},
};
// clang-format on

// May 31 also moves for the holiday on the last Monday of May.
// clang-format off
constexpr DateRow kMay31Rows[] = {
    {{UpTo(602, kJun1, kSunday), UpTo(602, kJun1, kMonday)}, {6, 2}},
    {{UpTo(601, kMay31, kMonday)}, {6, 1}},
    {{UpTo(531)}, {5, 31}},
};
// clang-format on

// The end of the period of one nominal deadline when D lies in it, else empty.
Date DeadlineEnd(const AsOf& d, MonthDay nominal, bool februaryStart) {
  if (februaryStart && nominal.month == 2 && nominal.day == 15) {
    return FirstMatchingDate(kFebruary15Rows, d.mmdd, d.year, d.year);
  }
  if (nominal.month == kMay31.month && nominal.day == kMay31.day) {
    return FirstMatchingDate(kMay31Rows, d.mmdd, d.year, d.year);
  }
  const Date deadline = DateIn(d.year, nominal);
  const int weekday = deadline.Weekday();
  if (weekday == kSaturday && d.date <= deadline.AddDays(2)) return deadline.AddDays(2);
  if (weekday == kSunday && d.date <= deadline.AddDays(1)) return deadline.AddDays(1);
  if (d.date <= deadline) return deadline;
  return Date();
}

Date ScheduleDue(const AsOf& d, std::span<const MonthDay> schedule, bool februaryStart) {
  for (MonthDay nominal : schedule) {
    const Date end = DeadlineEnd(d, nominal, februaryStart);
    if (!end.IsEmpty()) return end;
  }
  return Date();  // December: after the last deadline
}

// Before the tax year: February 15 of the tax year, moved like above.
Date FebruaryFifteenthOfTaxYear(int64_t taxYear) {
  const Date feb15 = DateIn(taxYear, kFeb15);
  if (feb15.Weekday() == kSunday) return feb15.AddDays(2);
  if (DateIn(taxYear, kFeb16).Weekday() == kSunday) return feb15.AddDays(3);
  return feb15;
}

Date MonthlyDue(const AsOf& d, int64_t taxYear, bool februaryStart) {
  if (d.year < taxYear) return FebruaryFifteenthOfTaxYear(taxYear);
  if (!februaryStart) return ScheduleDue(d, kMarchStartSchedule, false);
  return ScheduleDue(d, kFebruaryStartSchedule, true);
}

}  // namespace

namespace calc_detail {

Date PeriodEnd(const BillTerms& bill, const DescCodeRules& rules, const Date& payDate) {
  if (payDate.IsEmpty()) return Date();
  const AsOf d(payDate);
  const int64_t taxYear = bill.taxYear;
  switch (rules.calendar) {
    case CalendarRule::kNone: return Date();
    case CalendarRule::kMonthEnd: return MonthEndWithGrace(d, taxYear);
    case CalendarRule::kJulyFirst: return JulyFirstDue(d, taxYear);
    case CalendarRule::kAugustFirst: return AugustFirstDue(d, bill.augustDue);
    case CalendarRule::kSchoolS1: return SchoolS1Due(d, taxYear, bill.schoolCode);
    case CalendarRule::kSchoolS2S5: return TaxYearRows(d, taxYear, kSchoolS2S5Rows);
    case CalendarRule::kSchoolS3: return TaxYearRows(d, taxYear, kSchoolS3Rows);
    case CalendarRule::kOctToDec: return OctoberToDecemberDue(d, taxYear, false);
    case CalendarRule::kOctToDecThenMonthEnd: return OctoberToDecemberDue(d, taxYear, true);
    case CalendarRule::kMonthlySchedule: return MonthlyDue(d, taxYear, bill.februaryStartSchedule);
  }
  return Date();
}

}  // namespace calc_detail

Date GetCurrPenDate(const Date& dPayDate, std::string_view cTaxYr, std::string_view cDescCode,
                    std::string_view cSchoolCode, std::string_view cScheduleFlag, std::string_view cAugustDue) {
  if (dPayDate.IsEmpty()) return Date();
  const BillTerms bill{.taxYear = TaxYearOf(cTaxYr),
                       .descCode = cDescCode,
                       .schoolCode = cSchoolCode,
                       .augustDue = cAugustDue == "Y",
                       .februaryStartSchedule = cScheduleFlag != "N"};
  return PenaltyPeriodEnd(bill, dPayDate);
}

Date GetNextPenDate(const Date& dPayDate, std::string_view cTaxYr, std::string_view cDescCode,
                    std::string_view cSchoolCode) {
  const Date currentEnd = GetCurrPenDate(dPayDate, cTaxYr, cDescCode, cSchoolCode);
  return GetCurrPenDate(currentEnd.AddDays(1), cTaxYr, cDescCode, cSchoolCode);
}

Date GetTaxDueDate(const Date& /*dUnread*/, std::string_view cTaxYr, std::string_view cDescCode,
                   std::string_view cSchoolCode) {
  const int64_t taxYear = TaxYearOf(cTaxYr);
  const Date january1 = DateIn(taxYear, {1, 1});
  if (cDescCode.size() > 2) {
    const std::string_view embeddedCode = cDescCode.substr(std::min<size_t>(4, cDescCode.size()), 2);
    return GetCurrPenDate(january1, cTaxYr, embeddedCode, cSchoolCode, "N");
  }
  if (std::string_view("Y1Y2").find(cDescCode) != std::string_view::npos) {
    return GetCurrPenDate(DateIn(taxYear, {1, 3}), cTaxYr, cDescCode, cSchoolCode, "Y");
  }
  return GetCurrPenDate(january1, cTaxYr, cDescCode, cSchoolCode, "Y");
}

}  // namespace pavlon
