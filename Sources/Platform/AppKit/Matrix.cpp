#include "Platform/AppKit/Matrix.h"

#include <QPushButton>

#include <algorithm>

namespace vl {

Matrix::Matrix(int rows, int columns, QWidget* parent)
    : QWidget(parent), rows_(std::max(rows, 0)), columns_(std::max(columns, 0)), grid_(new QGridLayout(this)) {
  grid_->setContentsMargins(0, 0, 0, 0);
  grid_->setSpacing(0);
  for (int r = 0; r < rows_; ++r)
    for (int c = 0; c < columns_; ++c) {
      // Cells share the matrix's area evenly.
      auto* cell = new QPushButton(this);
      cell->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
      grid_->addWidget(cell, r, c);
    }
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
