/*
 * Builds album trees for a photo browser out of iPhoto and Aperture library files and a custom
 * folder. A reload finds the library file through the application's preferences, parses pictures,
 * albums, events and faces into nested dictionaries, and stores the result both in the container
 * and in a cache that all containers share under one mutex. While the file's modification date
 * stays the same, later reloads copy the cached tree. Picture entries live only in that cache, so
 * looking up images by key gives nothing until some container has loaded the library. The custom
 * folder is walked afresh on each reload.
 */
#include "Browsers/KWMediaSourceContainer.h"

#include <pwd.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <set>

#include "Browsers/KWMediaLibraryController.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/PropertyList.h"

namespace fs = std::filesystem;
using Keys = KWMediaSourceContainer::Keys;

namespace {

// What the last read of each library left, shared by every container.
struct LibraryCache {
  // Guards the fields below. It is not recursive and homeFolder() locks it, so a caller must not
  // hold it while looking up the home folder or a library path.
  std::mutex mutex;
  std::map<std::string, double> dates;
  std::map<std::string, vl::Array> trees;
  std::map<std::string, vl::Dictionary> pictures;
  std::optional<std::string> home;
  // Set by an Aperture library of major version 1 or 2; while set, picture paths are not moved
  // from Previews to Masters.
  bool readOldAperture = false;
};
LibraryCache& cache() {
  static LibraryCache c;
  return c;
}
std::atomic<bool> updatingSources{false};

// Seconds on the file clock, whose epoch need not be the Unix one, so the number serves for
// comparing two dates and not as a calendar time. A file that cannot be queried gives nullopt.
std::optional<double> modificationDate(const std::string& path) {
  std::error_code ec;
  const auto time = fs::last_write_time(path, ec);
  if (ec) return std::nullopt;
  return std::chrono::duration<double>(time.time_since_epoch()).count();
}

// A string or number id as a string.
std::string idString(const vl::Value& v) {
  // Lets 12 and "12" name the same album or face, whichever way the library file writes the id;
  // other types give an empty id.
  if (v.isString()) return v.stringValue();
  if (v.isNumber()) return std::to_string(v.integerValue());
  return {};
}

bool isUsablePath(const std::string& path) {
  // A path with a NUL inside would be cut there by the system call, so the file tested would not
  // be the file named.
  if (path.empty() || path.front() != '/' || path.find('\0') != std::string::npos) return false;
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

// "9.6.1" gives 9 because stoi stops at the dot. Text without a leading number throws and gives 0,
// which passes neither the check for versions 1 to 2 nor the one for above 2.
int majorVersion(const vl::Value& v) {
  if (v.isNumber()) return static_cast<int>(v.doubleValue());
  try {
    return std::stoi(v.stringValue());
  } catch (...) {
    return 0;
  }
}

// Both tables in iconsFor() fill these fields by position, so a field added or moved here needs
// the same change in each.
struct Icons {
  const char *root, *allPhotos, *lastEvent, *flagged, *lastNMonths, *lastImport, *events, *event, *folder, *album,
      *smartAlbum, *lightTable, *albumList, *slideShow, *book, *faces, *face;
};
const Icons& iconsFor(const std::string& source) {
  static const Icons iPhoto{"media_iphoto", "media_iphoto_photos", "media_iphoto_selected_event",
                            "media_iphoto_flagged", "media_iphoto_lastNMonths", "media_iphoto_lastImport",
                            "media_iphoto_rolls", "media_iphoto_roll", "media_iphoto_folder", "media_iphoto_album",
                            "media_iphoto_album_smart", "media_aperture_project_light_table", "media_iphoto_albums",
                            "media_iphoto_slideshow", "media_iphoto_book", "media_iphoto_faces",
                            "media_iphoto_face"};
  static const Icons aperture{"media_aperture", "media_aperture_photos", "media_aperture_project",
                              "media_aperture_flagged", "media_aperture_lastNMonths", "media_aperture_lastImport",
                              "media_aperture_rolls", "media_aperture_roll", "media_aperture_library_folder",
                              "media_aperture_library_album", "media_aperture_project_album_smart",
                              "media_aperture_project_light_table", "media_aperture_library_albums",
                              "media_aperture_slideshow", "media_aperture_book", "media_aperture_faces",
                              "media_aperture_face"};
  return source == KWMediaSourceContainer::kSourceAperture ? aperture : iPhoto;
}

vl::Dictionary makeItem(const std::string& id, const std::string& source, const std::string& title, const char* icon,
                        vl::Array keys, vl::Array folders) {
  return vl::Dictionary{{Keys::AlbumId, vl::Value(id)},          {Keys::SourceName, vl::Value(source)},
                        {Keys::AlbumName, vl::Value(title)},     {Keys::AlbumImageName, vl::Value(std::string(icon))},
                        {Keys::KeyList, vl::Value(std::move(keys))}, {Keys::Folders, vl::Value(std::move(folders))}};
}

// Finds the item with the id among the items and their folders.
vl::Dictionary* findItem(vl::Array& items, const std::string& id) {
  // Depth first, so an item's folders are searched before its next sibling, and the first of
  // several equal ids wins. The pointer leads into the array's own storage and must be used before
  // items are added to that array.
  for (vl::Value& v : items) {
    vl::Dictionary& item = v.mutableDictionary();
    if (idString(item[Keys::AlbumId]) == id) return &item;
    vl::Value& folders = item[Keys::Folders];
    if (folders.isArray()) {
      if (vl::Dictionary* found = findItem(folders.mutableArray(), id)) return found;
    }
  }
  return nullptr;
}

// A folder without a key list takes the key lists of what it holds.
vl::Array fillFolderKeys(vl::Dictionary& item) {
  // Children first, so a nested folder is complete before its parent gathers from it. A folder
  // without keys that holds one album with a, b and one with b gets a, b, b: repeats stay. An item
  // with keys of its own keeps just those.
  vl::Value& folders = item[Keys::Folders];
  vl::Array gathered;
  if (folders.isArray()) {
    for (vl::Value& child : folders.mutableArray()) {
      const vl::Array keys = fillFolderKeys(child.mutableDictionary());
      gathered.insert(gathered.end(), keys.begin(), keys.end());
    }
  }
  if (!item[Keys::KeyList].isArray() || item[Keys::KeyList].arrayValue().empty()) {
    if (!gathered.empty()) item[Keys::KeyList] = vl::Value(gathered);
  }
  return item[Keys::KeyList].arrayValue();
}

}  // namespace

KWMediaSourceContainer::KWMediaSourceContainer(const vl::Dictionary& storingData) {
  if (auto it = storingData.find(Keys::dataMediaSourceSelections); it != storingData.end() && it->second.isDictionary()) {
    mediaSourceSelections_ = it->second.dictionaryValue();
  }
  if (auto it = storingData.find(Keys::dataMediaSourceCustomFolderDirectory);
      it != storingData.end() && it->second.isString()) {
    customFolderDirectory_ = it->second.stringValue();
  }
}

vl::Dictionary KWMediaSourceContainer::convertToStoringData() const {
  vl::Dictionary out;
  if (!mediaSourceSelections_.empty()) out[Keys::dataMediaSourceSelections] = vl::Value(mediaSourceSelections_);
  if (!customFolderDirectory_.empty()) out[Keys::dataMediaSourceCustomFolderDirectory] = vl::Value(customFolderDirectory_);
  return out;
}

bool KWMediaSourceContainer::isUpdatingSources() { return updatingSources.load(); }
void KWMediaSourceContainer::setIsUpdatingSources(bool updating) { updatingSources.store(updating); }

std::string KWMediaSourceContainer::homeFolder() {
  {
    std::lock_guard lock(cache().mutex);
    if (cache().home) return *cache().home;
  }
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* result = nullptr;
  // The entry's strings point into the buffer, so the directory is copied into the returned string
  // before the buffer goes. A user without an entry gives return code 0 and a null result, hence
  // both tests.
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result) != 0 || !result || !result->pw_dir) return {};
  return result->pw_dir;
}

void KWMediaSourceContainer::setHomeFolderForTesting(const std::string& path) {
  std::lock_guard lock(cache().mutex);
  if (path.empty()) {
    cache().home.reset();
  } else {
    cache().home = path;
  }
  // Cached trees came from the old home; a library in the new one with an equal date would
  // otherwise be answered with them.
  cache().dates.clear();
  cache().trees.clear();
  cache().pictures.clear();
}

std::string KWMediaSourceContainer::pathToAppleMediaSourcesXmlWithSourceName(const std::string& sourceName) {
  const char* preferences = sourceName == kSourceIPhoto     ? "Library/Preferences/com.apple.iPhoto.plist"
                            : sourceName == kSourceAperture ? "Library/Preferences/com.apple.Aperture.plist"
                                                            : nullptr;
  const std::string home = homeFolder();
  if (!preferences || home.empty()) return {};
  const std::string prefsPath = home + "/" + preferences;
  std::error_code ec;
  // 16u << 20 is 16777216 bytes. When the size cannot be read, file_size returns the largest value
  // of its type, which also fails this test.
  if (!fs::is_regular_file(prefsPath, ec) || fs::file_size(prefsPath, ec) > 16u << 20) return {};
  const vl::Dictionary prefs = vl::PropertyList::readFile(prefsPath).dictionaryValue();
  std::string library;
  for (const char* key : {"RootDirectory", "LibraryPath"}) {
    auto it = prefs.find(key);
    if (it != prefs.end() && it->second.isString() && !it->second.stringValue().empty()) {
      library = it->second.stringValue();
      break;
    }
  }
  // "~/Pictures/L" loses its tilde and becomes home plus "/Pictures/L"; a bare "~" or another
  // relative path stops at the next test.
  if (library.rfind("~/", 0) == 0) library = home + library.substr(1);
  if (library.empty() || library.front() != '/' || library.find('\0') != std::string::npos) return {};
  // A library named with an extension may lie on disk without it: "/p/Lib.photolibrary" is then
  // tried as "/p/Lib".
  if (!fs::exists(library, ec)) library = fs::path(library).replace_extension().string();
  for (const char* file : {"ApertureData.xml", "AlbumData.xml"}) {
    const std::string candidate = library + "/" + file;
    if (fs::is_regular_file(candidate, ec)) return candidate;
  }
  return {};
}

void KWMediaSourceContainer::reloadAllData() {
  for (const char* source : {kSourceIPhoto, kSourceAperture, kSourceCustomFolder}) reloadTreeWithSourceName(source);
}

void KWMediaSourceContainer::reloadTreeWithSourceName(const std::string& sourceName) {
  if (sourceName == kSourceIPhoto || sourceName == kSourceAperture) {
    reloadLibrary(sourceName);
  } else if (sourceName == kSourceCustomFolder) {
    reloadCustomFolder();
  }
}

void KWMediaSourceContainer::recordSource(const std::string& sourceName, std::optional<double> date) {
  if (std::find(sourcesArray_.begin(), sourcesArray_.end(), sourceName) == sourcesArray_.end()) {
    sourcesArray_.push_back(sourceName);
  }
  if (date) xmlModificationDateInformation_[sourceName] = *date;
}

// The early returns for a missing, oversized or malformed file leave the container's earlier tree
// and recorded date in place. The source is recorded only after a cache hit or a full parse.
void KWMediaSourceContainer::reloadLibrary(const std::string& source) {
  vl::Array& tree = source == kSourceIPhoto ? iPhotoTree_ : apertureTree_;
  const std::string file = pathToAppleMediaSourcesXmlWithSourceName(source);
  if (file.empty()) return;
  // Taken before the file is read: if the file changes during the parse, the stored date is the
  // older one and the next reload reads it again.
  const std::optional<double> date = modificationDate(file);
  {
    std::lock_guard lock(cache().mutex);
    auto known = cache().dates.find(source);
    if (date && known != cache().dates.end() && known->second == *date) {
      tree = cache().trees[source];
      recordSource(source, date);
      return;
    }
  }
  std::error_code ec;
  const auto size = fs::file_size(file, ec);
  if (ec || size > static_cast<uintmax_t>(kMaxLibraryFileSize)) {
    VLLog("Photo sources: the %s library file \"%s\" is too large or unreadable; ignored", source.c_str(), file.c_str());
    return;
  }
  std::string error;
  const vl::Value read = vl::PropertyList::readFile(file, nullptr, &error);
  if (!read.isDictionary()) {
    VLLog("Photo sources: the %s library file \"%s\" is not a library (%s); ignored", source.c_str(), file.c_str(),
          error.empty() ? "no dictionary" : error.c_str());
    return;
  }
  const vl::Dictionary& library = read.dictionaryValue();
  auto get = [&](const char* key) {
    auto it = library.find(key);
    return it == library.end() ? vl::Value() : it->second;
  };
  const int version = majorVersion(get("Application Version"));
  bool oldAperture;
  {
    std::lock_guard lock(cache().mutex);
    if (source == kSourceAperture && version > 0 && version <= 2) cache().readOldAperture = true;
    oldAperture = cache().readOldAperture;
  }
  const Icons& icons = iconsFor(source);

  // Pictures.
  vl::Dictionary pictures;
  vl::Array allKeys;
  std::map<std::string, vl::Array> faceKeys;
  const vl::Dictionary masters = get("Master Image List").dictionaryValue();
  for (const auto& [key, value] : masters) {
    if (pictures.size() >= kMaxPictures) {
      VLLog("Photo sources: the %s library lists more than %zu pictures; the rest are left out", source.c_str(),
            kMaxPictures);
      break;
    }
    const vl::Dictionary& entry = value.dictionaryValue();
    auto field = [&](const char* k) {
      auto it = entry.find(k);
      return it == entry.end() ? std::string() : it->second.stringValue();
    };
    std::string path = field("ImagePath");
    if (path.empty()) path = field("ThumbPath");
    if (source == kSourceIPhoto) {
      std::error_code resolveError;
      const fs::path real = fs::canonical(path, resolveError);
      if (!resolveError) path = real.string();
    } else if (!oldAperture) {
      // Previews stand beside the masters they were made from.
      std::string rebuilt = path;
      // "/L/Previews/a.jpg" becomes "/L/Masters/a.jpg"; 9 is the length of "Previews/". The result
      // replaces the path only when that file exists.
      if (auto at = rebuilt.find("Previews/"); at != std::string::npos) rebuilt.replace(at, 9, "Masters/");
      if (isUsablePath(rebuilt)) path = rebuilt;
    }
    // Album key lists may still name a picture dropped here or by the type filter; the lookup by
    // key passes over it.
    if (!isUsablePath(path)) continue;
    const bool movie = field("MediaType") == "Movie";
    // An entry without "MediaType" counts as a picture. With mediaSourceType_ at Pictures (2), a
    // movie tests 2 & 4, gives 0 and is left out.
    if (movie ? !(mediaSourceType_ & Movies) : !(mediaSourceType_ & Pictures)) continue;
    pictures[key] = vl::Value(vl::Dictionary{
        {Keys::name, vl::Value(path)}, {Keys::hint, vl::Value(field("Caption"))}, {Keys::movie, vl::Value(movie)}});
    allKeys.push_back(vl::Value(key));
    if (auto faces = entry.find("Faces"); faces != entry.end()) {
      for (const vl::Value& face : faces->second.arrayValue()) {
        auto faceKey = face.dictionaryValue().find("face key");
        if (faceKey != face.dictionaryValue().end()) faceKeys[idString(faceKey->second)].push_back(vl::Value(key));
      }
    }
  }

  // Albums.
  vl::Array items;
  std::map<std::string, vl::Array> eventKeys;
  size_t albums = 0;
  for (const vl::Value& value : get("List of Albums").arrayValue()) {
    if (!value.isDictionary()) continue;
    if (++albums > kMaxAlbums) {
      VLLog("Photo sources: the %s library lists more than %zu albums; the rest are left out", source.c_str(), kMaxAlbums);
      break;
    }
    vl::Dictionary item = value.dictionaryValue();
    auto text = [&](const char* k) {
      auto it = item.find(k);
      return it == item.end() ? std::string() : idString(it->second);
    };
    const std::string type = text("Album Type");
    // An album naming one of these as its parent disappears too, since findItem() will not meet
    // that parent.
    if (type == "5" || type == "94" || type == "97" || type == "98" || type == "Event") continue;
    const std::string guid = text("GUID"), uuid = text("uuid");
    const char* icon = icons.album;
    // The first match wins, and the uuid tests come before the remaining type numbers: a
    // "flaggedAlbum" of type "2" gets the flagged icon, not the smart album one.
    if (type == "99" || guid == "allPhotosAlbum") {
      icon = icons.allPhotos;
      if (version > 2) item[Keys::AlbumName] = vl::Value(std::string("Photos"));
    } else if (guid == "emptyEventAlbum") {
      icon = icons.lastEvent;
    } else if (uuid == "flaggedAlbum") {
      icon = icons.flagged;
    } else if (uuid == "lastNMonthsAlbum") {
      icon = icons.lastNMonths;
    } else if (uuid == "lastImportAlbum") {
      icon = icons.lastImport;
    } else if (type == "4") {
      icon = icons.events;
      eventKeys[text(Keys::AlbumId)] = item[Keys::KeyList].arrayValue();
    } else if (type == "7" || type == "6" || type == "Folder") {
      icon = icons.folder;
    } else if (type == "2" || type == "Smart" || type == "3") {
      icon = icons.smartAlbum;
    } else if (type == "11") {
      icon = icons.lightTable;
    } else if (type == "96") {
      icon = icons.albumList;
    } else if (type == "19" || type == "Slideshow") {
      icon = icons.slideShow;
    } else if (type == "Book") {
      icon = icons.book;
    }
    item[Keys::SourceName] = vl::Value(source);
    item[Keys::AlbumImageName] = vl::Value(std::string(icon));
    if (!item[Keys::KeyList].isArray()) item[Keys::KeyList] = vl::Value(vl::Array());
    // Replaces whatever the file had under this key, so the nesting comes from "Parent" alone and
    // the array is there to append to.
    item[Keys::Folders] = vl::Value(vl::Array());
    const std::string parent = text("Parent");
    // Parents "1" and "3" put an album at the top level. Any other parent must come earlier in the
    // list; an album whose parent is not found is dropped.
    if (parent.empty() || parent == "1" || parent == "3") {
      items.push_back(vl::Value(std::move(item)));
    } else if (vl::Dictionary* holder = findItem(items, parent)) {
      (*holder)[Keys::Folders].mutableArray().push_back(vl::Value(std::move(item)));
    }
  }
  // Has to wait until the albums are all placed, because a folder's contents follow it in the
  // list.
  for (vl::Value& item : items) fillFolderKeys(item.mutableDictionary());

  // Events or projects, first.
  const bool iPhoto = source == kSourceIPhoto;
  vl::Array rolls, rollKeys;
  for (const vl::Value& value : get(iPhoto ? "List of Rolls" : "Project List").arrayValue()) {
    const vl::Dictionary& roll = value.dictionaryValue();
    if (roll.empty()) continue;
    auto text = [&](const char* k) {
      auto it = roll.find(k);
      return it == roll.end() ? std::string() : idString(it->second);
    };
    vl::Array keys;
    if (auto it = roll.find(Keys::KeyList); it != roll.end() && it->second.isArray()) {
      keys = it->second.arrayValue();
    } else {
      keys = eventKeys[text(Keys::AlbumId)];
    }
    rollKeys.insert(rollKeys.end(), keys.begin(), keys.end());
    rolls.push_back(vl::Value(makeItem(text(Keys::AlbumId), source, text(iPhoto ? "RollName" : "ProjectName"), icons.event,
                                       std::move(keys), {})));
  }
  if (!rolls.empty()) {
    items.insert(items.begin(), vl::Value(makeItem(iPhoto ? "-12" : "-22", source, iPhoto ? "Events" : "Projects",
                                                   icons.events, std::move(rollKeys), std::move(rolls))));
  }

  // Faces, third.
  vl::Array faces, facesKeys;
  const vl::Value faceList = get("List of Faces");
  auto addFace = [&](const vl::Value& value) {
    const vl::Dictionary& face = value.dictionaryValue();
    auto key = face.find("key");
    auto name = face.find("name");
    if (key == face.end()) return;
    const std::string faceKey = idString(key->second);
    vl::Array keys = faceKeys[faceKey];
    facesKeys.insert(facesKeys.end(), keys.begin(), keys.end());
    faces.push_back(vl::Value(makeItem(faceKey, source, name == face.end() ? std::string() : name->second.stringValue(),
                                       icons.face, std::move(keys), {})));
  };
  // The list may be a dictionary or an array; in a dictionary the outer keys are ignored and the
  // "key" field of the face counts.
  if (faceList.isDictionary()) {
    for (const auto& [k, v] : faceList.dictionaryValue()) addFace(v);
  } else {
    for (const vl::Value& v : faceList.arrayValue()) addFace(v);
  }
  if (!faces.empty()) {
    vl::Value facesItem(makeItem(iPhoto ? "-13" : "-23", source, "Faces", icons.faces, std::move(facesKeys), std::move(faces)));
    // Index 2 is the third place. With two items appending gives the same place, and with fewer
    // the faces simply come last. The events item must already be in front for this to hold.
    if (items.size() < 3) {
      items.push_back(std::move(facesItem));
    } else {
      items.insert(items.begin() + 2, std::move(facesItem));
    }
  }

  tree = vl::Array{vl::Value(makeItem(iPhoto ? "-10" : "-20", source, source, icons.root, std::move(allKeys), std::move(items)))};
  {
    // Date, tree and pictures change under one lock, so another container cannot pair a new date
    // with an old tree.
    std::lock_guard lock(cache().mutex);
    if (date) cache().dates[source] = *date;
    cache().trees[source] = tree;
    cache().pictures[source] = std::move(pictures);
  }
  recordSource(source, date);
}

void KWMediaSourceContainer::reloadCustomFolder() {
  KWMediaGroup::Groups groups;
  KWMediaLibraryController::addRecursivelyCustomFolderMediaGroupsFromPath(customFolderDirectory_, groups);
  // Folder items from the groups; each item's key list holds the pictures of it and of all below it.
  std::function<vl::Dictionary(const KWMediaGroup&, const fs::path&)> itemOf = [&](const KWMediaGroup& group,
                                                                                    const fs::path& path) {
    // A folder with 2 pictures and a subfolder with 3 gets 5 entries, its own first. Unlike
    // library items, the key list holds picture entries rather than keys.
    vl::Array entries, folders;
    for (const auto& o : group.mediaObjects()) {
      entries.push_back(vl::Value(vl::Dictionary{{Keys::name, vl::Value(o->identifier())},
                                                 {Keys::hint, vl::Value(o->name())}}));
    }
    for (const auto& child : group.childGroups()) {
      vl::Dictionary item = itemOf(*child, path / child->name());
      // A reference into the item, so its entries must be copied before the item is moved into the
      // folders.
      const vl::Array& below = item[Keys::KeyList].arrayValue();
      entries.insert(entries.end(), below.begin(), below.end());
      folders.push_back(vl::Value(std::move(item)));
    }
    return makeItem(path.string(), kSourceCustomFolder, group.name(), "media_custom_folder", std::move(entries),
                    std::move(folders));
  };
  vl::Array folders, keys;
  // Only the first group is used, as the top folder; with none, the root item is still made, with
  // empty lists.
  if (!groups.empty()) {
    vl::Dictionary top = itemOf(*groups.front(), fs::path(customFolderDirectory_));
    keys = top[Keys::KeyList].arrayValue();
    folders.push_back(vl::Value(std::move(top)));
  }
  customFolderTree_ = vl::Array{vl::Value(makeItem("-30", kSourceCustomFolder,
                                                   vl::Bundle::mainBundle().localizedString("Custom Folder", {}, "kw"),
                                                   "media_custom_folder", std::move(keys), std::move(folders)))};
  recordSource(kSourceCustomFolder, std::nullopt);
}

const vl::Array& KWMediaSourceContainer::treeWithSourceName(const std::string& sourceName) const {
  static const vl::Array none;
  if (sourceName == kSourceIPhoto) return iPhotoTree_;
  if (sourceName == kSourceAperture) return apertureTree_;
  if (sourceName == kSourceCustomFolder) return customFolderTree_;
  return none;
}

std::string KWMediaSourceContainer::sourcesArrayObjectAtIndex(size_t index) const {
  return index < sourcesArray_.size() ? sourcesArray_[index] : std::string();
}

// Reads the shared cache and not this container's tree. Keys without an entry are skipped and
// repeated keys repeat, so positions in the result need not match positions in the key list. The
// custom folder has no pictures here and gives an empty array.
vl::Array KWMediaSourceContainer::dictionaryOfImagesWithSourceName(const std::string& sourceName,
                                                                   const vl::Array& keyLists) const {
  vl::Array out;
  std::lock_guard lock(cache().mutex);
  auto library = cache().pictures.find(sourceName);
  if (library == cache().pictures.end()) return out;
  for (const vl::Value& key : keyLists) {
    auto it = library->second.find(idString(key));
    if (it != library->second.end()) out.push_back(it->second);
  }
  return out;
}

bool KWMediaSourceContainer::mediaSourceNeedUpdateWithSourceName(const std::string& sourceName) const {
  const std::string file = pathToAppleMediaSourcesXmlWithSourceName(sourceName);
  const std::optional<double> date = file.empty() ? std::nullopt : modificationDate(file);
  auto known = xmlModificationDateInformation_.find(sourceName);
  // Without a library file, an update is due only if one was loaded before, as its tree is now
  // stale; the custom folder records no date and so gives false. With a file, an update is due
  // when this container never loaded it or the date differs.
  if (!date) return known != xmlModificationDateInformation_.end();
  return known == xmlModificationDateInformation_.end() || known->second != *date;
}
