#include "session/settings_file.h"

#include <QFile>
#include <QSaveFile>

// Values are UTF-8 passed through as bytes; no wide-character conversion is needed.
#define SI_NO_CONVERSION
#include <SimpleIni.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace pavlon {
namespace {

constexpr const char* kSection = "Defaults";
constexpr std::string_view kUtf8Signature = "\xEF\xBB\xBF";

// The file's bytes; empty for a missing file, nothing when it cannot be read.
std::optional<QByteArray> ReadSettingsBytes(const QString& path) {
  QFile file(path);
  if (!file.exists()) return QByteArray();
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  return file.readAll();
}

// Loads the file if it exists; a missing file is an empty one.
bool LoadIni(CSimpleIniA& ini, const QString& path) {
  ini.SetMultiKey(false);
  const std::optional<QByteArray> bytes = ReadSettingsBytes(path);
  return bytes && ini.LoadData(bytes->constData(), static_cast<size_t>(bytes->size())) >= 0;
}

// ---- What a rewrite must keep ---------------------------------------------
//
// The INI library reads up to the first NUL byte, drops lines it cannot take
// in (no "=", an empty key, text after a section's "]"), keeps one line of a
// key given twice, and forgets comments that follow the last entry. Before the
// file is replaced, its meaning-bearing lines are compared with those of the
// new text, so that nothing but the keys being written can change.

// One line of an INI text: its 1-based number and its text with the blanks at
// its ends and around "=" set aside (the library writes "key = value").
struct IniLine {
  int number;
  std::string text;
};

struct IniContent {
  std::vector<IniLine> comments;                         // in file order
  std::map<std::string, std::vector<IniLine>> sections;  // other lines by case-blind section name
};

std::string_view TrimIniSpace(std::string_view text) {
  const auto isSpace = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
  return text;
}

std::string CaseBlind(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return lower;
}

// Calls visit(line, end) for each line, `end` being the offset just past its
// line break; "\r\n", "\r" and "\n" each end a line, as for the library.
template <typename Visit>
void ForEachLine(std::string_view text, Visit visit) {
  size_t start = 0;
  while (start < text.size()) {
    const size_t lineEnd = std::min(text.find_first_of("\r\n", start), text.size());
    size_t next = lineEnd;
    if (next < text.size()) next += text.compare(next, 2, "\r\n") == 0 ? 2 : 1;
    visit(text.substr(start, lineEnd - start), next);
    start = next;
  }
}

bool IsComment(std::string_view trimmedLine) { return trimmedLine[0] == ';' || trimmedLine[0] == '#'; }

// The content of an INI text, leaving out the lines of the `Defaults` keys
// being written.
IniContent ContentOf(std::string_view text, const std::set<std::string>& writtenKeys) {
  if (text.starts_with(kUtf8Signature)) text.remove_prefix(kUtf8Signature.size());
  IniContent content;
  std::string section;
  int number = 0;
  ForEachLine(text, [&](std::string_view raw, size_t) {
    ++number;
    const std::string_view line = TrimIniSpace(raw);
    if (line.empty()) return;
    if (IsComment(line)) {
      content.comments.push_back({number, std::string(line)});
      return;
    }
    const size_t close = line.find(']');
    if (line[0] == '[' && close != std::string_view::npos) {
      section = CaseBlind(TrimIniSpace(line.substr(1, close - 1)));
      if (close + 1 == line.size()) return;
    }
    const size_t equals = line.find('=');
    const std::string_view key = TrimIniSpace(line.substr(0, equals));
    if (line[0] == '[' || equals == std::string_view::npos || key.empty()) {
      content.sections[section].push_back({number, std::string(line)});  // kept raw: the library drops it
      return;
    }
    if (section == CaseBlind(kSection) && writtenKeys.contains(CaseBlind(key))) return;
    content.sections[section].push_back(
        {number, std::string(key) + '=' + std::string(TrimIniSpace(line.substr(equals + 1)))});
  });
  return content;
}

// Empty when `after` holds the lines of `before` in the same order; else which
// line of `before` would not be kept.
QString CompareLines(const std::vector<IniLine>& before, const std::vector<IniLine>& after) {
  for (size_t i = 0; i < before.size(); ++i) {
    if (i >= after.size() || after[i].text != before[i].text)
      return QStringLiteral("its line %1 would not be kept").arg(before[i].number);
  }
  if (after.size() > before.size()) return QStringLiteral("the new text would gain a line that is not a setting");
  return {};
}

// Empty when `rewritten` keeps every line of `original` but the written keys; else why not.
QString WhatTheRewriteLoses(std::string_view original, std::string_view rewritten,
                            const std::set<std::string>& writtenKeys) {
  const IniContent before = ContentOf(original, writtenKeys);
  const IniContent after = ContentOf(rewritten, writtenKeys);
  if (QString lost = CompareLines(before.comments, after.comments); !lost.isEmpty()) return lost;
  std::set<std::string> sections;
  for (const auto& [name, lines] : before.sections) sections.insert(name);
  for (const auto& [name, lines] : after.sections) sections.insert(name);
  static const std::vector<IniLine> kNone;
  const auto linesOf = [](const IniContent& content, const std::string& name) -> const std::vector<IniLine>& {
    const auto found = content.sections.find(name);
    return found == content.sections.end() ? kNone : found->second;
  };
  for (const std::string& name : sections) {
    if (QString lost = CompareLines(linesOf(before, name), linesOf(after, name)); !lost.isEmpty()) return lost;
  }
  return {};
}

// Empty when every written value reads back from `rewritten` as it was given; else which does not.
QString WhatDoesNotReadBack(std::string_view rewritten, const std::vector<std::pair<const char*, QString>>& values) {
  CSimpleIniA check;
  check.SetMultiKey(false);
  if (check.LoadData(rewritten.data(), rewritten.size()) < 0) return QStringLiteral("the new text cannot be read");
  for (const auto& [key, value] : values) {
    const char* stored = check.GetValue(kSection, key, nullptr);
    if (!stored || QString::fromUtf8(stored) != value.trimmed())
      return QStringLiteral("the value of %1 cannot be stored as it is").arg(QString::fromLatin1(key));
  }
  return {};
}

// Where the comments and blank lines that end the file begin: the library
// keeps a comment only before an entry, so these are carried over by hand.
size_t TrailingCommentsStart(std::string_view text) {
  size_t start = text.starts_with(kUtf8Signature) ? kUtf8Signature.size() : 0;
  ForEachLine(text.substr(start), [&, offset = start](std::string_view raw, size_t end) {
    const std::string_view line = TrimIniSpace(raw);
    if (!line.empty() && !IsComment(line)) start = offset + end;
  });
  return start;
}

// The settings file's new text, or why the file cannot be rewritten.
struct Rewrite {
  std::string text;
  QString refusal;
};

Rewrite RewriteSettings(std::string_view original, const std::vector<std::pair<const char*, QString>>& values) {
  if (const size_t nul = original.find('\0'); nul != std::string_view::npos) {
    return {{},
            QStringLiteral("it holds a NUL byte (byte %1), and rewriting it would lose everything after that byte")
                .arg(nul + 1)};
  }
  const size_t trailingComments = TrailingCommentsStart(original);
  CSimpleIniA ini;
  ini.SetMultiKey(false);
  if (ini.LoadData(original.data(), trailingComments) < 0) return {{}, QStringLiteral("it cannot be read")};
  std::set<std::string> writtenKeys;
  for (const auto& [key, value] : values) {
    writtenKeys.insert(CaseBlind(key));
    if (ini.SetValue(kSection, key, value.trimmed().toUtf8().constData()) < 0)
      return {{}, QStringLiteral("%1 cannot be set").arg(QString::fromLatin1(key))};
  }
  std::string text;
  if (ini.Save(text, original.starts_with(kUtf8Signature)) < 0) return {{}, QStringLiteral("it cannot be formatted")};
  text.append(original.substr(trailingComments));
  QString refusal = WhatDoesNotReadBack(text, values);
  if (refusal.isEmpty()) refusal = WhatTheRewriteLoses(original, text, writtenKeys);
  return {refusal.isEmpty() ? std::move(text) : std::string(), refusal};
}

}  // namespace

QString DefaultSetting(const char* key) {
  for (const SettingRow& row : kSettingRows)
    if (std::strcmp(key, row.key) == 0) return QString::fromLatin1(row.defaultValue);
  return {};
}

QString SettingsFile::Read(const char* key) const {
  CSimpleIniA ini;
  const char* stored = LoadIni(ini, Path()) ? ini.GetValue(kSection, key, nullptr) : nullptr;
  return stored ? QString::fromUtf8(stored) : DefaultSetting(key);
}

OfficeSettings SettingsFile::ReadAll() const {
  CSimpleIniA ini;
  const bool loaded = LoadIni(ini, Path());
  OfficeSettings settings;
  for (const SettingRow& row : kSettingRows) {
    const char* stored = loaded ? ini.GetValue(kSection, row.key, nullptr) : nullptr;
    settings.*row.field = stored ? QString::fromUtf8(stored) : QString::fromLatin1(row.defaultValue);
  }
  return settings;
}

Done SettingsFile::WriteFields(const OfficeSettings& settings,
                               std::initializer_list<QString OfficeSettings::*> fields) const {
  std::vector<std::pair<const char*, QString>> values;
  for (QString OfficeSettings::*field : fields) {
    const auto row = std::find_if(kSettingRows.begin(), kSettingRows.end(),
                                  [field](const SettingRow& candidate) { return candidate.field == field; });
    values.emplace_back(row->key, settings.*field);
  }
  return Write(values);
}

QString SettingsFile::ReadInSection(const char* section, const char* key) const {
  CSimpleIniA ini;
  const char* stored = LoadIni(ini, Path()) ? ini.GetValue(section, key, nullptr) : nullptr;
  return stored ? QString::fromUtf8(stored) : QString();
}

Done SettingsFile::Write(const std::vector<std::pair<const char*, QString>>& values) const {
  const QString path = Path();
  if (!folder_.EnsurePavlonDir())
    return Failure{Failure::Kind::kFile, QStringLiteral("Cannot create the folder %1").arg(folder_.PavlonDir())};
  const std::optional<QByteArray> bytes = ReadSettingsBytes(path);
  if (!bytes) return Failure{Failure::Kind::kFile, QStringLiteral("Cannot read the settings file %1").arg(path)};
  const Rewrite rewrite =
      RewriteSettings(std::string_view(bytes->constData(), static_cast<size_t>(bytes->size())), values);
  if (!rewrite.refusal.isEmpty())
    return Failure{Failure::Kind::kRefused,
                   QStringLiteral("The settings file %1 is left as it is: %2.").arg(path, rewrite.refusal)};
  const std::string& text = rewrite.text;

  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
      file.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size()) || !file.commit()) {
    return Failure{Failure::Kind::kFile,
                   QStringLiteral("Cannot write the settings file %1: %2").arg(path, file.errorString())};
  }
  return {};
}

}  // namespace pavlon
