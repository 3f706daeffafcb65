// The array files of FileNew: tables of values kept as text.
//
// Comma-separated format: one row per line, values separated by "," with no
// quoting, lines ending in carriage return + line feed; read back as text.
//
// Typed format: a 256-byte header block, then one row per line, each value
// followed by a one-byte type marker, lines ending in line feed + carriage
// return; read back with their types.
//
// Neither format escapes anything: a "," inside a comma-separated value, or a
// marker byte, line feed or carriage return inside a typed value, comes back
// altered.

#include "textfile/file_new.h"

#include <unistd.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

namespace pavlon {

namespace {

constexpr char kCarriageReturn = '\r';
constexpr char kLineFeed = '\n';
constexpr char kComma = ',';
constexpr char kBlank = ' ';
constexpr std::string_view kCommaLineEnd = "\r\n";
constexpr std::string_view kTypedLineEnd = "\n\r";

// Type markers that follow each value of a typed line.
constexpr char kTextMarker = 3;
constexpr char kDateMarker = 4;
constexpr char kNumberMarker = 6;

// The typed file starts with a block of this size that readers skip whole.
constexpr std::size_t kHeaderBlockSize = 256;
constexpr std::size_t kHeaderTextLimit = kHeaderBlockSize - kTypedLineEnd.size();
// A short header is padded with blanks before its line end, so the block is
// one line of exactly 256 bytes: skipping the block and skipping the first
// line land on the same byte, and the padding holds no marker or line end.
constexpr char kHeaderPadding = kBlank;
// The typed reader looks for a line's carriage return this many bytes at a time.
constexpr std::size_t kTypedReadStep = 256;

// Read windows of the comma-separated readers: a longer line keeps only its
// last window - 1 characters.
constexpr std::size_t kNarrowWindow = 100;
constexpr std::size_t kWideWindow = 1000;

template <class... Handlers>
struct Overloaded : Handlers... {
  using Handlers::operator()...;
};
// Clang 14 (the fuzz build) does not yet deduce an aggregate's template arguments.
template <class... Handlers>
Overloaded(Handlers...) -> Overloaded<Handlers...>;

std::string_view TrimBlanks(std::string_view text) {
  const std::size_t first = text.find_first_not_of(kBlank);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlank) - first + 1);
}

// A value as a typed line holds it: its text and its marker; nothing for a
// missing value or one of another type.
std::string TypedValue(const ArrayValue& value) {
  return std::visit(Overloaded{[](std::monostate) { return std::string(); },
                               [](const std::string& text) { return text + kTextMarker; },
                               [](const Decimal& number) { return number.ToPlain() + kNumberMarker; },
                               [](const Date& date) { return date.Text() + kDateMarker; }},
                    value);
}

std::string HeaderBlock(std::string_view header) {
  std::string block(header.substr(0, kHeaderTextLimit));
  block.resize(kHeaderTextLimit, kHeaderPadding);
  block += kTypedLineEnd;
  return block;
}

// One comma-separated line without its line end. A missing first value is
// written as one blank.
std::string CommaLine(const ArrayRow& row) {
  const bool firstMissing = row.empty() || std::holds_alternative<std::monostate>(row.front());
  std::string line = firstMissing ? std::string(1, kBlank) : FileNew::ASave2(row.front());
  for (std::size_t i = 1; i < row.size(); ++i) {
    line += kComma;
    line += FileNew::ASave2(row[i]);
  }
  return line;
}

// The whole table; a text that would begin with "," gets one blank in front
// so that its first value is not read back as starting with the comma.
std::string CommaText(const ArrayTable& table) {
  std::string text;
  for (const ArrayRow& row : table) {
    text += CommaLine(row);
    text += kCommaLineEnd;
  }
  if (!text.empty() && text.front() == kComma) text.insert(text.begin(), kBlank);
  return text;
}

// Splits a comma-separated line that runs up to and including its carriage
// return (the line's last character). A "," in the first position does not
// end a value: it becomes part of the first one; a line holding only its
// carriage return gives no value.
TextRow SplitCommaLine(std::string_view line) {
  TextRow row;
  std::string field;
  for (std::size_t i = 1; i <= line.size(); ++i) {
    const char c = line[i - 1];
    const bool endsField = (c == kComma || i == line.size()) && i > 1;
    if (endsField) {
      row.push_back(std::move(field));
      field.clear();
    } else if (i < line.size()) {
      field += c;
    }
  }
  return row;
}

// A number that does not read as one is not made up as zero: it comes back
// as a value of another type.
ArrayValue NumberValue(std::string_view text) {
  const std::optional<Decimal> number = Decimal::Parse(TrimBlanks(text));
  if (!number) return std::monostate{};
  return *number;
}

// Scans bytes of a typed line (never its carriage return): each marker ends a
// value of its type, a line feed drops what was gathered, any other byte is
// gathered. The field carries over between calls for a line read in pieces.
void ScanTypedBytes(std::string_view bytes, ArrayRow& row, std::string& field) {
  for (const char c : bytes) {
    switch (c) {
      case kTextMarker: row.emplace_back(field); break;
      case kNumberMarker: row.push_back(NumberValue(field)); break;
      case kDateMarker: row.emplace_back(Date::FromText(TrimBlanks(field))); break;
      case kLineFeed: break;
      default: field += c; continue;
    }
    field.clear();
  }
}

}  // namespace

bool FileNew::SaveArrayData(const std::string& fileName, const ArrayTable& table, std::string_view header) {
  Erase(fileName);
  Create(kNormalAttributes);
  if (!IsOpen()) return false;
  const std::string block = HeaderBlock(header);
  bool complete = Write(block) == block.size();
  for (auto row = table.begin(); complete && row != table.end(); ++row) complete = ASave(*row);
  Close();
  return complete && !LastError();
}

bool FileNew::ASave(const ArrayRow& row) {
  std::string line;
  for (const ArrayValue& value : row) line += TypedValue(value);
  line += kTypedLineEnd;
  return Write(line) == line.size();
}

bool FileNew::SaveArrayData2(const std::string& fileName, const ArrayRow& row) {
  // Unlike SaveArrayData3, a line beginning with "," is written as it is.
  const std::string line = CommaLine(row) + std::string(kCommaLineEnd);
  Erase(fileName);
  Create(kNormalAttributes);
  return IsOpen() && Write(line) == line.size();
}

std::string FileNew::ASave2(const ArrayValue& value) {
  return std::visit(
      Overloaded{[](std::monostate) { return std::string(); },
                 [](const std::string& text) { return std::string(TrimBlanks(text)); },
                 [](const Decimal& number) { return number.ToPlain(); }, [](const Date& date) { return date.Text(); }},
      value);
}

bool FileNew::SaveArrayData3(const std::string& fileName, const ArrayTable& table) {
  const std::string text = CommaText(table);
  Erase(fileName);
  Create(kNormalAttributes);
  return IsOpen() && Write(text) == text.size();
}

TextTable FileNew::RestArrayFile() { return RestCommaSeparated(kNarrowWindow); }

TextTable FileNew::RestArrayFile2() { return RestCommaSeparated(kWideWindow); }

// Each pass reads one window and takes the line up to the window's first
// carriage return, then moves past that carriage return and the line feed
// after it. A window without a carriage return moves on by one byte only, so
// a line longer than the window is read from where its end fits in the
// window. Every pass moves forward at least one byte: the loop ends.
TextTable FileNew::RestCommaSeparated(std::size_t window) {
  TextTable table;
  const std::int64_t size = FileSize();
  std::int64_t position = 0;
  FileStart();
  const std::size_t windowSize =
      static_cast<std::size_t>(std::clamp<std::int64_t>(size, 0, static_cast<std::int64_t>(window)));
  while (position + 1 < size) {
    const std::string bytes = ReadStr(windowSize);
    const std::size_t carriageReturn = bytes.find(kCarriageReturn);
    const std::size_t lineLength = carriageReturn == std::string::npos ? 0 : carriageReturn + 1;
    position += static_cast<std::int64_t>(lineLength) + 1;
    FileSeek(position);
    TextRow row = SplitCommaLine(std::string_view(bytes).substr(0, lineLength));
    if (!row.empty()) table.push_back(std::move(row));
  }
  return table;
}

// Reads each line whole up to its carriage return, however long it is; a last
// line without one ends at the end of the file. No read goes beyond the size
// the file had at the start, so every loop is bounded by that size.
ArrayTable FileNew::RestArrayData() {
  ArrayTable table;
  const std::int64_t size = FileSize();
  std::int64_t position = kHeaderBlockSize;
  FileSeek(position);
  while (position + 1 < size) {
    ArrayRow row;
    std::string field;
    bool lineEnded = false;
    while (!lineEnded && position < size) {
      const auto step = static_cast<std::size_t>(std::min<std::int64_t>(kTypedReadStep, size - position));
      const std::string bytes = ReadStr(step);
      if (bytes.empty()) {  // the file shrank or could not be read: nothing more comes
        position = size;
        break;
      }
      const std::size_t carriageReturn = bytes.find(kCarriageReturn);
      lineEnded = carriageReturn != std::string::npos;
      const std::size_t used = lineEnded ? carriageReturn + 1 : bytes.size();
      ScanTypedBytes(std::string_view(bytes).substr(0, lineEnded ? carriageReturn : bytes.size()), row, field);
      position += static_cast<std::int64_t>(used);
    }
    FileSeek(position);
    if (!row.empty()) table.push_back(std::move(row));
  }
  return table;
}

// Gets an old file out of the way before it is created anew. Its result is not
// needed: a file that does not exist is what was wanted, and Create empties
// the object's file in any case. unlink removes files only, never folders.
void FileNew::Erase(const std::string& fileName) { ::unlink(fileName.c_str()); }

}  // namespace pavlon
