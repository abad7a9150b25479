// The FILL section of the style inspector: its rules, and a session driven
// with mouse and keyboard events on a real document window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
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
#include "Browsers/VLImageBrowserView.h"
#include "Controls/QEFBorderlessWindow.h"
#include <QColorDialog>

#include "Controls/VLCircularSlider.h"
#include "Controls/VLColorPanel.h"
#include "Controls/VLColorWell.h"
#include "Controls/VLFillRadioMode.h"
#include "Controls/VLGradientControl.h"
#include "Controls/VLPopUpButton.h"
#include "Controls/VLRadioMatrix.h"
#include "Controls/VLSharpButton.h"
#include "Controls/VLStereoSlider.h"
#include "Core3/VL3GradientUnit.h"
#include "Core3/VL3StyleUnit2D.h"
#include "Core3/VL3TextureUnit.h"
#include "Platform/Foundation/UndoManager.h"
#include "Support/GoldenImage.h"
#include "VLWorkspace.h"
#include "Window/DocumentWindowFixture.h"
#include "Window/VLInspectorSections.h"
#include "Window/VLStyleController.h"
#include "Window/VLStyleInspectorFill.h"

namespace {

using vltest::DocumentWindow;
namespace R = VLStyleFillRules;

// ---- rules ---------------------------------------------------------------------------------

TEST(VLStyleFillRules, FillTypesShowTheirRadioCell) {
  const struct {
    int32_t fillType;
    std::optional<int> tag;
  } cases[] = {{0, 3}, {1, 1}, {2, 2}, {3, 3}, {4, std::nullopt}, {-1, std::nullopt}, {99, std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(R::fillTypeRadioTag(c.fillType), c.tag) << c.fillType;
}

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

TEST(VLStyleFillRules, FitTagsOutsideOneToFourStoreTile) {
  const std::pair<int, int32_t> cases[] = {{0, 4}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 4}, {-1, 4}};
  for (const auto& [tag, placement] : cases) EXPECT_EQ(R::texturePlacementForTag(tag), placement) << tag;
}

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
  EXPECT_EQ(R::textureReferenceInFolder("/x/p.jpg", ""), std::nullopt);
}

// ---- a session on the real window ----------------------------------------------------------

// The ink of an exported page inside a mask (the pixels a plain fill
// covers): the mean colour of its left and right thirds and its top and
// bottom thirds.
struct Ink {
  int pixels = 0;
  QColor left, right, top, bottom;
};

std::vector<QPoint> maskOf(const QImage& plainPage) {
  std::vector<QPoint> mask;
  for (int y = 0; y < plainPage.height(); ++y)
    for (int x = 0; x < plainPage.width(); ++x)
      if (qGray(plainPage.pixel(x, y)) < 200) mask.emplace_back(x, y);
  return mask;
}

Ink inkOf(const QImage& page, const std::vector<QPoint>& mask) {
  Ink ink;
  QRect box;
  for (const QPoint& p : mask) box |= QRect(p, QSize(1, 1));
  if (box.isEmpty() || page.isNull()) return ink;
  double sums[4][4] = {};
  for (const QPoint& at : mask) {
    const QRgb p = page.pixel(at);
    ++ink.pixels;
    const bool parts[4] = {at.x() < box.left() + box.width() / 3, at.x() > box.right() - box.width() / 3,
                           at.y() < box.top() + box.height() / 3, at.y() > box.bottom() - box.height() / 3};
    for (int i = 0; i < 4; ++i)
      if (parts[i]) sums[i][0] += qRed(p), sums[i][1] += qGreen(p), sums[i][2] += qBlue(p), sums[i][3] += 1;
  }
  auto mean = [](const double* s) {
    return s[3] > 0 ? QColor(int(s[0] / s[3]), int(s[1] / s[3]), int(s[2] / s[3])) : QColor();
  };
  ink.left = mean(sums[0]), ink.right = mean(sums[1]), ink.top = mean(sums[2]), ink.bottom = mean(sums[3]);
  return ink;
}

int distance(const QColor& a, const QColor& b) {
  return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

class FillSession : public ::testing::Test {
 protected:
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
    ASSERT_GT(mask.size(), 5000u);
    undo().removeAllActions();
  }

  vl::UndoManager& undo() { return w.document->undoManager(); }
  VL3GradientUnit& gradient() { return *layer->styleUnit2D()->gradientUnit(); }
  // The layer's stored style unit dictionary.
  vl::Value storedStyle() const { return layer->serialize()[key_styleUnit]; }
  vl::Value storedGradient() const { return storedStyle()[key_gradientUnit]; }

  QImage exported() {
    QApplication::processEvents();
    const std::optional<vl::Data> png = w.document->dataOfType("public.png");
    if (!png) return {};
    // Over white, as a viewer shows it.
    const QImage page = QImage::fromData(png->data(), int(png->size()), "PNG");
    QImage image(page.size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter(&image).drawImage(0, 0, page);
    if (qEnvironmentVariableIsSet("DUMPX")) image.save(QString("/tmp/rfill-export-%1.png").arg(dumps++));
    return image;
  }
  int dumps = 0;

  // Chooses the item with the title from the pop-up's menu with the keyboard, as a user would.
  void choose(VLPopUpButton* popUp, const QString& title) {
    bool found = false;
    QTimer::singleShot(0, [&] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (!menu) return;
      for (QAction* item : menu->actions())
        if (item->text() == title) {
          menu->setActiveAction(item);
          found = true;
        }
      QTest::keyClick(menu, found ? Qt::Key_Return : Qt::Key_Escape);
    });
    QTest::mouseClick(popUp, Qt::LeftButton);
    QApplication::processEvents();
    ASSERT_TRUE(found) << title.toStdString();
  }

  // Clicks the stop nearest the location and picks the colour in the colour panel.
  void pickStopColor(double location, const QColor& color) {
    VLGradientControl* bar = ui->gradientControl;
    const QPoint at(int(bar->gradientRect().center().x()), int(bar->yForLocation(location)));
    QTest::mouseClick(bar, Qt::LeftButton, {}, at);
    ASSERT_TRUE(VLColorPanel::isOwner(bar));
    VLColorPanel::sharedColorPanel()->setCurrentColor(color);
    QApplication::processEvents();
  }

  // The switch to a gradient, a third stop by a double click on the bar, and
  // the colours blue, red and green from the bottom up.
  void makeThreeStopGradient() {
    QTest::mouseClick(ui->plainOrGradientFillMatrix->cellWithTag(1), Qt::LeftButton);
    VLGradientControl* bar = ui->gradientControl;
    QTest::mouseDClick(bar, Qt::LeftButton, {}, QPoint(int(bar->gradientRect().center().x()), int(bar->yForLocation(0.5))));
    pickStopColor(0.5, Qt::red);
    pickStopColor(0, Qt::blue);
    pickStopColor(1, Qt::green);
    QApplication::processEvents();
  }

  int colorStops() const {
    int n = 0;
    const VLGradientControlCell& cell = ui->gradientControl->cell();
    for (int i = 0; i < cell.count(); ++i) n += cell.isColorStop(i) ? 1 : 0;
    return n;
  }

  // One undo step, named as given, takes the check back to where it was.
  void expectOneUndoStep(const std::string& name) {
    QApplication::processEvents();
    ASSERT_EQ(undo().undoCount(), 1u);
    EXPECT_EQ(undo().undoActionName(), name);
  }

  DocumentWindow w;
  std::shared_ptr<VL3Layer> layer;
  std::vector<QPoint> mask;  // the text's pixels on the exported page
  Ink ink() { return inkOf(exported(), mask); }
  VLStyleController* style = nullptr;
  const VLStyleInspectorFillUI* ui = nullptr;
};

TEST_F(FillSession, PickingTheGradientSwitchMakesALinearGradientFillInOneStep) {
  const Ink plain = ink();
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
  expectOneUndoStep(VLLayersController::undoActionNameForKeyPath("styleUnit2D.gradientUnit.type"));

  undo().undo();
  EXPECT_EQ(layer->styleUnit2D()->fillType(), VL3FillTypeColor);
  EXPECT_EQ(gradient().type(), VL3GradientUnit::kPlainColor);
  EXPECT_EQ(ui->plainOrGradientFillMatrix->selectedTag(), 0);
}

TEST_F(FillSession, AThreeStopGradientPickedFromThePopUpIsStoredAndUndoneByName) {
  makeThreeStopGradient();
  ASSERT_EQ(colorStops(), 3);
  const vl::Gradient made = gradient().gradient();
  EXPECT_TRUE(layer->copy()->styleUnit2D()->gradientUnit()->gradient() == made);
  // Green above, red across the middle, blue below.
  const Ink linear = ink();
  EXPECT_GT(linear.top.green(), linear.top.red() + 60);
  EXPECT_GT(linear.bottom.blue(), linear.bottom.red() + 60);
  undo().removeAllActions();

  choose(ui->gradientPopUp, "Radial Gradient");
  EXPECT_EQ(gradient().type(), VL3GradientUnit::kInverseRadial);
  EXPECT_EQ(storedGradient()[key_styleGradientType].intValue(), VL3GradientUnit::kInverseRadial);
  EXPECT_EQ(ui->gradientTabView->currentWidget()->property("identifier").toString(), "POSITION");
  const Ink radial = ink();
  EXPECT_GT(distance(linear.left, radial.left) + distance(linear.top, radial.top), 30);
  expectOneUndoStep("Change Fill Type");
  undo().undo();
  EXPECT_EQ(gradient().type(), VL3GradientUnit::kLinear);
  EXPECT_EQ(ui->gradientTabView->currentWidget()->property("identifier").toString(), "ANGLE");
  EXPECT_TRUE(gradient().gradient() == made);
}

}  // namespace
