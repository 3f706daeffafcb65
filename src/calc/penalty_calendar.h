#pragma once

#include <string_view>

#include "calc/date.h"

namespace pavlon {

// The end of the penalty period that contains dPayDate for a bill of tax year
// cTaxYr and description code cDescCode, or the empty date when no rule
// applies (an unlisted code, a date outside every row, the wrong year).
//   cSchoolCode   read by code S1 only;
//   cScheduleFlag "N" selects the March-start schedule of CO, T1 and T2,
//                 anything else the February-start schedule;
//   cAugustDue    "Y" turns on the August 1 deadline of code V3.
[[nodiscard]] Date GetCurrPenDate(const Date& dPayDate, std::string_view cTaxYr, std::string_view cDescCode,
                                  std::string_view cSchoolCode = {}, std::string_view cScheduleFlag = {},
                                  std::string_view cAugustDue = {});

// The end of the period after the current one (both looked up without flags).
[[nodiscard]] Date GetNextPenDate(const Date& dPayDate, std::string_view cTaxYr, std::string_view cDescCode,
                                  std::string_view cSchoolCode = {});

// The first deadline of the tax year. The first argument is accepted and not
// read. A code longer than two characters is looked up by its characters 5-6.
[[nodiscard]] Date GetTaxDueDate(const Date& dUnread, std::string_view cTaxYr, std::string_view cDescCode,
                                 std::string_view cSchoolCode = {});

}  // namespace pavlon
