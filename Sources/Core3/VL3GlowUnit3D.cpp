/*
 * Makes a 3D object glow in two stages: a compositor produces the glow during the render, and a
 * separate drawing layer shows its pixels. beginUpdateViewport() moves and switches the compositor
 * and gives the shared listener the width and brightness. The resulting pixels come in through
 * setRenderPixels() and are handed out when the drawing layer calls render3dLayer(). Opacity takes
 * no part in the render and acts on the drawing layer alone. The dictionary is written only for a
 * glow that is on, and reading stops early for one that is off.
 */
#include "Core3/VL3GlowUnit3D.h"

#include "Ogre/Listeners/GlowCompositorListener.h"
#include "Platform/Compositor/CompositorTransaction.h"
#include "VLNumberRange.h"

VL_DEFINE_OBJECT(VL3GlowUnit3D, VL3CachedObject)

void VL3GlowUnit3D::registerProperties(vl::ClassInfo& info) {
  info.property(Keys::showGlowEffect, &VL3GlowUnit3D::showGlowEffect, &VL3GlowUnit3D::setShowGlowEffect);
  info.property(Keys::glowEffectWidth, &VL3GlowUnit3D::glowEffectWidth, &VL3GlowUnit3D::setGlowEffectWidth);
  info.property(Keys::glowEffectBrightness, &VL3GlowUnit3D::glowEffectBrightness,
                &VL3GlowUnit3D::setGlowEffectBrightness);
  info.property(Keys::glowEffectOpacity, &VL3GlowUnit3D::glowEffectOpacity, &VL3GlowUnit3D::setGlowEffectOpacity);
}

VL3GlowUnit3D::VL3GlowUnit3D() : compositor_(kCompositor, GlowCompositorListener::sharedGlowCompositorListener()) {
  initMembers();
}

// Assigns the members directly, so observers are not told of the reset, unlike with the setters.
void VL3GlowUnit3D::initMembers() {
  showGlowEffect_ = false;
  glowEffectWidth_ = 0.37f;
  glowEffectBrightness_ = 0.2f;
  glowEffectOpacity_ = 0.6f;
  setCacheInvalidate();
}

void VL3GlowUnit3D::setShowGlowEffect(bool on) {
  if (on == showGlowEffect_) return;
  showGlowEffect_ = on;
  // Switching off leaves the cache state alone; the change is still reported to observers.
  if (on) setCacheInvalidate();
  didChangeValueForKey(Keys::showGlowEffect);
}

void VL3GlowUnit3D::setGlowEffectWidth(float width) {
  // Clamped before it is stored, so listenerWidth() yields 1 to 21.
  glowEffectWidth_ = static_cast<float>(VLNumberRange::clamped(width, 0, 1, glowEffectWidth_));
  setCacheInvalidate();
  didChangeValueForKey(Keys::glowEffectWidth);
}

void VL3GlowUnit3D::setGlowEffectBrightness(float brightness) {
  glowEffectBrightness_ = static_cast<float>(VLNumberRange::clamped(brightness, 0, 1, glowEffectBrightness_));
  setCacheInvalidate();
  didChangeValueForKey(Keys::glowEffectBrightness);
}

void VL3GlowUnit3D::setGlowEffectOpacity(float opacity) {
  glowEffectOpacity_ = static_cast<float>(VLNumberRange::finite(opacity, glowEffectOpacity_, "Glow opacity"));
  // No invalidation here: the glow pixels do not depend on the opacity.
  didChangeValueForKey(Keys::glowEffectOpacity);
}

// Only stores the pixels; the drawing layer gets them at its next render3dLayer() call.
void VL3GlowUnit3D::setRenderPixels(VLLayerPixels pixels) { renderPixels_ = std::move(pixels); }

// --- drawing layer ---------------------------------------------------------------------

std::shared_ptr<VLOpenGLLayer> VL3GlowUnit3D::makeGlowLayer(const vl::Rect& rect, vl::CompositorLayer* parent,
                                                            double position) {
  if (!parent) return nullptr;
  auto layer = std::make_shared<VLOpenGLLayer>();
  // Lives until the function returns, so the whole setup of the layer belongs to one transaction.
  vl::CompositorTransaction::Scope transaction;
  vl::Dictionary actions = layer->actions();
  // Other actions of the layer are kept; the listed keys are overwritten with null before the
  // properties are set.
  for (const char* key :
       {"position", "bounds", "actions", "onOrderIn", "contents", "transform", "filters", "hidden", "opacity"})
    actions[key] = vl::Value();
  layer->setActions(actions);
  layer->setNeedsDisplayOnBoundsChange(true);
  parent->addSublayer(layer);
  layer->setCompositingFilterName(kBlendFilter);
  // Opacity and visibility are taken once here. The setters do not touch the layer, so later
  // changes have to be carried over by an observer of their keys.
  layer->setOpacity(glowEffectOpacity_);
  layer->setHidden(!showGlowEffect_);
  // The qualified name calls the base version directly, past any override in VLOpenGLLayer. A 3D
  // layer at 3 gets its glow at 3.5, below a neighbour at 4.
  layer->vl::CompositorLayer::setZPosition(position + 0.5);
  layer->setAnchorPoint({0, 0});
  layer->setFrame(rect);
  layer->setContentsScale(parent->contentsScale());
  // shared_from_this() requires the unit to be owned by a shared_ptr already.
  layer->setLayerDelegate(std::static_pointer_cast<VL3GlowUnit3D>(shared_from_this()));
  return layer;
}

std::shared_ptr<vl::CompositorLayer> VL3GlowUnit3D::makeCALayer(const vl::Rect& rect, vl::CompositorLayer* parent,
                                                                double position) {
  return makeGlowLayer(rect, parent, position);
}

bool VL3GlowUnit3D::render3dLayer(VLOpenGLLayer& layer) {
  if (!showGlowEffect_ || renderPixels_.isEmpty()) {
    // Replaces the texture set earlier, so an old glow does not stay in the layer.
    layer.setTexturePixels(VLLayerPixels{});
    return false;
  }
  layer.setTexturePixels(renderPixels_);
  layer.setActualRect({0, 0, 1, 1});
  return true;
}

// --- engine ----------------------------------------------------------------------------------

void VL3GlowUnit3D::setupGlow(Ogre::SceneManager*, Ogre::Viewport* viewport) {
  // Invalidates only when moveTo() reports true; otherwise the cache state is kept.
  if (!compositor_.moveTo(viewport)) return;
  setCacheInvalidate();
}

void VL3GlowUnit3D::beginUpdateViewport(Ogre::Viewport* viewport, Ogre::SceneManager* scene) {
  setupGlow(scene, viewport);
  // Runs for a glow that is off too, since the compositor may still be enabled from an earlier
  // render.
  if (compositor_.viewport()) compositor_.setEnabled(showGlowEffect_);
  if (showGlowEffect_) {
    compositor_.markDirty();
    GlowCompositorListener* listener = GlowCompositorListener::sharedGlowCompositorListener();
    // The listener is shared by all glow units, so its values are set again for each render. The
    // default width 0.37 arrives as 0.37 * 20 + 1 = 8.4.
    listener->setGlowEffectWidth(listenerWidth(glowEffectWidth_));
    listener->setGlowEffectBrightness(glowEffectBrightness_);
  }
  // Comes last because setupGlow() may have invalidated the cache just before.
  markCacheValid();
}

// --- stored form --------------------------------------------------------------------------------

vl::Value VL3GlowUnit3D::serialize() const {
  // A glow that is off loses its width, brightness and opacity in the stored form.
  if (!showGlowEffect_) return vl::Value();
  vl::Dictionary d;
  d[key_glow3DShow] = true;
  d[key_glow3DWidth] = static_cast<double>(glowEffectWidth_);
  d[key_glow3DBrightness] = static_cast<double>(glowEffectBrightness_);
  d[key_glow3DOpacity] = static_cast<double>(glowEffectOpacity_);
  return vl::Value(d);
}

bool VL3GlowUnit3D::deserialize(const vl::Value& dictionary, double) {
  const vl::Value& show = dictionary[key_glow3DShow];
  // Read first because it decides about the rest. If the entry is null the current state counts,
  // so a glow that is already on still takes the other values.
  if (!show.isNull()) setShowGlowEffect(show.boolValue());
  if (!showGlowEffect_) return true;
  const vl::Value& width = dictionary[key_glow3DWidth];
  // Null entries keep the current value; stored numbers go through the setters and their range
  // checks.
  if (!width.isNull()) setGlowEffectWidth(static_cast<float>(width.doubleValue()));
  const vl::Value& brightness = dictionary[key_glow3DBrightness];
  if (!brightness.isNull()) setGlowEffectBrightness(static_cast<float>(brightness.doubleValue()));
  const vl::Value& opacity = dictionary[key_glow3DOpacity];
  if (!opacity.isNull()) setGlowEffectOpacity(static_cast<float>(opacity.doubleValue()));
  setCacheInvalidate();
  return true;
}
