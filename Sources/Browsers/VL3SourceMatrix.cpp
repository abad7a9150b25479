/*
 * Lays out preset cells row by row, paints them, and turns mouse and key input into selection,
 * delegate calls and renames. Layout changes go through renewRows, which adds or drops cells, and
 * then sizeToCells, which fits the widget to them. One shared text editor is placed over the title
 * being renamed and taken away by endEditingTitleWithString. A cell pointer holds only while its
 * cell stays in the vector, and both the delegate and the rename notification may lead to a
 * rebuild, so a cell is looked up again by index after a rename ends and the report is sent last.
 */
#include "Browsers/VL3SourceMatrix.h"

#include <QFileInfo>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollArea>
#include <QTextOption>
#include <algorithm>
#include <cmath>

#include "Browsers/VLCellGrid.h"
#include "Controls/VLRenameTextView.h"
#include "Controls/VLSkin.h"
#include "Controls/VelloraInterfaceAdditions.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "VLNotifications.h"
#include "VelloraStringAdditions.h"

namespace {

// The title is reduced to its bare name to form the key: "Metals/Gold.png" would look up "Gold".
QString iconToolTip(const std::string& title) {
  const std::string key = VelloraStringAdditions::deletingPathExtension(VelloraStringAdditions::lastPathComponent(title));
  return QString::fromStdString(vl::Bundle::mainBundle().localizedString(key, {}, "LocalizableIcons"));
}

// Only the scroll area that holds the view itself counts, because the rectangle is in the view's
// coordinates. Half the size as margin around the centre asks for the whole rectangle to be shown,
// not just its middle.
void scrollRectToVisible(QWidget* view, const QRectF& rect) {
  for (QWidget* w = view->parentWidget(); w; w = w->parentWidget())
    if (auto* scroll = qobject_cast<QScrollArea*>(w)) {
      if (scroll->widget() != view) continue;
      scroll->ensureVisible(qRound(rect.center().x()), qRound(rect.center().y()), qRound(rect.width() / 2),
                            qRound(rect.height() / 2));
      return;
    }
}

}  // namespace

// Zero columns is sized as one, which also avoids a division by zero.
QSizeF VL3SourceMatrix::cellSizeForColumns(unsigned long columns) {
  const unsigned long n = std::max(1UL, columns);
  const auto side = static_cast<unsigned long>(kPictureWidth) / n;
  return {static_cast<double>(side), static_cast<double>(side + static_cast<unsigned long>(kTitleHeight))};
}

// Rounds up so that a part-filled last row counts: 5 cells in 2 columns need 3 rows.
int VL3SourceMatrix::rowsForCount(size_t count, unsigned long columns) {
  if (columns == 0) return 0;
  return static_cast<int>(std::ceil(static_cast<double>(count) / static_cast<double>(columns)));
}

VL3SourceMatrix::VL3SourceMatrix(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::StrongFocus);
  setAccessibleName(tr("Material Presets"));
  // The grid starts with two blank cells. renewRows touches the editor only during a rename, so it
  // can run before awakeFromNib creates one.
  renewRows(2, 1);
  cellSize_ = cellSizeForColumns(1);
  spacing_ = kIntercellSpacing;
  awakeFromNib();
  sizeToCells();
}

VL3SourceMatrix::~VL3SourceMatrix() {
  // The editor tells of its focus loss while it goes; nothing is renamed then.
  activeRenamingCell_ = nullptr;
  // The editor is a child widget, deleted by the QWidget destructor after this class's own members
  // are gone, so its delegate must no longer call into the grid.
  if (editTitleTextView_) editTitleTextView_->setDelegate({});
}

void VL3SourceMatrix::awakeFromNib() {
  editTitleTextView_ = new VLRenameTextView(this);
  editTitleTextView_->setObjectName(QStringLiteral("editTitleTextView"));
  editTitleTextView_->setGeometry(QRect());
  editTitleTextView_->setFont(VLSkin::font(VL3SourceCell::kTitlePoints));
  editTitleTextView_->document()->setDocumentMargin(0);
  // The document hands out a copy of its option, so the changed one has to be set back. Centred
  // and unwrapped, the typed text lines up with the title the cell draws.
  QTextOption centred = editTitleTextView_->document()->defaultTextOption();
  centred.setAlignment(Qt::AlignHCenter);
  centred.setWrapMode(QTextOption::NoWrap);
  editTitleTextView_->document()->setDefaultTextOption(centred);
  editTitleTextView_->setDelegate([this](VLRenameTextView* view, int location, int length, const QString& text) {
    return textViewShouldChangeText(view, location, length, text);
  });
  editTitleTextView_->hide();
}

void VL3SourceMatrix::setColumnsCount(unsigned long count) {
  columnsCount_ = count;
  // The cell size must be set before rebildingCells, which sizes the widget and scrolls by it.
  cellSize_ = cellSizeForColumns(count);
  rebildingCells();
}

void VL3SourceMatrix::renewRows(int rows, int columns) {
  rows_ = std::max(0, rows);
  columns_ = std::max(0, columns);
  const size_t count = static_cast<size_t>(rows_) * static_cast<size_t>(columns_);
  // A renamed cell that is about to be cut off ends its rename, unreported, while it still exists;
  // otherwise activeRenamingCell_ would dangle after the resize.
  if (activeRenamingCell_) {
    const std::optional<size_t> renamed = indexOfCell(activeRenamingCell_);
    if (!renamed || *renamed >= count) endEditingTitleWithString(std::nullopt);
  }
  while (cells_.size() < count) cells_.push_back(std::make_unique<VL3SourceCell>());
  // The loop above has already added any lacking cells, so this only shrinks the vector; growing
  // it here would add null pointers.
  cells_.resize(count);
  if (selected_ && *selected_ >= count) selected_.reset();
}

void VL3SourceMatrix::loadImageArray(const std::vector<QImage>& images, const std::vector<std::string>& titles,
                                     const std::vector<std::string>& paths) {
  size_t count = images.size();
  if (titles.size() != count || paths.size() != count) {
    VLLog("VL3SourceMatrix: %zu pictures, %zu titles and %zu paths; the grid shows the first %zu", images.size(),
          titles.size(), paths.size(), std::min({images.size(), titles.size(), paths.size()}));
    count = std::min({images.size(), titles.size(), paths.size()});
  }
  // A rename in progress belongs to the cells being replaced.
  if (activeRenamingCell_) endEditingTitleWithString(std::nullopt);
  countTrueCell_ = static_cast<int64_t>(count);
  // The columns of the current layout are kept and only the rows follow the new count: 5 pictures
  // in 2 columns give 3 rows and 6 cells, the last one a filler.
  const int columns = columns_;
  renewRows(columns > 0 ? static_cast<int>(std::ceil(static_cast<float>(count) / static_cast<float>(columns))) : 0,
            columns);
  for (size_t i = 0; i < cells_.size(); ++i) {
    VL3SourceCell& cell = *cells_[i];
    if (i < count) {
      cell.setCellImage(images[i]);
      cell.setTitle(titles[i]);
      cell.setPath(paths[i]);
      cell.setToolTip(iconToolTip(titles[i]));
    } else {
      // Cells are reused from one load to the next, so a filler has to be emptied of its former
      // preset.
      cell.setCellImage(QImage());
      cell.setTitle(std::string());
      cell.setPath(std::nullopt);
      cell.setToolTip(QString());
    }
    cell.setIsEditing(false);
  }
  sizeToCells();
  update();
}

void VL3SourceMatrix::rebildingCells() {
  const unsigned long columns = columnsCount_;
  // renewRows keeps the leading cells in order, so a new column count moves the presets without
  // loading them again, and the selection, held as an index, stays on the same preset. Zero
  // columns leaves no cells.
  renewRows(rowsForCount(static_cast<size_t>(std::max<int64_t>(0, countTrueCell_)), columns), static_cast<int>(columns));
  sizeToCells();
  spacing_ = kIntercellSpacing;
  if (selected_) scrollCellToVisible(*selected_);
  update();
}

VL3SourceCell* VL3SourceMatrix::cellByTitle(const std::string& title) const {
  for (const auto& cell : cells_)
    if (cell->title() == title) return cell.get();
  return nullptr;
}

VL3SourceCell* VL3SourceMatrix::cellAtRow(int row, int column) const {
  // Row and column are checked separately: column 2 of a two-column grid would otherwise land on
  // the first cell of the next row.
  if (row < 0 || column < 0 || row >= rows_ || column >= columns_) return nullptr;
  return cells_[static_cast<size_t>(row * columns_ + column)].get();
}

VL3SourceCell* VL3SourceMatrix::cellAtIndex(size_t index) const {
  return index < cells_.size() ? cells_[index].get() : nullptr;
}

std::optional<size_t> VL3SourceMatrix::indexOfCell(const VL3SourceCell* cell) const {
  for (size_t i = 0; i < cells_.size(); ++i)
    if (cells_[i].get() == cell) return i;
  return std::nullopt;
}

// ---- geometry --------------------------------------------------------------------------------

QRectF VL3SourceMatrix::cellFrameAtRow(int row, int column) const {
  return VLCellGrid{cellSize_, spacing_, kMargin}.frame(row, column);
}

// Index 3 in 2 columns is row 1, column 1, which with cells of 90 x 110 starts at x 108, y 128.
// Without columns the frame is empty and the division is skipped.
QRectF VL3SourceMatrix::cellFrameAtIndex(size_t index) const {
  if (columns_ <= 0) return {};
  return cellFrameAtRow(static_cast<int>(index) / columns_, static_cast<int>(index) % columns_);
}

bool VL3SourceMatrix::getRowColumnForPoint(int* row, int* column, QPointF point) const {
  return VLCellGrid{cellSize_, spacing_, kMargin}.cellAt(point, rows_, columns_, row, column);
}

std::optional<size_t> VL3SourceMatrix::indexAt(QPointF point) const {
  int row = 0, column = 0;
  if (!getRowColumnForPoint(&row, &column, point)) return std::nullopt;
  return static_cast<size_t>(row * columns_ + column);
}

void VL3SourceMatrix::sizeToCells() {
  const QSizeF size = VLCellGrid{cellSize_, spacing_, kMargin}.size(rows_, columns_);
  setFixedSize(qCeil(size.width()), qCeil(size.height()));
}

// Callers show or hide the editor first, since its hidden state decides the size. While it is
// shown the widget grows just enough to hold it; the editor's geometry is relative to the grid, so
// it is moved into the parent's coordinates before the two are united.
void VL3SourceMatrix::makeRoomForEditor() {
  if (editTitleTextView_->isHidden()) {
    sizeToCells();
  } else {
    const QRect frame = geometry().united(editTitleTextView_->geometry().translated(geometry().topLeft()));
    setFixedSize(frame.size());
    scrollRectToVisible(this, editTitleTextView_->geometry());
  }
  update();
}

// ---- selection -------------------------------------------------------------------------------

VL3SourceCell* VL3SourceMatrix::selectedCell() const { return selected_ ? cellAtIndex(*selected_) : nullptr; }

void VL3SourceMatrix::deselectAllCells() {
  selected_.reset();
  update();
}

void VL3SourceMatrix::selectCellAtRow(int row, int column) {
  if (cellAtRow(row, column)) selectCellAtIndex(static_cast<size_t>(row * columns_ + column));
}

// An index past the end clears the selection, as none does. The delegate is not told; that is left
// to click.
void VL3SourceMatrix::selectCellAtIndex(std::optional<size_t> index) {
  selected_ = index && *index < cells_.size() ? index : std::nullopt;
  update();
}

void VL3SourceMatrix::scrollCellToVisible(size_t index) {
  if (index < cells_.size()) scrollRectToVisible(this, cellFrameAtIndex(index));
}

void VL3SourceMatrix::click(size_t index) {
  if (index >= cells_.size()) return;
  selectCellAtIndex(index);
  if (activeRenamingCell_) endEditingTitleWithString(editTitleTextView_->toPlainText());
  // Ending a rename may have reloaded the grid: the cell is looked up again.
  VL3SourceCell* cell = cellAtIndex(index);
  // If the reload left fewer cells, the lookup gives null and nothing is applied.
  if (cell && delegate_) delegate_(cell);
}

// ---- renaming --------------------------------------------------------------------------------

bool VL3SourceMatrix::beginRenamingCellAtIndex(size_t index) {
  if (!editableTitles_) return false;
  // A rename of another cell ends first (its report may rebuild the cells).
  if (activeRenamingCell_ && activeRenamingCell_ != cellAtIndex(index))
    endEditingTitleWithString(editTitleTextView_->toPlainText());
  VL3SourceCell* cell = cellAtIndex(index);
  // Fillers have no path and cannot be renamed. The null check also covers an index that vanished
  // when the previous rename ended.
  if (!cell || !cell->path()) return false;
  activeRenamingCell_ = cell;
  editTitleTextView_->setGeometry(VL3SourceCell::rectTitleByFrame(cellFrameAtIndex(index)).toAlignedRect());
  editTitleTextView_->setPlainText(QString::fromStdString(VelloraStringAdditions::deletingPathExtension(cell->title())));
  // Shown before makeRoomForEditor, which would otherwise take the editor for hidden and leave the
  // size as it is.
  editTitleTextView_->show();
  editTitleTextView_->selectAll();
  makeRoomForEditor();
  editTitleTextView_->setFocus(Qt::MouseFocusReason);
  cell->setIsEditing(true);
  update();
  return true;
}

void VL3SourceMatrix::endEditingTitleWithString(const std::optional<QString>& title) {
  VL3SourceCell* cell = activeRenamingCell_;
  // Cleared first: hiding the focused editor reports its focus loss, which must not end the rename twice.
  activeRenamingCell_ = nullptr;
  // Focus returns to the grid so that its keys work again after a rename; focus that has already
  // gone elsewhere is left there.
  if (editTitleTextView_->hasFocus()) setFocus(Qt::OtherFocusReason);
  editTitleTextView_->setGeometry(QRect());
  editTitleTextView_->hide();
  makeRoomForEditor();
  if (!cell) return;
  cell->setIsEditing(false);
  update();
  // Last: the observers may rebuild the cells.
  if (title) cellDidEndEditingText(cell, title);
}

// The typed text goes only into the notification; the cell keeps its old title until someone sets
// a new one.
void VL3SourceMatrix::cellDidEndEditingText(const VL3SourceCell* cell, const std::optional<QString>& title) {
  if (!cell || !title) return;
  vl::Dictionary info{{DidEndEditingKeys::title, vl::Value(title->toStdString())}};
  if (cell->path()) info[DidEndEditingKeys::templatePath] = vl::Value(*cell->path());
  vl::NotificationCenter::defaultCenter().postNotification(VLSourceMatrixCellDidEndEditingNotification, this,
                                                           vl::Value(std::move(info)));
}

// True lets the editor make the change and false drops it. Only a replacement that is exactly one
// newline, tab or escape character ends the rename, so none of these is inserted as text.
bool VL3SourceMatrix::textViewShouldChangeText(VLRenameTextView* view, int, int, const QString& replacement) {
  const bool returnOrTab = replacement == QLatin1String("\n") || replacement == QLatin1String("\t");
  const bool escape = replacement == QString(QChar(27));
  if (!returnOrTab && !escape) {
    view->update();
    return true;
  }
  // With no rename active, as while the editor is being hidden, there is nothing left to end.
  if (!activeRenamingCell_) return false;
  // Escape cancels: the title stays as it was and nothing is reported.
  endEditingTitleWithString(escape ? std::nullopt : std::optional<QString>(view->toPlainText()));
  return false;
}

// ---- events ----------------------------------------------------------------------------------

void VL3SourceMatrix::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  painter.setClipRegion(event->region());
  for (size_t i = 0; i < cells_.size(); ++i) {
    const QRectF frame = cellFrameAtIndex(i);
    // The frame is widened by 2 because the shadow of a selected cell is stroked slightly beyond
    // its top edge and must be repainted with it.
    if (!event->region().intersects(frame.toAlignedRect().adjusted(-2, -2, 2, 2))) continue;
    cells_[i]->drawInteriorWithFrame(painter, frame, columnsCount_, selected_ == i);
  }
  // Drawn after the loop so that no cell paints over the ring. A selected filler gets none.
  if (hasFocus() && selected_ && *selected_ < cells_.size() && !cells_[*selected_]->cellImage().isNull())
    VLSkin::drawFocusRing(painter, VL3SourceCell::pictureRectByFrame(cellFrameAtIndex(*selected_), columnsCount_), 4);
}

void VL3SourceMatrix::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  pressed_ = indexAt(event->position());
  pressedTwice_ = false;
}

// Qt delivers a double click as press, release, double click, release, so the first release has
// already applied the preset before the second one starts the rename.
void VL3SourceMatrix::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mouseDoubleClickEvent(event);
  pressed_ = indexAt(event->position());
  pressedTwice_ = true;
}

void VL3SourceMatrix::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
  // The press is copied and cleared before acting, so a release that follows no press on a cell
  // does nothing.
  const std::optional<size_t> index = pressed_;
  const bool twice = pressedTwice_;
  pressed_.reset();
  pressedTwice_ = false;
  if (!index) return;
  // When the rename cannot start, the second release counts as another click.
  if (twice && editableTitles_ && beginRenamingCellAtIndex(*index)) return;
  click(*index);
}

void VL3SourceMatrix::keyPressEvent(QKeyEvent* event) {
  // Fillers are left out of the count, so these keys never move the selection onto one.
  const int count = static_cast<int>(std::min<int64_t>(countTrueCell_, static_cast<int64_t>(cells_.size())));
  const int columns = std::max(1, columns_);
  const int current = selected_ ? static_cast<int>(*selected_) : -1;
  int index = current;
  switch (event->key()) {
    case Qt::Key_Left: index = current - 1; break;
    case Qt::Key_Right: index = current + 1; break;
    case Qt::Key_Up: index = current - columns; break;
    // With nothing selected the current index is -1, and adding 2 columns would skip to cell 1;
    // Down therefore starts at the first cell.
    case Qt::Key_Down: index = current < 0 ? 0 : current + columns; break;
    case Qt::Key_Home: index = 0; break;
    case Qt::Key_End: index = count - 1; break;
    case Qt::Key_F2:
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // Return and Enter apply the preset when no rename can start, for example while titles are
      // not editable; F2 then does nothing.
      if (selected_ && beginRenamingCellAtIndex(*selected_)) return;
      if (event->key() == Qt::Key_F2) return;
      [[fallthrough]];
    case Qt::Key_Space:
      if (selected_) click(*selected_);
      return;
    default:
      return QWidget::keyPressEvent(event);
  }
  if (count == 0) return;
  // A move past either end stops at the nearest preset: with 5 presets in 2 columns, Down from
  // index 3 gives 5 and lands on 4. If that is the current one, it is not applied again.
  index = std::clamp(index, 0, count - 1);
  if (index == current) return;
  scrollCellToVisible(static_cast<size_t>(index));
  click(static_cast<size_t>(index));
}

bool VL3SourceMatrix::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip)
    return VelloraInterfaceAdditions::showCellToolTip(this, event, [this](QPoint point) {
      // A point off the cells gives an empty text, and so does a filler.
      const std::optional<size_t> index = indexAt(point);
      return index ? cells_[*index]->toolTip() : QString();
    });
  return QWidget::event(event);
}
