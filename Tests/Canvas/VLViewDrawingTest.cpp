#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <cstdlib>

#include "Canvas/CanvasFixture.h"
#include "Core3/VL3TransformUnit2D.h"
#include "Core3/VL3DataProvider2D.h"
#include "Geometry/VLTransformType.h"
#include "Support/GoldenImage.h"
#include "VLDot.h"
#include "VLPreferencesController.h"

namespace {

// Compares with Tests/Fixtures/canvas/<name>; with VELLORA_WRITE_CANVAS_GOLDEN
// naming a folder, the picture is first saved there under the same name.
void expectGolden(const QImage& image, const std::string& name) {
  if (const char* folder = std::getenv("VELLORA_WRITE_CANVAS_GOLDEN"))
    image.save(QDir(folder).filePath(QString::fromStdString(name)), "PNG");
  const vltest::GoldenComparison c = vltest::compareWithGolden(image, "canvas/" + name, "VELLORA_CANVAS_GOLDEN_UNUSED");
  ASSERT_TRUE(c.loaded) << name;
  EXPECT_LE(c.worst, 24) << name;
  EXPECT_LE(c.differing, image.width() * image.height() / 200) << name;
}

QRgb pixelAtDocument(const VLView& view, const QImage& image, vl::Point p) {
  const QPoint at = view.convertPointToView(p).toPoint();
  return image.pixel(at);
}

class VLViewDrawingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VLPreferencesController::setBackground("WhiteColor");
    VLPreferencesController::setBackgroundColor(vl::Color::white(1));
  }
};

// Layers with effects, one selected with its handles, both snap guides, and
// a layer reaching over the page edge under the glass backdrop.
TEST_F(VLViewDrawingTest, EffectsHandlesAndSnapGuides) {
  vltest::CanvasFixture f({400, 300}, QSize(520, 380));
  f.addShape({40, 60, 140, 90}, vl::Color::rgb(0.2, 0.4, 0.8, 1), 41, vltest::allEffects);
  f.addShape({220, 140, 120, 100}, vl::Color::rgb(0.8, 0.2, 0.3, 1), 41, [](VL3StyleUnit2D& style) {
    style.glowUnit()->setIsGlow(true);
    style.glowUnit()->setColor(vl::Color::rgb(0.2, 0.9, 0.3, 1));
    style.glowUnit()->setWidth(6);
    style.glowUnit()->setBlur(8);
  });
  auto edge = f.addShape({330, -30, 110, 80}, vl::Color::rgb(0.9, 0.6, 0.1, 1));
  edge->setAngle(20);
  f.view->drawingLayersCheck();
  f.show();
  f.view->setSelectedLayerIndexes({0});
  f.view->setSnapGuidelinesXAxisArray({{40, 0}, {40, 300}});
  f.view->setSnapGuidelinesYAxisArray({{0, 150}, {400, 150}});
  f.view->updateServiceLayer();
  const QImage image = f.picture();
  expectGolden(image, "effects-handles-guides.png");
  // The part of a layer outside the page is dimmed by the glass; inside it is not.
  const QRgb inside = pixelAtDocument(*f.view, image, {380, 10});
  const QRgb outside = pixelAtDocument(*f.view, image, {380, -10});
  EXPECT_GT(qRed(inside), qRed(outside) + 40);
}

// Several layers selected: the blue union outline with its handles, a
// rubber band and a rotation centre.
TEST_F(VLViewDrawingTest, MultipleSelectionRubberBandAndRotationCentre) {
  vltest::CanvasFixture f({400, 300}, QSize(520, 380));
  f.addShape({40, 60, 100, 60}, vl::Color::rgb(0.2, 0.6, 0.4, 1));
  auto turned = f.addShape({180, 100, 100, 60}, vl::Color::rgb(0.5, 0.3, 0.7, 1));
  turned->setAngle(30);
  f.view->drawingLayersCheck();
  f.show();
  f.view->setSelectedLayerIndexes({0, 1});
  f.view->dragInfo().type = VLViewDragInfo::typeDragSelection;
  f.view->dragInfo().status = VLViewDragInfo::statusContinue;
  f.view->dragInfo().beginPoint = vl::Point{20, 20};
  f.view->dragInfo().endPoint = vl::Point{320, 250};
  f.view->updateServiceLayer();
  expectGolden(f.picture(), "multiple-selection-rubber-band.png");
  f.view->dragInfo().clear();
  f.view->dragInfo().type = VLViewDragInfo::typeDragRotate;
  f.view->dragInfo().status = VLViewDragInfo::statusStart;
  f.view->dragInfo().rotateCenter = vl::Point{230, 130};
  f.view->setSelectedLayerIndexes({1});
  f.view->updateServiceLayer();
  expectGolden(f.picture(), "rotated-layer-rotation-centre.png");
}

// A spline-envelope layer in envelope mode: red dashed guide lines and
// round envelope points.
TEST_F(VLViewDrawingTest, EnvelopeBeingEdited) {
  vltest::CanvasFixture f({400, 300}, QSize(520, 380));
  auto layer = f.addShape({90, 80, 220, 130}, vl::Color::rgb(0.3, 0.5, 0.9, 1), 41, vltest::allEffects);
  f.document->setTransformType(VLTransformSplineCurve, {layer});
  ASSERT_TRUE(layer->transformUnit()->isSplineTransform());
  // Pull the first envelope point up and out, as a drag would.
  const std::vector<VL3Layer::DotList> groups = layer->transformDotList();
  for (const auto& dot : groups.front())
    if (dot->isSplineDot()) {
      f.document->setPoint({dot->point().x - 20, dot->point().y + 40}, dot, 0);
      break;
    }
  f.view->drawingLayersCheck();
  f.show();
  f.view->setSelectedLayerIndexes({0});
  f.view->setMode(VLView::ModeEnvelope);
  const auto handles = f.view->displayedHandles();
  ASSERT_FALSE(handles.empty());
  for (const auto& dot : handles) EXPECT_TRUE(dot->isSplineDot());
  expectGolden(f.picture(), "envelope-points.png");
  // Transform-handle mode offers the box handles of the same layer.
  f.view->setMode(VLView::ModeTransformHandles);
  for (const auto& dot : f.view->displayedHandles()) EXPECT_FALSE(dot->isSplineDot());
  EXPECT_EQ(f.view->displayedHandles().size(), 8u);
}

// Mode 1 draws no handles and no outline, but the guides still show.
TEST_F(VLViewDrawingTest, NoHandlesModeKeepsGuides) {
  vltest::CanvasFixture f({400, 300}, QSize(520, 380));
  f.addShape({40, 60, 140, 90}, vl::Color::rgb(0.2, 0.4, 0.8, 1));
  f.view->drawingLayersCheck();
  f.show();
  f.view->setSelectedLayerIndexes({0});
  f.view->setSnapGuidelinesXAxisArray({{250, 0}, {250, 300}});
  f.view->updateServiceLayer();
  const QImage withHandles = f.picture();
  f.view->setMode(VLView::ModeNoHandles);
  const QImage without = f.picture();
  // The handle at the top-right corner is gone: outside the layer the page is white again.
  const QPoint corner = f.view->convertPointToView({180, 150}).toPoint();
  auto inked = [&](const QImage& image) {
    int n = 0;
    for (int dx = 1; dx <= 5; ++dx)
      for (int dy = 1; dy <= 5; ++dy) n += image.pixel(corner + QPoint(dx, -dy)) != qRgb(255, 255, 255);
    return n;
  };
  EXPECT_GT(inked(withHandles), 3);
  EXPECT_EQ(inked(without), 0);
  const QPoint guide = f.view->convertPointToView({250, 250}).toPoint();
  int blueWith = 0, blueWithout = 0;
  for (int dy = 0; dy < 12; ++dy) {
    blueWith += qBlue(withHandles.pixel(guide + QPoint(0, dy))) > 200 && qRed(withHandles.pixel(guide + QPoint(0, dy))) < 100;
    blueWithout += qBlue(without.pixel(guide + QPoint(0, dy))) > 200 && qRed(without.pixel(guide + QPoint(0, dy))) < 100;
  }
  EXPECT_GT(blueWith, 2);
  EXPECT_EQ(blueWith, blueWithout);
}

// A placeholder under a drag is highlighted with its outline; the cached
// outline goes with the placeholder.
TEST_F(VLViewDrawingTest, PlaceholderHighlight) {
  vltest::CanvasFixture f({400, 300}, QSize(520, 380));
  auto placeholder = f.addShape({100, 80, 120, 90}, vl::Color::rgb(1, 1, 1, 1));
  f.view->drawingLayersCheck();
  f.show();
  const QImage plain = f.picture();
  f.view->setPlaceholderLayer(placeholder);
  const QImage highlighted = f.picture();
  ASSERT_TRUE(f.view->cachedPlaceholderBezierPath());
  EXPECT_EQ(f.view->cachedPlaceholderBezierPath()->bounds(), vl::Rect(0, 0, 120, 90));
  // The edge turns warm orange, the inside darker.
  const QRgb edge = pixelAtDocument(*f.view, highlighted, {160, 170});
  EXPECT_GT(qRed(edge), 200);
  EXPECT_LT(qBlue(edge), 120);
  EXPECT_LT(qRed(pixelAtDocument(*f.view, highlighted, {160, 120})), qRed(pixelAtDocument(*f.view, plain, {160, 120})) - 40);
  f.view->setPlaceholderLayer(nullptr);
  const QImage cleared = f.picture();
  EXPECT_FALSE(f.view->cachedPlaceholderBezierPath());
  EXPECT_EQ(pixelAtDocument(*f.view, cleared, {160, 120}), pixelAtDocument(*f.view, plain, {160, 120}));
}

// The checkerboard: 15-point cells from the page's lower-left corner, light
// grey in every second cell, clipped to the page.
TEST_F(VLViewDrawingTest, CheckerboardCellsStartAtThePageCorner) {
  VLPreferencesController::setBackground("ChessDesc");
  vltest::CanvasFixture f({100, 70}, QSize(300, 200));
  f.show();
  const QImage image = f.picture();
  auto grey = [&](double x, double y) { return qRed(pixelAtDocument(*f.view, image, {x, y})) < 200; };
  EXPECT_TRUE(grey(7, 7));
  EXPECT_FALSE(grey(22, 7));
  EXPECT_TRUE(grey(37, 7));
  EXPECT_FALSE(grey(7, 22));
  EXPECT_TRUE(grey(22, 22));
  EXPECT_TRUE(grey(95, 67));  // column 6, row 4, cut by the page's right edge
  EXPECT_FALSE(grey(95, 52));
  VLPreferencesController::setBackground("WhiteColor");
}

// At zoom 2 and twice the device pixels, the canvas shows the same scene at
// four times the pixels, and handles and the page outline keep their
// on-screen size.
TEST_F(VLViewDrawingTest, HighDensityBackingAtZoomTwo) {
  vltest::CanvasFixture f({200, 150}, QSize(520, 380));
  f.addShape({30, 40, 90, 60}, vl::Color::rgb(0.2, 0.4, 0.8, 1), 41, vltest::allEffects);
  f.view->drawingLayersCheck();
  f.show();
  f.view->setSelectedLayerIndexes({0});
  f.view->setCurrentScale(2);
  f.view->setDevicePixelScaleOverride(2);
  f.view->renderNow();
  const vl::CompositorImage& backing = f.view->renderer().image();
  const vl::Rect visible = f.view->visibleRect();
  EXPECT_EQ(backing.width, int(std::ceil(visible.width() * 4 - 1e-9)));
  EXPECT_EQ(backing.height, int(std::ceil(visible.height() * 4 - 1e-9)));
  QImage image(backing.pixels.data(), backing.width, backing.height, backing.width * 4,
               QImage::Format_RGBA8888_Premultiplied);
  expectGolden(image.convertToFormat(QImage::Format_ARGB32), "zoom2-hidpi.png");
  f.view->setDevicePixelScaleOverride(0);
}

// The page part of the canvas at zoom 1 and the PNG export at 72 dpi.
struct PagePictures {
  QImage canvas, exported;
};

PagePictures canvasAndExport(vltest::CanvasFixture& f) {
  PagePictures p;
  f.view->setSelectedLayerIndexes({});
  f.view->setShowBorders(false);
  f.view->updateServiceLayer();
  const QImage shown = f.picture();
  const vl::Size page = f.document->size();
  const QPoint topLeft = f.view->convertPointToView({0, page.height}).toPoint();
  p.canvas = shown.copy(QRect(topLeft, QSize(int(page.width), int(page.height))));
  // Exported as PNG over the page background.
  f.document->setExportDocumentType(std::string("public.png"));
  const std::optional<vl::Data> png = f.document->dataOfType("public.png");
  if (png) p.exported = QImage::fromData(png->data(), int(png->size()), "PNG").convertToFormat(QImage::Format_ARGB32);
  f.view->setShowBorders(true);
  return p;
}

void expectCanvasEqualsExport(vltest::CanvasFixture& f, const std::string& name) {
  SCOPED_TRACE(name);
  const PagePictures p = canvasAndExport(f);
  ASSERT_FALSE(p.exported.isNull());
  ASSERT_EQ(p.exported.size(), p.canvas.size());
  if (const char* folder = std::getenv("VELLORA_WRITE_CANVAS_GOLDEN")) {
    p.canvas.save(QDir(folder).filePath(QString::fromStdString(name + "-canvas.png")));
    p.exported.save(QDir(folder).filePath(QString::fromStdString(name + "-export.png")));
  }
  int worst = 0, differing = 0, inked = 0;
  for (int y = 2; y < p.canvas.height() - 2; ++y)
    for (int x = 2; x < p.canvas.width() - 2; ++x) {
      const QRgb a = p.canvas.pixel(x, y), b = p.exported.pixel(x, y);
      const int d = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
      worst = std::max(worst, d);
      differing += d > 2;
      inked += b != qRgb(255, 255, 255);
    }
  EXPECT_GT(inked, 20000);
  EXPECT_LE(worst, 3);
  EXPECT_LE(differing, 50);
}

// What the canvas shows of the page at zoom 1 is what the PNG export at 72
// dpi holds, apart from the canvas's 1-point page outline.
TEST_F(VLViewDrawingTest, CanvasAtZoomOneShowsWhatThePngExportHolds) {
  VLPreferencesController::setExportTransparentBackground(false);
  vltest::CanvasFixture f({400, 300}, QSize(520, 380));
  f.addShape({40, 60, 140, 90}, vl::Color::rgb(0.2, 0.4, 0.8, 1), 41, vltest::allEffects);
  auto turned = f.addShape({200, 120, 120, 90}, vl::Color::rgb(0.8, 0.2, 0.3, 1), 41, [](VL3StyleUnit2D& style) {
    style.glowUnit()->setIsGlow(true);
    style.glowUnit()->setWidth(5);
    style.glowUnit()->setBlur(7);
  });
  turned->setAngle(25);
  auto faded = f.addShape({120, 30, 200, 60}, vl::Color::rgb(0.1, 0.7, 0.3, 1));
  faded->setOpacity(0.6);
  auto warped = f.addShape({260, 200, 110, 70}, vl::Color::rgb(0.9, 0.6, 0.1, 1));
  f.document->setTransformType(VLTransformWave, {warped});
  f.view->drawingLayersCheck();
  f.show();
  expectCanvasEqualsExport(f, "zoom1");
  // Moved layers keep showing where the export puts them.
  for (const auto& layer : f.document->layers())
    layer->setOriginPoint({layer->originPoint().x + 3, layer->originPoint().y - 2});
  QApplication::processEvents();
  expectCanvasEqualsExport(f, "zoom1-moved");
}

}  // namespace
