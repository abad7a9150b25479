/*
 * Paints a plain colour or a gradient into a layer's shape. draw asks the data provider for a path
 * or an image, drawOutline or drawImageShape confines the paint to it, and both leave the choice
 * of paint to drawGradientWithRect, which goes by type_. The setters store a value, invalidate the
 * cache and notify observers. Reading a dictionary fills the fields directly and converts older
 * forms, so drawing deals with just one kind of gradient.
 */
#include "Core3/VL3GradientUnit.h"

#include <algorithm>
#include <cmath>

#include "ArchiveKeys.h"
#include "Core3/VL3DataProvider2D.h"
#include "Platform/Graphics/BezierPath.h"
#include "Platform/Graphics/GraphicsContext.h"
#include "Platform/Graphics/Image.h"
#include "VLNumberRange.h"
#include "VelloraColorAdditions.h"
#include "VelloraGraphicsContextAdditions.h"
#include "VelloraGradientAdditions.h"

VL_DEFINE_OBJECT(VL3GradientUnit, VL3Unit2D)

void VL3GradientUnit::registerProperties(vl::ClassInfo& info) {
  info.property(Keys::type, &VL3GradientUnit::type, &VL3GradientUnit::setType);
  info.property(Keys::isGradient, &VL3GradientUnit::isGradient, &VL3GradientUnit::setIsGradient);
  info.property(Keys::color, &VL3GradientUnit::color, &VL3GradientUnit::setColor);
  info.property(Keys::angle, &VL3GradientUnit::angle, &VL3GradientUnit::setAngle);
  info.property(Keys::offset, &VL3GradientUnit::offset, &VL3GradientUnit::setOffset);
  info.property(Keys::compositeMode, &VL3GradientUnit::compositeMode, &VL3GradientUnit::setCompositeMode);
  info.add(
      Keys::gradient,
      [](const vl::Object& o) {
        return vl::Value(std::make_shared<vl::GradientObject>(static_cast<const VL3GradientUnit&>(o).gradient()));
      },
      [](vl::Object& o, const vl::Value& v) {
        // A value that holds no GradientObject is ignored, so the present gradient stays and no
        // change is announced.
        if (auto box = v.objectAs<vl::GradientObject>()) static_cast<VL3GradientUnit&>(o).setGradient(box->gradient());
      });
}

VL3GradientUnit::VL3GradientUnit()
    : color_(vl::Color::rgb(0.5, 0, 1, 1)), gradient_(VelloraGradientAdditions::defaultGradient()) {}

void VL3GradientUnit::setType(int32_t type) {
  type_ = type;
  setCacheInvalidate();
  didChangeValueForKey(Keys::type);
  // isGradient is computed from type_, so its observers have to hear of each type change too.
  didChangeValueForKey(Keys::isGradient);
}

// Switching off and on again does not bring back a radial or oval kind: the type goes from 2 to 0
// and then to 1.
void VL3GradientUnit::setIsGradient(bool on) { setType(on ? kLinear : kPlainColor); }

void VL3GradientUnit::setColor(const vl::Color& c) {
  color_ = c;
  setCacheInvalidate();
  didChangeValueForKey(Keys::color);
}

void VL3GradientUnit::setAngle(double angle) {
  angle_ = finiteNumber(angle, "Gradient angle");
  setCacheInvalidate();
  didChangeValueForKey(Keys::angle);
}

void VL3GradientUnit::setOffset(vl::Point offset) {
  offset_ = tilePhase(offset, "Gradient centre");
  setCacheInvalidate();
  didChangeValueForKey(Keys::offset);
}

void VL3GradientUnit::setGradient(const vl::Gradient& gradient) {
  // Cut here as in deserialize, so gradient_ keeps within kMaxGradientStops by either way in.
  gradient_ = limitedGradient(gradient);
  setCacheInvalidate();
  didChangeValueForKey(Keys::gradient);
}

void VL3GradientUnit::setCompositeMode(int32_t mode) {
  compositeMode_ = mode;
  setCacheInvalidate();
  didChangeValueForKey(Keys::compositeMode);
}

void VL3GradientUnit::drawGradientWithRect(const vl::Rect& rect) const {
  // Without a current context nothing is painted.
  if (vl::GraphicsContext* context = VelloraGraphicsContextAdditions::currentContext())
    drawGradientWithRect(*context, rect);
}

void VL3GradientUnit::drawGradientWithRect(vl::GraphicsContext& context, const vl::Rect& rect) const {
  // The inverse kinds share the geometry of their plain counterparts and differ just in the stops,
  // which are mirrored in a copy; gradient_ itself stays as set.
  const bool mirrored = type_ == kInverseRadial || type_ == kInverseOval || type_ == kInverseLinear;
  const vl::Gradient used = mirrored ? VelloraGradientAdditions::inverseGradient(gradient_) : gradient_;
  // Percent become fractions: an offset of (50, -20) gives the centre (0.5, -0.2).
  const vl::Point center{offset_.x / 100, offset_.y / 100};
  switch (type_) {
    case kPlainColor:
      // Saved and restored so that the operator and the fill colour do not leak into what the
      // caller draws next.
      context.saveGraphicsState();
      context.setCompositingOperator(CAIRO_OPERATOR_OVER);
      context.setFillColor(VelloraColorAdditions::toRGBAColor(color_));
      context.fillRect(rect);
      context.restoreGraphicsState();
      break;
    case kLinear:
    case kInverseLinear:
      // The drawing call takes the angle with the opposite sign: the default of -90 is passed as
      // 90.
      used.drawInRect(context.cairo(), rect, -angle_);
      break;
    case kRadial:
    case kInverseRadial:
      used.drawInRectRelativeCenter(context.cairo(), rect, center);
      break;
    case kOval:
    case kInverseOval:
      VelloraGradientAdditions::drawOvalInRect(used, context.cairo(), rect, center);
      break;
    // The setter and deserialize accept numbers outside the enum; such a type, 5 for example,
    // paints nothing.
    default:
      break;
  }
}

void VL3GradientUnit::draw(const vl::Rect& rect, float scale, const vl::Rect&) const {
  vl::GraphicsContext* context = VelloraGraphicsContextAdditions::currentContext();
  VL3DataProvider2D* provider = dataProvider().get();
  if (!context || !provider) return;
  if (!provider->isImageProvider()) {
    // A null outline paints nothing, unlike an empty path, for which drawOutline fills the whole
    // rectangle.
    if (std::shared_ptr<vl::BezierPath> outline = provider->bezierPathForSize(rect.size))
      drawOutline(*context, *outline, rect);
    return;
  }
  // The image is requested in pixels, so a 100 x 50 rectangle at scale 2 asks for 200 x 100. The
  // gap is asked for the unscaled size because it is added to rect.
  vl::ImagePtr image = provider->imageForSize({rect.width() * scale, rect.height() * scale});
  if (image) drawImageShape(*context, *image, provider->gapSizeForSize(rect.size), rect, scale);
}

void VL3GradientUnit::drawOutline(vl::GraphicsContext& context, const vl::BezierPath& outline,
                                  const vl::Rect& rect) const {
  context.saveGraphicsState();
  if (!outline.isEmpty()) {
    // The path starts at its own origin, so the coordinates move to rect just for the clip. The
    // clip stays where it was set when the move is undone; without undoing it, the gradient would
    // be shifted by rect's origin a second time.
    context.concat(vl::AffineTransform::translation(rect.minX(), rect.minY()));
    context.clip(outline);
    context.concat(vl::AffineTransform::translation(-rect.minX(), -rect.minY()));
  }
  drawGradientWithRect(context, rect);
  context.restoreGraphicsState();
}

void VL3GradientUnit::drawImageShape(vl::GraphicsContext& context, const vl::Image& image, vl::Size gap,
                                     const vl::Rect& rect, float scale) const {
  // A negative inset grows the rectangle: with a gap of 5, a width of 100 becomes 110.
  const vl::Rect grown = rect.insetBy(-gap.width, -gap.height);
  // One pixel in drawing units, 0.5 at scale 2. A scale of zero or less gives no inset instead of
  // a division by zero.
  const double inset = scale > 0 ? 1.0 / scale : 0.0;
  context.saveGraphicsState();
  drawGradientWithRect(context, grown.insetBy(inset, inset));
  // Destination-in only within the image's rectangle, as the platform's
  // image drawing bounds the operation to it.
  context.clip(vl::BezierPath::withRect(grown));
  // DEST_IN multiplies what the context already holds by the image's alpha, so the paint must come
  // first; a half-transparent image pixel keeps half of it. Anything drawn earlier inside this
  // rectangle is reduced in the same way.
  image.drawInRect(context.cairo(), grown, vl::Rect(), CAIRO_OPERATOR_DEST_IN, 1.0);
  context.restoreGraphicsState();
}

vl::Value VL3GradientUnit::serialize() const {
  vl::Value d = VL3Unit2D::serialize();
  vl::Dictionary& m = d.mutableDictionary();
  m[key_styleFillColor] = archivedStoredColor(color_);
  m[key_styleGradientType] = static_cast<unsigned>(type_);
  m[key_styleGradientControl] = vl::Value(gradient_.archivedData());
  m[key_styleGradientOffset] = vl::stringFromPoint(offset_);
  m[key_styleGradientAngle] = angle_;
  return d;
}

bool VL3GradientUnit::deserialize(const vl::Value& dictionary, double buildVersion) {
  // When the base refuses the dictionary, the fields of this class stay untouched.
  if (!VL3Unit2D::deserialize(dictionary, buildVersion)) return false;
  const bool old = _isOldVersion(dictionary);
  if (dictionary.contains(key_styleGradientType)) {
    type_ = static_cast<int32_t>(dictionary[key_styleGradientType].integerValue());
    // Before 3.0 the linear and radial types meant the mirrored stops, so 1 becomes 9 and 2
    // becomes 7; the oval kind keeps its number.
    if (buildVersion < documentVersion_3_0) {
      if (type_ == kLinear) type_ = kInverseLinear;
      else if (type_ == kRadial) type_ = kInverseRadial;
    }
  }
  if (old) {
    // The old form runs the other way and counts its angle from another direction: a stored 0
    // becomes 90. If the type was also turned into an inverse kind above, the stops are mirrored
    // again when drawn.
    gradient_ = VelloraGradientAdditions::inverseGradient(_gradientFromOldSerialization(dictionary));
    angle_ = dictionary[key_styleGradientAngle].doubleValue() + 90;
  } else {
    gradient_ = VelloraGradientAdditions::gradientWithArchivedData(dictionary[key_styleGradientControl]);
    angle_ = dictionary[key_styleGradientAngle].doubleValue();
  }
  // Both branches assign the fields without the setters, so the limits are applied here.
  gradient_ = limitedGradient(gradient_);
  angle_ = finiteNumber(angle_, "Gradient angle");
  // A missing centre or colour leaves the present value in place.
  if (dictionary.contains(key_styleGradientOffset))
    offset_ = tilePhase(vl::pointFromString(dictionary[key_styleGradientOffset].stringValue()), "Gradient centre");
  if (dictionary.contains(key_styleFillColor)) color_ = unarchivedStoredColor(dictionary[key_styleFillColor]);
  return true;
}

vl::Gradient VL3GradientUnit::limitedGradient(const vl::Gradient& gradient) {
  const size_t count = VLNumberRange::count(gradient.numberOfColorStops(), kMaxGradientStops, "gradient stops");
  // Within the limit the gradient is returned as it is. Otherwise the first stops are kept: of
  // 300, the last 44 go.
  if (count == gradient.numberOfColorStops()) return gradient;
  std::vector<vl::Gradient::Stop> stops(gradient.stops().begin(), gradient.stops().begin() + std::ptrdiff_t(count));
  return vl::Gradient(std::move(stops), gradient.colorSpace());
}

bool VL3GradientUnit::_isOldVersion(const vl::Value& dictionary) {
  // One of these keys is enough to mark the old form; serialize adds none of them.
  for (const char* key : {key_styleGradientColor1, key_styleGradientColor2, key_styleGradientColor12,
                          key_styleGradientIsColor12, key_styleGradientMidpoint})
    if (dictionary.contains(key)) return true;
  return false;
}

vl::Gradient VL3GradientUnit::_gradientFromOldSerialization(const vl::Value& dictionary) {
  const vl::Color c1 = unarchivedStoredColor(dictionary[key_styleGradientColor1]);
  const vl::Color c2 = unarchivedStoredColor(dictionary[key_styleGradientColor2]);
  const vl::Color c12 = unarchivedStoredColor(dictionary[key_styleGradientColor12]);
  const bool three = dictionary[key_styleGradientIsColor12].boolValue();
  const double m = dictionary[key_styleGradientMidpoint].doubleValue();
  // The midpoint is stored as a distance from the centre with its sign reversed: 0 gives 0.5 and
  // 0.2 gives 0.3. The clamp keeps the middle stop off both ends, so 0.5 gives 0.01 rather than 0.
  double x = 1 - (m + 0.5);
  x = std::max(std::min(x, 0.99), 0.01);
  // The clamp catches infinities, but NaN passes through min and max in this argument order and is
  // replaced here.
  if (!std::isfinite(x)) x = 0.5;
  if (three) {
    // The added locations lie halfway between neighbouring stops: with x = 0.3 they are 0.15 and
    // 0.65.
    vl::Gradient g(std::vector<vl::Gradient::Stop>{{c1, 0}, {c12, x}, {c2, 1}});
    g = GradientControlAdditions::gradientWithAddLocation(g, x / 2);
    return GradientControlAdditions::gradientWithAddLocation(g, (x + 1) / 2);
  }
  vl::Gradient g(std::vector<vl::Gradient::Stop>{{c1, 0}, {c2, 1}});
  // The location added at 0.5 falls between the two ends and so has index 1, which the next step
  // moves to x.
  g = GradientControlAdditions::gradientWithAddLocation(g, 0.5);
  return GradientControlAdditions::gradientWithMoveIndex(g, 1, x);
}
