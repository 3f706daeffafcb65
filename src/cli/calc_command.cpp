/*
 * Runs a line calculator: each input line names one rule function and then gives its arguments
 * separated by tabs, and each output line holds the result or an "error:" message. kFunctions maps
 * a name to its parameter kinds, its required count, its result kind and a lambda that passes the
 * parsed Args on to the rule. LineEvaluator splits a line, finds the function, parses each
 * argument by kind into Args, runs the rule and formats the result. RunCalcCommand feeds the lines
 * through one evaluator and buffers the output, and its exit status is 1 when any line failed.
 */
#include "cli/calc_command.h"

#include <array>
#include <istream>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

#include "calc/rules.h"

namespace pavlon {

namespace {

// The widest function, CalcPen, uses all ten positions, and the Args arrays and the field array
// are sized from this.
constexpr size_t kMaxArguments = 10;

enum class ArgKind {
  kAmount,    // plain decimal; absent is 0
  kDate,      // mm/dd/yyyy; absent is the empty date
  kDateText,  // a date handed to a rule as its text, checked like a date
  kText,      // any text; absent is empty
  kUnread,    // accepted and not read by the function: any text
};

enum class ResultKind { kAmount, kRate, kDate, kYesNo };

struct Param {
  std::string_view name;
  ArgKind kind;
};

// The arguments of one call, by position.
struct Args {
  // Each argument goes to the slot of its own position in the array of its kind, so the third
  // argument of CalcPen is read as a.date[2]. A slot that is not filled keeps its default: 0, the
  // empty date or empty text.
  std::array<Decimal, kMaxArguments> amount{};
  std::array<Date, kMaxArguments> date{};
  std::array<std::string_view, kMaxArguments> text{};
};

struct Result {
  Decimal number;
  Date date;
  std::string_view yesNo;
};

struct Function {
  std::string_view name;
  Param params[kMaxArguments];
  size_t paramCount;
  size_t required;  // the leading arguments that may not be left off
  ResultKind result;
  // Called only after the argument count and every argument have been checked.
  Result (*evaluate)(const Args&);
};

constexpr Param kPayDate{"dPayDate", ArgKind::kDate};
constexpr Param kTaxYr{"cTaxYr", ArgKind::kText};
constexpr Param kDescCode{"cDescCode", ArgKind::kText};
constexpr Param kSchoolCode{"cSchoolCode", ArgKind::kText};
constexpr Param kSwis{"cSwis", ArgKind::kText};
constexpr Param kAmount{"nAmount", ArgKind::kAmount};
constexpr Param kCredit{"nCredit", ArgKind::kAmount};
constexpr Param kCutoff{"dCutoff", ArgKind::kDate};
constexpr Param kDateText{"cDate", ArgKind::kDateText};

Result Number(Decimal value) { return {value, {}, {}}; }
Result DateResult(Date value) { return {{}, value, {}}; }

// Rate rules of a date text and a tax-year text.
template <Decimal (*Rule)(std::string_view, std::string_view)>
Result DateAndYearRate(const Args& a) {
  return Number(Rule(a.text[0], a.text[1]));
}

// clang-format off
const Function kFunctions[] = {
    {"GetCurrPenDate",
     {kPayDate, kTaxYr, kDescCode, kSchoolCode, {"cScheduleFlag", ArgKind::kText}, {"cAugustDue", ArgKind::kText}},
     6, 3, ResultKind::kDate,
     [](const Args& a) {
       // Argument 0 is a date and is read from a.date; the other five are texts.
       return DateResult(GetCurrPenDate(a.date[0], a.text[1], a.text[2], a.text[3], a.text[4], a.text[5]));
     }},
    {"GetNextPenDate", {kPayDate, kTaxYr, kDescCode, kSchoolCode}, 4, 3, ResultKind::kDate,
     [](const Args& a) { return DateResult(GetNextPenDate(a.date[0], a.text[1], a.text[2], a.text[3])); }},
    {"GetTaxDueDate", {{"dUnread", ArgKind::kUnread}, kTaxYr, kDescCode, kSchoolCode}, 4, 3, ResultKind::kDate,
     [](const Args& a) { return DateResult(GetTaxDueDate(Date(), a.text[1], a.text[2], a.text[3])); }},
    {"CalcPen",
     {kAmount, kCredit, kPayDate, kSwis, kTaxYr, kDescCode, kSchoolCode, {"nFees", ArgKind::kUnread}, kCutoff,
      {"cAugustDue", ArgKind::kText}},
     10, 6, ResultKind::kAmount,
     [](const Args& a) {
       // nFees is never parsed, and a zero Decimal is passed in its place.
       return Number(CalcPen(a.amount[0], a.amount[1], a.date[2], a.text[3], a.text[4], a.text[5], a.text[6],
                             Decimal(), a.date[8], a.text[9]));
     }},
    {"IfFirstClass", {kSwis}, 1, 1, ResultKind::kYesNo,
     [](const Args& a) { return Result{{}, {}, IfFirstClass(a.text[0])}; }},
    {"CalcInt",
     {kAmount, kCredit, kPayDate, kSwis, kTaxYr, kDescCode, kCutoff, {"nUnread", ArgKind::kUnread}},
     8, 6, ResultKind::kAmount,
     [](const Args& a) {
       return Number(CalcInt(a.amount[0], a.amount[1], a.date[2], a.text[3], a.text[4], a.text[5], a.date[6]));
     }},
    {"CalcInt5",
     {kAmount, kCredit, kPayDate, kSwis, kTaxYr, kDescCode, {"nFixedCharge", ArgKind::kAmount}, kCutoff},
     8, 6, ResultKind::kAmount,
     [](const Args& a) {
       return Number(CalcInt5(a.amount[0], a.amount[1], a.date[2], a.text[3], a.text[4], a.text[5], a.amount[6],
                              a.date[7]));
     }},
    {"CalcInt6", {kAmount, kCredit, kPayDate, kSwis, kTaxYr, kDescCode}, 6, 6, ResultKind::kAmount,
     [](const Args& a) {
       return Number(CalcInt6(a.amount[0], a.amount[1], a.date[2], a.text[3], a.text[4], a.text[5]));
     }},
    {"CalcInt7", {kAmount, kCredit, kPayDate, kSwis, kTaxYr, kDescCode}, 6, 6, ResultKind::kAmount,
     [](const Args& a) {
       return Number(CalcInt7(a.amount[0], a.amount[1], a.date[2], a.text[3], a.text[4], a.text[5]));
     }},
    {"Town_Sch_Int", {kDateText, kTaxYr, {"dUnread", ArgKind::kUnread}}, 3, 2, ResultKind::kRate,
     [](const Args& a) { return Number(Town_Sch_Int(a.text[0], a.text[1])); }},
    {"HDC1_Sch_Int", {kDateText, kTaxYr, {"dUnread", ArgKind::kUnread}}, 3, 2, ResultKind::kRate,
     [](const Args& a) { return Number(HDC1_Sch_Int(a.text[0], a.text[1])); }},
    {"YatesCoInt", {kDateText, kTaxYr}, 2, 2, ResultKind::kRate, DateAndYearRate<YatesCoInt>},
    {"City_1st_Pen", {kDateText, kTaxYr}, 2, 2, ResultKind::kRate, DateAndYearRate<City_1st_Pen>},
    {"City_2nd_Pen", {kDateText, kTaxYr}, 2, 2, ResultKind::kRate, DateAndYearRate<City_2nd_Pen>},
    {"City_Sch_Pen", {kDateText, kTaxYr, {"cSelector", ArgKind::kText}, {"dUnread", ArgKind::kUnread}}, 4, 2,
     ResultKind::kRate, [](const Args& a) { return Number(City_Sch_Pen(a.text[0], a.text[1], a.text[2])); }},
    {"YatesCoPen", {kDateText, kTaxYr}, 2, 2, ResultKind::kRate, DateAndYearRate<YatesCoPen>},
    {"Town_Sch_Pen", {kDateText, kTaxYr}, 2, 2, ResultKind::kRate, DateAndYearRate<Town_Sch_Pen>},
    {"HDC1SchPen", {kDateText, kTaxYr, {"cSchoolCode", ArgKind::kUnread}}, 3, 2, ResultKind::kRate,
     [](const Args& a) { return Number(HDC1SchPen(a.text[0], a.text[1])); }},
    {"NiagaraSchPen", {kDateText, kTaxYr, {"cSchoolCode", ArgKind::kUnread}}, 3, 2, ResultKind::kRate,
     [](const Args& a) { return Number(NiagaraSchPen(a.text[0], a.text[1])); }},
    {"GeneseeSchPen", {kDateText, kTaxYr, {"cSchoolCode", ArgKind::kUnread}}, 3, 2, ResultKind::kRate,
     [](const Args& a) { return Number(GeneseeSchPen(a.text[0], a.text[1])); }},
    {"YatesSchPen", {kDateText, kTaxYr, kSchoolCode}, 3, 2, ResultKind::kRate,
     [](const Args& a) { return Number(YatesSchPen(a.text[0], a.text[1], a.text[2])); }},
    {"YatesVillage", {kDateText, kTaxYr}, 2, 2, ResultKind::kRate, DateAndYearRate<YatesVillage>},
    {"ErieVillage", {kDateText, {"cTaxYr", ArgKind::kUnread}}, 2, 1, ResultKind::kRate,
     [](const Args& a) { return Number(ErieVillage(a.text[0])); }},
    {"MonrowVillage", {kDateText, kTaxYr, kSwis, {"cAugustDue", ArgKind::kText}}, 4, 2, ResultKind::kRate,
     [](const Args& a) { return Number(MonrowVillage(a.text[0], a.text[1], a.text[2], a.text[3])); }},
};
// clang-format on

const Function* FindFunction(std::string_view name) {
  // Names must match exactly, case included; with duplicate names, the first entry would win.
  for (const Function& f : kFunctions) {
    if (f.name == name) return &f;
  }
  return nullptr;
}

// Amounts print with two decimals; rates with at most six, trailing zeros removed.
constexpr int kAmountPlaces = 2;
constexpr int kRatePlaces = 6;

// The money rules take the amount and the credit first and work on their difference.
bool TakesAmountAndCredit(const Function& f) {
  // The check goes by parameter names and not by kinds, so only functions that list nAmount and
  // then nCredit get the overflow test in Evaluate.
  return f.paramCount >= 2 && f.params[0].name == kAmount.name && f.params[1].name == kCredit.name;
}

// Evaluates one line. Appends the result line (without its line feed) to
// `out` and returns true, or appends an "error:" line and returns false.
class LineEvaluator {
 public:
  explicit LineEvaluator(std::string& out) : out_(out) {}

  bool Evaluate(std::string_view line) {
    Fields fields;
    const size_t fieldCount = Split(line, fields);
    // Split always fills fields[0], so an empty line or a line that starts with a tab ends here.
    if (fields[0].empty()) return Error("no function name; expected a function name and tab-separated arguments");
    const Function* f = FindFunction(fields[0]);
    if (f == nullptr) return Error("unknown function \"" + std::string(fields[0]) + "\"");
    // fieldCount also counts fields that did not fit in the array, so a line with too many tabs is
    // reported with its true count before any field past the array is read.
    const size_t argCount = fieldCount - 1;
    if (argCount > f->paramCount) {
      return Fail(*f,
                  " takes at most " + std::to_string(f->paramCount) + " arguments, got " + std::to_string(argCount));
    }
    // An argument left off and an empty field both keep the default value in Args.
    if (argCount < f->required) {
      return Fail(*f, " needs at least " + std::to_string(f->required) + " arguments, got " + std::to_string(argCount));
    }
    Args args;
    // Stops at the first bad argument, whose error has already been appended.
    for (size_t i = 0; i < argCount; ++i) {
      if (!ReadArgument(*f, i, fields[i + 1], args)) return false;
    }
    if (TakesAmountAndCredit(*f) && (args.amount[0] - args.amount[1]).IsOverflow()) {
      // The rules compare the base with zero before they multiply, and an
      // out-of-range base compares below every amount: it would read as "no
      // balance" and give a plausible 0.00 instead of an error.
      return Fail(*f, ": nAmount - nCredit is out of range");
    }
    return Print(*f, f->evaluate(args));
  }

 private:
  using Fields = std::array<std::string_view, kMaxArguments + 1>;

  // Splits at tabs, keeping the fields that fit; returns the number of fields.
  static size_t Split(std::string_view line, Fields& fields) {
    // Example: "f\ta\t" gives three fields "f", "a" and "", because the text after the last tab
    // becomes a field even when it is empty.
    size_t count = 0;
    while (true) {
      const size_t tab = line.find('\t');
      if (count < fields.size()) fields[count] = line.substr(0, tab);
      ++count;
      if (tab == std::string_view::npos) return count;
      line.remove_prefix(tab + 1);
    }
  }

  bool ReadArgument(const Function& f, size_t i, std::string_view field, Args& args) {
    const Param& param = f.params[i];
    switch (param.kind) {
      case ArgKind::kAmount: {
        // An empty amount keeps 0, the same as leaving the argument off.
        if (field.empty()) return true;
        const std::optional<Decimal> value = Decimal::Parse(field);
        if (!value) return BadArgument(f, i, field, "is not an amount (a plain decimal such as 1234.56)");
        args.amount[i] = *value;
        return true;
      }
      case ArgKind::kDate:
      // Both kinds keep the parsed date and the original text. The rate rules take the text, and
      // checking it here reports a malformed date instead of passing it to the rule.
      case ArgKind::kDateText: {
        if (field.empty()) return true;
        const Date value = Date::FromText(field);
        if (value.IsEmpty()) return BadArgument(f, i, field, "is not a date mm/dd/yyyy");
        args.date[i] = value;
        args.text[i] = field;
        return true;
      }
      case ArgKind::kText: args.text[i] = field; return true;
      // Unread fields are accepted with no check at all.
      case ArgKind::kUnread: return true;
    }
    return true;
  }

  bool Print(const Function& f, const Result& result) {
    switch (f.result) {
      case ResultKind::kAmount:
      case ResultKind::kRate: {
        // Checked after rounding to the printed places: a value just inside
        // the range can round up out of it.
        const Decimal shown = result.number.RoundHalfUp(f.result == ResultKind::kAmount ? kAmountPlaces : kRatePlaces);
        if (shown.IsOverflow()) return Fail(f, ": result out of range");
        out_ += f.result == ResultKind::kAmount ? shown.ToFixed(kAmountPlaces) : shown.ToPlain();
        return true;
      }
      case ResultKind::kDate: out_ += result.date.Text(); return true;
      case ResultKind::kYesNo: out_ += result.yesNo; return true;
    }
    return true;
  }

  // Example message: CalcPen argument 3 (dPayDate): "13/45/2023" is not a date mm/dd/yyyy.
  bool BadArgument(const Function& f, size_t i, std::string_view field, std::string_view why) {
    return Fail(f, " argument " + std::to_string(i + 1) + " (" + std::string(f.params[i].name) + "): \"" +
                       std::string(field) + "\" " + std::string(why));
  }

  bool Fail(const Function& f, const std::string& detail) { return Error(std::string(f.name) + detail); }

  // Error only appends text, and RunCalcCommand adds the line feed, so each input line gives one
  // output line whether it succeeds or fails.
  bool Error(const std::string& message) {
    out_ += "error: ";
    out_ += message;
    return false;
  }

  // This refers to the caller's buffer, so the evaluator must not outlive it.
  std::string& out_;
};

constexpr size_t kFlushBytes = 1 << 16;

}  // namespace

int RunCalcCommand(std::istream& in, std::ostream& out) {
  std::string line;
  std::string pending;
  // The extra room above the flush size lets the line that crosses the threshold be appended,
  // usually without the buffer growing.
  pending.reserve(kFlushBytes + 256);
  LineEvaluator evaluator(pending);
  bool allEvaluated = true;
  // getline also reads a last line that has no line feed, and that line is answered like the
  // others.
  while (std::getline(in, line)) {
    std::string_view text = line;
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);  // CR LF input
    // Using &= keeps the loop going after a failure, so every line is answered and a single error
    // still makes the exit status 1.
    allEvaluated &= evaluator.Evaluate(text);
    pending += '\n';
    // Write when the buffer is full, or when no more input is waiting, so an
    // interactive caller sees each answer at once.
    if (pending.size() >= kFlushBytes || in.rdbuf()->in_avail() <= 0) {
      // in_avail() counts the characters already buffered. When it is 0 or -1 the next read may
      // block, so the answers are written first.
      out.write(pending.data(), static_cast<std::streamsize>(pending.size()));
      out.flush();
      pending.clear();
    }
  }
  // Writes whatever is left once input ends; the buffer is empty here if the last pass already
  // flushed it.
  out.write(pending.data(), static_cast<std::streamsize>(pending.size()));
  out.flush();
  return allEvaluated ? 0 : 1;
}

}  // namespace pavlon
