#pragma once

#include "base/platform_services.h"
#include "posting/import_observer.h"

namespace pavlon {

// pavlon-cli's answers: each message box's caption is one line on standard
// error; there is nobody to pick a file or a data source.
class TerminalProgress;

class ConsolePlatform : public PlatformServices {
 public:
  // The progress line a message must not run into; none by default.
  void SetProgress(TerminalProgress* progress) { progress_ = progress; }
  void ShowMessage(const QString& caption, const QString& text, MessageIcon icon) override;
  std::optional<QString> OpenFileName(const QString& /*title*/, const QString& /*filters*/,
                                      const QString& /*startFolder*/, const QString& /*preselected*/) override {
    return std::nullopt;
  }
  std::optional<QString> ChooseDataSource(const DataSourceChoices&) override { return std::nullopt; }
  void SetWaitPointer(bool) override {}
  void ShowStatus(const QString&) override {}
  void ShowNotice(const QString& text) override;

 private:
  void PrintLine(const QString& text);

  TerminalProgress* progress_ = nullptr;
};

// The import's two phases as one line on standard error, rewritten in place as
// the run goes on, and only when standard error is a terminal: a log file or a
// pipe gets nothing extra.
class TerminalProgress : public ImportObserver {
 public:
  TerminalProgress();
  [[nodiscard]] bool Wanted() const { return onTerminal_; }
  [[nodiscard]] bool KeepGoing(ImportPhase phase, qint64 done, qint64 total) override;
  // Takes the line away, so that what follows starts on a clean line.
  void Clear();

 private:
  bool onTerminal_;
  bool shown_ = false;
  ImportPhase phase_ = ImportPhase::kPosting;
  qint64 lastPercent_ = -1;
};

}  // namespace pavlon
