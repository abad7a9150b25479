/*
 * Paints one accordion header and picks its background from the state number, the pointer being
 * over it and the inner highlight mode. While the state is 0, updateControls works the colour out
 * afresh; in another state it leaves the last colour alone, so one given through
 * setBackgroundColor survives hovering. The header expands nothing itself: keyboard activation
 * goes to a callback, and its buttons are placed by hand whenever it is resized.
 */
#include "Controls/VLComboControlView.h"

#include <QAbstractButton>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLabel>
#include <QPainter>
#include <algorithm>

#include "Controls/VLControlsDrawing.h"
#include "Controls/VLSkin.h"
#include "VLEnvironment.h"
#include "VelloraColorAdditions.h"


VLComboControlView::VLComboControlView(const QString& title, QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::StrongFocus);
  setAccessibleName(title);
  title_ = new QLabel(title, this);
  title_->setFont(VLEnvironment::defaultBoldFontWithSize(13));
  QPalette palette = title_->palette();
  palette.setColor(QPalette::WindowText, QColor::fromRgbF(0.76f, 0.76f, 0.76f));
  title_->setPalette(palette);
  title_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  title_->adjustSize();
  title_->move(10, (kHeight - title_->height()) / 2);
  // Mouse events pass through the label, so a click on the title text lands on the header.
  title_->setAttribute(Qt::WA_TransparentForMouseEvents);
  setMouseTracking(true);
  updateControls();
}

QColor VLComboControlView::collectionItemBackgroundColor() const {
  return VLSkin::qColor(innerHighlight_ ? VelloraColorAdditions::comboPanelHighlightColor()
                                  : VelloraColorAdditions::comboPanelBackgroundColor());
}

void VLComboControlView::setState(int state) {
  state_ = state;
  updateControls();
}

void VLComboControlView::updateControls() {
  if (state_ == 0) {
    if (mouseOver_)
      background_ = innerHighlight_ ? QColor::fromRgbF(0.40f, 0.40f, 0.40f)
                                    : VLSkin::qColor(VelloraColorAdditions::comboPanelHighlightColor());
    else
      background_ = collectionItemBackgroundColor();
  }
  update();
}

void VLComboControlView::setInnerHighlightMode(bool on) {
  innerHighlight_ = on;
  updateControls();
}

// While the state is 0 this lasts only until the next updateControls, for instance when the
// pointer enters.
void VLComboControlView::setBackgroundColor(const QColor& color) {
  background_ = color;
  update();
}

void VLComboControlView::setDrawTopLine(bool draw) {
  topLine_ = draw;
  update();
}

void VLComboControlView::addEffectPreviewButton(QAbstractButton* button) {
  if (!button) return;
  button->setParent(this);
  preset_ = button;
  placeButtons();
  button->show();
}

void VLComboControlView::addSwitchButton(QAbstractButton* button) {
  // Adding the current button again must stop here, because the replacement below would delete it.
  if (!button || button == switch_) return;
  if (switch_) switch_->setParent(nullptr), switch_->deleteLater();
  button->setParent(this);
  switch_ = button;
  placeButtons();
  button->show();
}

// At width 300 the switch starts at 251 and ends 6 short of the right edge. A preset text 40 wide
// gives 64, so the minimum of 74 applies and the button starts at 213; a text 60 wide gives 84,
// starting at 203.
void VLComboControlView::placeButtons() {
  if (switch_) switch_->setGeometry(width() - 49, (kHeight - 24) / 2, 43, 24);
  if (preset_) {
    const int w = std::max(74, preset_->fontMetrics().horizontalAdvance(preset_->text()) + 24);
    preset_->setGeometry(width() - w - 13, 4, w, 25);
  }
}

void VLComboControlView::resizeEvent(QResizeEvent*) { placeButtons(); }

void VLComboControlView::enterEvent(QEnterEvent*) {
  mouseOver_ = true;
  updateControls();
}

void VLComboControlView::leaveEvent(QEvent*) {
  mouseOver_ = false;
  updateControls();
}

void VLComboControlView::keyPressEvent(QKeyEvent* event) {
  // With no callback set, these keys fall through to QWidget like others, so the parent can still
  // receive them.
  if ((event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && activate_)
    return activate_();
  QWidget::keyPressEvent(event);
}

// The press is taken so that its release comes back here (the accordion acts on the release).
void VLComboControlView::mousePressEvent(QMouseEvent* event) { event->accept(); }

void VLComboControlView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), background_);
  if (innerHighlight_ && mouseOver_ && state_ == 0) {
    QLinearGradient sheen(0, 0, width(), 0);
    sheen.setColorAt(0, QColor(255, 255, 255, 0));
    sheen.setColorAt(1, QColor(255, 255, 255, 28));
    p.fillRect(rect(), sheen);
  }
  if (topLine_) p.fillRect(QRect(0, 0, width(), 1), VLSkin::qColor(VelloraColorAdditions::sharpBackgroundViewColor()));
  // Drawn last so that neither the background nor the top line covers the ring.
  if (hasFocus()) VLSkin::drawFocusRing(p, QRectF(rect()).adjusted(1, 1, -1, -1), 2);
}
