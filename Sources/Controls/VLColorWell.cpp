/*
 * Edits a colour through the shared panel. Activation takes the panel and hands it a receiver that
 * calls setColor(), which repaints and emits the change. Whether the well is active is not stored
 * here but asked of VLColorPanel, so another control taking the panel ends this well's turn
 * without a call to it.
 */
#include "Controls/VLColorWell.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "Controls/VLColorPanel.h"
#include "VLNotifications.h"
#include "Controls/VLControlsDrawing.h"
#include "Controls/VLSkin.h"

using namespace VLControlsDrawing;

VLColorWell::VLColorWell(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::StrongFocus);
  setAccessibleName(tr("Color"));
}

// The receiver captures this well, so the panel is let go before the well is gone.
VLColorWell::~VLColorWell() { VLColorPanel::releasePanel(this); }

void VLColorWell::awakeFromInterface() {
  setSelected(true);
  // A repeated call keeps the observation already running instead of adding another.
  if (!deactivation_.isActive())
    deactivation_ = vl::NotificationCenter::defaultCenter().addObserver(
        VLDiacivateAllColorWellsNotification, nullptr,
        [this](const vl::Notification&) { deactivate(); });
}

vl::Value VLColorWell::objectValue() const { return vl::Value(std::make_shared<vl::ColorObject>(color_)); }

void VLColorWell::setObjectValue(const vl::Value& value) {
  auto box = value.objectAs<vl::ColorObject>();
  if (!box) return;
  setColor(box->color());
}

void VLColorWell::setColor(const vl::Color& color) {
  // An equal colour ends here, which stops a bound value from echoing back.
  if (color == color_) return;
  color_ = color;
  update();
  Q_EMIT objectValueChanged();
}

bool VLColorWell::isActive() const { return VLColorPanel::isOwner(this); }

void VLColorWell::activate(bool) {
  // The order matters: the old owner is dropped first, so slots of activated() run while nobody
  // holds the panel. A colour they set on this well is the one the panel then opens with.
  VLColorPanel::clearOwner();
  setSelected(true);
  if (sendActionOnActivate_) Q_EMIT activated(this);
  VLColorPanel::takePanel(this, VLSkin::qColor(color_), [this](const QColor& c) { setColor(fromQColor(c)); });
  update();
}

void VLColorWell::deactivate() {
  if (!isActive()) return;
  VLColorPanel::releasePanel(this);
  update();
}

void VLColorWell::setSelected(bool selected) {
  selected_ = selected;
  update();
}

void VLColorWell::setColorSwatchInset(double inset) {
  inset_ = inset;
  update();
}

void VLColorWell::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
  if (isActive())
    deactivate();
  else
    activate(true);
}

void VLColorWell::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return) return activate(true);
  if (event->key() == Qt::Key_Escape) return deactivate();
  QWidget::keyPressEvent(event);
}

void VLColorWell::paintEvent(QPaintEvent*) {
  QPainter p(this);
  WellState state{inset_, selected_, isEnabled(), isActive()};
  drawWell(p, QRectF(rect()), state, [&](const QRectF& swatch) { p.fillRect(swatch, VLSkin::qColor(color_)); });
}
