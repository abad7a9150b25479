#pragma once
// VLSkin: the pictures and colours of the dark look, for widgets painting with
// QPainter.
//
// image(name) answers the bundle's image of that name when there is one, else
// the program's own painting of that skin piece (drawn at twice the point
// size, so it stays sharp at a device-pixel ratio of 2), else a null image:
// a piece that does not exist draws nothing. Images carry their device-pixel
// ratio; sizes are in points (size()). Main thread only.
#include <QColor>
#include <QFont>
#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QString>

class QWidget;

class QPainter;
namespace vl {
class Color;
class Image;
}

namespace VLSkin {

// The named skin piece (see above); a null image for an unknown name.
QImage image(const QString& name);
bool hasImage(const QString& name);
// Registers a picture under a name (callers' tool pictures, tinted variants);
// a null image removes the registration.
void registerImage(const QString& name, const QImage& image);
// Size in points (0 x 0 for a null image).
QSizeF size(const QImage& image);
QSizeF sizeOf(const QString& name);

// A copy of the image filled with the colour through its alpha (source-atop).
QImage tinted(const QImage& image, const QColor& color);
QImage mirrored(const QImage& image);
// Converts a model image (its first bitmap, or a rendering of it).
QImage fromImage(const vl::Image& image);

QColor qColor(const vl::Color& color);
inline QColor white(double w, double alpha = 1.0) { return QColor::fromRgbF(w, w, w, alpha); }

// Theme colours of the dark look.
QColor sharpTextColor();            // white 0.79
QColor sharpDisabledTextColor();    // white 0.46
QColor sharpContentViewColor();     // grey 0.24
QColor sharpBackgroundViewColor();  // grey 0.2
QColor sharpSelectionColor();       // grey 0.45
QColor sharpBlueColor();
QColor sharpHighlightColor();
QColor contentPanelBackgroundColor();

// The interface font of the size in points.
QFont font(double points);

// The title of a grid cell in the caption font of the size, centred in the
// rectangle and cut at the tail: in the table text colour, or, selected, in
// the selected text colour on a rounded plate as wide as the text (at most
// the rectangle's width less plateInset) plus 8 on either side, 2 points
// above the centre. Answers the plate (empty when not selected).
QRectF drawCellTitle(QPainter& painter, const QRectF& rect, const QString& title, double points, bool selected,
                     double plateInset = 0);

// The rectangle of a picture of the size fitted into the container, centred,
// keeping its proportions; enlarged only with scaleUp.
QRectF fitRect(QSizeF size, const QRectF& container, bool scaleUp);

// The keyboard-focus ring of a control around the rectangle.
void drawFocusRing(QPainter& painter, const QRectF& rect, double radius);
// Check boxes and radio buttons: the mark at the left, vertically centred,
// then the title in the caption colour (the disabled grey when disabled),
// with the focus ring around the mark when the control has focus.
void drawMarkAndTitle(QPainter& painter, const QWidget& control, const QImage& mark, const QString& title,
                      double ringRadius);
QSize markAndTitleSize(QSizeF mark, const QFont& font, const QString& title);

// Draws the image whole at its point size with its top-left corner at the point.
void drawImage(QPainter& painter, QPointF topLeft, const QImage& image);
// A horizontal three-part image: ends at their natural width, the middle
// stretched between them, all at the rectangle's height.
void drawThreePart(QPainter& painter, const QRectF& rect, const QImage& left, const QImage& middle,
                   const QImage& right);

}  // namespace VLSkin
