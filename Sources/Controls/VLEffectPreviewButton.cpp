/*
 * Shows the picture it was given, or a skin frame while that picture is null; the size hint and
 * the painting both ask shownImage(), so they agree on which one counts.
 */
#include "Controls/VLEffectPreviewButton.h"

#include <QPainter>

#include "Controls/VLSkin.h"

VLEffectPreviewButton::VLEffectPreviewButton(QWidget* parent) : QWidget(parent) {
  setAccessibleName(tr("Effect preview"));
}

void VLEffectPreviewButton::setImage(const QImage& image) {
  image_ = image;
  update();
}

QImage VLEffectPreviewButton::shownImage() const {
  return image_.isNull() ? VLSkin::image("inspector_effects_preview_frame") : image_;
}

QSize VLEffectPreviewButton::sizeHint() const { return VLSkin::size(shownImage()).toSize(); }

void VLEffectPreviewButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  VLSkin::drawImage(painter, QPointF(0, 0), shownImage());
}
