// The 3D shadow, focus blur and glow in a real engine scene: the engine
// objects the units make, their compositors on the live viewport, and the
// pictures against golden images (each looked at when it was made).
#include <gtest/gtest.h>

#include <OGRE/OgreResource.h>
#include <OGRE/OgreCompositor.h>
#include <OGRE/OgreCompositorChain.h>
#include <OGRE/OgreCompositorInstance.h>
#include <OGRE/OgreCompositorManager.h>
#include <OGRE/OgreEntity.h>
#include <OGRE/OgreLight.h>
#include <OGRE/OgreMaterial.h>
#include <OGRE/OgreMaterialManager.h>
#include <OGRE/OgrePass.h>
#include <OGRE/OgreMeshManager.h>
#include <OGRE/OgreSceneManager.h>
#include <OGRE/OgreSceneNode.h>
#include <OGRE/OgreSubEntity.h>
#include <OGRE/OgreTechnique.h>
#include <OGRE/OgreViewport.h>

#include <QImage>
#include <QPainter>
#include <string>
#include <vector>

#include "Core3/VL3FocusUnit3D.h"
#include "Core3/VL3GlowUnit3D.h"
#include "Core3/VL3ObjectUnit3D.h"
#include "Core3/VL3ShadowUnit3D.h"
#include "Core3/VL3TransformUnit3D.h"
#include "Ogre/Core/QJOgreLock.h"
#include "Ogre/Effects/EffectSceneSupport.h"
#include "Ogre/VL3Renderer3D.h"
#include "Ogre/Listeners/GlowCompositorListener.h"
#include "Ogre/Listeners/VLBlurCompositorListener.h"
#include "Ogre/Listeners/VLCompositorListenerSupport.h"
#include "Ogre/Listeners/VLFocusBlurCompositorListener.h"
#include "Support/GoldenImage.h"

using vltest::EffectScene;

namespace {

// How many compositors of the name the viewport's chain holds.
int compositorsNamed(Ogre::Viewport* viewport, const std::string& name) {
  // A missing viewport or chain counts as zero. hasCompositorChain comes first because
  // getCompositorChain makes a chain for a viewport that has none, and a query must not change the
  // scene it looks at.
  auto& manager = Ogre::CompositorManager::getSingleton();
  if (!viewport || !manager.hasCompositorChain(viewport)) return 0;
  int n = 0;
  // The whole chain is walked instead of asking for one instance by name, since a lookup by name
  // returns a single match and would hide a compositor added twice.
  for (Ogre::CompositorInstance* i : manager.getCompositorChain(viewport)->getCompositorInstances())
    n += i->getCompositor()->getName() == name ? 1 : 0;
  return n;
}

// False stands for disabled as well as for absent: no viewport, no chain and no compositor of the
// name all end here. A test that has to tell these apart also checks compositorsNamed.
bool compositorEnabled(Ogre::Viewport* viewport, const std::string& name) {
  auto& manager = Ogre::CompositorManager::getSingleton();
  if (!viewport || !manager.hasCompositorChain(viewport)) return false;
  Ogre::CompositorInstance* i = manager.getCompositorChain(viewport)->getCompositor(name);
  return i && i->getEnabled();
}

// Each component is compared on its own with an absolute tolerance of 0.001 scene units, so `what`
// and the failing component tell which placement value is off.
void expectVector(const Ogre::Vector3& got, const Ogre::Vector3& want, const char* what) {
  EXPECT_NEAR(got.x, want.x, 1e-3) << what;
  EXPECT_NEAR(got.y, want.y, 1e-3) << what;
  EXPECT_NEAR(got.z, want.z, 1e-3) << what;
}

// Pixels whose channels differ by more than `tolerance`.
int differingPixels(const QImage& a, const QImage& b, int tolerance) {
  // Pictures of different sizes count every pixel of `a` as different, which also keeps b.pixel
  // inside its bounds in the loop below.
  if (a.size() != b.size()) return a.width() * a.height();
  int n = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      // A pixel counts once however many of its channels differ, so the result can be compared
      // with a share of the picture area. A difference equal to the tolerance is still accepted:
      // with 8, a channel going from 100 to 108 passes and 109 counts.
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      if (std::abs(qRed(p) - qRed(q)) > tolerance || std::abs(qGreen(p) - qGreen(q)) > tolerance ||
          std::abs(qBlue(p) - qBlue(q)) > tolerance || std::abs(qAlpha(p) - qAlpha(q)) > tolerance)
        ++n;
    }
  return n;
}

// Pixels with some alpha in `image` where `reference` has none.
int addedPixels(const QImage& image, const QImage& reference) {
  // Both pictures must have the same size, as the loops run over `image` alone. The two bounds
  // differ on purpose of the count: alpha 9 over a reference of 0 is added, alpha 8 is not, and a
  // reference alpha of 1 already makes the pixel part of the old picture.
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (qAlpha(image.pixel(x, y)) > 8 && qAlpha(reference.pixel(x, y)) == 0) ++n;
  return n;
}

// No engine exception and no constant a program lacks since the offset.
void expectCleanLog(size_t offset) {
  // Take the offset before the work to be checked and call this after the last render, so that the
  // text read covers everything in between. The search is case-sensitive and matches anywhere in a
  // line.
  const std::string log = vltest::engineLogSince(offset);
  for (const char* bad : {"OGRE EXCEPTION", "Error", "does not exist", "not found"})
    EXPECT_EQ(log.find(bad), std::string::npos) << "engine log: " << log;
}

void expectGolden(const QImage& image, const char* name, const char* variable) {
  // The comparison counts pixels and not their size of error; the worst difference is only
  // reported in the message. The limit below is a thousandth of the area, which is 120 pixels for
  // a 400 x 300 picture.
  const vltest::GoldenComparison golden = vltest::compareWithGolden(image, name, variable);
  // In a helper this assertion leaves only the helper, so the calling test is marked failed but
  // carries on with its later checks.
  ASSERT_TRUE(golden.loaded) << "missing or resized " << name;
  EXPECT_LE(golden.differing, image.width() * image.height() / 1000) << name << ": worst difference " << golden.worst;
}

// Puts a partly transparent picture on an opaque ground, so a faint part of the glow shows as a
// dark shade of its colour and the compared image has full alpha everywhere.
QImage overBlack(const QImage& image) {
  QImage out(image.size(), QImage::Format_RGBA8888);
  out.fill(Qt::black);
  QPainter painter(&out);
  painter.drawImage(0, 0, image);
  return out;
}

}  // namespace

TEST(VL3ShadowUnit3DEngineTest, CatcherAndLightPerSceneOnOneSharedWallMesh) {
  // Read before the scenes are built, so messages from their construction are checked at the end
  // too.
  const size_t log = vltest::engineLogSize();
  // Two scenes live at the same time, which is what shows that the fixed entity and light names do
  // not collide and that the mesh is shared. The second one differs in text, size, shadow type and
  // light position, so its placement has other inputs.
  EffectScene a("Vella"), b("O", 60);
  a.scene->shadowUnit()->setShowShadow(true);
  b.scene->shadowUnit()->setShowShadow(true);
  b.scene->shadowUnit()->setType(VL3ShadowUnit3D::kFloor);
  b.scene->shadowUnit()->setLightPosition({20, -40});
  // The settings above reach the engine during a render, so both scenes are rendered once before
  // any engine object is inspected.
  ASSERT_FALSE(a.render(160, 120).isNull());
  ASSERT_FALSE(b.render(160, 120).isNull());
  // Engine objects are read directly from here on. The lock is held to the end of the test, across
  // the later render calls as well.
  QJOgreLocker lock;
  // getByName only looks the mesh up, so a result proves that the renders made it.
  Ogre::MeshPtr wallMesh = Ogre::MeshManager::getSingleton().getByName(VL3ShadowUnit3D::kWallMesh, Ogre::RGN_DEFAULT);
  ASSERT_TRUE(wallMesh);
  for (EffectScene* s : {&a, &b}) {
    VL3ShadowUnit3D& unit = *s->scene->shadowUnit();
    Ogre::SceneManager* scene = s->scene->sceneManager();
    // The names are tested first because getEntity and getLight throw for an unknown name; the
    // assertions end the test with a clear failure instead.
    ASSERT_TRUE(scene->hasEntity("WallEntity"));
    ASSERT_TRUE(scene->hasLight("ShadowLight"));
    EXPECT_EQ(unit.wall(), scene->getEntity("WallEntity"));
    EXPECT_EQ(unit.shadowLight(), scene->getLight("ShadowLight"));
    EXPECT_EQ(unit.wall()->getMesh(), wallMesh) << "every scene shares the first wall mesh";
    EXPECT_EQ(unit.wall()->getSubEntity(0)->getMaterialName(), "vlshadow/BasicTemplateMaterial");
    EXPECT_FALSE(unit.wall()->getCastShadows());
    Ogre::Light* light = unit.shadowLight();
    EXPECT_EQ(light->getType(), Ogre::Light::LT_DIRECTIONAL);
    EXPECT_TRUE(light->getCastShadows());
    EXPECT_TRUE(light->isVisible());
    EXPECT_EQ(light->getDiffuseColour(), Ogre::ColourValue::Black) << "the shadow light adds no light";
    // Placed for the object's box.
    const VL3ShadowUnit3D::Placement want = VL3ShadowUnit3D::placement(
        unit.type(), unit.lightPosition(), s->scene->objectUnit()->getWorldAABB().getSize());
    // The expected placement was worked out from the unit's current type and light position and
    // the object's present world box, so these checks hold only while nothing has changed since
    // the render.
    Ogre::SceneNode* wallNode = unit.wall()->getParentSceneNode();
    expectVector(wallNode->getPosition(), want.wallPosition, "catcher position");
    expectVector(wallNode->getScale(), want.wallScale, "catcher scale");
    expectVector(light->getParentSceneNode()->getPosition(), want.lightPosition, "light position");
    // The placement's direction may have any length while the light's derived one is compared as a
    // unit vector, hence the normalising.
    expectVector(light->getDerivedDirection(), want.lightDirection.normalisedCopy(), "light direction");
    // Turning the z axis by the node's orientation gives the way the catcher faces. The floor is a
    // quarter turn from +z to +y and so needs a tolerance for rounding; the wall is not turned, so
    // its +z must come out exactly.
    const Ogre::Vector3 facing = wallNode->getOrientation() * Ogre::Vector3::UNIT_Z;
    if (want.turnedToFloor)
      EXPECT_NEAR(facing.y, 1, 1e-5) << "the floor faces up";
    else
      EXPECT_EQ(facing, Ogre::Vector3::UNIT_Z) << "the wall faces the viewer";
    // The object got its shadow-only technique; "ShadowBlur" sits once on the
    // viewport and is disabled after the render.
    Ogre::Material* material = s->scene->objectUnit()->object()->getSubEntity(0)->getMaterial().get();
    // The techniques are searched by scheme name, as the position of the added one in the material
    // is not part of the contract.
    bool hasScheme = false;
    for (unsigned short i = 0; i < material->getNumTechniques(); ++i)
      hasScheme |= material->getTechnique(i)->getSchemeName() == "shadow_only";
    EXPECT_TRUE(hasScheme);
    // Adding the technique again by hand must leave the count as it is. Otherwise a material that
    // passes through here repeatedly would collect duplicates.
    const unsigned short techniques = material->getNumTechniques();
    VL3ShadowUnit3D::addShadowTechnique(material);
    EXPECT_EQ(material->getNumTechniques(), techniques) << "added once";
    EXPECT_EQ(compositorsNamed(unit.viewport(), "ShadowBlur"), 1);
    EXPECT_FALSE(compositorEnabled(unit.viewport(), "ShadowBlur"));
  }
  // A change of the blur alone places the catcher again at the next begin.
  Ogre::SceneNode* wallNode = a.scene->shadowUnit()->wall()->getParentSceneNode();
  // The catcher is moved to a place it would not get by itself. If the blur change did not trigger
  // a new placement, the node would still be at (1, 2, 3) after the render; with unchanged type,
  // light and object the new placement equals the recorded one exactly.
  const Ogre::Vector3 placed = wallNode->getPosition();
  wallNode->setPosition(1, 2, 3);
  a.scene->shadowUnit()->setBlur(5);
  a.render(160, 120);
  EXPECT_EQ(wallNode->getPosition(), placed);
  EXPECT_EQ(compositorsNamed(a.scene->shadowUnit()->viewport(), "ShadowBlur"), 1) << "a second render adds none";
  // The shared lit material's pass skips the shadow light (light 0) while the shadow is on.
  Ogre::MaterialPtr bump = Ogre::MaterialManager::getSingleton().getByName("Bump Mapping", Ogre::RGN_DEFAULT);
  ASSERT_TRUE(bump);
  // The start light is state on one material used by several scenes, so it reflects the scene
  // rendered last, here `a` with its shadow on.
  EXPECT_EQ(bump->getTechnique(0)->getPass(0)->getStartLight(), 1u);
  // Off: light and catcher hidden, no shadow cast, the material starts at light 0.
  a.scene->shadowUnit()->setShowShadow(false);
  // Turning the shadow off also takes a render to reach the engine. The other scene still has its
  // shadow on, but the start light is 0 because `a` was drawn last.
  a.render(160, 120);
  EXPECT_EQ(bump->getTechnique(0)->getPass(0)->getStartLight(), 0u);
  EXPECT_FALSE(a.scene->shadowUnit()->shadowLight()->isVisible());
  EXPECT_FALSE(a.scene->shadowUnit()->shadowLight()->getCastShadows());
  EXPECT_FALSE(a.scene->shadowUnit()->wall()->isVisible());
  expectCleanLog(log);
}

TEST(VL3ShadowUnit3DEngineTest, WallShadowMatchesTheGoldenImage) {
  const size_t log = vltest::engineLogSize();
  EffectScene s("Vella");
  s.provider->setDepth(8);
  VL3ShadowUnit3D& shadow = *s.scene->shadowUnit();
  // The baseline is taken with the same depth and picture size before the shadow is turned on, so
  // the two pictures differ by the shadow alone.
  const QImage plain = s.render(400, 300);
  shadow.setShowShadow(true);
  shadow.setLightPosition({60, 80});
  shadow.setColor(vl::Color::rgb(0.1, 0.1, 0.3, 0.7));
  const QImage shadowed = s.render(400, 300);
  ASSERT_FALSE(plain.isNull());
  ASSERT_FALSE(shadowed.isNull());
  // The shadow falls on the wall beside the object, not over it.
  EXPECT_GT(addedPixels(shadowed, plain), 400 * 300 / 50);
  // Only pixels fully opaque in the plain picture are compared. Partly covered edge pixels let the
  // shadow behind them show through and would change rightly. Fewer than 120 of the 120000 pixels
  // may change.
  int objectChanged = 0;
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 400; ++x)
      if (qAlpha(plain.pixel(x, y)) == 255 && plain.pixel(x, y) != shadowed.pixel(x, y)) ++objectChanged;
  EXPECT_LT(objectChanged, 400 * 300 / 1000);
  // VELLORA_WRITE_GOLDEN_SHADOW names a file to save the rendering to.
  expectGolden(vltest::overWhite(shadowed), "ogre/shadow-wall.png", "VELLORA_WRITE_GOLDEN_SHADOW");
  expectCleanLog(log);
}

TEST(VL3FocusUnit3DEngineTest, FocusBlurOnceOnTheViewportAndMatchesTheGoldenImage) {
  const size_t log = vltest::engineLogSize();
  EffectScene s("Vella");
  // The transform is set before the first picture, so the sharp and the blurred one show the same
  // shape and differ only by the focus settings.
  s.provider->transformUnit()->setTransformType(100);
  s.provider->transformUnit()->setFactor1(0.8);
  VL3FocusUnit3D& focus = *s.scene->focusUnit();
  const QImage sharp = s.render(400, 300);
  focus.setFocusBlurEffect(true);
  focus.setFocusDepth(0);
  focus.setBlurEffectWidth(6);
  const QImage blurred = s.render(400, 300);
  {
    // The lock covers just these reads and is released at the end of the block, before the next
    // render.
    QJOgreLocker lock;
    EXPECT_EQ(compositorsNamed(focus.viewport(), "FocusBlur"), 1);
    EXPECT_TRUE(compositorEnabled(focus.viewport(), "FocusBlur"));
    // One listener serves every scene, so its values are those handed over by the latest render
    // that had the focus blur on.
    auto* listener = VLFocusBlurCompositorListener::sharedFocusBlurCompositorListener();
    EXPECT_FLOAT_EQ(listener->getBlurEffectWidth(), 6.f);
    EXPECT_FLOAT_EQ(listener->getCurrentDepth(), 0.f);
  }
  // More than 1200 pixels must differ by over 8 levels in some channel.
  EXPECT_GT(differingPixels(blurred, sharp, 8), 400 * 300 / 100) << "parts away from the focus are blurred";
  // Zero width blurs nothing.
  focus.setBlurEffectWidth(0);
  // The compositor still runs here, so a small rounding difference is allowed: up to 2 levels per
  // channel, and at most 120 pixels beyond that.
  EXPECT_LE(differingPixels(s.render(400, 300), sharp, 2), 400 * 300 / 1000);
  // VELLORA_WRITE_GOLDEN_FOCUS names a file to save the rendering to.
  expectGolden(vltest::overWhite(blurred), "ogre/focus-blur.png", "VELLORA_WRITE_GOLDEN_FOCUS");
  // Off: disabled at the next begin, still one on the chain, the listener
  // keeping the values it had.
  focus.setFocusBlurEffect(false);
  EXPECT_LE(differingPixels(s.render(400, 300), sharp, 2), 400 * 300 / 1000);
  QJOgreLocker lock;
  EXPECT_EQ(compositorsNamed(focus.viewport(), "FocusBlur"), 1);
  EXPECT_FALSE(compositorEnabled(focus.viewport(), "FocusBlur"));
  // The width is 0 and not 6 because the zero-width render was the last one to hand values to the
  // listener; turning the effect off does not touch it.
  EXPECT_FLOAT_EQ(VLFocusBlurCompositorListener::sharedFocusBlurCompositorListener()->getBlurEffectWidth(), 0.f);
  expectCleanLog(log);
}

TEST(VL3GlowUnit3DEngineTest, GlowTexturesAndTheGoldenGlow) {
  const size_t log = vltest::engineLogSize();
  EffectScene s("Vella");
  VL3GlowUnit3D& glow = *s.scene->glowUnit();
  QImage none;
  const QImage plain = s.render(400, 300, &none);
  // The scene render succeeded but its glow pixels were empty, which imageOfPixels turns into a
  // null image.
  EXPECT_TRUE(none.isNull()) << "no glow while it is off";
  glow.setShowGlowEffect(true);
  glow.setGlowEffectBrightness(0.9f);
  QImage halo;
  const QImage picture = s.render(400, 300, &halo);
  ASSERT_FALSE(halo.isNull());
  {
    QJOgreLocker lock;
    // The test sets a brightness but no width, so 8.4 is the width in force when none is chosen.
    EXPECT_NEAR(GlowCompositorListener::sharedGlowCompositorListener()->getGlowEffectWidth(), 8.4f, 1e-5);
    EXPECT_FLOAT_EQ(GlowCompositorListener::sharedGlowCompositorListener()->getGlowEffectBrightness(), 0.9f);
    auto& manager = Ogre::CompositorManager::getSingleton();
    Ogre::CompositorInstance* instance = manager.getCompositorChain(glow.viewport())->getCompositor("Glow");
    ASSERT_NE(instance, nullptr);
    EXPECT_TRUE(instance->getEnabled());
    // The glow's intermediate textures are looked up by the names in its compositor script; index
    // 0 is the surface to take, which matters only for multiple render targets.
    for (const char* name : {"rt0", "rt1", "rt01"}) EXPECT_TRUE(instance->getTextureInstance(name, 0)) << name;
  }
  // The picture itself is unchanged; the glow reaches past the object.
  EXPECT_LE(differingPixels(picture, plain, 1), 0);
  // Counts halo pixels where the plain picture is fully transparent, so glow lying over the
  // letters does not help to reach the limit.
  EXPECT_GT(addedPixels(halo, plain), 1000);
  EXPECT_EQ(glow.renderPixels().width, 400);
  // VELLORA_WRITE_GOLDEN_GLOW names a file to save the rendering to (the glow over black).
  expectGolden(overBlack(halo), "ogre/glow.png", "VELLORA_WRITE_GOLDEN_GLOW");
  // Off again: disabled and no glow handed on.
  glow.setShowGlowEffect(false);
  QImage after;
  // This render follows one that produced a glow, so a null result also shows that the earlier
  // pixels are not handed on again.
  s.render(400, 300, &after);
  EXPECT_TRUE(after.isNull());
  QJOgreLocker lock;
  EXPECT_FALSE(compositorEnabled(glow.viewport(), "Glow"));
  expectCleanLog(log);
}

// Every compositor material of the effects compiles on this GL and its
// program declares each constant its listener sets (with ignore-missing off
// a missing one would end the listener's notification).
TEST(VL3EffectMaterialsTest, CompileAndDeclareEveryConstantTheListenersSet) {
  const size_t log = vltest::engineLogSize();
  // No EffectScene is built in this test, so the renderer is fetched by hand; the engine's
  // managers must exist before they are used below.
  VL3Renderer3D::sharedRenderer3D();
  QJOgreLocker lock;
  auto* blur = VLBlurCompositorListener::sharedBlurCompositorListener();
  auto* focus = VLFocusBlurCompositorListener::sharedFocusBlurCompositorListener();
  auto* glow = GlowCompositorListener::sharedGlowCompositorListener();
  // One row per material: the listener that is notified for it and the constants its fragment
  // program must declare. An empty list still has the material compiled and the listener called.
  struct Case {
    const char* material;
    Ogre::CompositorInstance::Listener* listener;
    std::vector<const char*> constants;
  };
  const Case cases[] = {
      {"vlshadow/SomeFilter", blur, {"attenuation", "blurSize"}},
      {"vlshadow/BoxBlurH", blur, {"blurSize"}},
      {"vlshadow/BoxBlurV", blur, {"blurSize"}},
      {"vlshadow/ExpandBoxBlurH", blur, {"blurSize"}},
      {"vlshadow/ExpandBoxBlurV", blur, {"blurSize"}},
      {"vlshadow/BoxBlurVariableH", blur, {"blurSize"}},
      {"vlshadow/BoxBlurVariableV", blur, {"blurSize"}},
      {"vlshadow/Motion", blur, {"blurSize"}},
      {"vlshadow/Mixup", blur, {"shadowColor", "useMask", "textureScale"}},
      {"DOF/GaussianH", focus, {"blurSize"}},
      {"DOF/GaussianV", focus, {"blurSize"}},
      {"DOF/FocusBlur", focus, {"blurSize", "focusDepth"}},
      {"DOF/Compose", focus, {}},
      {"GlowCompositorMat/MaskFrag", glow, {"brightness"}},
      {"GlowCompositorMat/GlowEfectX", glow, {"glowRadius"}},
      {"GlowCompositorMat/GlowEfectY", glow, {"glowRadius"}},
      {"GlowCompositorMat/BoxBlurH", glow, {"blurSize"}},
      {"GlowCompositorMat/BoxBlurV", glow, {"blurSize"}},
      {"GlowCompositorMat/Glow", glow, {"blurSize", "glowBrightness"}},
  };
  for (const Case& c : cases) {
    Ogre::MaterialPtr material = Ogre::MaterialManager::getSingleton().getByName(c.material, Ogre::RGN_DEFAULT);
    ASSERT_TRUE(material) << c.material;
    // Loading compiles the programs and sorts out which techniques the hardware supports. Only
    // after it does a null best technique mean that none of them works, with the reason in the
    // message.
    material->load();
    Ogre::Technique* technique = material->getBestTechnique();
    ASSERT_NE(technique, nullptr) << c.material << ": " << material->getUnsupportedTechniquesExplanation();
    // Checked before the parameters are fetched, since asking a pass without a fragment program
    // for them throws.
    ASSERT_TRUE(technique->getPass(0)->hasFragmentProgram()) << c.material;
    Ogre::GpuProgramParametersSharedPtr params = technique->getPass(0)->getFragmentProgramParameters();
    for (const char* constant : c.constants)
      EXPECT_NE(params->_findNamedConstantDefinition(constant), nullptr) << c.material << " lacks " << constant;
    // Calls the listener directly, without a viewport or a chain, with 0 as the pass id. This also
    // exercises constants the listener sets that the table does not list.
    c.listener->notifyMaterialRender(0, material);
  }
  // The mask step finds the mix's "mask" unit.
  Ogre::MaterialPtr mixup = Ogre::MaterialManager::getSingleton().getByName("vlshadow/Mixup", Ogre::RGN_DEFAULT);
  // The unit is found by its name, so renaming it in the material script would break the mask
  // step.
  EXPECT_NE(getTextureUnitState(mixup, "mask"), nullptr);
  // These materials are not paired with a listener here, so it is enough that they exist and load.
  for (const char* name : {"vlshadow/BasicTemplateMaterial", "vlshadow/Transparent", "DOF/Depth"}) {
    Ogre::MaterialPtr material = Ogre::MaterialManager::getSingleton().getByName(name, Ogre::RGN_DEFAULT);
    ASSERT_TRUE(material) << name;
    material->load();
    EXPECT_TRUE(material->isLoaded()) << name;
  }
  // This asks only whether the compositor scripts were registered under exactly these names,
  // spelling included; nothing is compiled or put on a viewport.
  for (const char* name : {"ShadowBlur", "DefferedShadow", "FocusBlur", "Glow"})
    EXPECT_TRUE(Ogre::CompositorManager::getSingleton().resourceExists(name, Ogre::RGN_DEFAULT)) << name;
  expectCleanLog(log);
}
