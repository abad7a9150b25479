#pragma once
// VL3ControlView: a plain view that hands its mouse presses, wheel turns and
// key presses and releases to a delegate (not owned); without one they are
// dropped. It takes the keyboard focus by click and by Tab.
#include <QWidget>

class QKeyEvent;
class QMouseEvent;
class QWheelEvent;
class VL3ControlView;

class VL3ControlViewDelegate {
 public:
  virtual ~VL3ControlViewDelegate() = default;
  virtual void controlViewMouseDown(VL3ControlView* view, QMouseEvent* event) = 0;
  virtual void controlViewScrollWheel(VL3ControlView* view, QWheelEvent* event) = 0;
  virtual void controlViewKeyDown(VL3ControlView* view, QKeyEvent* event) = 0;
  virtual void controlViewKeyUp(VL3ControlView* view, QKeyEvent* event) = 0;
};

class VL3ControlView : public QWidget {
 public:
  explicit VL3ControlView(QWidget* parent = nullptr);

  VL3ControlViewDelegate* delegate() const { return delegate_; }
  void setDelegate(VL3ControlViewDelegate* delegate) { delegate_ = delegate; }

  bool acceptsFirstResponder() const { return true; }

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;

 private:
  VL3ControlViewDelegate* delegate_ = nullptr;
};
