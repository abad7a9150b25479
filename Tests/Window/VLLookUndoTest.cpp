// What a person sees on the canvas across an edit and its undo, driven
// through the document window: a shape from the shapes browser replacing a
// text layer's content, the page rescaled in Document Setup, and a point
// size chosen in the font panel. Undo gives back the model and the pixels.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QCheckBox>
#include <QFontDialog>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <cmath>

#include "Browsers/VLIconController.h"
#include "Browsers/VLSourceMatrix.h"
#include "Controls/SwitcherMatrix.h"
#include "Controls/VLFlatButtonCell.h"
#include "Core3/VL3GlowUnit.h"
#include "Core3/VL3StrokeUnit.h"
#include "Core3/VL3StyleUnit2D.h"
#include "Geometry/BasicShapes.h"
#include "Platform/Foundation/UndoManager.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Text/TextLayout.h"
#include "VLPreferencesController.h"
#include "VLWorkspace.h"
#include "Window/DocumentWindowFixture.h"
#include "Window/VLArrangement.h"
#include "Window/VLContentSourceController.h"
#include "Window/VLDocumentSetupController.h"
#include "Window/VLDocumentWindow.h"
#include "Window/VLFontManager.h"
#include "Window/VLFontPanel.h"
#include "Window/StyleInspectorSession.h"

namespace {

using vl::Color;
using vl::Value;

// A text layer with two strokes and a glow, as a logo gets them: styled
// smaller, grown to the frame, then read back as a pasted or template layer is.
std::shared_ptr<VL3Layer> styledText(const vl::Rect& frame) {
  // Two thirds of the frame about the same centre: for the fixture's frame at (150, 130) of 300 x
  // 120 this is 200 x 80 at (200, 150). The effects below are set at this size, so the setSize
  // that follows takes them through a resize.
  const vl::Size small{frame.width() / 1.5, frame.height() / 1.5};
  auto layer = vltest::textLayer("Logo", {{frame.midX() - small.width / 2, frame.midY() - small.height / 2}, small});
  VL3StyleUnit2D& style = *layer->styleUnit2D();
  style.strokeUnit()->setStrokeList({Value(VL3StrokeUnit::strokeWithColor(Color::rgb(0.1, 0.1, 0.6, 1), 3)),
                                     Value(VL3StrokeUnit::strokeWithColor(Color::rgb(0.9, 0.8, 0.1, 1), 4))});
  style.strokeUnit()->setIsStroke(true);
  style.glowUnit()->setColor(Color::rgb(1, 0.2, 0.1, 1));
  style.glowUnit()->setIsTint(false);
  style.glowUnit()->setWidth(6);
  style.glowUnit()->setBlur(8);
  style.setIsGlow(true);
  layer->setSize(frame.size);
  // The origin goes in after the size, so the layer ends at frame.origin whatever the resize did
  // to its position.
  layer->setOriginPoint(frame.origin);
  return layer->copy();
}

struct LookWindow : testing::Test {
  // Members are built before this body, so the window already exists here. Both settings belong to
  // the process and would carry over from an earlier test. The rescale test's expected ratio has
  // no margin term, which goes with the 0 set here.
  LookWindow() {
    vl::UserDefaults::standardUserDefaults().removeObjectForKey(VLIconController::DefaultsKeys::RecentIconSourceCategoryIndex);
    VLPreferencesController::setMarginResizeDoc(0);
  }
  // The window check sits here and not in the constructor because ASSERT macros return from the
  // function, which a constructor cannot do. A fatal failure in SetUp also keeps the test body
  // from running.
  void SetUp() override {
    ASSERT_TRUE(w.window);
    layer = styledText({150, 130, 300, 120});
    w.add(layer);
    w.canvas()->setSelectedLayerIndexes({0});
    QApplication::processEvents();
    // Pending events run first, so whatever adding and selecting the layer left queued is cleared
    // as well. The tests then expect an undo count of exactly 1 after their edit.
    undo().removeAllActions();
  }
  vl::UndoManager& undo() { return w.document->undoManager(); }
  // A user event: the events it makes, then the end of its undo group.
  template <typename F>
  void step(F&& f) {
    f();
    // Events run before the group ends, so changes made by queued handlers join the same undo
    // step. The second round delivers what closing the group may have posted, before the caller
    // checks anything.
    QApplication::processEvents();
    undo().endEventGroup();
    QApplication::processEvents();
  }
  QImage canvasShot() {
    w.canvas()->drawingLayersCheck();
    QApplication::processEvents();
    // One fixed format for each picture lets the comparisons below read pixels alike, whatever
    // format the grab had.
    return w.canvas()->grab().toImage().convertToFormat(QImage::Format_ARGB32);
  }
  // Looked up from the document on each call and not through the layer member, so the lengths read
  // are those of the layer the document holds after an edit, undo or redo. The document must have
  // a layer at index 0.
  VL3StrokeUnit& strokes() { return *w.document->layers()[0]->styleUnit2D()->strokeUnit(); }
  VL3GlowUnit& glow() { return *w.document->layers()[0]->styleUnit2D()->glowUnit(); }
  // The widths and the blur as drawn.
  std::vector<double> shownLengths() {
    // The order matters to expectNear, which reports a mismatch by index: 0 and 1 are the strokes,
    // 2 is the glow's blur.
    return {strokes().widthStrokeForIndex(0), strokes().widthStrokeForIndex(1), glow().blur()};
  }

  // The rescale test divides by this 600 x 400 page size and expects it back after undo.
  vltest::DocumentWindow w{{600, 400}};
  // The fixture's own share keeps the layer alive even if an edit takes it out of the document.
  std::shared_ptr<VL3Layer> layer;
};

// The stored layer without the outline cache's empty spline entry, which
// drawing adds.
Value storedLook(const VL3Layer& layer) {
  Value d = layer.serialize();
  Value& warp = d.mutableDictionary()["dataProvider 2D"].mutableDictionary()["transform unit"];
  // Only an entry with a count of 0 is dropped. One that holds splines stays and takes part in the
  // comparison, so a changed warp still shows as a difference.
  if (warp["transform splines"]["transform count splines"].integerValue() == 0)
    warp.mutableDictionary().erase("transform splines");
  return d;
}

// Largest difference of one channel between two pictures of the same size.
int worstDifference(const QImage& a, const QImage& b) {
  // Channels differ by at most 255, so 256 for unequal sizes exceeds the limit of 1 that the undo
  // and redo checks allow.
  if (a.size() != b.size()) return 256;
  int worst = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      // A single pixel decides the result: (10, 200, 30) against (12, 190, 30) raises worst to at
      // least 10. Alpha is not compared.
      worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                        std::abs(qBlue(p) - qBlue(q))});
    }
  return worst;
}

// The share of the pixels of a that differ by more than 24 levels from all
// of the 3 x 3 pixels around them in b: a view scrolled by a fraction of a
// pixel stays near 0, a stroke of another width or a cut glow does not.
double shareDifferingWithinAPixel(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return 1;
  size_t differing = 0;
  // The outermost pixels are skipped, as their 3 x 3 neighbourhood would reach outside b. They
  // still count in the area divided by at the end, so a 4 x 4 picture can reach at most 4 / 16.
  for (int y = 1; y + 1 < a.height(); ++y)
    for (int x = 1; x + 1 < a.width(); ++x) {
      const QRgb p = a.pixel(x, y);
      int best = 256;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          const QRgb q = b.pixel(x + dx, y + dy);
          // The inner max takes the worst channel against one neighbour, the outer min the closest
          // neighbour. A pixel thus matches when a single neighbour is within 24 on all three
          // channels; channels cannot be matched by different neighbours.
          best = std::min(best, std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                          std::abs(qBlue(p) - qBlue(q))}));
        }
      differing += best > 24;
    }
  return double(differing) / (double(a.width()) * a.height());
}

// The size check guards b[i]. Its ASSERT leaves only this helper, so the calling test goes on
// after a mismatch.
void expectNear(const std::vector<double>& a, const std::vector<double>& b, double tolerance, const char* what) {
  ASSERT_EQ(a.size(), b.size()) << what;
  for (size_t i = 0; i < a.size(); ++i) EXPECT_NEAR(a[i], b[i], tolerance) << what << " " << i;
}

void saveShot(const QImage& image, const char* name) {
  // Without the environment variable nothing is written. The folder has to exist already, since
  // QImage::save creates none, and a name used twice keeps the later picture.
  if (const char* folder = std::getenv("VELLORA_LOOK_SHOTS")) image.save(QString::fromLocal8Bit(folder) + "/" + name);
}

TEST_F(LookWindow, UndoingAShapeFromTheBrowserBringsBackTheStyledText) {
  // Model, lengths, size and picture are all taken before the edit, as values to hold the undone
  // state against.
  const Value model = storedLook(*layer);
  const std::vector<double> lengths = shownLengths();
  const vl::Size size = layer->size();
  const QImage before = canvasShot();
  saveShot(before, "star-before.png");

  QTest::mouseClick(w.window->ui().contentSwitcher->cellAt(2), Qt::LeftButton);
  VLIconController* icons = w.window->contentSourceController()->iconController();
  ASSERT_TRUE(icons);
  VLSourceMatrix* matrix = icons->ui().sourceMatrix;
  const auto& names = shapes();
  // A missing name makes find return the end, so the index equals names.size() and the ASSERT
  // below stops the test before a cell is computed from it.
  const size_t star = size_t(std::find(names.begin(), names.end(), "5-Point Star") - names.begin());
  ASSERT_LT(star, names.size());
  const int columns = matrix->numberOfColumns();
  // The matrix is filled row by row in the order of shapes(): with 4 columns, index 9 would be row
  // 2, column 1.
  const QPoint centre = matrix->cellFrameAtRow(int(star) / columns, int(star) % columns).center().toPoint();
  step([&] { QTest::mouseClick(matrix, Qt::LeftButton, {}, centre); });

  ASSERT_EQ(undo().undoCount(), 1u);
  ASSERT_EQ(w.document->layers()[0]->dataSource()->sourceType(), VL3DataSource::Shape);
  // The effects keep their lengths for the new content and follow the
  // layer's new size from there, as for any resize.
  const vl::Size starSize = w.document->layers()[0]->size();
  std::vector<double> resized = lengths;
  // The factor is the ratio of the diagonals. If 300 x 120 (diagonal 323.1) became 120 x 120
  // (169.7), each length would be multiplied by about 0.525.
  for (double& length : resized)
    length *= std::hypot(starSize.width, starSize.height) / std::hypot(size.width, size.height);
  expectNear(shownLengths(), resized, 1e-9, "the star keeps the look's lengths");
  const QImage replaced = canvasShot();
  saveShot(replaced, "star-replaced.png");
  // Proves that the edit shows on the canvas; otherwise the match after undo would say nothing.
  EXPECT_GT(worstDifference(before, replaced), 100);

  // The second round undoes a state built by redo rather than by the click, so redo has to leave
  // behind what another undo needs.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    step([&] { undo().undo(); });
    EXPECT_EQ(w.document->layers()[0]->dataSource()->sourceType(), VL3DataSource::Text);
    expectNear(shownLengths(), lengths, 1e-9, "undone");
    EXPECT_EQ(storedLook(*w.document->layers()[0]), model);
    // Undo returns to the point where SetUp emptied the history, and there the document counts as
    // unchanged.
    EXPECT_FALSE(w.document->isDocumentEdited());
    const QImage undone = canvasShot();
    saveShot(undone, "star-undone.png");
    // One level of difference is allowed for rounding in drawing.
    EXPECT_LE(worstDifference(before, undone), 1);
    step([&] { undo().redo(); });
    EXPECT_LE(worstDifference(replaced, canvasShot()), 1) << "redone";
  }
}

TEST_F(LookWindow, RescalingThePageScalesTheEffectsAndUndoGivesThemBack) {
  const Value model = storedLook(*layer);
  const std::vector<double> lengths = shownLengths();
  const vl::Size size = layer->size();
  const QImage before = canvasShot();
  saveShot(before, "rescale-before.png");
  const double zoom = w.canvas()->currentScale();
  // The exported page does not depend on where the view sits, so it is compared exactly after
  // undo, while the canvas gets a tolerance.
  const QImage exported = vltest::exportedPage(*w.document);

  ASSERT_TRUE(w.window->performAction(VLArrangement::Actions::documentSetup, 0));
  QApplication::processEvents();
  auto* sheet = w.window->mainWindow()->findChild<VLDocumentSetupController*>(QStringLiteral("DocumentSetup"));
  ASSERT_TRUE(sheet);
  ASSERT_TRUE(sheet->isVisible());
  QComboBox* units = sheet->unitsPopUpButton1();
  units->setCurrentIndex(units->findData(int(VLWorkspace::Centimeters)));
  // QComboBox sends activated only for a user's choice, not for setCurrentIndex, so it is emitted
  // by hand. The unit comes before the numbers, so that 20 and 15 are entered as centimetres.
  Q_EMIT units->activated(units->currentIndex());
  for (auto [field, text] : {std::pair{sheet->widthTextField(), QStringLiteral("20")},
                             std::pair{sheet->heightTextField(), QStringLiteral("15")}}) {
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, text);
    // Tab takes the focus away, which ends the edit in a QLineEdit. Selecting all beforehand makes
    // the typed text replace the old number.
    QTest::keyClick(field, Qt::Key_Tab);
  }
  sheet->resampleLayersCheckButton()->setFocus();
  QTest::keyClick(sheet->resampleLayersCheckButton(), Qt::Key_Space);
  step([&] { QTest::mouseClick(sheet->okButtonWidget(), Qt::LeftButton); });

  ASSERT_EQ(undo().undoCount(), 1u);
  const vl::Size page = w.document->size();
  EXPECT_NEAR(page.width, 20 * 72 / 2.54, 0.01);
  // 20 x 15 cm is about 566.9 x 425.2 points, giving ratios 0.945 and 1.063. The smaller one
  // applies to both directions, so the 300 point wide layer becomes about 283.5.
  const double t = std::min(page.width / 600, page.height / 400);
  EXPECT_NEAR(layer->size().width, size.width * t, 1e-6);
  std::vector<double> scaled = lengths;
  for (double& length : scaled) length *= t;
  expectNear(shownLengths(), scaled, 1e-6, "the strokes and the glow follow the layers");
  saveShot(canvasShot(), "rescaled.png");

  step([&] { undo().undo(); });
  EXPECT_EQ(w.document->size(), (vl::Size{600, 400}));
  expectNear(shownLengths(), lengths, 1e-9, "undone");
  EXPECT_EQ(storedLook(*w.document->layers()[0]), model);
  EXPECT_FALSE(w.document->isDocumentEdited());
  EXPECT_EQ(vltest::exportedPage(*w.document), exported);
  EXPECT_DOUBLE_EQ(w.canvas()->currentScale(), zoom) << "the zoom comes back";
  // The page comes back re-centred in the view, which may sit a pixel off.
  const QImage after = canvasShot();
  saveShot(after, "rescale-undone.png");
  // Both directions are needed: walking a's pixels can miss a thin detail found only in b, because
  // the pixels around it still find a match.
  EXPECT_LT(shareDifferingWithinAPixel(before, after), 0.01);
  EXPECT_LT(shareDifferingWithinAPixel(after, before), 0.01);
}

TEST_F(LookWindow, APointSizeFromTheFontPanelResizesTheTextOnTheCanvas) {
  const vl::Rect bounds = layer->bounds();
  const QImage before = canvasShot();
  const QImage exported = vltest::exportedPage(*w.document);
  VLFontManager& manager = VLFontManager::sharedFontManager();
  // The font manager is shared by the process while the action captures this fixture, so it is
  // cleared again below.
  manager.setFontChangeAction([this] { w.window->changeFont(); });
  VLFontPanel& panel = VLFontPanel::sharedFontPanel();
  panel.show();
  // The panel shows the selected text's font, then a size is clicked in its list.
  auto text = layer->compatibleTextDataSource();
  ASSERT_TRUE(text && text->text().attributesAtIndex(0).font);
  const double points = text->text().attributesAtIndex(0).font->size;
  manager.setSelectedFont(vl::fontForDescriptor(*text->text().attributesAtIndex(0).font), false);
  QApplication::processEvents();
  // The size has to differ from the current one for the click to be a change: text at 72 goes to
  // 48, any other size to 72.
  const double chosen = points == 72 ? 48 : 72;
  QListView* sizes = nullptr;
  QModelIndex item;
  // The font chooser holds several lists, so the size list is recognised by its content: a row
  // whose text is exactly the chosen number.
  for (QListView* list : panel.fontChooser()->findChildren<QListView*>()) {
    const QModelIndexList found =
        list->model()->match(list->model()->index(0, 0), Qt::DisplayRole, QString::number(chosen), 1, Qt::MatchExactly);
    if (!found.isEmpty()) {
      sizes = list;
      item = found.front();
    }
  }
  ASSERT_TRUE(sizes) << "the panel lists the size " << chosen;
  // visualRect is relative to the viewport, so the row must be scrolled into view before its
  // centre can be clicked. Item views take mouse events on their viewport, not on the view itself.
  sizes->scrollTo(item);
  step([&] { QTest::mouseClick(sizes->viewport(), Qt::LeftButton, {}, sizes->visualRect(item).center()); });
  const double ratio = chosen / points;
  // Undone before the checks, because a failing ASSERT below would leave the test with the shared
  // manager still calling into this window.
  manager.setFontChangeAction({});
  panel.hide();

  ASSERT_EQ(undo().undoCount(), 1u);
  text = w.document->layers()[0]->compatibleTextDataSource();
  EXPECT_DOUBLE_EQ(text->text().attributesAtIndex(0).font->size, chosen);
  const vl::Rect grown = w.document->layers()[0]->bounds();
  // Text need not scale exactly with its point size, hence 2 percent: from 48 to 72 the height
  // should be 1.5 times the old one, give or take that. The centre is held much tighter.
  EXPECT_NEAR(grown.height(), bounds.height() * ratio, bounds.height() * ratio * 0.02);
  EXPECT_NEAR(grown.width(), bounds.width() * ratio, bounds.width() * ratio * 0.02);
  EXPECT_NEAR(grown.midX(), bounds.midX(), 1e-6);
  EXPECT_NEAR(grown.midY(), bounds.midY(), 1e-6);
  const QImage larger = canvasShot();
  saveShot(larger, "font-size.png");
  EXPECT_GT(worstDifference(before, larger), 100);

  step([&] { undo().undo(); });
  EXPECT_EQ(w.document->layers()[0]->bounds(), bounds);
  EXPECT_EQ(vltest::exportedPage(*w.document), exported);
  const QImage after = canvasShot();
  // A tenth of the rescale test's limit, as no page change re-centres the view here.
  EXPECT_LT(shareDifferingWithinAPixel(before, after), 0.001);
  EXPECT_LT(shareDifferingWithinAPixel(after, before), 0.001);
}

}  // namespace
