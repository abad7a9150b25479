// The 3D style with the engine: its private scene, the projected bounds of
// the object and the camera distance, the pick through the layer's
// placement, and a 3D text layer that renders the same after its document
// is saved and reopened. Views of every size (the canvas's live render, an
// export at another scale, the document's picture, the layer's preview)
// leave the model as it was, so a reopened copy agrees whichever ran last,
// and a pick agrees with the picture of its own view.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <OGRE/OgreRoot.h>
#include <OGRE/OgreSceneManager.h>

#include "Core3/VL3CameraUnit3D.h"
#include "Core3/VL3Document.h"
#include "Core3/VL3GlowUnit3D.h"
#include "Core3/VL3Layer.h"
#include "Core3/VL3ShadowUnit3D.h"
#include "Core3/VL3StyleUnit3D.h"
#include "Core3/VL3TextDataSource.h"
#include "Ogre/Core/QJOgreLock.h"
#include "Ogre/VL3Renderer3D.h"
#include "Platform/Foundation/Geometry.h"
#include "Platform/Foundation/PropertyList.h"
#include "Support/Test3DLook.h"
#include "Support/TestText.h"

namespace {

// The shared renderer is requested first and its result dropped: the call is there for its effect,
// before init3D gives the layer its 3D style. The style unit is dereferenced without a check, so
// init3D has to come before the lit look is applied.
std::shared_ptr<VL3Layer> textLayer3D(vl::Rect bounds) {
  VL3Renderer3D::sharedRenderer3D();
  auto layer = std::make_shared<VL3Layer>();
  layer->init3D();
  layer->setDataSource(VL3TextDataSource::initWithText(vltest::dejaVuText("Vella", 40)));
  layer->setBounds(bounds);
  vltest::warmLitLook(*layer->styleUnit3D());
  return layer;
}

// Renders at scale 1 into a rectangle at the origin, so one pixel is one page unit and page points
// can be compared with the picture directly. Both pointer arguments stay null and the result comes
// back through the last one; callers check isEmpty before they read it.
VLLayerPixels renderPage(VL3Layer& layer, int width, int height) {
  VLLayerPixels pixels;
  layer.styleUnit3D()->renderToTextureInRect(vl::Rect(0, 0, width, height), 1, nullptr, nullptr, &pixels);
  return pixels;
}

// Opaque pixels (alpha above 16) inside the rectangle of a width x height
// picture (page coordinates, y up).
int opaqueIn(const VLLayerPixels& p, const vl::Rect& r) {
  int n = 0;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      // Tests the pixel's centre and turns the row upside down, since rows are stored from the top
      // while page y grows upward. In a picture 300 high, row 0 has its centre at y 299.5 and row
      // 299 at 0.5.
      const double px = x + 0.5, py = p.height - y - 0.5;
      if (px < r.minX() || px > r.maxX() || py < r.minY() || py > r.maxY()) continue;
      // The index is computed in size_t before the factor 4, and + 3 selects the alpha byte of the
      // RGBA pixel.
      if (p.rgba[(size_t(y) * size_t(p.width) + size_t(x)) * 4 + 3] > 16) ++n;
    }
  return n;
}

// Goes through the bytes a save would store and parses them again, so a comparison covers what
// reaches the file and not the live objects. Without document data the result is a null value,
// which would equal another null, so a caller has to rule that out first.
vl::Value modelOf(const VL3Document& document) {
  const std::optional<vl::Data> data = document.documentData();
  return data ? vl::PropertyList::read(*data) : vl::Value();
}

// The key path of the first difference between two stored values, with both values.
std::string firstDifference(const vl::Value& a, const vl::Value& b, const std::string& path = "") {
  if (a == b) return {};
  if (a.isDictionary() && b.isDictionary()) {
    for (const auto& [key, value] : a.dictionaryValue()) {
      // The path grows on the way down: a key k at the top gives ".k", and the first element of an
      // array under it gives ".k[0]".
      if (!b.contains(key)) return path + "." + key + " only before";
      if (std::string inner = firstDifference(value, b[key], path + "." + key); !inner.empty()) return inner;
    }
    // Reached when each key of the first dictionary has an equal partner in the second. As the two
    // still differ, the second must hold extra keys.
    return path + ": keys only after";
  }
  // Arrays of unequal length are not compared by element. They fall through to the last line,
  // which prints both whole, cut to 120 characters each.
  if (a.isArray() && b.isArray() && a.count() == b.count()) {
    for (size_t i = 0; i < a.count(); ++i)
      if (std::string inner = firstDifference(a.at(i), b.at(i), path + "[" + std::to_string(i) + "]"); !inner.empty())
        return inner;
  }
  return path + ": " + a.description().substr(0, 120) + " before, " + b.description().substr(0, 120) + " after";
}

// A point outside the picture counts as not opaque. The threshold of 128 asks for about half
// coverage, stricter than the 16 of opaqueIn, because here the picture has to answer yes or no for
// one pick point.
bool opaqueAt(const VLLayerPixels& p, vl::Point point) {
  // In a picture 200 high, y 80.5 falls into row 200 - 1 - 80 = 119.
  const int x = int(point.x), y = p.height - 1 - int(point.y);
  if (x < 0 || y < 0 || x >= p.width || y >= p.height) return false;
  return p.rgba[(size_t(y) * size_t(p.width) + size_t(x)) * 4 + 3] > 128;
}

// A named way to draw the model. The function takes both the document and the layer because one
// view draws the whole document while the others draw the single layer.
struct View {
  const char* what;
  std::function<void(VL3Document&, VL3Layer&)> show;
};

// Built on the first call and then shared. The live render has to stay at the front: the test over
// these views uses front() to draw its reopened copies.
const std::vector<View>& views() {
  static const std::vector<View> all = {
      {"the canvas's live render", [](VL3Document&, VL3Layer& l) { renderPage(l, 320, 240); }},
      {"a wide live render at scale 2",
       [](VL3Document&, VL3Layer& l) {
         VLLayerPixels p;
         l.styleUnit3D()->renderToTextureInRect(vl::Rect(0, 0, 1000, 180), 2, nullptr, nullptr, &p);
       }},
      {"a tall export at scale 0.5",
       [](VL3Document&, VL3Layer& l) {
         // A render into memory the caller owns: 140 x 520 pixels of 4 bytes, 291,200 bytes, sized
         // from the rectangle without applying the scale of 0.5. The last argument is null here,
         // unlike in the live renders.
         std::vector<uint8_t> pixels(size_t(140) * 520 * 4, 0);
         l.styleUnit3D()->renderToTextureInRect(vl::Rect(0, 0, 140, 520), 0.5f, pixels.data(), nullptr);
       }},
      {"the document's picture at 150 dpi",
       [](VL3Document& d, VL3Layer&) { EXPECT_TRUE(d.bitmapDocumentDataWithResolution(150)); }},
      {"the layer's preview", [](VL3Document&, VL3Layer& l) { l.createTouchBarPreviewImage(); }},
  };
  return all;
}

}  // namespace

TEST(VL3StyleUnit3DEngineTest, PrivateSceneAndTheObjectPlacedInItsLayer) {
  auto layer = textLayer3D({60, 40, 200, 80});
  VL3StyleUnit3D& style = *layer->styleUnit3D();
  ASSERT_TRUE(style.sceneManager());
  // rfind with position 0 can match at the start alone, so a result of 0 means the name begins
  // with the prefix.
  EXPECT_EQ(style.sceneManager()->getName().rfind(VL3StyleUnit3D::kScenePrefix, 0), 0u);
  EXPECT_EQ(style.sceneManager()->getTypeName(), VL3StyleUnit3D::kSceneManagerType);
  EXPECT_TRUE(style.pickHelper());
  auto other = textLayer3D({0, 0, 10, 10});
  // Two layers alive at once must get scene managers of different names, otherwise their scenes
  // would not be private.
  EXPECT_NE(other->styleUnit3D()->sceneManager()->getName(), style.sceneManager()->getName());

  const VLLayerPixels pixels = renderPage(*layer, 400, 300);
  ASSERT_FALSE(pixels.isEmpty());
  EXPECT_EQ(style.renderCount(), 1);
  // The layer spans x 60 to 260 and y 40 to 120. Counting opaque pixels there and then over the
  // whole page, and getting the same number, shows that nothing spilled over the edges.
  const int inside = opaqueIn(pixels, layer->bounds());
  EXPECT_GT(inside, 2000) << "the text covers its layer";
  EXPECT_EQ(opaqueIn(pixels, {0, 0, 400, 300}), inside) << "and nothing outside it";
  // Its projected bounds fill the layer's width or height.
  const Ogre::AxisAlignedBox bounds = layer->center3DBounds();
  ASSERT_TRUE(bounds.isFinite());
  const Ogre::Vector3 size = bounds.getSize();
  // The text keeps its proportions, so it is enough that one side reaches the layer's size. The
  // two checks below keep the other side from exceeding it, with half a unit of tolerance.
  EXPECT_TRUE(std::abs(size.x - 200) < 0.5 || std::abs(size.y - 80) < 0.5) << size.x << " x " << size.y;
  EXPECT_LE(size.x, 200.5);
  EXPECT_LE(size.y, 80.5);

  // The pick hits the middle stroke of the "l" and misses the empty corner.
  const vl::Rect visible(0, 0, 400, 300);
  // Takes 50 samples, x 60 to 256 in steps of 4, along y 80, the middle of the layer's height.
  // More than 5 hits are asked for because the gaps between and inside the letters are misses.
  int hits = 0;
  for (double x = 60; x < 260; x += 4)
    if (layer->pickLayer({x, 80}, visible)) ++hits;
  EXPECT_GT(hits, 5) << "across the text's middle";
  // Two units inside the top left corner of the layer, where the text has no shape: lying within
  // the bounds is not enough for a hit. The next point lies outside the layer altogether.
  EXPECT_FALSE(layer->pickLayer({62, 118}, visible));
  EXPECT_FALSE(layer->pickLayer({350, 250}, visible));
  auto flat = std::make_shared<VL3Layer>();
  flat->init2D();
  EXPECT_FALSE(flat->pickLayer({1, 1}, visible)) << "a 2D layer is never picked in 3D";
}

TEST(VL3StyleUnit3DEngineTest, CameraDistanceAndTheObjectBehindTheCamera) {
  auto layer = textLayer3D({0, 0, 200, 80});
  VL3StyleUnit3D& style = *layer->styleUnit3D();
  renderPage(*layer, 300, 200);
  style.setCameraDistance(2);
  EXPECT_FALSE(style.cameraUnit()->parallelProjection());
  EXPECT_NEAR(style.cameraDistance(), 2, 1e-3);
  // Kept to compare exactly after the switch to parallel projection, which must not move the
  // camera at all.
  const Ogre::Vector3 placed = style.cameraUnit()->position();
  style.setCameraDistance(10.5f);
  EXPECT_TRUE(style.cameraUnit()->parallelProjection());
  EXPECT_EQ(style.cameraUnit()->position(), placed) << "parallel projection leaves the camera where it is";
  // The distance set was 10.5 but reads back as 11, the value that stands for parallel projection;
  // the number given is not remembered.
  EXPECT_FLOAT_EQ(style.cameraDistance(), 11);
  // Coming back from parallel projection has to restore perspective and place the camera at the
  // new distance.
  style.setCameraDistance(3);
  EXPECT_FALSE(style.cameraUnit()->parallelProjection());
  EXPECT_NEAR(style.cameraDistance(), 3, 1e-3);

  // Checked before the turn, so that the null bounds below can be put down to the camera's
  // direction and not to an object without bounds.
  EXPECT_TRUE(style.objectBounds2D().isFinite());
  // Turned away from the object: nothing projects.
  style.cameraUnit()->setOrientation(Ogre::Quaternion(Ogre::Degree(180), Ogre::Vector3::UNIT_Y));
  EXPECT_TRUE(style.objectBounds2D().isNull());
}

TEST(VL3StyleUnit3DEngineTest, SavedAndReopenedLayerHasAnEqualDictionaryAndPicture) {
  VL3Document document;
  auto layer = textLayer3D({50, 60, 220, 90});
  // Shadow and glow are switched on, and the layer turned, so that their settings take part in
  // both the stored dictionary and the compared pictures.
  layer->styleUnit3D()->shadowUnit()->setShowShadow(true);
  layer->styleUnit3D()->glowUnit()->setShowGlowEffect(true);
  layer->setAngle(12);
  document.addLayer(layer);
  const VLLayerPixels before = renderPage(*layer, 320, 240);
  ASSERT_FALSE(before.isEmpty());
  const std::optional<vl::Data> data = document.documentData();
  ASSERT_TRUE(data);

  VL3Document reopened;
  ASSERT_TRUE(reopened.loadDocumentData(vl::PropertyList::read(*data)));
  ASSERT_EQ(reopened.layers().size(), 1u);
  // A reference into the reopened document's own list, valid as long as that document lives and
  // its layers are not changed.
  const std::shared_ptr<VL3Layer>& read = reopened.layers().front();
  ASSERT_TRUE(read->is3D() && read->styleUnit3D());
  EXPECT_EQ(read->serialize(), layer->serialize());
  EXPECT_TRUE(read->styleUnit3D()->isShadow());
  EXPECT_TRUE(read->styleUnit3D()->isGlowAvailable());
  const VLLayerPixels after = renderPage(*read, 320, 240);
  // The sizes must match before the loop, which indexes both buffers with one counter.
  ASSERT_EQ(after.rgba.size(), before.rgba.size());
  size_t differing = 0;
  for (size_t i = 0; i < before.rgba.size(); ++i)
    if (std::abs(int(before.rgba[i]) - int(after.rgba[i])) > 2) ++differing;
  // The count is of bytes, not pixels: 320 x 240 x 4 is 307,200 bytes, so at most 307 may differ
  // by more than 2 steps.
  EXPECT_LE(differing, before.rgba.size() / 1000) << "the reopened layer renders the same picture";
  // Saving the reopened document must give equal contents again, so repeated opening and saving
  // does not drift.
  EXPECT_EQ(vl::PropertyList::read(*reopened.documentData()), vl::PropertyList::read(*data));
}

TEST(VL3StyleUnit3DEngineTest, NoViewChangesTheModelAndAReopenedCopyAgreesWhicheverRanLast) {
  VL3Document document;
  document.setSize({400, 300});
  auto layer = textLayer3D({50, 60, 220, 90});
  layer->setAngle(12);
  document.addLayer(layer);
  // Building the document may leave undo actions and a change count behind. Both are reset so that
  // the zero undo count and the unedited state below speak for the views alone.
  document.undoManager().removeAllActions();
  document.updateChangeCount(vl::Document::ChangeCleared);
  ASSERT_TRUE(layer->styleUnit3D()->sceneManager()) << "the engine runs";
  const vl::Value model = modelOf(document);
  // A null model would compare equal to another null and let the checks in the loop pass without
  // content.
  ASSERT_FALSE(model.isNull());

  // The same document and layer go through the views in turn without being rebuilt, so a change
  // made by one view would also show in the checks after the next.
  for (const View& view : views()) {
    SCOPED_TRACE(view.what);
    view.show(document, *layer);
    EXPECT_EQ(firstDifference(model, modelOf(document)), "") << "the view changed the model";
    EXPECT_EQ(document.undoManager().undoCount(), 0u);
    EXPECT_FALSE(document.isDocumentEdited());

    const std::optional<vl::Data> data = document.documentData();
    ASSERT_TRUE(data);
    VL3Document reopened;
    ASSERT_TRUE(reopened.loadDocumentData(vl::PropertyList::read(*data)));
    ASSERT_EQ(reopened.layers().size(), 1u);
    VL3Layer& read = *reopened.layers().front();
    // Rectangles are compared as strings, which makes a failure print both in readable form.
    EXPECT_EQ(vl::stringFromRect(read.bounds()), vl::stringFromRect(layer->bounds()));
    EXPECT_EQ(firstDifference(layer->styleUnit3D()->cameraUnit()->serialize(),
                              read.styleUnit3D()->cameraUnit()->serialize()),
              "");
    // The copy seen through another view still has the model it was read with.
    views().front().show(reopened, read);
    EXPECT_EQ(firstDifference(model, modelOf(reopened)), "") << "the reopened copy after a live render";
  }
}

TEST(VL3StyleUnit3DEngineTest, APickAgreesWithThePictureOfItsOwnViewWhateverRenderedLast) {
  struct Case {
    const char* what;
    int width, height;
    bool parallel;
  } cases[] = {{"a wide view", 800, 200, false}, {"a tall view", 420, 900, false}, {"a wide parallel view", 800, 200, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto layer = textLayer3D({60, 40, 300, 110});
    // A distance of 11 selects parallel projection; the other cases keep the perspective camera
    // the layer starts with.
    if (c.parallel) layer->setCameraDistance(11);
    ASSERT_EQ(layer->styleUnit3D()->cameraUnit()->parallelProjection(), c.parallel);
    const VLLayerPixels picture = renderPage(*layer, c.width, c.height);
    ASSERT_FALSE(picture.isEmpty());
    // A view of other proportions renders in between, as an export does.
    std::vector<uint8_t> other(size_t(130) * 610 * 4, 0);
    // Leaves a render of very different proportions, 130 x 610, as the last one. A pick that
    // relied on the state of the latest render, not on the visible rectangle passed to it, would
    // now disagree with the picture.
    layer->styleUnit3D()->renderToTextureInRect(vl::Rect(0, 0, 130, 610), 1, other.data(), nullptr);
    const vl::Rect visible(0, 0, c.width, c.height);
    int agree = 0, hits = 0, total = 0;
    const vl::Rect b = layer->bounds();
    // Starts 2 units inside the edges and steps by 6. With bounds of 300 x 110 that is 50 columns
    // by 18 rows, 900 points, of which more than 90 must hit and at least 855 must agree.
    for (double y = b.minY() + 2; y < b.maxY() - 2; y += 6)
      for (double x = b.minX() + 2; x < b.maxX() - 2; x += 6) {
        const bool hit = layer->pickLayer({x, y}, visible);
        hits += hit;
        // The comparison binds tighter than +=, so this adds 1 both for a hit on an opaque pixel
        // and for a miss on a clear one.
        agree += hit == opaqueAt(picture, {x, y});
        ++total;
      }
    EXPECT_GT(hits, total / 10) << "the text is hit";
    EXPECT_GE(agree, total * 95 / 100) << "of " << total << " points, " << agree << " agree with the picture";
  }
}

