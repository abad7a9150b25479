// A session with the 3D inspectors on a real document window with the 3D
// engine (Xvfb): a text layer made 3D, three material presets, an
// environment map and a normal map from their pop-overs, the bevel profile
// and depth, a light placed and casting a shadow. Every step is undone and
// redone; then the look is saved as a custom preset, renamed and deleted.
// Each step's exported PNG (read back with libpng) changes with the
// step, goes back with undo and comes again with redo. With
// VELLORA_SESSION_SHOTS naming a folder, the window (and any open pop-over)
// of each step is saved there to be looked at.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMessageBox>
#include <QTimer>
#include <QScrollArea>
#include <QTest>

#include <cmath>
#include <cstdlib>
#include <functional>

#include "ArchiveKeys.h"
#include "Browsers/VL3SourceCell.h"
#include "Browsers/VL3SourceMatrix.h"
#include "Browsers/VLImageBrowserItem.h"
#include "Browsers/VLImageBrowserView.h"
#include "Controls/QEFBorderlessWindow.h"
#include "Controls/VLCheckBox.h"
#include "Controls/VLPopUpButton.h"
#include "Controls/VLRenameTextView.h"
#include "Controls/VLSharpButton.h"
#include "Controls/VLSlider.h"
#include "Controls/VLSphericalLocatorControl.h"
#include "Core3/VL3DataProvider3D.h"
#include "Core3/VL3Layer.h"
#include "Core3/VL3LightingUnit3D.h"
#include "Core3/VL3MaterialUnit3D.h"
#include "Core3/VL3StyleUnit3D.h"
#include "Platform/Foundation/UndoManager.h"
#include "Support/LibraryDecoders.h"
#include "Support/TestEnvironment.h"
#include "VLWorkspace.h"
#include "Canvas3D/MaterialWindowSession.h"
#include "Window/DocumentWindowFixture.h"
#include "Window/VL3LightingUnitController.h"
#include "Window/VL3MapPopoverController.h"
#include "Window/VL3MaterialUnitController.h"
#include "Window/VLWindowController.h"

namespace {

using Kind = VL3MapPopoverRules::Kind;

// How far two exports are apart: the share of pixels with a channel more than `levels` off.
double differingShare(const vltest::DecodedImage& a, const vltest::DecodedImage& b, int levels = 24) {
  if (a.width != b.width || a.height != b.height || a.pixels.size() != b.pixels.size()) return 1;
  size_t differing = 0;
  for (size_t i = 0; i + 3 < a.pixels.size(); i += 4)
    for (size_t c = 0; c < 4; ++c)
      if (std::abs(int(a.pixels[i + c]) - int(b.pixels[i + c])) > levels) {
        ++differing;
        break;
      }
  return double(differing) / double(a.width * a.height);
}

class ThreeDInspectorSession : public vltest::MaterialWindowSession {
 protected:
  void SetUp() override {
    VL3Layer::setDefaultTextFontFile(vltest::dejaVuSansPath());
    ASSERT_NE(w.window, nullptr);
    w.add(vltest::textLayer("Vella", {{100, 110}, {400, 180}}));
    w.canvas()->setSelectedLayerIndexes({0});
    QApplication::processEvents();
    if (const char* folder = std::getenv("VELLORA_SESSION_SHOTS")) shots = folder;
  }
  void TearDown() override {
    MaterialWindowSession::TearDown();
    VL3Layer::setDefaultTextFontFile("");
  }

  vltest::DecodedImage exported(const std::string& keepAs = {}) {
    QApplication::processEvents();
    const std::optional<vl::Data> png = w.document->dataOfType("public.png");
    vltest::DecodedImage picture;
    EXPECT_TRUE(png && vltest::readPNG(*png, picture)) << "the page exports as PNG";
    if (png && !shots.empty() && !keepAs.empty()) {
      QFile file(QString::fromStdString(shots + "/" + keepAs + "-export.png"));
      if (file.open(QIODevice::WriteOnly)) file.write(reinterpret_cast<const char*>(png->data()), qint64(png->size()));
    }
    return picture;
  }
  void shoot(const std::string& step) {
    if (shots.empty()) return;
    QDir().mkpath(QString::fromStdString(shots));
    QApplication::processEvents();
    w.window->mainWindow()->grab().save(QString::fromStdString(shots + "/" + step + ".png"));
    if (auto* maps = VL3TextureBrowserController::existing())
      for (Kind kind : VL3MapPopoverRules::kKinds)
        if (maps->isShown(kind))
          maps->ui(kind).popover->grab().save(QString::fromStdString(shots + "/" + step + "-popover.png"));
  }

  // One step of the session: `act` changes the layer as one undo step and
  // `applied` says whether the change is there. The export changes with it
  // (a share of its pixels by more than 8 levels), undo takes both back (the
  // export within `undoTolerance`; none: not compared), redo brings both again.
  void step(const std::string& name, const std::function<void()>& act, const std::function<bool()>& applied,
            double exportChange = 0.001, std::optional<double> undoTolerance = 0.002) {
    SCOPED_TRACE(name);
    const vltest::DecodedImage before = exported(name + "-0-before");
    const size_t steps = undo().undoCount();
    act();
    settle();
    ASSERT_TRUE(applied()) << name;
    EXPECT_EQ(undo().undoCount(), steps + 1) << name << ": one undo step";
    const vltest::DecodedImage after = exported(name);
    EXPECT_GT(differingShare(before, after, 8), exportChange) << name << ": the export shows the step";
    shoot(name);
    undo().undo();
    settle();
    EXPECT_FALSE(applied()) << name << " undone";
    const vltest::DecodedImage undone = exported(name + "-1-undone");
    if (undoTolerance) {
      EXPECT_LT(differingShare(before, undone), *undoTolerance) << name << ": undo gives the export back";
    }
    undo().redo();
    settle();
    EXPECT_TRUE(applied()) << name << " redone";
    EXPECT_LT(differingShare(after, exported()), 0.002) << name << ": redo shows it again";
  }

  std::string shots;
};

TEST_F(ThreeDInspectorSession, MaterialsMapsGeometryAndLightsWithUndoThroughout) {
  // 1. The text layer becomes 3D.
  step(
      "1-convert-to-3D", [&] { ASSERT_TRUE(w.window->performAction("convertLayer2D3D:", 0)); },
      [&] { return layer()->is3D(); });
  w.canvas()->setSelectedLayerIndexes({0});
  settle();
  w.window->showInspectorViewWithIdentifier(QStringLiteral("MATERIALS"));
  settle();
  inspector().updateControls();

  // 2. Three presets from the grid, each a step of its own; the last one
  // reflects its environment and has a normal map, so both maps show.
  VL3SourceMatrix* grid = inspector().sourceMatrix();
  ASSERT_NE(grid, nullptr);
  const std::pair<const char*, const char*> presets[] = {
      {"Simple", "Blue Plastic"}, {"Glass", "Clear Glass"}, {"Metal", "Brushed Steel"}};
  for (const auto& [category, title] : presets) {
    inspector().selectMaterialCategory(std::string(category));
    settle();
    VL3SourceCell* cell = grid->cellByTitle(title);
    ASSERT_NE(cell, nullptr) << title;
    const size_t index = *grid->indexOfCell(cell);
    const std::optional<std::string> before = material().materialTemplate();
    step(
        std::string("2-preset-") + category,
        [&] {
          grid->scrollCellToVisible(index);
          QTest::mouseClick(grid, Qt::LeftButton, {}, grid->cellFrameAtIndex(index).center().toPoint());
        },
        [&] {
          const std::optional<std::string> now = material().materialTemplate();
          return now && now != before && now->rfind(std::string(category) + "/", 0) == 0;
        },
        0.0005);
  }

  // 3. An environment map from its pop-over, which stays open.
  toggle(Kind::Environment);
  step(
      "3-environment-map", [&] { clickThumbnail(Kind::Environment, "env_sunset.jpg"); },
      [&] { return material().hasEnvironment() && material().textureEnvFileName() == "3DEnvironment/env_sunset.jpg"; },
      0.0005);
  EXPECT_TRUE(VL3TextureBrowserController::existing()->isShown(Kind::Environment));
  toggle(Kind::Environment);

  // 4. A normal map.
  toggle(Kind::NormalMap);
  step(
      "4-normal-map", [&] { clickThumbnail(Kind::NormalMap, "normals_tiles.jpg"); },
      [&] { return material().normalMapFileName() == "Normals/normals_tiles.jpg"; }, 0.0002);
  toggle(Kind::NormalMap);

  // 5. The bevel profile and the depth.
  w.window->showInspectorViewWithIdentifier(QStringLiteral("GEOMETRY"));
  settle();
  const VL3GeometryUI& geometry = inspector().geometryUI();
  ASSERT_NE(geometry.bevelProfilePopUpButton, nullptr);
  const vl::Value profile = layer()->valueForKeyPath("dataProvider3D.chamferShape");
  QAction* rounded = nullptr;
  for (QAction* item : geometry.bevelProfilePopUpButton->itemArray())
    if (!item->isSeparator() && vl::tagOf(item) != profile.intValue()) rounded = rounded ? rounded : item;
  ASSERT_NE(rounded, nullptr);
  step(
      "5-bevel-profile", [&] { rounded->trigger(); },
      [&] { return layer()->valueForKeyPath("dataProvider3D.chamferShape").intValue() == vl::tagOf(rounded); }, 0.0005);
  const double depth = layer()->valueForKeyPath("dataProvider3D.depth").doubleValue();
  step(
      "5-depth",
      [&] {
        geometry.depthSlider->setFocus();
        QTest::keyClick(geometry.depthSlider, Qt::Key_PageUp);
      },
      // Seen from the front, a deeper extrusion shows on the sides only.
      [&] { return layer()->valueForKeyPath("dataProvider3D.depth").doubleValue() > depth + 0.5; }, 0.0002);

  // 6. A light placed on the ball, then casting a shadow.
  VL3LightingUnitController* lights = inspector().lightUnitController();
  ASSERT_NE(lights, nullptr);
  w.window->showInspectorViewWithIdentifier(QStringLiteral("MATERIALS"));
  settle();
  for (QWidget* up = lights->ui().view; up; up = up->parentWidget())
    if (auto* scroll = qobject_cast<QScrollArea*>(up)) {
      scroll->ensureWidgetVisible(lights->ui().view);
      break;
    }
  VLSphericalLocatorControl* ball = lights->ui().lightPositionControl;
  lights->updateControls();
  std::shared_ptr<VLSphericalLocatorItem> spot;
  for (const auto& item : ball->locatorItems())
    if (item->dictionary() && item->isLit() && !item->objectForKey(key_lightShadow).boolValue() &&
        ball->locatorItemAtPoint(ball->pointForItem(*item)) == item)
      spot = spot ? spot : item;
  ASSERT_NE(spot, nullptr) << "a lit spot without a shadow";
  const auto spotValue = [&](const char* key) {
    return material().lightingUnit()->lightDictionary()[key_lightSpotlights][spot->name()][key];
  };
  const double x = spotValue("X").doubleValue();
  step(
      "6-light-placed",
      [&] {
        const QPoint from = ball->pointForItem(*spot).toPoint();
        const QPoint to = (ball->centerPoint() + QPointF(-0.6 * ball->radius(), -0.5 * ball->radius())).toPoint();
        QTest::mousePress(ball, Qt::LeftButton, {}, from);
        for (int i = 1; i <= 5; ++i) QTest::mouseMove(ball, from + (to - from) * i / 5);
        QTest::mouseRelease(ball, Qt::LeftButton, {}, to);
      },
      [&] { return std::abs(spotValue("X").doubleValue() - x) > 0.2; }, 0.0005);
  EXPECT_EQ(undo().undoActionName(), VL3LightingUnitController::kChangeLightActionName);
  ASSERT_EQ(ball->selectedLocatorItem(), spot);
  ASSERT_TRUE(lights->ui().castShadowButton->isEnabled());
  step(
      "6-light-casts-shadow", [&] { QTest::mouseClick(lights->ui().castShadowButton, Qt::LeftButton); },
      [&] { return spotValue(key_lightShadow).boolValue(); }, 0.0001,
      // A spot that stops casting leaves its last shadow texture in the
      // render, so the export after undo is not compared.
      std::nullopt);
  EXPECT_EQ(undo().undoActionName(), VL3LightingUnitController::kChangeLightActionName);

  // 7. The look saved as a custom preset: the layer then uses it; undo takes
  // the layer back to the preset it had, redo to the new one. The look stays.
  const vltest::DecodedImage look = exported("7-look");
  const std::optional<std::string> metal = material().materialTemplate();
  const QString user = QString::fromStdString(VLWorkspace::getSandboxMaterials3DPath());
  const qsizetype userPresets = QDir(user).entryList(QDir::Files).size();
  size_t steps = undo().undoCount();
  QTest::mouseClick(static_cast<QWidget*>(inspector().materialUI().addTemplateButton), Qt::LeftButton);
  settle();
  const std::optional<std::string> custom = material().materialTemplate();
  ASSERT_TRUE(custom && custom->rfind("Custom/", 0) == 0) << custom.value_or("none");
  EXPECT_EQ(QDir(user).entryList(QDir::Files).size(), userPresets + 1) << "the preset file is written";
  EXPECT_EQ(undo().undoCount(), steps + 1);
  EXPECT_LT(differingShare(look, exported("7-saved")), 0.002) << "the saved preset is the look";
  shoot("7-custom-preset-saved");
  undo().undo();
  settle();
  EXPECT_EQ(material().materialTemplate(), metal);
  undo().redo();
  settle();
  EXPECT_EQ(material().materialTemplate(), custom);
  inspector().updateControls();
  settle();

  // 8. Renamed in the grid: its title editor, a new title, Return.
  ASSERT_EQ(inspector().selectedCategory(), std::optional<std::string>("Custom"));
  std::optional<size_t> index;
  for (size_t i = 0; i < grid->numberOfCells(); ++i)
    if (grid->cellAtIndex(i)->path() == custom) index = i;
  ASSERT_TRUE(index) << "the new preset is in the grid";
  grid->scrollCellToVisible(*index);
  ASSERT_TRUE(grid->beginRenamingCellAtIndex(*index)) << "a user preset's title can be edited";
  settle();
  VLRenameTextView* editor = nullptr;
  for (auto* view : grid->findChildren<VLRenameTextView*>())
    if (view->isVisible()) editor = view;
  ASSERT_NE(editor, nullptr) << "the rename editor opens";
  editor->selectAll();
  QTest::keyClicks(editor, "My Steel");
  QTest::keyClick(editor, Qt::Key_Return);
  settle();
  const std::optional<std::string> renamed = material().materialTemplate();
  ASSERT_TRUE(renamed && renamed->rfind("Custom/", 0) == 0);
  EXPECT_NE(renamed, custom) << "the file follows the title";
  EXPECT_TRUE(QFileInfo::exists(user + "/" + QFileInfo(QString::fromStdString(*renamed)).fileName()));
  EXPECT_NE(grid->cellByTitle("My Steel"), nullptr);
  shoot("8-custom-preset-renamed");

  // 9. Deleted after the user confirms.
  QTimer::singleShot(0, [] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr) << "the delete asks first";
    for (QAbstractButton* button : box->buttons())
      if (box->buttonRole(button) == QMessageBox::DestructiveRole) return QTest::mouseClick(button, Qt::LeftButton);
    box->reject();
  });
  QTest::mouseClick(static_cast<QWidget*>(inspector().materialUI().deleteTemplateButton), Qt::LeftButton);
  settle();
  EXPECT_FALSE(QFileInfo::exists(user + "/" + QFileInfo(QString::fromStdString(*renamed)).fileName()));
  EXPECT_EQ(grid->cellByTitle("My Steel"), nullptr);
  EXPECT_LT(differingShare(look, exported("9-deleted")), 0.002) << "the layer keeps its look";
  shoot("9-custom-preset-deleted");
}

}  // namespace
