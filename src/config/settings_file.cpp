/*
 * Keeps the program's settings as keys of one `Defaults` section in the INI file that Path()
 * names. Read loads the file anew on every call and falls back to a built-in default when the key
 * is absent or the file cannot be read. Write loads the current contents, sets the given keys on
 * top and replaces the whole file at once, returning an error text, or an empty string on success.
 */
#include "config/settings_file.h"

#include <QFile>
#include <QSaveFile>

// Values are UTF-8 passed through as bytes; no wide-character conversion is needed.
#define SI_NO_CONVERSION
#include <SimpleIni.h>

#include <cstring>
#include <string>

namespace pavlon {
namespace {

constexpr const char* kSection = "Defaults";

// Loads the file if it exists; a missing file is an empty one.
bool LoadIni(CSimpleIniA& ini, const QString& path) {
  // With multiple keys off, a key that appears twice keeps one value, and SetValue replaces a
  // value instead of adding a second one.
  ini.SetMultiKey(false);
  QFile file(path);
  // A missing file counts as a success, so Read uses the defaults and Write starts from an empty
  // section.
  if (!file.exists()) return true;
  if (!file.open(QIODevice::ReadOnly)) return false;
  const QByteArray bytes = file.readAll();
  return ini.LoadData(bytes.constData(), static_cast<size_t>(bytes.size())) >= 0;
}

}  // namespace

QString DefaultSetting(const char* key) {
  if (std::strcmp(key, settings_key::kIP) == 0) return QString::fromLatin1(kDefaultWebServerAddress);
  if (std::strcmp(key, settings_key::kTaxInfo) == 0) return QString::fromLatin1(kDefaultTaxInfo);
  return {};
}

QString SettingsFile::Read(const char* key) const {
  CSimpleIniA ini;
  // A stored value wins even when it is empty; a file that cannot be read counts as holding no
  // values.
  const char* stored = LoadIni(ini, Path()) ? ini.GetValue(kSection, key, nullptr) : nullptr;
  return stored ? QString::fromUtf8(stored) : DefaultSetting(key);
}

QString SettingsFile::Write(const std::vector<std::pair<const char*, QString>>& values) const {
  const QString path = Path();
  if (!folder_.EnsurePavlonDir()) return QStringLiteral("Cannot create the folder %1").arg(folder_.PavlonDir());
  CSimpleIniA ini;
  // Keys that are not in `values` keep their stored values; an unreadable file stops the write
  // rather than losing them.
  if (!LoadIni(ini, path)) return QStringLiteral("Cannot read the settings file %1").arg(path);
  for (const auto& [key, value] : values) {
    if (ini.SetValue(kSection, key, value.trimmed().toUtf8().constData()) < 0)
      return QStringLiteral("Cannot set %1 in the settings file %2").arg(QString::fromLatin1(key), path);
  }
  std::string text;
  if (ini.Save(text) < 0) return QStringLiteral("Cannot format the settings file %1").arg(path);

  // QSaveFile replaces the old file only on commit, so any failure leaves the previous settings
  // whole; the file is readable by its owner only, since it holds passwords.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) ||
      !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
      file.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size()) ||
      !file.commit()) {
    return QStringLiteral("Cannot write the settings file %1: %2").arg(path, file.errorString());
  }
  return {};
}

}  // namespace pavlon
