/*
 * Shows a folder's presets as a two-column grid of cells and turns mouse and key input into two
 * signals. setActiveFolderAndRead rebuilds the row-major cell array that hit testing, painting and
 * key handling all index as row * 2 + column. The array holds whole rows, so it can be longer than
 * the file list, and a cell with an empty title marks a place without a file. Miniatures come back
 * from background jobs by a queued call and are matched to cells by path and generation, so a late
 * result for a replaced cell is dropped.
 */
#include "Browsers/VLShaderMatrix.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QPointer>
#include <QDir>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollArea>
#include <QToolTip>
#include <cmath>

#include "Browsers/VLBackgroundJobs.h"
#include "Browsers/VLCellGrid.h"
#include "Browsers/VLShaderCell.h"
#include "Controls/VLSkin.h"
#include "Platform/Foundation/Bundle.h"
#include "VelloraStringAdditions.h"

namespace Paths = VelloraStringAdditions;

VLShaderMatrix::VLShaderMatrix(QWidget* parent) : QWidget(parent), jobs_(std::make_unique<VLBackgroundJobs>()) {
  setFocusPolicy(Qt::StrongFocus);
  setAccessibleName(QStringLiteral("Shader balls"));
  setMouseTracking(false);
}

// Jobs still running are waited for before the cells go.
VLShaderMatrix::~VLShaderMatrix() { jobs_->stop(); }

// The pixel size is worked out here because the widget may not be touched from the job. The job
// carries only copies and a guarded pointer, which is looked at again once the result is back on
// the application's thread.
void VLShaderMatrix::requestMiniImage(const std::string& path, unsigned generation) {
  const int pixels = static_cast<int>(std::ceil(VLShaderCell::kMiniSide * std::max(1.0, devicePixelRatioF())));
  QPointer<VLShaderMatrix> matrix(this);
  jobs_->start([matrix, path, pixels, generation](const std::atomic<bool>& alive) {
    bool custom = false;
    const QImage image = VLShaderCell::makeMiniImage(path, pixels, &custom);
    // A grid that is closing stops its jobs, and a result finished by then is not posted.
    if (!alive.load()) return;
    // The call is posted to the application object, which outlives the grid, so the guarded
    // pointer decides on arrival whether there is still a grid to serve.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [matrix, path, generation, image, custom] {
          if (!matrix) return;
          // The cells are searched anew instead of keeping a cell pointer, since removeAll may
          // have destroyed the asking cell in the meantime. A file shown in more than one cell
          // reaches each that matches.
          for (const auto& cell : matrix->cells_)
            if (cell->fullPath() == path && cell->generation() == generation) cell->miniImageArrived(image, custom);
        },
        Qt::QueuedConnection);
  });
}

namespace {
constexpr VLCellGrid kGrid{{VLShaderMatrix::kCellWidth, VLShaderMatrix::kCellHeight},
                          {VLShaderMatrix::kSpacingX, VLShaderMatrix::kSpacingY},
                          {0, 0}};
}  // namespace

QRectF VLShaderMatrix::cellFrame(int row, int column) { return kGrid.frame(row, column); }

QSizeF VLShaderMatrix::sizeForCells(int rows, int columns) { return kGrid.size(rows, columns); }

bool VLShaderMatrix::cellAtPoint(QPointF point, int rows, int* row, int* column) {
  return kGrid.cellAt(point, rows, kColumns, row, column);
}

// Relies on cells_ holding exactly rows_ * 2 entries: row 1, column 1 is index 3. A place without
// a file still answers its blank cell, not null.
VLShaderCell* VLShaderMatrix::cellAtRow(int row, int column) const {
  if (row < 0 || column < 0 || row >= rows_ || column >= kColumns) return nullptr;
  return cells_[static_cast<size_t>(row * kColumns + column)].get();
}

// The selection and the right-click mark must go with the cells, because rightClicked_ is a plain
// pointer into them. The active folder and the file list are left as they were.
void VLShaderMatrix::removeAll() {
  cells_.clear();
  rows_ = 0;
  countCells_ = 0;
  selected_ = -1;
  rightClicked_ = nullptr;
  sizeToCells();
  update();
}

// The checks and the listing come before removeAll, so a refused folder leaves the shown grid
// alone.
bool VLShaderMatrix::setActiveFolderAndRead(const std::string& folder) {
  if (folder.empty()) return false;
  const QDir dir(QString::fromStdString(folder));
  if (!dir.exists() || !dir.isReadable()) return false;
  const QStringList names = dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                                          QDir::Name);
  removeAll();
  activeFolder_ = folder;
  listOfFiles_.clear();
  for (const QString& name : names)
    if (!name.startsWith(QLatin1Char('.'))) listOfFiles_.push_back(name.toStdString());
  // Five files give (5 - 1) / 2 + 1 = 3 rows and six cells, the last one blank. An empty folder
  // gives one row of two blank cells, as -1 / 2 rounds to 0.
  countCells_ = static_cast<int>(listOfFiles_.size());
  rows_ = rowsForCount(countCells_);
  cells_.resize(static_cast<size_t>(rows_ * kColumns));
  // resize leaves null pointers behind, and the rest of the class uses cells without a null check,
  // so each place gets a cell, blank ones included.
  for (auto& cell : cells_) cell = std::make_unique<VLShaderCell>();
  for (size_t i = 0; i < listOfFiles_.size(); ++i) {
    VLShaderCell& cell = *cells_[i];
    cell.setParentMatrix(this);
    cell.setFullPath(Paths::appendingPathComponent(folder, listOfFiles_[i]), listOfFiles_[i]);
  }
  sizeToCells();
  update();
  return true;
}

// Searches row by row and compares without the extension, so "Gold.png" is found as "Gold". A
// match at index 3 answers row 1, column 1; no match sets both to -1. Either pointer may be null.
bool VLShaderMatrix::fromTitle(const std::string& title, int* row, int* column) const {
  for (size_t i = 0; i < cells_.size(); ++i)
    if (!cells_[i]->title().empty() && Paths::deletingPathExtension(cells_[i]->title()) == title) {
      if (row) *row = static_cast<int>(i) / kColumns;
      if (column) *column = static_cast<int>(i) % kColumns;
      return true;
    }
  if (row) *row = -1;
  if (column) *column = -1;
  return false;
}

// Blank cells are passed over, so an empty path finds nothing.
VLShaderCell* VLShaderMatrix::cellWithFullPath(const std::string& path) const {
  for (const auto& cell : cells_)
    if (!cell->fullPath().empty() && cell->fullPath() == path) return cell.get();
  return nullptr;
}

VLShaderCell* VLShaderMatrix::selectedCell() const {
  if (selected_ < 0 || selected_ >= static_cast<int>(cells_.size())) return nullptr;
  return cells_[static_cast<size_t>(selected_)].get();
}

// Selects without sending the action, so code can set the selection without starting the
// controller's reaction; the mouse and key handlers send the signal themselves.
void VLShaderMatrix::selectCellAtIndex(int index) {
  selected_ = index >= 0 && index < static_cast<int>(cells_.size()) ? index : -1;
  update();
}

// A command from the context menu thus acts on the cell under the menu while the selection stays
// where it was.
VLShaderCell* VLShaderMatrix::activeCell() const { return rightClicked_ ? rightClicked_ : selectedCell(); }

void VLShaderMatrix::dropRightClickedCell() {
  rightClicked_ = nullptr;
  update();
}

void VLShaderMatrix::redrawCell(VLShaderCell*) { update(); }

void VLShaderMatrix::sizeToCells() {
  const QSizeF cells = sizeForCells(rows_, kColumns);
  QSize size(static_cast<int>(std::ceil(cells.width())), static_cast<int>(std::ceil(cells.height())));
  // The enclosing view: the scroll area's viewport when there is one.
  if (QWidget* enclosing = parentWidget()) {
    size.setWidth(std::max(size.width(), enclosing->width()));
    if (enclosing->height() > size.height()) size.setHeight(enclosing->height());
  }
  // The minimum covers the cells alone, leaving out the stretch to the enclosing view, so the grid
  // can shrink again with that view.
  setMinimumSize(static_cast<int>(std::ceil(cells.width())), static_cast<int>(std::ceil(cells.height())));
  resize(size);
}

// Answers -1 for a gap as well as for a blank cell, which is how clicks, menus and tool tips come
// to ignore both.
int VLShaderMatrix::titledCellAt(QPointF point) const {
  int row = 0, column = 0;
  if (!cellAtPoint(point, rows_, &row, &column)) return -1;
  const int index = row * kColumns + column;
  return cells_[static_cast<size_t>(index)]->title().empty() ? -1 : index;
}

// The grid's cells are laid out from the left edge; the columns are centred
// in a wider view.
void VLShaderMatrix::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  for (int row = 0; row < rows_; ++row)
    for (int column = 0; column < kColumns; ++column) {
      const QRectF frame = cellFrame(row, column);
      if (!frame.intersects(QRectF(event->rect()))) continue;
      VLShaderCell* cell = cells_[static_cast<size_t>(row * kColumns + column)].get();
      cell->drawInteriorWithFrame(painter, frame, cell == selectedCell(), cell == rightClicked_);
    }
  // Drawn after the cells so that none of them covers the ring. The selectedCell test also keeps
  // an index of -1 out of the division.
  if (hasFocus() && selectedCell())
    VLSkin::drawFocusRing(painter, cellFrame(selected_ / kColumns, selected_ % kColumns).adjusted(2, 1, -2, -1), 4);
}

void VLShaderMatrix::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) setFocus(Qt::MouseFocusReason);
  QWidget::mousePressEvent(event);
}

// Selection happens on release, for the cell under the pointer at that moment. A release beside
// the titled cells keeps the old selection, and a click on the selected cell sends the action
// again.
void VLShaderMatrix::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
  const int index = titledCellAt(event->position());
  if (index < 0) return;
  // Cleared before the signal, so activeCell already answers the clicked cell in the handlers.
  rightClicked_ = nullptr;
  selectCellAtIndex(index);
  Q_EMIT actionTriggered();
}

// The release of the first click has already selected the cell and sent the single action.
void VLShaderMatrix::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || titledCellAt(event->position()) < 0) return;
  Q_EMIT doubleActionTriggered();
}

void VLShaderMatrix::contextMenuEvent(QContextMenuEvent* event) {
  const int index = titledCellAt(event->pos());
  rightClicked_ = index >= 0 ? cells_[static_cast<size_t>(index)].get() : nullptr;
  update();
  // exec returns only when the menu has closed, and the chosen action fires before that, so its
  // handler still finds the marked cell. The mark is dropped afterwards.
  if (rightClicked_ && contextMenu_) contextMenu_->exec(event->globalPos());
  dropRightClickedCell();
}

// Moves within the files, not the cells, so the blank place is never reached. With five files,
// Down from index 2 goes to 4, while Down from 3 would need 5 and stays. Without a selection an
// arrow key picks the first file.
void VLShaderMatrix::keyPressEvent(QKeyEvent* event) {
  if (countCells_ == 0) return QWidget::keyPressEvent(event);
  int index = selected_;
  switch (event->key()) {
    case Qt::Key_Left: index = index < 0 ? 0 : std::max(index - 1, 0); break;
    case Qt::Key_Right: index = index < 0 ? 0 : std::min(index + 1, countCells_ - 1); break;
    case Qt::Key_Up: index = index < 0 ? 0 : (index - kColumns >= 0 ? index - kColumns : index); break;
    case Qt::Key_Down: index = index < 0 ? 0 : (index + kColumns < countCells_ ? index + kColumns : index); break;
    case Qt::Key_Home: index = 0; break;
    case Qt::Key_End: index = countCells_ - 1; break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (selectedCell()) Q_EMIT doubleActionTriggered();
      return;
    default: return QWidget::keyPressEvent(event);
  }
  // A key that leads nowhere sends no action, so the preset isn't applied again.
  if (index == selected_) return;
  selectCellAtIndex(index);
  // A scroll area's content sits in its viewport, so the scroll area is the grandparent.
  if (auto* scroll = qobject_cast<QScrollArea*>(parentWidget() ? parentWidget()->parentWidget() : nullptr)) {
    const QRect frame = cellFrame(index / kColumns, index % kColumns).toAlignedRect();
    // The call takes a centre and margins; half the cell's size on each side brings the whole cell
    // into view.
    scroll->ensureVisible(frame.center().x(), frame.center().y(), frame.width() / 2, frame.height() / 2);
  }
  Q_EMIT actionTriggered();
}

// Tool tips: the preset's name without extension, through "LocalizableShaders".
bool VLShaderMatrix::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const int index = titledCellAt(help->pos());
    if (index < 0) {
      QToolTip::hideText();
      event->ignore();
      return true;
    }
    const std::string name = Paths::deletingPathExtension(cells_[static_cast<size_t>(index)]->title());
    QToolTip::showText(help->globalPos(),
                       QString::fromStdString(vl::Bundle::mainBundle().localizedString(name, {}, kShadersTable)), this);
    return true;
  }
  return QWidget::event(event);
}
