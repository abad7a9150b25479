// The custom shader editor on the real document window: opened from the
// shader picker, its controls driven by mouse and keys, the light handles
// dragged on the ball preview, the ball saved, reopened and applied to the
// selected layer as one undo step; opening ball files of every kind; the
// letter previews; how the sheet looks.
#include "Window/VLCustomShaderController.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QColorDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTabWidget>
#include <QTest>
#include <QWindow>
#include <cmath>
#include <numbers>

#include "Browsers/ShaderMatrixWait.h"
#include "Browsers/VLShaderCell.h"
#include "Browsers/VLShaderController.h"
#include "Browsers/VLShaderMatrix.h"
#include "Controls/VLCheckBox.h"
#include "Controls/VLPopUpButton.h"
#include "Controls/VLColorPanel.h"
#include "Controls/VLColorWell.h"
#include "Controls/VLSlider.h"
#include "Controls/VLStepper.h"
#include "Controls/VLTextField.h"
#include "Core3/VL3Shader.h"
#include "Filters/VLShaderCalculator.h"
#include "Core3/VL3ShaderUnit.h"
#include "Core3/VL3StyleUnit2D.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Graphics/BitmapImageRep.h"
#include "Support/GoldenImage.h"
#include "VLPreferencesController.h"
#include "VLShaderBallFile.h"
#include "VLWorkspace.h"
#include "Window/DocumentWindowFixture.h"
#include "Window/VLCustomShaderDialog.h"
#include "Window/VLCustomShaderPreviews.h"
#include "Window/VLStyleController.h"

namespace {

using Editor = VLCustomShaderController;
using BallKeys = VLShaderBallFile::Keys;
constexpr double kPi = std::numbers::pi;

std::string customFolder() { return VLPreferencesController::folderCustomShaders(); }

void emptyCustomFolder() {
  QDir folder(QString::fromStdString(customFolder()));
  for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden)) folder.remove(name);
}

// Sends a move with the left button held (the offscreen platform's QTest
// moves carry no buttons).
void dragMove(QWidget* widget, QPointF to) {
  QMouseEvent move(QEvent::MouseMove, to, widget->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(widget, &move);
}

// The widget point of a light's handle.
QPoint handlePoint(const VLShaderView& view, const Editor& editor, int light) {
  const QPointF c = VLShaderView::handleCenter(view.geometryCenter(), editor.azimuthForNumPoint(light),
                                               editor.elevationForNumPoint(light));
  return view.toWidget(c).toPoint();
}

int pixelsUnlike(const QImage& image, QRgb colour) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) n += image.pixel(x, y) != colour;
  return n;
}

void typeInto(VLTextField* field, const QString& text) {
  field->setFocus();
  field->selectAll();
  QTest::keyClicks(field, text);
  QTest::keyClick(field, Qt::Key_Return);
}

// A document window with one selected shape layer, its style inspector's
// shader picker, and the editor.
struct EditorSession : public ::testing::Test {
  void SetUp() override {
    ASSERT_TRUE(w.window);
    emptyCustomFolder();
    VLPreferencesController::setShaderDialogDraggedMode(false);
    layer = vltest::shapeLayer({{40, 40}, {160, 120}});
    w.add(layer);
    w.window->selectedLayersController()->setSelectionIndexes(VLIndexSet{0});
    QApplication::processEvents();
    picker = w.window->styleController() ? w.window->styleController()->shaderController() : nullptr;
    ASSERT_TRUE(picker);
    picker->updateControls();
    editor = Editor::sharedCustomShaderController();
  }
  void TearDown() override {
    if (editor && editor->isVisible()) QTest::mouseClick(editor->cancelButton(), Qt::LeftButton);
    Editor::setOpenPanel({});
  }
  void openFromPicker() {
    for (QAction* item : picker->categoryPopUp()->itemArray())
      if (item->data().toString() == QLatin1String(VLShaderController::kCustomShadersDialog)) {
        ASSERT_TRUE(item->isEnabled());
        item->trigger();
        QApplication::processEvents();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(editor));
        return;
      }
    FAIL() << "no editor item in the picker";
  }
  VL3ShaderUnit& unit() const { return *layer->styleUnit2D()->shaderUnit(); }
  std::string ballPath(const std::string& name) const { return customFolder() + name; }

  vltest::DocumentWindow w;
  std::shared_ptr<VL3Layer> layer;
  VLShaderController* picker = nullptr;
  Editor* editor = nullptr;
};

TEST_F(EditorSession, MakeABallSaveReopenAndApplyItToTheLayer) {
  openFromPicker();
  // An empty custom folder: a new ball with the default values, selected.
  EXPECT_EQ(editor->parentWidget(), w.window->mainWindow());
  EXPECT_EQ(editor->windowModality(), Qt::WindowModal);
  const std::string file = ballPath("Custom 001.xml");
  ASSERT_TRUE(QFileInfo::exists(QString::fromStdString(file)));
  ASSERT_TRUE(editor->shaderMatrix()->selectedCell());
  EXPECT_EQ(editor->shaderMatrix()->selectedCell()->fullPath(), file);
  EXPECT_EQ(editor->tabView()->currentIndex(), 0);
  // The values of a new ball are the bundle's "DefaultBall.xml".
  const VLShaderBallFile::LitBall defaults = VLShaderBallFile::litBallFromDictionary(editor->defBall());
  EXPECT_FALSE(editor->defBall().empty());
  EXPECT_EQ(editor->azimuth(), defaults.azimuth);
  EXPECT_EQ(editor->elevation(), defaults.elevation);
  EXPECT_EQ(editor->colorSpecValue(), defaults.colorSpec);

  // The ball colour through its well and the colour panel.
  QTest::mouseClick(editor->colorBallWell(), Qt::LeftButton);
  ASSERT_TRUE(editor->colorBallWell()->isActive());
  VLColorPanel::sharedColorPanel()->setCurrentColor(QColor(200, 40, 30));
  QApplication::processEvents();
  EXPECT_NEAR(editor->colorBallValue().component(0), 200 / 255.0, 1e-3);
  EXPECT_NEAR(editor->colorBallValue().component(2), 30 / 255.0, 1e-3);
  editor->colorBallWell()->deactivate();

  // Light values by keys, typing and the stepper.
  editor->specShineSlider()->setFocus();
  QTest::keyClick(editor->specShineSlider(), Qt::Key_End);
  EXPECT_DOUBLE_EQ(editor->specShine(), 20);
  EXPECT_EQ(editor->specShineTextField()->text(), "20");
  EXPECT_DOUBLE_EQ(editor->specShineStepper()->doubleValue(), 20);
  typeInto(editor->diffuseSpotTextField(), "0.35");
  EXPECT_DOUBLE_EQ(editor->diffuseSpot(), 0.35);
  EXPECT_DOUBLE_EQ(Editor::sliderDouble(editor->diffuseSpotSlider()), 0.35);
  typeInto(editor->diffiseShineTextField(), "7.5");
  EXPECT_DOUBLE_EQ(editor->diffiseShine(), 7.5);
  EXPECT_DOUBLE_EQ(editor->diffuseShineStepper()->doubleValue(), 7.5);
  typeInto(editor->specBorderTextField(), "0.1");
  QTest::mouseClick(editor->specBorderStepper(), Qt::LeftButton, {}, QPoint(editor->specBorderStepper()->width() / 2, 4));
  EXPECT_NEAR(editor->specBorder(), 0.2, 1e-9);
  EXPECT_EQ(editor->specBorderTextField()->text(), "0.2");
  EXPECT_TRUE(editor->isVisible()) << "Return in a value field does not end the sheet";
  // A text that is no number keeps the value.
  typeInto(editor->specSpotTextField(), "abc");
  EXPECT_EQ(editor->specSpotTextField()->text(), QString::number(editor->specSpot()));

  // Drag the main light's handle 64 points right of the centre.
  QTest::mouseClick(editor->draggedModeButton(), Qt::LeftButton);
  EXPECT_TRUE(editor->draggedMode());
  EXPECT_TRUE(VLPreferencesController::shaderDialogDraggedMode());
  VLShaderView* view = editor->imView();
  const QPoint grab = handlePoint(*view, *editor, VLShaderView::kMainLight);
  QTest::mousePress(view, Qt::LeftButton, {}, grab);
  EXPECT_EQ(view->keepNumber(), VLShaderView::kMainLight);
  const QPointF target = view->toWidget(view->geometryCenter() + QPointF(64, 0));
  dragMove(view, target);
  QTest::mouseRelease(view, Qt::LeftButton, {}, target.toPoint());
  EXPECT_EQ(view->keepNumber(), VLShaderView::kNoLight);
  EXPECT_NEAR(editor->azimuth(), kPi / 2, 1e-6);
  EXPECT_NEAR(editor->elevation(), std::acos(0.5), 1e-6);
  EXPECT_NEAR(Editor::sliderDouble(editor->elevationSlider()), std::acos(0.5), 1e-3);
  // Drawn again from the values, the handle lies under the mouse.
  EXPECT_LE((QPointF(handlePoint(*view, *editor, VLShaderView::kMainLight)) - target).manhattanLength(), 2);

  // An extra light.
  QTest::mouseClick(editor->addControlsButton(), Qt::LeftButton);
  ASSERT_EQ(editor->countPoints(), 1);
  ASSERT_EQ(editor->controlsArray().size(), 1u);
  typeInto(editor->controlsArray()[0]->spotTextField, "0.05");
  EXPECT_EQ(editor->valuesArray()[0].at(BallKeys::spot), vl::Value(0.05));

  // How the sheet looks now.
  ASSERT_TRUE(vltest::waitForMiniatures(*editor->shaderMatrix()));
  const QImage picture = editor->grab().toImage().convertToFormat(QImage::Format_ARGB32);
  const vltest::GoldenComparison look =
      vltest::compareWithGolden(picture, "shader_editor/lit_ball.png", "VELLORA_WRITE_SHADER_EDITOR");
  EXPECT_TRUE(look.loaded);
  EXPECT_GT(look.inked, 10000);
  EXPECT_LE(look.differing, picture.width() * picture.height() / 50);

  // Apply: the ball is saved and becomes the layer's shading, one undo step.
  const double azimuth = editor->azimuth(), elevation = editor->elevation();
  const vl::Color ballColor = editor->colorBallValue();
  const auto pathBefore = unit().pathToShaderFile();
  const int32_t fillBefore = layer->styleUnit2D()->fillType();
  QTest::mouseClick(editor->applyButton(), Qt::LeftButton);
  EXPECT_FALSE(editor->isVisible());
  EXPECT_EQ(editor->newNameForController(), file);
  EXPECT_EQ(unit().pathToShaderFile(), std::optional<std::string>("Shaders/Custom/Custom 001.xml"));
  EXPECT_EQ(layer->styleUnit2D()->fillType(), VLShaderController::kShadingFillType);
  vl::UndoManager& undo = w.document->undoManager();
  EXPECT_EQ(undo.undoActionName(), "Change Shading");

  const std::optional<vl::Dictionary> saved = VLWorkspace::readCustomShaderDictionaryFromFile(file);
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->at(BallKeys::version), vl::Value(3));
  EXPECT_EQ(saved->at(BallKeys::azimuth).doubleValue(), azimuth);
  EXPECT_EQ(saved->at(BallKeys::elevation).doubleValue(), elevation);
  EXPECT_EQ(saved->at(BallKeys::specShine).doubleValue(), 20);
  EXPECT_EQ(saved->at(BallKeys::diffuseSpot).doubleValue(), 0.35);
  EXPECT_EQ(saved->at(BallKeys::miniSpecular).arrayValue().size(), 1u);
  EXPECT_EQ(VLShaderBallFile::unarchivedColor(saved->at(BallKeys::colorBall)), ballColor);
  // The layer's shading unit loads the saved ball and renders it.
  ASSERT_TRUE(unit().shader());
  EXPECT_TRUE(unit().shader()->shaderImage());

  undo.undo();
  QApplication::processEvents();
  EXPECT_EQ(unit().pathToShaderFile(), pathBefore);
  EXPECT_EQ(layer->styleUnit2D()->fillType(), fillBefore);
  undo.redo();
  QApplication::processEvents();

  // Reopened from the picker the editor shows the saved ball.
  openFromPicker();
  ASSERT_TRUE(editor->shaderMatrix()->selectedCell());
  EXPECT_EQ(editor->shaderMatrix()->selectedCell()->fullPath(), file);
  EXPECT_EQ(editor->azimuth(), azimuth);
  EXPECT_EQ(editor->elevation(), elevation);
  EXPECT_EQ(editor->specShine(), 20);
  EXPECT_EQ(editor->diffuseSpot(), 0.35);
  EXPECT_EQ(editor->diffiseShine(), 7.5);
  EXPECT_EQ(editor->colorBallValue(), ballColor);
  EXPECT_EQ(editor->countPoints(), 1);
  // Cancel drops what was changed since.
  QTest::keyClick(editor->specShineSlider(), Qt::Key_Home);
  EXPECT_EQ(editor->specShine(), 0);
  QTest::mouseClick(editor->cancelButton(), Qt::LeftButton);
  EXPECT_EQ(VLWorkspace::readCustomShaderDictionaryFromFile(file)->at(BallKeys::specShine).doubleValue(), 20);
  EXPECT_EQ(unit().pathToShaderFile(), std::optional<std::string>("Shaders/Custom/Custom 001.xml"));
}

// Opening ball files: what each kind of file shows.
TEST_F(EditorSession, AfterApplyTheCanvasShowsTheShadedTextOnceWithoutAGhost) {
  auto text = vltest::textLayer("Ab", {{250, 110}, {220, 140}});
  w.add(text);
  w.window->selectedLayersController()->setSelectionIndexes(VLIndexSet{1});
  QApplication::processEvents();
  picker->updateControls();
  auto canvasPicture = [this] {
    QApplication::processEvents();
    w.canvas()->renderNow();
    return w.canvas()->grab().toImage().convertToFormat(QImage::Format_ARGB32);
  };
  canvasPicture();
  openFromPicker();
  QTest::mouseClick(editor->applyButton(), Qt::LeftButton);
  ASSERT_EQ(text->styleUnit2D()->fillType(), VLShaderController::kShadingFillType);
  const QImage applied = canvasPicture();
  // A change of zoom draws every layer afresh.
  w.canvas()->zoomIn();
  canvasPicture();
  w.canvas()->zoomOut();
  const QImage fresh = canvasPicture();
  ASSERT_EQ(applied.size(), fresh.size());
  int differing = 0;
  for (int y = 0; y < applied.height(); ++y)
    for (int x = 0; x < applied.width(); ++x) {
      const QRgb a = applied.pixel(x, y), b = fresh.pixel(x, y);
      differing += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)) > 48;
    }
  EXPECT_LE(differing, applied.width() * applied.height() / 500) << "the canvas after Apply differs from a fresh drawing";
}

TEST_F(EditorSession, TheBallColourWellOpensTheColourDialogThatTakesClicksOverTheSheet) {
  openFromPicker();
  const vl::Color before = editor->colorBallValue();
  QTest::mouseClick(editor->colorBallWell(), Qt::LeftButton);
  QColorDialog* panel = VLColorPanel::sharedColorPanel();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(panel)) << "no colour dialog shows";
  EXPECT_TRUE(panel->isVisible());
  ASSERT_TRUE(panel->windowHandle());
  EXPECT_EQ(panel->windowHandle()->transientParent(), editor->windowHandle()) << "in front of the sheet";
  QWidget* picker = nullptr;
  for (QWidget* child : panel->findChildren<QWidget*>())
    if (QByteArray(child->metaObject()->className()).endsWith("QColorPicker")) picker = child;
  ASSERT_TRUE(picker);
  QTest::mouseClick(picker, Qt::LeftButton, {}, QPoint(picker->width() / 5, picker->height() / 4));
  QApplication::processEvents();
  EXPECT_NE(editor->colorBallValue(), before) << "a click in the colour dialog colours the ball";
  editor->colorBallWell()->deactivate();
}

TEST_F(EditorSession, ATitleTheFolderLacksOpensTheNewBallAndLogsNoMissingFile) {
  // The picker asks for "Custom" when the custom category shows no ball.
  vl::LogCapture log;
  ASSERT_TRUE(editor->showDialogWithDelegate(w.window->mainWindow(), {}, "Custom"));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(editor));
  ASSERT_TRUE(editor->shaderMatrix()->selectedCell());
  EXPECT_EQ(editor->shaderMatrix()->selectedCell()->fullPath(), ballPath("Custom 001.xml"));
  const VLShaderBallFile::LitBall defaults = VLShaderBallFile::litBallFromDictionary(editor->defBall());
  EXPECT_EQ(editor->azimuth(), defaults.azimuth);
  for (const std::string& line : log.lines()) EXPECT_EQ(line.find("Custom.xml"), std::string::npos) << line;
  EXPECT_FALSE(log.contains("Error in open file"));
}

TEST_F(EditorSession, BallFilesOfEveryKindOpen) {
  openFromPicker();
  const int litWidth = editor->width();
  auto write = [this](const std::string& name, const vl::Value& d) {
    EXPECT_TRUE(vl::PropertyList::writeFile(d, ballPath(name), vl::PropertyList::Format::XML));
    return ballPath(name);
  };
  const vl::Data white = VLShaderBallFile::archivedColor(vl::Color::rgb(1, 1, 1));
  auto lights = [&white](std::vector<std::optional<int>> enabled) {
    vl::Array a;
    for (const auto& e : enabled) {
      vl::Dictionary l{{"azimuth", vl::Value(0.3)}, {"elevation", vl::Value(1.2)}, {"shine", vl::Value(4.0)},
                       {"spot", vl::Value(0.5)},    {"border", vl::Value(0.0)},    {"color", vl::Value(white)}};
      if (e) l["enabled"] = vl::Value(*e);
      a.emplace_back(std::move(l));
    }
    return vl::Value(std::move(a));
  };

  // A first-version file shows its upgraded values; saved it is version 3.
  const std::string old = write("Old.xml", vl::dict({{"azimuth", 0.25}, {"rotate", 0.5}, {"specBorder", 4}, {"diffiseShine", 10}, {"specShine", 1}}));
  ASSERT_TRUE(editor->openXMLFile(old));
  EXPECT_NEAR(editor->azimuth(), kPi / 2, 1e-12);
  EXPECT_NEAR(editor->rotateValue(), kPi, 1e-12);
  EXPECT_NEAR(editor->specBorder(), 0.1, 1e-8);
  // The diffuse shine stepper shows the diffuse value, not the specular one.
  EXPECT_DOUBLE_EQ(editor->diffuseShineStepper()->doubleValue(), editor->diffiseShine());
  EXPECT_NE(editor->diffiseShine(), editor->specShine());
  ASSERT_TRUE(editor->saveToXMLFile(old));
  EXPECT_EQ(vl::PropertyList::readFile(old)[BallKeys::version], vl::Value(3));

  // Extra lights all switched off: the extra-lights check box off; lights
  // without "enabled": on.
  ASSERT_TRUE(editor->openXMLFile(write("Off.xml", vl::dict({{"version", 3}, {"miniSpecular", lights({0, 0})}}))));
  EXPECT_EQ(editor->countPoints(), 2);
  EXPECT_FALSE(editor->checkBoxMiniSpec()->isChecked());
  ASSERT_TRUE(editor->openXMLFile(write("On.xml", vl::dict({{"version", 3}, {"miniSpecular", lights({std::nullopt, std::nullopt})}}))));
  EXPECT_TRUE(editor->checkBoxMiniSpec()->isChecked());
  EXPECT_TRUE(editor->isVisibleForNum(0));
  // Keys of a light that the editor does not know are written back as they were.
  vl::Value kept = lights({1});
  vl::Dictionary first = kept.at(0).dictionaryValue();
  first["note"] = vl::Value("from elsewhere");
  const std::string keptFile = write("Kept.xml", vl::dict({{"version", 3}, {"miniSpecular", vl::array({vl::Value(first)})}}));
  ASSERT_TRUE(editor->openXMLFile(keptFile));
  ASSERT_TRUE(editor->saveToXMLFile(keptFile));
  const vl::Value rewritten = vl::PropertyList::readFile(keptFile)[BallKeys::miniSpecular];
  ASSERT_EQ(rewritten.arrayValue().size(), 1u);
  EXPECT_EQ(rewritten.at(0)["note"], vl::Value("from elsewhere"));
  EXPECT_EQ(rewritten.at(0)[BallKeys::enabled], vl::Value(1));
  EXPECT_EQ(VLShaderBallFile::unarchivedColor(rewritten.at(0)[BallKeys::color]), vl::Color::rgb(1, 1, 1));

  // A ball with a thousand lights opens with the first ones up to the limit.
  ASSERT_TRUE(editor->openXMLFile(write("Crowded.xml", vl::dict({{"version", 3}, {"miniSpecular", lights(std::vector<std::optional<int>>(1000, 1))}}))));
  EXPECT_EQ(size_t(editor->countPoints()), VLShaderBallFile::kMaxExtraLights);
  EXPECT_EQ(editor->controlsArray().size(), VLShaderBallFile::kMaxExtraLights);

  // An image preset whose picture does not decode is a lit ball of zeros.
  ASSERT_TRUE(editor->openXMLFile(write("NoPicture.xml", vl::dict({{"isImage", true}, {"image", vl::Data{1, 2, 3}}}))));
  EXPECT_FALSE(editor->isImageMode());
  EXPECT_EQ(editor->tabView()->currentIndex(), 0);
  EXPECT_EQ(editor->azimuth(), 0);
  EXPECT_EQ(editor->specShine(), 0);

  // An image preset opens in tab 1, the sheet 326 points narrower.
  QImage picture(80, 80, QImage::Format_ARGB32);
  picture.fill(QColor(20, 160, 60));
  const auto preset = VLShaderBallFile::imagePresetDictionary(
      vl::Image::imageWithRepresentation(vl::BitmapImageRep::fromQImage(picture)));
  ASSERT_TRUE(preset);
  ASSERT_TRUE(editor->openXMLFile(write("Picture.xml", vl::Value(*preset))));
  QApplication::processEvents();
  EXPECT_TRUE(editor->isImageMode());
  EXPECT_EQ(editor->tabView()->currentIndex(), 1);
  EXPECT_EQ(editor->width(), litWidth - 326);
  const QImage ball = editor->ballPreviewImage();
  ASSERT_EQ(ball.size(), QSize(512, 512));
  EXPECT_NEAR(qGreen(ball.pixel(256, 256)), 160, 2);
  // Its preview turns with the image turn slider.
  QTest::keyClick(editor->rotateSlider2(), Qt::Key_PageUp);
  QApplication::processEvents();
  EXPECT_GT(Editor::sliderDouble(editor->rotateSlider2()), 0);
  EXPECT_EQ(qAlpha(editor->ballPreviewImage().pixel(2, 2)), 0) << "a turned square leaves the corner empty";
  ASSERT_TRUE(editor->openXMLFile(ballPath("On.xml")));
  QApplication::processEvents();
  EXPECT_EQ(editor->width(), litWidth);

  // A file that does not read changes nothing.
  const double azimuth = editor->azimuth();
  vl::LogCapture log;
  EXPECT_FALSE(editor->openXMLFile(ballPath("Missing.xml")));
  EXPECT_TRUE(log.contains("Error in open file"));
  EXPECT_EQ(editor->azimuth(), azimuth);
}

}  // namespace

namespace {

// The handles of the ball preview: switched off, missed, overlapping, and a
// switched-off extra light dragged.
TEST_F(EditorSession, LightHandlesFollowTheirRules) {
  openFromPicker();
  VLShaderView* view = editor->imView();
  const double azimuth = editor->azimuth(), elevation = editor->elevation();
  // Handles off: a press on the main light's handle does nothing.
  if (editor->draggedMode()) QTest::mouseClick(editor->draggedModeButton(), Qt::LeftButton);
  ASSERT_FALSE(editor->draggedMode());
  const QPoint main = handlePoint(*view, *editor, VLShaderView::kMainLight);
  QTest::mousePress(view, Qt::LeftButton, {}, main);
  dragMove(view, QPointF(main) + QPointF(30, 30));
  QTest::mouseRelease(view, Qt::LeftButton, {}, main + QPoint(30, 30));
  EXPECT_EQ(editor->azimuth(), azimuth);
  EXPECT_EQ(editor->elevation(), elevation);
  const QImage ballOnly = view->grab().toImage();

  // Handles on: they are drawn; a press beside every handle starts nothing.
  QTest::mouseClick(editor->draggedModeButton(), Qt::LeftButton);
  ASSERT_TRUE(editor->draggedMode());
  EXPECT_NE(view->grab().toImage(), ballOnly);
  const QPoint beside = main + QPoint(12, 0);
  QTest::mousePress(view, Qt::LeftButton, {}, beside);
  EXPECT_EQ(view->keepNumber(), VLShaderView::kNoLight);
  dragMove(view, QPointF(beside) + QPointF(20, 0));
  QTest::mouseRelease(view, Qt::LeftButton, {}, beside + QPoint(20, 0));
  EXPECT_EQ(editor->azimuth(), azimuth);

  // Two extra lights under the main light's handle: the later one is taken.
  QTest::mouseClick(editor->addControlsButton(), Qt::LeftButton);
  QTest::mouseClick(editor->addControlsButton(), Qt::LeftButton);
  ASSERT_EQ(editor->countPoints(), 2);
  for (int i = 0; i < 2; ++i)
    editor->setElevationAzimuthForNumPoint(elevation, azimuth + editor->rotateValue(), i);
  EXPECT_EQ(view->lightAtPoint(view->toGeometry(main)), 1);
  // Switched off, the light's handle is drawn black; dragged, it is on again.
  ASSERT_EQ(editor->controlsArray().size(), 2u);
  QTest::mouseClick(editor->controlsArray()[1]->switchButton, Qt::LeftButton);
  ASSERT_FALSE(editor->isVisibleForNum(1));
  QTest::mouseClick(editor->checkBoxMiniSpec(), Qt::LeftButton);
  ASSERT_FALSE(editor->checkBoxMiniSpec()->isChecked());
  QTest::mousePress(view, Qt::LeftButton, {}, main);
  EXPECT_EQ(view->keepNumber(), 1);
  const QPointF target = view->toWidget(view->geometryCenter() + QPointF(0, -64));
  dragMove(view, target);
  QTest::mouseRelease(view, Qt::LeftButton, {}, target.toPoint());
  EXPECT_TRUE(editor->isVisibleForNum(1));
  EXPECT_TRUE(editor->controlsArray()[1]->switchButton->isChecked());
  EXPECT_TRUE(editor->checkBoxMiniSpec()->isChecked());
  // Below the centre: elevation above pi/2, azimuth within -pi/2 .. pi/2.
  EXPECT_NEAR(editor->elevationForNumPoint(1), std::acos(-0.5), 1e-6);
  EXPECT_NEAR(editor->azimuthForNumPoint(1), 0, 1e-6);
  // The main light stayed where it was.
  EXPECT_EQ(editor->azimuth(), azimuth);
  // Outside the circle: on the rim.
  QTest::mousePress(view, Qt::LeftButton, {}, handlePoint(*view, *editor, 1));
  const QPointF outside = view->toWidget(view->geometryCenter() + QPointF(0, 200));
  dragMove(view, outside);
  QTest::mouseRelease(view, Qt::LeftButton, {}, outside.toPoint());
  EXPECT_EQ(editor->elevationForNumPoint(1), 0);
}

TEST(VLShaderViewGeometry, DragRuleAndHandlesAgree) {
  const QPointF c(128, 128);
  const struct {
    QPointF q;
    double elevation, azimuth;
  } cases[] = {{{192, 128}, std::acos(0.5), kPi / 2},  // 64 right of the centre
               {{128, 192}, std::acos(0.5), 0},        // 64 above
               {{128, 64}, std::acos(-0.5), 0},        // 64 below
               {{128, 128}, kPi / 2, 0},               // the centre
               {{128, 300}, 0, 0},                     // beyond the rim, above
               {{128, -100}, kPi, 0}};                 // beyond the rim, below
  for (const auto& k : cases) {
    const VLShaderView::Aim aim = VLShaderView::aimForDrag(c, k.q);
    EXPECT_NEAR(aim.elevation, k.elevation, 1e-6) << k.q.x() << "," << k.q.y();
    EXPECT_NEAR(aim.azimuth, k.azimuth, 1e-6) << k.q.x() << "," << k.q.y();
    if ((k.q - c).manhattanLength() < 128) {
      const QPointF back = VLShaderView::handleCenter(c, aim.azimuth, aim.elevation);
      EXPECT_NEAR(back.x(), k.q.x(), 1e-3);
      EXPECT_NEAR(back.y(), k.q.y(), 1e-3);
    }
  }
}

// The letter previews: the sample letter shaded with the ball, a shape of
// the user's and a texture over it, each closed again.
TEST_F(EditorSession, LetterPreviewsTakeAShapeAndATexture) {
  openFromPicker();
  const QImage sample = editor->letterPreviewImage();
  ASSERT_FALSE(sample.isNull());
  // Flat ground takes one colour of the ball; the letter's relief others.
  EXPECT_GT(pixelsUnlike(sample, sample.pixel(2, 2)), 2000);

  QTemporaryDir dir;
  QImage square(200, 200, QImage::Format_ARGB32);
  square.fill(Qt::transparent);
  for (int y = 50; y < 150; ++y)
    for (int x = 50; x < 150; ++x) square.setPixel(x, y, qRgba(255, 255, 255, 255));
  const QString shape = dir.path() + "/shape.png";
  ASSERT_TRUE(square.save(shape));
  QImage stripes(64, 64, QImage::Format_ARGB32);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) stripes.setPixel(x, y, (x / 8) % 2 ? qRgb(0, 0, 255) : qRgb(255, 255, 0));
  const QString texture = dir.path() + "/texture.png";
  ASSERT_TRUE(stripes.save(texture));

  Editor::setOpenPanel([&](const QString&, const QStringList&) { return std::optional<std::string>(shape.toStdString()); });
  QTest::mouseClick(editor->ui().openShapeButton, Qt::LeftButton);
  const QImage custom = editor->letterPreviewImage();
  ASSERT_EQ(custom.size(), QSize(200, 200));
  EXPECT_GT(pixelsUnlike(custom, custom.pixel(2, 2)), 500);
  EXPECT_EQ(custom.pixel(20, 20), custom.pixel(180, 180)) << "flat ground outside the shape";

  EXPECT_FALSE(editor->closeTextureButton()->isEnabled());
  Editor::setOpenPanel([&](const QString&, const QStringList&) { return std::optional<std::string>(texture.toStdString()); });
  QTest::mouseClick(editor->ui().openTextureButton, Qt::LeftButton);
  EXPECT_TRUE(editor->closeTextureButton()->isEnabled());
  const QImage textured = editor->letterPreviewImage();
  EXPECT_NE(textured, custom);
  QTest::mouseClick(editor->closeTextureButton(), Qt::LeftButton);
  EXPECT_FALSE(editor->closeTextureButton()->isEnabled());
  EXPECT_EQ(editor->letterPreviewImage(), custom);

  QTest::mouseClick(editor->ui().closeShapeButton, Qt::LeftButton);
  EXPECT_EQ(editor->letterPreviewImage(), sample) << "after closing the shape the sample letter is back";
  // A file that is no picture changes nothing.
  Editor::setOpenPanel([&](const QString&, const QStringList&) { return std::optional<std::string>((dir.path() + "/none.png").toStdString()); });
  QTest::mouseClick(editor->ui().openShapeButton, Qt::LeftButton);
  EXPECT_EQ(editor->letterPreviewImage(), sample);
}

// A new image preset from a picture file: saved in the custom folder, shown
// in the image tab; the sheet in that tab as it looks.
TEST_F(EditorSession, ImagePresetFromAPicture) {
  openFromPicker();
  const int litWidth = editor->width();
  QTemporaryDir dir;
  QImage picture(120, 120, QImage::Format_ARGB32);
  for (int y = 0; y < 120; ++y)
    for (int x = 0; x < 120; ++x) picture.setPixel(x, y, qRgb(x * 2, 80, 255 - y * 2));
  const QString file = dir.path() + "/../Sky.png";
  ASSERT_TRUE(picture.save(file));
  Editor::setOpenPanel([&](const QString&, const QStringList&) { return std::optional<std::string>(file.toStdString()); });
  QTest::mouseClick(editor->imageBallButton(), Qt::LeftButton);
  QApplication::processEvents();
  const std::string preset = ballPath("Sky 001.xml");
  ASSERT_TRUE(QFileInfo::exists(QString::fromStdString(preset)));
  EXPECT_TRUE(editor->isImageMode());
  EXPECT_EQ(editor->tabView()->currentIndex(), 1);
  EXPECT_EQ(editor->width(), litWidth - 326);
  ASSERT_TRUE(editor->shaderMatrix()->selectedCell());
  EXPECT_EQ(editor->shaderMatrix()->selectedCell()->fullPath(), preset);
  const std::optional<vl::Dictionary> read = VLWorkspace::readCustomShaderDictionaryFromFile(preset);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->at(BallKeys::isImage), vl::Value(true));
  const vl::ImagePtr stored = VLShaderBallFile::unarchivedImage(read->at(BallKeys::image));
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->size(), vl::Size(120, 120));

  ASSERT_TRUE(vltest::waitForMiniatures(*editor->shaderMatrix()));
  const QImage look = editor->grab().toImage().convertToFormat(QImage::Format_ARGB32);
  const vltest::GoldenComparison g =
      vltest::compareWithGolden(look, "shader_editor/image_preset.png", "VELLORA_WRITE_SHADER_EDITOR_IMAGE");
  EXPECT_TRUE(g.loaded);
  EXPECT_LE(g.differing, look.width() * look.height() / 50);

  // Applied, the picture is the layer's shading; a lit ball again widens the sheet.
  QTest::mouseClick(editor->applyButton(), Qt::LeftButton);
  EXPECT_EQ(unit().pathToShaderFile(), std::optional<std::string>("Shaders/Custom/Sky 001.xml"));
  ASSERT_TRUE(unit().shader());
  EXPECT_TRUE(unit().shader()->shaderImage());
}

// A library preset is edited as a copy in the custom folder.
TEST_F(EditorSession, LibraryPresetsAreEditedAsCopies) {
  for (QAction* item : picker->categoryPopUp()->itemArray())
    if (item->data().toString() == "Metal") item->trigger();
  QApplication::processEvents();
  VLShaderMatrix& grid = *picker->shaderMatrix();
  int row = -1, column = -1;
  ASSERT_TRUE(grid.fromTitle("Gold", &row, &column));
  grid.selectCellAtIndex(row * 2 + column);
  const std::string original = grid.selectedCell()->fullPath();
  picker->editCustomMaterial();
  ASSERT_TRUE(editor->isVisible());
  ASSERT_TRUE(editor->shaderMatrix()->selectedCell());
  const std::string copy = editor->shaderMatrix()->selectedCell()->fullPath();
  EXPECT_EQ(copy.rfind(customFolder(), 0), 0u) << copy;
  EXPECT_EQ(vl::PropertyList::readFile(copy), vl::PropertyList::readFile(original));
  QTest::mouseClick(editor->cancelButton(), Qt::LeftButton);
  // An environment picture becomes an image preset of the custom folder.
  for (QAction* item : picker->categoryPopUp()->itemArray())
    if (item->data().toString() == VLShaderController::kEnvironmentCategory) item->trigger();
  QApplication::processEvents();
  ASSERT_GT(grid.countCells(), 0);
  grid.selectCellAtIndex(0);
  picker->editCustomMaterial();
  ASSERT_TRUE(editor->isVisible());
  ASSERT_TRUE(editor->shaderMatrix()->selectedCell());
  const std::string imagePreset = editor->shaderMatrix()->selectedCell()->fullPath();
  EXPECT_EQ(imagePreset.rfind(customFolder(), 0), 0u) << imagePreset;
  EXPECT_TRUE(VLShaderCalculator::isCustomImageForXmlFile(imagePreset));
  EXPECT_TRUE(editor->isImageMode());
  EXPECT_EQ(editor->tabView()->currentIndex(), 1);
  QTest::mouseClick(editor->cancelButton(), Qt::LeftButton);
  // The bundle's preset is never written.
  vl::LogCapture log;
  EXPECT_FALSE(editor->saveToXMLFile(original));
  EXPECT_TRUE(log.contains("error in saving file"));
}

}  // namespace
