// Bills per second of the amount-due recalculation's rule calls: for each
// bill, as of January 3, February 3 and March 3 of its tax year, one CalcPen,
// one CalcInt and one GetCurrPenDate (nine calls a bill).
#include <benchmark/benchmark.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "calc/rules.h"
#include "cli/calc_command.h"

namespace pavlon {
namespace {

// One synthetic bill's inputs to the three rules; the amounts are Decimals and everything else is
// text, passed to the rules exactly as it is stored.
struct Bill {
  Decimal billAmount;
  Decimal credit;
  std::string swis;
  std::string taxYear;
  std::string code;
  std::string schoolCode;
};

// A mix of every description code, weighted towards the town and county
// bills that most rolls are made of.
std::vector<Bill> MakeBills(size_t count) {
  // Repeated entries set the weighting: with 22 entries drawn evenly, "CO" comes up 3 times in 22
  // and "T1" 2 times in 22, while every other code comes up 1 time in 22.
  const char* codes[] = {"CO", "CO", "CO", "T1", "T1", "T2", "C1", "C2", "C3", "SH", "S1",
                         "S2", "S3", "S4", "S5", "V1", "V2", "V3", "Y1", "Y2", "N1", "FE"};
  const char* districts[] = {"142001", "146401", "010101", "264001", "573089"};
  const char* schools[] = {"573001", "573401", "570101", "123456"};
  const char* taxYears[] = {"2023", "2024", "2025", "2026"};
  // A fixed seed means every run draws the same bills, so timings from different runs measure the
  // same work.
  std::mt19937 random(20240103);
  std::vector<Bill> bills;
  bills.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    // The bill is between 1000 and 900000 cents inclusive, that is, 10.00 to 9000.00.
    const int64_t cents = std::uniform_int_distribution<int64_t>(1000, 900000)(random);
    // About one bill in four gets a credit of a tenth of its amount, truncated by integer
    // division; for example, 123456 cents gives 12345.
    const int64_t credit = random() % 4 == 0 ? cents / 10 : 0;
    // Each modulus must equal the length of the array it indexes (5, 4, 22, 4); a longer array
    // with an unchanged divisor would never draw its new entries.
    bills.push_back({Decimal::FromCents(cents), Decimal::FromCents(credit), districts[random() % 5],
                     taxYears[random() % 4], codes[random() % 22], schools[random() % 4]});
  }
  return bills;
}

void BM_RecalculateBills(benchmark::State& state) {
  // The bills are built before the timed loop, so generating them costs nothing in the
  // measurement.
  const std::vector<Bill> bills = MakeBills(4096);
  size_t next = 0;
  for (auto _ : state) {
    const Bill& bill = bills[next];
    // Steps through the 4096 bills in order and wraps back to the first after the last.
    next = (next + 1) % bills.size();
    const int year = int(LegacyNumber(bill.taxYear));
    // The rules get the amount net of credit and the credit itself, as separate arguments.
    const Decimal amount = bill.billAmount - bill.credit;
    for (int month = 1; month <= 3; ++month) {
      const Date asOf = Date::FromYmd(year, month, 3);
      Decimal penalty = CalcPen(amount, bill.credit, asOf, bill.swis, bill.taxYear, bill.code, bill.schoolCode,
                                Decimal(), Date(), "N");
      Decimal interest = CalcInt(amount, bill.credit, asOf, bill.swis, bill.taxYear, bill.code, Date(), Decimal());
      Date due = GetCurrPenDate(asOf, bill.taxYear, bill.code, bill.schoolCode, "N", "N");
      // Keeps the compiler from dropping the rule calls whose results would otherwise go unused.
      benchmark::DoNotOptimize(penalty);
      benchmark::DoNotOptimize(interest);
      benchmark::DoNotOptimize(due);
    }
  }
  // One item per iteration means one bill, that is, nine rule calls.
  state.SetItemsProcessed(state.iterations());
  state.SetLabel("items = bills");
}
BENCHMARK(BM_RecalculateBills);

// Lines per second through `pavlon-cli calc`, from a string stream.
void BM_CalcCommandLines(benchmark::State& state) {
  const std::vector<Bill> bills = MakeBills(1000);
  std::string input;
  for (size_t i = 0; i < 100'000; ++i) {
    const Bill& b = bills[i % bills.size()];
    // Produces "01/03/", "02/03/" or "03/03/" followed by the tax year, cycling with the line
    // number.
    const std::string date = "0" + std::to_string(1 + i % 3) + "/03/" + b.taxYear;
    const std::string amount = (b.billAmount - b.credit).ToFixed(2);
    const std::string credit = b.credit.ToFixed(2);
    switch (i % 3) {
      case 0:
        input += "CalcPen\t" + amount + "\t" + credit + "\t" + date + "\t" + b.swis + "\t" + b.taxYear + "\t" + b.code +
                 "\t" + b.schoolCode + "\t0\t\tN\n";
        break;
      case 1:
        input += "CalcInt\t" + amount + "\t" + credit + "\t" + date + "\t" + b.swis + "\t" + b.taxYear + "\t" + b.code +
                 "\t\t0.00\n";
        break;
      default: input += "GetCurrPenDate\t" + date + "\t" + b.taxYear + "\t" + b.code + "\t" + b.schoolCode + "\tN\tN\n";
    }
  }
  for (auto _ : state) {
    std::istringstream in(input);
    std::ostringstream out;
    benchmark::DoNotOptimize(RunCalcCommand(in, out));
  }
  state.SetItemsProcessed(state.iterations() * 100'000);
  state.SetLabel("items = lines");
}
BENCHMARK(BM_CalcCommandLines)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pavlon

BENCHMARK_MAIN();
