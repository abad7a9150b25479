#pragma once
// VLSharpHeadButton: a title-bar button placed by its centre point and drawn
// from its cell's picture for the state; nothing else is drawn.
#include <QAbstractButton>

#include "Controls/VLSharpHeadButtonCell.h"

class VLSharpHeadButton : public QAbstractButton {
  Q_OBJECT

 public:
  // Buttons of the normal, small and large size centred on the point.
  static VLSharpHeadButton* withCentralPoint(QPointF centre, QWidget* parent = nullptr);
  static VLSharpHeadButton* smallButtonWithCentralPoint(QPointF centre, QWidget* parent = nullptr);
  static VLSharpHeadButton* largeButtonWithCentralPoint(QPointF centre, QWidget* parent = nullptr);

  VLSharpHeadButton(QSizeF size, QPointF centre, QWidget* parent = nullptr);

  // The head-button type of the cell (see VLSharpHeadButtonCell).
  void setButtonType(int type);
  VLSharpHeadButtonCell& cell() { return cell_; }
  const VLSharpHeadButtonCell& cell() const { return cell_; }
  void setMOver(bool over);
  QImage currentImage() const { return cell_.currentStateImage(isEnabled(), isDown()); }

  QSize sizeHint() const override { return size(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  VLSharpHeadButtonCell cell_;
};
