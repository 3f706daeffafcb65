#pragma once

#include "base/program_folder.h"

#include <QString>

#include <array>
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
  // A key of another section, as stored; empty when the file, section or key is missing.
  [[nodiscard]] QString ReadInSection(const char* section, const char* key) const;
  // Writes the keys in the order given; returns an error text naming the file, empty on success.
  // A file whose other content the rewrite could not keep whole (a NUL byte, a
  // line that is no setting, a key given twice) is left byte for byte as it
  // was, and the error says why.
  [[nodiscard]] QString Write(const std::vector<std::pair<const char*, QString>>& values) const;

 private:
  ProgramFolder folder_;
};

}  // namespace pavlon
