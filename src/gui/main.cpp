// pavlon: the tax collector's desktop program.
#include "base/version.h"
#include "gui/app.h"
#include "gui/qt_platform.h"
#include "session/first_start.h"

#include <QApplication>
#include <QCommandLineParser>

#include <cstdio>
#include <optional>

namespace {

// Exit status: 0 done, 2 a command line that cannot be right (nothing was run).
enum ExitStatus { kSuccess = 0, kUsageError = 2 };

// pavlon's own options. Qt's options (-platform, -style, ...) are written with
// one dash and are taken off the command line by QApplication.
class CommandLine {
 public:
  CommandLine() {
    parser_.setApplicationDescription(QStringLiteral("Pavlon, the tax collector's desktop program."));
    parser_.addOption({{QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Displays this help.")});
    parser_.addOption({{QStringLiteral("v"), QStringLiteral("version")}, QStringLiteral("Displays the version.")});
    parser_.addOption({QStringLiteral("home"),
                       QStringLiteral("The program folder; its Pavlon folder holds the settings, the extract and "
                                      "the journal (default: the folder of pavlon when it holds a Pavlon folder, "
                                      "else ~/.local/share/Pavlon)."),
                       QStringLiteral("DIR")});
  }

  // Answers --help, --version and a mistyped command line from the raw
  // arguments, before any window system is opened, so that they work on a
  // terminal without a display. nullopt when the windows are to start, or
  // when Qt's own options must be taken off first.
  std::optional<int> AnswerBeforeWindows(int argc, char** argv) {
    QStringList raw;
    bool hasQtOption = false;
    for (int i = 0; i < argc; ++i) {
      raw << QString::fromLocal8Bit(argv[i]);
      hasQtOption |= i > 0 && IsQtOption(raw.last());
    }
    if (!parser_.parse(raw)) return hasQtOption ? std::nullopt : std::optional(UsageError());
    return AnswerTextRequests();
  }

  // Parses what QApplication left; nullopt when the windows are to start.
  std::optional<int> Parse(const QStringList& arguments) {
    if (!parser_.parse(arguments)) return UsageError();
    return AnswerTextRequests();
  }

  [[nodiscard]] std::optional<QString> Home() const {
    if (!parser_.isSet(QStringLiteral("home"))) return std::nullopt;
    return parser_.value(QStringLiteral("home"));
  }

 private:
  // One dash and a letter: -platform, -style, -reverse; but not our own -h or -v.
  static bool IsQtOption(const QString& argument) {
    return argument.size() > 2 && argument[0] == QLatin1Char('-') && argument[1].isLetter();
  }

  [[nodiscard]] std::optional<int> AnswerTextRequests() const {
    if (parser_.isSet(QStringLiteral("help"))) {
      std::printf("%s", HelpText().toLocal8Bit().constData());
      return kSuccess;
    }
    if (parser_.isSet(QStringLiteral("version"))) {
      std::printf("pavlon %s\n", pavlon::VersionText());
      return kSuccess;
    }
    if (!parser_.positionalArguments().isEmpty()) {
      std::fprintf(stderr, "pavlon: unexpected argument \"%s\"\n%s",
                   parser_.positionalArguments().constFirst().toLocal8Bit().constData(),
                   HelpText().toLocal8Bit().constData());
      return kUsageError;
    }
    return std::nullopt;
  }

  [[nodiscard]] int UsageError() const {
    std::fprintf(stderr, "pavlon: %s\n%s", parser_.errorText().toLocal8Bit().constData(),
                 HelpText().toLocal8Bit().constData());
    return kUsageError;
  }

  [[nodiscard]] QString HelpText() const {
    // Qt names the program by its path, or not at all before the application exists.
    QString text = parser_.helpText();
    return QStringLiteral("Usage: pavlon [options]") + text.mid(text.indexOf(QLatin1Char('\n')));
  }

  QCommandLineParser parser_;
};

}  // namespace

int main(int argc, char** argv) {
  CommandLine commandLine;
  if (const auto status = commandLine.AnswerBeforeWindows(argc, argv)) return *status;
  QApplication application(argc, argv);
  // Names the per-user data folder ~/.local/share/Pavlon, the one pavlon-cli uses too,
  // and ties the windows to the desktop entry of that name (its icon, its menu entry).
  QApplication::setApplicationName(QStringLiteral("Pavlon"));
  QGuiApplication::setDesktopFileName(QStringLiteral("org.example.Pavlon"));
  if (const auto status = commandLine.Parse(QApplication::arguments())) return *status;

  pavlon::QtPlatform platform;
  const pavlon::ProgramFolder folder = pavlon::ProgramFolder::ForRun(commandLine.Home());
  // The shell still opens: Set Up shows the folder's trouble again when it saves.
  if (const pavlon::Done prepared = pavlon::PrepareProgramFolder(folder); !prepared)
    platform.ShowMessage(QStringLiteral("Pavlon"), prepared.Error().message, pavlon::MessageIcon::Exclamation);
  pavlon::App app(folder, platform);
  return app.Start();
}
