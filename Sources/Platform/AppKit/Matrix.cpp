/*
 * Lays out buttons in a grid and, in radio mode, joins them in an exclusive group. Both
 * constructors make their cells through fill; cells() reads them back from the layout row by row,
 * and radio mode and sizing work on that list. A non-null group_ is what marks radio mode.
 */
#include "Platform/AppKit/Matrix.h"

#include <QPushButton>

#include <algorithm>

namespace vl {

// Negative counts become 0, which gives an empty grid.
Matrix::Matrix(int rows, int columns, QWidget* parent)
    : QWidget(parent), rows_(std::max(rows, 0)), columns_(std::max(columns, 0)), grid_(new QGridLayout(this)) {
  fill([] { return new QPushButton; });
}

Matrix::Matrix(int rows, int columns, const std::function<QAbstractButton*()>& makeCell, QWidget* parent)
    : QWidget(parent), rows_(std::max(rows, 0)), columns_(std::max(columns, 0)), grid_(new QGridLayout(this)) {
  fill(makeCell);
}

void Matrix::fill(const std::function<QAbstractButton*()>& makeCell) {
  grid_->setContentsMargins(0, 0, 0, 0);
  grid_->setSpacing(0);
  for (int r = 0; r < rows_; ++r)
    for (int c = 0; c < columns_; ++c) {
      // Cells share the matrix's area evenly.
      QAbstractButton* cell = makeCell();
      cell->setParent(this);
      // Ignored makes the layout disregard size hints, so a long title does not widen its column.
      cell->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
      grid_->addWidget(cell, r, c);
    }
}

void Matrix::setRadioMode(bool radio) {
  if (radio == isRadioMode()) return;
  if (!radio) {
    // Deleting the group leaves the buttons alive; they stay checkable and keep their checked
    // state.
    delete group_;
    group_ = nullptr;
    return;
  }
  group_ = new QButtonGroup(this);
  group_->setExclusive(true);
  for (QAbstractButton* cell : cells()) {
    cell->setCheckable(true);
    group_->addButton(cell);
  }
}

void Matrix::selectCell(QAbstractButton* cell) {
  if (!group_) return;
  if (cell && group_->buttons().contains(cell)) {
    cell->setChecked(true);
    return;
  }
  // None: every cell off.
  group_->setExclusive(false);
  // An exclusive group does not let its checked button be switched off, so exclusivity is
  // suspended around this loop.
  for (QAbstractButton* c : group_->buttons()) c->setChecked(false);
  group_->setExclusive(true);
}

void Matrix::setCellSize(QSize size, QSize spacing) {
  for (QAbstractButton* cell : cells()) cell->setFixedSize(size);
  grid_->setHorizontalSpacing(spacing.width());
  grid_->setVerticalSpacing(spacing.height());
  // Gaps lie only between cells: 3 columns of 20 with spacing 2 give 3 * 20 + 2 * 2 = 64. The max
  // keeps an empty grid from counting -1 gaps.
  setFixedSize(columns_ * size.width() + std::max(columns_ - 1, 0) * spacing.width(),
               rows_ * size.height() + std::max(rows_ - 1, 0) * spacing.height());
}

QAbstractButton* Matrix::cellAtRow(int row, int column) const {
  if (row < 0 || row >= rows_ || column < 0 || column >= columns_) return nullptr;
  QLayoutItem* item = grid_->itemAtPosition(row, column);
  return item ? qobject_cast<QAbstractButton*>(item->widget()) : nullptr;
}

std::vector<QAbstractButton*> Matrix::cells() const {
  std::vector<QAbstractButton*> out;
  for (int r = 0; r < rows_; ++r)
    for (int c = 0; c < columns_; ++c)
      if (QAbstractButton* cell = cellAtRow(r, c)) out.push_back(cell);
  return out;
}

QVariant Matrix::representedObject(const QAbstractButton* cell) {
  return cell ? cell->property("representedObject") : QVariant();
}

void Matrix::setRepresentedObject(QAbstractButton* cell, const QVariant& object) {
  if (cell) cell->setProperty("representedObject", object);
}

}  // namespace vl
