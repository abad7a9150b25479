#pragma once
// VL3MaterialUnit3D: the material of a 3D layer's extruded surface: pass
// colours and glossiness, a texture with its placement and colour offset, an
// environment image, a reflection (environment-mask) image, a normal map, the
// toon and glass looks and the gradient overlay handed in by the 3D style.
// It owns the layer's lights, stores itself in the style and in preset files
// ({"material unit 3D": dictionary}; bundle "3DMaterials/<category>/<file>",
// the user's own directly in the sandbox "Materials3D" as category
// "Custom"), and writes its state into the shared engine material
// "Bump Mapping", the preprocessing compositors and their listeners at the
// begin step of every render of its layer.
#include <OGRE/OgreMaterial.h>
#include <OGRE/OgreTexture.h>
#include <OGRE/OgreVector.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Core3/Protocols.h"
#include "Core3/VL3CachedObject.h"
#include "Platform/Graphics/Color.h"
#include "Platform/Graphics/Image.h"

class VL3LightingUnit3D;
namespace Ogre {
class Entity;
class TextureUnitState;
}  // namespace Ogre

class VL3MaterialUnit3D : public VL3CachedObject, public ISerializable, public VL3DDependent {
  VL_OBJECT(VL3MaterialUnit3D, VL3CachedObject)

 public:
  struct Keys : VL3CachedObject::Keys {
    VL_KEYS(lightingUnit, displayName, materialTemplate, textureFileName, textureScale, texturePan, textureAngle,
            textureOffsetColor, reflectionMapFileName, hasReflectionMap, hasEnvironment, textureEnvFileName,
            evironmentPower, evironmentAngle, environmentOffsetColor, blendMode, environmentGlossyness, hasBumpMap,
            normalMapFileName, bumpPower, normalMapScale, normalGlossyness, showToonGradient, toonGradient,
            modelGlossiness, glassTransparency, ambientColor, diffuseColor, specularColor, cascadeLightingAngle)
  };
  // Engine resources of the rendering.
  static constexpr const char* kMaterialName = "Bump Mapping";
  static constexpr const char* kDefferedShadingMaterialName = "DefferedShading";
  static constexpr const char* kDefferedShadowScheme = "DefferedShadowScheme";
  static constexpr const char* kDefferedShadowCompositor = "DefferedShadow";
  static constexpr const char* kNormalMapPrefix = "Normals/";
  // The texture drawn for a material without one.
  static constexpr const char* kBlankTextureName = "WhiteTexture.jpg";
  // The normal map of a flat surface.
  static constexpr const char* kFlatNormalTextureName = "FlatNormal.png";
  // The build whose stored normal map names are re-based on reading.
  static constexpr double kLastBuildWithOldNormalNames = 640;
  // The build version presets are read with.
  static constexpr double kPresetBuildVersion = 527;

  VL3MaterialUnit3D();
  ~VL3MaterialUnit3D() override;

  std::string name() const { return "materialUnit"; }

  // The other keys whose values the setter of the key changes as well: a
  // new texture resets its tint, the normal map scale and the reflection map
  // and derives the normal map; a new environment picture resets its tint; a
  // bump power or normal glossiness turns the normal map on. An edit that
  // keeps these for its undo gives back the material it started from.
  static const std::vector<const char*>& keysAlsoChangedBy(const std::string& key);

  const std::shared_ptr<VL3LightingUnit3D>& lightingUnit() const { return lightingUnit_; }
  // Follows the new unit's "cacheValid" instead of the old one's; invalidates.
  void setLightingUnit(std::shared_ptr<VL3LightingUnit3D> unit);

  const std::string& displayName() const { return displayName_; }
  void setDisplayName(const std::string& name) { displayName_ = name; }
  const std::optional<std::string>& materialTemplate() const { return materialTemplate_; }
  // Stores the template path, then loads the preset it names.
  void setMaterialTemplate(const std::optional<std::string>& templatePath);
  void setMaterialTemplateWithoutLoading(const std::optional<std::string>& templatePath) {
    materialTemplate_ = templatePath;
  }
  bool cascadeLightingAngle() const { return cascadeLightingAngle_; }
  void setCascadeLightingAngle(bool on) { cascadeLightingAngle_ = on; }

  // --- texture ---
  const std::optional<std::string>& textureFileName() const { return textureFileName_; }
  // A new name re-derives the normal map (when on), resets the normal map
  // scale, the origin and offset colours, takes the texture's "_ref.jpg"
  // reflection map when the engine has one and turns the reflection off.
  void setTextureFileName(const std::optional<std::string>& name);
  float textureScale() const { return textureScale_; }
  void setTextureScale(float scale);
  vl::Point texturePan() const { return texturePan_; }
  void setTexturePan(vl::Point pan);
  float textureAngle() const { return textureAngle_; }
  void setTextureAngle(float radians);
  // The stored offset colour; when none, the origin colour is stored and answered.
  std::optional<vl::Color> textureOffsetColor() const;
  void setTextureOffsetColor(const std::optional<vl::Color>& color);
  // The dominant colour of the texture image (cached); none without an image.
  std::optional<vl::Color> textureOriginColor() const;
  void resetTextureOriginColor();

  // --- reflection map ---
  const std::optional<std::string>& reflectionMapFileName() const { return reflectionMapFileName_; }
  void setReflectionMapFileName(const std::optional<std::string>& name);
  bool hasReflectionMap() const { return hasReflectionMap_; }
  void setHasReflectionMap(bool on);

  // --- environment ---
  bool hasEnvironment() const { return hasEnvironment_; }
  void setHasEnvironment(bool on);
  const std::optional<std::string>& textureEnvFileName() const { return textureEnvFileName_; }
  void setTextureEnvFileName(const std::optional<std::string>& name);
  float evironmentPower() const { return evironmentPower_; }
  void setEvironmentPower(float power);
  float getEvironmentAngle() const { return evironmentAngle_; }
  void setEvironmentAngle(float angle);
  std::optional<vl::Color> environmentOffsetColor() const;
  void setEnvironmentOffsetColor(const std::optional<vl::Color>& color);
  std::optional<vl::Color> environmentOriginColor() const;
  void resetEnvironmentOriginColor();
  int32_t blendMode() const { return blendMode_; }
  void setBlendMode(int32_t mode);
  float environmentGlossyness() const { return environmentGlossyness_; }
  void setEnvironmentGlossyness(float width);

  // --- normal map ---
  bool hasBumpMap() const { return hasBumpMap_; }
  // Invalidates only while the bump power is above 0.
  void setHasBumpMap(bool on);
  const std::optional<std::string>& normalMapFileName() const { return normalMapFileName_; }
  void setNormalMapFileName(const std::optional<std::string>& name);
  // The normal map of the current texture: "Normals/" + the sub-path of
  // "normals_<texture file name>" in the bundle or sandbox normals folder,
  // or none when there is no such file. Nothing without a texture.
  void resetNormalMap();
  float bumpPower() const { return bumpPower_; }
  void setBumpPower(float power);  // also turns the normal map on
  float normalMapScale() const { return normalMapScale_; }
  void setNormalMapScale(float scale);
  float normalGlossyness() const { return normalGlossyness_; }
  void setNormalGlossyness(float width);  // also turns the normal map on

  // --- looks ---
  // Read and written as a float 0 or 1; stored as its integer part.
  float showToonGradient() const { return static_cast<float>(showToonGradient_); }
  void setShowToonGradient(float on);
  float toonGradient() const { return toonGradient_; }
  void setToonGradient(float value);
  float modelGlossiness() const { return modelGlossiness_; }
  void setModelGlossiness(float value);
  float glassTransparency() const { return glassTransparency_; }
  void setGlassTransparency(float value);  // clamped to 0..1
  const std::optional<vl::Color>& ambientColor() const { return ambientColor_; }
  void setAmbientColor(const std::optional<vl::Color>& color);
  const std::optional<vl::Color>& diffuseColor() const { return diffuseColor_; }
  void setDiffuseColor(const std::optional<vl::Color>& color);
  const std::optional<vl::Color>& specularColor() const { return specularColor_; }
  void setSpecularColor(const std::optional<vl::Color>& color);

  // --- gradient overlay, set by the 3D style before every begin; no invalidation ---
  const Ogre::TexturePtr& gradientTexture() const { return gradientTexture_; }
  void setGradientTexture(const Ogre::TexturePtr& texture) { gradientTexture_ = texture; }
  // 0 for no overlay, else the gradient unit's blend mode + 1.
  int32_t gradientBlendMode() const { return gradientBlendMode_; }
  void setGradientBlendMode(int32_t mode) { gradientBlendMode_ = mode; }
  bool gradientOverlay() const { return gradientOverlay_; }
  void setGradientOverlay(bool on) { gradientOverlay_ = on; }

  // --- presets and preview ---
  static std::string customMaterialsCategoryName() { return "Custom"; }
  // The preset file of a template path "category/file": a "Custom" preset
  // is the bundle's own when its "3DMaterials/Custom" holds the file, else
  // the user's, directly in the sandbox "Materials3D"; any other category is
  // a folder of the bundle "3DMaterials". None (logged) for a path that is
  // not two plain names or that would lead outside its folder.
  static std::optional<std::string> presetFilePath(const std::string& templatePath);
  // The folder of the bundle's own "Custom" presets.
  static std::string bundledCustomMaterialsFolder();
  // A "Custom" template path whose file the bundle ships.
  static bool isBundledCustomPreset(const std::string& templatePath);
  // Writes a user preset; a "Custom" preset the bundle ships is never
  // written (false, logged).
  static bool saveToFile(const std::string& templatePath, const VL3MaterialUnit3D* unit);
  bool loadFromFile(const std::string& templatePath);
  // Made first (by the registered preview maker) when there is none.
  vl::ImagePtr previewImage();
  void setPreviewImage(vl::ImagePtr image) { previewImage_ = std::move(image); }
  // Replaces the preview by a rendering of the registered preview maker;
  // without one the preview stays as it is.
  void makePreviewImage();
  using PreviewMaker = std::function<vl::ImagePtr(VL3MaterialUnit3D&)>;
  static void setPreviewMaker(PreviewMaker maker);

  // --- rendering (under the engine lock, on the rendering thread) ---
  void beginUpdateViewport(Ogre::Viewport* viewport, Ogre::SceneManager* scene) override {
    beginUpdateViewport(viewport, scene, nullptr);
  }
  // The preview maker passes its sample entity; the 3D style none.
  void beginUpdateViewport(Ogre::Viewport* viewport, Ogre::SceneManager* scene, Ogre::Entity* customObject);
  void updateViewport(Ogre::Viewport*, Ogre::SceneManager*) override {}
  void endUpdateViewport(Ogre::Viewport* viewport, Ogre::SceneManager* scene) override;
  void setupMaterialPreprocessors(Ogre::Viewport* viewport);
  void updateMaterialPreprocessors(Ogre::Viewport* viewport);
  void updateModelGlossiness();
  static void addDefferedShadingTechnique(const Ogre::MaterialPtr& material);
  static Ogre::TextureUnitState* getTextureUnitState(const Ogre::MaterialPtr& material, const std::string& name);
  static Ogre::MaterialPtr getCurrentMaterial();
  // The first light of the object's lights that lights it (1 skips the 3D
  // shadow's light, which comes first): the lighting pass starts there and
  // the deferred shadows give their factors from there on, so each light
  // meets its own shadow factor.
  static void setFirstLitLight(unsigned short first);
  // The hue, saturation and brightness differences of c against o (alpha 0);
  // a missing colour counts as all zero.
  static Ogre::Vector4 offsetColor(const std::optional<vl::Color>& c, const std::optional<vl::Color>& o);

  std::shared_ptr<VL3MaterialUnit3D> copy() const;
  vl::Value serialize() const override;
  bool deserialize(const vl::Value& dictionary, double buildVersion) override;

 private:
  // Stores a parameter, invalidates and tells the key's observers.
  template <class T, class V>
  void store(T& field, V&& value, const char* key) {
    field = std::forward<V>(value);
    setCacheInvalidate();
    didChangeValueForKey(key);
  }

  std::shared_ptr<VL3LightingUnit3D> lightingUnit_;
  vl::Observation lightingObservation_;
  std::string displayName_ = "Default";
  std::optional<std::string> materialTemplate_;
  std::optional<std::string> textureFileName_;
  float textureScale_ = 15.0f;
  vl::Point texturePan_{0, 0};
  float textureAngle_ = 0;
  mutable std::optional<vl::Color> textureOffsetColor_ = vl::Color::rgb(1, 1, 1, 1);
  mutable std::optional<vl::Color> textureOriginColor_;
  mutable bool textureOriginKnown_ = false;
  std::optional<std::string> reflectionMapFileName_;
  bool hasReflectionMap_ = false;
  bool hasEnvironment_ = false;
  std::optional<std::string> textureEnvFileName_;
  float evironmentPower_ = 0;
  float evironmentAngle_ = 0;
  mutable std::optional<vl::Color> evironmentOffsetColor_ = vl::Color::rgb(1, 1, 1, 1);
  int32_t blendMode_ = 0;
  float environmentGlossyness_ = 0;
  mutable std::optional<vl::Color> environmentOriginColor_;
  mutable bool environmentOriginKnown_ = false;
  bool hasBumpMap_ = false;
  std::optional<std::string> normalMapFileName_;
  float bumpPower_ = 0.5f;
  float normalMapScale_ = 1.0f;
  float normalGlossyness_ = 0;
  Ogre::TexturePtr gradientTexture_;
  int32_t gradientBlendMode_ = 0;
  bool gradientOverlay_ = false;
  int showToonGradient_ = 0;
  float toonGradient_ = 0.3f;
  float modelGlossiness_ = 0.5f;
  float glassTransparency_ = 0.7f;
  std::optional<vl::Color> ambientColor_ = vl::Color::rgb(0.2, 0.2, 0.2, 1);
  std::optional<vl::Color> diffuseColor_ = vl::Color::rgb(0.7, 0.7, 0.7, 1);
  std::optional<vl::Color> specularColor_ = vl::Color::rgb(0.9, 0.9, 0.9, 1);
  vl::ImagePtr previewImage_;
  bool cascadeLightingAngle_ = false;
};
