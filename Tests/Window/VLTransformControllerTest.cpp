// The transform presets pop-over: its preset tables and control rules, and
// the pop-over driven on a real document window (offscreen).
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "ArchiveKeys.h"
#include "Canvas/VLView.h"
#include "Controls/QEFBorderlessWindow.h"
#include "Controls/VLBackgroundView.h"
#include "Controls/VLSharpButton.h"
#include "Controls/VLSharpImageView.h"
#include "Controls/VLSkin.h"
#include "Controls/VLSlider.h"
#include "Controls/VLStepper.h"
#include "Controls/VLTextField.h"
#include "Core3/VL3DataSource.h"
#include "Core3/VL3Document.h"
#include "Core3/VL3Layer.h"
#include "Core3/VL3TransformUnit2D.h"
#include "Geometry/VLTransformType.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/UndoManager.h"
#include "Support/GoldenImage.h"
#include "Support/TestEnvironment.h"
#include "Window/DocumentWindowFixture.h"
#include "Window/VLInspectorSections.h"
#include "Window/VLStyleController.h"
#include "Window/VLStyleInspectorMisc.h"
#include "Window/VLTransformCell.h"
#include "Window/VLTransformController.h"
#include "Window/VLTransformMatrix.h"

namespace {

using Visibility = VLTransformController::ControlVisibility;

// Expected undo names are looked up in the bundle by key, so the tests compare against whatever
// wording it holds instead of fixing a text here.
std::string localized(const char* key) { return vl::Bundle::mainBundle().localizedString(key); }

TEST(TransformPresets, StripOrderTitlesAndPictureRows) {
  // Position is cell order and the value is the preset's tag, and the two part ways after 15: tags
  // 23 and 24 come next, so tag 16 sits in cell 18.
  const std::array<int64_t, 24> twoD = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 23, 24, 16, 17, 18, 19, 20, 21};
  // The 3D set shares its first 20 cells with the 2D set and differs only in the last four, where
  // 100 to 103 stand in for 18 to 21.
  const std::array<int64_t, 24> threeD = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 23, 24, 16, 17, 100, 101, 102, 103};
  EXPECT_EQ(VLTransformMatrix::presetTags(false), twoD);
  EXPECT_EQ(VLTransformMatrix::presetTags(true), threeD);
  for (bool is3D : {false, true}) {
    const auto tags = VLTransformMatrix::presetTags(is3D);
    EXPECT_EQ(std::set<int64_t>(tags.begin(), tags.end()).size(), 24u) << "no preset twice";
    EXPECT_EQ(std::count(tags.begin(), tags.end(), VLTransformFreePoints), 0) << "Free-Points is never offered";
    // The strips hold the pictures in cell order, so cell i shows row i.
    for (size_t i = 0; i < tags.size(); ++i)
      EXPECT_EQ(VLTransformCell::stripRowForTag(tags[i]), std::optional<int>(static_cast<int>(i))) << tags[i];
  }
  // The strips: 24 pictures of 90 x 60 points, registered under their names, with ink in every picture.
  for (bool is3D : {false, true}) {
    const QImage strip = VLTransformCell::pictureStrip(is3D);
    // The pictures are stacked in one column, so the strip measures 90 x 1440 points. The size is
    // in points, not pixels, which is why the loop below multiplies by the device pixel ratio.
    EXPECT_EQ(VLSkin::size(strip), QSizeF(90, 60 * 24));
    EXPECT_EQ(VLSkin::image(VLTransformCell::stripName(is3D)), strip);
    const double r = strip.devicePixelRatio();
    for (int row = 0; row < 24; ++row) {
      int inked = 0;
      // Row bounds are turned into device pixels, and every second pixel is sampled both ways. At
      // a ratio of 1 that gives 30 x 45 = 1350 samples per picture, of which more than 100 must be
      // over half opaque.
      for (int y = int(row * 60 * r); y < int((row + 1) * 60 * r); y += 2)
        for (int x = 0; x < strip.width(); x += 2) inked += qAlpha(strip.pixel(x, y)) > 128;
      EXPECT_GT(inked, 100) << (is3D ? "3D" : "2D") << " row " << row;
    }
  }
  // Tags of both sets go through one lookup, so a row number alone does not tell the strip: tag 18
  // and tag 100 both give row 20, one in the 2D strip and one in the 3D strip. A tag that is in
  // neither set gives no row, and that includes 22 and negative numbers.
  const struct {
    int64_t tag;
    std::optional<int> row;
  } rows[] = {{0, 0}, {15, 15}, {23, 16}, {24, 17}, {16, 18}, {21, 23}, {22, std::nullopt}, {25, std::nullopt},
              {100, 20}, {103, 23}, {301, std::nullopt}, {-1, std::nullopt}, {200, std::nullopt}};
  for (const auto& r : rows) EXPECT_EQ(VLTransformCell::stripRowForTag(r.tag), r.row) << r.tag;

  // Type 22 has a title although no cell offers it. An unknown type gives an empty title, not a
  // placeholder or a failure.
  const struct {
    int64_t type;
    const char* title;
  } titles[] = {{0, "Slant"},        {7, "Bow"},      {14, "Ring"},          {19, "Spline-Curve"},
                {21, "Along_Line"},  {22, "Free-Points"}, {23, "Flipped Ring"}, {24, "Flipped Semi-Ring"},
                {100, "Cylinder"},   {101, "Cylinder Horizontal"}, {102, "Letters"}, {103, "Shear"},
                {25, ""},            {99, ""},        {301, ""},             {-4, ""}};
  for (const auto& t : titles) EXPECT_EQ(VLTransformMatrix::titleByNumber(t.type), t.title) << t.type;
}

TEST(TransformPresets, DefaultStrengthsAndTheSnapToZero) {
  // Ring shapes start at a negative strength, and each flipped variant shares the default of its
  // plain form: 14 and 23 at -0.5, 15 and 24 at -0.8. The remaining types listed start at 0.2.
  const struct {
    int64_t type;
    double factor1;
  } defaults[] = {{14, -0.5}, {23, -0.5}, {15, -0.8}, {24, -0.8}, {16, 0.2}, {0, 0.2}, {19, 0.2}, {100, 0.2}};
  for (const auto& d : defaults)
    EXPECT_DOUBLE_EQ(VLTransformTypeDefaultFactor1(static_cast<VLTransformType>(d.type)), d.factor1) << d.type;
  // The dead zone around zero is open at its ends: 0.0249 becomes 0 while 0.025 is kept, and the
  // same holds on the negative side. It lets a slider come to rest at exactly 0 when it is left
  // near the middle.
  const struct {
    double in, out;
  } snaps[] = {{0.02, 0}, {-0.03, -0.03}, {0.0249, 0}, {-0.0249, 0}, {0.025, 0.025}, {-0.025, -0.025},
               {0, 0},    {1, 1},         {-0.8, -0.8}};
  for (const auto& s : snaps) EXPECT_DOUBLE_EQ(VLTransformController::strengthFromSliderValue(s.in), s.out) << s.in;
}

TEST(TransformPresets, ControlsShownPerWarpType) {
  // The third field is optional and has three states. The types in the last group must leave it
  // without a value, which is not the same as false.
  const Visibility one{true, false, true, false, false}, two{true, true, true, false, false},
      envelope{false, false, false, false, true}, none{false, false, false, false, false},
      segments{false, false, false, true, true}, other{true, false, std::nullopt, false, true};
  const struct {
    std::vector<int64_t> types;
    Visibility shown;
  } rules[] = {{{0, 5, 13, 15, 17, 24}, one}, {{14, 16, 23, 103}, two}, {{18, 20}, envelope},
               {{21}, none},                  {{19}, segments},       {{22, 100, 101, 102, 301, 25}, other}};
  for (const auto& rule : rules)
    for (int64_t t : rule.types) EXPECT_EQ(VLTransformController::controlVisibility(t), rule.shown) << t;
  // The 3D rule does not depend on the type: 19 shows the segment count under the 2D rule but gets
  // the two-strength set here, as does 301, which no cell offers.
  for (int64_t t : {0, 19, 100, 301}) EXPECT_EQ(VLTransformController::controlVisibility3D(t), two) << t;
}

// A document window with the pop-over open for the selected layers.
class TransformPopover : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fixed font file makes the text outlines, and with them the natural sizes and pictures
    // measured in the tests, independent of the fonts installed on the machine.
    VL3Layer::setDefaultTextFontFile(vltest::dejaVuSansPath());
    // A fatal failure in SetUp keeps the test body from running, so the tests can use the window
    // without checking it again.
    ASSERT_NE(w.window, nullptr);
    w.window->mainWindow()->activateWindow();
  }
  // The default font is static and outlives the fixture, so it is cleared here to keep it from
  // leaking into later tests in the same process.
  void TearDown() override { VL3Layer::setDefaultTextFontFile(""); }

  // Selects the layers first and lets pending events run, so the pop-over opens on a settled
  // selection. The panel call toggles, so it is made only while the pop-over is closed; otherwise
  // a second open() in one test would close it.
  VLTransformController& open(const VLIndexSet& selection) {
    w.canvas()->setSelectedLayerIndexes(selection);
    QApplication::processEvents();
    VLTransformController* c = VLTransformController::forWindow(*w.window);
    if (!c->isPopoverShown()) c->showTransformPanelAtPoint({}, nullptr, w.window->ui().rightPanelView);
    QApplication::processEvents();
    return *c;
  }
  // Clicks a preset's cell as one finished undo step. The ASSERT only leaves this helper, so after
  // a missing cell the calling test goes on and its later expectations may fail as well.
  void pick(VLTransformController& c, int64_t tag) {
    VLTransformCell* cell = c.matrixTransform()->cellWithTag(tag);
    ASSERT_NE(cell, nullptr) << tag;
    c.matrixTransform()->clickCell(cell);
    // Ends the undo group that holds the click, so the next edit starts a step of its own. The
    // undo counts and the one-at-a-time undos in the tests rely on this.
    w.document->undoManager().endEventGroup();
  }
  static std::shared_ptr<VL3TransformUnit2D> warp(const std::shared_ptr<VL3Layer>& layer) {
    return layer->transformUnit2D();
  }
  // Asks whether the control itself was hidden, not whether it is on screen, so the answer does
  // not depend on the state of the windows around it.
  static bool shown(QWidget* widget) { return !widget->isHidden(); }

  vltest::DocumentWindow w;
};

TEST_F(TransformPopover, ChoosingPresetsStoresTypeAndDefaultStrengthsKeepingTunedOnes) {
  auto layer = vltest::shapeLayer({100, 100, 200, 100});
  w.add(layer);
  VLTransformController& c = open({0});
  EXPECT_EQ(warp(layer)->transformType(), VLTransformNone);
  EXPECT_EQ(c.matrixTransform()->selectedCell(), nullptr) << "no preset for no warp";
  EXPECT_FALSE(c.resetButton()->isEnabled());

  const struct {
    int64_t tag;
    double factor1;
  } picks[] = {{14, -0.5}, {15, -0.8}, {16, 0.2}};
  for (const auto& p : picks) {
    warp(layer)->setFactor2(0.4);  // a second strength from before goes back to 0
    pick(c, p.tag);
    EXPECT_EQ(warp(layer)->transformType(), p.tag);
    // Comparing as floats lets a strength match even if it was rounded to single precision on its
    // way through the model.
    EXPECT_FLOAT_EQ(static_cast<float>(warp(layer)->factor1()), static_cast<float>(p.factor1)) << p.tag;
    EXPECT_EQ(warp(layer)->factor2(), 0) << p.tag;
    EXPECT_EQ(w.document->undoManager().undoActionName(), localized("CHANGE_TRANSFORM_TYPE"));
    ASSERT_NE(c.matrixTransform()->selectedCell(), nullptr);
    EXPECT_EQ(c.matrixTransform()->selectedCell()->tag(), p.tag);
  }
  // Wave is applied; tuning it, then clicking its cell again, keeps the tuning.
  c.sliderFactor1()->setValue(610);
  c.sliderFactor2()->setValue(-20);  // under 0.025: stored as 0
  // The slider counts in thousandths, so -30 means -0.03. That is outside the dead zone and is
  // stored unchanged.
  c.sliderFactor2()->setValue(-30);
  EXPECT_FLOAT_EQ(static_cast<float>(warp(layer)->factor1()), 0.61f);
  EXPECT_FLOAT_EQ(static_cast<float>(warp(layer)->factor2()), -0.03f);
  // 20 means 0.02, which snaps to 0 and replaces the stored -0.03, so the dead zone also applies
  // when coming from a nonzero strength.
  c.sliderFactor2()->setValue(20);
  EXPECT_EQ(warp(layer)->factor2(), 0);
  // The type stays 16, so the defaults are not applied again. Had the click counted as a new
  // choice, the first strength would have gone back to 0.2, as it does in the loop above.
  pick(c, 16);
  EXPECT_FLOAT_EQ(static_cast<float>(warp(layer)->factor1()), 0.61f);

  // Reset removes the warp and the first strength, keeps the second, and
  // disables the reset button and the sliders.
  c.sliderFactor2()->setValue(300);
  // No group is ended by hand between the slider edit and this click, yet the two must remain
  // separate steps: the undo below has to bring back the warp while the second strength stays at
  // 0.3.
  c.resetButton()->click();
  EXPECT_EQ(warp(layer)->transformType(), VLTransformNone);
  EXPECT_EQ(warp(layer)->factor1(), 0);
  EXPECT_FLOAT_EQ(static_cast<float>(warp(layer)->factor2()), 0.3f);
  EXPECT_FALSE(c.resetButton()->isEnabled());
  EXPECT_FALSE(c.sliderFactor1()->isEnabled());
  EXPECT_FALSE(c.sliderFactor2()->isEnabled());
  EXPECT_EQ(w.document->undoManager().undoActionName(), localized("CHANGE_TRANSFORM"));

  // Undo goes back one edit at a time and refreshes the pop-over.
  w.document->undoManager().undo();
  EXPECT_EQ(warp(layer)->transformType(), VLTransformWave);
  EXPECT_TRUE(c.resetButton()->isEnabled());
  EXPECT_EQ(c.sliderFactor1()->value(), 610) << "the pop-over shows the strengths from before the reset";
  EXPECT_EQ(c.sliderFactor2()->value(), 300);
  // The grid must follow the undo too, selecting the Wave cell again without a click.
  EXPECT_EQ(c.matrixTransform()->selectedCell()->tag(), VLTransformWave);
}

TEST_F(TransformPopover, ControlsFollowTheWarpAndTheSelection) {
  auto a = vltest::shapeLayer({50, 50, 200, 100});
  auto b = vltest::shapeLayer({300, 50, 200, 100});
  w.add(a);
  w.add(b);
  VLTransformController& c = open({0});
  pick(c, VLTransformSplineCurve);
  EXPECT_EQ(w.canvas()->mode(), VLView::ModeEnvelope) << "an envelope shows its handles";
  EXPECT_TRUE(shown(c.stepperTransform()) && shown(c.textFieldTransform()) && shown(c.labelSegments()));
  EXPECT_TRUE(shown(c.resizeModeButton()));
  EXPECT_FALSE(shown(c.sliderFactor1()) || shown(c.sliderFactor2()) || shown(c.label1()));
  // The segment count typed and stepped, one undo step each.
  const int64_t before = warp(a)->segmentCount();
  c.textFieldTransform()->setText("5");
  // Setting the text of a Qt line edit from code does not finish the edit, so the signal that
  // Return or a loss of focus would send is emitted by hand.
  Q_EMIT c.textFieldTransform()->editingFinished();
  w.document->undoManager().endEventGroup();
  EXPECT_EQ(warp(a)->segmentCount(), 5);
  // The field and the stepper show the same count, so an edit in one has to reach the other.
  EXPECT_EQ(c.stepperTransform()->doubleValue(), 5);
  c.stepperTransform()->setDoubleValue(6);
  w.document->undoManager().endEventGroup();
  EXPECT_EQ(warp(a)->segmentCount(), 6);
  c.textFieldTransform()->setText("lots");
  Q_EMIT c.textFieldTransform()->editingFinished();
  EXPECT_EQ(warp(a)->segmentCount(), 6) << "a count that is not a number changes nothing";
  // The rejected text is replaced by the stored count, so the field does not go on showing
  // something the layer does not have.
  EXPECT_EQ(c.textFieldTransform()->text(), "6");
  // The first undo goes from 6 to 5, which also shows that the rejected text left no undo step
  // behind.
  w.document->undoManager().undo();
  EXPECT_EQ(warp(a)->segmentCount(), 5);
  w.document->undoManager().undo();
  EXPECT_EQ(warp(a)->segmentCount(), before);

  pick(c, VLTransformAlongLine);
  for (QWidget* control : std::initializer_list<QWidget*>{c.sliderFactor1(), c.sliderFactor2(), c.stepperTransform(),
                                                          c.resizeModeButton(), c.label1()})
    EXPECT_FALSE(shown(control)) << control->objectName().toStdString() << ": Along_Line shows the grid alone";
  pick(c, VLTransformRing);
  // Leaving the envelope warps has to switch the canvas back as well, or it would go on showing
  // envelope handles for a warp without any.
  EXPECT_EQ(w.canvas()->mode(), VLView::ModeTransformHandles);
  EXPECT_TRUE(shown(c.sliderFactor1()) && shown(c.sliderFactor2()) && shown(c.label3()));

  // Two layers: the same warp selects its cell; different warps select none.
  w.canvas()->setSelectedLayerIndexes({0, 1});
  QApplication::processEvents();
  EXPECT_EQ(c.matrixTransform()->selectedCell(), nullptr) << "Ring and no warp";
  // One click applies the preset to both selected layers, after which they agree and the grid can
  // select a cell again.
  pick(c, VLTransformSlant);
  EXPECT_EQ(warp(a)->transformType(), VLTransformSlant);
  EXPECT_EQ(warp(b)->transformType(), VLTransformSlant);
  ASSERT_NE(c.matrixTransform()->selectedCell(), nullptr);
  EXPECT_EQ(c.matrixTransform()->selectedCell()->tag(), VLTransformSlant);

  // A 3D layer is offered the 3D set.
  w.add(vltest::shapeLayer({50, 200, 100, 100}, true));
  w.canvas()->setSelectedLayerIndexes({2});
  c.showTransformPanelAtPoint({}, nullptr, nullptr);  // closes
  EXPECT_FALSE(c.isPopoverShown());
  // The previous call closed the pop-over, and this one opens it again with the 3D layer as the
  // selection.
  c.showTransformPanelAtPoint({}, nullptr, nullptr);
  EXPECT_TRUE(c.matrixTransform()->shows3DContent());
  EXPECT_EQ(c.matrixTransform()->maxTag(), 300u);
  EXPECT_NE(c.matrixTransform()->cellWithTag(VLTransformShear), nullptr);
  // Spline-Curve, tag 19, belongs to the cells that the 3D set replaces, so the grid has neither
  // its cell nor any spline cells.
  EXPECT_EQ(c.matrixTransform()->cellWithTag(VLTransformSplineCurve), nullptr);
  EXPECT_EQ(c.matrixTransform()->splineCells().size(), 0u);

  // No layer: the grid is disabled.
  w.canvas()->setSelectedLayerIndexes({});
  // The refresh is called directly, so the check does not depend on pending events being
  // delivered.
  c.updateControls();
  EXPECT_FALSE(c.matrixTransform()->isEnabled());
}

TEST_F(TransformPopover, UseFontSizeRemovesWarpsAndRestoresTheTextsNaturalSizeAsOneStep) {
  auto text = vltest::textLayer("Ab", {100, 100, 300, 60});
  auto shape = vltest::shapeLayer({100, 250, 120, 80});
  w.add(text);
  w.add(shape);
  VLTransformController& c = open({0, 1});
  pick(c, VLTransformBow);
  // The bounds are taken after the preset was applied, because that is the state the undo further
  // down has to restore.
  const vl::Rect textBefore = text->bounds(), shapeBefore = shape->bounds();
  vl::UndoManager& undo = w.document->undoManager();
  // Counted after adding the layers and picking the preset, so the difference below measures the
  // button alone.
  const size_t steps = undo.undoCount();
  c.useFontSizeButton()->click();
  undo.endEventGroup();
  // Removing two warps and resizing the text are several changes, but they must land in a single
  // undo step.
  EXPECT_EQ(undo.undoCount(), steps + 1);
  EXPECT_EQ(undo.undoActionName(), localized("USE_FONT_SIZE"));
  EXPECT_EQ(warp(text)->transformType(), VLTransformNone);
  EXPECT_EQ(warp(shape)->transformType(), VLTransformNone);
  const vl::Size natural = text->dataSource()->outlineBoundsSize();
  // Without this check, a text with an empty outline could pass the size comparisons below with 0
  // equal to 0.
  ASSERT_GT(natural.width, 0);
  EXPECT_NEAR(text->size().width, natural.width, 1e-6);
  EXPECT_NEAR(text->size().height, natural.height, 1e-6);
  EXPECT_NEAR(text->bounds().midX(), textBefore.midX(), 1e-6) << "the text keeps its centre";
  EXPECT_NEAR(text->bounds().midY(), textBefore.midY(), 1e-6);
  EXPECT_EQ(shape->bounds(), shapeBefore) << "only text layers take their natural size";
  undo.undo();
  EXPECT_EQ(text->bounds(), textBefore);
  EXPECT_EQ(warp(text)->transformType(), VLTransformBow);

  // Without a text layer the button only removes the warp.
  w.canvas()->setSelectedLayerIndexes({1});
  QApplication::processEvents();
  // The undo above put Bow back on the shape, so there is a warp to remove. The step carries the
  // general transform name here, as no font size is involved.
  c.useFontSizeButton()->click();
  undo.endEventGroup();
  EXPECT_EQ(warp(shape)->transformType(), VLTransformNone);
  EXPECT_EQ(shape->bounds(), shapeBefore);
  EXPECT_EQ(undo.undoActionName(), localized("CHANGE_TRANSFORM"));
}

// Renders the document through its own PNG export and returns a null image when there is no data
// or it cannot be decoded. The fixed pixel format puts all exports on the same footing for
// comparison. The export type stays set on the document afterwards.
QImage exportedPage(VL3Document& document) {
  document.setExportDocumentType(std::string("public.png"));
  const std::optional<vl::Data> png = document.dataOfType("public.png");
  if (!png) return {};
  return QImage::fromData(png->data(), int(png->size()), "PNG").convertToFormat(QImage::Format_ARGB32);
}

// Counts the pixels whose red, green and blue differences add up to more than 30; alpha is
// ignored. Differences of 10, 10 and 10 make 30 and do not count, while 11, 10 and 10 do. Images
// of different size give -1, which fails both a "greater than 500" and an "equal to 0" check.
int differingPixels(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return -1;
  int count = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      if (std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q)) > 30) ++count;
    }
  return count;
}

TEST_F(TransformPopover, SessionFromTheWindowPickBowAndDragItsStrength) {
  auto text = vltest::textLayer("Warp", {120, 140, 360, 120});
  w.add(text);
  w.canvas()->setSelectedLayerIndexes({0});
  QApplication::processEvents();
  const QImage flat = exportedPage(*w.document);
  ASSERT_FALSE(flat.isNull());
  vl::UndoManager& undo = w.document->undoManager();
  // Clears the step left by adding the layer, so the undo counts below start from zero.
  undo.removeAllActions();

  // Opened from the window's Arrange menu.
  ASSERT_TRUE(w.window->validateAction(VLTransformController::toggleTransformPanelAction, 0).enabled);
  // The menu entry is found by its object name, so the search does not depend on the menu's
  // language. Only top-level menus and their direct entries are searched.
  QAction* item = nullptr;
  for (QAction* top : w.window->mainWindow()->menuBar()->actions())
    if (top->menu())
      for (QAction* entry : top->menu()->actions())
        if (entry->objectName() == VLTransformController::toggleTransformPanelAction) item = entry;
  ASSERT_NE(item, nullptr);
  item->trigger();
  QApplication::processEvents();
  VLTransformController* c = VLTransformController::forWindow(*w.window);
  ASSERT_TRUE(c && c->isPopoverShown());
  // The pop-over takes 80 percent of the window's outer height with the fraction cut off: 721
  // gives 576.8 and so 576.
  EXPECT_EQ(c->transformPopover()->height(), static_cast<int>(w.window->mainWindow()->frameGeometry().height() * 0.8));

  // A click on the Bow cell.
  VLTransformCell* bow = c->matrixTransform()->cellWithTag(VLTransformBow);
  ASSERT_NE(bow, nullptr);
  // A real mouse event is sent here instead of using pick(), so the cell's own mouse handling is
  // covered too.
  QTest::mouseClick(bow, Qt::LeftButton);
  QApplication::processEvents();
  undo.endEventGroup();
  EXPECT_EQ(warp(text)->transformType(), VLTransformBow);
  EXPECT_EQ(undo.undoCount(), 1u);
  EXPECT_EQ(undo.undoActionName(), localized("CHANGE_TRANSFORM_TYPE"));

  // The first strength's knob dragged to the right: one undo step.
  VLSlider* slider = c->sliderFactor1();
  ASSERT_TRUE(slider->isVisible());
  const QPoint knob = slider->currentKnobRect().center().toPoint();
  QTest::mousePress(slider, Qt::LeftButton, {}, knob);
  // Ten moves of 4 pixels each imitate a continuous drag. Several intermediate strengths are
  // passed on the way, and none of them may leave an undo step of its own.
  for (int dx = 4; dx <= 40; dx += 4) QTest::mouseMove(slider, knob + QPoint(dx, 0));
  QTest::mouseRelease(slider, Qt::LeftButton, {}, knob + QPoint(40, 0));
  QApplication::processEvents();
  undo.endEventGroup();
  const double dragged = warp(text)->factor1();
  EXPECT_GT(dragged, 0.3) << "the knob went right from 0.2";
  EXPECT_EQ(undo.undoCount(), 2u) << "the whole drag is one step";
  EXPECT_EQ(undo.undoActionName(), localized("CHANGE_TRANSFORM"));

  // The stored dictionary holds the warp.
  const vl::Value stored = text->serialize()[key_dataProvider2D][key_transformUnit];
  // Checks the serialized form and not just the live object, since a warp missing from the
  // dictionary would be lost on saving.
  ASSERT_TRUE(stored.isDictionary());
  EXPECT_EQ(stored[key_transformType].integerValue(), VLTransformBow);
  EXPECT_FLOAT_EQ(static_cast<float>(stored[key_transformFactor1].doubleValue()), static_cast<float>(dragged));

  // The exported page is warped.
  const QImage warped = exportedPage(*w.document);
  // The size has to match first, because pixels can only be compared position by position on equal
  // pages.
  ASSERT_EQ(warped.size(), flat.size());
  EXPECT_GT(differingPixels(warped, flat), 500);
  // Setting this variable to a path saves the warped page there for a look by eye; the outcome of
  // the test does not depend on it.
  if (const char* out = std::getenv("VELLORA_WRITE_TRANSFORM_EXPORT")) warped.save(QString::fromLocal8Bit(out));

  // The pop-over as shown.
  const QImage shot = c->transformPopover()->grab().toImage();
  const vltest::GoldenComparison golden =
      vltest::compareWithGolden(shot, "inspectors/transform-popover.png", "VELLORA_WRITE_TRANSFORM_GOLDEN");
  EXPECT_TRUE(golden.loaded);
  // Half a percent of the pixels may differ, to allow for small drawing differences: a 200 x 600
  // picture may have 600 of its 120000 pixels off.
  EXPECT_LE(golden.differing, shot.width() * shot.height() / 200) << "worst " << golden.worst;

  // One undo step takes the drag back, the next the preset.
  undo.undo();
  EXPECT_FLOAT_EQ(static_cast<float>(warp(text)->factor1()), 0.2f);
  EXPECT_EQ(c->sliderFactor1()->value(), 200);
  undo.undo();
  EXPECT_EQ(warp(text)->transformType(), VLTransformNone);
  // With both steps undone, the page must export like the unwarped one, so no trace of the warp
  // may remain in the drawing.
  EXPECT_EQ(differingPixels(exportedPage(*w.document), flat), 0);

  // The grid by keyboard: an arrow with no preset chosen takes the first,
  // the next arrow the one beside it; each is one step.
  QTest::keyClick(c->matrixTransform(), Qt::Key_Down);
  undo.endEventGroup();
  // The undo above left the text without a warp and the grid without a selection, so the arrow
  // starts at the first cell, tag 0.
  EXPECT_EQ(warp(text)->transformType(), VLTransformSlant);
  QTest::keyClick(c->matrixTransform(), Qt::Key_Right);
  undo.endEventGroup();
  EXPECT_EQ(warp(text)->transformType(), VLTransformParallelogram);
  undo.undo();
  EXPECT_EQ(warp(text)->transformType(), VLTransformSlant);

  // Escape closes the pop-over.
  QTest::keyClick(c->matrixTransform(), Qt::Key_Escape);
  QApplication::processEvents();
  EXPECT_FALSE(c->isPopoverShown());
}

// Whatever the warp shows (one slider, two, the segment count, the resize
// mode), every shown control lies inside the pop-over, also in a small
// window; the resize-mode button stays in view when a second slider comes.
TEST_F(TransformPopover, EveryShownControlStaysInsideThePopOver) {
  // The pop-over's height follows the window's, so the smallest window leaves it only about 240
  // points for the grid and the controls together.
  for (const QSize windowSize : {QSize(1100, 720), QSize(800, 480), QSize(800, 300)}) {
    SCOPED_TRACE(windowSize.height());
    w.window->mainWindow()->resize(windowSize);
    QApplication::processEvents();
    // Opened on a warp that shows the fewest controls.
    auto layer = vltest::shapeLayer({50, 50, 200, 100});
    // The warp is set on the layer before it is added, so the pop-over opens on it without a click
    // in the grid.
    layer->transformUnit2D()->setTransformType(VLTransformAlongLine);
    w.add(layer);
    // Each round adds another layer and keeps the earlier ones, so the new layer is the last index
    // and not 0.
    VLTransformController& c = open({w.document->layers().size() - 1});
    QEFBorderlessWindow* popover = c.transformPopover();
    ASSERT_TRUE(popover->isVisible());
    // The order matters more than the list: Ring needs two sliders and Spline-Curve the segment
    // count, so going back and forth makes the layout shrink and grow, where leftover positions
    // from the previous warp would show up.
    const std::vector<int64_t> order = {VLTransformRing,  VLTransformSplineCurve, VLTransformRing,
                                        VLTransformFrame, VLTransformSlant,       VLTransformWave,
                                        VLTransformOneLine, VLTransformSemiRing,  VLTransformSplineCurve};
    for (int64_t tag : order) {
      pick(c, tag);
      QApplication::processEvents();
      const QRect inside = popover->contentsRect();
      for (QWidget* control : std::initializer_list<QWidget*>{
               c.sliderFactor1(), c.sliderFactor2(), c.label1(), c.stepperTransform(), c.textFieldTransform(),
               c.resetButton(), c.useFontSizeButton(), c.fixAspectCheck(), c.fitToDocumentButton(),
               c.resizeModeButton()}) {
        // Controls the current warp hides take no part, as their stale geometry may lie anywhere.
        if (!control->isVisibleTo(popover)) continue;
        // Controls may be nested in other widgets, so their position is converted to the
        // pop-over's coordinates before it is compared.
        const QRect frame(control->mapTo(popover, QPoint(0, 0)), control->size());
        EXPECT_TRUE(inside.contains(frame)) << control->objectName().toStdString() << " of warp " << tag << ": "
                                            << frame.y() << "+" << frame.height() << " in " << inside.height();
        // A control squeezed to no height could lie within the bounds and still be impossible to
        // see or use.
        EXPECT_GT(frame.height(), 0) << control->objectName().toStdString() << " of warp " << tag;
      }
    }
    pick(c, VLTransformRing);
    pick(c, VLTransformSplineCurve);
    QApplication::processEvents();
    // Closed at the end of each round, because open() leaves a pop-over that is already shown
    // alone and the next window size would then never be tried on a fresh opening.
    popover->close();
  }
}

// The warp picture of the MISC section shows the selected layer's warp: the
// unwarped sample without one, the preset's own picture with one.
TEST_F(TransformPopover, TheInspectorsWarpPictureShowsTheLayersWarp) {
  auto layer = vltest::shapeLayer({50, 50, 200, 100});
  w.add(layer);
  w.canvas()->setSelectedLayerIndexes({0});
  QApplication::processEvents();
  w.window->showInspectorViewWithIdentifier(VLInspectorSections::Misc);
  QApplication::processEvents();
  VLSharpImageView* preview = w.window->styleController()->miscUI().transformImageView;
  ASSERT_TRUE(preview);
  // Kept as the reference for the whole test: each preset's picture has to differ from it, and the
  // reset has to bring it back.
  const QImage plain = preview->shownImage();
  ASSERT_FALSE(plain.isNull()) << "a layer without a warp shows the unwarped sample";
  // Counts the pixels that are more than half opaque, so that a blank picture cannot pass for the
  // sample.
  auto inked = [](const QImage& image) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) n += qAlpha(image.pixel(x, y)) > 128;
    return n;
  };
  EXPECT_GT(inked(plain), 100);
  VLTransformController& c = open({0});
  const QImage strip = VLTransformCell::pictureStrip(false);
  for (int64_t tag : {int64_t(VLTransformRing), int64_t(VLTransformWave), int64_t(VLTransformSlant)}) {
    pick(c, tag);
    QApplication::processEvents();
    ASSERT_EQ(warp(layer)->transformType(), tag);
    const QImage shown = preview->shownImage();
    const std::optional<int> row = VLTransformCell::stripRowForTag(tag);
    ASSERT_TRUE(row);
    const double r = strip.devicePixelRatio();
    // Cuts the preset's picture out of the strip in device pixels. Wave, tag 16, is in row 18, so
    // its picture starts at 18 x 60 = 1080 points, times the pixel ratio.
    const QImage expected =
        strip.copy(QRectF(0, *row * VLTransformCell::kPictureHeight * r, VLTransformCell::kPictureWidth * r,
                          VLTransformCell::kPictureHeight * r)
                       .toRect());
    // QImage treats images of different formats as unequal even when they look alike, so both
    // sides are converted to one format first.
    EXPECT_TRUE(shown.convertToFormat(QImage::Format_ARGB32) == expected.convertToFormat(QImage::Format_ARGB32))
        << "warp " << tag;
    // Guards against a strip whose picture for this preset is merely the unwarped sample, which
    // the check above would accept.
    EXPECT_FALSE(shown.convertToFormat(QImage::Format_ARGB32) == plain.convertToFormat(QImage::Format_ARGB32));
  }
  c.transformPopover()->close();
  // Reset: the unwarped sample again.
  open({0});
  // The pop-over was closed and opened again, so this also shows that a freshly opened panel has
  // its reset button enabled for a layer that is already warped.
  QTest::mouseClick(c.resetButton(), Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_TRUE(preview->shownImage().convertToFormat(QImage::Format_ARGB32) == plain.convertToFormat(QImage::Format_ARGB32));
}

}  // namespace
