#include "session/first_start.h"

#include "session/settings_file.h"

#include <QFileInfo>

namespace pavlon {

Done PrepareProgramFolder(const ProgramFolder& folder) {
  if (!folder.IsPerUser() || QFileInfo::exists(folder.SettingsFile())) return {};
  std::vector<std::pair<const char*, QString>> values;
  for (const SettingRow& row : kSettingRows) {
    if (!row.writtenAtFirstStart) continue;
    // The open-file dialog starts in the data folder, where the payment file is expected.
    const bool lookIn = row.field == &OfficeSettings::lookInFolder;
    values.emplace_back(row.key, lookIn ? folder.PavlonDir() : QString::fromLatin1(row.defaultValue));
  }
  return SettingsFile(folder).Write(values);
}

}  // namespace pavlon
