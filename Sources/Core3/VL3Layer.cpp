#include "Core3/VL3Layer.h"

#include <algorithm>
#include <cmath>

#include "Core3/VL3TextDataSource.h"

VL_DEFINE_OBJECT(VL3Layer, vl::Object)

void VL3Layer::registerProperties(vl::ClassInfo& info) {
  info.property("tag", &VL3Layer::tag, &VL3Layer::setTag);
  info.property("angle", &VL3Layer::angle, &VL3Layer::setAngle);
  info.property("visible", &VL3Layer::isVisible, &VL3Layer::setVisible);
  info.property("opacity", &VL3Layer::opacity, &VL3Layer::setOpacity);
  info.property("locked", &VL3Layer::isLocked, &VL3Layer::setLocked);
  info.property("dataSource", &VL3Layer::dataSource, &VL3Layer::setDataSource);
  info.property("originPoint", &VL3Layer::originPoint, &VL3Layer::setOriginPoint);
  info.property("size", &VL3Layer::size, &VL3Layer::setSize);
  info.property("is3D", &VL3Layer::is3D, &VL3Layer::set3D);
  info.property("hueAngle", &VL3Layer::hueAngle, &VL3Layer::setHueAngle);
  info.property("colorSaturation", &VL3Layer::colorSaturation, &VL3Layer::setColorSaturation);
  info.property("colorBrightness", &VL3Layer::colorBrightness, &VL3Layer::setColorBrightness);
  info.property("colorize", &VL3Layer::colorize, &VL3Layer::setColorize);
  info.property("isColorized", &VL3Layer::isColorized);
  info.property("title", &VL3Layer::title, &VL3Layer::setTitle);
  info.property("identifier", &VL3Layer::identifier);
}

VL3Layer::~VL3Layer() = default;

void VL3Layer::init2D() {
  is3D_ = false;
  didChangeValueForKey("is3D");
}

void VL3Layer::init3D() {
  is3D_ = true;
  didChangeValueForKey("is3D");
}

void VL3Layer::set3D(bool is3D) {
  if (is3D)
    init3D();
  else
    init2D();
}

namespace {

// A rectangle of the same area and centre as r with width / height = k.
vl::Rect rectWithEqualAreasTo(const vl::Rect& r, double k) {
  const double area = r.width() * r.height();
  const double w = std::sqrt(area * k);
  const double h = std::sqrt(area / k);
  return vl::Rect(r.midX() - w / 2, r.midY() - h / 2, w, h);
}

bool keepsStoredValue(double v) { return std::trunc(v) > 99998; }

}  // namespace

std::shared_ptr<VL3Layer> VL3Layer::defaultLayer3D(bool is3D, vl::Size docSize) {
  auto layer = std::make_shared<VL3Layer>();
  if (is3D)
    layer->init3D();
  else
    layer->init2D();
  layer->setTag(VL3LayerTagUserLayer);
  auto source = std::make_shared<VL3TextDataSource>("Text", VL3TextDataSource::defaultFontName(), is3D ? 30 : 22);
  layer->setDataSource(source);
  const vl::Size bounds = source->outlineBoundsSize();
  // Text without outlines (no font) gets a square rather than a degenerate rectangle.
  const double proportion = bounds.width > 0 && bounds.height > 0 ? bounds.width / bounds.height : 1.0;
  vl::Rect rect = rectWithEqualAreasTo(vl::Rect(0, 0, docSize.width / 2, docSize.height / 2), proportion);
  rect.origin = {(docSize.width - rect.width()) / 2, (docSize.height - rect.height()) / 2};
  layer->setBoundsWithoutBinding(rect);
  return layer;
}

void VL3Layer::setDataSource(std::shared_ptr<VL3DataSource> source) {
  if (source == dataSource_) return;
  dataSource_ = std::move(source);
  didChangeValueForKey("dataSource");
}

void VL3Layer::setOriginPoint(vl::Point origin) {
  if (keepsStoredValue(origin.x)) origin.x = originPoint_.x;
  if (keepsStoredValue(origin.y)) origin.y = originPoint_.y;
  originPoint_ = origin;
  didChangeValueForKey("originPoint");
}

void VL3Layer::setSize(vl::Size size) {
  if (keepsStoredValue(size.width)) size.width = size_.width;
  if (keepsStoredValue(size.height)) size.height = size_.height;
  size_ = size;
  didChangeValueForKey("size");
}

void VL3Layer::setBoundsWithoutBinding(const vl::Rect& rect) {
  originPoint_ = rect.origin;
  didChangeValueForKey("originPoint");
  setSize({std::max(rect.width(), 0.1), std::max(rect.height(), 0.1)});
}

void VL3Layer::setAngle(double angle) {
  angle_ = std::fmod(angle, 360.0);
  didChangeValueForKey("angle");
}

void VL3Layer::setTag(int64_t tag) {
  tag_ = tag;
  didChangeValueForKey("tag");
}

void VL3Layer::setTitle(const std::string& title) {
  title_ = title;
  didChangeValueForKey("title");
  didChangeValueForKey("identifier");
}

void VL3Layer::setVisible(bool visible) {
  visible_ = visible;
  didChangeValueForKey("visible");
}

void VL3Layer::setLocked(bool locked) {
  locked_ = locked;
  didChangeValueForKey("locked");
}

void VL3Layer::setOpacity(double opacity) {
  opacity_ = opacity;
  didChangeValueForKey("opacity");
}

void VL3Layer::setHueAngle(double hue) {
  hueAngle_ = hue;
  didChangeValueForKey("hueAngle");
}

void VL3Layer::setColorSaturation(double saturation) {
  colorSaturation_ = saturation;
  didChangeValueForKey("colorSaturation");
}

void VL3Layer::setColorBrightness(double brightness) {
  colorBrightness_ = brightness;
  didChangeValueForKey("colorBrightness");
}

void VL3Layer::setColorize(bool colorize) {
  colorize_ = colorize;
  didChangeValueForKey("colorize");
}

void VL3Layer::setValueForKeyPath(const vl::Value& value, std::string_view keyPath) {
  if (locked_) return;
  vl::Object::setValueForKeyPath(value, keyPath);
}
