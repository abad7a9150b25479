#pragma once
// VLImageBrowserView: the one thumbnail browser every browser of the program
// uses: a grid of items (VLImageBrowserItem) with their pictures and titles
// on the dark background, in a cell size the user can double and that each
// browser (by its identifier) remembers under
// "ImageBrowser_<identifier>_RepresentationMode".
//
// Thumbnails are made on the environment's background queue and kept in a
// cache of the view keyed by the item's identity and the pixel size, so a
// folder of hundreds of pictures stays responsive; a cell whose picture is
// not ready yet draws empty until it arrives. Keyboard: the arrow keys,
// Home/End and Page Up/Down move the selection; Return activates the current
// item, as does a double click. A drag of the selection carries what the
// owner's writer (setItemsWriter) makes of it.
#include <QCache>
#include <QImage>
#include <QListView>
#include <QSet>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class QDrag;
class QMimeData;
class VLBackgroundJobs;
class VLImageBrowserItem;

class VLImageBrowserView : public QListView {
  Q_OBJECT

 public:
  using Items = std::vector<std::shared_ptr<VLImageBrowserItem>>;

  // The user-defaults key of the stored mode: "ImageBrowser_%@_RepresentationMode".
  static constexpr const char* kRepresentationModeKeyFormat = "ImageBrowser_%@_RepresentationMode";
  static QSize cellSize() { return {82, 82}; }

  explicit VLImageBrowserView(QWidget* parent = nullptr);
  ~VLImageBrowserView() override;

  // The identifier names the stored mode; set it before awakeFromNib.
  QString identifier() const { return identifier_; }
  void setIdentifier(const QString& identifier);
  static QString representationModeKey(const QString& identifier);
  // Set-up once the owner has configured the view: takes the stored mode
  // (1 without one) and sizes the cells by it.
  void awakeFromNib();

  unsigned representationMode() const { return representationMode_; }
  // Cells of 82 x mode points; reloads, stores the mode, remembers it.
  void setRepresentationMode(unsigned mode);
  // 2 from 1, else 1.
  void toggleRepresentationMode();
  // The cell size in points (an owner may set its own after awakeFromNib).
  QSize currentCellSize() const { return cellSize_; }
  void setCellSize(QSize size);

  void setItems(Items items);
  const Items& items() const { return items_; }
  // Every item asks for its picture again (the cache is kept).
  void reloadData();
  // Replaces all tool tips by one per item of the list, by index.
  void addToolTipItems(Items items);
  int toolTipCount() const { return static_cast<int>(toolTipItems_.size()); }
  // The tool tip over the item at the index ("" when it has none).
  QString toolTipAt(int index) const;

  // Selected indexes, ascending; selecting replaces the selection.
  QList<int> selectionIndexes() const;
  void setSelectionIndexes(const QList<int>& indexes);
  // The item's frame in the view's coordinates.
  QRect itemFrameAtIndex(int index) const;

  // The thumbnail ready for the item at the device pixel ratio (0: the
  // view's own); null while it is being made.
  QImage thumbnailForIndex(int index, double ratio = 0) const;
  // Thumbnails asked for and not yet delivered.
  int pendingThumbnails() const { return pending_.size(); }
  void clearThumbnailCache();

  // What a drag of the items at the indexes carries; no writer or no data:
  // no drag.
  using ItemsWriter = std::function<std::unique_ptr<QMimeData>(const QList<int>& indexes)>;
  void setItemsWriter(ItemsWriter writer) { writer_ = std::move(writer); }
  // The content-item drag of picture files ("ContextFileNamesPBoardType"):
  // {"Filenames": the paths of the items at the indexes, "ContextObject":
  // the kind of picture ("PlainImage" when empty), "ContentDimensions": the
  // last item's content dimensions}; null when no item there has a path.
  static std::unique_ptr<QMimeData> fileItemsMimeData(const Items& items, const QList<int>& indexes,
                                                       const QString& contextObject);
  // Runs a prepared drag (by default QDrag::exec with the copy action); tests
  // set their own.
  using DragRunner = std::function<Qt::DropAction(QDrag& drag)>;
  static void setDragRunner(DragRunner runner);
  // Runs the drag through the runner set (the copy action without one); the
  // other grids of pictures start their drags here too.
  static Qt::DropAction runDrag(QDrag& drag);

 Q_SIGNALS:
  // After every mouse release in the view, on an item or not, once the
  // selection is settled.
  void mouseUpAction(VLImageBrowserView* browser);
  // A double click or Return on an item.
  void itemActivated(int index);
  void selectionDidChange();

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void startDrag(Qt::DropActions supportedActions) override;

 private:
  class Model;
  class Delegate;
  friend class Model;

  void applyCellSize();
  QString thumbnailKey(const VLImageBrowserItem& item, QSize pixels) const;
  QSize thumbnailPixels(double ratio) const;
  // The cached picture for the device pixel ratio, or null after asking the
  // queue for it.
  QImage requestThumbnail(int row, double ratio) const;
  void thumbnailArrived(const QString& key, QSize pixels, const QImage& image);

  QString identifier_;
  unsigned representationMode_ = 1;
  QSize cellSize_ = cellSize();
  Items items_;
  Items toolTipItems_;
  Model* model_ = nullptr;
  ItemsWriter writer_;
  mutable QCache<QString, QImage> cache_;
  mutable QSet<QString> pending_;
  // The thumbnail jobs of the view still on the queue.
  std::unique_ptr<VLBackgroundJobs> jobs_;
};
