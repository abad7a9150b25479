/*
 * Lays out 24 checkable cells in a two-column grid and makes them act as one radio choice that may
 * also be empty. Mouse clicks and arrow keys both end in clickCell(), which checks one cell,
 * unchecks the others and runs the stored action. selectCellWithTag() and deselectAllCells()
 * change the checks without running it, so a caller can mirror a model value without having it
 * sent back as an edit. The tags and their limit are renewed together by fillCellsWith3DContent().
 */
#include "Window/VLTransformMatrix.h"

#include <QKeyEvent>

#include "Geometry/VLTransformType.h"
#include "Platform/Foundation/Bundle.h"
#include "Window/VLTransformCell.h"

namespace {

// A cell that asks its grid before it takes a click.
class GridCell : public VLTransformCell {
 public:
  GridCell(VLTransformMatrix* grid) : VLTransformCell(grid), grid_(grid) {}

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    // The cast turns a negative tag into a huge number, so one comparison rejects tags below 0 as
    // well as tags at the limit or past it.
    if (static_cast<uint64_t>(tag()) >= grid_->maxTag()) {
      event->ignore();
      return;
    }
    VLTransformCell::mousePressEvent(event);
  }
  // The grid decides the state.
  void nextCheckState() override {}

 private:
  VLTransformMatrix* grid_;
};

}  // namespace

VLTransformMatrix::VLTransformMatrix(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::StrongFocus);
  setAccessibleName(QObject::tr("Warp presets"));
  for (int i = 0; i < kCellCount; ++i) {
    auto* cell = new GridCell(this);
    // Cells fill row by row: cell 5 is in column 1 of row 2, which puts it at x = 100, y = 152
    // with cells of 100 by 76.
    cell->move((i % kColumns) * VLTransformCell::kCellWidth, (i / kColumns) * VLTransformCell::kCellHeight);
    QObject::connect(cell, &QAbstractButton::clicked, this, [this, cell] { clickCell(cell); });
    cells_.push_back(cell);
  }
  fillCellsWith3DContent(false);
  setFixedSize(sizeHint());
}

std::array<int64_t, VLTransformMatrix::kCellCount> VLTransformMatrix::presetTags(bool is3D) {
  if (is3D) return {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 23, 24, 16, 17, 100, 101, 102, 103};
  return {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 23, 24, 16, 17, 18, 19, 20, 21};
}

std::string VLTransformMatrix::titleByNumber(int64_t type) {
  if (type < 0 || type > VLTransformNone) return {};
  return VLTransformTypeTitle(static_cast<VLTransformType>(type));
}

void VLTransformMatrix::fillCellsWith3DContent(bool is3D) {
  is3D_ = is3D;
  // The 3D set has tags up to 103, so the 2D limit of 25 would block its last four cells. Tags and
  // limit must change together.
  maxTag_ = is3D ? 300 : 25;
  const std::array<int64_t, kCellCount> tags = presetTags(is3D);
  for (size_t i = 0; i < cells_.size(); ++i) {
    VLTransformCell* cell = cells_[i];
    cell->setTag(tags[i]);
    cell->set3D(is3D);
    const std::string title = titleByNumber(tags[i]);
    const QString shown =
        title.empty() ? QString() : QString::fromStdString(vl::Bundle::mainBundle().localizedString(title));
    cell->setToolTip(shown);
    cell->setAccessibleName(shown);
  }
  update();
}

VLTransformCell* VLTransformMatrix::cellAt(int row, int column) const {
  if (row < 0 || row >= kRows || column < 0 || column >= kColumns) return nullptr;
  return cells_[static_cast<size_t>(row * kColumns + column)];
}

VLTransformCell* VLTransformMatrix::cellWithTag(int64_t tag) const {
  for (VLTransformCell* cell : cells_)
    if (cell->tag() == tag) return cell;
  return nullptr;
}

std::vector<VLTransformCell*> VLTransformMatrix::splineCells() const {
  std::vector<VLTransformCell*> found;
  for (VLTransformCell* cell : cells_)
    if (cell->tag() >= VLTransformFrame && cell->tag() <= VLTransformAlongLine) found.push_back(cell);
  return found;
}

VLTransformCell* VLTransformMatrix::selectedCell() const {
  for (VLTransformCell* cell : cells_)
    if (cell->isChecked()) return cell;
  return nullptr;
}

bool VLTransformMatrix::selectCellWithTag(int64_t tag) {
  VLTransformCell* wanted = cellWithTag(tag);
  // Without a match wanted is null, no cell equals it and every cell is unchecked. setChecked()
  // does not emit clicked, so the action stays quiet.
  for (VLTransformCell* cell : cells_) cell->setChecked(cell == wanted);
  return wanted != nullptr;
}

void VLTransformMatrix::deselectAllCells() {
  for (VLTransformCell* cell : cells_) cell->setChecked(false);
}

bool VLTransformMatrix::clickCell(VLTransformCell* cell) {
  if (!cell || !isEnabled() || static_cast<uint64_t>(cell->tag()) >= maxTag_) return false;
  for (VLTransformCell* other : cells_) other->setChecked(other == cell);
  if (action_) action_();
  return true;
}

QSize VLTransformMatrix::sizeHint() const {
  return {kColumns * VLTransformCell::kCellWidth, kRows * VLTransformCell::kCellHeight};
}

void VLTransformMatrix::keyPressEvent(QKeyEvent* event) {
  VLTransformCell* current = selectedCell();
  int index = 0;
  for (size_t i = 0; i < cells_.size(); ++i)
    if (cells_[i] == current) index = static_cast<int>(i);
  int next = index;
  switch (event->key()) {
    case Qt::Key_Left: next = index - 1; break;
    case Qt::Key_Right: next = index + 1; break;
    // Up and Down move by a whole row, Left and Right by one cell in reading order: from index 5
    // they give 3, 7, 4 and 6. Left in the first column therefore goes to the end of the row
    // above.
    case Qt::Key_Up: next = index - kColumns; break;
    case Qt::Key_Down: next = index + kColumns; break;
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (current) clickCell(current);
      return;
    default: QWidget::keyPressEvent(event); return;
  }
  // With nothing selected, whichever arrow is pressed starts at the first cell.
  if (!current) next = 0;
  if (next < 0 || next >= kCellCount) return;
  clickCell(cells_[static_cast<size_t>(next)]);
}

// The selected cell draws the focus ring.
void VLTransformMatrix::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  for (VLTransformCell* cell : cells_) cell->update();
}

void VLTransformMatrix::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  for (VLTransformCell* cell : cells_) cell->update();
}
