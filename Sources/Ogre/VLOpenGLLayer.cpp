#include "Ogre/VLOpenGLLayer.h"

#include "Filters/VLColorHSBAdjustFilter.h"
#include "Platform/Compositor/CompositorTransaction.h"
#include "Platform/ImageFilter/FilterImage.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/MainThread.h"
#include "VLWorkspace.h"

VL_DEFINE_OBJECT(VLOpenGLLayer, vl::CompositorLayer)

void VLOpenGLLayer::registerProperties(vl::ClassInfo&) {}

namespace {

using K = VLOpenGLLayer::ModelKeys;

constexpr const char* kSourceOver = "CISourceOverCompositing";

bool containsRect(const vl::Rect& outer, const vl::Rect& inner) {
  if (inner.isEmpty() || outer.isEmpty()) return false;
  return inner.minX() >= outer.minX() && inner.maxX() <= outer.maxX() && inner.minY() >= outer.minY() &&
         inner.maxY() <= outer.maxY();
}

vl::Value keyValue(const vl::Object* o, const char* key) { return o ? o->valueForKeyPath(key) : vl::Value(); }

}  // namespace

VLOpenGLLayer::VLOpenGLLayer() = default;

VLOpenGLLayer::~VLOpenGLLayer() { observations_.clear(); }

std::shared_ptr<VLOpenGLLayer> VLOpenGLLayer::self() {
  return std::static_pointer_cast<VLOpenGLLayer>(shared_from_this());
}

std::shared_ptr<VLOpenGLLayer> VLOpenGLLayer::makeWithDelegate(const std::shared_ptr<VLOpenGLLayerDelegate>& delegate,
                                                               const vl::Rect& rect, vl::CompositorLayer* parent,
                                                               double z, const std::shared_ptr<VLOpenGLLayer>& glow) {
  if (!delegate || !parent) return nullptr;
  auto layer = std::make_shared<VLOpenGLLayer>();
  vl::CompositorTransaction::Scope transaction;
  layer->setNeedsDisplayOnBoundsChange(true);
  layer->setAnchorPoint({0, 0});
  const vl::Object* model = delegate->modelLayer();
  layer->applyCompositeOperation(model ? keyValue(model, K::compositeOperation).integerValue() : 0, true);
  layer->setFrame(rect);
  layer->setContentsScale(parent->contentsScale());
  parent->addSublayer(layer);
  layer->vl::CompositorLayer::setZPosition(z);
  layer->setLayerDelegate(delegate);
  if (glow) layer->setDependent(glow);
  layer->applyScaleTransform();
  layer->initializeWithLayer(delegate->modelLayer());
  layer->updateSize();
  if (model) {
    const bool colorized = keyValue(model, "isColorized").boolValue();
    if (colorized) layer->colorizeByLayer(const_cast<vl::Object*>(model));
  }
  layer->setNeedsDisplay();
  return layer;
}

// --- delegate and observation -----------------------------------------------------------

void VLOpenGLLayer::observe(vl::Object& object, const std::string& key) {
  std::weak_ptr<VLOpenGLLayer> weak = self();
  observations_.push_back(object.observe(key, [weak, key](const vl::Value& value) {
    if (auto me = weak.lock()) me->observedChange(key, value);
  }));
}

void VLOpenGLLayer::setLayerDelegate(const std::shared_ptr<VLOpenGLLayerDelegate>& delegate) {
  observations_.clear();
  layerFitsInView_ = false;
  delegate_ = delegate;
  vl::Object* model = delegate ? delegate->modelLayer() : nullptr;
  if (!model) return;
  for (const char* key : {K::angle, K::flipX, K::flipY, K::visible, K::opacity, K::originPoint, K::size,
                          K::compositeOperation, K::hueAngle, K::colorSaturation, K::colorBrightness, K::colorize})
    observe(*model, key);
  lastOrigin_ = keyValue(model, K::originPoint).pointValue();
  if (vl::Object* style = delegate->styleObject()) {
    observe(*style, K::cacheValid);
    // The glow unit is observed directly: the style holds the same unit for its life.
    if (auto glow = keyValue(style, "glowUnit").objectAs<vl::Object>()) {
      std::weak_ptr<VLOpenGLLayer> weak = self();
      for (const char* path : {K::showGlowEffect, K::glowEffectOpacity, K::glowEffectWidth, K::glowEffectBrightness}) {
        const std::string key = std::string(path).substr(std::string("glowUnit.").size());
        const std::string full = path;
        observations_.push_back(glow->observe(key, [weak, full](const vl::Value& value) {
          if (auto me = weak.lock()) me->observedChange(full, value);
        }));
      }
    }
  }
  if (auto parent = superlayer()) {
    observe(*parent, vl::CompositorLayer::Keys::contentsScale);
    if (auto grand = parent->superlayer()) observe(*grand, vl::CompositorLayer::Keys::bounds);
  }
  initializeWithLayer(model);
}

void VLOpenGLLayer::observedChange(const std::string& key, const vl::Value& value) {
  vl::Object* model = delegate_ ? delegate_->modelLayer() : nullptr;
  if (key == vl::CompositorLayer::Keys::contentsScale) {
    applyScaleTransform();
    updateSize();
    setNeedsDisplay();
  } else if (key == vl::CompositorLayer::Keys::bounds) {
    updateSize();
    setNeedsDisplay();
  } else if (key == K::size) {
    if (!layerFitsInVisibleRect() && layerFitsInView_) {
      updateSize();
      layerFitsInView_ = false;
    }
    setNeedsDisplay();
  } else if (key == K::originPoint) {
    const vl::Point origin = value.pointValue();
    const vl::Point old = lastOrigin_;
    lastOrigin_ = origin;
    if (layerFitsInVisibleRect()) {
      if (layerFitsInView_) {
        // The picture moves as a whole: no new render.
        vl::CompositorTransaction::Scope transaction;
        const vl::Point p = position();
        setPosition({p.x + origin.x - old.x, p.y + origin.y - old.y});
        if (dependentLayer_) dependentLayer_->setPosition(position());
      } else {
        updateSize();
        setNeedsDisplay();
      }
      layerFitsInView_ = true;
    } else {
      if (layerFitsInView_) updateSize();
      layerFitsInView_ = false;
      setNeedsDisplay();
    }
  } else if (key == K::compositeOperation) {
    applyCompositeOperation(value.integerValue(), false);
  } else if (key == K::angle || key == K::flipX || key == K::flipY) {
    setNeedsDisplay();
  } else if (key == K::visible) {
    updateHidden();
  } else if (key == K::showGlowEffect) {
    setNeedsDisplay();
    updateHidden();
  } else if (key == K::opacity || key == K::glowEffectOpacity) {
    vl::CompositorTransaction::Scope transaction;
    if (key == K::opacity) vl::CompositorLayer::setOpacity(modelOpacity());
    if (dependentLayer_) dependentLayer_->setOpacity(modelOpacity() * glowOpacity());
  } else if (key == K::glowEffectBrightness || key == K::glowEffectWidth) {
    setNeedsDisplay();
  } else if (key == K::hueAngle || key == K::colorSaturation || key == K::colorBrightness || key == K::colorize) {
    colorizeByLayer(model);
  } else if (key == K::cacheValid) {
    if (!value.boolValue()) setNeedsDisplay();
  }
}

// --- the drawing-layer operations ----------------------------------------------------------

double VLOpenGLLayer::modelOpacity() const {
  const vl::Object* model = delegate_ ? delegate_->modelLayer() : nullptr;
  const vl::Value v = keyValue(model, K::opacity);
  return v.isNumber() ? v.doubleValue() : 1.0;
}

bool VLOpenGLLayer::glowIsOn() const {
  const vl::Object* style = delegate_ ? delegate_->styleObject() : nullptr;
  return keyValue(style, K::showGlowEffect).boolValue();
}

double VLOpenGLLayer::glowOpacity() const {
  const vl::Object* style = delegate_ ? delegate_->styleObject() : nullptr;
  const vl::Value v = keyValue(style, K::glowEffectOpacity);
  return v.isNumber() ? v.doubleValue() : 0.0;
}

void VLOpenGLLayer::updateHidden() {
  const vl::Object* model = delegate_ ? delegate_->modelLayer() : nullptr;
  vl::CompositorTransaction::Scope transaction;
  setHidden(model && !keyValue(model, K::visible).boolValue());
  if (dependentLayer_) dependentLayer_->setHidden(isHidden() || !glowIsOn());
}

void VLOpenGLLayer::initializeWithLayer(vl::Object* layer) {
  if (!layer) return;
  vl::CompositorTransaction::Scope transaction;
  setHidden(!keyValue(layer, K::visible).boolValue());
  if (dependentLayer_) dependentLayer_->setHidden(isHidden() || !glowIsOn());
  const vl::Value opacity = keyValue(layer, K::opacity);
  const double o = opacity.isNumber() ? opacity.doubleValue() : 1.0;
  vl::CompositorLayer::setOpacity(o);
  if (dependentLayer_) dependentLayer_->setOpacity(o * glowOpacity());
}

void VLOpenGLLayer::updateSize() {
  auto parent = superlayer();
  auto grand = parent ? parent->superlayer() : nullptr;
  if (!grand) return;
  // The grand-parent's own area (the canvas's visible part) in the parent's coordinates.
  vl::Rect frame = grand->convertRectToLayer(grand->bounds(), parent.get());
  frame.size = grand->frame().size;
  vl::CompositorTransaction::Scope transaction;
  const vl::AffineTransform own = transform();
  setTransform(vl::AffineTransform());
  setFrame(frame);
  setTransform(own);
  if (dependentLayer_) {
    const vl::AffineTransform glow = dependentLayer_->transform();
    dependentLayer_->setTransform(vl::AffineTransform());
    dependentLayer_->setFrame(frame);
    dependentLayer_->setTransform(glow);
  }
}

void VLOpenGLLayer::setZPosition(double z) {
  vl::CompositorLayer::setZPosition(z);
  if (z > 0 && dependentLayer_) dependentLayer_->setZPosition(z + 0.5);
}

void VLOpenGLLayer::colorizeByLayer(vl::Object* layer) {
  if (!layer || !keyValue(layer, K::visible).boolValue()) return;
  const std::vector<double> vector{keyValue(layer, K::hueAngle).doubleValue(),
                                   keyValue(layer, K::colorSaturation).doubleValue(),
                                   keyValue(layer, K::colorBrightness).doubleValue(),
                                   keyValue(layer, K::colorize).boolValue() ? 1.0 : 0.0};
  if (!filters().empty()) {
    // Layer changes belong to the main thread.
    std::weak_ptr<VLOpenGLLayer> weak = self();
    vl::performOnMainThread([weak, vector] {
      if (auto me = weak.lock()) me->setColorizeVector(vector);
    });
    return;
  }
  VLColorHSBAdjustFilter::initialize();
  vl::FilterPtr filter = vl::Filter::withName("VLColorHSBAdjustFilter");
  if (!filter) return;
  filter->setDefaults();
  filter->setInput("inputHSBVector", vl::Value(std::make_shared<vl::FilterVector>(vector)));
  filter->setName(kColorizeFilter);
  setFilters({filter});
}

void VLOpenGLLayer::setColorizeVector(const std::vector<double>& vector) {
  vl::CompositorTransaction::Scope transaction;
  setFilterInput(kColorizeFilter, "inputHSBVector", vl::Value(std::make_shared<vl::FilterVector>(vector)));
}

void VLOpenGLLayer::removeFromSuperlayer() {
  observations_.clear();
  vl::CompositorLayer::removeFromSuperlayer();
  delegate_.reset();
}

void VLOpenGLLayer::applyScaleTransform() {
  // The picture is rendered at the parent's pixel scale, so it is drawn
  // untransformed: the scale transform of a layer with its own backing
  // scale is the identity here.
  auto parent = superlayer();
  const double scale = parent && parent->contentsScale() > 0 ? parent->contentsScale() : 1.0;
  vl::CompositorTransaction::Scope transaction;
  for (vl::CompositorLayer* layer : {static_cast<vl::CompositorLayer*>(this),
                                     static_cast<vl::CompositorLayer*>(dependentLayer_.get())}) {
    if (!layer) continue;
    layer->setContentsScale(scale);
    layer->setTransform(vl::AffineTransform());
  }
}

void VLOpenGLLayer::applyCompositeOperation(long long index, bool fallback) {
  const vl::Array& filters = VLWorkspace::compositingFilters();
  const bool inTable = index >= 0 && static_cast<size_t>(index) < filters.size();
  if (fallback && !(index > 0 && inTable)) {
    setCompositingFilterName(kSourceOver);
    return;
  }
  if (!inTable) return;
  setCompositingFilterName(filters[static_cast<size_t>(index)].stringValue());
  if (!fallback) setNeedsDisplay();
}

void VLOpenGLLayer::setDependent(const std::shared_ptr<VLOpenGLLayer>& layer) {
  dependentLayer_ = layer;
  if (layer) layer->setTransform(transform());
}

bool VLOpenGLLayer::layerFitsInVisibleRect() const {
  const vl::Object* model = delegate_ ? delegate_->modelLayer() : nullptr;
  if (!model) return false;
  const vl::Rect rect(keyValue(model, K::originPoint).pointValue(), keyValue(model, K::size).sizeValue());
  return containsRect(frame(), rect);
}

// --- contents ---------------------------------------------------------------------------------

void VLOpenGLLayer::setTexturePixels(const VLLayerPixels& pixels) {
  hasTexture_ = !pixels.isEmpty();
  if (!hasTexture_) {
    setContents(nullptr);
    return;
  }
  setContentsPixels(pixels.rgba.data(), pixels.width, pixels.height, size_t(pixels.width) * 4);
}

void VLOpenGLLayer::setTexturePixels(VLLayerPixels&& pixels) { setTexturePixels(static_cast<const VLLayerPixels&>(pixels)); }

void VLOpenGLLayer::display() {
  // No texture yet shows transparent black.
  if (!delegate_ || !delegate_->render3dLayer(*this)) setTexturePixels(VLLayerPixels{});
  // The glow of this render shows in the same frame.
  if (dependentLayer_) {
    dependentLayer_->setNeedsDisplay();
    dependentLayer_->displayIfNeeded();
  }
}
