#pragma once
// Bundle: the application's resource folder, its Info dictionary and its
// localized strings tables (<resources>/<lang>.lproj/<table>.strings, with
// en.lproj as the fallback).
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Foundation/StringsTable.h"
#include "Platform/Foundation/Value.h"

namespace vl {

class Bundle {
 public:
  // The main bundle: $VELLORA_RESOURCES when set, else
  // <folder of the executable>/../share/vellora3.
  static Bundle& mainBundle();
  // Tests only: makes the bundle the main bundle (nullptr: the one made from
  // the environment on next use) and answers the one it replaces, which the
  // caller keeps alive.
  static Bundle* exchangeMainBundleForTesting(Bundle* bundle);
  explicit Bundle(std::string resourcePath);
  Bundle(const Bundle&) = delete;
  Bundle& operator=(const Bundle&) = delete;

  const std::string& resourcePath() const { return resourcePath_; }

  // The path of <name>.<type> in the subdirectory (type "" takes the name as
  // it is), looked for in the folder itself, then in the localized folders;
  // "" when absent, or when a name or subdirectory would leave the bundle.
  std::string pathForResource(const std::string& name, const std::string& type,
                              const std::string& subdirectory = {}) const;
  // Every file with that extension ("" for all files) in the subdirectory and
  // its localized twins, sorted by file name.
  std::vector<std::string> pathsForResourcesOfType(const std::string& type, const std::string& subdirectory = {}) const;

  // Info.plist of the resource folder (XML); empty (logged) when missing or unreadable.
  const Dictionary& infoDictionary() const;
  Value objectForInfoDictionaryKey(const std::string& key) const;
  std::string bundleIdentifier() const;

  // The localized text for the key from the table ("" means "Localizable");
  // the value (or the key when the value is empty) when the key is missing.
  std::string localizedString(const std::string& key, const std::string& value = {},
                              const std::string& table = {}) const;

  // Localization folders searched, most preferred first, always ending with "en"
  // (from the system locale's UI languages; tests may set them).
  std::vector<std::string> localizations() const;
  void setPreferredLocalizations(std::vector<std::string> languages);

 private:
  const StringsTable* table(const std::string& lproj, const std::string& name) const;
  std::vector<std::string> searchFolders(const std::string& subdirectory) const;

  std::string resourcePath_;
  mutable std::mutex mutex_;
  mutable std::optional<Dictionary> info_;
  mutable std::map<std::string, std::optional<StringsTable>> tables_;  // "<lproj>/<table>"
  std::vector<std::string> preferred_;
};

}  // namespace vl
