/*
 * Tests FileNew, a file handle, against files written and read back with the standard library
 * helpers, so each check compares FileNew's view with bytes it did not produce. Each test gets
 * paths from the fixture's TempDir. Tests open a file with Open or Create, move with FileStart,
 * FileSeek and FileEnd, read with ReadStr and write with Write, then Close before reading the file
 * independently. Failure tests check that LastError and ErrorText describe the latest failing
 * call, and that calls on a handle that never opened return empty, 0 or -1.
 */
#include "textfile/file_new.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "file_bytes.h"
#include "temp_dir.h"

namespace pavlon {
namespace {

using test::NumberedBytes;
using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

// Counts this process's open descriptors by listing /proc/self/fd, which exists only on Linux;
// tests only compare counts taken the same way, so a constant offset from the listing itself does
// not matter.
std::size_t OpenDescriptorCount() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

// gtest builds a fresh fixture for every test, so each test gets its own TempDir and file names
// can repeat across tests.
class FileNewTest : public ::testing::Test {
 protected:
  TempDir dir_;
};

// The payment import reads its fixed 704-byte records this way.
TEST_F(FileNewTest, ReadStrGivesFullRecordThenRemainderThenEmpty) {
  // With 1000 bytes and 704-byte reads, the first read gives bytes 0 to 703, the second the 296
  // left (1000 - 704), and the third an empty string.
  const std::string path = dir_.File("TCWEBFMA");
  const std::string content = NumberedBytes(1000);
  WriteBytes(path, content);

  FileNew file(path);
  file.Open(FileNew::kReadOnly);
  ASSERT_TRUE(file.IsOpen()) << file.ErrorText();
  EXPECT_EQ(file.ReadStr(704), content.substr(0, 704));
  EXPECT_EQ(file.ReadStr(704), content.substr(704, 296));
  EXPECT_EQ(file.ReadStr(704), "");
  // Reaching the end of the file is not an error, so LastError stays clear after the empty read.
  EXPECT_FALSE(file.LastError()) << file.ErrorText();
  file.Close();
  EXPECT_FALSE(file.IsOpen());
}

TEST_F(FileNewTest, PositioningMovesWhereReadStrReads) {
  const std::string path = dir_.File("data");
  const std::string content = NumberedBytes(300);
  WriteBytes(path, content);

  FileNew file(path);
  file.Open();
  EXPECT_EQ(file.FileSize(), 300);
  EXPECT_EQ(file.ReadStr(10), "") << "FileSize leaves the position at the end";
  EXPECT_EQ(file.FileStart(), 0);
  EXPECT_EQ(file.ReadStr(5), content.substr(0, 5));
  // FileSeek, FileStart and FileEnd return the new absolute position, which is why FileEnd gives
  // the size, 300.
  EXPECT_EQ(file.FileSeek(120), 120);
  EXPECT_EQ(file.ReadStr(7), content.substr(120, 7));
  EXPECT_EQ(file.FileEnd(), 300);
  EXPECT_EQ(file.ReadStr(1), "");
  EXPECT_EQ(file.FileSeek(400), 400) << "seeking past the end is allowed";
  EXPECT_EQ(file.ReadStr(1), "");
}

// All 256 byte values, including NUL, '\n' and '\r', go out and come back both through the same
// handle and independently, so any line-end translation or stop at NUL would show as a mismatch.
TEST_F(FileNewTest, BytesComeBackUnchangedIncludingNulAndLineEnds) {
  const std::string path = dir_.File("binary");
  std::string bytes;
  for (int value = 0; value < 256; ++value) bytes.push_back(static_cast<char>(value));

  FileNew file(path);
  file.Create();
  EXPECT_EQ(file.Write(bytes), bytes.size());
  EXPECT_EQ(file.FileStart(), 0);
  // Asking for 1000 bytes returns only the 256 that exist.
  EXPECT_EQ(file.ReadStr(1000), bytes);
  file.Close();
  EXPECT_EQ(ReadBytes(path), bytes);
}

// One row of the Write(text, count) table; expectedFile is both the count Write must return and
// the whole file afterwards.
struct WriteCase {
  const char* name;
  friend void PrintTo(const WriteCase& c, std::ostream* out) { *out << c.name; }
  std::string text;
  std::size_t byteCount;
  std::string expectedFile;
};

class FileNewWriteTest : public FileNewTest, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(FileNewWriteTest, WritesOnlyBytesOfItsText) {
  const WriteCase& c = GetParam();
  const std::string path = dir_.File("out");
  FileNew file(path);
  file.Create();
  // Write writes the lesser of byteCount and the text length: 3 of 6, 6 of 6, 3 when 256 are asked
  // of "abc", and 0 for a zero count or an empty text.
  EXPECT_EQ(file.Write(c.text, c.byteCount), c.expectedFile.size());
  file.Close();
  EXPECT_EQ(ReadBytes(path), c.expectedFile);
}

// A view into a longer buffer: bytes after the view must never reach the file.
const std::string kBuffer = "abcSECRET";

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Counts, FileNewWriteTest,
    ::testing::Values(WriteCase{"FirstBytes", "abcdef", 3, "abc"},
                      WriteCase{"ExactLength", "abcdef", 6, "abcdef"},
                      WriteCase{"CountBeyondText", "abc", 256, "abc"},
                      WriteCase{"Zero", "abc", 0, ""},
                      WriteCase{"EmptyText", "", 10, ""}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST_F(FileNewTest, WriteWithoutCountWritesWholeTextAtPosition) {
  const std::string path = dir_.File("out");
  FileNew file(path);
  file.Create();
  EXPECT_EQ(file.Write("hello world"), 11u);
  // Writing at position 6 overwrites "world" in place, so the file stays 11 bytes long.
  EXPECT_EQ(file.FileSeek(6), 6);
  EXPECT_EQ(file.Write("WORLD"), 5u);
  file.Close();
  EXPECT_EQ(ReadBytes(path), "hello WORLD");
}

TEST_F(FileNewTest, WriteViewDoesNotReachBeyondItsBytes) {
  const std::string path = dir_.File("out");
  FileNew file(path);
  file.Create();
  // The view holds the first 3 characters of kBuffer; a count of 9 must still write only those 3,
  // never the bytes after them in memory.
  EXPECT_EQ(file.Write(std::string_view(kBuffer).substr(0, 3), 9), 3u);
  file.Close();
  EXPECT_EQ(ReadBytes(path), "abc");
}

TEST_F(FileNewTest, CreateEmptiesAnExistingFile) {
  const std::string path = dir_.File("old");
  WriteBytes(path, "old content");
  FileNew file(path);
  file.Create();
  ASSERT_TRUE(file.IsOpen()) << file.ErrorText();
  EXPECT_EQ(file.FileSize(), 0);
  file.Close();
  EXPECT_EQ(ReadBytes(path), "");
}

TEST_F(FileNewTest, CreateWithReadOnlyAttributeStillWritesThroughItsHandle) {
  const std::string path = dir_.File("locked");
  FileNew file(path);
  file.Create(FileNew::kReadOnlyAttribute);
  EXPECT_EQ(file.Write("kept"), 4u);
  file.Close();
  EXPECT_EQ(ReadBytes(path), "kept");
  // The file ends up readable and not writable by owner, group and others; perms::all masks out
  // the set-id and sticky bits before the comparison.
  EXPECT_EQ(
      std::filesystem::status(path).permissions() & std::filesystem::perms::all,
      std::filesystem::perms::owner_read | std::filesystem::perms::group_read | std::filesystem::perms::others_read);
}

struct FailedOpenCase {
  const char* name;
  friend void PrintTo(const FailedOpenCase& c, std::ostream* out) { *out << c.name; }
  const char* relativePath;
  bool create;
  std::errc reason;
  const char* expectedText;  // after the path
};

class FileNewFailedOpenTest : public FileNewTest, public ::testing::WithParamInterface<FailedOpenCase> {};

TEST_P(FileNewFailedOpenTest, ReportsFileAndSystemReason) {
  const FailedOpenCase& c = GetParam();
  // An empty relativePath names the temporary folder itself, which is how CreateOverFolder gets
  // is_a_directory.
  const std::string path = dir_.File(c.relativePath);
  FileNew file(path);
  if (c.create) {
    file.Create();
  } else {
    file.Open();
  }
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(file.LastError(), std::make_error_code(c.reason));
  EXPECT_EQ(file.ErrorText(),
            std::string(c.create ? "Cannot create \"" : "Cannot open \"") + path + "\": " + c.expectedText);
  // Nothing afterwards reads, writes or hangs on the invalid handle.
  EXPECT_EQ(file.ReadStr(704), "");
  EXPECT_EQ(file.Write("x"), 0u);
  // FileSize is the last call on the failed handle, so ErrorText now describes its seek instead of
  // the failed open.
  EXPECT_EQ(file.FileSize(), -1);
  EXPECT_EQ(file.ErrorText(), "Cannot seek in \"" + path + "\": the file is not open");
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Reasons, FileNewFailedOpenTest,
    ::testing::Values(
        FailedOpenCase{"OpenMissingFile", "TCWEBFMA", false, std::errc::no_such_file_or_directory,
                       "No such file or directory"},
        FailedOpenCase{"OpenInMissingFolder", "nowhere/TCWEBFMA", false, std::errc::no_such_file_or_directory,
                       "No such file or directory"},
        FailedOpenCase{"CreateInMissingFolder", "nowhere/out.txt", true, std::errc::no_such_file_or_directory,
                       "No such file or directory"},
        FailedOpenCase{"CreateOverFolder", "", true, std::errc::is_a_directory, "Is a directory"}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST_F(FileNewTest, SuccessfulOpenClearsEarlierFailure) {
  const std::string path = dir_.File("late");
  FileNew file(path);
  file.Open();
  ASSERT_TRUE(file.LastError());
  // The file only appears after the first Open failed; the second Open on the same object must
  // clear both LastError and ErrorText.
  WriteBytes(path, "now here");
  file.Open();
  EXPECT_TRUE(file.IsOpen());
  EXPECT_FALSE(file.LastError());
  EXPECT_EQ(file.ErrorText(), "");
}

TEST_F(FileNewTest, NeverOpenedFileReadsNothingAndReportsIt) {
  FileNew file(dir_.File("never"));
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(file.ReadStr(10), "");
  EXPECT_EQ(file.LastError(), std::make_error_code(std::errc::bad_file_descriptor));
  file.Close();  // harmless
}

TEST_F(FileNewTest, DescriptorsAreReleasedByDestructorAndReopen) {
  const std::string path = dir_.File("fd");
  WriteBytes(path, "x");
  // The baseline comes before the FileNew exists, so before + 1 means exactly one descriptor is
  // held after Open, Open and Create.
  const std::size_t before = OpenDescriptorCount();
  {
    FileNew file(path);
    file.Open();
    file.Open();  // a second Open closes the first descriptor
    file.Create();
    EXPECT_EQ(OpenDescriptorCount(), before + 1);
  }  // the caller forgot Close
  EXPECT_EQ(OpenDescriptorCount(), before);
}

// Moves carry the descriptor and its position: second continues at "cd", and move assignment gives
// third both the name and the rest, "ef", so ReadStr(10) returns 2 bytes.
TEST_F(FileNewTest, MovedFileKeepsItsHandle) {
  const std::string path = dir_.File("moved");
  WriteBytes(path, "abcdef");
  FileNew first(path);
  first.Open();
  EXPECT_EQ(first.ReadStr(2), "ab");
  FileNew second(std::move(first));
  EXPECT_TRUE(second.IsOpen());
  EXPECT_EQ(second.ReadStr(2), "cd");
  FileNew third(dir_.File("other"));
  third = std::move(second);
  EXPECT_EQ(third.Name(), path);
  EXPECT_EQ(third.ReadStr(10), "ef");
}

}  // namespace
}  // namespace pavlon
