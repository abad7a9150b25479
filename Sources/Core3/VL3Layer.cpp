/*
 * Models one layer of a document: its placement, content and style, with a 2D and a 3D form it can
 * switch between. Content runs from the data source to the provider of the mode, and the style
 * unit is bound to that provider; the layer holds all of them and hands itself and the source on
 * as back references. In 3D the size is not free: it is the projected object times a scale, and a
 * pending fit keeps the stored rectangle until the object can be projected. Reading a stored layer
 * therefore sets the mode first, then style, source and provider, and fits last.
 */
#include "Core3/VL3Layer.h"

#include <QFontDatabase>
#include <QGuiApplication>

#include <algorithm>
#include <cmath>
#include <mutex>

#include "ArchiveKeys.h"
#include "Core3/VL3DataProvider2D.h"
#include "Core3/VL3DataProvider3D.h"
#include "Core3/VL3TransformUnit3D.h"
#include "Core3/VL3ImageDataSource.h"
#include "Core3/VL3MaskUnit.h"
#include "Core3/VL3ShapeDataSource.h"
#include "Core3/VL3StyleUnit2D.h"
#include "Core3/VL3StyleUnit3D.h"
#include "Core3/VL3MaterialUnit3D.h"
#include "Core3/VL3TextDataSource.h"
#include "Core3/VL3TextureUnit.h"
#include "Core3/VL3TransformUnit2D.h"
#include "VLDot.h"
#include "Geometry/VLBezierPathArray.h"
#include "Geometry/VLGeometryLimits.h"
#include "Geometry/VLToolBox.h"
#include "Ogre/Core/QJOgreLock.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Text/TextLayout.h"
#include "VLEnvironment.h"
#include "VLNumberRange.h"
#include "VelloraColorAdditions.h"

VL_DEFINE_OBJECT(VL3Layer, vl::Object)

void VL3Layer::registerProperties(vl::ClassInfo& info) {
  info.property(Keys::tag, &VL3Layer::tag, &VL3Layer::setTag);
  info.property(Keys::angle, &VL3Layer::angle, &VL3Layer::setAngle);
  info.property(Keys::flipX, &VL3Layer::isFlipX, &VL3Layer::setFlipX);
  info.property(Keys::flipY, &VL3Layer::isFlipY, &VL3Layer::setFlipY);
  info.property(Keys::visible, &VL3Layer::isVisible, &VL3Layer::setVisible);
  info.property(Keys::opacity, &VL3Layer::opacity, &VL3Layer::setOpacity);
  info.property(Keys::compositeOperation, &VL3Layer::compositeOperation, &VL3Layer::setCompositeOperation);
  info.property(Keys::locked, &VL3Layer::isLocked, &VL3Layer::setLocked);
  info.property(Keys::dataSource, &VL3Layer::dataSource, &VL3Layer::setDataSource);
  info.property(Keys::originPoint, &VL3Layer::originPoint, &VL3Layer::setOriginPoint);
  info.property(Keys::size, &VL3Layer::size, &VL3Layer::setSize);
  info.property(Keys::width, &VL3Layer::width);
  info.property(Keys::height, &VL3Layer::height);
  info.property(Keys::dataProvider2D, &VL3Layer::dataProvider2D);
  info.property(Keys::dataProvider, &VL3Layer::dataProvider);
  info.property(Keys::dataProvider3D, &VL3Layer::dataProvider3D);  // 3D inspector: geometry key paths
  info.property(Keys::styleUnit2D, &VL3Layer::styleUnit2D, &VL3Layer::setStyleUnit2D);
  info.property(Keys::styleUnit, &VL3Layer::styleUnit);
  info.property(Keys::isGlowAvailable, &VL3Layer::isGlowAvailable);
  info.property(Keys::transformUnit2D, &VL3Layer::transformUnit2D, &VL3Layer::setTransformUnit2D);
  info.property(Keys::transformUnit, &VL3Layer::transformUnit);
  info.property(Keys::is3D, &VL3Layer::is3D, &VL3Layer::set3D);
  info.property(Keys::size3DScale, &VL3Layer::size3DScale, &VL3Layer::setSize3DScale);
  info.property(Keys::cameraDistance, &VL3Layer::cameraDistance, &VL3Layer::setCameraDistance);
  info.property(Keys::effectsScaleFactor, &VL3Layer::effectsScaleFactor);
  info.property(Keys::hueAngle, &VL3Layer::hueAngle, &VL3Layer::setHueAngle);
  info.property(Keys::colorSaturation, &VL3Layer::colorSaturation, &VL3Layer::setColorSaturation);
  info.property(Keys::colorBrightness, &VL3Layer::colorBrightness, &VL3Layer::setColorBrightness);
  info.property(Keys::colorize, &VL3Layer::colorize, &VL3Layer::setColorize);
  info.property(Keys::isColorized, &VL3Layer::isColorized);
  info.property(Keys::drawingMode, &VL3Layer::drawingMode, &VL3Layer::setDrawingMode);
  info.property(Keys::title, &VL3Layer::title, &VL3Layer::setTitle);
  info.property(Keys::identifier, &VL3Layer::identifier);
  info.property(Keys::cacheValid, &VL3Layer::cacheValid, &VL3Layer::setCacheValid);
  info.property(Keys::styleUnit3D, &VL3Layer::styleUnit3D, &VL3Layer::setStyleUnit3D);
}

VL3Layer::~VL3Layer() {
  // The observers capture this layer, so they are dropped before anything else. The style units
  // are shared and may outlive the layer, which is why their back references are cleared too.
  sourceObservation_.reset();
  styleObservation_.reset();
  if (styleUnit2D_) styleUnit2D_->assignLayer(nullptr);
  style3DObservation_.reset();
  if (styleUnit3D_) styleUnit3D_->assignLayer(nullptr);
  // A provider that outlives the layer must not reach its source; observers are not told while the layer goes.
  if (dataProvider2D_) dataProvider2D_->forgetDataSource();
  if (dataProvider3D_) dataProvider3D_->forgetDataSource();
}

// --- modes ---------------------------------------------------------------------

void VL3Layer::create2DMembers() {
  rectTransformDots_.clear();
  // The four corners come first, then the middles of the edges. The dots have no useful position
  // until updateRectTransformDots places them.
  for (int64_t o : {5, 9, 6, 10, 20, 24, 33, 34}) rectTransformDots_.push_back(VLDot::dot(o));
  if (!dataProvider2D_) dataProvider2D_ = std::make_shared<VL3DataProvider2D>();
  // Entering 2D resets the warp; a layer being read gets its stored warp back afterwards.
  auto unit = std::make_shared<VL3TransformUnit2D>();
  // The lock yields null when no shared pointer owns the layer, for example during construction,
  // and the unit then simply gets no layer.
  if (auto self = std::static_pointer_cast<VL3Layer>(weak_from_this().lock())) unit->setLayer(self);
  dataProvider2D_->setTransformUnit(unit);
  dataProvider2D_->assignDataSource(dataSource_.get());
  if (!styleUnit2D_) {
    styleUnit2D_ = std::make_shared<VL3StyleUnit2D>();
    observeStyleCache();
  }
  styleUnit2D_->assignLayer(this);
  styleUnit2D_->assignDataProvider(dataProvider2D_);
}

void VL3Layer::observeStyleCache() {
  // The callback holds a bare pointer to the layer, so the observation must not outlive it.
  // Assigning the member also ends the observation of the previous style. A cache that becomes
  // valid needs no action.
  styleObservation_ = styleUnit2D_->observe(VL3StyleUnit2D::Keys::cacheValid, [this](const vl::Value& valid) {
    if (!valid.boolValue()) invalidateTouchBarPreviewImage();
  });
}

void VL3Layer::setStyleUnit2D(std::shared_ptr<VL3StyleUnit2D> style) {
  if (!style) {
    VLLog("A layer's 2D style cannot be removed");
    return;
  }
  if (style == styleUnit2D_) return;
  // The old style may still be held elsewhere, so it is detached before it is replaced.
  if (styleUnit2D_) styleUnit2D_->assignLayer(nullptr);
  styleUnit2D_ = std::move(style);
  observeStyleCache();
  styleUnit2D_->assignLayer(this);
  if (dataProvider2D_) styleUnit2D_->assignDataProvider(dataProvider2D_);
  didChangeValueForKey(Keys::styleUnit2D);
  // In 3D the 2D style is not the one shown, so replacing it leaves the current cache alone.
  if (!is3D_) setCacheInvalidate();
}

void VL3Layer::create3DMembers() {
  rectTransformDots_.clear();
  // A 3D object keeps its proportions when resized, so it gets the corner handles and none on the
  // edges.
  for (int64_t o : {5, 9, 6, 10}) rectTransformDots_.push_back(VLDot::dot(o));
  if (!dataProvider3D_) dataProvider3D_ = std::make_shared<VL3DataProvider3D>();
  // The source goes to the provider before the style is bound to that provider.
  assignDataSource3D();
  if (!styleUnit3D_) styleUnit3D_ = std::make_shared<VL3StyleUnit3D>();
  assignStyleUnit3D();
}

void VL3Layer::assignStyleUnit3D() {
  // Replaces the earlier observation, so repeated calls for the same style, as on each init3D, do
  // not stack up callbacks.
  style3DObservation_ = styleUnit3D_->observe(VL3StyleUnit3D::Keys::cacheValid, [this](const vl::Value& valid) {
    if (!valid.boolValue()) invalidateTouchBarPreviewImage();
  });
  // Unlike the 2D style, this one receives a shared pointer, which is null while no shared pointer
  // owns the layer.
  styleUnit3D_->assignLayer(std::static_pointer_cast<VL3Layer>(weak_from_this().lock()));
  styleUnit3D_->assignDataProvider(dataProvider3D_);
}

void VL3Layer::setStyleUnit3D(std::shared_ptr<VL3StyleUnit3D> style) {
  if (!style) {
    VLLog("A layer's 3D style cannot be removed");
    return;
  }
  if (style == styleUnit3D_) return;
  if (styleUnit3D_) styleUnit3D_->assignLayer(nullptr);
  styleUnit3D_ = std::move(style);
  assignStyleUnit3D();
  didChangeValueForKey(Keys::styleUnit3D);
  if (is3D_) setCacheInvalidate();
}

// A 3D provider never takes an image source; the layer keeps the source the
// provider uses alive, also after an image has replaced it as the content.
void VL3Layer::assignDataSource3D() {
  // Returning here for an image leaves both dataSource3D_ and the provider on the previous
  // outline, so the pair stays in step. A null source is not stopped and clears both.
  if (!dataProvider3D_ || (dataSource_ && dataSource_->isImageSource())) return;
  dataSource3D_ = dataSource_;
  dataProvider3D_->assignDataSource(dataSource3D_.get());
}

std::shared_ptr<VL3TransformUnit3D> VL3Layer::transformUnit3D() const {
  return dataProvider3D_ ? dataProvider3D_->transformUnit() : nullptr;
}

void VL3Layer::init2D() {
  create2DMembers();
  is3D_ = false;
  // In 2D the stored size is the real size, so a fit still waiting from 3D is dropped.
  fitsStoredRect_ = false;
  didChangeValueForKey(Keys::is3D);
}

void VL3Layer::init3D() {
  // Has to be read before is3D_ changes. A layer already in 3D gets its members renewed without
  // being fitted again.
  const bool entering = !is3D_;
  create3DMembers();
  is3D_ = true;
  // A layer new to 3D fits its object into its rectangle.
  if (entering) fitsStoredRect_ = true;
  didChangeValueForKey(Keys::is3D);
}

void VL3Layer::set3D(bool is3D) {
  // Leaving 3D keeps the projected size on the page.
  if (is3D_ && !is3D) size_ = size();
  // init3D compares against is3D_ as well, but that is already set by the time it runs, so the
  // change of mode has to be remembered here. When deserialize passes the current value, neither
  // the size nor the fit flag is touched.
  const bool entering = is3D && !is3D_;
  is3D_ = is3D;
  if (is3D)
    init3D();
  else
    init2D();
  if (entering) fitsStoredRect_ = true;
}

void VL3Layer::convert2D3D() {
  // Taken before anything changes and applied again at the end, so the layer covers about the same
  // area in its new form.
  const vl::Size s = size();
  if (is3D_) {
    set3D(false);
    // The source is the same, so setDataSource skips its replacement block and just hands the
    // source to the providers again.
    setDataSource(dataSource_);
  } else {
    std::shared_ptr<VL3DataSource> converted;
    // Text stays text, with its attributes, so it can still be edited in 3D. Other content is
    // turned into an outline at the current size.
    if (auto text = std::dynamic_pointer_cast<VL3TextDataSource>(dataSource_)) {
      converted = VL3TextDataSource::initWithText(text->text());
    } else {
      std::shared_ptr<vl::BezierPath> path = dataProvider2D_ ? dataProvider2D_->bezierPathForSize(s) : nullptr;
      // Without an outline there is nothing to build an object from, so the layer stays 2D.
      if (!path) {
        setSize(s);
        return;
      }
      converted = VL3DataSource::initWithBezierPathArray(VLBezierPathArray::bezierPathArrayWithPath(*path));
    }
    // The mode changes before the content, so the 3D provider exists when setDataSource delivers
    // the converted source.
    set3D(!is3D_);
    setDataSource(converted);
    // A layer new to 3D gets the plain material.
    if (styleUnit3D_ && !styleUnit3D_->materialUnit()->materialTemplate())
      styleUnit3D_->materialUnit()->setMaterialTemplate(std::string(kDefaultMaterialTemplate));
  }
  setSize(s);
}

// Null in 3D although the 2D provider is kept, so callers can use the result as a test for 2D
// content. styleUnit and transformUnit follow the same rule.
std::shared_ptr<VL3DataProvider2D> VL3Layer::dataProvider() const { return is3D_ ? nullptr : dataProvider2D_; }

std::shared_ptr<VL3StyleUnit2D> VL3Layer::styleUnit() const { return is3D_ ? nullptr : styleUnit2D_; }

bool VL3Layer::isGlowAvailable() const {
  if (is3D_) return styleUnit3D_ && styleUnit3D_->isGlow();
  const std::shared_ptr<VL3StyleUnit2D> style = styleUnit();
  return style && style->isGlow();
}

std::shared_ptr<VL3TransformUnit2D> VL3Layer::transformUnit2D() const {
  // Looks at the provider and not at the mode, so it can return a unit while the layer is 3D.
  return dataProvider2D_ ? dataProvider2D_->transformUnit() : nullptr;
}

void VL3Layer::setTransformUnit2D(std::shared_ptr<VL3TransformUnit2D> unit) {
  // The transform unit lives in the provider; without one the call has no effect and notifies
  // nobody.
  if (!dataProvider2D_) return;
  dataProvider2D_->setTransformUnit(std::move(unit));
  didChangeValueForKey(Keys::transformUnit2D);
}

std::shared_ptr<VL3TransformUnit2D> VL3Layer::transformUnit() const { return is3D_ ? nullptr : transformUnit2D(); }

// --- default text --------------------------------------------------------------

namespace {

// Guards the path string below, which may be set on one thread and read on another.
std::mutex defaultFontMutex;
std::string& defaultFontFileStorage() {
  static std::string path;
  return path;
}

// False in a console program or before the application object exists; Qt's font database needs a
// QGuiApplication.
bool hasGui() { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr; }

// A coordinate of 99999 or more means "leave this one as it is". The fraction is cut first, so
// 99998.9 is still an ordinary value. NaN compares false and goes on to the limit checks.
bool keepsStoredValue(double v) { return std::trunc(v) > 99998; }

}  // namespace

void VL3Layer::setDefaultTextFontFile(const std::string& path) {
  std::lock_guard<std::mutex> lock(defaultFontMutex);
  defaultFontFileStorage() = path;
}

vl::TextAttributes VL3Layer::defaultStringAttributesWithFontSize(double size) {
  // The font is chosen in this order: the configured file, Helvetica-Bold, MarkerFelt-Thin, the
  // system font, and the built-in descriptor when there is no GUI.
  vl::FontDescriptor font;
  font.size = size;
  std::string file;
  {
    // The path is copied under the lock so that the font is registered without holding it.
    std::lock_guard<std::mutex> lock(defaultFontMutex);
    file = defaultFontFileStorage();
  }
  // A font counts as present when the system resolves the descriptor to that very font.
  auto present = [](vl::FontDescriptor candidate) {
    // The GUI test comes first and ends the expression, so without a GUI both named fonts count as
    // absent and no lookup is made.
    return hasGui() && VL3TextDataSource::installedPostScriptName(candidate) == candidate.postScriptName;
  };
  vl::FontDescriptor helvetica, markerFelt;
  helvetica.postScriptName = "Helvetica-Bold";
  helvetica.size = size;
  markerFelt.postScriptName = "MarkerFelt-Thin";
  markerFelt.family = "Marker Felt";
  markerFelt.size = size;
  if (!file.empty()) {
    font.file = file;
    font.family = vl::registerFontFile(file);
  } else if (present(helvetica)) {
    font = helvetica;
  } else if (present(markerFelt)) {
    font = markerFelt;
  } else if (hasGui()) {
    font.family = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family().toStdString();
  } else {
    font = vl::defaultFontDescriptor();
    // The built-in descriptor brings its own size, which is replaced by the one asked for.
    font.size = size;
  }
  // The branches that set a file or family leave this name empty; it is filled in from the font
  // that the descriptor resolves to.
  if (font.postScriptName.empty()) font.postScriptName = VL3TextDataSource::installedPostScriptName(font);
  vl::TextAttributes attributes;
  attributes.font = font;
  vl::ParagraphStyle paragraph;
  paragraph.alignment = vl::TextAlignment::Left;
  attributes.paragraphStyle = paragraph;
  const vl::Color color = VelloraColorAdditions::sharpTextColor();
  attributes.color = vl::RGBAColor{color.red(), color.green(), color.blue(), color.alpha()};
  return attributes;
}

vl::AttributedString VL3Layer::defaultAttributedString(const std::string& string, double fontSize) {
  return vl::AttributedString(string, defaultStringAttributesWithFontSize(fontSize));
}

std::shared_ptr<VL3Layer> VL3Layer::defaultLayer3D(bool is3D, vl::Size docSize) {
  // The shared pointer has to exist before init2D or init3D runs, because those pass the layer on
  // through weak_from_this.
  auto layer = std::make_shared<VL3Layer>();
  if (is3D)
    layer->init3D();
  else
    layer->init2D();
  layer->setTag(VL3LayerTagUserLayer);
  auto source = VL3TextDataSource::initWithText(defaultAttributedString("Text", is3D ? 30 : 22));
  layer->setDataSource(source);
  const vl::Size bounds = source->outlineBoundsSize();
  // Text without outlines (no usable font) gets a square rather than a degenerate rectangle.
  const double proportion = bounds.width > 0 && bounds.height > 0 ? bounds.width / bounds.height : 1.0;
  vl::Rect rect = VLToolBox::rectWithEqualAreasTo(vl::Rect(0, 0, docSize.width / 2, docSize.height / 2), proportion);
  // Centres the rectangle: one of 500 by 240 in a document of 800 by 600 starts at (150, 180).
  rect.origin = {(docSize.width - rect.width()) / 2, (docSize.height - rect.height()) / 2};
  layer->setBoundsWithoutBinding(rect);
  return layer;
}

std::shared_ptr<VL3Layer> VL3Layer::defaultLayer3DByDocSize(vl::Size docSize) {
  auto layer = std::make_shared<VL3Layer>();
  layer->init3D();
  auto source = VL3TextDataSource::initWithText(defaultAttributedString("Text", 30));
  layer->setDataSource(source);
  const vl::Size bounds = source->outlineBoundsSize();
  const double w = 0.9 * docSize.width;
  // The text spans 90 percent of the document's width and keeps its proportions. In a document
  // 1000 wide, an outline of 60 by 20 becomes 900 by 300. An outline without width gives a square.
  const double h = bounds.width > 0 ? bounds.height * w / bounds.width : w;
  // The rectangle starts at the origin and is not centred, unlike in defaultLayer3D.
  layer->setBoundsWithoutBinding(vl::Rect(0, 0, w, h));
  return layer;
}

// --- content -------------------------------------------------------------------

void VL3Layer::setDataSource(std::shared_ptr<VL3DataSource> source) {
  if (source != dataSource_) {
    // Measured before the swap, since effectsMeasure depends on the kind of source.
    // keepEffectsScaleFactor then moves the reference so that effects keep their drawn size with
    // the new content.
    const double factor = effectsScaleFactor();
    // Ends the old observation first, so the outgoing source can no longer invalidate this layer.
    sourceObservation_.reset();
    dataSource_ = std::move(source);
    keepEffectsScaleFactor(factor);
    if (dataSource_)
      sourceObservation_ = dataSource_->observe(VL3DataSource::Keys::cacheValid,
                                                [this](const vl::Value& valid) { sourceCacheChanged(valid); });
    invalidatePreviewImage();
    didChangeValueForKey(Keys::dataSource);
  }
  // Runs for an unchanged source as well, because a provider may have been created since the
  // source was set.
  if (dataProvider2D_) dataProvider2D_->assignDataSource(dataSource_.get());
  if (!dataProvider3D_) return;
  // The object keeps its width on the page: the new outline's scale
  // takes up the change, the size is set again for the rest.
  const vl::Size before = size();
  // Without an earlier 3D source there is no width on the page to preserve, so the provider just
  // takes the new one.
  const bool hadSource = dataSource3D_ != nullptr;
  assignDataSource3D();
  if (!hadSource) return;
  const vl::Size after = size();
  // If the layer was 200 wide and the new outline makes it 400, the ratio is 2 and the source
  // scale is halved, which brings the width back to 200. A zero or missing width gives a ratio
  // that is not finite or not positive and is skipped. In 2D both sizes are the stored one, so the
  // ratio is normally 1.
  const float ratio = static_cast<float>(after.width) / static_cast<float>(before.width);
  if (std::isfinite(ratio) && ratio > 0) dataProvider3D_->setSourceScale(dataProvider3D_->sourceScale() / ratio);
  // The width is already right; this settles the difference left by the new outline's proportions.
  setSize(before);
}

void VL3Layer::sourceCacheChanged(const vl::Value& valid) {
  if (valid.boolValue()) return;
  invalidatePreviewImage();
  // The provider is invalidated before setCacheInvalidate reaches the style that reads from it.
  if (std::shared_ptr<VL3DataProvider2D> provider = dataProvider()) provider->setCacheInvalidate();
  if (is3D_ && dataProvider3D_) dataProvider3D_->setCacheInvalidate();
  setCacheInvalidate();
}

bool VL3Layer::cacheValid() const {
  // The style of the current mode decides. The layer's own flag counts only while that style is
  // missing.
  if (const std::shared_ptr<VL3StyleUnit2D> style = styleUnit()) return style->isCacheValid();
  if (is3D_ && styleUnit3D_) return styleUnit3D_->isCacheValid();
  return cacheValid_;
}

void VL3Layer::setCacheValid(bool valid) {
  // Touches the layer's own flag alone; the getter still asks the active style first.
  cacheValid_ = valid;
  didChangeValueForKey(Keys::cacheValid);
}

void VL3Layer::setCacheInvalidate() {
  // The style is invalidated before the layer notifies, so an observer that reads cacheValid at
  // that moment sees the new state.
  if (const std::shared_ptr<VL3StyleUnit2D> style = styleUnit()) style->setCacheInvalidate();
  if (is3D_ && styleUnit3D_) styleUnit3D_->setCacheInvalidate();
  setCacheValid(false);
}

// --- placement -----------------------------------------------------------------

void VL3Layer::setOriginPoint(vl::Point origin) {
  // Each axis is checked on its own: (99999, 20) moves the layer vertically and keeps its x.
  if (keepsStoredValue(origin.x)) origin.x = originPoint_.x;
  if (keepsStoredValue(origin.y)) origin.y = originPoint_.y;
  originPoint_ = VLGeometryLimits::point(origin, originPoint_, key_layerOrigin);
  didChangeValueForKey(Keys::originPoint);
}

// Gives the object's extent on the page before size3DScale_ is applied, or nothing in 2D, without
// a 3D style, or while the bounds are unusable. Callers then fall back on the stored rectangle.
std::optional<vl::Size> VL3Layer::projectedObjectSize() const {
  if (!is3D_ || !styleUnit3D_) return std::nullopt;
  // Held for the whole scene query and released on every return.
  QJOgreLocker lock;
  const Ogre::AxisAlignedBox box = styleUnit3D_->objectBounds2D();
  if (!box.isFinite()) return std::nullopt;
  const Ogre::Vector3 extent = box.getSize();
  // Written as a negation so that NaN is turned away along with zero and negative extents.
  if (!(extent.x > 0) || !(extent.y > 0)) return std::nullopt;
  return vl::Size{extent.x, extent.y};
}

// Completes a postponed fit once both a projection and a rectangle exist; until then the flag
// stays set and a later call tries again. The const getters call it, so merely reading the size
// can change origin, scale and size. Read size() before originPoint_ when both must match.
void VL3Layer::fitObjectIntoStoredRect() const {
  if (!fitsStoredRect_) return;
  const std::optional<vl::Size> object = projectedObjectSize();
  if (!object) return;
  // Without a rectangle yet it waits for one.
  if (!(size_.width > 0) || !(size_.height > 0)) return;
  auto& self = const_cast<VL3Layer&>(*this);
  self.fitsStoredRect_ = false;
  // A rectangle stored at the layer's own scale is kept as it is.
  const vl::Size atScale{object->width * size3DScale_, object->height * size3DScale_};
  // The tolerance is relative, with a floor of 0.0001: for a length of 500 it is 0.05.
  const auto near = [](double a, double b) { return std::abs(a - b) <= 1e-4 * std::max(1.0, std::abs(b)); };
  if (size3DScale_ > 0 && near(atScale.width, size_.width) && near(atScale.height, size_.height)) {
    // Takes the exact product instead of the rounded stored text, and leaves origin and scale
    // alone.
    self.size_ = atScale;
    return;
  }
  // The smaller ratio makes the whole object fit. An object of 50 by 50 in a rectangle of 200 by
  // 100 gets min(4, 2) = 2 and becomes 100 by 100, with its origin moved 50 to the right to stay
  // centred.
  const double scale = std::min(size_.width / object->width, size_.height / object->height);
  const vl::Size fitted{object->width * scale, object->height * scale};
  self.originPoint_ = {originPoint_.x + (size_.width - fitted.width) / 2,
                       originPoint_.y + (size_.height - fitted.height) / 2};
  self.size3DScale_ = scale;
  self.size_ = fitted;
}

vl::Size VL3Layer::size() const {
  if (!is3D_) return size_;
  fitObjectIntoStoredRect();
  // Still waiting after the attempt, so the rectangle the object is to be fitted into is the best
  // answer.
  if (fitsStoredRect_) return size_;
  const std::optional<vl::Size> object = projectedObjectSize();
  if (!object) return size_;
  return {object->width * size3DScale_, object->height * size3DScale_};
}

double VL3Layer::size3DScale() const {
  fitObjectIntoStoredRect();
  return size3DScale_;
}

void VL3Layer::setSize3DScale(double scale) {
  // Unusable scales are dropped without a notification: NaN, infinity, zero, negative values and
  // those above the coordinate limit.
  if (!std::isfinite(scale) || !(scale > 0) || scale > VLGeometryLimits::kMaxCoordinate) return;
  // A waiting fit is finished first; otherwise it could overwrite the new scale at the next read.
  fitObjectIntoStoredRect();
  if (scale == size3DScale_) return;
  size3DScale_ = scale;
  // Keeps the stored size in step with the scale, as effectsMeasure reads size_ directly.
  if (const std::optional<vl::Size> object = is3D_ ? projectedObjectSize() : std::nullopt)
    size_ = {object->width * scale, object->height * scale};
  didChangeValueForKey(Keys::size3DScale);
  didChangeValueForKey(Keys::size);
}

void VL3Layer::setSize(vl::Size size) {
  // As for the origin, a side of 99999 or more keeps its current length.
  if (keepsStoredValue(size.width)) size.width = size_.width;
  if (keepsStoredValue(size.height)) size.height = size_.height;
  size = VLGeometryLimits::size(size, size_, key_layerSize);
  // Comes before the 3D branch, so the first size given to a layer with content becomes the
  // reference for its effects in either mode.
  setHeightMeter(size.height, size.width);
  if (is3D_ && !fitsStoredRect_ && size3DScale_ > 0) {
    if (const std::optional<vl::Size> object = projectedObjectSize()) {
      // The object keeps its proportions; its diagonal follows the one asked for.
      const double diagonal = std::hypot(object->width, object->height);
      // An object of 30 by 40 has a diagonal of 50. Asked for 300 by 300, whose diagonal is about
      // 424.3, it gets a scale of about 8.49 and becomes roughly 254.6 by 339.4. The result may
      // thus differ from the size asked for.
      size3DScale_ = diagonal > 0 ? std::hypot(size.width, size.height) / diagonal : 1;
      size_ = {object->width * size3DScale_, object->height * size3DScale_};
      didChangeValueForKey(Keys::size3DScale);
      didChangeValueForKey(Keys::size);
      return;
    }
  }
  size_ = size;
  // Fitted by the object as soon as it projects.
  if (is3D_ && size3DScale_ > 0) fitsStoredRect_ = true;
  didChangeValueForKey(Keys::size);
}

float VL3Layer::cameraDistance() const {
  if (!styleUnit3D_) return 0;
  QJOgreLocker lock;
  return styleUnit3D_->cameraDistance();
}

void VL3Layer::setCameraDistance(float distance) {
  if (!styleUnit3D_) return;
  // Moving the camera changes the projection and with it the size, so the size is kept and set
  // again afterwards.
  const vl::Size kept = size();
  {
    QJOgreLocker lock;
    // The lock ends with this block, before setSize, which takes it again for its own query.
    // Distances below 0.5 are raised to 0.5.
    styleUnit3D_->setCameraDistance(std::max(distance, 0.5f));
  }
  setSize(kept);
}

void VL3Layer::setBoundsWithoutBinding(const vl::Rect& rect) {
  // The origin bypasses setOriginPoint, so the rule for values of 99999 and more does not apply to
  // it here; it still applies to the size.
  originPoint_ = VLGeometryLimits::point(rect.origin, originPoint_, key_layerOrigin);
  didChangeValueForKey(Keys::originPoint);
  // Sides are at least 0.1, which keeps the rectangle from being empty, as a fit needs a positive
  // width and height.
  setSize({std::max(rect.width(), 0.1), std::max(rect.height(), 0.1)});
}

void VL3Layer::setAngle(double angle) {
  // The sign is kept: 450 becomes 90 and -450 becomes -90. The current angle is passed as the
  // fallback.
  angle_ = std::fmod(VLGeometryLimits::finite(angle, angle_, key_layerAngle), 360.0);
  didChangeValueForKey(Keys::angle);
}

vl::Size VL3Layer::rotatedSize() const {
  const double a = angle_ * M_PI / 180;
  const vl::Size s = size();
  // From 0 to 90 degrees this is the box around the turned rectangle: 100 by 50 at 90 degrees
  // gives 50 by 100.
  return {s.width * std::cos(a) + s.height * std::sin(a), s.width * std::sin(a) + s.height * std::cos(a)};
}

void VL3Layer::setHeightMeter(double height, double width) {
  // The reference is taken once, when a layer with content first gets a size. Later calls leave it
  // alone, and just keepEffectsScaleFactor moves it.
  if (!dataSource_ || dHeightMeter_ > 0) return;
  // Text is measured by its height, other content by its diagonal, so a shape of 30 by 40 stores
  // 50.
  dHeightMeter_ = dataSource_->isTextSource() ? height : std::hypot(width, height);
}

double VL3Layer::effectsMeasure() const {
  // Reads size_ rather than size(), so asking for the effect scale triggers neither a projection
  // nor a pending fit.
  if (dataSource_ && dataSource_->isTextSource()) return dataSource_->oneStringHeightAspect() * size_.height;
  return std::hypot(size_.width, size_.height);
}

double VL3Layer::effectsScaleFactor() const {
  // Without a reference effects are drawn unscaled. With a reference of 50, a shape enlarged to a
  // diagonal of 100 has a factor of 2.
  if (!(dHeightMeter_ > 0)) return 1;
  return effectsMeasure() / dHeightMeter_;
}

void VL3Layer::keepEffectsScaleFactor(double factor) {
  if (!(dHeightMeter_ > 0) || !dataSource_ || !(factor > 0) || !std::isfinite(factor)) return;
  // Solves the factor's formula for the reference: a measure of 120 and a wanted factor of 1.5
  // give 80. Results that are not positive and finite are discarded and the old reference stays.
  const double meter = effectsMeasure() / factor;
  if (meter > 0 && std::isfinite(meter)) dHeightMeter_ = meter;
}

// --- attributes ----------------------------------------------------------------

void VL3Layer::setTag(int64_t tag) {
  tag_ = tag;
  didChangeValueForKey(Keys::tag);
}

void VL3Layer::setTitle(const std::string& title) {
  title_ = title;
  didChangeValueForKey(Keys::title);
  // Observers of the identifier are told as well when the title changes, since that key is
  // registered without a setter.
  didChangeValueForKey(Keys::identifier);
}

void VL3Layer::setVisible(bool visible) {
  visible_ = visible;
  didChangeValueForKey(Keys::visible);
}

void VL3Layer::setLocked(bool locked) {
  locked_ = locked;
  didChangeValueForKey(Keys::locked);
}

void VL3Layer::setOpacity(double opacity) {
  // The range is 0 to 1, with 1 as the fallback; deserialize applies the same limits.
  opacity_ = VLNumberRange::clamped(opacity, 0, 1, 1, "Layer opacity");
  didChangeValueForKey(Keys::opacity);
}

void VL3Layer::setFlipX(bool flip) {
  flipX_ = flip;
  didChangeValueForKey(Keys::flipX);
}

void VL3Layer::setFlipY(bool flip) {
  flipY_ = flip;
  didChangeValueForKey(Keys::flipY);
}

void VL3Layer::setCompositeOperation(int64_t operation) {
  compositeOperation_ = operation;
  didChangeValueForKey(Keys::compositeOperation);
}

void VL3Layer::setDrawingMode(int32_t mode) {
  drawingMode_ = mode;
  didChangeValueForKey(Keys::drawingMode);
}

VL3StyleUnit2D* VL3Layer::solidColorizeStyle() const {
  // A 2D background filled with a solid colour keeps hue, saturation and brightness in that
  // colour. The three getters and setters below go through this test, so their fields are bypassed
  // while it holds.
  if (tag_ != VL3LayerTagBackground || is3D_ || !styleUnit2D_ || !styleUnit2D_->colorizeWithSolidColor()) return nullptr;
  return styleUnit2D_.get();
}

double VL3Layer::hueAngle() const {
  if (VL3StyleUnit2D* style = solidColorizeStyle()) return VelloraColorAdditions::hue(style->colorizeColor());
  return hueAngle_;
}

double VL3Layer::colorSaturation() const {
  // Scales 0 to 1 up to the layer's 0 to 2, so a colour saturation of 0.5 reads as the
  // neutral-looking middle value 1.
  if (VL3StyleUnit2D* style = solidColorizeStyle()) return 2.0 * VelloraColorAdditions::saturation(style->colorizeColor());
  return colorSaturation_;
}

double VL3Layer::colorBrightness() const {
  // Maps the colour's 0 to 1 onto -1 to 1: 0.5 reads as 0 and 1 as 1.
  if (VL3StyleUnit2D* style = solidColorizeStyle())
    return 2.0 * VelloraColorAdditions::brightness(style->colorizeColor()) - 1.0;
  return colorBrightness_;
}

void VL3Layer::setHueAngle(double hue) {
  // The hue goes into the style's colour and hueAngle_ keeps its old value, which applies again
  // once the solid colour is switched off.
  if (VL3StyleUnit2D* style = solidColorizeStyle())
    style->setColorizeColor(VelloraColorAdditions::changeToHue(style->colorizeColor(), static_cast<float>(hue)));
  else
    hueAngle_ = hue;
  didChangeValueForKey(Keys::hueAngle);
}

void VL3Layer::setColorSaturation(double saturation) {
  // The inverse of the getter: a saturation of 1 is written to the colour as 0.5.
  if (VL3StyleUnit2D* style = solidColorizeStyle())
    style->setColorizeColor(
        VelloraColorAdditions::changeToSaturation(style->colorizeColor(), static_cast<float>(saturation / 2)));
  else
    colorSaturation_ = saturation;
  didChangeValueForKey(Keys::colorSaturation);
}

void VL3Layer::setColorBrightness(double brightness) {
  // The inverse of the getter: -1 becomes 0, 0 becomes 0.5 and 1 becomes 1.
  if (VL3StyleUnit2D* style = solidColorizeStyle())
    style->setColorizeColor(
        VelloraColorAdditions::changeToBrightness(style->colorizeColor(), static_cast<float>((brightness + 1) / 2)));
  else
    colorBrightness_ = brightness;
  didChangeValueForKey(Keys::colorBrightness);
}

void VL3Layer::setColorize(bool colorize) {
  colorize_ = colorize;
  didChangeValueForKey(Keys::colorize);
}

void VL3Layer::setValueForKeyPath(const vl::Value& value, std::string_view keyPath) {
  // Locking stops writes made by key path, including one to "locked" itself, so a layer is
  // unlocked through setLocked. The setters called directly do not check the lock.
  if (locked_) return;
  vl::Object::setValueForKeyPath(value, keyPath);
}

// --- transform handles ---------------------------------------------------------

namespace {

// Where a rectangle handle of an orientation sits on the rectangle.
std::optional<vl::Point> handlePoint(int64_t orientation, const vl::Rect& r) {
  const double x = r.minX(), y = r.minY(), w = r.width(), h = r.height();
  switch (orientation) {
    case 5: return vl::Point{x, y + h};
    case 9: return vl::Point{x, y};
    case 6: return vl::Point{x + w, y + h};
    case 10: return vl::Point{x + w, y};
    case 20: return vl::Point{x + w / 2, y + h};
    case 24: return vl::Point{x + w / 2, y};
    case 33: return vl::Point{x, y + h / 2};
    case 34: return vl::Point{x + w, y + h / 2};
    // Codes of other dots have no place on the rectangle.
    default: return std::nullopt;
  }
}

}  // namespace

VL3Layer::DotList VL3Layer::dotsForRect(const vl::Rect& rect, bool cornerDotsOnly) {
  DotList dots;
  for (int64_t o : {5, 9, 6, 10, 20, 24, 33, 34}) {
    // Relies on the order of the list: the corner codes are all at most 10 and come before the
    // edge codes.
    if (cornerDotsOnly && o > 10) break;
    // The result can be dereferenced because each code in the list has a case in handlePoint; a
    // new code needs one as well.
    dots.push_back(VLDot::dot(o, *handlePoint(o, rect), 0));
  }
  return dots;
}

void VL3Layer::updateRectTransformDots() {
  const vl::Size s = size();
  // The handles are placed in the layer's own coordinates, starting at zero and without its origin
  // or rotation.
  const vl::Rect r(0, 0, s.width, s.height);
  // Tries all eight codes; in 3D the four edge handles do not exist and are skipped.
  for (int64_t o : {5, 9, 6, 10, 20, 24, 33, 34})
    if (DotPtr dot = rectTransformDotWithOrientation(o)) dot->setPoint(*handlePoint(o, r));
}

VL3Layer::DotPtr VL3Layer::rectTransformDotWithOrientation(int64_t orientation) const {
  for (const DotPtr& dot : rectTransformDots_)
    if (dot->orientation() == orientation) return dot;
  return nullptr;
}

std::vector<VL3Layer::DotList> VL3Layer::transformDotList() {
  updateRectTransformDots();
  // Copies the list but shares the dots, so a caller that changes one changes the layer's handle.
  DotList group = rectTransformDots_;
  // transformUnit() is null in 3D, so spline dots appear for 2D layers alone, after the
  // rectangle's handles.
  if (std::shared_ptr<VL3TransformUnit2D> unit = transformUnit(); unit && unit->isSplineTransform()) {
    const DotList splineDots = unit->transformDots();
    group.insert(group.end(), splineDots.begin(), splineDots.end());
  }
  return {group};
}

// The position is kept in the layer, so there is one enumeration at a time: calling
// dotWithOrientation during a loop resets that loop.
void VL3Layer::beginTransformDotEnum() { iEnumerator_ = jEnumerator_ = 0; }

void VL3Layer::endTransformDotEnum() { iEnumerator_ = jEnumerator_ = 0; }

VL3Layer::DotPtr VL3Layer::nextTransformDotEnum() {
  // The list is built again on each call, which also updates the handle positions while
  // enumerating.
  const std::vector<DotList> list = transformDotList();
  DotPtr answer;
  if (jEnumerator_ < list.size() && iEnumerator_ < list[jEnumerator_].size()) answer = list[jEnumerator_][iEnumerator_++];
  // Moves on as soon as a group is used up. With one group of eight dots, the eighth call returns
  // the last dot and steps to the next group, and the ninth returns null, which ends the callers'
  // loops.
  if (jEnumerator_ < list.size() && iEnumerator_ >= list[jEnumerator_].size()) {
    iEnumerator_ = 0;
    ++jEnumerator_;
  }
  return answer;
}

VL3Layer::DotPtr VL3Layer::dotWithOrientation(int64_t orientation) {
  beginTransformDotEnum();
  DotPtr found;
  // The first match wins, and the rectangle's handles are visited before the spline dots.
  while (DotPtr dot = nextTransformDotEnum())
    if (dot->orientation() == orientation) {
      found = dot;
      break;
    }
  // A match leaves the enumeration halfway through, so it is reset here.
  endTransformDotEnum();
  return found;
}

VL3Layer::DotPtr VL3Layer::dotWithOrientation(int64_t orientation, int64_t tag) {
  beginTransformDotEnum();
  DotPtr found;
  while (DotPtr dot = nextTransformDotEnum())
    if (dot->orientation() == orientation && dot->tag() == tag) {
      found = dot;
      break;
    }
  endTransformDotEnum();
  return found;
}

bool VL3Layer::setDot(const DotPtr& dot) {
  // Uses the stored 2D unit in either mode, not just while the layer is 2D. False also stands for
  // a missing unit.
  if (std::shared_ptr<VL3TransformUnit2D> unit = transformUnit2D()) return unit->setDot(dot);
  return false;
}

bool VL3Layer::placeDot(const VLDot& dot, vl::Point point) {
  // Works on a copy, so the caller's dot keeps its position whether or not the unit accepts the
  // move.
  auto moved = std::make_shared<VLDot>(dot);
  moved->setPoint(point);
  return setDot(moved);
}

std::shared_ptr<vl::BezierPath> VL3Layer::additionalSplineLines() const {
  // Null when there is no 2D unit or it has no splines; as in setDot, the mode is not checked.
  if (std::shared_ptr<VL3TransformUnit2D> unit = transformUnit2D(); unit && unit->hasSplines())
    return unit->splines()->additionalLinesForTransform(static_cast<VLTransformType>(unit->transformType()));
  return nullptr;
}

std::shared_ptr<vl::BezierPath> VL3Layer::additionalControlSplineLines() const {
  if (std::shared_ptr<VL3TransformUnit2D> unit = transformUnit2D(); unit && unit->hasSplines())
    return unit->splines()->additionalControlLinesForTransform(static_cast<VLTransformType>(unit->transformType()));
  return nullptr;
}

// --- storage -------------------------------------------------------------------

vl::Value VL3Layer::serializeWithBundleVersion(double version) const {
  vl::Dictionary d;
  d[key_layerVersion] = static_cast<float>(version);
  const vl::Size shown = size();  // first: fitting a 3D object may move the origin
  d[key_layerOrigin] = vl::stringFromPoint(originPoint_);
  d[key_layerSize] = vl::stringFromSize(shown);
  d[key_size3DScale] = size3DScale_;
  d[key_is3D] = is3D_;
  d[key_layerAngle] = angle_;
  d[key_layerFlipX] = flipX_;
  d[key_layerFlipY] = flipY_;
  d[key_layerVisible] = visible_;
  d[key_layerOpacity] = opacity_;
  d[key_layerCompositeOperation] = vl::Value(static_cast<long long>(compositeOperation_));
  d[key_layerTag] = vl::Value(static_cast<long long>(tag_));
  d[key_layerLocked] = locked_;
  if (dataSource_) d[key_dataSource] = dataSource_->serialize();
  if (!title_.empty()) d[key_layerTitle] = title_;
  if (!outsidePicture_.empty()) d[key_layerOutsidePicture] = storedOutsidePicture();
  // Style and provider are written for the current mode alone, so those of the other mode do not
  // survive saving or copying.
  if (!is3D_ && styleUnit2D_) d[key_styleUnit] = styleUnit2D_->serialize();
  if (!is3D_ && dataProvider2D_) d[key_dataProvider2D] = dataProvider2D_->serialize();
  if (is3D_ && dataProvider3D_) d[key_dataProvider3D] = dataProvider3D_->serialize();
  if (is3D_ && styleUnit3D_) d[key_styleUnit3D] = styleUnit3D_->serialize();
  // These are the layer's own fields; a solid background colour is stored with the style instead.
  d[key_styleHueAngle] = static_cast<float>(hueAngle_);
  d[key_styleColorBrightness] = static_cast<float>(colorBrightness_);
  d[key_styleColorSaturation] = static_cast<float>(colorSaturation_);
  d[key_styleColorize] = colorize_;
  return vl::Value(std::move(d));
}

vl::Value VL3Layer::serialize() const { return serializeWithBundleVersion(VLEnvironment::buildVersion()); }

bool VL3Layer::deserialize(const vl::Value& dictionary) {
  const vl::Value& version = dictionary[key_layerVersion];
  // A dictionary without a version is treated as one from 3.0, which keeps it out of the reader
  // for older data.
  return deserialize(dictionary, version.isNumber() ? version.floatValue() : documentVersion_3_0);
}

bool VL3Layer::deserialize(const vl::Value& d, double buildVersion) {
  if (!d.isDictionary()) {
    VLLog("VL3Layer: stored layer is not a dictionary");
    return false;
  }
  double v = buildVersion;
  // A version inside the dictionary takes precedence over the one passed in.
  if (d[key_layerVersion].isNumber()) v = d[key_layerVersion].floatValue();
  // Dictionaries of older builds (documents, pasteboard data, packages) have
  // their own reader.
  if (v < documentVersion_3_0) return loadDataVersion2(d);
  if (d.contains(key_layerOrigin)) setOriginPoint(vl::pointFromString(d[key_layerOrigin].stringValue()));
  if (d.contains(key_size3DScale))
    size3DScale_ = VLGeometryLimits::clamped(d[key_size3DScale].doubleValue(), -VLGeometryLimits::kMaxCoordinate,
                                             VLGeometryLimits::kMaxCoordinate, size3DScale_, key_size3DScale);
  // The mode has not been read yet, so is3D_ still describes the layer before this call, and the
  // rectangle is stored as plain 2D size. A 3D object is fitted into it at the end.
  if (!is3D_ && d.contains(key_layerSize)) setSize(vl::sizeFromString(d[key_layerSize].stringValue()));
  if (d.contains(key_layerAngle)) angle_ = VLGeometryLimits::finite(d[key_layerAngle].doubleValue(), 0, key_layerAngle);
  if (d.contains(key_layerFlipX)) flipX_ = d[key_layerFlipX].boolValue();
  if (d.contains(key_layerFlipY)) flipY_ = d[key_layerFlipY].boolValue();
  if (d.contains(key_layerVisible)) visible_ = d[key_layerVisible].boolValue();
  if (d.contains(key_layerLocked)) locked_ = d[key_layerLocked].boolValue();
  if (d.contains(key_layerOpacity))
    opacity_ = VLNumberRange::clamped(d[key_layerOpacity].doubleValue(), 0, 1, 1, "Layer opacity");
  compositeOperation_ = d[key_layerCompositeOperation].integerValue();
  tag_ = d[key_layerTag].integerValue();
  if (d.contains(key_layerTitle)) title_ = d[key_layerTitle].stringValue();
  if (d.contains(key_is3D)) is3D_ = d[key_is3D].boolValue();
  // is3D_ already has its new value, so set3D sees no change of mode and just creates the members.
  // It has to run before the units are read, as they would otherwise be missing.
  set3D(is3D_);
  if (!is3D_ && styleUnit2D_ && d.contains(key_styleUnit)) styleUnit2D_->deserialize(d[key_styleUnit], v);
  if (is3D_ && styleUnit3D_ && d.contains(key_styleUnit3D)) styleUnit3D_->deserialize(d[key_styleUnit3D], v);

  const vl::Value& stored = d[key_dataSource];
  if (stored.isDictionary()) {
    std::shared_ptr<VL3DataSource> source;
    // A source element takes precedence over the type number. Any type other than image or text is
    // read as a shape.
    if (stored.contains(key_sourceElement)) {
      source = dataSourceWithSourceElement(stored[key_sourceElement]);
    } else {
      const int64_t type = stored[key_sourceType].integerValue();
      if (type == VL3DataSource::Image)
        source = VL3ImageDataSource().initWithDictionary(stored);
      else if (type == VL3DataSource::Text)
        source = VL3TextDataSource().initWithDictionary(stored);
      else
        source = VL3ShapeDataSource().initWithDictionary(stored);
    }
    // A source that cannot be read leaves the current one in place and does not fail the layer.
    if (source) setDataSource(source);
  }
  if (!is3D_ && dataProvider2D_ && d.contains(key_dataProvider2D)) {
    dataProvider2D_->deserialize(d[key_dataProvider2D], v);
    // The links to source and style are made again after the provider has been read.
    dataProvider2D_->assignDataSource(dataSource_.get());
    if (styleUnit2D_) styleUnit2D_->assignDataProvider(dataProvider2D_);
  }
  if (is3D_ && dataProvider3D_ && d.contains(key_dataProvider3D)) {
    dataProvider3D_->deserialize(d[key_dataProvider3D], v);
    // Repeats the hand-over after reading; an image source is still held back here.
    assignDataSource3D();
  }
  if (d.contains(key_styleHueAngle)) hueAngle_ = d[key_styleHueAngle].floatValue();
  if (d.contains(key_styleColorBrightness)) colorBrightness_ = d[key_styleColorBrightness].floatValue();
  if (d.contains(key_styleColorSaturation)) colorSaturation_ = d[key_styleColorSaturation].floatValue();
  if (d.contains(key_styleColorize)) colorize_ = d[key_styleColorize].boolValue();
  readOutsidePicture(d[key_layerOutsidePicture]);
  // A 3D layer's object is fitted into the stored rectangle once it
  // projects, so every stored form shows it where it was saved.
  if (is3D_) {
    fitsStoredRect_ = true;
    // Tried at once; if the object does not project yet, the flag stays set and size() tries
    // again.
    fitObjectIntoStoredRect();
  }
  // Uses the size after fitting, and has an effect only if setDataSource or setSize has not led to
  // a reference already.
  setHeightMeter(size_.height, size_.width);
  // The 2D units read from this build on have folded their factor into
  // their lengths: the layer's factor starts at 1 with them.
  if (!is3D_ && v >= VL3Unit2D::kScaleFactorFoldBuild) keepEffectsScaleFactor(1.0);
  return true;
}

std::shared_ptr<VL3Layer> VL3Layer::initWithData(const vl::Data& data) {
  // The caller gets a layer in every case: an untouched one if the data cannot be parsed, and one
  // holding whatever was read if loading fails.
  auto layer = std::make_shared<VL3Layer>();
  std::string error;
  const vl::Value plist = vl::PropertyList::read(data, nullptr, &error);
  if (plist.isNull()) {
    VLLog("error parsing layer data: %s", error.empty() ? "unknown error" : error.c_str());
    return layer;
  }
  if (!layer->deserialize(plist)) VLLog("error while loading layer data");
  return layer;
}

std::shared_ptr<VL3Layer> VL3Layer::copy() const {
  auto layer = std::make_shared<VL3Layer>();
  // Copies by writing and reading back, so the copy has what is stored and no observers or caches.
  // Writing calls size(), which may complete a waiting fit on the original.
  if (!layer->deserialize(serialize(), VLEnvironment::buildVersion())) {
    VLLog("Can't copy layer");
    return nullptr;
  }
  // Search folders are not stored: the copy looks its pictures up where the
  // original does, and a path the user chose stays one.
  auto image = std::dynamic_pointer_cast<VL3ImageDataSource>(dataSource_);
  // Both sides are checked, since the copy may have ended up without an image source.
  if (auto copied = std::dynamic_pointer_cast<VL3ImageDataSource>(layer->dataSource_); image && copied) {
    copied->setSearchFolder(image->searchFolder());
    if (!image->isStoredImagePath() && copied->imagePath() == image->imagePath()) copied->setImagePath(image->imagePath());
  }
  // A copied 3D layer may have no 2D style, and then there is nothing to carry over.
  if (styleUnit2D_ && layer->styleUnit2D_) {
    const auto& texture = styleUnit2D_->textureUnit();
    const auto& mask = styleUnit2D_->maskUnit();
    const auto& copiedTexture = layer->styleUnit2D_->textureUnit();
    const auto& copiedMask = layer->styleUnit2D_->maskUnit();
    copiedTexture->setSearchFolder(texture->searchFolder());
    copiedMask->setSearchFolder(mask->searchFolder());
    // The reference is set again only when both layers agree on it, so a copy that found a
    // different picture keeps its own.
    if (!texture->isStoredDataRef() && copiedTexture->dataRef() == texture->dataRef())
      copiedTexture->setDataRef(texture->dataRef());
    if (!mask->isStoredDataRef() && copiedMask->dataRef() == mask->dataRef()) copiedMask->setDataRef(mask->dataRef());
  }
  return layer;
}
