/*
 * Computes a grid's extent and, in reverse, the cell under a point.
 */
#include "Browsers/VLCellGrid.h"

#include <cmath>

QSizeF VLCellGrid::size(int rows, int columns) const {
  const double width = columns > 0 ? columns * cell.width() + (columns - 1) * spacing.width() : 0;
  const double height = rows > 0 ? rows * cell.height() + (rows - 1) * spacing.height() : 0;
  return {width + margin.x(), height + margin.y()};
}

bool VLCellGrid::cellAt(QPointF point, int rows, int columns, int* row, int* column) const {
  const double x = point.x() - margin.x();
  const double y = point.y() - margin.y();
  if (x < 0 || y < 0) return false;
  // With cell 100, gap 10 and margin 5, x = 118 gives column 1, remainder 3: a hit. At x = 108 the
  // remainder is 103, in the gap.
  const double pitchX = cell.width() + spacing.width();
  const double pitchY = cell.height() + spacing.height();
  const int c = static_cast<int>(std::floor(x / pitchX));
  const int r = static_cast<int>(std::floor(y / pitchY));
  if (c >= columns || r >= rows) return false;
  if (x - c * pitchX >= cell.width() || y - r * pitchY >= cell.height()) return false;
  // Outputs are written only on a hit, and either pointer may be null.
  if (row) *row = r;
  if (column) *column = c;
  return true;
}
