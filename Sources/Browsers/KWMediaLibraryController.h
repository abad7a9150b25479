#pragma once
// The photo library model: the photo sources that are present, the outline's
// tree of groups and the custom-folder group built from a folder on disk.
//
// On Linux the media-library service is the user's pictures folder
// (QStandardPaths::PicturesLocation), offered as the system photo source
// ("Photos" bit of the mask); the older applications' sources (music,
// iPhoto, Aperture, Photo Booth) are never present. Folders are listed on a
// detached worker thread that builds its groups privately and hands them to
// the main thread; a newer scan makes the results of older ones stale.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Browsers/KWMediaGroup.h"
#include "Platform/Foundation/Object.h"

class KWMediaLibraryController : public vl::Object {
  VL_OBJECT(KWMediaLibraryController, vl::Object)

 public:
  struct Keys : vl::Object::Keys {
    VL_KEYS(mediaLibrarySource, mediaLibrarySourcesList)
  };
  static constexpr const char* kLastCustomFolderURLKey = "LastCustomFolderURL";
  static constexpr const char* kCustomFolderIdentifier = "Custom Folder Identifier";
  static constexpr const char* kCustomFolderChildIdentifier = "Custom Folder Identifier Child";
  // Source identifiers and their bits in the mask.
  static constexpr const char* kSourceITunes = "iTunes";
  static constexpr const char* kSourcePhotos = "Photos";
  static constexpr const char* kSourceIPhoto = "iPhoto";
  static constexpr const char* kSourceAperture = "Aperture";
  static constexpr const char* kSourcePhotoBooth = "PhotoBooth";
  enum Source : uint64_t { Music = 1, PhotosApp = 2, IPhoto = 4, Aperture = 8, PhotoBooth = 16 };
  // Group types of the sources (the root group of a source is kGroupRoot).
  static constexpr const char* kGroupRoot = "root";
  static constexpr const char* kGroupFolder = "folder";
  // Folders nested deeper than this below the folder asked for are not listed.
  static constexpr int kMaxFolderDepth = 32;
  // One scan lists at most this many folders.
  static constexpr int kMaxFolderCount = 20000;

  using IndexPath = std::vector<size_t>;

  KWMediaLibraryController();  // every source the platform can have: mask 30
  explicit KWMediaLibraryController(uint64_t mediaLibrarySource);
  ~KWMediaLibraryController() override;

  // Class operations.
  static std::optional<std::string> lastCutomFolderURL();
  static void setLastCustomFolderURL(const std::string& folderPath);
  static std::shared_ptr<KWMediaObject> mediaObjectByIdentificator(const std::string& objectIdentifier,
                                                                   const std::string& sourceIdentifier);
  static bool isMediaObjectImage(const std::shared_ptr<KWMediaObject>& object);
  static std::string groupIconName(const KWMediaGroup& group);
  // The folder the system photo source lists ("" when the platform names none).
  static std::string picturesFolderPath();
  // Tests point the system photo source at a folder of their own (empty: the platform's again).
  static void setPicturesFolderPathForTesting(const std::string& path);
  // Lower-case extensions of the accepted picture files (bitmaps, PDF, EPS).
  static const std::vector<std::string>& acceptedExtensions();

  uint64_t mediaLibrarySource() const { return mediaLibrarySource_; }
  void setMediaLibrarySource(uint64_t mask) { mediaLibrarySource_ = mask; }
  const std::vector<std::string>& mediaLibrarySourcesList() const { return mediaLibrarySourcesList_; }
  void setMediaLibrarySourcesList(std::vector<std::string> list);
  // Told after the source list has been rebuilt.
  void setDelegate(std::function<void(KWMediaLibraryController&)> didLoad) { delegate_ = std::move(didLoad); }

  // The outline's model: the top-level groups and the selected index paths.
  const KWMediaGroup::Groups& mediaGroupsTree() const { return tree_; }
  const std::vector<IndexPath>& selectionIndexPaths() const { return selection_; }
  void setSelectionIndexPaths(std::vector<IndexPath> paths) { selection_ = std::move(paths); }
  // The group at an index path of the tree; none past the end.
  std::shared_ptr<KWMediaGroup> groupAtIndexPath(const IndexPath& path) const;

  void loadMediaLibrary();
  std::vector<IndexPath> clearMediaGroupsTreeView();
  // Worker thread: asks every listed source for its root group (lists the pictures folder).
  void loadMediaRootGroups();
  // Main thread: appends the root groups delivered so far and selects the paths (or the first node).
  void fillMediaGroupsTreeView(const std::vector<IndexPath>& paths);
  // Worker thread.
  static std::shared_ptr<KWMediaGroup> loadCustomFolderMediaGroup();
  // Main thread.
  void fillCustomFolderMediaGroupTreeView(const std::shared_ptr<KWMediaGroup>& group);
  // Builds the group of one folder, appends it to groups and answers the folder's own pictures.
  static KWMediaGroup::Objects addRecursivelyCustomFolderMediaGroupsFromPath(const std::string& folderPath,
                                                                             KWMediaGroup::Groups& groups);
  // The pictures of the groups, in order, those whose name holds the filter (any case) when one is
  // given; stops early, with what it has, when abort is set.
  static KWMediaGroup::Objects loadMediaObjectsForGroups(const KWMediaGroup::Groups& groups,
                                                         const std::atomic<bool>* abort,
                                                         const std::string& filterString = {});

  // Lists the sources and the custom folder on a detached worker thread and, on the main
  // thread, replaces the tree with the result and calls done. A later reload supersedes an
  // earlier one still running, whose listing stops and whose result is dropped; so does the
  // controller's teardown. The controller must be held by a shared_ptr; needs a running Qt
  // application for the hand-off.
  void reloadInBackground(std::function<void()> done = nullptr);
  // Scans started so far; a result is shown only when it is the newest scan's.
  uint64_t scanGeneration() const { return generation_->load(); }

 private:
  struct ScanResult;
  void applyScanResult(ScanResult& result, const std::vector<IndexPath>& selection);

  uint64_t mediaLibrarySource_ = 0;
  std::vector<std::string> mediaLibrarySourcesList_;
  std::function<void(KWMediaLibraryController&)> delegate_;
  KWMediaGroup::Groups tree_;
  std::vector<IndexPath> selection_;
  // Root groups the sources have delivered (source identifier, group), in list order.
  mutable std::mutex rootGroupsMutex_;
  std::vector<std::pair<std::string, std::shared_ptr<KWMediaGroup>>> rootGroups_;
  std::shared_ptr<std::atomic<uint64_t>> generation_ = std::make_shared<std::atomic<uint64_t>>(0);
};
