#pragma once
// KWCatalogPictureView: the photo browser of the Images tab. An outline of
// the photo library's groups (the pictures folder with all its sub-folders,
// then the custom-folder group) above a grid of the pictures of the selected
// groups. A click on a picture puts it into the document (the grid posts the
// content-drop notification), a drag carries it to the canvas.
//
// The tree is listed on a worker thread by the model (a spinner shows over
// the outline meanwhile; the newest listing wins); at every change of the
// outline's selection the pictures are gathered on a worker thread, one
// gathering at a time, and a newer selection stops an older gathering and
// drops its result. The outline keeps its selection over a reload when the
// tree has the same shape.
//
// The custom-folder row's mark shows the custom folder in the file manager;
// with no folder chosen yet, or from the row's context menu, a folder
// chooser picks it and the tree is listed again.
#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Browsers/KWMediaGroup.h"
#include "Browsers/KWMediaLibraryController.h"
#include "Browsers/KWTextImageCell.h"

class QModelIndex;
class QProgressBar;
class QScrollArea;
class QStandardItemModel;
class QTreeView;
class KWActionCell;
class VLBackgroundView;
class VLPictCatalog;
class VLSplitView;

class KWCatalogPictureView : public QWidget {
 public:
  // Column identifiers of the outline.
  static constexpr const char* kNameColumn = "name";
  static constexpr const char* kMarkColumn = "mark";

  explicit KWCatalogPictureView(QWidget* parent = nullptr);
  ~KWCatalogPictureView() override;

  // Outlets.
  VLBackgroundView* containerView() const { return containerView_; }
  VLSplitView* splitView() const { return splitView_; }
  QTreeView* catalogPictureOutlineView() const { return outline_; }
  QProgressBar* catalogPictureOutlineViewProgress() const { return progress_; }
  VLPictCatalog* catalogPictureMatrix() const { return matrix_; }
  QScrollArea* catalogPictureScrollView() const { return matrixScroll_; }
  KWTextImageCell* nameCell() const { return nameCell_; }
  KWActionCell* markCell() const { return markCell_; }
  const KWCaptionStyle& cellCaptionParagraphStyle() const { return captionStyle_; }

  // Any object standing for the document (not owned); a change reloads.
  const void* document() const { return document_; }
  void setDocument(const void* document);

  const std::shared_ptr<KWMediaLibraryController>& mediaLibraryController() const { return model_; }
  void setMediaLibraryController(std::shared_ptr<KWMediaLibraryController> controller);
  bool abortCatalogPictureMatrixLoading() const;
  void setAbortCatalogPictureMatrixLoading(bool abort);

  // Lists the groups again (spinner shown until the listing is in).
  void loadMediaLibrary();
  void startProgress();
  void stopProgress();
  // Tree listings and picture gatherings started and not yet shown or dropped.
  int pendingLoads() const { return pendingTree_ + pendingPictures_; }
  // The group of an outline row (column 0); null for none.
  std::shared_ptr<KWMediaGroup> groupAtIndex(const QModelIndex& index) const;
  // The outline row of the first group with that name, depth first; invalid for none.
  QModelIndex indexOfGroupNamed(const std::string& name) const;

  // The mark's action: with the custom-folder row selected, shows the custom
  // folder in the file manager, or runs the chooser when there is none yet.
  // Answers whether the custom-folder row was selected.
  bool openCustomFolderInFinder();
  // The folder chooser; a confirmed folder becomes the custom folder and the
  // tree is listed again. Answers whether a folder was chosen.
  bool chooseCustomFolder();
  static QString customFolderToolTip();

  // Tests replace the file manager and the folder chooser (empty: the desktop's).
  using FolderOpener = std::function<bool(const QUrl&)>;
  using FolderChooser = std::function<std::optional<QString>(QWidget* parent, const QString& start)>;
  static void setFolderOpener(FolderOpener opener);
  static void setFolderChooser(FolderChooser chooser);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct Shared;
  void rebuildOutline();
  void appendGroups(const KWMediaGroup::Groups& groups, const std::vector<size_t>& parentPath, void* parentItem);
  void outlineViewSelectionDidChange();
  void loadPictures(KWMediaGroup::Groups groups);
  void placeProgress();
  bool isCustomFolderRowSelected() const;
  void showContextMenu(const QPoint& point);

  VLBackgroundView* containerView_ = nullptr;
  VLSplitView* splitView_ = nullptr;
  QTreeView* outline_ = nullptr;
  QStandardItemModel* outlineModel_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QScrollArea* matrixScroll_ = nullptr;
  VLPictCatalog* matrix_ = nullptr;
  KWTextImageCell* nameCell_ = nullptr;
  KWActionCell* markCell_ = nullptr;
  KWCaptionStyle captionStyle_;
  const void* document_ = nullptr;
  std::shared_ptr<KWMediaLibraryController> model_;
  // State the worker threads share with the view (the abort flag, the
  // gathering lock, the newest gathering's number); outlives the view.
  std::shared_ptr<Shared> shared_;
  int pendingTree_ = 0;
  int pendingPictures_ = 0;
  bool rebuilding_ = false;
};
