/*
 * Keeps the title, picture and flags of a push button and passes them at paint time, with a fresh
 * snapshot of the button's state, to the cell that draws them. The setters ask for a repaint, and
 * those that alter the measured size also call updateGeometry.
 */
#include "Controls/VLSharpButton.h"

#include <QPainter>

#include "Controls/VLSkin.h"
#include "Platform/Foundation/Bundle.h"

VLSharpButton::VLSharpButton(const QString& title, QWidget* parent) : QPushButton(title, parent) {
  setFocusPolicy(Qt::StrongFocus);
}

void VLSharpButton::localizeTitle() {
  if (imagePosition_ == ImagePosition::ImageOnly || text().isEmpty()) return;
  // The current title is the lookup key and is overwritten here, so a second call would look up
  // the localized text instead.
  setText(QString::fromStdString(vl::Bundle::mainBundle().localizedString(text().toStdString())));
}

void VLSharpButton::setToggleType(bool toggle) {
  toggleType_ = toggle;
  update();
}

void VLSharpButton::setBigFontSize(bool big) {
  cell_.setBigFontSize(big);
  updateGeometry();
  update();
}

void VLSharpButton::setBorderless(bool borderless) {
  cell_.setBorderless(borderless);
  update();
}

void VLSharpButton::setAlignment(Qt::Alignment alignment) {
  alignment_ = alignment;
  update();
}

void VLSharpButton::setImage(const QImage& image) {
  image_ = image;
  updateGeometry();
  update();
}

void VLSharpButton::setImagePosition(ImagePosition position) {
  imagePosition_ = position;
  update();
}

VLSharpButtonCell::State VLSharpButton::drawingState() const {
  return {isEnabled(), isDown(), isChecked(), toggleType_};
}

QSize VLSharpButton::sizeHint() const {
  QFont f = VLSkin::font(cell_.titleFontSize());
  const int textWidth = QFontMetrics(f).horizontalAdvance(text());
  const int imageWidth = image_.isNull() ? 0 : int(VLSkin::size(image_).width()) + 8;
  // A text 50 wide with a picture 16 wide gives 50 + (16 + 8) + 24 = 98; short titles still get
  // 40.
  return {std::max(40, textWidth + imageWidth + 24), 22};
}

void VLSharpButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.setRenderHint(QPainter::TextAntialiasing);
  cell_.draw(painter, QRectF(rect()), drawingState(), text(), alignment_, image_, imagePosition_);
  if (hasFocus()) VLSkin::drawFocusRing(painter, QRectF(rect()).adjusted(1, 1, -1, -1), 4);
}
