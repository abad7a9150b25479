/*
 * Lays out shapes or picture files as a grid that refits its columns to the parent's width, and
 * passes the chosen one on by notification or by drag. The load methods gather names or paths and
 * fill builds the cells; rebildingCells later only regroups them, so an index keeps meaning the
 * same entry. A press selects and remembers a cell, after which either a move past the threshold
 * starts a drag or the release posts the content. Trailing cells that pad the last row are blank,
 * and countTrueCell_ holds the number of real entries.
 */
#include "Browsers/VLSourceMatrix.h"

#include <QDir>
#include <QDirIterator>
#include <QDrag>
#include <QFileInfo>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QToolTip>
#include <QUrl>
#include <algorithm>
#include <cmath>

#include "ArchiveKeys.h"
#include "Canvas/VLViewInsertion.h"
#include "Canvas/VLViewPasteboard.h"
#include "Controls/VelloraInterfaceAdditions.h"
#include "Geometry/BasicShapes.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/KeyedArchive.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Graphics/BitmapImageRep.h"
#include "Platform/Graphics/Image.h"
#include "VLNotifications.h"
#include "VelloraImageAdditions.h"
#include "VelloraStringAdditions.h"

namespace {

// The first cell starts at this offset. The margin below is the total added to the grid's size, so
// 15 - 10 and 20 - 15 leave 5 points at the right and the bottom.
constexpr QPointF kCellShift{10, 15};
constexpr QSizeF kGridMargin{15, 20};
// Used only to decide how many columns fit; the spacing actually laid out comes from
// adjustIntercellSpacing.
constexpr double kCellGap = 10;

QString localized(const QString& key, const char* table) {
  return QString::fromStdString(vl::Bundle::mainBundle().localizedString(key.toStdString(), {}, table));
}

QString suffixOf(const std::string& path) { return QFileInfo(QString::fromStdString(path)).suffix(); }

// Copies the bytes, so the result doesn't depend on the source data staying alive. No data gives
// an empty array.
QByteArray bytes(const std::optional<vl::Data>& data) {
  return data ? QByteArray(reinterpret_cast<const char*>(data->data()), static_cast<qsizetype>(data->size()))
              : QByteArray();
}

// One runner shared by all grids. While it is empty, startDrag runs Qt's own drag loop.
VLSourceMatrix::DragRunner& dragRunner() {
  static VLSourceMatrix::DragRunner runner;
  return runner;
}

}  // namespace

VLSourceMatrix::VLSourceMatrix(QWidget* parent) : QWidget(parent) {
  // A parent given at construction needs its filter here, because events sent during the base
  // constructor don't reach this class's event().
  if (parent) parent->installEventFilter(this);
  setFocusPolicy(Qt::StrongFocus);
  setAccessibleName(QStringLiteral("Shapes"));
  setMouseTracking(false);
  renewRows(3, 2);
  rebildingCells();
}

VLSourceMatrix::~VLSourceMatrix() = default;

void VLSourceMatrix::setDragRunner(DragRunner runner) { dragRunner() = std::move(runner); }

// Appends to the array without clearing it and doesn't go into sub-folders. Without a folder the
// icon-art folder itself is read; a path that is no folder adds nothing.
void VLSourceMatrix::loadIconArtToArray(std::vector<std::string>& array, const std::optional<std::string>& folder) {
  const QString path = QString::fromStdString(folder ? *folder : VLSourceCell::iconartPath());
  if (!QFileInfo(path).isDir()) return;
  // Unsorted: the order the file system lists the entries in.
  QDirIterator it(path, QDir::Files | QDir::NoDotAndDotDot);
  while (it.hasNext()) {
    const QString entry = it.next();
    if (it.fileName().startsWith(QLatin1Char('.'))) continue;
    if (VelloraStringAdditions::hasImageExtention(entry.toStdString())) array.push_back(entry.toStdString());
  }
}

// For basic shapes the folder is ignored, as their names come from the built-in list. An unknown
// type empties the grid.
void VLSourceMatrix::loadImagesForPath(const std::optional<std::string>& folder, const QString& type) {
  std::vector<std::string> entries;
  if (type == QLatin1String(BasicShapes)) {
    entries = shapes();
  } else if (type == QLatin1String(Icons) || type == QLatin1String(Finder)) {
    loadIconArtToArray(entries, folder);
  } else {
    clearMatrix();
    update();
    return;
  }
  fill(entries, type, true);
}

// The given paths are used only for the file types; basic shapes again take the built-in names.
void VLSourceMatrix::loadImageArray(const std::vector<std::string>& paths, const QString& type) {
  fill(type == QLatin1String(BasicShapes) ? shapes() : paths, type, false);
}

void VLSourceMatrix::fill(const std::vector<std::string>& entries, const QString& type, bool) {
  clearMatrix();
  // Has to follow clearMatrix, which sets the count to zero.
  countTrueCell_ = entries.size();
  // Six columns hold until rebildingCells fits them to the width. 13 entries give (13 + 5) / 6 = 3
  // rows, so 18 cells with five blank.
  renewRows(static_cast<int>((entries.size() + 5) / 6), 6);
  for (size_t i = 0; i < entries.size(); ++i) {
    VLSourceCell& cell = *cells_[i];
    const QString entry = QString::fromStdString(entries[i]);
    const QString baseName = QFileInfo(entry).completeBaseName();
    if (type == QLatin1String(BasicShapes)) {
      // The title stays untranslated because the shape type is looked up from it; only the tool
      // tip is localized.
      cell.setTitle(entry);
      cell.setToolTip(localized(entry, "LocalizableNames"));
    } else if (type == QLatin1String(Icons)) {
      cell.setIconPath(entries[i]);
      cell.setTitle(baseName);
      cell.setTintColor(VLSourceCell::shapeGrey());
      cell.setToolTip(localized(baseName, "LocalizableIcons"));
    } else if (type == QLatin1String(Finder)) {
      cell.setIconPath(entries[i]);
      cell.setTitle(baseName);
      cell.setTintColor(VLSourceCell::shapeGrey());
      const QString suffix = QFileInfo(entry).suffix().toUpper();
      // Files other than these three formats are tagged as bitmaps, and dragData then hands them
      // over as an image source instead of a file URL.
      if (suffix != QLatin1String("PDF") && suffix != QLatin1String("EPS") && suffix != QLatin1String("SVG"))
        cell.setTag(VLSourceCell::kBitmapTag);
      cell.setToolTip(baseName + QLatin1Char('.') + QFileInfo(entry).suffix());
    }
  }
  sizeToCells();
  update();
}

// Cells stay in reading order, so after a change of columns the same index lies at another row and
// column. Negative counts become zero, and a selection past the new end is dropped.
void VLSourceMatrix::renewRows(int rows, int columns) {
  rows_ = std::max(0, rows);
  columns_ = std::max(0, columns);
  const size_t count = static_cast<size_t>(rows_) * static_cast<size_t>(columns_);
  // Cells keep their order; new ones are blank.
  while (cells_.size() < count) cells_.push_back(std::make_unique<VLSourceCell>());
  // Only shortens, since the loop above has already reached the count; no null cells appear.
  cells_.resize(count);
  if (selected_ && *selected_ >= count) selected_.reset();
}

void VLSourceMatrix::clearMatrix() {
  cells_.clear();
  countTrueCell_ = 0;
  rows_ = columns_ = 0;
  selected_.reset();
  pressed_.reset();
  sizeToCells();
}

// The grid keeps ownership, and the pointer is void once clearMatrix has run or the cell has been
// trimmed.
VLSourceCell* VLSourceMatrix::cellAtIndex(size_t index) const {
  if (index >= cells_.size()) {
    VLLog("Source Matrix cell index %zu out of bounds [0..%zu]", index, cells_.size());
    return nullptr;
  }
  return cells_[index].get();
}

// Columns and spacing stay as they are; rebildingCells is what fits them to the new size.
void VLSourceMatrix::setCellSize(QSizeF size) {
  cellSize_ = size;
  sizeToCells();
  update();
}

// With a width of 500 and cells 90 wide, 500 / (90 + 10) gives 5 columns, and 13 entries take (13
// + 4) / 5 = 3 rows. There is at least one column, however narrow the parent, which also keeps the
// row division valid.
void VLSourceMatrix::rebildingCells() {
  const std::optional<size_t> remembered = selected_;
  const double width = parentWidget() ? parentWidget()->width() : this->width();
  const int columns = std::max(1, static_cast<int>(std::floor(width / (cellSize_.width() + kCellGap))));
  const int rows = static_cast<int>((countTrueCell_ + static_cast<size_t>(columns) - 1) / static_cast<size_t>(columns));
  renewRows(rows, columns);
  sizeToCells();
  adjustIntercellSpacing();
  selected_ = remembered && *remembered < cells_.size() ? remembered : std::nullopt;
  if (selected_) {
    const QRectF frame = cellFrameAtRow(static_cast<int>(*selected_) / columns_, static_cast<int>(*selected_) % columns_);
    // The selected cell may have moved to another row, so the nearest enclosing scroll area brings
    // it back into view.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
      if (auto* scroll = qobject_cast<QScrollArea*>(w)) {
        scroll->ensureVisible(qRound(frame.center().x()), qRound(frame.center().y()), qRound(frame.width() / 2),
                              qRound(frame.height() / 2));
        break;
      }
  }
  update();
}

void VLSourceMatrix::adjustIntercellSpacing() {
  const double width = parentWidget() ? parentWidget()->width() : this->width();
  const int columns = std::max(1, columns_);
  // The spare width is shared by columns, not by gaps: 500 - 5 * 90 = 50 gives 10 each. When even
  // one column is wider than the view the spacing is 0, not negative. Rows touch each other.
  spacing_ = QSizeF(std::max(0.0, (width - columns * cellSize_.width()) / columns), 0);
  sizeToCells();
}

// Counts one gap fewer than columns or rows, and nothing at all for an empty grid, which shrinks
// to the margin. Three rows of 90 without row spacing give 270 + 20 = 290 in height. The width is
// stretched to the parent's; the height is not.
void VLSourceMatrix::sizeToCells() {
  const double w = columns_ > 0 ? columns_ * cellSize_.width() + (columns_ - 1) * spacing_.width() : 0;
  const double h = rows_ > 0 ? rows_ * cellSize_.height() + (rows_ - 1) * spacing_.height() : 0;
  const QSize size(qCeil(w + kGridMargin.width()), qCeil(h + kGridMargin.height()));
  setMinimumSize(size);
  resize(std::max(size.width(), parentWidget() ? parentWidget()->width() : 0), size.height());
}

// With 90 by 90 cells and a spacing of 10 by 0, row 1, column 2 starts at x = 10 + 2 * 100 = 210
// and y = 15 + 90 = 105.
QRectF VLSourceMatrix::cellFrameAtRow(int row, int column) const {
  return QRectF(kCellShift.x() + column * (cellSize_.width() + spacing_.width()),
                kCellShift.y() + row * (cellSize_.height() + spacing_.height()), cellSize_.width(), cellSize_.height());
}

// Frames include their edges and rows touch, so a point on a shared edge belongs to the upper row,
// which is tried first. On a miss the two outputs keep their old values.
bool VLSourceMatrix::getRowColumnForPoint(int* row, int* column, QPointF point) const {
  for (int r = 0; r < rows_; ++r)
    for (int c = 0; c < columns_; ++c)
      if (cellFrameAtRow(r, c).contains(point)) {
        *row = r;
        *column = c;
        return true;
      }
  return false;
}

// Blank padding cells are answered too, so callers have to check what the cell holds.
std::optional<size_t> VLSourceMatrix::indexAt(QPointF point) const {
  int row = 0, column = 0;
  if (!getRowColumnForPoint(&row, &column, point)) return std::nullopt;
  return static_cast<size_t>(row * columns_ + column);
}

// Needs no range check because whoever sets or trims the cells also keeps selected_ below their
// number.
VLSourceCell* VLSourceMatrix::selectedCell() const { return selected_ ? cells_[*selected_].get() : nullptr; }

// Neither posts content nor calls the action; an index past the cells clears the selection.
void VLSourceMatrix::selectCellAtIndex(std::optional<size_t> index) {
  selected_ = index && *index < cells_.size() ? index : std::nullopt;
  update();
}

void VLSourceMatrix::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  painter.setClipRegion(event->region());
  for (int r = 0; r < rows_; ++r)
    for (int c = 0; c < columns_; ++c) {
      const size_t index = static_cast<size_t>(r * columns_ + c);
      const QRectF frame = cellFrameAtRow(r, c);
      // Cells outside the exposed region are skipped, which also puts off loading their files
      // until they are first seen.
      if (!event->region().intersects(frame.toAlignedRect())) continue;
      cells_[index]->drawInteriorWithFrame(painter, frame, selected_ == index, pressed_ == index && selected_ != index);
    }
  if (hasFocus() && selected_) {
    const QRectF frame = cellFrameAtRow(static_cast<int>(*selected_) / columns_, static_cast<int>(*selected_) % columns_);
    painter.setPen(QPen(palette().highlight().color(), 1, Qt::DotLine));
    painter.drawRoundedRect(frame.adjusted(1.5, 1.5, -1.5, -1.5), 8, 8);
  }
}

// Only a change of width can change the number of columns, so changes in height are let through
// without a new layout. The event is passed on, and the parent still handles it.
bool VLSourceMatrix::eventFilter(QObject* watched, QEvent* event) {
  // The platform resize, then the cells laid out for the new width.
  if (watched == parentWidget() && event->type() == QEvent::Resize &&
      static_cast<QResizeEvent*>(event)->size().width() != static_cast<QResizeEvent*>(event)->oldSize().width())
    rebildingCells();
  return QWidget::eventFilter(watched, event);
}

bool VLSourceMatrix::event(QEvent* event) {
  // At this point parentWidget() is still the old parent; by ParentChange it is the new one. The
  // filter thus follows the grid, for example into a scroll area's viewport.
  if (event->type() == QEvent::ParentAboutToChange && parentWidget()) parentWidget()->removeEventFilter(this);
  if (event->type() == QEvent::ParentChange && parentWidget()) parentWidget()->installEventFilter(this);
  if (event->type() == QEvent::ToolTip)
    return VelloraInterfaceAdditions::showCellToolTip(this, event, [this](QPoint point) {
      const std::optional<size_t> index = indexAt(point);
      return index ? cells_[*index]->toolTip() : QString();
    });
  return QWidget::event(event);
}

// A press on a gap or on a cell with neither shape nor file leaves the selection alone and arms
// nothing, so the later move and release do nothing either.
void VLSourceMatrix::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  pressed_.reset();
  dragStarted_ = false;
  const std::optional<size_t> index = indexAt(event->position());
  if (!index) return;
  VLSourceCell& cell = *cells_[*index];
  if (cell.shapeType() == 0 && !cell.iconPath()) return;
  pressed_ = index;
  // Kept for the drag threshold, the grab position inside the shape and the drag picture's hot
  // spot.
  pressPoint_ = event->position();
  selectCellAtIndex(index);
}

void VLSourceMatrix::mouseMoveEvent(QMouseEvent* event) {
  if (!pressed_ || dragStarted_ || !(event->buttons() & Qt::LeftButton)) return;
  const QPointF delta = event->position() - pressPoint_;
  if (std::hypot(delta.x(), delta.y()) > kDragThreshold && !cells_[*pressed_]->title().isEmpty()) {
    dragStarted_ = true;
    const size_t index = *pressed_;
    // Cleared before the drag runs, so a release that arrives during or after it doesn't also post
    // the content.
    pressed_.reset();
    startDrag(index);
  }
}

// Acts on the cell that was pressed, not the one under the pointer. The index is taken out and the
// mark cleared first, so the callbacks meet a grid with no press pending.
void VLSourceMatrix::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !pressed_) return;
  const size_t index = *pressed_;
  pressed_.reset();
  update();
  if (dragStarted_) return;
  postContentDrop(index);
  if (action_) action_(this);
}

void VLSourceMatrix::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && doubleAction_) doubleAction_(this);
}

// Arrow keys move within the real entries and call the action, even when the index stays the same;
// only Return, Enter and Space also post the content.
void VLSourceMatrix::keyPressEvent(QKeyEvent* event) {
  if (countTrueCell_ == 0 || columns_ == 0) return QWidget::keyPressEvent(event);
  const long last = static_cast<long>(countTrueCell_) - 1;
  long index = selected_ ? static_cast<long>(*selected_) : -1;
  switch (event->key()) {
    case Qt::Key_Left: index = std::max(0L, index - 1); break;
    case Qt::Key_Right: index = std::min(last, index + 1); break;
    // With 5 columns, 7 goes up to 2, while 2 stays because its own column number is the lower
    // limit.
    case Qt::Key_Up: index = index < 0 ? 0 : std::max(index % columns_, index - columns_); break;
    // Stops at the last entry: with 13 entries and 5 columns, 10 would go to 15 and lands on 12.
    case Qt::Key_Down: index = index < 0 ? 0 : std::min(last, index + columns_); break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
      if (selected_) {
        postContentDrop(*selected_);
        if (action_) action_(this);
      }
      return;
    default:
      return QWidget::keyPressEvent(event);
  }
  selectCellAtIndex(static_cast<size_t>(index));
  if (action_) action_(this);
}

// The notification carries the grid's window, so observers can tell which window the content is
// meant for. A file cell sends its path, any other cell its shape type. The index must be valid.
void VLSourceMatrix::postContentDrop(size_t index) {
  VLSourceCell& cell = *cells_[index];
  using Keys = VLViewInsertion::ContentItemKeys;
  vl::Dictionary info{{Keys::ContentDimensions, vl::Value(vl::stringFromSize(cell.contentDimensions({cellSize_.width(), cellSize_.height()})))},
                      {"DataType", vl::Value("Shape")}};
  if (cell.iconPath())
    info[Keys::Filenames] = vl::Value(vl::Array{vl::Value(*cell.iconPath())});
  else
    info["ShapeType"] = vl::Value(cell.shapeType());
  vl::NotificationCenter::defaultCenter().postNotification(VLReplaceContentDataNotification, window(),
                                                           vl::Value(std::move(info)));
}

// Answers nothing for an index past the cells, an untitled cell or a title without a shape type,
// and no drag starts then. The grab position matters only for basic shapes.
std::unique_ptr<QMimeData> VLSourceMatrix::dragData(size_t index, QPointF grabbed) {
  if (index >= cells_.size()) return nullptr;
  VLSourceCell& cell = *cells_[index];
  if (cell.title().isEmpty()) return nullptr;
  using Keys = VLViewInsertion::ContentItemKeys;
  const vl::Size cellSize{cellSize_.width(), cellSize_.height()};
  auto data = std::make_unique<QMimeData>();
  auto writeItem = [&](const vl::Value& item) {
    data->setData(VLViewPasteboard::mimeType(ContextFilenamesPBoardType),
                  bytes(vl::PropertyList::write(item, vl::PropertyList::Format::XML)));
  };
  if (!cell.iconPath()) {
    const int type = cell.shapeType();
    if (type == 0) return nullptr;
    // The same inset of 6 as the drawn shape, so the grab position is measured against the shape's
    // box and not the whole cell.
    const QRectF d = cellFrameAtRow(static_cast<int>(index) / columns_, static_cast<int>(index) % columns_).adjusted(6, 6, -6, -6);
    const double fx = std::abs((grabbed.x() - d.left()) / d.width());
    // Measured from the bottom edge, while the widget's y runs down. In a box of 78 by 78 at (16,
    // 21), a grab at (35.5, 79.5) gives 19.5 / 78 = 0.25 both ways.
    const double fy = std::abs((grabbed.y() - d.bottom()) / d.height());
    // A shape travels in two forms: its archived type number, and the property list with title,
    // size and grab offset.
    data->setData(VLViewPasteboard::mimeType(ShapePBoardType), bytes(vl::KeyedArchive::archivedDataWithRootObject(vl::Value(type))));
    writeItem(vl::dict({{Keys::Title, localized(cell.title(), "LocalizableNames").toStdString()},
                        {Keys::ContentDimensions, vl::stringFromSize(cell.contentDimensions(cellSize))},
                        {Keys::dragOffset, vl::stringFromSize({fx, fy})}}));
    return data;
  }
  const std::string& path = *cell.iconPath();
  const QString suffix = suffixOf(path).toUpper();
  if (cell.tag() == VLSourceCell::kBitmapTag) {
    // A bitmap carries its path inside the property list and no file URL.
    writeItem(vl::dict({{Keys::ContentDimensions, vl::stringFromSize(cell.contentDimensions(cellSize))},
                        {Keys::Filenames, vl::Value(vl::Array{vl::Value(path)})},
                        {Keys::ContextObject, "ImageSource"}}));
  } else if (suffix == QLatin1String("PDF")) {
    // A PDF goes out as a file URL with its natural size beside it; the remaining formats carry
    // the URL alone.
    data->setUrls({QUrl::fromLocalFile(QString::fromStdString(path))});
    writeItem(vl::dict({{Keys::ContentDimensions, vl::stringFromSize(cell.contentDimensions(cellSize))}}));
  } else {
    data->setUrls({QUrl::fromLocalFile(QString::fromStdString(path))});
  }
  return data;
}

QImage VLSourceMatrix::dragImage(size_t index, qreal dpr) {
  if (index >= cells_.size() || columns_ == 0) return {};
  VLSourceCell& cell = *cells_[index];
  const QRectF d = cellFrameAtRow(static_cast<int>(index) / columns_, static_cast<int>(index) % columns_).adjusted(6, 6, -6, -6);
  QImage image((d.size() * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
  // Set before the painter is opened, so the drawing below counts in points while the image holds
  // device pixels.
  image.setDevicePixelRatio(dpr);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  const vl::Size box{d.width(), d.height()};
  if (!cell.iconPath()) {
    const vl::Size natural = cell.contentDimensions({cellSize_.width(), cellSize_.height()});
    // Builds a new outline at its natural size from the origin; the cell's kept outline is inset
    // and would be off by that inset here.
    const PathPtr outline = pathByTypeRect(cell.shapeType(), vl::Rect({0, 0}, natural));
    if (outline && natural.width > 0 && natural.height > 0) {
      const vl::Rect fit = getFitRect(natural, box);
      // Moved before scaling, so the offset isn't multiplied by the scale.
      painter.translate(fit.origin.x, fit.origin.y);
      painter.scale(fit.size.width / natural.width, fit.size.height / natural.height);
      const QPainterPath path = VelloraInterfaceAdditions::painterPath(*outline);
      painter.fillPath(path, Qt::black);
      painter.setPen(QPen(QColor::fromRgbF(0, 0, 0, 0.6f), 0.9));
      painter.drawPath(path);
    }
  } else if (const std::shared_ptr<vl::Image> fresh = vl::Image::imageWithContentsOfFile(*cell.iconPath())) {
    // The file is loaded afresh and drawn without the tint, so the drag picture shows its own
    // colours and not the grid's silhouette.
    if (const std::shared_ptr<vl::BitmapImageRep> bitmap = VelloraImageAdditions::bitmap(*fresh)) {
      const vl::Rect fit = getFitRect(fresh->size(), box);
      painter.drawImage(QRectF(fit.origin.x, fit.origin.y, fit.size.width, fit.size.height), bitmap->toQImage());
    }
  }
  return image;
}

void VLSourceMatrix::startDrag(size_t index) {
  std::unique_ptr<QMimeData> data = dragData(index, pressPoint_);
  if (!data) return;
  const QRectF d = cellFrameAtRow(static_cast<int>(index) / columns_, static_cast<int>(index) % columns_).adjusted(6, 6, -6, -6);
  auto* drag = new QDrag(this);
  // The drag takes ownership of the data, hence the release.
  drag->setMimeData(data.release());
  const QImage picture = dragImage(index, devicePixelRatioF());
  if (!picture.isNull()) {
    drag->setPixmap(QPixmap::fromImage(picture));
    // The picture stays where the cell's shape was, moved with the mouse.
    drag->setHotSpot((pressPoint_ - d.topLeft()).toPoint());
  }
  // Called before the drag starts, because exec doesn't return until the drop or the cancel.
  if (action_) action_(this);
  if (dragRunner()) dragRunner()(*drag);
  else drag->exec(Qt::CopyAction);
  // Deletion waits for the event loop, when the drag call has returned.
  drag->deleteLater();
}
