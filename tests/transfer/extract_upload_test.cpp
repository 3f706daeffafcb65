#include "transfer/extract_upload.h"

#include "transfer_fixture.h"

#include <QElapsedTimer>

namespace pavlon::test {
namespace {

enum class ServerCopy { kNone, kOld, kNew };

struct UploadCase {
  const char* label;
  const QString& user;
  const char* password;
  bool local_extract;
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

TEST_P(ExtractUpload, ReplacesTheServerCopyOrSaysWhyNot) {
  const UploadCase& c = GetParam();
  const QByteArray old_bytes = ExtractBytes('o');
  const QByteArray new_bytes = ExtractBytes('n');
  if (c.local_extract) WriteFile(PavlonFile(kExtractName), new_bytes);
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
  if (result.Ok()) {
    EXPECT_EQ(last_done, new_bytes.size());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Server, ExtractUpload,
    ::testing::Values(
        //         label                   user               password  local  server  outcome                        error                 server after       mentions
        UploadCase{"ReplacesServerCopy",   account::kWriter,  "s3cret", true,  true,   TransferOutcome::kOk,          FtpError::kNone,      ServerCopy::kNew,  "Deleted"},
        UploadCase{"FirstUpload",          account::kWriter,  "s3cret", true,  false,  TransferOutcome::kOk,          FtpError::kNone,      ServerCopy::kNew,  "had no copy"},
        UploadCase{"WrongPassword",        account::kWriter,  "wrong",  true,  true,   TransferOutcome::kLogOnFailed, FtpError::kLogOnDenied, ServerCopy::kOld, "530 "},
        UploadCase{"PutRefused",           account::kPutless, "s3cret", true,  true,   TransferOutcome::kFailed,      FtpError::kRefused,   ServerCopy::kNone, "Could not send TaxInfoVellmark.mdb to 127.0.0.1 (the server has no copy now): 550 "},
        UploadCase{"DeleteRefused",        account::kReader,  "s3cret", true,  true,   TransferOutcome::kFailed,      FtpError::kRefused,   ServerCopy::kOld,  "not sent: 550 "},
        UploadCase{"NoLocalExtract",       account::kWriter,  "s3cret", false, true,   TransferOutcome::kFailed,      FtpError::kLocalFile, ServerCopy::kOld,  "does not exist"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(ExtractUpload, LogOnFailureCaptionShowsTheFileAndTheUserButNotThePassword) {
  WriteFile(PavlonFile(kExtractName), ExtractBytes('n'));
  const TransferResult result = UploadExtract(Request(account::kWriter, QStringLiteral("wrong pass")), FastOptions());
  EXPECT_EQ(result.outcome, TransferOutcome::kLogOnFailed);
  EXPECT_EQ(result.caption, QStringLiteral("TaxInfoVellmark.mdb using writer"));
  EXPECT_EQ(kLogOnFailedText, QStringLiteral("Unable to log onto WebSite"));
}

TEST_F(ExtractUpload, ServerDownFailsWithinTheTimeOut) {
  WriteFile(PavlonFile(kExtractName), ExtractBytes('n'));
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
  const QByteArray new_bytes = ExtractBytes('n');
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
