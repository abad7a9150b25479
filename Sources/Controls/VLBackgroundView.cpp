/*
 * Keeps a panel's look in plain members and turns it into pixels in a single paintEvent. Painting
 * goes from back to front: fill colour, picture, top line, bottom line, with the caption drawn
 * after the line it belongs to. The setters here store their value and ask for a repaint, so their
 * order does not matter. Window dragging is separate: the view hands that switch to its
 * VLWindowDrag helper and keeps no copy of it.
 */
#include "Controls/VLBackgroundView.h"

#include <QPainter>

#include "Controls/VLSkin.h"
#include "Controls/VLWindowDrag.h"

VLBackgroundView::VLBackgroundView(QWidget* parent) : QWidget(parent), windowDrag_(new VLWindowDrag(this)) {}

bool VLBackgroundView::mouseDownCanMoveWindow() const { return windowDrag_->isEnabled(); }
void VLBackgroundView::setMouseDownCanMoveWindow(bool moves) { windowDrag_->setEnabled(moves); }

void VLBackgroundView::setBackgroundColor(const QColor& color) {
  if (color == backgroundColor_) return;
  backgroundColor_ = color;
  update();
}

void VLBackgroundView::setSeparatorColor(const QColor& color) {
  if (color == separatorColor_) return;
  separatorColor_ = color;
  update();
}

void VLBackgroundView::setSeparatorInset(double inset) {
  separatorInsetTop_ = separatorInsetBottom_ = inset;
  update();
}

void VLBackgroundView::setRoundedEdge(unsigned edges) {
  roundedEdge_ = edges;
  update();
}

void VLBackgroundView::setDrawTopLine(bool draw) {
  bDrawTopLine_ = draw;
  update();
}

void VLBackgroundView::setDrawBottomLine(bool draw) {
  bDrawBottomLine_ = draw;
  update();
}

void VLBackgroundView::setTitle(const QString& title) {
  if (title == title_) return;
  title_ = title;
  setAccessibleName(title);
  update();
}

void VLBackgroundView::setBackgroundImage(const QImage& image) {
  // Images are compared by content, so setting an equal copy of the picture causes no repaint.
  if (image == backgroundImage_) return;
  backgroundImage_ = image;
  update();
}

// The top line, the caption and the picture keep whatever was set before, as the preset does not
// touch them.
void VLBackgroundView::setDrawContainerSeparator() {
  setBackgroundColor(VLSkin::contentPanelBackgroundColor());
  setDrawBottomLine(true);
  setSeparatorInset(10);
  setSeparatorColor(VLSkin::sharpBackgroundViewColor());
}

// The line flags and the title do not count here. A view without a separator colour therefore
// reaches the separator picture in paintEvent only if it has a fill colour or a picture.
bool VLBackgroundView::drawsSomething() const {
  return backgroundColor_.isValid() || !backgroundImage_.isNull() || separatorColor_.isValid();
}

void VLBackgroundView::paintEvent(QPaintEvent*) {
  if (!drawsSomething()) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  const double W = width(), H = height();
  // The insets narrow the area sideways, not in height: with an inset of 10 and a width of 200 it
  // runs from x 10 to 190. The fill takes the top inset for both sides.
  const QRectF area(separatorInsetTop_, 0, W - 2 * separatorInsetTop_, H);
  if (backgroundColor_.isValid()) painter.fillRect(area, backgroundColor_);
  if (!backgroundImage_.isNull()) {
    // Modes other than 0 and 1 draw no picture. Tiling is clipped to the area, so the inset strips
    // stay free.
    if (backgroundPlacementMode_ == 0) {
      painter.save();
      painter.setClipRect(area);
      const QPixmap tile = QPixmap::fromImage(backgroundImage_);
      // The pattern's phase is the view's own origin.
      painter.drawTiledPixmap(QRectF(0, 0, W, H), tile);
      painter.restore();
    } else if (backgroundPlacementMode_ == 1) {
      painter.save();
      // Source mode replaces pixels instead of blending, which removes the fill colour just
      // painted; a translucent picture is then not mixed with it.
      painter.setCompositionMode(QPainter::CompositionMode_Source);
      painter.fillRect(area, Qt::transparent);
      painter.restore();
      painter.drawImage(area, backgroundImage_);
    }
  }

  // Lines and caption; y measured down from the top.
  const QFont captionFont = VLSkin::font(10);
  const QFontMetricsF fm(captionFont);
  const double tw = title_.isEmpty() ? 0 : fm.horizontalAdvance(title_);
  const double th = title_.isEmpty() ? 0 : fm.height();
  // Shifts the start of a line to the right by the caption's width plus 8, so a caption 40 wide
  // gives 48.
  const double offset = title_.isEmpty() ? 0 : tw + 8;
  const QColor stroke = title_.isEmpty() ? separatorColor_ : VLSkin::sharpTextColor();
  const QImage separatorLine = VLSkin::image("VL_Separator_Line");
  const double lineHeight = VLSkin::size(separatorLine).height();
  auto caption = [&](double x, double top) {
    painter.setFont(captionFont);
    painter.setPen(VLSkin::sharpTextColor());
    painter.drawText(QRectF(x, top, tw + 1, th), Qt::AlignLeft | Qt::AlignVCenter, title_);
  };
  if (bDrawTopLine_) {
    if (separatorColor_.isValid()) {
      // Without a title this is 0.5, the middle of the first pixel row, which keeps a line of
      // width 1 sharp. A caption 14 high gives 7.5, level with the caption's middle.
      const double y = th / 2 + 0.5;
      painter.setPen(QPen(stroke, 1));
      painter.drawLine(QPointF(0.5 + separatorInsetTop_ + offset, y), QPointF(W + 0.5 - separatorInsetTop_, y));
      if (!title_.isEmpty()) caption(12, 0);
    } else if (!separatorLine.isNull()) {
      painter.drawImage(QRectF(0, 0, W, lineHeight), separatorLine);
    }
  }
  if (bDrawBottomLine_) {
    if (separatorColor_.isValid()) {
      const double y = H - th / 2 - 0.5;
      painter.setPen(QPen(separatorColor_, 1));
      painter.drawLine(QPointF(0.5 + separatorInsetBottom_ + offset, y),
                       QPointF(W + 0.5 - separatorInsetBottom_ - offset - tw, y));
      // The caption sits on the line's upper side.
      if (!title_.isEmpty()) caption(4, y - 2 * th);
    } else if (!separatorLine.isNull()) {
      painter.drawImage(QRectF(0, H - lineHeight, W, lineHeight), separatorLine);
    }
  }
}
