#pragma once

#include "base/program_folder.h"

#include <QString>

namespace pavlon {

struct SampleOptions {
  int bills = 1000;
  int payments = 100;
  unsigned seed = 15;
};

// Writes, under the program folder, a SQLite extract Pavlon/TaxInfoVellmark.mdb
// with a realistic bill table, a matching payment file Pavlon/TCWEBFMA and a
// settings file that points at them (web server 127.0.0.1). Returns an error
// text, empty on success.
// Empty when everything was written, else why not.
[[nodiscard]] QString WriteSampleData(const ProgramFolder& folder, const SampleOptions& options);

// The SQL that creates an empty bill table with every column the program uses.
extern const char* const kBillTableDefinition;

}  // namespace pavlon
