/*
 * Finds resource files, Info.plist values and localized strings below one resource folder. File
 * lookups walk an ordered list of folders, and the first folder holding a name wins. Strings take
 * another way: table() loads a language's table once and remembers a missing one too. One mutex
 * guards the preferred languages, the Info dictionary and the tables; it is not recursive, so a
 * method holding it must not call another that locks. The main bundle sits apart in an atomic
 * pointer, made on first use.
 */
#include "Platform/Foundation/Bundle.h"

#include <QCoreApplication>
#include <QFile>
#include <QLocale>
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "Platform/Foundation/ConfinedPath.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/PropertyList.h"

namespace fs = std::filesystem;

namespace vl {
namespace {

// Qt knows the folder only once a QCoreApplication exists, so before that the link in /proc is
// read; if that fails, the current directory stands in.
std::string executableFolder() {
  if (QCoreApplication::instance()) return QCoreApplication::applicationDirPath().toStdString();
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string(".") : exe.parent_path().string();
}

// A relative path made of plain components, or nothing (the folder itself).
bool staysInside(const std::string& relative) {
  return relative.empty() || ConfinedPath::isPlainRelativePath(relative);
}

bool isFile(const std::string& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

}  // namespace

namespace {

// An empty variable counts as unset. Without it, an executable in /usr/bin gives
// /usr/share/vellora3. Nothing here deletes the bundle, because mainBundle() hands out references
// to it.
Bundle* bundleFromEnvironment() {
  const char* env = std::getenv("VELLORA_RESOURCES");
  std::string path;
  if (env && *env) {
    path = env;
  } else {
    std::error_code ec;
    // The folder need not exist: weakly_canonical resolves links in the part that does and tidies
    // the rest. On an error the ".." is removed from the text alone.
    fs::path p = fs::weakly_canonical(fs::path(executableFolder()) / ".." / "share" / "vellora3", ec);
    path = ec ? (fs::path(executableFolder()) / ".." / "share" / "vellora3").lexically_normal().string()
              : p.string();
  }
  return new Bundle(path);
}

std::atomic<Bundle*> theMainBundle{nullptr};

}  // namespace

Bundle& Bundle::mainBundle() {
  Bundle* bundle = theMainBundle.load();
  if (bundle) return *bundle;
  static std::mutex making;
  std::lock_guard<std::mutex> lock(making);
  // Checked again under the lock: another thread may have made the bundle between the first load
  // and the lock, and a second one would replace it while references are in use.
  if (!theMainBundle.load()) theMainBundle.store(bundleFromEnvironment());
  return *theMainBundle.load();
}

Bundle* Bundle::exchangeMainBundleForTesting(Bundle* bundle) { return theMainBundle.exchange(bundle); }

// Paths are joined with "/", so trailing slashes go: "/opt/res//" becomes "/opt/res". The size
// test keeps a lone "/" from becoming empty.
Bundle::Bundle(std::string resourcePath) : resourcePath_(std::move(resourcePath)) {
  while (resourcePath_.size() > 1 && resourcePath_.back() == '/') resourcePath_.pop_back();
}

// {"pt-BR", "fr"} gives pt_BR, pt, fr, en. A language already in the list keeps its first place,
// so {"en", "fr"} gives en, fr.
std::vector<std::string> Bundle::localizations() const {
  std::vector<std::string> out;
  auto add = [&](std::string lang) {
    std::replace(lang.begin(), lang.end(), '-', '_');
    if (!lang.empty() && std::find(out.begin(), out.end(), lang) == out.end()) out.push_back(lang);
  };
  std::vector<std::string> wanted;
  {
    // Only the copy is made under the lock; the locale query and the loop run without it.
    std::lock_guard<std::mutex> lock(mutex_);
    wanted = preferred_;
  }
  if (wanted.empty())
    for (const QString& l : QLocale::system().uiLanguages()) wanted.push_back(l.toStdString());
  for (const auto& lang : wanted) {
    add(lang);
    // Cuts at the first separator, so "zh-Hans-CN" adds zh_Hans_CN and then zh, but not zh_Hans.
    auto cut = lang.find_first_of("-_");
    if (cut != std::string::npos) add(lang.substr(0, cut));
  }
  add("en");
  return out;
}

// The loaded tables can stay, since they are kept by folder and table name and not by preference.
void Bundle::setPreferredLocalizations(std::vector<std::string> languages) {
  std::lock_guard<std::mutex> lock(mutex_);
  preferred_ = std::move(languages);
}

// With the folder /r, the subdirectory "icons" and the language fr this gives /r/icons,
// /r/fr.lproj/icons, /r/en.lproj/icons and /r/Base.lproj/icons. Whether they exist is left to the
// callers.
std::vector<std::string> Bundle::searchFolders(const std::string& subdirectory) const {
  std::vector<std::string> folders;
  auto join = [&](const std::string& base) { return subdirectory.empty() ? base : base + "/" + subdirectory; };
  folders.push_back(join(resourcePath_));
  for (const auto& lang : localizations()) folders.push_back(join(resourcePath_ + "/" + lang + ".lproj"));
  folders.push_back(join(resourcePath_ + "/Base.lproj"));
  return folders;
}

std::string Bundle::pathForResource(const std::string& name, const std::string& type,
                                    const std::string& subdirectory) const {
  if (name.empty() && type.empty()) return {};
  // The name may hold slashes ("icons/ok"), but the type is glued to the last component and may
  // not start a new one.
  if (!staysInside(name) || !staysInside(subdirectory) || type.find('/') != std::string::npos) {
    VLLog("Bundle: refused the resource name \"%s\" in \"%s\"", name.c_str(), subdirectory.c_str());
    return {};
  }
  std::string file = name;
  if (!type.empty()) file += (type.front() == '.' ? "" : ".") + type;
  for (const auto& folder : searchFolders(subdirectory)) {
    std::string path = folder + "/" + file;
    if (isFile(path)) return path;
  }
  return {};
}

std::vector<std::string> Bundle::pathsForResourcesOfType(const std::string& type,
                                                         const std::string& subdirectory) const {
  if (!staysInside(subdirectory)) {
    VLLog("Bundle: refused the resource folder \"%s\"", subdirectory.c_str());
    return {};
  }
  std::string ext = type.empty() ? std::string() : (type.front() == '.' ? type : "." + type);
  // The map also sorts the result by file name.
  std::map<std::string, std::string> byName;  // the first folder that has a name wins
  for (const auto& folder : searchFolders(subdirectory)) {
    std::error_code ec;
    // A folder that cannot be opened, such as a language without this subdirectory, sets ec and is
    // passed over. Subfolders are not entered.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      if (!it->is_regular_file(ec)) continue;
      std::string fileName = it->path().filename().string();
      // The name must be longer than the extension, so a file called just ".png" does not match
      // ".png". Case counts.
      if (!ext.empty() && (fileName.size() <= ext.size() ||
                           fileName.compare(fileName.size() - ext.size(), ext.size(), ext) != 0))
        continue;
      byName.emplace(fileName, it->path().string());
    }
  }
  std::vector<std::string> out;
  for (auto& [n, p] : byName) out.push_back(std::move(p));
  return out;
}

// The reference outlives the lock. That holds because info_ is filled once and not assigned again
// afterwards.
const Dictionary& Bundle::infoDictionary() const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!info_) {
    std::string path = resourcePath_ + "/Info.plist";
    // Set before reading, so a missing or unreadable file leaves an empty dictionary that is
    // neither read nor logged again.
    info_ = Dictionary();
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) {
      VLLog("Bundle: no Info.plist at %s", path.c_str());
    } else {
      QByteArray bytes = file.readAll();
      Data data(bytes.begin(), bytes.end());
      std::string error;
      Value v = PropertyList::read(data, nullptr, &error);
      if (v.isDictionary())
        info_ = v.dictionaryValue();
      else
        VLLog("Bundle: unreadable Info.plist at %s: %s", path.c_str(),
              error.empty() ? "the root is not a dictionary" : error.c_str());
    }
  }
  return *info_;
}

Value Bundle::objectForInfoDictionaryKey(const std::string& key) const {
  const Dictionary& info = infoDictionary();
  auto it = info.find(key);
  return it == info.end() ? Value() : it->second;
}

std::string Bundle::bundleIdentifier() const { return objectForInfoDictionaryKey("CFBundleIdentifier").stringValue(); }

// The pointer stays valid after the lock is dropped: map nodes do not move and nothing erases
// them. An absent file is stored as an empty optional, so a table added later goes unnoticed.
const StringsTable* Bundle::table(const std::string& lproj, const std::string& name) const {
  std::string key = lproj + "/" + name;
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = tables_.find(key);
  if (it == tables_.end()) {
    std::string path = resourcePath_ + "/" + lproj + ".lproj/" + name + ".strings";
    std::optional<StringsTable> loaded;
    if (isFile(path)) loaded = StringsTable::readFromFile(path);  // a broken table is logged once
    it = tables_.emplace(key, std::move(loaded)).first;
  }
  return it->second ? &*it->second : nullptr;
}

// The fallback works key by key: a key absent from the fr table is still looked up in en. Unlike
// files, tables are not looked for in Base.lproj or in the folder itself.
std::string Bundle::localizedString(const std::string& key, const std::string& value,
                                    const std::string& tableName) const {
  std::string name = tableName.empty() ? std::string("Localizable") : tableName;
  if (!key.empty() && ConfinedPath::isPlainName(name)) {
    for (const auto& lang : localizations()) {
      if (const StringsTable* t = table(lang, name)) {
        auto found = t->entries().find(key);
        if (found != t->entries().end()) return found->second;
      }
    }
  }
  return value.empty() ? key : value;
}

}  // namespace vl
