// The look of a new 3D text layer on the canvas of a real document window,
// made and edited the way a person does it: the window's add-layer command,
// the light inspector's Cast Shadow box, the texture pop-over's Solid Color
// and Tint wells. The canvas picture is measured over the text's face (its
// inner pixels, away from the antialiased edge). With VELLORA_LOOK_SHOTS
// naming a folder, each canvas picture is saved there to be looked at.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "ArchiveKeys.h"
#include "Browsers/VL3SourceCell.h"
#include "Browsers/VL3SourceMatrix.h"
#include "Controls/VLCheckBox.h"
#include "Controls/VLColorWell.h"
#include "Controls/VLSphericalLocatorControl.h"
#include "Core3/VL3LightingUnit3D.h"
#include "Core3/VL3MaterialUnit3D.h"
#include "Core3/VL3StyleUnit3D.h"
#include "Platform/Foundation/UndoManager.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Support/TestEnvironment.h"
#include "Canvas3D/MaterialWindowSession.h"
#include "Window/DocumentWindowFixture.h"
#include "Window/VL3LightingUnitController.h"
#include "Window/VL3MapPopoverController.h"
#include "Window/VL3MaterialUnitController.h"
#include "Window/VLWindowController.h"

namespace {

// What the canvas shows of the text: the pixels of its rectangle that differ
// from the page (seen at `onPage`) with all eight neighbours, their mean
// colour and the spread of their luminance.
struct Face {
  int pixels = 0;
  double red = 0, green = 0, blue = 0;
  double luminance = 0, spread = 0;
};

double luminanceOf(QRgb p) { return 0.299 * qRed(p) + 0.587 * qGreen(p) + 0.114 * qBlue(p); }

Face faceIn(const QImage& picture, const QRect& area, QPoint onPage) {
  const QRect r = area.intersected(picture.rect().adjusted(1, 1, -1, -1));
  const QRgb page = picture.pixel(onPage);
  auto onText = [&](int x, int y) {
    const QRgb p = picture.pixel(x, y);
    return std::abs(qRed(p) - qRed(page)) + std::abs(qGreen(p) - qGreen(page)) + std::abs(qBlue(p) - qBlue(page)) > 60;
  };
  Face f;
  double squares = 0;
  for (int y = r.top() + 1; y < r.bottom(); ++y)
    for (int x = r.left() + 1; x < r.right(); ++x) {
      bool inner = true;
      for (int dy = -1; dy <= 1 && inner; ++dy)
        for (int dx = -1; dx <= 1 && inner; ++dx) inner = onText(x + dx, y + dy);
      if (!inner) continue;
      const QRgb p = picture.pixel(x, y);
      ++f.pixels;
      f.red += qRed(p), f.green += qGreen(p), f.blue += qBlue(p);
      const double l = luminanceOf(p);
      f.luminance += l;
      squares += l * l;
    }
  if (f.pixels == 0) return f;
  const double n = f.pixels;
  f.red /= n, f.green /= n, f.blue /= n, f.luminance /= n;
  f.spread = std::sqrt(std::max(0.0, squares / n - f.luminance * f.luminance));
  return f;
}

// The share of pixels of two pictures of one size with a channel more than 8 levels apart.
double differingShare(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return 1;
  long differing = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      differing += std::abs(qRed(p) - qRed(q)) > 8 || std::abs(qGreen(p) - qGreen(q)) > 8 ||
                   std::abs(qBlue(p) - qBlue(q)) > 8;
    }
  return double(differing) / double(a.width() * a.height());
}

std::ostream& operator<<(std::ostream& out, const Face& f) {
  return out << f.pixels << " px, rgb " << f.red << " " << f.green << " " << f.blue << ", luminance " << f.luminance
             << " +- " << f.spread;
}

class NewLayerLook : public vltest::MaterialWindowSession {
 protected:
  void SetUp() override { addNew3DLayer(shots); }
  void TearDown() override {
    MaterialWindowSession::TearDown();
    VL3Layer::setDefaultTextFontFile("");
  }
  QImage picture(const std::string& name) { return canvasPicture(shots, name); }
  Face face(const QImage& image) const {
    // The page's corner is bare; the handles sit on the layer's corners.
    return faceIn(image, w.canvas()->convertRectToView(layer()->bounds()).toAlignedRect().adjusted(4, 4, -4, -4),
                  w.canvas()->convertPointToView(vl::Point(8, 8)).toPoint());
  }
  Face face(const std::string& name) { return face(picture(name)); }

  std::string shots;
};

TEST_F(NewLayerLook, TheAddLayerCommandGivesTheDefaultPresetShadedAndShownInTheGrid) {
  EXPECT_EQ(material().materialTemplate(), std::optional<std::string>("Simple/Simple_02"));
  EXPECT_EQ(material().displayName(), "Red Plastic");
  const Face f = face("new-layer");
  ASSERT_GT(f.pixels, 800) << f;
  EXPECT_GT(f.spread, 10) << "the face is shaded, not one flat grey: " << f;
  EXPECT_GT(f.red, f.blue + 40) << "the red preset shows: " << f;
  EXPECT_GT(f.luminance, 50) << "lit, not a dark silhouette: " << f;

  // The grid highlights the preset the layer has.
  w.window->showInspectorViewWithIdentifier(QStringLiteral("MATERIALS"));
  settle();
  inspector().updateControls();
  VL3SourceMatrix* grid = inspector().sourceMatrix();
  ASSERT_NE(grid, nullptr);
  ASSERT_NE(grid->selectedCell(), nullptr);
  EXPECT_EQ(grid->selectedCell()->path(), material().materialTemplate());

  // A preset clicked is remembered: the next new layer starts from the same
  // preset file and then shows the default preset.
  vl::UserDefaults::standardUserDefaults().setObjectForKey(vl::Value(std::string("Metal/Gold")), "RecentMaterialTemplate");
  ASSERT_TRUE(w.window->performAction("add3DLayer:", 0));
  settle();
  ASSERT_EQ(w.document->layers().size(), 2u);
  EXPECT_EQ(material().materialTemplate(), std::optional<std::string>("Simple/Simple_02"));
  undo().undo();
  settle();
  EXPECT_EQ(w.document->layers().size(), 1u) << "the layer and its material are one undo step";
}

TEST_F(NewLayerLook, CastShadowKeepsTheTextLitAndUntickingGivesThePictureBack) {
  VL3LightingUnitController* lights = inspector().lightUnitController();
  ASSERT_NE(lights, nullptr);
  w.window->showInspectorViewWithIdentifier(QStringLiteral("MATERIALS"));
  settle();
  lights->updateControls();
  VLSphericalLocatorControl* ball = lights->ui().lightPositionControl;
  VLCheckBox* cast = lights->ui().castShadowButton;
  const auto casts = [&](const std::string& spot) {
    return material().lightingUnit()->lightDictionary()[key_lightSpotlights][spot][key_lightShadow].boolValue();
  };
  // Picks a lit spot on the ball by a click on it.
  const auto pick = [&](const std::shared_ptr<VLSphericalLocatorItem>& spot) {
    QTest::mouseClick(ball, Qt::LeftButton, {}, ball->pointForItem(*spot).toPoint());
    settle();
    return ball->selectedLocatorItem() == spot;
  };
  std::vector<std::shared_ptr<VLSphericalLocatorItem>> lit;
  for (const auto& item : ball->locatorItems())
    if (item->dictionary() && item->isLit() && ball->locatorItemAtPoint(ball->pointForItem(*item)) == item)
      lit.push_back(item);
  ASSERT_GE(lit.size(), 1u) << "the default preset has lit spots";

  // Every lit spot without its shadow first: the reference picture.
  for (const auto& spot : lit)
    if (casts(spot->name())) {
      ASSERT_TRUE(pick(spot));
      QTest::mouseClick(cast, Qt::LeftButton);
      settle();
      ASSERT_FALSE(casts(spot->name()));
    }
  const QImage plain = picture("shadows-off");
  const Face reference = face(plain);
  ASSERT_GT(reference.pixels, 800) << reference;

  for (const auto& spot : lit) {
    SCOPED_TRACE(spot->name());
    ASSERT_TRUE(pick(spot));
    ASSERT_TRUE(cast->isEnabled());
    QTest::mouseClick(cast, Qt::LeftButton);
    settle();
    ASSERT_TRUE(casts(spot->name())) << "the box ticks the spot's shadow";
    const Face shadowed = face("shadow-" + spot->name());
    EXPECT_GT(shadowed.luminance, reference.luminance * 0.8) << "the text stays lit: " << shadowed << " / " << reference;
    EXPECT_GT(shadowed.spread, reference.spread * 0.6) << "and shaded: " << shadowed << " / " << reference;
    QTest::mouseClick(cast, Qt::LeftButton);
    settle();
    ASSERT_FALSE(casts(spot->name()));
    EXPECT_LT(differingShare(plain, picture("unticked-" + spot->name())), 0.002) << "unticking gives the picture back";
    // Ticked again and undone.
    QTest::mouseClick(cast, Qt::LeftButton);
    settle();
    undo().undo();
    settle();
    ASSERT_FALSE(casts(spot->name()));
    EXPECT_LT(differingShare(plain, picture("undone-" + spot->name())), 0.002) << "undo gives the picture back";
  }
}

TEST_F(NewLayerLook, SolidColorAndTintColourTheTextAsTheWellsShow) {
  const vl::Color blue = vl::Color::rgb(0.15, 0.3, 0.95), green = vl::Color::rgb(0.2, 0.85, 0.3);
  const Face red = face("preset");
  ASSERT_GT(red.red, red.blue + 40) << red;
  toggle(Kind::Texture);
  auto* maps = VL3TextureBrowserController::existing();
  ASSERT_TRUE(maps && maps->isShown(Kind::Texture));
  const VL3MapPopoverUI& ui = maps->ui(Kind::Texture);
  ASSERT_TRUE(material().textureOffsetColor());
  const vl::Color preset = *material().textureOffsetColor();
  EXPECT_EQ(ui.offsetColorWell->color(), preset) << "the tint well shows the material's colour";

  // What the canvas and both wells show.
  const auto expectShown = [&](const std::string& step, const vl::Color& colour, int dominant) {
    SCOPED_TRACE(step);
    ASSERT_TRUE(material().textureOffsetColor());
    EXPECT_EQ(*material().textureOffsetColor(), colour);
    EXPECT_EQ(ui.offsetColorWell->color(), colour) << "the tint well";
    const Face f = face(step);
    ASSERT_GT(f.pixels, 800) << f;
    const double channels[] = {f.red, f.green, f.blue};
    for (int c = 0; c < 3; ++c) {
      if (c != dominant) {
        EXPECT_GT(channels[dominant], channels[c] + 25) << "channel " << dominant << " leads: " << f;
      }
    }
    EXPECT_GT(f.luminance, 45) << "not near black: " << f;
  };

  ui.solidColorWell->setColor(blue);
  ui.solidColorWell->activate();
  settle();
  ui.solidColorWell->deactivate();
  EXPECT_EQ(ui.solidColorWell->color(), blue);
  expectShown("solid-blue", blue, 2);

  ui.offsetColorWell->setColor(green);
  settle();
  expectShown("tint-green", green, 1);

  undo().undo();
  settle();
  expectShown("tint-undone", blue, 2);
  undo().undo();
  settle();
  expectShown("solid-undone", preset, 0);
  undo().redo();
  settle();
  expectShown("solid-redone", blue, 2);
}

}  // namespace
