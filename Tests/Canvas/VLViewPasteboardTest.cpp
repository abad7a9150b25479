// Copy, cut and paste over MIME data filled by hand or by the canvas, on
// the offscreen platform's clipboard.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QClipboard>
#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <cmath>
#include <functional>

#include "Canvas/CanvasFixture.h"
#include "Canvas/VLViewInsertion.h"
#include "Canvas/VLViewPasteboard.h"
#include "Core3/VL3FocusUnit3D.h"
#include "Core3/VL3GlowUnit3D.h"
#include "Core3/VL3Layer.h"
#include "Core3/VL3ShadowUnit3D.h"
#include "Core3/VL3ShapeDataSource.h"
#include "Core3/VL3StyleUnit3D.h"
#include "Core3/VL3TextDataSource.h"
#include "Core3/VLShape.h"
#include "Geometry/SVG/VLSVGImageRep.h"
#include "Platform/AppKit/Alert.h"
#include "Core3/VL3TextureUnit.h"
#include "Platform/Foundation/KeyedArchive.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/UndoManager.h"
#include "VLPreferencesController.h"
#include "ArchiveKeys.h"
#include "VLWorkspace.h"
#include "Window/VLFontManager.h"

namespace {

using vltest::CanvasFixture;
namespace pb = VLViewPasteboard;

// Maps the pasteboard type to its MIME name through the same function the canvas uses, then parses
// the bytes. For a format that is absent, QMimeData gives back an empty array, so callers check
// isArray or isDictionary before reading into the result.
vl::Value plistOf(const QMimeData& mime, const char* type) {
  const QByteArray bytes = mime.data(pb::mimeType(type));
  return vl::PropertyList::read(vl::Data(bytes.begin(), bytes.end()));
}

// Writes a property list in the form the paste code reads. The function returns a value, so it
// can't use a fatal ASSERT: a failed conversion is recorded as a test failure and the caller goes
// on with empty bytes.
QByteArray bytesOf(const vl::Value& plist) {
  std::optional<vl::Data> data = VLWorkspace::XMLData(plist);
  EXPECT_TRUE(data.has_value());
  return data ? QByteArray(reinterpret_cast<const char*>(data->data()), static_cast<qsizetype>(data->size()))
              : QByteArray();
}

// The middle of a rectangle given by its lower-left corner and size: {10, 20, 50, 40} gives (35,
// 40).
vl::Point centreOf(const vl::Rect& r) { return {r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2}; }

// The pasted layer's dictionary with title and place put back to the source's.
vl::Value normalized(const VL3Layer& pasted, const VL3Layer& source) {
  // Works on a copy so that the layer in the document keeps its pasted title and place. With those
  // two fields reset, comparing the serialized dictionaries shows that the paste changed nothing
  // else the layer stores.
  std::shared_ptr<VL3Layer> copy = pasted.copy();
  copy->setTitle(source.title());
  copy->setOriginPoint(source.originPoint());
  return copy->serialize();
}

// Selects the first and third of three layers and names them as {2, 0}. The array must still hold
// a (index 0) before c (index 2), and the unselected green layer must be missing.
TEST(VLViewPasteboardTest, CopyOfASelectionCarriesTheLayerDictionariesBottomFirst) {
  CanvasFixture f({400, 300}, QSize(500, 400));
  auto a = f.addShape({10, 20, 50, 40}, vl::Color::rgb(1, 0, 0, 1));
  f.addShape({200, 100, 30, 30}, vl::Color::rgb(0, 1, 0, 1));
  auto c = f.addShape({100, 150, 60, 20}, vl::Color::rgb(0, 0, 1, 1), 42);
  f.view->setSelectedLayerIndexes({2, 0});

  std::unique_ptr<QMimeData> mime = pb::copyMimeData(*f.view);
  ASSERT_TRUE(mime);
  // A copy with a selection must not offer the whole-document type: the paste tries that type
  // before the layer type, so its presence would insert the full document.
  EXPECT_FALSE(mime->hasFormat(pb::mimeType(pb::VelloraPboardType)));
  const vl::Value root = plistOf(*mime, pb::VelloraLayerPboardType);
  ASSERT_TRUE(root.isArray());
  ASSERT_EQ(root.arrayValue().size(), 2u);
  EXPECT_EQ(root.arrayValue()[0], a->serialize());
  EXPECT_EQ(root.arrayValue()[1], c->serialize());
  // The view keeps the bytes of its last layer copy as well as the page size at that time. Their
  // length has to agree with what the MIME data delivers.
  ASSERT_TRUE(f.view->cachedLayerPBoardData().has_value());
  EXPECT_EQ(mime->data(pb::mimeType(pb::VelloraLayerPboardType)).size(),
            static_cast<qsizetype>(f.view->cachedLayerPBoardData()->size()));
  EXPECT_EQ(f.view->cachedDocumentSize(), (vl::Size{400, 300}));
}

// The bitmap forms are rendered when asked for, at the resolution of that
// moment (values below 72 read as 72), from the layers as copied.
TEST(VLViewPasteboardTest, RenderedFormsFollowThePasteboardResolutionWhenAsked) {
  CanvasFixture f({400, 300}, QSize(500, 400));
  auto layer = f.addShape({30, 40, 100, 50}, vl::Color::rgb(1, 0, 0, 1));
  f.addShape({200, 100, 30, 30}, vl::Color::rgb(0, 1, 0, 1));
  f.view->setSelectedLayerIndexes({0});
  // The resolution is a static preference shared by the whole test program, so the old value is
  // kept here and put back after the last case.
  const int64_t savedResolution = VLPreferencesController::pasteboardResolution();
  struct Case {
    int64_t resolution;
    QSize pixels;
  };
  // Pixels are points times resolution over 72. At 300 the 100 x 50 layer gives 100 * 300 / 72 =
  // 416.7 and 50 * 300 / 72 = 208.3, hence 417 x 208. At 72 it stays 100 x 50, and 50 gives the
  // same because it is raised to 72.
  const Case cases[] = {{300, QSize(417, 208)}, {72, QSize(100, 50)}, {50, QSize(100, 50)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.resolution);
    // The round before left the layer at 10 x 10, so its size has to be set again before the next
    // copy.
    layer->setSize({100, 50});
    // A value that none of the cases uses: a picture rendered already at the copy would come out
    // about 208 x 104 and fail each size check below.
    VLPreferencesController::setPasteboardResolution(150);
    std::unique_ptr<QMimeData> mime = pb::copyMimeData(*f.view);
    ASSERT_TRUE(mime);
    for (const char* format : {"image/png", "image/tiff", "application/pdf"}) EXPECT_TRUE(mime->hasFormat(format));
    // Both set after the copy: the edit does not show, the resolution does.
    layer->setSize({10, 10});
    // Has to come after the copy and before the first data() call, because that call is what
    // renders the picture. If the live layer were drawn instead of the copied one, the 300 case
    // would yield about 42 x 42 pixels.
    VLPreferencesController::setPasteboardResolution(c.resolution);
    const QImage png = QImage::fromData(mime->data(QStringLiteral("image/png")), "PNG");
    ASSERT_FALSE(png.isNull());
    EXPECT_NEAR(png.width(), c.pixels.width(), 1);
    EXPECT_NEAR(png.height(), c.pixels.height(), 1);
    // The middle of the picture lies inside the red layer. The green one was not selected and must
    // not widen the picture or show in it.
    EXPECT_EQ(QColor(png.pixel(png.width() / 2, png.height() / 2)), QColor(255, 0, 0));
    EXPECT_TRUE(mime->data(QStringLiteral("application/pdf")).startsWith("%PDF"));
    EXPECT_FALSE(QImage::fromData(mime->data(QStringLiteral("image/tiff")), "TIFF").isNull());
  }
  VLPreferencesController::setPasteboardResolution(savedResolution);
}

// Runs the same two layers through each effect, with "none" as the control. Without an effect the
// picture is cut to the layers' extent; with one it has to grow to the 400 x 300 page.
TEST(VLViewPasteboardTest, ACopyWithA3DShadowGlowOrFocusBlurShowsTheWholePage) {
  struct Effect {
    const char* name;
    std::function<void(VL3StyleUnit3D&)> turnOn;
  };
  const Effect effects[] = {
      {"none", [](VL3StyleUnit3D&) {}},
      {"shadow", [](VL3StyleUnit3D& style) { style.shadowUnit()->setShowShadow(true); }},
      {"glow", [](VL3StyleUnit3D& style) { style.glowUnit()->setShowGlowEffect(true); }},
      {"focus blur", [](VL3StyleUnit3D& style) { style.focusUnit()->setFocusBlurEffect(true); }},
  };
  const int64_t savedResolution = VLPreferencesController::pasteboardResolution();
  // At 72 one point becomes one pixel, so the sizes and sample positions below can be written
  // directly in page points.
  VLPreferencesController::setPasteboardResolution(72);
  for (const Effect& effect : effects) {
    SCOPED_TRACE(effect.name);
    CanvasFixture f({400, 300}, QSize(500, 400));
    f.addShape({30, 40, 100, 50}, vl::Color::rgb(1, 0, 0, 1));
    auto deep = std::make_shared<VL3Layer>();
    deep->init3D();
    deep->setDataSource(VL3ShapeDataSource::initWithShape(VLShape::shapeWithType(41)));
    // Together with the red box this spans x from 30 to 260 and y from 40 to 140, which is the 230
    // x 100 picture expected when no effect is on.
    deep->setBoundsWithoutBinding({{200, 100}, {60, 40}});
    effect.turnOn(*deep->styleUnit3D());
    f.document->addLayer(deep);
    f.view->setSelectedLayerIndexes({0, 1});
    std::unique_ptr<QMimeData> mime = pb::copyMimeData(*f.view);
    ASSERT_TRUE(mime);
    const QImage png = QImage::fromData(mime->data(QStringLiteral("image/png")), "PNG");
    ASSERT_FALSE(png.isNull());
    const bool whole = std::string(effect.name) != "none";
    // The red box is centred at (80, 65) on the page. In a whole-page picture that is row 300 - 65
    // = 235. In the cropped picture the extent's corner (30, 40) is taken off first, giving (50,
    // 25) and so row 100 - 25 = 75.
    EXPECT_EQ(png.size(), whole ? QSize(400, 300) : QSize(230, 100));
    // The red box stays where it lies on the page (y down in the picture).
    const QPoint red = whole ? QPoint(80, 300 - 65) : QPoint(50, 100 - 25);
    EXPECT_EQ(QColor(png.pixel(red)), QColor(255, 0, 0));
  }
  VLPreferencesController::setPasteboardResolution(savedResolution);
}

// A copy whose layers include a 3D style with a shadow, glow or focus blur
// renders the whole page at its size of copy time; any other copy the
// layers' extent, from its lower-left corner.
TEST(VLViewPasteboardTest, RenderedFormsOfAnOverlayEffectCopyCoverThePageAsItWasCopied) {
  struct Case {
    bool glow;
    QSize pixels;
  };
  // Without the glow the extent runs from x 30 to 180 and y 40 to 170, so 150 x 130 pixels at
  // resolution 72. With it the picture takes the page's 400 x 300.
  for (const Case& c : {Case{true, QSize(400, 300)}, Case{false, QSize(150, 130)}}) {
    SCOPED_TRACE(c.glow);
    CanvasFixture f({400, 300}, QSize(500, 400));
    f.addShape({30, 40, 100, 50}, vl::Color::rgb(1, 0, 0, 1));
    auto solid = f.addShape({120, 100, 60, 70}, vl::Color::rgb(0, 1, 0, 1));
    // Here the 3D style comes from switching a flat shape to 3D, while the test above builds its
    // layer with init3D. The check on isOverlayEffect makes sure that the glow alone decides which
    // case is being run.
    solid->set3D(true);
    ASSERT_TRUE(solid->styleUnit3D());
    solid->styleUnit3D()->glowUnit()->setShowGlowEffect(c.glow);
    ASSERT_EQ(solid->styleUnit3D()->isOverlayEffect(), c.glow);
    f.view->setSelectedLayerIndexes({0, 1});
    const int64_t savedResolution = VLPreferencesController::pasteboardResolution();
    VLPreferencesController::setPasteboardResolution(72);
    std::unique_ptr<QMimeData> mime = pb::copyMimeData(*f.view);
    ASSERT_TRUE(mime);
    // The page changes after the copy: the copy keeps the size it had.
    f.document->setSize({800, 600});
    // This call renders the picture, after the page has grown to 800 x 600. A render that looked
    // at the live document would give the new size instead of the 400 x 300 kept by the copy.
    const QImage png = QImage::fromData(mime->data(QStringLiteral("image/png")), "PNG");
    // Put back right after the render and ahead of the assertions, since a failing ASSERT leaves
    // the test function at once.
    VLPreferencesController::setPasteboardResolution(savedResolution);
    ASSERT_FALSE(png.isNull());
    EXPECT_NEAR(png.width(), c.pixels.width(), 2);
    EXPECT_NEAR(png.height(), c.pixels.height(), 2);
    // The 2D layer stays where it was on the page (y up: the page's bottom row is the picture's last).
    if (c.glow) {
      // Counts up from the picture's own last row, because the height may be off by up to two
      // pixels. With 300 rows the centre of the red box, at y = 65, is row 234.
      EXPECT_EQ(QColor(png.pixel(80, png.height() - 1 - 65)), QColor(255, 0, 0));
    }
  }
}

TEST(VLViewPasteboardTest, CopyWithNothingSelectedCarriesTheWholeDocument) {
  CanvasFixture f({400, 300}, QSize(500, 400));
  f.addShape({10, 20, 50, 40}, vl::Color::rgb(1, 0, 0, 1));
  f.addShape({200, 100, 30, 30}, vl::Color::rgb(0, 1, 0, 1));
  // An empty selection is what switches the copy from the layer type to the document type.
  f.view->setSelectedLayerIndexes({});
  std::unique_ptr<QMimeData> mime = pb::copyMimeData(*f.view);
  ASSERT_TRUE(mime);
  EXPECT_FALSE(mime->hasFormat(pb::mimeType(pb::VelloraLayerPboardType)));
  const vl::Value root = plistOf(*mime, pb::VelloraPboardType);
  ASSERT_TRUE(root.isDictionary());
  ASSERT_TRUE(root[key_documentLayers].isArray());
  EXPECT_EQ(root[key_documentLayers].arrayValue().size(), 2u);

  // Pasted into another document, every layer lands in place, bottom first.
  CanvasFixture g({600, 600}, QSize(500, 400));
  // The receiving document already holds one layer, so the two pasted ones are expected at indexes
  // 1 and 2, and the undo at the end must leave this one in place.
  g.addShape({0, 0, 10, 10}, vl::Color::rgb(0, 0, 0, 1));
  // The location (300, 300) has no effect on a document paste. The serialized layers compared
  // below include their origins and titles, so neither moving nor renaming them would pass.
  ASSERT_TRUE(VLViewInsertion::pastePasteboard(*g.view, *mime, {300, 300}));
  ASSERT_EQ(g.document->layers().size(), 3u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(g.document->layers()[i + 1]->serialize(), f.document->layers()[i]->serialize()) << i;
  }
  // After a document paste just the uppermost new layer is selected, unlike a paste of layers,
  // which selects all of the new ones.
  EXPECT_EQ(g.view->selectedLayerIndexes(), (VLIndexSet{2}));
  g.document->undoManager().undo();
  EXPECT_EQ(g.document->layers().size(), 1u);
}

TEST(VLViewPasteboardTest, PastedLayersAreCentredOnTheLocationWithCopyTitlesInOneUndoStep) {
  CanvasFixture f({400, 300}, QSize(500, 400));
  auto a = f.addShape({10, 20, 50, 40}, vl::Color::rgb(1, 0, 0, 1));
  auto b = f.addShape({200, 100, 30, 30}, vl::Color::rgb(0, 1, 0, 1));
  f.view->setSelectedLayerIndexes({0, 1});
  std::unique_ptr<QMimeData> mime = pb::copyMimeData(*f.view);
  ASSERT_TRUE(mime);

  // Pastes the same data twice. The second round finds "L0 copy" already taken and must go on to
  // "L0 copy 1"; the layer count goes from 2 to 4 and then to 6.
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(VLViewInsertion::pastePasteboard(*f.view, *mime, {100, 100}));
    const auto& layers = f.document->layers();
    ASSERT_EQ(layers.size(), 4u + 2u * round);
    const VL3Document::LayerList pasted(layers.end() - 2, layers.end());
    // The two sources span x 10 to 230 and y 20 to 130, so their common centre is (120, 75). Both
    // copies therefore move by (-20, +25) to bring that centre to (100, 100), and the distances
    // 200 - 10 = 190 and 100 - 20 = 80 between them stay as they were.
    const vl::Point centre = centreOf(VL3Document::extentBoundsForLayers(pasted));
    EXPECT_NEAR(centre.x, 100, 1e-9);
    EXPECT_NEAR(centre.y, 100, 1e-9);
    // The group keeps its inner layout.
    EXPECT_NEAR(pasted[1]->originPoint().x - pasted[0]->originPoint().x, 190, 1e-9);
    EXPECT_NEAR(pasted[1]->originPoint().y - pasted[0]->originPoint().y, 80, 1e-9);
    EXPECT_EQ(pasted[0]->title(), round == 0 ? "L0 copy" : "L0 copy 1");
    EXPECT_EQ(pasted[1]->title(), round == 0 ? "L1 copy" : "L1 copy 1");
    EXPECT_EQ(normalized(*pasted[0], *a), a->serialize());
    EXPECT_EQ(normalized(*pasted[1], *b), b->serialize());
    EXPECT_EQ(f.view->selectedLayerIndexes(), (VLIndexSet{layers.size() - 2, layers.size() - 1}));
  }
  // Two pastes of two layers each must have left two undo steps: 6 layers, then 4, then 2.
  vl::UndoManager& undo = f.document->undoManager();
  undo.undo();
  EXPECT_EQ(f.document->layers().size(), 4u);
  undo.undo();
  EXPECT_EQ(f.document->layers().size(), 2u);
}

TEST(VLViewPasteboardTest, PastedTitlesRunOnAndTooManyLayersAreRefusedWithAMessage) {
  CanvasFixture f({400, 300}, QSize(500, 400));
  f.show();
  auto a = f.addShape({10, 20, 50, 40}, vl::Color::rgb(1, 0, 0, 1));
  // Each title is unique among the document's and the ones pasted before it.
  QMimeData three;
  // The same dictionary three times. Choosing all titles against the document as it was before the
  // paste would give three layers called "L0 copy", so each title has to take account of the one
  // added just before.
  three.setData(pb::mimeType(pb::VelloraLayerPboardType),
                bytesOf(vl::Value(vl::Array{a->serialize(), a->serialize(), a->serialize()})));
  ASSERT_TRUE(VLViewInsertion::pastePasteboard(*f.view, three, {150, 120}));
  const auto& layers = f.document->layers();
  ASSERT_EQ(layers.size(), 4u);
  EXPECT_EQ(layers[1]->title(), "L0 copy");
  EXPECT_EQ(layers[2]->title(), "L0 copy 1");
  EXPECT_EQ(layers[3]->title(), "L0 copy 2");

  // A small payload of many tiny layers is refused before any is read.
  vl::Array many(VLViewInsertion::kMaxPastedLayers + 1, vl::dict({{"title", "x"}}));
  QMimeData flood;
  flood.setData(pb::mimeType(pb::VelloraLayerPboardType), bytesOf(vl::Value(std::move(many))));
  // Empties the undo stack that the successful paste filled. Without this, canUndo would be true
  // in any case and would say nothing about the refused paste.
  f.document->undoManager().removeAllActions();
  vl::LogCapture log;
  // The answer is true although no layer is added: a refusal told to the user counts as a handled
  // paste, while data that can't be read gives false.
  EXPECT_TRUE(VLViewInsertion::pastePasteboard(*f.view, flood, {150, 120}));
  EXPECT_EQ(f.document->layers().size(), 4u);
  EXPECT_FALSE(f.document->undoManager().canUndo());
  // The message box is looked up among the children of the canvas's scroll view by its object
  // name, and the pointer is asserted before use because a missing box gives null.
  auto* box = f.scroll->findChild<QMessageBox*>(vl::kAlertObjectName);
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(box->isVisible());
  EXPECT_EQ(box->text(), "The pasteboard holds 1001 layers; at most 1000 can be pasted at once.");
  EXPECT_TRUE(log.contains("The pasteboard holds 1001 layers"));
  box->close();
}

// ContentOffset is the pointer's place within the dragged group, measured from the extent's
// corner. Dropping at (150, 120) with {10, 20} puts the corner at (140, 100). Centring would put
// it at x = 150 - 25 = 125, so the x check tells the two rules apart.
TEST(VLViewPasteboardTest, LayerDragKeepsThePointersPlaceInsideTheGroup) {
  CanvasFixture f({400, 300}, QSize(500, 400));
  auto a = f.addShape({10, 20, 50, 40}, vl::Color::rgb(1, 0, 0, 1));
  QMimeData mime;
  mime.setData(pb::mimeType(pb::VelloraLayerPboardType), bytesOf(vl::Value(vl::Array{a->serialize()})));
  mime.setData(pb::mimeType(ContextFilenamesPBoardType), bytesOf(vl::dict({{"ContentOffset", "{10, 20}"}})));
  ASSERT_TRUE(VLViewInsertion::pastePasteboard(*f.view, mime, {150, 120}));
  ASSERT_EQ(f.document->layers().size(), 2u);
  const vl::Rect extent = VL3Document::extentBoundsForLayers({f.document->layers()[1]});
  EXPECT_NEAR(extent.origin.x, 140, 1e-9);
  EXPECT_NEAR(extent.origin.y, 100, 1e-9);
}

// Overload for archives and documents, which already arrive as optional bytes. As with the
// property-list version, a missing value is recorded as a failure and replaced by empty bytes.
QByteArray bytesOf(const std::optional<vl::Data>& data) {
  EXPECT_TRUE(data.has_value());
  return data ? QByteArray(reinterpret_cast<const char*>(data->data()), static_cast<qsizetype>(data->size()))
              : QByteArray();
}

// Files a drag from a file manager or a content browser names.
struct DroppedFiles {
  // The QFile objects close when the constructor returns, so the contents are on disk before a
  // test pastes them. The colour of red.png is uniform, which lets a later test predict the key
  // colour the paste takes from it.
  DroppedFiles() {
    QImage picture(80, 40, QImage::Format_ARGB32);
    picture.fill(QColor(200, 30, 40));
    EXPECT_TRUE(picture.save(dir.filePath("red.png")));
    QFile drawing(dir.filePath("drawing.svg"));
    EXPECT_TRUE(drawing.open(QIODevice::WriteOnly));
    drawing.write(svg());
    QFile notes(dir.filePath("notes.txt"));
    EXPECT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("not a picture");
  }
  QString path(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }
  // A 40 x 20 point drawing.
  static QByteArray svg() {
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40\" height=\"20\">"
           "<rect width=\"40\" height=\"20\" fill=\"#ff0000\"/></svg>";
  }
  // Deletes the folder with its files when the struct goes out of scope, so it has to outlive the
  // pastes that read from it.
  QTemporaryDir dir;
};

// A style package holding one 100 x 50 layer.
QString writeStylePackage(const QTemporaryDir& dir) {
  // A package is a folder whose "doc.thread" entry holds a serialized document. The folder's base
  // name, "Glow", becomes the title of the pasted layer, while the layer inside is called "inner"
  // so that the two can't be mixed up. Its 100 x 50 size is the basis of the scale worked out in
  // the payload table.
  VL3Document style;
  style.setSize({400, 300});
  auto layer = std::make_shared<VL3Layer>();
  layer->init2D();
  layer->setDataSource(VL3ShapeDataSource::initWithShape(VLShape::shapeWithType(41)));
  layer->setOriginPoint({10, 20});
  layer->setSize({100, 50});
  layer->setTitle("inner");
  style.addLayer(layer);
  const QString package = dir.filePath("Glow.vel3style");
  QDir().mkpath(package);
  QFile entry(package + "/doc.thread");
  EXPECT_TRUE(entry.open(QIODevice::WriteOnly));
  entry.write(bytesOf(style.documentData()));
  return package;
}

// A one-layer package (entry "layer") holding the layer's dictionary, or junk.
QString writeLayerPackage(const QTemporaryDir& dir, const char* name, const QByteArray& entry) {
  // Writes the bytes unchecked, so that the same helper makes both a readable package and one
  // whose entry is junk.
  const QString package = dir.filePath(QString::fromUtf8(name));
  QDir().mkpath(package);
  QFile file(package + "/layer");
  EXPECT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(entry);
  return package;
}

// Archives the string as the root object of an NSURL archive, the form in which a template arrives
// on the pasteboard. It takes file paths and http addresses alike, which the refusal cases use.
QByteArray archivedURL(const QString& path) {
  return bytesOf(vl::KeyedArchive::archivedDataWithRootObjectOfClass(vl::Value(path.toStdString()), "NSURL"));
}

// A table of payloads in the paste's type order: what each inserts (title,
// tag, frame, bottom to top, "base" left out) and what it logs.
TEST(VLViewPasteboardTest, PayloadsInTypeOrder) {
  CanvasFixture source({400, 300}, QSize(500, 400));
  auto red = source.addShape({10, 20, 50, 40}, vl::Color::rgb(1, 0, 0, 1));
  auto green = source.addShape({200, 100, 30, 30}, vl::Color::rgb(0, 1, 0, 1));
  // Nothing selected, so the copy yields the document form with both layers. The separate
  // one-layer array holds just green, so the number of layers and their places show which payload
  // a case really used.
  source.view->setSelectedLayerIndexes({});
  std::unique_ptr<QMimeData> wholeDocument = pb::copyMimeData(*source.view);
  ASSERT_TRUE(wholeDocument);
  const QByteArray documentBytes = wholeDocument->data(pb::mimeType(pb::VelloraPboardType));
  const QByteArray oneLayerArray = bytesOf(vl::Value(vl::Array{green->serialize()}));
  VLSVGImageRep::registerClass();  // as the program does at launch
  DroppedFiles files;
  const QString package = writeStylePackage(files.dir);
  VL3GradientUnit gradient;
  gradient.setColor(vl::Color::rgb(0, 0, 1, 1));
  const QByteArray gradientUnit = bytesOf(gradient.serialize());
  const QByteArray shape41 = bytesOf(vl::KeyedArchive::archivedDataWithRootObject(vl::Value(41)));
  // The template's 100 x 50 layer takes a quarter of the page's area: 30000.
  const double s = std::sqrt(30000.0 / 5000.0);

  using Fill = std::function<void(QMimeData&)>;
  // These helpers return functions that run later, once per case, against a fresh QMimeData. They
  // capture their arguments by value so that nothing refers to a temporary that is gone by then;
  // "both" combines two payloads to test which one wins.
  auto own = [](const char* type, QByteArray bytes) {
    return [type, bytes](QMimeData& m) { m.setData(pb::mimeType(type), bytes); };
  };
  auto both = [](Fill a, Fill b) { return [a, b](QMimeData& m) { a(m); b(m); }; };
  auto item = [&](vl::Value dictionary) { return own(ContextFilenamesPBoardType, bytesOf(dictionary)); };
  auto urls = [](QList<QUrl> list) { return [list](QMimeData& m) { m.setUrls(list); }; };
  auto text = [](QString t) { return [t](QMimeData& m) { m.setText(t); }; };
  // A negative width serves as a marker, since no real layer has one: -1 skips the check of place
  // and size, and -2 compares just the centre.
  const vl::Rect any{{0, 0}, {-1, -1}};  // place not checked
  auto centredOn = [](vl::Point p) { return vl::Rect{p, {-2, -2}}; };  // only the centre checked

  struct Added {
    std::string title;
    int64_t tag;
    vl::Rect frame;
  };
  struct Case {
    const char* name;
    Fill fill;
    bool answer;
    std::vector<Added> added;
    const char* logged;
  };
  // The page is 400 x 300 and the paste location (100, 100), so centred payloads start at 100 less
  // half their size: 50 x 40 at (75, 80), 80 x 40 at (60, 80). The template's factor is the root
  // of 6, about 2.449, which makes 100 x 50 into 244.9 x 122.5. For the shape, the drag offset is
  // a fraction of the 200 x 100 item: the centre lands at (100 - 0.25 * 200, 100 - 0.5 * 100) =
  // (50, 50), the middle of the expected frame.
  const std::vector<Case> cases = {
      {"document wins over layers",
       both(own(pb::VelloraPboardType, documentBytes), own(pb::VelloraLayerPboardType, oneLayerArray)), true,
       {{"L0", 0, {10, 20, 50, 40}}, {"L1", 0, {200, 100, 30, 30}}}, nullptr},
      {"broken document falls back to layers",
       both(own(pb::VelloraPboardType, "not a list"), own(pb::VelloraLayerPboardType, oneLayerArray)), true,
       {{"L1", 0, {85, 85, 30, 30}}}, "Failed to read VelloraPboardType data"},
      {"single layer dictionary", own(pb::VelloraLayerPboardType, bytesOf(red->serialize())), true,
       {{"L0", 0, {75, 80, 50, 40}}}, nullptr},
      {"array without a readable layer", own(pb::VelloraLayerPboardType, bytesOf(vl::Value(vl::Array{vl::Value("x")}))),
       true, {}, nullptr},
      {"broken layers and nothing else", own(pb::VelloraLayerPboardType, "<plist>"), false, {},
       "Failed to read VelloraLayerPboardType data"},
      {"oversized layers fall back to text",
       both(own(pb::VelloraLayerPboardType, QByteArray(pb::kMaxPayloadBytes + 1, 'x')), text("Hello")), true,
       {{"", 0, any}}, "Refused VelloraLayerPboardType data"},
      {"style template: scaled to a quarter of the page, centred", own(StyleTemplateURLPBoardType, archivedURL(package)),
       true, {{"Glow", 103, {100 - 50 * s, 100 - 25 * s, 100 * s, 50 * s}}}, nullptr},
      {"one-layer template: a layer centred on the location",
       own(StyleTemplateURLPBoardType,
           archivedURL(writeLayerPackage(files.dir, "Solid.vel3style", bytesOf(red->serialize())))),
       true, {{"L0", 0, centredOn({100, 100})}}, nullptr},
      {"one-layer template that cannot be read",
       own(StyleTemplateURLPBoardType, archivedURL(writeLayerPackage(files.dir, "Broken.vel3style", "junk"))), false,
       {}, "cannot read the layer of"},
      {"style template that is no package", own(StyleTemplateURLPBoardType, archivedURL(files.path("red.png"))), false,
       {}, "is not a local package"},
      {"style template of a folder that is no package", own(StyleTemplateURLPBoardType, archivedURL(files.dir.path())),
       false, {}, "is not a style package"},
      {"style template of a remote URL",
       own(StyleTemplateURLPBoardType, archivedURL("http://example.com/Glow.vel3style")), false, {},
       "is not a local package"},
      {"style template of an unknown class",
       own(StyleTemplateURLPBoardType, bytesOf(vl::dict({{"$archiver", "NSKeyedArchiver"}}))), false, {},
       "Failed to read Style Template URL Pasteboard Type data"},
      {"style unit: a page-covering background, titled by the item",
       both(own(StyleUnitPBoardType, gradientUnit), item(vl::dict({{"Title", "Wooden floor"}}))), true,
       {{"Wooden floor", 100, {0, 0, 400, 300}}}, nullptr},
      {"broken style unit ends the paste", both(own(StyleUnitPBoardType, "<plist"), text("Hello")), false, {},
       "Failed to load StyleUnitPBoardType data: "},
      {"style unit that is an array", own(StyleUnitPBoardType, bytesOf(vl::Value(vl::Array{vl::Value(1)}))), false, {},
       "Failed to recognize StyleUnitPBoardType data NSArray"},
      {"image file from a file manager", urls({QUrl::fromLocalFile(files.path("red.png"))}), true,
       {{"red", 102, {60, 80, 80, 40}}}, nullptr},
      {"image files of a category folder as backgrounds",
       item(vl::dict({{"Filenames", vl::Value(vl::Array{vl::Value(files.path("red.png").toStdString())})},
                      {"ContextObject", "Backgrounds"}})),
       true, {{"red", 100, {0, 0, 400, 300}}}, nullptr},
      {"light effects", both(urls({QUrl::fromLocalFile(files.path("red.png"))}), item(vl::dict({{"ContextObject", "Light_effects"}}))),
       true, {{"red", 101, {60, 80, 80, 40}}}, nullptr},
      {"SVG file from a file manager", urls({QUrl::fromLocalFile(files.path("drawing.svg"))}), true,
       {{"drawing", 102, {80, 90, 40, 20}}}, nullptr},
      {"a file that is no picture", urls({QUrl::fromLocalFile(files.path("notes.txt"))}), true, {}, nullptr},
      {"a missing file is logged", urls({QUrl::fromLocalFile(files.path("gone.png"))}), true, {},
       "is not a readable file"},
      {"a relative file name in the item is not followed",
       item(vl::dict({{"Filenames", vl::Value(vl::Array{vl::Value("../red.png")})}})), false, {},
       "is not an absolute path"},
      {"SVG data from another program: at the page's corner", [](QMimeData& m) { m.setData("image/svg+xml", DroppedFiles::svg()); }, true,
       {{"", 102, {0, 0, 40, 20}}}, nullptr},
      {"a remote URL", urls({QUrl("https://example.com/picture.pdf")}), true, {}, "names no local file"},
      {"shape: the item's proportions, grabbed where the pointer was",
       both(own(ShapePBoardType, shape41),
            item(vl::dict({{"Title", "Unlisted shape"}, {"ContentDimensions", "{200, 100}"}, {"dragOffset", "{0.25, 0.5}"}}))),
       true, {{"Unlisted shape", 0, {-40, 5, 180, 90}}}, nullptr},
      {"shape of an unreadable archive", own(ShapePBoardType, "junk"), false, {},
       "Failed to read Shape Pasteboard Type data"},
      {"styled text", [](QMimeData& m) { m.setHtml("<b>Bold</b> words"); }, true, {{"", 0, any}}, nullptr},
      {"plain text", text("Hello"), true, {{"", 0, any}}, nullptr},
      {"empty text", text(QString()), false, {}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CanvasFixture f({400, 300}, QSize(500, 400));
    // One existing layer with a title of its own, by which the loop below tells it from whatever
    // the paste adds.
    f.addShape({0, 0, 5, 5}, vl::Color::rgb(0, 0, 0, 1))->setTitle("base");
    QMimeData mime;
    c.fill(mime);
    // Starts capturing before the paste and lives until the end of the round, so each case sees
    // just its own log lines.
    vl::LogCapture log;
    EXPECT_EQ(VLViewInsertion::pastePasteboard(*f.view, mime, {100, 100}), c.answer);
    std::vector<std::shared_ptr<VL3Layer>> added;
    for (const auto& layer : f.document->layers())
      if (layer->title() != "base") added.push_back(layer);
    // Fatal on purpose: the loop below indexes the expected and the added layers together and
    // would run past the end if the counts differed.
    ASSERT_EQ(added.size(), c.added.size());
    for (size_t i = 0; i < added.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(added[i]->title(), c.added[i].title);
      EXPECT_EQ(added[i]->tag(), c.added[i].tag);
      const vl::Rect& frame = c.added[i].frame;
      if (frame.size.width == -2) {
        EXPECT_NEAR(added[i]->originPoint().x + added[i]->size().width / 2, frame.origin.x, 0.01);
        EXPECT_NEAR(added[i]->originPoint().y + added[i]->size().height / 2, frame.origin.y, 0.01);
      }
      // Both markers are below zero, so the "centre only" frames stop here too, after their own
      // check above.
      if (frame.size.width < 0) continue;
      EXPECT_NEAR(added[i]->originPoint().x, frame.origin.x, 0.01);
      EXPECT_NEAR(added[i]->originPoint().y, frame.origin.y, 0.01);
      EXPECT_NEAR(added[i]->size().width, frame.size.width, 0.01);
      EXPECT_NEAR(added[i]->size().height, frame.size.height, 0.01);
    }
    // A case without an expected message must log nothing whatever. Reading front() in that branch
    // is fine on an empty log, because googletest evaluates the streamed text only when the
    // expectation fails.
    if (c.logged) EXPECT_TRUE(log.contains(c.logged)) << (log.lines().empty() ? "" : log.lines().front());
    else EXPECT_TRUE(log.lines().empty()) << log.lines().front();
    // Whatever was added is one undo step.
    if (!added.empty()) {
      // A single undo must leave just "base", however many layers the payload added. Cases that
      // add nothing skip this, having no step to undo.
      f.document->undoManager().undo();
      EXPECT_EQ(f.document->layers().size(), 1u);
    }
  }
}

// Several dropped pictures: one undo step, the first file uppermost and
// selected, each a stretched picture fill kept in the sandbox; a drop on an
// image placeholder fills it through the window instead.
TEST(VLViewPasteboardTest, DroppedPictureFilesStackFirstOnTopOrFillThePlaceholder) {
  DroppedFiles files;
  QImage blue(30, 60, QImage::Format_ARGB32);
  blue.fill(QColor(0, 0, 255));
  ASSERT_TRUE(blue.save(files.path("blue.png")));
  QMimeData mime;
  // The text file sits between the two pictures to show that a file which is no picture is passed
  // over without ending the drop.
  mime.setUrls({QUrl::fromLocalFile(files.path("red.png")), QUrl::fromLocalFile(files.path("notes.txt")),
                QUrl::fromLocalFile(files.path("blue.png"))});

  CanvasFixture f({400, 300}, QSize(500, 400));
  f.addShape({0, 0, 5, 5}, vl::Color::rgb(0, 0, 0, 1));
  std::vector<std::string> sections;
  std::vector<std::string> filled;
  VLView::WindowHooks hooks;
  hooks.showInspectorSection = [&](const std::string& section) { sections.push_back(section); };
  // Returns true to tell the canvas that the window took the picture. The recorded paths show
  // whether the hook ran: they must stay empty for the first drop, which meets no placeholder.
  hooks.fillPlaceholder = [&](const std::shared_ptr<VL3Layer>&, const std::string& path) {
    filled.push_back(path);
    return true;
  };
  f.view->setWindowHooks(hooks);
  ASSERT_TRUE(VLViewInsertion::pastePasteboard(*f.view, mime, {200, 150}));
  const auto& layers = f.document->layers();
  ASSERT_EQ(layers.size(), 3u);
  // The list names red first and blue last, and the new layers end up the other way round from the
  // bottom: blue at index 1, red above it at 2. notes.txt leaves no layer and no gap.
  EXPECT_EQ(layers[1]->title(), "blue");
  EXPECT_EQ(layers[2]->title(), "red");
  EXPECT_EQ(f.view->selectedLayerIndexes(), (VLIndexSet{1}));
  EXPECT_EQ(sections, (std::vector<std::string>{"EFFECTS"}));
  EXPECT_TRUE(filled.empty());
  const VL3StyleUnit2D& style = *layers[2]->styleUnit2D();
  EXPECT_EQ(style.fillType(), 1);
  EXPECT_EQ(style.textureUnit()->type(), VL3TextureUnit::kStretch);
  const std::optional<std::string>& ref = style.textureUnit()->dataRef();
  ASSERT_TRUE(ref.has_value());
  // For a dropped file the reference is relative to the sandbox's resources folder, so the path is
  // put together here before checking that the copy exists.
  EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(VLWorkspace::getSandboxResourcesPath() + "/" + *ref))) << *ref;
  // The fill's key colour is taken from the picture, which is a uniform (200, 30, 40); each
  // channel is divided by 255.
  EXPECT_EQ(style.textureUnit()->keyColor(), std::optional<vl::Color>(vl::Color::rgb(200 / 255.0, 30 / 255.0, 40 / 255.0, 1)));
  f.document->undoManager().undo();
  EXPECT_EQ(f.document->layers().size(), 1u);

  // Over a placeholder every picture goes to the window.
  auto placeholder = f.addShape({100, 100, 50, 50}, vl::Color::rgb(0.5, 0.5, 0.5, 1));
  placeholder->setTag(VL3LayerTagPlaceholder);
  // Tells the view which layer is the drop target. The tag by itself is set on the layer, but it
  // is this pointer that the view is given for the paste that follows.
  f.view->setPlaceholderLayer(placeholder);
  ASSERT_TRUE(VLViewInsertion::pastePasteboard(*f.view, mime, {200, 150}));
  // Still the first shape and the placeholder: the window fills the existing layer, so the paste
  // itself must add none. The paths arrive in the order of the dropped list.
  EXPECT_EQ(f.document->layers().size(), 2u);
  EXPECT_EQ(filled, (std::vector<std::string>{files.path("red.png").toStdString(), files.path("blue.png").toStdString()}));
}

// A style unit lands just above the topmost background and is selected alone.
TEST(VLViewPasteboardTest, StyleUnitLandsAboveTheBackgroundsAndIsSelected) {
  CanvasFixture f({400, 300}, QSize(500, 400));
  // The stack is a background at 0 and an ordinary layer at 1. The new layer has to go in at index
  // 1, between the two, pushing the ordinary one to 2. Index 1 was selected before as well, so the
  // tag check below is what shows that it now names the new layer.
  f.addShape({0, 0, 400, 300}, vl::Color::rgb(0, 0, 0, 1))->setTag(VL3LayerTagBackground);
  f.addShape({10, 10, 20, 20}, vl::Color::rgb(0, 0, 0, 1));
  f.view->setSelectedLayerIndexes({1});
  VL3TextureUnit texture;
  // With the default type, a paste that dropped the unit's settings and made a fresh texture unit
  // would look right.
  texture.setType(VL3TextureUnit::kFit);  // not the default
  QMimeData mime;
  mime.setData(pb::mimeType(StyleUnitPBoardType), bytesOf(texture.serialize()));
  ASSERT_TRUE(VLViewInsertion::pastePasteboard(*f.view, mime, {100, 100}));
  const auto& layers = f.document->layers();
  ASSERT_EQ(layers.size(), 3u);
  EXPECT_EQ(layers[1]->tag(), VL3LayerTagBackground);
  EXPECT_EQ(layers[1]->styleUnit2D()->fillType(), 1);
  EXPECT_EQ(layers[1]->styleUnit2D()->textureUnit()->type(), VL3TextureUnit::kFit);
  EXPECT_EQ(f.view->selectedLayerIndexes(), (VLIndexSet{1}));
  f.document->undoManager().undo();
  EXPECT_EQ(f.document->layers().size(), 2u);
}

// Styled text keeps the character styles the HTML gives; what it leaves open
// is the default text, and pictures it names are not part of the text.
TEST(VLViewPasteboardTest, StyledTextFromHTML) {
  // What the HTML leaves open is compared with these defaults rather than with fixed numbers, so a
  // change of the default font or colour doesn't break the table.
  const vl::TextAttributes defaults = VL3Layer::defaultStringAttributes();
  struct Case {
    const char* html;
    std::string text;
    // Picks a character inside or outside the styled run: in "a<i>b</i>" index 1 is the italic b,
    // and in "x<img>y" index 1 is y, which shows that the picture leaves no placeholder character
    // behind.
    size_t index;  // the character whose attributes are checked
    double size;
    bool bold;
    bool italic;
    std::optional<vl::RGBAColor> color;
    std::optional<vl::TextAlignment> alignment;
  };
  const Case cases[] = {
      {"plain words", "plain words", 0, defaults.font->size, defaults.font->bold, false, defaults.color, std::nullopt},
      {"<b>Bold</b> x", "Bold x", 1, defaults.font->size, true, false, defaults.color, std::nullopt},
      {"a<i>b</i>", "ab", 1, defaults.font->size, defaults.font->bold, true, defaults.color, std::nullopt},
      {"<span style='font-size:12pt; color:#ff0000'>R</span>g", "Rg", 0, 12, defaults.font->bold, false,
       vl::RGBAColor{1, 0, 0, 1}, std::nullopt},
      {"<p align='center'>one</p><p>two</p>", "one\ntwo", 0, defaults.font->size, defaults.font->bold, false,
       defaults.color, vl::TextAlignment::Center},
      {"x<img src='file:///etc/hostname'>y", "xy", 1, defaults.font->size, defaults.font->bold, false, defaults.color,
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.html);
    const vl::AttributedString styled = VLViewInsertion::attributedStringFromHTML(QString::fromUtf8(c.html));
    EXPECT_EQ(styled.string(), c.text);
    const vl::TextAttributes a = styled.attributesAtIndex(c.index);
    ASSERT_TRUE(a.font.has_value());
    EXPECT_DOUBLE_EQ(a.font->size, c.size);
    EXPECT_EQ(a.font->bold, c.bold);
    EXPECT_EQ(a.font->italic, c.italic);
    EXPECT_EQ(a.color, c.color);
    // Cases without an alignment say nothing about the paragraph style, so it is not checked
    // there.
    if (c.alignment) {
      ASSERT_TRUE(a.paragraphStyle.has_value());
      EXPECT_EQ(a.paragraphStyle->alignment, *c.alignment);
    }
  }

  // A size beyond what text layout can use is kept within it (logged).
  {
    CanvasFixture f({400, 300}, QSize(500, 400));
    QMimeData huge;
    huge.setHtml("<span style='font-size:900000pt'>Big</span>");
    vl::LogCapture log;
    ASSERT_TRUE(VLViewInsertion::pastePasteboard(*f.view, huge, {100, 100}));
    ASSERT_EQ(f.document->layers().size(), 1u);
    auto text = std::dynamic_pointer_cast<VL3TextDataSource>(f.document->layers()[0]->dataSource());
    ASSERT_TRUE(text);
    // The size given is 900000 points. Both the stored font size and the height of the resulting
    // layer have to stay bounded, and the log must mention the change.
    EXPECT_LE(text->text().attributesAtIndex(0).font->size, 10000);
    EXPECT_LT(f.document->layers()[0]->size().height, 20000);
    EXPECT_TRUE(log.contains("font size"));
  }

  // The first character's colour fills the pasted layer.
  CanvasFixture f({400, 300}, QSize(500, 400));
  QMimeData mime;
  mime.setHtml("<span style='color:#00ff00'>Green</span>");
  // Offers the same words as plain text too. Plain text carries no colour, so the green fill
  // checked below can come only from the HTML.
  mime.setText("Green");
  ASSERT_TRUE(VLViewInsertion::pastePasteboard(*f.view, mime, {100, 100}));
  ASSERT_EQ(f.document->layers().size(), 1u);
  EXPECT_EQ(f.document->layers()[0]->styleUnit2D()->gradientUnit()->color(), vl::Color::rgb(0, 1, 0, 1));
}

// Fonts that pasted documents and layers carry into the sandbox are loaded
// before the layers are read.
TEST(VLViewPasteboardTest, PastedLayersLoadTheFontsCarriedIntoTheSandbox) {
  const QString fonts = QString::fromStdString(VLWorkspace::getSandboxFontsPath());
  QDir().mkpath(fonts);
  for (const char* type : {pb::VelloraLayerPboardType, pb::VelloraPboardType}) {
    SCOPED_TRACE(type);
    // The file name contains the pasteboard type because loaded fonts are looked up by file name:
    // with one shared name, the font loaded in the first round would satisfy the second.
    const QString name = QStringLiteral("Carried-%1.ttf").arg(QString::fromUtf8(type));
    // A face nothing else in the tests draws with: loading it changes no other test's text.
    ASSERT_TRUE(QFile::copy(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuMathTeXGyre.ttf"), fonts + "/" + name));
    // Confirms that the file lies in the sandbox but is not loaded yet, so that finding it after
    // the paste can be put down to the paste.
    ASSERT_FALSE(VLFontManager::sharedFontManager().documentFonts().count(name.toStdString()));
    CanvasFixture f({400, 300}, QSize(500, 400));
    auto layer = f.addShape({10, 20, 50, 40}, vl::Color::rgb(1, 0, 0, 1));
    // The selection decides which form the copy takes: none for the document type, layer 0 for the
    // layer type. The assertion on hasFormat makes sure that the intended path is the one being
    // tested.
    f.view->setSelectedLayerIndexes(std::string(type) == pb::VelloraPboardType ? VLIndexSet{} : VLIndexSet{0});
    std::unique_ptr<QMimeData> mime = pb::copyMimeData(*f.view);
    ASSERT_TRUE(mime && mime->hasFormat(pb::mimeType(type)));
    ASSERT_TRUE(VLViewInsertion::pastePasteboard(*f.view, *mime, {100, 100}));
    const auto loaded = VLFontManager::sharedFontManager().documentFonts();
    ASSERT_TRUE(loaded.count(name.toStdString()));
    EXPECT_EQ(loaded.at(name.toStdString()).font.family(), QStringLiteral("DejaVu Math TeX Gyre"));
    // QFile::copy doesn't overwrite, so a file left behind would make the copy above fail when the
    // test runs again in the same sandbox.
    QFile::remove(fonts + "/" + name);
  }
}

// Pasted text lands on the page centre, wherever the paste location is.
TEST(VLViewPasteboardTest, PastedTextIsADefaultTextLayerCentredOnThePage) {
  CanvasFixture f({400, 300}, QSize(500, 400));
  QMimeData mime;
  mime.setText(QStringLiteral("Hello"));
  // The location (120, 80) differs from the page centre (200, 150) in both directions, so a layer
  // centred on the location would fail both checks. The size is measured from the text, hence the
  // test for above zero instead of a fixed value.
  ASSERT_TRUE(VLViewInsertion::pastePasteboard(*f.view, mime, {120, 80}));
  ASSERT_EQ(f.document->layers().size(), 1u);
  const auto& layer = f.document->layers()[0];
  auto text = std::dynamic_pointer_cast<VL3TextDataSource>(layer->dataSource());
  ASSERT_TRUE(text);
  EXPECT_EQ(text->text().string(), "Hello");
  EXPECT_GT(layer->size().width, 0);
  EXPECT_NEAR(layer->originPoint().x + layer->size().width / 2, 200, 1e-9);
  EXPECT_NEAR(layer->originPoint().y + layer->size().height / 2, 150, 1e-9);
  EXPECT_EQ(f.view->selectedLayerIndexes(), (VLIndexSet{0}));
}

// Image data from another program lands at the page's lower-left corner,
// fitted into the page, just above the selection, and becomes the selection.
TEST(VLViewPasteboardTest, PastedImageDataIsASelectedPictureLayerAtThePageCorner) {
  struct Case {
    const char* name;
    QSize pixels;
    VLIndexSet selection;
    bool asPng;
    vl::Size expectedSize;
    size_t expectedIndex;
  };
  // A picture that fits keeps one point per pixel. The 1000 x 250 one is scaled by 400 / 1000 =
  // 0.4 to the page's width, giving 400 x 100. With nothing selected the layer goes to the bottom,
  // index 0; with layer 0 selected it goes to index 1.
  const Case cases[] = {
      {"small, nothing selected", QSize(80, 40), {}, false, {80, 40}, 0},
      {"small PNG bytes above the selection", QSize(80, 40), {0}, true, {80, 40}, 1},
      {"wider than the page", QSize(1000, 250), {}, false, {400, 100}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CanvasFixture f({400, 300}, QSize(500, 400));
    f.addShape({0, 0, 5, 5}, vl::Color::rgb(0, 0, 0, 1));
    f.addShape({5, 5, 5, 5}, vl::Color::rgb(0, 0, 0, 1));
    f.view->setSelectedLayerIndexes(c.selection);
    QImage picture(c.pixels, QImage::Format_ARGB32);
    picture.fill(QColor(200, 30, 40));
    QMimeData mime;
    // Covers both ways image data can arrive: as encoded PNG bytes under their own MIME type, or
    // as a QImage held by the MIME data.
    if (c.asPng) {
      QByteArray png;
      QBuffer buffer(&png);
      buffer.open(QIODevice::WriteOnly);
      ASSERT_TRUE(picture.save(&buffer, "PNG"));
      mime.setData(QStringLiteral("image/png"), png);
    } else {
      mime.setImageData(picture);
    }
    ASSERT_TRUE(VLViewInsertion::pastePasteboard(*f.view, mime, {150, 120}));
    ASSERT_EQ(f.document->layers().size(), 3u);
    const auto& layer = f.document->layers()[c.expectedIndex];
    EXPECT_EQ(layer->tag(), VL3LayerTagImage);
    EXPECT_NEAR(layer->size().width, c.expectedSize.width, 1e-3);
    EXPECT_NEAR(layer->size().height, c.expectedSize.height, 1e-3);
    EXPECT_EQ(layer->originPoint().x, 0);
    EXPECT_EQ(layer->originPoint().y, 0);
    EXPECT_EQ(f.view->selectedLayerIndexes(), (VLIndexSet{c.expectedIndex}));
    const std::optional<std::string>& ref = layer->styleUnit2D()->textureUnit()->dataRef();
    ASSERT_TRUE(ref.has_value());
    // Here the reference is used as a path just as it stands, whereas the test with dropped files
    // joins it to the resources folder first.
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(*ref)));
    EXPECT_EQ(layer->styleUnit2D()->fillType(), 1);
    f.document->undoManager().undo();
    EXPECT_EQ(f.document->layers().size(), 2u);
    // Undo takes the layer out of the document; the picture file it referred to is removed here by
    // the test itself.
    QFile::remove(QString::fromStdString(*ref));
  }
}

// A pasted colour by the fill type of the selected layers.
TEST(VLViewPasteboardTest, PastedColourChangesTheFillOfTheSelection) {
  const vl::Color blue = vl::Color::rgb(0, 0, 1, 1);
  const vl::Color red = vl::Color::rgb(1, 0, 0, 1);
  struct Case {
    int32_t fillType;
    int32_t expectedFillType;
    bool colourChanges;
    bool keyColourChanges;
  };
  // By fill type: 0 takes the colour; 3 changes to 0 and takes it; 1 keeps its type and changes
  // the key colour; 2 is left as it is.
  const Case cases[] = {{0, 0, true, false}, {3, 0, true, false}, {1, 1, false, true}, {2, 2, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fillType);
    CanvasFixture f({400, 300}, QSize(500, 400));
    auto a = f.addShape({10, 20, 50, 40}, red);
    auto b = f.addShape({100, 20, 50, 40}, red);
    for (const auto& layer : {a, b}) {
      layer->styleUnit2D()->setFillType(c.fillType);
      // Both colours start out red whatever the fill type, so a paste that touches the wrong one
      // of the two shows up.
      layer->styleUnit2D()->textureUnit()->setKeyColor(red);
    }
    f.view->setSelectedLayerIndexes({0, 1});
    QMimeData mime;
    mime.setColorData(QColor(0, 0, 255));
    // True even for fill type 2, where nothing changes: the colour counts as handled, and no layer
    // is made from it.
    ASSERT_TRUE(VLViewInsertion::pastePasteboard(*f.view, mime, {0, 0}));
    for (const auto& layer : {a, b}) {
      VL3StyleUnit2D& style = *layer->styleUnit2D();
      EXPECT_EQ(style.fillType(), c.expectedFillType);
      EXPECT_EQ(style.gradientUnit()->color(), c.colourChanges ? blue : red);
      EXPECT_EQ(style.textureUnit()->keyColor(), std::optional<vl::Color>(c.keyColourChanges ? blue : red));
    }
    EXPECT_EQ(f.document->layers().size(), 2u);
    // Fill type 2 registers no change to take back, so it is left out. For type 3 the single undo
    // has to restore the fill type as well as the colour.
    if (c.colourChanges || c.keyColourChanges) {
      f.document->undoManager().undo();
      EXPECT_EQ(a->styleUnit2D()->fillType(), c.fillType);
      EXPECT_EQ(a->styleUnit2D()->gradientUnit()->color(), red);
      EXPECT_EQ(a->styleUnit2D()->textureUnit()->keyColor(), std::optional<vl::Color>(red));
    }
  }
}

TEST(VLViewPasteboardTest, CutRemovesLockedLayersTooAndUndoesInOneStep) {
  CanvasFixture f({400, 300}, QSize(500, 400));
  f.addShape({10, 20, 50, 40}, vl::Color::rgb(1, 0, 0, 1));
  auto locked = f.addShape({200, 100, 30, 30}, vl::Color::rgb(0, 1, 0, 1));
  f.addShape({100, 150, 60, 20}, vl::Color::rgb(0, 0, 1, 1));
  QClipboard& clipboard = *QGuiApplication::clipboard();
  vl::UndoManager& undo = f.document->undoManager();

  f.view->setSelectedLayerIndexes({});
  // With nothing selected cut does nothing, in contrast to copy, which then takes the whole
  // document.
  EXPECT_FALSE(pb::cut(*f.view, clipboard));
  EXPECT_FALSE(undo.canUndo());

  // Locked after it was selected: it goes with the others.
  f.view->setSelectedLayerIndexes({0, 1, 2});
  locked->setLocked(true);
  // Locking a layer doesn't take it out of an existing selection. Without this check, a view that
  // had dropped it would make the cut below look like a different fault.
  ASSERT_EQ(f.view->selectedLayers().size(), 3u);
  ASSERT_TRUE(pb::cut(*f.view, clipboard));
  EXPECT_TRUE(f.document->layers().empty());
  EXPECT_TRUE(f.view->selectedLayerIndexes().empty());
  // The clipboard owns this object and may replace it when its contents change, so it is read at
  // once and not kept.
  const QMimeData* onClipboard = clipboard.mimeData();
  ASSERT_TRUE(onClipboard);
  const vl::Value root = plistOf(*onClipboard, pb::VelloraLayerPboardType);
  ASSERT_TRUE(root.isArray());
  EXPECT_EQ(root.arrayValue().size(), 3u);

  undo.undo();
  ASSERT_EQ(f.document->layers().size(), 3u);
  EXPECT_EQ(f.document->layers()[0]->title(), "L0");
  // Compares the pointers: undo must put back the very same layer object and not an equal copy,
  // with its lock still on.
  EXPECT_EQ(f.document->layers()[1], locked);
  EXPECT_TRUE(locked->isLocked());
  EXPECT_EQ(f.document->layers()[2]->title(), "L2");
}

}  // namespace

// The Edit menu of a window holding the canvas, driven by its items and by
// the standard shortcuts: each command is one undo step.
namespace {

// Puts the fixture's canvas into a real main window with the Edit menu. The menu handlers are
// shared by the whole program, so the constructor adds the pasteboard's to a copy of the present
// ones and the destructor puts the old set back.
struct EditMenuWindow {
  EditMenuWindow() : f({400, 300}, QSize(500, 400)) {
    saved = vl::MainMenu::handlers();
    vl::MainMenu::Handlers handlers = saved;
    VLViewPasteboard::setEditMenuHandlers(handlers);
    vl::MainMenu::setHandlers(handlers);
    // QMainWindow takes ownership of its central widget and deletes it, so the fixture has to
    // release its pointer or the scroll view would be deleted twice.
    window.setCentralWidget(f.scroll.release());
    window.resize(600, 500);
    vl::MainMenu::build(&window);
    window.show();
    QApplication::processEvents();
    // Gives the canvas the keyboard focus once the window is up and its events are handled, since
    // the commands are also sent as key sequences.
    f.view->setFocus();
  }
  ~EditMenuWindow() {
    vl::MainMenu::setHandlers(saved);
    // Members are destroyed in reverse order, so the window deletes the canvas before the fixture
    // and its controller go. Clearing the view first keeps the controller from holding a pointer
    // to a deleted widget.
    f.controller.setView(nullptr);
  }
  // Finds an action by its exact text in the menu called "Edit" and returns null if there is none,
  // which is why the test asserts all three items before using them.
  QAction* item(const char* title) {
    for (QAction* menu : window.menuBar()->actions())
      if (menu->text() == QStringLiteral("Edit") && menu->menu())
        for (QAction* action : menu->menu()->actions())
          if (action->text() == QString::fromUtf8(title)) return action;
    return nullptr;
  }
  CanvasFixture f;
  QMainWindow window;
  vl::MainMenu::Handlers saved;
};

TEST(VLViewPasteboardTest, EditMenuAndShortcutsCopyCutAndPasteInOneUndoStepEach) {
  EditMenuWindow w;
  VL3Document& document = *w.f.document;
  w.f.addShape({10, 20, 50, 40}, vl::Color::rgb(1, 0, 0, 1));
  w.f.addShape({200, 100, 30, 30}, vl::Color::rgb(0, 1, 0, 1));
  vl::UndoManager& undo = document.undoManager();
  ASSERT_TRUE(w.item("Cut") && w.item("Copy") && w.item("Paste"));
  EXPECT_EQ(w.item("Copy")->shortcut(), QKeySequence(QKeySequence::Copy));
  EXPECT_EQ(w.item("Cut")->shortcut(), QKeySequence(QKeySequence::Cut));
  EXPECT_EQ(w.item("Paste")->shortcut(), QKeySequence(QKeySequence::Paste));

  // Copy by the keyboard, paste by the menu: the copy lands on the viewing centre.
  w.f.view->setSelectedLayerIndexes({1});
  QTest::keySequence(&w.window, QKeySequence::Copy);
  // Copying must not register an undo step; the count of steps at the end of the test relies on
  // this.
  EXPECT_FALSE(undo.canUndo());
  w.item("Paste")->trigger();
  ASSERT_EQ(document.layers().size(), 3u);
  EXPECT_EQ(document.layers()[2]->title(), "L1 copy");
  // The menu command has no pointer position to go by, so the paste is centred on the middle of
  // what the view shows.
  const vl::Point centre = w.f.view->viewingCenter();
  const vl::Point pasted = centreOf(VL3Document::extentBoundsForLayers({document.layers()[2]}));
  EXPECT_NEAR(pasted.x, centre.x, 1e-9);
  EXPECT_NEAR(pasted.y, centre.y, 1e-9);

  // Cut by the keyboard, paste by the keyboard.
  w.f.view->setSelectedLayerIndexes({0});
  QTest::keySequence(&w.window, QKeySequence::Cut);
  ASSERT_EQ(document.layers().size(), 2u);
  QTest::keySequence(&w.window, QKeySequence::Paste);
  ASSERT_EQ(document.layers().size(), 3u);
  // The title is "L0" and not "L0 copy", because the cut had freed the name. The earlier paste
  // became "L1 copy" since its source was still in the document.
  EXPECT_EQ(document.layers()[2]->title(), "L0");

  // Three commands changed the document, so three undos take the layer count from 3 to 2, back to
  // 3 and down to 2, after which nothing is left to undo. The two shapes added by the fixture are
  // not among the steps.
  undo.undo();  // the paste
  EXPECT_EQ(document.layers().size(), 2u);
  undo.undo();  // the cut
  ASSERT_EQ(document.layers().size(), 3u);
  EXPECT_EQ(document.layers()[0]->title(), "L0");
  undo.undo();  // the first paste
  EXPECT_EQ(document.layers().size(), 2u);
  EXPECT_FALSE(undo.canUndo());
}

}  // namespace

// A damaged picture, dropped as a file or pasted as data, is told to the user
// in a box in front of the canvas's window, inserts nothing, and leaves no
// copy in the sandbox.
TEST(VLViewPasteboardTest, DamagedPicturesAreToldInFrontOfTheWindowAndNotKept) {
  CanvasFixture f({400, 300}, QSize(500, 400));
  f.show();
  f.scroll->activateWindow();
  QTemporaryDir dir;
  const QString broken = dir.filePath("broken.png");
  // Begins with the PNG signature, so it can be recognised as a PNG, but what follows is plain
  // text that no decoder can turn into a picture.
  const QByteArray damaged("\x89PNG\r\n\x1a\nthis is not the rest of a picture", 40);
  {
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(damaged);
  }
  const QDir sandbox(QString::fromStdString(VLWorkspace::getSandboxResourcesPath()));
  // The sandbox is shared with other tests and may already hold files, so the test compares the
  // listing before and after instead of expecting an empty folder.
  const QStringList before = sandbox.entryList(QDir::Files);
  const struct {
    const char* name;
    std::function<void(QMimeData&)> fill;
    QString mentions;
  } cases[] = {
      {"dropped file", [&](QMimeData& m) { m.setUrls({QUrl::fromLocalFile(broken)}); }, QStringLiteral("broken.png")},
      {"pasted PNG data", [&](QMimeData& m) { m.setData(QStringLiteral("image/png"), damaged); }, QString()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QMimeData mime;
    c.fill(mime);
    VLViewInsertion::pastePasteboard(*f.view, mime, {100, 100});
    // Lets the box come up before it is looked for, as the paste call itself may return ahead of
    // that.
    QApplication::processEvents();
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_TRUE(box);
    EXPECT_EQ(box->objectName(), QStringLiteral("unreadablePictureAlert"));
    EXPECT_EQ(box->parentWidget(), f.view->window());
    EXPECT_TRUE(box->isVisible());
    // Pasted data has no file name to show, so just the dropped file is looked for in the text.
    if (!c.mentions.isEmpty()) {
      EXPECT_TRUE(box->text().contains(c.mentions)) << box->text().toStdString();
    }
    EXPECT_TRUE(f.document->layers().empty());
    EXPECT_FALSE(f.document->undoManager().canUndo());
    // Closes the box and handles the events, so that the next case finds its own box as the active
    // modal one and not this one.
    box->close();
    QApplication::processEvents();
  }
  EXPECT_EQ(sandbox.entryList(QDir::Files), before);
}
