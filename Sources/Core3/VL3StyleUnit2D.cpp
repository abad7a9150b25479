/*
 * Draws a 2D layer's look from eight replaceable units (fill by gradient, texture or shading, then
 * stroke, mask, shadow, inner shadow and glow) and stores it as one dictionary. The constructor
 * creates each unit and the setters refuse null, so the other methods use the unit pointers
 * unchecked. Changes travel upwards: when the data provider or an observed unit reports its cache
 * invalid, unitCacheChanged drops the dependent caches and invalidates the style. Size changes of
 * the assigned layer travel downwards, as a new scale factor for the units with lengths. Drawing
 * puts strokes first, the fill over them and the mask last.
 */
#include "Core3/VL3StyleUnit2D.h"

#include <cmath>
#include <string_view>

#include "ArchiveKeys.h"
#include "Core3/VL3DataProvider2D.h"
#include "Core3/VL3GlowUnit.h"
#include "Core3/VL3GradientUnit.h"
#include "Core3/VL3InnerShadowUnit.h"
#include "Core3/VL3Layer.h"
#include "Core3/VL3MaskUnit.h"
#include "Core3/VL3ShaderUnit.h"
#include "Core3/VL3ShadowUnit.h"
#include "Core3/VL3StrokeUnit.h"
#include "Core3/VL3TextureUnit.h"
#include "Core3/VLCALayer.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Graphics/GraphicsContext.h"
#include "Platform/ImageFilter/Filter.h"
#include "Platform/ImageFilter/FilterContext.h"
#include "VLEnvironment.h"
#include "VLWorkspace.h"
#include "VelloraGraphicsContextAdditions.h"
#include "VelloraImageAdditions.h"

VL_DEFINE_OBJECT(VL3StyleUnit2D, vl::Object)

namespace {

constexpr std::string_view kTexturesPrefix = "@TEXTURES@";
constexpr const char* kSettingsPermit = "settingsPermit";
// The stored fields of the permissions are their property keys.
constexpr const char* kSettingsPermitTexture = VL3StyleUnit2D::Keys::settingsPermitTexture;
constexpr const char* kSettingsPermitMask = VL3StyleUnit2D::Keys::settingsPermitMask;
constexpr const char* kSettingsPermitShading = VL3StyleUnit2D::Keys::settingsPermitShading;

// The entries of the keys present in d, in a new dictionary.
vl::Value pick(const vl::Value& d, std::initializer_list<const char*> keys) {
  // Keys missing from d stay missing here, so contains() on the result answers as it would on d
  // and a reader can still tell an absent entry from an empty one.
  vl::Dictionary out;
  for (const char* key : keys)
    if (d.contains(key)) out[key] = d[key];
  return vl::Value(out);
}

// Publishes one unit under its key. The accessors are member pointers copied into the lambdas, so
// nothing refers back to this call once it returns, and writes by key pass through the same setter
// as direct calls.
template <class T>
void registerUnit(vl::ClassInfo& info, const char* key, const std::shared_ptr<T>& (VL3StyleUnit2D::*getter)() const,
                  void (VL3StyleUnit2D::*setter)(std::shared_ptr<T>)) {
  info.add(
      key, [getter](const vl::Object& o) { return vl::Value((static_cast<const VL3StyleUnit2D&>(o).*getter)()); },
      [setter](vl::Object& o, const vl::Value& v) {
        // A value that holds no object of type T is ignored, so a write by key cannot leave the
        // style without a unit or with one of the wrong kind.
        if (auto unit = v.objectAs<T>()) (static_cast<VL3StyleUnit2D&>(o).*setter)(std::move(unit));
      });
}

}  // namespace

void VL3StyleUnit2D::registerProperties(vl::ClassInfo& info) {
  registerUnit(info, Keys::gradientUnit, &VL3StyleUnit2D::gradientUnit, &VL3StyleUnit2D::setGradientUnit);
  registerUnit(info, Keys::textureUnit, &VL3StyleUnit2D::textureUnit, &VL3StyleUnit2D::setTextureUnit);
  registerUnit(info, Keys::shaderUnit, &VL3StyleUnit2D::shaderUnit, &VL3StyleUnit2D::setShaderUnit);
  registerUnit(info, Keys::strokeUnit, &VL3StyleUnit2D::strokeUnit, &VL3StyleUnit2D::setStrokeUnit);
  registerUnit(info, Keys::shadowUnit, &VL3StyleUnit2D::shadowUnit, &VL3StyleUnit2D::setShadowUnit);
  registerUnit(info, Keys::innerShadowUnit, &VL3StyleUnit2D::innerShadowUnit, &VL3StyleUnit2D::setInnerShadowUnit);
  registerUnit(info, Keys::glowUnit, &VL3StyleUnit2D::glowUnit, &VL3StyleUnit2D::setGlowUnit);
  registerUnit(info, Keys::maskUnit, &VL3StyleUnit2D::maskUnit, &VL3StyleUnit2D::setMaskUnit);
  info.property(Keys::cacheValid, &VL3StyleUnit2D::isCacheValid, &VL3StyleUnit2D::setCacheValid);
  info.property(Keys::isFill, &VL3StyleUnit2D::isFill, &VL3StyleUnit2D::setIsFill);
  info.property(Keys::fillType, &VL3StyleUnit2D::fillType, &VL3StyleUnit2D::setFillType);
  info.property(Keys::textureFill, &VL3StyleUnit2D::isTextureFill, &VL3StyleUnit2D::setTextureFill);
  info.property(Keys::glowFill, &VL3StyleUnit2D::isGlowFill, &VL3StyleUnit2D::setGlowFill);
  // Registered with a getter only, because the answer follows from the fill type; setFillType is
  // what changes it.
  info.property(Keys::colorFill, &VL3StyleUnit2D::isColorFill);
  info.property(Keys::isShadow, &VL3StyleUnit2D::isShadow, &VL3StyleUnit2D::setIsShadow);
  info.property(Keys::isInnerShadow, &VL3StyleUnit2D::isInnerShadow, &VL3StyleUnit2D::setIsInnerShadow);
  info.property(Keys::isGlow, &VL3StyleUnit2D::isGlow, &VL3StyleUnit2D::setIsGlow);
  info.property(Keys::shadowState, &VL3StyleUnit2D::shadowState, &VL3StyleUnit2D::setShadowState);
  info.property(Keys::stateShadow, &VL3StyleUnit2D::stateShadow);
  info.property(Keys::colorizeWithSolidColor, &VL3StyleUnit2D::colorizeWithSolidColor,
                &VL3StyleUnit2D::setColorizeWithSolidColor);
  info.property(Keys::colorizeColor, &VL3StyleUnit2D::colorizeColor, &VL3StyleUnit2D::setColorizeColor);
  info.property(Keys::settingsPermitTexture, &VL3StyleUnit2D::settingsPermitTexture,
                &VL3StyleUnit2D::setSettingsPermitTexture);
  info.property(Keys::settingsPermitMask, &VL3StyleUnit2D::settingsPermitMask, &VL3StyleUnit2D::setSettingsPermitMask);
  info.property(Keys::settingsPermitShading, &VL3StyleUnit2D::settingsPermitShading,
                &VL3StyleUnit2D::setSettingsPermitShading);
  info.property(Keys::isShadowAvailable, &VL3StyleUnit2D::isShadowAvailable);
  info.property(Keys::isGlowAvailable, &VL3StyleUnit2D::isGlowAvailable);
  info.property(Keys::isInnerShadowAvailable, &VL3StyleUnit2D::isInnerShadowAvailable);
  info.property(Keys::isMaskAvailable, &VL3StyleUnit2D::isMaskAvailable);
}

// The units go in through their setters so that links and observations are made in one place. The
// mask comes first, while shaderUnit_ is still null: setMaskUnit then skips the shading link, and
// setShaderUnit makes it once both exist.
VL3StyleUnit2D::VL3StyleUnit2D() : colorizeColor_(vl::Color::rgb(0, 0, 1, 1, vl::Color::Space::SRGB)) {
  setMaskUnit(std::make_shared<VL3MaskUnit>());
  setGradientUnit(std::make_shared<VL3GradientUnit>());
  setTextureUnit(std::make_shared<VL3TextureUnit>());
  setShaderUnit(std::make_shared<VL3ShaderUnit>());
  setStrokeUnit(std::make_shared<VL3StrokeUnit>());
  setShadowUnit(std::make_shared<VL3ShadowUnit>());
  setInnerShadowUnit(std::make_shared<VL3InnerShadowUnit>());
  setGlowUnit(std::make_shared<VL3GlowUnit>());
  shaderUnit_->assignMaskUnit(maskUnit_);
}

VL3StyleUnit2D::~VL3StyleUnit2D() = default;

// Null comes only from a value that is not a dictionary, since deserialize answers true on each of
// its paths. The units read the data under the version VLEnvironment reports, not one taken from
// the dictionary.
std::shared_ptr<VL3StyleUnit2D> VL3StyleUnit2D::initWithDictionary(const vl::Value& dictionary) {
  if (!dictionary.isDictionary()) {
    VLLog("A 2D style cannot be read from a value that is not a dictionary");
    return nullptr;
  }
  auto style = std::make_shared<VL3StyleUnit2D>();
  if (!style->deserialize(dictionary, VLEnvironment::buildVersion())) return nullptr;
  return style;
}

// Copies each unit except the stroke unit. A unit that gives no copy is left out, which shifts the
// later ones, so tell the results apart by type and not by position.
std::vector<std::shared_ptr<VL3Unit>> VL3StyleUnit2D::copyEssentialUnits() const {
  std::vector<std::shared_ptr<VL3Unit>> copies;
  for (const VL3Unit* unit : std::initializer_list<const VL3Unit*>{
           gradientUnit_.get(), textureUnit_.get(), shaderUnit_.get(), shadowUnit_.get(), innerShadowUnit_.get(),
           glowUnit_.get(), maskUnit_.get()})
    if (auto copy = unit->copy()) copies.push_back(std::move(copy));
  return copies;
}

// --- links -------------------------------------------------------------------

void VL3StyleUnit2D::assignLayer(VL3Layer* layer) {
  // The same address is not proof of the same layer: if the earlier one was shared and has died, a
  // new layer may have been allocated in its place and must be observed afresh.
  if (layer == layer_ && (!layerShared_ || !layerLife_.expired())) return;
  layerSizeObservation_.reset();
  layer_ = layer;
  layerLife_ = layer ? layer->weak_from_this() : std::weak_ptr<vl::Object>();
  // False for a null layer and for one that no shared pointer holds. For the latter nothing tells
  // the style of its end, so it must be unassigned before it is destroyed.
  layerShared_ = !layerLife_.expired();
  if (layer_)
    layerSizeObservation_ = layer_->observe(VL3Layer::Keys::size, [this](const vl::Value&) { layerSizeChanged(); });
}

// Answers null once a shared layer has died. A layer that was not shared when assigned is answered
// as the bare pointer, so go through this method and not through layer_.
VL3Layer* VL3StyleUnit2D::layer() const { return layerShared_ && layerLife_.expired() ? nullptr : layer_; }

void VL3StyleUnit2D::assignDataProvider(std::shared_ptr<VL3DataProvider2D> provider) {
  if (provider == dataProvider_) return;
  // The old provider may live on elsewhere; ending its observation first keeps its later changes
  // from invalidating this style.
  providerObservation_.reset();
  dataProvider_ = std::move(provider);
  if (dataProvider_)
    providerObservation_ =
        dataProvider_->observe(VL3DataProvider2D::Keys::cacheValid, [this](const vl::Value& valid) {
          unitCacheChanged(valid, /*fromProvider=*/true, false);
        });
  textureUnit_->assignDataProvider(dataProvider_);
  gradientUnit_->assignDataProvider(dataProvider_);
  shaderUnit_->assignDataProvider(dataProvider_);
  strokeUnit_->assignDataProvider(dataProvider_);
  glowUnit_->assignDataProvider(dataProvider_);
  // Some units already report their invalidation through unitCacheChanged while taking the
  // provider; this call invalidates the style whatever they report, also when the new provider is
  // null.
  setCacheInvalidate();
}

// The callback holds a bare this, so the slot must be a member of the style, whose observation
// ends with it. fromMask is fixed at this point because the callback receives only the new value
// and not its sender.
void VL3StyleUnit2D::observeUnit(vl::Observation& slot, vl::Object& unit, bool fromMask) {
  slot = unit.observe(VL3Unit2D::Keys::cacheValid,
                      [this, fromMask](const vl::Value& valid) { unitCacheChanged(valid, false, fromMask); });
}

void VL3StyleUnit2D::unitCacheChanged(const vl::Value& valid, bool fromProvider, bool fromMask) {
  // Only a change to invalid counts; a unit becoming valid again after drawing needs no action.
  // ignoreUnitChanges_ is up while drawSolidColorize borrows the gradient unit.
  if (valid.boolValue() || ignoreUnitChanges_) return;
  if (fromProvider || fromMask) {
    // The variants without notification are needed here: an ordinary invalidation of these
    // observed units would call this method again for each of them.
    textureUnit_->setCacheInvalidateNoKVO();
    gradientUnit_->setCacheInvalidateNoKVO();
    shaderUnit_->setCacheInvalidateNoKVO();
    // Strokes follow the provider's outline, but the stroke unit is handed no mask, so a mask
    // change leaves its cache usable.
    if (fromProvider) strokeUnit_->setCacheInvalidateNoKVO();
    shaderUnit_->cleanMaskCache();
  }
  setCacheInvalidate();
}

void VL3StyleUnit2D::layerSizeChanged() {
  VL3Layer* layer = this->layer();
  // The layer may have died since it was assigned; the units then keep their last factor.
  if (!layer) return;
  const double factor = layer->effectsScaleFactor();
  // Lengths are stored divided by this factor, so a new one rescales them without touching the
  // stored values: a stroke stored as 2 shows as 3 at factor 1.5. The gradient and shading units
  // receive no factor.
  strokeUnit_->setScaleFactor(factor);
  textureUnit_->setScaleFactor(factor);
  shadowUnit_->setScaleFactor(factor);
  innerShadowUnit_->setScaleFactor(factor);
  glowUnit_->setScaleFactor(factor);
  maskUnit_->setScaleFactor(factor);
}

// --- units -------------------------------------------------------------------

#define VL_REFUSE_NULL_UNIT(unit)                           \
  if (!(unit)) {                                            \
    VLLog("%s: a style unit cannot be replaced by none", __func__); \
    return;                                                 \
  }

// The pattern for the observed units: refuse null, end the old observation, swap, hand over the
// provider, observe, invalidate. The macro returns from the setter itself, so a refused null
// leaves the old unit and its observation in place.
void VL3StyleUnit2D::setGradientUnit(std::shared_ptr<VL3GradientUnit> unit) {
  VL_REFUSE_NULL_UNIT(unit);
  gradientObservation_.reset();
  gradientUnit_ = std::move(unit);
  gradientUnit_->assignDataProvider(dataProvider_);
  // Observing starts only after the provider is assigned, so an invalidation raised by that
  // assignment does not come back here; the call below does the job once.
  observeUnit(gradientObservation_, *gradientUnit_, false);
  setCacheInvalidate();
}

void VL3StyleUnit2D::setTextureUnit(std::shared_ptr<VL3TextureUnit> unit) {
  VL_REFUSE_NULL_UNIT(unit);
  textureObservation_.reset();
  textureUnit_ = std::move(unit);
  textureUnit_->assignDataProvider(dataProvider_);
  observeUnit(textureObservation_, *textureUnit_, false);
  setCacheInvalidate();
}

void VL3StyleUnit2D::setShaderUnit(std::shared_ptr<VL3ShaderUnit> unit) {
  VL_REFUSE_NULL_UNIT(unit);
  shaderObservation_.reset();
  shaderUnit_ = std::move(unit);
  shaderUnit_->assignDataProvider(dataProvider_);
  // A new shading unit needs the current mask at once, because draw() leaves the masking of a
  // shading fill to the unit.
  if (maskUnit_) shaderUnit_->assignMaskUnit(maskUnit_);
  observeUnit(shaderObservation_, *shaderUnit_, false);
  setCacheInvalidate();
}

void VL3StyleUnit2D::setStrokeUnit(std::shared_ptr<VL3StrokeUnit> unit) {
  VL_REFUSE_NULL_UNIT(unit);
  strokeObservation_.reset();
  strokeUnit_ = std::move(unit);
  strokeUnit_->assignDataProvider(dataProvider_);
  observeUnit(strokeObservation_, *strokeUnit_, false);
  setCacheInvalidate();
}

void VL3StyleUnit2D::setMaskUnit(std::shared_ptr<VL3MaskUnit> unit) {
  VL_REFUSE_NULL_UNIT(unit);
  maskObservation_.reset();
  maskUnit_ = std::move(unit);
  maskUnit_->assignDataProvider(dataProvider_);
  // The shading unit masks its own drawing with the style's mask.
  if (shaderUnit_) shaderUnit_->assignMaskUnit(maskUnit_);
  // Passing true makes a mask change drop the texture, gradient and shading caches as well, where
  // a change in another unit only invalidates the style.
  observeUnit(maskObservation_, *maskUnit_, true);
  setCacheInvalidate();
}

// No observation is set up for this unit, nor for the glow and inner shadow below: replacing one
// invalidates the style, while a change inside it is not passed on from here.
void VL3StyleUnit2D::setShadowUnit(std::shared_ptr<VL3ShadowUnit> unit) {
  VL_REFUSE_NULL_UNIT(unit);
  shadowUnit_ = std::move(unit);
  setCacheInvalidate();
}

void VL3StyleUnit2D::setGlowUnit(std::shared_ptr<VL3GlowUnit> unit) {
  VL_REFUSE_NULL_UNIT(unit);
  glowUnit_ = std::move(unit);
  setCacheInvalidate();
}

void VL3StyleUnit2D::setInnerShadowUnit(std::shared_ptr<VL3InnerShadowUnit> unit) {
  VL_REFUSE_NULL_UNIT(unit);
  // Setting the unit already held changes nothing but still invalidates the cache below.
  if (unit != innerShadowUnit_) innerShadowUnit_ = std::move(unit);
  setCacheInvalidate();
}

#undef VL_REFUSE_NULL_UNIT

// --- switches ----------------------------------------------------------------

void VL3StyleUnit2D::setIsFill(bool on) {
  if (on == isFill_) return;
  isFill_ = on;
  // The field is changed before anyone is told, so observers that read the property in their
  // callback get the new value.
  didChangeValueForKey(Keys::isFill);
  setCacheInvalidate();
}

void VL3StyleUnit2D::setFillType(int32_t type) {
  // A layer tagged as an image accepts the texture fill only; other types are dropped without a
  // notification, so a caller must read fillType() to learn the outcome.
  if (VL3Layer* layer = this->layer(); layer && layer->tag() == VL3LayerTagImage && type != VL3FillTypeTexture)
    return;
  if (type == fillType_) return;
  fillType_ = type;
  didChangeValueForKey(Keys::fillType);
  publishFillFlags();
  setCacheInvalidate();
}

void VL3StyleUnit2D::publishFillFlags() {
  // Both flags are first reported cleared, then the one of the new type set.
  fillFlagsCleared_ = true;
  // While fillFlagsCleared_ is up the three getters answer false whatever the type, so observers
  // that read them now see each flag off, although fillType_ already holds the new type.
  didChangeValueForKey(Keys::textureFill);
  didChangeValueForKey(Keys::glowFill);
  didChangeValueForKey(Keys::colorFill);
  fillFlagsCleared_ = false;
  // From texture to shading, observers first see all three flags off and then glowFill on. A
  // gradient fill has no flag of its own, so after it all three stay off.
  if (fillType_ == VL3FillTypeTexture) didChangeValueForKey(Keys::textureFill);
  if (fillType_ == VL3FillTypeShading) didChangeValueForKey(Keys::glowFill);
  if (fillType_ == VL3FillTypeColor) didChangeValueForKey(Keys::colorFill);
}

bool VL3StyleUnit2D::isTextureFill() const { return !fillFlagsCleared_ && fillType_ == VL3FillTypeTexture; }
bool VL3StyleUnit2D::isGlowFill() const { return !fillFlagsCleared_ && fillType_ == VL3FillTypeShading; }
bool VL3StyleUnit2D::isColorFill() const { return !fillFlagsCleared_ && fillType_ == VL3FillTypeColor; }

void VL3StyleUnit2D::setIsShadow(bool on) {
  if (on == isShadow_) return;
  isShadow_ = on;
  didChangeValueForKey(Keys::isShadow);
  // draw() paints no shadow, so the switch makes only the shadow unit's cache stale and not the
  // style's.
  shadowUnit_->setCacheInvalidate();
}

bool VL3StyleUnit2D::isInnerShadow() const { return innerShadowUnit_->isInnerShadow(); }
// The state lives in the inner shadow unit; this setter passes it on and then reports the style's
// key, even when the value is unchanged. setIsGlow works the same way with the glow unit.
void VL3StyleUnit2D::setIsInnerShadow(bool on) {
  innerShadowUnit_->setIsInnerShadow(on);
  didChangeValueForKey(Keys::isInnerShadow);
}

bool VL3StyleUnit2D::isGlow() const { return glowUnit_->isGlow(); }
void VL3StyleUnit2D::setIsGlow(bool on) {
  glowUnit_->setIsGlow(on);
  didChangeValueForKey(Keys::isGlow);
}

// Folds two switches into one number: 0 for the shadow, 1 for the glow, 2 for neither. With both
// on the shadow wins and the answer is 0.
int32_t VL3StyleUnit2D::shadowState() const {
  if (isShadow_) return 0;
  return isGlow() ? 1 : 2;
}

void VL3StyleUnit2D::setColorizeWithSolidColor(bool on) {
  colorizeWithSolidColor_ = on;
  didChangeValueForKey(Keys::colorizeWithSolidColor);
  setCacheInvalidate();
}

void VL3StyleUnit2D::setColorizeColor(const vl::Color& color) {
  colorizeColor_ = color;
  didChangeValueForKey(Keys::colorizeColor);
  setCacheInvalidate();
}

// Only the mask contributes a filter; the list is empty when the mask unit gives none.
std::vector<std::shared_ptr<vl::Filter>> VL3StyleUnit2D::filters() const {
  std::vector<std::shared_ptr<vl::Filter>> list;
  if (auto f = maskUnit_->filter()) list.push_back(std::move(f));
  return list;
}

// Reports every call, also when the value is the same, so observers must look at the value they
// are given, as unitCacheChanged does.
void VL3StyleUnit2D::setCacheValid(bool valid) {
  cacheValid_ = valid;
  didChangeValueForKey(Keys::cacheValid);
}

// --- drawing -----------------------------------------------------------------

void VL3StyleUnit2D::drawSolidColorize(const vl::Rect& rect, float scale, const vl::Rect& clipRect) {
  // The gradient unit paints the plain colour for this draw only; its own
  // values come back afterwards without telling anybody, so that drawing
  // does not ask for another drawing.
  const int32_t type = gradientUnit_->type();
  const vl::Color color = gradientUnit_->color();
  // Must go up before the first setter and come down after the last one. Otherwise each borrowed
  // or restored value would pass through unitCacheChanged and invalidate the style in the middle
  // of its drawing.
  ignoreUnitChanges_ = true;
  gradientUnit_->setType(VL3GradientUnit::kPlainColor);
  gradientUnit_->setColor(colorizeColor_);
  gradientUnit_->draw(rect, scale, clipRect);
  gradientUnit_->setType(type);
  gradientUnit_->setColor(color);
  ignoreUnitChanges_ = false;
}

void VL3StyleUnit2D::draw(const vl::Rect& rect, float scale, const vl::Rect& clipRect) {
  // The solid colour stands in for the whole look: strokes, the chosen fill and the mask below are
  // all skipped.
  if (colorizeWithSolidColor_) {
    drawSolidColorize(rect, scale, clipRect);
    return;
  }
  // Strokes come before the fill because they straddle the outline and the fill has to cover their
  // inner halves: a stroke 10 wide then shows 5. Drawn later, it would show in full over the fill.
  if (strokeUnit_->isStroke()) strokeUnit_->draw(rect, 1.0f, clipRect);
  // With the fill off the mask step is skipped too, so the strokes stay whole.
  if (!isFill_) return;
  switch (fillType_) {
    case VL3FillTypeShading:
      // Returning instead of breaking keeps applyMask from masking the shading twice, which would
      // turn a half-covered edge of 0.5 into 0.25.
      shaderUnit_->draw(rect, scale, clipRect);  // masks itself
      return;
    case VL3FillTypeColor:
    case VL3FillTypeGradient:
      gradientUnit_->draw(rect, scale, clipRect);
      break;
    case VL3FillTypeTexture:
      textureUnit_->draw(rect, scale, clipRect);
      break;
    // deserialize takes the type from the file unchecked, so an unknown number can arrive here; it
    // paints no fill but still goes on to the mask.
    default:
      break;
  }
  if (maskUnit_->isMask())
    if (vl::GraphicsContext* context = VelloraGraphicsContextAdditions::currentContext())
      applyMask(*context, rect, scale);
}

void VL3StyleUnit2D::applyMask(vl::GraphicsContext& context, const vl::Rect& rect, float scale) {
  // The target: the drawing rectangle with equal margins on both sides.
  const vl::Rect target(0, 0, 2 * rect.minX() + rect.width(), 2 * rect.minY() + rect.height());
  // For a rectangle at (10, 10) of 100 x 50 the target is 120 x 70 from (0, 0). The mask is
  // requested at the rectangle's origin but with the target's full size, so that it covers the
  // margins too.
  vl::FilterImagePtr mask = maskUnit_->maskImageForRect(vl::Rect(rect.origin, target.size), scale);
  if (!mask) return;
  const vl::Rect extent = mask->extent();
  // Writing the test as a negated comparison also catches NaN sizes. An infinite extent has to
  // stop here, since it cannot be turned into a pixel buffer.
  if (!(extent.width() > 0 && extent.height() > 0) || !std::isfinite(extent.width()) ||
      !std::isfinite(extent.height())) {
    VLLog("A mask image without a finite extent is not applied");
    return;
  }
  const vl::Rect pixels = extent.integral();
  std::vector<uint8_t> rgba = vl::FilterContext::shared().createRGBA8(mask, pixels);
  const int w = static_cast<int>(pixels.width()), h = static_cast<int>(pixels.height());
  // drawImage reads four bytes per pixel, so a shorter buffer would be read past its end; 120 x 70
  // pixels need 33600 bytes. The casts come before the multiplication so that it cannot overflow
  // an int.
  if (rgba.size() < static_cast<size_t>(w) * static_cast<size_t>(h) * 4) return;
  context.saveGraphicsState();
  // DEST_IN keeps what is already drawn in proportion to the mask's alpha; the mask's own colours
  // do not show. It works on the context's content, so strokes drawn earlier are cut as well.
  // Saving and restoring the state keeps the operator from reaching later drawing.
  context.setCompositingOperator(CAIRO_OPERATOR_DEST_IN);
  context.drawImage(rgba.data(), w, h, w * 4, vl::PixelFormat::RGBA8888Premultiplied, target, 1.0);
  context.restoreGraphicsState();
}

vl::Rect VL3StyleUnit2D::drawingBounds(const vl::Rect& rect) const {
  // The default leaves out the shadow and the inner shadow; callers that need room for them must
  // pass their flags.
  return drawingBounds(rect, kBoundsStroke | kBoundsGlow | kBoundsGap);
}

vl::Rect VL3StyleUnit2D::drawingBounds(const vl::Rect& rect, uint32_t flags) const {
  vl::Rect answer = rect;
  if ((flags & kBoundsStroke) && strokeUnit_->isStroke()) {
    // Strokes are centred on the outline, so half the summed width lies outside it. The sum is
    // rounded up first: 7.2 becomes 8 and each side grows by 4. A negative inset enlarges the
    // rectangle.
    const float width = static_cast<float>(std::ceil(strokeUnit_->fullWidth()));
    answer = answer.insetBy(-width / 2.0, -width / 2.0);
  }
  const bool strokeChanged = !(answer == rect);
  if ((flags & kBoundsGap) && dataProvider_) {
    const vl::Size gap = dataProvider_->gapSizeForSize(rect.size);
    if (gap.width > 0 || gap.height > 0) {
      // Stroke and gap are both measured from the given rectangle, so the larger one counts and
      // they do not add up: a stroke reaching 4 out and a gap of 6 give 6, not 10.
      if (strokeChanged)
        answer = answer.unionWith(rect.insetBy(-gap.width, -gap.height));
      else
        answer = answer.insetBy(-gap.width, -gap.height);
    }
  }
  // Starts from the bounds grown so far, so the shadow's extent takes in strokes and gap; this
  // step must therefore stay after those two. Glow and inner shadow are measured from the plain
  // rectangle and only joined in.
  if ((flags & kBoundsShadow) && isShadow_) answer = answer.unionWith(shadowUnit_->extentBound(answer));
  if ((flags & kBoundsGlow) && glowUnit_->isGlow()) answer = answer.unionWith(glowUnit_->extentBound(rect));
  if ((flags & kBoundsInnerShadow) && innerShadowUnit_->isInnerShadow())
    answer = answer.unionWith(innerShadowUnit_->extentBound(rect));
  return answer;
}

bool VL3StyleUnit2D::clipRectUsed(const vl::Rect& rect) const {
  // Only a shading fill can depend on the clip rectangle; any other fill, or none, answers false
  // without asking a unit.
  if (!isFill_ || fillType_ != VL3FillTypeShading) return false;
  return shaderUnit_->clipRectUsed(rect);
}

std::shared_ptr<vl::CompositorLayer> VL3StyleUnit2D::makeCALayer(const vl::Rect& rect, vl::CompositorLayer* parent,
                                                                 double position) {
  // The lock gives null for a style on the stack or still under construction, because only an
  // object owned by a shared pointer can hand out another owner.
  auto self = std::static_pointer_cast<VL3StyleUnit2D>(weak_from_this().lock());
  if (!self) {
    VLLog("A style that is not held by a shared pointer makes no drawing layer");
    return nullptr;
  }
  return VLCALayer::makeWithStyle(self, rect, parent, position);
}

// --- storage -----------------------------------------------------------------

vl::Value VL3StyleUnit2D::serialize() const {
  vl::Dictionary d;
  d[key_styleIsFill] = isFill_;
  d[key_styleFillingType] = static_cast<long long>(fillType_);
  d[key_shadowIsShadow] = isShadow_;
  d[key_maskUnit] = maskUnit_->serialize();
  d[key_gradientUnit] = gradientUnit_->serialize();
  d[key_textureUnit] = textureUnit_->serialize();
  d[key_shaderUnit] = shaderUnit_->serialize();
  d[key_strokeUnit] = strokeUnit_->serialize();
  d[key_shadowUnit] = shadowUnit_->serialize();
  d[key_innerShadowUnit] = innerShadowUnit_->serialize();
  d[key_glowUnit] = glowUnit_->serialize();
  d[key_styleFillWithSolidColor] = colorizeWithSolidColor_;
  d[key_styleColorizeColor] = VL3Unit2D::archivedStoredColor(colorizeColor_);
  // The permissions are written only when this check answers true, while deserialize takes them
  // from whatever dictionary holds them.
  if (VLEnvironment::useKovashEdition()) {
    vl::Dictionary permit;
    permit[kSettingsPermitTexture] = settingsPermitTexture_;
    permit[kSettingsPermitMask] = settingsPermitMask_;
    permit[kSettingsPermitShading] = settingsPermitShading_;
    d[kSettingsPermit] = vl::Value(permit);
  }
  return vl::Value(d);
}

// Fields of the style are assigned directly, without the setters' notifications and without the
// image-layer rule of setFillType. Entries tested with contains() keep their current value when
// they are absent.
bool VL3StyleUnit2D::deserialize(const vl::Value& dictionary, double buildVersion) {
  if (!dictionary.isDictionary()) {
    VLLog("A 2D style dictionary is not a dictionary; the style keeps its values");
    return true;
  }
  const vl::Value& d = dictionary;
  const double b = buildVersion;
  isFill_ = d[key_styleIsFill].boolValue();
  fillType_ = d[key_styleFillingType].intValue();

  // Older styles had one switch for the drop shadow and the glow.
  const bool hasShadowType = d.contains(key_shadowType);
  const int64_t shadowType = d[key_shadowType].integerValue();
  const bool shadowIsShadow = d[key_shadowIsShadow].boolValue();
  // With the old switch present, any type but 0 turns the drop shadow off. Type 1 with the shadow
  // flag set gives no shadow and, further down, a glow; type 0 with the flag gives the shadow;
  // without the switch the flag alone decides.
  isShadow_ = hasShadowType && shadowType != 0 ? false : shadowIsShadow;

  // Comes before the gradient unit's own entry, so where a dictionary has both, the unit's entry
  // is read last.
  if (d.contains(key_styleFillColor)) gradientUnit_->setColor(VL3Unit2D::unarchivedStoredColor(d[key_styleFillColor]));

  // Older flat styles name library textures with a prefix standing for the
  // library's texture folder. The rest is a name read from a file: looked up
  // only inside the program's folders, and only a texture found there gives
  // its dominant colour as the key colour.
  std::optional<std::string> flatTextureRef;
  if (const vl::Value& ref = d[key_styleTextureDataRef]; ref.isString()) {
    const std::string& s = ref.stringValue();
    if (s.compare(0, kTexturesPrefix.size(), kTexturesPrefix) == 0) {
      std::string rest = s.substr(kTexturesPrefix.size());
      // Drops all leading slashes, so a prefix followed by "//wood.png" leaves "wood.png". A rest
      // made only of slashes becomes empty, since erasing up to npos removes everything.
      rest.erase(0, rest.find_first_not_of('/'));
      flatTextureRef = rest;
      // The reference has to be stored before namedTexture() is asked, because that call takes no
      // name and works from what the unit holds.
      textureUnit_->setStoredDataRef(flatTextureRef);
      if (vl::ImagePtr image = textureUnit_->namedTexture())
        textureUnit_->setKeyColor(VelloraImageAdditions::appropriateColor(*image));
    }
  }

  if (d.contains(key_maskUnit)) {
    maskUnit_->deserialize(d[key_maskUnit], b);
    isMaskAvailable_ = maskUnit_->isMask();
  }
  if (d.contains(key_gradientUnit)) gradientUnit_->deserialize(d[key_gradientUnit], b);

  // A style without a texture entry has its texture keys lying flat in the style's own dictionary.
  // They are gathered into a small one so that the same unit reader serves both forms; the shadow
  // below is treated alike.
  if (d.contains(key_textureUnit)) {
    textureUnit_->deserialize(d[key_textureUnit], b);
  } else {
    vl::Value flat = pick(d, {key_styleTextureDataRef, key_styleTextureAngle, key_styleTexturePhase,
                              key_styleTextureType, key_styleTextureScale, key_styleTextureNameInPackage});
    // The reference without its prefix, as read above.
    if (flatTextureRef) flat.mutableDictionary()[key_styleTextureDataRef] = *flatTextureRef;
    // The shortened reference was put into the copy, so this second reading does not bring the
    // prefixed one back over the value stored above.
    textureUnit_->deserialize(flat, b);
  }

  if (d.contains(key_shaderUnit)) shaderUnit_->deserialize(d[key_shaderUnit], b);
  if (d.contains(key_strokeUnit)) strokeUnit_->deserialize(d[key_strokeUnit], b);

  if (d.contains(key_shadowUnit))
    shadowUnit_->deserialize(d[key_shadowUnit], b);
  else
    shadowUnit_->deserialize(pick(d, {key_shadowColor, key_shadowBlur, key_shadowDistance, key_shadowAngle}), b);
  // Follows the switch as worked out above, so a style whose old type selected the glow does not
  // count as having a shadow.
  isShadowAvailable_ = isShadow_;

  isInnerShadowAvailable_ = innerShadowUnit_->isInnerShadow();
  if (d.contains(key_innerShadowUnit)) innerShadowUnit_->deserialize(d[key_innerShadowUnit], b);

  isGlowAvailable_ = glowUnit_->isGlow();
  if (d.contains(key_glowUnit)) {
    glowUnit_->deserialize(d[key_glowUnit], b);
    // Must follow the unit's own reading, because here the old switch overrules the glow state
    // stored in the unit: type 1 turns it on and any other type off. Without the shadow flag the
    // unit's state stands.
    if (hasShadowType && shadowIsShadow) glowUnit_->setIsGlow(shadowType == 1);
  }

  if (d.contains(key_styleFillWithSolidColor)) colorizeWithSolidColor_ = d[key_styleFillWithSolidColor].boolValue();
  if (d.contains(key_styleColorizeColor))
    colorizeColor_ = VL3Unit2D::unarchivedStoredColor(d[key_styleColorizeColor]);

  // The three permissions are taken together: without this dictionary they all keep their present
  // values.
  if (const vl::Value& permit = d[kSettingsPermit]; permit.isDictionary()) {
    settingsPermitTexture_ = permit[kSettingsPermitTexture].boolValue();
    settingsPermitMask_ = permit[kSettingsPermitMask].boolValue();
    settingsPermitShading_ = permit[kSettingsPermitShading].boolValue();
  }
  return true;
}

bool VL3StyleUnit2D::loadDataVersion2(const vl::Value& dictionary) {
  // Reads the dictionary under the fixed 2.0 document version, so the units treat it as data of
  // that version whatever build is running.
  deserialize(dictionary, documentVersion_2_0);
  return true;
}

// Gives the stored form of the unit that paints the current fill type, even while the fill is
// switched off. Plain colour and gradient share the gradient unit; an unknown type gives an empty
// value.
vl::Value VL3StyleUnit2D::sampleEffectDictionary() const {
  switch (fillType_) {
    case VL3FillTypeColor:
    case VL3FillTypeGradient:
      return gradientUnit_->serialize();
    case VL3FillTypeTexture:
      return textureUnit_->serialize();
    case VL3FillTypeShading:
      return shaderUnit_->serialize();
    default:
      return {};
  }
}

VLEffectChain VL3StyleUnit2D::effectChainForLayer(const VL3Layer* layer) const {
  // The layer is passed on as given and need not be the one assigned to this style.
  return VLEffectChain::forStyle(*this, layer);
}
