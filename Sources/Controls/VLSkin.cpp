/*
 * Paints the pictures of the dark look in code, answers them by name and offers helpers that draw
 * them in widgets. A lookup tries the cache first, which also holds registered pictures, then the
 * bundle, then the painted set, and stores whatever comes out, even a null image. The painted set
 * is built whole the first time a name gets that far: each family draws a small shape and cuts it
 * into ends and a one-point middle that can be stretched. Geometry is in points, and the
 * device-pixel ratio carried by each image turns it into pixels.
 */
#include "Controls/VLSkin.h"

#include <QHash>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>
#include <cmath>
#include <functional>

#include "Geometry/VLToolBox.h"
#include "Platform/Graphics/BitmapImageRep.h"
#include "Platform/Graphics/Color.h"
#include "Platform/Graphics/Image.h"
#include "VLEnvironment.h"
#include "VelloraColorAdditions.h"
#include "VelloraImageAdditions.h"

namespace VLSkin {
namespace {

// canvas() and slice() must share this value: a 17-point frame is 34 pixels wide, and a cut at
// point 8 falls on pixel 16. Whole-point cuts therefore land on pixel edges.
constexpr double kScale = 2.0;  // pixels per point of the painted pieces

QImage canvas(QSizeF points) {
  QImage image(qRound(points.width() * kScale), qRound(points.height() * kScale), QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds undefined pixels, so it must be cleared before shapes with rounded corners
  // are painted on it.
  image.fill(Qt::transparent);
  // Set before a painter is opened on the image, so that the painter's coordinates are points and
  // not pixels.
  image.setDevicePixelRatio(kScale);
  return image;
}

// Paints a whole piece in points.
QImage painted(QSizeF points, const std::function<void(QPainter&)>& paint) {
  QImage image = canvas(points);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  paint(p);
  return image;
}

// The part of a painted piece in points.
QImage slice(const QImage& whole, QRectF points) {
  // QImage::copy counts in pixels, so the rectangle is scaled first: {8, 0, 1, 22} in points
  // becomes 2 x 44 pixels at (16, 0).
  QImage part = whole.copy(QRectF(points.topLeft() * kScale, points.size() * kScale).toRect());
  part.setDevicePixelRatio(kScale);
  return part;
}

// The gradient lies in the painter's coordinates, so the rectangle must be placed where the shape
// is. Its width has no effect, and outside its height the end colours continue.
QLinearGradient vertical(QRectF r, QColor top, QColor bottom) {
  QLinearGradient g(r.topLeft(), r.bottomLeft());
  g.setColorAt(0, top);
  g.setColorAt(1, bottom);
  return g;
}

// A rounded bar with a one-point border and a faint top highlight.
void bar(QPainter& p, QRectF r, double radius, QColor top, QColor bottom, QColor border) {
  // The border is a filled shape, not a stroke: the gradient drawn over it is inset by one point
  // and leaves a one-point rim. The inner radius is one less so that both curves share a centre.
  p.setPen(Qt::NoPen);
  p.setBrush(border);
  p.drawRoundedRect(r, radius, radius);
  const QRectF inner = r.adjusted(1, 1, -1, -1);
  p.setBrush(vertical(inner, top, bottom));
  p.drawRoundedRect(inner, radius - 1, radius - 1);
  p.setPen(QPen(white(1, 0.08), 1));
  // The half point centres the stroke on the first row inside the border, and the ends stop short
  // of the corner curves. For an 11 x 22 bar of radius 4 the line runs from x 4 to 7 at y 1.5.
  p.drawLine(QPointF(inner.left() + radius - 1, inner.top() + 0.5), QPointF(inner.right() - radius + 1, inner.top() + 0.5));
}

using Pieces = QHash<QString, QImage>;

// --- families: each paints its whole shape once and cuts it into named pieces ---

void addFrame(Pieces& out) {
  // Corners 8 wide, bottom 8 high, the title strip 22 high.
  const double c = 8, b = 8, t = 22;
  // The smallest shape that holds every piece: 8 + 1 + 8 = 17 wide and 22 + 1 + 8 = 31 high. The
  // single column and row between the corners are what gets stretched.
  const QSizeF whole(2 * c + 1, t + 1 + b);
  const QImage frame = painted(whole, [&](QPainter& p) {
    QPainterPath outline;
    outline.addRoundedRect(QRectF(QPointF(0, 0), whole), 5, 5);
    p.fillPath(outline, white(0.09));
    QPainterPath inner;
    inner.addRoundedRect(QRectF(QPointF(0, 0), whole).adjusted(1, 1, -1, -1), 4, 4);
    p.fillPath(inner, sharpContentViewColor());
    // The clip keeps the title strip inside the rounded inner shape; without it the strip would
    // square off the top corners and cover the border.
    p.save();
    p.setClipPath(inner);
    p.fillRect(QRectF(0, 0, whole.width(), t), vertical(QRectF(0, 0, 1, t), white(0.30), white(0.25)));
    // The last row of the strip, y 21, is the dark line that parts it from the content. The light
    // row starts at y 1 because row 0 is the border.
    p.fillRect(QRectF(0, t - 1, whole.width(), 1), white(0.14));
    p.fillRect(QRectF(0, 1, whole.width(), 1), white(1, 0.10));
    p.restore();
  });
  // With W = 17 and H = 31 the right corners start at x 9 and the bottom pieces at y 23. The row
  // at y 22 lies between strip and bottom and supplies the sides and the middle.
  const double W = whole.width(), H = whole.height();
  out["sharpLT"] = slice(frame, {0, 0, c, t});
  out["sharpMT"] = slice(frame, {c, 0, 1, t});
  out["sharpRT"] = slice(frame, {W - c, 0, c, t});
  // The side edges are only the border, so they can run under the title strip.
  out["sharpLM"] = slice(frame, {0, t, 2, 1});
  out["sharpMM"] = slice(frame, {c, t, 1, 1});
  out["sharpRM"] = slice(frame, {W - 2, t, 2, 1});
  out["sharpLB"] = slice(frame, {0, H - b, c, b});
  out["sharpMB"] = slice(frame, {c, H - b, 1, b});
  // The resize grip: three diagonal strokes over a transparent corner.
  out["sharpRB"] = painted({c + 4, b + 4}, [&](QPainter& p) {
    // Each stroke joins the bottom and right sides of a square whose corner is at (10.5, 10.5).
    // For d = 4 it goes from (6.5, 10.5) to (10.5, 6.5), and a larger d moves it further from the
    // corner.
    p.setPen(QPen(white(0.5), 1));
    for (double d : {4.0, 7.5, 11.0}) p.drawLine(QPointF(c + 2.5 - d, b + 2.5), QPointF(c + 2.5, b + 2.5 - d));
  });
}

// Paints round buttons under names made of a family and a state. In the larger 14-point family the
// glyph shows only when hovered or pressed; the 12-point close button carries its cross in all
// three states.
void addHeadButtons(Pieces& out) {
  struct Look {
    QColor fill;
    bool mark;
    // A percentage for QColor::darker: 100 leaves the colour as it is, 135 divides its brightness
    // by 1.35.
    double darken;
  };
  auto dot = [](double d, const Look& look, int glyph) {
    return painted({d, d}, [&](QPainter& p) {
      // Inset by half a point so that the one-point outline stays inside the image. With d = 14
      // the centre is (7, 7) and k is 2.8, so the cross spans 4.2 to 9.8.
      const QRectF r(0.5, 0.5, d - 1, d - 1);
      p.setPen(QPen(look.fill.darker(160), 1));
      p.setBrush(vertical(r, look.fill.lighter(115).darker(look.darken), look.fill.darker(look.darken)));
      p.drawEllipse(r);
      // Without a mark the glyph number is ignored, which is why the inactive button can pass 0.
      // With a mark, a number other than 1 or 2 draws the plus.
      if (!look.mark) return;
      p.setPen(QPen(QColor(40, 20, 20, 210), 1.3, Qt::SolidLine, Qt::RoundCap));
      const QPointF m = r.center();
      const double k = d * 0.2;
      if (glyph == 1) {  // close: a cross
        p.drawLine(m + QPointF(-k, -k), m + QPointF(k, k));
        p.drawLine(m + QPointF(-k, k), m + QPointF(k, -k));
      } else if (glyph == 2) {  // minimize: a bar
        p.drawLine(m + QPointF(-k - 0.5, 0), m + QPointF(k + 0.5, 0));
      } else {  // zoom: a plus
        p.drawLine(m + QPointF(-k - 0.5, 0), m + QPointF(k + 0.5, 0));
        p.drawLine(m + QPointF(0, -k - 0.5), m + QPointF(0, k + 0.5));
      }
    });
  };
  const QColor close(226, 84, 72), minimize(222, 170, 54), zoom(96, 188, 76);
  const struct {
    const char* name;
    QColor colour;
    int glyph;
  } families[] = {{"hbClose", close, 1}, {"hbMinimize", minimize, 2}, {"hbResize", zoom, 3}};
  // The name's suffix is the state. Changing a family name or suffix here changes the key that
  // image() has to be asked for.
  for (const auto& f : families) {
    out[QString(f.name) + "_Active"] = dot(14, {f.colour, false, 100}, f.glyph);
    out[QString(f.name) + "_MOver"] = dot(14, {f.colour, true, 100}, f.glyph);
    out[QString(f.name) + "_Pressed"] = dot(14, {f.colour, true, 135}, f.glyph);
  }
  out["hbClose_Inactive"] = dot(14, {white(0.38), false, 100}, 0);
  const QColor small = white(0.55);
  out["hmbClose_Active"] = dot(12, {small, true, 100}, 1);
  out["hmbClose_MOver"] = dot(12, {QColor(226, 110, 96), true, 100}, 1);
  out["hmbClose_Pressed"] = dot(12, {QColor(226, 110, 96), true, 140}, 1);
  // Two arrows point to the top right and bottom left corners. Shafts and heads share their tips
  // at (13, 3) and (3, 13), and the round caps and joins hide the seams.
  auto fullScreen = [](QColor colour) {
    return painted({16, 16}, [&](QPainter& p) {
      p.setPen(QPen(colour, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      p.drawLine(QPointF(9.5, 6.5), QPointF(13, 3));
      p.drawPolyline(QPolygonF({QPointF(9.5, 3), QPointF(13, 3), QPointF(13, 6.5)}));
      p.drawLine(QPointF(6.5, 9.5), QPointF(3, 13));
      p.drawPolyline(QPolygonF({QPointF(3, 9.5), QPointF(3, 13), QPointF(6.5, 13)}));
    });
  };
  out["fullscreen-normal"] = fullScreen(white(0.6));
  out["fullscreen-hover"] = fullScreen(white(0.9));
  out["fullscreen-pressed"] = fullScreen(sharpBlueColor());
}

// Left, middle and right of a rounded bar 2 * cap + 1 wide.
void addThreeParts(Pieces& out, const QString& l, const QString& m, const QString& r, double cap, double height,
                   QColor top, QColor bottom, QColor border) {
  // With cap 5 the bar is 11 wide and is cut at 0, 5 and 6. The radius is one less than the cap,
  // so the curve ends inside the end pieces and the middle column is straight and can be
  // stretched.
  const QImage whole = painted({2 * cap + 1, height}, [&](QPainter& p) {
    bar(p, QRectF(0, 0, 2 * cap + 1, height), cap - 1, top, bottom, border);
  });
  out[l] = slice(whole, {0, 0, cap, height});
  out[m] = slice(whole, {cap, 0, 1, height});
  out[r] = slice(whole, {cap + 1, 0, cap, height});
}

// The normal, blue and disabled buttons have the same cap and height, so one can replace another
// without moving the layout.
void addButtons(Pieces& out) {
  addThreeParts(out, "VLButton_L", "VLButton_M", "VLButton_R", 5, 22, white(0.36), white(0.29), white(0.12));
  addThreeParts(out, "VLButton_s_L", "VLButton_s_M", "VLButton_s_R", 5, 22, QColor(70, 128, 196), QColor(48, 100, 168),
                white(0.1));
  addThreeParts(out, "VLButton_L_Dis", "VLButton_M_Dis", "VLButton_R_Dis", 5, 22, white(0.27), white(0.25),
                white(0.18));
  // The pop-up's right end: a divider and a pair of chevrons.
  auto popUpRight = [](QColor top, QColor bottom) {
    return painted({20, 22}, [&](QPainter& p) {
      p.setClipRect(QRectF(0, 0, 20, 22));
      // The bar starts at x -10, outside the image, so its left curve is cut off. The piece has a
      // straight left edge to join a button's middle and rounded corners only on the right.
      bar(p, QRectF(-10, 0, 30, 22), 4, top, bottom, white(0.12));
      p.fillRect(QRectF(1, 4, 1, 14), white(0.2));
      p.setPen(QPen(white(0.79), 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      p.drawPolyline(QPolygonF({QPointF(7.5, 9), QPointF(10.5, 6), QPointF(13.5, 9)}));
      p.drawPolyline(QPolygonF({QPointF(7.5, 13), QPointF(10.5, 16), QPointF(13.5, 13)}));
    });
  };
  out["VLLightPopupButtonRight"] = popUpRight(white(0.36), white(0.29));
  out["VLLightPopupButtonRight_s"] = popUpRight(white(0.27), white(0.23));
}

// The on and off pictures have the same 14-point size and outline, so switching a control does not
// shift its title.
void addMarks(Pieces& out) {
  auto radio = [](bool on) {
    return painted({14, 14}, [&](QPainter& p) {
      p.setPen(QPen(white(0.12), 1));
      p.setBrush(vertical(QRectF(0, 0, 14, 14), on ? QColor(80, 140, 210) : white(0.33), on ? QColor(52, 104, 172) : white(0.27)));
      p.drawEllipse(QRectF(0.5, 0.5, 13, 13));
      if (on) {
        // The pen is still set from the outline; it is switched off so that the dot stays exactly
        // 5 points wide, from 4.5 to 9.5 around the centre at 7.
        p.setPen(Qt::NoPen);
        p.setBrush(white(0.95));
        p.drawEllipse(QRectF(4.5, 4.5, 5, 5));
      }
    });
  };
  out["VL_radio_off"] = radio(false);
  out["VL_radio_on"] = radio(true);
  auto check = [](bool on) {
    return painted({14, 14}, [&](QPainter& p) {
      p.setPen(QPen(white(0.12), 1));
      p.setBrush(vertical(QRectF(0, 0, 14, 14), on ? QColor(80, 140, 210) : white(0.33), on ? QColor(52, 104, 172) : white(0.27)));
      p.drawRoundedRect(QRectF(0.5, 0.5, 13, 13), 3, 3);
      if (on) {
        p.setPen(QPen(white(0.97), 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF({QPointF(3.5, 7.2), QPointF(6, 9.8), QPointF(10.6, 4)}));
      }
    });
  };
  out["VL_checkbox_unchecked"] = check(false);
  out["VL_checkbox_checked"] = check(true);
  out["rightFacedArrow"] = painted({6, 8}, [](QPainter& p) {
    p.setPen(Qt::NoPen);
    p.setBrush(white(0.79));
    p.drawPolygon(QPolygonF({QPointF(0.5, 0.5), QPointF(5.5, 4), QPointF(0.5, 7.5)}));
  });
}

// Cuts the left end and the middle column of a 13-point bar, 6 + 1 + 6. No right end is cut; the
// bar is symmetric, so the left piece mirrored has that shape.
void addSegments(Pieces& out) {
  for (bool on : {false, true}) {
    const QString suffix = on ? "_on" : "";
    const QImage whole = painted({13, 25}, [&](QPainter& p) {
      if (on)
        bar(p, QRectF(0, 0, 13, 25), 4, QColor(74, 134, 204), QColor(50, 102, 170), white(0.1));
      else
        bar(p, QRectF(0, 0, 13, 25), 4, white(0.33), white(0.27), white(0.12));
    });
    out["VL_fill_left" + suffix] = slice(whole, {0, 0, 6, 25});
    out["VL_fill_center" + suffix] = slice(whole, {6, 0, 1, 25});
  }
}

// The left end is cut from the filled bar and the right end from the empty one. The two centre
// pieces have the same size, so a slot can change from fill to empty at any point between the
// ends.
void addSwitch(Pieces& out) {
  auto slot = [](QColor top, QColor bottom) {
    return painted({9, 12}, [&](QPainter& p) { bar(p, QRectF(0, 0, 9, 12), 6, top, bottom, white(0.1)); });
  };
  const QImage empty = slot(white(0.17), white(0.22));
  const QImage fill = slot(QColor(58, 120, 196), QColor(76, 146, 226));
  out["VLSwitchButtonSlotLeft"] = slice(fill, {0, 0, 4, 12});
  out["VLSwitchButtonSlotCenterFill"] = slice(fill, {4, 0, 1, 12});
  out["VLSwitchButtonSlotCenterEmpty"] = slice(empty, {4, 0, 1, 12});
  out["VLSwitchButtonSlotRight"] = slice(empty, {5, 0, 4, 12});
  auto knob = [](double top, double bottom) {
    return painted({18, 18}, [&](QPainter& p) {
      p.setPen(Qt::NoPen);
      // The shadow goes first and lower: it reaches y 17.6, while the knob with its outline ends
      // at 16.5, so about a point of it shows below.
      p.setBrush(QColor(0, 0, 0, 70));
      p.drawEllipse(QRectF(1, 1.6, 16, 16));
      p.setPen(QPen(white(0.15), 1));
      p.setBrush(vertical(QRectF(1, 1, 16, 16), white(top), white(bottom)));
      p.drawEllipse(QRectF(1.5, 1, 15, 15));
    });
  };
  out["VLSwitchButtonKnob"] = knob(0.88, 0.70);
  out["VLSwitchButtonKnob_s"] = knob(0.70, 0.58);
}

void addViews(Pieces& out) {
  out["inspector_effects_preview_frame"] = painted({64, 48}, [](QPainter& p) {
    p.setPen(QPen(white(0.12), 1));
    p.setBrush(white(0.18));
    p.drawRoundedRect(QRectF(0.5, 0.5, 63, 47), 4, 4);
    p.setPen(Qt::NoPen);
    // Seven by five cells of 8 points cover 56 x 40 and leave a margin of 4 on each side of the 64
    // x 48 plate. Cells with an odd x + y are lightened, the others show the plate.
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 7; ++x)
        if ((x + y) % 2) p.fillRect(QRectF(4 + x * 8, 4 + y * 8, 8, 8), white(0.24));
  });
  // A dark row above a faint light one gives an engraved line; one column is enough because it is
  // the same along its length.
  out["VL_Separator_Line"] = painted({1, 2}, [](QPainter& p) {
    p.fillRect(QRectF(0, 0, 1, 1), white(0.1));
    p.fillRect(QRectF(0, 1, 1, 1), white(1, 0.07));
  });
  // Cut as 5 + 1 + 5 both ways. There are eight pieces and no centre, since the inside of the box
  // is transparent.
  const QImage box = painted({11, 11}, [](QPainter& p) {
    p.setPen(QPen(white(0.12), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(0.5, 0.5, 10, 10), 3, 3);
    p.setPen(QPen(white(1, 0.08), 1));
    p.drawRoundedRect(QRectF(1.5, 1.5, 8, 8), 2, 2);
  });
  out["VL_box_LT"] = slice(box, {0, 0, 5, 5});
  out["VL_box_T"] = slice(box, {5, 0, 1, 5});
  out["VL_box_RT"] = slice(box, {6, 0, 5, 5});
  out["VL_box_L"] = slice(box, {0, 5, 5, 1});
  out["VL_box_R"] = slice(box, {6, 5, 5, 1});
  out["VL_box_LB"] = slice(box, {0, 6, 5, 5});
  out["VL_box_B"] = slice(box, {5, 6, 1, 5});
  out["VL_box_RB"] = slice(box, {6, 6, 5, 5});
  out["VL_box_arrow"] = painted({7, 5}, [](QPainter& p) {
    p.setPen(Qt::NoPen);
    p.setBrush(white(0.79));
    p.drawPolygon(QPolygonF({QPointF(0.5, 0.5), QPointF(6.5, 0.5), QPointF(3.5, 4.5)}));
  });
}

// Scroller pieces, drawn for a vertical scroller: the slot and the knob's
// top cap, middle and bottom cap.
void addScroller(Pieces& out) {
  // All rows of the slot are alike, so its cap and middle differ only in height.
  const QImage slot = painted({11, 9}, [](QPainter& p) {
    p.fillRect(QRectF(0, 0, 11, 9), white(0.17));
    p.fillRect(QRectF(0, 0, 1, 9), white(0.12));
  });
  out["scrollBackLImage"] = slice(slot, {0, 0, 11, 4});
  out["scrollBackMImage"] = slice(slot, {0, 4, 11, 1});
  for (bool blue : {false, true}) {
    const QImage knob = painted({8, 9}, [&](QPainter& p) {
      p.setPen(Qt::NoPen);
      p.setBrush(blue ? QColor(86, 146, 214) : white(0.52));
      // The outline runs from y 0.5 to 8.5 with radius 3.5, so its straight part is exactly y 4 to
      // 5. That is the row cut as the middle; the caps above and below keep the curves.
      p.drawRoundedRect(QRectF(0.5, 0.5, 7, 8), 3.5, 3.5);
    });
    const QString family = blue ? "scrollKnobBlue" : "scrollKnob";
    out[family + "LImage"] = slice(knob, {0, 0, 8, 4});
    out[family + "MImage"] = slice(knob, {0, 4, 8, 1});
    out[family + "RImage"] = slice(knob, {0, 5, 8, 4});
  }
}

// Painted once, on the first call, and kept until the program ends. Theme colours used by the
// pieces are fixed at that moment. Two families must not use the same name, or the later one
// replaces the earlier.
const Pieces& paintedPieces() {
  static const Pieces pieces = [] {
    Pieces out;
    addFrame(out);
    addHeadButtons(out);
    addButtons(out);
    addMarks(out);
    addSegments(out);
    addSwitch(out);
    addViews(out);
    addScroller(out);
    return out;
  }();
  return pieces;
}

}  // namespace

// The ratio comes from pixel width against width in points: 64 pixels for a 32-point image give 2.
// The height is taken to follow the same ratio. Without a bitmap the answer is a null image, and a
// width of 0 skips the division.
QImage fromImage(const vl::Image& image) {
  auto rep = VelloraImageAdditions::bitmap(image);
  if (!rep) return {};
  QImage q = rep->toQImage();
  if (q.isNull() || image.size().width <= 0) return q;
  q.setDevicePixelRatio(q.width() / image.size().width);
  return q;
}

namespace {
QHash<QString, QImage>& imageCache() {
  static QHash<QString, QImage> cache;
  return cache;
}
}  // namespace

// Replaces whatever the cache holds under the name, so a registered picture goes before a bundled
// or painted one. Removing also drops a stored lookup result, and the next image() call searches
// again.
void registerImage(const QString& name, const QImage& image) {
  if (image.isNull())
    imageCache().remove(name);
  else
    imageCache().insert(name, image);
}

QImage image(const QString& name) {
  QHash<QString, QImage>& cache = imageCache();
  // A stored null image counts as a hit, so an unknown name is searched for once and not at every
  // repaint.
  if (auto it = cache.find(name); it != cache.end()) return *it;
  QImage found;
  if (auto bundled = VelloraImageAdditions::imageNamedEx(name.toStdString())) found = fromImage(*bundled);
  // Also reached when the bundle has the name but its picture converts to a null image.
  if (found.isNull()) found = paintedPieces().value(name);
  cache.insert(name, found);
  return found;
}

// Runs the full lookup, so asking also fills the cache for the image() call that usually follows.
bool hasImage(const QString& name) { return !image(name).isNull(); }

QSizeF size(const QImage& image) { return image.isNull() ? QSizeF(0, 0) : image.deviceIndependentSize(); }
QSizeF sizeOf(const QString& name) { return size(image(name)); }

QImage tinted(const QImage& source, const QColor& color) {
  if (source.isNull()) return source;
  // The format has an alpha channel, which the blending below needs. Opening the painter detaches
  // shared pixels, so the source keeps its own.
  QImage out = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  out.setDevicePixelRatio(source.devicePixelRatio());
  QPainter p(&out);
  // Source-atop keeps the alpha of the picture: clear pixels stay clear, and a half-transparent
  // colour mixes with what is there.
  p.setCompositionMode(QPainter::CompositionMode_SourceAtop);
  p.fillRect(QRectF(QPointF(0, 0), size(out)), color);
  return out;
}

// Swaps left and right only, and carries the ratio over so that the size in points stays the same.
QImage mirrored(const QImage& source) {
  QImage out = source.mirrored(true, false);
  out.setDevicePixelRatio(source.devicePixelRatio());
  return out;
}

QColor qColor(const vl::Color& color) {
  const vl::RGBAColor c = VelloraColorAdditions::toRGBAColor(color);
  return QColor::fromRgbF(float(c.red), float(c.green), float(c.blue), float(c.alpha));
}

QColor sharpTextColor() { return qColor(VelloraColorAdditions::sharpTextColor()); }
// The one text grey fixed here; the theme colours around it are asked from VelloraColorAdditions
// at each call.
QColor sharpDisabledTextColor() { return white(0.46); }
QColor sharpContentViewColor() { return qColor(VelloraColorAdditions::sharpContentViewColor()); }
QColor sharpBackgroundViewColor() { return qColor(VelloraColorAdditions::sharpBackgroundViewColor()); }
QColor sharpSelectionColor() { return qColor(VelloraColorAdditions::sharpSelectionColor()); }
QColor sharpBlueColor() { return qColor(VelloraColorAdditions::sharpBlueColor()); }
QColor sharpHighlightColor() { return qColor(VelloraColorAdditions::sharpHighlightColor()); }
QColor contentPanelBackgroundColor() { return qColor(VelloraColorAdditions::contentPanelBackgroundColor()); }

QFont font(double points) { return VLEnvironment::defaultFontWithSize(points); }

QRectF fitRect(QSizeF size, const QRectF& container, bool scaleUp) {
  // The container in y-up terms has the same centre, so the fitted rectangle maps back unchanged.
  const vl::Rect r = VLToolBox::fitRectForSize({size.width(), size.height()},
                                               {{container.x(), container.y()}, {container.width(), container.height()}},
                                               scaleUp);
  return {r.origin.x, r.origin.y, r.size.width, r.size.height};
}

void drawFocusRing(QPainter& painter, const QRectF& rect, double radius) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  // The stroke is centred on the rectangle, so the ring reaches 0.75 points outside it, and
  // callers need that much room.
  painter.setPen(QPen(sharpBlueColor(), 1.5));
  painter.setBrush(Qt::NoBrush);
  painter.drawRoundedRect(rect, radius, radius);
  painter.restore();
}

namespace {
// Used for drawing and for measuring; both must take the same gap or titles would be cut.
constexpr double kMarkGap = 4;
}

void drawMarkAndTitle(QPainter& painter, const QWidget& control, const QImage& mark, const QString& title,
                      double ringRadius) {
  const QSizeF ms = size(mark);
  // The mark starts at x 1 to leave room for the focus ring, and y is rounded to a whole point to
  // keep it sharp. In a control 22 high a 14-point mark sits at y 4.
  const QPointF markAt(1, std::round((control.height() - ms.height()) / 2));
  drawImage(painter, markAt, mark);
  if (control.hasFocus()) drawFocusRing(painter, QRectF(markAt, ms).adjusted(-1, -1, 1, 1), ringRadius);
  if (title.isEmpty()) return;
  // Font and pen are set without save and restore, so the painter keeps them afterwards.
  painter.setFont(control.font());
  painter.setPen(control.isEnabled() ? white(0.76) : sharpDisabledTextColor());
  // The rectangle ends at the control's right edge: with a 14-point mark and a width of 100 it
  // starts at 19 and is 81 wide.
  const QRectF titleRect(markAt.x() + ms.width() + kMarkGap, 0, control.width() - ms.width() - kMarkGap - 1,
                         control.height());
  painter.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter,
                   painter.fontMetrics().elidedText(title, Qt::ElideRight, int(titleRect.width())));
}

// Must allow what drawMarkAndTitle() uses. A 14-point mark and a 40-point title give 14 + 44 + 2 =
// 60, which leaves the title 41 points. The height is at least 18.
QSize markAndTitleSize(QSizeF mark, const QFont& font, const QString& title) {
  const int textWidth = title.isEmpty() ? 0 : QFontMetrics(font).horizontalAdvance(title) + int(kMarkGap);
  return {int(mark.width()) + textWidth + 2, std::max(18, int(mark.height()) + 2)};
}

void drawImage(QPainter& painter, QPointF topLeft, const QImage& image) {
  if (image.isNull()) return;
  painter.drawImage(QRectF(topLeft, size(image)), image);
}

// A null end counts as 0 wide, so the middle then reaches that edge. With ends of 5 in a width of
// 100 the middle gets 90; when no width is left it is skipped, and the right end is painted over
// the left.
void drawThreePart(QPainter& painter, const QRectF& rect, const QImage& left, const QImage& middle,
                   const QImage& right) {
  const double lw = size(left).width(), rw = size(right).width();
  if (!left.isNull()) painter.drawImage(QRectF(rect.left(), rect.top(), lw, rect.height()), left);
  if (!right.isNull()) painter.drawImage(QRectF(rect.right() - rw, rect.top(), rw, rect.height()), right);
  const double mw = rect.width() - lw - rw;
  if (!middle.isNull() && mw > 0) painter.drawImage(QRectF(rect.left() + lw, rect.top(), mw, rect.height()), middle);
}

QRectF drawCellTitle(QPainter& painter, const QRectF& rect, const QString& title, double points, bool selected,
                     double plateInset) {
  // The qualifier is needed because the new variable already hides the function of the same name.
  const QFont font = VLSkin::font(points);
  const QFontMetricsF metrics(font);
  const QString shown = metrics.elidedText(title, Qt::ElideRight, rect.width());
  painter.save();
  painter.setFont(font);
  QRectF plate;
  if (selected) {
    // A 60-point title in a 100-point cell at x 0 gives a plate from 20 to 80, widened to 12 to
    // 88. The inset caps the width before the 8 points are added on each side.
    const double width = std::min(metrics.horizontalAdvance(shown), rect.width() - plateInset);
    plate = QRectF(rect.x() + (rect.width() - width) / 2, rect.y() + (rect.height() - metrics.height()) / 2 - 2, width,
                   metrics.height())
                .adjusted(-8, 0, 8, 0);
    QPainterPath pill;
    pill.addRoundedRect(plate, 6, 6);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(pill, sharpSelectionColor());
    painter.setPen(qColor(VelloraColorAdditions::sharpSelectionTextColor()));
  } else {
    painter.setPen(qColor(VelloraColorAdditions::sharpTableTextColor()));
  }
  // The text is centred in the whole rectangle, not in the plate, so selecting a cell does not
  // move its title.
  painter.drawText(rect, Qt::AlignHCenter | Qt::AlignVCenter, shown);
  painter.restore();
  return plate;
}

}  // namespace VLSkin
