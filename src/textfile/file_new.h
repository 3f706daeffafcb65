#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>

#include "textfile/array_value.h"

namespace pavlon {

// One file on disk, reached by name and a POSIX file descriptor: byte-level
// reading, writing and positioning with no buffering and no line logic, plus
// the array files (a comma-separated and a typed text format) kept on top of
// those operations.
//
// A failure never throws: the operation returns what it managed (an empty or
// short text, fewer bytes written, -1 for a position) and the failure stays
// readable through LastError() and ErrorText(), which name the file and give
// the system's reason. Open and Create start with a clean error state.
class FileNew {
 public:
  // Open modes are the POSIX open(2) flags; 0 is read only.
  static constexpr int kReadOnly = 0;
  // Create attributes: 0 makes a normal file (read-write for everyone, less
  // the umask); kReadOnlyAttribute makes it read-only for later opens (the
  // handle Create returns can still write). Other bits have no POSIX meaning
  // and are ignored.
  static constexpr int kNormalAttributes = 0;
  static constexpr int kReadOnlyAttribute = 1;

  explicit FileNew(std::string path);
  ~FileNew();  // closes the file if the caller did not
  FileNew(const FileNew&) = delete;
  FileNew& operator=(const FileNew&) = delete;
  FileNew(FileNew&& other) noexcept;
  FileNew& operator=(FileNew&& other) noexcept;

  // Opens the file with the given POSIX open flags. A file still open from an
  // earlier Open or Create is closed first, so no descriptor leaks.
  void Open(int openMode = kReadOnly);
  // Creates the file anew (an existing one is emptied) and keeps it open for
  // reading and writing.
  void Create(int attributes = kNormalAttributes);
  // Up to byteCount bytes from the current position: fewer at the end of the
  // file, an empty text past it. The position advances by the bytes read.
  std::string ReadStr(std::size_t byteCount);
  // Writes the whole text, or only its first byteCount bytes; a count beyond
  // the text's length writes the text and nothing else. Returns the bytes
  // written, which is less than asked only after a failure.
  [[nodiscard]] std::size_t Write(std::string_view text);
  [[nodiscard]] std::size_t Write(std::string_view text, std::size_t byteCount);
  std::int64_t FileStart();                    // to offset 0; returns 0
  std::int64_t FileEnd();                      // to the end; returns the size in bytes
  std::int64_t FileSize();                     // the same as FileEnd: leaves the position at the end
  std::int64_t FileSeek(std::int64_t offset);  // to that offset from the start
  void Close();                                // closing a file that is not open does nothing

  [[nodiscard]] bool IsOpen() const { return siHandle >= 0; }
  [[nodiscard]] const std::string& Name() const { return cName; }
  // The last failure since the last Open or Create; empty when none.
  [[nodiscard]] std::error_code LastError() const { return lastError_; }
  // e.g. Cannot open "/data/TCWEBFMA": No such file or directory
  [[nodiscard]] const std::string& ErrorText() const { return errorText_; }

  // ---- Array files -------------------------------------------------------
  // The writers always write this object's own file; fileName only names the
  // file erased first, so callers pass the same name for both. They return
  // whether everything was written (details in ErrorText()).

  // Typed format: a 256-byte header block, then one row per line, each value
  // followed by its type marker; closes the file.
  [[nodiscard]] bool SaveArrayData(const std::string& fileName, const ArrayTable& table, std::string_view header);
  // One typed row with its line end, at the current position.
  [[nodiscard]] bool ASave(const ArrayRow& row);
  // One comma-separated line; leaves the file open.
  [[nodiscard]] bool SaveArrayData2(const std::string& fileName, const ArrayRow& row);
  // A value's comma-separated text form.
  static std::string ASave2(const ArrayValue& value);
  // The whole table as comma-separated lines in one write; leaves the file open.
  [[nodiscard]] bool SaveArrayData3(const std::string& fileName, const ArrayTable& table);
  // The comma-separated rows of the open file, read through a 100-byte window.
  TextTable RestArrayFile();
  // The same through a 1000-byte window.
  TextTable RestArrayFile2();
  // The typed rows of the open file.
  ArrayTable RestArrayData();

 private:
  std::int64_t Seek(std::int64_t offset, int whence, const char* action);
  void Fail(const char* action, int errorNumber);
  void ClearError();
  void Erase(const std::string& fileName);
  TextTable RestCommaSeparated(std::size_t window);

  std::string cName;
  int siHandle = -1;
  std::error_code lastError_;
  std::string errorText_;
};

}  // namespace pavlon
