#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

#include <string>

namespace pavlon::test {

// What one run of a program printed and how it ended; exit code -1 when it did not finish.
struct CliRun {
  int exitCode = -1;
  std::string out;
  std::string err;
};

inline CliRun RunProgram(const QString& program, const QStringList& arguments, const QString& workingFolder = {}) {
  QProcess process;
  if (!workingFolder.isEmpty()) process.setWorkingDirectory(workingFolder);
  process.start(program, arguments);
  if (!process.waitForFinished(60000)) return {};
  return {process.exitCode(), process.readAllStandardOutput().toStdString(),
          process.readAllStandardError().toStdString()};
}

}  // namespace pavlon::test
