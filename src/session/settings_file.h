#pragma once

#include "base/program_folder.h"
#include "base/result.h"

#include <QString>

#include <array>
#include <initializer_list>
#include <utility>
#include <vector>

namespace pavlon {

// The keys of the settings file's `Defaults` section.
namespace settings_key {
inline constexpr const char* kLastFile = "LastFile";
inline constexpr const char* kLookInFolder = "LookInFolder";
inline constexpr const char* kIP = "IP";
inline constexpr const char* kTaxInfo = "TaxInfo";
inline constexpr const char* kUserName = "UserName";
inline constexpr const char* kPassWord = "PassWord";
inline constexpr const char* kDownLdName = "DownLdName";
inline constexpr const char* kDownLdWord = "DownLdWord";
inline constexpr const char* kSecure = "Secure";    // ftps, sftp or off
inline constexpr const char* kCAFile = "CAFile";    // PEM certificates trusted besides the system's
inline constexpr const char* kHostKey = "HostKey";  // the SFTP server's host key fingerprint
// The data sources used before, the latest first, offered again by the data-source prompt.
inline constexpr std::array<const char*, 4> kUsedSources = {"UsedSource1", "UsedSource2", "UsedSource3", "UsedSource4"};
}  // namespace settings_key

// The office's own name, printed at the head of a payoff quote: [Office] Name=.
inline constexpr const char* kOfficeSection = "Office";
inline constexpr const char* kOfficeNameKey = "Name";

// The office's web host. A documentation address, so that an unconfigured
// installation can never send the extract anywhere real.
inline constexpr const char* kDefaultWebServerAddress = "192.0.2.10";
inline constexpr const char* kDefaultTaxInfo = "TaxInfoVellmark.mdb";
// A missing Secure key means explicit TLS: the password never crosses the network in clear by default.
inline constexpr const char* kDefaultSecure = "ftps";
// The most a user may type into a settings field of the set-up and transfer
// windows. Values the program writes itself (the connection string in
// LastFile holds the whole program folder path) have no limit.
inline constexpr int kMaxTypedSettingLength = 99;

// The settings of the `Defaults` section as one value, for the windows and the CLI to
// take and give. Texts as stored; a write trims them.
struct OfficeSettings {
  QString dataSource;        // LastFile: the DSN or connection string in use; empty for the extract file
  QString lookInFolder;      // LookInFolder: where the open-file dialog starts
  QString webServer;         // IP: the web server's address, possibly ending in ":port"
  QString extractName;       // TaxInfo: the extract file's name, here and on the server
  QString uploadUser;        // UserName
  QString uploadPassword;    // PassWord
  QString downloadUser;      // DownLdName: the account the new year's extract is fetched with
  QString downloadPassword;  // DownLdWord
  QString secure;            // Secure: ftps, sftp or off
  QString caFile;            // CAFile
  QString hostKey;           // HostKey

  friend bool operator==(const OfficeSettings&, const OfficeSettings&) = default;
};

// Every setting: its key in the file, its field, what it reads as when the file or the
// key is missing, and whether the first start writes it into a new settings file (in this
// order) for a clerk to find and fill in; the secure-transfer keys stay out of sight there.
struct SettingRow {
  const char* key;
  QString OfficeSettings::*field;
  const char* defaultValue;
  bool writtenAtFirstStart;
};
inline const std::array<SettingRow, 11> kSettingRows = {{
    {settings_key::kLastFile, &OfficeSettings::dataSource, "", true},
    {settings_key::kLookInFolder, &OfficeSettings::lookInFolder, "", true},
    {settings_key::kIP, &OfficeSettings::webServer, kDefaultWebServerAddress, true},
    {settings_key::kTaxInfo, &OfficeSettings::extractName, kDefaultTaxInfo, true},
    {settings_key::kUserName, &OfficeSettings::uploadUser, "", true},
    {settings_key::kPassWord, &OfficeSettings::uploadPassword, "", true},
    {settings_key::kDownLdName, &OfficeSettings::downloadUser, "", true},
    {settings_key::kDownLdWord, &OfficeSettings::downloadPassword, "", true},
    {settings_key::kSecure, &OfficeSettings::secure, kDefaultSecure, false},
    {settings_key::kCAFile, &OfficeSettings::caFile, "", false},
    {settings_key::kHostKey, &OfficeSettings::hostKey, "", false},
}};

// The value a key reads as when the file or the key is missing.
[[nodiscard]] QString DefaultSetting(const char* key);

// Pavlon/SQL.Ini under the program folder, section `Defaults`. Reads give the
// value whole, as stored; writes trim the value, keep every other section, key
// and comment, and replace the file atomically with owner-only permissions (it
// holds the FTP passwords).
class SettingsFile {
 public:
  explicit SettingsFile(ProgramFolder folder) : folder_(std::move(folder)) {}

  [[nodiscard]] QString Path() const { return folder_.SettingsFile(); }
  [[nodiscard]] const ProgramFolder& Folder() const { return folder_; }

  [[nodiscard]] QString Read(const char* key) const;
  // Every setting of kSettingRows, read in one go.
  [[nodiscard]] OfficeSettings ReadAll() const;
  // The settings' `fields`, trimmed, in the order given.
  [[nodiscard]] Done WriteFields(const OfficeSettings& settings,
                                 std::initializer_list<QString OfficeSettings::*> fields) const;
  // A key of another section, as stored; empty when the file, section or key is missing.
  [[nodiscard]] QString ReadInSection(const char* section, const char* key) const;
  // Writes the keys in the order given; a failure names the file. A file whose
  // other content the rewrite could not keep whole (a NUL byte, a line that is no
  // setting, a key given twice) is left byte for byte as it was, and the failure says why.
  [[nodiscard]] Done Write(const std::vector<std::pair<const char*, QString>>& values) const;

 private:
  ProgramFolder folder_;
};

}  // namespace pavlon
