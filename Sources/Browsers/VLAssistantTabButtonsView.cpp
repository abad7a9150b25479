/*
 * Lays out text tabs and turns mouse and key input into a selected index. updateTrackingMap
 * computes rects_ from the captions and the widget's size; painting, hit testing and the arrow
 * keys read that one layout, so it must be rebuilt whenever either changes. Clicks and arrow keys
 * end in setSelectedIndex, which calls the delegate around the change, while hovering touches only
 * highlightTabIndex_.
 */
#include "Browsers/VLAssistantTabButtonsView.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "Controls/VLSkin.h"

namespace {
constexpr double kTabPadding = 48;
}

VLAssistantTabButtonsView::VLAssistantTabButtonsView(QWidget* parent) : QWidget(parent) {
  defFont_ = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  defFont_.setPointSizeF(12);
  textColor_ = VLSkin::sharpTextColor();
  highlightBackgroundColor_ = VLSkin::sharpBlueColor();
  // Without tracking, move events arrive only while a button is held and hovering would not be
  // seen.
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  setAccessibleName(QStringLiteral("Sample Categories"));
  updateTrackingMap();
}

void VLAssistantTabButtonsView::setTabCaptions(const QStringList& captions) {
  if (captions == tabCaptions_) return;
  tabCaptions_ = captions;
  updateTrackingMap();
}

void VLAssistantTabButtonsView::updateTrackingMap() {
  const QFontMetricsF metrics(defFont_);
  std::vector<double> widths;
  double total = 0;
  for (const QString& caption : tabCaptions_) {
    widths.push_back(metrics.horizontalAdvance(caption) + kTabPadding);
    total += widths.back();
  }
  // With captions 52 and 72 wide in a 400-point widget, the tabs are 100 and 120 wide and start at
  // 90 and 191. A group wider than the widget gets a negative start and is cut at both ends.
  double x = (width() - total) / 2;
  rects_.clear();
  for (double w : widths) {
    rects_.emplace_back(x, 0, w, height());
    x += w + 1;
  }
  update();
}

void VLAssistantTabButtonsView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  updateTrackingMap();
}

int VLAssistantTabButtonsView::selectedTag() const {
  // Tags are set apart from the captions and may be fewer, so the index is checked against the
  // tags.
  return selectedIndex_ >= 0 && selectedIndex_ < static_cast<int>(tabTags_.size()) ? tabTags_[size_t(selectedIndex_)] : 0;
}

void VLAssistantTabButtonsView::setSelectedIndex(int index) {
  // During willChange selectedIndex_ still holds the old value; didChange comes after the store,
  // so selectedTag() already answers for the new tab. The index is stored without a range check.
  if (delegate_.willChange) delegate_.willChange(selectedIndex_, index);
  selectedIndex_ = index;
  if (delegate_.didChange) delegate_.didChange(this);
  update();
}

void VLAssistantTabButtonsView::setDrawTabSeparator(bool on) {
  drawTabSeparator_ = on;
  update();
}

void VLAssistantTabButtonsView::setHighlightBackgroundColor(const QColor& colour) {
  highlightBackgroundColor_ = colour;
  update();
}

int VLAssistantTabButtonsView::tabAt(QPointF point) const {
  for (size_t i = 0; i < rects_.size(); ++i)
    if (rects_[i].contains(point)) return static_cast<int>(i);
  return -1;
}

void VLAssistantTabButtonsView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setFont(defFont_);
  const QFontMetricsF metrics(defFont_);
  for (size_t i = 0; i < rects_.size(); ++i) {
    painter.save();
    const QRectF r = rects_[i].toAlignedRect();
    // Selection wins over hover when both fall on the same tab.
    if (int(i) == selectedIndex_)
      painter.fillRect(r, highlightBackgroundColor_);
    else if (int(i) == highlightTabIndex_)
      painter.fillRect(r, VLSkin::sharpContentViewColor());
    painter.setPen(textColor_);
    const QString& caption = tabCaptions_[qsizetype(i)];
    const double w = metrics.horizontalAdvance(caption);
    // drawText at a point takes the baseline, hence the ascent: height 30 with metrics 15 and
    // ascent 12 gives 7.5 + 12 = 19.5.
    painter.drawText(QPointF(r.x() + (r.width() - w) / 2, (height() - metrics.height()) / 2 + metrics.ascent()), caption);
    if (drawTabSeparator_ && i > 0) painter.fillRect(QRectF(r.x(), 0, 2, height()), textColor_);
    if (hasFocus() && int(i) == selectedIndex_) {
      painter.setPen(QPen(textColor_, 1, Qt::DotLine));
      painter.drawRect(r.adjusted(1.5, 1.5, -1.5, -1.5));
    }
    painter.restore();
  }
}

void VLAssistantTabButtonsView::mousePressEvent(QMouseEvent* event) {
  const int tab = tabAt(event->position());
  if (tab >= 0) setSelectedIndex(tab);
}

void VLAssistantTabButtonsView::mouseMoveEvent(QMouseEvent* event) {
  const int tab = tabAt(event->position());
  setCursor(tab >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
  // Repaints only when another tab is entered, not for each movement.
  if (tab != highlightTabIndex_) {
    highlightTabIndex_ = tab;
    update();
  }
}

void VLAssistantTabButtonsView::leaveEvent(QEvent*) {
  highlightTabIndex_ = -1;
  update();
}

void VLAssistantTabButtonsView::keyPressEvent(QKeyEvent* event) {
  const int count = static_cast<int>(rects_.size());
  // An empty strip leaves the key to the base class. With nothing selected (-1), Left gives max(0,
  // -2) and Right min(count - 1, 0), so both pick the first tab.
  if (count == 0) return QWidget::keyPressEvent(event);
  if (event->key() == Qt::Key_Left) setSelectedIndex(std::max(0, selectedIndex_ - 1));
  else if (event->key() == Qt::Key_Right) setSelectedIndex(std::min(count - 1, selectedIndex_ + 1));
  else QWidget::keyPressEvent(event);
}
