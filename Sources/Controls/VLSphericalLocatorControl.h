#pragma once
// VLSphericalLocatorControl: the light-position control: a shaded ball 100
// points across with one dot per spotlight where its light falls. Dragging
// a dot moves its light (past the rim to the far side of the ball and back),
// dragging the empty ball turns all lights about the centre. The value (user
// property "objectValue") is the light dictionary {"Spotlights": {name: spot
// dictionary}}; after every press the delegate is told. Keyboard: PageUp and
// PageDown choose the selected dot, the arrows move it by 0.05.
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

#include "Controls/VLSphericalLocatorItem.h"
#include "Platform/AppKit/ValueBinding.h"

class VLSphericalLocatorControl : public QWidget {
  Q_OBJECT
  Q_PROPERTY(vl::Value objectValue READ objectValue WRITE setObjectValue NOTIFY objectValueChanged USER true)

 public:
  using Delegate = std::function<void(VLSphericalLocatorControl*)>;
  using Item = std::shared_ptr<VLSphericalLocatorItem>;

  explicit VLSphericalLocatorControl(QWidget* parent = nullptr);

  vl::Value objectValue() const { return vl::Value(dictionary()); }
  // A value that is no dictionary is ignored.
  void setObjectValue(const vl::Value& value);
  // Each item takes its own entry of "Spotlights" (none when missing).
  void setDictionary(const vl::Dictionary& lights);
  // {"Spotlights": {name: spot}} of the items that have a dictionary.
  vl::Dictionary dictionary() const;

  void addLocatorItem(const Item& item);
  void clearLocatorItems();
  // Null (logged) out of range.
  Item locatorItemAtIndex(int index) const;
  std::vector<Item> locatorItems() const { return items_; }
  // Last to first: the first item whose 14-point square holds the point.
  Item locatorItemAtPoint(QPointF point) const;
  // A dot's centre in widget coordinates.
  QPointF pointForItem(const VLSphericalLocatorItem& item) const;

  double radius() const { return radius_; }
  void setRadius(double radius);
  QPointF centerPoint() const { return QRectF(rect()).center(); }
  double angleShift() const { return angleShift_; }
  void setAngleShift(double shift);
  Item selectedLocatorItem() const { return selected_.lock(); }
  void setSelectedLocatorItem(const Item& item);
  Item highlightedLocatorItem() const { return highlighted_.lock(); }
  void setDelegate(Delegate delegate) { delegate_ = std::move(delegate); }
  void performChangeDelegate();

  // The polar angle (counter-clockwise from +x, y upwards) of an offset, in 0..2 pi.
  static double angleForPoint(vl::Point offset);
  // Tracking, in widget coordinates.
  void startTrackingAt(QPointF point);
  void trackingWithPoint(QPointF point);
  void stopTracking();

  QSize sizeHint() const override { return {130, 130}; }

 Q_SIGNALS:
  void objectValueChanged();

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  vl::Point offsetOf(QPointF point) const;

  std::vector<Item> items_;
  std::weak_ptr<VLSphericalLocatorItem> selected_;
  std::weak_ptr<VLSphericalLocatorItem> highlighted_;
  Delegate delegate_;
  double radius_ = 50;
  double angleShift_ = 0;
  // Press state.
  Item pick_;
  bool pickOppositeSide_ = false;
  double pickAngle_ = 0;
  bool isTracked_ = false;
  bool tracking_ = false;
};
