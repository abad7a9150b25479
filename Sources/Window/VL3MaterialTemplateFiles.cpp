#include "Window/VL3MaterialTemplateFiles.h"

#include <QDir>
#include <QFile>
#include <algorithm>

#include "ArchiveKeys.h"
#include "Platform/Foundation/ConfinedPath.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/PropertyList.h"
#include "VelloraStringAdditions.h"

namespace VL3MaterialTemplateFiles {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// The longest prefix of at most `bytes` bytes that ends on a character boundary.
std::string cutToBytes(const std::string& s, size_t bytes) {
  if (s.size() <= bytes) return s;
  size_t end = bytes;
  while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80) --end;
  return s.substr(0, end);
}

}  // namespace

std::optional<std::string> fileNameForTitle(const std::string& title) {
  std::string name;
  name.reserve(title.size());
  for (const char c : title) {
    const auto u = static_cast<unsigned char>(c);
    const char mapped = (c == '/' || c == '\\' || u < 0x20 || u == 0x7F) ? '-' : c;
    if (mapped == '.' && !name.empty() && name.back() == '.') continue;
    name.push_back(mapped);
  }
  const auto first = std::find_if(name.begin(), name.end(), [](char c) { return c != '.' && !isBlank(c); });
  name.erase(name.begin(), first);
  name = cutToBytes(name, kMaxFileNameBytes);
  while (!name.empty() && isBlank(name.back())) name.pop_back();
  if (name.empty() || !vl::ConfinedPath::isPlainName(name)) return std::nullopt;
  return name;
}

std::vector<std::string> entryNames(const std::string& folder) {
  std::vector<std::string> names;
  const QDir dir(QString::fromStdString(folder));
  if (!dir.exists()) return names;
  for (const QString& entry : dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
    if (entry != QLatin1String(".DS_Store")) names.push_back(entry.toStdString());
  return names;
}

std::string uniqueFileName(const std::string& name, const std::string& folder) {
  return VelloraStringAdditions::generateUniqueNameWithExistsNames(name, entryNames(folder));
}

unsigned long toggledRepresentationMode(unsigned long stored) {
  if (stored == 0) return 1;
  if (stored == 1) return 0;
  return stored;
}

unsigned long columnsForRepresentationMode(unsigned long mode) { return mode == 0 ? 2 : 1; }

std::optional<std::string> presetTitle(const std::string& path) {
  const vl::Value preset = vl::PropertyList::readFile(path);
  const vl::Value& unit = preset.isDictionary() ? preset[key_materialUnit3D] : vl::Value();
  if (!unit.isDictionary()) return std::nullopt;
  const vl::Value& display = unit[key_materialDisplayName];
  if (display.isString() && !display.stringValue().empty()) return display.stringValue();
  return VelloraStringAdditions::deletingPathExtension(VelloraStringAdditions::lastPathComponent(path));
}

std::optional<Renamed> renamePresetFile(const std::string& folder, const std::string& fileName,
                                        const std::string& title) {
  const std::optional<std::string> wanted = fileNameForTitle(title);
  if (!wanted) {
    VLLog("The title \"%s\" gives no preset file name", title.c_str());
    return std::nullopt;
  }
  const std::optional<std::string> oldPath = vl::ConfinedPath::resolve(folder, fileName, "material preset");
  if (!oldPath) return std::nullopt;
  std::string error;
  vl::Value preset = vl::PropertyList::readFile(*oldPath, nullptr, &error);
  if (!preset.isDictionary() || !preset[key_materialUnit3D].isDictionary()) {
    VLLog("The material preset %s cannot be renamed: it holds no material (%s)", oldPath->c_str(), error.c_str());
    return std::nullopt;
  }
  if (presetTitle(*oldPath) == title) return Renamed{fileName, false};

  const std::string newName = *wanted == fileName ? fileName : uniqueFileName(*wanted, folder);
  const std::optional<std::string> newPath = vl::ConfinedPath::resolve(folder, newName, "material preset");
  if (!newPath) return std::nullopt;
  vl::Dictionary unit = preset[key_materialUnit3D].dictionaryValue();
  unit[key_materialDisplayName] = vl::Value(title);
  vl::Dictionary renamed = preset.dictionaryValue();
  renamed[key_materialUnit3D] = vl::Value(std::move(unit));
  if (!vl::PropertyList::writeFile(vl::Value(std::move(renamed)), *newPath, vl::PropertyList::Format::XML, &error)) {
    VLLog("Failed to save template \"%s\": %s", newPath->c_str(), error.c_str());
    return std::nullopt;
  }
  if (newName != fileName && !QFile::remove(QString::fromStdString(*oldPath)))
    VLLog("Failed to remove material template at path '%s': the file stays beside its renamed copy", oldPath->c_str());
  return Renamed{newName, true};
}

}  // namespace VL3MaterialTemplateFiles
