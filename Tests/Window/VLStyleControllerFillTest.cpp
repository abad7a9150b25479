// The FILL section of the style inspector: its rules, and a session driven
// with mouse and keyboard events on a real document window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QFile>
#include <QMenu>
#include <QPainter>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cmath>

#include "ArchiveKeys.h"
#include "Browsers/VLImageBrowserItem.h"
#include "Browsers/TextureImageObject.h"
#include "Browsers/VLImageBrowserView.h"
#include "Browsers/VLShaderController.h"
#include "Browsers/VLTextureBrowserView.h"
#include "Controls/QEFBorderlessWindow.h"
#include <QColorDialog>

#include "Controls/VLCircularSlider.h"
#include "Controls/VLColorPanel.h"
#include "Controls/VLComboControlView.h"
#include "Controls/VLComboView.h"
#include "Controls/VLColorWell.h"
#include "Controls/VLFillRadioMode.h"
#include "Controls/VLGradientControl.h"
#include "Controls/VLPopUpButton.h"
#include "Controls/VLRadioMatrix.h"
#include "Controls/VLSharpButton.h"
#include "Controls/VLSkin.h"
#include "Controls/VLSlider.h"
#include "Controls/VLStereoSlider.h"
#include "Core3/VL3GradientUnit.h"
#include "Core3/VL3StyleUnit2D.h"
#include "Core3/VL3TextureUnit.h"
#include "Geometry/SVG/VLSVGImageRep.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/UndoManager.h"
#include "Platform/Foundation/ValueTransformer.h"
#include "Support/GoldenImage.h"
#include "VLNotifications.h"
#include "VLWorkspace.h"
#include "VelloraGradientAdditions.h"
#include "VelloraImageAdditions.h"
#include "Window/DocumentWindowFixture.h"
#include "Window/ShownErrors.h"
#include "Window/StyleInspectorSession.h"
#include "Window/VLInspectorSections.h"
#include "Window/VLStyleController.h"
#include "Window/VLStyleInspectorFill.h"

namespace {

using vltest::DocumentWindow;
namespace R = VLStyleFillRules;

// ---- rules ---------------------------------------------------------------------------------

TEST(VLStyleFillRules, FillTypesShowTheirRadioCell) {
  // Types 0 and 3 share cell 3, since a plain colour and a gradient are edited on the same page.
  // Values outside 0 to 3 select no cell.
  const struct {
    int32_t fillType;
    std::optional<int> tag;
  } cases[] = {{0, 3}, {1, 1}, {2, 2}, {3, 3}, {4, std::nullopt}, {-1, std::nullopt}, {99, std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(R::fillTypeRadioTag(c.fillType), c.tag) << c.fillType;
}

// The pop-up item and the page are chosen separately. Type 9 selects item 1 but shows the POSITION
// page, and type 4 has no item yet still gets that page. Types 2 and 3 both select item 7.
TEST(VLStyleFillRules, GradientTypesSelectAPopUpItemAndAPage) {
  const struct {
    int32_t type;
    std::optional<int> tag;
    const char* page;
  } cases[] = {{0, std::nullopt, "EMPTY"}, {1, 1, "ANGLE"},    {2, 7, "POSITION"},
               {3, 7, "POSITION"},         {7, 7, "POSITION"}, {8, 8, "POSITION"},
               {9, 1, "POSITION"},         {4, std::nullopt, "POSITION"}};
  for (const auto& c : cases) {
    EXPECT_EQ(R::gradientPopUpTag(c.type), c.tag) << c.type;
    EXPECT_STREQ(R::gradientPageForType(c.type), c.page) << c.type;
  }
}

// Tags 1 to 4 are stored unchanged; 0, 5 and -1 all fall back to 4, so a tag without a meaning
// cannot reach the model.
TEST(VLStyleFillRules, FitTagsOutsideOneToFourStoreTile) {
  const std::pair<int, int32_t> cases[] = {{0, 4}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 4}, {-1, 4}};
  for (const auto& [tag, placement] : cases) EXPECT_EQ(R::texturePlacementForTag(tag), placement) << tag;
}

// With a texture fill, types 1 and 4 enable the controls and the phase, but the angle works with 4
// alone. Without a texture fill these three stay off for each type listed, while `change` is false
// just for type 0.
TEST(VLStyleFillRules, PlacementControlsFollowTheTypeAndTheFill) {
  const struct {
    int32_t type;
    bool textureFill;
    bool change, enabled, angle, phase;
  } cases[] = {
      {1, true, true, true, false, true},   {4, true, true, true, true, true},    {1, false, true, false, false, false},
      {4, false, true, false, false, false}, {2, true, true, false, false, false}, {3, false, true, false, false, false},
      {0, true, false, false, false, false}, {7, false, true, false, false, false},
  };
  for (const auto& c : cases) {
    const R::PlacementControls p = R::placementControls(c.type, c.textureFill);
    EXPECT_EQ(p.change, c.change) << c.type << c.textureFill;
    EXPECT_EQ(p.enabled, c.enabled) << c.type << c.textureFill;
    EXPECT_EQ(p.angleEnabled, c.angle) << c.type << c.textureFill;
    EXPECT_EQ(p.showsPhase, c.phase) << c.type << c.textureFill;
  }
}

// A plain text prefix is not enough: /app/Content/Textures2 begins with the folder's name but is a
// sibling of it. The folder itself, with or without its final slash, names no file and gives no
// reference.
TEST(VLStyleFillRules, OnlyFilesInsideTheTexturesFolderAreReferencedRelatively) {
  const std::string folder = "/app/Content/Textures";
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"/app/Content/Textures/Paper/p1.jpg", "Paper/p1.jpg"},
      {"/app/Content/Textures2/p1.jpg", std::nullopt},
      {"/app/Content/Textures", std::nullopt},
      {"/app/Content/Textures/", std::nullopt},
      {"/home/me/p1.jpg", std::nullopt},
  };
  for (const auto& [path, reference] : cases) EXPECT_EQ(R::textureReferenceInFolder(path, folder), reference) << path;
  // An empty folder needs its own answer: with a slash added it would be the beginning of every
  // absolute path.
  EXPECT_EQ(R::textureReferenceInFolder("/x/p.jpg", ""), std::nullopt);
}

// ---- a session on the real window ----------------------------------------------------------

// The ink of an exported page inside a mask (the pixels a plain fill
// covers): the mean colour of its left and right thirds and its top and
// bottom thirds.
struct Ink {
  // Counts the mask pixels that were read. The colours stay invalid when no pixel fell into their
  // part, and distance() then reads them as black.
  int pixels = 0;
  QColor left, right, top, bottom;
};

// The dark pixels of the page two pixels away from any light one (no anti-aliased edges).
std::vector<QPoint> maskOf(const QImage& plainPage) {
  // Points outside the page count as not dark, so the probes two pixels away may leave the image,
  // and ink touching the page's edge is left out of the mask.
  auto dark = [&](int x, int y) { return plainPage.valid(x, y) && qGray(plainPage.pixel(x, y)) < 200; };
  std::vector<QPoint> mask;
  for (int y = 0; y < plainPage.height(); ++y)
    for (int x = 0; x < plainPage.width(); ++x)
      if (dark(x, y) && dark(x - 2, y) && dark(x + 2, y) && dark(x, y - 2) && dark(x, y + 2)) mask.emplace_back(x, y);
  return mask;
}

// The thirds come from the box around the mask, not from the page. With a box from x = 0 to 89,
// left is x < 30 and right is x > 59. A pixel near a corner counts in two parts, one in the middle
// in none. The page must have the size of the one the mask was made from.
Ink inkOf(const QImage& page, const std::vector<QPoint>& mask) {
  Ink ink;
  QRect box;
  for (const QPoint& p : mask) box |= QRect(p, QSize(1, 1));
  if (box.isEmpty() || page.isNull()) return ink;
  // One row for each part, holding the sums of red, green and blue and then the number of pixels.
  double sums[4][4] = {};
  for (const QPoint& at : mask) {
    const QRgb p = page.pixel(at);
    ++ink.pixels;
    const bool parts[4] = {at.x() < box.left() + box.width() / 3, at.x() > box.right() - box.width() / 3,
                           at.y() < box.top() + box.height() / 3, at.y() > box.bottom() - box.height() / 3};
    for (int i = 0; i < 4; ++i)
      if (parts[i]) sums[i][0] += qRed(p), sums[i][1] += qGreen(p), sums[i][2] += qBlue(p), sums[i][3] += 1;
  }
  // The count guards the division; a part without pixels gives an invalid colour.
  auto mean = [](const double* s) {
    return s[3] > 0 ? QColor(int(s[0] / s[3]), int(s[1] / s[3]), int(s[2] / s[3])) : QColor();
  };
  ink.left = mean(sums[0]), ink.right = mean(sums[1]), ink.top = mean(sums[2]), ink.bottom = mean(sums[3]);
  return ink;
}

// Adds up the differences of the three channels, so the range is 0 to 765. Pure red against pure
// blue gives 255 + 0 + 255 = 510.
int distance(const QColor& a, const QColor& b) {
  return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

// Each test gets a fresh window holding one text layer, with the layer selected and the FILL
// section open. Tests act through the controls in `ui`, then compare three views of the result:
// the live layer, its serialized form and the exported page.
class FillSession : public ::testing::Test {
 protected:
  // The order matters. The layer is added and selected first, so that the section opens on it, and
  // the control pointers are fetched once the section is shown. The mask has to be taken while the
  // fill is still plain, because maskOf() finds the text by its darkness.
  void SetUp() override {
    ASSERT_TRUE(w.window);
    w.add(vltest::textLayer("HH", {{100, 80}, {400, 240}}));
    layer = w.document->layers().front();
    w.canvas()->setSelectedLayerIndexes(VLIndexSet{0});
    QApplication::processEvents();
    w.window->showInspectorViewWithIdentifier(VLInspectorSections::Fill);
    QApplication::processEvents();
    style = w.window->styleController();
    ASSERT_TRUE(style);
    ui = &style->fillUI();
    mask = maskOf(exported());
    // Guards the colour checks: with few or no mask pixels the means would say nothing, and two
    // invalid colours have a distance of 0.
    ASSERT_GT(mask.size(), 5000u);
    // Drops the steps made by the setup, so that a test's undo counts start at zero.
    undo().removeAllActions();
  }

  vl::UndoManager& undo() { return w.document->undoManager(); }
  // Looked up from the layer at each call, so it gives the unit the layer holds at that moment.
  VL3GradientUnit& gradient() { return *layer->styleUnit2D()->gradientUnit(); }
  // The layer's stored style unit dictionary.
  vl::Value storedStyle() const { return layer->serialize()[key_styleUnit]; }
  // Taken from a new serialization at each call. Checking it beside the live unit catches an edit
  // that changes the object but would be lost on saving.
  vl::Value storedGradient() const { return storedStyle()[key_gradientUnit]; }

  QImage exported() { return vltest::exportedPage(*w.document); }


  // Chooses the item with the title from the pop-up's menu with the keyboard, as a user would.
  void choose(VLPopUpButton* popUp, const QString& title) {
    // A failed ASSERT in a helper leaves the helper alone; the calling test goes on, and its later
    // checks fail as well.
    ASSERT_TRUE(vltest::chooseFromPopUp(popUp, title)) << title.toStdString();
  }


  // Clicks the stop nearest the location and picks the colour in the colour panel.
  void pickStopColor(double location, const QColor& color) {
    // The bar runs vertically, with location 0 at the bottom and 1 at the top, and yForLocation()
    // turns a location into a widget coordinate.
    VLGradientControl* bar = ui->gradientControl;
    const QPoint at(int(bar->gradientRect().center().x()), int(bar->yForLocation(location)));
    QTest::mouseClick(bar, Qt::LeftButton, {}, at);
    // The panel is shared by several controls and its colour goes to the current owner, so the
    // click must have made the bar the owner before a colour is set.
    ASSERT_TRUE(VLColorPanel::isOwner(bar));
    VLColorPanel::sharedColorPanel()->setCurrentColor(color);
    QApplication::processEvents();
  }

  // The switch to a gradient, a third stop by a double click on the bar, and
  // the colours blue, red and green from the bottom up.
  void makeThreeStopGradient() {
    // Leaves several steps on the undo stack: the switch, the added stop and the colours. A test
    // that counts steps afterwards has to clear the stack first.
    QTest::mouseClick(ui->plainOrGradientFillMatrix->cellWithTag(1), Qt::LeftButton);
    VLGradientControl* bar = ui->gradientControl;
    // The middle stop must exist before it can be coloured; pickStopColor() would otherwise pick
    // whichever stop is nearest to 0.5.
    QTest::mouseDClick(bar, Qt::LeftButton, {}, QPoint(int(bar->gradientRect().center().x()), int(bar->yForLocation(0.5))));
    pickStopColor(0.5, Qt::red);
    pickStopColor(0, Qt::blue);
    pickStopColor(1, Qt::green);
    QApplication::processEvents();
  }

  // The cell also holds entries between the colour stops, which isColorStop() sorts out. A
  // gradient with three colours therefore has five entries but counts as 3 here.
  int colorStops() const {
    int n = 0;
    const VLGradientControlCell& cell = ui->gradientControl->cell();
    for (int i = 0; i < cell.count(); ++i) n += cell.isColorStop(i) ? 1 : 0;
    return n;
  }

  // One undo step, named as given, takes the check back to where it was.
  void expectOneUndoStep(const std::string& name) { vltest::expectOneUndoStep(undo(), name); }


  // Declared first and so destroyed last, after the layer and the pointers below that reach into
  // its window.
  DocumentWindow w;
  std::shared_ptr<VL3Layer> layer;
  std::vector<QPoint> mask;  // the text's pixels on the exported page
  // Exports the page anew at each call but keeps the mask from the setup. This works as long as a
  // test leaves the text's shape and place alone.
  Ink ink() { return inkOf(exported(), mask); }
  // Borrowed from the window in `w`, as is `ui`, and null until SetUp has run. Neither is deleted
  // here.
  VLStyleController* style = nullptr;
  const VLStyleInspectorFillUI* ui = nullptr;
};

TEST_F(FillSession, PickingTheGradientSwitchMakesALinearGradientFillInOneStep) {
  const Ink plain = ink();
  // Adding the two distances makes the check independent of the gradient's direction. A flat fill
  // stays below 40 and a gradient has to exceed 60, which leaves room for rendering noise between
  // them.
  EXPECT_LT(distance(plain.left, plain.right) + distance(plain.top, plain.bottom), 40);

  QTest::mouseClick(ui->plainOrGradientFillMatrix->cellWithTag(1), Qt::LeftButton);
  EXPECT_EQ(layer->styleUnit2D()->fillType(), VL3FillTypeGradient);
  EXPECT_EQ(storedStyle()[key_styleFillingType].intValue(), VL3FillTypeGradient);
  EXPECT_EQ(storedGradient()[key_styleGradientType].intValue(), VL3GradientUnit::kLinear);
  EXPECT_EQ(ui->fillTabView->currentWidget()->property("identifier").toString(), "Gradient");
  EXPECT_EQ(ui->gradientTabView->currentWidget()->property("identifier").toString(), "ANGLE");
  const Ink linear = ink();
  EXPECT_GT(distance(linear.left, linear.right) + distance(linear.top, linear.bottom), 60)
      << linear.top.name().toStdString() << linear.bottom.name().toStdString() << linear.left.name().toStdString();
  // The click changes both the fill type and the gradient's type, and both belong to one step
  // named after the gradient's type.
  expectOneUndoStep(VLLayersController::undoActionNameForKeyPath("styleUnit2D.gradientUnit.type"));

  undo().undo();
  EXPECT_EQ(layer->styleUnit2D()->fillType(), VL3FillTypeColor);
  EXPECT_EQ(gradient().type(), VL3GradientUnit::kPlainColor);
  // The switch has to follow the undo as well, not just the model.
  EXPECT_EQ(ui->plainOrGradientFillMatrix->selectedTag(), 0);
}

TEST_F(FillSession, AThreeStopGradientPickedFromThePopUpIsStoredAndUndoneByName) {
  makeThreeStopGradient();
  ASSERT_EQ(colorStops(), 3);
  const vl::Gradient made = gradient().gradient();
  // A copied layer has to carry the gradient too, or duplicating it would lose the stops.
  EXPECT_TRUE(layer->copy()->styleUnit2D()->gradientUnit()->gradient() == made);
  // Green above, red across the middle, blue below.
  const Ink linear = ink();
  // The top third also takes in part of the blend towards red. If the blend is even over the
  // text's height, it averages about 170 green to 85 red, so a lead of 60 is asked for and not
  // pure green.
  EXPECT_GT(linear.top.green(), linear.top.red() + 60);
  EXPECT_GT(linear.bottom.blue(), linear.bottom.red() + 60);
  undo().removeAllActions();

  choose(ui->gradientPopUp, "Radial Gradient");
  // The item titled Radial Gradient stores the inverse radial type, whose controls are on the
  // position page.
  EXPECT_EQ(gradient().type(), VL3GradientUnit::kInverseRadial);
  EXPECT_EQ(storedGradient()[key_styleGradientType].intValue(), VL3GradientUnit::kInverseRadial);
  EXPECT_EQ(ui->gradientTabView->currentWidget()->property("identifier").toString(), "POSITION");
  const Ink radial = ink();
  // Compares the rendered colours, so a type that is stored but not drawn would fail here.
  EXPECT_GT(distance(linear.left, radial.left) + distance(linear.top, radial.top), 30);
  expectOneUndoStep("Change Fill Type");
  undo().undo();
  EXPECT_EQ(gradient().type(), VL3GradientUnit::kLinear);
  EXPECT_EQ(ui->gradientTabView->currentWidget()->property("identifier").toString(), "ANGLE");
  // The stops are not touched by the change of type, so they are the same after going to radial
  // and back.
  EXPECT_TRUE(gradient().gradient() == made);
}

}  // namespace

namespace {

// The canvas as drawn now.
QImage canvasPicture(VLView* canvas) {
  // Draws at once, so the grabbed picture shows the model's present state and not the last
  // scheduled repaint. The fixed format lets two pictures be compared with ==.
  canvas->renderNow();
  return canvas->grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

TEST_F(FillSession, DraggingTheAngleDialTurnsTheGradientLiveAndIsOneStep) {
  makeThreeStopGradient();
  undo().removeAllActions();
  const double before = gradient().angle();
  const QImage start = canvasPicture(w.canvas());
  VLCircularSlider* dial = ui->gradientAngleSlider;
  ASSERT_TRUE(dial->isVisible());
  const QPointF c = dial->dialCenter();
  // Six pixels inside the dial's edge, so that rounding cannot put a point outside it.
  const double r = dial->width() / 2.0 - 6;
  // Angles run counter-clockwise from the right. The sine is subtracted because y grows downwards
  // in a widget: 90 degrees gives a point straight above the centre.
  auto at = [&](double degrees) {
    const double a = degrees * M_PI / 180;
    return QPoint(int(std::lround(c.x() + r * std::cos(a))), int(std::lround(c.y() - r * std::sin(a))));
  };
  std::vector<double> angles;
  std::vector<QImage> frames;
  QTest::mousePress(dial, Qt::LeftButton, {}, at(0));
  // The angle and the canvas are recorded while the button is still held, which is what shows that
  // the drag acts live.
  for (double degrees : {30.0, 120.0, 200.0}) {
    QTest::mouseMove(dial, at(degrees));
    angles.push_back(gradient().angle());
    frames.push_back(canvasPicture(w.canvas()));
  }
  // Released where the last move ended, so the release itself brings no new angle.
  QTest::mouseRelease(dial, Qt::LeftButton, {}, at(200));
  // The model and the canvas follow every move, before the release.
  for (size_t i = 0; i < angles.size(); ++i) {
    EXPECT_NE(angles[i], before) << i;
    // Each frame is compared with the one before it, the first with the picture taken before the
    // press.
    EXPECT_FALSE(frames[i] == (i == 0 ? start : frames[i - 1])) << i;
    if (i > 0) {
      // The moves are 90 and 80 degrees apart, so 30 is a loose limit. It also holds if an angle
      // of 200 is stored as -160.
      EXPECT_GT(std::abs(angles[i] - angles[i - 1]), 30) << i;
    }
  }
  const double after = gradient().angle();
  // The dial shows the model's degrees through the transformer.
  const auto degrees = vl::ValueTransformer::valueTransformerForName("DegreeValueTransformer");
  ASSERT_TRUE(degrees);
  // The dial keeps its angle in a form of its own; the transformer's reverse direction turns it
  // into the model's degrees.
  auto shown = [&] { return degrees->reverseTransformedValue(vl::Value(dial->angle())).doubleValue(); };
  // The remainder folds the difference into -180 to 180, so 350 and -10 degrees count as the same
  // direction.
  EXPECT_NEAR(std::remainder(after - shown(), 360), 0, 1e-6);
  EXPECT_DOUBLE_EQ(storedGradient()[key_styleGradientAngle].doubleValue(), after);
  // Turned by a quarter or more, the gradient runs across: its ends move from top and bottom to the sides.
  const Ink turned = ink();
  EXPECT_GT(distance(turned.left, turned.right), 60);

  // The press, three moves and the release must end up as a single step, although the model
  // changed several times in between.
  expectOneUndoStep(VLLayersController::undoActionNameForKeyPath("styleUnit2D.gradientUnit.angle"));
  undo().undo();
  EXPECT_DOUBLE_EQ(gradient().angle(), before);
  EXPECT_NEAR(std::remainder(shown() - before, 360), 0, 1e-6);
}

}  // namespace

namespace {

// The spread of the ink's grey levels: a flat fill gives about 0.
double spread(const QImage& page, const std::vector<QPoint>& mask) {
  // The standard deviation, from the mean of the squares less the square of the mean. Half the
  // pixels at 100 and half at 140 give 14800 - 14400 = 400, so a spread of 20.
  double sum = 0, squares = 0;
  for (const QPoint& p : mask) {
    const double g = qGray(page.pixel(p));
    sum += g, squares += g * g;
  }
  const double n = double(mask.size());
  // For a flat fill, rounding can make the difference slightly negative, and its root would be
  // NaN; the maximum with 0 prevents that. An empty mask gives 0.
  return n > 0 ? std::sqrt(std::max(0.0, squares / n - (sum / n) * (sum / n))) : 0;
}

TEST_F(FillSession, TheTextureCellShowsItsPageAndTurnsTheFillOnButKeepsTheFillType) {
  // Switched off directly in the model, so that the click on the cell has something to turn on.
  layer->styleUnit2D()->setIsFill(false);
  QTest::mouseClick(ui->fillTypeButtonsMatrix->cellWithTag(1), Qt::LeftButton);
  EXPECT_TRUE(layer->styleUnit2D()->isFill());
  // Opening the page is not yet a choice of texture; the fill type changes once a placement or a
  // file is picked.
  EXPECT_EQ(layer->styleUnit2D()->fillType(), VL3FillTypeColor);
  EXPECT_EQ(ui->fillTabView->currentWidget()->property("identifier").toString(), "Texture");
  // Without a texture fill the placement controls wait.
  EXPECT_FALSE(ui->textureSlider->isEnabled());
  expectOneUndoStep("Change Fill Type");
  undo().undo();
  EXPECT_FALSE(layer->styleUnit2D()->isFill());
}

TEST_F(FillSession, APlacementFromThePopUpMakesATextureFillStoredAndUndoneInOneStep) {
  const QImage plainPage = exported();
  // Sets the baseline: below 3 is flat, and the textured page further down has to exceed 8.
  EXPECT_LT(spread(plainPage, mask), 3);
  QTest::mouseClick(ui->fillTypeButtonsMatrix->cellWithTag(1), Qt::LeftButton);
  // The cell click may be a step of its own; clearing it leaves the placement as the one step to
  // be counted.
  undo().removeAllActions();

  choose(ui->textureFitPositionPopUpButton, "Fit");
  // This reference is used again after the undo, so the test relies on undo restoring the values
  // inside the same unit.
  VL3TextureUnit& texture = *layer->styleUnit2D()->textureUnit();
  EXPECT_EQ(texture.type(), VL3TextureUnit::kFit);
  // The test picks no file, only a placement, and that alone has to turn the layer into a texture
  // fill.
  EXPECT_EQ(layer->styleUnit2D()->fillType(), VL3FillTypeTexture);
  EXPECT_EQ(storedStyle()[key_styleFillingType].intValue(), VL3FillTypeTexture);
  EXPECT_EQ(storedStyle()[key_textureUnit][key_styleTextureType].intValue(), VL3TextureUnit::kFit);
  // Fit places without turning: the offset pad and scale work, the angle dial waits.
  EXPECT_TRUE(ui->textureSlider->isEnabled());
  EXPECT_TRUE(ui->scaleTextureSlider->isEnabled());
  EXPECT_FALSE(ui->textureAngleSlider->isEnabled());
  const QImage texturedPage = exported();
  EXPECT_GT(spread(texturedPage, mask), 8);
  expectOneUndoStep(VLLayersController::undoActionNameForKeyPath("styleUnit2D.textureUnit.type"));
  undo().undo();
  // One step back restores both halves of the edit, the placement and the fill type, and the page
  // is flat again.
  EXPECT_EQ(texture.type(), VL3TextureUnit::kTile);
  EXPECT_EQ(layer->styleUnit2D()->fillType(), VL3FillTypeColor);
  EXPECT_LT(spread(exported(), mask), 3);

  choose(ui->textureFitPositionPopUpButton, "Tile");
  EXPECT_TRUE(ui->textureAngleSlider->isEnabled());
  // The offset pad moves the tiles.
  const QImage tiled = exported();
  VLStereoSlider* pad = ui->textureSlider;
  // Clicks 20 pixels right of the pad's centre and 10 above it. The centre stands for no offset,
  // so a click exactly there would prove nothing.
  QTest::mouseClick(pad, Qt::LeftButton, {}, QPoint(pad->width() / 2 + 20, pad->height() / 2 - 10));
  EXPECT_NE(texture.phase().x, 0);
  EXPECT_TRUE(storedStyle()[key_textureUnit].contains(key_styleTexturePhase));
  EXPECT_FALSE(exported() == tiled);
}

TEST_F(FillSession, TheKeyColourWellAndItsResetAreUndoableDocumentEdits) {
  QTest::mouseClick(ui->fillTypeButtonsMatrix->cellWithTag(1), Qt::LeftButton);
  // Goes straight to the controller's method, without the browser, so that the unit has a texture
  // whose colours are known.
  style->textureChangeWithPath(VLWorkspace::texturesFolder() + "/Paper/paper_kraft.jpg");
  choose(ui->textureFitPositionPopUpButton, "Tile");
  VL3TextureUnit& texture = *layer->styleUnit2D()->textureUnit();
  ASSERT_TRUE(texture.texture());
  // Works out the expected colour from the same picture, so no fixed colour has to be kept in step
  // with the image file.
  const vl::Color dominant = VelloraImageAdditions::appropriateColor(*texture.texture());
  undo().removeAllActions();

  QTest::mouseClick(ui->textureKeyColorWell, Qt::LeftButton);
  ASSERT_TRUE(VLColorPanel::isOwner(ui->textureKeyColorWell));
  VLColorPanel::sharedColorPanel()->setCurrentColor(QColor(200, 30, 30));
  QApplication::processEvents();
  ASSERT_TRUE(texture.hasOwnKeyColor());
  // 200 of 255 is about 0.784. The tolerance of 0.01 is roughly two and a half colour levels,
  // enough for rounding on the way through the panel.
  EXPECT_NEAR(texture.keyColor()->red(), 200 / 255.0, 0.01);
  EXPECT_NEAR(layer->copy()->styleUnit2D()->textureUnit()->keyColor()->red(), 200 / 255.0, 0.01);
  expectOneUndoStep("Texture Color");
  undo().undo();
  // Undo has to remove the key colour altogether, not replace it with a default one.
  EXPECT_FALSE(texture.hasOwnKeyColor());
  // Brings the chosen colour back, because the reset below needs one to replace.
  undo().redo();
  ASSERT_TRUE(texture.hasOwnKeyColor());
  undo().removeAllActions();

  QTest::mouseClick(ui->textureKeyColorResetButton, Qt::LeftButton);
  ASSERT_TRUE(texture.keyColor());
  // The reset stores the picture's dominant colour as the key colour, and the well shows the same
  // value.
  EXPECT_TRUE(*texture.keyColor() == dominant);
  EXPECT_TRUE(ui->textureKeyColorWell->color() == dominant);
  expectOneUndoStep("Texture Color");
  undo().undo();
  EXPECT_NEAR(texture.keyColor()->red(), 200 / 255.0, 0.01);
}

// The key colour chosen in the texture controls recolours the texture
// browser's SVG pictures; its reset shows them in their own colours again.
TEST_F(FillSession, TheKeyColourRecoloursTheBrowsersSVGTexturesAndItsResetRestoresThem) {
  // The SVG reader has to be known before the browser loads the folder, or keyed.svg could not be
  // read as a picture.
  VLSVGImageRep::registerClass();
  QTemporaryDir folder;
  QFile svg(folder.filePath("keyed.svg"));
  ASSERT_TRUE(svg.open(QIODevice::WriteOnly));
  // One red rectangle covers the whole picture, so the middle pixel is enough to tell its own
  // colour from the key colour.
  svg.write("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40\" height=\"40\" viewBox=\"0 0 40 40\">"
            "<rect id=\"key\" x=\"0\" y=\"0\" width=\"40\" height=\"40\" fill=\"#ff0000\"/></svg>");
  svg.close();
  QImage plain(40, 40, QImage::Format_ARGB32);
  // The counterpart: equally red but not an SVG, so it must stay red whatever the key colour is.
  plain.fill(Qt::red);
  ASSERT_TRUE(plain.save(folder.filePath("plain.png")));

  QTest::mouseClick(ui->fillTypeButtonsMatrix->cellWithTag(1), Qt::LeftButton);
  VLTextureBrowserView* browser = style->textureBrowserView();
  ASSERT_NE(browser, nullptr);
  browser->loadIKBrowserWithInfo({{folder.path().toStdString()}, std::nullopt, true});
  ASSERT_EQ(browser->images().size(), 2u);
  VLImageBrowserView& grid = *browser->ikImageBrowser();
  // Finds pictures by file name, as the test does not depend on the browser's order. The index is
  // looked up again after each load, because loading replaces the list.
  const auto indexOf = [&](const char* name) {
    for (size_t i = 0; i < browser->images().size(); ++i)
      if (QFileInfo(QString::fromStdString(browser->images()[i]->mPath())).fileName() == QLatin1String(name))
        return int(i);
    return -1;
  };
  // The thumbnail's middle pixel once it has been made.
  const auto middle = [&](int index) {
    // Thumbnails are made on demand, so the lambda paints the grid and polls for up to 10 seconds.
    // If none appears, the expectation fails and the colour returned is invalid.
    QColor colour;
    EXPECT_TRUE(QTest::qWaitFor([&] {
      grid.viewport()->grab();  // painting asks for the thumbnails shown
      const QImage thumbnail = grid.thumbnailForIndex(index);
      if (thumbnail.isNull()) return false;
      colour = thumbnail.pixelColor(thumbnail.width() / 2, thumbnail.height() / 2);
      return true;
    }, 10000));
    return colour;
  };
  EXPECT_LT(distance(middle(indexOf("keyed.svg")), Qt::red), 40);

  QTest::mouseClick(ui->textureKeyColorWell, Qt::LeftButton);
  ASSERT_TRUE(VLColorPanel::isOwner(ui->textureKeyColorWell));
  VLColorPanel::sharedColorPanel()->setCurrentColor(QColor(0, 0, 255));
  QApplication::processEvents();
  // The colour was picked for the layer's texture, and the controller has to hand it on to the
  // browser.
  ASSERT_TRUE(browser->keyColor());
  // The edit brought the browser to the layer's texture category; a folder
  // loaded later shows its SVG pictures in the key colour.
  browser->loadIKBrowserWithInfo({{folder.path().toStdString()}, std::nullopt, true});
  // Checked on its own, because indexOf() answers -1 for a name that is not listed.
  ASSERT_GE(indexOf("keyed.svg"), 0);
  EXPECT_LT(distance(middle(indexOf("keyed.svg")), Qt::blue), 40) << "the SVG texture is not recoloured";
  EXPECT_LT(distance(middle(indexOf("plain.png")), Qt::red), 40) << "a picture that is no SVG changed";
  // The pictures shown follow a new key colour at once.
  browser->setKeyColor(vl::Color::rgb(0, 1, 0));
  // This colour is given to the browser itself and the folder is not loaded again, so the existing
  // thumbnail has to be renewed.
  EXPECT_LT(distance(middle(indexOf("keyed.svg")), Qt::green), 40);

  QTest::mouseClick(ui->textureKeyColorResetButton, Qt::LeftButton);
  EXPECT_FALSE(browser->keyColor());
  // Loaded again for the same reason as above: the picture may be listed under another category
  // after an edit.
  browser->loadIKBrowserWithInfo({{folder.path().toStdString()}, std::nullopt, true});
  EXPECT_LT(distance(middle(indexOf("keyed.svg")), Qt::red), 40) << "the reset left the SVG texture recoloured";
}

// The key-colour reset with Option chooses a post-effect file: the file is
// referenced by its path and never opened or run.
TEST_F(FillSession, OptionClickingTheResetReferencesThePostEffectFileAndNeverRunsIt) {
  QTest::mouseClick(ui->fillTypeButtonsMatrix->cellWithTag(1), Qt::LeftButton);
  choose(ui->textureFitPositionPopUpButton, "Tile");
  VL3TextureUnit& texture = *layer->styleUnit2D()->textureUnit();
  QTemporaryDir folder;
  // The script would create this file if it were ever run, so its absence is the evidence the test
  // looks for.
  const QString marker = folder.filePath("ran");
  const QString script = folder.filePath("effect.qtz");
  {
    // The inner block closes the file, so its contents are on disk before anything refers to it.
    QFile file(script);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral("#!/bin/sh\ntouch '%1'\n").arg(marker).toUtf8());
  }
  // With the executable bit set, an attempt to run the script could succeed. Without it, a missing
  // marker would not tell a refused start from none at all.
  QFile::setPermissions(script, QFile::permissions(script) | QFileDevice::ExeOwner);
  std::optional<std::string> answer = script.toStdString();
  int asked = 0;
  // Stands in for the file dialog and answers at once. It reads `answer` when called, so the test
  // can change the reply later. It captures locals by reference and is static, so it has to be
  // removed at the end.
  VLStyleController::setPostEffectFileChooser([&](QWidget* window, std::function<void(std::optional<std::string>)> done) {
    ++asked;
    EXPECT_EQ(window, w.window->mainWindow());
    done(answer);
  });
  w.window->mainWindow()->activateWindow();
  QApplication::setActiveWindow(w.window->mainWindow());
  undo().removeAllActions();

  // Qt's Alt modifier is the Option key on a Mac keyboard. Without it the same button resets the
  // key colour.
  QTest::mouseClick(ui->textureKeyColorResetButton, Qt::LeftButton, Qt::AltModifier);
  ASSERT_EQ(asked, 1);
  ASSERT_TRUE(texture.postEffectPath().isString());
  EXPECT_EQ(texture.postEffectPath().stringValue(), script.toStdString());
  // Choosing a file must not also carry out the ordinary reset, which would have stored a key
  // colour.
  EXPECT_FALSE(texture.hasOwnKeyColor());
  expectOneUndoStep("Texture Color");
  // Gives a process that was started by mistake time to create the marker.
  QTest::qWait(50);
  EXPECT_FALSE(QFile::exists(marker));

  // Cancelling removes the composition, as its own step.
  answer = std::nullopt;
  // The chooser now answers with no file, which stands for a cancelled dialog and clears the path
  // set before.
  QTest::mouseClick(ui->textureKeyColorResetButton, Qt::LeftButton, Qt::AltModifier);
  EXPECT_TRUE(texture.postEffectPath().isNull());
  QApplication::processEvents();
  undo().undo();
  // One step back brings the path alone into view again, so choosing and clearing were kept apart
  // on the stack.
  EXPECT_EQ(texture.postEffectPath().stringValue(), script.toStdString());
  EXPECT_FALSE(QFile::exists(marker));
  VLStyleController::setPostEffectFileChooser(nullptr);
}

TEST_F(FillSession, TexturesFromTheLibraryAreReferencedRelativelyAndOthersAreCopiedIntoTheSandbox) {
  const Ink plain = ink();
  const std::string library = VLWorkspace::texturesFolder() + "/Paper/paper_kraft.jpg";
  ASSERT_TRUE(QFile::exists(QString::fromStdString(library)));
  style->textureChangeWithPath(library);
  VL3TextureUnit& texture = *layer->styleUnit2D()->textureUnit();
  // The reference is the part below the textures folder, so it does not depend on where the
  // program is installed.
  EXPECT_EQ(texture.dataRef(), std::optional<std::string>("Paper/paper_kraft.jpg"));
  EXPECT_EQ(layer->styleUnit2D()->fillType(), VL3FillTypeTexture);
  expectOneUndoStep("Change Texture");
  undo().removeAllActions();

  QTemporaryDir folder;
  const QString own = folder.filePath("mine.jpg");
  // The same picture placed outside the library, so the location is the one thing that differs
  // between the two cases.
  ASSERT_TRUE(QFile::copy(QString::fromStdString(library), own));
  style->textureChangeWithPath(own.toStdString());
  ASSERT_TRUE(texture.dataRef());
  // The reference is not the path given but a name inside the sandbox, and the next check finds
  // the copied file there.
  EXPECT_NE(*texture.dataRef(), own.toStdString());
  EXPECT_TRUE(QFile::exists(QString::fromStdString(VLWorkspace::getSandboxResourcesPath() + "/" + *texture.dataRef())))
      << *texture.dataRef();
  EXPECT_GT(distance(ink().left, plain.left), 60);
  undo().undo();
  EXPECT_EQ(texture.dataRef(), std::optional<std::string>("Paper/paper_kraft.jpg"));
}

// A file of a custom texture folder that is no picture is not copied into
// the program's data: one message in front of the window, one log line, and
// the text keeps its look.
TEST_F(FillSession, ABadFileOfACustomTextureFolderIsNotCopiedAndTheLookStays) {
  QTest::mouseClick(ui->fillTypeButtonsMatrix->cellWithTag(1), Qt::LeftButton);
  VLTextureBrowserView* browser = style->textureBrowserView();
  ASSERT_TRUE(browser);
  QTemporaryDir folder;
  {
    // The extension is that of a picture, so the browser lists the file; the contents fail when it
    // is picked.
    QFile bad(folder.filePath("broken.jpg"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("these bytes are no picture");
  }
  // Answers the folder dialog at once with the temporary folder. The runner is static and captures
  // a local, so it is taken away again as soon as the item has been chosen.
  VLTextureBrowserView::setOpenPanelRunner(
      [&](QWidget*, std::function<void(std::optional<QStringList>)> done) { done(QStringList{folder.path()}); });
  choose(browser->textureCatalogPopUpButton(), "Custom Folder...");
  VLTextureBrowserView::setOpenPanelRunner(nullptr);
  int index = -1;
  for (size_t i = 0; i < browser->images().size(); ++i)
    if (browser->images()[i]->mPath() == folder.filePath("broken.jpg").toStdString()) index = int(i);
  ASSERT_GE(index, 0);
  undo().removeAllActions();
  // The look, the stored style and the sandbox's file list are recorded before the click, and each
  // is compared after it.
  const Ink before = ink();
  const vl::Value styleBefore = storedStyle();
  const QStringList sandbox =
      QDir(QString::fromStdString(VLWorkspace::getSandboxResourcesPath())).entryList(QDir::Files, QDir::Name);

  // Has to exist before the click so that it catches the message and the log line that the click
  // causes.
  vltest::ShownErrors errors;
  VLImageBrowserView& thumbnails = *browser->ikImageBrowser();
  QTest::mouseClick(thumbnails.viewport(), Qt::LeftButton, {}, thumbnails.itemFrameAtIndex(index).center());
  QApplication::processEvents();
  ASSERT_EQ(errors.shown.size(), 1u);
  EXPECT_EQ(errors.shown[0].parent, w.window->mainWindow());
  EXPECT_TRUE(errors.shown[0].title.contains("broken.jpg")) << errors.shown[0].title.toStdString();
  EXPECT_EQ(errors.logLines("cannot be used"), 1u);
  EXPECT_EQ(storedStyle(), styleBefore);
  // A refused file leaves no step behind either; otherwise the user would undo something that
  // never happened.
  EXPECT_EQ(undo().undoCount(), 0u);
  EXPECT_EQ(QDir(QString::fromStdString(VLWorkspace::getSandboxResourcesPath())).entryList(QDir::Files, QDir::Name),
            sandbox);
  const Ink after = ink();
  EXPECT_EQ(after.pixels, before.pixels);
  EXPECT_LT(distance(after.left, before.left), 10);
}

}  // namespace

namespace {

// The index of the preset item whose file name is `name`.
int presetIndex(const VLStyleController& style, const std::string& name) {
  // Skips items whose represented object is not a string and returns -1 when no file name matches,
  // so callers check the index before using it.
  const auto& items = style.gradientItems();
  for (size_t i = 0; i < items.size(); ++i) {
    const vl::Value& path = items[i]->representedObject();
    if (path.isString() && QFileInfo(QString::fromStdString(path.stringValue())).fileName().toStdString() == name)
      return int(i);
  }
  return -1;
}

TEST_F(FillSession, ThePresetsPopOverListsTheGradientsFolderSortedAndTogglesBesideItsButton) {
  const VLGradientPresetsUI& presets = style->gradientPresetsUI();
  QTest::mouseClick(ui->gradientPresetsButton, Qt::LeftButton);
  QApplication::processEvents();
  ASSERT_TRUE(presets.gradientBrowserPopover->isVisible());
  // Reads the folder independently, sorted by name without regard to case. Folders are included
  // because a .vlstyle preset can be a package, that is, a directory.
  const QStringList expected = QDir(QString::fromStdString(VLWorkspace::styleTemplatePath() + "/Gradients"))
                                   .entryList({"*.plist", "*.vlstyle", "*.PLIST"}, QDir::Files | QDir::Dirs, QDir::Name | QDir::IgnoreCase);
  ASSERT_FALSE(expected.isEmpty());
  // The sizes must match before the loop, which indexes the items by the positions in the expected
  // list.
  ASSERT_EQ(style->gradientItems().size(), size_t(expected.size()));
  for (int i = 0; i < expected.size(); ++i)
    EXPECT_EQ(QFileInfo(QString::fromStdString(style->gradientItems()[size_t(i)]->representedObject().stringValue()))
                  .fileName(),
              expected[i]);
  EXPECT_EQ(presets.gradientImageBrowser->toolTipCount(), expected.size());
  EXPECT_EQ(presets.gradientImageBrowser->items().size(), style->gradientItems().size());
  // Beside the button (on the left when the right has no room), pointing at it.
  const QRect button(ui->gradientPresetsButton->mapToGlobal(QPoint(0, 0)), ui->gradientPresetsButton->size());
  const QRect frame = presets.gradientBrowserPopover->frameGeometry();
  EXPECT_TRUE(frame.left() >= button.right() || frame.right() <= button.left())
      << frame.left() << " " << frame.right() << " " << button.left();
  EXPECT_TRUE(presets.gradientBrowserPopover->arrowEdge().has_value());
  // The representation button switches the thumbnail size.
  const unsigned mode = presets.gradientImageBrowser->representationMode();
  QTest::mouseClick(presets.gradientImageBrowserRepresentationButton, Qt::LeftButton);
  EXPECT_NE(presets.gradientImageBrowser->representationMode(), mode);
  // Ties the button to the mode: it is unchecked for mode 1 and checked for any other.
  EXPECT_EQ(presets.gradientImageBrowserRepresentationButton->isChecked(), presets.gradientImageBrowser->representationMode() != 1);
  QTest::mouseClick(ui->gradientPresetsButton, Qt::LeftButton);
  EXPECT_FALSE(presets.gradientBrowserPopover->isVisible());
}

TEST_F(FillSession, APresetClickedInTheBrowserGivesItsGradientToThe2DLayersKeepingTheirAngles) {
  // This layer has a 2D style unit as well but must not receive the preset. Its gradient is
  // serialized here and compared after the click.
  w.add(vltest::shapeLayer({{20, 20}, {80, 80}}, true));
  const std::shared_ptr<VL3Layer> solid = w.document->layers().back();
  ASSERT_TRUE(solid->styleUnit2D());
  const vl::Value solidStyle = solid->styleUnit2D()->gradientUnit()->serialize();
  // Set in the model before the stack is cleared, so this angle is no undo step and survives the
  // undo at the end.
  gradient().setAngle(45);
  w.canvas()->setSelectedLayerIndexes(VLIndexSet{0, 1});
  QApplication::processEvents();
  undo().removeAllActions();
  const QImage before = exported();

  QTest::mouseClick(ui->gradientPresetsButton, Qt::LeftButton);
  const int index = presetIndex(*style, "001.plist");
  ASSERT_GE(index, 0);
  const std::string path = style->gradientItems()[size_t(index)]->representedObject().stringValue();
  // Reads the same preset file without the controller, which gives the expected type and stops.
  const auto preset = std::dynamic_pointer_cast<VL3GradientUnit>(
      VL3GradientUnit().initWithDictionary(vl::PropertyList::readFile(path)));
  ASSERT_TRUE(preset);
  // If the preset's own angle were 45 too, the test could not tell a kept angle from a copied one.
  ASSERT_NE(preset->angle(), 45);
  VLImageBrowserView* browser = style->gradientPresetsUI().gradientImageBrowser;
  QTest::mouseClick(browser->viewport(), Qt::LeftButton, {}, browser->itemFrameAtIndex(index).center());
  QApplication::processEvents();
  ASSERT_EQ(browser->selectionIndexes(), QList<int>{index});

  EXPECT_EQ(layer->styleUnit2D()->fillType(), VL3FillTypeGradient);
  EXPECT_EQ(gradient().type(), preset->type());
  EXPECT_TRUE(gradient().gradient() == preset->gradient());
  EXPECT_DOUBLE_EQ(gradient().angle(), 45);
  EXPECT_DOUBLE_EQ(storedGradient()[key_styleGradientAngle].doubleValue(), 45);
  EXPECT_EQ(storedGradient()[key_styleGradientType].intValue(), preset->type());
  EXPECT_TRUE(solid->styleUnit2D()->gradientUnit()->serialize() == solidStyle);
  EXPECT_FALSE(exported() == before);
  QApplication::processEvents();
  // Both layers were selected, but the click is one edit and so one step.
  ASSERT_EQ(undo().undoCount(), 1u);
  undo().undo();
  EXPECT_EQ(gradient().type(), VL3GradientUnit::kPlainColor);
  EXPECT_EQ(layer->styleUnit2D()->fillType(), VL3FillTypeColor);
  EXPECT_DOUBLE_EQ(gradient().angle(), 45);
}

TEST_F(FillSession, PresetsThatGiveNoGradientChangeNothing) {
  QTemporaryDir folder;
  const std::string broken = folder.filePath("broken.plist").toStdString();
  {
    QFile file(QString::fromStdString(broken));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The unknown element and the unclosed plist make this unreadable as a property list. The
    // other presets fail differently: an array where a dictionary is expected, a package without a
    // document, and a file that does not exist.
    file.write("<plist><dict><key>gradient type</key><oops/></dict>");
  }
  const std::string array = folder.filePath("array.plist").toStdString();
  ASSERT_TRUE(vl::PropertyList::writeFile(vl::Value(vl::Array{vl::Value(1)}), array, vl::PropertyList::Format::XML));
  const std::string package = folder.filePath("Empty.vlstyle").toStdString();
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(package)));
  const vl::Value stored = gradient().serialize();
  for (const std::string& path : {broken, array, package, folder.filePath("missing.plist").toStdString()}) {
    // The result tells the caller that nothing was applied; the stored gradient and the undo count
    // confirm it.
    EXPECT_FALSE(style->applyGradientPresetAtPath(path)) << path;
    EXPECT_TRUE(gradient().serialize() == stored) << path;
  }
  QApplication::processEvents();
  EXPECT_EQ(undo().undoCount(), 0u);
}

TEST_F(FillSession, AStylePackagePresetGivesItsFirstLayersGradient) {
  VL3GradientUnit source;
  source.setType(VL3GradientUnit::kInverseOval);
  source.setAngle(10);
  source.setGradient(vl::Gradient({{vl::Color::rgb(1, 0, 0, 1), 0.0}, {vl::Color::rgb(0, 0, 1, 1), 1.0}}));
  QTemporaryDir folder;
  const QString package = folder.filePath("Two.vlstyle");
  ASSERT_TRUE(QDir().mkpath(package));
  // The smallest document the preset reader can use: a list of layers whose first entry holds a
  // style unit with a gradient unit. It is written as doc.thread inside the package folder.
  const vl::Value layers(vl::Array{vl::dict({{key_styleUnit, vl::dict({{key_gradientUnit, source.serialize()}})}})});
  ASSERT_TRUE(vl::PropertyList::writeFile(vl::dict({{key_documentLayers, layers}}), (package + "/doc.thread").toStdString(),
                                          vl::PropertyList::Format::XML));
  // Differs from the source's 10 degrees, so the -30 expected below can come from the layer alone.
  gradient().setAngle(-30);
  EXPECT_TRUE(style->applyGradientPresetAtPath(package.toStdString()));
  EXPECT_EQ(gradient().type(), VL3GradientUnit::kInverseOval);
  EXPECT_TRUE(gradient().gradient() == source.gradient());
  EXPECT_DOUBLE_EQ(gradient().angle(), -30);
  EXPECT_EQ(ui->gradientTabView->currentWidget()->property("identifier").toString(), "POSITION");
  EXPECT_EQ(VLStyleInspectorViews::selectedItemTag(ui->gradientPopUp), VL3GradientUnit::kInverseOval);
}

TEST_F(FillSession, ATexturePickedInTheTextureBrowserBecomesTheFillByItsLibraryPath) {
  QTest::mouseClick(ui->fillTypeButtonsMatrix->cellWithTag(1), Qt::LeftButton);
  VLTextureBrowserView* browser = style->textureBrowserView();
  ASSERT_TRUE(browser);
  // Opening the texture page is enough to load the browser and put it into its container.
  EXPECT_TRUE(browser->isLoaded());
  EXPECT_EQ(browser->parentWidget(), ui->textureBrowserContainerView);
  // Finds the category by its title and triggers the action directly, without opening the menu.
  QAction* paper = nullptr;
  for (QAction* item : browser->textureCatalogPopUpButton()->itemArray())
    if (item->text() == "Paper") paper = item;
  ASSERT_TRUE(paper);
  paper->trigger();
  QApplication::processEvents();
  // The test clicks the second picture, so at least two are needed.
  ASSERT_GE(browser->images().size(), 2u);
  EXPECT_EQ(ui->textureControlsTabView->currentWidget()->property("identifier").toString(), "TEXTURE");
  undo().removeAllActions();

  VLImageBrowserView& thumbnails = *browser->ikImageBrowser();
  QTest::mouseClick(thumbnails.viewport(), Qt::LeftButton, {}, thumbnails.itemFrameAtIndex(1).center());
  QApplication::processEvents();
  const std::string picked = browser->images()[1]->mPath();
  const std::string folder = VLWorkspace::texturesFolder() + "/";
  // Searching at position 0 alone is a test for a prefix. The folder ends in a slash, so the cut
  // leaves a path such as Paper/name.jpg without a leading slash.
  ASSERT_EQ(picked.rfind(folder, 0), 0u) << picked;
  VL3TextureUnit& texture = *layer->styleUnit2D()->textureUnit();
  EXPECT_EQ(texture.dataRef(), std::optional<std::string>(picked.substr(folder.size())));
  EXPECT_EQ(layer->styleUnit2D()->fillType(), VL3FillTypeTexture);
  EXPECT_EQ(storedStyle()[key_textureUnit][key_styleTextureDataRef].stringValue(), picked.substr(folder.size()));
  expectOneUndoStep("Change Texture");
  undo().undo();
  EXPECT_EQ(layer->styleUnit2D()->fillType(), VL3FillTypeColor);
  // Before the click the layer had no texture, so undo must clear the reference and not just the
  // fill type.
  EXPECT_FALSE(texture.dataRef());
}

TEST_F(FillSession, TheShadingPageHoldsTheBallPickerThatFollowsTheSelection) {
  QTest::mouseClick(ui->fillTypeButtonsMatrix->cellWithTag(2), Qt::LeftButton);
  EXPECT_EQ(ui->fillTabView->currentWidget()->property("identifier").toString(), "Shading");
  VLShaderController* shading = style->shaderController();
  ASSERT_TRUE(shading);
  // The picker is a view of its own placed into the page's container, so it has to be disabled
  // separately when the selection goes away.
  EXPECT_EQ(shading->parentWidget(), ui->shaderContainerView);
  EXPECT_TRUE(shading->isVisible());
  layer->setLocked(true);
  w.canvas()->setSelectedLayerIndexes(VLIndexSet{});
  QApplication::processEvents();
  // With nothing selected, both the section's own cells and the picker inside it must stop taking
  // input.
  EXPECT_FALSE(ui->fillTypeButtonsMatrix->isEnabled());
  EXPECT_FALSE(shading->categoryPopUp()->isEnabled());
}

}  // namespace

namespace {

// What the section host draws, as shown in the window.
QImage sectionPicture(QWidget& host) {
  // The new image's memory is not initialised, so it is filled first. Drawing the children alone
  // leaves the host's own background out, and gaps between controls stay transparent.
  QImage image(host.size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  host.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  return image;
}

TEST_F(FillSession, TheGradientPageLooksAsReviewed) {
  makeThreeStopGradient();
  gradient().setAngle(30);
  // The angle was set in the model directly, so the controls are refreshed by hand before the
  // picture is taken.
  style->updateControls();
  // As the user sees it: the window active, the keyboard on the canvas.
  QApplication::setActiveWindow(w.window->mainWindow());
  w.canvas()->setFocus();
  QApplication::processEvents();
  const QImage picture = sectionPicture(*ui->host);
  const vltest::GoldenComparison g =
      vltest::compareWithGolden(picture, "inspectors/fill.png", "VELLORA_WRITE_INSPECTOR_FILL");
  ASSERT_TRUE(g.loaded);
  // Makes sure that controls were drawn at all. The comparison after it allows one pixel in a
  // hundred to differ.
  EXPECT_GT(g.inked, 5000);
  // Font rasterising may differ a little between machines.
  EXPECT_LE(g.differing, picture.width() * picture.height() / 100);
}

}  // namespace

namespace {

TEST_F(FillSession, TheSectionSwitchTurnsTheFillOffAndUndoRedrawsTheCanvas) {
  VLComboView* accordion = w.window->ui().inspector2DContentView;
  // The switch is in the section's header, which belongs to the accordion and not to the fill
  // controls, so it is found by the section's identifier.
  const int index = accordion->indexOfViewItemWithIdentifier(VLInspectorSections::Fill);
  ASSERT_GE(index, 0);
  QAbstractButton* fillSwitch = accordion->sections()[size_t(index)].controlView->switchButton();
  ASSERT_TRUE(fillSwitch);
  const QImage before = exported();
  QTest::mouseClick(fillSwitch, Qt::LeftButton);
  EXPECT_FALSE(layer->styleUnit2D()->isFill());
  EXPECT_FALSE(exported() == before);
  QApplication::processEvents();
  // The observer is added after the click's own events have been handled, so the redraws counted
  // here come from the undo.
  int redraws = 0;
  vl::NotificationObservation watch = vl::NotificationCenter::defaultCenter().addObserver(
      VLValidateViewNotification, w.document.get(), [&](const vl::Notification&) { ++redraws; });
  ASSERT_EQ(undo().undoCount(), 1u);
  undo().undo();
  EXPECT_TRUE(layer->styleUnit2D()->isFill());
  EXPECT_GE(redraws, 1);
  // An exact comparison is possible because both pages come from the same export code with the
  // same model state.
  EXPECT_TRUE(exported() == before);
}

TEST_F(FillSession, SelectingSeveralLayersLetsGoOfTheColourPanel) {
  w.add(vltest::shapeLayer({{20, 20}, {80, 80}}));
  // The well owns the panel while one layer is selected. Once the selection grows it has to give
  // the panel up, so a colour chosen later does not go through it.
  QTest::mouseClick(ui->fillColorWell, Qt::LeftButton);
  ASSERT_TRUE(VLColorPanel::isOwner(ui->fillColorWell));
  w.canvas()->setSelectedLayerIndexes(VLIndexSet{0, 1});
  QApplication::processEvents();
  EXPECT_FALSE(VLColorPanel::isOwner(ui->fillColorWell));
}

TEST_F(FillSession, TheColourWellMakesAPlainFillNamedChangeFillColor) {
  // Starts from a gradient, so that choosing a colour has to change the fill type as well as the
  // colour.
  QTest::mouseClick(ui->plainOrGradientFillMatrix->cellWithTag(1), Qt::LeftButton);
  undo().removeAllActions();
  QTest::mouseClick(ui->fillColorWell, Qt::LeftButton);
  ASSERT_TRUE(VLColorPanel::isOwner(ui->fillColorWell));
  VLColorPanel::sharedColorPanel()->setCurrentColor(QColor(0, 160, 0));
  QApplication::processEvents();
  EXPECT_EQ(layer->styleUnit2D()->fillType(), VL3FillTypeColor);
  EXPECT_EQ(gradient().type(), VL3GradientUnit::kPlainColor);
  EXPECT_NEAR(gradient().color().green(), 160 / 255.0, 0.01);
  const Ink green = ink();
  // The colour set was 0, 160, 0; the limits of 140 and 40 allow for colour conversion in the
  // export.
  EXPECT_GT(green.left.green(), 140);
  EXPECT_LT(green.left.red() + green.left.blue(), 40);
  expectOneUndoStep("Change Fill Color");
  undo().undo();
  // The colour edit replaced two types, the gradient's and the fill's, and one undo brings back
  // both.
  EXPECT_EQ(gradient().type(), VL3GradientUnit::kLinear);
  EXPECT_EQ(layer->styleUnit2D()->fillType(), VL3FillTypeGradient);
}

}  // namespace

namespace {

// A change of selection shows the first selected layer's gradient: the pop-up item and the page.
TEST_F(FillSession, TheSelectedLayersGradientTypeChoosesThePopUpItemAndThePage) {
  // A shown tag of -1 means that the type has no item and the pop-up is not checked. Type 0 is the
  // plain colour, which uses the same cell 3 as the gradients.
  const struct {
    int32_t type;
    int shownTag;
    const char* page;
  } cases[] = {{1, 1, "ANGLE"}, {2, 7, "POSITION"}, {3, 7, "POSITION"}, {7, 7, "POSITION"},
               {8, 8, "POSITION"}, {9, 1, "POSITION"}, {0, -1, "EMPTY"}};
  for (const auto& c : cases) {
    // The model is edited directly while nothing is selected; selecting the layer again is the
    // change that makes the section read it.
    w.canvas()->setSelectedLayerIndexes(VLIndexSet{});
    QApplication::processEvents();
    layer->styleUnit2D()->setFillType(c.type == 0 ? VL3FillTypeColor : VL3FillTypeGradient);
    gradient().setType(c.type);
    w.canvas()->setSelectedLayerIndexes(VLIndexSet{0});
    QApplication::processEvents();
    EXPECT_EQ(ui->fillTypeButtonsMatrix->selectedTag(), 3) << c.type;
    EXPECT_EQ(ui->fillTabView->currentWidget()->property("identifier").toString(), "Gradient") << c.type;
    EXPECT_EQ(ui->gradientTabView->currentWidget()->property("identifier").toString(), c.page) << c.type;
    if (c.shownTag > 0) {
      EXPECT_EQ(VLStyleInspectorViews::selectedItemTag(ui->gradientPopUp), c.shownTag) << c.type;
    }
    EXPECT_EQ(ui->plainOrGradientFillMatrix->selectedTag(), c.type == 0 ? 0 : 1) << c.type;
  }
  // Texture and shading layers show their own cells and pages.
  for (const auto& [fillType, tag, page] : {std::tuple{VL3FillTypeTexture, 1, "Texture"}, {VL3FillTypeShading, 2, "Shading"}}) {
    layer->styleUnit2D()->setFillType(fillType);
    w.canvas()->setSelectedLayerIndexes(VLIndexSet{});
    w.canvas()->setSelectedLayerIndexes(VLIndexSet{0});
    QApplication::processEvents();
    EXPECT_EQ(ui->fillTypeButtonsMatrix->selectedTag(), tag);
    EXPECT_EQ(ui->fillTabView->currentWidget()->property("identifier").toString(), page);
  }
  // Nothing selected: the controls wait.
  w.canvas()->setSelectedLayerIndexes(VLIndexSet{});
  QApplication::processEvents();
  EXPECT_FALSE(ui->gradientPopUp->isEnabled());
  EXPECT_FALSE(ui->fillColorWell->isEnabled());
}

TEST(VLStyleControllerLocalization, GermanAndJapaneseTitlesAreSmaller) {
  // The main bundle is shared by the whole process, so its languages are kept here and put back
  // after the loop.
  const std::vector<std::string> before = vl::Bundle::mainBundle().localizations();
  for (const auto& [language, size] : {std::pair{"de", 9.0}, {"ja", 8.0}, {"en", 11.0}}) {
    // Set before the window is made, because each window builds its inspector anew and picks the
    // title size for the language in force.
    vl::Bundle::mainBundle().setPreferredLocalizations({language});
    DocumentWindow w;
    ASSERT_TRUE(w.window && w.window->styleController());
    EXPECT_DOUBLE_EQ(w.window->styleController()->fillUI().fillTypeButtonsMatrix->fontSize(), size) << language;
  }
  vl::Bundle::mainBundle().setPreferredLocalizations(before);
}

}  // namespace

namespace {

TEST_F(FillSession, TheScaleFieldTakesPercentAndTheAngleDialTurnsTheTiles) {
  QTest::mouseClick(ui->fillTypeButtonsMatrix->cellWithTag(1), Qt::LeftButton);
  choose(ui->textureFitPositionPopUpButton, "Tile");
  VL3TextureUnit& texture = *layer->styleUnit2D()->textureUnit();
  // The model keeps a factor and the field shows percent: 1.0 appears as 100.
  EXPECT_DOUBLE_EQ(ui->scaleTextureTextField->value(), texture.textureScale() * 100);
  undo().removeAllActions();
  const QImage before = exported();

  ui->scaleTextureTextField->setFocus();
  // Selects the old number so that the typed one replaces it; Return then commits the value. 250
  // in the field becomes 2.5 in the model, and the slider follows in percent.
  ui->scaleTextureTextField->selectAll();
  QTest::keyClicks(ui->scaleTextureTextField, "250");
  QTest::keyClick(ui->scaleTextureTextField, Qt::Key_Return);
  EXPECT_DOUBLE_EQ(texture.textureScale(), 2.5);
  EXPECT_EQ(ui->scaleTextureSlider->value(), 250);
  EXPECT_DOUBLE_EQ(storedStyle()[key_textureUnit][key_styleTextureScale].doubleValue(), 2.5);
  EXPECT_FALSE(exported() == before);
  expectOneUndoStep(VLLayersController::undoActionNameForKeyPath("styleUnit2D.textureUnit.textureScale"));
  undo().undo();
  EXPECT_DOUBLE_EQ(texture.textureScale(), 1.0);
  EXPECT_EQ(ui->scaleTextureSlider->value(), 100);
  undo().removeAllActions();

  ui->textureAngleSlider->setFocus();
  // Changes the angle with a key, without a drag. The field shows the model's value as it is, with
  // no factor between them.
  QTest::keyClick(ui->textureAngleSlider, Qt::Key_Up, Qt::ShiftModifier);
  EXPECT_NE(texture.textureAngle(), 0);
  EXPECT_DOUBLE_EQ(ui->textureAngleTextField->value(), texture.textureAngle());
  expectOneUndoStep(VLLayersController::undoActionNameForKeyPath("styleUnit2D.textureUnit.textureAngle"));
}

// The colour well sets a solid colour: while a gradient is shown it is not
// offered, so the fill stays the gradient; the colour page shows it again.
TEST_F(FillSession, TheColourWellIsOfferedOnlyWithTheSolidColour) {
  // isHidden() looks at the widget's own state and does not depend on whether its parents are
  // shown.
  ASSERT_FALSE(ui->fillColorWell->isHidden());
  QTest::mouseClick(ui->plainOrGradientFillMatrix->cellWithTag(1), Qt::LeftButton);
  ASSERT_EQ(layer->styleUnit2D()->fillType(), VL3FillTypeGradient);
  EXPECT_TRUE(ui->fillColorWell->isHidden());
  EXPECT_FALSE(ui->gradientControl->isHidden());
  QTest::mouseClick(ui->plainOrGradientFillMatrix->cellWithTag(0), Qt::LeftButton);
  EXPECT_EQ(layer->styleUnit2D()->fillType(), VL3FillTypeColor);
  EXPECT_FALSE(ui->fillColorWell->isHidden());
}

// A double click on the bar adds a stop and opens the colour panel for it, in
// front of the document window; the colour chosen there goes to that stop,
// in the model, as one undo step.
TEST_F(FillSession, ADoubleClickedStopTakesTheColourChosenInThePanelInFrontOfTheWindow) {
  QTest::mouseClick(ui->plainOrGradientFillMatrix->cellWithTag(1), Qt::LeftButton);
  undo().removeAllActions();
  VLGradientControl* bar = ui->gradientControl;
  // A quarter of the way up lies between the two stops a new gradient starts with, so the double
  // click adds a stop and does not pick an existing one.
  QTest::mouseDClick(bar, Qt::LeftButton, {}, QPoint(int(bar->gradientRect().center().x()), int(bar->yForLocation(0.25))));
  QApplication::processEvents();
  ASSERT_TRUE(VLColorPanel::isOwner(bar));
  QColorDialog* panel = VLColorPanel::sharedColorPanel();
  EXPECT_TRUE(panel->isVisible());
  EXPECT_TRUE(panel->isWindow());
  EXPECT_EQ(panel->parentWidget(), w.window->mainWindow()) << "transient for the document window";
  ASSERT_EQ(colorStops(), 3);
  // The index counts the entries between colour stops as well, so the next line checks that it
  // names a colour.
  const int32_t added = bar->activeIndex();
  ASSERT_TRUE(bar->cell().isColorStop(added)) << added;
  // Kept before the colour is chosen, to show afterwards that the stop has not moved.
  const double at = GradientControlAdditions::locationAtIndex(gradient().gradient(), size_t(added));

  panel->setCurrentColor(Qt::red);
  QApplication::processEvents();
  const vl::Gradient made = gradient().gradient();
  // Three colours and the two entries between them make five.
  ASSERT_EQ(made.numberOfColorStops(), 5u);
  EXPECT_DOUBLE_EQ(GradientControlAdditions::locationAtIndex(made, size_t(added)), at);
  EXPECT_EQ(VLSkin::qColor(GradientControlAdditions::colorAtIndex(made, size_t(added))).rgb(), QColor(Qt::red).rgb());
  EXPECT_TRUE(layer->copy()->styleUnit2D()->gradientUnit()->gradient() == made);
  undo().undo();
  // Undo takes the colour away; the stop is still there because adding it was an earlier step.
  EXPECT_NE(VLSkin::qColor(GradientControlAdditions::colorAtIndex(gradient().gradient(), size_t(added))).rgb(),
            QColor(Qt::red).rgb());
  // The panel is shared and outlives this window, so it must not go on naming the bar as its
  // owner.
  VLColorPanel::clearOwner();
  panel->hide();
}

TEST_F(FillSession, EscapeClosesTheGradientPresetsPopOver) {
  const VLGradientPresetsUI& presets = style->gradientPresetsUI();
  QTest::mouseClick(ui->gradientPresetsButton, Qt::LeftButton);
  QApplication::processEvents();
  ASSERT_TRUE(presets.gradientBrowserPopover->isVisible());
  // The key goes to the browser inside the popover, as it would for a user, and has to lead to the
  // popover being closed.
  QTest::keyClick(presets.gradientImageBrowser, Qt::Key_Escape);
  QApplication::processEvents();
  EXPECT_FALSE(presets.gradientBrowserPopover->isVisible());
}

}  // namespace
