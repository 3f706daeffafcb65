#include "transfer/extract_upload.h"

#include "transfer_fixture.h"

#include <QElapsedTimer>

namespace pavlon::test {
namespace {

enum class ServerCopy { kNone, kOld, kNew };

// The local extract before the upload.
enum class Local { kNone, kExtract, kEmpty, kHtml, kNoBillTable };

struct UploadCase {
  const char* label;
  const QString& user;
  const char* password;
  Local local;
  bool server_copy;
  TransferOutcome outcome;
  FtpError error;
  ServerCopy after;
  const char* mentions;  // besides the file name, in the text or the steps done
};

void PrintTo(const UploadCase& c, std::ostream* out) { *out << c.label; }

class ExtractUpload : public TransferTest, public ::testing::WithParamInterface<UploadCase> {
 protected:
  QString ServerCopyPath() const { return UploadHome() + u'/' + kExtractName; }
  UploadRequest Request(const QString& user, const QString& password) const {
    return {Account(user, password), kExtractName, PavlonFile(kExtractName)};
  }
};

QByteArray LocalBytes(Local local, const QByteArray& extract) {
  switch (local) {
    case Local::kNone: return {};
    case Local::kExtract: return extract;
    case Local::kEmpty: return {};
    case Local::kHtml: return "<html><body>404</body></html>";
    case Local::kNoBillTable: return SqliteDatabase("CREATE TABLE Other (Bill_No INTEGER)");
  }
  return {};
}

TEST_P(ExtractUpload, ReplacesTheServerCopyOrSaysWhyNot) {
  const UploadCase& c = GetParam();
  const QByteArray old_bytes = ExtractDatabase();
  const QByteArray new_bytes = LocalBytes(c.local, ExtractDatabase());
  if (c.local != Local::kNone) WriteFile(PavlonFile(kExtractName), new_bytes);
  if (c.server_copy) WriteFile(ServerCopyPath(), old_bytes);
  QStringList steps;
  qint64 last_done = 0;
  const TransferObserver observer{[&](const QString& step) { steps << step; },
                                  [&](qint64 done, qint64) { return last_done = done, true; }};

  const TransferResult result =
      UploadExtract(Request(c.user, QString::fromUtf8(c.password)), FastOptions(), observer);

  EXPECT_EQ(result.outcome, c.outcome) << result.text.toStdString();
  EXPECT_EQ(result.error, c.error);
  const std::optional<QByteArray> server = ReadFile(ServerCopyPath());
  switch (c.after) {
    case ServerCopy::kNone: EXPECT_FALSE(server.has_value()); break;
    case ServerCopy::kOld: EXPECT_EQ(server, old_bytes); break;
    case ServerCopy::kNew: EXPECT_EQ(server, new_bytes); break;
  }
  const QString said = result.text + u'\n' + result.done.join(u'\n');
  EXPECT_TRUE(result.text.contains(kExtractName)) << result.text.toStdString();
  EXPECT_TRUE(said.contains(QString::fromUtf8(c.mentions))) << said.toStdString();
  EXPECT_TRUE(steps.filter(QStringLiteral("Trying again")).isEmpty()) << "a refusal is never repeated";
  if (c.local != Local::kNone) {
    EXPECT_EQ(ReadFile(PavlonFile(kExtractName)), new_bytes) << "the local extract is never changed";
  }
  ExpectPasswordHidden(QString::fromUtf8(c.password), result, steps);
  if (result.Ok()) {
    EXPECT_EQ(last_done, new_bytes.size());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Server, ExtractUpload,
    ::testing::Values(
        //         label                   user               password  local  server  outcome                        error                 server after       mentions
        UploadCase{"ReplacesServerCopy",   account::kWriter,  "s3cret", Local::kExtract,  true,   TransferOutcome::kOk,          FtpError::kNone,      ServerCopy::kNew,  "Deleted"},
        UploadCase{"FirstUpload",          account::kWriter,  "s3cret", Local::kExtract,  false,  TransferOutcome::kOk,          FtpError::kNone,      ServerCopy::kNew,  "had no copy"},
        UploadCase{"WrongPassword",        account::kWriter,  "Wr0ng-pa55", Local::kExtract,  true,   TransferOutcome::kLogOnFailed, FtpError::kLogOnDenied, ServerCopy::kOld, "530 "},
        UploadCase{"PutRefused",           account::kPutless, "s3cret", Local::kExtract,  true,   TransferOutcome::kFailed,      FtpError::kRefused,   ServerCopy::kNone, "Could not send TaxInfoVellmark.mdb to 127.0.0.1 (the server has no copy now): 550 "},
        UploadCase{"DeleteRefused",        account::kReader,  "s3cret", Local::kExtract,  true,   TransferOutcome::kFailed,      FtpError::kRefused,   ServerCopy::kOld,  "not sent: 550 "},
        UploadCase{"NoLocalExtract",       account::kWriter,  "s3cret", Local::kNone, true,   TransferOutcome::kFailed,      FtpError::kLocalFile, ServerCopy::kOld,  "does not exist"},
        UploadCase{"EmptyExtract",         account::kWriter,  "s3cret", Local::kEmpty, true,  TransferOutcome::kFailed,      FtpError::kNotAnExtract, ServerCopy::kOld, "cannot be sent: it is empty (0 bytes). Nothing on the server was changed."},
        UploadCase{"HtmlExtract",          account::kWriter,  "s3cret", Local::kHtml, true,   TransferOutcome::kFailed,      FtpError::kNotAnExtract, ServerCopy::kOld, "it is not an SQLite database"},
        UploadCase{"ExtractWithoutBills",  account::kWriter,  "s3cret", Local::kNoBillTable, true, TransferOutcome::kFailed, FtpError::kNotAnExtract, ServerCopy::kOld, "it has no bill table ARLMYR"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(ExtractUpload, LogOnFailureCaptionShowsTheFileAndTheUserButNotThePassword) {
  WriteFile(PavlonFile(kExtractName), ExtractDatabase());
  const TransferResult result = UploadExtract(Request(account::kWriter, QStringLiteral("wrong pass")), FastOptions());
  EXPECT_EQ(result.outcome, TransferOutcome::kLogOnFailed);
  EXPECT_EQ(result.caption, QStringLiteral("TaxInfoVellmark.mdb using writer"));
  EXPECT_EQ(kLogOnFailedText, QStringLiteral("Unable to log onto WebSite"));
}

TEST_F(ExtractUpload, ServerDownFailsWithinTheTimeOut) {
  WriteFile(PavlonFile(kExtractName), ExtractDatabase());
  UploadRequest request = Request(account::kWriter, kPassword);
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
  QStringList steps;
  const TransferObserver observer{[&](const QString& step) { steps << step; }, {}};

  const TransferResult result = UploadExtract(Request(account::kFlaky, kPassword), FastOptions(), observer);

  EXPECT_TRUE(result.Ok()) << result.text.toStdString();
  EXPECT_EQ(steps.filter(QStringLiteral("Trying again after: 451 ")).size(), 1) << steps.join(u'\n').toStdString();
  EXPECT_EQ(ReadFile(DownloadHome() + u'/' + kExtractName), new_bytes);
}

}  // namespace
}  // namespace pavlon::test
