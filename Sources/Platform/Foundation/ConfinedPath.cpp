/*
 * Decides whether a name may be joined to a folder, in two stages. The text of the name is checked
 * first, without touching the disk; then join() resolves the links of both the folder and the
 * joined path and compares the results. resolve() applies this to one folder, findFile() to a list
 * of them. The path handed back is the joined one, with its links unresolved.
 */
#include "Platform/Foundation/ConfinedPath.h"

#include <algorithm>
#include <filesystem>

#include "Platform/Foundation/Log.h"

namespace fs = std::filesystem;

namespace vl {
namespace {

// The name for a log line: a NUL byte would cut it short.
std::string printable(std::string_view name) {
  std::string text(name);
  for (char& c : text)
    if (c == '\0') c = '?';
  return text;
}

// weakly_canonical resolves the leading part that exists and keeps the rest, so a file still to be
// created has a real path too. A loop of links gives nothing.
std::optional<fs::path> realPath(const fs::path& path) {
  std::error_code ec;
  fs::path real = fs::weakly_canonical(path, ec);
  if (ec) return std::nullopt;
  return real;
}

// Both paths must be resolved already. For the root /a/b, /a/b and /a/b/c pass, while /a/bc fails
// because a "c" stands where the "/" should be. The root "/" ends in its own slash and needs its
// own test.
bool isBelow(const fs::path& real, const fs::path& root) {
  const std::string r = root.string(), p = real.string();
  if (r == "/") return !p.empty() && p.front() == '/';
  if (p.size() < r.size() || p.compare(0, r.size(), r) != 0) return false;
  return p.size() == r.size() || p[r.size()] == '/';
}

// A link on the way from `folder` to `path` that points nowhere: the real
// path stops being resolved there, so what follows would be taken as inside.
bool hasDanglingLink(const fs::path& folder, const fs::path& relative) {
  fs::path at = folder;
  for (const fs::path& part : relative) {
    at /= part;
    std::error_code ec;
    const fs::file_status link = fs::symlink_status(at, ec);
    // A component that does not exist yet ends the walk: there can be no link below it.
    if (ec || !fs::exists(link)) return false;
    // symlink_status looks at the link itself, status at what it points to.
    if (fs::is_symlink(link) && !fs::exists(fs::status(at, ec))) return true;
  }
  return false;
}

}  // namespace

bool ConfinedPath::isPlainRelativePath(std::string_view name) {
  if (name.empty() || name.front() == '/' || name.find('\0') != std::string_view::npos) return false;
  size_t start = 0;
  while (true) {
    const size_t slash = name.find('/', start);
    const std::string_view part = name.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    // "a//b" and "a/" fail here through an empty part. Names such as "..." or "a..b" pass.
    if (part.empty() || part == "." || part == "..") return false;
    if (slash == std::string_view::npos) return true;
    start = slash + 1;
  }
}

// "../My/Plan.. " first becomes ".-My-Plan. ", then loses its leading dot and trailing blank to
// give "-My-Plan.".
std::optional<std::string> ConfinedPath::plainNameForTitle(std::string_view title, size_t maxBytes) {
  const auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
  std::string name;
  name.reserve(title.size());
  for (const char c : title) {
    const auto u = static_cast<unsigned char>(c);
    const char mapped = (c == '/' || c == '\\' || u < 0x20 || u == 0x7F) ? '-' : c;
    if (mapped == '.' && !name.empty() && name.back() == '.') continue;
    name.push_back(mapped);
  }
  const auto first = std::find_if(name.begin(), name.end(), [&](char c) { return c != '.' && !isBlank(c); });
  name.erase(name.begin(), first);
  // name[end] is the first byte to go; while it continues a character, the cut moves back. "aé" is
  // 3 bytes, so a limit of 2 steps back to 1 and leaves "a". Blanks are trimmed afterwards, since
  // the cut can expose one.
  if (name.size() > maxBytes) {
    size_t end = maxBytes;
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
    name.resize(end);
  }
  while (!name.empty() && isBlank(name.back())) name.pop_back();
  if (name.empty() || !isPlainName(name)) return std::nullopt;
  return name;
}

bool ConfinedPath::isPlainName(std::string_view name) {
  return isPlainRelativePath(name) && name.find('/') == std::string_view::npos;
}

std::optional<std::string> ConfinedPath::resolve(const std::string& folder, std::string_view name, const char* context) {
  if (!isPlainRelativePath(name)) {
    VLLog("%s \"%s\" refused: not a plain relative name", context, printable(name).c_str());
    return std::nullopt;
  }
  return join(folder, name, context);
}

// The name must have passed isPlainRelativePath(): joining an absolute path would drop the folder
// altogether.
std::optional<std::string> ConfinedPath::join(const std::string& folder, std::string_view name, const char* context) {
  if (folder.empty()) return std::nullopt;
  const fs::path relative{std::string(name)};
  const fs::path joined = fs::path(folder) / relative;
  // The folder is resolved as well, or one reached through a link would never match its own files.
  const std::optional<fs::path> root = realPath(folder);
  const std::optional<fs::path> real = realPath(joined);
  if (!root || !real || !isBelow(*real, *root) || hasDanglingLink(folder, relative)) {
    VLLog("%s \"%s\" refused: it leads out of %s", context, printable(name).c_str(), folder.c_str());
    return std::nullopt;
  }
  return joined.string();
}

std::optional<std::string> ConfinedPath::findFile(const std::vector<std::string>& folders, std::string_view name,
                                                  const char* context) {
  if (!isPlainRelativePath(name)) {
    VLLog("%s \"%s\" refused: not a plain relative name", context, printable(name).c_str());
    return std::nullopt;
  }
  for (const std::string& folder : folders) {
    // An empty folder would turn the name into a path from the current directory.
    if (folder.empty()) continue;
    std::error_code ec;
    const fs::path joined = fs::path(folder) / fs::path(std::string(name));
    // Only an existing file is checked against its folder: nothing is read otherwise.
    if (!fs::is_regular_file(joined, ec)) continue;
    // A file refused here does not end the search; the next folder may hold one that stays inside.
    if (std::optional<std::string> path = join(folder, name, context)) return path;
  }
  return std::nullopt;
}

bool ConfinedPath::liesInside(const std::string& path, const std::string& folder) {
  // A NUL byte would end the path early in the system call, so a different path would be tested.
  if (path.empty() || folder.empty() || path.find('\0') != std::string::npos) return false;
  const std::optional<fs::path> root = realPath(folder);
  const std::optional<fs::path> real = realPath(path);
  return root && real && isBelow(*real, *root);
}

}  // namespace vl
