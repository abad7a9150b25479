/*
 * Runs the 2D data provider against outline, image and shape sources and checks what it answers,
 * what it caches and what it stores. A source supplies an outline or image in its own coordinates;
 * the provider moves an outline to the origin, stretches it to the requested size and keeps the
 * result for that one size. Invalidating the provider, giving it another source or changing its
 * warp unit drops that result, and observers of "cacheValid" hear of it. A source has to be
 * assigned before a provider can answer an outline, and it is passed as a plain pointer, so the
 * tests hold the sources themselves.
 */
#include <gtest/gtest.h>

#include "ArchiveKeys.h"
#include "Core3/VL3DataProvider2D.h"
#include "Core3/VL3DataSource.h"
#include "Core3/VL3ImageDataSource.h"
#include "Core3/VL3ShapeDataSource.h"
#include "Core3/VL3TransformUnit2D.h"
#include "Geometry/VLBezierPathArray.h"
#include "Platform/Graphics/GraphicsContext.h"
#include "Platform/Graphics/PDFImageRep.h"

namespace {

// A source that counts its rebuilds and answers a triangle away from the origin.
class CountingSource : public VL3DataSource {
 public:
  // Counts runs of updateCache, which tells a source rebuild apart from an answer out of the
  // cache.
  int builds = 0;

 protected:
  // Fills the cache member that the base class hands out. The triangle's bounds are (10, 20) with
  // size 40 x 40; being off the origin and square, they reveal whether the provider moves and
  // stretches the outline.
  void updateCache() override {
    ++builds;
    vl::BezierPath p;
    p.moveTo({10, 20});
    p.lineTo({50, 20});
    p.lineTo({30, 60});
    p.closePath();
    bezierPathArrayCache_ = VLBezierPathArray::bezierPathArrayWithPath(p);
  }
};

// Allows for rounding in the stretch; the corner and the size are checked separately, so a shift
// and a wrong scale show up as different failures.
void expectRect(const vl::Rect& actual, const vl::Rect& expected) {
  EXPECT_NEAR(actual.minX(), expected.minX(), 1e-9);
  EXPECT_NEAR(actual.minY(), expected.minY(), 1e-9);
  EXPECT_NEAR(actual.width(), expected.width(), 1e-9);
  EXPECT_NEAR(actual.height(), expected.height(), 1e-9);
}

TEST(VL3DataProvider2DTest, OutlineIsCachedByExactSizeAndFillsIt) {
  CountingSource source;
  VL3DataProvider2D provider;
  provider.assignDataSource(&source);
  EXPECT_FALSE(provider.isImageProvider());
  EXPECT_EQ(provider.sourceType(), 3);

  auto first = provider.bezierPathForSize({100, 50});
  ASSERT_TRUE(first);
  // The 40 x 40 bounds are scaled by 2.5 across and 1.25 up, after the move to the origin.
  expectRect(first->bounds(), vl::Rect(0, 0, 100, 50));
  EXPECT_EQ(provider.extendSize(), (vl::Size{100, 50}));
  // Compares pointers: an equal outline built anew would not pass.
  EXPECT_EQ(provider.bezierPathForSize({100, 50}), first);
  EXPECT_EQ(source.builds, 1);

  provider.setCacheInvalidate();
  auto rebuilt = provider.bezierPathForSize({100, 50});
  // The old outline is still held by `first`, so its address cannot be reused and differing
  // pointers prove a rebuild.
  EXPECT_NE(rebuilt, first);
  expectRect(rebuilt->bounds(), vl::Rect(0, 0, 100, 50));

  // Alternating sizes rebuild each time.
  auto other = provider.bezierPathForSize({30, 90});
  expectRect(other->bounds(), vl::Rect(0, 0, 30, 90));
  // Just the latest size is kept. Asking for 30 x 90 displaced the 100 x 50 outline, so coming
  // back to it builds another object.
  EXPECT_NE(provider.bezierPathForSize({100, 50}), rebuilt);
  EXPECT_EQ(provider.extendSize(), (vl::Size{100, 50}));

  // The unwarped outline array keeps its proportions, moved to the origin; the source's array is untouched.
  auto instant = provider.instantBezierPathArrayForSize({100, 50});
  expectRect(instant->bounds(), vl::Rect(0, 0, 40, 40));
  expectRect(source.bezierPathArrayForSize({100, 50})->bounds(), vl::Rect(10, 20, 40, 40));
}

TEST(VL3DataProvider2DTest, AssigningTheSameSourceAgainDoesNothing) {
  CountingSource a, b;
  VL3DataProvider2D provider;
  int invalidations = 0;
  // Adds one for each false report and nothing for a true one, so a report of the cache becoming
  // valid would not disturb the count.
  vl::Observation o = provider.observe("cacheValid", [&](const vl::Value& v) { invalidations += !v.boolValue(); });
  provider.assignDataSource(&a);
  provider.assignDataSource(&a);
  EXPECT_EQ(invalidations, 1);
  // Gives the provider a size of 10 x 10, without which the check for 0 x 0 after the change of
  // source would prove nothing.
  provider.bezierPathForSize({10, 10});
  provider.assignDataSource(&b);
  EXPECT_EQ(invalidations, 2);
  EXPECT_EQ(provider.extendSize(), (vl::Size{0, 0})) << "a new source resets the size";
  // Null is an accepted source: the provider then answers no outline and a source type of -1.
  provider.assignDataSource(nullptr);
  EXPECT_EQ(provider.bezierPathForSize({10, 10}), nullptr);
  EXPECT_EQ(provider.sourceType(), -1);
}

TEST(VL3DataProvider2DTest, ImagesOfImageSources) {
  VL3ImageDataSource source;
  auto bitmap = std::make_shared<vl::Image>(vl::Size{3, 2});
  bitmap->addRepresentation(std::make_shared<vl::BitmapImageRep>(3, 2));
  source.setSourceImage(bitmap);
  VL3DataProvider2D provider;
  provider.assignDataSource(&source);
  EXPECT_TRUE(provider.isImageProvider());
  EXPECT_EQ(provider.bezierPathForSize({10, 10}), nullptr);
  // The very same image object comes back, neither copied nor scaled, although 40.2 x 30 was asked
  // of a 3 x 2 bitmap.
  EXPECT_EQ(provider.imageForSize({40.2, 30}), bitmap) << "a bitmap image is answered at its own size";
  EXPECT_EQ(provider.gapSizeForSize({40, 30}), (vl::Size{0, 0}));

  // A vector image is drawn at the requested size rounded up.
  auto pdf = vl::GraphicsContext::pdfData(vl::Rect(0, 0, 20, 10));
  pdf->setFillColor({1, 0, 0, 1});
  pdf->fillRect(vl::Rect(0, 0, 20, 10));
  // The page has to be finished before its data is taken, so that the PDF is complete when the
  // image representation parses it.
  pdf->finish();
  auto rep = vl::PDFImageRep::imageRepWithData(pdf->data());
  ASSERT_TRUE(rep);
  source.setSourceImage(vl::Image::imageWithRepresentation(rep));
  // Drops what the provider kept for the bitmap, so the next answer has to come from the vector
  // image.
  provider.setCacheInvalidate();
  auto drawn = provider.imageForSize({40.2, 30});
  ASSERT_TRUE(drawn);
  // Each side is rounded up on its own: 40.2 becomes 41 and 30 stays 30.
  EXPECT_EQ(drawn->size(), (vl::Size{41, 30}));
  auto pixels = std::dynamic_pointer_cast<vl::BitmapImageRep>(drawn->representations().front());
  ASSERT_TRUE(pixels);
  EXPECT_EQ(pixels->pixelsWide(), 41);
  // 40.5 x 29.5 also rounds up to 41 x 30. Image caching therefore goes by the rounded size,
  // unlike outlines, which go by the exact one.
  EXPECT_EQ(provider.imageForSize({40.5, 29.5}), drawn) << "the same rounded size answers the cache";

  CountingSource outline;
  provider.assignDataSource(&outline);
  // After the change to an outline source, the image drawn earlier must not be answered any more.
  EXPECT_EQ(provider.imageForSize({10, 10}), nullptr);
}

TEST(VL3DataProvider2DTest, PostEffectBytesAreKeptButDoNothing) {
  CountingSource source;
  VL3DataProvider2D provider;
  provider.assignDataSource(&source);
  // The zero in the middle would cut the bytes short if they were anywhere handled as a C string.
  const vl::Data composition{'q', 't', 'z', 0, 1, 2};
  // The effects layer watches the composition by key.
  std::vector<vl::Value> heard;
  auto watching = provider.observe("postEffectPath", [&](const vl::Value& v) { heard.push_back(v); });
  provider.setPostEffectPath(vl::Value(composition));
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].dataValue(), composition);
  EXPECT_EQ(provider.valueForKey("postEffectPath").dataValue(), composition);
  EXPECT_FALSE(provider.isImageProvider());
  // Holding a composition does not turn an outline source into an image source, so there is still
  // nothing to draw from.
  EXPECT_EQ(provider.imageForSize({200, 100}), nullptr);
  EXPECT_EQ(provider.gapSizeForSize({200, 100}), (vl::Size{0, 0}));
  const vl::Value stored = provider.serialize();
  EXPECT_EQ(stored[key_styleTexturePostEffect].dataValue(), composition);

  VL3DataProvider2D read;
  ASSERT_TRUE(read.deserialize(stored, 691));
  EXPECT_EQ(read.postEffectPath().dataValue(), composition);
  ASSERT_TRUE(read.deserialize(vl::Value(vl::Dictionary{}), 691));
  EXPECT_EQ(read.postEffectPath().dataValue(), composition) << "a dictionary without it leaves it as it was";

  // The property takes a path as well as bytes, but a path with no file behind it leaves nothing
  // to store, so the key is left out of the dictionary.
  read.setPostEffectPath(vl::Value("/no/such/composition.qtz"));
  EXPECT_FALSE(read.serialize().contains(key_styleTexturePostEffect));
  EXPECT_FALSE(read.deserialize(vl::Value(3), 691));
}

TEST(VL3DataProvider2DTest, FollowsItsWarpUnit) {
  auto source = VL3ShapeDataSource::initWithShape(VLShape::shapeWithType(41));
  auto provider = std::make_shared<VL3DataProvider2D>();
  provider->assignDataSource(source.get());
  auto unit = std::make_shared<VL3TransformUnit2D>();
  // Set before the observer is added, so that any report caused by attaching the unit stays out of
  // `seen`.
  provider->setTransformUnit(unit);
  std::vector<bool> seen;
  vl::Observation o = provider->observe("cacheValid", [&](const vl::Value& v) { seen.push_back(v.boolValue()); });

  auto plain = provider->bezierPathForSize({100, 50});
  ASSERT_TRUE(plain);
  expectRect(plain->bounds(), vl::Rect(0, 0, 100, 50));
  EXPECT_EQ(provider->bezierPathForSize({100, 50}), plain);

  unit->setTransformType(4);  // Convex
  unit->setFactor1(0.5);
  EXPECT_FALSE(seen.empty());
  EXPECT_EQ(seen.front(), false);
  // The change was made on the unit alone; the provider lost its validity by following it.
  EXPECT_FALSE(provider->isCacheValid());
  auto warped = provider->bezierPathForSize({100, 50});
  ASSERT_TRUE(warped);
  EXPECT_NE(warped, plain);
  expectRect(warped->bounds(), vl::Rect(0, 0, 100, 50));  // stretched to the size again
  // Any rebuild gives a new pointer, and the bounds are equal by design, so comparing the outlines
  // themselves is what shows that the warp took effect.
  EXPECT_FALSE(*warped == *plain);

  const vl::Value stored = provider->serialize();
  // The unit is stored as a dictionary nested inside the provider's own, so a warp travels with
  // its provider.
  EXPECT_EQ(stored[key_transformUnit][key_transformType].integerValue(), 4);
}

}  // namespace
