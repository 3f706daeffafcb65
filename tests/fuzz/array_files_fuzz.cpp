// The array files of FileNew read from a file holding the input: both
// comma-separated readers and the typed reader. What the typed reader gives
// back, written again by SaveArrayData, must read back the same.
#include "fuzz_support.h"
#include "textfile/file_new.h"

#include <cstdint>
#include <fstream>
#include <variant>

using namespace pavlon;

namespace {

std::string FileHolding(std::string_view bytes, const char* name) {
  const std::string path = (fuzz::ScratchFolder() / name).string();
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return path;
}

// A typed line keeps only values of the three types, and a line without one makes no row.
ArrayTable AsWritten(const ArrayTable& table) {
  ArrayTable written;
  for (const ArrayRow& row : table) {
    ArrayRow kept;
    for (const ArrayValue& value : row)
      if (!std::holds_alternative<std::monostate>(value)) kept.push_back(value);
    if (!kept.empty()) written.push_back(std::move(kept));
  }
  return written;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = FileHolding(fuzz::AsText(data, size), "input");
  FileNew file(path);
  file.Open();
  fuzz::Require(file.IsOpen(), "the input file opens");
  const TextTable narrow = file.RestArrayFile();
  const TextTable wide = file.RestArrayFile2();
  const ArrayTable typed = file.RestArrayData();
  file.Close();
  for (const TextTable* table : {&narrow, &wide})
    for (const TextRow& row : *table) fuzz::Require(!row.empty(), "a comma-separated row holds a value");

  const std::string copyPath = (fuzz::ScratchFolder() / "copy").string();
  FileNew copy(copyPath);
  fuzz::Require(copy.SaveArrayData(copyPath, typed, "fuzz"), "the typed rows are written");
  copy.Open();
  fuzz::Require(copy.RestArrayData() == AsWritten(typed), "typed rows read back as they were written");
  return 0;
}
