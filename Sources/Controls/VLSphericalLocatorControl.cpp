/*
 * Shows spotlights as dots on a ball and lets mouse and keyboard move them. The items hold the
 * light data; the control keeps the list, weak references to the selected and highlighted items,
 * and the state of the current press. A drag runs startTrackingAt, trackingWithPoint and
 * stopTracking in that order: the start decides between moving one dot and turning them together.
 * Drag moves and arrow keys emit objectValueChanged and then call the delegate, while loading a
 * dictionary only repaints.
 */
#include "Controls/VLSphericalLocatorControl.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "Controls/VLControlsDrawing.h"
#include "Controls/VLSkin.h"
#include "Platform/Foundation/Log.h"
#include "VelloraColorAdditions.h"

namespace {
constexpr double kPi = std::numbers::pi;
using Keys = VLSphericalLocatorItem::Keys;

// Both ends can come out, as 2 pi is not folded to 0. The argument lies within -pi / 2..3 pi / 2,
// so at most one turn is added.
double wrapAngle(double a) {
  while (a < 0) a += 2 * kPi;
  while (a > 2 * kPi) a -= 2 * kPi;
  return a;
}
}  // namespace

VLSphericalLocatorControl::VLSphericalLocatorControl(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::StrongFocus);
  setAccessibleName(tr("Light position"));
  setMouseTracking(true);
  const std::pair<const char*, vl::Point> spots[] = {
      {"Spot1", {0.5, 0.5}}, {"Spot2", {0.6, 0.6}}, {"Spot3", {-0.5, -0.5}}, {"Spot4", {-0.6, -0.6}}};
  for (const auto& [name, at] : spots) {
    auto item = VLSphericalLocatorItem::locatorItemWithName(name);
    item->setPosition(at);
    addLocatorItem(item);
  }
}

void VLSphericalLocatorControl::setObjectValue(const vl::Value& value) {
  if (!value.isDictionary()) return;
  setDictionary(value.dictionaryValue());
}

// Each item gets a deep copy, so later drags edit its own data and not the caller's. An item
// without an entry is no longer painted or returned by dictionary(), but stays in the list for a
// later call to fill.
void VLSphericalLocatorControl::setDictionary(const vl::Dictionary& lights) {
  auto spots = lights.find(Keys::Spotlights);
  const vl::Dictionary empty;
  const vl::Dictionary& byName =
      spots != lights.end() && spots->second.isDictionary() ? spots->second.dictionaryValue() : empty;
  for (const Item& item : items_) {
    auto it = byName.find(item->name());
    if (it != byName.end() && it->second.isDictionary())
      item->setDictionary(it->second.deepCopy().dictionaryValue());
    else
      item->setDictionary(std::nullopt);
  }
  update();
}

vl::Dictionary VLSphericalLocatorControl::dictionary() const {
  vl::Dictionary spots;
  for (const Item& item : items_)
    if (item->dictionary()) spots[item->name()] = vl::Value(*item->dictionary());
  return vl::Dictionary{{Keys::Spotlights, vl::Value(std::move(spots))}};
}

void VLSphericalLocatorControl::addLocatorItem(const Item& item) {
  if (!item) return;
  items_.push_back(item);
  selected_ = item;
  update();
}

void VLSphericalLocatorControl::clearLocatorItems() {
  items_.clear();
  update();
}

VLSphericalLocatorControl::Item VLSphericalLocatorControl::locatorItemAtIndex(int index) const {
  if (index < 0 || static_cast<size_t>(index) >= items_.size()) {
    VLLog("index [0..%i] out of locator item bounds", index);
    return nullptr;
  }
  return items_[static_cast<size_t>(index)];
}

QPointF VLSphericalLocatorControl::pointForItem(const VLSphericalLocatorItem& item) const {
  const vl::Point p = item.position();
  return centerPoint() + QPointF(radius_ * p.x, -radius_ * p.y);
}

// Goes backwards because painting goes forwards: of two overlapping dots the later one lies on top
// and is the one picked.
VLSphericalLocatorControl::Item VLSphericalLocatorControl::locatorItemAtPoint(QPointF point) const {
  for (auto it = items_.rbegin(); it != items_.rend(); ++it) {
    const vl::Size s = (*it)->size();
    const QPointF c = pointForItem(**it);
    const QRectF square(c.x() - (s.width + 8) / 2, c.y() - (s.height + 8) / 2, s.width + 8, s.height + 8);
    if (square.contains(point)) return *it;
  }
  return nullptr;
}

void VLSphericalLocatorControl::setRadius(double radius) {
  radius_ = radius;
  update();
}

void VLSphericalLocatorControl::setAngleShift(double shift) {
  angleShift_ = shift;
  update();
}

void VLSphericalLocatorControl::setSelectedLocatorItem(const Item& item) {
  selected_ = item;
  update();
}

void VLSphericalLocatorControl::performChangeDelegate() {
  if (delegate_) delegate_(this);
}

// Swapping the arguments of atan2 measures from +y, and pi / 2 minus that measures from +x: (1, 0)
// gives 0, (0, 1) gives pi / 2, and (0, -1) gives -pi / 2, wrapped to 3 pi / 2.
double VLSphericalLocatorControl::angleForPoint(vl::Point offset) {
  // atan2(0, 0) is 0, so the centre gives pi / 2 and never NaN.
  return wrapAngle(kPi / 2 - std::atan2(offset.x, offset.y));
}

vl::Point VLSphericalLocatorControl::offsetOf(QPointF point) const {
  const QPointF d = point - centerPoint();
  return {d.x(), -d.y()};
}

// Settles for the whole drag what is moved and from which side. The side is kept from the press
// because the moves rewrite OppositeSide, which would change how the distance is read halfway. No
// hit leaves pick_ null, and the drag turns the lights.
void VLSphericalLocatorControl::startTrackingAt(QPointF point) {
  pick_ = locatorItemAtPoint(point);
  if (pick_) {
    highlighted_ = pick_;
    selected_ = pick_;
  }
  pickOppositeSide_ = pick_ && pick_->isOppositeSide();
  pickAngle_ = angleForPoint(offsetOf(point));
  isTracked_ = false;
  tracking_ = true;
  update();
}

void VLSphericalLocatorControl::trackingWithPoint(QPointF point) {
  if (!tracking_) return;
  const vl::Point d = offsetOf(point);
  const double R = radius_;
  if (pick_) {
    const double r = std::hypot(d.x, d.y);
    // A pointer far outside leaves the dot where it was, and a radius of zero would break the
    // divisions by R below.
    if (r > 3 * R || R <= 0) return;
    // e is the way over the ball from the near centre: below R on the near side, R at the rim,
    // more on the far side; f is the same from the far centre. With R = 50, a near dot dragged to
    // r = 70 has e = 70 and f = 30, so it lands on the far side, 30 from the centre. A far dot
    // dragged there has e = 30 and returns to the near side.
    const double e = pickOppositeSide_ ? 2 * R - r : r;
    const double f = pickOppositeSide_ ? r : 2 * R - r;
    // Along the pointer's ray; at the exact centre the ray has no direction and the dot sits there.
    auto along = [&](double length) { return r > 0 ? vl::Point{d.x / r * length, d.y / r * length} : vl::Point{0, 0}; };
    vl::Point place;
    bool opposite;
    if (e < R) {
      place = along(e);
      opposite = false;
    } else if (std::abs(f) < R) {
      place = along(f);
      opposite = true;
    } else {
      place = d;
      opposite = false;
    }
    pick_->setPosition({place.x / R, place.y / R});
    pick_->setObjectForKey(vl::Value(opposite), Keys::OppositeSide);
    // Runs from 1 at the near centre through 0 at the rim to negative values on the far side: with
    // R = 50, e = 30 gives about 0.59 and e = 70 about -0.59.
    pick_->setObjectForKey(vl::Value(std::cos(kPi / 2 * e / R)), Keys::Z);
  } else {
    // The step since the last move, which is why pickAngle_ is renewed below. It can jump by 2 pi
    // where the angle wraps, which sine and cosine do not notice. Turning keeps a dot's distance
    // from the centre, so Z and OppositeSide need no update.
    const double a = angleForPoint(d);
    const double turn = a - pickAngle_;
    angleShift_ = turn;
    const double c = std::cos(turn), s = std::sin(turn);
    for (const Item& item : items_) {
      if (!item->dictionary()) continue;
      const vl::Point p = item->position();
      item->setPosition({p.x * c - p.y * s, p.x * s + p.y * c});
    }
    pickAngle_ = a;
  }
  isTracked_ = true;
  Q_EMIT objectValueChanged();
  performChangeDelegate();
  update();
}

// Tells the delegate after a press without a move too; the guard keeps a release without a tracked
// press silent.
void VLSphericalLocatorControl::stopTracking() {
  if (!tracking_) return;
  tracking_ = false;
  if (pick_ && !isTracked_) selected_ = pick_;
  highlighted_.reset();
  pick_.reset();
  performChangeDelegate();
  update();
}

void VLSphericalLocatorControl::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  startTrackingAt(event->position());
}

void VLSphericalLocatorControl::mouseMoveEvent(QMouseEvent* event) {
  if (event->buttons() & Qt::LeftButton) return trackingWithPoint(event->position());
  // An arrow over a dot, the open hand over the ball (dragging it turns the lights).
  setCursor(locatorItemAtPoint(event->position()) ? Qt::ArrowCursor : Qt::OpenHandCursor);
}

void VLSphericalLocatorControl::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) stopTracking();
}

void VLSphericalLocatorControl::keyPressEvent(QKeyEvent* event) {
  Item item = selectedLocatorItem();
  if (event->key() == Qt::Key_PageUp || event->key() == Qt::Key_PageDown) {
    if (items_.empty()) return;
    auto it = std::find(items_.begin(), items_.end(), item);
    size_t i = it == items_.end() ? 0 : static_cast<size_t>(it - items_.begin());
    // Wraps at both ends. The size is added before 1 is taken off because the index is unsigned:
    // of four items, PageUp from 0 gives 3.
    i = event->key() == Qt::Key_PageDown ? (i + 1) % items_.size() : (i + items_.size() - 1) % items_.size();
    return setSelectedLocatorItem(items_[i]);
  }
  vl::Point delta{0, 0};
  switch (event->key()) {
    case Qt::Key_Left: delta.x = -0.05; break;
    case Qt::Key_Right: delta.x = 0.05; break;
    case Qt::Key_Up: delta.y = 0.05; break;
    case Qt::Key_Down: delta.y = -0.05; break;
    default: return QWidget::keyPressEvent(event);
  }
  if (!item || !item->dictionary()) return;
  vl::Point p = item->position();
  p = {std::clamp(p.x + delta.x, -1.0, 1.0), std::clamp(p.y + delta.y, -1.0, 1.0)};
  const double length = std::hypot(p.x, p.y);
  // Clamping each axis still allows corners outside the disc, so such a point is pulled back along
  // its ray to the rim: (0.85, 0.6) has length 1.04 and becomes about (0.82, 0.58).
  if (length > 1) p = {p.x / length, p.y / length};
  item->setPosition(p);
  item->setObjectForKey(vl::Value(std::cos(kPi / 2 * std::min(1.0, length))), Keys::Z);
  Q_EMIT objectValueChanged();
  performChangeDelegate();
  update();
}

void VLSphericalLocatorControl::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing, true);
  const QPointF c = centerPoint();
  const QRectF ball(c.x() - 50, c.y() - 50, 100, 100);
  QPainterPath disc;
  disc.addEllipse(ball);
  p.fillPath(disc, VLSkin::qColor(VelloraColorAdditions::sharpBackgroundViewColor()));
  // Each lit spot brightens the ball around where it falls, the far ones dimly at the rim.
  p.save();
  // The glow fills the ball's square, so the clip keeps it off the corners. Plus mode adds the
  // lights up where they overlap; restore() must precede the outline and dots, which need normal
  // drawing.
  p.setClipPath(disc);
  p.setCompositionMode(QPainter::CompositionMode_Plus);
  for (const Item& item : items_) {
    if (!item->isLit()) continue;
    const vl::Color diffuse = VelloraColorAdditions::colorWithArchive(item->objectForKey(Keys::DiffuseColor));
    QColor light = VLSkin::qColor(diffuse);
    const bool far = item->isOppositeSide();
    const vl::Point at = item->position();
    const QPointF spot = c + QPointF(50 * at.x, -50 * at.y);
    QRadialGradient glow(spot, far ? 30 : 55);
    light.setAlphaF(far ? 0.12f : 0.3f);
    glow.setColorAt(0, light);
    light.setAlphaF(0);
    glow.setColorAt(1, light);
    p.fillRect(ball, glow);
  }
  p.restore();
  p.setPen(QPen(QColor(0, 0, 0, 120), 1));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(ball.adjusted(0.5, 0.5, -0.5, -0.5));

  const Item selected = selectedLocatorItem();
  const Item highlighted = highlightedLocatorItem();
  for (const Item& item : items_) {
    if (!item->dictionary()) continue;
    const QPointF at = pointForItem(*item);
    const bool far = item->isOppositeSide();
    const double s = far ? 0.65 : 1;
    const double o = far ? 0.45 : 1;
    if (item == highlighted) {
      p.setPen(Qt::NoPen);
      p.setBrush(QColor::fromRgbF(0.35f, 0.35f, 0.35f, 0.6f));
      p.drawEllipse(at, 13.5 * s, 13.5 * s);
    } else if (item == selected) {
      p.setPen(Qt::NoPen);
      p.setBrush(QColor::fromRgbF(0.7f, 0.7f, 0.7f, 0.6f));
      p.drawEllipse(at, 13.5 * s, 13.5 * s);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(item->isLit() ? QColor::fromRgbF(0.27f, 0.62f, 0.96f, static_cast<float>(o))
                             : QColor::fromRgbF(0.66f, 0.66f, 0.66f, static_cast<float>(o)));
    p.drawEllipse(at, 4.5 * s, 4.5 * s);
  }
  if (hasFocus()) VLSkin::drawFocusRing(p, ball.adjusted(-2, -2, 2, 2), 52);
}
