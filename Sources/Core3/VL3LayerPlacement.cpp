// Placement geometry of VL3Layer: the layer-to-page transform, outlines and
// bounds on the page, point conversion, the hit area, snapping edges, fitting
// the rectangle to a warped outline or into a rectangle, and rescaling on a
// change of page size.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "ArchiveKeys.h"
#include "Core3/VL3DataProvider2D.h"
#include "Core3/VL3Layer.h"
#include "Core3/VL3ShaderUnit.h"
#include "Core3/VL3ShadowUnit.h"
#include "Core3/VL3StrokeUnit.h"
#include "Core3/VL3StyleUnit2D.h"
#include "Core3/VL3StyleUnit3D.h"
#include "Core3/VL3TransformUnit2D.h"
#include "Geometry/VLBezierPathArray.h"
#include "Geometry/VLGeometryLimits.h"
#include "Geometry/VLToolBox.h"
#include "Ogre/Core/QJOgreLock.h"
#include "Platform/Foundation/Log.h"

namespace {

// Turns degrees into radians for the sine and cosine in the snapping edges: 90 degrees times this
// gives pi / 2.
constexpr double kDegrees = std::numbers::pi / 180.0;
constexpr int32_t kAlongLineWarp = VLTransformAlongLine;
// Limits both loops in fitMeToRect, so fitting still ends when the measured extent keeps changing
// from pass to pass.
constexpr int kMaxFittingPasses = 10;
constexpr double kSplineFittingTolerance = 0.5;

// Reduces into [0, 360).
double reducedAngle(double degrees) {
  // fmod keeps the sign of its input, so -30 stays -30 and needs the added turn to become 330,
  // while 360 becomes 0.
  double a = std::fmod(degrees, 360.0);
  if (a < 0) a += 360.0;
  return a;
}

// Compares the four values one by one. A NaN in either rectangle makes its comparison false, so
// such a measurement never counts as settled.
bool withinAccuracy(const vl::Rect& a, const vl::Rect& b, double accuracy) {
  return std::abs(a.origin.x - b.origin.x) <= accuracy && std::abs(a.origin.y - b.origin.y) <= accuracy &&
         std::abs(a.size.width - b.size.width) <= accuracy && std::abs(a.size.height - b.size.height) <= accuracy;
}

// A size may be stored as a string or as a size value, and both forms are read here.
vl::Size sizeEntry(const vl::Value& info, const char* key) {
  const vl::Value& v = info[key];
  return v.isString() ? vl::sizeFromString(v.stringValue()) : v.sizeValue();
}

// The page sizes and scale of a page-size change; false (logged) when the
// information cannot be used.
bool readPageChange(const vl::Value& info, vl::Size& oldSize, vl::Size& newSize, double& scale) {
  if (!info.isDictionary() || !info.contains("oldDocSize") || !info.contains("newDocSize")) {
    VLLog("VL3Layer: page size change without old and new page size");
    return false;
  }
  oldSize = sizeEntry(info, "oldDocSize");
  newSize = sizeEntry(info, "newDocSize");
  // A missing or non-numeric scale counts as 1. A numeric scale that is zero, negative or not
  // finite is refused by the check below.
  scale = info.contains("scale") && info["scale"].isNumber() ? info["scale"].doubleValue() : 1.0;
  // NaN fails the comparisons with 0, but infinity passes them and needs isfinite. The old page
  // size is later used as a divisor, so a zero must not get through.
  const bool usable = oldSize.width > 0 && oldSize.height > 0 && newSize.width > 0 && newSize.height > 0 &&
                      std::isfinite(oldSize.width) && std::isfinite(oldSize.height) &&
                      std::isfinite(newSize.width) && std::isfinite(newSize.height) && std::isfinite(scale) &&
                      scale > 0;
  if (!usable) {
    VLLog("VL3Layer: unusable page size change %s -> %s, scale %g", vl::stringFromSize(oldSize).c_str(),
          vl::stringFromSize(newSize).c_str(), scale);
    return false;
  }
  return true;
}

}  // namespace

// --- placement values ------------------------------------------------------------

void VL3Layer::setBounds(const vl::Rect& rect) {
  // The origin is written straight to its field after the limits are applied, so observers have to
  // be told by hand. The size goes through its own setter.
  originPoint_ = VLGeometryLimits::point(rect.origin, originPoint_, key_layerOrigin);
  didChangeValueForKey(Keys::originPoint);
  setSize(rect.size);
}

vl::Rect VL3Layer::relatedBoundsInRect(const vl::Rect& r) const {
  // Both sides are divisors below, so an empty rectangle gives an empty result. Otherwise the
  // result is in fractions of r: a layer at x 50, 100 wide, in a rectangle at 0, 200 wide, gives x
  // 0.25 and width 0.5.
  if (r.size.width == 0 || r.size.height == 0) {
    VLLog("VL3Layer: bounds relative to an empty rectangle %s", vl::stringFromRect(r).c_str());
    return {};
  }
  const vl::Size s = size();
  return {(originPoint_.x - r.origin.x) / r.size.width, (originPoint_.y - r.origin.y) / r.size.height,
          s.width / r.size.width, s.height / r.size.height};
}

vl::Rect VL3Layer::boundsReflectedXAxis(bool xAxis, vl::Point center) const {
  return xAxis ? boundsReflectedXAboutCenter(center) : boundsReflectedYAboutCenter(center);
}

vl::Rect VL3Layer::boundsReflectedXAboutCenter(vl::Point c) const {
  vl::Rect b = bounds();
  // The mirrored right edge becomes the new left edge. A box from 10 to 30 mirrored about 50 gets
  // the origin 100 - 30 = 70 and covers 70 to 90.
  b.origin.x = 2 * c.x - (b.origin.x + b.size.width);
  return b;
}

vl::Rect VL3Layer::boundsReflectedYAboutCenter(vl::Point c) const {
  vl::Rect b = bounds();
  b.origin.y = 2 * c.y - (b.origin.y + b.size.height);
  return b;
}

vl::Point VL3Layer::originWithAddPoint(vl::Point p) const { return {originPoint_.x + p.x, originPoint_.y + p.y}; }

vl::Point VL3Layer::originWithPosition(vl::Point p, vl::Point axis) const {
  // An axis component above 0 takes the new coordinate; zero or less keeps the present one.
  // sizeWithValue picks width and height by the same rule.
  return {axis.x > 0 ? p.x : originPoint_.x, axis.y > 0 ? p.y : originPoint_.y};
}

vl::Size VL3Layer::sizeWithValue(vl::Size value, vl::Point axis) const {
  const vl::Size s = size();
  return {axis.x > 0 ? value.width : s.width, axis.y > 0 ? value.height : s.height};
}

// Mirroring about either axis reverses the sense of turning, so both flips give the same angle: 30
// becomes 330, and 0 stays 0.
double VL3Layer::angleFlippedX() const { return reducedAngle(360.0 - angle_); }
double VL3Layer::angleFlippedY() const { return reducedAngle(360.0 - angle_); }

double VL3Layer::normalizeAngle() const {
  // The angle is cut, not rounded, to tenths: 12.37 gives 3723 tenths, less a full turn 123, so
  // 12.3. Angles below -360 are still negative after the added turn and get another one: -400
  // gives -400 tenths, then 3200, so 320. NaN and infinity give 0.
  const double tenths = std::trunc((angle_ + 360.0) * 10.0);
  if (!std::isfinite(tenths)) return 0;
  double r = std::fmod(tenths, 3600.0);
  if (r < 0) r += 3600.0;
  return r / 10.0;
}

// --- page coordinates -------------------------------------------------------------

vl::AffineTransform VL3Layer::layerAffineTransform() const {
  const vl::Size s = size();
  const double w = s.width, h = s.height;
  // Each operation applies to points before those already in the transform,
  // so they are added from the last step to the first.
  vl::AffineTransform t;
  // Read from the bottom up, a point is moved so the layer centre is at zero, mirrored, turned,
  // then moved back to the centre and out to the origin. With a 100 x 50 layer at (10, 20),
  // flipped in x and not turned, (0, 0) goes through (-50, -25) and (50, -25) to (110, 20).
  t.translate(originPoint_.x, originPoint_.y);
  t.translate(w / 2, h / 2);
  t.rotateByDegrees(-angle_);
  t.scale(flipX_ ? -1 : 1, flipY_ ? -1 : 1);
  t.translate(-w / 2, -h / 2);
  return t;
}

std::shared_ptr<vl::BezierPath> VL3Layer::bezierPathInDocCoordinats() const {
  auto path = std::make_shared<vl::BezierPath>(vl::BezierPath::withRect(vl::Rect({}, size())));
  path->transform(layerAffineTransform());
  return path;
}

// This is the upright box around the turned rectangle, not the layer's own bounds: 100 x 50 turned
// by 90 degrees measures 50 x 100 about the same centre.
vl::Rect VL3Layer::boundsInDocCoordinats() const { return bezierPathInDocCoordinats()->bounds(); }

std::shared_ptr<VLBezierPathArray> VL3Layer::bezierPathArrayInDocCoordinats() const {
  const std::shared_ptr<VL3DataProvider2D> provider = dataProvider();
  if (!provider) return nullptr;
  const std::shared_ptr<VLBezierPathArray> outlines = provider->instantBezierPathArrayForSize(size_);
  if (!outlines) return nullptr;
  // The transform changes the array in place, so it runs on a copy and the provider's outlines
  // stay in layer coordinates.
  std::shared_ptr<VLBezierPathArray> array = outlines->copy();
  array->boundPath();  // made now, so that it is carried to the page as well
  array->transformUsingAffineTransform(layerAffineTransform());
  return array;
}

vl::Point VL3Layer::convertWithoutFlipsFromDocPoint(vl::Point p) const {
  const vl::Rect b = bounds();
  // The point is turned about the layer centre while still in page coordinates, and only then made
  // relative to the origin. The angle comes from normalizeAngle and so is cut to tenths of a
  // degree, whereas layerAffineTransform uses the full angle.
  const vl::Point turned = VLToolBox::rotatePoint(p, -normalizeAngle(), {b.midX(), b.midY()});
  return {turned.x - originPoint_.x, turned.y - originPoint_.y};
}

vl::Point VL3Layer::convertFromDocPoint(vl::Point p) const {
  // layerAffineTransform mirrors before it turns, so the way back undoes the turn first and the
  // flips last. In a layer 100 wide and flipped in x, 30 becomes 70.
  vl::Point q = convertWithoutFlipsFromDocPoint(p);
  const vl::Size s = size();
  if (flipX_) q.x = s.width - q.x;
  if (flipY_) q.y = s.height - q.y;
  return q;
}

// --- hit area and snapping --------------------------------------------------------

std::shared_ptr<vl::BezierPath> VL3Layer::pickedArea() const {
  // Null means there is no special hit area: a 3D layer, no transform unit, a transform that is
  // neither along a line nor a spline, or no splines or glyphs to build from.
  if (is3D_) return nullptr;
  const std::shared_ptr<VL3TransformUnit2D> unit = transformUnit();
  if (!unit) return nullptr;
  if (unit->transformType() != kAlongLineWarp) {
    if (!unit->isSplineTransform()) return nullptr;
    const std::shared_ptr<VLSplines>& splines = unit->splines();
    return splines ? splines->pickedAreaForTransform(static_cast<VLTransformType>(unit->transformType())) : nullptr;
  }

  // Along a line: a band over the glyph boxes, bottom edges left to right,
  // top edges right to left, plus the boxes themselves.
  const std::shared_ptr<VL3DataProvider2D> provider = dataProvider();
  const std::shared_ptr<VLBezierPathArray> glyphs = provider ? provider->instantBezierPathArrayForSize(size_) : nullptr;
  // The code below reads boxes[0] and boxes[n - 1], so at least one glyph is required.
  if (!glyphs || glyphs->count() == 0) return nullptr;
  std::vector<vl::Rect> boxes;
  boxes.reserve(glyphs->count());
  for (const auto& path : glyphs->array()) boxes.push_back(path ? path->bounds() : vl::Rect());

  auto area = std::make_shared<vl::BezierPath>();
  const size_t n = boxes.size();
  area->moveTo({boxes[0].minX(), boxes[0].minY()});
  area->lineTo({boxes[0].maxX(), boxes[0].minY()});
  for (size_t i = 1; i < n; ++i) {
    area->lineTo({boxes[i].minX(), boxes[i].minY()});
    area->lineTo({boxes[i].maxX(), boxes[i].minY()});
  }
  area->lineTo({boxes[n - 1].maxX(), boxes[n - 1].maxY()});
  area->lineTo({boxes[n - 1].minX(), boxes[n - 1].maxY()});
  // The last box already has its top edge, so this starts at n - 2 and runs down to 0. The test
  // comes before the decrement, so with one glyph the body does not run and the unsigned index is
  // not used after wrapping.
  for (size_t i = n - 1; i-- > 0;) {
    area->lineTo({boxes[i].maxX(), boxes[i].maxY()});
    area->lineTo({boxes[i].minX(), boxes[i].maxY()});
  }
  area->lineTo({boxes[0].minX(), boxes[0].minY()});
  area->closePath();
  for (const vl::Rect& box : boxes) area->appendRect(box);
  // The boxes overlap the band between them. Under the non-zero rule a spot covered twice in the
  // same direction stays inside, where an even-odd rule would make it a hole.
  area->setWindingRule(vl::WindingRule::NonZero);
  return area;
}

std::vector<double> VL3Layer::snapArrayX() const {
  const double t = (360.0 - angle_) * kDegrees;
  const vl::Size s = size();
  const double w = s.width, h = s.height;
  // Width of the upright box around the turned rectangle, laid about the unturned centre. For a
  // 100 x 50 layer at x 10 turned by 90 degrees it is 50, so the edges are 10 + 25 = 35 and 85.
  const double turnedWidth = std::abs(h * std::sin(t)) + std::abs(w * std::cos(t));
  const double x0 = originPoint_.x + (w - turnedWidth) / 2;
  return {x0, x0 + turnedWidth};
}

std::vector<double> VL3Layer::snapArrayY() const {
  const double t = (360.0 - angle_) * kDegrees;
  const vl::Size s = size();
  const double w = s.width, h = s.height;
  // The same projection for the height. The 100 x 50 layer at y 20 turned by 90 degrees is 100
  // high, so its edges are 20 - 25 = -5 and 95.
  const double turnedHeight = std::abs(w * std::sin(t)) + std::abs(h * std::cos(t));
  const double y0 = originPoint_.y + (h - turnedHeight) / 2;
  return {y0, y0 + turnedHeight};
}

std::vector<double> VL3Layer::snapArrayCentersX() const {
  // Turning about the centre leaves the centre where it is, so the angle plays no part. The value
  // is given twice to keep the two-element form of the edge arrays.
  const double c = originPoint_.x + size().width / 2;
  return {c, c};
}

std::vector<double> VL3Layer::snapArrayCentersY() const {
  const double c = originPoint_.y + size().height / 2;
  return {c, c};
}

// --- fitting ------------------------------------------------------------------------

void VL3Layer::normalizeBounds() {
  const std::shared_ptr<VL3DataProvider2D> provider = dataProvider();
  const std::shared_ptr<VL3TransformUnit2D> unit = transformUnit();
  // Without a spline warp there are no dots to shift, so the bounds stay as they are. The same
  // holds when the outline is missing or empty.
  if (!provider || !unit || !provider->isSplineTransform()) return;
  const std::shared_ptr<vl::BezierPath> outline = provider->bezierPathForSize(size_);
  if (!outline || outline->isEmpty()) return;
  const vl::Rect b = outline->bounds();

  double theta = angle_;
  // onPage turns first and mirrors afterwards, the reverse of layerAffineTransform. With exactly
  // one flip the two orders agree only if the angle changes sign; with two flips or none the sign
  // stays.
  if (flipX_ != flipY_) theta = -theta;
  const auto onPage = [&](vl::Point v) {
    vl::Point r = VLToolBox::rotatePoint(v, theta, {0, 0});
    if (flipX_) r.x = -r.x;
    if (flipY_) r.y = -r.y;
    return r;
  };

  // Move the origin onto the outline's corner as it lies on the page.
  const vl::Point p = onPage(b.origin);
  setOriginPoint({originPoint_.x + p.x, originPoint_.y + p.y});

  // The size change moves the turning centre; compensate on the page.
  const vl::Size w = size_;
  // Half the growth in size is how far the centre moves in the layer. From width 100 to 120, d.x
  // is 10. Unturned, q.x is also 10 and the origin stays; turned by 180 degrees, q.x is -10 and
  // the origin moves by -20.
  const vl::Point d{(b.size.width - w.width) / 2, (b.size.height - w.height) / 2};
  const vl::Point q = onPage(d);
  setSize(b.size);
  setOriginPoint({originPoint_.x - d.x + q.x, originPoint_.y - d.y + q.y});

  // The page origin has taken over the outline's offset, so the dots give it up. An outline
  // starting at (-5, 3) has its dots moved by (5, -3) and then starts at zero. Leaving out either
  // half would shift the picture on the page.
  unit->transormAllDots(vl::AffineTransform::translation(-b.origin.x, -b.origin.y));
}

void VL3Layer::setBoundsWithRecalculateDots(const vl::Rect& rect) {
  const std::shared_ptr<VL3TransformUnit2D> unit = transformUnit();
  if (!unit || unit->transformType() != kAlongLineWarp) {
    // The factors use the old size, so the dots must be scaled before setBounds replaces it. Going
    // from width 100 to 150 scales them by 1.5 in x. An empty old size would divide by zero, and
    // then the dots are left alone.
    if (unit && size_.width > 0 && size_.height > 0)
      unit->transormAllDots(vl::AffineTransform::scaling(rect.size.width / size_.width, rect.size.height / size_.height));
    setBounds(rect);
    return;
  }
  // Along a line the handles cannot be scaled: fit a copy and take its result.
  const std::shared_ptr<VL3Layer> fitted = copy();
  if (!fitted) {
    VLLog("VL3Layer: cannot copy the layer to fit it along its line; bounds set without the handles");
    setBounds(rect);
    return;
  }
  // Fitted by the outline alone: no fill effects, shadow or stroke.
  if (const std::shared_ptr<VL3StyleUnit2D> style = fitted->styleUnit()) {
    style->setFillType(VL3FillTypeColor);
    style->setIsShadow(false);
    if (style->strokeUnit()) style->strokeUnit()->setIsStroke(false);
  }
  // The trial steps change only the copy. This layer then receives the final origin, size and
  // splines through its setters.
  fitted->fitMeToRect(rect, 0.5);
  setOriginPoint(fitted->originPoint());
  setSize(fitted->size());
  if (const std::shared_ptr<VL3TransformUnit2D> fittedUnit = fitted->transformUnit())
    unit->setSplines(fittedUnit->splines());
}

// Returns the area to fit, in layer coordinates. 3D layers, images and layers without a provider
// count as filling their rectangle; others are measured by their outline, whose origin need not be
// zero. A missing outline gives an empty rectangle.
vl::Rect VL3Layer::outlineExtentForFitting() const {
  const vl::Rect own(0, 0, size_.width, size_.height);
  if (is3D_) return own;
  const std::shared_ptr<VL3DataProvider2D> provider = dataProvider();
  if (!provider || provider->isImageProvider()) return own;
  // A plain outline is measured like text and shapes: under a spline warp it
  // does not fill the rectangle, and the provider's stored size lags the
  // layer's until the provider is asked for the new size.
  const std::shared_ptr<vl::BezierPath> outline = provider->bezierPathForSize(size_);
  return outline ? outline->bounds() : vl::Rect();
}

bool VL3Layer::fitMeToRect(const vl::Rect& rect, double accuracy) {
  return fitMeToRect(rect, accuracy, [this] { return extentBoundForFittingToDoc(); });
}

// Fits the layer so that the extent reported by extentFn, which is relative to the layer origin,
// fills rect. Spline warps scale their dots; other layers search for bounds by repeated measuring.
// The result is true on every path, so it does not tell whether the accuracy was reached.
bool VL3Layer::fitMeToRect(const vl::Rect& rect, double accuracy, const std::function<vl::Rect()>& extentFn) {
  const vl::Rect startBounds = bounds();
  vl::Rect extent = extentFn();

  const std::shared_ptr<VL3DataProvider2D> provider = dataProvider();
  const std::shared_ptr<VL3TransformUnit2D> unit = transformUnit();
  if (provider && unit && provider->isSplineTransform()) {
    for (int pass = 0; pass < kMaxFittingPasses; ++pass) {
      const std::shared_ptr<vl::BezierPath> outline = provider->bezierPathForSize(size_);
      if (!outline || outline->isEmpty()) break;
      const vl::Size p = outline->bounds().size;
      // Written as a negated comparison so that NaN stops the loop too. Both sides are divisors
      // below.
      if (!(p.width > 0) || !(p.height > 0)) break;
      extent = extentFn();
      const double dx = (extent.size.width - p.width) / 2, dy = (extent.size.height - p.height) / 2;
      const vl::Rect inner = rect.insetBy(dx, dy);
      // One factor for both axes keeps the warp's proportions. With rect 200 x 100, outline 100 x
      // 50 and extent 110 x 60, the margins are 5, inner is 190 x 90, and s is (1.9 + 1.8) / 2 =
      // 1.85.
      const double s = (inner.size.width / p.width + inner.size.height / p.height) / 2;
      unit->transormAllDots(vl::AffineTransform::scaling(s, s));
      const vl::Rect scaledExtent = extentFn();
      setOriginPoint({rect.origin.x - scaledExtent.origin.x, rect.origin.y - scaledExtent.origin.y});
      // p was measured before this pass scaled the dots, so the new outline size reaches the layer
      // in the next pass.
      setSize(p);
      if (std::abs(rect.size.width - size_.width) <= kSplineFittingTolerance &&
          std::abs(rect.size.height - size_.height) <= kSplineFittingTolerance)
        break;
    }
    return true;
  }

  vl::Rect previous;
  vl::Point origin;
  vl::Size size;
  for (int pass = 0; pass < kMaxFittingPasses; ++pass) {
    origin = {rect.origin.x - extent.origin.x, rect.origin.y - extent.origin.y};
    // Whatever the extent has beyond the layer size is taken as margin and kept free. A 100 wide
    // layer with an extent of 110 fitted to 200 gets 190. The margin may depend on the size, so it
    // is measured again in each pass.
    size = {rect.size.width - (extent.size.width - size_.width), rect.size.height - (extent.size.height - size_.height)};
    setBoundsWithoutBinding({origin, size});
    const vl::Rect measured = extentFn();
    // The loop stops when two measurements in a row agree, not when the extent equals rect.
    if (withinAccuracy(measured, previous, accuracy)) {
      if (pass == 0) return true;
      break;
    }
    previous = measured;
    extent = measured;
  }
  // One change from the starting bounds for the observers.
  setBoundsWithoutBinding(startBounds);
  setOriginPoint(origin);
  setSize(size);
  return true;
}

// --- page-size changes --------------------------------------------------------------

void VL3Layer::allParametresScaleWithInfo(const vl::Value& info) {
  vl::Size oldPage, newPage;
  double t = 1;
  if (!readPageChange(info, oldPage, newPage, t)) return;
  const vl::Rect b = bounds();
  // Keeps the layer's offset from the page centre, scaled by t. On a page growing from 800 to 1600
  // with t 2, a centre at 500 is 100 off the middle and goes to 200 + 800 = 1000. It is computed
  // first because the branches below change the bounds.
  const vl::Point c{(b.midX() - oldPage.width / 2) * t + newPage.width / 2,
                    (b.midY() - oldPage.height / 2) * t + newPage.height / 2};
  const auto scaledAboutCentre = [&] {
    const vl::Size s{size().width * t, size().height * t};
    setBoundsWithoutBinding({{c.x - s.width / 2, c.y - s.height / 2}, s});
  };

  if (is3D_) {
    scaledAboutCentre();
    return;
  }
  const std::shared_ptr<VL3DataProvider2D> provider = dataProvider();
  const std::shared_ptr<VL3TransformUnit2D> unit = transformUnit();
  if (provider && unit && provider->isSplineTransform()) {
    unit->transormAllDots(vl::AffineTransform::scaling(t, t));
    // Scaling the dots changes the outline, so the size is taken from it again here. That also
    // moves the origin, which is why the layer is put back about c afterwards.
    normalizeBounds();
    const vl::Size s = size_;
    setBoundsWithoutBinding({{c.x - s.width / 2, c.y - s.height / 2}, s});
  } else if (tag_ == VL3LayerTagBackground || tag_ == VL3LayerTagPlaceholder) {
    // Stretched with the page; the stroke keeps its width.
    const std::shared_ptr<VL3StyleUnit2D> style = styleUnit();
    const std::shared_ptr<VL3StrokeUnit> stroke = style ? style->strokeUnit() : nullptr;
    const double strokeFactor = stroke ? stroke->scaleFactor() : 1;
    // These layers follow each page side separately and ignore the scale t. From 800 x 600 to 1000
    // x 600, sx is 1.25 and sy 1, so x 80 with width 400 becomes 100 and 500.
    const double sx = newPage.width / oldPage.width, sy = newPage.height / oldPage.height;
    setBoundsWithoutBinding(
        {{originPoint_.x * sx, originPoint_.y * sy}, {size_.width * sx, size_.height * sy}});
    if (stroke) stroke->setScaleFactor(strokeFactor);
  } else {
    scaledAboutCentre();
  }

  // Stroke, shadow and glow lengths already follow the new size through
  // the effect scale factor; scaling them again would count the page scale
  // twice. The shading radius does not follow the size.
  if (const std::shared_ptr<VL3StyleUnit2D> style = styleUnit();
      style && style->fillType() == VL3FillTypeShading && style->shaderUnit())
    style->shaderUnit()->setRadiusHFFM(style->shaderUnit()->radiusHFFM() * t);
}

void VL3Layer::moveAfterChangeDocSizeWithInfo(const vl::Value& info) {
  vl::Size oldPage, newPage;
  double t = 1;
  if (!readPageChange(info, oldPage, newPage, t)) return;
  // The layer shifts by half the page growth and keeps its size, so its offset from the page
  // centre stays the same: from 800 to 1000 wide it moves by 100. The scale is not applied, but an
  // unusable one still stops the move.
  setBoundsWithoutBinding({{originPoint_.x + (newPage.width - oldPage.width) / 2,
                            originPoint_.y + (newPage.height - oldPage.height) / 2},
                           size()});
}

// --- 3D placement -------------------------------------------------------------

Ogre::Matrix4 VL3Layer::layerTransform(double aspect, float scale) const {
  // A zero matrix stands for no placement. With a 3D style the engine lock is held while the style
  // computes the matrix.
  if (!is3D_ || !styleUnit3D_) return Ogre::Matrix4::ZERO;
  QJOgreLocker lock;
  return styleUnit3D_->layerPlacement(aspect, scale);
}

Ogre::AxisAlignedBox VL3Layer::center3DBounds() const {
  if (!is3D_ || !styleUnit3D_) return Ogre::AxisAlignedBox::BOX_NULL;
  QJOgreLocker lock;
  Ogre::AxisAlignedBox box = styleUnit3D_->objectBounds2D();
  if (!box.isFinite()) return Ogre::AxisAlignedBox::BOX_NULL;
  const float s = static_cast<float>(styleUnit3D_->objectScale());
  Ogre::Matrix4 m = Ogre::Matrix4::IDENTITY;
  // A flip is a negative scale on its axis, and the box transform sorts the corners again: x from
  // -1 to 3 with scale 2 and a flip becomes -6 to 2. Depth is not scaled. Callers must test
  // isFinite, since a missing or unbounded box comes back as null.
  m[0][0] = flipX_ ? -s : s;
  m[1][1] = flipY_ ? -s : s;
  box.transform(m);
  return box;
}

Ogre::Vector3 VL3Layer::center3D() const {
  if (!is3D_) return Ogre::Vector3::ZERO;
  const Ogre::AxisAlignedBox box = center3DBounds();
  const Ogre::Vector3 m = box.isFinite() ? box.getMinimum() : Ogre::Vector3::ZERO;
  // Where the object's own zero point must lie for the low corner of its box to fall on the layer
  // origin, with the lowest depth at 0. With origin x 10 and box minimum -4 it is 14.
  return {static_cast<float>(originPoint_.x) - m.x, static_cast<float>(originPoint_.y) - m.y, -m.z};
}

Ogre::Vector3 VL3Layer::center2D() const {
  if (!is3D_) return Ogre::Vector3::ZERO;
  const Ogre::AxisAlignedBox box = center3DBounds();
  const Ogre::Vector3 h = box.isFinite() ? box.getHalfSize() : Ogre::Vector3::ZERO;
  // Centre of the same box once its low corner lies on the layer origin.
  return {static_cast<float>(originPoint_.x) + h.x, static_cast<float>(originPoint_.y) + h.y, h.z};
}

vl::Point VL3Layer::originKeepingPlace(const Ogre::Vector3& c3, const Ogre::Vector3& c2) const {
  const Ogre::AxisAlignedBox box = center3DBounds();
  if (!box.isFinite()) return originPoint_;
  const Ogre::Quaternion q(Ogre::Radian(static_cast<float>(-angle_ * M_PI / 180)), Ogre::Vector3::UNIT_Z);
  const Ogre::Vector3 half = box.getHalfSize();
  // Finds the origin that puts the present box's centre where c3, turned about c2, carries it. If
  // c3 and c2 are the layer's current center3D and center2D, the bracket is zero and the result is
  // the present origin, so a difference arises only when the box has changed since they were
  // taken.
  const Ogre::Vector3 r = q * (c3 + box.getCenter() - c2);
  return {double(r.x + c2.x - half.x), double(r.y + c2.y - half.y)};
}

bool VL3Layer::pickLayer(vl::Point p, const vl::Rect& v) const {
  if (!is3D_ || !styleUnit3D_ || v.width() <= 0 || v.height() <= 0) return false;
  Ogre::Matrix4 k = Ogre::Matrix4::ZERO;
  k[0][0] = k[1][1] = static_cast<float>(VL3StyleUnit3D::kReferenceHeight / v.height());
  // The offset depends on where the view starts: with minX 0 it is -1, and with minX -100 and
  // width 200 it is 0.
  k[0][3] = static_cast<float>(-(v.minX() / (v.width() / 2) + 1));
  k[1][3] = static_cast<float>(-(v.minY() / (v.height() / 2) + 1));
  k[2][2] = k[3][3] = 1;
  // layerTransform takes this lock again further down, so the lock has to allow nesting in one
  // thread.
  QJOgreLocker lock;
  const double aspect = v.width() / v.height();
  // The point is passed as fractions of the view with y reversed: (50, 25) in a 200 x 100 view at
  // zero becomes (0.25, 0.75).
  return styleUnit3D_->pickPoint((p.x - v.minX()) / v.width(), (v.minY() + v.height() - p.y) / v.height(),
                                 k * layerTransform(aspect, 1), aspect);
}
