#pragma once
// VLSharpHeadButtonCell: the state and picture of a title-bar button (close,
// minimize, zoom, small close, full screen), one bundle picture per state.
#include <QImage>
#include <QSizeF>
#include <QString>

class VLSharpHeadButtonCell {
 public:
  enum HeadType : int { Close = 1, Minimize = 2, Zoom = 3, SmallClose = 4, FullScreen = 5 };
  enum class Look { Normal, MouseOver, Pressed, Disabled };

  int headType() const { return headType_; }
  void setButtonType(int type) { headType_ = type; }
  bool isMOver() const { return bMOver_; }
  void setMOver(bool over) { bMOver_ = over; }

  // The picture name of a type in a look; empty for an unknown type.
  static QString imageName(int type, Look look);
  // The picture for the state: disabled, else pressed, else mouse over, else normal.
  QImage currentStateImage(bool enabled, bool pressed) const;

  // Sizes of the pictures of the three families (zero when missing).
  static QSizeF buttonSize();
  static QSizeF smallButtonSize();
  static QSizeF largeButtonSize();

 private:
  int headType_ = Close;
  bool bMOver_ = false;
};
