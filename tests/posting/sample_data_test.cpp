// The sample extract and payment file that the run command and the benchmarks use.
#include "cli/sample_data.h"
#include "posting/payment_record.h"
#include "session/settings_file.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <set>

namespace pavlon {
namespace {

// Runs one query on the extract opened read-only and gathers the distinct text of its first
// column; a NULL cell is stored as "<null>" so a test can ask whether NULL occurs at all.
std::set<std::string> Column(const QString& extract, const char* sql) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(extract.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* select = nullptr;
  sqlite3_prepare_v2(db, sql, -1, &select, nullptr);
  std::set<std::string> values;
  while (sqlite3_step(select) == SQLITE_ROW) {
    const unsigned char* text = sqlite3_column_text(select, 0);
    values.insert(text ? reinterpret_cast<const char*>(text) : "<null>");
  }
  sqlite3_finalize(select);
  sqlite3_close(db);
  return values;
}

TEST(SampleDataTest, CoversEveryKindOfBillAndPayment) {
  QTemporaryDir home;
  const ProgramFolder folder(home.path());
  // An empty returned string means the write succeeded; the second count, 300, is how many payment
  // records the payment file must hold below.
  ASSERT_TRUE(WriteSampleData(folder, {3000, 300, 15}).isEmpty());
  const QString extract = folder.ExtractFile("TaxInfoVellmark.mdb");

  const std::set<std::string> codes = Column(extract, "SELECT DISTINCT DescCode FROM ARLMYR");
  for (const char* code : {"CO", "T1", "T2", "C1", "C2", "C3", "FE", "N1", "S1", "S2", "S3", "S4", "S5", "SH", "V1",
                           "V2", "V3", "Y1", "Y2"})
    EXPECT_TRUE(codes.count(code)) << code;
  EXPECT_GT(Column(extract, "SELECT DISTINCT TaxYr FROM ARLMYR").size(), 1u);
  EXPECT_TRUE(Column(extract, "SELECT DISTINCT SchoolCode FROM ARLMYR").count("573001"));
  EXPECT_TRUE(Column(extract, "SELECT DISTINCT substr(FileKey,1,4) FROM ARLMYR").count("1420"));
  // Both a NULL and a "P" paid flag must occur, so the extract holds unpaid as well as paid bills.
  EXPECT_TRUE(Column(extract, "SELECT DISTINCT Paid_Flag FROM ARLMYR").count("<null>"));
  EXPECT_TRUE(Column(extract, "SELECT DISTINCT Paid_Flag FROM ARLMYR").count("P"));
  EXPECT_GT(Column(extract, "SELECT DISTINCT Credit FROM ARLMYR").size(), 1u);

  QFile file(folder.PavlonFile("TCWEBFMA"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray bytes = file.readAll();
  // The payment file is fixed-width records back to back, so its size is exactly the record count
  // times the record size, with nothing between them.
  ASSERT_EQ(bytes.size(), 300 * kPaymentRecordSize);
  int notY = 0, noDate = 0;
  for (int i = 0; i < 300; ++i) {
    const PaymentRecord r =
        ParsePaymentRecord(std::string_view(bytes.constData() + i * kPaymentRecordSize, kPaymentRecordSize));
    notY += !r.paid;
    // Each test adds 0 or 1, so the counts tally records not marked paid and records whose payment
    // date begins with 01/03/.
    noDate += r.paymentDate.startsWith("01/03/");
  }
  EXPECT_GT(notY, 0);
  EXPECT_GT(noDate, 0);

  const SettingsFile settings(folder);
  EXPECT_EQ(settings.Read(settings_key::kIP), "127.0.0.1");
  EXPECT_TRUE(settings.Read(settings_key::kLastFile).contains("BigInt=1"));
}

}  // namespace
}  // namespace pavlon
