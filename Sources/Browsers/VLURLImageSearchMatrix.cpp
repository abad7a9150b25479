/*
 * Lays out picture cells in a grid fitted to the parent's width, and draws them.
 * renewWithCellCount fills the grid, rebildingCells works out columns and rows, and sizeToCells
 * resizes the widget to match; a resize of the parent runs the last two again. Announced pictures
 * come in through URLImageDownloaded, which finds their cell by index. Cell frames are computed
 * from the index and columns_ and not stored, so painting, clicks and sight checks follow the
 * current layout.
 */
#include "Browsers/VLURLImageSearchMatrix.h"

#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>
#include <cmath>

#include "Browsers/VLURLImageDownloader.h"
#include "Platform/Graphics/BitmapImageRep.h"
#include "Platform/Graphics/Image.h"
#include "VLNotifications.h"
#include "VelloraImageAdditions.h"

VLURLImageSearchMatrix::VLURLImageSearchMatrix(QWidget* parent) : QWidget(parent) {
  setAccessibleName(QStringLiteral("Pictures"));
  setFocusPolicy(Qt::StrongFocus);
  if (parent) parent->installEventFilter(this);
  downloads_ = vl::NotificationCenter::defaultCenter().addObserver(
      VLURLImageDownloadedNotification, nullptr, [this](const vl::Notification& n) { URLImageDownloaded(n); });
  rows_ = 1;
  columns_ = 3;
  for (int i = 0; i < 3; ++i) cells_.push_back(std::make_unique<VLURLImageSearchCell>(this));
  sizeToCells();
}

VLURLImageSearchMatrix::~VLURLImageSearchMatrix() = default;

void VLURLImageSearchMatrix::renewWithCellCount(size_t count) {
  clearMatrix();
  for (size_t i = 0; i < count; ++i) cells_.push_back(std::make_unique<VLURLImageSearchCell>(this));
  // A provisional single column; rebildingCells replaces both numbers at once from the parent's
  // width.
  rows_ = int(count);
  columns_ = 1;
  rebildingCells();
}

void VLURLImageSearchMatrix::clearMatrix() {
  cells_.clear();
  rows_ = 0;
  // The index would point at a cell that no longer exists, or at an unrelated one after a refill.
  selected_.reset();
  sizeToCells();
}

void VLURLImageSearchMatrix::rebildingCells() {
  const double width = parentWidget() ? parentWidget()->width() : this->width();
  // Rounds to the nearest whole column, at least one: a parent 240 wide gives 240 / 74 = 3.24, so
  // 3 columns.
  columns_ = std::max(1, int(std::floor(width / cellSize_.width() + 0.5)));
  // Rounds up so that a part-filled last row counts: 7 cells in 3 columns give (7 + 2) / 3 = 3
  // rows.
  rows_ = int((cells_.size() + size_t(columns_) - 1) / size_t(columns_));
  sizeToCells();
  if (selected_) {
    const QRectF frame = cellFrameAtIndex(*selected_);
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
      if (auto* scroll = qobject_cast<QScrollArea*>(w)) {
        scroll->ensureVisible(int(frame.center().x()), int(frame.center().y()));
        break;
      }
  }
  update();
}

void VLURLImageSearchMatrix::sizeToCells() {
  const double w = columns_ * cellSize_.width() + std::max(0, columns_ - 1) * spacing_.width();
  const double h = rows_ * cellSize_.height() + std::max(0, rows_ - 1) * spacing_.height();
  resize(int(std::ceil(w)), int(std::ceil(h)));
}

QRectF VLURLImageSearchMatrix::cellFrameAtIndex(size_t index) const {
  // With 3 columns, index 4 is row 1, column 1, so its frame starts at x = 76, y = 92.
  const int row = int(index) / std::max(1, columns_), column = int(index) % std::max(1, columns_);
  return QRectF(column * (cellSize_.width() + spacing_.width()), row * (cellSize_.height() + spacing_.height()),
                cellSize_.width(), cellSize_.height());
}

bool VLURLImageSearchMatrix::isFrameInSight(const QRectF& frame) const {
  const QWidget* sight = parentWidget();
  if (!sight || !isVisible()) return false;
  const QRectF inSight(QPointF(mapTo(sight, frame.topLeft().toPoint())), frame.size());
  // An overlap is enough, so a partly visible cell counts as in sight.
  return inSight.intersects(QRectF(sight->rect()));
}

void VLURLImageSearchMatrix::URLImageDownloaded(const vl::Notification& notification) {
  const vl::Value id = notification.userInfo[VLURLImageDownloader::Keys::id];
  const vl::Value image = notification.userInfo[VLURLImageDownloader::Keys::image];
  if (!id.isNumber() || id.integerValue() == -1 || image.isNull()) return;
  const auto picture = image.objectAs<vl::Image>();
  const std::shared_ptr<vl::BitmapImageRep> bitmap = picture ? VelloraImageAdditions::bitmap(*picture) : nullptr;
  // An index beyond the present cells gives null, so a picture announced for a larger, earlier
  // grid is dropped.
  VLURLImageSearchCell* cell = id.integerValue() >= 0 ? cellAtIndex(size_t(id.integerValue())) : nullptr;
  if (!cell || !bitmap) return;
  cell->setImage(bitmap->toQImage());
  update();
}

void VLURLImageSearchMatrix::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  for (size_t i = 0; i < cells_.size(); ++i) {
    const QRectF frame = cellFrameAtIndex(i);
    if (event->region().intersects(frame.toAlignedRect())) cells_[i]->drawInteriorWithFrame(painter, frame, selected_ == i);
  }
}

void VLURLImageSearchMatrix::mousePressEvent(QMouseEvent* event) {
  for (size_t i = 0; i < cells_.size(); ++i)
    if (cellFrameAtIndex(i).contains(event->position())) {
      selected_ = i;  // a selected cell is always required once there is one
      update();
      return;
    }
}

bool VLURLImageSearchMatrix::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) rebildingCells();
  return QWidget::eventFilter(watched, event);
}

bool VLURLImageSearchMatrix::event(QEvent* event) {
  // The old parent is still set at this point and the new one at ParentChange, so the resize
  // filter moves from one to the other.
  if (event->type() == QEvent::ParentAboutToChange && parentWidget()) parentWidget()->removeEventFilter(this);
  if (event->type() == QEvent::ParentChange && parentWidget()) parentWidget()->installEventFilter(this);
  return QWidget::event(event);
}
