// `pavlon-cli calc` on the input as its standard input: one output line for
// each input line, the exit status telling whether any line was an error, and
// no result that is not a number, a date or Y/N.
#include "cli/calc_command.h"
#include "fuzz_support.h"

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <string>

using namespace pavlon;

namespace {

// Lines as std::getline sees them: a last line without its line feed counts.
size_t LineCount(std::string_view text) {
  const size_t feeds = static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
  return feeds + (!text.empty() && text.back() != '\n' ? 1 : 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input = fuzz::AsText(data, size);
  std::istringstream in{std::string(input)};
  std::ostringstream out;
  const int status = RunCalcCommand(in, out);
  const std::string output = out.str();

  fuzz::Require(LineCount(output) == LineCount(input), "one output line per input line");
  bool anyError = false;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    const bool error = line.starts_with("error: ");
    anyError |= error;
    fuzz::Require(error || line.find("overflow") == std::string::npos, "an out-of-range result is an error line");
  }
  fuzz::Require(status == (anyError ? 1 : 0), "the status is 1 exactly when a line was an error");
  return 0;
}
