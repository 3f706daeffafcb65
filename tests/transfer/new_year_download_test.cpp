/*
 * Drives DownloadNewYear end to end against the test FTP server and checks exactly what it leaves
 * behind. That covers every file in the local Pavlon folder, whether the server's copy was renamed
 * to its fetched name, the result's outcome, error and texts, and that the password is never
 * shown. A table of NewYearCase rows varies the account, password, file name, local extract, what
 * the server offers and whether this year's archive already exists. Three further tests cover a
 * bounded retry after a stall, a retry after a passing 451, and cancellation at each point where
 * the observer may stop the run.
 */
#include "transfer/new_year_download.h"

#include "transfer/extract_names.h"
#include "transfer_fixture.h"
#include "transfer_steps.h"

#include <QDir>
#include <QFile>

#include <functional>
#include <map>
#include <vector>

namespace pavlon::test {
namespace {

// Gives the archive name; from the table, "Rolls %1 100%.mdb" must be kept as "Rolls %1
// 100%-2025.mdb".
constexpr int kYear = 2025;

// Which bytes a local file holds afterwards.
enum class Holds { kNothing, kOldExtract, kNewExtract, kEarlierArchive };

// What the server offers as /Data/F.
enum class Offer { kNothing, kExtract, kEmpty, kHtml };

struct NewYearCase {
  const char* label;
  const QString& user;
  const char* password;
  const char* file_name;
  bool local_extract;
  Offer server_copy;
  // When true, this year's archive already exists before the run, so the old extract has nowhere
  // to go.
  bool archive_exists;
  TransferOutcome outcome;
  // Can be non-kNone even when the outcome is kOk, as in MarkRefused, where the download succeeded
  // but the rename on the server was refused.
  FtpError error;
  Holds extract_after;
  Holds archive_after;
  bool server_copy_marked;  // renamed to .orvel
  const char* mentions;     // in the text, the steps done or the warning
};

void PrintTo(const NewYearCase& c, std::ostream* out) { *out << c.label; }

class NewYearDownload : public TransferTest, public ::testing::WithParamInterface<NewYearCase> {
 protected:
  // Three distinct byte sets, so the folder comparison can tell which content ended up under which
  // name.
  const QByteArray old_extract_ = ExtractBytes('o');
  const QByteArray new_extract_ = ExtractDatabase();
  const QByteArray earlier_archive_ = ExtractBytes('a');

  // kNothing means no file is written on the server. kEmpty writes a file of zero bytes. The
  // trailing return covers enum values outside the switch.
  std::optional<QByteArray> Offered(Offer offer) const {
    switch (offer) {
      case Offer::kNothing: return std::nullopt;
      case Offer::kExtract: return new_extract_;
      case Offer::kEmpty: return QByteArray();
      case Offer::kHtml: return QByteArray("<html><body>Not here</body></html>");
    }
    return std::nullopt;
  }
  // Turns an expected Holds into the bytes that file must contain; kNothing means the file must be
  // absent.
  std::optional<QByteArray> Bytes(Holds holds) const {
    switch (holds) {
      case Holds::kNothing: return std::nullopt;
      case Holds::kOldExtract: return old_extract_;
      case Holds::kNewExtract: return new_extract_;
      case Holds::kEarlierArchive: return earlier_archive_;
    }
    return std::nullopt;
  }
  // The remote side gets the bare file name, while the local path is that name inside the Pavlon
  // folder.
  NewYearRequest Request(const QString& user, const QString& password, const QString& name) const {
    return {Account(user, password), name, PavlonFile(name), kYear};
  }
  // Every file in the Pavlon folder with its bytes: nothing else may be left behind.
  std::map<QString, QByteArray> PavlonFolder() const {
    std::map<QString, QByteArray> files;
    // Hidden files are listed too, so a leftover temporary dot file makes the exact comparison
    // fail.
    for (const QString& name : QDir(PavlonFile({})).entryList(QDir::Files | QDir::Hidden)) {
      files[name] = *ReadFile(PavlonFile(name));
    }
    return files;
  }
};

TEST_P(NewYearDownload, KeepsTheOldExtractAndFetchesTheNewOneOrChangesNothing) {
  const NewYearCase& c = GetParam();
  const QString name = QString::fromUtf8(c.file_name);
  const QString archive = YearArchiveName(name, kYear);
  if (c.local_extract) WriteFile(PavlonFile(name), old_extract_);
  if (c.archive_exists) WriteFile(PavlonFile(archive), earlier_archive_);
  const std::optional<QByteArray> offered = Offered(c.server_copy);
  if (offered) WriteFile(ServerDataFile(name), *offered);
  test::TransferSteps observer;
  // Kept as a reference into the observer, so after the run it holds every step reported, for the
  // password check.
  const QStringList& steps = observer.steps;

  const TransferResult result =
      DownloadNewYear(Request(c.user, QString::fromUtf8(c.password), name), FastOptions(), &observer);

  EXPECT_EQ(result.outcome, c.outcome) << result.text.toStdString();
  EXPECT_EQ(result.error, c.error);
  std::map<QString, QByteArray> expected;
  if (auto bytes = Bytes(c.extract_after)) expected[name] = *bytes;
  if (auto bytes = Bytes(c.archive_after)) expected[archive] = *bytes;
  // An exact map comparison: an extra file, a missing one or wrong bytes under any name all fail
  // the case.
  EXPECT_EQ(PavlonFolder(), expected);
  const QString marked = DownloadHome() + FetchedRemoteName(name);
  EXPECT_EQ(QFile::exists(marked), c.server_copy_marked);
  // When marked, the server must now hold only the renamed copy, with the new bytes.
  if (c.server_copy_marked) {
    EXPECT_EQ(ReadFile(marked), new_extract_);
    EXPECT_FALSE(QFile::exists(ServerDataFile(name)));
  } else {
    // When no file was offered, offered is nullopt, so the server must still have no file under
    // that name.
    EXPECT_EQ(ReadFile(ServerDataFile(name)), offered) << "a later run can still fetch it";
  }
  // Joins the main text, the steps done and the warning, so a row's "mentions" text may appear in
  // any of them.
  const QString said = result.text + u'\n' + result.done.join(u'\n') + u'\n' + result.warning;
  EXPECT_TRUE(result.text.contains(name.trimmed())) << result.text.toStdString();
  EXPECT_TRUE(said.contains(QString::fromUtf8(c.mentions))) << said.toStdString();
  // Checks that the password, right or wrong, does not appear in the result or the recorded steps.
  ExpectPasswordHidden(QString::fromUtf8(c.password), result, steps);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Server, NewYearDownload,
    ::testing::Values(
        //          label              user                password      F                      local  server            archive outcome                        error                     extract after        archive after          marked mentions
        NewYearCase{"NewYear",         account::kFetcher,  "s3cret",     "TaxInfoVellmark.mdb", true,  Offer::kExtract,  false,  TransferOutcome::kOk,          FtpError::kNone,          Holds::kNewExtract,  Holds::kOldExtract,     true,  "kept as TaxInfoVellmark-2025.mdb"},
        NewYearCase{"NoLocalExtract",  account::kFetcher,  "s3cret",     "TaxInfoVellmark.mdb", false, Offer::kExtract,  false,  TransferOutcome::kOk,          FtpError::kNone,          Holds::kNewExtract,  Holds::kNothing,        true,  "no previous one"},
        NewYearCase{"NoRemoteFile",    account::kFetcher,  "s3cret",     "TaxInfoVellmark.mdb", true,  Offer::kNothing,  false,  TransferOutcome::kFailed,      FtpError::kNotFound,      Holds::kOldExtract,  Holds::kNothing,        false, "Could not fetch /Data/TaxInfoVellmark.mdb from 127.0.0.1; the local extract was not changed: 550 "},
        NewYearCase{"EmptyRemoteFile", account::kFetcher,  "s3cret",     "TaxInfoVellmark.mdb", true,  Offer::kEmpty,    false,  TransferOutcome::kFailed,      FtpError::kNotAnExtract,  Holds::kOldExtract,  Holds::kNothing,        false, "/Data/TaxInfoVellmark.mdb on 127.0.0.1 is not a usable extract: it is empty (0 bytes). Nothing was changed"},
        NewYearCase{"HtmlRemoteFile",  account::kFetcher,  "s3cret",     "TaxInfoVellmark.mdb", true,  Offer::kHtml,     false,  TransferOutcome::kFailed,      FtpError::kNotAnExtract,  Holds::kOldExtract,  Holds::kNothing,        false, "it is not an SQLite database"},
        NewYearCase{"HtmlNoLocal",     account::kFetcher,  "s3cret",     "TaxInfoVellmark.mdb", false, Offer::kHtml,     false,  TransferOutcome::kFailed,      FtpError::kNotAnExtract,  Holds::kNothing,     Holds::kNothing,        false, "the local extract, its archive and the server's copy are as they were"},
        NewYearCase{"ArchiveExists",   account::kFetcher,  "s3cret",     "TaxInfoVellmark.mdb", true,  Offer::kExtract,  true,   TransferOutcome::kFailed,      FtpError::kLocalFile,     Holds::kOldExtract,  Holds::kEarlierArchive, false, "TaxInfoVellmark-2025.mdb already exists"},
        NewYearCase{"WrongPassword",   account::kFetcher,  "Wr0ng-pa55", "TaxInfoVellmark.mdb", true,  Offer::kExtract,  false,  TransferOutcome::kLogOnFailed, FtpError::kLogOnDenied,   Holds::kOldExtract,  Holds::kNothing,        false, "530 "},
        NewYearCase{"ShortName",       account::kFetcher,  "s3cret",     "abc",                 true,  Offer::kExtract,  false,  TransferOutcome::kFailed,      FtpError::kBadInput,      Holds::kOldExtract,  Holds::kNothing,        false, "four-character extension"},
        NewYearCase{"PercentInName",   account::kFetcher,  "s3cret",     "Rolls %1 100%.mdb",   true,  Offer::kExtract,  false,  TransferOutcome::kOk,          FtpError::kNone,          Holds::kNewExtract,  Holds::kOldExtract,     true,  "bytes) from 127.0.0.1; the previous one is kept as Rolls %1 100%-2025.mdb."},
        NewYearCase{"MarkRefused",     account::kNoMark,   "s3cret",     "TaxInfoVellmark.mdb", true,  Offer::kExtract,  false,  TransferOutcome::kOk,          FtpError::kRefused,       Holds::kNewExtract,  Holds::kOldExtract,     false, "could not be renamed to /Data/TaxInfoVellmark.orvel: 550 "}),
    [](const auto& info) { return std::string(info.param.label); });
// clang-format on

TEST_F(NewYearDownload, StalledServerIsTriedABoundedNumberOfTimesAndChangesNothing) {
  WriteFile(PavlonFile(kExtractName), old_extract_);
  WriteFile(ServerDataFile(kExtractName), new_extract_);
  TransferOptions options = FastOptions();
  // With 2 attempts there is exactly one retry, so exactly one "Trying again" step is expected.
  options.retry.attempts = 2;
  test::TransferSteps observer;
  const QStringList& steps = observer.steps;

  const TransferResult result =
      DownloadNewYear(Request(account::kStaller, kPassword, kExtractName), options, &observer);

  EXPECT_EQ(result.outcome, TransferOutcome::kFailed);
  EXPECT_EQ(result.error, FtpError::kTimedOut);
  EXPECT_EQ(steps.filter(QStringLiteral("Trying again")).size(), 1);
  // After both attempts time out, only the old extract remains: no archive and no partial
  // download.
  EXPECT_EQ(PavlonFolder(), (std::map<QString, QByteArray>{{kExtractName, old_extract_}}));
  EXPECT_TRUE(QFile::exists(ServerDataFile(kExtractName)));
}

// The flaky account's first get is answered "451 Busy", so the download must retry once and then
// succeed.
TEST_F(NewYearDownload, PassingRefusalIsTriedAgainAndTheNewFileArrives) {
  WriteFile(PavlonFile(kExtractName), old_extract_);
  WriteFile(ServerDataFile(kExtractName), new_extract_);
  test::TransferSteps observer;
  const QStringList& steps = observer.steps;

  const TransferResult result =
      DownloadNewYear(Request(account::kFlaky, kPassword, kExtractName), FastOptions(), &observer);

  EXPECT_TRUE(result.Ok()) << result.text.toStdString();
  EXPECT_EQ(steps.filter(QStringLiteral("Trying again after: 451 ")).size(), 1) << steps.join(u'\n').toStdString();
  // Success leaves the new extract under the plain name and the old one kept as this year's
  // archive.
  EXPECT_EQ(PavlonFolder(),
            (std::map<QString, QByteArray>{{kExtractName, new_extract_},
                                           {QStringLiteral("TaxInfoVellmark-2025.mdb"), old_extract_}}));
}

// Stopped at any chance it offers, the new year changes nothing, here or on the server.
TEST_F(NewYearDownload, StoppedBeforeTheNewExtractMovesInChangesNothing) {
  // All three cases share these files. Each case must change nothing, so the next one starts from
  // the same state.
  WriteFile(PavlonFile(kExtractName), old_extract_);
  WriteFile(ServerDataFile(kExtractName), new_extract_);
  // Lets the second case stop on the report where done equals the whole file size.
  const auto size = static_cast<qint64>(new_extract_.size());
  struct Case {
    const char* label;
    const QString& user;
    std::function<bool(const TransferSteps& seen, TransferPhase phase, qint64 done)> stop;
  };
  // Stops at the first move, after the last byte, and during the pause before a retry of the flaky
  // account's 451.
  const std::vector<Case> cases = {
      {"at the first bytes", account::kFetcher,
       [](const TransferSteps&, TransferPhase phase, qint64) { return phase == TransferPhase::kMoving; }},
      {"once every byte is fetched", account::kFetcher,
       [size](const TransferSteps&, TransferPhase, qint64 done) { return done == size; }},
      {"in the pause before another try", account::kFlaky,
       [](const TransferSteps& seen, TransferPhase, qint64) {
         // The last recorded step starting with "Trying again" means the run is waiting before its
         // next attempt.
         return !seen.steps.isEmpty() && seen.steps.last().startsWith(QStringLiteral("Trying again"));
       }},
  };
  for (const Case& c : cases) {
    TransferSteps observer;
    // Captures observer by reference, so each stop check sees the steps recorded so far; the total
    // argument is ignored.
    observer.stop = [&](TransferPhase phase, qint64 done, qint64) { return c.stop(observer, phase, done); };

    const TransferResult result = DownloadNewYear(Request(c.user, kPassword, kExtractName), FastOptions(), &observer);

    // Prefixes each failure message with the case label, since all three cases run inside one
    // test.
    const std::string said = c.label + (": " + result.text.toStdString());
    EXPECT_EQ(result.error, FtpError::kCancelled) << said;
    EXPECT_TRUE(
        result.text.contains(QStringLiteral("Fetching /Data/TaxInfoVellmark.mdb from 127.0.0.1 was "
                                            "cancelled. Nothing was changed")))
        << said;
    EXPECT_EQ(PavlonFolder(), (std::map<QString, QByteArray>{{kExtractName, old_extract_}})) << said;
    // A cancelled run must not rename or remove the server's copy either.
    EXPECT_EQ(ReadFile(ServerDataFile(kExtractName)), new_extract_) << said;
  }
}

}  // namespace
}  // namespace pavlon::test
