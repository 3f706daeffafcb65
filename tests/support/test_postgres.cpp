/*
 * Runs a throw-away PostgreSQL server for the tests and implements TestDatabase on it through the
 * psql client. Cluster, a function-local singleton, makes a folder under the temp folder named
 * after the process id, then runs initdb and pg_ctl there (as the postgres user when the process
 * is root) and keeps the output of a step that failed. Available reports that one attempt, and the
 * TestPostgres constructor throws when the server is down; otherwise it recreates the bill table.
 * Each query starts a psql process that connects through the socket folder and port chosen at
 * startup. CopyRowsFrom turns a SQLite extract into batched INSERTs that it feeds to psql's input.
 */
#include "test_extract.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>

#include <sqlite3.h>
#include <unistd.h>

#include <stdexcept>

namespace pavlon::test {
namespace {

constexpr const char* kBinDir = "/usr/lib/postgresql/15/bin";

// Runs a server program, as the postgres user when we are root (initdb refuses root).
bool RunAsServerUser(const QString& program, const QStringList& args, QString* output = nullptr,
                     const QByteArray& input = {}) {
  QProcess process;
  // Merged channels put error text and normal output in the same stream, so a failure reason
  // carries initdb's or pg_ctl's complaints.
  process.setProcessChannelMode(QProcess::MergedChannels);
  // As root, the command becomes runuser -u postgres -- program args; otherwise the program runs
  // directly.
  if (geteuid() == 0) {
    process.start(QStringLiteral("runuser"), QStringList{"-u", "postgres", "--", program} + args);
  } else {
    process.start(program, args);
  }
  if (!process.waitForStarted(10000)) return false;
  // The write channel is closed even when there is no input, so a program that reads its input
  // sees end of file instead of waiting.
  if (!input.isEmpty()) process.write(input);
  process.closeWriteChannel();
  process.waitForFinished(120000);
  if (output) *output = QString::fromLocal8Bit(process.readAll());
  // Success needs both a normal exit and exit code 0; a crash or a nonzero code counts as failure.
  return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// Listening on port 0 lets the system pick a free localhost port, and probe releases it when it
// goes out of scope. With listen_addresses empty, the server opens no TCP port, and the number
// only names its socket file in the socket folder.
int FreePort() {
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost, 0);
  return probe.serverPort();
}

// One cluster for the whole test program, removed when the program ends.
class Cluster {
 public:
  // The cluster is built on the first call and destroyed at program exit, so the server is started
  // once. Available and each TestPostgres reuse the result of that single attempt.
  static Cluster& Instance() {
    static Cluster cluster;
    return cluster;
  }

  bool Running() const { return running_; }
  const std::string& Reason() const { return reason_; }
  QString SocketDir() const { return root_ + "/sock"; }
  int Port() const { return port_; }

  ~Cluster() {
    // An immediate stop with -w waits until the server is gone before its data folder is deleted.
    if (running_) RunAsServerUser(Bin("pg_ctl"), {"-D", root_ + "/data", "-m", "immediate", "-w", "stop"});
    QDir(root_).removeRecursively();
  }

 private:
  Cluster() {
    // The process id keeps concurrent test programs apart. A leftover folder with the same name is
    // removed first so initdb gets an empty data path.
    root_ = QDir::tempPath() + QStringLiteral("/pavlon-pg-%1").arg(getpid());
    QDir(root_).removeRecursively();
    QDir().mkpath(SocketDir());
    // The server user must own the cluster's folders.
    QFile::setPermissions(root_, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                     QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther);
    // The socket folder gets the same owner-and-others read, write and execute rights as the root
    // folder, so the server user can create its socket there.
    QFile::setPermissions(SocketDir(), QFile::permissions(root_));
    port_ = FreePort();
    QString output;
    // Trust authentication with a superuser named pavlon lets psql and the connection string log
    // in without a password; --no-sync skips flushing the new cluster to disk.
    if (!RunAsServerUser(Bin("initdb"),
                         {"-D", root_ + "/data", "-A", "trust", "-U", "pavlon", "-E", "UTF8", "--no-sync"}, &output)) {
      reason_ = "initdb failed: " + output.toStdString();
      return;
    }
    // -k puts the socket in SocketDir, an empty listen_addresses turns TCP off, and fsync=off
    // trades durability for speed in a throw-away cluster.
    const QString options =
        QStringLiteral("-k %1 -c listen_addresses='' -p %2 -c fsync=off").arg(SocketDir()).arg(port_);
    if (!RunAsServerUser(Bin("pg_ctl"), {"-D", root_ + "/data", "-o", options, "-l", root_ + "/log", "-w", "start"},
                         &output)) {
      reason_ = "pg_ctl start failed: " + output.toStdString();
      return;
    }
    // running_ becomes true only after pg_ctl start succeeds; after a failure, reason_ holds the
    // failing step's output.
    running_ = true;
  }

  static QString Bin(const char* name) { return QStringLiteral("%1/%2").arg(kBinDir, name); }

  QString root_;
  int port_ = 0;
  bool running_ = false;
  std::string reason_;
};

}  // namespace

bool TestPostgres::Available(std::string* reason) {
  Cluster& cluster = Cluster::Instance();
  // The reason is copied even when the server runs, in which case it is empty.
  if (reason) *reason = cluster.Reason();
  return cluster.Running();
}

TestPostgres::TestPostgres() {
  if (!Available()) throw std::runtime_error("no PostgreSQL server: " + Cluster::Instance().Reason());
  // The office's log and journal go with the bill table: each test starts with an office of its own.
  Exec("DROP TABLE IF EXISTS ARLMYR, pavlon_posted_files, pavlon_deleted_payments");
  Exec(BillTableDefinition(true));
  Exec("CREATE UNIQUE INDEX ARLMYR_Bill_No ON ARLMYR (Bill_No)");
}

// Servername holds the socket folder rather than a host name, matching a server that listens only
// on its socket.
QString TestPostgres::ConnectionString() const {
  const Cluster& cluster = Cluster::Instance();
  return QStringLiteral("DRIVER={PostgreSQL Unicode};Servername=%1;Port=%2;Database=postgres;UID=pavlon")
      .arg(cluster.SocketDir())
      .arg(cluster.Port());
}

std::string TestPostgres::Query(const std::string& sql) const {
  const Cluster& cluster = Cluster::Instance();
  QProcess psql;
  psql.setProcessChannelMode(QProcess::SeparateChannels);
  // -X skips the user's startup file, -q silences notices, and -A with -t prints only unaligned
  // values, one row per line. ON_ERROR_STOP turns an SQL error into a nonzero exit code.
  psql.start(QStringLiteral("psql"),
             {"-h", cluster.SocketDir(), "-p", QString::number(cluster.Port()), "-U", "pavlon", "-d", "postgres", "-X",
              "-q", "-A", "-t", "-v", "ON_ERROR_STOP=1", "-c", QString::fromStdString(sql)});
  psql.waitForFinished(60000);
  if (psql.exitCode() != 0)
    throw std::runtime_error("psql failed: " + psql.readAllStandardError().toStdString() + " in " + sql);
  std::string out = psql.readAllStandardOutput().toStdString();
  // The final newline is dropped, so a single value compares directly: IsNull's result as "t",
  // Count's as digits.
  if (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

void TestPostgres::Exec(const std::string& sql) const { Query(sql); }

// The SQL goes in through standard input (-f -), so a whole extract's rows need not fit in one
// command-line argument.
void TestPostgres::RunScript(const std::string& sql) const {
  const Cluster& cluster = Cluster::Instance();
  QProcess psql;
  psql.start(QStringLiteral("psql"), {"-h", cluster.SocketDir(), "-p", QString::number(cluster.Port()), "-U", "pavlon",
                                      "-d", "postgres", "-X", "-q", "-v", "ON_ERROR_STOP=1", "-f", "-"});
  psql.write(QByteArray::fromStdString(sql));
  psql.closeWriteChannel();
  psql.waitForFinished(120000);
  if (psql.exitCode() != 0) throw std::runtime_error("psql failed: " + psql.readAllStandardError().toStdString());
}

void TestPostgres::CopyRowsFrom(const QString& extract) const {
  sqlite3* db = nullptr;
  // Opened read-only; the column list comes from the extract's own column names, so both tables
  // must name their columns the same.
  sqlite3_open_v2(extract.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* select = nullptr;
  sqlite3_prepare_v2(db, "SELECT * FROM ARLMYR", -1, &select, nullptr);
  std::string columns;
  for (int i = 0; i < sqlite3_column_count(select); ++i)
    columns += (i ? "," : "") + std::string(sqlite3_column_name(select, i));
  std::string script;
  for (int row = 0; sqlite3_step(select) == SQLITE_ROW; ++row) {
    // Rows 0, 1000, 2000 and so on each begin a new INSERT after ";\n", which ends the one before;
    // other rows append ",(". For example, 2500 rows give INSERTs of 1000, 1000 and 500 rows.
    script += row % 1000 == 0 ? ";\nINSERT INTO ARLMYR (" + columns + ") VALUES (" : ",(";
    for (int i = 0; i < sqlite3_column_count(select); ++i) {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(select, i));
      // SQLite NULL stays the keyword NULL, numbers go in as SQLite's text for them, and only TEXT
      // values are quoted, with quotes doubled.
      std::string value = text ? text : "NULL";
      if (text && sqlite3_column_type(select, i) == SQLITE_TEXT) {
        std::string quoted = "'";
        for (char c : value) quoted += c == '\'' ? std::string("''") : std::string(1, c);
        value = quoted + "'";
      }
      script += (i ? "," : "") + value;
    }
    script += ")";
  }
  sqlite3_finalize(select);
  sqlite3_close(db);
  // substr(2) drops the ";\n" in front of the first INSERT, and the appended ";\n" ends the last
  // one.
  RunScript(script.substr(2) + ";\n");
}

std::string TestPostgres::Text(long long billNo, const std::string& column) const {
  // Amounts come out formatted by NUMERIC(12,2) itself, and a NULL prints as an empty line, which
  // Query returns as "".
  return Query("SELECT " + column + " FROM ARLMYR WHERE Bill_No = " + std::to_string(billNo));
}

bool TestPostgres::IsNull(long long billNo, const std::string& column) const {
  // PostgreSQL prints a boolean as t or f in unaligned mode.
  return Query("SELECT " + column + " IS NULL FROM ARLMYR WHERE Bill_No = " + std::to_string(billNo)) == "t";
}

long long TestPostgres::Count(const std::string& where) const {
  return std::stoll(Query("SELECT count(*) FROM ARLMYR WHERE " + where));
}

std::unique_ptr<TestDatabase> MakeTestDatabase(const std::string& kind) {
  // Any name other than "PostgreSQL" gives the SQLite extract.
  if (kind == "PostgreSQL") return std::make_unique<TestPostgres>();
  return std::make_unique<TestExtract>();
}

}  // namespace pavlon::test
