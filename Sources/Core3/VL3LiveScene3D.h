#pragma once
// VL3LiveScene3D: the live rendering of one 3D layer on the canvas until the
// 3D style takes it over. It owns a private scene of the program's scene
// manager with texture shadows, the layer's object, camera and lighting units
// and its 3D shadow, glow and focus units, and answers the live drawing
// layer: it renders the scene into a render texture of the drawing layer's
// pixel size, with the object placed over the model layer's rectangle by an
// off-centre projection, and reads the picture (and the glow) back.
//
// The material is a plain lit colour of the scene's own.
#include <OGRE/OgreColourValue.h>
#include <OGRE/OgreMatrix4.h>
#include <OGRE/OgreTexture.h>

#include <memory>
#include <string>

#include "Core3/VL3CachedObject.h"
#include "Ogre/VLOpenGLLayer.h"

class VL3CameraUnit3D;
class VL3DataProvider3D;
class VL3FocusUnit3D;
class VL3GlowUnit3D;
class VL3Layer;
class VL3LightingUnit3D;
class VL3ObjectUnit3D;
class VL3ShadowUnit3D;
namespace Ogre {
class SceneManager;
class Viewport;
}  // namespace Ogre

class VL3LiveScene3D : public VL3CachedObject, public VLOpenGLLayerDelegate {
  VL_OBJECT(VL3LiveScene3D, VL3CachedObject)

 public:
  struct Keys : VL3CachedObject::Keys {
    VL_KEYS(shadowUnit, glowUnit, focusUnit)
  };

  // A scene for the provider's geometry; the model layer is followed, not owned.
  VL3LiveScene3D(std::shared_ptr<VL3DataProvider3D> provider, std::weak_ptr<VL3Layer> layer);
  ~VL3LiveScene3D() override;

  // The drawing layer (with the glow layer) of a 3D layer, added to parent at z.
  static std::shared_ptr<VLOpenGLLayer> makeCALayer(const std::shared_ptr<VL3Layer>& layer, const vl::Rect& rect,
                                                    vl::CompositorLayer* parent, double z);

  const std::shared_ptr<VL3ObjectUnit3D>& objectUnit() const { return object_; }
  const std::shared_ptr<VL3CameraUnit3D>& cameraUnit() const { return camera_; }
  const std::shared_ptr<VL3LightingUnit3D>& lightingUnit() const { return lighting_; }
  const std::shared_ptr<VL3ShadowUnit3D>& shadowUnit() const { return shadow_; }
  const std::shared_ptr<VL3GlowUnit3D>& glowUnit() const { return glow_; }
  const std::shared_ptr<VL3FocusUnit3D>& focusUnit() const { return focus_; }
  // The private scene, made at the first render; null before.
  Ogre::SceneManager* scene() const { return scene_; }
  // The material the object draws with: a lit colour.
  void setMaterialColor(float r, float g, float b);

  // Renders the scene into a width x height texture, the object placed over
  // `placement` (pixels of the texture, y down), and reads the picture back
  // (premultiplied, top row first); the glow goes to the glow unit and, when
  // asked, to *glow. Blur widths are scaled by the pixel scale (pixels per
  // canvas unit). False for a zero size.
  bool renderToTexture(int width, int height, const vl::Rect& placement, VLLayerPixels& pixels,
                       VLLayerPixels* glow = nullptr, double pixelScale = 1);
  // Renders done so far.
  int renderCount() const { return renderCount_; }

  // The projection change that draws the whole view into `placement` of a
  // width x height picture.
  static Ogre::Matrix4 placementTransform(int width, int height, const vl::Rect& placement);

  // VLOpenGLLayerDelegate: renders at the layer's pixel size.
  bool render3dLayer(VLOpenGLLayer& layer) override;
  vl::Object* modelLayer() const override;
  vl::Object* styleObject() const override { return const_cast<VL3LiveScene3D*>(this); }

 private:
  // Makes the scene (with texture shadows) and the material; false without them.
  bool ensureScene();
  void applyMaterialColor();
  void beginUpdate(Ogre::Viewport* viewport);
  void endUpdate(Ogre::Viewport* viewport);
  // A render texture of the size (the one kept when the size is the same).
  Ogre::Viewport* viewportOfSize(int width, int height);
  void releaseTexture();

  std::shared_ptr<VL3DataProvider3D> provider_;
  std::weak_ptr<VL3Layer> layer_;
  std::shared_ptr<VL3ObjectUnit3D> object_;
  std::shared_ptr<VL3CameraUnit3D> camera_;
  std::shared_ptr<VL3LightingUnit3D> lighting_;
  std::shared_ptr<VL3ShadowUnit3D> shadow_;
  std::shared_ptr<VL3GlowUnit3D> glow_;
  std::shared_ptr<VL3FocusUnit3D> focus_;
  std::vector<vl::Observation> observations_;
  Ogre::SceneManager* scene_ = nullptr;
  std::string id_;
  std::string materialName_;
  Ogre::ColourValue materialColor_{0.85f, 0.6f, 0.25f, 1.f};
  Ogre::TexturePtr texture_;
  Ogre::Viewport* viewport_ = nullptr;
  int renderCount_ = 0;
  bool rendering_ = false;
};
