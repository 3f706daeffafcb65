/*
 * Holds the settings and the database connection for the windows. Settings are read whole from the
 * settings file and written back a few fields at a time, and any failed write is shown to the
 * user. SetConnection connects to the remembered source or prompts for one, and ChooseDataSource
 * tries a new source on a separate connection object. Both end in TakeConnection, which records a
 * connected source as LastFile and at the head of the used sources, calls connectionChanged, and
 * checks that the bill table can be read. ReadyToRead reopens a connection that stopped answering,
 * and connectionProblem_ keeps the latest connection error for display.
 */
#include "session/shell_context.h"

#include "bills/bill_table.h"

namespace pavlon {

ShellContext::ShellContext(ProgramFolder folder, PlatformServices& platform)
    : settingsFile_(std::move(folder)), platform_(platform) {}

void ShellContext::ReadSettings() { settings = settingsFile_.ReadAll(); }

// True when the write succeeded; otherwise the failure's message is shown and the caller gets
// false.
bool ShellContext::Saved(const Done& written) {
  if (written) return true;
  platform_.ShowMessage(QStringLiteral("Settings not saved"), written.Error().message, MessageIcon::Exclamation);
  return false;
}

bool ShellContext::SaveLastFile() { return Saved(settingsFile_.WriteFields(settings, {&OfficeSettings::dataSource})); }

bool ShellContext::SaveLastFolder() {
  return Saved(settingsFile_.WriteFields(settings, {&OfficeSettings::lookInFolder}));
}

bool ShellContext::SaveParameters() {
  using S = OfficeSettings;
  return Saved(settingsFile_.WriteFields(
      settings, {&S::webServer, &S::extractName, &S::uploadUser, &S::uploadPassword, &S::downloadUser,
                 &S::downloadPassword, &S::secure, &S::caFile, &S::hostKey}));
}

// Asks until a source connects or the user cancels, and returns that source or empty on cancel. A
// source that failed is offered first next time: with used sources A, B, C and B failing, the list
// becomes B, A, C.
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
    const Done connected = connection.Connect(*source);
    if (connected) return *source;
    // The reason goes into the prompt, in place of the one before: one message at a time.
    connectionProblem_ = connected.Error().message;
    problem = connected.Error().message;
    offered = *source;
  }
}

// A fresh connection object each time, and the settings are read first so the remembered source is
// the one now in the file. The prompt's result is not needed, because TakeConnection asks the
// connection whether it is connected.
bool ShellContext::SetConnection() {
  oConn = std::make_unique<DatabaseConnection>();
  ReadSettings();
  const QString remembered = settings.dataSource.trimmed();
  if (remembered.isEmpty()) {
    PromptForDataSource(*oConn, {}, {});
  } else if (const Done connected = oConn->Connect(remembered); !connected) {
    connectionProblem_ = connected.Error().message;
    PromptForDataSource(*oConn, connectionProblem_, remembered);
  }
  return TakeConnection();
}

bool ShellContext::ChooseDataSource() {
  auto candidate = std::make_unique<DatabaseConnection>();
  // The source to offer first is the live connection's name, or else the remembered one.
  const QString current = oConn && oConn->IsConnected() ? oConn->DataSourceName() : settings.dataSource.trimmed();
  if (PromptForDataSource(*candidate, {}, current).isEmpty()) {
    // What failed in the prompt is no problem of the connection that stays in use.
    if (oConn && oConn->IsConnected()) connectionProblem_.clear();
    return false;
  }
  // The prompt returns a source only after it connected, so the connection in use is replaced only
  // by one that works.
  oConn = std::move(candidate);
  return TakeConnection();
}

bool ShellContext::ReadyToRead() {
  if (oConn && oConn->Answers()) return true;
  if (!oConn) oConn = std::make_unique<DatabaseConnection>();
  // A connection the server dropped still knows its source; a closed one was the remembered source.
  const QString source = oConn->IsConnected() ? oConn->DataSourceName() : settings.dataSource.trimmed();
  if (source.isEmpty()) {
    platform_.ShowMessage(QStringLiteral("Not connected"),
                          QStringLiteral("Pavlon is not connected to a data source. Choose one with File > Data "
                                         "Source..."),
                          MessageIcon::Exclamation);
    return false;
  }
  // The same connection object opened again: the windows' lists, read from this very source, stay.
  connectionProblem_ = oConn->Connect(source).Error().message;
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
    settings.dataSource = oConn->DataSourceName();
    RememberSource(settings.dataSource);
  }
  if (connectionChanged) connectionChanged();
  if (!oConn->IsConnected()) return false;
  // The default give-up time is kept, and lock-wait notices go to the platform as notices rather
  // than message boxes.
  const LockWait lockWait{LockWait{}.giveUpAfter, [this](const QString& notice) { platform_.ShowNotice(notice); }};
  const Done readable = BillTable::CheckTableExists(oConn->Database(), lockWait);
  if (readable) return true;
  // A locked table and a missing table get different captions; both name the source as shown to
  // the user.
  const QString caption = readable.Error().kind == Failure::Kind::kLocked ? QStringLiteral("%1 is locked")
                                                                          : QStringLiteral("No bill table in %1");
  platform_.ShowMessage(caption.arg(ShownDataSource(settings.dataSource)), readable.Error().message,
                        MessageIcon::Exclamation);
  return false;
}

// Read from the file on each call rather than from settings. Entries are trimmed, and empty or
// repeated entries are skipped, so the slots keep their file order.
QStringList ShellContext::UsedSources() const {
  QStringList sources;
  for (const char* key : settings_key::kUsedSources) {
    const QString source = settingsFile_.Read(key).trimmed();
    if (!source.isEmpty() && !sources.contains(source)) sources << source;
  }
  return sources;
}

// Moves the source to the front and writes LastFile with all four slots in one write, with empty
// slots written empty. With A, B, C, D stored, remembering C gives C, A, B, D; remembering E gives
// E, A, B, C and drops D.
void ShellContext::RememberSource(const QString& source) {
  QStringList sources = UsedSources();
  sources.removeAll(source);
  sources.prepend(source);
  std::vector<std::pair<const char*, QString>> values = {{settings_key::kLastFile, source}};
  for (size_t i = 0; i < settings_key::kUsedSources.size(); ++i) {
    const auto at = static_cast<qsizetype>(i);
    values.emplace_back(settings_key::kUsedSources[i], at < sources.size() ? sources[at] : QString());
  }
  Saved(settingsFile_.Write(values));
}

}  // namespace pavlon
