// The settings file holding the input: every key reads, and a write either
// is refused and leaves the file byte for byte as it was, or stores its values
// and keeps every other line and every other key as it read before. The
// program's own result can always be written again.
#include "fuzz_support.h"
#include "session/settings_file.h"

#include <QFile>

#include <array>
#include <cstdint>
#include <set>

using namespace pavlon;

namespace {

constexpr std::array kKeys = {settings_key::kLastFile,   settings_key::kLookInFolder, settings_key::kIP,
                              settings_key::kTaxInfo,    settings_key::kUserName,     settings_key::kPassWord,
                              settings_key::kDownLdName, settings_key::kDownLdWord};

QByteArray FileBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The lines a rewrite must keep, each with its blanks squeezed out (the INI
// library writes "key = value"): all but blank lines, section headers (a
// section given twice comes back as one) and the lines of the keys written.
std::multiset<QByteArray> KeptLines(QByteArray text) {
  if (text.startsWith("\xEF\xBB\xBF")) text.remove(0, 3);
  text.replace('\r', '\n');
  std::multiset<QByteArray> kept;
  for (QByteArray line : text.split('\n')) {
    line.replace(' ', "").replace('\t', "");
    const QByteArray key = line.left(line.indexOf('=')).toLower();
    if (line.isEmpty() || line.startsWith('[') || key == "ip" || key == "password") continue;
    kept.insert(line);
  }
  return kept;
}

std::array<QString, kKeys.size()> ReadAllKeys(const SettingsFile& settings) {
  std::array<QString, kKeys.size()> values;
  for (size_t i = 0; i < kKeys.size(); ++i) values[i] = settings.Read(kKeys[i]);
  return values;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const ProgramFolder folder(QString::fromStdString(fuzz::ScratchFolder().string()));
  const SettingsFile settings(folder);
  if (!folder.EnsurePavlonDir()) return 0;
  const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  {
    QFile file(settings.Path());
    fuzz::Require(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(input) == input.size(),
                  "the input is stored as the settings file");
  }
  const auto before = ReadAllKeys(settings);

  const std::vector<std::pair<const char*, QString>> values = {{settings_key::kIP, QStringLiteral("10.1.2.3")},
                                                               {settings_key::kPassWord, QStringLiteral(" p=w;#[x] ")}};
  if (!settings.Write(values).Error().message.isEmpty()) {
    fuzz::Require(FileBytes(settings.Path()) == input, "a refused write leaves the file as it was");
    return 0;
  }
  fuzz::Require(KeptLines(FileBytes(settings.Path())) == KeptLines(input), "a write keeps every other line");
  const auto after = ReadAllKeys(settings);
  for (size_t i = 0; i < kKeys.size(); ++i) {
    if (kKeys[i] == settings_key::kIP) {
      fuzz::Require(after[i] == QStringLiteral("10.1.2.3"), "a written value reads back");
    } else if (kKeys[i] == settings_key::kPassWord) {
      fuzz::Require(after[i] == QStringLiteral("p=w;#[x]"), "a written value reads back trimmed");
    } else {
      fuzz::Require(after[i] == before[i], "a key not written reads as before");
    }
  }
  fuzz::Require(settings.Write({{settings_key::kUserName, QStringLiteral("clerk")}}).Error().message.isEmpty(),
                "a file the program wrote can be written again");
  return 0;
}
