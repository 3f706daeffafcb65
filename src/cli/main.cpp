// pavlon-cli: the engines of Pavlon without windows.
#include "cli/calc_command.h"
#include "cli/console_platform.h"
#include "cli/sample_data.h"
#include "config/database_connection.h"
#include "config/shell_context.h"
#include "config/settings_file.h"
#include "posting/bill_table.h"
#include "posting/payment_import.h"
#include "reversal/payment_reversal.h"
#include "transfer/extract_upload.h"
#include "transfer/new_year_download.h"
#include "version.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QFileInfo>
#include <QStringList>

#include <cstdio>
#include <iostream>
#include <optional>

namespace pavlon {
namespace {

constexpr const char* kUsage =
    "usage: pavlon-cli COMMAND [options]\n"
    "  sample [--home DIR] [--bills N] [--payments M] [--seed S]\n"
    "      write a sample extract, payment file TCWEBFMA and settings under DIR/Pavlon\n"
    "  import FILE [--home DIR] [--connect CONN]\n"
    "      post a TCWEBFMA payment file and recompute the amounts due of unpaid bills\n"
    "  delete-payment BILL [--home DIR] [--connect CONN]\n"
    "      delete the payment of bill BILL and write its fresh schedule; the old payment is kept in DeletedPayments.csv\n"
    "  upload [--home DIR] [--port P]\n"
    "      send the extract to the web server with the settings' address and upload account\n"
    "  new-year [--home DIR] [--port P] [--year YYYY]\n"
    "      fetch the new year's extract from the server's /Data/ folder; the old one is kept as NAME-YYYY.mdb\n"
    "  calc\n"
    "      evaluate penalty and interest rules: tab-separated lines on standard input\n"
    "  --version\n"
    "DIR is the program folder (default: the folder of pavlon-cli); CONN an ODBC DSN or connection string.\n";

int Fail(const QString& message) {
  std::fprintf(stderr, "pavlon-cli: %s\n", message.toLocal8Bit().constData());
  return 2;
}

// Options of the form --name VALUE after the command; everything else is positional.
struct Arguments {
  QStringList positional;
  QMap<QString, QString> options;
  QString error;
};

Arguments ParseArguments(const QStringList& args) {
  Arguments parsed;
  for (qsizetype i = 0; i < args.size(); ++i) {
    if (args[i].startsWith(QStringLiteral("--"))) {
      if (i + 1 >= args.size()) {
        parsed.error = QStringLiteral("%1 needs a value").arg(args[i]);
        break;
      }
      parsed.options.insert(args[i].mid(2), args[i + 1]);
      ++i;
    } else {
      parsed.positional << args[i];
    }
  }
  return parsed;
}

std::optional<int> IntOption(const Arguments& args, const QString& name, int fallback, QString& error) {
  if (!args.options.contains(name)) return fallback;
  bool ok = false;
  const int value = args.options.value(name).toInt(&ok);
  if (!ok || value < 0) {
    error = QStringLiteral("--%1 takes a whole number, not \"%2\"").arg(name, args.options.value(name));
    return std::nullopt;
  }
  return value;
}

ProgramFolder HomeFolder(const Arguments& args) {
  return ProgramFolder(args.options.value(QStringLiteral("home"), ProgramFolder::ExecutableFolder()));
}

int Sample(const Arguments& args) {
  QString error;
  const auto bills = IntOption(args, QStringLiteral("bills"), SampleOptions{}.bills, error);
  const auto payments = IntOption(args, QStringLiteral("payments"), SampleOptions{}.payments, error);
  const auto seed = IntOption(args, QStringLiteral("seed"), static_cast<int>(SampleOptions{}.seed), error);
  if (!error.isEmpty()) return Fail(error);
  const ProgramFolder folder = HomeFolder(args);
  error = WriteSampleData(folder, {*bills, *payments, static_cast<unsigned>(*seed)});
  if (!error.isEmpty()) return Fail(error);
  std::printf("Sample extract, payment file and settings written to %s\n",
              folder.PavlonDir().toLocal8Bit().constData());
  return 0;
}

// The data source: --connect, else the remembered LastFile, else the program's own extract.
QString DataSource(const Arguments& args, const SettingsFile& settings) {
  if (args.options.contains(QStringLiteral("connect"))) return args.options.value(QStringLiteral("connect"));
  const QString remembered = settings.Read(settings_key::kLastFile).trimmed();
  if (!remembered.isEmpty()) return remembered;
  return SqliteExtractConnectionString(settings.Folder().ExtractFile(settings.Read(settings_key::kTaxInfo)));
}

QString Connect(const Arguments& args, DatabaseConnection& connection) {
  const SettingsFile settings(HomeFolder(args));
  const QString source = DataSource(args, settings);
  if (QString error = connection.Connect(source); !error.isEmpty())
    return QStringLiteral("cannot connect to %1: %2").arg(source, error);
  if (QString error = BillTable::CheckTableExists(connection.Database()); !error.isEmpty())
    return QStringLiteral("%1: %2").arg(source, error);
  return {};
}

int Import(const Arguments& args) {
  if (args.positional.size() != 1) return Fail(QStringLiteral("import needs exactly one payment file"));
  const QString file = args.positional.first();
  const QFileInfo info(file);
  if (!info.isFile() || !info.isReadable()) return Fail(QStringLiteral("cannot read the payment file %1").arg(file));
  DatabaseConnection connection;
  if (QString error = Connect(args, connection); !error.isEmpty()) return Fail(error);

  ConsolePlatform platform;
  PaymentImport import(connection.Database(), platform);
  const ImportOutcome outcome = import.Run(file);
  if (!outcome.completed) return Fail(QStringLiteral("import of %1 stopped: %2").arg(file, outcome.error));
  QString text = LoadTotalsText(outcome.totals);
  text.replace(QStringLiteral("\n\r"), QStringLiteral("\n"));
  std::printf("%s\n%s", kLoadTotalsCaption, text.toLocal8Bit().constData());
  return 0;
}

int DeletePayment(const Arguments& args) {
  if (args.positional.size() != 1) return Fail(QStringLiteral("delete-payment needs exactly one bill number"));
  bool isNumber = false;
  const qint64 billNo = args.positional.first().toLongLong(&isNumber);
  if (!isNumber || billNo <= 0)
    return Fail(QStringLiteral("\"%1\" is not a bill number").arg(args.positional.first()));
  DatabaseConnection connection;
  if (QString error = Connect(args, connection); !error.isEmpty()) return Fail(error);

  PaymentReversal reversal(connection.Database(), HomeFolder(args));
  const DeletionOutcome outcome = reversal.DeletePayment(billNo, QDateTime::currentDateTime());
  if (!outcome.deleted) return Fail(QStringLiteral("%1: %2").arg(outcome.caption, outcome.text));
  std::printf("%s\n%s\n", outcome.caption.toLocal8Bit().constData(), outcome.text.toLocal8Bit().constData());
  return 0;
}

int ReportTransfer(const TransferResult& result) {
  for (const QString& step : result.done) std::printf("%s\n", step.toLocal8Bit().constData());
  if (!result.warning.isEmpty()) std::fprintf(stderr, "warning: %s\n", result.warning.toLocal8Bit().constData());
  if (result.Ok()) {
    std::printf("%s\n", result.text.toLocal8Bit().constData());
    return 0;
  }
  const QString text = result.outcome == TransferOutcome::kLogOnFailed
                           ? QStringLiteral("%1: %2 (%3)").arg(result.caption, kLogOnFailedText, result.reason)
                           : result.text;
  return Fail(text);
}

// The transfer commands read the address, the file name and the accounts from the settings file.
int Transfer(const Arguments& args, bool newYear) {
  QString error;
  const auto port = IntOption(args, QStringLiteral("port"), 21, error);
  const auto year = IntOption(args, QStringLiteral("year"), QDate::currentDate().year(), error);
  if (!error.isEmpty()) return Fail(error);
  ConsolePlatform platform;
  ShellContext context(HomeFolder(args), platform);
  context.GetLastSqlFile();
  TransferObserver observer;
  observer.step = [](const QString& step) { std::fprintf(stderr, "%s\n", step.toLocal8Bit().constData()); };
  if (newYear) {
    return ReportTransfer(DownloadNewYear(
        {{context.cIP, *port, context.cDnldName, context.cDnldWord}, context.cTaxInfo, context.ExtractPath(), *year},
        {}, observer));
  }
  return ReportTransfer(UploadExtract(
      {{context.cIP, *port, context.cUserName, context.cPassword}, context.cTaxInfo, context.ExtractPath()}, {},
      observer));
}

int Run(const QStringList& all) {
  if (all.isEmpty()) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const QString command = all.first();
  const Arguments args = ParseArguments(all.mid(1));
  if (!args.error.isEmpty()) return Fail(args.error);
  if (command == QLatin1String("--version")) {
    std::printf("pavlon-cli %s\n", VersionText());
    return 0;
  }
  if (command == QLatin1String("calc")) {
    // The evaluator streams millions of lines; C stdio is not used alongside it.
    std::ios::sync_with_stdio(false);
    return RunCalcCommand(std::cin, std::cout);
  }
  if (command == QLatin1String("sample")) return Sample(args);
  if (command == QLatin1String("import")) return Import(args);
  if (command == QLatin1String("delete-payment")) return DeletePayment(args);
  if (command == QLatin1String("upload")) return Transfer(args, false);
  if (command == QLatin1String("new-year")) return Transfer(args, true);
  std::fputs(kUsage, stderr);
  return Fail(QStringLiteral("unknown command \"%1\"").arg(command));
}

}  // namespace
}  // namespace pavlon

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  return pavlon::Run(QCoreApplication::arguments().mid(1));
}
