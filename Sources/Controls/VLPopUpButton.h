#pragma once
// VLPopUpButton: the pop-up button of the dark look, always 25 points high.
// The skin is the push button's left and middle pictures with the pop-up's
// own right end; an item whose "imageName" property names a picture with an
// "_inv" twin shows the twin (light on dark), else its own icon.
#include "Platform/AppKit/PopUpButton.h"

class VLPopUpButton : public vl::PopUpButton {
  Q_OBJECT
  Q_PROPERTY(int selectedIndex READ indexOfSelectedItem WRITE selectItemAtIndex NOTIFY selectedIndexChanged USER true)

 public:
  static constexpr int kHeight = 25;

  explicit VLPopUpButton(QWidget* parent = nullptr);

  // The picture drawn for the item: its "_inv" twin when there is one, else
  // its icon; null without either.
  static QImage itemImage(const QAction* item);

  QSize sizeHint() const override;

 Q_SIGNALS:
  // After the user chose an item.
  void selectedIndexChanged(int index);

 protected:
  void paintEvent(QPaintEvent* event) override;
};
