/*
 * Lists the pictures folder and a chosen custom folder into a tree of picture groups.
 * reloadInBackground drives it: the sources are picked on the calling thread, a detached thread
 * scans the folders, and a queued call hands the result to applyScanResult, which rebuilds the
 * tree with the custom group last. A generation counter ties the stages together: each reload and
 * the destructor raise it, and a scan whose number no longer matches is dropped. The tree and
 * selection have no lock and belong to the main thread; the folder settings and root groups are
 * guarded by mutexes.
 */
#include "Browsers/KWMediaLibraryController.h"

#include <QCollator>
#include <QCoreApplication>
#include <QImageReader>
#include <QMetaObject>
#include <QStandardPaths>
#include <QUrl>
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <set>
#include <thread>

#include "KWSecurityScopedBookmark.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/UserDefaults.h"

namespace fs = std::filesystem;

VL_DEFINE_OBJECT(KWMediaLibraryController, vl::Object)

void KWMediaLibraryController::registerProperties(vl::ClassInfo& info) {
  // A new mask takes effect at the next loadMediaLibrary; setting it does not rebuild the source
  // list.
  info.property(Keys::mediaLibrarySource, &KWMediaLibraryController::mediaLibrarySource,
                &KWMediaLibraryController::setMediaLibrarySource);
  info.property(Keys::mediaLibrarySourcesList, &KWMediaLibraryController::mediaLibrarySourcesList,
                &KWMediaLibraryController::setMediaLibrarySourcesList);
}

namespace {

// The lambda takes unsigned char because tolower is undefined for negative values, which bytes
// above 127 can be in a plain char.
std::string lowered(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// Process-wide settings behind the static functions, which run on both the worker and the main
// thread; the mutex guards both strings.
struct FolderState {
  std::mutex mutex;
  std::optional<std::string> customFolder;
  std::optional<std::string> picturesOverride;
};
FolderState& folderState() {
  static FolderState state;
  return state;
}

// The picture object of a file (its path with links resolved).
std::shared_ptr<KWMediaObject> pictureObject(const fs::path& real, const std::string& sourceIdentifier) {
  auto object = std::make_shared<KWMediaObject>();
  object->setIdentifier(real.string());
  object->setMediaSourceIdentifier(sourceIdentifier);
  object->setName(real.stem().string());
  object->setOriginalURL(QUrl::fromLocalFile(QString::fromStdString(real.string())).toString().toStdString());
  object->setMediaType(KWMediaObject::kMediaTypeImage);
  return object;
}

// The groups below one folder. ancestors holds the real paths of the folders being listed
// (the chain from the scan's top), so a link back into one of them is not followed.
struct FolderScan {
  std::string sourceIdentifier;
  // Set for a background scan: the scan stops once the generation moves on.
  const std::atomic<uint64_t>* generation = nullptr;
  // The number generation must still hold for the scan to go on; unused when generation is null.
  uint64_t expected = 0;
  int folders = 0;
  bool reportedCap = false;

  // Appends at most one group, for this folder, to groups and returns the folder's own pictures.
  // An empty return can mean a skipped folder or one without pictures; a caller tells them apart
  // by whether groups grew.
  KWMediaGroup::Objects scan(const fs::path& folder, KWMediaGroup::Groups& groups, std::vector<fs::path>& ancestors,
                             int depth) {
    std::error_code ec;
    const fs::path real = fs::canonical(folder, ec);
    if (ec || !fs::is_directory(real, ec)) return {};
    // The check covers the current chain, not every folder visited: two sibling links to the same
    // folder are both listed, while a link up to a parent would recurse and stops here.
    if (std::find(ancestors.begin(), ancestors.end(), real) != ancestors.end()) {
      VLLog("Photo library: \"%s\" leads back into a folder being listed; not followed", folder.c_str());
      return {};
    }
    // The top folder has depth 0, so depth 32 is still listed and 33 is not. The folder count runs
    // across the whole scan, and the limit is logged once per scan.
    if (depth > KWMediaLibraryController::kMaxFolderDepth || folders >= KWMediaLibraryController::kMaxFolderCount) {
      if (!reportedCap) VLLog("Photo library: \"%s\" is past the folder limit; not listed", folder.c_str());
      reportedCap = true;
      return {};
    }
    // Checked once per folder, so a superseded scan unwinds quickly. Folders already begun still
    // deliver partial groups, which the caller must drop by checking the generation again.
    if (generation && generation->load() != expected) return {};
    // Iterates the path as given, not the resolved one, so a linked folder is later named after
    // its link.
    fs::directory_iterator it(folder, ec);
    if (ec) return {};
    ++folders;
    // Must be matched by the pop_back after the loop; a return between the two would leave this
    // folder in the chain and make later siblings look like loops.
    ancestors.push_back(real);
    KWMediaGroup::Groups children;
    KWMediaGroup::Objects pictures;
    const auto& accepted = KWMediaLibraryController::acceptedExtensions();
    // Entries in the order people read names, so the outline and the grid
    // show the same order on every file system.
    std::vector<fs::directory_entry> entries;
    // A read error ends the loop but keeps the entries read so far, so the folder is listed with
    // what could be read.
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
      if (ec) break;
      entries.push_back(*it);
    }
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Compares runs of digits as numbers, so "2.png" comes before "10.png".
    collator.setNumericMode(true);
    std::stable_sort(entries.begin(), entries.end(), [&](const fs::directory_entry& a, const fs::directory_entry& b) {
      return collator.compare(QString::fromStdString(a.path().filename().string()),
                              QString::fromStdString(b.path().filename().string())) < 0;
    });
    for (const fs::directory_entry& item : entries) {
      const fs::path entry = item.path();
      std::error_code entryError;
      // is_directory follows links, so linked folders are entered too; that is why the chain of
      // ancestors is needed.
      if (item.is_directory(entryError)) {
        // The returned pictures are ignored on purpose of the layout: they already sit in the
        // child's group, and this folder's group holds its direct pictures alone.
        scan(entry, children, ancestors, depth + 1);
        continue;
      }
      // A broken link fails to resolve and is skipped. The type is judged by the target, so a link
      // "cover" to "Photo.JPG" gives the extension "jpg" and a picture named "Photo".
      const fs::path target = fs::canonical(entry, entryError);
      if (entryError || !fs::is_regular_file(target, entryError)) continue;
      std::string extension = target.extension().string();
      if (!extension.empty()) extension.erase(0, 1);
      extension = lowered(extension);
      if (std::find(accepted.begin(), accepted.end(), extension) == accepted.end()) continue;
      pictures.push_back(pictureObject(target, sourceIdentifier));
    }
    ancestors.pop_back();
    auto group = std::make_shared<KWMediaGroup>();
    group->setMediaSourceIdentifier(sourceIdentifier);
    group->setName(folder.filename().string());
    group->setTypeIdentifier(KWMediaLibraryController::kGroupFolder);
    group->setChildGroups(std::move(children));
    // Copied rather than moved, because the same list is returned below. Both lists share the
    // picture objects.
    group->setMediaObjects(pictures);
    groups.push_back(std::move(group));
    return pictures;
  }
};

// Starts a fresh scan with its own folder count and an empty chain. An empty path adds no group;
// without a generation the scan cannot be cancelled.
KWMediaGroup::Objects scanFolder(const std::string& path, const std::string& sourceIdentifier,
                                 KWMediaGroup::Groups& groups, const std::atomic<uint64_t>* generation = nullptr,
                                 uint64_t expected = 0) {
  if (path.empty()) return {};
  FolderScan scan{sourceIdentifier, generation, expected};
  std::vector<fs::path> ancestors;
  return scan.scan(fs::path(path), groups, ancestors, 0);
}

// The root group of the system photo source: the pictures folder's own group.
std::shared_ptr<KWMediaGroup> picturesRootGroup(const std::atomic<uint64_t>* generation = nullptr,
                                                uint64_t expected = 0) {
  KWMediaGroup::Groups groups;
  scanFolder(KWMediaLibraryController::picturesFolderPath(), KWMediaLibraryController::kSourcePhotos, groups,
             generation, expected);
  // No group means the folder could not be listed or the scan was superseded before it began.
  if (groups.empty()) return nullptr;
  auto root = groups.front();
  // The scan marks every group as a folder; the top one is retagged so that groupIconName gives it
  // the source's own icon.
  root->setTypeIdentifier(KWMediaLibraryController::kGroupRoot);
  return root;
}

}  // namespace

// What one worker scan found. The worker fills it alone and then passes it on through the event
// queue, so it needs no lock.
struct KWMediaLibraryController::ScanResult {
  std::vector<std::pair<std::string, std::shared_ptr<KWMediaGroup>>> roots;
  std::shared_ptr<KWMediaGroup> customFolder;
};

// The bits add up to 2 + 4 + 8 + 16 = 30; Music is left out.
KWMediaLibraryController::KWMediaLibraryController() : KWMediaLibraryController(PhotosApp | IPhoto | Aperture | PhotoBooth) {}

KWMediaLibraryController::KWMediaLibraryController(uint64_t mediaLibrarySource) : mediaLibrarySource_(mediaLibrarySource) {}

// Makes any running scan stale. The counter is held by a shared_ptr that the worker copies, so the
// worker can still read it after the controller is gone.
KWMediaLibraryController::~KWMediaLibraryController() { generation_->fetch_add(1); }

// Built once, on first use, from the formats Qt can read plus four added ones. A format present
// twice does not matter to the lookup in the scan.
const std::vector<std::string>& KWMediaLibraryController::acceptedExtensions() {
  static const std::vector<std::string> extensions = [] {
    std::vector<std::string> out;
    for (const QByteArray& format : QImageReader::supportedImageFormats()) out.push_back(lowered(format.toStdString()));
    for (const char* e : {"pdf", "eps", "ps", "hpi"}) out.emplace_back(e);
    return out;
  }();
  return extensions;
}

std::string KWMediaLibraryController::picturesFolderPath() {
  {
    // The lock covers just the override; the path is copied out before it is released.
    std::lock_guard lock(folderState().mutex);
    if (folderState().picturesOverride) return *folderState().picturesOverride;
  }
  return QStandardPaths::writableLocation(QStandardPaths::PicturesLocation).toStdString();
}

void KWMediaLibraryController::setPicturesFolderPathForTesting(const std::string& path) {
  std::lock_guard lock(folderState().mutex);
  if (path.empty()) {
    folderState().picturesOverride.reset();
  } else {
    folderState().picturesOverride = path;
  }
}

// Resolves the stored bookmark on first use and caches the result. While nothing is stored the
// cache stays empty, so the next call looks in the defaults again.
std::optional<std::string> KWMediaLibraryController::lastCutomFolderURL() {
  std::lock_guard lock(folderState().mutex);
  if (!folderState().customFolder) {
    const vl::Value stored = vl::UserDefaults::standardUserDefaults().objectForKey(kLastCustomFolderURLKey);
    if (!stored.isNull()) folderState().customFolder = KWSecurityScopedBookmark::resolveBookmark(stored);
  }
  return folderState().customFolder;
}

// An empty path is ignored and keeps the current folder. The cache is emptied rather than set, so
// the next lastCutomFolderURL reads back what was stored; holding the lock throughout keeps a
// reader from caching the old folder in between.
void KWMediaLibraryController::setLastCustomFolderURL(const std::string& folderPath) {
  if (folderPath.empty()) return;
  std::lock_guard lock(folderState().mutex);
  folderState().customFolder.reset();
  std::error_code ec;
  const fs::path real = fs::canonical(folderPath, ec);
  // A path that cannot be resolved is bookmarked as given. If no bookmark results, the stored one
  // stays in force.
  const auto bookmark = KWSecurityScopedBookmark::bookmarkForPath(ec ? folderPath : real.string());
  if (bookmark) vl::UserDefaults::standardUserDefaults().setObjectForKey(vl::Value(*bookmark), kLastCustomFolderURLKey);
}

std::shared_ptr<KWMediaObject> KWMediaLibraryController::mediaObjectByIdentificator(const std::string& objectIdentifier,
                                                                                    const std::string& sourceIdentifier) {
  // The system source's objects are its files: an object is found again from its path.
  if (objectIdentifier.empty() || sourceIdentifier != kSourcePhotos) return nullptr;
  std::error_code ec;
  const fs::path real = fs::canonical(objectIdentifier, ec);
  // This call overwrites the error of the one before. An object that failed to resolve leaves real
  // empty, and its relative path is then empty too, which is rejected below.
  const fs::path root = fs::canonical(picturesFolderPath(), ec);
  if (ec || root.empty()) return nullptr;
  const fs::path relative = real.lexically_relative(root);
  // Accepts files below the pictures folder alone: with root /p/Pictures, /p/Docs/a.png gives
  // ../Docs/a.png and is refused. The root itself gives "." and fails the regular-file test.
  if (relative.empty() || *relative.begin() == "..") return nullptr;
  if (!fs::is_regular_file(real, ec)) return nullptr;
  return pictureObject(real, kSourcePhotos);
}

bool KWMediaLibraryController::isMediaObjectImage(const std::shared_ptr<KWMediaObject>& object) {
  return object && object->mediaType() == KWMediaObject::kMediaTypeImage;
}

// Answers an empty string when no icon fits, for instance for a Photos group with neither group
// type.
std::string KWMediaLibraryController::groupIconName(const KWMediaGroup& group) {
  const std::string& source = group.mediaSourceIdentifier();
  if (source == kCustomFolderIdentifier || source == kCustomFolderChildIdentifier) return "media_custom_folder";
  if (source == kSourcePhotoBooth) return "media_photoBooth";
  if (source == kSourcePhotos) {
    if (group.typeIdentifier() == kGroupRoot) return "media_photos";
    if (group.typeIdentifier() == kGroupFolder) return "media_photos_folder";
  }
  return {};
}

void KWMediaLibraryController::setMediaLibrarySourcesList(std::vector<std::string> list) {
  mediaLibrarySourcesList_ = std::move(list);
  // Sent at every call, even when the new list equals the old one.
  didChangeValueForKey(Keys::mediaLibrarySourcesList);
}

// Each index picks a group and the next one looks among its children: {0, 2} is the third child of
// the first top-level group. An empty path gives null.
std::shared_ptr<KWMediaGroup> KWMediaLibraryController::groupAtIndexPath(const IndexPath& path) const {
  const KWMediaGroup::Groups* level = &tree_;
  std::shared_ptr<KWMediaGroup> group;
  for (size_t index : path) {
    if (index >= level->size()) return nullptr;
    group = (*level)[index];
    level = &group->childGroups();
  }
  return group;
}

void KWMediaLibraryController::loadMediaLibrary() {
  // Only the system photo source exists on Linux, and only when the platform names a pictures folder.
  std::vector<std::string> list;
  std::error_code ec;
  const std::string pictures = picturesFolderPath();
  if ((mediaLibrarySource_ & PhotosApp) && !pictures.empty() && fs::is_directory(pictures, ec)) {
    list.emplace_back(kSourcePhotos);
  }
  setMediaLibrarySourcesList(std::move(list));
  // Runs even when no source was found, so the delegate can show an empty library.
  if (delegate_) delegate_(*this);
}

std::vector<KWMediaLibraryController::IndexPath> KWMediaLibraryController::clearMediaGroupsTreeView() {
  // The clear that follows matters because a moved-from vector has no guaranteed content.
  std::vector<IndexPath> previous = std::move(selection_);
  selection_.clear();
  tree_.clear();
  return previous;
}

void KWMediaLibraryController::loadMediaRootGroups() {
  std::vector<std::pair<std::string, std::shared_ptr<KWMediaGroup>>> roots;
  for (const std::string& source : mediaLibrarySourcesList_) {
    if (source == kSourcePhotos) {
      // Scans before taking the lock, so the mutex is held just for the swap. A source without a
      // root group is left out.
      if (auto root = picturesRootGroup()) roots.emplace_back(source, std::move(root));
    }
  }
  std::lock_guard lock(rootGroupsMutex_);
  rootGroups_ = std::move(roots);
}

// Appends without emptying the tree, so clearMediaGroupsTreeView must run first or the roots
// appear twice. Given paths are taken unchecked; one that no longer fits makes groupAtIndexPath
// answer null. With no paths and no roots the selection stays as it was.
void KWMediaLibraryController::fillMediaGroupsTreeView(const std::vector<IndexPath>& paths) {
  {
    std::lock_guard lock(rootGroupsMutex_);
    for (const auto& [source, root] : rootGroups_) tree_.push_back(root);
  }
  if (!paths.empty()) {
    selection_ = paths;
  } else if (!tree_.empty()) {
    selection_ = {IndexPath{0}};
  }
}

// Returns a group even when no folder is chosen or it cannot be listed, so the outline keeps its
// custom-folder row. Touches no member data, which lets the worker call it without the controller.
std::shared_ptr<KWMediaGroup> KWMediaLibraryController::loadCustomFolderMediaGroup() {
  auto group = std::make_shared<KWMediaGroup>();
  group->setMediaSourceIdentifier(kCustomFolderIdentifier);
  group->setName(vl::Bundle::mainBundle().localizedString("Custom Folder", {}, "kw"));
  if (const auto folder = lastCutomFolderURL()) {
    KWMediaGroup::Groups groups;
    KWMediaGroup::Objects pictures = addRecursivelyCustomFolderMediaGroupsFromPath(*folder, groups);
    if (!groups.empty()) {
      // The chosen folder becomes a child of this group, and its own pictures are also put on the
      // group itself, so selecting the row shows them directly.
      group->setChildGroups(std::move(groups));
      group->setMediaObjects(std::move(pictures));
    }
  }
  return group;
}

void KWMediaLibraryController::fillCustomFolderMediaGroupTreeView(const std::shared_ptr<KWMediaGroup>& group) {
  std::vector<IndexPath> remembered = std::move(selection_);
  selection_.clear();
  // Removing the old group first makes repeated calls leave one custom group; a null group just
  // removes it. Appending at the end keeps the index paths of the source roots valid.
  std::erase_if(tree_, [](const auto& g) { return g->mediaSourceIdentifier() == kCustomFolderIdentifier; });
  if (group) tree_.push_back(group);
  selection_ = std::move(remembered);
}

KWMediaGroup::Objects KWMediaLibraryController::addRecursivelyCustomFolderMediaGroupsFromPath(
    const std::string& folderPath, KWMediaGroup::Groups& groups) {
  return scanFolder(folderPath, kCustomFolderChildIdentifier, groups);
}

// Abort is checked between groups, not within one, and a null abort never stops it. The filter is
// matched against the name, which for scanned files lacks the extension; a picture held by two
// groups is returned twice.
KWMediaGroup::Objects KWMediaLibraryController::loadMediaObjectsForGroups(const KWMediaGroup::Groups& groups,
                                                                          const std::atomic<bool>* abort,
                                                                          const std::string& filterString) {
  KWMediaGroup::Objects out;
  const QString filter = QString::fromStdString(filterString);
  for (const auto& group : groups) {
    if (abort && abort->load()) break;
    if (!group) continue;
    for (const auto& object : group->mediaObjects()) {
      if (filter.isEmpty() || QString::fromStdString(object->name()).contains(filter, Qt::CaseInsensitive)) {
        out.push_back(object);
      }
    }
  }
  return out;
}

// The order matters: the clear empties tree and selection, the roots must be in place before the
// fill reads them, and the custom group goes last. The selection must therefore be a copy, not a
// reference to selection_.
void KWMediaLibraryController::applyScanResult(ScanResult& result, const std::vector<IndexPath>& selection) {
  clearMediaGroupsTreeView();
  {
    std::lock_guard lock(rootGroupsMutex_);
    rootGroups_ = std::move(result.roots);
  }
  fillMediaGroupsTreeView(selection);
  fillCustomFolderMediaGroupTreeView(result.customFolder);
}

void KWMediaLibraryController::reloadInBackground(std::function<void()> done) {
  loadMediaLibrary();
  // fetch_add returns the old value, hence the + 1. If a first reload gets 1 and a second raises
  // the counter to 2, the first finds 2 != 1, stops, and never calls its done.
  const uint64_t generation = generation_->fetch_add(1) + 1;
  // A weak pointer keeps a long scan from holding the controller alive.
  std::weak_ptr<KWMediaLibraryController> weak =
      std::static_pointer_cast<KWMediaLibraryController>(shared_from_this());
  // Copied here so the worker never reads the member, which the main thread may replace meanwhile.
  const std::vector<std::string> sources = mediaLibrarySourcesList_;
  std::shared_ptr<std::atomic<uint64_t>> current = generation_;
  std::thread([weak, generation, sources, current, done = std::move(done)]() mutable {
    auto result = std::make_shared<ScanResult>();
    for (const std::string& source : sources) {
      if (current->load() != generation) return;  // superseded: stop listing
      if (source == kSourcePhotos) {
        if (auto root = picturesRootGroup(current.get(), generation)) result->roots.emplace_back(source, std::move(root));
      }
    }
    // Drops a root group left partial by a scan cancelled midway, and skips the custom folder,
    // whose scan has no cancellation and runs to its end.
    if (current->load() != generation) return;
    result->customFolder = loadCustomFolderMediaGroup();
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    // Using the application as context makes the call run in its thread, where tree and selection
    // may be changed.
    QMetaObject::invokeMethod(
        app,
        [weak, generation, result, done = std::move(done)] {
          auto self = weak.lock();
          // Tested again because a reload can start while this call waits in the queue.
          if (!self || self->generation_->load() != generation) return;  // a newer scan wins
          // Read now rather than when the scan began, so a selection changed during the scan is
          // kept.
          const std::vector<IndexPath> selection = self->selection_;
          self->applyScanResult(*result, selection);
          if (done) done();
        },
        Qt::QueuedConnection);
  }).detach();
}
