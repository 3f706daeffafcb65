/*
 * Runs UploadExtract end to end against the test FTP accounts from TransferTest, where each
 * account gives the server a different behaviour. Each UploadCase row writes a local extract and
 * maybe an older server copy, then uploads with FastOptions and a TransferSteps observer. It then
 * checks the outcome and error, every file left in the login folder, the untouched local file, the
 * wording, the retries and that the password stays hidden. The rows expect the new copy to be
 * staged as .part and the previous one set aside as .old before the new one takes the name, so
 * each refused step is checked for what it leaves behind. Further tests cover the log-on caption,
 * an unreachable port, a retried passing refusal and stopping through the observer.
 */
#include "transfer/extract_upload.h"

#include "transfer_fixture.h"
#include "transfer_steps.h"

#include <QDir>
#include <QElapsedTimer>

#include <algorithm>
#include <functional>
#include <map>
#include <vector>

namespace pavlon::test {
namespace {

// What a file holds: the server's copy before the upload, the local extract.
enum class Holds { kOld, kNew };

// The local extract before the upload.
enum class Local { kNone, kExtract, kEmpty, kHtml, kNoBillTable };

// Server names for the new copy while it is staged and for the previous copy while it is set
// aside; rows refused at a later step expect these files to remain.
const QString kStaged = kExtractName + QStringLiteral(".part");
const QString kSetAside = kExtractName + QStringLiteral(".old");

// One server scenario: the account picks the server's behaviour, and server_after must match the
// login folder exactly, so an empty map means an empty folder.
struct UploadCase {
  const char* label;
  const QString& user;
  const char* password;
  Local local;
  bool server_copy;
  TransferOutcome outcome;
  std::vector<FtpError> errors;           // any of these; a dropped connection shows as either
  std::map<QString, Holds> server_after;  // every file in the login folder afterwards
  const char* mentions;                   // in the text, the steps done or the warning
};

// Lets gtest print a failing row by its label instead of its bytes.
void PrintTo(const UploadCase& c, std::ostream* out) { *out << c.label; }

class ExtractUpload : public TransferTest, public ::testing::WithParamInterface<UploadCase> {
 protected:
  QString ServerCopyPath() const { return UploadHome() + u'/' + kExtractName; }
  UploadRequest Request(const QString& user, const QString& password) const {
    return {Account(user, password), kExtractName, PavlonFile(kExtractName)};
  }
  // Every file in the upload accounts' login folder with its bytes.
  static std::map<QString, QByteArray> ServerFiles() {
    std::map<QString, QByteArray> files;
    for (const QString& name : QDir(UploadHome()).entryList(QDir::Files | QDir::Hidden)) {
      files[name] = *ReadFile(UploadHome() + u'/' + name);
    }
    return files;
  }
};

// kNone and kEmpty both give no bytes; they differ in the test, where kNone writes no local file
// and kEmpty writes an empty one.
QByteArray LocalBytes(Local local, const QByteArray& extract) {
  switch (local) {
    case Local::kNone: return {};
    case Local::kExtract: return extract;
    case Local::kEmpty: return {};
    case Local::kHtml: return "<html><body>404</body></html>";
    // A valid SQLite database whose only table is not the bill table, so the refusal is for the
    // missing table and not for the format.
    case Local::kNoBillTable: return SqliteDatabase("CREATE TABLE Other (Bill_No INTEGER)");
  }
  return {};
}

TEST_P(ExtractUpload, ReplacesTheServerCopyOrKeepsTheOneItHad) {
  const UploadCase& c = GetParam();
  const QByteArray old_bytes = ExtractDatabase();
  const QByteArray local_bytes = LocalBytes(c.local, ExtractDatabase());
  if (c.local != Local::kNone) WriteFile(PavlonFile(kExtractName), local_bytes);
  // The previous copy is written straight into the account's login folder, not sent over FTP.
  if (c.server_copy) WriteFile(ServerCopyPath(), old_bytes);
  test::TransferSteps observer;
  // A reference, so the steps the observer records during the upload can be read after it returns.
  const QStringList& steps = observer.steps;

  const TransferResult result = UploadExtract(Request(c.user, QString::fromUtf8(c.password)), FastOptions(), &observer);

  EXPECT_EQ(result.outcome, c.outcome) << result.text.toStdString();
  EXPECT_NE(std::find(c.errors.begin(), c.errors.end(), result.error), c.errors.end()) << result.text.toStdString();
  std::map<QString, QByteArray> expected;
  // kOld maps to the seeded server bytes and kNew to the local bytes, which gives the exact folder
  // content the row expects.
  for (const auto& [name, holds] : c.server_after) expected[name] = holds == Holds::kOld ? old_bytes : local_bytes;
  EXPECT_EQ(ServerFiles(), expected);
  if (c.local != Local::kNone) {
    EXPECT_EQ(ReadFile(PavlonFile(kExtractName)), local_bytes) << "the local extract is never changed";
  }
  // The mention may be in the main text, a done step or the warning, so all three are joined and
  // searched together.
  const QString said = result.text + u'\n' + result.done.join(u'\n') + u'\n' + result.warning;
  EXPECT_TRUE(result.text.contains(kExtractName)) << result.text.toStdString();
  EXPECT_TRUE(said.contains(QString::fromUtf8(c.mentions))) << said.toStdString();
  const int retries = steps.filter(QStringLiteral("Trying again")).size();
  // An FtpStatus holding only the error answers IsPermanent. A permanent error must never be
  // retried, and no row may use up every configured attempt.
  FtpStatus failure;
  failure.error = result.error;
  if (failure.IsPermanent()) {
    EXPECT_EQ(retries, 0) << "a refusal is never repeated";
  }
  EXPECT_LT(retries, FastOptions().retry.attempts);
  ExpectPasswordHidden(QString::fromUtf8(c.password), result, steps);
  if (result.Ok()) {
    // On success, the last progress the observer saw equals the local extract's size, so every
    // byte was reported as sent.
    EXPECT_EQ(observer.last_done, local_bytes.size());
  }
}

using enum Holds;
// Short names for the table, with kName standing for kExtractName to keep the rows narrow.
const std::vector<FtpError> kNone{FtpError::kNone};
const std::vector<FtpError> kRefused{FtpError::kRefused};
const QString& kName = kExtractName;

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Server, ExtractUpload,
    ::testing::Values(
        //         label                     user                  password      local             server outcome                        errors                                                  server after                              mentions
        UploadCase{"ReplacesServerCopy",     account::kWriter,     "s3cret",     Local::kExtract,  true,  TransferOutcome::kOk,          kNone,                                                  {{kName, kNew}},                          "Deleted the previous"},
        UploadCase{"FirstUpload",            account::kWriter,     "s3cret",     Local::kExtract,  false, TransferOutcome::kOk,          kNone,                                                  {{kName, kNew}},                          "had no copy"},
        UploadCase{"WrongPassword",          account::kWriter,     "Wr0ng-pa55", Local::kExtract,  true,  TransferOutcome::kLogOnFailed, {FtpError::kLogOnDenied},                               {{kName, kOld}},                          "530 "},
        UploadCase{"PutRefused",             account::kPutless,    "s3cret",     Local::kExtract,  true,  TransferOutcome::kFailed,      kRefused,                                               {{kName, kOld}},                          "Could not send TaxInfoVellmark.mdb to 127.0.0.1: 550 Not enough privileges. The server keeps its previous copy of TaxInfoVellmark.mdb."},
        UploadCase{"PutRefusedFirstUpload",  account::kPutless,    "s3cret",     Local::kExtract,  false, TransferOutcome::kFailed,      kRefused,                                               {},                                       "The server has no copy of TaxInfoVellmark.mdb."},
        UploadCase{"ReadOnlyAccount",        account::kReader,     "s3cret",     Local::kExtract,  true,  TransferOutcome::kFailed,      kRefused,                                               {{kName, kOld}},                          "keeps its previous copy"},
        UploadCase{"ServerFull",             account::kFull,       "s3cret",     Local::kExtract,  true,  TransferOutcome::kFailed,      {FtpError::kBusy},                                      {{kName, kOld}},                          "452 Insufficient storage space. The server keeps its previous copy"},
        UploadCase{"DataConnectionDropped",  account::kDropped,    "s3cret",     Local::kExtract,  true,  TransferOutcome::kFailed,      {FtpError::kConnectionLost, FtpError::kBusy},           {{kName, kOld}},                          "keeps its previous copy"},
        UploadCase{"Stalled",                account::kStalled,    "s3cret",     Local::kExtract,  true,  TransferOutcome::kFailed,      {FtpError::kTimedOut},                                  {{kName, kOld}},                          "keeps its previous copy"},
        UploadCase{"StoredShort",            account::kShort,      "s3cret",     Local::kExtract,  true,  TransferOutcome::kFailed,      {FtpError::kIncomplete},                                {{kName, kOld}},                          "the server holds 4096 of the"},
        UploadCase{"SizeRefused",            account::kSizeless,   "s3cret",     Local::kExtract,  true,  TransferOutcome::kFailed,      kRefused,                                               {{kName, kOld}},                          "does not tell the size"},
        UploadCase{"RenameRefused",          account::kRenameless, "s3cret",     Local::kExtract,  true,  TransferOutcome::kFailed,      kRefused,                                               {{kName, kOld}},                          "Could not set the previous TaxInfoVellmark.mdb aside"},
        UploadCase{"RenameRefusedFirst",     account::kRenameless, "s3cret",     Local::kExtract,  false, TransferOutcome::kFailed,      kRefused,                                               {},                                       "The server has no copy of TaxInfoVellmark.mdb."},
        UploadCase{"MoveInRefused",          account::kNoMoveIn,   "s3cret",     Local::kExtract,  true,  TransferOutcome::kFailed,      kRefused,                                               {{kName, kOld}},                          "Put the previous TaxInfoVellmark.mdb back"},
        UploadCase{"MoveInAndBackRefused",   account::kStuck,      "s3cret",     Local::kExtract,  true,  TransferOutcome::kFailed,      kRefused,                                               {{kSetAside, kOld}, {kStaged, kNew}},     "no copy under the name TaxInfoVellmark.mdb now: the previous one is there as TaxInfoVellmark.mdb.old and the new one as TaxInfoVellmark.mdb.part."},
        UploadCase{"OldCopyNotDeleted",      account::kNoDrop,     "s3cret",     Local::kExtract,  true,  TransferOutcome::kOk,          kRefused,                                               {{kName, kNew}, {kSetAside, kOld}},       "still there as TaxInfoVellmark.mdb.old: 550 "},
        UploadCase{"NoLocalExtract",         account::kWriter,     "s3cret",     Local::kNone,     true,  TransferOutcome::kFailed,      {FtpError::kLocalFile},                                 {{kName, kOld}},                          "does not exist"},
        UploadCase{"EmptyExtract",           account::kWriter,     "s3cret",     Local::kEmpty,    true,  TransferOutcome::kFailed,      {FtpError::kNotAnExtract},                              {{kName, kOld}},                          "cannot be sent: it is empty (0 bytes). Nothing on the server was changed."},
        UploadCase{"HtmlExtract",            account::kWriter,     "s3cret",     Local::kHtml,     true,  TransferOutcome::kFailed,      {FtpError::kNotAnExtract},                              {{kName, kOld}},                          "it is not an SQLite database"},
        UploadCase{"ExtractWithoutBills",    account::kWriter,     "s3cret",     Local::kNoBillTable, true, TransferOutcome::kFailed,   {FtpError::kNotAnExtract},                              {{kName, kOld}},                          "it has no bill table ARLMYR"}),
    [](const auto& info) { return std::string(info.param.label); });
// clang-format on

TEST_F(ExtractUpload, LogOnFailureCaptionShowsTheFileAndTheUserButNotThePassword) {
  WriteFile(PavlonFile(kExtractName), ExtractDatabase());
  const TransferResult result = UploadExtract(Request(account::kWriter, QStringLiteral("wrong pass")), FastOptions());
  EXPECT_EQ(result.outcome, TransferOutcome::kLogOnFailed);
  // The caption names the remote file and the account's user, and nothing of the wrong password.
  EXPECT_EQ(result.caption, QStringLiteral("TaxInfoVellmark.mdb using writer"));
  EXPECT_EQ(kLogOnFailedText, QStringLiteral("Unable to log onto WebSite"));
}

TEST_F(ExtractUpload, ServerDownFailsWithinTheTimeOut) {
  WriteFile(PavlonFile(kExtractName), ExtractDatabase());
  UploadRequest request = Request(account::kWriter, kPassword);
  // A port with nothing listening must give kUnreachable with a reason and the address, and must
  // do so within 5000 ms.
  request.account.port = ClosedPort();
  QElapsedTimer clock;
  clock.start();
  const TransferResult result = UploadExtract(request, FastOptions());
  EXPECT_EQ(result.outcome, TransferOutcome::kLogOnFailed);
  EXPECT_EQ(result.error, FtpError::kUnreachable);
  EXPECT_TRUE(result.text.contains(QStringLiteral("127.0.0.1"))) << result.text.toStdString();
  EXPECT_FALSE(result.reason.isEmpty());
  EXPECT_LT(clock.elapsed(), 5000);
}

TEST_F(ExtractUpload, PassingRefusalIsTriedAgainAndTheFileArrives) {
  const QByteArray new_bytes = ExtractDatabase();
  WriteFile(PavlonFile(kExtractName), new_bytes);
  test::TransferSteps observer;
  const QStringList& steps = observer.steps;

  const TransferResult result = UploadExtract(Request(account::kFlaky, kPassword), FastOptions(), &observer);

  EXPECT_TRUE(result.Ok()) << result.text.toStdString();
  // The account refuses once with 451, so exactly one retry step is expected before the file
  // arrives.
  EXPECT_EQ(steps.filter(QStringLiteral("Trying again after: 451 ")).size(), 1) << steps.join(u'\n').toStdString();
  EXPECT_EQ(ReadFile(DownloadHome() + u'/' + kExtractName), new_bytes);
}

// Stopped at any chance it offers, the upload leaves the server as it was; a
// stop asked once the new copy moves into place is never heard, and the upload
// ends as a whole one.
TEST_F(ExtractUpload, StoppedBeforeTheNewCopyMovesInLeavesTheServerAsItWas) {
  const QByteArray old_bytes("previous server copy");
  const QByteArray local_bytes = ExtractDatabase();
  WriteFile(PavlonFile(kExtractName), local_bytes);
  const auto size = static_cast<qint64>(local_bytes.size());
  struct Case {
    const char* label;
    const QString& user;
    std::function<bool(const TransferSteps& seen, TransferPhase phase, qint64 done)> stop;
    bool stopped;
  };
  // Each case seeds the server copy and uploads with a stop predicate on the observer. It then
  // checks whether the upload ended as cancelled and which copy the server holds.
  const std::vector<Case> cases = {
      {"at the first bytes", account::kWriter,
       [](const TransferSteps&, TransferPhase phase, qint64) { return phase == TransferPhase::kMoving; }, true},
      {"once every byte is sent", account::kWriter,
       [size](const TransferSteps&, TransferPhase, qint64 done) { return done == size; }, true},
      {"once the new copy moves in", account::kWriter,
       [](const TransferSteps& seen, TransferPhase, qint64) {
         // Asks for a stop once the latest step is setting the previous copy aside; this stop must
         // go unheard, and the new copy must end in place.
         return !seen.steps.isEmpty() && seen.steps.last().startsWith(QStringLiteral("Setting the previous"));
       },
       false},
  };
  for (const Case& c : cases) {
    // Seeding before each case gives every case the same starting server copy, whatever the case
    // before it left.
    WriteFile(ServerCopyPath(), old_bytes);
    TransferSteps observer;
    // Captures the observer by reference so the predicate sees the steps recorded up to the moment
    // it is asked.
    observer.stop = [&](TransferPhase phase, qint64 done, qint64) { return c.stop(observer, phase, done); };

    const TransferResult result = UploadExtract(Request(c.user, kPassword), FastOptions(), &observer);

    const std::string said = c.label + (": " + result.text.toStdString());
    EXPECT_EQ(result.error == FtpError::kCancelled, c.stopped) << said;
    const QByteArray& holds = c.stopped ? old_bytes : local_bytes;
    // Either way the folder holds only the extract name, with the old bytes after a stop and the
    // local bytes otherwise.
    EXPECT_EQ(ServerFiles(), (std::map<QString, QByteArray>{{kExtractName, holds}})) << said;
    if (c.stopped) {
      EXPECT_TRUE(
          result.text.contains(QStringLiteral("The upload of TaxInfoVellmark.mdb to 127.0.0.1 was cancelled. "
                                              "The server keeps its previous copy of TaxInfoVellmark.mdb.")))
          << said;
    }
    // The stop must never be asked for in phase kPuttingInPlace.
    EXPECT_EQ(std::count(observer.phases_asked.begin(), observer.phases_asked.end(), TransferPhase::kPuttingInPlace), 0)
        << said;
  }
}

}  // namespace
}  // namespace pavlon::test
