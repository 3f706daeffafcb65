#include "reversal/deleted_payment_journal.h"

#include "base/money_text.h"
#include "db/office_tables.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pavlon {
namespace {

constexpr const char* kLineEnd = "\r\n";

QString Quoted(const QString& text) {
  QString doubled = text;
  doubled.replace(QLatin1Char('"'), QStringLiteral("\"\""));
  return QLatin1Char('"') + doubled + QLatin1Char('"');
}

QString SystemError() { return QString::fromLocal8Bit(std::strerror(errno)); }

QString JournalError(const QString& path, const QString& detail) {
  return QStringLiteral("Cannot write the journal of deleted payments %1: %2").arg(path, detail);
}

// Forces a folder's list of names to the disk, so that a journal created or removed there stays so after a crash.
bool SyncFolderOf(const QString& path) {
  const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
  const int dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return false;
  const bool synced = ::fsync(dir) == 0;
  ::close(dir);
  return synced;
}

bool WriteAll(int fd, const QByteArray& bytes) {
  qsizetype done = 0;
  while (done < bytes.size()) {
    const ssize_t written = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    done += written;
  }
  return true;
}

bool IsSameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The journal opened for appending and locked by this program alone; created when missing.
struct LockedJournal {
  int fd = -1;
  bool created = false;
  qint64 size = 0;
  QString error;
};

// Opens the journal without creating it, else creates it; whoever finds it missing and creates it is
// the one that may remove it again.
int OpenOrCreate(const QByteArray& path, bool* created) {
  for (;;) {
    const int fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd >= 0 || errno != ENOENT) return fd;
    const int newFd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (newFd >= 0) *created = true;
    if (newFd >= 0 || errno != EEXIST) return newFd;
  }
}

LockedJournal OpenLocked(const QString& path) {
  const QByteArray name = QFile::encodeName(path);
  for (;;) {
    LockedJournal journal;
    journal.fd = OpenOrCreate(name, &journal.created);
    if (journal.fd < 0) return {-1, false, 0, SystemError()};
    struct stat opened {};
    struct stat named {};
    if (::flock(journal.fd, LOCK_EX) != 0 || ::fstat(journal.fd, &opened) != 0) {
      const QString error = SystemError();
      ::close(journal.fd);
      return {-1, false, 0, error};
    }
    // Another program may have taken back the line that created the file (and so removed it) while
    // this one waited for the lock: then the journal is the file now under that name.
    if (::stat(name.constData(), &named) == 0 && IsSameFile(opened, named)) {
      journal.size = static_cast<qint64>(opened.st_size);
      return journal;
    }
    ::close(journal.fd);
  }
}

}  // namespace

QString DeletedPaymentsHeader() {
  return QStringLiteral(
      "Bill_No,SblPrt,Paid_Date,Post_Date,TotalTax,Penalty,CashAmt,Credit,CreditNo,Teller,Deleted_At");
}

QString DeletedPaymentsLine(const BillRecord& bill, const QDateTime& deletedAt) {
  // clang-format off
  const QStringList fields = {
      QString::number(bill.billNo),
      Quoted(bill.sblPrt),
      Quoted(bill.paidDate),
      Quoted(bill.postDate),
      PlainAmount(bill.totalTax),
      PlainAmount(bill.penalty),
      PlainAmount(bill.cashAmt),
      PlainAmount(bill.credit),
      Quoted(bill.creditNo),
      Quoted(bill.teller),
      Quoted(deletedAt.toString(QStringLiteral("MM/dd/yyyy HH:mm:ss"))),
  };
  // clang-format on
  return fields.join(QLatin1Char(','));
}

PendingJournalLine DeletedPaymentJournal::Append(const BillRecord& bill, const QDateTime& deletedAt) const {
  // A folder that cannot be made shows as the journal that cannot be opened, with the system's reason.
  (void)folder_.EnsurePavlonDir();
  const QString path = Path();
  LockedJournal journal = OpenLocked(path);
  if (journal.fd < 0) return PendingJournalLine::Failed(JournalError(path, journal.error));

  PendingJournalLine line;
  line.fd_ = journal.fd;
  line.path_ = path;
  line.previousSize_ = journal.size;
  // Only an empty journal that this line created goes away with it; an empty file someone left stays.
  line.createdByLine_ = journal.created && journal.size == 0;

  QByteArray bytes;
  if (journal.size == 0) bytes += (DeletedPaymentsHeader() + QLatin1String(kLineEnd)).toUtf8();
  bytes += (DeletedPaymentsLine(bill, deletedAt) + QLatin1String(kLineEnd)).toUtf8();
  // The line must be on disk, and a new journal's name with it, before the bill changes.
  const bool durable = WriteAll(line.fd_, bytes) && ::fsync(line.fd_) == 0 && (!journal.created || SyncFolderOf(path));
  if (durable) return line;
  const QString error = JournalError(path, SystemError());
  // A part-written line is not left behind; the write error is the one to report.
  static_cast<void>(line.TakeBack());
  return PendingJournalLine::Failed(error);
}

PendingJournalLine PendingJournalLine::Failed(QString error) {
  PendingJournalLine line;
  line.error_ = std::move(error);
  return line;
}

PendingJournalLine::PendingJournalLine(PendingJournalLine&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      path_(std::move(other.path_)),
      previousSize_(other.previousSize_),
      createdByLine_(other.createdByLine_),
      error_(std::move(other.error_)) {}

PendingJournalLine& PendingJournalLine::operator=(PendingJournalLine&& other) noexcept {
  if (this != &other) {
    // As in the destructor: a line given up without a word is taken back, with nobody to tell of a failure.
    if (IsPending()) static_cast<void>(TakeBack());
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
    previousSize_ = other.previousSize_;
    createdByLine_ = other.createdByLine_;
    error_ = std::move(other.error_);
  }
  return *this;
}

PendingJournalLine::~PendingJournalLine() {
  if (IsPending()) static_cast<void>(TakeBack());
}

void PendingJournalLine::Keep() { Release(); }

QString PendingJournalLine::TakeBack() {
  if (!IsPending()) return {};
  bool restored = false;
  if (createdByLine_) {
    // Removed while still locked: a program waiting for the lock then sees the name gone and starts afresh.
    restored = ::unlink(QFile::encodeName(path_).constData()) == 0 && SyncFolderOf(path_);
  } else {
    restored = ::ftruncate(fd_, static_cast<off_t>(previousSize_)) == 0 && ::fsync(fd_) == 0;
  }
  const QString error = restored ? QString() : SystemError();
  Release();
  if (restored) return {};
  return QStringLiteral(
             "The journal of deleted payments %1 still holds the line of this deletion, which did not "
             "happen: %2")
      .arg(path_, error);
}

void PendingJournalLine::Release() {
  if (fd_ >= 0) ::close(fd_);  // closing the only descriptor releases the lock
  fd_ = -1;
}

namespace {

constexpr const char* kDeletedPaymentsTable =
    "CREATE TABLE IF NOT EXISTS pavlon_deleted_payments (id BIGSERIAL PRIMARY KEY, Bill_No BIGINT NOT NULL, "
    "SblPrt TEXT, Paid_Date TEXT, Post_Date TEXT, TotalTax NUMERIC(12,2), Penalty NUMERIC(12,2), "
    "CashAmt NUMERIC(12,2), Credit NUMERIC(12,2), CreditNo TEXT, Teller TEXT, Deleted_At TIMESTAMP NOT NULL, "
    "clerk TEXT NOT NULL, machine TEXT NOT NULL)";
constexpr const char* kServerTimeFormat = "yyyy-MM-dd HH:mm:ss";

}  // namespace

void EnsureDeletedPaymentsTable(const QSqlDatabase& server) {
  EnsureOfficeTable(server, QStringLiteral("pavlon_deleted_payments"), QLatin1String(kDeletedPaymentsTable),
                    QStringLiteral("Cannot make the journal of deleted payments pavlon_deleted_payments"));
}

void RecordDeletedPayment(const QSqlDatabase& server, const BillRecord& bill, const QDateTime& deletedAt) {
  RunOfficeStatement(
      server,
      QStringLiteral(
          "INSERT INTO pavlon_deleted_payments (Bill_No,SblPrt,Paid_Date,Post_Date,TotalTax,Penalty,"
          "CashAmt,Credit,CreditNo,Teller,Deleted_At,clerk,machine) VALUES (?,?,?,?,CAST(? AS NUMERIC(12,2)),"
          "CAST(? AS NUMERIC(12,2)),CAST(? AS NUMERIC(12,2)),CAST(? AS NUMERIC(12,2)),?,?,"
          "CAST(? AS TIMESTAMP),?,?)"),
      {bill.billNo, bill.sblPrt, bill.paidDate, bill.postDate, PlainAmount(bill.totalTax), PlainAmount(bill.penalty),
       PlainAmount(bill.cashAmt), PlainAmount(bill.credit), bill.creditNo, bill.teller,
       deletedAt.toString(QLatin1String(kServerTimeFormat)), ClerkName(), MachineName()},
      QStringLiteral("Cannot write the journal of deleted payments pavlon_deleted_payments"));
}

QString DeletedPaymentsCsv(const ProgramFolder& folder, const QSqlDatabase& db) {
  if (!IsSharedServer(db)) {
    QFile file(DeletedPaymentJournal(folder).Path());
    if (!file.open(QIODevice::ReadOnly)) return DeletedPaymentsHeader() + QLatin1String(kLineEnd);
    return QString::fromUtf8(file.readAll());
  }
  EnsureDeletedPaymentsTable(db);
  QSqlQuery rows = RunOfficeStatement(
      db,
      QStringLiteral(
          "SELECT Bill_No,SblPrt,Paid_Date,Post_Date,TotalTax,Penalty,CashAmt,Credit,CreditNo,Teller,"
          "to_char(Deleted_At, 'YYYY-MM-DD HH24:MI:SS'),clerk,machine FROM pavlon_deleted_payments ORDER BY id"),
      {}, QStringLiteral("Cannot read the journal of deleted payments pavlon_deleted_payments"));
  QString csv = DeletedPaymentsHeader() + QStringLiteral(",clerk,machine") + QLatin1String(kLineEnd);
  const auto amount = [&rows](int column) {
    return Decimal::Parse(rows.value(column).toString().toStdString()).value_or(Decimal());
  };
  while (rows.next()) {
    BillRecord bill;
    bill.billNo = rows.value(0).toLongLong();
    bill.sblPrt = rows.value(1).toString();
    bill.paidDate = rows.value(2).toString();
    bill.postDate = rows.value(3).toString();
    bill.totalTax = amount(4);
    bill.penalty = amount(5);
    bill.cashAmt = amount(6);
    bill.credit = amount(7);
    bill.creditNo = rows.value(8).toString();
    bill.teller = rows.value(9).toString();
    const QDateTime deletedAt = QDateTime::fromString(rows.value(10).toString(), QLatin1String(kServerTimeFormat));
    csv += DeletedPaymentsLine(bill, deletedAt) + QLatin1Char(',') + Quoted(rows.value(11).toString()) +
           QLatin1Char(',') + Quoted(rows.value(12).toString()) + QLatin1String(kLineEnd);
  }
  return csv;
}

}  // namespace pavlon
