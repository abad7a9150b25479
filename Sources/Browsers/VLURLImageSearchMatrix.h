#pragma once
// VLURLImageSearchMatrix: a grid of pictures downloaded from addresses
// (VLURLImageSearchCell), re-flowed to its parent's width; it also takes the
// pictures the shared download queue announces, by their "id" (the cell's
// index, row by row).
#include <QSizeF>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

#include "Browsers/VLURLImageSearchCell.h"
#include "Platform/Foundation/NotificationCenter.h"

class VLURLImageSearchMatrix : public QWidget {
 public:
  explicit VLURLImageSearchMatrix(QWidget* parent = nullptr);
  ~VLURLImageSearchMatrix() override;

  void renewWithCellCount(size_t count);
  void clearMatrix();
  void rebildingCells();
  size_t numberOfCells() const { return cells_.size(); }
  VLURLImageSearchCell* cellAtIndex(size_t index) const { return index < cells_.size() ? cells_[index].get() : nullptr; }
  int numberOfRows() const { return rows_; }
  int numberOfColumns() const { return columns_; }
  QRectF cellFrameAtIndex(size_t index) const;
  std::optional<size_t> selectedIndex() const { return selected_; }
  // Whether the frame (in this grid) is inside the parent's frame.
  bool isFrameInSight(const QRectF& frame) const;
  void URLImageDownloaded(const vl::Notification& notification);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void sizeToCells();

  std::vector<std::unique_ptr<VLURLImageSearchCell>> cells_;
  int rows_ = 0;
  int columns_ = 3;
  QSizeF cellSize_{74, 90};
  QSizeF spacing_{2, 2};
  std::optional<size_t> selected_;
  vl::NotificationObservation downloads_;
};
