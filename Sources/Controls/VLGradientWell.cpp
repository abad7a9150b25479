/*
 * Paints the gradient held in a generic value and turns a left click, Space or Return into
 * clicked(). A changed value repaints and is announced, while selection and inset just repaint.
 */
#include "Controls/VLGradientWell.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "Controls/VLControlsDrawing.h"
#include "Platform/Graphics/Gradient.h"

using namespace VLControlsDrawing;

VLGradientWell::VLGradientWell(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::StrongFocus);
  setAccessibleName(tr("Gradient"));
}

void VLGradientWell::setObjectValue(const vl::Value& value) {
  // An equal value stops here, so a listener that writes back what it was just told does not start
  // an endless round of signals.
  if (value == value_) return;
  value_ = value;
  update();
  Q_EMIT objectValueChanged();
}

bool VLGradientWell::hasGradient() const { return value_.objectAs<vl::GradientObject>() != nullptr; }

void VLGradientWell::setSelected(bool selected) {
  selected_ = selected;
  update();
}

void VLGradientWell::setColorSwatchInset(double inset) {
  inset_ = inset;
  update();
}

void VLGradientWell::mouseReleaseEvent(QMouseEvent* event) {
  // Releasing the button outside the well cancels the click.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) Q_EMIT clicked();
}

void VLGradientWell::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return) return Q_EMIT clicked();
  QWidget::keyPressEvent(event);
}

void VLGradientWell::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const WellState state{inset_, selected_, isEnabled(), selected_};
  drawWell(p, QRectF(rect()), state, [&](const QRectF& swatch) {
    // Without a gradient object the swatch stays as drawWell() left it. Using the two top corners
    // makes the gradient run horizontally at any height.
    if (auto box = value_.objectAs<vl::GradientObject>())
      p.fillRect(swatch, toQGradient(box->gradient(), swatch.topLeft(), swatch.topRight()));
  });
}
