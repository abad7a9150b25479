#pragma once
// VLFinderSourceController: the Images tab of the content panel
// ("FINDER_EX"). A category pop-up over the content library's clip-art
// folders and a folder or files the user picked; a folder is scanned on a
// worker thread (one level of sub-folders, names sorted) into the thumbnail
// browser, and the newest choice always wins. A click puts the picture into
// the document through "VLReplaceContentDataNotification"; a drag carries the
// files, or a saved style unit, to the canvas.
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class KWCatalogPictureController;
class QAction;
class QMimeData;
class QPushButton;
class QStackedWidget;
class QWidget;
class VLBackgroundView;
class VLImageBrowserItem;
class VLImageBrowserView;
namespace vl {
class PopUpButton;
}

// The interface "FinderView".
struct VLFinderViewUI {
  QWidget* view = nullptr;
  vl::PopUpButton* categoryPopUpButton = nullptr;
  QPushButton* openButton = nullptr;
  QStackedWidget* contentTabView = nullptr;  // pages "BACKGROUNDS" and "MEDIA_LIBRARY" (property "identifier")
  VLBackgroundView* backgroundView = nullptr;
  VLImageBrowserView* imageBrowser = nullptr;
};
VLFinderViewUI buildFinderView(QWidget* parent = nullptr);

class VLFinderSourceController : public QObject {
 public:
  enum : int { kCustomFolderTag = 110, kChooseFolderTag = 111, kCustomFilesTag = 112 };
  // m-photos: the photo library category.
  enum : int { kPhotosTag = 100 };
  // The photo browser, made at the first choice of "Photos"; null before.
  KWCatalogPictureController* catalogPictureController() const { return catalogPictureController_; }
  // end m-photos
  struct DefaultsKeys {
    static constexpr const char* RecentClipartPath = "RecentClipartPath";
    static constexpr const char* RecentFinderCategoryIndex = "RecentFinderCategoryIndex";
    static constexpr const char* LastCustomFolderURL = "LastCustomFolderURL";
    static constexpr const char* RecentFinderCustomFileURLList = "RecentFinderCustomFileURLList";
  };
  using Items = std::vector<std::shared_ptr<VLImageBrowserItem>>;

  explicit VLFinderSourceController(QWidget* parent = nullptr);
  ~VLFinderSourceController() override;

  const VLFinderViewUI& ui() const { return ui_; }
  QWidget* view() const { return ui_.view; }
  const std::optional<std::string>& activePath() const { return activePath_; }
  void setActivePath(std::optional<std::string> path) { activePath_ = std::move(path); }
  const Items& images() const { return images_; }
  // Scans started and not yet installed or dropped.
  int pendingScans() const { return pendingScans_; }

  void fillCategoriesPopUpButton();
  // Chooses the remembered category again (every time the tab is shown).
  void start();
  void chooseCategoryWithMenuItem(QAction* item);
  // A click in the browser: the first selected picture into the document.
  void imageBrowserActionMouseUp();
  // What a drag of the items at the indexes carries; *count gets the number
  // of paths written.
  std::unique_ptr<QMimeData> writeItemsAtIndexes(const QList<int>& indexes, int* count = nullptr) const;

  // The items of a folder: its pictures, style packages' previews and saved
  // style units, names sorted, with one level of sub-folders.
  static Items scanFolder(const std::string& folder);
  // The item of one file; null for a file that is none of those kinds.
  static std::shared_ptr<VLImageBrowserItem> itemForPath(const std::string& path);

  // The open panel (folders and files, several at once); tests replace it.
  using OpenPanelRunner = std::function<std::optional<QStringList>(QWidget* parent)>;
  static void setOpenPanelRunner(OpenPanelRunner runner);

 private:
  void showOpenPanel();
  QString dataTypeOfSelectedCategory() const;
  int indexOfItemWithTag(int tag) const;

  VLFinderViewUI ui_;
  std::optional<std::string> activePath_;
  Items images_;
  // Each choice has a number; a scan installs its list only when no newer
  // choice was made.
  uint64_t choice_ = 0;
  int pendingScans_ = 0;
  std::shared_ptr<bool> alive_;
  // m-photos
  void showPhotos(QAction* item);
  KWCatalogPictureController* catalogPictureController_ = nullptr;
  // end m-photos
};
