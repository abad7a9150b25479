/*
 * Shows items in an icon grid whose pictures are made in the background and painted once they
 * arrive. Painting a cell calls requestThumbnail(), which answers from the cache or starts one job
 * per key and returns a null image. The finished job posts its image to the main thread, where
 * thumbnailArrived() caches it and reports the matching rows as changed, so that the next paint
 * finds it. The model keeps no data of its own and reads the view's item list, so replacing the
 * list must be followed by a model reset. The cache and the set of pending keys are touched only
 * by the view's own methods, not by the job.
 */
#include "Browsers/VLImageBrowserView.h"

#include <QAbstractListModel>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QRunnable>
#include <QStyledItemDelegate>
#include <QThreadPool>
#include <QCoreApplication>
#include <algorithm>
#include <atomic>
#include <cmath>

#include "ArchiveKeys.h"
#include "Browsers/VLBackgroundJobs.h"
#include "Browsers/VLImageBrowserItem.h"
#include "Canvas/VLViewInsertion.h"
#include "Canvas/VLViewPasteboard.h"
#include "Controls/VLSkin.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/UserDefaults.h"
#include "VLEnvironment.h"
#include "VelloraColorAdditions.h"

namespace {

// Added to the grid height only, so rows are set apart while columns touch.
constexpr int kVerticalSpacing = 5;
constexpr double kTitlePoints = 10;
constexpr int kTitleGap = 2;
// Thumbnails kept per view, in kilobytes of pixels.
constexpr int kCacheKilobytes = 96 * 1024;

// One runner shared by all views, empty until set; while it is empty, runDrag() falls back to
// QDrag::exec.
VLImageBrowserView::DragRunner& dragRunner() {
  static VLImageBrowserView::DragRunner runner;
  return runner;
}

QFont titleFont() { return VLSkin::font(kTitlePoints); }

}  // namespace

// --- model ---------------------------------------------------------------------------------

class VLImageBrowserView::Model : public QAbstractListModel {
 public:
  explicit Model(VLImageBrowserView& view) : QAbstractListModel(&view), view_(view) {}

  int rowCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : static_cast<int>(view_.items_.size());
  }
  QVariant data(const QModelIndex& index, int role) const override {
    const int row = index.row();
    if (!index.isValid() || row < 0 || row >= rowCount()) return {};
    const VLImageBrowserItem& item = *view_.items_[static_cast<size_t>(row)];
    switch (role) {
      case Qt::DisplayRole:
      case Qt::AccessibleTextRole:
        return QString::fromStdString(item.imageTitle());
      case Qt::ToolTipRole: {
        const QString tip = view_.toolTipAt(row);
        return tip.isEmpty() ? QVariant() : QVariant(tip);
      }
      case Qt::DecorationRole: {
        // Asking for this role can start a thumbnail job. Until the picture is there the answer is
        // an invalid variant, the same as for a file that cannot be read.
        const QImage image = view_.requestThumbnail(row, view_.devicePixelRatioF());
        return image.isNull() ? QVariant() : QVariant(image);
      }
      case Qt::SizeHintRole:
        return view_.cellSize_;
      default:
        return {};
    }
  }
  Qt::ItemFlags flags(const QModelIndex& index) const override {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled : Qt::NoItemFlags;
  }
  // A reset makes the view forget its selection and current item, which is why reloadData() saves
  // the selected rows first.
  void reset() {
    beginResetModel();
    endResetModel();
  }
  // Naming just the decoration role tells listeners that the title and size of the row are
  // unchanged.
  void changedRow(int row) {
    const QModelIndex i = index(row);
    Q_EMIT dataChanged(i, i, {Qt::DecorationRole});
  }

 private:
  VLImageBrowserView& view_;
};

// --- cells ---------------------------------------------------------------------------------

// A cell: the thumbnail fitted into the area above the title, the title
// below in the 10-point label font; a selected cell is highlighted.
class VLImageBrowserView::Delegate : public QStyledItemDelegate {
 public:
  explicit Delegate(VLImageBrowserView& view) : QStyledItemDelegate(&view), view_(view) {}

  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return view_.cellSize_; }

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRectF cell = QRectF(option.rect).adjusted(2, 2, -2, -2);
    const bool selected = option.state & QStyle::State_Selected;
    if (selected) {
      QPainterPath frame;
      frame.addRoundedRect(cell, 4, 4);
      painter->fillPath(frame, VLSkin::qColor(VelloraColorAdditions::sharpSelectionColor()));
    }
    const QFontMetricsF metrics(titleFont());
    const double titleHeight = std::ceil(metrics.height());
    // The title strip is taken off the bottom. For an 82 x 82 cell the inset frame is 78 x 78;
    // with a title height of 13 the picture gets 78 - 6 = 72 across and 78 - 3 - 16 = 59 down.
    const QRectF picture = cell.adjusted(3, 3, -3, -(titleHeight + kTitleGap + 1));
    // Thumbnails are made for the device drawn on (a window, a 2x grab).
    // At least the window's ratio; more where the painter scales further.
    const QTransform toDevice = painter->deviceTransform();
    // The length of the transform's first row is the horizontal scale, and it holds under rotation
    // as well, where m11 alone could be 0. A window at ratio 1 grabbed at 2x gives 2, so an
    // 82-point cell asks for 164 pixels.
    const double ratio = std::max(view_.devicePixelRatioF(), std::hypot(toDevice.m11(), toDevice.m12()));
    const QImage image = view_.requestThumbnail(index.row(), ratio);
    if (!image.isNull() && picture.width() > 0 && picture.height() > 0) {
      // Pixels are turned back into points before fitting, so 164 pixels at ratio 2 count as 82;
      // otherwise the proportions would hold but the size would depend on the screen.
      const QSizeF size = QSizeF(image.size()) / image.devicePixelRatio();
      const QRectF target = VLSkin::fitRect(size, picture, true);
      painter->setRenderHint(QPainter::SmoothPixmapTransform);
      painter->drawImage(target, image);
    }
    const QRectF titleRect(cell.left() + 2, cell.bottom() - titleHeight - 1, cell.width() - 4, titleHeight);
    painter->setFont(titleFont());
    painter->setPen(selected ? option.palette.color(QPalette::HighlightedText)
                             : VLSkin::qColor(VelloraColorAdditions::sharpTableTextColor()));
    const QString title = metrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideMiddle, titleRect.width());
    painter->drawText(titleRect, Qt::AlignHCenter | Qt::AlignVCenter, title);
    if (option.state & QStyle::State_HasFocus && view_.hasFocus()) {
      painter->setPen(QPen(VLSkin::qColor(VelloraColorAdditions::sharpTableTextColor()), 1, Qt::DotLine));
      painter->setBrush(Qt::NoBrush);
      // The half-point inset centres the one-point pen on pixels, which keeps the dotted outline
      // sharp at ratio 1.
      painter->drawRoundedRect(cell.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    }
    painter->restore();
  }

 private:
  VLImageBrowserView& view_;
};

// --- the view ------------------------------------------------------------------------------

VLImageBrowserView::VLImageBrowserView(QWidget* parent)
    : QListView(parent), model_(new Model(*this)), cache_(kCacheKilobytes), jobs_(std::make_unique<VLBackgroundJobs>()) {
  setModel(model_);
  setItemDelegate(new Delegate(*this));
  setViewMode(QListView::IconMode);
  setMovement(QListView::Static);
  setResizeMode(QListView::Adjust);
  setWrapping(true);
  setUniformItemSizes(true);
  // The gap between rows is already part of the grid size set in applyCellSize().
  setSpacing(0);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setSelectionRectVisible(true);
  setDragEnabled(true);
  setDragDropMode(QAbstractItemView::DragOnly);
  setFocusPolicy(Qt::StrongFocus);
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  QPalette colours = palette();
  colours.setColor(QPalette::Base, VLSkin::qColor(VelloraColorAdditions::sharpBackgroundViewColor()));
  colours.setColor(QPalette::Window, VLSkin::qColor(VelloraColorAdditions::sharpBackgroundViewColor()));
  setPalette(colours);
  setAutoFillBackground(true);
  applyCellSize();
  connect(this, &QAbstractItemView::activated, this, [this](const QModelIndex& index) {
    if (index.isValid()) Q_EMIT itemActivated(index.row());
  });
  // This has to follow setModel(), which installs a new selection model; a connection made earlier
  // would be to nothing or to a discarded one.
  connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { Q_EMIT selectionDidChange(); });
}

// Jobs not yet started see the view gone and do nothing; the destructor
// waits for those already making a picture.
VLImageBrowserView::~VLImageBrowserView() { jobs_->stop(); }

// Since an existing accessible name is kept, a second identifier changes the object name and the
// defaults key but not the accessible name taken from the first.
void VLImageBrowserView::setIdentifier(const QString& identifier) {
  identifier_ = identifier;
  // The identifier names the browser only when it has no name a person reads.
  if (accessibleName().isEmpty()) setAccessibleName(identifier);
  setObjectName(identifier);
}

QString VLImageBrowserView::representationModeKey(const QString& identifier) {
  return QString::fromLatin1(kRepresentationModeKeyFormat).replace(QLatin1String("%@"), identifier);
}

void VLImageBrowserView::awakeFromNib() {
  representationMode_ = 1;
  const vl::Value stored =
      vl::UserDefaults::standardUserDefaults().objectForKey(representationModeKey(identifier_).toStdString());
  // A stored value that is not a number is ignored and leaves mode 1.
  if (stored.isNumber()) representationMode_ = static_cast<unsigned>(stored.intValue());
  // The static base size is multiplied, not the current one, so calling this again does not
  // compound: mode 2 gives 164 x 164 each time.
  cellSize_ = cellSize() * static_cast<int>(representationMode_);
  applyCellSize();
}

// The new cell size changes the thumbnail keys, so the reload asks for pictures at that size.
// Those of the old size stay cached until evicted, and switching back can reuse them. The mode is
// stored under the current identifier, which must therefore be set before.
void VLImageBrowserView::setRepresentationMode(unsigned mode) {
  cellSize_ = cellSize() * static_cast<int>(mode);
  applyCellSize();
  reloadData();
  vl::UserDefaults::standardUserDefaults().setInteger(static_cast<int64_t>(mode),
                                                      representationModeKey(identifier_).toStdString());
  representationMode_ = mode;
}

// Mode 2 goes to 1 and every other mode goes to 2, so a stored 3 becomes 2.
void VLImageBrowserView::toggleRepresentationMode() { setRepresentationMode(representationMode_ == 2 ? 1 : 2); }

// The size is neither stored nor reflected in the mode, and the next setRepresentationMode()
// replaces it.
void VLImageBrowserView::setCellSize(QSize size) {
  cellSize_ = size;
  applyCellSize();
}

void VLImageBrowserView::applyCellSize() {
  // Cells of 82 x 82 sit on a grid of 82 x 87.
  setGridSize(cellSize_ + QSize(0, kVerticalSpacing));
  setIconSize(cellSize_);
  doItemsLayout();
}

// The selection is lost here, while tool tips, cached pictures and running jobs are kept. A job
// begun for the old list still delivers, and its picture is used if an item of the new list has
// the same key.
void VLImageBrowserView::setItems(Items items) {
  items_ = std::move(items);
  model_->reset();
}

void VLImageBrowserView::reloadData() {
  const QList<int> selected = selectionIndexes();
  model_->reset();
  // The selection comes back by row number, not by item.
  setSelectionIndexes(selected);
}

void VLImageBrowserView::addToolTipItems(Items items) { toolTipItems_ = std::move(items); }

QString VLImageBrowserView::toolTipAt(int index) const {
  // The tool tip list is separate from the items and may be shorter, so its own count is the
  // limit.
  if (index < 0 || index >= toolTipCount()) return {};
  const auto& item = toolTipItems_[static_cast<size_t>(index)];
  return item ? QString::fromStdString(item->imageTitle()) : QString();
}

QList<int> VLImageBrowserView::selectionIndexes() const {
  QList<int> rows;
  for (const QModelIndex& index : selectionModel()->selectedIndexes()) rows.append(index.row());
  // Qt gives the selected indexes in no promised order; startDrag() relies on the last one being
  // the highest row.
  std::sort(rows.begin(), rows.end());
  return rows;
}

void VLImageBrowserView::setSelectionIndexes(const QList<int>& indexes) {
  QItemSelection selection;
  for (int row : indexes)
    if (row >= 0 && row < model_->rowCount()) selection.select(model_->index(row), model_->index(row));
  // Everything is selected in a single call, so listeners hear of at most one change rather than
  // one per row. An empty list clears the selection, and rows out of range are dropped.
  selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
  // The first row given becomes the current item, from which the arrow keys move on; NoUpdate
  // keeps this from altering the selection just made.
  if (!indexes.isEmpty() && indexes.front() >= 0 && indexes.front() < model_->rowCount())
    selectionModel()->setCurrentIndex(model_->index(indexes.front()), QItemSelectionModel::NoUpdate);
}

QRect VLImageBrowserView::itemFrameAtIndex(int index) const { return visualRect(model_->index(index)); }

QSize VLImageBrowserView::thumbnailPixels(double ratio) const {
  // The size covers the whole cell, title strip included, and is rounded: 82 points at ratio 1.5
  // are 123 pixels. A ratio of 0 or less means the view's own.
  return (QSizeF(cellSize_) * (ratio > 0 ? ratio : devicePixelRatioF())).toSize();
}

QString VLImageBrowserView::thumbnailKey(const VLImageBrowserItem& item, QSize pixels) const {
  // An unflipped "/t/a.png" at 164 pixels without a variant gives "/t/a.png|164x164|0|". Items
  // with equal keys share one picture and one job, so whatever changes the drawing has to be part
  // of the key.
  return QStringLiteral("%1|%2x%3|%4|%5")
      .arg(QString::fromStdString(item.imageUID()))
      .arg(pixels.width())
      .arg(pixels.height())
      .arg(item.isFlipped() ? 1 : 0)
      .arg(QString::fromStdString(item.thumbnailVariant()));
}

// Looks in the cache only and never starts a job. A null image can also mean that the file was
// tried and could not be read.
QImage VLImageBrowserView::thumbnailForIndex(int index, double ratio) const {
  if (index < 0 || index >= static_cast<int>(items_.size()) || !items_[static_cast<size_t>(index)]) return {};
  const QImage* cached = cache_.object(thumbnailKey(*items_[static_cast<size_t>(index)], thumbnailPixels(ratio)));
  return cached ? *cached : QImage();
}

QImage VLImageBrowserView::requestThumbnail(int row, double ratio) const {
  if (row < 0 || row >= static_cast<int>(items_.size())) return {};
  const std::shared_ptr<VLImageBrowserItem>& item = items_[static_cast<size_t>(row)];
  if (!item) return {};
  // Settled before the key is made because the same ratio is later stamped on the image; written
  // this way, the test catches NaN too.
  if (!(ratio > 0)) ratio = devicePixelRatioF();
  const QSize pixels = thumbnailPixels(ratio);
  const QString key = thumbnailKey(*item, pixels);
  // A cached null image is returned as well, which stops an unreadable file from being tried at
  // every paint.
  if (const QImage* cached = cache_.object(key)) return *cached;
  // Repaints while a job runs, and other rows with the same key, wait for that job instead of
  // starting another.
  if (pending_.contains(key)) return {};
  pending_.insert(key);
  QPointer<VLImageBrowserView> view(const_cast<VLImageBrowserView*>(this));
  // The maker is built on the calling thread, so the job works with captured values and never
  // touches the item.
  VLImageBrowserItem::ThumbnailMaker make = item->thumbnailMaker();
  jobs_->start([view, key, pixels, ratio, make](const std::atomic<bool>& alive) {
    QImage image = make ? make(pixels) : QImage();
    if (!image.isNull()) image.setDevicePixelRatio(ratio);
    // Delivered on the main thread, to the view if it still exists.
    if (alive.load())
      QMetaObject::invokeMethod(
          QCoreApplication::instance(), [view, key, pixels, image] {
            // The call is posted to the application object because the view may be destroyed while
            // the job is finishing. The weak pointer is tested on the main thread, where the view
            // is also deleted, so it cannot vanish between the test and the call.
            if (view) view->thumbnailArrived(key, pixels, image);
          },
          Qt::QueuedConnection);
  });
  return {};
}

void VLImageBrowserView::thumbnailArrived(const QString& key, QSize pixels, const QImage& image) {
  // Removed first, so the key can be asked for again once the cache has dropped its picture.
  pending_.remove(key);
  // An unreadable file keeps an empty picture rather than asking again.
  const int kilobytes = std::max<int>(1, static_cast<int>(image.sizeInBytes() / 1024));
  // The cache takes ownership and may delete older pictures to make room. A 164 x 164 picture at 4
  // bytes a pixel costs 105 kilobytes, so about 936 of them fit; a null image costs the minimum of
  // 1.
  cache_.insert(key, new QImage(image), kilobytes);
  // The job knows only its key, so all rows are compared: the list may have changed since, and
  // several rows may show the same file.
  for (size_t row = 0; row < items_.size(); ++row)
    if (items_[row] && thumbnailKey(*items_[row], pixels) == key) model_->changedRow(static_cast<int>(row));
}

// Jobs under way are not cancelled and will put their pictures into the emptied cache. No repaint
// is asked for here.
void VLImageBrowserView::clearThumbnailCache() { cache_.clear(); }

void VLImageBrowserView::mouseReleaseEvent(QMouseEvent* event) {
  QListView::mouseReleaseEvent(event);
  Q_EMIT mouseUpAction(this);
}

void VLImageBrowserView::setDragRunner(DragRunner runner) { dragRunner() = std::move(runner); }

void VLImageBrowserView::startDrag(Qt::DropActions) {
  const QList<int> indexes = selectionIndexes();
  // Replaces the list view's own drag, so without a writer nothing is dragged, even though
  // dragging is enabled.
  if (!writer_ || indexes.isEmpty()) return;
  std::unique_ptr<QMimeData> data = writer_(indexes);
  if (!data) return;
  auto* drag = new QDrag(this);
  drag->setMimeData(data.release());
  // The picture of the highest selected row stands for the whole selection; if it is not cached
  // yet, the drag goes on without one.
  const QImage picture = thumbnailForIndex(indexes.back());
  if (!picture.isNull()) {
    drag->setPixmap(QPixmap::fromImage(picture));
    // The hot spot is in points: a picture 164 pixels wide at ratio 2 is held at 164 / 2 / 2 = 41,
    // its middle.
    drag->setHotSpot(QPoint(static_cast<int>(picture.width() / picture.devicePixelRatio() / 2),
                            static_cast<int>(picture.height() / picture.devicePixelRatio() / 2)));
  }
  runDrag(*drag);
  drag->deleteLater();
}

Qt::DropAction VLImageBrowserView::runDrag(QDrag& drag) {
  if (dragRunner()) return dragRunner()(drag);
  return drag.exec(Qt::CopyAction);
}

std::unique_ptr<QMimeData> VLImageBrowserView::fileItemsMimeData(const Items& items, const QList<int>& indexes,
                                                                 const QString& contextObject) {
  using Keys = VLViewInsertion::ContentItemKeys;
  vl::Array paths;
  const VLImageBrowserItem* last = nullptr;
  for (int index : indexes) {
    // Stale or empty entries are passed over, so one bad index does not cancel the drag of the
    // others.
    if (index < 0 || index >= static_cast<int>(items.size()) || !items[static_cast<size_t>(index)]) continue;
    const VLImageBrowserItem& item = *items[static_cast<size_t>(index)];
    if (!item.path()) continue;
    paths.push_back(vl::Value(*item.path()));
    // Set only for items that have a path, so the dimensions come from the last file actually
    // listed, in the order of the indexes given.
    last = &item;
  }
  if (!last) return nullptr;
  const vl::Value dictionary =
      vl::dict({{Keys::Filenames, vl::Value(std::move(paths))},
                {Keys::ContextObject, contextObject.isEmpty() ? std::string("PlainImage") : contextObject.toStdString()},
                {Keys::ContentDimensions, vl::stringFromSize(last->contentDimensions())}});
  std::optional<vl::Data> bytes = vl::PropertyList::write(dictionary, vl::PropertyList::Format::XML);
  // A null result makes startDrag() give up without a drag.
  if (!bytes) return nullptr;
  auto data = std::make_unique<QMimeData>();
  // QByteArray copies the bytes here, so the data outlives the local buffer.
  data->setData(VLViewPasteboard::mimeType(ContextFilenamesPBoardType),
                QByteArray(reinterpret_cast<const char*>(bytes->data()), static_cast<qsizetype>(bytes->size())));
  return data;
}
