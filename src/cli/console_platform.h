#pragma once

#include "core/platform_services.h"

namespace pavlon {

// pavlon-cli's answers: each message box's caption is one line on standard
// error; there is nobody to pick a file or a data source.
class ConsolePlatform : public PlatformServices {
 public:
  void ShowMessage(const QString& caption, const QString& text, MessageIcon icon) override;
  std::optional<QString> OpenFileName(const QString& /*title*/, const QString& /*filters*/,
                                      const QString& /*startFolder*/, const QString& /*preselected*/) override {
    return std::nullopt;
  }
  std::optional<QString> ChooseDataSource(const DataSourceChoices&) override { return std::nullopt; }
  void SetWaitPointer(bool) override {}
  void ShowStatus(const QString&) override {}
  void ShowNotice(const QString& text) override;
};

}  // namespace pavlon
