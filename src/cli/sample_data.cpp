/*
 * Builds a reproducible sample extract, payment file and settings from a seed. WriteSampleData
 * deletes any old extract, creates the bill table in a fresh SQLite file, and inserts every bill
 * in one transaction before it commits and adds the indexes. The bills that were inserted then
 * feed PaymentFile, which draws mostly on the unpaid ones. One generator seeded by options.seed
 * drives every random choice in a fixed order, so with the same standard library a seed gives the
 * same files. The settings are written last, and only when both files were written.
 */
#include "cli/sample_data.h"

#include "db/database_connection.h"
#include "posting/payment_record.h"
#include "session/settings_file.h"

#include <QDir>
#include <QFile>

#include <sqlite3.h>

#include <array>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace pavlon {

// The numeric columns are declared NUMERIC, but the sample rows bind them as texts such as
// "123.45".
const char* const kBillTableDefinition =
    "CREATE TABLE ARLMYR ("
    " SblPrt VARCHAR(25), Bill_No INTEGER NOT NULL, Addr_No VARCHAR(10), Addr_Name VARCHAR(30),"
    " Paid_Date VARCHAR(10), TotalTax NUMERIC(12,2), Own1 VARCHAR(40), BillAmt NUMERIC(12,2),"
    " TaxYr VARCHAR(4), DescCode VARCHAR(2), SchoolCode VARCHAR(6), Credit NUMERIC(12,2),"
    " FileKey VARCHAR(30), Penalty NUMERIC(12,2), Paid_Flag VARCHAR(1), Post_Date VARCHAR(10),"
    " Teller VARCHAR(4), CashAmt NUMERIC(12,2), CreditNo VARCHAR(10), BalDue NUMERIC(12,2),"
    " DueDate VARCHAR(8), PayDue1 NUMERIC(12,2), DueDate1 VARCHAR(8), PayDue2 NUMERIC(12,2),"
    " DueDate2 VARCHAR(8), Fees NUMERIC(12,2))";

namespace {

constexpr std::array kDescCodes = {"CO", "T1", "T2", "C1", "C2", "C3", "FE", "N1", "S1", "S2",
                                   "S3", "S4", "S5", "SH", "V1", "V2", "V3", "Y1", "Y2"};
// District codes: first-class towns (1420, 1409), the village with the half-step rate (264001), others.
constexpr std::array kDistricts = {"142001", "140901", "264001", "264089", "573089", "461800", "573401"};
constexpr std::array kSchools = {"573001", "573401", "264801", "461801", "142601"};
// "2026" is listed twice, so Pick draws it half the time.
constexpr std::array kTaxYears = {"2025", "2026", "2026", "2024"};
constexpr std::array kStreets = {"Main St", "Lake Rd", "Church St", "Maple Ave", "County Rte 14", "Elm St"};
constexpr std::array kOwners = {"Smith John",  "Jones Mary",   "O'Brien Kathleen", "Miller Farms LLC",
                                "Garcia Luis", "Brown Estate", "Wilson Ann & Tom"};

// What PaymentFile needs to know of each inserted bill.
struct SampleBill {
  std::string sbl;
  int64_t billNo = 0;
  int64_t billCents = 0;
  std::string taxYr;
  bool unpaid = true;
};

// Owns one SQLite handle for a scope. The constructor reports a failed open only through Error(),
// so callers check Error() first; the destructor closes the handle either way.
class Sqlite {
 public:
  explicit Sqlite(const std::string& path) {
    if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK) error_ = sqlite3_errmsg(db_);
  }
  ~Sqlite() { sqlite3_close(db_); }
  bool Exec(const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) == SQLITE_OK) return true;
    // sqlite3_exec can fail without a message, and that case gets "unknown error".
    error_ = message ? message : "unknown error";
    sqlite3_free(message);
    return false;
  }
  [[nodiscard]] sqlite3* Handle() const { return db_; }
  [[nodiscard]] const std::string& Error() const { return error_; }
  // InsertBills reports a failed step through this, so the caller finds every failure in Error().
  void SetError(std::string e) { error_ = std::move(e); }

 private:
  sqlite3* db_ = nullptr;
  std::string error_;
};

// Turns a cent count into two-place text through Decimal, as in 12345 giving "123.45".
std::string Cents(int64_t cents) { return Decimal::FromCents(cents).ToFixed(2); }

template <typename Array>
const char* Pick(const Array& values, std::mt19937& rng) {
  // Draws an index from 0 to size - 1; each array here is non-empty, so size - 1 cannot wrap.
  return values[std::uniform_int_distribution<size_t>(0, values.size() - 1)(rng)];
}

// Draws 0 to 99, so a percent of 45 succeeds on 45 of the 100 values.
bool Chance(std::mt19937& rng, int percent) { return std::uniform_int_distribution<int>(0, 99)(rng) < percent; }

std::vector<SampleBill> InsertBills(Sqlite& db, const SampleOptions& options, std::mt19937& rng) {
  sqlite3_stmt* insert = nullptr;
  // Six of the twenty-six columns are fixed in the SQL itself; the twenty placeholders are filled
  // in column order by the `column` counter below.
  sqlite3_prepare_v2(db.Handle(),
                     "INSERT INTO ARLMYR (SblPrt,Bill_No,Addr_No,Addr_Name,Paid_Date,TotalTax,Own1,BillAmt,TaxYr,"
                     "DescCode,SchoolCode,Credit,FileKey,Penalty,Paid_Flag,Post_Date,Teller,CashAmt,CreditNo,"
                     "BalDue,DueDate,PayDue1,DueDate1,PayDue2,DueDate2,Fees) VALUES "
                     "(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,NULL,'  ',NULL,'  ',NULL,'  ',?)",
                     -1, &insert, nullptr);
  std::vector<SampleBill> bills;
  std::string sbl;
  int parcel = 0;
  for (int i = 0; i < options.bills; ++i) {
    // A parcel usually carries two or three bills (county, school, village) under one SBL.
    if (sbl.empty() || Chance(rng, 45)) {
      ++parcel;
      // Parcel 1 gives "101.10-2-1", and parcel 901 gives "101.11-2-28".
      sbl = std::to_string(100 + parcel % 900) + "." + std::to_string(10 + parcel / 900 % 90) + "-" +
            std::to_string(1 + parcel % 4) + "-" + std::to_string(parcel % 97);
    }
    // Bill numbers run 100001, 100002, … in row order, which the unique Bill_No index added after
    // the commit relies on; amounts run from 5000 to 900000 cents.
    SampleBill bill{sbl, 100001 + i, std::uniform_int_distribution<int64_t>(5000, 900000)(rng), Pick(kTaxYears, rng)};
    const std::string district = Pick(kDistricts, rng);
    const int64_t creditCents = Chance(rng, 6) ? std::uniform_int_distribution<int64_t>(50, 2000)(rng) : 0;
    const bool paid = Chance(rng, 15);
    // Only an unpaid bill, and about 6 of 100 of those, gets a NULL Paid_Flag instead of a blank.
    const bool nullFlag = !paid && Chance(rng, 6);
    bill.unpaid = !paid;
    const std::string addrNo = std::to_string(1 + i % 250);
    // With i = 3 and tax year 2026 a paid bill's date is "04/15/2026"; an unpaid bill gets two
    // spaces.
    const std::string paidDate = paid ? "0" + std::to_string(1 + i % 9) + "/15/" + bill.taxYr : "  ";
    const std::string fileKey = district + sbl;
    const std::string billAmt = Cents(bill.billCents);
    // TotalTax and CashAmt hold the bill amount only for paid bills.
    const std::string total = paid ? billAmt : "0.00";
    const std::string credit = Cents(creditCents);
    int column = 1;
    auto text = [&](const std::string& value) {
      // SQLITE_TRANSIENT makes SQLite copy the text, since most values passed here are temporaries
      // gone before the step.
      sqlite3_bind_text(insert, column++, value.c_str(), -1, SQLITE_TRANSIENT);
    };
    // Resetting lets the one prepared statement run again; each placeholder is bound anew on every
    // row.
    sqlite3_reset(insert);
    text(sbl);
    sqlite3_bind_int64(insert, column++, bill.billNo);
    text(addrNo);
    text(Pick(kStreets, rng));
    text(paidDate);
    text(total);
    text(Pick(kOwners, rng));
    text(billAmt);
    text(bill.taxYr);
    text(Pick(kDescCodes, rng));
    text(Pick(kSchools, rng));
    text(credit);
    text(fileKey);
    text("0.00");
    if (nullFlag) {
      sqlite3_bind_null(insert, column++);
    } else {
      text(paid ? "P" : " ");
    }
    text(paidDate);
    text(paid ? "LC" : " ");
    text(total);
    text("  ");
    text(Chance(rng, 3) ? "5.00" : "0.00");
    // A failed row stores SQLite's message, drops the bills gathered so far and ends the loop, and
    // the caller then returns before COMMIT.
    if (sqlite3_step(insert) != SQLITE_DONE) {
      db.SetError(sqlite3_errmsg(db.Handle()));
      bills.clear();
      break;
    }
    bills.push_back(bill);
  }
  sqlite3_finalize(insert);
  return bills;
}

// Shuffled, the unpaid bills are paid in random order: payment i takes the i-th of them. Every
// 33rd payment, and each one past the last unpaid bill, is a record for a bill outside the extract
// instead.
std::string PaymentFile(const std::vector<SampleBill>& bills, const SampleOptions& options, std::mt19937& rng) {
  std::vector<const SampleBill*> unpaid;
  for (const SampleBill& bill : bills)
    if (bill.unpaid) unpaid.push_back(&bill);
  std::shuffle(unpaid.begin(), unpaid.end(), rng);
  std::string file;
  for (int i = 0; i < options.payments; ++i) {
    PaymentRecordContent record;
    if (i % 33 == 32 || static_cast<size_t>(i) >= unpaid.size()) {
      // A payment the web site took for a bill this extract does not hold.
      record.year = 2026;
      // These numbers start at 9000000, above every sample bill number as long as fewer than
      // 8899999 bills are written.
      record.billNo = 9000000 + i;
      record.sbl = "999.99-9-" + std::to_string(i);
      record.webBillAmount = record.taxPaid = Decimal::FromCents(12345);
    } else {
      const SampleBill& bill = *unpaid[static_cast<size_t>(i)];
      record.year = std::stoi(bill.taxYr);
      record.billNo = bill.billNo;
      record.sbl = bill.sbl;
      int64_t web = bill.billCents;
      if (i % 20 == 7) web -= 50;    // billed lower on the web: a credit
      if (i % 20 == 13) web += 100;  // billed higher on the web: the tax changed
      record.webBillAmount = Decimal::FromCents(web);
      record.taxPaid = Decimal::FromCents(web);
      // Every fourth payment carries a penalty of 15/1000 of the web amount, cut down to whole
      // cents: 100000 cents gives 1500.
      record.penaltyPaid = Decimal::FromCents(i % 4 == 0 ? web * 15 / 1000 : 0);
      record.paidIndicator = i % 25 == 11 ? 'N' : 'Y';
      // Every tenth payment, starting at i = 3, has an all-zero date; the others fall on January
      // 15 for odd i and March 2 for even i.
      record.paymentDate = i % 10 == 3 ? "00000000" : bill.taxYr + (i % 2 ? "0115" : "0302");
    }
    file += BuildPaymentRecord(record);
  }
  return file;
}

// Empty on success; a short write counts as a failure just like a failed open.
[[nodiscard]] QString WriteFile(const QString& path, const std::string& bytes) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
      file.write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size()))
    return QStringLiteral("Cannot write %1: %2").arg(path, file.errorString());
  return {};
}

}  // namespace

QString WriteSampleData(const ProgramFolder& folder, const SampleOptions& options) {
  if (!folder.EnsurePavlonDir()) return QStringLiteral("Cannot create the folder %1").arg(folder.PavlonDir());
  const QString extract = folder.ExtractFile(QString::fromLatin1(kDefaultTaxInfo));
  // Removed so that SQLite creates a new file and CREATE TABLE does not meet a table already
  // there.
  QFile::remove(extract);
  std::mt19937 rng(options.seed);
  std::vector<SampleBill> bills;
  {
    // The handle lives only in this block, so the extract is closed before the payment file and
    // settings are written.
    Sqlite db(extract.toStdString());
    // All rows are inserted inside one transaction opened by BEGIN.
    if (!db.Error().empty() || !db.Exec("PRAGMA journal_mode=DELETE") || !db.Exec(kBillTableDefinition) ||
        !db.Exec("BEGIN"))
      return QStringLiteral("Cannot create the extract %1: %2").arg(extract, QString::fromStdString(db.Error()));
    bills = InsertBills(db, options, rng);
    // The indexes are built once the rows are committed, and the unique one on Bill_No fails if
    // any number repeats.
    if (!db.Error().empty() || !db.Exec("COMMIT") ||
        !db.Exec("CREATE UNIQUE INDEX ARLMYR_Bill_No ON ARLMYR (Bill_No)") ||
        !db.Exec("CREATE INDEX ARLMYR_SblPrt ON ARLMYR (SblPrt)"))
      return QStringLiteral("Cannot fill the extract %1: %2").arg(extract, QString::fromStdString(db.Error()));
  }
  // PaymentFile goes on with the same generator where InsertBills left it, so the payments too
  // follow from the seed.
  if (QString error = WriteFile(folder.PavlonFile(QStringLiteral("TCWEBFMA")), PaymentFile(bills, options, rng));
      !error.isEmpty())
    return error;

  const SettingsFile settings(folder);
  using namespace settings_key;
  // The text returned is the message of the settings write's error, so the outcome of this last
  // step is the function's result.
  return settings
      .Write({{kLastFile, SqliteExtractConnectionString(extract)},
              {kLookInFolder, folder.PavlonDir()},
              {kIP, QStringLiteral("127.0.0.1")},
              {kTaxInfo, QString::fromLatin1(kDefaultTaxInfo)}})
      .Error()
      .message;
}

}  // namespace pavlon
