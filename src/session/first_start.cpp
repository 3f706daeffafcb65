#include "session/first_start.h"

#include "session/settings_file.h"

#include <QFileInfo>

namespace pavlon {

Done PrepareProgramFolder(const ProgramFolder& folder) {
  if (!folder.IsPerUser() || QFileInfo::exists(folder.SettingsFile())) return {};
  OfficeSettings defaults = SettingsFile(folder).ReadAll();
  // The open-file dialog starts in the data folder, where the payment file is expected.
  defaults.lookInFolder = folder.PavlonDir();
  std::vector<std::pair<const char*, QString>> values;
  for (const SettingRow& row : kSettingRows)
    if (row.writtenAtFirstStart) values.emplace_back(row.key, defaults.*row.field);
  return SettingsFile(folder).Write(values);
}

}  // namespace pavlon
