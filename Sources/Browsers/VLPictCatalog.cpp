/*
 * Shows pictures as a grid of cells and turns clicks, keys and drags on them into file hand-overs.
 * The cells live in one vector, row by row, so a picture's place is row * columns_ + column, and
 * selection, drawing and events use that index. A fill calls beginFill to make room for each
 * entry, writes the accepted ones into consecutive slots, and ends with endFill, which trims and
 * clears what is left over. Cells carry options from which the file is looked up again when a
 * picture is dropped or dragged; painting a cell makes it load its picture.
 */
#include "Browsers/VLPictCatalog.h"

#include <QDrag>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QUrl>
#include <algorithm>
#include <cmath>

#include "ArchiveKeys.h"
#include "Browsers/KWMediaLibraryController.h"
#include "Browsers/KWMediaObject.h"
#include "Browsers/VLCellGrid.h"
#include "Browsers/VLImageBrowserView.h"
#include "Browsers/VLPictCell.h"
#include "Browsers/VLPictImageRegistry.h"
#include "Canvas/VLViewInsertion.h"
#include "Canvas/VLViewPasteboard.h"
#include "Controls/VLSkin.h"
#include "KWSecurityScopedBookmark.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/PropertyList.h"
#include "VLNotifications.h"
#include "VelloraStringAdditions.h"
#include "Window/VLArrangementCommands.h"

namespace {

namespace Paths = VelloraStringAdditions;

std::string filePathOfURL(const std::string& url) {
  if (url.rfind("file:", 0) == 0) return QUrl(QString::fromStdString(url)).toLocalFile().toStdString();
  return url;
}

}  // namespace

VLPictCatalog::VLPictCatalog(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::StrongFocus);
  setAccessibleName(QStringLiteral("Pictures"));
  // One row of two empty cells gives the widget a size before the first fill. They draw nothing,
  // and countImages_ stays 0, so the keyboard ignores them.
  renewRows(1, 2);
  sizeToCells();
}

// Defined here because the header only forward-declares VLPictCell, and destroying the unique_ptr
// cells needs the complete type.
VLPictCatalog::~VLPictCatalog() = default;

// --- layout ----------------------------------------------------------------------------------

namespace {
constexpr VLCellGrid kGrid{{VLPictCatalog::kCellWidth, VLPictCatalog::kCellHeight},
                          {VLPictCatalog::kSpacingX, VLPictCatalog::kSpacingY},
                          {VLPictCatalog::kMarginLeft, VLPictCatalog::kMarginTop}};
}  // namespace

QRectF VLPictCatalog::cellFrame(int row, int column) { return kGrid.frame(row, column); }

QSizeF VLPictCatalog::sizeForCells(int rows, int columns) { return kGrid.size(rows, columns); }

bool VLPictCatalog::cellAtPoint(QPointF point, int rows, int columns, int* row, int* column) {
  return kGrid.cellAt(point, rows, columns, row, column);
}

// Outside a live resize the answer is 2. While shrinking, one or two columns stay and more fall to
// 2; at an equal or larger width, one column becomes 2 and more stay. Three columns going from 300
// to 250 wide become 2, but going from 250 to 300 they remain 3.
int VLPictCatalog::fittedColumns(double width, double oldWidth, int columns, bool liveResize) {
  if (!liveResize) return 2;
  if (oldWidth > width) return columns < 3 ? columns : 2;
  return columns > 1 ? columns : 2;
}

int VLPictCatalog::rowsForCount(int64_t count, int columns) {
  if (columns <= 0 || count <= 0) return 0;
  // Division rounded up, so a partly filled last row counts: 5 pictures in 2 columns give (5 + 1)
  // / 2 = 3 rows.
  return static_cast<int>((count + columns - 1) / columns);
}

QFont VLPictCatalog::captionFont() const { return VLSkin::font(VLPictCell::kCaptionPoints); }

// --- cells -----------------------------------------------------------------------------------

VLPictCell* VLPictCatalog::cellAtRow(int row, int column) const {
  if (row < 0 || column < 0 || row >= rows_ || column >= columns_) return nullptr;
  return cells_[static_cast<size_t>(row * columns_ + column)].get();
}

VLPictCell* VLPictCatalog::selectedCell() const {
  if (selected_ < 0 || selected_ >= static_cast<int>(cells_.size())) return nullptr;
  return cells_[static_cast<size_t>(selected_)].get();
}

// An index outside the cells clears the selection instead of being clamped.
void VLPictCatalog::selectCellAtIndex(int index) {
  selected_ = index >= 0 && index < static_cast<int>(cells_.size()) ? index : -1;
  update();
}

// Cells are kept in order; a new shape reuses them and adds fresh ones.
void VLPictCatalog::renewRows(int rows, int columns) {
  rows_ = std::max(rows, 0);
  // At least one column is kept, because drawing and dragging divide by columns_ to get a row from
  // an index.
  columns_ = std::max(columns, 1);
  const size_t count = static_cast<size_t>(rows_) * static_cast<size_t>(columns_);
  // Shrinking destroys the cells past the new count, so pointers obtained from cellAtRow or
  // selectedCell must not be kept across a change of shape. The cells that remain keep their
  // index, though their row and column change when the column count does.
  cells_.resize(count);
  for (auto& cell : cells_)
    if (!cell) cell = std::make_unique<VLPictCell>();
  if (selected_ >= static_cast<int>(count)) selected_ = -1;
}

void VLPictCatalog::removeRowsFrom(int rows) {
  if (rows < rows_) renewRows(rows, columns_);
}

void VLPictCatalog::emptySlotsAfter(int64_t count) {
  // A negative count is treated as 0, which clears every slot. Clearing the reference also drops
  // the cell's picture, so a reused cell shows nothing from an earlier fill.
  for (size_t i = static_cast<size_t>(std::max<int64_t>(count, 0)); i < cells_.size(); ++i) {
    cells_[i]->setImageReference(std::nullopt);
    cells_[i]->setImageHint(std::nullopt);
    cells_[i]->setOptions({});
  }
}

// Rows are dropped to one less than needed and the grid renewed, so the
// remaining cells are reused.
void VLPictCatalog::beginFill(int64_t entries) {
  const int wanted = rowsForCount(entries, columns_);
  // With 5 entries in 2 columns, 3 rows are wanted: a grid of 4 rows is cut to 2 and grown to 3,
  // so slots 4 and 5 get new cells. A selection at index 4 or above is lost in the cut, while one
  // at 0 to 3 survives.
  if (rows_ >= wanted) removeRowsFrom(std::max(wanted - 1, 0));
  renewRows(wanted, columns_);
}

// The count is of slots really filled, which can be lower than the number beginFill made room for.
// If 5 entries yield 3 pictures in 2 columns, the grid drops from 3 rows to 2 and slot 3 is
// cleared. Sizing comes last because it depends on the final row count.
void VLPictCatalog::endFill(int64_t count) {
  countImages_ = count;
  removeRowsFrom(rowsForCount(count, columns_));
  emptySlotsAfter(count);
  sizeToCells();
  update();
}

void VLPictCatalog::sizeToCells() {
  const QSizeF size = sizeForCells(rows_, columns_);
  const QSize whole(static_cast<int>(std::ceil(size.width())), static_cast<int>(std::ceil(size.height())));
  setMinimumSize(whole);
  // A widget already wider than its cells keeps its width, while the height follows the rows
  // exactly.
  resize(std::max(whole.width(), width()), whole.height());
}

// The column count outlives the clearing, so the next fill uses the same layout.
void VLPictCatalog::clearMatrix() {
  cells_.clear();
  renewRows(0, columns_);
  countImages_ = 0;
  selected_ = -1;
  sizeToCells();
  update();
}

void VLPictCatalog::changeBySearch(const std::vector<Entry>& entries, const std::string& folder) {
  beginFill(static_cast<int64_t>(entries.size()));
  // k is the next free slot and advances only past an accepted entry, so skipped files leave no
  // gap. Of three entries whose second file is gone, the first takes slot 0 and the third slot 1.
  int64_t k = 0;
  for (const Entry& entry : entries) {
    VLPictCell& cell = *cells_[static_cast<size_t>(k)];
    if (entry.image) {
      VLPictImageRegistry::sharedRegistry().registerFullSizeImage(entry.name, entry.image);
      cell.setParentCatalog(this);
      // This must come before the picture is set, since changing the reference drops the picture
      // and resets the loaded flag.
      cell.setImageReference(std::nullopt);
      cell.setImage(entry.image);
      cell.setImageLoaded(true);
    } else {
      const std::string joined = Paths::appendingPathComponent(folder, entry.name);
      std::optional<std::string> resolved;
      // A bookmark that resolves wins over the folder path; without one, or when resolving fails,
      // the entry is looked for under the folder.
      if (entry.bookmark) resolved = KWSecurityScopedBookmark::resolveBookmark(*entry.bookmark);
      if (resolved) {
        if (!Paths::existFile(*resolved)) continue;
        cell.setParentCatalog(this);
        cell.setImageReferenceURL(*resolved);
      } else {
        if (!Paths::existFile(joined)) continue;
        cell.setParentCatalog(this);
        cell.setImageReference(entry.name.rfind(kPrefixFile, 0) == 0 ? std::string(kPrefixFile) + joined : joined);
      }
    }
    // Identifiers left by a media-object fill must go, or a reused cell would still lead to its
    // former file.
    cell.setOptions({});
    if (entry.hint && entry.hint->empty()) cell.setImageHint(Paths::deletingPathExtension(entry.name));
    else cell.setImageHint(entry.hint);
    ++k;
  }
  endFill(k);
}

std::optional<std::string> VLPictCatalog::securityScopedURLWithOptions(const vl::Value& options) {
  if (!options.isDictionary()) return std::nullopt;
  const vl::Value object = options[VLPictCell::OptionKeys::objectIdentificator];
  const vl::Value source = options[VLPictCell::OptionKeys::sourceIdentificator];
  if (!object.isString() || !source.isString()) return std::nullopt;
  // For these two sources the object identifier is itself the path, so no library lookup is made.
  if (source.stringValue() == KWMediaLibraryController::kCustomFolderIdentifier ||
      source.stringValue() == KWMediaLibraryController::kCustomFolderChildIdentifier)
    return object.stringValue();
  const std::shared_ptr<KWMediaObject> found =
      KWMediaLibraryController::mediaObjectByIdentificator(object.stringValue(), source.stringValue());
  if (!found) return std::nullopt;
  return filePathOfURL(!found->URL().empty() ? found->URL() : found->originalURL());
}

void VLPictCatalog::changeBySearch(const std::vector<std::shared_ptr<KWMediaObject>>& entries, int originalType) {
  // Another kind returns before beginFill, so the present contents stay untouched.
  if (originalType != kMediaObjectsKind) {
    VLLog("VLPictCatalog: media kind %d is not listed", originalType);
    return;
  }
  const int columns = columns_;
  beginFill(static_cast<int64_t>(entries.size()));
  const QRect visible = visibleRegion().boundingRect();
  int64_t k = 0;
  for (const std::shared_ptr<KWMediaObject>& entry : entries) {
    if (!entry) continue;
    VLPictCell& cell = *cells_[static_cast<size_t>(k)];
    vl::Value options;
    // The identifiers are stored only when the object has some URL, because filePathOfCell later
    // uses them to find the file through the library.
    if (!entry->URL().empty() || !entry->originalURL().empty())
      options = vl::dict({{VLPictCell::OptionKeys::objectIdentificator, entry->identifier()},
                          {VLPictCell::OptionKeys::sourceIdentificator, entry->mediaSourceIdentifier()}});
    // Checked before the cell is written to, so the slot stays free for the next picture.
    if (!KWMediaLibraryController::isMediaObjectImage(entry)) continue;
    cell.setOptions(options);
    const std::string url = filePathOfURL(!entry->URL().empty() ? entry->URL() : entry->originalURL());
    cell.setParentCatalog(this);
    cell.setImageHint(std::string());
    cell.setImageReference(url);
    // Cells in sight load their thumbnails now.
    const QRectF frame = cellFrame(static_cast<int>(k / columns), static_cast<int>(k % columns));
    const QRectF shown = frame.intersected(QRectF(visible));
    if (shown.width() > 0 && shown.height() > 0) {
      const QRectF area = VLPictCell::pictureArea(frame);
      cell.loadImageIfNeeded({area.width(), area.height()});
    }
    ++k;
  }
  endFill(k);
}

void VLPictCatalog::fitMatrixWithSize(QSizeF size, QSizeF oldSize, bool liveResize) {
  const int wanted = fittedColumns(size.width(), oldSize.width(), columns_, liveResize);
  // The rows follow from the picture count, not from the old row count: 5 pictures going from 3
  // columns to 2 need 3 rows. Cells keep their linear order, so no refill is needed.
  if (wanted != columns_) renewRows(rowsForCount(countImages_, wanted), wanted);
  // The width given (never below the cells'): a grid left wider than its
  // column would hold pictures out of sight.
  resize(static_cast<int>(size.width()), height());
  sizeToCells();
}

std::optional<std::string> VLPictCatalog::filePathOfCell(const VLPictCell& cell) const {
  return securityScopedURLWithOptions(cell.options());
}

// --- drawing and events ----------------------------------------------------------------------

void VLPictCatalog::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  for (int row = 0; row < rows_; ++row)
    for (int column = 0; column < columns_; ++column) {
      const QRectF frame = cellFrame(row, column);
      // Drawing is what triggers loading, so skipping cells outside the exposed area also puts off
      // reading their files.
      if (!frame.intersects(QRectF(event->rect()))) continue;
      cells_[static_cast<size_t>(row * columns_ + column)]->drawInteriorWithFrame(painter, frame);
    }
  if (hasFocus() && selectedCell())
    VLSkin::drawFocusRing(painter, cellFrame(selected_ / columns_, selected_ % columns_).adjusted(1, 2, -1, -2), 4);
}

void VLPictCatalog::mousePressEvent(QMouseEvent* event) {
  // Reset before the button is checked, so a press of another button during a left press cancels
  // it and the later release hands nothing over.
  pressedIndex_ = -1;
  dragging_ = false;
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  int row = 0, column = 0;
  // A press in a gap or margin leaves pressedIndex_ at -1, which makes the following moves and
  // release do nothing, and the selection stays.
  if (!cellAtPoint(event->position(), rows_, columns_, &row, &column)) return;
  setFocus(Qt::MouseFocusReason);
  pressedIndex_ = row * columns_ + column;
  pressPoint_ = event->position();
  selectCellAtIndex(pressedIndex_);
}

void VLPictCatalog::mouseMoveEvent(QMouseEvent* event) {
  if (pressedIndex_ < 0 || dragging_ || !(event->buttons() & Qt::LeftButton)) return;
  // The distance is measured in a straight line and must exceed the limit: a move of 6 across and
  // 8 down is exactly 10 and still counts as a click.
  if (QLineF(pressPoint_, event->position()).length() <= kDragDistance) return;
  const VLPictCell* cell = selectedCell();
  // Tested before dragging_ is set, so a cell without a file never enters a drag and its release
  // still counts as a click.
  if (!cell || !filePathOfCell(*cell)) return;
  // Set before the drag runs, so further moves start no second one and a release that ends it is
  // not taken for a click.
  dragging_ = true;
  startDrag(pressedIndex_);
}

void VLPictCatalog::mouseReleaseEvent(QMouseEvent* event) {
  // The press is taken and cleared before handOver calls out to observers. The pressed cell is
  // handed over; where the pointer was released is not checked.
  const int index = pressedIndex_;
  pressedIndex_ = -1;
  if (event->button() != Qt::LeftButton || index < 0 || dragging_) {
    dragging_ = false;
    return;
  }
  handOver(index);
}

void VLPictCatalog::keyPressEvent(QKeyEvent* event) {
  // Limits come from the picture count, not the cell count, so the keys do not step onto the empty
  // slot of a partly filled last row.
  const int count = static_cast<int>(countImages_);
  if (count == 0) return QWidget::keyPressEvent(event);
  const bool movement = event->key() == Qt::Key_Left || event->key() == Qt::Key_Right ||
                        event->key() == Qt::Key_Up || event->key() == Qt::Key_Down ||
                        event->key() == Qt::Key_Home || event->key() == Qt::Key_End;
  // Without a selection any movement starts at the first picture.
  if (selected_ < 0 && movement) return selectCellAtIndex(0);
  int index = selected_;
  switch (event->key()) {
    case Qt::Key_Left: index = std::max(index - 1, 0); break;
    case Qt::Key_Right: index = std::min(index + 1, count - 1); break;
    // Up and Down stay put when there is no picture in that direction. With 5 pictures in 2
    // columns, Down from 2 goes to 4, but Down from 3 would reach 5 and stays at 3.
    case Qt::Key_Up: index = index - columns_ >= 0 ? index - columns_ : index; break;
    case Qt::Key_Down: index = index + columns_ < count ? index + columns_ : index; break;
    case Qt::Key_Home: index = 0; break;
    case Qt::Key_End: index = count - 1; break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (selected_ >= 0) handOver(selected_);
      return;
    default: return QWidget::keyPressEvent(event);
  }
  selectCellAtIndex(index);
}

// Posts the content drop of the cell's file (nothing without one).
void VLPictCatalog::handOver(int index) {
  if (index < 0 || index >= static_cast<int>(cells_.size())) return;
  VLPictCell& cell = *cells_[static_cast<size_t>(index)];
  if (const std::optional<std::string> path = filePathOfCell(cell)) {
    vl::Size size = cell.contentDimensions();
    // The cell may hold only a thumbnail, so the size is read from the file itself; the cell's own
    // size serves when the file cannot be read.
    if (const vl::ImagePtr picture = vl::Image::imageWithContentsOfFile(*path)) size = picture->size();
    using Drop = VLArrangementCommands::ContentDropKeys;
    vl::NotificationCenter::defaultCenter().postNotification(
        VLReplaceContentDataNotification, static_cast<const QWidget*>(window()),
        vl::dict({{Drop::contentDimensions, vl::stringFromSize(size)},
                  {Drop::dataType, Drop::plainImage},
                  {Drop::filenames, vl::Value(vl::Array{vl::Value(*path)})}}));
  }
  // Sent with or without a file. Only the index is used here, since an observer of the
  // notification may have refilled the grid and replaced the cell.
  Q_EMIT cellClicked(index);
}

void VLPictCatalog::startDrag(int index) {
  // The index is not checked here, so the caller must pass one that lies within the cells.
  VLPictCell& cell = *cells_[static_cast<size_t>(index)];
  const std::optional<std::string> path = filePathOfCell(cell);
  if (!path) return;
  // Inset by 6 on each side, a cell of 74 x 90 gives a drag image of 62 x 78. It stays transparent
  // when the file cannot be read.
  const QRectF dragFrame = cellFrame(index / columns_, index % columns_).adjusted(6, 6, -6, -6);
  vl::Size size = cell.contentDimensions();
  const vl::ImagePtr picture = vl::Image::imageWithContentsOfFile(*path);
  QImage dragImage(dragFrame.size().toSize(), QImage::Format_ARGB32_Premultiplied);
  dragImage.fill(Qt::transparent);
  if (picture) {
    size = picture->size();
    QPainter painter(&dragImage);
    const QImage drawn = VLSkin::fromImage(*picture);
    painter.drawImage(VLSkin::fitRect(QSizeF(size.width, size.height), QRectF(QPointF(), dragFrame.size()), true),
                      drawn);
  }
  using Keys = VLViewInsertion::ContentItemKeys;
  const vl::Value list = vl::dict({{Keys::ContentDimensions, vl::stringFromSize(size)},
                                   {Keys::Filenames, vl::Value(vl::Array{vl::Value(*path)})},
                                   {Keys::ContextObject, VLArrangementCommands::ContentDropKeys::plainImage}});
  const std::optional<vl::Data> bytes = vl::PropertyList::write(list, vl::PropertyList::Format::XML);
  // Leaving here, before the mime data and drag are created, means there is nothing to free.
  if (!bytes) return;
  auto* data = new QMimeData;
  data->setData(VLViewPasteboard::mimeType(ContextFilenamesPBoardType),
                QByteArray(reinterpret_cast<const char*>(bytes->data()), static_cast<qsizetype>(bytes->size())));
  auto* drag = new QDrag(this);
  // The drag takes ownership of the mime data, so it is not deleted separately.
  drag->setMimeData(data);
  drag->setPixmap(QPixmap::fromImage(dragImage));
  // Puts the pointer at the lower left corner of the drag image.
  drag->setHotSpot(QPoint(0, dragImage.height()));
  VLImageBrowserView::runDrag(*drag);
  drag->deleteLater();
}
