// The effect scale factor across changes of a layer's content: a new source
// keeps the lengths the layer shows, undo gives back the factor with the
// source, and split letters look like letters made with those lengths.
#include <gtest/gtest.h>

#include "Core3/OutputLooks.h"
#include "Core3/VL3Document.h"
#include "Platform/Foundation/UndoManager.h"

namespace {

using namespace outputlooks;

// Stroke widths and glow blur as drawn.
std::vector<double> shownLengths(const VL3Layer& layer) {
  const VL3StyleUnit2D& style = *layer.styleUnit2D();
  return {style.strokeUnit()->widthStrokeForIndex(0), style.strokeUnit()->widthStrokeForIndex(1),
          style.glowUnit()->blur(), style.shadowUnit()->blur(), style.shadowUnit()->offset()};
}

// The stored layer without the outline cache's empty spline entry, which
// drawing adds.
vl::Value storedLook(const VL3Layer& layer) {
  vl::Value d = layer.serialize();
  vl::Value& warp = d.mutableDictionary()["dataProvider 2D"].mutableDictionary()["transform unit"];
  if (warp["transform splines"]["transform count splines"].integerValue() == 0)
    warp.mutableDictionary().erase("transform splines");
  return d;
}

void expectLengths(const std::vector<double>& shown, const std::vector<double>& expected, const char* what) {
  ASSERT_EQ(shown.size(), expected.size());
  for (size_t i = 0; i < shown.size(); ++i) EXPECT_NEAR(shown[i], expected[i], 1e-9) << what << ", length " << i;
}

// Two strokes, a glow and a shadow of these lengths.
void logoEffects(VL3Layer& layer, double k) {
  VL3StyleUnit2D& style = *layer.styleUnit2D();
  style.strokeUnit()->setStrokeList(
      vl::Array{vl::Value(VL3StrokeUnit::strokeWithColor(Color::rgb(0.1, 0.1, 0.6, 1), 1.5 * k)),
                vl::Value(VL3StrokeUnit::strokeWithColor(Color::rgb(0.9, 0.8, 0.1, 1), 2 * k))});
  style.strokeUnit()->setIsStroke(true);
  style.glowUnit()->setColor(Color::rgb(1, 0.2, 0.1, 1));
  style.glowUnit()->setIsTint(false);
  style.glowUnit()->setWidth(5);
  style.glowUnit()->setBlur(3 * k);
  style.setIsGlow(true);
  style.shadowUnit()->setColor(Color::rgb(0, 0, 0, 0.7));
  style.shadowUnit()->setBlur(1 * k);
  style.shadowUnit()->setOffset(3 * k);
  style.setIsShadow(true);
}

// "Ag" given its effects at two thirds of the frame, then grown to it.
std::shared_ptr<VL3Layer> grownLogo() {
  return grownToFrame(
      [](const vl::Rect& r) {
        auto text = textLayer("Ag", r, Color::rgb(0.9, 0.15, 0.1, 1));
        logoEffects(*text, 1);
        return text;
      },
      kFrame, 1.5);
}

// A shape from the browser replaces the content of a text layer that was
// grown after its effects were set, as the window does it: the source,
// then the bounds with the shape's proportions, one undo step.
TEST(VL3EffectScaleFactorTest, ANewSourceKeepsTheShownLengthsAndUndoBringsThemBack) {
  VL3Document document;
  document.setSize(kPage);
  auto layer = grownLogo();
  document.addLayer(layer);
  const std::vector<double> shown = shownLengths(*layer);
  const vl::Value model = storedLook(*layer);
  const std::vector<uint8_t> picture = exportedPicture({layer}, 1);
  vl::UndoManager& undo = document.undoManager();
  undo.removeAllActions();

  undo.beginUndoGrouping();
  document.setDataSource(VL3ShapeDataSource::initWithShape(VLShape::shapeWithType(30)), {layer});
  expectLengths(shownLengths(*layer), shown, "the new source");
  const vl::Rect star{{kFrame.midX() - 40, kFrame.midY() - 35}, {80, 70}};
  document.setOneValue(vl::Value(star.origin), VL3Layer::Keys::originPoint, layer);
  document.setOneValue(vl::Value(star.size), VL3Layer::Keys::size, layer);
  undo.endUndoGrouping();
  const double grown = std::hypot(80, 70) / std::hypot(kFrame.width(), kFrame.height());
  std::vector<double> resized = shown;
  for (double& length : resized) length *= grown;
  expectLengths(shownLengths(*layer), resized, "the new size");

  // The star looks like a star layer made there with those lengths: its glow
  // is not cut off at a rectangle.
  auto made = std::make_shared<VL3Layer>();
  made->init2D();
  made->setDataSource(VL3ShapeDataSource::initWithShape(VLShape::shapeWithType(30)));
  placedWithColour(made, star, Color::rgb(0.9, 0.15, 0.1, 1));
  logoEffects(*made, 1.5 * grown);
  expectLengths(shownLengths(*made), resized, "the star made there");
  EXPECT_LE(worstChannelDifference(exportedPicture({layer}, 1), exportedPicture({made}, 1)), 2);

  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    undo.undo();
    EXPECT_EQ(layer->dataSource()->sourceType(), VL3DataSource::Text);
    expectLengths(shownLengths(*layer), shown, "undone");
    EXPECT_EQ(storedLook(*layer), model);
    EXPECT_LE(worstChannelDifference(exportedPicture({layer}, 1), picture), 1);
    undo.redo();
    expectLengths(shownLengths(*layer), resized, "redone");
  }
}

// Each letter of a split text keeps the lengths the text showed and looks
// like that letter made at its place with them.
TEST(VL3EffectScaleFactorTest, SplitLettersKeepTheLookOfTheText) {
  VL3Layer::setDefaultTextFontFile(vltest::dejaVuSansPath());
  for (const bool turned : {false, true}) {
    SCOPED_TRACE(turned ? "turned: outlines" : "letters");
    auto layer = grownLogo();
    if (turned) layer->setAngle(90);
    const std::vector<double> shown = shownLengths(*layer);
    const std::vector<std::shared_ptr<VL3Layer>> letters = layer->splitIntoLetters();
    ASSERT_EQ(letters.size(), 2u);
    for (const auto& letter : letters) {
      SCOPED_TRACE(letter->title());
      expectLengths(shownLengths(*letter), shown, "the letter");
      // Made anew at the letter's place, on the content it has.
      auto made = std::make_shared<VL3Layer>();
      made->init2D();
      made->setDataSource(letter->dataSource());
      placedWithColour(made, letter->bounds(), Color::rgb(0.9, 0.15, 0.1, 1));
      logoEffects(*made, shown[0] / 1.5);
      expectLengths(shownLengths(*made), shown, "the letter made there");
      EXPECT_LE(worstChannelDifference(exportedPicture({letter}, 1), exportedPicture({made}, 1)), 2);
    }
  }
  VL3Layer::setDefaultTextFontFile("");
}

}  // namespace
