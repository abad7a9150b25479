/*
 * Keeps a canvas layer showing a picture its delegate renders, and decides for each observed
 * change whether to render again, shift the picture or only restyle it. Changes arrive through
 * observe and end in observedChange, which calls setNeedsDisplay, updateSize or applyLook; display
 * then has the delegate render and hand pixels back through setTexturePixels. layerFitsInView_ and
 * lastOrigin_ carry the state of a drag from one origin change to the next. Callbacks hold weak
 * references made from shared_from_this, so the layer must be owned by a shared_ptr before a
 * delegate is set.
 */
#include "Ogre/VLOpenGLLayer.h"

#include "Platform/Compositor/CompositorTransaction.h"
#include "Platform/Compositor/InteractiveGesture.h"
#include "Platform/ImageFilter/FilterImage.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/MainThread.h"

VL_DEFINE_OBJECT(VLOpenGLLayer, vl::CompositorLayer)

void VLOpenGLLayer::registerProperties(vl::ClassInfo&) {}

namespace {

using K = VLOpenGLLayer::ModelKeys;

// Touching edges count as inside, but an empty rectangle is never contained, so a model layer of
// zero size is not moved as a whole.
bool containsRect(const vl::Rect& outer, const vl::Rect& inner) {
  if (inner.isEmpty() || outer.isEmpty()) return false;
  return inner.minX() >= outer.minX() && inner.maxX() <= outer.maxX() && inner.minY() >= outer.minY() &&
         inner.maxY() <= outer.maxY();
}

vl::Value keyValue(const vl::Object* o, const char* key) { return o ? o->valueForKeyPath(key) : vl::Value(); }

}  // namespace

VLOpenGLLayer::VLOpenGLLayer() = default;

VLOpenGLLayer::~VLOpenGLLayer() {
  observations_.clear();
  gesturesEnded_.reset();
}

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
  layer->setFrame(rect);
  layer->setContentsScale(parent->contentsScale());
  // Joins the tree before setLayerDelegate, which looks up the parent and grand-parent to observe
  // them.
  parent->addSublayer(layer);
  // The base class call leaves the glow layer's z alone; a glow layer given here keeps its own z
  // until setZPosition is called.
  layer->vl::CompositorLayer::setZPosition(z);
  layer->setLayerDelegate(delegate);
  // Set before the scale and size steps so that both reach the glow layer too.
  if (glow) layer->setDependent(glow);
  layer->applyScaleTransform();
  layer->initializeWithLayer(delegate->modelLayer());
  // Replaces the frame given as rect when the parent has a parent of its own; otherwise rect
  // stands.
  layer->updateSize();
  layer->setNeedsDisplay();
  return layer;
}

// --- delegate and observation -----------------------------------------------------------

void VLOpenGLLayer::observe(vl::Object& object, const std::string& key) {
  // The observation is stored in this layer, so a strong reference in its callback would keep the
  // layer alive for ever.
  std::weak_ptr<VLOpenGLLayer> weak = self();
  observations_.push_back(object.observe(key, [weak, key](const vl::Value& value) {
    if (auto me = weak.lock()) me->observedChange(key, value);
  }));
}

void VLOpenGLLayer::setLayerDelegate(const std::shared_ptr<VLOpenGLLayerDelegate>& delegate) {
  observations_.clear();
  gesturesEnded_.reset();
  // Forgets any drag in progress: the first origin change under the new delegate renders, and only
  // later ones may shift the picture.
  layerFitsInView_ = false;
  delegate_ = delegate;
  vl::Object* model = delegate ? delegate->modelLayer() : nullptr;
  // A delegate without a model layer gets no observations at all, not even of the parent; the
  // layer that has this one as its dependent drives it.
  if (!model) return;
  {
    // A gesture frame gives way to the full picture once the gestures end.
    std::weak_ptr<VLOpenGLLayer> weak = self();
    gesturesEnded_ = vl::NotificationCenter::defaultCenter().addObserver(
        vl::InteractiveGesture::kDidEndNotification, nullptr, [weak](const vl::Notification&) {
          if (auto me = weak.lock(); me && me->showsGestureFrame_) me->setNeedsDisplay();
        });
  }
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
        // The unit is observed by its short key but reported under the full one that
        // observedChange compares: "glowUnit.showGlowEffect" is observed as "showGlowEffect".
        const std::string key = std::string(path).substr(std::string("glowUnit.").size());
        const std::string full = path;
        observations_.push_back(glow->observe(key, [weak, full](const vl::Value& value) {
          if (auto me = weak.lock()) me->observedChange(full, value);
        }));
      }
    }
  }
  // These follow the parents of this moment; after a move to another parent the delegate must be
  // set again to observe the new ones.
  if (auto parent = superlayer()) {
    observe(*parent, vl::CompositorLayer::Keys::contentsScale);
    if (auto grand = parent->superlayer()) observe(*grand, vl::CompositorLayer::Keys::bounds);
  }
  initializeWithLayer(model);
}

void VLOpenGLLayer::observedChange(const std::string& key, const vl::Value& value) {
  if (key == vl::CompositorLayer::Keys::contentsScale) {
    applyScaleTransform();
    updateSize();
    setNeedsDisplay();
  } else if (key == vl::CompositorLayer::Keys::bounds) {
    updateSize();
    setNeedsDisplay();
  } else if (key == K::size) {
    // Earlier shifts may have carried the frame away from the visible area; once the rectangle no
    // longer fits, it is put back.
    if (!layerFitsInVisibleRect() && layerFitsInView_) {
      updateSize();
      layerFitsInView_ = false;
    }
    setNeedsDisplay();
  } else if (key == K::originPoint) {
    const vl::Point origin = value.pointValue();
    const vl::Point old = lastOrigin_;
    // Stored on every path, also where old goes unused, so the next shift counts only the latest
    // step.
    lastOrigin_ = origin;
    if (layerFitsInVisibleRect()) {
      // Shifting is allowed only when the rectangle already fitted at the previous origin change;
      // a picture rendered while partly outside would lack its cut-off part. An origin going from
      // (10, 20) to (14, 17) moves a layer at (0, 0) to (4, -3).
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
  } else if (key == K::compositeOperation || key == K::opacity || key == K::glowEffectOpacity ||
             key == K::hueAngle || key == K::colorSaturation || key == K::colorBrightness || key == K::colorize) {
    // These keys change only how the finished picture is composited, so no new render is asked
    // for.
    applyLook();
  } else if (key == K::angle || key == K::flipX || key == K::flipY) {
    setNeedsDisplay();
  } else if (key == K::visible) {
    updateHidden();
  } else if (key == K::showGlowEffect) {
    // Both steps are needed: the glow picture is redrawn as part of display, while its visibility
    // is set by the look that updateHidden applies.
    setNeedsDisplay();
    updateHidden();
  } else if (key == K::glowEffectBrightness || key == K::glowEffectWidth) {
    setNeedsDisplay();
  } else if (key == K::cacheValid) {
    // Only the change to invalid calls for a render; turning valid again needs nothing.
    if (!value.boolValue()) setNeedsDisplay();
  }
}

// --- the drawing-layer operations ----------------------------------------------------------

void VLOpenGLLayer::applyLook() {
  // Layer changes belong to the main thread (at once when called there).
  std::weak_ptr<VLOpenGLLayer> weak = self();
  vl::performOnMainThread([weak] {
    auto me = weak.lock();
    // The block may run later than the call, when the layer is gone or removeFromSuperlayer has
    // released the delegate.
    if (!me || !me->delegate_) return;
    vl::CompositorTransaction::Scope transaction;
    me->delegate_->applyLook(*me);
  });
}

void VLOpenGLLayer::updateHidden() {
  const vl::Object* model = delegate_ ? delegate_->modelLayer() : nullptr;
  vl::CompositorTransaction::Scope transaction;
  // Without a model layer this shows the layer rather than hiding it.
  setHidden(model && !keyValue(model, K::visible).boolValue());
  // The glow layer's visibility is part of the look.
  applyLook();
}

void VLOpenGLLayer::initializeWithLayer(vl::Object* layer) {
  if (!layer) return;
  vl::CompositorTransaction::Scope transaction;
  setHidden(!keyValue(layer, K::visible).boolValue());
  applyLook();
}

void VLOpenGLLayer::updateSize() {
  auto parent = superlayer();
  auto grand = parent ? parent->superlayer() : nullptr;
  if (!grand) return;
  // The grand-parent's own area (the canvas's visible part) in the parent's coordinates.
  vl::Rect frame = grand->convertRectToLayer(grand->bounds(), parent.get());
  // Only the origin is kept from the conversion. If bounds of 400 x 300 fill a frame of 800 x 600,
  // this layer becomes 800 x 600.
  frame.size = grand->frame().size;
  vl::CompositorTransaction::Scope transaction;
  // The transform is lifted while the frame is set, so that the rectangle applies to the
  // untransformed layer, and is then restored.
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
  // A z of 3 puts the glow at 3.5, still below a neighbour at 4. At 0 or below the glow keeps its
  // previous z.
  if (z > 0 && dependentLayer_) dependentLayer_->setZPosition(z + 0.5);
}

void VLOpenGLLayer::colorizeByLayer(vl::Object* layer) {
  if (!layer || !keyValue(layer, K::visible).boolValue()) return;
  applyLook();
}

void VLOpenGLLayer::removeFromSuperlayer() {
  // Observations end first so that no change reaches a layer being taken down; the delegate goes
  // last, as this may release its final reference.
  observations_.clear();
  gesturesEnded_.reset();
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

void VLOpenGLLayer::setDependent(const std::shared_ptr<VLOpenGLLayer>& layer) {
  dependentLayer_ = layer;
  // Only the transform is copied here; the frame follows with the next updateSize.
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
  // A buffer shorter than width * height * 4 also counts as empty, so 100 x 50 pixels need 20000
  // bytes; anything less clears the contents instead of being read past its end.
  hasTexture_ = !pixels.isEmpty();
  if (!hasTexture_) {
    setContents(nullptr);
    return;
  }
  setContentsPixels(pixels.rgba.data(), pixels.width, pixels.height, size_t(pixels.width) * 4);
}

// The cast selects the const overload; without a cast to const the call could pick this overload
// again and recurse without end.
void VLOpenGLLayer::setTexturePixels(VLLayerPixels&& pixels) { setTexturePixels(static_cast<const VLLayerPixels&>(pixels)); }

void VLOpenGLLayer::display() {
  // The layer of a 3D style (one with a model layer) draws cheaper during a gesture.
  gestureFrame_ = delegate_ && delegate_->modelLayer() && vl::InteractiveGesture::isAnyActive();
  // A picture moved as a whole may lie between device pixels; a new render
  // covers the visible area from its own place again, as the page lies.
  updateSize();
  // No texture yet shows transparent black.
  if (!delegate_ || !delegate_->render3dLayer(*this)) setTexturePixels(VLLayerPixels{});
  // Recorded only after the render, since the delegate reads gestureFrame_ while drawing; clearing
  // that flag next makes isGestureFrame false outside a render.
  showsGestureFrame_ = gestureFrame_;
  gestureFrame_ = false;
  // The glow of this render shows in the same frame.
  if (dependentLayer_) {
    dependentLayer_->setNeedsDisplay();
    dependentLayer_->displayIfNeeded();
  }
}
