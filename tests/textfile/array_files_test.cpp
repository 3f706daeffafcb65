/*
 * Checks FileNew's array writers and readers in two formats. The typed format begins with a
 * 256-byte header block. After it come rows whose values are each followed by a marker byte for
 * their type, and each row ends in line feed then carriage return. The comma format writes text
 * values with carriage return then line feed. Two readers handle it, differing in how much of an
 * overlong line they keep: 99 or 999 characters. Each test writes bytes into a temporary folder
 * through the fixture, opens FileNew on the file, and compares the table it reads. Parameterized
 * suites vary header lengths, line splits, value text, window sizes and hostile inputs.
 */
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "file_bytes.h"
#include "temp_dir.h"
#include "textfile/file_new.h"

namespace pavlon {

// Readable failure messages for the calc types inside table values.
void PrintTo(const Decimal& number, std::ostream* out) { *out << "Decimal(" << number.ToPlain() << ")"; }
// Found by argument-dependent lookup in namespace pavlon, so a failing comparison of tables shows
// numbers and dates as readable text.
void PrintTo(const Date& date, std::ostream* out) { *out << "Date(\"" << date.Text() << "\")"; }

namespace {

using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

Decimal Number(std::string_view text) { return Decimal::Parse(text).value(); }
Date DateOf(std::string_view mmddyyyy) { return Date::FromText(mmddyyyy); }

std::string Blanks(std::size_t count) { return std::string(count, ' '); }

// The typed ending is the reverse of the comma format's.
const std::string kTypedLineEnd = "\n\r";
const std::string kCommaLineEnd = "\r\n";

class ArrayFilesTest : public ::testing::Test {
 protected:
  // Writes raw bytes to a file and returns it opened for the readers.
  FileNew OpenWith(std::string_view bytes) {
    // EXPECT rather than ASSERT, since a helper returning a value cannot use ASSERT; a failed open
    // is reported and the test goes on.
    WriteBytes(path_, bytes);
    FileNew file(path_);
    file.Open();
    EXPECT_TRUE(file.IsOpen()) << file.ErrorText();
    return file;
  }

  TempDir dir_;
  // Initialized after dir_, its declared predecessor, so the temporary folder already exists.
  const std::string path_ = dir_.File("array.txt");
};

// ---- Typed format ----------------------------------------------------------

TEST_F(ArrayFilesTest, TypedRowIsValueMarkerPairsThenLineFeedCarriageReturn) {
  FileNew file(path_);
  // "Tax roll" has 8 characters; 246 blanks pad it to 254, and the two line-end bytes complete the
  // 256-byte block.
  ASSERT_TRUE(file.SaveArrayData(path_, {{Number("1"), std::string("abc"), DateOf("03/15/2024")}}, "Tax roll"));

  const std::string row =
      "1\x06"
      "abc\x03"
      "03/15/2024\x04\n\r";
  EXPECT_EQ(ReadBytes(path_), "Tax roll" + Blanks(246) + kTypedLineEnd + row);
  EXPECT_FALSE(file.IsOpen()) << "SaveArrayData closes the file";

  // The file has to be reopened before reading, because SaveArrayData closed it.
  file.Open();
  const ArrayTable expected{{Number("1"), std::string("abc"), DateOf("03/15/2024")}};
  EXPECT_EQ(file.RestArrayData(), expected);
}

struct HeaderCase {
  const char* name;
  // Prints only the case name, so gtest's messages show the name instead of a 256-byte string.
  friend void PrintTo(const HeaderCase& c, std::ostream* out) { *out << c.name; }
  std::string header;
  std::string expectedBlock;
};

class TypedHeaderTest : public ArrayFilesTest, public ::testing::WithParamInterface<HeaderCase> {};

// The reader skips exactly 256 bytes, so the block must be 256 bytes whatever
// the header's length.
TEST_P(TypedHeaderTest, HeaderBlockIsAlways256Bytes) {
  const HeaderCase& c = GetParam();
  FileNew file(path_);
  ASSERT_TRUE(file.SaveArrayData(path_, {{std::string("x")}}, c.header));
  const std::string bytes = ReadBytes(path_);
  // 256 + 1 for "x" + 1 for its marker + 2 for the line end = 260.
  ASSERT_EQ(bytes.size(), 256u + 4u);  // the block, then "x", its marker and the line end
  EXPECT_EQ(bytes.substr(0, 256), c.expectedBlock);
  file.Open();
  EXPECT_EQ(file.RestArrayData(), (ArrayTable{{std::string("x")}}));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Lengths, TypedHeaderTest,
    ::testing::Values(HeaderCase{"Empty", "", Blanks(254) + "\n\r"},
                      HeaderCase{"Short", "Roll 2024", "Roll 2024" + Blanks(245) + "\n\r"},
                      HeaderCase{"Exactly254", std::string(254, 'h'), std::string(254, 'h') + "\n\r"},
                      HeaderCase{"CutAfter254", std::string(254, 'h') + "TAIL", std::string(254, 'h') + "\n\r"},
                      // Marker bytes and line ends inside the header cannot leak into the rows.
                      HeaderCase{"WithLineEndsAndMarkers", "a\r\n\x03" "b", "a\r\n\x03" "b" + Blanks(249) + "\n\r"}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST_F(ArrayFilesTest, TypedTableRoundTripsWithTypes) {
  // Includes padded text, a negative amount, many decimals, empty text, an empty Date and a
  // one-value row, so rows of unequal length must round trip too.
  const ArrayTable table{
      {std::string("  kept as is  "), Number("-1234.50"), DateOf("12/31/1999")},
      {Number("0.075"), Number("0"), Number("92000000000.12345678")},
      {std::string(""), Date(), std::string("last")},
      {DateOf("02/29/2024")},
  };
  FileNew file(path_);
  ASSERT_TRUE(file.SaveArrayData(path_, table, "header"));
  file.Open();
  EXPECT_EQ(file.RestArrayData(), table);
}

TEST_F(ArrayFilesTest, TypedWriterLeavesOutValuesOfOtherTypes) {
  FileNew file(path_);
  file.Create();
  // monostate values write nothing. The first row gives "a\x03\n\r" (4 bytes), and each of the
  // other two gives only "\n\r" (2 bytes), for 8 in all.
  EXPECT_TRUE(file.ASave({std::monostate{}, std::string("a"), std::monostate{}}));
  EXPECT_TRUE(file.ASave({}));
  EXPECT_TRUE(file.ASave({std::monostate{}}));
  EXPECT_EQ(file.FileSize(), 8);
  file.Close();
  EXPECT_EQ(ReadBytes(path_), "a\x03\n\r\n\r\n\r");
}

TEST_F(ArrayFilesTest, TypedLinesAfterTheHeaderDropEmptyRows) {
  // The two bare line ends after the first row make no rows.
  FileNew file = OpenWith(Blanks(256) + "a\x03\n\r" + "\n\r" + "\n\r" + "b\x03\n\r");
  EXPECT_EQ(file.RestArrayData(), (ArrayTable{{std::string("a")}, {std::string("b")}}));
}

struct TypedReadCase {
  const char* name;
  friend void PrintTo(const TypedReadCase& c, std::ostream* out) { *out << c.name; }
  std::string body;  // after the 256-byte header block
  ArrayTable expected;
};

class TypedReadTest : public ArrayFilesTest, public ::testing::WithParamInterface<TypedReadCase> {};

TEST_P(TypedReadTest, ReadsRows) {
  // The 256 blanks fill the header block the reader skips.
  FileNew file = OpenWith(Blanks(256) + GetParam().body);
  EXPECT_EQ(file.RestArrayData(), GetParam().expected);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Lines, TypedReadTest,
    ::testing::Values(
        // A line longer than the 256-byte read step is read whole.
        TypedReadCase{"LongLine",
                      std::string(1000, 'x') + "\x03" + "7\x06\n\r" + "next\x03\n\r",
                      {{std::string(1000, 'x'), Number("7")}, {std::string("next")}}},
        // A carriage return exactly at the end of a read step.
        TypedReadCase{"CarriageReturnAtStepEnd",
                      std::string(253, 'y') + "\x03\n\r" + "z\x03\n\r",
                      {{std::string(253, 'y')}, {std::string("z")}}},
        TypedReadCase{"CarriageReturnStartsNextStep",
                      std::string(254, 'y') + "\x03\n\r" + "z\x03\n\r",
                      {{std::string(254, 'y')}, {std::string("z")}}},
        // The last line without its line end still gives its values.
        TypedReadCase{"LastLineWithoutLineEnd", "a\x03" "5\x06", {{std::string("a"), Number("5")}}},
        // Bytes after the last marker make no value.
        TypedReadCase{"TrailingBytesWithoutMarker", "a\x03tail\n\r", {{std::string("a")}}},
        // A line feed drops what was gathered; blanks around a date are trimmed.
        TypedReadCase{"LineFeedResetsAndDateTrimmed", "lost\n 03/15/2024 \x04\n\r", {{DateOf("03/15/2024")}}},
        // A number that does not read as one is not made up as zero.
        TypedReadCase{"BadNumber", "12abc\x06" "ok\x03\n\r", {{std::monostate{}, std::string("ok")}}},
        TypedReadCase{"BadDate", "13/45/2024\x04\n\r", {{Date()}}},
        // The reader stops one byte before the end: a lone last byte is no line.
        TypedReadCase{"OneByteAfterHeader", "\x03", {}}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// ---- Comma-separated format ------------------------------------------------

struct CommaValueCase {
  const char* name;
  friend void PrintTo(const CommaValueCase& c, std::ostream* out) { *out << c.name; }
  ArrayValue value;
  std::string expected;
};

class CommaValueTest : public ::testing::TestWithParam<CommaValueCase> {};

// ASave2 turns one value into text: text is trimmed, numbers lose trailing zeros (12.00 becomes
// 12), dates print as mm/dd/yyyy, and an empty date or monostate gives "".
TEST_P(CommaValueTest, ASave2WritesValueText) { EXPECT_EQ(FileNew::ASave2(GetParam().value), GetParam().expected); }

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Values, CommaValueTest,
    ::testing::Values(CommaValueCase{"TextTrimmed", std::string("  a b  "), "a b"},
                      CommaValueCase{"BlankText", std::string("   "), ""},
                      CommaValueCase{"Number", Number("12.500"), "12.5"},
                      CommaValueCase{"WholeNumber", Number("12.00"), "12"},
                      CommaValueCase{"Rate", Number("0.075"), "0.075"},
                      CommaValueCase{"NegativeNumber", Number("-0.5"), "-0.5"},
                      CommaValueCase{"Zero", Number("0.00"), "0"},
                      CommaValueCase{"Date", DateOf("03/15/2024"), "03/15/2024"},
                      CommaValueCase{"EmptyDate", Date(), ""},
                      CommaValueCase{"OtherType", std::monostate{}, ""}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST_F(ArrayFilesTest, SaveArrayData3WritesCarriageReturnLineFeedLines) {
  // The monostate in the second row becomes an empty value between two commas.
  const ArrayTable table{{Number("1"), std::string(" abc "), DateOf("03/15/2024")},
                         {std::string("x"), std::monostate{}, Number("0.075")}};
  FileNew file(path_);
  ASSERT_TRUE(file.SaveArrayData3(path_, table));
  EXPECT_TRUE(file.IsOpen()) << "SaveArrayData3 leaves the file open";
  // " abc " is trimmed on writing, so reading gives "abc" rather than the original text.
  EXPECT_EQ(ReadBytes(path_), "1,abc,03/15/2024\r\nx,,0.075\r\n");

  const TextTable expected{{"1", "abc", "03/15/2024"}, {"x", "", "0.075"}};
  EXPECT_EQ(file.RestArrayFile(), expected);
  // On lines this short, the narrow and wide readers give the same table.
  EXPECT_EQ(file.RestArrayFile2(), expected);
}

TEST_F(ArrayFilesTest, SaveArrayData3EmptyFirstValueGetsBlankAndReadsBackAsBlank) {
  FileNew file(path_);
  // An empty first value is written as one blank, so the line does not start with a comma, which a
  // reader would join to the next value. The blank comes back as " ".
  ASSERT_TRUE(file.SaveArrayData3(path_, {{std::string(""), std::string("b")}, {std::string("c")}}));
  EXPECT_EQ(ReadBytes(path_), " ,b\r\nc\r\n");
  EXPECT_EQ(file.RestArrayFile(), (TextTable{{" ", "b"}, {"c"}}));
}

TEST_F(ArrayFilesTest, SaveArrayData3MissingFirstValueIsOneBlank) {
  FileNew file(path_);
  // A missing first value and an empty row are each written as one blank.
  ASSERT_TRUE(file.SaveArrayData3(path_, {{std::string("a")}, {std::monostate{}, std::string("b")}, {}}));
  EXPECT_EQ(ReadBytes(path_), "a\r\n ,b\r\n \r\n");
}

TEST_F(ArrayFilesTest, SaveArrayData2WritesOneLineWithoutTheBlankRule) {
  FileNew file(path_);
  // Here the line does start with a comma, so reading joins ",2.5" into one value.
  ASSERT_TRUE(file.SaveArrayData2(path_, {std::string(""), Number("2.50"), DateOf("01/03/2025")}));
  EXPECT_TRUE(file.IsOpen()) << "SaveArrayData2 leaves the file open";
  EXPECT_EQ(ReadBytes(path_), ",2.5,01/03/2025\r\n");
  // The leading comma then becomes part of the first value.
  EXPECT_EQ(file.RestArrayFile(), (TextTable{{",2.5", "01/03/2025"}}));
}

TEST_F(ArrayFilesTest, WritersEraseTheNamedFileButWriteTheirOwn) {
  const std::string other = dir_.File("other.txt");
  WriteBytes(other, "old");
  FileNew file(path_);
  // The file passed in is deleted, but the rows go to the path FileNew was built with.
  ASSERT_TRUE(file.SaveArrayData3(other, {{std::string("new")}}));
  EXPECT_FALSE(std::filesystem::exists(other));
  EXPECT_EQ(ReadBytes(path_), "new\r\n");
}

TEST_F(ArrayFilesTest, WritersReportAFileThatCannotBeCreated) {
  const std::string missing = dir_.File("nowhere/array.txt");
  FileNew file(missing);
  EXPECT_FALSE(file.SaveArrayData(missing, {{std::string("a")}}, "h"));
  EXPECT_FALSE(file.SaveArrayData2(missing, {std::string("a")}));
  EXPECT_FALSE(file.SaveArrayData3(missing, {{std::string("a")}}));
  // Each of the three writers fails in the same way, and the error text names the path and the
  // system's reason.
  EXPECT_EQ(file.ErrorText(), "Cannot create \"" + missing + "\": No such file or directory");
}

TEST_F(ArrayFilesTest, CommaTableRoundTripsAsText) {
  // Types are lost in a round trip: numbers and dates come back as text, and padded text comes
  // back trimmed.
  const ArrayTable table{
      {std::string("Smith John"), Number("1234.5"), DateOf("01/31/2024")},
      {std::string("x"), std::string(""), std::string("")},
      {Number("-3"), std::monostate{}, std::string("  padded  ")},
  };
  FileNew file(path_);
  ASSERT_TRUE(file.SaveArrayData3(path_, table));
  const TextTable expected{{"Smith John", "1234.5", "01/31/2024"}, {"x", "", ""}, {"-3", "", "padded"}};
  EXPECT_EQ(file.RestArrayFile(), expected);
  EXPECT_EQ(file.RestArrayFile2(), expected);
}

struct CommaReadCase {
  const char* name;
  friend void PrintTo(const CommaReadCase& c, std::ostream* out) { *out << c.name; }
  std::string content;
  TextTable expected;
};

class CommaReadTest : public ArrayFilesTest, public ::testing::WithParamInterface<CommaReadCase> {};

TEST_P(CommaReadTest, BothWindowsReadTheSameShortLines) {
  FileNew file = OpenWith(GetParam().content);
  // Both readers must agree on each case in the table.
  EXPECT_EQ(file.RestArrayFile(), GetParam().expected);
  EXPECT_EQ(file.RestArrayFile2(), GetParam().expected);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Lines, CommaReadTest,
    ::testing::Values(CommaReadCase{"EmptyLineMakesNoRow", "a\r\n\r\nb\r\n", {{"a"}, {"b"}}},
                      CommaReadCase{"LeadingCommaJoinsFirstValue", ",x,y\r\n", {{",x", "y"}}},
                      CommaReadCase{"LoneComma", ",\r\n", {{","}}},
                      CommaReadCase{"TrailingCommaGivesEmptyValue", "a,\r\n", {{"a", ""}}},
                      CommaReadCase{"BlanksKept", " a , b \r\n", {{" a ", " b "}}},
                      CommaReadCase{"LastLineWithoutCarriageReturnMakesNoRow", "a\r\nbc", {{"a"}}},
                      CommaReadCase{"LineFeedOnlyLinesMakeNoRow", "a\nb\n", {}},
                      // The byte after a carriage return is skipped whatever it is.
                      CommaReadCase{"CarriageReturnOnly", "ab\rcd\rxy\r\n", {{"ab"}, {"d"}, {"y"}}}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

struct WindowCase {
  const char* name;
  friend void PrintTo(const WindowCase& c, std::ostream* out) { *out << c.name; }
  bool wideWindow;
  std::size_t lineLength;
  std::size_t keptCharacters;
};

class ReadWindowTest : public ArrayFilesTest, public ::testing::WithParamInterface<WindowCase> {};

// A line longer than the window is found by moving one byte at a time until
// its carriage return falls inside the window: only its last window - 1
// characters make the row. The next line is read normally.
TEST_P(ReadWindowTest, LongLineKeepsOnlyItsLastWindowMinusOneCharacters) {
  const WindowCase& c = GetParam();
  const std::string line = test::NumberedBytes(c.lineLength);
  FileNew file = OpenWith(line + kCommaLineEnd + "next,line" + kCommaLineEnd);
  // Narrow100, for example: a 100-character line keeps its last 99, line.substr(1).
  const TextTable expected{{line.substr(c.lineLength - c.keptCharacters)}, {"next", "line"}};
  // wideWindow picks RestArrayFile2; otherwise RestArrayFile is tested.
  EXPECT_EQ(c.wideWindow ? file.RestArrayFile2() : file.RestArrayFile(), expected);
}

// NumberedBytes holds no "," and no line ends.
// clang-format off
INSTANTIATE_TEST_SUITE_P(Windows, ReadWindowTest,
                         ::testing::Values(WindowCase{"Narrow99Whole", false, 99, 99},
                                           WindowCase{"Narrow100", false, 100, 99},
                                           WindowCase{"Narrow150", false, 150, 99},
                                           WindowCase{"Wide150Whole", true, 150, 150},
                                           WindowCase{"Wide999Whole", true, 999, 999},
                                           WindowCase{"Wide1000", true, 1000, 999},
                                           WindowCase{"Wide2500", true, 2500, 999}),
                         [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// ---- Hostile files ---------------------------------------------------------
// Every reader moves forward at least one byte per pass and never past the
// size the file had when it started, so these end by construction.

std::string RandomBytes(std::size_t count) {
  // A fixed seed makes the random file the same on every run, so a failure can be repeated.
  std::mt19937 generator(20240315);
  std::uniform_int_distribution<int> byte(0, 255);
  std::string bytes(count, '\0');
  for (char& b : bytes) b = static_cast<char>(byte(generator));
  return bytes;
}

constexpr std::size_t kMiB = 1024 * 1024;

struct HostileCase {
  const char* name;
  friend void PrintTo(const HostileCase& c, std::ostream* out) { *out << c.name; }
  std::string content;
};

class HostileFileTest : public ArrayFilesTest, public ::testing::WithParamInterface<HostileCase> {};

TEST_P(HostileFileTest, ReadersReturn) {
  // Returning at all is the main check. The size limits restate the windows: narrow values stay
  // under 100, wide ones under 1000, and typed text never adds up to more than the file.
  FileNew file = OpenWith(GetParam().content);
  const TextTable narrow = file.RestArrayFile();
  const TextTable wide = file.RestArrayFile2();
  const ArrayTable typed = file.RestArrayData();
  for (const TextRow& row : narrow)
    for (const std::string& value : row) EXPECT_LT(value.size(), 100u);
  for (const TextRow& row : wide)
    for (const std::string& value : row) EXPECT_LT(value.size(), 1000u);
  std::size_t typedBytes = 0;
  for (const ArrayRow& row : typed)
    for (const ArrayValue& value : row)
      if (const auto* text = std::get_if<std::string>(&value)) typedBytes += text->size();
  EXPECT_LE(typedBytes, GetParam().content.size());
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Files, HostileFileTest,
                         ::testing::Values(HostileCase{"Empty", ""},
                                           HostileCase{"OneByte", "\r"},
                                           HostileCase{"TwoLineEndBytes", "\r\n"},
                                           HostileCase{"NoLineEnds", std::string(5000, 'a')},
                                           HostileCase{"OneMiBLine", std::string(kMiB, 'x') + "\r\n"},
                                           HostileCase{"OneMiBWithoutLineEnd", std::string(kMiB, 'x')},
                                           HostileCase{"OneMiBRandomBytes", RandomBytes(kMiB)}),
                         [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST_F(ArrayFilesTest, OneMiBLineKeepsItsLastCharactersAndTypedLineIsWhole) {
  const std::string line = test::NumberedBytes(kMiB);
  FileNew file = OpenWith(line + kCommaLineEnd);
  // A 1 MiB line keeps its last 99 characters in the narrow reader and its last 999 in the wide
  // one.
  EXPECT_EQ(file.RestArrayFile(), (TextTable{{line.substr(kMiB - 99)}}));
  EXPECT_EQ(file.RestArrayFile2(), (TextTable{{line.substr(kMiB - 999)}}));

  FileNew typed = OpenWith(Blanks(256) + line + "\x03" + kTypedLineEnd);
  // The typed reader keeps the whole line, because it grows its buffer in 256-byte steps instead
  // of sliding a window.
  EXPECT_EQ(typed.RestArrayData(), (ArrayTable{{line}}));
}

TEST_F(ArrayFilesTest, ReadersOfAFileNeverOpenedGiveNothing) {
  // A file that was never opened gives empty tables from every reader, and its last error is
  // bad_file_descriptor.
  FileNew file(dir_.File("never"));
  EXPECT_TRUE(file.RestArrayFile().empty());
  EXPECT_TRUE(file.RestArrayFile2().empty());
  EXPECT_TRUE(file.RestArrayData().empty());
  EXPECT_EQ(file.LastError(), std::make_error_code(std::errc::bad_file_descriptor));
}

}  // namespace
}  // namespace pavlon
