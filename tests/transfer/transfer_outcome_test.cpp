// What a transfer's result tells the window about its outcome: the kind of a
// failure (the account, the server's address, the server refusing the file),
// and on success the size, the server and the year archive.
#include "transfer/extract_names.h"
#include "transfer/extract_upload.h"
#include "transfer/new_year_download.h"
#include "transfer_fixture.h"

namespace pavlon::test {
namespace {

// The year passed to every new-year download and used to name the expected archive.
constexpr int kYear = 2025;

enum class Engine { kUpload, kNewYear };
enum class Server { kRunning, kStopped };

// One row of the failure table; label names the test instance and is what PrintTo prints.
struct FailureCase {
  const char* label;
  Engine engine;
  // A reference is enough here because it binds to account constants that live for the whole
  // program.
  const QString& user;
  const char* password;
  Server server;
  TransferFailure failure;
  const char* reason_starts;  // the server's reply the user is shown, "" when none is expected
};

// gtest calls this to print a parameter, so failure messages show the label rather than raw bytes.
void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.label; }

class TransferReport : public TransferTest, public ::testing::WithParamInterface<FailureCase> {
 protected:
  // Both engines use the same local extract path under Pavlon and FastOptions(), so failing cases
  // end within those short limits.
  TransferResult Run(Engine engine, const FtpAccount& account) const {
    if (engine == Engine::kUpload) {
      return UploadExtract({account, kExtractName, PavlonFile(kExtractName)}, FastOptions());
    }
    return DownloadNewYear({account, kExtractName, PavlonFile(kExtractName), kYear}, FastOptions());
  }
};

TEST_P(TransferReport, NamesTheKindOfFailure) {
  const FailureCase& c = GetParam();
  WriteFile(PavlonFile(kExtractName), ExtractDatabase());
  FtpAccount account = Account(c.user, QString::fromUtf8(c.password));
  // Only the port changes for a stopped-server case, and the server check below compares against
  // this changed port.
  if (c.server == Server::kStopped) account.port = ClosedPort();

  const TransferResult result = Run(c.engine, account);

  EXPECT_FALSE(result.Ok());
  EXPECT_EQ(result.failure, c.failure) << result.text.toStdString();
  EXPECT_EQ(result.server, QStringLiteral("127.0.0.1:%1").arg(account.port));
  // startsWith("") is always true, so an empty reason_starts accepts any reason.
  EXPECT_TRUE(result.reason.startsWith(QString::fromUtf8(c.reason_starts))) << result.reason.toStdString();
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Kinds, TransferReport,
    ::testing::Values(
        //          label                   engine            user               password      server            failure                               reason starts
        FailureCase{"UploadWrongPassword",  Engine::kUpload,  account::kWriter,  "Wr0ng-pa55", Server::kRunning, TransferFailure::kAccountRefused,     "530 "},
        FailureCase{"UploadServerStopped",  Engine::kUpload,  account::kWriter,  "s3cret",     Server::kStopped, TransferFailure::kServerUnreachable,  ""},
        FailureCase{"UploadPutRefused",     Engine::kUpload,  account::kPutless, "s3cret",     Server::kRunning, TransferFailure::kFileRefused,        "550 "},
        FailureCase{"NewYearWrongPassword", Engine::kNewYear, account::kFetcher, "Wr0ng-pa55", Server::kRunning, TransferFailure::kAccountRefused,     "530 "},
        FailureCase{"NewYearServerStopped", Engine::kNewYear, account::kFetcher, "s3cret",     Server::kStopped, TransferFailure::kServerUnreachable,  ""},
        FailureCase{"NewYearNoServerFile",  Engine::kNewYear, account::kFetcher, "s3cret",     Server::kRunning, TransferFailure::kFileRefused,        "550 "}),
    [](const auto& info) { return std::string(info.param.label); });
// clang-format on

TEST_F(TransferReport, AnUnusableLocalExtractIsNoServerFailure) {
  // An empty local extract must fail as kOther, not as one of the server failure kinds.
  WriteFile(PavlonFile(kExtractName), QByteArray());
  const TransferResult result = Run(Engine::kUpload, Account(account::kWriter));
  EXPECT_EQ(result.failure, TransferFailure::kOther) << result.text.toStdString();
}

// A user name that cannot be sent safely is refused on this side: no untrusted server is blamed.
TEST_F(TransferReport, AnAccountThatCannotBeSentIsNoUntrustedServer) {
  WriteFile(PavlonFile(kExtractName), ExtractDatabase());
  // The CR LF pair in the name would end the FTP command line early. A name refused on this side
  // must be reported as kOther.
  const TransferResult result =
      Run(Engine::kUpload, Account(QStringLiteral("writer\r\nDELE x"), QStringLiteral("s3cret")));
  EXPECT_FALSE(result.Ok());
  EXPECT_EQ(result.failure, TransferFailure::kOther) << result.text.toStdString();
}

TEST_F(TransferReport, AnUploadTellsTheSizeAndTheServer) {
  const QByteArray extract = ExtractDatabase();
  WriteFile(PavlonFile(kExtractName), extract);
  const TransferResult result = Run(Engine::kUpload, Account(account::kWriter));
  // ASSERT stops the test here, so the checks below run only on success.
  ASSERT_TRUE(result.Ok()) << result.text.toStdString();
  EXPECT_EQ(result.failure, TransferFailure::kNone);
  // bytes must equal the exact size written, and an upload names no archive.
  EXPECT_EQ(result.bytes, extract.size());
  EXPECT_EQ(result.server, QStringLiteral("127.0.0.1:%1").arg(Account(account::kWriter).port));
  EXPECT_TRUE(result.archive.isEmpty());
}

TEST_F(TransferReport, ANewYearTellsWhereThePreviousExtractIsKept) {
  const QByteArray next_year = ExtractDatabase();
  // Next year's extract goes in the server's Data folder and a different current one goes locally,
  // so there is a previous extract to archive.
  WriteFile(ServerDataFile(kExtractName), next_year);
  WriteFile(PavlonFile(kExtractName), ExtractDatabase());
  const TransferResult result = Run(Engine::kNewYear, Account(account::kFetcher));
  ASSERT_TRUE(result.Ok()) << result.text.toStdString();
  EXPECT_EQ(result.bytes, next_year.size());
  // The archive path is the Pavlon folder plus YearArchiveName() for kYear, and the file must
  // exist there.
  EXPECT_EQ(result.archive, PavlonFile(YearArchiveName(kExtractName, kYear)));
  EXPECT_TRUE(ReadFile(result.archive).has_value());
}

// Only the server file exists, so with nothing to archive the result names no archive.
TEST_F(TransferReport, ANewYearWithoutAPreviousExtractNamesNoArchive) {
  WriteFile(ServerDataFile(kExtractName), ExtractDatabase());
  const TransferResult result = Run(Engine::kNewYear, Account(account::kFetcher));
  ASSERT_TRUE(result.Ok()) << result.text.toStdString();
  EXPECT_TRUE(result.archive.isEmpty());
}

}  // namespace
}  // namespace pavlon::test
