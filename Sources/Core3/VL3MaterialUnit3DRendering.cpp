// The material unit's render steps: its state written into the shared
// material "Bump Mapping", the preprocessing compositors of the viewport and
// their listeners.
#include <OGRE/OgreCompositorChain.h>
#include <OGRE/OgreCompositorInstance.h>
#include <OGRE/OgreCompositorManager.h>
#include <OGRE/OgreEntity.h>
#include <OGRE/OgreException.h>
#include <OGRE/OgreMaterialManager.h>
#include <OGRE/OgreMesh.h>
#include <OGRE/OgrePass.h>
#include <OGRE/OgreSceneManager.h>
#include <OGRE/OgreTechnique.h>
#include <OGRE/OgreTextureUnitState.h>

#include "Core3/VL3LightingUnit3D.h"
#include "Core3/VL3MaterialUnit3D.h"
#include "Core3/VL3ObjectUnit3D.h"
#include "Ogre/Core/QJOgreLock.h"
#include "Ogre/Listeners/VLCompositorListenerSupport.h"
#include "Ogre/Listeners/VLEnvPreprocessCompositorListener.h"
#include "Ogre/Listeners/VLNormalPreprocessCompositorListener.h"
#include "Ogre/Listeners/VLTexturePreprocessCompositorListener.h"
#include "VelloraColorAdditions.h"
#include "VelloraStringAdditions.h"

#include <array>

namespace {

// beginUpdateViewport compares the parent folder of the environment picture with this name. A path
// ending in "3DEnvironment/a.jpg" matches and sets "isSpherical" to 1; a picture in another folder
// gets 0 and a "radius" instead.
constexpr const char* kEnvironmentFolderName = "3DEnvironment";

// The unit shows a compositor's render target while `fromCompositor`, else
// its named texture. The engine leaves the last render target in the unit,
// so the named texture is put back.
void showCompositorTarget(const Ogre::MaterialPtr& material, const char* unit, bool fromCompositor,
                          const char* compositor, const char* target, const char* namedTexture) {
  Ogre::TextureUnitState* state = getTextureUnitState(material, unit);
  if (!state) return;
  if (fromCompositor) {
    state->setContentType(Ogre::TextureUnitState::CONTENT_COMPOSITOR);
    state->setCompositorReference(compositor, target, 0);
  } else if (state->getContentType() != Ogre::TextureUnitState::CONTENT_NAMED) {
    // Reached only on the way back from a render target. A unit that already holds a named texture
    // is left alone, so a texture put there by name survives.
    state->setContentType(Ogre::TextureUnitState::CONTENT_NAMED);
    state->setTextureName(namedTexture);
  }
}

// The entity is asked for by name only after hasEntity, because getEntity throws for a name the
// scene does not hold. Callers get null for a missing scene as well as for a missing entity.
Ogre::Entity* sceneObject(Ogre::SceneManager* scene) {
  return scene && scene->hasEntity(VL3ObjectUnit3D::kEntityName) ? scene->getEntity(VL3ObjectUnit3D::kEntityName)
                                                                  : nullptr;
}

}  // namespace

Ogre::MaterialPtr VL3MaterialUnit3D::getCurrentMaterial() {
  QJOgreLocker lock;
  // The manager exists only while the engine is up, and the lookup itself may find nothing, so
  // callers must test the returned pointer in both cases.
  if (!Ogre::MaterialManager::getSingletonPtr()) return Ogre::MaterialPtr();
  return Ogre::MaterialManager::getSingleton().getByName(kMaterialName, Ogre::RGN_AUTODETECT);
}

Ogre::TextureUnitState* VL3MaterialUnit3D::getTextureUnitState(const Ogre::MaterialPtr& material,
                                                               const std::string& name) {
  // The leading :: picks the free helper of the same name. Without it the call would resolve to
  // this member and recurse without end.
  return ::getTextureUnitState(material, name);
}

void VL3MaterialUnit3D::setFirstLitLight(unsigned short first) {
  QJOgreLocker lock;
  Ogre::MaterialPtr material = getCurrentMaterial();
  if (!material) return;
  for (Ogre::Technique* technique : material->getTechniques()) {
    if (technique->getNumPasses() == 0) continue;
    Ogre::Pass* pass = technique->getPass(0);
    if (!pass->hasFragmentProgram()) continue;
    // The same number reaches the two techniques in different ways. The lighting pass skips lights
    // through the engine's start index, while the shadow technique gets it as a float constant of
    // its program. With first = 1 both leave out light 0, and changing only one would pair lights
    // with the wrong shadow factors.
    if (technique == material->getTechnique(0)) {
      pass->setStartLight(first);
    } else if (technique->getSchemeName() == kDefferedShadowScheme) {
      // A program without this constant makes the call throw. Catching inside the loop lets the
      // remaining techniques still get their value.
      try {
        pass->getFragmentProgramParameters()->setNamedConstant("firstLight", static_cast<float>(first));
      } catch (const Ogre::Exception& e) {
        QJLogOgreException(e);
      }
    }
  }
}

void VL3MaterialUnit3D::addDefferedShadingTechnique(const Ogre::MaterialPtr& material) {
  if (!material) return;
  QJOgreLocker lock;
  // This runs at every render of a layer, so the scheme name serves as the mark that the copy was
  // already made; without the test the shared material would grow by one technique per render.
  for (Ogre::Technique* technique : material->getTechniques())
    if (technique->getSchemeName() == kDefferedShadowScheme) return;
  Ogre::MaterialPtr source =
      Ogre::MaterialManager::getSingleton().getByName(kDefferedShadingMaterialName, Ogre::RGN_AUTODETECT);
  if (!source || source->getNumTechniques() == 0) return;
  source->load();
  // The new technique starts empty, and the assignment below fills it with the source's passes and
  // scheme name. The source itself stays untouched.
  Ogre::Technique* copy = material->createTechnique();
  *copy = *source->getTechnique(0);
  // Adding a technique leaves the material uncompiled; compiling sorts out again which techniques
  // the hardware supports.
  material->compile();
}

Ogre::Vector4 VL3MaterialUnit3D::offsetColor(const std::optional<vl::Color>& c, const std::optional<vl::Color>& o) {
  auto hsb = [](const std::optional<vl::Color>& x) -> std::array<double, 3> {
    if (!x) return {0, 0, 0};
    return {VelloraColorAdditions::hue(*x), VelloraColorAdditions::saturation(*x),
            VelloraColorAdditions::brightness(*x)};
  };
  // Equal colours give all zeros, which means no shift. A brightness of 0.8 against an origin of
  // 0.5 gives 0.3 in the third component, and a darker tint gives a negative one.
  const auto a = hsb(c), b = hsb(o);
  return {static_cast<float>(a[0] - b[0]), static_cast<float>(a[1] - b[1]), static_cast<float>(a[2] - b[2]), 0.0f};
}

void VL3MaterialUnit3D::setupMaterialPreprocessors(Ogre::Viewport* viewport) {
  if (!viewport) return;
  QJOgreLocker lock;
  Ogre::CompositorManager& compositors = Ogre::CompositorManager::getSingleton();
  Ogre::CompositorChain* chain = compositors.getCompositorChain(viewport);
  // The texture compositor is the last one added below, so finding it in the chain tells that this
  // viewport has been set up. Without the test each render would add the compositors and listeners
  // again.
  if (!chain || chain->getCompositor(VLTexturePreprocessCompositorListener::compositorName)) return;
  auto add = [&](const char* name, Ogre::CompositorInstance::Listener* listener) {
    // Each compositor is added under its own catch, so one that fails to load does not keep the
    // following ones out of the chain.
    try {
      if (Ogre::CompositorInstance* instance = compositors.addCompositor(viewport, name))
        if (listener) instance->addListener(listener);
    } catch (const Ogre::Exception& e) {
      QJLogOgreException(e);
    }
  };
  // Compositors run in the order they are added, so the order of these calls is the order of the
  // preprocessing steps.
  add(kDefferedShadowCompositor, nullptr);
  add(VLEnvPreprocessCompositorListener::compositorName,
      VLEnvPreprocessCompositorListener::sharedEnvPreprocessCompositorListener());
  add(VLNormalPreprocessCompositorListener::compositorName,
      VLNormalPreprocessCompositorListener::sharedNormalPreprocessCompositorListener());
  add(VLTexturePreprocessCompositorListener::compositorName,
      VLTexturePreprocessCompositorListener::sharedTexturePreprocessCompositorListener());
  // An added compositor starts disabled. The texture step is switched on once here and stays on,
  // while the other three are enabled per render when needed and disabled again in
  // endUpdateViewport.
  compositors.setCompositorEnabled(viewport, VLTexturePreprocessCompositorListener::compositorName, true);
}

// Hands this unit's values to listeners that all layers share, so it has to run at each begin,
// after setupMaterialPreprocessors has put the compositors into the chain.
void VL3MaterialUnit3D::updateMaterialPreprocessors(Ogre::Viewport* viewport) {
  if (!viewport) return;
  QJOgreLocker lock;
  Ogre::CompositorManager& compositors = Ogre::CompositorManager::getSingleton();
  if (hasEnvironment_) {
    compositors.setCompositorEnabled(viewport, VLEnvPreprocessCompositorListener::compositorName, true);
    auto* env = VLEnvPreprocessCompositorListener::sharedEnvPreprocessCompositorListener();
    // As the texture's: an environment without a tint of its own shows in its
    // own colours. The tint read later answers that colour, so the picture
    // drawn now is the one every later render and the export draw.
    env->setOffsetColor(offsetColor(environmentOffsetColor(), environmentOriginColor()));
    env->setBlurEffectWidth(environmentGlossyness_);
    if (textureEnvFileName_) env->setTextureFileName(*textureEnvFileName_);
  }
  if (hasBumpMap_) {
    compositors.setCompositorEnabled(viewport, VLNormalPreprocessCompositorListener::compositorName, true);
    auto* normal = VLNormalPreprocessCompositorListener::sharedNormalPreprocessCompositorListener();
    // The normals turn by the same angle as the texture, so the bumps stay aligned with the
    // picture they belong to.
    normal->setRotateAngle(textureAngle_);
    normal->setBlurEffectWidth(normalGlossyness_);
    // A stored normal map wins. Without one the texture's own picture is passed, and the flag
    // tells the listener which of the two kinds it gets.
    if (normalMapFileName_)
      normal->setNormalFileName(*normalMapFileName_, false);
    else if (textureFileName_)
      normal->setNormalFileName(*textureFileName_, true);
  }
  auto* texture = VLTexturePreprocessCompositorListener::sharedTexturePreprocessCompositorListener();
  // The shift is the tint measured against the picture's dominant colour, so a tint equal to that
  // colour leaves the texture as it is.
  texture->setOffsetColor(offsetColor(textureOffsetColor(), textureOriginColor()));
  // The listener is shared by all layers: a material without a texture
  // shows the blank one, not the texture of the layer drawn before it.
  texture->setTextureFileName(textureFileName_ ? *textureFileName_ : kBlankTextureName);
}

void VL3MaterialUnit3D::updateModelGlossiness() {
  QJOgreLocker lock;
  Ogre::MaterialPtr material = getCurrentMaterial();
  if (!material || material->getNumTechniques() == 0 || material->getTechnique(0)->getNumPasses() == 0) return;
  Ogre::Pass* pass = material->getTechnique(0)->getPass(0);
  // The scale runs backwards: 0 gives an exponent of 127.1, 0.5 gives 63.6 and 1 gives 0.1, so
  // higher values spread the highlight. The added 0.1 keeps the exponent above zero.
  pass->setShininess((1.0f - modelGlossiness_) * 127.0f + 0.1f);
  using VelloraColorAdditions::OgreColor;
  if (ambientColor_) {
    const Ogre::ColourValue c = OgreColor(*ambientColor_);
    pass->setAmbient(c.r, c.g, c.b);
  }
  if (diffuseColor_) {
    const Ogre::ColourValue c = OgreColor(*diffuseColor_);
    // The alpha is fixed at 1 here and for the specular colour, so the alpha of the stored colour
    // has no effect on the pass.
    pass->setDiffuse(c.r, c.g, c.b, 1.0f);
  }
  if (specularColor_) {
    const Ogre::ColourValue c = OgreColor(*specularColor_);
    pass->setSpecular(c.r, c.g, c.b, 1.0f);
  }
}

// Prepares the shared material for one layer: technique and entity first, then compositors and
// lights, then the constants and texture units that depend on whether shadows are drawn. Each
// begin needs its endUpdateViewport before the next layer starts, because the compositors enabled
// here stay on until then.
void VL3MaterialUnit3D::beginUpdateViewport(Ogre::Viewport* viewport, Ogre::SceneManager* scene,
                                            Ogre::Entity* customObject) {
  QJOgreLocker lock;
  Ogre::MaterialPtr material = getCurrentMaterial();
  setCacheInvalidateNoKVO();
  if (material) {
    Ogre::Entity* scenes = sceneObject(scene);
    // Without the object's entity there is nothing to draw, so the step ends before a compositor
    // is enabled or a light is begun.
    if (!scenes) return;
    if (Ogre::Entity* entity = customObject ? customObject : scenes) {
      addDefferedShadingTechnique(material);
      try {
        entity->setMaterial(material);
      } catch (const Ogre::Exception&) {
        // The entity keeps its material.
      }
    }
  }
  setupMaterialPreprocessors(viewport);
  // One flag decides the shadow compositor, the "isShaded" constant and the source of the
  // "defferedShadow" unit. They must agree, or the program would read a shadow target that this
  // render does not fill.
  bool shadowed = false;
  if (lightingUnit_) {
    lightingUnit_->beginUpdateViewport(viewport, scene);
    // The deferred shadows read the scene's shadow textures: a scene without
    // texture shadows has none (nor their matrices), and its text is lit.
    const bool casts = scene && lightingUnit_->updateCastShadow(false, scene);
    shadowed = casts && scene->isShadowTechniqueTextureBased();
    if (shadowed && viewport)
      Ogre::CompositorManager::getSingleton().setCompositorEnabled(viewport, kDefferedShadowCompositor, true);
  }
  updateMaterialPreprocessors(viewport);
  if (!material) return;

  Ogre::Entity* entity = customObject ? customObject : sceneObject(scene);
  Ogre::Technique* technique = material->getNumTechniques() ? material->getTechnique(0) : nullptr;
  // The constants go to the last pass of the first technique, whereas updateModelGlossiness writes
  // colours and shininess to its first pass.
  Ogre::Pass* last = technique && technique->getNumPasses() ? technique->getPass(technique->getNumPasses() - 1) : nullptr;
  if (last && last->hasFragmentProgram()) {
    if (Ogre::GpuProgramParametersSharedPtr params = last->getFragmentProgramParameters()) {
      // A missing constant throws and skips everything after it in this block, so the order
      // matters: a constant that some program may lack belongs at the end.
      try {
        params->setNamedConstant("isShaded", shadowed ? 1.0f : 0.0f);
        params->setNamedConstant("evironmentPower", hasEnvironment_ ? evironmentPower_ : 0.0f);
        if (hasReflectionMap_ && reflectionMapFileName_)
          if (Ogre::TextureUnitState* mask = last->getTextureUnitState("environmentMask"))
            if (Ogre::TexturePtr image = VLCompositorListenerSupport::engineTexture(*reflectionMapFileName_))
              mask->setTexture(image);
        params->setNamedConstant("hasEnvironmentMask", hasReflectionMap_ ? 1.0f : 0.0f);
        // The program gets the power reversed: 0.8 is sent as 0.2. A switched-off normal map sends
        // 1, the same as a power of 0.
        params->setNamedConstant("bumpPower", hasBumpMap_ ? 1.0f - bumpPower_ : 1.0f);
        if (hasBumpMap_) params->setNamedConstant("normalScale", normalMapScale_);
        params->setNamedConstant("evironmentAngle", evironmentAngle_);
        params->setNamedConstant("textureAngle", -textureAngle_);
        params->setNamedConstant("blendMode", static_cast<float>(blendMode_));
        params->setNamedConstant("isToon", static_cast<float>(showToonGradient_ ? 1 : 0));
        if (showToonGradient_) {
          params->setNamedConstant("gamma", 0.8f);
          // A value of 0 gives 256, the default 0.3 gives about 3.3 and 1 gives 1. The added 1
          // keeps the divisor from reaching zero.
          params->setNamedConstant("gradient", 256.0f / (toonGradient_ * 255.0f + 1.0f));
        }
        // Two settings share one number: quarter steps carry the blend mode and an added 2 carries
        // the overlay flag. Mode 3 gives 0.75, or 2.75 with the overlay. They stay apart only
        // while the mode is below 8.
        const float g = static_cast<float>(gradientBlendMode_) * 0.25f + (gradientOverlay_ ? 2.0f : 0.0f);
        if (g > 0 && gradientTexture_)
          if (Ogre::TextureUnitState* unit = last->getTextureUnitState("gradient")) unit->setTexture(gradientTexture_);
        params->setNamedConstant("isGradient", g);
        const bool spherical =
            textureEnvFileName_ && VelloraStringAdditions::lastPathComponent(
                                       VelloraStringAdditions::deletingLastPathComponent(*textureEnvFileName_)) ==
                                       kEnvironmentFolderName;
        params->setNamedConstant("isSpherical", spherical ? 1.0f : 0.0f);
        // The radius is half the diagonal of the entity's bounding box: a box of 6 by 8 by 0 has
        // the half size (3, 4, 0) and gives 5.
        if (!spherical && entity)
          params->setNamedConstant("radius", entity->getBoundingBox().getHalfSize().length());
      } catch (const Ogre::Exception&) {
        // A constant the program lacks ends the table.
      }
    }
  }
  if (Ogre::TextureUnitState* reflect = getTextureUnitState(material, "reflect")) {
    reflect->setTextureCoordSet(0);
    reflect->setTextureScale(textureScale_, -textureScale_);
    // A pan of 200 scrolls by one whole texture, so (50, 50) becomes (-0.25, 0.25). The signs
    // differ because the vertical scale above is mirrored.
    reflect->setTextureScroll(static_cast<float>(texturePan_.x / -200.0), static_cast<float>(texturePan_.y / 200.0));
    reflect->setTextureRotate(Ogre::Radian(-textureAngle_));
  }
  // The flags here are the ones that enabled the compositors above, so a unit points at a render
  // target only in a render that produces it.
  showCompositorTarget(material, "normals", hasBumpMap_, VLNormalPreprocessCompositorListener::compositorName, "rt1",
                       kFlatNormalTextureName);
  showCompositorTarget(material, "environment", hasEnvironment_, VLEnvPreprocessCompositorListener::compositorName,
                       "rt0", kBlankTextureName);
  showCompositorTarget(material, "defferedShadow", shadowed, kDefferedShadowCompositor, "rt1", kBlankTextureName);
  updateModelGlossiness();
}

// Switches off the three optional compositors whether or not this layer used them, so the next
// layer starts without them and enables only what it needs. The unit counts as valid again only
// from here on.
void VL3MaterialUnit3D::endUpdateViewport(Ogre::Viewport* viewport, Ogre::SceneManager*) {
  QJOgreLocker lock;
  if (viewport) {
    Ogre::CompositorManager& compositors = Ogre::CompositorManager::getSingleton();
    for (const char* name : {kDefferedShadowCompositor, VLEnvPreprocessCompositorListener::compositorName,
                             VLNormalPreprocessCompositorListener::compositorName})
      compositors.setCompositorEnabled(viewport, name, false);
  }
  markCacheValid();
}
