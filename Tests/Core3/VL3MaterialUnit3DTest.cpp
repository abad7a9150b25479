// The material unit without an engine: its values and their side effects,
// its stored dictionary with the rules of older builds, and its preset files.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>

#include "ArchiveKeys.h"
#include "Core3/VL3LightingUnit3D.h"
#include "Core3/VL3MaterialUnit3D.h"
#include "Platform/Foundation/KeyedArchive.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Graphics/BitmapImageRep.h"
#include "VLWorkspace.h"
#include "VelloraColorAdditions.h"

namespace fs = std::filesystem;

namespace {

// An opaque grey with equal channels, the form in which the default ambient, diffuse and specular
// colours are compared.
vl::Color grey(double g) { return vl::Color::rgb(g, g, g, 1); }

// A copy of the dictionary with some entries replaced or removed (null).
vl::Value edited(const vl::Value& stored, const std::vector<std::pair<const char*, vl::Value>>& changes) {
  // Works on a copy, so one stored dictionary can serve as the base of many cases. Removing a key
  // that is absent does nothing.
  vl::Dictionary d = stored.dictionaryValue();
  for (const auto& [key, value] : changes) {
    if (value.isNull())
      d.erase(key);
    else
      d[key] = value;
  }
  return vl::Value(std::move(d));
}

}  // namespace

TEST(VL3MaterialUnit3DTest, NewUnitHasTheDefaultLook) {
  VL3MaterialUnit3D unit;
  EXPECT_EQ(unit.name(), "materialUnit");
  ASSERT_TRUE(unit.lightingUnit());
  EXPECT_EQ(unit.displayName(), "Default");
  EXPECT_FALSE(unit.materialTemplate());
  EXPECT_FALSE(unit.textureFileName());
  EXPECT_EQ(unit.textureScale(), 15.0f);
  EXPECT_EQ(unit.texturePan(), (vl::Point{0, 0}));
  EXPECT_EQ(unit.textureAngle(), 0.0f);
  EXPECT_EQ(unit.textureOffsetColor(), vl::Color::rgb(1, 1, 1, 1));
  EXPECT_EQ(unit.environmentOffsetColor(), vl::Color::rgb(1, 1, 1, 1));
  EXPECT_FALSE(unit.reflectionMapFileName());
  EXPECT_FALSE(unit.hasReflectionMap());
  EXPECT_FALSE(unit.hasEnvironment());
  EXPECT_FALSE(unit.textureEnvFileName());
  EXPECT_EQ(unit.evironmentPower(), 0.0f);
  EXPECT_EQ(unit.getEvironmentAngle(), 0.0f);
  EXPECT_EQ(unit.blendMode(), 0);
  EXPECT_EQ(unit.environmentGlossyness(), 0.0f);
  EXPECT_FALSE(unit.hasBumpMap());
  EXPECT_FALSE(unit.normalMapFileName());
  EXPECT_EQ(unit.bumpPower(), 0.5f);
  EXPECT_EQ(unit.normalMapScale(), 1.0f);
  EXPECT_EQ(unit.normalGlossyness(), 0.0f);
  EXPECT_EQ(unit.gradientBlendMode(), 0);
  EXPECT_FALSE(unit.gradientOverlay());
  EXPECT_EQ(unit.showToonGradient(), 0.0f);
  EXPECT_EQ(unit.toonGradient(), 0.3f);
  EXPECT_EQ(unit.modelGlossiness(), 0.5f);
  EXPECT_EQ(unit.glassTransparency(), 0.7f);
  EXPECT_EQ(unit.ambientColor(), grey(0.2));
  EXPECT_EQ(unit.diffuseColor(), grey(0.7));
  EXPECT_EQ(unit.specularColor(), grey(0.9));
  EXPECT_FALSE(unit.cascadeLightingAngle());
  // A new unit starts with an invalid cache, so the tests below mark it valid before they look for
  // an invalidation.
  EXPECT_FALSE(unit.isCacheValid());
  EXPECT_EQ(VL3MaterialUnit3D::customMaterialsCategoryName(), "Custom");
}

TEST(VL3MaterialUnit3DTest, SettersStoreClampAndInvalidate) {
  struct Case {
    const char* key;
    vl::Value value;
    vl::Value expected;  // as read back by key
    // Whether the setter must leave the cache invalid when it was valid just before.
    bool invalidates;
  };
  // Texture scale has a lower bound of 1, so 0.5 reads back as 1. Glass transparency is held
  // between 0 and 1, and 1.7 for the toon switch becomes 1. The expected toon gradient goes
  // through float because 0.6 has no exact float form and reads back slightly changed, while 0.25
  // and 2 are exact.
  const std::vector<Case> cases{
      {VL3MaterialUnit3D::Keys::textureScale, vl::Value(0.5), vl::Value(1.0), true},
      {VL3MaterialUnit3D::Keys::textureScale, vl::Value(3.0), vl::Value(3.0), true},
      {VL3MaterialUnit3D::Keys::glassTransparency, vl::Value(1.5), vl::Value(1.0), true},
      {VL3MaterialUnit3D::Keys::glassTransparency, vl::Value(-0.5), vl::Value(0.0), true},
      {VL3MaterialUnit3D::Keys::showToonGradient, vl::Value(1.7), vl::Value(1.0), true},
      {VL3MaterialUnit3D::Keys::evironmentAngle, vl::Value(0.25), vl::Value(0.25), true},
      {VL3MaterialUnit3D::Keys::normalMapScale, vl::Value(2.0), vl::Value(2.0), true},
      {VL3MaterialUnit3D::Keys::texturePan, vl::Value(vl::Point{3, -4}), vl::Value(vl::Point{3, -4}), true},
      {VL3MaterialUnit3D::Keys::hasEnvironment, vl::Value(true), vl::Value(true), true},
      {VL3MaterialUnit3D::Keys::toonGradient, vl::Value(0.6), vl::Value(static_cast<double>(0.6f)), true},
      // Unchanged values of the guarded setters change nothing.
      {VL3MaterialUnit3D::Keys::hasReflectionMap, vl::Value(false), vl::Value(false), false},
      {VL3MaterialUnit3D::Keys::normalMapFileName, vl::Value(), vl::Value(), false},
      {VL3MaterialUnit3D::Keys::diffuseColor, vl::Value(std::make_shared<vl::ColorObject>(grey(0.7))),
       vl::Value(std::make_shared<vl::ColorObject>(grey(0.7))), false},
      // Only stored.
      {VL3MaterialUnit3D::Keys::displayName, vl::Value("Mine"), vl::Value("Mine"), false},
      {VL3MaterialUnit3D::Keys::cascadeLightingAngle, vl::Value(true), vl::Value(true), false},
  };
  // One unit serves all the cases in turn. The rows that expect no change rely on no earlier row
  // having touched their key.
  VL3MaterialUnit3D unit;
  for (const Case& c : cases) {
    // Set anew for each case, because the case before may have left the cache invalid.
    unit.setCacheValid(true);
    unit.setValueForKey(c.value, c.key);
    const vl::Value got = unit.valueForKey(c.key);
    // Colours travel in shared objects, so the colours inside are compared and not the pointers.
    if (auto color = c.expected.objectAs<vl::ColorObject>()) {
      ASSERT_TRUE(got.objectAs<vl::ColorObject>()) << c.key;
      EXPECT_EQ(got.objectAs<vl::ColorObject>()->color(), color->color()) << c.key;
    } else if (c.expected.isNumber() && got.isNumber()) {
      EXPECT_DOUBLE_EQ(got.doubleValue(), c.expected.doubleValue()) << c.key;
    } else {
      EXPECT_EQ(got, c.expected) << c.key;
    }
    EXPECT_EQ(!unit.isCacheValid(), c.invalidates) << c.key;
  }
  // The normal map: the bump power and glossiness switch it on; switching
  // it invalidates only with a power above 0.
  VL3MaterialUnit3D bump;
  // Glossiness alone turns the normal map on, without a call to its own switch.
  bump.setNormalGlossyness(2);
  EXPECT_TRUE(bump.hasBumpMap());
  // With power 0 the normal map has no visible effect, so turning it off below must not cost a new
  // render.
  bump.setBumpPower(0);
  bump.setCacheValid(true);
  bump.setHasBumpMap(false);
  EXPECT_TRUE(bump.isCacheValid());
  // A power above 0 turns the map on again, and from here on switching it does invalidate.
  bump.setBumpPower(0.4f);
  EXPECT_TRUE(bump.hasBumpMap());
  bump.setCacheValid(true);
  bump.setHasBumpMap(false);
  EXPECT_FALSE(bump.isCacheValid());
  // The gradient overlay values are only stored.
  bump.setCacheValid(true);
  bump.setGradientBlendMode(3);
  bump.setGradientOverlay(true);
  EXPECT_TRUE(bump.isCacheValid());
  // The lights invalidate the material, observed through their validity.
  VL3MaterialUnit3D lit;
  lit.setCacheValid(true);
  int told = 0;
  vl::Observation o = lit.observe(VL3MaterialUnit3D::Keys::cacheValid, [&](const vl::Value& v) {
    // Only changes to false are counted; marking the cache valid again does not add to the count.
    if (!v.boolValue()) ++told;
  });
  lit.lightingUnit()->setBrightness(0.5f);
  EXPECT_EQ(told, 1);
  auto other = std::make_shared<VL3LightingUnit3D>();
  auto old = lit.lightingUnit();
  // The count rises although the cache was already invalid since the brightness change, so
  // observers are told of each invalidation and not only of the first.
  lit.setLightingUnit(other);
  EXPECT_EQ(told, 2);
  lit.setCacheValid(true);
  // The old lights are kept in a local pointer so that they can still be changed after the
  // exchange. The unit must have stopped following them, or lights it no longer uses would discard
  // its cache.
  old->setBrightness(0.25f);
  EXPECT_TRUE(lit.isCacheValid()) << "the replaced lights are no longer followed";
  other->setBrightness(0.25f);
  EXPECT_FALSE(lit.isCacheValid());
}

TEST(VL3MaterialUnit3DTest, NewTextureResetsItsDependents) {
  VL3MaterialUnit3D unit;
  // The offset colour is taken from the texture's own dominant colour, so this name must be one
  // the bundle really has.
  unit.setTextureFileName(std::string("Stones/marble_white.jpg"));
  const std::optional<vl::Color> origin = unit.textureOriginColor();
  ASSERT_TRUE(origin) << "the bundle texture gives a dominant colour";
  EXPECT_EQ(unit.textureOffsetColor(), origin) << "a new texture starts at its own colour";
  // The same name again keeps a chosen offset colour.
  unit.setTextureOffsetColor(vl::Color::rgb(1, 0, 0, 1));
  unit.setNormalMapScale(3);
  unit.setCacheValid(true);
  // An unchanged name returns early in effect: the cache stays valid and the chosen red and the
  // scale of 3 survive.
  unit.setTextureFileName(std::string("Stones/marble_white.jpg"));
  EXPECT_TRUE(unit.isCacheValid());
  EXPECT_EQ(unit.textureOffsetColor(), vl::Color::rgb(1, 0, 0, 1));
  EXPECT_EQ(unit.normalMapScale(), 3.0f);

  struct Case {
    const char* texture;
    // The normal map follows the texture only while it is on; when off, the name set before is
    // kept.
    bool bumpOn;
    std::optional<std::string> normalMap;
  };
  // normals_<file> exists in the bundle's normals folder for these textures.
  const std::vector<Case> cases{
      {"Stones/granite_grey.jpg", true, "Normals/normals_granite_grey.jpg"},
      {"Paper/paper_kraft#2.jpg", true, "Normals/normals_paper_kraft.jpg"},
      {"Patterns/no_such_pattern.jpg", true, std::nullopt},
      {"Stones/marble_white.jpg", false, "Normals/normals_wood_oak.jpg"},  // off: kept
  };
  for (const Case& c : cases) {
    VL3MaterialUnit3D u;
    u.setNormalMapFileName(std::string("Normals/normals_wood_oak.jpg"));
    u.setHasBumpMap(c.bumpOn);
    u.setNormalMapScale(4);
    u.setTextureFileName(std::string(c.texture));
    EXPECT_EQ(u.normalMapFileName(), c.normalMap) << c.texture;
    // The scale of 4 goes back to 1 in each case, even where the normal map is off and its name is
    // kept.
    EXPECT_EQ(u.normalMapScale(), 1.0f) << c.texture;
    EXPECT_FALSE(u.hasReflectionMap()) << c.texture;
  }
  // A normal map the user keeps in the sandbox normals folder.
  const std::string sandboxNormals = VLWorkspace::getSandboxNormalsResourcesPath();
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(sandboxNormals)));
  // The temporary stream closes at the end of this statement, so the file exists before the
  // texture is set. Its content is no picture, which does not matter for finding the name.
  std::ofstream(sandboxNormals + "/normals_own.png") << "x";
  VL3MaterialUnit3D own;
  own.setHasBumpMap(true);
  own.setTextureFileName(std::string("own.png"));
  EXPECT_EQ(own.normalMapFileName(), std::optional<std::string>("Normals/normals_own.png"));
  // Without an engine no reflection map resource exists: the name stays.
  EXPECT_FALSE(own.reflectionMapFileName());
}

// An edit keeps the keys a setter changes besides its own for its undo: the
// list names exactly the keys each such setter changes.
TEST(VL3MaterialUnit3DTest, TheKeysAlsoChangedByASetterAreTheOnesItChanges) {
  using K = VL3MaterialUnit3D::Keys;
  // The keys compared before and after each change. The gradient overlay values and the lighting
  // angle switch are not among them, so a change there would go unseen.
  const char* const watched[] = {
      K::displayName, K::textureFileName, K::textureScale, K::texturePan, K::textureAngle, K::textureOffsetColor,
      K::reflectionMapFileName, K::hasReflectionMap, K::hasEnvironment, K::textureEnvFileName, K::evironmentPower,
      K::evironmentAngle, K::environmentOffsetColor, K::blendMode, K::environmentGlossyness, K::hasBumpMap,
      K::normalMapFileName, K::bumpPower, K::normalMapScale, K::normalGlossyness, K::showToonGradient,
      K::toonGradient, K::modelGlossiness, K::glassTransparency, K::ambientColor, K::diffuseColor, K::specularColor};
  const vl::Color red = vl::Color::rgb(1, 0, 0, 1);
  // Gives each dependent value something other than what a reset would leave, so that every reset
  // shows. The texture comes first because it would undo the colour, scale, reflection switch and
  // normal map name set after it; likewise the environment picture comes before its offset colour.
  const auto dressed = [&](VL3MaterialUnit3D& m) {
    m.setTextureFileName(std::string("Stones/marble_white.jpg"));
    m.setTextureOffsetColor(red);
    m.setNormalMapScale(3);
    m.setReflectionMapFileName(std::string("Reflections/shine.jpg"));
    m.setHasReflectionMap(true);
    m.setHasBumpMap(true);
    m.setNormalMapFileName(std::string("Normals/normals_wood_oak.jpg"));
    m.setTextureEnvFileName(std::string("3DEnvironment/env_sky.jpg"));
    m.setEnvironmentOffsetColor(red);
  };
  // The map must be off at the start, or turning it on through power or glossiness would change
  // nothing that can be seen.
  const auto mapOff = [&](VL3MaterialUnit3D& m) {
    dressed(m);
    m.setHasBumpMap(false);
  };
  struct Case {
    std::function<void(VL3MaterialUnit3D&)> before;
    const char* key;
    vl::Value value;
    // For the new texture, red gives way to the texture's colour, the normal map scale goes from 3
    // to 1, the reflection map switches off and the wood normal map becomes the granite one.
    std::set<std::string> changed;  // the key's own change included
  } cases[] = {
      // granite_grey has a normal map of its own; no reflection map resource
      // exists without an engine, so that name stays.
      {dressed, K::textureFileName, vl::Value("Stones/granite_grey.jpg"),
       {K::textureFileName, K::textureOffsetColor, K::normalMapScale, K::hasReflectionMap, K::normalMapFileName}},
      {dressed, K::textureEnvFileName, vl::Value("3DEnvironment/env_sunset.jpg"),
       {K::textureEnvFileName, K::environmentOffsetColor}},
      {mapOff, K::bumpPower, vl::Value(0.3), {K::bumpPower, K::hasBumpMap}},
      {mapOff, K::normalGlossyness, vl::Value(1.5), {K::normalGlossyness, K::hasBumpMap}},
      {dressed, K::textureScale, vl::Value(4.0), {K::textureScale}},
  };
  for (const Case& c : cases) {
    VL3MaterialUnit3D unit;
    c.before(unit);
    // A snapshot taken after the preparation, so that only the one change under test is measured.
    std::map<std::string, vl::Value> start;
    for (const char* key : watched) start[key] = unit.valueForKey(key);
    unit.setValueForKey(c.value, c.key);
    std::set<std::string> changed;
    for (const char* key : watched)
      if (!(unit.valueForKey(key) == start[key])) changed.insert(key);
    EXPECT_EQ(changed, c.changed) << c.key;
    // The list leaves out the key itself, which is added here. The loop below demands that each
    // changed key is listed; a listed key that did not change in this case passes.
    std::set<std::string> listed{c.key};
    for (const char* key : VL3MaterialUnit3D::keysAlsoChangedBy(c.key)) listed.insert(key);
    for (const std::string& key : changed) EXPECT_TRUE(listed.count(key)) << c.key << " changes " << key << " unlisted";
  }
}

TEST(VL3MaterialUnit3DTest, StoredDictionaryRoundTripsThroughAFile) {
  VL3MaterialUnit3D unit;
  unit.setMaterialTemplateWithoutLoading(std::string("Metal/Chrome"));
  // The texture is set before the offset colour and the normal map values, which a new texture
  // would replace.
  unit.setTextureFileName(std::string("Stones/marble_white.jpg"));
  unit.setTextureScale(4);
  unit.setTexturePan({10, -20});
  unit.setTextureAngle(0.5f);
  unit.setTextureOffsetColor(vl::Color::rgb(0.1, 0.2, 0.3, 1));
  unit.setHasEnvironment(true);
  unit.setTextureEnvFileName(std::string("3DEnvironment/env_sky.jpg"));
  unit.setEnvironmentOffsetColor(vl::Color::rgb(0.4, 0.5, 0.6, 1));
  unit.setEvironmentPower(0.7f);
  unit.setEvironmentAngle(1.25f);
  unit.setBlendMode(2);
  unit.setEnvironmentGlossyness(3);
  // This also turns the normal map on, which the name set next needs in order to be stored at all.
  unit.setBumpPower(0.25f);
  unit.setNormalMapFileName(std::string("Normals/normals_tiles.jpg"));
  unit.setNormalMapScale(2);
  unit.setNormalGlossyness(1.5f);
  unit.setShowToonGradient(1);
  unit.setToonGradient(0.6f);
  unit.setModelGlossiness(0.8f);
  unit.setGlassTransparency(0.4f);
  unit.setAmbientColor(grey(0.1));
  unit.setDiffuseColor(vl::Color::rgb(1, 0.5, 0, 1));
  unit.setSpecularColor(grey(1));
  unit.setReflectionMapFileName(std::string("reflect_color.png"));
  // Without this switch the reflection map name would be left out of the dictionary.
  unit.setHasReflectionMap(true);
  unit.setDisplayName("Mine");
  unit.lightingUnit()->setBrightness(0.75f);

  const vl::Value stored = unit.serialize();
  EXPECT_EQ(stored[key_unitName].stringValue(), "materialUnit");
  EXPECT_EQ(stored[key_materialBuildVersion].doubleValue(), 691.0);
  EXPECT_EQ(stored[key_materialTexturePan].stringValue(), vl::stringFromPoint({10, -20}));
  EXPECT_EQ(stored[key_materialGlassTransparency].doubleValue(), static_cast<double>(0.4f));
  const std::string path = VLWorkspace::tempPath() + "/material.plist";
  ASSERT_TRUE(vl::PropertyList::writeFile(stored, path, vl::PropertyList::Format::Binary));
  VL3MaterialUnit3D copy;
  copy.setCacheValid(true);
  // The 100 given here would mean a very old build, but the dictionary carries a build version of
  // its own, which takes precedence.
  ASSERT_TRUE(copy.deserialize(vl::PropertyList::readFile(path), 100));
  EXPECT_FALSE(copy.isCacheValid());
  // The lights store their spots in the current form once read.
  const vl::Value withoutLights = edited(stored, {{key_lightingUnit3D, vl::Value()}});
  EXPECT_EQ(edited(copy.serialize(), {{key_lightingUnit3D, vl::Value()}}), withoutLights);
  EXPECT_EQ(copy.modelGlossiness(), 0.8f) << "\"BuildVersion\" marks the current form: no conversion";
  EXPECT_EQ(copy.toonGradient(), 0.6f);
  EXPECT_EQ(copy.showToonGradient(), 1.0f);
  EXPECT_EQ(copy.textureOffsetColor(), vl::Color::rgb(0.1, 0.2, 0.3, 1));
  EXPECT_EQ(copy.lightingUnit()->brightness(), 0.75f);
  EXPECT_EQ(copy.copy()->serialize(), copy.serialize());

  // Names left out while their map is off; a missing offset colour is nil.
  VL3MaterialUnit3D off;
  // Only names are set here and none of the switches, so all three maps are still off when the
  // unit is stored.
  off.setTextureEnvFileName(std::string("3DEnvironment/env_sky.jpg"));
  off.setNormalMapFileName(std::string("Normals/normals_tiles.jpg"));
  off.setReflectionMapFileName(std::string("reflect_color.png"));
  const vl::Value plain = off.serialize();
  for (const char* key : {key_materialEnvironmentFileName, key_materialNormalMapFileName,
                          key_materialReflectionMapFileName, key_materialTextureFileName, key_materialPreviewImageData})
    EXPECT_FALSE(plain.contains(key)) << key;
  // Naming an environment picture has removed the initial white offset colour. The entry is
  // written all the same, as archived data that yields no colour when read.
  ASSERT_TRUE(plain[key_materialEnvironmentOffsetColorData].isData());
  EXPECT_FALSE(vl::KeyedArchive::unarchivedColor(plain[key_materialEnvironmentOffsetColorData].dataValue()));
}

TEST(VL3MaterialUnit3DTest, OlderFormsFollowTheirBuildRules) {
  VL3MaterialUnit3D source;
  source.setTextureOffsetColor(vl::Color::rgb(1, 0, 0, 1));
  source.setEnvironmentOffsetColor(vl::Color::rgb(0, 1, 0, 1));
  source.setToonGradient(0.6f);
  const vl::Value current = source.serialize();
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, vl::Value>> changes;
    // The build handed over by the caller, used only where the dictionary has no version of its
    // own.
    double buildVersion;
    float glossiness;
    bool offsetsRead;
  };
  const vl::Value none;
  // Without a version, or with format 1, a glossiness of 0.5 is converted to about 0.4929; from
  // format 2 on it is taken as it is. The offset colours are skipped only when neither version
  // entry is present. The last row passes build 300, yet the stored build version prevents any
  // conversion.
  const std::vector<Case> cases{
      {"no version at all", {{key_materialBuildVersion, none}}, 691, 0.49291340f, false},
      {"format 1", {{key_materialBuildVersion, none}, {key_materialSerializationVersion, vl::Value(int64_t(1))}}, 691,
       0.49291340f, true},
      {"format 2", {{key_materialBuildVersion, none}, {key_materialSerializationVersion, vl::Value(int64_t(2))}}, 691,
       0.5f, true},
      {"build version", {}, 300, 0.5f, true},
  };
  for (const Case& c : cases) {
    VL3MaterialUnit3D unit;
    ASSERT_TRUE(unit.deserialize(edited(current, c.changes), c.buildVersion)) << c.what;
    EXPECT_NEAR(unit.modelGlossiness(), c.glossiness, 1e-6) << c.what;
    EXPECT_EQ(unit.toonGradient(), 0.6f) << c.what;
    EXPECT_EQ(unit.showToonGradient(), 0.0f) << c.what;
    // Both sides are truth values: red must appear exactly where the case says that the offsets
    // are read.
    EXPECT_EQ(unit.textureOffsetColor() == vl::Color::rgb(1, 0, 0, 1), c.offsetsRead) << c.what;
    EXPECT_EQ(unit.environmentOffsetColor() == vl::Color::rgb(0, 1, 0, 1), c.offsetsRead) << c.what;
  }

  // Normal map names of builds up to 640 are re-based onto the normals folder.
  struct NameCase {
    std::string stored;
    // Written into the dictionary as its build version; the call itself passes 691 each time.
    double build;
    std::optional<std::string> expected;
  };
  // Up to and including 640 the folder and the letter case are ignored: "NORMALS_Tiles.JPG" and
  // "Old/normals_tiles.jpg" both find "Normals/normals_tiles.jpg". A name without a match stays as
  // it was, and at 641 nothing is changed. Absolute names and names leading upwards are dropped,
  // in old and new builds alike.
  const std::vector<NameCase> names{
      {"NORMALS_Tiles.JPG", 600, "Normals/normals_tiles.jpg"},
      {"Old/normals_tiles.jpg", 640, "Normals/normals_tiles.jpg"},
      {"normals_unknown.jpg", 600, "normals_unknown.jpg"},
      {"NORMALS_Tiles.JPG", 641, "NORMALS_Tiles.JPG"},
      {"../../secret.jpg", 600, std::nullopt},
      {"/etc/passwd", 691, std::nullopt},
  };
  for (const NameCase& n : names) {
    VL3MaterialUnit3D unit;
    vl::LogCapture log;
    // The source has its normal map off and so stores no name; both the name and the switch have
    // to be added.
    ASSERT_TRUE(unit.deserialize(edited(current, {{key_materialBuildVersion, vl::Value(n.build)},
                                                  {key_materialNormalMapFileName, vl::Value(n.stored)},
                                                  {key_materialHasBumpMap, vl::Value(true)}}),
                                 691));
    EXPECT_EQ(unit.normalMapFileName(), n.expected) << n.stored;
    EXPECT_EQ(log.contains("no plain relative name"), !n.expected) << n.stored;
  }

  // Numbers that are no finite floats are left out (logged).
  for (const double bad : {std::nan(""), HUGE_VAL, -HUGE_VAL, 1e300}) {
    VL3MaterialUnit3D unit;
    vl::LogCapture log;
    ASSERT_TRUE(unit.deserialize(edited(current, {{key_materialTextureScale, vl::Value(bad)},
                                                  {key_materialBumpPower, vl::Value(bad)},
                                                  {key_materialModelGlossiness, vl::Value(bad)}}),
                                 691));
    // A rejected number does not fail the whole reading; the unit keeps the value it had, here the
    // default.
    EXPECT_EQ(unit.textureScale(), 15.0f) << bad;
    EXPECT_EQ(unit.bumpPower(), 0.5f) << bad;
    EXPECT_EQ(unit.modelGlossiness(), 0.5f) << bad;
    EXPECT_TRUE(log.contains("no finite number")) << bad;
  }
  // "BumpPower" without "HasBumpMap" leaves the normal map on.
  VL3MaterialUnit3D bump;
  // The stored power of 0.5 turns the map on as the setter does, and with the switch removed
  // nothing turns it off again.
  ASSERT_TRUE(bump.deserialize(edited(current, {{key_materialHasBumpMap, none}}), 691));
  EXPECT_TRUE(bump.hasBumpMap());
  // A texture name that leads out of the folders is left out, the current kept.
  VL3MaterialUnit3D confined;
  confined.setTextureFileName(std::string("Stones/marble_white.jpg"));
  ASSERT_TRUE(confined.deserialize(edited(current, {{key_materialTextureFileName, vl::Value("../../../etc/hosts")}}), 691));
  // A rejected texture name leaves the earlier one in place, whereas a rejected normal map name
  // above ends up as none.
  EXPECT_EQ(confined.textureFileName(), std::optional<std::string>("Stones/marble_white.jpg"));
}

TEST(VL3MaterialUnit3DTest, NoDictionaryClearsOnlyTheNormalMapName) {
  VL3MaterialUnit3D unit;
  unit.setTextureFileName(std::string("Stones/marble_white.jpg"));
  unit.setNormalMapFileName(std::string("Normals/normals_tiles.jpg"));
  // Turns the normal map on, so that its name is part of the dictionary taken below.
  unit.setBumpPower(0.3f);
  unit.setModelGlossiness(0.9f);
  unit.lightingUnit()->setBrightness(0.6f);
  vl::Value before = unit.serialize();
  unit.setCacheValid(true);
  // A null value counts as success and still invalidates the cache, so a caller cannot tell from
  // the result that nothing was read.
  ASSERT_TRUE(unit.deserialize(vl::Value(), 691));
  EXPECT_FALSE(unit.isCacheValid());
  EXPECT_FALSE(unit.normalMapFileName());
  // Taking this one entry out of the earlier dictionary must make it equal to the present one,
  // which proves that everything else, lights included, was left alone.
  before.mutableDictionary().erase(key_materialNormalMapFileName);
  EXPECT_EQ(unit.serialize(), before);
}

TEST(VL3MaterialUnit3DTest, PresetPathsStayInTheirFolders) {
  const std::string custom = VLWorkspace::getSandboxMaterials3DPath();
  const std::string bundle = VLWorkspace::materialsFolder3D();
  struct Case {
    const char* templatePath;
    std::optional<std::string> expected;
  };
  // "Custom" is no real folder: it selects the sandbox and drops out of the path, while other
  // categories are folders of the bundle. A path needs a category and a plain name after the first
  // slash. An empty name, a second slash at its start or ".." in either part is refused, even
  // where the result would end up inside a known folder.
  const std::vector<Case> cases{
      {"Custom/Mine", custom + "/Mine"},
      {"Metal/Chrome", bundle + "/Metal/Chrome"},
      {"Bump Mapping/Oak", bundle + "/Bump Mapping/Oak"},
      {"Custom/../Mine", std::nullopt},
      {"../Metal/Chrome", std::nullopt},
      {"Metal/../../x", std::nullopt},
      {"/etc/passwd", std::nullopt},
      {"Custom//etc/passwd", std::nullopt},
      {"Custom/", std::nullopt},
      {"Custom/..", std::nullopt},
      {"NoCategory", std::nullopt},
  };
  for (const Case& c : cases) {
    vl::LogCapture log;
    EXPECT_EQ(VL3MaterialUnit3D::presetFilePath(c.templatePath), c.expected) << c.templatePath;
    // A refused path leaves a line in the log and an accepted one leaves none.
    EXPECT_EQ(log.lines().empty(), c.expected.has_value()) << c.templatePath;
  }
}

TEST(VL3MaterialUnit3DTest, UserPresetsSaveAndLoadAsCustom) {
  VL3MaterialUnit3D unit;
  unit.setDiffuseColor(vl::Color::rgb(0.9, 0.1, 0.1, 1));
  unit.setShowToonGradient(1);
  unit.setDisplayName("Red toon");
  // Without a unit there is nothing to store, and the call reports failure.
  EXPECT_FALSE(VL3MaterialUnit3D::saveToFile("Custom/Red toon", nullptr));
  ASSERT_TRUE(VL3MaterialUnit3D::saveToFile("Custom/Red toon", &unit));
  const std::string file = VLWorkspace::getSandboxMaterials3DPath() + "/Red toon";
  ASSERT_TRUE(QFileInfo::exists(QString::fromStdString(file))) << "directly in the sandbox folder";
  const vl::Value preset = vl::PropertyList::readFile(file);
  // The file is a dictionary with a single entry, under which the whole unit dictionary lies.
  ASSERT_EQ(preset.dictionaryValue().size(), 1u);
  EXPECT_EQ(preset[key_materialUnit3D], unit.serialize());

  VL3MaterialUnit3D loaded;
  // Setting the template also reads the preset, so the colour, the toon switch and the display
  // name below come from the file.
  loaded.setMaterialTemplate(std::string("Custom/Red toon"));
  EXPECT_EQ(loaded.materialTemplate(), std::optional<std::string>("Custom/Red toon"));
  EXPECT_EQ(loaded.diffuseColor(), vl::Color::rgb(0.9, 0.1, 0.1, 1));
  EXPECT_EQ(loaded.showToonGradient(), 1.0f);
  EXPECT_EQ(loaded.displayName(), "Red toon");

  // A broken preset: NO, the caller's template name stays, the material too.
  std::ofstream(VLWorkspace::getSandboxMaterials3DPath() + "/Broken") << "<plist><dict><key>x";
  VL3MaterialUnit3D broken;
  vl::LogCapture log;
  broken.setMaterialTemplate(std::string("Custom/Broken"));
  // The template name is kept even though its preset could not be read, while the diffuse colour
  // is still the default.
  EXPECT_EQ(broken.materialTemplate(), std::optional<std::string>("Custom/Broken"));
  EXPECT_EQ(broken.diffuseColor(), grey(0.7));
  EXPECT_FALSE(broken.loadFromFile("Custom/Missing"));
  // Refused by the path rule that the preset path test checks, because of the "..".
  EXPECT_FALSE(broken.loadFromFile("Custom/../Red toon"));
  EXPECT_FALSE(log.lines().empty());
}

TEST(VL3MaterialUnit3DTest, EveryBundledPresetLoads) {
  // Guards against an empty or wrong folder, in which the loops would run zero times and the test
  // would pass without checking anything.
  size_t count = 0;
  for (const auto& category : fs::directory_iterator(VLWorkspace::materialsFolder3D())) {
    // Presets lie one level down in their category folders, so loose files at the top are skipped.
    if (!category.is_directory()) continue;
    for (const auto& file : fs::directory_iterator(category.path())) {
      const std::string templatePath = category.path().filename().string() + "/" + file.path().filename().string();
      // Adds the preset's name to each failure below, which would otherwise not tell which file
      // was meant.
      SCOPED_TRACE(templatePath);
      ++count;
      // The raw file is read a second time beside the unit, so that the loaded values are compared
      // with what is stored and not with themselves.
      const vl::Value stored = vl::PropertyList::readFile(file.path().string())[key_materialUnit3D];
      vl::LogCapture log;
      VL3MaterialUnit3D unit;
      ASSERT_TRUE(unit.loadFromFile(templatePath));
      // The front line is evaluated only when the check fails, and then the log has at least one
      // line.
      EXPECT_TRUE(log.lines().empty()) << log.lines().front();
      EXPECT_EQ(unit.materialTemplate(), std::optional<std::string>(templatePath));
      EXPECT_EQ(unit.displayName(), stored[key_materialDisplayName].stringValue());
      EXPECT_TRUE(unit.previewImage()) << "the stored preview";
      EXPECT_EQ(unit.hasBumpMap(), stored[key_materialHasBumpMap].boolValue());
      EXPECT_EQ(unit.hasEnvironment(), stored[key_materialHasEnvironment].boolValue());
      // A missing name is none in the unit and no string in the file; both are turned into empty
      // text to make them comparable.
      EXPECT_EQ(unit.normalMapFileName().value_or(""), stored[key_materialNormalMapFileName].isString()
                                                           ? stored[key_materialNormalMapFileName].stringValue()
                                                           : "");
      EXPECT_FLOAT_EQ(unit.modelGlossiness(), static_cast<float>(stored[key_materialModelGlossiness].doubleValue()));
      EXPECT_EQ(unit.diffuseColor(), VelloraColorAdditions::colorWithArchive(stored[key_materialDiffuseColorData]));
    }
  }
  EXPECT_GE(count, 12u);
}

TEST(VL3MaterialUnit3DTest, PreviewIsMadeByTheMakerAndStoredAsPNG) {
  int made = 0;
  // The maker belongs to the class and not to one unit, so it also serves the units created
  // further down. It holds a reference to the local counter.
  VL3MaterialUnit3D::setPreviewMaker([&](VL3MaterialUnit3D& unit) {
    ++made;
    auto rep = std::make_shared<vl::BitmapImageRep>(8, 8);
    const uint8_t red[4] = {255, 0, 0, 255};
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) rep->setPixel(x, y, red);
    EXPECT_EQ(unit.name(), "materialUnit");
    return vl::Image::imageWithRepresentation(rep);
  });
  VL3MaterialUnit3D unit;
  ASSERT_TRUE(unit.previewImage());
  EXPECT_EQ(made, 1);
  EXPECT_TRUE(unit.previewImage());
  // The second request is answered with the picture already made; rendering a preview again for
  // each request would be wasted work.
  EXPECT_EQ(made, 1) << "kept once made";
  const vl::Value stored = unit.serialize();
  ASSERT_TRUE(stored[key_materialPreviewImageData].isData());
  // Reading a stored preview takes it; a dictionary without one makes one.
  VL3MaterialUnit3D reread;
  ASSERT_TRUE(reread.deserialize(stored, 691));
  // The count still being 1 shows that the preview came out of the stored data.
  EXPECT_EQ(made, 1);
  auto bitmap = std::dynamic_pointer_cast<vl::BitmapImageRep>(reread.previewImage()->representations().front());
  ASSERT_TRUE(bitmap);
  uint8_t pixel[4];
  bitmap->getPixel(3, 3, pixel);
  // The picture has one colour throughout, so a single pixel is enough to recognise it after the
  // way through PNG.
  EXPECT_EQ(pixel[0], 255);
  EXPECT_EQ(pixel[1], 0);
  ASSERT_TRUE(reread.deserialize(edited(stored, {{key_materialPreviewImageData, vl::Value()}}), 691));
  // The second preview is made while reading, before anyone asks for the picture.
  EXPECT_EQ(made, 2);
  // Removes the maker before the counter it refers to goes out of scope; a later test that asked
  // for a preview would otherwise call it with a dangling reference.
  VL3MaterialUnit3D::setPreviewMaker(nullptr);
}
