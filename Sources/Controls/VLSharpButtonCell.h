#pragma once
// VLSharpButtonCell: the drawing of the skinned push button (VLSharpButton):
// a three-part skin from the bundle pictures, then the title and the picture.
#include <QColor>
#include <QImage>
#include <QRectF>
#include <QString>

class QPainter;

class VLSharpButtonCell {
 public:
  enum class ImagePosition { NoImage, ImageOnly, ImageLeft, ImageRight, ImageOverlaps };

  // What the drawing depends on besides the cell's own flags.
  struct State {
    bool enabled = true;
    bool pressed = false;
    bool on = false;          // the button's state
    bool toggleType = false;  // the control shows the selected skin while on
  };

  bool bigFontSize() const { return bigFontSize_; }
  void setBigFontSize(bool big) { bigFontSize_ = big; }
  bool isBorderless() const { return borderless_; }
  void setBorderless(bool borderless) { borderless_ = borderless; }

  // The three skin pictures for the state (left, middle, right).
  struct Skin {
    QImage left, middle, right;
  };
  static Skin skinFor(const State& state);
  // The title's font size and colour for the state.
  double titleFontSize() const { return bigFontSize_ ? 13 : 11; }
  QColor titleColor(const State& state) const;
  // The title rectangle in the frame for the alignment (left: inset by 8; big font: raised by 2).
  QRectF titleRect(const QRectF& frame, Qt::Alignment alignment) const;
  // The picture's rectangle in the frame.
  QRectF imageRect(const QRectF& frame, QSizeF imageSize, ImagePosition position) const;

  void draw(QPainter& painter, const QRectF& frame, const State& state, const QString& title,
            Qt::Alignment alignment, const QImage& image, ImagePosition position) const;

 private:
  bool bigFontSize_ = false;
  bool borderless_ = false;
};
