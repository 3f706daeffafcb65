#include "session/first_start.h"

#include "session/settings_file.h"

#include <QFileInfo>

namespace pavlon {

QString PrepareProgramFolder(const ProgramFolder& folder) {
  if (!folder.IsPerUser() || QFileInfo::exists(folder.SettingsFile())) return {};
  using namespace settings_key;
  std::vector<std::pair<const char*, QString>> defaults;
  for (const char* key : {kLastFile, kLookInFolder, kIP, kTaxInfo, kUserName, kPassWord, kDownLdName, kDownLdWord}) {
    // The open-file dialog starts in the data folder, where the payment file is expected.
    defaults.emplace_back(key, key == kLookInFolder ? folder.PavlonDir() : DefaultSetting(key));
  }
  return SettingsFile(folder).Write(defaults);
}

}  // namespace pavlon
