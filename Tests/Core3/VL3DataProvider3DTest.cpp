// The 3D data provider: defaults, the stored dictionary, invalidation through
// the warp unit, and the meshes it builds from a pinned-font text.
#include <gtest/gtest.h>

#include <cmath>

#include "Core3/VL3DataProvider3D.h"
#include "Core3/VL3DataSource.h"
#include "Core3/VL3Document.h"
#include "Core3/VL3ImageDataSource.h"
#include "Core3/VL3Layer.h"
#include "Core3/VL3TextDataSource.h"
#include "Core3/VL3TransformUnit3D.h"
#include "Geometry/VLBezierPathArray.h"
#include "Ogre/Procedural/TriangleBuffer.h"
#include "Ogre/Transformers/VL3Transformer.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/PropertyList.h"
#include "Support/TestText.h"

using Procedural::TriangleBuffer;

namespace {

// Answers the source's only owner. Providers are given the plain pointer, so a test keeps the
// result in a local for as long as it builds meshes.
std::shared_ptr<VL3TextDataSource> textSource(const std::string& text, double size = 40) {
  return VL3TextDataSource::initWithText(vltest::dejaVuText(text, size));
}

// The value written as an XML property list and read back.
vl::Value throughPropertyList(const vl::Value& v) {
  // Writing can fail and then gives no data. The empty value returned in that case makes the
  // caller's later checks fail instead of reading through an empty optional.
  const std::optional<vl::Data> data = vl::PropertyList::write(v, vl::PropertyList::Format::XML);
  return data ? vl::PropertyList::read(*data) : vl::Value();
}

Ogre::AxisAlignedBox boxOf(const TriangleBuffer& b) { return VL3Transformer::boundingBox(b); }

// Checks the middle of the bounding box, not the average of the vertices, so an uneven spread of
// points does not matter. A box from -3 to 3 passes on its axis, one from 0 to 6 does not.
void expectCentred(const TriangleBuffer& b, const char* what) {
  const Ogre::Vector3 c = boxOf(b).getCenter();
  EXPECT_NEAR(c.x, 0, 1e-4) << what;
  EXPECT_NEAR(c.y, 0, 1e-4) << what;
  EXPECT_NEAR(c.z, 0, 1e-4) << what;
}

}  // namespace

TEST(VL3DataProvider3DTest, DefaultsAndStoredKeys) {
  VL3DataProvider3D provider;
  EXPECT_EQ(provider.depth(), 5.0);
  EXPECT_EQ(provider.chamfer(), 0.5);
  EXPECT_EQ(provider.sourceScale(), 0.2);
  EXPECT_EQ(provider.chamferShape(), 0);
  EXPECT_EQ(provider.thickness(), 0);
  // A new provider already owns a warp unit, which is why the tests can set a type and factors
  // without attaching one first.
  ASSERT_TRUE(provider.transformUnit());
  EXPECT_EQ(provider.transformUnit()->transformType(), 301);
  EXPECT_FALSE(provider.isCacheValid());
  EXPECT_FALSE(provider.bezierPathForSize({100, 100}));

  provider.setDepth(5.3);
  provider.setChamferShape(2);
  provider.transformUnit()->setTransformType(100);
  provider.transformUnit()->setFactor1(0.4);
  const vl::Value stored = provider.serialize();
  // Numbers are stored in single precision: 5.3 becomes the nearest float, which widens to
  // 5.300000190734863. A value such as 0.5 is exact in binary and comes out unchanged.
  EXPECT_EQ(stored["depth"].doubleValue(), 5.300000190734863);
  EXPECT_EQ(stored["chamfer"].doubleValue(), 0.5);
  EXPECT_EQ(stored["sourceScale"].doubleValue(), static_cast<double>(0.2f));
  EXPECT_EQ(stored["chamferShape"].integerValue(), 2);
  EXPECT_EQ(stored["thickness"].doubleValue(), 0);
  EXPECT_EQ(stored["transform unit 3D"]["TransformType"].integerValue(), 100);
  // Guards against extra keys; the six checked above are the whole dictionary.
  EXPECT_EQ(stored.count(), 6u);

  // Through a property list and back: every value equal, the read provider invalid.
  const vl::Value reread = throughPropertyList(stored);
  VL3DataProvider3D read;
  int told = 0;
  vl::Observation o = read.observe(VL3DataProvider3D::Keys::cacheValid, [&](const vl::Value&) { ++told; });
  ASSERT_TRUE(read.deserialize(reread, 691));
  // The rounding happens once. What is read back is already a float value, so storing it again
  // gives the same number and the two dictionaries can be compared exactly.
  EXPECT_EQ(read.depth(), 5.300000190734863);
  EXPECT_EQ(read.chamferShape(), 2);
  EXPECT_EQ(read.transformUnit()->transformType(), 100);
  EXPECT_EQ(read.transformUnit()->factor1(), static_cast<double>(0.4f));
  // A read changes several values and may report more than once, so just a minimum is required.
  EXPECT_GE(told, 1);
  EXPECT_EQ(read.serialize(), stored);

  // Missing keys keep what is there.
  VL3DataProvider3D partial;
  // Moved off its default of 0 first, so the later 1.5 shows that a missing key leaves the current
  // value and does not reset it.
  partial.setThickness(1.5);
  ASSERT_TRUE(partial.deserialize(vl::Value(vl::Dictionary{{"depth", vl::Value(2)}}), 691));
  EXPECT_EQ(partial.depth(), 2);
  EXPECT_EQ(partial.thickness(), 1.5);
  EXPECT_EQ(partial.chamfer(), 0.5);
}

// Each value set by key tells its observers (bound controls follow undo),
// with the value kept.
TEST(VL3DataProvider3DTest, EveryValueSetByKeyTellsItsObservers) {
  struct Case {
    const char* key;
    vl::Value value;
  };
  // The values differ from the defaults, so each set is a real change. They are also exact as
  // floats, so the comparisons below hold even if a setter narrows them.
  const std::vector<Case> cases = {{VL3DataProvider3D::Keys::depth, vl::Value(7.5)},
                                   {VL3DataProvider3D::Keys::chamfer, vl::Value(1.25)},
                                   {VL3DataProvider3D::Keys::sourceScale, vl::Value(0.5)},
                                   {VL3DataProvider3D::Keys::chamferShape, vl::Value(3)},
                                   {VL3DataProvider3D::Keys::thickness, vl::Value(2.5)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    // A fresh provider for each key keeps the reports of one case out of the next.
    VL3DataProvider3D provider;
    std::vector<double> told;
    vl::Observation o = provider.observe(c.key, [&](const vl::Value& v) { told.push_back(v.doubleValue()); });
    provider.setValueForKey(c.value, c.key);
    // Exactly one report is required, so neither a silent setter nor a doubled notification
    // passes. It has to stop the test here, because the next line reads the first element.
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0], c.value.doubleValue());
    EXPECT_EQ(provider.valueForKey(c.key).doubleValue(), c.value.doubleValue());
  }
}

TEST(VL3DataProvider3DTest, BadStoredValuesAreRefusedAndLogged) {
  vl::LogCapture log;
  VL3DataProvider3D provider;
  EXPECT_FALSE(provider.deserialize(vl::Value(vl::Array{}), 691));
  // Bad entries are treated by kind: the NaN depth and the text chamfer leave the defaults of 5
  // and 0.5, while the shape 99 is a number out of range and is brought down to 4.
  vl::Dictionary d{{"depth", vl::Value(std::nan(""))}, {"chamferShape", vl::Value(99)}, {"chamfer", vl::Value("wide")}};
  // Still true, because unusable entries do not fail the read; the array above was refused since
  // it is no dictionary.
  EXPECT_TRUE(provider.deserialize(vl::Value(d), 691));
  EXPECT_EQ(provider.depth(), 5.0);
  EXPECT_EQ(provider.chamferShape(), 4);
  EXPECT_EQ(provider.chamfer(), 0.5);
  EXPECT_GE(log.lines().size(), 3u);
}

TEST(VL3DataProvider3DTest, WarpChangesReachTheProviderAndItsObservers) {
  VL3DataProvider3D provider;
  int told = 0;
  vl::Observation o = provider.observe(VL3DataProvider3D::Keys::cacheValid, [&](const vl::Value& v) {
    EXPECT_FALSE(v.boolValue());
    ++told;
  });
  provider.transformUnit()->setFactor1(0.3);
  provider.setChamferShape(3);
  // Two changes give two reports although no mesh was built in between. Invalidation is thus
  // announced even when the provider is already invalid, and observers must cope with repeats.
  EXPECT_EQ(told, 2);
  // A replaced unit is followed, the old one no longer.
  auto old = provider.transformUnit();
  // The old unit stays alive in `old`, so the check below tests that the provider stopped
  // listening, not that the unit is gone.
  provider.setTransformUnit(std::make_shared<VL3TransformUnit3D>());
  // Cleared after the replacement, because exchanging the unit may itself send a report.
  told = 0;
  old->setFactor1(0.9);
  EXPECT_EQ(told, 0);
  provider.transformUnit()->setFactor2(0.9);
  EXPECT_EQ(told, 1);
}

TEST(VL3DataProvider3DTest, WithoutSourceOrWithAnImageThereIsNoMesh) {
  VL3DataProvider3D provider;
  EXPECT_FALSE(provider.triangleBuffer());
  EXPECT_FALSE(provider.isCacheValid()) << "without a source the provider never becomes valid";
  EXPECT_FALSE(provider.isImageProvider());
  // Only the kind of source matters here; no image has to be loaded from the path.
  auto image = VL3ImageDataSource::initWithSourceImagePath("missing.png");
  provider.assignDataSource(image.get());
  EXPECT_TRUE(provider.isImageProvider());
  EXPECT_FALSE(provider.triangleBuffer());
  EXPECT_FALSE(provider.instantBezierPathArrayForSize({10, 10}));
  // With a source assigned, updating makes the provider valid even though an image gives no mesh.
  // Valid means up to date with the source, so callers still have to check the buffer for null.
  provider.updateCache();
  EXPECT_TRUE(provider.isCacheValid());
}

TEST(VL3DataProvider3DTest, TextMeshFollowsTheSourceScaleAndIsCentred) {
  auto source = textSource("Vella");
  VL3DataProvider3D provider;
  provider.assignDataSource(source.get());
  std::shared_ptr<TriangleBuffer> mesh = provider.triangleBuffer();
  ASSERT_TRUE(mesh);
  ASSERT_FALSE(mesh->getVertices().empty());
  EXPECT_TRUE(provider.isCacheValid());
  expectCentred(*mesh, "no warp");
  // The bounds are in points at the source's own size, before the provider scales them by its
  // default of 0.2.
  const vl::Size outline = source->bezierPathArray()->bounds().size;
  const Ogre::Vector3 size = boxOf(*mesh).getSize();
  EXPECT_NEAR(size.x, outline.width * 0.2, outline.width * 0.2 * 0.02) << "0.2 units per point";
  // The depth goes through the same scale as the outline: 5 * 0.2 = 1.
  EXPECT_NEAR(size.z, 5 * 0.2, 0.01) << "default depth 5 gives 1 unit";
  // The same buffer comes back while nothing changed.
  EXPECT_EQ(provider.triangleBuffer(), mesh);
  // Asking twice built once; the count separates a cached answer from a rebuild that happens to
  // look equal.
  EXPECT_EQ(provider.rebuildCount(), 1u);

  // Scale 1.0005 leaves the outline unscaled, 1.002 scales it.
  provider.setSourceScale(1.0005);
  // 1.0005 is close enough to 1 to be treated as no scaling, so the mesh keeps the outline's width
  // in points, within 2 percent.
  const float unscaled = boxOf(*provider.triangleBuffer()).getSize().x;
  EXPECT_NEAR(unscaled, outline.width, outline.width * 0.02);
  provider.setSourceScale(1.002);
  const float scaled = boxOf(*provider.triangleBuffer()).getSize().x;
  // The tolerance of 0.0005 is smaller than the 0.002 being looked for, so a mesh left unscaled,
  // with a ratio of 1, would fail.
  EXPECT_NEAR(scaled / unscaled, 1.002, 0.0005);
  // One build for each of the scales 0.2, 1.0005 and 1.002. Changing the scale invalidates the
  // mesh even when the outline ends up unscaled.
  EXPECT_EQ(provider.rebuildCount(), 3u);
}

TEST(VL3DataProvider3DTest, EveryWarpLeavesTheMeshCentred) {
  auto source = textSource("Vella");
  struct Case {
    int32_t type;
    double f1, f2;
  };
  // The list mixes the two kinds of warp: type 4 bends the outline before it is extruded, the
  // types above 24 go without the outline checks below. A second factor is given just for type
  // 103.
  const Case cases[] = {{100, 0.6, 0}, {101, -0.5, 0}, {102, 0.5, 0}, {103, 0.25, 0.5}, {4, 0.5, 0}, {25, 0, 0}, {300, 0, 0}};
  for (const Case& c : cases) {
    VL3DataProvider3D provider;
    provider.assignDataSource(source.get());
    provider.transformUnit()->setTransformType(c.type);
    provider.transformUnit()->setFactor1(c.f1);
    provider.transformUnit()->setFactor2(c.f2);
    std::shared_ptr<TriangleBuffer> mesh = provider.triangleBuffer();
    ASSERT_TRUE(mesh) << c.type;
    ASSERT_FALSE(mesh->getVertices().empty()) << c.type;
    // Warping may shift the mesh to one side, so this holds only if the centring comes after the
    // warp and not just before it.
    expectCentred(*mesh, std::to_string(c.type).c_str());
    // An outline warp is stretched back to the outline's size before extrusion.
    if (c.type <= 24) {
      // A second provider on the same source, with its warp unit left at the default, gives the
      // size and vertex count to compare with.
      VL3DataProvider3D flat;
      flat.assignDataSource(source.get());
      const Ogre::Vector3 want = boxOf(*flat.triangleBuffer()).getSize();
      const Ogre::Vector3 got = boxOf(*mesh).getSize();
      EXPECT_NEAR(got.x, want.x, want.x * 0.01) << c.type;
      EXPECT_NEAR(got.y, want.y, want.y * 0.01) << c.type;
      // Type 4 at 0.5 subdivides first: the warped outline has more points.
      EXPECT_TRUE(provider.transformUnit()->mustDividePath());
      // More vertices at an equal overall size show that the outline was divided before it was
      // warped; a warp that only moved existing points would leave the counts equal.
      EXPECT_GT(mesh->getVertices().size(), flat.triangleBuffer()->getVertices().size()) << c.type;
    }
  }
}

TEST(VL3DataProvider3DTest, LettersTurnEachGlyphAndTheCylinderBendsTheWhole) {
  auto source = textSource("Vella");
  VL3DataProvider3D flat;
  flat.assignDataSource(source.get());
  // Taken from a provider with the default warp; both halves below measure against this size.
  const Ogre::Vector3 flatSize = boxOf(*flat.triangleBuffer()).getSize();

  // A quarter turn of every letter about its own bottom centre: the row keeps
  // its width roughly (each glyph turns in place), the depth becomes a glyph's width.
  VL3DataProvider3D letters;
  letters.assignDataSource(source.get());
  letters.transformUnit()->setTransformType(102);
  letters.transformUnit()->setFactor1(0.5);
  const Ogre::Vector3 turned = boxOf(*letters.triangleBuffer()).getSize();
  // The unturned depth is about 5 * 0.2 = 1 unit, so the turned row has to be deeper than about
  // 1.5. The limits are loose because letters differ in width.
  EXPECT_GT(turned.z, flatSize.z * 1.5);
  EXPECT_GT(turned.x, flatSize.x * 0.6);
  // The turn is about an upright axis and cannot change the height, hence the much tighter
  // tolerance than for width and depth.
  EXPECT_NEAR(turned.y, flatSize.y, 1e-3);

  // Bending the whole text half way round (factor 1): depth about the diameter.
  VL3DataProvider3D bent;
  bent.assignDataSource(source.get());
  bent.transformUnit()->setTransformType(100);
  bent.transformUnit()->setFactor1(1);
  const Ogre::Vector3 bentSize = boxOf(*bent.triangleBuffer()).getSize();
  // Bent half way round, the flat width becomes a half circle of length pi * r, so r is the width
  // divided by pi. For a width of 31.4 that gives r = 10: the bent text should be about 20 wide,
  // within 2, and more than 8 deep.
  const double radius = flatSize.x / M_PI;
  EXPECT_NEAR(bentSize.x, 2 * radius, radius * 0.2);
  EXPECT_NEAR(bentSize.y, flatSize.y, 1e-3);
  EXPECT_GT(bentSize.z, radius * 0.8);
}

TEST(VL3DataProvider3DTest, ALayerStoresAndReopensItsProvider) {
  auto layer = VL3Layer::defaultLayer3D(true, {400, 300});
  ASSERT_TRUE(layer->is3D());
  ASSERT_TRUE(layer->dataProvider3D());
  // The provider points at the layer's own source rather than at a copy, so a change to the source
  // concerns both.
  EXPECT_EQ(layer->dataProvider3D()->dataSource(), layer->dataSource().get());
  layer->dataProvider3D()->setChamferShape(2);
  layer->dataProvider3D()->setDepth(7.5);
  layer->transformUnit3D()->setTransformType(100);
  layer->transformUnit3D()->setFactor1(0.3);
  const vl::Value stored = layer->serialize();
  // The provider is stored under its own key within the layer's dictionary.
  ASSERT_TRUE(stored["dataProvider 3D"].isDictionary());

  auto reopened = std::make_shared<VL3Layer>();
  ASSERT_TRUE(reopened->deserialize(throughPropertyList(stored)));
  ASSERT_TRUE(reopened->dataProvider3D());
  EXPECT_EQ(reopened->dataProvider3D()->serialize(), layer->dataProvider3D()->serialize());
  // The link to the source is rebuilt on reading: the provider must point at the reopened layer's
  // source, not at the one of the layer that was stored.
  EXPECT_EQ(reopened->dataProvider3D()->dataSource(), reopened->dataSource().get());
  EXPECT_EQ(reopened->transformUnit3D()->transformType(), 100);
  // The reopened layer builds a mesh from its own source.
  ASSERT_TRUE(reopened->dataProvider3D()->triangleBuffer());
  EXPECT_FALSE(reopened->dataProvider3D()->triangleBuffer()->getVertices().empty());
  // A change of the source's text reaches the 3D provider.
  reopened->dataProvider3D()->triangleBuffer();
  // The provider has to be valid first; without this, the check after the invalidation would also
  // pass for a provider that never built anything.
  EXPECT_TRUE(reopened->dataProvider3D()->isCacheValid());
  // Invalidates only the source. The provider follows the source it was attached to on reading, so
  // its mesh is dropped without a call to the provider.
  reopened->dataSource()->setCacheInvalidate();
  EXPECT_FALSE(reopened->dataProvider3D()->isCacheValid());
}

TEST(VL3DataProvider3DTest, ADocumentWithA3DLayerSavesAndReopensEqual) {
  VL3Document document;
  auto layer = VL3Layer::defaultLayer3D(true, {400, 300});
  layer->dataProvider3D()->setChamferShape(2);
  layer->dataProvider3D()->setThickness(0.75);
  layer->transformUnit3D()->setTransformType(103);
  layer->transformUnit3D()->setFactor1(0.25);
  layer->transformUnit3D()->setFactor2(0.5);
  document.addLayer(layer);
  const std::optional<vl::Data> data = document.documentData();
  ASSERT_TRUE(data);

  VL3Document reopened;
  // Loading takes the parsed property list, not the raw bytes, so the data is read first.
  ASSERT_TRUE(reopened.loadDocumentData(vl::PropertyList::read(*data)));
  ASSERT_EQ(reopened.layers().size(), 1u);
  const std::shared_ptr<VL3Layer>& read = reopened.layers().front();
  ASSERT_TRUE(read->is3D());
  ASSERT_TRUE(read->dataProvider3D());
  // Comparing the stored forms covers the warp's type and both factors along with the provider's
  // own values.
  EXPECT_EQ(read->dataProvider3D()->serialize(), layer->dataProvider3D()->serialize());
  EXPECT_EQ(read->transformUnit3D()->transformType(), 103) << "written by this build, read sheared";
  // Saved again, the document is the same.
  EXPECT_EQ(vl::PropertyList::read(*reopened.documentData()), vl::PropertyList::read(*data));
}

TEST(VL3DataProvider3DTest, A3DLayerGivenAnImageKeepsItsProviderSource) {
  auto layer = VL3Layer::defaultLayer3D(true, {400, 300});
  // The address is noted before the layer's source is replaced, to recognise the text source
  // afterwards.
  VL3DataSource* text = layer->dataSource().get();
  ASSERT_EQ(layer->dataProvider3D()->dataSource(), text);
  // From here the layer and its 3D provider have different sources: the layer shows the image,
  // while the provider stays with the text.
  layer->setDataSource(VL3ImageDataSource::initWithSourceImagePath("missing.png"));
  EXPECT_EQ(layer->dataProvider3D()->dataSource(), text) << "a 3D provider never takes an image source";
  EXPECT_TRUE(layer->dataSource()->isImageSource());
  // The text the provider keeps is still alive and builds a mesh.
  layer->dataProvider3D()->setDepth(4);
  ASSERT_TRUE(layer->dataProvider3D()->triangleBuffer());
  EXPECT_FALSE(layer->dataProvider3D()->triangleBuffer()->getVertices().empty());
}
