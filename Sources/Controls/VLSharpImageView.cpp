/*
 * Paints a picture well: a grey fill framed by edge and corner pictures, then the picture chosen
 * by shownImage, then the arrow and the focus ring. The setters store their value and ask for a
 * repaint; a referenced file is read only when shownImage needs it. The thumbnail made from it
 * stays in cacheThumbImage_ until the folder or the reference is set anew. A left press, Space or
 * Return ends in clicked(), and the owner acts on it.
 */
#include "Controls/VLSharpImageView.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "Controls/VLSkin.h"
#include "Platform/Foundation/ConfinedPath.h"
#include "Platform/Foundation/Log.h"

VLSharpImageView::VLSharpImageView(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::TabFocus);
  setAccessibleName(tr("Picture"));
}

void VLSharpImageView::setImage(const QImage& image) {
  image_ = image;
  update();
}

void VLSharpImageView::setImageMap(const QImage& strip) {
  imageMap_ = strip;
  update();
}

void VLSharpImageView::setItemRowForIndex(ItemRowForIndex rowForIndex) {
  rowForIndex_ = std::move(rowForIndex);
  update();
}

void VLSharpImageView::setImageIndex(int index) {
  // Clamped before the comparison, so -3 while the index is 0 is no change and sends no signal.
  index = std::max(0, index);
  if (index == imageIndex_) return;
  imageIndex_ = index;
  update();
  Q_EMIT imageIndexChanged(index);
}

void VLSharpImageView::setContainerFolder(const QString& folder) {
  containerFolder_ = folder;
  // The cached thumbnail belongs to the old folder. There is no equality test here, so setting the
  // same folder again makes the file be read afresh.
  cacheThumbImage_ = QImage();
  update();
}

void VLSharpImageView::setDataRef(const QString& dataRef) {
  if (dataRef == dataRef_) return;
  dataRef_ = dataRef;
  cacheThumbImage_ = QImage();
  update();
}

QImage VLSharpImageView::shownImage() {
  // Once a strip is set, the file reference is not consulted: an index without a usable row falls
  // back to the view's own picture.
  if (!imageMap_.isNull()) {
    // Items lie in rows from the strip's top, in points.
    const QSizeF strip = VLSkin::size(imageMap_);
    const std::optional<int> row = rowForIndex_ ? rowForIndex_(imageIndex_) : std::optional<int>(imageIndex_);
    // The whole row must fit in the strip: one 180 high holds rows 0 to 2, as row 2 ends at 180
    // and row 3 would end at 240.
    if (row && *row >= 0 && (*row + 1) * kItemHeight <= strip.height() && kItemWidth <= strip.width()) {
      const double r = imageMap_.devicePixelRatio();
      // copy() counts in device pixels, so the points are multiplied by the ratio: at ratio 2, row
      // 1 is cut from y = 120 as 180 x 120 pixels. Setting the ratio on the item makes it 90 x 60
      // points again.
      QImage item = imageMap_.copy(QRectF(0, *row * kItemHeight * r, kItemWidth * r, kItemHeight * r).toRect());
      item.setDevicePixelRatio(r);
      return item;
    }
    return image_;
  }
  if (containerFolder_.isEmpty() || dataRef_.isEmpty()) return image_;
  if (cacheThumbImage_.isNull()) {
    const auto path = vl::ConfinedPath::resolve(containerFolder_.toStdString(), dataRef_.toStdString(),
                                                "picture well data reference");
    if (!path) return QImage();
    QImage file(QString::fromStdString(*path));
    // A failed read leaves the cache empty, so the next repaint tries the file again.
    if (file.isNull()) {
      VLLog("Picture well: cannot read the picture %s", path->c_str());
      return QImage();
    }
    // A thumbnail of the content's size, the picture fitted and centred.
    const QRectF content = contentRect();
    const double dpr = devicePixelRatioF();
    // At least one pixel each way, because a view no larger than its 4-point margins would give a
    // null image that cannot be painted on. Content of 40 x 30 at ratio 2 gives 80 x 60 pixels.
    QImage thumb((content.size() * dpr).toSize().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    thumb.setDevicePixelRatio(dpr);
    thumb.fill(Qt::transparent);
    QPainter p(&thumb);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(VLSkin::fitRect(QSizeF(file.size()), QRectF(QPointF(0, 0), content.size()), true), file);
    // Painting must end before the assignment; an image still being painted on would be copied in
    // full instead of shared.
    p.end();
    cacheThumbImage_ = thumb;
  }
  return cacheThumbImage_;
}

void VLSharpImageView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  const double W = width(), H = height();
  const QImage L = VLSkin::image("VL_box_L"), R = VLSkin::image("VL_box_R"), T = VLSkin::image("VL_box_T"),
               B = VLSkin::image("VL_box_B");
  const QImage LT = VLSkin::image("VL_box_LT"), RT = VLSkin::image("VL_box_RT"), LB = VLSkin::image("VL_box_LB"),
               RB = VLSkin::image("VL_box_RB");
  const double lw = VLSkin::size(L).width(), rw = VLSkin::size(R).width(), th = VLSkin::size(T).height(),
               bh = VLSkin::size(B).height();
  painter.fillRect(QRectF(lw, th, W - lw - rw, H - th - bh), QColor::fromRgbF(0.23f, 0.23f, 0.23f));
  // The top left corner's size is used for all four corners when the edges are stretched between
  // them. With a corner 6 wide and a view 100 wide, the top edge runs from 6 for 88, so the
  // corners need equal sizes to meet the edges.
  const QSizeF c = VLSkin::size(LT);
  VLSkin::drawImage(painter, {0, 0}, LT);
  VLSkin::drawImage(painter, {W - VLSkin::size(RT).width(), 0}, RT);
  VLSkin::drawImage(painter, {0, H - VLSkin::size(LB).height()}, LB);
  VLSkin::drawImage(painter, {W - VLSkin::size(RB).width(), H - VLSkin::size(RB).height()}, RB);
  if (!T.isNull()) painter.drawImage(QRectF(c.width(), 0, W - 2 * c.width(), th), T);
  if (!B.isNull()) painter.drawImage(QRectF(c.width(), H - bh, W - 2 * c.width(), bh), B);
  if (!L.isNull()) painter.drawImage(QRectF(0, c.height(), lw, H - 2 * c.height()), L);
  if (!R.isNull()) painter.drawImage(QRectF(W - rw, c.height(), rw, H - 2 * c.height()), R);

  QImage picture = shownImage();
  if (!picture.isNull()) {
    // Only the local picture is replaced; the stored picture and the cached thumbnail stay
    // untinted for when the view is enabled again.
    if (!isEnabled()) picture = VLSkin::tinted(picture, VLSkin::white(0.3, 0.5));
    painter.drawImage(VLSkin::fitRect(VLSkin::size(picture), contentRect(), true), picture);
  }
  if (showsArrow()) {
    const QImage arrow = VLSkin::image("VL_box_arrow");
    const QSizeF a = VLSkin::size(arrow);
    // The arrow ends 12 from the right and starts twice its height above the bottom: an 8 x 5
    // arrow in a 98 x 68 view lies at (78, 58), and with a strip at (83, 63).
    QPointF at(W - a.width() - 12, H - 2 * a.height());
    if (!imageMap_.isNull()) at += QPointF(5, 5);
    VLSkin::drawImage(painter, at, arrow);
  }
  if (hasFocus()) VLSkin::drawFocusRing(painter, QRectF(rect()).adjusted(1, 1, -1, -1), 3);
}

void VLSharpImageView::keyPressEvent(QKeyEvent* event) {
  if (isEnabled() && (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return)) {
    Q_EMIT clicked();
    // Returning without the base class keeps the key from going on to the parent.
    return;
  }
  QWidget::keyPressEvent(event);
}

void VLSharpImageView::mousePressEvent(QMouseEvent* event) {
  if (!isEnabled()) return;
  QWidget::mousePressEvent(event);
  if (event->button() == Qt::LeftButton) Q_EMIT clicked();
}
