/*
 * Finds a usable path for an item, asking for access at most once per call. A request tries the
 * item itself, then the bookmark stored for its folder, then the installed prompt, whose answer is
 * stored and read back through the same checks as later requests. Links are resolved before a
 * folder becomes a defaults key, so writing and reading meet at the same entry. The prompt is
 * shared by all instances and guarded by a mutex, and the package filter for the open panel is
 * separate and keeps just a file name.
 */
#include "KWSecurityScopedBookmark.h"

#include <QFileInfo>
#include <QString>
#include <filesystem>
#include <mutex>

#include "Platform/Foundation/ConfinedPath.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/UserDefaults.h"

namespace fs = std::filesystem;

namespace {

// Guards the function object below, which callers reach by reference and so must use only while
// holding this lock.
std::mutex promptMutex;
KWSecurityScopedBookmark::AccessPrompt& accessPrompt() {
  static KWSecurityScopedBookmark::AccessPrompt prompt;
  return prompt;
}

// The absolute path with links resolved as far as the item exists.
std::string withLinksResolved(const std::string& path) {
  // A link and its target have to lead to the same defaults key. When resolving fails, the path is
  // used as given.
  std::error_code ec;
  const fs::path resolved = fs::weakly_canonical(fs::absolute(path, ec), ec);
  return ec ? path : resolved.string();
}

bool isFolder(const std::string& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

// A folder stands for itself; anything else is its parent and its name.
struct FolderAndName {
  std::string folder;
  std::string name;
};
// "/a/b.txt" becomes "/a" and "b.txt", while a folder "/a/b" stays whole with an empty name. An
// item that does not exist counts as a file, so its parent is the folder to grant.
FolderAndName splitItem(const std::string& resolved) {
  if (isFolder(resolved)) return {resolved, {}};
  const fs::path p(resolved);
  return {p.parent_path().string(), p.filename().string()};
}

}  // namespace

KWSecurityScopedBookmark::KWSecurityScopedBookmark(std::string messageText, std::string informativeText,
                                                   std::string originalURL)
    : messageText_(std::move(messageText)),
      informativeText_(std::move(informativeText)),
      originalURL_(std::move(originalURL)) {}

KWSecurityScopedBookmark& KWSecurityScopedBookmark::defaultBookmark() {
  // Made once; C++ makes the first use thread-safe.
  static KWSecurityScopedBookmark shared(
      "Your permission is required.",
      "The requested item is located outside the application container. Your permission is required to open it.", "");
  return shared;
}

std::string KWSecurityScopedBookmark::bookmarkedURL() const { return bookmarkedURL(originalURL_); }

// An empty path skips both checks and goes straight to asking. When a bookmark is stored but
// refused, the answer is the empty string and no question follows.
std::string KWSecurityScopedBookmark::bookmarkedURL(const std::string& path) const {
  if (!path.empty()) {
    const QFileInfo item(QString::fromStdString(path));
    if (item.exists() && item.isReadable()) return path;
    if (hasBookmarkFor(path)) return storedBookmarkedURL(path);
  }
  return bookmarkURL(path, messageText_, informativeText_);
}

// Writing and lookup both go through this one function; a change here would leave bookmarks
// already stored under keys that are no longer found.
std::string KWSecurityScopedBookmark::defaultsKeyForFolder(const std::string& folder) {
  return QString::fromStdString(folder).toLower().toStdString();
}

// Both conditions count: a folder "Plan.VEL3" is a package, a plain file of that name is not.
bool KWSecurityScopedBookmark::isPackage(const std::string& path) {
  const QString suffix = QFileInfo(QString::fromStdString(path)).suffix().toLower();
  return isFolder(path) && (suffix == QLatin1String("vel3") || suffix == QLatin1String("velloradocument"));
}

// Tells only that something is stored, not that it still resolves.
bool KWSecurityScopedBookmark::hasBookmarkFor(const std::string& path) {
  if (path.empty()) return false;
  const FolderAndName item = splitItem(withLinksResolved(path));
  return !vl::UserDefaults::standardUserDefaults().objectForKey(defaultsKeyForFolder(item.folder)).isNull();
}

std::string KWSecurityScopedBookmark::storedBookmarkedURL(const std::string& path) {
  if (path.empty()) return path;
  const FolderAndName item = splitItem(withLinksResolved(path));
  const std::string key = defaultsKeyForFolder(item.folder);
  const vl::Value stored = vl::UserDefaults::standardUserDefaults().objectForKey(key);
  // Nothing stored gives the path back, while a stored bookmark that fails gives an empty string,
  // so callers can tell the two apart.
  if (stored.isNull()) return path;
  const std::optional<std::string> folder = resolveBookmark(stored);
  if (!folder) {
    VLLog("KWSecurityScopedBookmark: the bookmark of %s no longer resolves", item.folder.c_str());
    return {};
  }
  // A bookmark grants its own folder only: one naming another folder than
  // its key (edited or damaged defaults) is not followed.
  const std::string real = withLinksResolved(*folder);
  if (!isFolder(real) || defaultsKeyForFolder(real) != key) {
    VLLog("KWSecurityScopedBookmark: the bookmark stored for %s names %s and is not used", item.folder.c_str(),
          folder->c_str());
    return {};
  }
  if (item.name.empty()) return real;
  // The name is looked up inside the resolved folder, and no answer there becomes the empty
  // string.
  return vl::ConfinedPath::resolve(real, item.name, "KWSecurityScopedBookmark").value_or(std::string());
}

std::string KWSecurityScopedBookmark::bookmarkURL(const std::string& path, const std::string& messageText,
                                                  const std::string& informativeText) {
  // The prompt is copied under the lock and called after its release. It may wait long for the
  // user, and a prompt that installed another one while the lock was held would deadlock.
  AccessPrompt prompt;
  {
    std::lock_guard<std::mutex> lock(promptMutex);
    prompt = accessPrompt();
  }
  if (!prompt) {
    VLLog("KWSecurityScopedBookmark: nobody can be asked for access to %s", path.c_str());
    return path;
  }
  const FolderAndName item = splitItem(withLinksResolved(path));
  // For a file directly inside a package, the folder to grant is the package itself, so the flag
  // is worked out from the folder and not from the path.
  AccessRequest request{messageText, informativeText, item.folder, item.name, isPackage(item.folder)};
  const std::optional<std::string> chosen = prompt(request);
  if (!chosen || chosen->empty()) return path;

  // The user may choose something other than what was asked for. Wanting "/a/b.txt" and choosing
  // "/a" gives "/a/b.txt"; choosing "/c" gives "/c".
  std::string granted = withLinksResolved(*chosen);
  const FolderAndName grantedItem = splitItem(granted);
  // Granting the folder of the wanted file answers that file.
  if (grantedItem.name.empty() && !item.name.empty() &&
      defaultsKeyForFolder(grantedItem.folder) == defaultsKeyForFolder(item.folder))
    granted = (fs::path(grantedItem.folder) / item.name).string();
  // The bookmark is made for the folder even when a file was chosen, so one grant also serves the
  // other files directly in that folder.
  const std::optional<vl::Data> bookmark = bookmarkForPath(grantedItem.folder);
  if (!bookmark) return *chosen;
  vl::UserDefaults::standardUserDefaults().setObjectForKey(vl::Value(*bookmark),
                                                           defaultsKeyForFolder(grantedItem.folder));
  // Reading the entry back applies the checks a later request will meet. If they refuse it, the
  // user's own choice is still returned.
  const std::string resolved = storedBookmarkedURL(granted);
  return resolved.empty() ? *chosen : resolved;
}

// An empty function removes the prompt, and later requests then return the path without asking.
void KWSecurityScopedBookmark::setAccessPrompt(AccessPrompt prompt) {
  std::lock_guard<std::mutex> lock(promptMutex);
  accessPrompt() = std::move(prompt);
}

// The bookmark is the bytes of the absolute path, with no terminator.
std::optional<vl::Data> KWSecurityScopedBookmark::bookmarkForPath(const std::string& path) {
  if (path.empty()) return std::nullopt;
  QFileInfo info(QString::fromStdString(path));
  if (!info.exists()) return std::nullopt;
  const std::string absolute = info.absoluteFilePath().toStdString();
  return vl::Data(absolute.begin(), absolute.end());
}

std::optional<std::string> KWSecurityScopedBookmark::resolveBookmark(const vl::Data& data) {
  // The size is tested before the bytes are copied into a string: 4096 bytes pass, 4097 do not.
  if (data.size() > kMaxBookmarkBytes) {
    VLLog("KWSecurityScopedBookmark: a bookmark of %zu bytes is refused", data.size());
    return std::nullopt;
  }
  std::string path(data.begin(), data.end());
  // A NUL byte would end the path early in calls that take C strings, so the path checked and the
  // path opened could differ.
  if (path.empty() || path.front() != '/' || path.find('\0') != std::string::npos) {
    VLLog("KWSecurityScopedBookmark: the bookmark data names no path");
    return std::nullopt;
  }
  if (!QFileInfo::exists(QString::fromStdString(path))) return std::nullopt;
  return path;
}

// Nothing stored is an ordinary case and stays silent; a value of another type is logged.
std::optional<std::string> KWSecurityScopedBookmark::resolveBookmark(const vl::Value& stored) {
  if (!stored.isData()) {
    if (!stored.isNull()) VLLog("KWSecurityScopedBookmark: a stored bookmark is not data");
    return std::nullopt;
  }
  return resolveBookmark(stored.dataValue());
}

// --- PackageValidator ----------------------------------------------------------------------------

PackageValidator::PackageValidator(const std::string& path) {
  // A link to a folder counts as a folder and leaves the name unset. A missing item counts as a
  // file, and its name is kept.
  const std::string resolved = withLinksResolved(path);
  if (!isFolder(resolved)) fileName_ = fs::path(resolved).filename().string();
}

bool PackageValidator::shouldEnableURL(const std::string& path) const {
  if (!isFolder(path)) return false;
  // Without a wanted file, every folder is enabled.
  if (!fileName_) return true;
  const std::optional<std::string> wanted = vl::ConfinedPath::resolve(path, *fileName_, "PackageValidator");
  std::error_code ec;
  // A folder that happens to bear the wanted name does not count, and a failed lookup disables the
  // entry.
  return wanted && fs::is_regular_file(*wanted, ec);
}
