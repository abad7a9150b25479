#pragma once
// VLCellGrid: the geometry of a grid of equal cells with gaps between them
// and a margin before the first row and column (widget coordinates, y down).
#include <QPointF>
#include <QRectF>
#include <QSizeF>

struct VLCellGrid {
  QSizeF cell;
  QSizeF spacing;
  QPointF margin;

  QRectF frame(int row, int column) const {
    return {margin.x() + column * (cell.width() + spacing.width()), margin.y() + row * (cell.height() + spacing.height()),
            cell.width(), cell.height()};
  }
  // The cells with their gaps, plus the margin.
  QSizeF size(int rows, int columns) const;
  // The cell under a point: false in the gaps, the margin or outside the grid.
  bool cellAt(QPointF point, int rows, int columns, int* row, int* column) const;
};
