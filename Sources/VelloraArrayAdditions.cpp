/*
 * Helpers on value arrays and path lists that keep no state between calls. The file listings share
 * one extension test and one folder walk, which goes depth first in name order, while
 * readFilesFromFolder matches name endings by itself. The distinct-object functions build on one
 * another, from the filtered array to its size to the test for a single object. Key-value settings
 * compare objects by identity and plain values by equality before they write.
 */
#include "VelloraArrayAdditions.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <algorithm>
#include <limits>
#include <stdexcept>

#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/Object.h"

namespace VelloraArrayAdditions {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

// Takes what follows the last dot: "a.tar.gz" gives "gz".
std::string extensionOf(const std::string& path) { return QFileInfo(q(path)).suffix().toStdString(); }

bool listed(const std::string& path, const std::vector<std::string>& extensions) {
  const std::string ext = extensionOf(path);
  return !ext.empty() && std::find(extensions.begin(), extensions.end(), ext) != extensions.end();
}

// A folder whose own name matches is listed before its contents, so parents precede children in
// the result.
std::vector<std::string> entriesWithExtensions(const std::string& folder, const std::vector<std::string>& extensions,
                                               bool deep) {
  std::vector<std::string> found;
  QDir dir(q(folder));
  const auto filters = QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden;
  for (const QString& name : dir.entryList(filters, QDir::Name)) {
    // The slash is added only when needed: "pics" and "pics/" both give "pics/a.png".
    const std::string path = folder + (folder.empty() || folder.back() == '/' ? "" : "/") + name.toStdString();
    QFileInfo info(q(path));
    // A link to a folder is not entered, which keeps a link cycle from recursing without end. It
    // is tested by its extension like a file.
    if (info.isDir() && !info.isSymLink()) {
      if (listed(path, extensions)) found.push_back(path);
      if (deep) {
        auto below = entriesWithExtensions(path, extensions, true);
        found.insert(found.end(), below.begin(), below.end());
      }
    } else if (listed(path, extensions)) {
      found.push_back(path);
    }
  }
  return found;
}

// Whether the key's current value is already this very value: the same
// object, or an equal plain value.
bool alreadySet(const vl::Value& current, const vl::Value& value) {
  // Objects are compared by identity, so two separate objects with equal contents count as
  // different, as do an object and a plain value.
  if (current.isObject() || value.isObject())
    return current.isObject() && value.isObject() && current.objectValue() == value.objectValue();
  return current == value;
}

}  // namespace

vl::Array resultsOfMakeObjectsPerformSelector(const vl::Array& array, const Selector& selector,
                                              const vl::Array& arguments) {
  // Tested before the loop, so an empty selector throws even when the array is empty.
  if (!selector) throw std::invalid_argument("aSelector cannot be NULL.");
  vl::Array results;
  results.reserve(array.size());
  for (const vl::Value& element : array) results.push_back(selector(element, arguments));
  return results;
}

std::optional<std::vector<std::string>> listFilesWithExtensions(const std::vector<std::string>& paths,
                                                                const std::vector<std::string>& extensions,
                                                                bool readSubfolders) {
  // No paths at all gives an empty optional, while paths without a match give an empty list.
  if (paths.empty()) return std::nullopt;
  std::vector<std::string> result;
  // Matching paths come first in a pass of their own, then the folder contents. Overlapping
  // arguments are not merged: a folder passed together with a file inside it can list that file
  // twice.
  for (const std::string& p : paths)
    if (listed(p, extensions)) result.push_back(p);
  for (const std::string& p : paths) {
    // This test follows links, so a linked folder passed directly is read, unlike one met during
    // the walk.
    if (!QFileInfo(q(p)).isDir()) continue;
    auto entries = entriesWithExtensions(p, extensions, readSubfolders);
    result.insert(result.end(), entries.begin(), entries.end());
  }
  return result;
}

vl::Rect unionBounds(const vl::Array& rectangles) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  // The inverted infinities make the first rectangle set all four edges.
  double minX = inf, minY = inf, maxX = -inf, maxY = -inf;
  bool any = false;
  for (const vl::Value& v : rectangles) {
    if (v.type() != vl::Value::Type::Rect) continue;
    const vl::Rect r = v.rectValue();
    minX = std::min(minX, r.minX());
    minY = std::min(minY, r.minY());
    maxX = std::max(maxX, r.maxX());
    maxY = std::max(maxY, r.maxY());
    any = true;
  }
  // Without a rectangle the edges are still infinite and must not reach the subtraction below.
  if (!any) return vl::Rect();
  // Edges turn back into a size here: x from 0 to 10 joined with x from 5 to 25 gives origin 0 and
  // width 25.
  return vl::Rect(minX, minY, maxX - minX, maxY - minY);
}

// The set sorts the indexes and merges repeats: looking up b, a, a in the array a, b, a gives 0
// and 1.
std::set<uint64_t> indexesOfObjects(const vl::Array& array, const vl::Array& objects) {
  std::set<uint64_t> indexes;
  for (const vl::Value& o : objects) {
    auto it = std::find(array.begin(), array.end(), o);
    if (it != array.end()) indexes.insert(static_cast<uint64_t>(it - array.begin()));
  }
  return indexes;
}

// Needs only equality, not an order or a hash, at the price of a search through the kept values
// for each element, so the time grows with the square of the distinct count.
vl::Array arrayWithDistinctObjects(const vl::Array& array) {
  vl::Array distinct;
  for (const vl::Value& v : array)
    if (std::find(distinct.begin(), distinct.end(), v) == distinct.end()) distinct.push_back(v);
  return distinct;
}

size_t numberOfDistinctObjects(const vl::Array& array) { return arrayWithDistinctObjects(array).size(); }

bool isAllObjectsIdentical(const vl::Array& array) { return numberOfDistinctObjects(array) == 1; }

bool setValueArray(const vl::Array& objects, const vl::Array& values, const std::string& key) {
  if (objects.size() != values.size()) {
    vl::logMessage("setValueArray: different counts in arrays (%zu objects, %zu values)", objects.size(),
                   values.size());
    return false;
  }
  for (size_t i = 0; i < objects.size(); ++i) {
    const auto& object = objects[i].isObject() ? objects[i].objectValue() : nullptr;
    // Elements that are not objects are passed over and do not change the result, which stays
    // true.
    if (!object) continue;
    // Skipping an equal value avoids the setter call and whatever the object does in response to
    // it.
    if (alreadySet(object->valueForKey(key), values[i])) continue;
    object->setValueForKey(values[i], key);
  }
  return true;
}

int intValue(const vl::Array&) { return 0; }

bool readFilesFromFolder(std::vector<std::string>& names, const std::string& folder, const std::string& extension) {
  QDir dir(q(folder));
  // An empty folder name is refused explicitly, because QDir would take it as the current
  // directory.
  if (folder.empty() || !dir.exists() || !dir.isReadable()) return false;
  // "png" and ".png" both become ".png". An empty extension becomes ".", which matches only names
  // that end in a dot.
  const std::string suffix = (!extension.empty() && extension[0] == '.') ? extension : "." + extension;
  std::vector<std::string> found;
  for (const QString& n : dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name)) {
    const std::string name = n.toStdString();
    if (name.empty() || name[0] == '.') continue;
    // Compares the raw ending, case included, so "tar.gz" works as an extension too. Subfolders
    // are listed as well and match by the same rule.
    if (name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
      found.push_back(name);
  }
  // Assigned only after the listing is complete, so the early return leaves the caller's names
  // alone.
  names = std::move(found);
  return true;
}

void insertObjects(vl::Array& array, const vl::Array& objects, size_t index) {
  // Clamped before the iterator is formed, since one beyond the end would be invalid.
  index = std::min(index, array.size());
  array.insert(array.begin() + static_cast<std::ptrdiff_t>(index), objects.begin(), objects.end());
}

}  // namespace VelloraArrayAdditions
