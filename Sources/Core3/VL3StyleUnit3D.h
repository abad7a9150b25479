#pragma once
// VL3StyleUnit3D: the 3D style of one layer, what the layer holds as its
// "styleUnit3D" in 3D mode. It owns a private scene of the program's scene
// manager ("Scene_<UUID>", texture shadows, additive integrated), a pick
// helper on it and the units of the look, made in this order: material (with
// its lights), shadow, glow, camera, object, focus, gradient and the 2D mask.
// Any observed unit that turns invalid invalidates the style (its own
// "cacheValid" is only ever cleared), which redraws its drawing layer.
//
// It renders the scene into its live render texture for the canvas
// ("LayerTexture_<UUID>", made on the first live render and grown when the
// canvas outgrows it) and, for export, in tiles (VL3StyleUnit3DExport.cpp).
// Every engine call runs inside QJOgreLock; the scene is made when the engine
// runs, so the model side (keys, dictionary, permissions) works without it.
#include <OGRE/OgreAxisAlignedBox.h>
#include <OGRE/OgreMatrix4.h>
#include <OGRE/OgreTexture.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Core3/Protocols.h"
#include "Core3/VLEffectChain.h"
#include "Ogre/VLOpenGLLayer.h"
#include "Platform/Foundation/Object.h"

class CPickHelper;
class VL3CameraUnit3D;
class VL3DataProvider3D;
class VL3FocusUnit3D;
class VL3GlowUnit3D;
class VL3GradientUnit3D;
class VL3Layer;
class VL3MaskUnit;
class VL3MaterialUnit3D;
class VL3ObjectUnit3D;
class VL3ShadowUnit3D;
namespace Ogre {
class SceneManager;
class Viewport;
}  // namespace Ogre

class VL3StyleUnit3D : public vl::Object,
                       public ICacheValidation,
                       public ISerializable,
                       public ICASupport,
                       public VLOpenGLLayerDelegate,
                       public VLEffectChainSource {
  VL_OBJECT(VL3StyleUnit3D, vl::Object)

 public:
  struct Keys : vl::Object::Keys {
    VL_KEYS(materialUnit, maskUnit, focusUnit, gradientUnit3D, shadowUnit, glowUnit, cameraUnit, objectUnit, layer,
            isShadowAvailable, isGlowAvailable, isFocusBlurAvailable, isMaskAvailable, drawingLayer,
            settingsPermitGeometryDepth, settingsPermitGeometryThickness, settingsPermitGeometryChamfer,
            settingsPermitTexture, settingsPermitMask, settingsPermitBumpMap, settingsPermitLights, cacheValid,
            isShadow, isGlow, isFocusBlur, isOverlayEffect, showGlowEffect, compositeOperation)
  };
  // The stored dictionary of the permission flags (authoring mode only).
  static constexpr const char* kSettingsPermit = "settingsPermit";
  static constexpr const char* kSceneManagerType = "CVLSceneManager";
  static constexpr const char* kScenePrefix = "Scene_";
  static constexpr const char* kLiveTexturePrefix = "LayerTexture_";
  // Wanted viewport sizes within this many pixels of the current one keep it.
  static constexpr int kViewportSlack = 30;
  // The live texture never grows past this; a larger picture is stretched from it.
  static constexpr int kMaxLiveTextureWidth = 4096;
  static constexpr int kMaxLiveTextureHeight = 2048;
  static constexpr unsigned kLiveFSAA = 4;
  // Gesture frames render into a texture of their own, without anti-aliasing.
  static constexpr const char* kGestureTexturePrefix = "GestureTexture_";
  // The height of the virtual view the layer transform places the object in.
  static constexpr double kReferenceHeight = 768;
  // The view aspect objectBounds2D measures at, whatever view rendered last.
  static constexpr double kBoundsAspect = 1;
  // The nearest camera distance assignLayer places.
  static constexpr double kMinimumCameraDistance = 30;

  VL3StyleUnit3D();
  ~VL3StyleUnit3D() override;

  // A new style read from the dictionary with the running build's version;
  // null when the dictionary is not one.
  static std::shared_ptr<VL3StyleUnit3D> initWithDictionary(const vl::Value& dictionary);

  // --- owner and geometry ---
  // Follows the layer (not owned) and places the camera on +z at
  // max(30, half the larger side of the layer).
  void assignLayer(const std::shared_ptr<VL3Layer>& layer);
  std::shared_ptr<VL3Layer> layer() const { return layer_.lock(); }
  // Hands the provider to the object unit; its "depth" invalidates the shadow.
  void assignDataProvider(const std::shared_ptr<VL3DataProvider3D>& provider);

  // --- units ---
  const std::shared_ptr<VL3ShadowUnit3D>& shadowUnit() const { return shadowUnit_; }
  const std::shared_ptr<VL3GlowUnit3D>& glowUnit() const { return glowUnit_; }
  const std::shared_ptr<VL3CameraUnit3D>& cameraUnit() const { return cameraUnit_; }
  const std::shared_ptr<VL3ObjectUnit3D>& objectUnit() const { return objectUnit_; }
  const std::shared_ptr<VL3MaterialUnit3D>& materialUnit() const { return materialUnit_; }
  const std::shared_ptr<VL3MaskUnit>& maskUnit() const { return maskUnit_; }
  const std::shared_ptr<VL3FocusUnit3D>& focusUnit() const { return focusUnit_; }
  const std::shared_ptr<VL3GradientUnit3D>& gradientUnit3D() const { return gradientUnit3D_; }
  // Null is refused (logged). The same material again is observed afresh and
  // invalidates its lights and the style.
  void setMaterialUnit(std::shared_ptr<VL3MaterialUnit3D> unit);
  // The same unit again changes nothing; null is refused (logged).
  void setMaskUnit(std::shared_ptr<VL3MaskUnit> unit);
  void setFocusUnit(std::shared_ptr<VL3FocusUnit3D> unit);
  void setGradientUnit3D(std::shared_ptr<VL3GradientUnit3D> unit);
  // Copies of the material, focus, gradient and mask units, in this order.
  std::vector<std::shared_ptr<vl::Object>> copyEssentialUnits() const;

  // --- availability (as last read) and template permissions ---
  bool isShadowAvailable() const { return isShadowAvailable_; }
  bool isGlowAvailable() const { return isGlowAvailable_; }
  bool isFocusBlurAvailable() const { return isFocusBlurAvailable_; }
  bool isMaskAvailable() const { return isMaskAvailable_; }
  bool settingsPermitGeometryDepth() const { return settingsPermitGeometryDepth_; }
  void setSettingsPermitGeometryDepth(bool on) { setPermit(settingsPermitGeometryDepth_, on, Keys::settingsPermitGeometryDepth); }
  bool settingsPermitGeometryThickness() const { return settingsPermitGeometryThickness_; }
  void setSettingsPermitGeometryThickness(bool on) {
    setPermit(settingsPermitGeometryThickness_, on, Keys::settingsPermitGeometryThickness);
  }
  bool settingsPermitGeometryChamfer() const { return settingsPermitGeometryChamfer_; }
  void setSettingsPermitGeometryChamfer(bool on) {
    setPermit(settingsPermitGeometryChamfer_, on, Keys::settingsPermitGeometryChamfer);
  }
  bool settingsPermitTexture() const { return settingsPermitTexture_; }
  void setSettingsPermitTexture(bool on) { setPermit(settingsPermitTexture_, on, Keys::settingsPermitTexture); }
  bool settingsPermitMask() const { return settingsPermitMask_; }
  void setSettingsPermitMask(bool on) { setPermit(settingsPermitMask_, on, Keys::settingsPermitMask); }
  bool settingsPermitBumpMap() const { return settingsPermitBumpMap_; }
  void setSettingsPermitBumpMap(bool on) { setPermit(settingsPermitBumpMap_, on, Keys::settingsPermitBumpMap); }
  bool settingsPermitLights() const { return settingsPermitLights_; }
  void setSettingsPermitLights(bool on) { setPermit(settingsPermitLights_, on, Keys::settingsPermitLights); }

  // --- cache (ICacheValidation) ---
  bool cacheValid() const { return cacheValid_; }
  bool isCacheValid() const override { return cacheValid_; }
  void setCacheValid(bool valid) override;
  // Clears the flag (observers hear NO) and drops the layer's Touch Bar preview.
  void setCacheInvalidate() override;
  void setCacheInvalidateNoKVO() override { cacheValid_ = false; }
  int64_t compositeOperation() const { return compositeOperation_; }
  void setCompositeOperation(int64_t operation);
  // The layer's angle and flips reach the scene through its 3D transform.
  void setAngle(double) {}
  void setFlipX(bool) {}
  void setFlipY(bool) {}
  void setTag(int64_t) {}
  void convertProjection() {}

  // --- effects ---
  bool isShadow() const;
  bool isGlow() const;
  bool isFocusBlur() const;
  bool isOverlayEffect() const { return isShadow() || isGlow() || isFocusBlur(); }
  bool showGlowEffect() const { return isGlow(); }
  void setShowGlowEffect(bool on);

  // --- camera distance ---
  // Above 10 parallel projection; otherwise perspective with the camera at
  // k x the object's box diagonal from the origin, against its direction.
  void setCameraDistance(float k);
  // 11 in parallel projection; otherwise camera distance / box diagonal; 0
  // without a finite box.
  float cameraDistance() const;

  // --- scene driving, the fixed order of the units ---
  // Takes the engine lock for its run.
  void beginUpdateViewport(Ogre::Viewport* viewport);
  void updateViewport(Ogre::Viewport* viewport);
  void endUpdateViewport(Ogre::Viewport* viewport);

  // --- storage (ISerializable) ---
  vl::Value serialize() const override;
  // False (nothing changed) for a value that is not a dictionary.
  bool deserialize(const vl::Value& dictionary, double buildVersion) override;

  // --- drawing ---
  // ICASupport: the drawing layer (with the glow layer) over rect, added to
  // parent at z; null when the engine does not run.
  std::shared_ptr<vl::CompositorLayer> makeCALayer(const vl::Rect& rect, vl::CompositorLayer* parent,
                                                   double position) override;
  std::shared_ptr<VLOpenGLLayer> drawingLayer() const { return drawingLayer_.lock(); }

  // Renders the style for the rect (in pixels of the scaled page, y up) at
  // the scale. Without pixels: the live render into the live texture,
  // read back into *livePixels when given. With pixels: the export into
  // W x H RGBA rows (and the glow into glowPixels when the glow is on).
  // False only for a layer of zero width or height.
  // A gesture frame (gesture true) renders into the gesture texture.
  bool renderToTextureInRect(const vl::Rect& rect, float scale, uint8_t* pixels, uint8_t* glowPixels,
                             VLLayerPixels* livePixels = nullptr, bool gesture = false);
  // The object's bounds projected into the virtual view (768 units high);
  // a null box without an object or with the object behind the camera.
  Ogre::AxisAlignedBox objectBounds2D();
  // The layer's placement of the object for an aspect (width / height of
  // the picture) and a scale (pixels per point): the projected bounds are
  // scaled by objectScale(), centred on the layer rectangle, turned by the
  // layer's angle and mirrored by its flips. Zero without a layer.
  Ogre::Matrix4 layerPlacement(double aspect, float scale);
  // The layer's size3DScale (projected units to points); 1 without a layer.
  double objectScale();
  // Whether the point (fractions of the view, from its top left) seen
  // through the camera with the transform lies on the object, in a view of
  // the aspect (width / height) the transform was made for.
  bool pickPoint(double x, double y, const Ogre::Matrix4& transform, double viewAspect);
  // The off-centre projection that puts the view's part (x, y, w, h) of the
  // page, in pixels, onto the whole render target.
  static Ogre::Matrix4 offCentreProjection(double x, double y, double w, double h);

  // VLOpenGLLayerDelegate: renders live at the layer's pixel size.
  bool render3dLayer(VLOpenGLLayer& layer) override;
  vl::Object* modelLayer() const override;
  vl::Object* styleObject() const override { return const_cast<VL3StyleUnit3D*>(this); }
  // The look's passes on the drawing layer and its glow layer.
  bool applyLook(VLOpenGLLayer& layer) override;
  // VLEffectChainSource: the look of the 3D style for the layer.
  VLEffectChain effectChainForLayer(const VL3Layer* layer) const override;

  // --- engine state, for the canvas and tests ---
  // The private scene; null while the engine does not run.
  Ogre::SceneManager* sceneManager() const { return sceneManager_; }
  CPickHelper* pickHelper() const { return pickHelper_.get(); }
  const Ogre::TexturePtr& liveTexture() const { return liveTexture_; }
  // The render target of gesture frames (no anti-aliasing); null before the first.
  const Ogre::TexturePtr& gestureTexture() const { return gestureTexture_; }
  // Live renders done so far.
  int renderCount() const { return renderCount_; }
  // The live texture's size for a wanted viewport: the current size while
  // it holds the viewport, otherwise grown to hold it (rounded up to 256),
  // at most 4096 x 2048.
  static std::pair<int, int> liveTextureSize(int currentWidth, int currentHeight, int width, int height);
  // Whether a viewport of the current size is kept for the wanted one.
  static bool keepsViewport(int currentWidth, int currentHeight, int width, int height);

 private:
  void createScene();
  void observeUnit(vl::Object* unit, bool isObject);
  void unitCacheChanged(bool valid, bool isObject);
  void observeUnits();
  void setPermit(bool& field, bool on, const char* key);
  // Follows the new unit instead of the field's (null refused, the same unit ignored).
  template <class Unit>
  void exchangeUnit(std::shared_ptr<Unit>& field, std::shared_ptr<Unit>&& unit, vl::Observation& observation,
                    const char* key);
  // The live viewport of W x H (texture made or grown as needed), the
  // gesture texture's for a gesture frame; null without a camera.
  Ogre::Viewport* liveViewport(int width, int height, bool gesture);
  // Both render targets go, the units' compositors leaving them first.
  void releaseLiveTexture();
  void releaseTexture(Ogre::TexturePtr& texture);

  // --- export in tiles (VL3StyleUnit3DExport.cpp) ---
  // Renders the W x H picture placed by M (the off-centre projection times
  // the layer's placement) into the RGBA buffers: its own render target and
  // viewport, the begin/update/end orders per tile. The mask view of the
  // whole picture (VLCompositorMask::viewToPage) gives each tile's. Runs
  // inside the engine lock; the camera shows the export's aspect.
  void renderExportTiles(int width, int height, const Ogre::Matrix4& placement, const Ogre::Matrix4& maskView,
                         uint8_t* pixels, uint8_t* glowPixels);
  // --- end of the export block ---

  std::shared_ptr<VL3ShadowUnit3D> shadowUnit_;
  std::shared_ptr<VL3GlowUnit3D> glowUnit_;
  std::shared_ptr<VL3CameraUnit3D> cameraUnit_;
  std::shared_ptr<VL3ObjectUnit3D> objectUnit_;
  std::weak_ptr<VL3Layer> layer_;
  Ogre::SceneManager* sceneManager_ = nullptr;
  bool cacheValid_ = false;
  std::unique_ptr<CPickHelper> pickHelper_;
  Ogre::AxisAlignedBox bounds2DAABB_;
  Ogre::TexturePtr liveTexture_;
  Ogre::TexturePtr gestureTexture_;
  int64_t compositeOperation_ = 0;
  bool isShadowAvailable_ = false;
  bool isGlowAvailable_ = false;
  bool isFocusBlurAvailable_ = false;
  bool isMaskAvailable_ = false;
  bool settingsPermitGeometryDepth_ = true;
  bool settingsPermitGeometryThickness_ = true;
  bool settingsPermitGeometryChamfer_ = true;
  bool settingsPermitTexture_ = true;
  bool settingsPermitMask_ = true;
  bool settingsPermitBumpMap_ = true;
  bool settingsPermitLights_ = true;
  std::shared_ptr<VL3MaterialUnit3D> materialUnit_;
  std::shared_ptr<VL3MaskUnit> maskUnit_;
  std::shared_ptr<VL3FocusUnit3D> focusUnit_;
  std::shared_ptr<VL3GradientUnit3D> gradientUnit3D_;
  std::weak_ptr<VLOpenGLLayer> drawingLayer_;

  std::shared_ptr<VL3DataProvider3D> provider_;
  vl::Observation depthObservation_;
  vl::Observation materialObservation_, maskObservation_, focusObservation_, gradientObservation_;
  std::vector<vl::Observation> unitObservations_;
  std::string sceneName_;
  int renderCount_ = 0;
  // Set while rendering: what the units report then is no change of the model.
  bool rendering_ = false;
};
