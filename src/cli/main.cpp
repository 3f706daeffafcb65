// pavlon-cli: the engines of Pavlon without windows.
#include "base/version.h"
#include "bills/bill_table.h"
#include "bills/bill_table_copy.h"
#include "cli/calc_command.h"
#include "cli/console_platform.h"
#include "cli/quote_command.h"
#include "cli/roll_command.h"
#include "cli/sample_data.h"
#include "db/database_connection.h"
#include "posting/payment_import.h"
#include "posting/post_payment_file.h"
#include "posting/posted_files_log.h"
#include "posting/posting_report.h"
#include "posting/posting_report_files.h"
#include "reversal/deleted_payment_journal.h"
#include "reversal/payment_reversal.h"
#include "session/first_start.h"
#include "session/settings_file.h"
#include "session/shell_context.h"
#include "transfer/extract_check.h"
#include "transfer/extract_upload.h"
#include "transfer/new_year_download.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QFileInfo>
#include <QGuiApplication>
#include <QStringList>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <iostream>
#include <limits>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace pavlon {
namespace {

// Exit status of every command.
enum ExitStatus { kSuccess = 0, kFailure = 1, kUsageError = 2 };

// Printed to standard output for --help or -h, and to standard error after a missing or unknown
// command. Its closing sentence on exit status matches ExitStatus: 0 kSuccess, 1 kFailure, 2
// kUsageError.
constexpr const char* kUsage =
    "usage: pavlon-cli COMMAND [options] [arguments]\n"
    "  sample [--home DIR] [--bills N] [--payments M] [--seed S]\n"
    "      write a sample extract, payment file TCWEBFMA and settings under DIR/Pavlon\n"
    "  import FILE [--home DIR] [--connect CONN] [--report PATH] [--again]\n"
    "      post a TCWEBFMA payment file and recompute the amounts due of unpaid bills; a posting report\n"
    "      (CSV and PDF) goes to DIR/Pavlon/Reports; a file posted before is refused unless --again is given\n"
    "  delete-payment BILL [--home DIR] [--connect CONN]\n"
    "      delete the payment of bill BILL and write its fresh schedule; the old payment is kept in "
    "DeletedPayments.csv\n"
    "  journal [--home DIR] [--connect CONN]\n"
    "      print the journal of deleted payments as CSV (on a database server, the office's table)\n"
    "  posted-files [--home DIR] [--connect CONN]\n"
    "      print the log of posted payment files as CSV (on a database server, the office's table)\n"
    "  quote BILL [--date mm/dd/yyyy] [--sbl SBL] [--home DIR] [--connect CONN]\n"
    "      what bill BILL (or, with --sbl instead, each bill of the parcel) owes when paid on the date (today)\n"
    "  bills [--status all|unpaid|paid] [--as-of mm/dd/yyyy] [--search TEXT] [--desc-code CODE] [--school CODE]\n"
    "        [--home DIR] [--connect CONN]\n"
    "      list the bills, by bill number, with what each owes as of the date (today), as tab-separated lines\n"
    "  summary [--as-of mm/dd/yyyy] [--home DIR] [--connect CONN]\n"
    "      bills, paid and unpaid, amount due as of the date (today) and percent collected, per tax kind and in all\n"
    "  upload [--home DIR] [--connect CONN] [--port P] [--secure ftps|sftp|off] [--ca-file PEM]\n"
    "      send the extract to the web server with the settings' address and upload account; with the bills on a\n"
    "      database server, a copy of the extract holding the server's bills as of now\n"
    "  new-year [--home DIR] [--connect CONN] [--port P] [--year YYYY] [--secure ftps|sftp|off] [--ca-file PEM]\n"
    "      fetch the new year's extract from the server's /Data/ folder; the old one is kept as NAME-YYYY.mdb;\n"
    "      a database server gets the new bills, its old ones kept in the table arlmyr_YYYY\n"
    "  server-load EXTRACT --connect CONN [--replace]\n"
    "      put the bills of the extract file EXTRACT on a database server, creating its bill table ARLMYR\n"
    "  calc\n"
    "      evaluate penalty and interest rules: tab-separated lines on standard input\n"
    "  --version, --help\n"
    "DIR is the program folder; its Pavlon folder holds the data (default: the folder of pavlon-cli when it holds\n"
    "a Pavlon folder, else the per-user data folder ~/.local/share/Pavlon). CONN is an ODBC DSN or connection string.\n"
    "COMMAND --help describes one command. Exit status: 0 done, 1 failed while running, 2 usage error.\n";

// A fault found while running, after the command line was accepted: one "pavlon-cli: " line on
// standard error and exit status 1. A value that cannot be right goes through Arguments::BadValue
// instead, which gives 2.
int Fail(const QString& message) {
  std::fprintf(stderr, "pavlon-cli: %s\n", message.toLocal8Bit().constData());
  return kFailure;
}

// One command's options and arguments, parsed by QCommandLineParser: an
// unknown option, a missing value or a stray argument is a usage error.
class Arguments {
 public:
  // Each command builds one Syntax and hands it to Arguments. The names in options are keys of
  // SharedOption's table, so every command shares one wording and one value name per option.
  struct Syntax {
    const char* command;
    const char* description;
    std::vector<std::pair<QString, QString>> positional;  // the required arguments in order: name, meaning
    QStringList options;                                  // names among the shared options below
    // When true, Parse lets the positional arguments be left off and the command checks for
    // itself. Quote uses it so that --sbl can take the place of BILL.
    bool positionalOptional = false;                      // an option may stand in for the positional arguments
  };

  // Registers --help, then the positional arguments in order, then the options. Nothing is parsed
  // yet; Parse must run before Positional, IsSet or Value mean anything.
  explicit Arguments(const Syntax& syntax) : syntax_(syntax) {
    parser_.setApplicationDescription(QString::fromLatin1(syntax.description));
    parser_.addHelpOption();
    for (const auto& [name, meaning] : syntax.positional) parser_.addPositionalArgument(name, meaning);
    for (const QString& name : syntax.options) parser_.addOption(SharedOption(name));
  }

  // Parses the arguments after the command. On nullopt the caller is done and
  // returns the exit status (help printed, or a usage error shown).
  std::optional<int> Parse(const QStringList& arguments) {
    // QCommandLineParser::parse takes the first element as the program name, so "pavlon-cli
    // COMMAND" is put in front of the command's own arguments. An unknown option or an option
    // missing its value fails here, and Qt's error text becomes the usage error.
    if (!parser_.parse(QStringList{QStringLiteral("pavlon-cli %1").arg(QLatin1String(syntax_.command))} + arguments))
      return UsageError(parser_.errorText());
    // Checked before the count of positional arguments, so "import --help" prints help and exits 0
    // even though FILE is missing. Help goes to standard output; a usage error's copy goes to
    // standard error.
    if (parser_.isSet(QStringLiteral("help"))) {
      std::printf("%s", HelpText().toLocal8Bit().constData());
      return kSuccess;
    }
    const QStringList given = parser_.positionalArguments();
    const auto wanted = static_cast<qsizetype>(syntax_.positional.size());
    // Names the first extra argument: with one wanted and "12 34" given, given.value(1) is "34",
    // so the error reads unexpected argument "34".
    if (given.size() > wanted) return UsageError(QStringLiteral("unexpected argument \"%1\"").arg(given.value(wanted)));
    // Names the first argument not given: import with no FILE has given.size() 0, so positional[0]
    // gives "FILE is missing". Skipped when positionalOptional is set.
    if (given.size() < wanted && !syntax_.positionalOptional)
      return UsageError(
          QStringLiteral("%1 is missing").arg(syntax_.positional[static_cast<size_t>(given.size())].first));
    // nullopt means the command line is well formed and the command goes on; any status returned
    // above ends the command.
    return std::nullopt;
  }

  // A malformed command line: the fault, then the command's usage.
  [[nodiscard]] int UsageError(const QString& message) const {
    // Writes the command's name, the fault and then the full help text to standard error, so the
    // caller returns 2 with the right usage in view.
    std::fprintf(stderr, "pavlon-cli %s: %s\n%s", syntax_.command, message.toLocal8Bit().constData(),
                 HelpText().toLocal8Bit().constData());
    return kUsageError;
  }
  // A well-formed command line with a value that cannot be right: the fault alone.
  static int BadValue(const QString& message) {
    // No help text follows, since the syntax was right and only the value was wrong; the exit
    // status is still 2, a usage error.
    std::fprintf(stderr, "pavlon-cli: %s\n", message.toLocal8Bit().constData());
    return kUsageError;
  }

  // QStringList::value gives an empty string for an index past the end, so a positional argument
  // left off under positionalOptional reads as empty rather than failing.
  [[nodiscard]] QString Positional(int index) const { return parser_.positionalArguments().value(index); }
  [[nodiscard]] bool IsSet(const QString& name) const { return parser_.isSet(name); }
  [[nodiscard]] QString Value(const QString& name) const { return parser_.value(name); }

  // A whole-number option within [low, high], or the fallback when not given; nullopt after a usage error.
  std::optional<int> Whole(const QString& name, int fallback, int low, int high, int& status) const {
    // The fallback is returned without the range check: Transfer's port fallback 0 passes this way
    // although its low bound is 1.
    if (!IsSet(name)) return fallback;
    bool ok = false;
    // toInt fails on anything that is not a whole number in int's range, such as "12a" or
    // "99999999999". With low 1 and high 65535, "--port 70000" parses but is out of range; both
    // reach BadValue, set status to 2 and return nullopt.
    const int value = Value(name).toInt(&ok);
    if (ok && value >= low && value <= high) return value;
    status = BadValue(QStringLiteral("--%1 takes a whole number from %2 to %3, not \"%4\"")
                          .arg(name)
                          .arg(low)
                          .arg(high)
                          .arg(Value(name)));
    return std::nullopt;
  }

  // Chooses the folder of this run and makes it ready on a first start in the
  // per-user data folder. Called once the whole command line is known to be
  // right, so that a usage error leaves nothing behind. Empty when ready.
  [[nodiscard]] QString PrepareHomeFolder() {
    const QString home = QStringLiteral("home");
    home_ = ProgramFolder::ForRun(IsSet(home) ? std::optional(Value(home)) : std::nullopt);
    // An empty error message means the folder is ready; any other text is the reason it is not,
    // which the commands report through Fail.
    return PrepareProgramFolder(home_).Error().message;
  }
  [[nodiscard]] const ProgramFolder& HomeFolder() const { return home_; }

 private:
  // The table is built once, on the first call. An option with an empty value name, such as again
  // or replace, becomes a flag that takes no value.
  static QCommandLineOption SharedOption(const QString& name) {
    // clang-format off
    static const QMap<QString, QPair<QString, QString>> kOptions = {
        {QStringLiteral("home"), {QStringLiteral("The program folder; its Pavlon folder holds the settings, the extract and the journal (default: the folder of pavlon-cli when it holds a Pavlon folder, else ~/.local/share/Pavlon)."), QStringLiteral("DIR")}},
        {QStringLiteral("connect"), {QStringLiteral("An ODBC DSN or connection string to use instead of the remembered data source."), QStringLiteral("CONN")}},
        {QStringLiteral("port"), {QStringLiteral("The web server's port (21; 22 for SFTP)."), QStringLiteral("P")}},
        {QStringLiteral("secure"), {QStringLiteral("How to reach the web server this once, instead of the Secure setting: ftps (TLS), sftp (SSH) or off (the password in clear)."), QStringLiteral("MODE")}},
        {QStringLiteral("ca-file"), {QStringLiteral("A PEM file of certificates to trust besides the system's this once, instead of the CAFile setting."), QStringLiteral("PEM")}},
        {QStringLiteral("year"), {QStringLiteral("The year of the extract being replaced, for its archive name (this year)."), QStringLiteral("YYYY")}},
        {QStringLiteral("bills"), {QStringLiteral("Bills in the sample extract."), QStringLiteral("N")}},
        {QStringLiteral("payments"), {QStringLiteral("Records in the sample payment file."), QStringLiteral("M")}},
        {QStringLiteral("seed"), {QStringLiteral("Seed of the sample's random numbers."), QStringLiteral("S")}},
        {QStringLiteral("date"), {QStringLiteral("The day the bill is paid on (today)."), QStringLiteral("mm/dd/yyyy")}},
        {QStringLiteral("sbl"), {QStringLiteral("Quote every bill of this parcel instead of one bill number."), QStringLiteral("SBL")}},
        {QStringLiteral("report"), {QStringLiteral("Where the posting report's CSV goes (its PDF beside it) instead of Pavlon/Reports."), QStringLiteral("PATH")}},
        {QStringLiteral("again"), {QStringLiteral("Post a file that was posted before."), QString()}},
        {QStringLiteral("replace"), {QStringLiteral("Replace the bills the server's table already holds."), QString()}},
        {QStringLiteral("as-of"), {QStringLiteral("The day the amounts due are computed for (today)."), QStringLiteral("mm/dd/yyyy")}},
        {QStringLiteral("status"), {QStringLiteral("Which bills: all (the default), unpaid or paid."), QStringLiteral("STATUS")}},
        {QStringLiteral("search"), {QStringLiteral("Only bills whose number is TEXT, whose SBL starts with it, or whose owner or street holds it (any case)."), QStringLiteral("TEXT")}},
        {QStringLiteral("desc-code"), {QStringLiteral("Only bills of this tax kind (DescCode)."), QStringLiteral("CODE")}},
        {QStringLiteral("school"), {QStringLiteral("Only bills of this school district (SchoolCode)."), QStringLiteral("CODE")}},
    };
    // clang-format on
    const auto option = kOptions.value(name);
    // QMap::value gives an empty pair for a name not in the table, so such an option would get an
    // empty description and no value name, and would parse as a flag.
    return QCommandLineOption(name, option.first, option.second);
  }

  [[nodiscard]] QString HelpText() const {
    // Qt's help text begins with a usage line; everything up to its first newline is replaced
    // below and the rest, from that newline on, is kept.
    QString text = parser_.helpText();
    // Qt names the program by its full path; the command's own name reads better.
    const qsizetype end = text.indexOf(QLatin1Char('\n'));
    const QString usage =
        QStringLiteral("Usage: pavlon-cli %1 [options]%2").arg(QLatin1String(syntax_.command), ArgumentNames());
    return usage + text.mid(end);
  }

  // Adds a space and the name of each positional argument in order: import gives " FILE", so its
  // usage line reads "Usage: pavlon-cli import [options] FILE".
  [[nodiscard]] QString ArgumentNames() const {
    QString names;
    for (const auto& argument : syntax_.positional) names += QLatin1Char(' ') + argument.first;
    return names;
  }

  Syntax syntax_;
  QCommandLineParser parser_;
  // An empty-path folder until PrepareHomeFolder chooses the real one.
  ProgramFolder home_{QString()};
};

// The numeric options are all checked before PrepareHomeFolder runs, so a bad --bills, --payments
// or --seed leaves no folder behind. Each one defaults to the matching field of a default-built
// SampleOptions.
int Sample(const QStringList& rest) {
  Arguments args({"sample",
                  "Writes a sample extract, payment file TCWEBFMA and settings under DIR/Pavlon.",
                  {},
                  {"home", "bills", "payments", "seed"}});
  if (const auto done = args.Parse(rest)) return *done;
  int status = kSuccess;
  // The upper bound for --bills, --payments and --seed; only negative values and non-numbers are
  // refused.
  constexpr int kMost = std::numeric_limits<int>::max();
  const auto bills = args.Whole(QStringLiteral("bills"), SampleOptions{}.bills, 0, kMost, status);
  if (!bills) return status;
  const auto payments = args.Whole(QStringLiteral("payments"), SampleOptions{}.payments, 0, kMost, status);
  if (!payments) return status;
  // The seed is read as an int in [0, INT_MAX] and cast back to unsigned for SampleOptions, so
  // seeds above INT_MAX cannot be given on the command line.
  const auto seed = args.Whole(QStringLiteral("seed"), static_cast<int>(SampleOptions{}.seed), 0, kMost, status);
  if (!seed) return status;
  if (const QString error = args.PrepareHomeFolder(); !error.isEmpty()) return Fail(error);
  const ProgramFolder& folder = args.HomeFolder();
  if (const QString error = WriteSampleData(folder, {*bills, *payments, static_cast<unsigned>(*seed)});
      !error.isEmpty())
    return Fail(error);
  // Reports the Pavlon folder under the chosen home, where the extract, the payment file and the
  // settings now are.
  std::printf("Sample extract, payment file and settings written to %s\n",
              folder.PavlonDir().toLocal8Bit().constData());
  return kSuccess;
}

// The data source: --connect, else the remembered LastFile, else the program's own extract.
QString DataSource(const Arguments& args, const SettingsFile& settings) {
  // --connect wins over everything, even over a LastFile in the settings.
  if (args.IsSet(QStringLiteral("connect"))) return args.Value(QStringLiteral("connect"));
  // Trimmed first, so a LastFile holding only blanks counts as unset and the program's own extract
  // is used.
  QString remembered = settings.Read(settings_key::kLastFile).trimmed();
  if (!remembered.isEmpty()) return remembered;
  // The extract file named by the TaxInfo setting, in the program folder, opened as SQLite.
  return SqliteExtractConnectionString(settings.Folder().ExtractFile(settings.Read(settings_key::kTaxInfo)));
}

// Empty when connected to a source with the bill table, else why not.
[[nodiscard]] QString Connect(const Arguments& args, DatabaseConnection& connection) {
  // The settings are read from HomeFolder, so PrepareHomeFolder must have run before Connect.
  const SettingsFile settings(args.HomeFolder());
  const QString source = DataSource(args, settings);
  // The error names the source through ShownDataSource, not the raw connection string.
  if (const Done connected = connection.Connect(source); !connected)
    return QStringLiteral("cannot connect to %1: %2").arg(ShownDataSource(source), connected.Error().message);
  // A local ConsolePlatform, used only to print lock-wait notices. The lambda holds it by
  // reference, and it lives until Connect returns, which covers its only use in CheckTableExists.
  ConsolePlatform platform;
  // Keeps LockWait's default giveUpAfter and adds a callback that prints each notice of a wait on
  // standard error.
  const LockWait lockWait{LockWait{}.giveUpAfter, [&platform](const QString& notice) { platform.ShowNotice(notice); }};
  // Connecting is not enough: a source without the bill table fails here, so every command that
  // calls Connect can rely on the table being there.
  if (const Done readable = BillTable::CheckTableExists(connection.Database(), lockWait); !readable)
    return QStringLiteral("%1: %2").arg(ShownDataSource(source), readable.Error().message);
  return {};
}

// The console's part in a posting: --again answers the question, and the import runs here.
class ConsolePostingFrontEnd : public PostingFrontEnd {
 public:
  // Holds references to the platform and the progress line, so both must outlive it; Import
  // declares them before the front end for that reason.
  ConsolePostingFrontEnd(const QSqlDatabase& db, ConsolePlatform& platform, TerminalProgress& progress, bool postAgain)
      : db_(db), platform_(platform), progress_(progress), postAgain_(postAgain) {}

  // Answers the "posted before" question from --again alone; the file name and the earlier entry
  // are not looked at.
  bool PostAgain(const QString& /*fileName*/, const PostedFileEntry& /*earlier*/) override { return postAgain_; }

  // The report, not the terminal progress, is set as the import's observer. Clear runs after Run
  // so that what is printed next starts on a clean line.
  ImportOutcome RunImport(const QString& fileName, PostingReport& report) override {
    PaymentImport import(db_, platform_);
    import.SetObserver(&report);
    ImportOutcome outcome = import.Run(fileName);
    progress_.Clear();
    return outcome;
  }

 private:
  // QSqlDatabase is a handle, so this copy uses the same connection as the caller's.
  QSqlDatabase db_;
  ConsolePlatform& platform_;
  TerminalProgress& progress_;
  bool postAgain_;
};

// The payment file is checked before PrepareHomeFolder, so a wrong path leaves nothing behind. The
// order after that is to prepare the folder, connect and then post.
int Import(const QStringList& rest) {
  Arguments args({"import",
                  "Posts a TCWEBFMA payment file and recomputes the amounts due of unpaid bills.",
                  {{QStringLiteral("FILE"), QStringLiteral("The payment file (TCWEBFMA) to post.")}},
                  {"home", "connect", "report", "again"}});
  if (const auto done = args.Parse(rest)) return *done;
  const QString file = args.Positional(0);
  const QFileInfo info(file);
  if (!info.isFile() || !info.isReadable()) return Fail(QStringLiteral("cannot read the payment file %1").arg(file));
  if (const QString error = args.PrepareHomeFolder(); !error.isEmpty()) return Fail(error);
  DatabaseConnection connection;
  if (QString error = Connect(args, connection); !error.isEmpty()) return Fail(error);

  ConsolePlatform platform;
  TerminalProgress progress;
  // From here on, any message or notice printed through the platform first takes away the progress
  // line so that the two do not run together.
  platform.SetProgress(&progress);
  ConsolePostingFrontEnd frontEnd(connection.Database(), platform, progress, args.IsSet(QStringLiteral("again")));
  // With --report, the CSV goes to that path and the PDF beside it; nullopt leaves PostPaymentFile
  // to use its own place for the report.
  const std::optional<PostingReportPaths> reportPaths =
      args.IsSet(QStringLiteral("report")) ? std::optional(ReportPathsBeside(args.Value(QStringLiteral("report"))))
                                           : std::nullopt;
  // The progress line is handed on only when standard error is a terminal; otherwise nullptr, and
  // a log file or a pipe gets no progress. The posting is stamped with the current time.
  const PostingResult result =
      PostPaymentFile({file, QDateTime::currentDateTime(), reportPaths, progress.Wanted() ? &progress : nullptr},
                      connection.Database(), args.HomeFolder(), frontEnd);
  // Refused, declined and not-a-payment-file each end the command with exit 1 and a reason of
  // their own; any other end falls through to the checks below.
  switch (result.end) {
    case PostingEnd::kRefused: return Fail(result.refusal.message + QStringLiteral(" Not posted."));
    case PostingEnd::kDeclined:
      return Fail(PostedBeforeSentence(file, *result.earlier) +
                  QStringLiteral(" Not posted again; give --again to post it."));
    case PostingEnd::kNotPaymentFile: return Fail(result.outcome.error);
    default: break;
  }
  // Problems with single records are reported as a warning whatever the end, so they are seen even
  // when the file was posted.
  if (result.recordProblems)
    std::fprintf(stderr, "warning: %s\n", result.recordProblems->message.toLocal8Bit().constData());
  // An end that is not kPosted gives the stop note and the report path, so the partial report can
  // be found; exit 1.
  if (result.end != PostingEnd::kPosted)
    return Fail(StopNote(result.outcome, result.counts) + QStringLiteral(" Report: ") + result.reportPaths.csv);
  QString text = LoadTotalsText(result.outcome.totals) + CountsText(result.counts, result.reportPaths.csv);
  // Any "\n\r" pair in the totals and counts texts becomes a plain newline on the terminal.
  text.replace(QStringLiteral("\n\r"), QStringLiteral("\n"));
  std::printf("%s\n%s", kLoadTotalsCaption, text.toLocal8Bit().constData());
  return kSuccess;
}

// BILL must parse as a positive 64-bit whole number: "0", "-3" and "12a" are refused with exit 2
// before any folder or connection is touched.
int DeletePayment(const QStringList& rest) {
  Arguments args({"delete-payment",
                  "Deletes the payment of bill BILL and writes its fresh schedule; the old payment is kept in "
                  "DeletedPayments.csv.",
                  {{QStringLiteral("BILL"), QStringLiteral("The number of the bill whose payment is deleted.")}},
                  {"home", "connect"}});
  if (const auto done = args.Parse(rest)) return *done;
  bool isNumber = false;
  const qint64 billNo = args.Positional(0).toLongLong(&isNumber);
  if (!isNumber || billNo <= 0)
    return Arguments::BadValue(QStringLiteral("\"%1\" is not a bill number").arg(args.Positional(0)));
  if (const QString error = args.PrepareHomeFolder(); !error.isEmpty()) return Fail(error);
  DatabaseConnection connection;
  if (QString error = Connect(args, connection); !error.isEmpty()) return Fail(error);

  ConsolePlatform platform;
  // Lock waits use LockWait's default giveUpAfter, with each notice printed on standard error
  // through the platform.
  PaymentReversal reversal(
      connection.Database(), args.HomeFolder(),
      {LockWait{}.giveUpAfter, [&platform](const QString& notice) { platform.ShowNotice(notice); }});
  // The deletion is stamped with the current time.
  const DeletionOutcome outcome = reversal.DeletePayment(billNo, QDateTime::currentDateTime());
  // When nothing was deleted, the caption and text given for the reason become the failure line;
  // exit 1.
  if (!outcome.deleted) return Fail(QStringLiteral("%1: %2").arg(outcome.caption, outcome.text));
  std::printf("%s\n%s\n", outcome.caption.toLocal8Bit().constData(), outcome.text.toLocal8Bit().constData());
  return kSuccess;
}

// Prints one of the office's records as CSV, read from wherever the data source keeps it.
int PrintOfficeRecord(const QStringList& rest, const Arguments::Syntax& syntax,
                      const std::function<QString(const ProgramFolder&, const QSqlDatabase&)>& csvOf) {
  Arguments args(syntax);
  if (const auto done = args.Parse(rest)) return *done;
  if (const QString error = args.PrepareHomeFolder(); !error.isEmpty()) return Fail(error);
  DatabaseConnection connection;
  if (QString error = Connect(args, connection); !error.isEmpty()) return Fail(error);
  try {
    std::fputs(csvOf(args.HomeFolder(), connection.Database()).toUtf8().constData(), stdout);
  } catch (const DatabaseError& error) {
    // A database error while reading the record gives exit 1 and its message; nothing of the CSV
    // has been written at that point.
    return Fail(error.Message());
  }
  return kSuccess;
}

int Journal(const QStringList& rest) {
  // DeletedPaymentsCsv reads the journal of deleted payments from the folder or the connection.
  return PrintOfficeRecord(rest, {"journal", "Prints the journal of deleted payments as CSV.", {}, {"home", "connect"}},
                           DeletedPaymentsCsv);
}

int PostedFiles(const QStringList& rest) {
  // A fresh PostedFilesLog for this folder and connection supplies the CSV of posted payment
  // files.
  return PrintOfficeRecord(
      rest, {"posted-files", "Prints the log of posted payment files as CSV.", {}, {"home", "connect"}},
      [](const ProgramFolder& folder, const QSqlDatabase& db) { return PostedFilesLog(folder, db).Csv(); });
}

// positionalOptional is true, so Parse accepts a missing BILL and the check for BILL versus --sbl
// is made below.
int Quote(const QStringList& rest) {
  Arguments args({"quote",
                  "Prints what bill BILL, or each bill of the parcel --sbl, owes when paid on the date: penalty, "
                  "interest, total due and the last day that total holds.",
                  {{QStringLiteral("BILL"), QStringLiteral("The number of the bill to quote; left off with --sbl.")}},
                  {"date", "sbl", "home", "connect"},
                  true});
  if (const auto done = args.Parse(rest)) return *done;
  const QString billText = args.Positional(0);
  const bool bySbl = args.IsSet(QStringLiteral("sbl"));
  // True when both are given or neither is: "quote 12 --sbl X" has bySbl true and billText
  // non-empty, and "quote" alone has both false; each is a usage error.
  if (bySbl == !billText.isEmpty()) return args.UsageError(QStringLiteral("give either BILL or --sbl"));
  QuoteTarget target;
  if (bySbl) {
    // Trimmed, so an --sbl of blanks only is refused as empty.
    target.sbl = args.Value(QStringLiteral("sbl")).trimmed();
    if (target.sbl.isEmpty()) return Arguments::BadValue(QStringLiteral("--sbl needs an SBL"));
  } else {
    bool isNumber = false;
    target.billNo = billText.toLongLong(&isNumber);
    if (!isNumber || target.billNo <= 0)
      return Arguments::BadValue(QStringLiteral("\"%1\" is not a bill number").arg(billText));
  }
  const QDate today = QDate::currentDate();
  std::optional<Date> asOf = Date::FromYmd(today.year(), today.month(), today.day());
  // --date replaces today; a value that is not mm/dd/yyyy leaves asOf empty and is refused just
  // below with exit 2.
  if (args.IsSet(QStringLiteral("date"))) asOf = QuoteDateArgument(args.Value(QStringLiteral("date")));
  if (!asOf)
    return Arguments::BadValue(
        QStringLiteral("\"%1\" is not a date mm/dd/yyyy").arg(args.Value(QStringLiteral("date"))));
  if (const QString error = args.PrepareHomeFolder(); !error.isEmpty()) return Fail(error);
  DatabaseConnection connection;
  if (QString error = Connect(args, connection); !error.isEmpty()) return Fail(error);
  // The quote is written to standard output and its problems to standard error; RunQuoteCommand's
  // result is the exit status.
  return RunQuoteCommand(connection.Database(), target, *asOf, std::cout, std::cerr);
}

// The day of --as-of, or today without it; nullopt after a usage error.
std::optional<Date> AsOfDate(const Arguments& args, int& status) {
  const QString name = QStringLiteral("as-of");
  const QDate today = QDate::currentDate();
  if (!args.IsSet(name)) return Date::FromYmd(today.year(), today.month(), today.day());
  std::optional<Date> asOf = QuoteDateArgument(args.Value(name));
  if (!asOf) status = Arguments::BadValue(QStringLiteral("\"%1\" is not a date mm/dd/yyyy").arg(args.Value(name)));
  return asOf;
}

int Bills(const QStringList& rest) {
  Arguments args({"bills",
                  "Prints the bills, by bill number, as tab-separated lines: each with what it owes as of the date.",
                  {},
                  {"status", "as-of", "search", "desc-code", "school", "home", "connect"}});
  if (const auto done = args.Parse(rest)) return *done;
  BillFilter filter;
  if (args.IsSet(QStringLiteral("status"))) {
    // BillStatusArgument turns the text into a status; without --status the filter keeps its
    // default.
    const std::optional<BillFilter::Status> status = BillStatusArgument(args.Value(QStringLiteral("status")));
    if (!status)
      return Arguments::BadValue(
          QStringLiteral("--status takes all, unpaid or paid, not \"%1\"").arg(args.Value(QStringLiteral("status"))));
    filter.status = *status;
  }
  int status = kSuccess;
  const std::optional<Date> asOf = AsOfDate(args, status);
  if (!asOf) return status;
  // An option that was not given reads as an empty string, so search, desc-code and school are
  // empty when left off.
  filter.search = args.Value(QStringLiteral("search"));
  filter.descCode = args.Value(QStringLiteral("desc-code"));
  filter.schoolCode = args.Value(QStringLiteral("school"));
  if (const QString error = args.PrepareHomeFolder(); !error.isEmpty()) return Fail(error);
  DatabaseConnection connection;
  if (QString error = Connect(args, connection); !error.isEmpty()) return Fail(error);
  // Half a million lines go out: C stdio is not used alongside the stream.
  std::ios::sync_with_stdio(false);
  // The listing goes to standard output and problems to standard error; RunBillsCommand's result
  // is the exit status.
  return RunBillsCommand(connection.Database(), filter, *asOf, std::cout, std::cerr);
}

int Summary(const QStringList& rest) {
  Arguments args({"summary",
                  "Prints per tax kind, and in all: bills, paid bills and amount paid, unpaid bills, their tax and "
                  "amount due as of the date, and the percent of the tax collected.",
                  {},
                  {"as-of", "home", "connect"}});
  if (const auto done = args.Parse(rest)) return *done;
  int status = kSuccess;
  const std::optional<Date> asOf = AsOfDate(args, status);
  if (!asOf) return status;
  if (const QString error = args.PrepareHomeFolder(); !error.isEmpty()) return Fail(error);
  DatabaseConnection connection;
  if (QString error = Connect(args, connection); !error.isEmpty()) return Fail(error);
  // Totals are computed as of --as-of or today; RunSummaryCommand's result is the exit status.
  return RunSummaryCommand(connection.Database(), *asOf, std::cout, std::cerr);
}

// The steps of a transfer, one a line, so that a script's log shows how far it got.
class StepsOnStandardError : public TransferObserver {
 public:
  // The phase is not used. Each step is printed when it begins, on standard error, while
  // ReportTransfer prints the finished steps on standard output.
  void StepBegun(TransferPhase /*phase*/, const QString& step) override {
    std::fprintf(stderr, "%s\n", step.toLocal8Bit().constData());
  }
};

int ReportTransfer(const TransferResult& result) {
  // The finished steps go to standard output in order, ahead of the outcome, whether the transfer
  // worked or not.
  for (const QString& step : result.done) std::printf("%s\n", step.toLocal8Bit().constData());
  if (!result.warning.isEmpty()) std::fprintf(stderr, "warning: %s\n", result.warning.toLocal8Bit().constData());
  if (result.Ok()) {
    std::printf("%s\n", result.text.toLocal8Bit().constData());
    return kSuccess;
  }
  // A failed log on shows the caption, the fixed log-on text and the server's reason in
  // parentheses; any other failure shows the result's own text. Either way the exit status is 1.
  const QString text = result.outcome == TransferOutcome::kLogOnFailed
                           ? QStringLiteral("%1: %2 (%3)").arg(result.caption, kLogOnFailedText, result.reason)
                           : result.text;
  return Fail(text);
}

// The transfer commands read the address, the file name and the accounts from the settings file.
int Transfer(const QStringList& rest, bool newYear) {
  // The two commands differ in their descriptions and in new-year also accepting --year.
  Arguments args = newYear ? Arguments({"new-year",
                                        "Fetches the new year's extract from the server's /Data/ folder; the old "
                                        "one is kept as NAME-YYYY.mdb.",
                                        {},
                                        {"home", "connect", "port", "year", "secure", "ca-file"}})
                           : Arguments({"upload",
                                        "Sends the extract to the web server with the settings' address and "
                                        "upload account; with the bills on a database server, a copy of the "
                                        "extract holding the server's bills as of now.",
                                        {},
                                        {"home", "connect", "port", "secure", "ca-file"}});
  if (const auto done = args.Parse(rest)) return *done;
  int status = kSuccess;
  // Without --port the value is 0 and is passed on as it stands; a given port must lie in
  // 1..65535.
  const auto port = args.Whole(QStringLiteral("port"), 0, 1, 65535, status);
  if (!port) return status;
  // Only new-year takes --year: the parser warns on stderr when asked for an option it was not given.
  const int thisYear = QDate::currentDate().year();
  // The ternary turns thisYear into an optional for upload, whose year is never passed on. For
  // new-year, --year must lie in 1000..9999.
  const auto year = newYear ? args.Whole(QStringLiteral("year"), thisYear, 1000, 9999, status) : thisYear;
  if (!year) return status;
  const QString secure = args.IsSet(QStringLiteral("secure")) ? args.Value(QStringLiteral("secure")) : QString();
  // A null string means --secure was not given. A value given but empty is not null and still goes
  // through ParseSecureMode.
  if (!secure.isNull() && !ParseSecureMode(secure)) {
    return Arguments::BadValue(QStringLiteral("--secure takes ftps, sftp or off, not \"%1\"").arg(secure));
  }
  if (const QString error = args.PrepareHomeFolder(); !error.isEmpty()) return Fail(error);
  ConsolePlatform platform;
  ShellContext context(args.HomeFolder(), platform);
  // The settings file is read first; the command-line values below are set after it, so they take
  // its place for this run.
  context.ReadSettings();
  if (!secure.isNull()) context.settings.secure = secure;
  if (args.IsSet(QStringLiteral("ca-file"))) context.settings.caFile = args.Value(QStringLiteral("ca-file"));
  // Built from the settings as changed by --secure and --ca-file, together with the host key from
  // the settings file.
  const FtpSecurity security =
      SecurityFromSettings(context.settings.secure, context.settings.caFile, context.settings.hostKey);
  StepsOnStandardError observer;
  // --connect, else the saved LastFile, else the program's own extract, as DataSource decides.
  const QString source = DataSource(args, context.SavedSettings());
  if (newYear) {
    // The download account is used here; the year names the archived copy of the old extract.
    return ReportTransfer(DownloadNewYear({{context.settings.webServer, *port, context.settings.downloadUser,
                                            context.settings.downloadPassword, security},
                                           context.settings.extractName,
                                           context.ExtractPath(),
                                           *year,
                                           source},
                                          {}, &observer));
  }
  // The upload account is used here; source decides whose bills the uploaded extract holds.
  return ReportTransfer(UploadExtract(
      {{context.settings.webServer, *port, context.settings.uploadUser, context.settings.uploadPassword, security},
       context.settings.extractName,
       context.ExtractPath(),
       source},
      {}, &observer));
}

// Takes no --home and never calls PrepareHomeFolder, so no program folder is touched. --connect is
// required but parsed as an option, so its absence is checked after Parse.
int ServerLoad(const QStringList& rest) {
  Arguments args({"server-load",
                  "Puts the bills of an extract file on a database server in one transaction: creates the bill "
                  "table ARLMYR there when it is missing, with the extract's columns (amounts as NUMERIC(12,2)) "
                  "and its indexes, and loads the rows. A table that holds bills already is refused unless "
                  "--replace is given.",
                  {{QStringLiteral("EXTRACT"), QStringLiteral("The extract file (SQLite) whose bills are loaded.")}},
                  {"connect", "replace"}});
  if (const auto done = args.Parse(rest)) return *done;
  if (!args.IsSet(QStringLiteral("connect"))) return args.UsageError(QStringLiteral("--connect CONN is missing"));
  const QString extract = args.Positional(0);
  // The extract is checked before any connection is made, so a bad file fails without touching the
  // server.
  if (const QString problem = ExtractDatabaseProblem(extract); !problem.isEmpty())
    return Fail(QStringLiteral("%1 cannot be loaded: %2").arg(extract, problem));
  const QString source = args.Value(QStringLiteral("connect"));
  // Refuses a --connect that names the extract file itself, since the bills would be loaded into
  // the file they are read from.
  if (IsExtractFileSource(source, extract))
    return Arguments::BadValue(QStringLiteral("--connect names the extract file itself; give the database server"));
  DatabaseConnection connection;
  if (const Done connected = connection.Connect(source); !connected)
    return Fail(QStringLiteral("cannot connect to %1: %2").arg(ShownDataSource(source), connected.Error().message));
  const QString server = DataSourceLabel(source);
  // A count rewritten in place on a terminal; a log file or a pipe gets the result line alone.
  const bool onTerminal = isatty(fileno(stderr)) != 0;
  // Erases the count line before the result line or the error, on a terminal only.
  const auto clear = [&] {
    if (onTerminal) std::fputs("\r\033[K", stderr);
  };
  const bool replace = args.IsSet(QStringLiteral("replace"));
  try {
    const ServerLoadOutcome loaded =
        LoadExtractIntoServer(extract, connection.Database(),
                              {replace ? ServerBillsHeld::kReplace : ServerBillsHeld::kRefuse, 0}, [&](qint64 rows) {
                                if (onTerminal)
                                  std::fprintf(stderr, "\rLoading bills into %s: %lld",
                                               server.toLocal8Bit().constData(), static_cast<long long>(rows));
                              });
    clear();
    QString text = QStringLiteral("Loaded %1 bills from %2 into %3").arg(loaded.rows).arg(extract, server);
    if (loaded.created) text += QStringLiteral(" (bill table ARLMYR created)");
    // The number of replaced rows is added only with --replace and only when the table held bills
    // before.
    if (replace && loaded.previousRows > 0) text += QStringLiteral(", replacing %1").arg(loaded.previousRows);
    std::printf("%s.\n", text.toLocal8Bit().constData());
    return kSuccess;
  } catch (const DatabaseError& error) {
    clear();
    // Without --replace, a message containing "already holds" gets a hint to use --replace; any
    // other error says the server's tables are as they were.
    const QString hint = !replace && error.Message().contains(QLatin1String("already holds"))
                             ? QStringLiteral("; nothing was loaded (give --replace to replace them)")
                             : QStringLiteral("; the server's tables are as they were");
    return Fail(QStringLiteral("%1 into %2: %3%4").arg(extract, server, error.Message(), hint));
  }
}

// Takes no options and no arguments beyond --help. RunCalcCommand's 0 or 1 becomes the exit
// status.
int Calc(const QStringList& rest) {
  Arguments args({"calc",
                  "Evaluates penalty and interest rules: one tab-separated line per call on standard input, "
                  "one result line each on standard output.",
                  {},
                  {}});
  if (const auto done = args.Parse(rest)) return *done;
  // The evaluator streams millions of lines; C stdio is not used alongside it.
  std::ios::sync_with_stdio(false);
  return RunCalcCommand(std::cin, std::cout);
}

// --help, -h and --version are recognized only in first place; a command's own --help is handled
// by its Arguments. Anything else that is not a known command gives exit 2.
int Run(const QStringList& all) {
  const QString command = all.value(0);
  const QStringList rest = all.mid(1);
  if (command == QLatin1String("--help") || command == QLatin1String("-h")) {
    std::fputs(kUsage, stdout);
    return kSuccess;
  }
  if (command == QLatin1String("--version")) {
    std::printf("pavlon-cli %s\n", VersionText());
    return kSuccess;
  }
  if (command == QLatin1String("calc")) return Calc(rest);
  if (command == QLatin1String("sample")) return Sample(rest);
  if (command == QLatin1String("import")) return Import(rest);
  if (command == QLatin1String("delete-payment")) return DeletePayment(rest);
  if (command == QLatin1String("quote")) return Quote(rest);
  if (command == QLatin1String("bills")) return Bills(rest);
  if (command == QLatin1String("summary")) return Summary(rest);
  if (command == QLatin1String("journal")) return Journal(rest);
  if (command == QLatin1String("posted-files")) return PostedFiles(rest);
  if (command == QLatin1String("upload")) return Transfer(rest, false);
  if (command == QLatin1String("new-year")) return Transfer(rest, true);
  if (command == QLatin1String("server-load")) return ServerLoad(rest);
  if (command.isEmpty()) {
    std::fprintf(stderr, "pavlon-cli: a command is missing\n%s", kUsage);
  } else {
    std::fprintf(stderr, "pavlon-cli: unknown command \"%s\"\n%s", command.toLocal8Bit().constData(), kUsage);
  }
  return kUsageError;
}

}  // namespace
}  // namespace pavlon

namespace {

// The handler that was in place before WithoutRuntimeDirWarning; it is set only for import, the
// only command that installs the filter.
QtMessageHandler qtDefaultHandler = nullptr;

// Qt Gui looks for its settings and warns on every start where XDG_RUNTIME_DIR is not set (a
// cron job, a service): pavlon-cli keeps no runtime files, so that one warning is left out.
void WithoutRuntimeDirWarning(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  // Drops only messages that begin with this text; every other message goes on, unchanged, to the
  // earlier handler.
  if (message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set"))) return;
  qtDefaultHandler(type, context, message);
}

}  // namespace

// Only an exact "import" as the first argument builds a QGuiApplication; every other command runs
// on QCoreApplication and never loads Qt Gui.
int main(int argc, char** argv) {
  // The import prints its report to PDF, which needs Qt Gui's fonts. pavlon-cli never shows a
  // window, so that application runs on the offscreen platform and needs no display.
  const bool printsReport = argc > 1 && std::strcmp(argv[1], "import") == 0;
  if (printsReport) {
    // Set before QGuiApplication is built, because the platform is chosen while it is being built.
    // The handler is installed first as well, so the filter is already active during that
    // construction.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qtDefaultHandler = qInstallMessageHandler(WithoutRuntimeDirWarning);
  }
  const std::unique_ptr<QCoreApplication> app =
      printsReport ? std::make_unique<QGuiApplication>(argc, argv) : std::make_unique<QCoreApplication>(argc, argv);
  // Names the per-user data folder ~/.local/share/Pavlon, the one the windows use too.
  QCoreApplication::setApplicationName(QStringLiteral("Pavlon"));
  // arguments().mid(1) drops the program's own path, so Run sees the command first.
  return pavlon::Run(QCoreApplication::arguments().mid(1));
}
