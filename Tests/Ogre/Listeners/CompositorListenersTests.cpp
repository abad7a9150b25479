/*
 * Sends render notifications to six shared compositor listeners and checks which shader constants
 * and texture units each one writes. The fixture gives the listeners known settings before a test.
 * A throwaway material then declares chosen uniforms filled with a marker value, one notification
 * goes out through a name-to-listener table, and the constants are read back from the pass. The
 * listeners are singletons, so a setting changed by one fixture test lasts until SetUp or another
 * call overwrites it. Nothing is drawn: the checks read the parameter values held on the CPU side.
 */
#include <gtest/gtest.h>

#include <OGRE/OgreHighLevelGpuProgram.h>
#include <OGRE/OgreHighLevelGpuProgramManager.h>
#include <OGRE/OgreMaterialManager.h>
#include <OGRE/OgrePass.h>
#include <OGRE/OgreTechnique.h>
#include <OGRE/OgreTextureManager.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Ogre/Core/QJOgreLock.h"
#include "Ogre/Core/VL3CoreUtils.h"
#include "Ogre/Listeners/GlowCompositorListener.h"
#include "Ogre/Listeners/VLBlurCompositorListener.h"
#include "Ogre/Listeners/VLCompositorListenerSupport.h"
#include "Ogre/Listeners/VLEnvPreprocessCompositorListener.h"
#include "Ogre/Listeners/VLFocusBlurCompositorListener.h"
#include "Ogre/Listeners/VLNormalPreprocessCompositorListener.h"
#include "Ogre/Listeners/VLTexturePreprocessCompositorListener.h"
#include "Ogre/VL3Renderer3D.h"
#include "Platform/Foundation/Log.h"

namespace {

// Marker written to a probe's constants before the notification. No listener is expected to
// produce a negative value, so reading -7 back means the constant was not written.
constexpr float kUnset = -7.0f;

// A compositor-style material: one pass with a GLSL fragment program that
// declares the given float and vec4 constants, and texture units by name.
struct ProbeMaterial {
  Ogre::MaterialPtr material;

  // Generates the shader from the two name lists. With floats {"blurSize"} and vec4s
  // {"shadowColor"} the output expression becomes vec4(0.0) + vec4(blurSize) + shadowColor. Every
  // uniform takes part in the colour because a GLSL compiler may drop an unused one, and its
  // constant might then not be found by name.
  ProbeMaterial(const std::string& name, const std::vector<std::string>& floats, const std::vector<std::string>& vec4s,
                const std::vector<std::string>& units, bool withProgram = true) {
    QJOgreLocker lock;
    // The id keeps material and program names unique, since the managers refuse a second resource
    // of the same name. The listeners therefore see "ShadowBlur/Mixup#" plus the id, so their name
    // tests have to work with a suffix present.
    const std::string id = VL3CoreUtils::stringWithUUID();
    material = Ogre::MaterialManager::getSingleton().create(name + "#" + id, Ogre::RGN_DEFAULT);
    Ogre::Pass* pass = material->getTechnique(0)->getPass(0);
    // The units get a name but no texture, so a texture found on one later was put there by the
    // listener.
    for (const std::string& u : units) pass->createTextureUnitState()->setName(u);
    if (withProgram) {
      std::string src = "#version 120\n";
      // Starting from a zero vector keeps the expression valid when both lists are empty.
      std::string sum = "vec4(0.0)";
      for (const std::string& f : floats) {
        src += "uniform float " + f + ";\n";
        sum += " + vec4(" + f + ")";
      }
      for (const std::string& v : vec4s) {
        src += "uniform vec4 " + v + ";\n";
        sum += " + " + v;
      }
      src += "void main() { gl_FragColor = " + sum + "; }\n";
      auto program = Ogre::HighLevelGpuProgramManager::getSingleton().createProgram(
          "probe_" + id + ".fs", Ogre::RGN_DEFAULT, "glsl", Ogre::GPT_FRAGMENT_PROGRAM);
      program->setSource(src);
      pass->setFragmentProgram(program->getName());
      // Fetched after the program is attached, because the named constants come from that
      // program's uniforms. Setting a name the program does not declare throws.
      auto params = pass->getFragmentProgramParameters();
      for (const std::string& f : floats) params->setNamedConstant(f, kUnset);
      for (const std::string& v : vec4s) params->setNamedConstant(v, Ogre::Vector4(kUnset));
    }
    material->load();
  }
  // The material manager holds its own reference, so dropping the pointer alone would leave the
  // material registered. Both steps happen while the lock is held.
  ~ProbeMaterial() {
    QJOgreLocker lock;
    Ogre::MaterialManager::getSingleton().remove(material);
    material.reset();
  }

  Ogre::GpuProgramParametersSharedPtr params() const {
    return material->getTechnique(0)->getPass(0)->getFragmentProgramParameters();
  }
  // The definition's physicalIndex is the constant's position in the float buffer, so this reads
  // the stored value without rendering. The probe needs a program that declares the name.
  float value(const std::string& name) const {
    auto p = params();
    return *p->getFloatPointer(p->getConstantDefinition(name).physicalIndex);
  }
  // A vec4 takes four consecutive floats starting at its physicalIndex.
  Ogre::Vector4 vec4(const std::string& name) const {
    const float* f = params()->getFloatPointer(params()->getConstantDefinition(name).physicalIndex);
    return {f[0], f[1], f[2], f[3]};
  }
  // Uses the same lookup that the last test checks; it gives null for a name no unit has.
  Ogre::TextureUnitState* unit(const std::string& name) const { return getTextureUnitState(material, name); }
};

using Notify = std::function<void(Ogre::MaterialPtr&)>;

// One row: the key of a listener in notifier(), the material name to send, and the constants to
// check. The keys of the map are also the float uniforms the probe declares, so a constant that
// must stay untouched has to be listed with kUnset.
struct ListenerCase {
  const char* listener;
  std::string material;
  std::map<std::string, float> expected;  // kUnset: left alone
};

class CompositorListenersTest : public ::testing::Test {
 protected:
  // Runs before each fixture test and overwrites what the previous one left on the singletons. The
  // mask is cleared, but placement and view are not set here, so a test that attaches a mask sets
  // both itself.
  void SetUp() override {
    // The result is unused; the call is made for its effect, ahead of the work on listeners and
    // engine managers.
    VL3Renderer3D::sharedRenderer3D();
    auto* blur = VLBlurCompositorListener::sharedBlurCompositorListener();
    // Width and scale differ so that the results tell the formulas apart: a pass that uses the
    // scale gets 3 x 2 = 6, one that ignores it gets 3.
    blur->setBlurEffectWidth(3);
    blur->setBlurScale(2);
    blur->setAttenuation(0.25f);
    blur->setExportMode(1);
    blur->setShadowColor({0.1f, 0.2f, 0.3f, 0.4f});
    blur->setMask(Ogre::TexturePtr());
    auto* env = VLEnvPreprocessCompositorListener::sharedEnvPreprocessCompositorListener();
    env->setBlurEffectWidth(5);
    env->setOffsetColor({0.5f, 0.25f, 0.125f, 1});
    env->setTextureFileName("");
    auto* normal = VLNormalPreprocessCompositorListener::sharedNormalPreprocessCompositorListener();
    normal->setBlurEffectWidth(6);
    normal->setRotateAngle(0.75f);
    normal->setNormalFileName("", true);
    auto* texture = VLTexturePreprocessCompositorListener::sharedTexturePreprocessCompositorListener();
    texture->setOffsetColor({0.3f, 0.6f, 0.9f, 1});
    texture->setTextureFileName("");
    texture->setExportMode(1);
    texture->setBlurScale(2);
    texture->setMask(Ogre::TexturePtr());
    auto* focus = VLFocusBlurCompositorListener::sharedFocusBlurCompositorListener();
    focus->setBlurEffectWidth(1.5f);
    focus->setBlurScale(4);
    focus->setCurrentDepth(0.625f);
    focus->setExportMode(1);
    auto* glow = GlowCompositorListener::sharedGlowCompositorListener();
    glow->setGlowEffectWidth(20 * 0.5f + 1);  // a unit width of 0.5
    glow->setGlowEffectBrightness(0.75f);
    glow->setBlurScale(2);
    glow->setExportMode(1);
  }

  // The table is built once, and each entry looks up its singleton when called. An unknown key
  // makes at() throw, so a misspelt listener name fails the test instead of passing silently.
  static Notify notifier(const std::string& listener) {
    static const std::map<std::string, Notify> all{
        {"blur", [](Ogre::MaterialPtr& m) { VLBlurCompositorListener::sharedBlurCompositorListener()->notifyMaterialRender(0, m); }},
        {"env", [](Ogre::MaterialPtr& m) { VLEnvPreprocessCompositorListener::sharedEnvPreprocessCompositorListener()->notifyMaterialRender(0, m); }},
        {"normal", [](Ogre::MaterialPtr& m) { VLNormalPreprocessCompositorListener::sharedNormalPreprocessCompositorListener()->notifyMaterialRender(0, m); }},
        {"texture", [](Ogre::MaterialPtr& m) { VLTexturePreprocessCompositorListener::sharedTexturePreprocessCompositorListener()->notifyMaterialRender(0, m); }},
        {"focus", [](Ogre::MaterialPtr& m) { VLFocusBlurCompositorListener::sharedFocusBlurCompositorListener()->notifyMaterialRender(0, m); }},
        {"glow", [](Ogre::MaterialPtr& m) { GlowCompositorListener::sharedGlowCompositorListener()->notifyMaterialRender(0, m); }},
    };
    return all.at(listener);
  }

  // A blank 4 x 4 texture without extra mip levels; only its identity matters to the tests. The
  // caller removes it from the texture manager.
  static Ogre::TexturePtr makeMaskTexture() {
    QJOgreLocker lock;
    return Ogre::TextureManager::getSingleton().createManual("mask_" + VL3CoreUtils::stringWithUUID(), Ogre::RGN_DEFAULT,
                                                             Ogre::TEX_TYPE_2D, 4, 4, 0, Ogre::PF_BYTE_RGBA);
  }
};

// Works on local instances because the shared ones may already carry settings from a fixture test.
// The shared accessors are only compared with themselves, to show that repeated calls return the
// same object.
TEST(CompositorListenerSettingsTest, StartValuesAndSingleInstances) {
  const VLBlurCompositorListener blur;
  const VLEnvPreprocessCompositorListener env;
  const VLNormalPreprocessCompositorListener normal;
  const VLTexturePreprocessCompositorListener texture;
  const VLFocusBlurCompositorListener focus;
  const GlowCompositorListener glow;
  const std::vector<std::pair<const char*, float>> floats{
      {"blur width", blur.getBlurEffectWidth()}, {"blur attenuation", blur.getAttenuation()},
      {"blur scale", blur.getBlurScale()}, {"blur export", blur.getExportMode()},
      {"env width", env.getBlurEffectWidth()}, {"normal width", normal.getBlurEffectWidth()},
      {"normal angle", normal.getRotateAngle()}, {"texture export", texture.getExportMode()},
      {"glow scale", glow.getBlurScale()},
      {"glow export", glow.getExportMode()}, {"focus export", focus.getExportMode()}};
  // Exact comparison is fine here, since zero has an exact float value; the label names the getter
  // that failed.
  for (const auto& [what, v] : floats) EXPECT_EQ(v, 0.0f) << what;
  EXPECT_EQ(texture.getBlurScale(), 1.0f);
  EXPECT_EQ(focus.getBlurEffectWidth(), 1.0f);
  EXPECT_EQ(focus.getCurrentDepth(), 0.5f);
  EXPECT_EQ(focus.getBlurScale(), 1.0f);
  EXPECT_EQ(glow.getGlowEffectBrightness(), 0.5f);
  EXPECT_EQ(glow.getGlowEffectWidth(), 2.0f);
  EXPECT_EQ(blur.getShadowColor(), Ogre::Vector4(0, 0, 0, 0));
  EXPECT_EQ(env.getOffsetColor(), Ogre::Vector4(0, 0, 0, 0));
  EXPECT_FALSE(blur.getMask());
  // The casts bring two different listener types to their common mask base, so one loop can check
  // both.
  for (const VLCompositorMask* mask : {static_cast<const VLCompositorMask*>(&blur), static_cast<const VLCompositorMask*>(&texture)}) {
    EXPECT_EQ(mask->maskPlacement(), Ogre::Matrix4::IDENTITY);
    EXPECT_EQ(mask->maskView(), Ogre::Matrix4::IDENTITY);
  }
  EXPECT_TRUE(env.getTextureFileName().empty());
  EXPECT_TRUE(normal.getNormalFileName().empty());
  EXPECT_FALSE(normal.isCreateFromHeight());
  EXPECT_TRUE(texture.getTextureFileName().empty());
  EXPECT_EQ(VLBlurCompositorListener::sharedBlurCompositorListener(), VLBlurCompositorListener::sharedBlurCompositorListener());
  EXPECT_EQ(GlowCompositorListener::sharedGlowCompositorListener(), GlowCompositorListener::sharedGlowCompositorListener());
  EXPECT_EQ(VLFocusBlurCompositorListener::sharedFocusBlurCompositorListener(),
            VLFocusBlurCompositorListener::sharedFocusBlurCompositorListener());
}

// Each row builds a fresh probe, sends one notification and compares the listed constants. The
// names carry the meaning: with the same settings, "ShadowBlur/BoxBlurV" yields a blurSize of 6
// and "ShadowBlur/MotionBlur" one of 3.
TEST_F(CompositorListenersTest, MaterialNamesSetTheirConstants) {
  const float glowWidth = 11;  // 20 x 0.5 + 1
  const std::vector<ListenerCase> cases{
      // The blur listener's tests are independent; a later one wins.
      {"blur", "ShadowBlur/ExpandBoxBlurH", {{"blurSize", 3 * 2}, {"attenuation", kUnset}}},
      {"blur", "ShadowBlur/BoxBlurVariableV", {{"blurSize", 3 * 2}}},
      {"blur", "ShadowBlur/BoxBlurV", {{"blurSize", 3 * 2}}},
      {"blur", "ShadowBlur/MotionBlur", {{"blurSize", 3}}},
      {"blur", "ShadowBlur/SomeFilter", {{"blurSize", 3}, {"attenuation", 0.25f}}},
      // Export mode (set above) changes no pixel format: every pass stays
      // premultiplied, and no listener sets "bExportMode".
      {"blur", "ShadowBlur/Mixup", {{"bExportMode", kUnset}, {"useMask", 0}, {"blurSize", kUnset}}},
      {"blur", "ShadowBlur/Other", {{"blurSize", kUnset}, {"attenuation", kUnset}}},
      {"env", "EnvironmentPreprocess/BoxBlurH", {{"blurSize", 5}}},
      {"env", "EnvironmentPreprocess/ExpandBoxBlurV", {{"blurSize", 5}}},
      {"env", "EnvironmentPreprocess/Colorize", {{"blurSize", kUnset}}},
      {"normal", "NormalPreprocess/BoxBlurV", {{"blurSize", 6}, {"bCreate", kUnset}, {"rotateAngle", kUnset}}},
      {"normal", "NormalPreprocess/Convert2Normals", {{"bCreate", 1}, {"blurSize", kUnset}}},
      {"normal", "NormalPreprocess/GrayBrigthness", {{"bCreate", 1}}},
      {"normal", "NormalPreprocess/RotateNormals", {{"rotateAngle", 0.75f}, {"bCreate", kUnset}}},
      {"texture", "TexturePreprocess/Unpremultiply", {{"bExportMode", kUnset}, {"useMask", 0}}},
      {"texture", "TexturePreprocess/Colorize+Unpremultiply", {{"bExportMode", kUnset}, {"useMask", kUnset}}},
      {"focus", "DepthOfField/FocusBlur", {{"blurSize", 1.5f * 4}, {"focusDepth", 0.625f}, {"bExportMode", kUnset}}},
      {"focus", "DepthOfField/Gaussian", {{"blurSize", 1.5f * 4}, {"focusDepth", kUnset}}},
      {"focus", "DepthOfField/Compose", {{"bExportMode", kUnset}, {"blurSize", kUnset}}},
      // The glow listener takes the first matching row only.
      {"glow", "GlowCompositorMat/MaskFrag", {{"brightness", 0.25f}, {"glowRadius", kUnset}}},
      {"glow", "GlowCompositorMat/GlowEfectX", {{"glowRadius", glowWidth}, {"blurSize", kUnset}, {"glowBrightness", kUnset}}},
      {"glow", "GlowCompositorMat/GlowEfectY", {{"glowRadius", glowWidth}}},
      {"glow", "GlowCompositorMat/BoxBlurH", {{"blurSize", glowWidth * 2}, {"glowBrightness", kUnset}}},
      {"glow", "GlowCompositorMat/Glow", {{"blurSize", 0.5f - 0.15f}, {"glowBrightness", 0.75f}, {"bExportMode", kUnset}}},
  };
  for (const ListenerCase& c : cases) {
    std::vector<std::string> floats;
    for (const auto& [name, value] : c.expected) floats.push_back(name);
    std::vector<std::string> vec4s;
    // An undeclared constant ends the notification early. Without shadowColor a "Mixup" row would
    // find useMask still at -7 instead of 0.
    if (c.material.find("Mixup") != std::string::npos) vec4s.push_back("shadowColor");
    if (c.material.find("Colorize") != std::string::npos) vec4s.push_back("offsetColor");
    // The "mask" unit is present in every row, so a useMask of 0 comes from the listener having no
    // mask texture, not from a missing unit.
    ProbeMaterial probe(c.material, floats, vec4s, {"mask", "diffuse", "scene"});
    notifier(c.listener)(probe.material);
    for (const auto& [name, value] : c.expected)
      EXPECT_FLOAT_EQ(probe.value(name), value) << c.listener << " " << c.material << " " << name;
    if (c.material.find("Mixup") != std::string::npos) {
      EXPECT_EQ(probe.vec4("shadowColor"), Ogre::Vector4(0.1f, 0.2f, 0.3f, 0.4f));
    }
  }
}

// Covers the listeners that put a texture on a unit, first with images the engine can supply and
// then with one it cannot.
TEST_F(CompositorListenersTest, ColourisingSetsTheOffsetColourAndTheTextureFile) {
  // A texture whose name is not plain ASCII reaches the engine as UTF-8.
  const std::string utf8Name = "\xc3\x9cmlaut \xc3\x9f \xe2\x82\xac.png";
  // Declared outside the block so that the texture can be removed from the manager at the end of
  // the test.
  Ogre::TexturePtr own;
  {
    QJOgreLocker lock;
    // Registered under the UTF-8 bytes themselves, so the listener's file name can match an
    // existing texture and no image file of that name is needed.
    own = Ogre::TextureManager::getSingleton().createManual(utf8Name, Ogre::RGN_DEFAULT, Ogre::TEX_TYPE_2D, 4, 4, 0,
                                                            Ogre::PF_BYTE_RGBA);
  }
  VLEnvPreprocessCompositorListener::sharedEnvPreprocessCompositorListener()->setTextureFileName("WhiteTexture.jpg");
  VLTexturePreprocessCompositorListener::sharedTexturePreprocessCompositorListener()->setTextureFileName(utf8Name);
  VLNormalPreprocessCompositorListener::sharedNormalPreprocessCompositorListener()->setNormalFileName("FlatNormal.png", false);
  // One row: which unit must receive which texture. A colour whose x is kUnset marks a listener
  // that has no offset colour, so the uniform is neither declared nor checked.
  struct Case {
    const char* listener;
    const char* material;
    const char* unit;
    std::string file;
    Ogre::Vector4 colour;
  };
  const std::vector<Case> cases{
      {"env", "EnvironmentPreprocess/Colorize", "diffuse", "WhiteTexture.jpg", {0.5f, 0.25f, 0.125f, 1}},
      {"texture", "TexturePreprocess/Colorize", "diffuse", utf8Name, {0.3f, 0.6f, 0.9f, 1}},
      {"texture", "TexturePreprocess/Colorize/Unpremultiply", "diffuse", utf8Name, {0.3f, 0.6f, 0.9f, 1}},
      {"normal", "NormalPreprocess/GrayBrigthness", "scene", "FlatNormal.png", Ogre::Vector4(kUnset)},
  };
  for (const Case& c : cases) {
    const bool colours = c.colour.x != kUnset;
    // The floats cover what the different rows may write, bCreate for the normal listener and
    // useMask for the unpremultiply step, so that no row stops at an undeclared constant.
    ProbeMaterial probe(c.material, {"bCreate", "bExportMode", "useMask"}, colours ? std::vector<std::string>{"offsetColor"} : std::vector<std::string>{},
                        {"mask", c.unit});
    notifier(c.listener)(probe.material);
    // ASSERT rather than EXPECT, because the next line dereferences the texture pointer.
    ASSERT_TRUE(probe.unit(c.unit)->_getTexturePtr()) << c.material;
    EXPECT_EQ(probe.unit(c.unit)->_getTexturePtr()->getName(), c.file) << c.material;
    if (colours) {
      EXPECT_EQ(probe.vec4("offsetColor"), c.colour) << c.material;
    }
    EXPECT_FLOAT_EQ(probe.value("bExportMode"), kUnset) << c.material;
  }
  // An image the engine does not have: the unit keeps its texture, one log line.
  VLTexturePreprocessCompositorListener::sharedTexturePreprocessCompositorListener()->setTextureFileName("Missing/none.png");
  // Created after the rows above, so only messages from the missing image are counted.
  vl::LogCapture log;
  // Two new materials ask for the same missing file. One line in total means that the second
  // request must not log again.
  for (int i = 0; i < 2; ++i) {
    ProbeMaterial probe("TexturePreprocess/Colorize", {}, {"offsetColor"}, {"diffuse"});
    notifier("texture")(probe.material);
    EXPECT_FALSE(probe.unit("diffuse")->_getTexturePtr());
    EXPECT_FLOAT_EQ(probe.vec4("offsetColor").x, 0.3f) << "the colour is set all the same";
  }
  EXPECT_EQ(log.lines().size(), 1u);
  QJOgreLocker lock;
  Ogre::TextureManager::getSingleton().remove(own);
}

TEST_F(CompositorListenersTest, MaskStepPlacesTheMaskTexture) {
  Ogre::TexturePtr mask = makeMaskTexture();
  // The unit's matrix is the placement times the view, whatever the render's
  // blur scale or export mode: the mask lies on the page.
  Ogre::Matrix4 turned = Ogre::Matrix4::IDENTITY;
  // The point is scaled first, then rotated, then moved. Corner (1, 1) becomes (0.02, 0.03), the
  // turn by 0.4 radians makes it about (0.00674, 0.03542), and adding (0.25, -0.5) gives the
  // (0.256738, -0.464580) expected below.
  turned.makeTransform({0.25f, -0.5f, 0}, {0.02f, 0.03f, 1}, Ogre::Quaternion(Ogre::Radian(0.4f), Ogre::Vector3::UNIT_Z));
  struct Case {
    float exportMode, blurScale;
    Ogre::Matrix4 placement, view;
    // Where the view's top-left and bottom-right corners fall in the mask.
    Ogre::Vector2 topLeft, bottomRight;
  };
  // Maps view coordinates from 0 to 1 onto the page, divided by the scale of 2. The top-left
  // corner lands at (40 / 2, 300 / 2) = (20, 150) and the bottom-right one at (240 / 2, 200 / 2) =
  // (120, 100), as y falls going down the view.
  const Ogre::Matrix4 page = VLCompositorMask::viewToPage(40, 300, 200, 100, 2);
  // Scales page units by 0.1, so page point (20, 150) becomes mask coordinate (2, 15) and (120,
  // 100) becomes (12, 10).
  Ogre::Matrix4 tiles = Ogre::Matrix4::IDENTITY;
  tiles.setScale({0.1f, 0.1f, 1});
  // The second and third rows differ only in export mode and expect the same corners, which shows
  // that the mode does not move the mask.
  const std::vector<Case> cases{
      {0, 1, Ogre::Matrix4::IDENTITY, Ogre::Matrix4::IDENTITY, {0, 0}, {1, 1}},
      {1, 3, tiles, page, {2, 15}, {12, 10}},
      {0, 3, tiles, page, {2, 15}, {12, 10}},
      // Moved, scaled, then turned by 0.4 radians.
      {1, 2, turned, Ogre::Matrix4::IDENTITY, {0.25f, -0.5f}, {0.256738f, -0.464580f}},
  };
  for (const char* which : {"blur", "texture"}) {
    for (const Case& c : cases) {
      // A generic lambda, because the two listeners are separate types that offer the same
      // setters.
      auto configure = [&](auto* l) {
        l->setMask(mask);
        l->setBlurScale(c.blurScale);
        l->setExportMode(c.exportMode);
        l->setMaskPlacement(c.placement);
        l->setMaskView(c.view);
      };
      const bool blur = std::string(which) == "blur";
      if (blur) configure(VLBlurCompositorListener::sharedBlurCompositorListener());
      else configure(VLTexturePreprocessCompositorListener::sharedTexturePreprocessCompositorListener());
      // Both names lead to the mask step of their listener. The blur one also writes shadowColor
      // before useMask, so that uniform has to be declared.
      ProbeMaterial probe(blur ? "ShadowBlur/Mixup" : "TexturePreprocess/Unpremultiply", {"bExportMode", "useMask"},
                          blur ? std::vector<std::string>{"shadowColor"} : std::vector<std::string>{}, {"scene", "mask"});
      notifier(which)(probe.material);
      Ogre::TextureUnitState* unit = probe.unit("mask");
      EXPECT_EQ(unit->_getTexturePtr(), mask) << which;
      const Ogre::Matrix4& m = unit->getTextureTransform();
      // The view applies first and the placement second. Swapped, the page offset would escape the
      // 0.1 scale and the top-left corner would land at (20, 150) instead of (2, 15).
      EXPECT_EQ(m, c.placement * c.view) << which;
      const Ogre::Vector3 a = m * Ogre::Vector3(0, 0, 0), b = m * Ogre::Vector3(1, 1, 0);
      // The expected corners are rounded decimals, hence a tolerance here where the matrix itself
      // is compared exactly.
      EXPECT_NEAR(a.x, c.topLeft.x, 1e-4) << which;
      EXPECT_NEAR(a.y, c.topLeft.y, 1e-4) << which;
      EXPECT_NEAR(b.x, c.bottomRight.x, 1e-4) << which;
      EXPECT_NEAR(b.y, c.bottomRight.y, 1e-4) << which;
      EXPECT_FLOAT_EQ(probe.value("useMask"), 1) << which;
      EXPECT_FLOAT_EQ(probe.value("bExportMode"), kUnset) << which << ": export mode keeps the pixel format";
    }
  }
  // A mask but no "mask" unit: useMask 0 and no unit changed.
  ProbeMaterial bare("ShadowBlur/Mixup", {"bExportMode", "useMask"}, {"shadowColor"}, {"scene"});
  notifier("blur")(bare.material);
  EXPECT_FLOAT_EQ(bare.value("useMask"), 0);
  EXPECT_FALSE(bare.unit("scene")->_getTexturePtr());
  QJOgreLocker lock;
  Ogre::TextureManager::getSingleton().remove(mask);
}

// Covers the ways a notification can end early: no fragment program, an undeclared constant and a
// null material.
TEST_F(CompositorListenersTest, MissingProgramOrConstantStopsTheNotification) {
  // Pass 0 without a fragment program: the material keeps its units.
  ProbeMaterial plain("GlowCompositorMat/Glow/Colorize", {}, {}, {"diffuse"}, false);
  // Gives the listener a file name, so there is something it could have written to the unit.
  VLTexturePreprocessCompositorListener::sharedTexturePreprocessCompositorListener()->setTextureFileName("x.png");
  notifier("texture")(plain.material);
  EXPECT_EQ(plain.unit("diffuse")->getTextureName(), "");
  // "shadowColor" undeclared: the constants after it stay as they were.
  ProbeMaterial partial("ShadowBlur/Mixup", {"useMask"}, {}, {"mask"});
  notifier("blur")(partial.material);
  EXPECT_FLOAT_EQ(partial.value("useMask"), kUnset);
  // A null material.
  Ogre::MaterialPtr none;
  // All six listeners must return from an empty pointer without touching it.
  for (const char* l : {"blur", "env", "normal", "texture", "focus", "glow"}) notifier(l)(none);
  EXPECT_EQ(getTextureUnitState(none, "diffuse"), nullptr);
  // This test takes no lock of its own, and the probes hold one only while being built or
  // destroyed. A level above zero would therefore come from an early return that kept the lock.
  EXPECT_EQ(QJOgreLock::recursionLevel(), 0) << "every notification releases the lock";
}

// Builds two techniques with three passes and repeats "gradient" in two of them, so the result
// shows the search order as well as the match.
TEST_F(CompositorListenersTest, TextureUnitLookupVisitsTechniquesAndPassesInOrder) {
  QJOgreLocker lock;
  auto m = Ogre::MaterialManager::getSingleton().create("lookup_" + VL3CoreUtils::stringWithUUID(), Ogre::RGN_DEFAULT);
  Ogre::Pass* p00 = m->getTechnique(0)->getPass(0);
  Ogre::Pass* p01 = m->getTechnique(0)->createPass();
  // A technique added by hand starts without passes, unlike the first one of a new material, so
  // its pass is created explicitly.
  Ogre::Pass* p10 = m->createTechnique()->createPass();
  p00->createTextureUnitState()->setName("scene");
  p01->createTextureUnitState()->setName("mask");
  Ogre::TextureUnitState* firstGradient = p01->createTextureUnitState();
  firstGradient->setName("gradient");
  p10->createTextureUnitState()->setName("gradient");
  Ogre::TextureUnitState* onlyLater = p10->createTextureUnitState();
  onlyLater->setName("reflect");
  EXPECT_EQ(getTextureUnitState(m, "scene"), p00->getTextureUnitState(0));
  // The unit in the second pass of technique 0 wins over the one of the same name in technique 1.
  EXPECT_EQ(getTextureUnitState(m, "gradient"), firstGradient);
  EXPECT_EQ(getTextureUnitState(m, "reflect"), onlyLater);
  EXPECT_EQ(getTextureUnitState(m, "normals"), nullptr);
  Ogre::MaterialManager::getSingleton().remove(m);
}

}  // namespace
