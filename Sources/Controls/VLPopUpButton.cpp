/*
 * Draws a pop-up button from three skin pictures, the selected item's picture and its title, and
 * reports choices made in the menu. Painting works inward: the frame first, then the item's
 * picture, then the text in the width that is left.
 */
#include "Controls/VLPopUpButton.h"

#include <QPainter>

#include "Controls/VLSkin.h"
#include "VLEnvironment.h"

VLPopUpButton::VLPopUpButton(QWidget* parent) : vl::PopUpButton(parent) {
  setFixedHeight(kHeight);
  setFocusPolicy(Qt::StrongFocus);
  connect(itemMenu(), &QMenu::triggered, this, [this](QAction* item) {
    // Separators and items that open a submenu choose no value, so they send nothing.
    if (item && !item->isSeparator() && !item->menu()) Q_EMIT selectedIndexChanged(indexOfSelectedItem());
  });
}

QImage VLPopUpButton::itemImage(const QAction* item) {
  if (!item) return {};
  const QString name = item->property("imageName").toString();
  // A name "Align" looks for "Align_inv"; an empty name or a missing twin falls through to the
  // icon.
  if (!name.isEmpty())
    if (QImage twin = VLSkin::image(name + "_inv"); !twin.isNull()) return twin;
  if (item->icon().isNull()) return {};
  // The ratio of 2 asks for up to 32 x 32 pixels for 16 x 16 points, which keeps the icon sharp on
  // dense screens.
  return item->icon().pixmap(QSize(16, 16), 2.0).toImage();
}

QSize VLPopUpButton::sizeHint() const {
  const int textWidth = QFontMetrics(VLEnvironment::defaultFont()).horizontalAdvance(text());
  // Text, 8 on each side and the right end picture, but at least 60: a text of 50 with an end of
  // 20 gives 86.
  return {std::max(60, textWidth + 8 + 8 + int(VLSkin::sizeOf("VLLightPopupButtonRight").width())), kHeight};
}

void VLPopUpButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  // An open menu counts as pressed too, so the right end keeps its pressed picture while the user
  // is choosing.
  const bool pressed = isDown() || (menu() && menu()->isVisible());
  QImage left = VLSkin::image("VLButton_L"), middle = VLSkin::image("VLButton_M");
  QImage right = VLSkin::image(pressed ? "VLLightPopupButtonRight_s" : "VLLightPopupButtonRight");
  if (!isEnabled()) {
    const QColor tint = VLSkin::white(0.3, 0.5);
    left = VLSkin::tinted(left, tint);
    middle = VLSkin::tinted(middle, tint);
    right = VLSkin::tinted(right, tint);
  }
  const QRectF frame(rect());
  VLSkin::drawThreePart(painter, frame, left, middle, right);

  QRectF content = frame.adjusted(8, 2, -VLSkin::size(right).width() - 2, 2);
  if (QImage picture = itemImage(selectedItem()); !picture.isNull()) {
    if (!isEnabled()) picture = VLSkin::tinted(picture, VLSkin::white(0.3, 0.5));
    // Width and height are limited separately and never enlarged: 24 x 12 becomes 16 x 12, and 10
    // x 10 stays.
    const QSizeF s = VLSkin::size(picture).boundedTo(QSizeF(16, 16));
    painter.drawImage(QRectF(content.left(), content.center().y() - s.height() / 2 - 1, s.width(), s.height()), picture);
    // The text starts 4 after the picture, and this smaller width decides where it is shortened.
    content.adjust(s.width() + 4, 0, 0, 0);
  }
  painter.setFont(VLEnvironment::defaultFont());
  painter.setPen(isEnabled() ? VLSkin::sharpTextColor() : VLSkin::sharpDisabledTextColor());
  painter.drawText(content.adjusted(0, -2, 0, -2), Qt::AlignLeft | Qt::AlignVCenter,
                   painter.fontMetrics().elidedText(text(), Qt::ElideRight, int(content.width())));
  if (hasFocus()) VLSkin::drawFocusRing(painter, frame.adjusted(1, 2, -1, -2), 4);
}
