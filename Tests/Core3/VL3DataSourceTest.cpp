/*
 * Pins down how data sources make, cache, invalidate and store their outlines, using a counting
 * subclass beside the text, image, shape and plain outline sources. Most tests ask a source for
 * outlines with or without a size, change it, and compare the counts, bounds or notifications that
 * follow. The storage tests pass a source through serialize and read the value back with
 * deserialize or initWithDictionary, also with damaged entries. The font resolver and the image
 * registry are shared by all sources, so the tests that fill them also clear them.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "ArchiveKeys.h"
#include "Core3/VL3DataSource.h"
#include "Core3/VL3ImageDataSource.h"
#include "Core3/VL3ShapeDataSource.h"
#include "Core3/VL3TextDataSource.h"
#include "Platform/Foundation/KeyedArchivePaths.h"
#include "Platform/Foundation/KeyedArchiveText.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Text/TextLayout.h"
#include "Support/TestEnvironment.h"
#include "Support/TestText.h"
#include "VLWorkspace.h"

namespace {

// A source that counts how often its outlines are made.
class CountingSource : public VL3DataSource {
 public:
  // Total calls of updateCache, which tells a cache hit from a rebuild even when both give equal
  // outlines.
  int builds = 0;
  // The cacheSize() seen by each rebuild, in order. The last entry shows which size a request
  // without a size was built for.
  std::vector<vl::Size> sizes;

 protected:
  // Fills the cache with one rectangle of exactly cacheSize(), so the bounds of a returned array
  // reveal the size it was built for.
  void updateCache() override {
    ++builds;
    sizes.push_back(cacheSize());
    bezierPathArrayCache_ = VLBezierPathArray::bezierPathArrayWithPath(
        vl::BezierPath::withRect(vl::Rect(0, 0, cacheSize().width, cacheSize().height)));
  }
};

// The cache holds a single size: asking for 100 x 50, 100 x 51 and 100 x 50 again gives build
// counts 1, 2 and 3. Sizes are compared without tolerance, so a width of 100.0000001 causes a
// fourth build, and repeating it adds none.
TEST(VL3DataSourceTest, OutlinesAreCachedByTheExactSize) {
  CountingSource source;
  const struct {
    vl::Size size;
    // A running total since the source was made, not the builds of this step alone.
    int buildsAfter;
  } steps[] = {{{100, 50}, 1}, {{100, 50}, 1}, {{100, 51}, 2}, {{100, 50}, 3}, {{100.0000001, 50}, 4}, {{100.0000001, 50}, 4}};
  for (const auto& s : steps) {
    auto array = source.bezierPathArrayForSize(s.size);
    ASSERT_TRUE(array);
    EXPECT_EQ(source.builds, s.buildsAfter) << s.size.width << " x " << s.size.height;
    EXPECT_EQ(array->bounds().size, s.size);
  }
  source.bezierPathArray();  // a valid cache is answered whatever its size
  EXPECT_EQ(source.builds, 4);
  EXPECT_EQ(source.sizes.back(), (vl::Size{100.0000001, 50}));
  // Invalidation also drops the remembered size: the next request without one is built at 128 x
  // 128, not at 100.0000001 x 50. The explicit request for 128 x 128 then hits that cache, and the
  // count stays at 5.
  source.setCacheInvalidate();
  source.bezierPathArray();
  EXPECT_EQ(source.builds, 5);
  EXPECT_EQ(source.sizes.back(), (vl::Size{128, 128}));
  source.bezierPathArrayForSize({128, 128});
  EXPECT_EQ(source.builds, 5);
}

TEST(VL3DataSourceTest, InvalidationTellsObserversAndPostsOnlyThen) {
  // The observers are attached before the first outlines exist, so a report about becoming valid
  // would leave an entry in seen. The count of 1 after setText covers the first build as well.
  auto source = std::make_shared<VL3TextDataSource>(vltest::dejaVuText("Hi"));
  std::vector<bool> seen;
  vl::Observation o = source->observe("cacheValid", [&](const vl::Value& v) { seen.push_back(v.boolValue()); });
  int posted = 0;
  auto n = vl::NotificationCenter::defaultCenter().addObserver(
      VL3DataSourceChangedNotificationName, source.get(), [&](const vl::Notification&) { ++posted; });
  ASSERT_TRUE(source->bezierPathArray());
  EXPECT_TRUE(source->isCacheValid());
  EXPECT_TRUE(seen.empty()) << "marking valid after a rebuild tells nobody";
  source->setText(vltest::dejaVuText("Hello"));
  EXPECT_EQ(seen, std::vector<bool>{false});
  EXPECT_EQ(posted, 1);
  EXPECT_FALSE(source->isCacheValid());
}

TEST(VL3DataSourceTest, TextOutlinesAreBuiltOncePerChange) {
  VL3TextDataSource source(vltest::dejaVuText("Text"));
  // The number written under key_sourceType. The tests here show 0 for text, 1 for shape, 2 for
  // image and 3 for a plain outline.
  EXPECT_EQ(source.sourceType(), 0);
  EXPECT_TRUE(source.isTextSource());
  EXPECT_FALSE(source.isEmpty());
  auto first = source.bezierPathArray();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->count(), 4u);  // one path per glyph
  // Compares the returned handles, not the contents: a second layout would give equal outlines in
  // a different array.
  EXPECT_EQ(source.bezierPathArray(), first);
  // Glyph outlines do not depend on the size: a resize lays nothing out again.
  EXPECT_EQ(source.bezierPathArrayForSize({10, 10}), first);
  EXPECT_EQ(source.bezierPathArrayForSize({300, 40}), first);
  source.setText(vltest::dejaVuText("Te"));
  auto second = source.bezierPathArrayForSize({300, 40});
  ASSERT_TRUE(second);
  EXPECT_EQ(second->count(), 2u);
  EXPECT_EQ(source.bezierPathArray(), second);
  // Text read from a stored source replaces the outlines it had.
  VL3TextDataSource reread(vltest::dejaVuText("Text"));
  // Fills the cache with four glyphs before deserialize, so outlines left over from the old text
  // would show as 4 instead of 2 below.
  ASSERT_EQ(reread.bezierPathArrayForSize({10, 10})->count(), 4u);
  ASSERT_TRUE(reread.deserialize(source.serialize(), documentVersion_3_0));
  ASSERT_TRUE(reread.bezierPathArrayForSize({10, 10}));
  EXPECT_EQ(reread.bezierPathArrayForSize({10, 10})->count(), 2u);
  EXPECT_TRUE(VL3TextDataSource(vl::AttributedString()).isEmpty());
}

TEST(VL3DataSourceTest, FirstLineAspect) {
  VL3TextDataSource two(vltest::dejaVuText("H\nH"));
  const double h1 = VL3TextDataSource(vltest::dejaVuText("H")).bezierPathArray()->bounds().height();
  const double all = two.bezierPathArray()->bounds().height();
  // Makes sure the second line really adds height; otherwise the ratio below would say nothing
  // about lines.
  ASSERT_GT(all, 2 * h1 * 0.99);
  EXPECT_NEAR(two.oneStringHeightAspect(), static_cast<float>(h1 / all), 1e-6);
  EXPECT_LT(two.oneStringHeightAspect(), 0.5);
  EXPECT_NEAR(VL3TextDataSource(vltest::dejaVuText("H")).oneStringHeightAspect(), 1.0, 1e-6);
  // A second line in a smaller size: the first line is the larger part.
  vl::AttributedString mixed = vltest::dejaVuText("H\nH");
  // Index 0 is the first H, 1 the newline and 2 the second H, so the range covers only the second
  // line. Its smaller outline lowers the total but not the first line's height, and the ratio
  // rises.
  mixed.setAttributes(vltest::dejaVuText("H", 10).runs().front().attributes, vl::Range{2, 1});
  EXPECT_GT(VL3TextDataSource(mixed).oneStringHeightAspect(), two.oneStringHeightAspect() + 0.1);
  // Blanks and empty text have no outline height to divide by, so the aspect is 1 for them.
  EXPECT_EQ(VL3TextDataSource(vltest::dejaVuText("  ")).oneStringHeightAspect(), 1.0);
  EXPECT_EQ(VL3TextDataSource(vl::AttributedString()).oneStringHeightAspect(), 1.0);
}

TEST(VL3DataSourceTest, TextStoredAsArchivedAttributedTextWithFontNames) {
  vl::AttributedString text = vltest::dejaVuText("Ab");
  // Splits the text into two runs of one font in different sizes. Font names are stored per run,
  // under "0" and "1", so the same name is expected twice.
  text.setAttributes(vltest::dejaVuText("b", 20).runs().front().attributes, vl::Range{1, 1});
  VL3TextDataSource source(text);
  const vl::Value stored = source.serialize();
  EXPECT_EQ(stored[key_sourceType].integerValue(), 0);
  ASSERT_TRUE(stored[key_text].isData());
  auto archived = vl::KeyedArchive::unarchivedAttributedString(stored[key_text].dataValue());
  ASSERT_TRUE(archived);
  EXPECT_EQ(archived->string(), "Ab");
  EXPECT_EQ(stored[key_customFontNames]["0"].stringValue(), "DejaVuSans");
  EXPECT_EQ(stored[key_customFontNames]["1"].stringValue(), "DejaVuSans");

  // The class of the result follows from the stored type, hence the cast to check that 0 gives a
  // text source.
  auto back = std::dynamic_pointer_cast<VL3TextDataSource>(VL3TextDataSource().initWithDictionary(stored));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->string(), "Ab");
  ASSERT_EQ(back->text().runs().size(), 2u);
  EXPECT_EQ(back->text().runs()[1].attributes.font->size, 20);
  EXPECT_EQ(back->text().runs()[0].attributes.font->postScriptName, "DejaVuSans");

  vl::Dictionary broken = stored.dictionaryValue();
  // Three bytes that form no archive. Reading still reports success, and the old text gives way to
  // empty text instead of being kept.
  broken[key_text] = vl::Value(vl::Data{1, 2, 3});
  VL3TextDataSource unreadable(vltest::dejaVuText("old"));
  EXPECT_TRUE(unreadable.deserialize(vl::Value(broken), 691));
  EXPECT_TRUE(unreadable.isEmpty());
}

// Only the first run names a missing font. The resolver supplies its file and name, while the
// point size comes from the stored run.
TEST(VL3DataSourceTest, RunsWithFontsThatAreNotInstalledAskTheResolver) {
  // A run stored with a document font that the system does not have.
  vl::TextAttributes missing;
  vl::FontDescriptor font;
  font.postScriptName = "VelloraNoSuchFont-Bold";
  font.size = 33;
  missing.font = font;
  vl::AttributedString text("Xy", missing);
  text.setAttributes(vltest::dejaVuText("y").runs().front().attributes, vl::Range{1, 1});
  const vl::Value stored = VL3TextDataSource(text).serialize();

  std::vector<std::string> asked;
  VL3TextDataSource::setFontResolver([&](const std::string& name) -> std::optional<vl::FontDescriptor> {
    asked.push_back(name);
    if (name != "VelloraNoSuchFont-Bold") return std::nullopt;
    vl::FontDescriptor found;
    found.file = vltest::dejaVuSansPath();
    found.postScriptName = "DejaVuSans";
    // Differs from the stored 33, so a size taken over from the resolver would be noticed below.
    found.size = 12;
    return found;
  });
  VL3TextDataSource back;
  ASSERT_TRUE(back.deserialize(stored, 691));
  // The resolver is static and holds a reference to the local asked, so it must not outlive this
  // test. Removing it here also sets up the reading without a resolver further down.
  VL3TextDataSource::setFontResolver(nullptr);
  EXPECT_EQ(asked, std::vector<std::string>{"VelloraNoSuchFont-Bold"}) << "the installed run is kept without asking";
  ASSERT_EQ(back.text().runs().size(), 2u);
  EXPECT_EQ(back.text().runs()[0].attributes.font->file, vltest::dejaVuSansPath());
  EXPECT_EQ(back.text().runs()[0].attributes.font->size, 33) << "the run keeps its point size";
  EXPECT_EQ(back.text().runs()[1].attributes.font->postScriptName, "DejaVuSans");
  // An installed font is kept by name alone; only the resolved run carries a file.
  EXPECT_TRUE(back.text().runs()[1].attributes.font->file.empty());

  // With nobody to ask, the missing name and its size come back unchanged, and no substitute is
  // put into the run.
  VL3TextDataSource withoutResolver;
  ASSERT_TRUE(withoutResolver.deserialize(stored, 691));
  ASSERT_EQ(withoutResolver.text().runs().size(), 2u);
  EXPECT_EQ(withoutResolver.text().runs()[0].attributes.font->postScriptName, "VelloraNoSuchFont-Bold");
  EXPECT_EQ(withoutResolver.text().runs()[0].attributes.font->size, 33);
}

TEST(VL3DataSourceTest, PlainOutlineSourceStoresItsPathAndComesBackAsAShapeSource) {
  auto empty = VL3DataSource::initWithBezierPathArray(VLBezierPathArray::emptyBezierArray());
  // An empty outline stores its type and nothing else: neither the placeholder flag nor the path
  // key is written.
  EXPECT_EQ(empty->serialize(), vl::Value(vl::Dictionary{{key_sourceType, vl::Value(3)}}));

  vl::BezierPath triangle;
  triangle.moveTo({0, 0});
  triangle.lineTo({30, 0});
  triangle.lineTo({15, 20.5});
  triangle.closePath();
  auto plain = VL3DataSource::initWithBezierPathArray(VLBezierPathArray::bezierPathArrayWithPath(triangle));
  EXPECT_TRUE(plain->isPlaceholderForBezierPath());
  EXPECT_EQ(plain->sourceType(), 3);
  EXPECT_EQ(plain->bezierPathArrayForSize({300, 300})->bounds(), vl::Rect(0, 0, 30, 20.5)) << "fixed outline";
  const vl::Value stored = plain->serialize();
  EXPECT_EQ(stored[key_sourceType].integerValue(), 3);
  EXPECT_TRUE(stored[key_isBezierPathPlaceholder].boolValue());
  ASSERT_TRUE(stored[key_path].isData());
  EXPECT_EQ(*vl::KeyedArchive::unarchivedPath(stored[key_path].dataValue()), triangle);

  // Any type other than 0 and 2 reads as a shape source; it keeps the stored outline for every size.
  auto shape = std::dynamic_pointer_cast<VL3ShapeDataSource>(VL3ShapeDataSource().initWithDictionary(stored));
  ASSERT_TRUE(shape);
  EXPECT_TRUE(shape->isPlaceholderForBezierPath());
  EXPECT_EQ(shape->shape(), nullptr);
  // Two different sizes in a row, so a rebuild after a change of size must also give the stored
  // triangle unscaled.
  EXPECT_EQ(*shape->bezierPathArrayForSize({100, 100})->objectAtIndex(0), triangle);
  EXPECT_EQ(*shape->bezierPathArrayForSize({5, 7})->objectAtIndex(0), triangle);
  EXPECT_EQ(shape->serialize()[key_sourceType].integerValue(), 1);
  EXPECT_TRUE(shape->serialize()[key_path].isData());

  vl::Dictionary broken = stored.dictionaryValue();
  // A string where archived data is expected. Reading succeeds and the placeholder flag survives,
  // with an array of zero paths rather than null.
  broken[key_path] = vl::Value("not a path");
  VL3DataSource unreadable;
  EXPECT_TRUE(unreadable.deserialize(vl::Value(broken), 691));
  EXPECT_TRUE(unreadable.isPlaceholderForBezierPath());
  EXPECT_EQ(unreadable.bezierPathArray()->count(), 0u);
  // A value that is no dictionary at all makes deserialize fail, unlike a bad entry inside one.
  EXPECT_FALSE(VL3DataSource().deserialize(vl::Value("x"), 691));
}

// An image source has no outlines: both requests answer null, so callers must check the result
// before using it.
TEST(VL3DataSourceTest, ImageSource) {
  auto image = std::make_shared<vl::Image>(vl::Size{3, 2});
  image->addRepresentation(std::make_shared<vl::BitmapImageRep>(3, 2));
  // The name stands in for a path, so the source finds the image without a file. Registering null
  // under it at the end takes it out again.
  vl::Image::registerImage("vellora-test-image", image);
  auto source = VL3ImageDataSource::initWithSourceImagePath("vellora-test-image");
  EXPECT_EQ(source->sourceType(), 2);
  EXPECT_TRUE(source->isImageSource());
  EXPECT_EQ(source->bezierPathArray(), nullptr);
  EXPECT_EQ(source->bezierPathArrayForSize({10, 10}), nullptr);
  EXPECT_EQ(source->image(), image);
  int invalidations = 0;
  // Adds 1 for a change to invalid and 0 for a change to valid.
  vl::Observation o = source->observe("cacheValid", [&](const vl::Value& v) { invalidations += !v.boolValue(); });
  source->setImagePath("vellora-test-image");
  EXPECT_EQ(invalidations, 0) << "the same path changes nothing";
  source->setImagePath("vellora-no-such-image");
  EXPECT_EQ(invalidations, 1);
  // A path that leads to no image gives null; the earlier image is not kept.
  EXPECT_EQ(source->image(), nullptr);
  vl::Image::registerImage("vellora-test-image", nullptr);
}

// A path below the content or resources folder loses that prefix, and any other is stored as it
// is. Reading does not put the prefix back: imagePath() then returns the short form.
TEST(VL3DataSourceTest, ImagePathIsStoredRelativeToItsFolder) {
  const std::string content = VLWorkspace::contentPath();
  const std::string resources = VLWorkspace::getSandboxResourcesPath();
  const struct {
    std::string path, stored;
  } cases[] = {
      {content + "/ClipArt/Stars/a.png", "ClipArt/Stars/a.png"},
      {content + "/Textures/Wood.jpg", "Textures/Wood.jpg"},
      {resources + "/photo.png", "photo.png"},
      {"/elsewhere/b.png", "/elsewhere/b.png"},
      {"NamedImage", "NamedImage"},
  };
  for (const auto& c : cases) {
    VL3ImageDataSource source(c.path);
    const vl::Value stored = source.serialize();
    EXPECT_EQ(stored[key_sourceType].integerValue(), 2);
    EXPECT_EQ(stored[key_image_path].stringValue(), c.stored) << c.path;
    VL3ImageDataSource back;
    ASSERT_TRUE(back.deserialize(stored, 691));
    EXPECT_EQ(back.imagePath(), c.stored);
  }
  // Without a path the key is left out, not stored as an empty string.
  EXPECT_FALSE(VL3ImageDataSource().serialize().contains(key_image_path));
}

// A plain string set by key takes over the attributes of the old first character, while a boxed
// attributed text brings its own.
TEST(VL3DataSourceTest, TextByKeyPathKeepsTheFirstCharactersAttributes) {
  auto source = std::make_shared<VL3TextDataSource>(vltest::dejaVuText("Old", 25));
  std::vector<std::string> heard;
  vl::Observation o = source->observe("text", [&](const vl::Value& v) {
    auto boxed = v.objectAs<vl::AttributedStringObject>();
    // The "?" records a value that is not boxed text, so a wrong type shows in the list instead of
    // being dereferenced.
    heard.push_back(boxed ? boxed->text().string : "?");
  });
  source->setValueForKey(vl::Value("New text"), "text");
  EXPECT_EQ(source->string(), "New text");
  ASSERT_EQ(source->text().runs().size(), 1u);
  EXPECT_EQ(source->text().runs()[0].attributes, vltest::dejaVuText("x", 25).runs()[0].attributes);
  // One run spans all 8 characters of "New text", although the old text had only 3.
  EXPECT_EQ(source->text().runs()[0].range, (vl::Range{0, 8}));

  // The boxed value must keep the text of this moment: it is set again after the change to "Ab"
  // and has to bring "New text" back.
  const vl::Value boxed = source->valueForKey("text");
  source->setValueForKey(vl::Value(std::make_shared<vl::AttributedStringObject>(vl::ArchivedText::from(vltest::dejaVuText("Ab", 9)))),
                         "text");
  // The expected text goes through ArchivedText too, so both sides have had the same conversion.
  EXPECT_EQ(source->text(), vl::ArchivedText::from(vltest::dejaVuText("Ab", 9)).attributedString());
  source->setValueForKey(boxed, "text");  // an undo hands the old value back
  EXPECT_EQ(source->string(), "New text");
  // A number is neither a string nor boxed text. It is ignored and observers hear nothing, which
  // is why heard has three entries after four calls.
  source->setValueForKey(vl::Value(3), "text");
  EXPECT_EQ(source->string(), "New text");
  EXPECT_EQ(heard, (std::vector<std::string>{"New text", "Ab", "New text"}));
}

}  // namespace
