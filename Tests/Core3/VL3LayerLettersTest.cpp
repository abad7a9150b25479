/*
 * Checks how a text layer breaks up into one layer per visible letter, and that the letters show
 * where their glyphs stood before. The fixture sets a known font for the layer class as a whole,
 * so text layers are built inside the test bodies, once that has been done. Two helpers measure
 * page rectangles: one finds a glyph within the unsplit layer, the other the outline of a finished
 * letter, and the placement test compares the two. The remaining tests cover which layers can
 * split, which characters are passed over, and when a letter stops being text and becomes an
 * outline.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Core3/VL3DataProvider2D.h"
#include "Core3/VL3Layer.h"
#include "Core3/VL3ShapeDataSource.h"
#include "Core3/VL3StyleUnit2D.h"
#include "Core3/VL3TextDataSource.h"
#include "Core3/VL3TransformUnit2D.h"
#include "Core3/VLShape.h"
#include "Geometry/VLBezierPathArray.h"
#include "Geometry/VLTransformType.h"
#include "Support/RectExpectations.h"
#include "Support/TestEnvironment.h"

namespace {

class LetterSplit : public ::testing::Test {
 protected:
  // The font file is a static setting shared between layers, so it is set for each test and
  // replaced afterwards; otherwise a later test in the same process would inherit it.
  void SetUp() override { VL3Layer::setDefaultTextFontFile(vltest::dejaVuSansPath()); }
  void TearDown() override { VL3Layer::setDefaultTextFontFile(""); }
};

std::shared_ptr<VL3Layer> textLayer(const std::string& text, bool is3D = false) {
  auto layer = std::make_shared<VL3Layer>();
  layer->init2D();
  layer->setDataSource(VL3TextDataSource::initWithText(VL3Layer::defaultAttributedString(text, 40)));
  layer->setOriginPoint({50, 60});
  layer->setSize({200, 80});
  // Tag, opacity, composite operation and hue get distinctive values here, so that a letter which
  // fails to take one over from the split layer shows up in the comparison.
  layer->setTag(103);
  layer->setOpacity(0.5);
  layer->setCompositeOperation(3);
  layer->setHueAngle(40);
  if (is3D) layer->set3D(true);
  return layer;
}

std::string textOf(const VL3Layer& layer) {
  auto source = layer.compatibleTextDataSource();
  return source ? source->string() : std::string("<no text>");
}

TEST_F(LetterSplit, OnlyTwoDimensionalTextOfTwoOrMoreLettersSplits) {
  auto shape = std::make_shared<VL3Layer>();
  shape->init2D();
  shape->setDataSource(VL3ShapeDataSource::initWithShape(VLShape::shapeWithType(41)));
  shape->setSize({100, 100});
  const struct {
    const char* name;
    std::shared_ptr<VL3Layer> layer;
    bool splits;
  } cases[] = {
      {"one letter", textLayer("A"), false},
      {"two letters", textLayer("AB"), true},
      {"one letter outside the basic plane", textLayer("\xF0\x9D\x90\x80"), false},  // one code point, two UTF-16 units
      {"3D text", textLayer("AB", true), false},
      {"shape", shape, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.layer->canBeSplittedIntoLetters(), c.splits) << c.name;
    // The question and the action must agree: a layer that cannot be split has to return an empty
    // list, not a list holding itself.
    EXPECT_EQ(c.layer->splitIntoLetters().empty(), !c.splits) << c.name;
  }
}

// Where glyph k shows on the page: the layer stretches its joined outlines
// onto its rectangle.
vl::Rect shownGlyphRect(VL3Layer& layer, size_t k) {
  auto outlines = layer.dataProvider()->instantBezierPathArrayForSize(layer.size());
  // Glyph positions are taken relative to the joined outline, not to zero. If the joined outline
  // is 50 wide in a layer 200 wide, sx is 4, and a glyph starting 30 right of its left edge shows
  // at 50 + 30 * 4 = 170 on the page.
  const vl::Rect u = outlines->unionPath()->bounds();
  const vl::Rect g = outlines->objectAtIndex(k)->bounds();
  const double sx = layer.size().width / u.size.width, sy = layer.size().height / u.size.height;
  return {layer.originPoint().x + (g.origin.x - u.origin.x) * sx, layer.originPoint().y + (g.origin.y - u.origin.y) * sy,
          g.size.width * sx, g.size.height * sy};
}

// Where the layer's outline shows on the page.
vl::Rect shownOutlineRect(VL3Layer& layer) {
  auto path = layer.dataProvider()->bezierPathForSize(layer.size());
  // Only the origin is added, so the result holds for layers without a turn or mirroring. A layer
  // with no outline gives an empty rectangle, which then fails the comparison instead of crashing.
  return path ? path->bounds().offsetBy(layer.originPoint().x, layer.originPoint().y) : vl::Rect();
}

TEST_F(LetterSplit, PlainTextGivesTextLettersWhereTheyStood) {
  auto layer = textLayer("AB");
  // The glyph rectangles and the serialized state are captured before the split, because they are
  // the reference for the letters and for the source layer afterwards.
  const vl::Rect glyphs[] = {shownGlyphRect(*layer, 0), shownGlyphRect(*layer, 1)};
  const vl::Value before = layer->serialize();

  const auto letters = layer->splitIntoLetters();
  ASSERT_EQ(letters.size(), 2u);
  EXPECT_EQ(layer->serialize(), before) << "the split layer stays as it was";
  const char* expected[] = {"A", "B"};
  for (size_t i = 0; i < 2; ++i) {
    VL3Layer& letter = *letters[i];
    EXPECT_EQ(textOf(letter), expected[i]);
    EXPECT_EQ(letter.title(), std::string("Layer '") + expected[i] + "'");
    vltest::expectRectNear(shownOutlineRect(letter), glyphs[i], 0.5, expected[i]);
    // A copy of the split layer in all but content and placement.
    EXPECT_EQ(letter.tag(), 103);
    EXPECT_EQ(letter.opacity(), 0.5);
    EXPECT_EQ(letter.compositeOperation(), 3);
    EXPECT_EQ(letter.hueAngle(), 40);
    EXPECT_EQ(letter.styleUnit2D()->serialize(), layer->styleUnit2D()->serialize());
  }
  EXPECT_LT(glyphs[0].maxX(), glyphs[1].origin.x + 0.5) << "A stands left of B";
}

TEST_F(LetterSplit, BlanksAndLineBreaksAreSkipped) {
  for (const char* text : {"A B", "A\nB", " A  B "}) {
    const auto letters = textLayer(text)->splitIntoLetters();
    ASSERT_EQ(letters.size(), 2u) << text;
    EXPECT_EQ(textOf(*letters[0]), "A") << text;
    EXPECT_EQ(textOf(*letters[1]), "B") << text;
  }
}

TEST_F(LetterSplit, BentTurnedOrFlippedLettersBecomeOutlines) {
  const struct {
    const char* name;
    // A plain function pointer is enough because the lambdas capture nothing. They change a layer
    // built afresh in the loop, so no case influences the next.
    void (*change)(VL3Layer&);
    bool staysText;
  } cases[] = {
      {"unchanged", [](VL3Layer&) {}, true},
      {"turned by 10 degrees", [](VL3Layer& l) { l.setAngle(10); }, false},
      {"flipped horizontally", [](VL3Layer& l) { l.setFlipX(true); }, false},
      {"flipped vertically", [](VL3Layer& l) { l.setFlipY(true); }, false},
      {"ring with both factors 0", [](VL3Layer& l) { l.transformUnit()->setTransformType(VLTransformRing); }, true},
      {"ring with factor 2",
       [](VL3Layer& l) {
         l.transformUnit()->setTransformType(VLTransformRing);
         l.transformUnit()->setFactor2(0.4);
       },
       false},
      {"wave with factor 2",
       [](VL3Layer& l) {
         l.transformUnit()->setTransformType(VLTransformWave);
         l.transformUnit()->setFactor2(0.4);
       },
       false},
      {"ring with factor 1", [](VL3Layer& l) {
         l.transformUnit()->setTransformType(VLTransformRing);
         l.transformUnit()->setFactor1(0.3);
       },
       false},
  };
  for (const auto& c : cases) {
    auto layer = textLayer("AB");
    c.change(*layer);
    EXPECT_EQ(layer->canBeSplittedIntoLettersSavingLetters(), c.staysText) << c.name;
    const auto letters = layer->splitIntoLetters();
    ASSERT_EQ(letters.size(), 2u) << c.name;
    // Turn, mirroring and warp are expected to end up in the outline itself, so the letter's own
    // settings must be neutral. Left in place, they would be applied a second time on drawing.
    for (const auto& letter : letters) {
      EXPECT_EQ(letter->compatibleTextDataSource() != nullptr, c.staysText) << c.name;
      ASSERT_TRUE(letter->dataSource()) << c.name;
      EXPECT_EQ(letter->angle(), 0) << c.name;
      EXPECT_FALSE(letter->isFlipX()) << c.name;
      EXPECT_FALSE(letter->isFlipY()) << c.name;
      EXPECT_EQ(letter->transformUnit()->transformType(), 0) << c.name;
      EXPECT_EQ(letter->transformUnit()->factor1(), 0) << c.name;
      EXPECT_EQ(letter->transformUnit()->factor2(), 0) << c.name;
      EXPECT_GT(letter->size().width, 1) << c.name;
      EXPECT_GT(letter->size().height, 1) << c.name;
    }
  }
}

TEST_F(LetterSplit, TurnedLettersKeepTheTurnInTheirOutlines) {
  auto layer = textLayer("II");
  layer->setAngle(90);
  const auto letters = layer->splitIntoLetters();
  ASSERT_EQ(letters.size(), 2u);
  // An upright I turned a quarter becomes a bar wider than high.
  auto outline = letters[0]->dataSource()->bezierPathArray();
  ASSERT_TRUE(outline);
  const vl::Rect r = outline->bounds();
  // Requiring twice the height separates a real quarter turn from a nearly square outline; had the
  // turn been lost, the letter would still be higher than wide.
  EXPECT_GT(r.size.width, 2 * r.size.height);
}

}  // namespace
