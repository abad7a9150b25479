/*
 * Draws the cells of the warp preset grid and supplies the picture strips they copy from. A cell's
 * tag goes through stripRowForTag to a row, and paintEvent cuts that row out of the strip, which
 * pictureStrip finds in VLSkin or draws and registers there. Drawing a strip runs a small sample
 * outline through each preset's warp, fits the result into its own row and adds a guide for the
 * envelope types. The tag order from presetTags and the mapping in stripRowForTag must agree, or a
 * cell shows another preset's picture.
 */
#include "Window/VLTransformCell.h"

#include <QAccessible>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <memory>
#include <numbers>

#include "Controls/VLSharpImageView.h"
#include "Controls/VLSkin.h"
#include "Controls/VelloraInterfaceAdditions.h"
#include "Core3/VL3TransformUnit2D.h"
#include "Geometry/VLBezierPathArray.h"
#include "Geometry/VLSplines.h"
#include "Geometry/VLTransformType.h"
#include "Platform/Graphics/AffineTransform.h"
#include "Platform/Graphics/BezierPath.h"
#include "Window/VLTransformMatrix.h"

namespace {

constexpr double kStripScale = 2;  // pixels per point of the drawn strips

// The outline every preset picture warps: six columns of three squares.
std::shared_ptr<VLBezierPathArray> sampleOutline() {
  // The sample is 6 * 10 + 5 * 3 = 75 wide and 3 * 10 + 2 * 3 = 36 high. Each column is a path of
  // its own, so deformed can turn it separately.
  auto array = std::make_shared<VLBezierPathArray>();
  constexpr double side = 10, gap = 3;
  for (int column = 0; column < 6; ++column) {
    vl::BezierPath path;
    for (int row = 0; row < 3; ++row)
      path.appendRect({column * (side + gap), row * (side + gap), side, side});
    array->addObject(path);
  }
  return array;
}

using PointMap = vl::Point (*)(vl::Point point, const vl::Rect& bounds);

// Takes x as u from -1 at the left edge to 1 at the right and replaces it by sin(u * pi / 2):
// edges and middle stay put, the outer parts crowd together. In the 75 wide sample x = 56.25 has u
// = 0.5 and lands near 64. The bounds need a width above zero.
vl::Point cylinder(vl::Point p, const vl::Rect& b) {
  const double half = b.size.width / 2, u = (p.x - b.midX()) / half;
  return {b.midX() + half * std::sin(u * std::numbers::pi / 2), p.y};
}

vl::Point cylinderHorizontal(vl::Point p, const vl::Rect& b) {
  const double half = b.size.height / 2, v = (p.y - b.midY()) / half;
  return {p.x, b.midY() + half * std::sin(v * std::numbers::pi / 2)};
}

// Shifts a point sideways by its distance from the middle height: in the 36 high sample the top
// edge moves 18 * 0.6 = 10.8 to the right, the bottom edge 10.8 to the left.
vl::Point shear(vl::Point p, const vl::Rect& b) { return {p.x + (p.y - b.midY()) * 0.6, p.y}; }

// The mesh deformations of the 3D set, drawn on the flattened outline; each
// column turns on its own for "Letters".
std::shared_ptr<VLBezierPathArray> deformed(const VLBezierPathArray& outline, int64_t tag) {
  const vl::Rect bounds = outline.bounds();
  auto out = std::make_shared<VLBezierPathArray>();
  for (size_t i = 0; i < outline.count(); ++i) {
    // Flattened first, because the loop below carries over just the end point of an element and
    // would lose a curve's control points.
    vl::BezierPath path = outline.objectAtIndex(i)->flattened();
    if (tag == VLTransformLetters) {
      const vl::Rect own = path.bounds();
      const double turn = (i % 2 ? -1 : 1) * 0.35;
      // Turned about the column's own centre.
      vl::AffineTransform t = vl::AffineTransform::translation(own.midX(), own.midY());
      t.rotateByRadians(turn).translate(-own.midX(), -own.midY());
      out->addObject(path.transformed(t));
      continue;
    }
    const PointMap map = tag == VLTransformCylinder ? cylinder : tag == VLTransformCylinderHorizontal ? cylinderHorizontal : shear;
    vl::BezierPath mapped;
    for (const vl::BezierPath::Element& e : path.elements()) {
      if (e.type == vl::PathElement::MoveTo)
        mapped.moveTo(map(e.points[0], bounds));
      else if (e.type == vl::PathElement::ClosePath)
        mapped.closePath();
      else
        mapped.lineTo(map(e.endPoint(), bounds));
    }
    out->addObject(mapped);
  }
  return out;
}

// The outline warped by the preset with its default strength.
std::shared_ptr<VLBezierPathArray> warpedSample(int64_t tag) {
  const std::shared_ptr<VLBezierPathArray> outline = sampleOutline();
  if (tag >= VLTransformCylinder && tag <= VLTransformShear) return deformed(*outline, tag);
  const auto type = static_cast<VLTransformType>(tag);
  VL3TransformUnit2D unit;
  unit.setTransformType(static_cast<int32_t>(type));
  unit.setFactor1(VLTransformTypeDefaultFactor1(type));
  if (type == VLTransformRing || type == VLTransformFlippedRing || type == VLTransformWave) unit.setFactor2(0.3);
  if (VLTransformTypeIsSpline(type)) unit.setSplines(VLSplines::splinesWithTransform(type, outline->bounds().size));
  std::shared_ptr<VLBezierPathArray> warped = unit.transformBezierPathArray(outline);
  // A null or empty result falls back to the plain outline, so drawStrip can dereference what it
  // gets.
  return warped && warped->count() ? warped : outline;
}

QPainterPath painterPath(const VLBezierPathArray& array) {
  QPainterPath out;
  for (const auto& path : array.array())
    if (path) out.addPath(VelloraInterfaceAdditions::painterPath(*path));
  // Keeps overlapping figures of the same direction solid, where Qt's default odd-even rule would
  // cut holes.
  out.setFillRule(Qt::WindingFill);
  return out;
}

// The envelope types start from a plain box, so their pictures add the
// envelope's guide: the frame, a curve, a base line or a slanted line.
void drawEnvelopeHint(QPainter& p, int64_t tag, const QRectF& room) {
  if (tag < VLTransformFrame || tag > VLTransformAlongLine) return;
  p.save();
  p.setPen(QPen(VLSkin::sharpBlueColor(), 1.5));
  p.setBrush(Qt::NoBrush);
  // The guide is drawn in the painter's own y-down coordinates, without the flip of drawPicture.
  // Its box reaches 3 points into the picture's 6 point margin.
  const QRectF box = room.adjusted(-3, -3, 3, 3);
  QPainterPath guide;
  switch (tag) {
    case VLTransformFrame: guide.addRect(box); break;
    case VLTransformSplineCurve:
      guide.moveTo(box.left(), box.bottom());
      guide.cubicTo(box.left() + box.width() / 3, box.bottom() - 10, box.right() - box.width() / 3, box.bottom() + 6,
                    box.right(), box.bottom() - 4);
      break;
    case VLTransformOneLine:
      guide.moveTo(box.left(), box.bottom());
      guide.lineTo(box.right(), box.bottom());
      break;
    default:
      guide.moveTo(box.left(), box.bottom());
      guide.lineTo(box.right(), box.top());
      break;
  }
  p.drawPath(guide);
  p.restore();
}

// One picture: the outline fitted into the picture at `top` with a margin,
// y up in the model, y down here.
void drawPicture(QPainter& p, const VLBezierPathArray& outline, double top) {
  using W = VLTransformCell;
  const QPainterPath shape = painterPath(outline);
  const QRectF box = shape.boundingRect();
  if (box.isEmpty()) return;
  const QRectF room(6, top + 6, W::kPictureWidth - 12, W::kPictureHeight - 12);
  // The smaller ratio keeps the proportions: a room of 78 x 48 and the plain 75 x 36 sample give
  // min(1.04, 1.33) = 1.04.
  const double scale = std::min(room.width() / box.width(), room.height() / box.height());
  // QTransform applies the last call first: the shape's centre goes to the origin, the shape is
  // scaled and flipped, then it moves to the centre of the room.
  QTransform t;
  t.translate(room.center().x(), room.center().y());
  t.scale(scale, -scale);
  t.translate(-box.center().x(), -box.center().y());
  p.fillPath(t.map(shape), VLSkin::sharpTextColor());
}

QImage blankPictures(int rows) {
  using W = VLTransformCell;
  QImage image(QSize(W::kPictureWidth, W::kPictureHeight * rows) * kStripScale, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  image.setDevicePixelRatio(kStripScale);
  return image;
}

QImage drawStrip(bool is3D) {
  using W = VLTransformCell;
  QImage strip = blankPictures(W::kStripRows);
  QPainter p(&strip);
  p.setRenderHint(QPainter::Antialiasing);
  const std::array<int64_t, 24> tags = VLTransformMatrix::presetTags(is3D);
  for (int row = 0; row < W::kStripRows; ++row) {
    const int64_t tag = tags[static_cast<size_t>(row)];
    drawPicture(p, *warpedSample(tag), row * W::kPictureHeight);
    const QRectF room(6, row * W::kPictureHeight + 6, W::kPictureWidth - 12, W::kPictureHeight - 12);
    drawEnvelopeHint(p, tag, room);
  }
  p.end();
  return strip;
}

// The sample outline as it is, for a layer without a warp.
QImage drawUnwarped() {
  QImage picture = blankPictures(1);
  QPainter p(&picture);
  p.setRenderHint(QPainter::Antialiasing);
  drawPicture(p, *sampleOutline(), 0);
  p.end();
  return picture;
}

}  // namespace

VLTransformCell::VLTransformCell(QWidget* parent) : QAbstractButton(parent) {
  setFixedSize(kCellWidth, kCellHeight);
  setCheckable(true);
  setFocusPolicy(Qt::NoFocus);  // the grid takes the keyboard
}

void VLTransformCell::setTag(int64_t tag) {
  tag_ = tag;
  const QString title = QString::fromStdString(VLTransformMatrix::titleByNumber(tag));
  setAccessibleName(title);
  update();
}

void VLTransformCell::set3D(bool is3D) {
  is3D_ = is3D;
  update();
}

// Tags 18 to 21 and 100 to 103 both lead to rows 20 to 23, so a row has a meaning only together
// with the strip it is read from. The range check at the end turns away the gaps: 22 would give
// 24, 25 would give 27 and 26 would give -54.
std::optional<int> VLTransformCell::stripRowForTag(int64_t g) {
  int64_t row = -1;
  if (g == VLTransformNone) return std::nullopt;
  if (g < 0) return std::nullopt;
  if (g < 16)
    row = g;
  else if (g == 23)
    row = 16;
  else if (g == 24)
    row = 17;
  else if (g <= 25)
    row = g + 2;
  else
    row = g - 80;
  if (row < 0 || row >= kStripRows) return std::nullopt;
  return static_cast<int>(row);
}

QImage VLTransformCell::pictureStrip(bool is3D) {
  const QString name = stripName(is3D);
  QImage strip = VLSkin::image(name);
  if (strip.isNull()) {
    strip = drawStrip(is3D);
    // Registered under the name looked up above, so later calls need not draw again.
    VLSkin::registerImage(name, strip);
  }
  return strip;
}

QImage VLTransformCell::noWarpPicture(bool is3D) {
  const QString name = is3D ? QStringLiteral("3d_no_transform") : QStringLiteral("2d_no_transform");
  QImage picture = VLSkin::image(name);
  if (picture.isNull()) {
    picture = drawUnwarped();
    VLSkin::registerImage(name, picture);
  }
  return picture;
}

void VLTransformCell::showWarpPictures(VLSharpImageView& view, bool is3D) {
  view.setImageMap(pictureStrip(is3D));
  view.setImage(noWarpPicture(is3D));
  view.setItemRowForIndex([](int type) { return stripRowForTag(type); });
}

void VLTransformCell::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRectF frame = rect();
  if (isEnabled() && (isChecked() || isDown())) p.fillRect(frame, VLSkin::sharpSelectionColor());
  // Cells refuse the focus themselves, so the ring depends on the parent having it.
  if (isChecked() && parentWidget() && parentWidget()->hasFocus()) {
    p.setRenderHint(QPainter::Antialiasing);
    VLSkin::drawFocusRing(p, frame.adjusted(2, 2, -2, -2), 3);
  }
  const std::optional<int> row = stripRowForTag(tag_);
  if (!row) return;
  const QImage strip = pictureStrip(is3D_);
  if (strip.isNull()) return;
  const QSizeF size = VLSkin::size(strip);
  const double pictureHeight = size.height() / kStripRows;
  // Centred in the cell on whole device pixels.
  const double dpr = devicePixelRatioF();
  QRectF target(0, 0, size.width(), pictureHeight);
  target.moveCenter(frame.center());
  // A 90 x 60 picture in a 100 x 76 cell starts at (5, 8). At a ratio of 1.5, x is 7.5 device
  // pixels, which rounds to 8 and gives 5.33 points.
  target.moveTopLeft(QPointF(std::round(target.x() * dpr) / dpr, std::round(target.y() * dpr) / dpr));
  const double r = strip.devicePixelRatio();
  // The source rectangle counts image pixels, not points: at ratio 2, row 3 starts at 3 * 60 * 2 =
  // 360.
  const QRectF source(0, *row * kPictureHeight * r, kPictureWidth * r, kPictureHeight * r);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  if (!isEnabled()) p.setOpacity(0.5);
  p.drawImage(target, strip, source);
}
