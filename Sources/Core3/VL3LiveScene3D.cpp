/*
 * Renders one 3D layer off screen through Ogre and hands the pixels to the drawing layer that
 * asked for them. render3dLayer turns the model layer's bounds into a placement in pixels and
 * calls renderToTexture, which makes the scene on first use, readies camera and object, picks a
 * viewport, runs the units in a fixed order, draws once and copies picture and glow into memory.
 * The units work on one shared scene manager and viewport. A unit whose cache turns invalid
 * invalidates the whole scene, except while rendering_ is set.
 */
#include "Core3/VL3LiveScene3D.h"

#include <OGRE/OgreCamera.h>
#include <OGRE/OgreCompositorChain.h>
#include <OGRE/OgreCompositorInstance.h>
#include <OGRE/OgreCompositorManager.h>
#include <OGRE/OgreEntity.h>
#include <OGRE/OgreException.h>
#include <OGRE/OgreHardwarePixelBuffer.h>
#include <OGRE/OgreMaterialManager.h>
#include <OGRE/OgrePass.h>
#include <OGRE/OgreRenderTexture.h>
#include <OGRE/OgreRoot.h>
#include <OGRE/OgreSubEntity.h>
#include <OGRE/OgreTechnique.h>
#include <OGRE/OgreTextureManager.h>
#include <OGRE/OgreViewport.h>

#include <cmath>

#include "ArchiveKeys.h"

#include "Core3/VL3CameraUnit3D.h"
#include "Core3/VL3DataProvider3D.h"
#include "Core3/VL3FocusUnit3D.h"
#include "Core3/VL3GlowUnit3D.h"
#include "Core3/VL3Layer.h"
#include "Core3/VL3LightingUnit3D.h"
#include "Core3/VL3ObjectUnit3D.h"
#include "Core3/VL3ShadowUnit3D.h"
#include "Ogre/CVLSceneManager.h"
#include "Ogre/Core/QJOgreLock.h"
#include "Ogre/Core/VL3CoreUtils.h"
#include "Ogre/Listeners/GlowCompositorListener.h"
#include "Ogre/Listeners/VLBlurCompositorListener.h"
#include "Ogre/Listeners/VLFocusBlurCompositorListener.h"
#include "Ogre/VL3Renderer3D.h"
#include "Platform/Foundation/Log.h"
#include "VelloraColorAdditions.h"

VL_DEFINE_OBJECT(VL3LiveScene3D, VL3CachedObject)

void VL3LiveScene3D::registerProperties(vl::ClassInfo& info) {
  info.property(Keys::shadowUnit, &VL3LiveScene3D::shadowUnit);
  info.property(Keys::glowUnit, &VL3LiveScene3D::glowUnit);
  info.property(Keys::focusUnit, &VL3LiveScene3D::focusUnit);
}

namespace {

// Viewport sizes that differ by no more than this keep the render texture.
constexpr int kResizeSlack = 30;

// A warm key light from the upper left, a cool fill from the right and a dim
// light from above, until the material unit brings the layer's own.
vl::Value defaultLights() {
  // Each spot is written with X, Y and Z and no angle, the form the lighting unit uses directly:
  // before any turn by nodeAngle, Spot1 stands at (-0.5R, 0.6R, 0.8R) for the light distance R.
  auto spot = [](bool on, double x, double y, double z, double r, double g, double b) {
    return vl::Value(vl::Dictionary{{key_lightState, vl::Value(on)},
                                    {key_lightX, vl::Value(x)},
                                    {key_lightY, vl::Value(y)},
                                    {key_lightZ, vl::Value(z)},
                                    {key_lightDiffuseColor,
                                     VelloraColorAdditions::archiveValueWithColor(vl::Color::rgb(r, g, b, 1))}});
  };
  return vl::Value(vl::Dictionary{
      {key_lightSpotlights, vl::Value(vl::Dictionary{{"Spot1", spot(true, -0.5, 0.6, 0.8, 1, 0.95, 0.85)},
                                                     {"Spot2", spot(true, 0.7, -0.2, 0.6, 0.45, 0.55, 0.9)}})},
      {key_lightDirectionalLight,
       vl::Value(vl::Dictionary{{key_lightState, vl::Value(true)},
                                {key_lightHeight, vl::Value(-1)},
                                {key_lightDiffuseColor,
                                 VelloraColorAdditions::archiveValueWithColor(vl::Color::rgb(0.2, 0.2, 0.2, 1))}})}});
}

}  // namespace

// Makes the units and wires them together but no scene manager: scene_ stays null until
// ensureScene runs in the first render.
VL3LiveScene3D::VL3LiveScene3D(std::shared_ptr<VL3DataProvider3D> provider, std::weak_ptr<VL3Layer> layer)
    : provider_(std::move(provider)),
      layer_(std::move(layer)),
      object_(std::make_shared<VL3ObjectUnit3D>()),
      camera_(std::make_shared<VL3CameraUnit3D>()),
      lighting_(std::make_shared<VL3LightingUnit3D>()),
      shadow_(std::make_shared<VL3ShadowUnit3D>()),
      glow_(std::make_shared<VL3GlowUnit3D>()),
      focus_(std::make_shared<VL3FocusUnit3D>()) {
  if (provider_) object_->assignDataProvider(provider_);
  shadow_->assignObjectUnit(object_);
  // The lights are set before the observers below exist, so these two calls do not invalidate the
  // scene through them.
  lighting_->setLightDictionary(defaultLights());
  lighting_->setAmbientLight(vl::Color::rgb(0.35, 0.35, 0.4));
  // Any unit that turns invalid invalidates the scene, which redraws its layer.
  for (vl::Object* unit : std::initializer_list<vl::Object*>{object_.get(), camera_.get(), lighting_.get(),
                                                             shadow_.get(), glow_.get(), focus_.get()}) {
    const bool isObject = unit == object_.get();
    // The callback captures this, so its observation is kept in observations_ and dropped first in
    // the destructor.
    observations_.push_back(unit->observe(Keys::cacheValid, [this, isObject](const vl::Value& v) {
      if (v.boolValue() || rendering_) return;
      // The shadow unit works from the object unit, so it hears of the change before the scene is
      // invalidated.
      if (isObject) shadow_->objectUnitChanged();
      setCacheInvalidate();
    }));
  }
}

// Takes things down from the dependent to the depended on: observers, the texture with its
// viewport, the object and camera, the material, and the scene manager last.
VL3LiveScene3D::~VL3LiveScene3D() {
  observations_.clear();
  // The texture and the material are made only once a scene exists, so without one there is
  // nothing of them to remove and the lock is not needed.
  if (!scene_) return;
  QJOgreLocker lock;
  releaseTexture();
  object_.reset();
  camera_.reset();
  if (!materialName_.empty()) Ogre::MaterialManager::getSingleton().remove(materialName_, Ogre::RGN_DEFAULT);
  if (scene_) Ogre::Root::getSingleton().destroySceneManager(scene_);
}

std::shared_ptr<VLOpenGLLayer> VL3LiveScene3D::makeCALayer(const std::shared_ptr<VL3Layer>& layer,
                                                           const vl::Rect& rect, vl::CompositorLayer* parent,
                                                           double z) {
  if (!layer || !parent || !layer->dataProvider3D()) return nullptr;
  // Without an X display the engine cannot start: the layer is not shown
  // (said once) and the canvas goes on with the others.
  static bool engineUnavailable = false;
  // The flag is static, so one failed start makes every later call in the process return here
  // without trying the engine again.
  if (engineUnavailable) return nullptr;
  try {
    // Called for its side effect: starting the engine here brings a failure out before any layer
    // has been added to the parent. Ogre::Exception derives from std::exception, so the catch
    // below takes engine errors too.
    VL3Renderer3D::sharedRenderer3D();
  } catch (const std::exception& e) {
    engineUnavailable = true;
    VLLog("3D layers are not shown: the 3D engine did not start (%s)", e.what());
    return nullptr;
  }
  auto scene = std::make_shared<VL3LiveScene3D>(layer->dataProvider3D(), layer);
  // The glow layer comes first because the drawing layer takes it as an argument.
  std::shared_ptr<VLOpenGLLayer> glow = scene->glow_->makeGlowLayer(rect, parent, z);
  return VLOpenGLLayer::makeWithDelegate(scene, rect, parent, z, glow);
}

// The shared pointer from lock() lives only for this expression, so the raw pointer does not keep
// the layer alive; it is null once the layer is gone.
vl::Object* VL3LiveScene3D::modelLayer() const { return layer_.lock().get(); }

void VL3LiveScene3D::setMaterialColor(float r, float g, float b) {
  // Before the first render the colour is only stored; ensureScene applies it when it makes the
  // scene.
  materialColor_ = Ogre::ColourValue(r, g, b, 1.f);
  if (scene_) applyMaterialColor();
  setCacheInvalidate();
}

// Makes the material on the first call and edits the same one afterwards, so the object need not
// be given a new name. The name is built from id_, which must be set before this runs and keeps
// the materials of several scenes apart in Ogre's global manager.
void VL3LiveScene3D::applyMaterialColor() {
  auto& materials = Ogre::MaterialManager::getSingleton();
  if (materialName_.empty()) {
    materialName_ = "LiveMaterial_" + id_;
    materials.create(materialName_, Ogre::RGN_DEFAULT);
  }
  Ogre::MaterialPtr material = materials.getByName(materialName_, Ogre::RGN_DEFAULT);
  if (!material) return;
  const Ogre::ColourValue& c = materialColor_;
  Ogre::Pass* pass = material->getTechnique(0)->getPass(0);
  pass->setLightingEnabled(true);
  pass->setDiffuse(c.r, c.g, c.b, 1.f);
  // The ambient part is 0.3 of the colour: the default (0.85, 0.6, 0.25) gives (0.255, 0.18,
  // 0.075).
  pass->setAmbient(c.r * 0.3f, c.g * 0.3f, c.b * 0.3f);
  pass->setSpecular(0.5f, 0.5f, 0.5f, 1.f);
  pass->setShininess(30.f);
}

bool VL3LiveScene3D::ensureScene() {
  if (scene_) return true;
  // This starts the engine if need be; Ogre::Root::getSingleton() below needs it running.
  VL3Renderer3D::sharedRenderer3D();
  // renderToTexture already holds this lock when it calls here, so the lock has to be one that the
  // same thread can take twice.
  QJOgreLocker lock;
  id_ = VL3CoreUtils::stringWithUUID();
  scene_ = Ogre::Root::getSingleton().createSceneManager("CVLSceneManager", "Scene_" + id_);
  if (!scene_) return false;
  if (auto* ours = dynamic_cast<CVLSceneManager*>(scene_)) {
    ours->setShadowTechnique(Ogre::SHADOWTYPE_TEXTURE_ADDITIVE_INTEGRATED);
    ours->setShadowTextureSelfShadow(true);
    ours->setShadowColour(Ogre::ColourValue(0, 0, 0, 1));
    ours->setShadowCasterRenderBackFaces(false);
  }
  applyMaterialColor();
  return true;
}

// Gives a scale and shift in clip space, to be multiplied on the left of a projection. For a 200 x
// 100 picture and a placement of 100 x 50 at (0, 0), both scales are 0.5 and the shift is (-0.5,
// 0.5), which is the top left quarter.
Ogre::Matrix4 VL3LiveScene3D::placementTransform(int width, int height, const vl::Rect& p) {
  Ogre::Matrix4 t = Ogre::Matrix4::IDENTITY;
  if (width <= 0 || height <= 0) return t;
  t[0][0] = static_cast<float>(p.width() / width);
  t[1][1] = static_cast<float>(p.height() / height);
  // The shift sits in the fourth column, which multiplies w, so it is still a plain shift after
  // the perspective divide.
  t[0][3] = static_cast<float>((p.minX() + p.width() / 2) / width * 2 - 1);
  // Placement runs y down and clip space y up, hence the subtraction from 1.
  t[1][3] = static_cast<float>(1 - (p.minY() + p.height() / 2) / height * 2);
  return t;
}

// --- render target ------------------------------------------------------------------------

void VL3LiveScene3D::releaseTexture() {
  if (!texture_) return;
  // The units' compositors leave the viewport before it goes.
  shadow_->setupScene(scene_, nullptr);
  glow_->setupGlow(scene_, nullptr);
  focus_->setupFocusBlur(scene_, nullptr);
  texture_->getBuffer()->getRenderTarget()->removeAllViewports();
  Ogre::TextureManager::getSingleton().remove(texture_);
  texture_.reset();
  // The viewport was destroyed with the target's others above, so the pointer must not be kept.
  viewport_ = nullptr;
}

// The camera unit's beginUpdateViewport has to run before this; while it has no Ogre camera the
// answer is null and nothing is drawn.
Ogre::Viewport* VL3LiveScene3D::viewportOfSize(int width, int height) {
  Ogre::Camera* camera = camera_->camera();
  if (!camera) return nullptr;
  // Kept only when the texture is at least as large as asked and at most 30 pixels larger each
  // way: a 400 x 300 texture serves 375 x 300, but not 369 x 300 or 401 x 300.
  if (texture_ && std::abs(int(texture_->getWidth()) - width) <= kResizeSlack &&
      std::abs(int(texture_->getHeight()) - height) <= kResizeSlack && int(texture_->getWidth()) >= width &&
      int(texture_->getHeight()) >= height) {
    if (viewport_->getCamera() != camera) viewport_->setCamera(camera);
  } else {
    releaseTexture();
    texture_ = Ogre::TextureManager::getSingleton().createManual(
        "LayerTexture_" + VL3CoreUtils::stringWithUUID(), Ogre::RGN_DEFAULT, Ogre::TEX_TYPE_2D, width, height, 0,
        Ogre::PF_BYTE_RGBA, Ogre::TU_RENDERTARGET);
    Ogre::RenderTexture* target = texture_->getBuffer()->getRenderTarget();
    // Drawing happens only at the explicit update() in renderToTexture, not whenever Ogre updates
    // its targets.
    target->setAutoUpdated(false);
    viewport_ = target->addViewport(camera);
    // Zero alpha keeps the area around the object transparent.
    viewport_->setBackgroundColour(Ogre::ColourValue(0, 0, 0, 0));
    viewport_->setOverlaysEnabled(false);
  }
  // A texture kept from a larger size draws into its top left part only.
  viewport_->setDimensions(0, 0, float(width) / float(texture_->getWidth()),
                           float(height) / float(texture_->getHeight()));
  return viewport_;
}

// --- the fixed order of the units ------------------------------------------------------------

void VL3LiveScene3D::beginUpdate(Ogre::Viewport* viewport) {
  scene_->setShadowUseInfiniteFarPlane(false);
  camera_->beginUpdateViewport(viewport, scene_);
  object_->beginUpdateViewport(viewport, scene_);
  // The object unit has run by now; without an entity there is nothing to light, so the other
  // units are skipped for this render.
  if (!object_->object()) return;
  // Sub-entity 0 stands for the whole entity here; the name differs when the entity has not been
  // given this scene's material yet.
  if (object_->object()->getSubEntity(0)->getMaterialName() != materialName_)
    object_->object()->setMaterialName(materialName_, Ogre::RGN_DEFAULT);
  lighting_->beginUpdateViewport(viewport, scene_);
  glow_->beginUpdateViewport(viewport, scene_);
  shadow_->beginUpdateViewport(viewport, scene_);
  focus_->beginUpdateViewport(viewport, scene_);
}

void VL3LiveScene3D::endUpdate(Ogre::Viewport* viewport) {
  // The lighting unit is not called because its endUpdateViewport does nothing.
  camera_->endUpdateViewport(viewport, scene_);
  object_->endUpdateViewport(viewport, scene_);
  glow_->endUpdateViewport(viewport, scene_);
  shadow_->endUpdateViewport(viewport, scene_);
}

bool VL3LiveScene3D::renderToTexture(int width, int height, const vl::Rect& placement, VLLayerPixels& pixels,
                                     VLLayerPixels* glowOut, double pixelScale) {
  // An empty placement is refused too, since its height is a divisor in the aspect ratio below.
  if (width <= 0 || height <= 0 || placement.isEmpty()) return false;
  QJOgreLocker lock;
  if (!ensureScene()) return false;
  // What the units say while rendering (the camera backing off) is not a
  // change of the model.
  rendering_ = true;
  bool rendered = false;
  try {
    // The camera first: the viewport is made on it.
    camera_->setAspectRatio(placement.width() / placement.height());
    // No viewport can be passed yet, as making one needs the camera; beginUpdate calls both units
    // again with the real one.
    camera_->beginUpdateViewport(nullptr, scene_);
    object_->beginUpdateViewport(nullptr, scene_);
    // The whole object in view: the camera backs off along +z from the centred mesh.
    const Ogre::AxisAlignedBox box = object_->getWorldAABB();
    // A null or infinite box has no size to fit, so the camera then stays where it is.
    if (box.isFinite()) {
      const Ogre::Vector3 size = box.getSize();
      const double fov = camera_->FOVy();
      const double aspect = placement.width() / placement.height();
      // Half the height the view must show: the object's height, or its width over the aspect if
      // that is more, plus 15 percent. A 4 x 1 object at aspect 2 gives max(1, 2) / 2 * 1.15 =
      // 1.15.
      const double half = std::max(double(size.y), size.x / aspect) / 2 * 1.15;
      // The angle is used in radians. Half the depth is added because the front of the box is
      // nearer the eye than its centre: with a half height of 1.15, a right-angled view and depth
      // 1, the distance is 1.15 + 0.5 = 1.65.
      const float distance = static_cast<float>(half / std::tan(fov / 2) + size.z / 2);
      const Ogre::Vector3 eye(0, 0, distance);
      if (camera_->position() != eye) {
        camera_->setPosition(eye);
        // An Ogre camera without rotation looks along -z, so from +z it faces the origin.
        camera_->setOrientation(Ogre::Quaternion::IDENTITY);
      }
    }
    Ogre::Viewport* viewport = viewportOfSize(width, height);
    if (viewport) {
      // Blur widths are in pixels of the picture; the live picture is not exported.
      const float scale = static_cast<float>(pixelScale);
      // These listeners are shared by the whole program, so the scale and mode are set before each
      // render and not relied on from an earlier one.
      VLBlurCompositorListener::sharedBlurCompositorListener()->setBlurScale(scale);
      VLBlurCompositorListener::sharedBlurCompositorListener()->setExportMode(0);
      VLFocusBlurCompositorListener::sharedFocusBlurCompositorListener()->setBlurScale(scale);
      VLFocusBlurCompositorListener::sharedFocusBlurCompositorListener()->setExportMode(0);
      GlowCompositorListener::sharedGlowCompositorListener()->setBlurScale(scale);
      GlowCompositorListener::sharedGlowCompositorListener()->setExportMode(0);
      beginUpdate(viewport);
      Ogre::Camera* camera = camera_->camera();
      // The custom matrix is switched off first so that the projection read below is the camera's
      // own; otherwise the last placement would be applied a second time.
      camera->setCustomProjectionMatrix(false);
      camera->setCustomProjectionMatrix(
          true, placementTransform(width, height, placement) * camera->getProjectionMatrixWithRSDepth());
      camera_->updateViewport(viewport, scene_);
      object_->updateViewport(viewport, scene_);
      glow_->updateViewport(viewport, scene_);
      shadow_->updateViewport(viewport, scene_);
      Ogre::RenderTexture* target = texture_->getBuffer()->getRenderTarget();
      target->update();
      pixels.width = width;
      pixels.height = height;
      pixels.rgba.assign(size_t(width) * size_t(height) * 4, 0);
      // The pixel box only points into the vector, which must therefore have its full size already
      // and not be resized before the copy is done.
      Ogre::PixelBox box(width, height, 1, Ogre::PF_BYTE_RGBA, pixels.rgba.data());
      // Only the used top left part is read, as the texture may be larger than the picture.
      target->copyContentsToMemory(Ogre::Box(0, 0, width, height), box);
      VLLayerPixels glow;
      if (glow_->showGlowEffect()) {
        Ogre::CompositorChain* chain = Ogre::CompositorManager::getSingleton().getCompositorChain(viewport);
        Ogre::CompositorInstance* instance = chain ? chain->getCompositor(VL3GlowUnit3D::kCompositor) : nullptr;
        Ogre::TexturePtr glowTexture = instance ? instance->getTextureInstance(VL3GlowUnit3D::kGlowTexture, 0)
                                                : Ogre::TexturePtr();
        // Without a compositor instance or its texture, glow stays empty and is passed on that way
        // below.
        if (glowTexture) {
          glow.width = width;
          glow.height = height;
          glow.rgba.assign(size_t(width) * size_t(height) * 4, 0);
          Ogre::PixelBox glowBox(width, height, 1, Ogre::PF_BYTE_RGBA, glow.rgba.data());
          glowTexture->getBuffer()->blitToMemory(Ogre::Box(0, 0, width, height), glowBox);
        }
      }
      // Copied here because the next line moves the pixels away.
      if (glowOut) *glowOut = glow;
      glow_->setRenderPixels(std::move(glow));
      endUpdate(viewport);
      camera->setCustomProjectionMatrix(false);
      rendered = true;
    }
  } catch (const Ogre::Exception& e) {
    VLLog("3D layer: the render failed: %s", e.getDescription().c_str());
  }
  // Also reached after a caught Ogre exception; if the flag stayed true, the observers would
  // ignore later changes of the units.
  rendering_ = false;
  if (rendered) ++renderCount_;
  return rendered;
}

bool VL3LiveScene3D::render3dLayer(VLOpenGLLayer& layer) {
  std::shared_ptr<VL3Layer> model = layer_.lock();
  if (!model) return false;
  const double scale = layer.contentsScale() > 0 ? layer.contentsScale() : 1.0;
  const vl::Rect frame = layer.frame();
  // Rounded up so that a part of a pixel at the edge still gets one: 100.2 units at scale 2 give
  // 201 pixels.
  const int width = static_cast<int>(std::ceil(frame.width() * scale));
  const int height = static_cast<int>(std::ceil(frame.height() * scale));
  // Bounds and frame must be in the same coordinates. A frame of 120 x 120 at (-10, -10) with
  // bounds of 100 x 100 at (0, 0) gives, at scale 2, a 200 x 200 placement at (20, 20) in a 240 x
  // 240 picture.
  const vl::Rect r = model->bounds();
  // The model layer's rectangle in the picture's pixels, y down.
  const vl::Rect placement((r.minX() - frame.minX()) * scale, (frame.maxY() - r.maxY()) * scale, r.width() * scale,
                           r.height() * scale);
  VLLayerPixels pixels;
  if (!renderToTexture(width, height, placement, pixels, nullptr, scale)) return false;
  layer.setTexturePixels(std::move(pixels));
  // The pixels have exactly the asked size even when the texture was larger, so the picture fills
  // the whole unit rectangle.
  layer.setActualRect({0, 0, 1, 1});
  return true;
}
