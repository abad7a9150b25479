#pragma once
// VLWindowDrag: lets a left-button drag that starts on a view itself (not on
// one of its children) move the view's window. Installed on the view; ends
// with it.
#include <QObject>
#include <QPoint>

class QWidget;

class VLWindowDrag : public QObject {
  Q_OBJECT

 public:
  explicit VLWindowDrag(QWidget* view);

  bool isEnabled() const { return enabled_; }
  void setEnabled(bool enabled) { enabled_ = enabled; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* view_;
  bool enabled_ = true;
  bool moving_ = false;
  QPoint dragStart_, windowStart_;
};
