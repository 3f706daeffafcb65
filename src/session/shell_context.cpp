#include "session/shell_context.h"

#include "bills/bill_table.h"

namespace pavlon {

ShellContext::ShellContext(ProgramFolder folder, PlatformServices& platform)
    : settings_(std::move(folder)), platform_(platform) {}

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

QString ShellContext::PromptForDataSource(DatabaseConnection& connection, QString problem, QString offered) {
  DataSourceChoices choices;
  choices.dataSourceNames = ListOdbcDataSources();
  choices.defaultConnectionString = SqliteExtractConnectionString(ExtractPath());
  choices.extractFolder = Folder().PavlonDir();
  choices.fileConnectionString = SqliteExtractConnectionString;
  for (;;) {
    choices.problem = problem;
    choices.sources = UsedSources();
    if (!offered.isEmpty()) {
      choices.sources.removeAll(offered);
      choices.sources.prepend(offered);
    }
    const std::optional<QString> source = platform_.ChooseDataSource(choices);
    if (!source) return {};
    const QString error = connection.Connect(*source);
    if (error.isEmpty()) return *source;
    // The reason goes into the prompt, in place of the one before: one message at a time.
    connectionProblem_ = error;
    problem = error;
    offered = *source;
  }
}

bool ShellContext::SetConnection() {
  oConn = std::make_unique<DatabaseConnection>();
  GetLastSqlFile();
  const QString remembered = cLastFile.trimmed();
  if (remembered.isEmpty()) {
    PromptForDataSource(*oConn, {}, {});
  } else if (const QString error = oConn->Connect(remembered); !error.isEmpty()) {
    connectionProblem_ = error;
    PromptForDataSource(*oConn, error, remembered);
  }
  return TakeConnection();
}

bool ShellContext::ChooseDataSource() {
  auto candidate = std::make_unique<DatabaseConnection>();
  const QString current = oConn && oConn->IsConnected() ? oConn->DataSourceName() : cLastFile.trimmed();
  if (PromptForDataSource(*candidate, {}, current).isEmpty()) {
    // What failed in the prompt is no problem of the connection that stays in use.
    if (oConn && oConn->IsConnected()) connectionProblem_.clear();
    return false;
  }
  oConn = std::move(candidate);
  return TakeConnection();
}

bool ShellContext::ReadyToRead() {
  if (oConn && oConn->Answers()) return true;
  if (!oConn) oConn = std::make_unique<DatabaseConnection>();
  // A connection the server dropped still knows its source; a closed one was the remembered source.
  const QString source = oConn->IsConnected() ? oConn->DataSourceName() : cLastFile.trimmed();
  if (source.isEmpty()) {
    platform_.ShowMessage(QStringLiteral("Not connected"),
                          QStringLiteral("Pavlon is not connected to a data source. Choose one with File > Data "
                                         "Source..."),
                          MessageIcon::Exclamation);
    return false;
  }
  // The same connection object opened again: the windows' lists, read from this very source, stay.
  connectionProblem_ = oConn->Connect(source);
  if (connectionChanged) connectionChanged();
  if (connectionProblem_.isEmpty()) return true;
  platform_.ShowMessage(QStringLiteral("Not connected"),
                        QStringLiteral("Pavlon is not connected to %1: %2\n\rWhen it is back, try again; or choose "
                                       "another source with File > Data Source...")
                            .arg(DataSourceLabel(source), connectionProblem_),
                        MessageIcon::Exclamation);
  return false;
}

bool ShellContext::TakeConnection() {
  if (oConn->IsConnected()) {
    connectionProblem_.clear();
    cLastFile = oConn->DataSourceName();
    RememberSource(cLastFile);
  }
  if (connectionChanged) connectionChanged();
  if (!oConn->IsConnected()) return false;
  const LockWait lockWait{LockWait{}.giveUpAfter, [this](const QString& notice) { platform_.ShowNotice(notice); }};
  const QString unreadable = BillTable::CheckTableExists(oConn->Database(), lockWait);
  if (unreadable.isEmpty()) return true;
  const QString caption =
      IsLockedError(unreadable) ? QStringLiteral("%1 is locked") : QStringLiteral("No bill table in %1");
  platform_.ShowMessage(caption.arg(ShownDataSource(cLastFile)), unreadable, MessageIcon::Exclamation);
  return false;
}

QStringList ShellContext::UsedSources() const {
  QStringList sources;
  for (const char* key : settings_key::kUsedSources) {
    const QString source = settings_.Read(key).trimmed();
    if (!source.isEmpty() && !sources.contains(source)) sources << source;
  }
  return sources;
}

void ShellContext::RememberSource(const QString& source) {
  QStringList sources = UsedSources();
  sources.removeAll(source);
  sources.prepend(source);
  std::vector<std::pair<const char*, QString>> values = {{settings_key::kLastFile, source}};
  for (size_t i = 0; i < settings_key::kUsedSources.size(); ++i) {
    const auto at = static_cast<qsizetype>(i);
    values.emplace_back(settings_key::kUsedSources[i], at < sources.size() ? sources[at] : QString());
  }
  Save(values);
}

}  // namespace pavlon
