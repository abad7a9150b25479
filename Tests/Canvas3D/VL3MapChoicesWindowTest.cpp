// Maps chosen from the 3D map pop-overs of a real document window (Xvfb,
// with the 3D engine) show on the canvas, also on a plain preset that has
// no environment and no normal map of its own: a new layer's "Red Plastic"
// takes an environment map and a normal map, each one undo step.
// With VELLORA_LOOK_SHOTS naming a folder, the canvas pictures are saved
// there to be looked at.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QTest>

#include <cmath>
#include <cstdlib>
#include <string>

#include "Core3/VL3MaterialUnit3D.h"
#include "Platform/Foundation/UndoManager.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Support/TestEnvironment.h"
#include "Canvas3D/MaterialWindowSession.h"

namespace {

// Pixels of the area with a channel more than 8 levels apart.
int differingPixels(const QImage& a, const QImage& b, const QRect& area) {
  int n = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      n += std::abs(qRed(p) - qRed(q)) > 8 || std::abs(qGreen(p) - qGreen(q)) > 8 || std::abs(qBlue(p) - qBlue(q)) > 8;
    }
  return n;
}

class MapChoices : public vltest::MaterialWindowSession {
 protected:
  void SetUp() override {
    addNew3DLayer(shots);
    if (HasFatalFailure()) return;
    w.canvas()->setSelectedLayerIndexes({0});
    w.window->showInspectorViewWithIdentifier(QStringLiteral("MATERIALS"));
    settle();
    inspector().updateControls();
  }
  void TearDown() override {
    MaterialWindowSession::TearDown();
    VL3Layer::setDefaultTextFontFile("");
  }
  QImage picture(const std::string& name) { return canvasPicture(shots, "maps-" + name); }
  QRect textArea() const {
    return w.canvas()->convertRectToView(layer()->bounds()).toAlignedRect().adjusted(4, 4, -4, -4).intersected(
        QRect(QPoint(0, 0), w.canvas()->size()).adjusted(1, 1, -2, -2));
  }

  std::string shots;
};

}  // namespace

TEST_F(MapChoices, AnEnvironmentMapAndANormalMapShowOnAPlainPreset) {
  ASSERT_EQ(material().materialTemplate(), std::optional<std::string>("Simple/Simple_02"));
  const QImage plain = picture("0-red-plastic");
  const QRect area = textArea();
  ASSERT_GT(area.width() * area.height(), 10000);

  // The environment: one undo step, and the text reflects it.
  toggle(Kind::Environment);
  settle();
  size_t steps = undo().undoCount();
  clickThumbnail(Kind::Environment, "env_sky.jpg");
  const QImage reflecting = picture("1-environment");
  EXPECT_EQ(material().textureEnvFileName(), std::optional<std::string>("3DEnvironment/env_sky.jpg"));
  EXPECT_EQ(undo().undoCount(), steps + 1);
  const int changed = differingPixels(plain, reflecting, area);
  EXPECT_GT(changed, 1500) << "the environment shows on the text";
  undo().undo();
  EXPECT_LT(differingPixels(plain, picture("2-environment-undone"), area), 50) << "undo gives the plain look back";
  toggle(Kind::Environment);

  // A normal map: the lighting follows its bumps.
  toggle(Kind::NormalMap);
  settle();
  steps = undo().undoCount();
  // The pop-over opens on the library's stones.
  clickThumbnail(Kind::NormalMap, "cobblestones.jpg");
  const QImage bumpy = picture("3-normal-map");
  EXPECT_EQ(material().normalMapFileName(), std::optional<std::string>("Normals/Stones/cobblestones.jpg"));
  EXPECT_EQ(undo().undoCount(), steps + 1);
  EXPECT_GT(differingPixels(plain, bumpy, area), 1500) << "the normal map shows on the text";
  undo().undo();
  EXPECT_LT(differingPixels(plain, picture("4-normal-map-undone"), area), 50);
  toggle(Kind::NormalMap);
}
