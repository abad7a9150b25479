// The shape editor sheet on a window: rulers and grid from the document's
// units, and its endings: accept (the layer's outline, one undo step of the
// document), save as custom shape (a PDF the shape readers read back) and
// cancel (nothing changes). Screenshots of the sheet editing a glyph.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "Canvas/ShapeEditor/VLEditIconsController.h"
#include "Canvas/ShapeEditor/VLEditIconsRuler.h"
#include "Controls/VLFlatButton.h"
#include "Controls/VLURLOpener.h"
#include "Platform/Foundation/Bundle.h"
#include "Core3/VL3DataSource.h"
#include "Core3/VL3Document.h"
#include "Core3/VL3Layer.h"
#include "Core3/VL3ShapeDataSource.h"
#include "Core3/VLShape.h"
#include "Geometry/VLPdfParser.h"
#include "Geometry/VLToolBox.h"
#include "Support/GoldenImage.h"
#include "Support/TestText.h"
#include "VLWorkspace.h"

using Tool = VLEditIconsView::Tool;

namespace {

// Gives each test a shown window and a document with one 100 by 50 rectangle layer. The ending
// callback records its tag and file here, so a test clicks a button and then reads endedTag and
// savedFile.
class EditIconsSheetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window = std::make_unique<QWidget>();
    window->resize(800, 640);
    window->show();
    document = std::make_shared<VL3Document>();
    document->setSize({400, 300});
    layer = std::make_shared<VL3Layer>();
    layer->init2D();
    layer->setDataSource(VL3ShapeDataSource::initWithShape(VLShape::shapeWithType(41)));
    layer->setSize({100, 50});
    layer->setTitle("Shape");
    document->addLayer(layer);
    // Clears whatever building the document registered, so that undo counts in the tests start
    // from zero.
    document->undoManager().removeAllActions();
  }
  // The sheets are children of the window, so they go with it here, while the document and the
  // layer still live. Left to member destruction, the window would go last, after both of them.
  void TearDown() override { window.reset(); }

  // The callback writes into the fixture through this, so a sheet must not report its ending after
  // the fixture is gone.
  VLEditIconsController* openForLayer() {
    VLEditIconsController* sheet =
        VLEditIconsController::runForLayer(window.get(), document.get(), layer, [this](int tag, const std::string& file) {
          endedTag = tag;
          savedFile = file;
        });
    return sheet;
  }

  std::unique_ptr<QWidget> window;
  std::shared_ptr<VL3Document> document;
  std::shared_ptr<VL3Layer> layer;
  // Tells "not ended yet" from the tags the tests expect: 0 for cancel, 1 for accept and 100 for
  // save as custom shape.
  int endedTag = -1;
  std::string savedFile;
};

// Paints the widget at a chosen pixel density, whatever the screen has. The image is sized in
// device pixels and its ratio is set before painting, so the widget still draws in its own units:
// a 300 by 200 widget at ratio 2 fills 600 by 400 pixels.
QImage render(QWidget& widget, double dpr) {
  QImage image(widget.size() * dpr, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(dpr);
  image.fill(Qt::white);
  widget.render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
  return image;
}

}  // namespace

TEST_F(EditIconsSheetTest, RulersAndGridFollowTheDocumentUnits) {
  struct Case {
    int units;
    const char* ruler;
    double grid;
  } cases[] = {
      {0, "Centimeters", 50}, {1, "Inches", 72}, {2, "Points", 50}, {3, "Points", 50},
      {4, "Centimeters", 50},  // a centimetre document gets centimetres
      {9, "Popuguys", 50},
  };
  // The units are set before the sheet opens, and each pass opens a new sheet and cancels it, so
  // no ruler or grid setting carries over from the previous case.
  for (const Case& c : cases) {
    document->setUnits(c.units);
    VLEditIconsController* sheet = openForLayer();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_EQ(sheet->parentWidget(), window.get());
    EXPECT_EQ(sheet->horizontalRuler()->measurementUnits(), c.ruler) << c.units;
    EXPECT_EQ(sheet->verticalRuler()->measurementUnits(), c.ruler) << c.units;
    EXPECT_EQ(sheet->view()->gridStep(), c.grid) << c.units;
    // Loading the layer's outline must not count as an edit, or the user could undo back past the
    // starting shape.
    EXPECT_FALSE(sheet->view()->undoManager().canUndo());
    QTest::mouseClick(sheet->cancelButton(), Qt::LeftButton);
    EXPECT_EQ(endedTag, 0);
    // The sheet is read after the click that ended it, so ending may hide it but must not delete
    // it at once. Other tests here rely on this too.
    EXPECT_FALSE(sheet->isVisible());
  }
  // Not a document window: points, a grid every 50, an empty drawing with the line tool.
  VLEditIconsController* sheet = VLEditIconsController::runForCustomShape(window.get(), nullptr, std::nullopt);
  EXPECT_EQ(sheet->horizontalRuler()->measurementUnits(), "Points");
  EXPECT_EQ(sheet->view()->gridStep(), 50);
  EXPECT_TRUE(sheet->view()->bezierPath().isEmpty());
  EXPECT_EQ(sheet->view()->currentTool(), Tool::Line);
  // There is nothing to accept or clear while the path is empty.
  EXPECT_FALSE(sheet->okButton()->isEnabled());
  EXPECT_FALSE(sheet->toolButton(Tool::Clear)->isEnabled());
  EXPECT_TRUE(sheet->toolButton(Tool::Line)->isChecked());
  QTest::keyClick(sheet, Qt::Key_Escape);
  EXPECT_FALSE(sheet->isVisible());
}

// Follows an edit from the toolbar through accept into the layer, then back and forth through the
// document's undo. The old source and bounds are kept first because undo must restore both.
TEST_F(EditIconsSheetTest, AcceptPutsTheEditedOutlineIntoTheLayerAsOneUndoStep) {
  const auto oldSource = layer->dataSource();
  const vl::Rect oldBounds = layer->bounds();
  VLEditIconsController* sheet = openForLayer();
  ASSERT_NE(sheet, nullptr);
  VLEditIconsView* view = sheet->view();
  ASSERT_GT(view->bezierPath().elementCount(), 3);
  EXPECT_EQ(view->currentTool(), Tool::Select);
  EXPECT_TRUE(sheet->okButton()->isEnabled());
  // Take one point out with the toolbar's remove button.
  view->selectElements({1});
  QTest::mouseClick(sheet->toolButton(Tool::Remove), Qt::LeftButton);
  // Taken before the accept, as the reference for the layer's new source, its proportions and the
  // redo.
  const vl::BezierPath edited = sheet->bezierPath();
  QTest::mouseClick(sheet->okButton(), Qt::LeftButton);
  EXPECT_EQ(endedTag, 1);

  // The source is replaced by a new object, not changed in place; this is what lets undo hand back
  // the very same old source further down.
  ASSERT_NE(layer->dataSource(), oldSource);
  EXPECT_EQ(layer->dataSource()->sourceType(), VL3DataSource::Plain);
  const auto outlines = layer->dataSource()->bezierPathArray();
  ASSERT_TRUE(outlines && outlines->unionPath());
  EXPECT_TRUE(outlines->unionPath()->isEqualElements(edited));
  // The layer keeps its area and centre, with the new outline's proportions.
  const vl::Rect bounds = layer->bounds();
  // The area stays at 100 x 50 = 5000 and the ratio comes from the edited outline, which together
  // fix the size: a ratio of 2 gives 100 by 50 again, a ratio of 0.5 gives 50 by 100.
  EXPECT_NEAR(bounds.width() * bounds.height(), oldBounds.width() * oldBounds.height(), 1e-6);
  EXPECT_NEAR(bounds.midX(), oldBounds.midX(), 1e-9);
  EXPECT_NEAR(bounds.midY(), oldBounds.midY(), 1e-9);
  EXPECT_NEAR(bounds.width() / bounds.height(), edited.bounds().width() / edited.bounds().height(), 1e-9);
  // The layer draws the new outline.
  const auto drawn = VLEditIconsController::outlineOfLayer(*layer);
  ASSERT_TRUE(drawn);
  EXPECT_EQ(drawn->elementCount(), edited.elementCount());

  vl::UndoManager& undo = document->undoManager();
  // The point removal went into the view's own undo manager. The document sees one step for the
  // whole session, however many edits were made in the sheet.
  EXPECT_EQ(undo.undoCount(), 1u);
  EXPECT_EQ(undo.undoActionName(), "Edit Shape");
  undo.undo();
  EXPECT_EQ(layer->dataSource(), oldSource);
  EXPECT_EQ(layer->bounds(), oldBounds);
  undo.redo();
  EXPECT_TRUE(layer->dataSource()->bezierPathArray()->unionPath()->isEqualElements(edited));
}

TEST_F(EditIconsSheetTest, SaveAsCustomShapeWritesAFileTheShapeReaderReadsBack) {
  const auto oldSource = layer->dataSource();
  const QDir folder(QString::fromStdString(VLWorkspace::folderCustomIcons()));
  // The folder may already hold files, so the test compares the growth in their number and not the
  // number itself.
  const qsizetype before = folder.entryList({"*.pdf"}).size();
  VLEditIconsController* sheet = openForLayer();
  ASSERT_NE(sheet, nullptr);
  QTest::mouseClick(sheet->customShapeButton(), Qt::LeftButton);
  EXPECT_EQ(endedTag, 100);
  ASSERT_FALSE(savedFile.empty());
  const QFileInfo file(QString::fromStdString(savedFile));
  EXPECT_TRUE(file.exists());
  EXPECT_EQ(file.absolutePath(), QDir(QString::fromStdString(VLWorkspace::folderCustomIcons())).absolutePath());
  EXPECT_TRUE(file.fileName().startsWith("Custom Shape_")) << file.fileName().toStdString();
  EXPECT_EQ(file.suffix(), "pdf");

  const auto read = VLPdfParser::parser()->bezierFromPDFPath(savedFile);
  ASSERT_TRUE(read);
  // This ending leaves the sheet's path readable, so the file can be compared with what was on
  // screen when it was saved.
  const vl::BezierPath edited = sheet->bezierPath();
  ASSERT_EQ(read->elementCount(), edited.elementCount());
  // The page is the outline's whole-point bounds: the outline reads back from its corner.
  const vl::Point corner = edited.bounds().integral().origin;
  for (size_t i = 0; i < edited.elementCount(); ++i) {
    const auto& a = read->elementAt(i);
    const auto& b = edited.elementAt(i);
    ASSERT_EQ(a.type, b.type) << i;
    // A close carries no point of its own to compare.
    if (a.type == vl::PathElement::ClosePath) continue;
    // The file's origin is the corner of the outline's bounds. With a corner at (3, 4), an outline
    // point at (10, 10) reads back as (7, 6).
    EXPECT_NEAR(a.endPoint().x, b.endPoint().x - corner.x, 0.01) << i;
    EXPECT_NEAR(a.endPoint().y, b.endPoint().y - corner.y, 0.01) << i;
  }
  // The layer and the document's history stay as they were.
  EXPECT_EQ(layer->dataSource(), oldSource);
  EXPECT_FALSE(document->undoManager().canUndo());

  // A second save makes a second file.
  sheet = openForLayer();
  // The callback overwrites savedFile, while file still holds the first path, so the two names can
  // be compared.
  QTest::mouseClick(sheet->customShapeButton(), Qt::LeftButton);
  EXPECT_NE(savedFile, file.absoluteFilePath().toStdString());
  EXPECT_EQ(folder.entryList({"*.pdf"}).size(), before + 2);
}

// Makes a real edit before cancelling, since cancelling an untouched sheet would prove nothing
// about the edit being dropped.
TEST_F(EditIconsSheetTest, CancelChangesNothing) {
  const auto oldSource = layer->dataSource();
  const vl::Rect oldBounds = layer->bounds();
  VLEditIconsController* sheet = openForLayer();
  ASSERT_NE(sheet, nullptr);
  sheet->view()->selectElements({1});
  sheet->view()->removeButtonClick();
  QTest::mouseClick(sheet->cancelButton(), Qt::LeftButton);
  EXPECT_EQ(endedTag, 0);
  EXPECT_EQ(layer->dataSource(), oldSource);
  EXPECT_EQ(layer->bounds(), oldBounds);
  EXPECT_FALSE(document->undoManager().canUndo());
  // Opening again starts from the layer's outline with an empty history.
  sheet = openForLayer();
  EXPECT_FALSE(sheet->view()->undoManager().canUndo());
  EXPECT_EQ(sheet->bezierPath().elementCount(),
            VLEditIconsController::outlineOfLayer(*layer)->elementCount());
  // Escape ends the sheet with the same tag as the cancel button.
  QTest::keyClick(sheet, Qt::Key_Escape);
  EXPECT_EQ(endedTag, 0);
  EXPECT_EQ(layer->dataSource(), oldSource);
  // Without a layer nothing opens.
  EXPECT_EQ(VLEditIconsController::runForLayer(window.get(), document.get(), nullptr), nullptr);
}

// Compares the sheet with stored pictures at two pixel densities. The glyph, the selection, the
// grid and the marker position are all set by hand, so that nothing in the picture depends on
// earlier input.
TEST_F(EditIconsSheetTest, ScreenshotsOfAGlyphBeingEdited) {
  const vl::AttributedString text = vltest::dejaVuText("S", 300);
  const auto glyph = VLToolBox::bezierFromAttributedString(&text);
  ASSERT_TRUE(glyph && !glyph->isEmpty());
  // Unit code 4 gives centimetre rulers, as in the table of the rulers test.
  document->setUnits(4);
  VLEditIconsController* sheet = VLEditIconsController::runForCustomShape(window.get(), document.get(), *glyph);
  ASSERT_NE(sheet, nullptr);
  VLEditIconsView* view = sheet->view();
  view->setGridVisible(true);
  // One curve point selected, its handles shown, and the markers over it.
  long selected = -1;
  // Takes the first curve after element 4. A curve is needed because a line has no handles to
  // show.
  for (long i = 0; i < view->bezierPath().elementCount() && selected < 0; ++i)
    if (view->bezierPath().kindAt(i) == vl::PathElement::CurveTo && i > 4) selected = i;
  ASSERT_GE(selected, 0);
  view->selectElements({selected});
  sheet->setMarkersLocation(QPointF(view->bezierPath().mainPointForElementIndex(selected).x,
                                    view->bezierPath().mainPointForElementIndex(selected).y));
  // Lets pending layout and repaint events run before the sheet is painted into an image.
  QApplication::processEvents();
  struct Scale {
    double dpr;
    const char* name;
    const char* variable;
  } scales[] = {{1, "canvas/shape-editor-sheet-1x.png", "VELLORA_WRITE_SHAPE_EDITOR_GOLDEN_1X"},
                {2, "canvas/shape-editor-sheet-2x.png", "VELLORA_WRITE_SHAPE_EDITOR_GOLDEN_2X"}};
  for (const Scale& s : scales) {
    const QImage image = render(*sheet, s.dpr);
    ASSERT_EQ(image.size(), sheet->size() * s.dpr);
    const vltest::GoldenComparison c = vltest::compareWithGolden(image, s.name, s.variable);
    ASSERT_TRUE(c.loaded) << s.name;
    // Guards against a blank or nearly blank picture: more than half of the pixels must be inked.
    EXPECT_GT(c.inked, image.width() * image.height() / 2) << s.name;
    // Text may be smoothed a little differently; a missing outline, marker or ruler is far more.
    EXPECT_LE(c.differing, image.width() * image.height() / 4000) << s.name << " worst " << c.worst;
  }
  QTest::mouseClick(sheet->cancelButton(), Qt::LeftButton);
}

// Runs openHelp on two bundles over the same temporary folder, before and after the page exists,
// with a handler that collects the addresses instead of opening them.
TEST(EditIconsSheetHelp, OpensThePageOfTheHelpFolderOrLogsItsAbsence) {
  QTemporaryDir root;
  ASSERT_TRUE(root.isValid());
  const QString info = root.filePath("Info.plist");
  {
    // The block closes the file, which flushes it to disk before a bundle reads the folder.
    QFile file(info);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
               "<key>CFBundleHelpBookFolder</key><string>Help</string></dict></plist>\n");
  }
  std::vector<QUrl> opened;
  VLURLOpener::setHandler([&](const QUrl& url) { opened.push_back(url); });
  {
    const vl::Bundle withoutPage(root.path().toStdString());
    EXPECT_FALSE(VLEditIconsController::openHelp(withoutPage));
    EXPECT_TRUE(opened.empty());
  }
  ASSERT_TRUE(QDir(root.path()).mkpath("Help"));
  QFile page(root.filePath("Help/layers_vector_editor.html"));
  ASSERT_TRUE(page.open(QIODevice::WriteOnly));
  page.write("<html></html>");
  page.close();
  // A new bundle is built once the page exists, so the result cannot depend on anything the first
  // one may have remembered.
  const vl::Bundle withPage(root.path().toStdString());
  EXPECT_TRUE(VLEditIconsController::openHelp(withPage));
  ASSERT_EQ(opened.size(), 1u);
  // Canonical paths are compared because a temporary folder may be reached through a symbolic
  // link, which would make equal files differ in name.
  EXPECT_EQ(QFileInfo(opened[0].toLocalFile()).canonicalFilePath(), QFileInfo(page).canonicalFilePath());
  // The handler is shared by the whole program and refers to a local vector, so it has to be
  // removed before that vector goes.
  VLURLOpener::setHandler({});
}

// Draws a rectangle with real mouse events and accepts it. With no layer to change, accept reports
// tag 1 together with the file it wrote.
TEST_F(EditIconsSheetTest, ANewCustomShapeDrawnWithTheToolButtons) {
  std::string saved;
  int tag = -1;
  VLEditIconsController* sheet =
      VLEditIconsController::runForCustomShape(window.get(), document.get(), std::nullopt,
                                               [&](int t, const std::string& file) {
                                                 tag = t;
                                                 saved = file;
                                               });
  VLEditIconsView* view = sheet->view();
  view->setGridVisible(false);
  QTest::mouseClick(sheet->toolButton(Tool::Rect), Qt::LeftButton);
  EXPECT_TRUE(sheet->toolButton(Tool::Rect)->isChecked());
  EXPECT_FALSE(sheet->toolButton(Tool::Line)->isChecked());
  // The corners are chosen in drawing coordinates and converted to widget positions, so the
  // expected size does not depend on the view's scroll or scale.
  const QPoint from = view->widgetPoint({100, 100}).toPoint(), to = view->widgetPoint({220, 160}).toPoint();
  QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, from);
  // The move is built by hand so that it reports the left button as held during the drag, with no
  // button as its own cause.
  QMouseEvent move(QEvent::MouseMove, QPointF(to), view->mapToGlobal(QPointF(to)), Qt::NoButton, Qt::LeftButton,
                   Qt::NoModifier);
  QApplication::sendEvent(view, &move);
  QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, to);
  // Finishing the rectangle hands the toolbar back to the select tool.
  EXPECT_TRUE(sheet->toolButton(Tool::Select)->isChecked());
  EXPECT_TRUE(sheet->okButton()->isEnabled());
  QTest::mouseClick(sheet->okButton(), Qt::LeftButton);
  EXPECT_EQ(tag, 1);
  ASSERT_FALSE(saved.empty());
  const auto read = VLPdfParser::parser()->bezierFromPDFPath(saved);
  ASSERT_TRUE(read);
  // The drag spans 220 - 100 = 120 by 160 - 100 = 60, and the file starts at the outline's corner,
  // so the origin reads as zero.
  EXPECT_EQ(read->bounds(), vl::Rect(0, 0, 120, 60));
  EXPECT_EQ(read->elementCount(), 5u);  // move, three lines, close
}
