// The material unit's render steps on the shared material "Bump Mapping":
// the constants, texture units and compositors it sets, and the looks it
// gives a 3D text, compared with golden images.
#include <gtest/gtest.h>

#include <algorithm>

#include <OGRE/OgreResource.h>
#include <OGRE/OgreCompositor.h>
#include <OGRE/OgreCompositorChain.h>
#include <OGRE/OgreCompositorInstance.h>
#include <OGRE/OgreCompositorManager.h>
#include <OGRE/OgreEntity.h>
#include <OGRE/OgreSubEntity.h>
#include <OGRE/OgreMaterialManager.h>
#include <OGRE/OgrePass.h>
#include <OGRE/OgreResourceGroupManager.h>
#include <OGRE/OgreSceneManager.h>
#include <OGRE/OgreTechnique.h>
#include <OGRE/OgreHardwarePixelBuffer.h>
#include <OGRE/OgreTextureManager.h>
#include <OGRE/OgreTextureUnitState.h>

#include <QDir>
#include <QFile>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>

#include "Core3/VL3GradientUnit3D.h"
#include "Core3/VL3LightingUnit3D.h"
#include "Ogre/Core/QJOgreLock.h"
#include "Ogre/Core/VL3CoreUtils.h"
#include "Ogre/Listeners/VLNormalPreprocessCompositorListener.h"
#include "Ogre/Listeners/VLTexturePreprocessCompositorListener.h"
#include "Ogre/Materials/MaterialScene.h"
#include "Ogre/VL3Renderer3D.h"
#include "Ogre/VLOgreLoading.h"
#include "Support/TestEnvironment.h"
#include "Support/GoldenImage.h"

namespace {

// A value that none of the expected constants takes when written, so finding it after a begin step
// proves that the step left the constant alone.
constexpr float kUntouched = -5.0f;
const char* const kOptional[] = {"normalScale", "gamma", "gradient", "radius"};

// The constants and the gradient unit are looked up on the last pass of the first technique; a
// pass appended later would move these checks to itself.
Ogre::Pass* lastPass() {
  Ogre::MaterialPtr m = VL3MaterialUnit3D::getCurrentMaterial();
  Ogre::Technique* t = m->getTechnique(0);
  return t->getPass(t->getNumPasses() - 1);
}

// Reads the value the CPU side holds for the program: the name's definition gives the index into
// the float buffer, and only the first float there is returned. Callers hold the engine lock.
float constant(const std::string& name) {
  auto p = lastPass()->getFragmentProgramParameters();
  return *p->getFloatPointer(p->getConstantDefinition(name).physicalIndex);
}

// The constants a begin step writes only sometimes, set to a mark first.
void markOptionalConstants() {
  QJOgreLocker lock;
  auto p = lastPass()->getFragmentProgramParameters();
  for (const char* name : kOptional) p->setNamedConstant(name, kUntouched);
  // The gradient unit gets a known texture for the same reason: the material is shared, so a
  // gradient from an earlier case would otherwise still be bound and look like one set by this
  // case.
  lastPass()->getTextureUnitState("gradient")->setTextureName("WhiteTexture.jpg");
}

// No exception, no missing constant, no image that failed to load.
void expectCleanLog(const vltest::MaterialScene& s) {
  const std::string log = s.newLogLines();
  for (const char* bad : {"EXCEPTION", "Exception", "Error", "error", "not found", "Cannot"})
    EXPECT_EQ(log.find(bad), std::string::npos) << log;
}

// A compositor that was never added to the viewport's chain counts as disabled, so a false answer
// does not tell the two apart; count() does.
bool enabled(Ogre::Viewport* vp, const char* compositor) {
  Ogre::CompositorChain* chain = Ogre::CompositorManager::getSingleton().getCompositorChain(vp);
  Ogre::CompositorInstance* instance = chain->getCompositor(compositor);
  return instance && instance->getEnabled();
}

// Counts the instances by compositor name, enabled or not, which shows a compositor added a second
// time to the same chain.
int count(Ogre::Viewport* vp, const char* compositor) {
  Ogre::CompositorChain* chain = Ogre::CompositorManager::getSingleton().getCompositorChain(vp);
  int n = 0;
  for (Ogre::CompositorInstance* instance : chain->getCompositorInstances())
    if (instance->getCompositor()->getName() == compositor) ++n;
  return n;
}

}  // namespace

// Runs one begin step for each case and compares the program's constants with the case's table.
// Only the names listed are compared, so a case names just what its setup should affect. A value
// of kUntouched demands that the mark written beforehand is still there.
TEST(VL3MaterialUnit3DRenderingTest, BeginWritesTheConstantTable) {
  auto gradient = std::make_shared<VL3GradientUnit3D>();
  struct Case {
    const char* what;
    std::function<void(VL3MaterialUnit3D&)> setup;
    std::map<std::string, float> expected;  // kUntouched: not written
  };
  // A placeholder for a value known only once the scene exists; the comparison below swaps in the
  // measured radius. It has to differ from kUntouched, which is compared as it stands.
  constexpr float kRadius = -1;  // the entity's
  const std::vector<Case> cases{
      {"plain",
       [](VL3MaterialUnit3D& m) {
         m.setEvironmentPower(0.7f);  // while the environment is off: 0
         m.setTextureAngle(0.4f);
         m.setEvironmentAngle(1.5f);
         m.setBlendMode(3);
       },
       {{"isShaded", 0}, {"evironmentPower", 0}, {"hasEnvironmentMask", 0}, {"bumpPower", 1},
        {"normalScale", kUntouched}, {"evironmentAngle", 1.5f}, {"textureAngle", -0.4f}, {"blendMode", 3},
        {"isToon", 0}, {"gamma", kUntouched}, {"gradient", kUntouched}, {"isGradient", 0}, {"isSpherical", 0},
        {"radius", kRadius}}},
      {"toon",
       [](VL3MaterialUnit3D& m) {
         m.setShowToonGradient(1);
         // The expected gradient constant is 256 / 77.5, about 3.3, where 77.5 equals 0.3 * 255 +
         // 1.
         m.setToonGradient(0.3f);
       },
       {{"isToon", 1}, {"gamma", 0.8f}, {"gradient", 256.0f / 77.5f}}},
      {"gradient overlay in colour mode",
       [&](VL3MaterialUnit3D& m) {
         m.setGradientTexture(gradient->texture());
         // Mode 2 together with the overlay is expected to reach the program as the single number
         // 2.5.
         m.setGradientBlendMode(1 + 1);
         m.setGradientOverlay(true);
       },
       {{"isGradient", 2.5f}}},
      {"spherical environment",
       [](VL3MaterialUnit3D& m) {
         m.setHasEnvironment(true);
         m.setTextureEnvFileName(std::string("3DEnvironment/env_sky.jpg"));
         // With the environment on, the power arrives unchanged as 0.4; the plain case sets 0.7
         // with the environment off and expects 0.
         m.setEvironmentPower(0.4f);
       },
       {{"evironmentPower", 0.4f}, {"isSpherical", 1}, {"radius", kUntouched}}},
      {"normal map and reflection",
       [](VL3MaterialUnit3D& m) {
         // The constant runs the other way from the setting: 1 - 0.25 = 0.75, in line with the 1
         // expected where no bump power is set.
         m.setBumpPower(0.25f);
         m.setNormalMapScale(2);
         m.setReflectionMapFileName(std::string("reflect_color.png"));
         m.setHasReflectionMap(true);
       },
       {{"bumpPower", 0.75f}, {"normalScale", 2}, {"hasEnvironmentMask", 1}}},
  };
  for (const Case& c : cases) {
    vltest::MaterialScene s;
    c.setup(s.material);
    // The marks must go in after the setup and before begin(): later they would overwrite what the
    // step has written, and left out they would let values from the case before pass as this
    // one's.
    markOptionalConstants();
    s.begin();
    QJOgreLocker lock;
    // Half the diagonal of the entity's bounding box, which reaches from its centre to a corner.
    const float radius = s.scene.object->object()->getBoundingBox().getHalfSize().length();
    // A box without extent would make the radius comparison meaningless, so the text must have a
    // real size first.
    ASSERT_GT(radius, 1);
    for (const auto& [name, value] : c.expected)
      EXPECT_NEAR(constant(name), value == kRadius ? radius : value, 1e-5) << c.what << " " << name;
    Ogre::TextureUnitState* gradientUnit = lastPass()->getTextureUnitState("gradient");
    // count() comes first because at() throws for a case that does not list isGradient.
    if (c.expected.count("isGradient") && c.expected.at("isGradient") > 0)
      EXPECT_EQ(gradientUnit->_getTexturePtr(), gradient->texture()) << c.what;
    else
      EXPECT_EQ(gradientUnit->getTextureName(), "WhiteTexture.jpg") << c.what;
    if (s.material.hasReflectionMap()) {
      EXPECT_EQ(lastPass()->getTextureUnitState("environmentMask")->getTextureName(), "reflect_color.png");
    }
    // The constants and texture units are read between begin() and end(), while the material is
    // set up for this layer.
    s.end();
    expectCleanLog(s);
  }
}

TEST(VL3MaterialUnit3DRenderingTest, BeginPlacesTextureUnitsColoursAndCompositors) {
  vltest::MaterialScene s;
  VL3MaterialUnit3D& m = s.material;
  m.setTextureFileName(std::string("Stones/marble_white.jpg"));
  m.setHasBumpMap(true);
  // Bump mapping is on but no normal map is named, which sends the texture itself to the normal
  // listener as a height image; the checks on that listener below rely on this.
  m.setNormalMapFileName(std::nullopt);
  m.setTextureScale(4);
  m.setTexturePan({40, -60});
  m.setTextureAngle(0.3f);
  m.setHasEnvironment(true);
  m.setTextureEnvFileName(std::string("3DEnvironment/env_studio.jpg"));
  m.setModelGlossiness(0.8f);
  m.setDiffuseColor(vl::Color::rgb(0.9, 0.5, 0.1, 1));
  // Set to valid on purpose, so that the check after begin() can see the flag being cleared; it is
  // valid again after end().
  m.setCacheValid(true);
  s.begin();
  EXPECT_FALSE(m.isCacheValid()) << "cleared at begin";
  {
    QJOgreLocker lock;
    Ogre::MaterialPtr material = VL3MaterialUnit3D::getCurrentMaterial();
    EXPECT_EQ(s.scene.object->object()->getSubEntity(0)->getMaterialName(), VL3MaterialUnit3D::kMaterialName);
    Ogre::TextureUnitState* reflect = VL3MaterialUnit3D::getTextureUnitState(material, "reflect");
    ASSERT_TRUE(reflect);
    EXPECT_EQ(reflect->getTextureCoordSet(), 0u);
    EXPECT_FLOAT_EQ(reflect->getTextureUScale(), 4);
    // The vertical scale is negated, and the scroll divides the pan by 200 with opposite signs: 40
    // gives -0.2 across and -60 gives -0.3 down. The rotation is negated as well.
    EXPECT_FLOAT_EQ(reflect->getTextureVScale(), -4);
    EXPECT_FLOAT_EQ(reflect->getTextureUScroll(), 40 / -200.0f);
    EXPECT_FLOAT_EQ(reflect->getTextureVScroll(), -60 / 200.0f);
    EXPECT_FLOAT_EQ(reflect->getTextureRotate().valueRadians(), -0.3f);
    // Both units read the output of a compositor rather than a file, whereas the deferred shadow
    // unit stays on a named texture because its compositor is off here.
    for (const char* unit : {"normals", "environment"})
      EXPECT_EQ(VL3MaterialUnit3D::getTextureUnitState(material, unit)->getContentType(),
                Ogre::TextureUnitState::CONTENT_COMPOSITOR)
          << unit;
    EXPECT_EQ(VL3MaterialUnit3D::getTextureUnitState(material, "defferedShadow")->getContentType(),
              Ogre::TextureUnitState::CONTENT_NAMED);
    Ogre::Pass* first = material->getTechnique(0)->getPass(0);
    // Glossiness works inversely on the shininess: 0.8 leaves 0.2, and 0.2 * 127 + 0.1 is 25.5.
    EXPECT_NEAR(first->getShininess(), 0.2f * 127 + 0.1f, 1e-4);
    EXPECT_EQ(first->getDiffuse(), Ogre::ColourValue(0.9f, 0.5f, 0.1f, 1));
    // The material is shared between scenes, so a technique added at each begin step would pile
    // up; exactly one may carry the scheme.
    int deferred = 0;
    for (Ogre::Technique* t : material->getTechniques())
      if (t->getSchemeName() == VL3MaterialUnit3D::kDefferedShadowScheme) ++deferred;
    EXPECT_EQ(deferred, 1);
  }
  // Normals made from the texture as a height image.
  auto* normal = VLNormalPreprocessCompositorListener::sharedNormalPreprocessCompositorListener();
  EXPECT_EQ(normal->getNormalFileName(), "Stones/marble_white.jpg");
  EXPECT_TRUE(normal->isCreateFromHeight());
  EXPECT_FLOAT_EQ(normal->getRotateAngle(), 0.3f);
  EXPECT_EQ(VLTexturePreprocessCompositorListener::sharedTexturePreprocessCompositorListener()->getTextureFileName(),
            "Stones/marble_white.jpg");
  EXPECT_TRUE(enabled(s.viewport(), "EnvironmentPreprocess"));
  EXPECT_TRUE(enabled(s.viewport(), "NormalPreprocess"));
  EXPECT_FALSE(enabled(s.viewport(), "DefferedShadow")) << "no light casts shadows";
  s.end();
  EXPECT_TRUE(m.isCacheValid());
  // A second round on the same viewport shows that the compositors are reused: each must still be
  // in the chain once.
  s.begin();
  s.end();
  for (const char* c : {"DefferedShadow", "EnvironmentPreprocess", "NormalPreprocess", "TexturePreprocess"})
    EXPECT_EQ(count(s.viewport(), c), 1) << c;
  // After end() the texture compositor is the one that stays enabled; the other three are switched
  // off.
  EXPECT_TRUE(enabled(s.viewport(), "TexturePreprocess"));
  for (const char* c : {"DefferedShadow", "EnvironmentPreprocess", "NormalPreprocess"})
    EXPECT_FALSE(enabled(s.viewport(), c)) << c;
  // Both programs of the material come from the program's text and its scripts.
  VLOgreLoading loading;
  EXPECT_NE(loading.resourceLoading("BumpMapping.fs", Ogre::RGN_DEFAULT, nullptr), nullptr);
  expectCleanLog(s);
}

TEST(VL3MaterialUnit3DRenderingTest, LooksMatchTheirGoldenImages) {
  struct Look {
    const char* golden;
    std::function<void(vltest::MaterialScene&)> setup;
  };
  // Declared outside the looks because the setup lambda captures it by reference and runs later,
  // in the loop, and because its texture has to live until that look is rendered.
  auto gradient = std::make_shared<VL3GradientUnit3D>();
  gradient->setGradient(vl::Gradient({{vl::Color::rgb(1, 0.2, 0.1, 1), 0}, {vl::Color::rgb(0.1, 0.3, 1, 1), 1}}));
  const std::vector<Look> looks{
      {"ogre/material-plain.png",
       [](vltest::MaterialScene& s) {
         s.material.setDiffuseColor(vl::Color::rgb(0.85, 0.55, 0.2, 1));
         s.material.setModelGlossiness(0.6f);
       }},
      {"ogre/material-normal-map.png",
       [](vltest::MaterialScene& s) {
         s.material.setTextureFileName(std::string("Stones/granite_grey.jpg"));
         s.material.setTextureScale(40);
         s.material.setBumpPower(0.8f);
         s.material.setNormalMapFileName(std::string("Normals/normals_granite_grey.jpg"));
       }},
      {"ogre/material-environment.png", [](vltest::MaterialScene& s) { vltest::loadPreset(s, "Metal/Chrome"); }},
      {"ogre/material-glass.png", [](vltest::MaterialScene& s) { vltest::loadPreset(s, "Glass/Clear_Glass"); }},
      {"ogre/material-toon.png", [](vltest::MaterialScene& s) { vltest::loadPreset(s, "Toon/Toon_Teal"); }},
      {"ogre/material-gradient.png",
       [&](vltest::MaterialScene& s) {
         gradient->setShowGradient(true);
         gradient->setBlendMode(2);  // multiply, over the lit result
         s.material.setGradientTexture(gradient->texture());
         // The material's mode is one above the gradient unit's, so multiply, 2 in the unit, is
         // passed on as 3.
         s.material.setGradientBlendMode(gradient->blendMode() + 1);
         s.material.setGradientOverlay(true);
       }},
  };
  // The renderings are kept in the order of the looks; index 0 must stay the plain look, since
  // both checks after the loop compare against it.
  std::vector<QImage> images;
  for (const Look& look : looks) {
    vltest::MaterialScene s;
    look.setup(s);
    const QImage image = s.render();
    images.push_back(image);
    // VELLORA_WRITE_GOLDEN_MATERIALS names a folder to save the renderings to
    // (new references, looked at before they are used).
    if (const char* folder = std::getenv("VELLORA_WRITE_GOLDEN_MATERIALS"))
      image.save(QString::fromStdString(std::string(folder) + "/" + look.golden).replace("ogre/", ""));
    // The same limit as a share of the image: at most one pixel in a thousand may differ from the
    // golden.
    const vltest::GoldenComparison golden = vltest::compareWithGolden(image, look.golden, "VELLORA_WRITE_GOLDEN_MATERIAL_FILE");
    EXPECT_TRUE(golden.loaded) << "missing or resized " << look.golden;
    EXPECT_LE(golden.differing, image.width() * image.height() / 1000)
        << look.golden << " worst channel difference " << golden.worst;
    expectCleanLog(s);
  }
  // The shared material and listeners keep nothing of the looks before:
  // the plain look drawn last is the plain look drawn first.
  {
    vltest::MaterialScene s;
    looks[0].setup(s);
    // Exact equality, without a tolerance: the five looks drawn in between used normal maps,
    // environments, toon shading and a gradient, and a setting left behind by one of them would
    // show here.
    EXPECT_EQ(s.render(), images[0]);
  }
  // Every look differs from the plain one in a good part of the text (in
  // brightness or in colour).
  for (size_t i = 1; i < images.size(); ++i) {
    int different = 0;
    for (int y = 0; y < images[0].height(); ++y)
      for (int x = 0; x < images[0].width(); ++x) {
        const QRgb p = images[0].pixel(x, y), q = images[i].pixel(x, y);
        // The largest difference of the three channels counts, so a change of hue at equal
        // brightness is found too.
        if (std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))}) > 24)
          ++different;
      }
    EXPECT_GT(different, 1500) << looks[i].golden;
  }
}

TEST(VL3MaterialUnit3DRenderingTest, ShadowCastingLightsFeedTheDeferredShadowsOfTextureShadowScenes) {
  for (const Ogre::ShadowTechnique technique :
       {Ogre::SHADOWTYPE_NONE, Ogre::SHADOWTYPE_TEXTURE_MODULATIVE_INTEGRATED}) {
    vltest::MaterialScene s;
    vl::Value lights = vltest::frontLights();
    // Only the first spotlight is changed to cast a shadow; the scene's other lighting stays as
    // the front lights have it.
    lights.mutableDictionary()["Spotlights"].mutableDictionary()["Spot1"].mutableDictionary()["Shadow"] =
        vl::Value(true);
    s.scene.lighting->setLightDictionary(lights);
    {
      QJOgreLocker lock;
      // The technique has to be set before begin(), since that step decides by it whether the
      // deferred shadow compositor is used.
      s.scene.scene()->setShadowTechnique(technique);
    }
    // Only texture shadows have shadow maps for the deferred pass to read;
    // without them the material reads the blank texture.
    const bool textureShadows = technique & Ogre::SHADOWDETAILTYPE_TEXTURE;
    s.begin();
    {
      QJOgreLocker lock;
      EXPECT_FLOAT_EQ(constant("isShaded"), textureShadows ? 1 : 0) << technique;
      EXPECT_EQ(enabled(s.viewport(), "DefferedShadow"), textureShadows) << technique;
      EXPECT_EQ(VL3MaterialUnit3D::getTextureUnitState(VL3MaterialUnit3D::getCurrentMaterial(), "defferedShadow")
                    ->getContentType(),
                textureShadows ? Ogre::TextureUnitState::CONTENT_COMPOSITOR : Ogre::TextureUnitState::CONTENT_NAMED);
    }
    s.end();
    const QImage image = s.render();
    EXPECT_FALSE(enabled(s.viewport(), "DefferedShadow"));
    // The text is drawn, lit.
    int lit = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if (qGray(image.pixel(x, y)) > 120) ++lit;
    // Without this a black or empty picture would satisfy the checks on the compositors.
    EXPECT_GT(lit, 1500) << technique;
    expectCleanLog(s);
  }
}

TEST(VL3MaterialUnit3DRenderingTest, TheLayerMaskMultipliesTheRenderedLayer) {
  vltest::MaterialScene s;
  // Drawn before the mask is set, as the reference for the kept half and for the drawing after the
  // mask is taken away.
  const QImage unmasked = s.render();
  auto* texture = VLTexturePreprocessCompositorListener::sharedTexturePreprocessCompositorListener();
  Ogre::TexturePtr mask;
  {
    QJOgreLocker lock;
    // The name carries a fresh UUID, because the manager refuses a second texture of the same name
    // in a group.
    mask = Ogre::TextureManager::getSingleton().createManual("LayerMask_" + VL3CoreUtils::stringWithUUID(),
                                                             Ogre::RGN_DEFAULT, Ogre::TEX_TYPE_2D, 64, 1, 0,
                                                             Ogre::PF_BYTE_RGBA);
    // White left half, black right half: the mask keeps the left half.
    std::vector<uint8_t> texels(64 * 4, 0);
    for (int x = 0; x < 64; ++x) {
      for (int k = 0; k < 3; ++k) texels[4 * x + k] = x < 32 ? 255 : 0;
      // Alpha is full across the whole mask, yet the right half of the picture must come back with
      // alpha 0, so it is the mask's colour that does the clearing.
      texels[4 * x + 3] = 255;
    }
    Ogre::PixelBox box(64, 1, 1, Ogre::PF_BYTE_RGBA, texels.data());
    mask->getBuffer()->blitFromMemory(box);
  }
  texture->setMask(mask);
  // Blur, export mode and both matrices belong to the shared listener, so each is set here instead
  // of relying on what an earlier render left.
  texture->setBlurScale(1);
  texture->setExportMode(0);
  // The mask's texture over the view.
  texture->setMaskPlacement(Ogre::Matrix4::IDENTITY);
  texture->setMaskView(Ogre::Matrix4::IDENTITY);
  const QImage masked = s.render();
  // The listener outlives the test; it must let go of the mask before the texture is removed and
  // before the next layer is drawn.
  texture->setMask(Ogre::TexturePtr());
  EXPECT_EQ(s.render(), unmasked) << "without a mask the layer is drawn as before";
  int leftKept = 0, rightCleared = 0;
  const int w = masked.width(), h = masked.height();
  // Away from the mask's edges, where its texels are filtered together.
  for (int y = 0; y < h; ++y)
    for (int x = 8; x < w / 2 - 8; ++x) {
      if (masked.pixel(x, y) == unmasked.pixel(x, y)) ++leftKept;
      // Looks at the mirrored column, so one loop covers both halves. With a width of 400, x runs
      // from 8 to 191 and the mirrored column from 391 down to 208.
      if (qAlpha(masked.pixel(w - 1 - x, y)) == 0 && qRed(masked.pixel(w - 1 - x, y)) == 0) ++rightCleared;
    }
  // The number of pixels visited in each half: for a width of 400 that is 184 columns times the
  // height. Every one of them has to match.
  const int half = h * (w / 2 - 16);
  EXPECT_EQ(leftKept, half);
  EXPECT_EQ(rightCleared, half);
  expectCleanLog(s);
  QJOgreLocker lock;
  // A manually created texture stays registered with the manager until it is removed by hand.
  Ogre::TextureManager::getSingleton().remove(mask);
}

// Answers -1 for images that are null or of different sizes, which fails both an expected 0 and a
// lower limit, so a missing image cannot pass as an unchanged one. Pixels are compared by grey
// level, and a difference of up to 6 is ignored.
int differingPixels(const QImage& a, const QImage& b) {
  if (a.size() != b.size() || a.isNull()) return -1;
  int n = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x)
      if (std::abs(qGray(a.pixel(x, y)) - qGray(b.pixel(x, y))) > 6) ++n;
  return n;
}

TEST(VL3MaterialUnit3DRenderingTest, PreprocessingSettingsChangeTheLook) {
  // Both sides of a case share this base, so the setting named in the case is the only thing that
  // differs between its two pictures.
  auto textured = [](VL3MaterialUnit3D& m) {
    m.setTextureFileName(std::string("Stones/granite_grey.jpg"));
    m.setTextureScale(12);
  };
  struct Case {
    const char* what;
    std::function<void(VL3MaterialUnit3D&)> before, after;
  };
  const std::vector<Case> cases{
      {"normals made from the texture",
       [&](VL3MaterialUnit3D& m) { textured(m); },
       [&](VL3MaterialUnit3D& m) {
         textured(m);
         m.setBumpPower(0.9f);
         m.setNormalMapFileName(std::nullopt);
       }},
      {"texture colour offset",
       [&](VL3MaterialUnit3D& m) { textured(m); },
       [&](VL3MaterialUnit3D& m) {
         textured(m);
         m.setTextureOffsetColor(vl::Color::rgb(0.9, 0.2, 0.1, 1));
       }},
  };
  for (const Case& c : cases) {
    QImage images[2];
    for (int i = 0; i < 2; ++i) {
      // Each picture gets a scene and material unit of its own, so nothing set for the first
      // carries over into the second.
      vltest::MaterialScene s;
      (i == 0 ? c.before : c.after)(s.material);
      images[i] = s.render();
      expectCleanLog(s);
    }
    EXPECT_GT(differingPixels(images[0], images[1]), 800) << c.what;
  }
}

// Compares a compositor's target before the blur with the one after it. Width 0 must leave the two
// alike and width 20 must change more than 2000 pixels, which shows that the width reaches the
// blur.
TEST(VL3MaterialUnit3DRenderingTest, PreprocessingCompositorsBlurTheirImages) {
  struct Case {
    const char* what;
    std::function<void(VL3MaterialUnit3D&, float)> setup;
    const char* compositor;
    const char* unblurred;
    const char* blurred;
  };
  const std::vector<Case> cases{
      {"environment",
       [](VL3MaterialUnit3D& m, float width) {
         m.setHasEnvironment(true);
         m.setTextureEnvFileName(std::string("3DEnvironment/env_studio.jpg"));
         m.setEnvironmentGlossyness(width);
       },
       "EnvironmentPreprocess", "rtColor", "rt0"},
      {"normal map",
       [](VL3MaterialUnit3D& m, float width) {
         m.setBumpPower(0.5f);
         m.setNormalMapFileName(std::string("Normals/normals_granite_grey.jpg"));
         m.setNormalGlossyness(width);
       },
       "NormalPreprocess", "rtNormals", "rt1"},
  };
  for (const Case& c : cases) {
    for (const float width : {0.0f, 20.0f}) {
      vltest::MaterialScene s;
      c.setup(s.material, width);
      s.renderFrame();
      const int changed = differingPixels(s.targetImage(c.compositor, c.unblurred), s.targetImage(c.compositor, c.blurred));
      // The targets are read between renderFrame() and end(), because end() switches these
      // compositors off.
      s.end();
      if (width == 0)
        EXPECT_EQ(changed, 0) << c.what;
      else
        EXPECT_GT(changed, 2000) << c.what;
      expectCleanLog(s);
    }
  }
}

TEST(VL3MaterialUnit3DRenderingTest, NewTextureTakesTheReflectionMapTheEngineHas) {
  // Starts the engine first; the resource group manager used below has to exist.
  VL3Renderer3D::sharedRenderer3D();
  const QString folder = QString::fromStdString(vltest::sandboxRoot()) + "/engine-images";
  ASSERT_TRUE(QDir().mkpath(folder + "/Mine"));
  for (const char* name : {"Mine/own_ref.jpg", "flat_ref.jpg"}) {
    QFile f(folder + "/" + name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The content is no image at all: the lookup only needs the file to exist under its name.
    f.write("not read");
  }
  {
    QJOgreLocker lock;
    Ogre::ResourceGroupManager::getSingleton().addResourceLocation(folder.toStdString(), "FileSystem",
                                                                   Ogre::RGN_DEFAULT);
  }
  struct Case {
    const char* texture;
    std::optional<std::string> reflection;
  };
  // The map looked for is the texture's path with its extension replaced by "_ref.jpg": "flat.png"
  // finds "flat_ref.jpg". Where the engine has no such file, as for "Mine/other.jpg", or the path
  // does not match a known name, as with the leading "..", the previous map's name stays.
  const std::vector<Case> cases{
      {"Mine/own.jpg", "Mine/own_ref.jpg"},
      {"flat.png", "flat_ref.jpg"},
      {"Mine/other.jpg", "kept_ref.jpg"},
      {"../Mine/own.jpg", "kept_ref.jpg"},
  };
  for (const Case& c : cases) {
    VL3MaterialUnit3D unit;
    // The old map is set before the texture, because it is setTextureFileName() that looks for a
    // new one and may replace the name.
    unit.setReflectionMapFileName(std::string("kept_ref.jpg"));
    unit.setHasReflectionMap(true);
    unit.setTextureFileName(std::string(c.texture));
    EXPECT_EQ(unit.reflectionMapFileName(), c.reflection) << c.texture;
    // Setting a texture switches the reflection map off in every case, also where the old name is
    // kept.
    EXPECT_FALSE(unit.hasReflectionMap()) << c.texture;
  }
}
