/*
 * Works on strings as paths, file names and dotted identifiers. The path helpers split and join by
 * slashes and dots without touching the disk, and the file checks, folder creation and free-name
 * searches build on them. Names are made unique either against the disk or against a given list;
 * for copies, UniqueCopyNames remembers names and numbers already used, so a series of requests
 * need not start over. The identifier functions cut and join fixed positions of dot-separated ids.
 */
#include "VelloraStringAdditions.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <sys/stat.h>
#include <utility>

#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/UUID.h"
#include "Platform/Graphics/ImageRep.h"
#include "VelloraImageAdditions.h"

namespace VelloraStringAdditions {

namespace {

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

QString q(const std::string& s) { return QString::fromStdString(s); }

// Keeps empty parts and returns at least one: "a..b" gives "a", "" and "b", and an empty string
// gives one empty part. Callers rely on this when they read the last part without a check.
std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t i = s.find(sep, start);
    parts.push_back(s.substr(start, i == std::string::npos ? std::string::npos : i - start));
    if (i == std::string::npos) break;
    start = i + 1;
  }
  return parts;
}

std::string join(const std::vector<std::string>& parts, const std::string& sep) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) out += sep;
    out += parts[i];
  }
  return out;
}

// The leading integer of a word as the platform's intValue reads it.
long long leadingInteger(const std::string& s) { return std::strtoll(s.c_str(), nullptr, 10); }
// Converts to a number and back, so only the canonical form passes: "7" does, "07", "+7" and "7a"
// do not. A number too large for 64 bits is clamped by strtoll and fails the comparison.
bool isPlainNumber(const std::string& word) { return !word.empty() && std::to_string(leadingInteger(word)) == word; }

bool contains(const std::vector<std::string>& list, const std::string& s) {
  return std::find(list.begin(), list.end(), s) != list.end();
}

std::string appendingExtension(const std::string& base, const std::string& ext) {
  return ext.empty() ? base : base + "." + ext;
}

const std::vector<std::string>& pdfTypes() {
  static const std::vector<std::string> t{"pdf"};
  return t;
}
const std::vector<std::string>& epsTypes() {
  static const std::vector<std::string> t{"eps", "epi", "epsf", "epsi", "ps"};
  return t;
}

}  // namespace

vl::Point pointValue(const std::string& s) { return vl::pointFromString(s); }

// stat follows symbolic links, so a link to a folder counts as a folder, and in existFile a link
// whose target is gone does not exist.
bool isFolder(const std::string& path) {
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool existFile(const std::string& path) {
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

// Trailing slashes are dropped first: "/a/b//" gives "b". The loop stops at one character, so "/"
// and "///" both give "/".
std::string lastPathComponent(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  size_t slash = p.find_last_of('/');
  return slash == std::string::npos || p == "/" ? p : p.substr(slash + 1);
}

// "/a/b/" gives "/a", "/a" gives "/", and a bare name gives an empty string.
std::string deletingLastPathComponent(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  size_t slash = p.find_last_of('/');
  if (slash == std::string::npos) return "";
  return slash == 0 ? "/" : p.substr(0, slash);
}

std::string pathExtension(const std::string& path) {
  std::string name = lastPathComponent(path);
  size_t dot = name.find_last_of('.');
  // A dot at the start marks a hidden file, not an extension, so ".profile" has none. "a.tar.gz"
  // gives "gz".
  if (dot == std::string::npos || dot == 0) return "";
  return name.substr(dot + 1);
}

std::string deletingPathExtension(const std::string& path) {
  std::string ext = pathExtension(path);
  if (ext.empty()) return path;
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  // Trailing slashes have to go first, as pathExtension ignored them too; the extra 1 removes the
  // dot. "/x/a.txt/" becomes "/x/a".
  return p.substr(0, p.size() - ext.size() - 1);
}

std::string appendingPathComponent(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  if (name.empty()) return folder;
  std::string f = folder;
  while (f.size() > 1 && f.back() == '/') f.pop_back();
  // Leading slashes of the name are skipped so that exactly one separates the two: "/a/" and "/b"
  // give "/a/b". The root already ends in its slash, so no second one is added to it.
  size_t start = name.find_first_not_of('/');
  if (start == std::string::npos) return f;
  return (f == "/" ? f : f + "/") + name.substr(start);
}

bool hasImageExtention(const std::string& path) {
  return contains(VelloraImageAdditions::imageFileTypesEx(), lower(pathExtension(path)));
}
bool hasPDFExtention(const std::string& path) { return contains(pdfTypes(), lower(pathExtension(path))); }
bool hasEPSExtention(const std::string& path) { return contains(epsTypes(), lower(pathExtension(path))); }

// Judges by the extension alone; the file need not exist. isImageFile below also looks at the disk
// and the content.
bool isImageFileType(const std::string& path) {
  std::string ext = lower(pathExtension(path));
  if (ext.empty()) return false;
  return contains(vl::ImageRep::imageFileTypes(), ext) || hasPDFExtention(path) || hasEPSExtention(path) ||
         ext == "svg" || ext == "svgz" || ext == "ai";
}

bool isImageFile(const std::string& path) {
  if (!existFile(path) || isFolder(path)) return false;
  std::string ext = lower(pathExtension(path));
  vl::ImageRep::RepClass c;
  // A known extension settles the answer without opening the file, so the content is not verified
  // in that case.
  if (!ext.empty() && (vl::ImageRep::classForFileType(ext, &c) || hasPDFExtention(path) || hasEPSExtention(path)))
    return true;
  // No telling extension: look at the content.
  QFile file(q(path));
  if (!file.open(QIODevice::ReadOnly)) return false;
  // The first 4096 bytes are what the representation classes and the PostScript prefix test get to
  // see.
  QByteArray head = file.read(4096);
  vl::Data data(head.begin(), head.end());
  if (vl::ImageRep::classForData(data, &c)) return true;
  return head.startsWith("%!PS-Adobe") || head.startsWith("\xC5\xD0\xD3\xC6");
}

std::optional<std::string> firstImagePathInFolder(const std::string& folder) {
  QDir dir(q(folder));
  if (!dir.exists()) return std::nullopt;
  // Entries come sorted by name, hidden ones included, so the first match depends on the names and
  // not on the order on disk.
  for (const QString& name : dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name))
    if (hasImageExtention(name.toStdString())) return appendingPathComponent(folder, name.toStdString());
  return std::nullopt;
}

std::string stringAddPrefix(const std::string& s, const std::string& prefix) { return prefix + s; }
std::string stringAddPrefixAsPathComponent(const std::string& s, const std::string& folder) {
  return appendingPathComponent(folder, s);
}

bool createDirectoriesWithAttributes(const std::string& path, int permissions) {
  if (path.empty()) return true;
  // The path is rebuilt part by part from the root or from the current folder, because mkdir makes
  // one level at a time: "a/b" creates "./a" and then "./a/b".
  std::string current = path[0] == '/' ? "" : ".";
  for (const std::string& part : split(path, '/')) {
    if (part.empty()) continue;
    current += "/" + part;
    // Folders that already exist are passed over with their permissions unchanged.
    if (isFolder(current)) continue;
    mode_t mode = permissions >= 0 ? static_cast<mode_t>(permissions) : 0777;
    if (::mkdir(current.c_str(), mode) != 0) return false;
    // The process's umask cuts the mode given to mkdir, for example 0777 to 0755 under umask 022,
    // so requested permissions are set again. Negative permissions mean the default and leave the
    // umask in force.
    if (permissions >= 0) ::chmod(current.c_str(), mode);
  }
  return true;
}

std::optional<std::string> moveFileToUserTrash(const std::string& path) {
  QString landed;
  // Qt fills landed with the file's new path in the trash, which is what the caller gets back.
  if (!existFile(path) || !QFile::moveToTrash(q(path), &landed)) {
    VLLog("Move operation did not succeed!");
    return std::nullopt;
  }
  return landed.toStdString();
}

// Numbering starts at once, without trying the path itself: "/a/x.png" gives "/a/x 001.png", then
// "/a/x 002.png". The name is only found free, not reserved, so another process could take it
// before the caller creates the file.
std::optional<std::string> generateUniqueFileName(const std::string& path) {
  const std::string base = deletingPathExtension(path), ext = pathExtension(path);
  char number[32];
  for (long i = 1; i <= 65534; ++i) {
    std::snprintf(number, sizeof number, " %03ld", i);
    std::string candidate = appendingExtension(base + number, ext);
    if (!existFile(candidate)) return candidate;
  }
  return std::nullopt;
}

std::string nextMatchingFilenameForIndex(const std::string& path, long index, long* actualIndex) {
  const std::string base = deletingPathExtension(path), ext = pathExtension(path);
  auto candidateFor = [&](long i) {
    char number[32];
    std::snprintf(number, sizeof number, " %05ld", i);
    return appendingExtension(base + number, ext);
  };
  // Numbers have five digits here: index 7 for "x.png" gives "x 00007.png". The loop moves index
  // forward with the candidate, so actualIndex can report the number in use.
  std::string candidate = candidateFor(index);
  while (existFile(candidate) && index <= 65534) candidate = candidateFor(++index);
  if (existFile(candidate)) {
    if (actualIndex) *actualIndex = 1;
    // When the five-digit names run out, the three-digit series is tried from 1; an empty string
    // means that it is exhausted as well.
    return generateUniqueFileName(path).value_or(std::string());
  }
  if (actualIndex) *actualIndex = index;
  return candidate;
}

std::string generateUniqueNameWithExistsNames(const std::string& name, const std::vector<std::string>& existing) {
  if (!contains(existing, name)) return name;
  const std::string ext = pathExtension(name);
  std::vector<std::string> words = split(deletingPathExtension(name), ' ');
  long long n;
  // A trailing number is counted up, otherwise a 1 is appended: with both names taken, "Design
  // 3.png" tries "Design 4.png" and "Design.png" tries "Design 1.png". The extension is set aside
  // first and put back on each candidate.
  if (isPlainNumber(words.back())) {
    n = leadingInteger(words.back()) + 1;
    words.back() = std::to_string(n);
  } else {
    n = 1;
    words.push_back("1");
  }
  std::string result = appendingExtension(join(words, " "), ext);
  while (contains(existing, result)) {
    words.back() = std::to_string(++n);
    result = appendingExtension(join(words, " "), ext);
  }
  return result;
}

std::string generateUniqueNameForCopyWithExistsNames(const std::string& name, const std::vector<std::string>& existing,
                                                     const std::string& copyWord) {
  if (!contains(existing, name)) return name;
  // The helper lives for this one call. To name several copies in a row, keep one UniqueCopyNames,
  // or results will not count as taken for the next name.
  return UniqueCopyNames(existing, copyWord).take(name);
}

UniqueCopyNames::UniqueCopyNames(const std::vector<std::string>& existing, std::string copyWord)
    : copyWord_(std::move(copyWord)), names_(existing.begin(), existing.end()) {}

bool UniqueCopyNames::isTaken(const std::string& name) {
  // Counts the lookups made; the answer does not depend on it.
  ++lookups_;
  return names_.count(name) != 0;
}

// The numbers follow one another as the platform's 64-bit integers do,
// wrapping past the largest.
long long UniqueCopyNames::firstFreeNumber(const std::string& stem, long long from) {
  auto next = [](long long n) { return static_cast<long long>(static_cast<unsigned long long>(n) + 1); };
  // For each stem, maps a taken number to one further on where the search may continue. Chains of
  // taken numbers are thus jumped over instead of being looked up again.
  std::unordered_map<long long, long long>& skip = skips_[stem];
  std::vector<long long> passed;
  long long n = from;
  for (;;) {
    if (auto known = skip.find(n); known != skip.end()) {
      passed.push_back(n);
      n = known->second;
    } else if (isTaken(stem + " " + std::to_string(n))) {
      passed.push_back(n);
      n = next(n);
    } else {
      break;
    }
  }
  // Every number passed on the way is taken, and so is n from now on.
  for (long long p : passed) skip[p] = n;
  // With 1 to 3 taken, a search from 1 returns 4 and stores 1, 2 and 3 as leading to 4, and 4 to
  // 5. The next search from 1 jumps to 4, then 5, and looks up just 5. The number counts as used
  // from here, so the caller must register the name, as take does.
  skip[n] = next(n);
  return n;
}

// The candidates: "<name> copy", then "<name> copy 1", "<name> copy 2" and
// so on; a name ending in the copy word goes on with its number 1, one
// ending in the word and a number with the number after it.
std::string UniqueCopyNames::take(const std::string& name) {
  std::string result = name;
  if (isTaken(name)) {
    const std::vector<std::string> words = split(name, ' ');
    if (words.size() >= 2 && isPlainNumber(words.back()) && words[words.size() - 2] == copyWord_) {
      // Cuts the number and the space before it: "A copy 3" gives the stem "A copy", and the
      // search starts at 4.
      const std::string stem = name.substr(0, name.size() - words.back().size() - 1);
      const auto after = static_cast<long long>(static_cast<unsigned long long>(leadingInteger(words.back())) + 1);
      result = stem + " " + std::to_string(firstFreeNumber(stem, after));
    } else if (words.back() == copyWord_) {
      result = name + " " + std::to_string(firstFreeNumber(name, 1));
    } else {
      result = name + " " + copyWord_;
      // The name with the copy word becomes the stem: "A" gives "A copy" and, if that is taken, "A
      // copy 1".
      if (isTaken(result)) result += " " + std::to_string(firstFreeNumber(result, 1));
    }
  }
  // The result is recorded even when the name was free, so asking for the same name again gives a
  // copy name.
  names_.insert(result);
  return result;
}

// The disk is not consulted; uniqueness rests on the UUID alone.
std::string generateUniqueFileNameWithGUID(const std::string& path) {
  const std::string uuid = vl::makeUUIDString();
  std::string base = deletingPathExtension(lastPathComponent(path));
  if (base.size() > uuid.size()) base = base.substr(0, base.size() - uuid.size() - 1);
  return appendingPathComponent(deletingLastPathComponent(path), base + "_" + uuid + "." + pathExtension(path));
}

std::string setID2Folder(const std::string& setId) {
  size_t dot = setId.find_last_of('.');
  // An id without a dot is refused with an exception, so callers must be ready to catch it or
  // check first.
  if (dot == std::string::npos) throw std::invalid_argument("NOT ID");
  return setId.substr(dot + 1);
}

// Tests only the count of parts, which means exactly four dots; empty parts count too.
bool isSetId(const std::string& s) { return split(s, '.').size() == 5; }

std::string folder2setID(const std::string& folder) { return "com.quenmark.Marrow.set." + folder; }

// Drops everything up to the first dot and then the last extension: "a.b.c" gives "b". A name
// without dots stays as it is.
std::string file2DesignID(const std::string& file) {
  size_t dot = file.find('.');
  std::string rest = dot == std::string::npos ? file : file.substr(dot + 1);
  return deletingPathExtension(rest);
}

std::optional<std::string> designIDFromProductId(const std::string& productId) {
  std::vector<std::string> parts = split(productId, '.');
  if (parts.size() < 6) return std::nullopt;
  // The sixth part, right after the five of a set id; further parts are ignored, so
  // "a.b.c.d.e.f.g" gives "f".
  return parts[5];
}

std::string setIDFromProductId(const std::string& productId) {
  if (isSetId(productId)) return productId;
  size_t dot = productId.find_last_of('.');
  // Removes the last part: "a.b.c.d.e.f" gives "a.b.c.d.e". Without a dot the result is empty.
  return dot == std::string::npos ? std::string() : productId.substr(0, dot);
}

std::string designIDToProductIdForSet(const std::string& designId, const std::string& setId) {
  return setId + "." + designId;
}

std::string hash256(const std::string& s) {
  QByteArray digest = QCryptographicHash::hash(QByteArray::fromStdString(s), QCryptographicHash::Sha256);
  // The 32 digest bytes become 64 lowercase hexadecimal digits.
  return digest.toHex().toStdString();
}

}  // namespace VelloraStringAdditions
