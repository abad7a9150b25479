/*
 * Turns titles typed for presets into files of a folder and keeps the two in step when a preset is
 * renamed. A title first becomes a plain file name, which is then made unique against the folder's
 * entries and the caller's reserved names. Renaming resolves the old and the new name inside the
 * folder, writes a copy of the property list with its new display name and deletes the old file
 * last. No state is kept between calls.
 */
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

std::optional<std::string> fileNameForTitle(const std::string& title) {
  return vl::ConfinedPath::plainNameForTitle(title, kMaxFileNameBytes);
}

std::vector<std::string> entryNames(const std::string& folder) {
  std::vector<std::string> names;
  const QDir dir(QString::fromStdString(folder));
  if (!dir.exists()) return names;
  for (const QString& entry : dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
    if (entry != QLatin1String(".DS_Store")) names.push_back(entry.toStdString());
  return names;
}

std::string uniqueFileName(const std::string& name, const std::string& folder, const std::vector<std::string>& reserved) {
  std::vector<std::string> taken = entryNames(folder);
  taken.insert(taken.end(), reserved.begin(), reserved.end());
  return VelloraStringAdditions::generateUniqueNameWithExistsNames(name, taken);
}

unsigned long toggledRepresentationMode(unsigned long stored) {
  if (stored == 0) return 1;
  if (stored == 1) return 0;
  return stored;
}

unsigned long columnsForRepresentationMode(unsigned long mode) { return mode == 0 ? 2 : 1; }

std::optional<std::string> presetTitle(const std::string& path) {
  const vl::Value preset = vl::PropertyList::readFile(path);
  // The conditional yields a temporary value, whose life the reference extends to the end of the
  // function.
  const vl::Value& unit = preset.isDictionary() ? preset[key_materialUnit3D] : vl::Value();
  if (!unit.isDictionary()) return std::nullopt;
  const vl::Value& display = unit[key_materialDisplayName];
  if (display.isString() && !display.stringValue().empty()) return display.stringValue();
  return VelloraStringAdditions::deletingPathExtension(VelloraStringAdditions::lastPathComponent(path));
}

std::optional<Renamed> renamePresetFile(const std::string& folder, const std::string& fileName,
                                        const std::string& title, const std::vector<std::string>& reserved) {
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

  // The folder's own entries include the old file, so a title that leads back to the current name
  // must skip the search; it would count that file as taken and move the preset to a numbered
  // name.
  const std::string newName = *wanted == fileName ? fileName : uniqueFileName(*wanted, folder, reserved);
  const std::optional<std::string> newPath = vl::ConfinedPath::resolve(folder, newName, "material preset");
  if (!newPath) return std::nullopt;
  // Unit and file are copied whole and one key is replaced, so the other keys of the preset
  // survive the renaming.
  vl::Dictionary unit = preset[key_materialUnit3D].dictionaryValue();
  unit[key_materialDisplayName] = vl::Value(title);
  vl::Dictionary renamed = preset.dictionaryValue();
  renamed[key_materialUnit3D] = vl::Value(std::move(unit));
  if (!vl::PropertyList::writeFile(vl::Value(std::move(renamed)), *newPath, vl::PropertyList::Format::XML, &error)) {
    VLLog("Failed to save template \"%s\": %s", newPath->c_str(), error.c_str());
    return std::nullopt;
  }
  // With an unchanged name the file just written is the old path, and removing it would delete the
  // preset. A failed removal still counts as renamed, because the new file is complete.
  if (newName != fileName && !QFile::remove(QString::fromStdString(*oldPath)))
    VLLog("Failed to remove material template at path '%s': the file stays beside its renamed copy", oldPath->c_str());
  return Renamed{newName, true};
}

}  // namespace VL3MaterialTemplateFiles
