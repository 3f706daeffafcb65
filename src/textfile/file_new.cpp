#include "textfile/file_new.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace pavlon {

namespace {

// Reads are issued in steps of at most this size, so a huge byte count on a
// small file never allocates more than the file can give.
constexpr std::size_t kReadStep = std::size_t{64} * 1024;

constexpr mode_t kNormalPermissions = 0666;  // less the umask
constexpr mode_t kReadOnlyPermissions = 0444;

mode_t PermissionsFor(int attributes) {
  return (attributes & FileNew::kReadOnlyAttribute) != 0 ? kReadOnlyPermissions : kNormalPermissions;
}

// open(2), repeated when a signal interrupts it.
int OpenRetrying(const char* path, int flags, mode_t permissions) {
  int handle;
  do {
    handle = ::open(path, flags | O_CLOEXEC, permissions);
  } while (handle < 0 && errno == EINTR);
  return handle;
}

}  // namespace

FileNew::FileNew(std::string path) : cName(std::move(path)) {}

FileNew::~FileNew() { Close(); }

FileNew::FileNew(FileNew&& other) noexcept
    : cName(std::move(other.cName)),
      siHandle(std::exchange(other.siHandle, -1)),
      lastError_(other.lastError_),
      errorText_(std::move(other.errorText_)) {}

FileNew& FileNew::operator=(FileNew&& other) noexcept {
  if (this != &other) {
    Close();
    cName = std::move(other.cName);
    siHandle = std::exchange(other.siHandle, -1);
    lastError_ = other.lastError_;
    errorText_ = std::move(other.errorText_);
  }
  return *this;
}

void FileNew::Open(int openMode) {
  Close();
  ClearError();
  // The permissions matter only if the caller's flags include O_CREAT.
  siHandle = OpenRetrying(cName.c_str(), openMode, kNormalPermissions);
  if (siHandle < 0) Fail("open", errno);
}

void FileNew::Create(int attributes) {
  Close();
  ClearError();
  siHandle = OpenRetrying(cName.c_str(), O_RDWR | O_CREAT | O_TRUNC, PermissionsFor(attributes));
  if (siHandle < 0) Fail("create", errno);
}

std::string FileNew::ReadStr(std::size_t byteCount) {
  std::string text;
  if (!IsOpen()) {
    Fail("read", EBADF);
    return text;
  }
  while (text.size() < byteCount) {
    const std::size_t done = text.size();
    const std::size_t step = std::min(byteCount - done, kReadStep);
    text.resize(done + step);
    const ssize_t got = ::read(siHandle, text.data() + done, step);
    if (got < 0 && errno == EINTR) {
      text.resize(done);
      continue;
    }
    if (got < 0) Fail("read", errno);
    text.resize(done + static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
    if (got <= 0) break;  // end of file or failure
  }
  return text;
}

std::size_t FileNew::Write(std::string_view text) { return Write(text, text.size()); }

std::size_t FileNew::Write(std::string_view text, std::size_t byteCount) {
  if (!IsOpen()) {
    Fail("write", EBADF);
    return 0;
  }
  const std::size_t wanted = std::min(byteCount, text.size());
  std::size_t written = 0;
  while (written < wanted) {
    const ssize_t put = ::write(siHandle, text.data() + written, wanted - written);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      // A write that takes nothing without an error would repeat forever.
      Fail("write", put < 0 ? errno : EIO);
      break;
    }
    written += static_cast<std::size_t>(put);
  }
  return written;
}

std::int64_t FileNew::FileStart() { return Seek(0, SEEK_SET, "seek in"); }

std::int64_t FileNew::FileEnd() { return Seek(0, SEEK_END, "seek in"); }

std::int64_t FileNew::FileSize() { return FileEnd(); }

std::int64_t FileNew::FileSeek(std::int64_t offset) { return Seek(offset, SEEK_SET, "seek in"); }

void FileNew::Close() {
  if (!IsOpen()) return;
  // Never retried: on Linux the descriptor is released even when close
  // reports EINTR, and a retry could close a descriptor opened meanwhile.
  if (::close(std::exchange(siHandle, -1)) != 0) Fail("close", errno);
}

std::int64_t FileNew::Seek(std::int64_t offset, int whence, const char* action) {
  if (!IsOpen()) {
    Fail(action, EBADF);
    return -1;
  }
  const off_t position = ::lseek(siHandle, static_cast<off_t>(offset), whence);
  if (position < 0) Fail(action, errno);
  return position;
}

void FileNew::Fail(const char* action, int errorNumber) {
  lastError_ = std::error_code(errorNumber, std::generic_category());
  const std::string reason =
      errorNumber == EBADF && !IsOpen() ? std::string("the file is not open") : lastError_.message();
  errorText_ = std::string("Cannot ") + action + " \"" + cName + "\": " + reason;
}

void FileNew::ClearError() {
  lastError_.clear();
  errorText_.clear();
}

}  // namespace pavlon
