/*
 * Holds the settings as fields, loads and saves them through the settings file, and owns the
 * database connection `oConn`. SetConnection tries the remembered source and asks the user for one
 * only when that source is empty or fails. ChooseDataSource replaces the connection only when the
 * new one opens. Both end in TakeConnection, which remembers the source, tells listeners and
 * checks the bill table.
 */
#include "config/shell_context.h"

#include "posting/bill_table.h"

namespace pavlon {

ShellContext::ShellContext(ProgramFolder folder, PlatformServices& platform)
    : settings_(std::move(folder)), platform_(platform) {}

// Overwrites every field with its stored value, so unsaved edits to these fields are lost; each
// Read opens the file again.
void ShellContext::GetLastSqlFile() {
  using namespace settings_key;
  cLastFile = settings_.Read(kLastFile);
  cLookInFolder = settings_.Read(kLookInFolder);
  cIP = settings_.Read(kIP);
  cTaxInfo = settings_.Read(kTaxInfo);
  cUserName = settings_.Read(kUserName);
  cPassword = settings_.Read(kPassWord);
  cDnldName = settings_.Read(kDownLdName);
  cDnldWord = settings_.Read(kDownLdWord);
  cSecure = settings_.Read(kSecure);
  cCAFile = settings_.Read(kCAFile);
  cHostKey = settings_.Read(kHostKey);
}

bool ShellContext::Save(const std::vector<std::pair<const char*, QString>>& values) {
  const QString error = settings_.Write(values);
  if (error.isEmpty()) return true;
  platform_.ShowMessage(QStringLiteral("Settings not saved"), error, MessageIcon::Exclamation);
  return false;
}

bool ShellContext::SaveLastFile() { return Save({{settings_key::kLastFile, cLastFile}}); }

bool ShellContext::SaveLastFolder() { return Save({{settings_key::kLookInFolder, cLookInFolder}}); }

bool ShellContext::SaveParameters() {
  using namespace settings_key;
  // All nine parameters go in one write; the last file and folder keep their stored values.
  return Save({{kIP, cIP},
               {kTaxInfo, cTaxInfo},
               {kUserName, cUserName},
               {kPassWord, cPassword},
               {kDownLdName, cDnldName},
               {kDownLdWord, cDnldWord},
               {kSecure, cSecure},
               {kCAFile, cCAFile},
               {kHostKey, cHostKey}});
}

QString ShellContext::PromptForDataSource(DatabaseConnection& connection, const QString& problem) {
  DataSourceChoices choices;
  choices.problem = problem;
  choices.dataSourceNames = ListOdbcDataSources();
  choices.defaultConnectionString = SqliteExtractConnectionString(ExtractPath());
  choices.extractFolder = Folder().PavlonDir();
  choices.fileConnectionString = SqliteExtractConnectionString;
  // Offers the choice again after each failed connect, until a source opens or the user cancels;
  // on cancel the result is empty.
  while (const auto source = platform_.ChooseDataSource(choices)) {
    const QString error = connection.Connect(*source);
    if (error.isEmpty()) return *source;
    platform_.ShowMessage(QStringLiteral("Cannot connect to %1").arg(ShownDataSource(*source)), error,
                          MessageIcon::Exclamation);
  }
  return {};
}

bool ShellContext::SetConnection() {
  oConn = std::make_unique<DatabaseConnection>();
  GetLastSqlFile();
  const QString remembered = cLastFile.trimmed();
  if (remembered.isEmpty()) {
    // A cancelled prompt still reaches TakeConnection, which then returns false.
    PromptForDataSource(*oConn, {});
  } else if (const QString error = oConn->Connect(remembered); !error.isEmpty()) {
    PromptForDataSource(
        *oConn, QStringLiteral("The data source %1 cannot be opened: %2").arg(ShownDataSource(remembered), error));
  }
  return TakeConnection();
}

bool ShellContext::ChooseDataSource() {
  // A separate connection keeps the current one in use when the user cancels.
  auto candidate = std::make_unique<DatabaseConnection>();
  if (PromptForDataSource(*candidate, {}).isEmpty()) return false;
  oConn = std::move(candidate);
  return TakeConnection();
}

bool ShellContext::TakeConnection() {
  // An unconnected source reads as empty, so a failed connection saves an empty last file.
  cLastFile = oConn->DataSourceName();
  SaveLastFile();
  if (connectionChanged) connectionChanged();
  if (!oConn->IsConnected()) return false;
  const LockWait lockWait{LockWait{}.giveUpAfter, [this](const QString& notice) { platform_.ShowNotice(notice); }};
  const QString unreadable = BillTable::CheckTableExists(oConn->Database(), lockWait);
  if (unreadable.isEmpty()) return true;
  // A locked database gets its own caption; any other failure is reported as a missing bill table.
  const QString caption =
      IsLockedError(unreadable) ? QStringLiteral("%1 is locked") : QStringLiteral("No bill table in %1");
  platform_.ShowMessage(caption.arg(ShownDataSource(cLastFile)), unreadable, MessageIcon::Exclamation);
  return false;
}

}  // namespace pavlon
