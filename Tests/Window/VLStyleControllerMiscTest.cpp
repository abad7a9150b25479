// The MISC section of the style inspector: the blend-mode menus' rules, and
// its controls driven on a real document window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QTest>
#include <QTimer>

#include "ArchiveKeys.h"
#include "Controls/VLBackgroundView.h"
#include "Controls/VLCircularSlider.h"
#include "Controls/VLPopUpButton.h"
#include "Controls/VLSharpButton.h"
#include "Controls/VLSharpImageView.h"
#include "Controls/VLTextField.h"
#include "Core3/VL3DataSource.h"
#include "Core3/VL3GlowUnit.h"
#include "Core3/VL3StyleUnit2D.h"
#include "Platform/Foundation/UndoManager.h"
#include "Support/GoldenImage.h"
#include "VLWorkspace.h"
#include "Window/DocumentWindowFixture.h"
#include "Window/StyleInspectorSession.h"
#include "Window/VLInspectorSections.h"
#include "Window/VLStyleController.h"
#include "Window/VLStyleInspectorMisc.h"

namespace {

using vltest::DocumentWindow;
namespace M = VLStyleMiscRules;
using Item = M::BlendModeItem;

// Upper-casing marks which titles passed through this callback: "Default" comes out as "DEFAULT",
// while "VLOwnCompositing" keeps its case in the layer menu and so was taken as it is.
QString upper(const std::string& key) { return QString::fromStdString(key).toUpper(); }
// An engine that names the blend modes "X Blend Mode" and knows nothing else.
QString engine(const std::string& name) {
  // The prefix takes 2 characters and the suffix 9, so a size above 11 guarantees a non-empty
  // middle. "CIMultiplyBlendMode" has 19 characters, and substr(2, 8) gives "Multiply".
  if (name.rfind("CI", 0) == 0 && name.size() > 11 && name.substr(name.size() - 9) == "BlendMode")
    return QString::fromStdString(name.substr(2, name.size() - 11)) + " Blend Mode";
  // This answer lacks the word "Compositing", yet the layer menu is expected to show "Multiply
  // Compositing". The menu code has to add it, which keeps the item distinct from the Multiply
  // blend mode.
  if (name == "CIMultiplyCompositing") return "Multiply";
  return {};
}

TEST(VLStyleMiscRules, TheLayerMenuSkipsSourceAtopButKeepsTagsAtTheirIndexes) {
  // Index 2 is the skipped filter, so the expected tags run 0, 1, 3, 4, 5. The empty name becomes
  // a separator and still uses up tag 1.
  const vl::Array names{"Default", "", "CISourceAtopCompositing", "CIMultiplyBlendMode", "CIMultiplyCompositing",
                        "VLOwnCompositing"};
  const std::vector<Item> expected = {{"DEFAULT", 0, "Default", false},
                                      {"", 1, "", true},
                                      {"Multiply Blend Mode", 3, "CIMultiplyBlendMode", false},
                                      {"Multiply Compositing", 4, "CIMultiplyCompositing", false},
                                      {"VLOwnCompositing", 5, "VLOwnCompositing", false}};
  EXPECT_EQ(M::layerBlendModeItems(names, upper, engine), expected);
  // The real list: every item's tag is its index in it.
  const vl::Array& all = VLWorkspace::compositingFilters();
  for (const Item& item : M::layerBlendModeItems(all, upper, engine)) {
    // The cast turns a negative tag into a huge number, so this one check covers both ends of the
    // range. It must be fatal because the next line indexes with the tag.
    ASSERT_LT(size_t(item.tag), all.size());
    EXPECT_EQ(all[size_t(item.tag)].stringValue(), item.filterName);
    EXPECT_NE(item.filterName, "CISourceAtopCompositing");
  }
}

TEST(VLStyleMiscRules, EffectMenusHaveOneItemPerName) {
  // In effect menus the separator is spelled "Separator", not an empty string, and a name unknown
  // to the engine goes through upper() instead of being shown raw.
  const vl::Array names{"Default", "Separator", "CIScreenBlendMode", "VLGlowOwn"};
  const std::vector<Item> expected = {{"NORMAL", 0, "Default", false},
                                      {"", 1, "Separator", true},
                                      {"Screen Blend Mode", 2, "CIScreenBlendMode", false},
                                      {"VLGLOWOWN", 3, "VLGlowOwn", false}};
  // The second argument replaces "Default" as the title of the first item and is upper-cased as
  // well, while filterName stays "Default".
  EXPECT_EQ(M::effectBlendModeItems(names, "Normal", upper, engine), expected);
}

TEST(VLStyleMiscRules, TitlesLoseTheBlendModeWords) {
  // The phrase may stand at either end, and the colon, brackets, full stop and spaces left around
  // it go too. "Blend Modes" must give an empty title, not a stray "s".
  const std::pair<const char*, const char*> cases[] = {{"Multiply Blend Mode", "Multiply"},
                                                       {"Blend Mode: Overlay", "Overlay"},
                                                       {"Blend Mode (Hue).", "Hue"},
                                                       {"Screen", "Screen"},
                                                       {"Blend Modes", ""}};
  for (const auto& [title, shortened] : cases) EXPECT_EQ(M::shortenedTitle(title, "Blend Mode"), shortened) << title;
  // An empty phrase leaves the title untouched, punctuation included.
  EXPECT_EQ(M::shortenedTitle("Blend Mode: X", ""), "Blend Mode: X");
}

class MiscSession : public ::testing::Test {
 protected:
  // The order matters: the layer must exist before index 0 can be selected, and events are
  // processed after the selection and again after the section opens, before the controls are used.
  // A fatal failure here keeps the test body from running.
  void SetUp() override {
    ASSERT_TRUE(w.window);
    // The flip test compares against a mirror image of the whole page, so this frame has to stay
    // centred across it.
    w.add(vltest::textLayer("F", {{150, 60}, {300, 280}}));
    layer = w.document->layers().front();
    w.canvas()->setSelectedLayerIndexes(VLIndexSet{0});
    QApplication::processEvents();
    w.window->showInspectorViewWithIdentifier(VLInspectorSections::Misc);
    QApplication::processEvents();
    style = w.window->styleController();
    ASSERT_TRUE(style);
    ui = &style->miscUI();
    // Drops whatever the setup registered, so that expectOneUndoStep counts only the edit made by
    // the test.
    w.document->undoManager().removeAllActions();
  }
  vl::UndoManager& undo() { return w.document->undoManager(); }
  // Serializes afresh on each call, so a test can check that an edit reaches the saved form as
  // well as the layer's getter.
  vl::Value stored() const { return layer->serialize(); }
  QImage exported() { return vltest::exportedPage(*w.document); }

  void choose(VLPopUpButton* popUp, const QString& title) {
    // A fatal assertion leaves only this helper; the calling test carries on with its next line.
    ASSERT_TRUE(vltest::chooseFromPopUp(popUp, title)) << title.toStdString();
  }

  void expectOneUndoStep(const std::string& name) { vltest::expectOneUndoStep(undo(), name); }


  // Declared first and therefore destroyed last, after the layer reference below is released. The
  // style and ui pointers are borrowed and end nothing.
  DocumentWindow w;
  std::shared_ptr<VL3Layer> layer;
  VLStyleController* style = nullptr;
  const VLStyleInspectorMiscUI* ui = nullptr;
};

// Counts pixels whose red, green and blue differences add up to more than 60, ignoring alpha.
// Differences of 20, 20 and 20 do not count; 21, 20 and 20 do. Images of different sizes give -1,
// as their pixels cannot be paired.
int differingPixels(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return -1;
  int n = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      if (std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q)) > 60) ++n;
    }
  return n;
}

TEST_F(MiscSession, TheLayerBlendModeIsTheChosenItemsTagInOneStep) {
  const vl::Array& names = VLWorkspace::compositingFilters();
  // Zero doubles as "not found", which the assertion after the loop rules out.
  size_t multiply = 0;
  for (size_t i = 0; i < names.size(); ++i)
    if (names[i].stringValue() == "CIMultiplyBlendMode") multiply = i;
  ASSERT_GT(multiply, 0u);
  QAction* item = nullptr;
  // The item is found by tag and its title read from it, so the test does not depend on the menu's
  // wording.
  for (QAction* a : ui->blendModePopUpButton->itemArray())
    if (vl::tagOf(a) == int(multiply) && !a->isSeparator()) item = a;
  ASSERT_TRUE(item);
  choose(ui->blendModePopUpButton, item->text());
  EXPECT_EQ(layer->compositeOperation(), int64_t(multiply));
  EXPECT_EQ(stored()[key_layerCompositeOperation].intValue(), int(multiply));
  expectOneUndoStep(VLLayersController::undoActionNameForKeyPath("compositeOperation"));
  undo().undo();
  EXPECT_EQ(layer->compositeOperation(), 0);
  // Undo has to refresh the menu too, not just the layer. The item's data holds the filter name,
  // whatever its title says.
  EXPECT_EQ(ui->blendModePopUpButton->selectedItem()->data().toString(), "Default");

  // The glow's menu sets the glow unit's index.
  choose(ui->glowBlendModePopUpButton, ui->glowBlendModePopUpButton->itemArray()[2]->text());
  // Menu position and stored index agree because effect menus keep one item per name, separators
  // included.
  EXPECT_EQ(layer->styleUnit2D()->glowUnit()->compositeOperationIndex(), 2);
}

TEST_F(MiscSession, FlippingMirrorsTheExportedPageAndUndoesInOneStep) {
  const QImage before = exported();
  QTest::mouseClick(ui->flipXButton, Qt::LeftButton);
  EXPECT_TRUE(layer->isFlipX());
  EXPECT_TRUE(ui->flipXButton->isChecked());
  EXPECT_TRUE(stored()[key_layerFlipX].boolValue());
  const QImage flipped = exported();
  // The layer is centred on the page: flipping it mirrors the page.
  EXPECT_GT(differingPixels(before, flipped), 2000);
  EXPECT_LT(differingPixels(before.mirrored(true, false), flipped), 400);
  expectOneUndoStep(VLLayersController::undoActionNameForKeyPath("flipX"));
  undo().undo();
  EXPECT_FALSE(layer->isFlipX());
  EXPECT_FALSE(ui->flipXButton->isChecked());
  EXPECT_LT(differingPixels(before, exported()), 50);
}

TEST_F(MiscSession, TheOpacityFieldTakesPercentAndTheDialTurnsTheLayerWithTheKeys) {
  EXPECT_EQ(ui->opacityTextField->text(), "100%");
  ui->opacityTextField->setFocus();
  // Selecting everything makes the typed digits replace "100%" instead of joining it. Return then
  // commits the entry, and the field puts the percent sign back itself.
  ui->opacityTextField->selectAll();
  QTest::keyClicks(ui->opacityTextField, "40");
  QTest::keyClick(ui->opacityTextField, Qt::Key_Return);
  EXPECT_DOUBLE_EQ(layer->opacity(), 0.4);
  EXPECT_DOUBLE_EQ(stored()[key_layerOpacity].doubleValue(), 0.4);
  EXPECT_EQ(ui->opacityTextField->text(), "40%");
  expectOneUndoStep(VLLayersController::undoActionNameForKeyPath("opacity"));
  undo().undo();
  EXPECT_DOUBLE_EQ(layer->opacity(), 1.0);
  EXPECT_EQ(ui->opacityTextField->text(), "100%");
  // Clears what the opacity half left behind, so the angle edit is counted alone.
  undo().removeAllActions();

  const double angle = layer->angle();
  const QImage before = exported();
  ui->angleCircularSlider->setFocus();
  QTest::keyClick(ui->angleCircularSlider, Qt::Key_Up, Qt::ShiftModifier);
  // Shift with Up turns by 15 degrees. The remainder allows for wrapping: from 350 to 5 the sum is
  // 5 - 350 - 15 = -360, which folds to 0.
  EXPECT_NEAR(std::remainder(layer->angle() - angle - 15, 360), 0, 1e-6);
  EXPECT_NEAR(stored()[key_layerAngle].doubleValue(), layer->angle(), 1e-9);
  EXPECT_GT(differingPixels(before, exported()), 500);
  expectOneUndoStep(VLLayersController::undoActionNameForKeyPath("angle"));
  undo().undo();
  EXPECT_DOUBLE_EQ(layer->angle(), angle);
}

TEST_F(MiscSession, ShapeParametersShowOnlyForShapesThatHaveThem) {
  // In Qt isVisible() also depends on the parents, so the section must be open, as SetUp leaves
  // it, for this to tell anything about the container itself.
  EXPECT_FALSE(ui->smartShapeControlsContainerView->isVisible());
  EXPECT_EQ(ui->smartShapeTitleTextField->text(), "Smart Shapes");
  EXPECT_TRUE(ui->transformImageView->isEnabled());
  EXPECT_EQ(ui->flipXButton->toolTip(), "Flip Horizontally");
  EXPECT_EQ(ui->flipYButton->toolTip(), "Flip Vertically");
}

}  // namespace

namespace {

TEST_F(MiscSession, TheSectionLooksAsReviewed) {
  layer->setFlipX(true);
  layer->setOpacity(0.75);
  // The layer was changed directly and not through the controls, so they are brought up to date
  // before being drawn.
  style->updateControls();
  QApplication::setActiveWindow(w.window->mainWindow());
  // Moves keyboard focus out of the section, so no control is drawn with a focus mark or text
  // cursor.
  w.canvas()->setFocus();
  QApplication::processEvents();
  QImage picture(ui->host->size(), QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds uninitialised pixels, and render() with DrawChildren alone does not paint
  // the host's own background.
  picture.fill(Qt::transparent);
  ui->host->render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
  const vltest::GoldenComparison g =
      vltest::compareWithGolden(picture, "inspectors/misc.png", "VELLORA_WRITE_INSPECTOR_MISC");
  ASSERT_TRUE(g.loaded);
  // Guards against an almost blank picture.
  EXPECT_GT(g.inked, 5000);
  // Font rasterising may differ a little between machines.
  EXPECT_LE(g.differing, picture.width() * picture.height() / 100);
}

}  // namespace
