// The lighting inspector: what its controls show for a spot, and the light
// ball, the boxes and the well driven on a real document window (offscreen)
// with the layers' lights and the undo stack checked.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include <cmath>
#include <numbers>

#include "ArchiveKeys.h"
#include "Controls/VLBackgroundView.h"
#include "Controls/VLCheckBox.h"
#include "Controls/VLColorWell.h"
#include "Controls/VLSkin.h"
#include "Controls/VLSphericalLocatorControl.h"
#include "Core3/VL3Layer.h"
#include "Core3/VL3LightingUnit3D.h"
#include "Core3/VL3MaterialUnit3D.h"
#include "Core3/VL3StyleUnit3D.h"
#include "Platform/Foundation/UndoManager.h"
#include "Support/GoldenImage.h"
#include "Support/TestEnvironment.h"
#include "VelloraColorAdditions.h"
#include "Window/DocumentWindowFixture.h"
#include "Window/VL3LightingUnitController.h"
#include "Window/VL3MaterialUnitController.h"
#include "Window/VLDocumentWindow.h"

namespace {

using States = VL3LightingRules::ControlStates;

// Gives the colour in the archived form that a spot's dictionary stores, so it can be put straight
// into one.
vl::Value colour(double r, double g, double b) {
  return VelloraColorAdditions::archiveValueWithColor(vl::Color::rgb(r, g, b));
}

TEST(LightingRules, ControlsShownForThePickedSpot) {
  const vl::Color red = vl::Color::rgb(1, 0, 0);
  const struct {
    const char* what;
    std::optional<vl::Dictionary> spot;
    // The expected values follow one pattern: the first flag is true once a spot is picked, the
    // second, third and fifth follow its light state, and the fourth is its shadow flag even while
    // the light is off. The last value is empty when the spot has no colour.
    States shown;
  } cases[] = {
      {"no spot picked", std::nullopt, {false, false, false, false, false, std::nullopt}},
      {"off, no colour", vl::Dictionary{{key_lightState, vl::Value(false)}}, {true, false, false, false, false, std::nullopt}},
      {"off keeps its shadow flag shown",
       vl::Dictionary{{key_lightState, vl::Value(false)}, {key_lightShadow, vl::Value(true)}, {key_lightDiffuseColor, colour(1, 0, 0)}},
       {true, false, false, true, false, red}},
      {"on, no shadow", vl::Dictionary{{key_lightState, vl::Value(true)}, {key_lightDiffuseColor, colour(1, 0, 0)}},
       {true, true, true, false, true, red}},
      {"on with shadow", vl::Dictionary{{key_lightState, vl::Value(1)}, {key_lightShadow, vl::Value(1)}},
       {true, true, true, true, true, std::nullopt}},
      {"a state that is no number is off", vl::Dictionary{{key_lightState, vl::Value(std::string("yes"))}},
       {true, false, false, false, false, std::nullopt}},
  };
  // The state may be stored as a boolean or as a number, so 1 counts as on, while the text "yes"
  // counts as off.
  for (const auto& c : cases) EXPECT_EQ(VL3LightingRules::controlStatesForSpot(c.spot), c.shown) << c.what;
}

TEST(LightingRules, TheBallReplacesOnlyTheSpots) {
  const vl::Value directional(vl::Dictionary{{"X", vl::Value(0.1)}});
  const vl::Value layerSpots(vl::Dictionary{{"Spot1", vl::Value(vl::Dictionary{{key_lightState, vl::Value(false)}})}});
  const vl::Value ballSpots(vl::Dictionary{{"Spot1", vl::Value(vl::Dictionary{{key_lightState, vl::Value(true)}})}});
  const vl::Value layer(vl::Dictionary{{key_lightSpotlights, layerSpots}, {"DirectionalLight", directional}});
  const vl::Value ball(vl::Dictionary{{key_lightSpotlights, ballSpots}});

  // The order of the arguments matters: the layer's dictionary comes first and gives the other
  // keys, the ball's comes second and gives the spotlights.
  const vl::Value merged = VL3LightingRules::withSpotsOf(layer, ball);
  EXPECT_EQ(merged[key_lightSpotlights], ballSpots);
  EXPECT_EQ(merged["DirectionalLight"], directional) << "the directional light stays";
  EXPECT_EQ(VL3LightingRules::withSpotsOf(vl::Value(), ball), ball) << "a layer without lights takes the ball's";
  const vl::Value noSpots(vl::Dictionary{{"Other", vl::Value(1)}});
  // A ball dictionary without a spotlights entry comes back as it is, without the layer's own
  // keys. Only a ball value that is no dictionary leaves the layer's lights as they were.
  EXPECT_EQ(VL3LightingRules::withSpotsOf(layer, noSpots), noSpots);
  EXPECT_EQ(VL3LightingRules::withSpotsOf(layer, vl::Value(3)), layer) << "no dictionary changes nothing";
}

// A window with two 3D text layers and the inspector in a host of its own.
class LightingInspector : public ::testing::Test {
 protected:
  void SetUp() override {
    // The default font is a static setting shared by the tests of the process, so it is set before
    // the text layers are made and set again in TearDown.
    VL3Layer::setDefaultTextFontFile(vltest::dejaVuSansPath());
    // A failed ASSERT here skips the test body, but TearDown still runs, so TearDown has to cope
    // with a host and a controller that were not made.
    ASSERT_NE(w.window, nullptr);
    w.add(vltest::textLayer("Light", {{40, 40}, {300, 120}}, true));
    w.add(vltest::textLayer("Shade", {{40, 200}, {300, 120}}, true));
    // A host as the inspector column's sections are.
    auto* section = new VLBackgroundView();
    section->setBackgroundColor(VLSkin::contentPanelBackgroundColor());
    // From here the host pointer owns the section; the controller below gets plain pointers to it
    // and to the window.
    host.reset(section);
    host->resize(kDocumentInspectorWidth, 190);
    controller = std::make_unique<VL3LightingUnitController>(w.window, host.get());
    host->show();
    select({0});
  }
  void TearDown() override {
    // The controller goes before the host because it was built on that widget. Both go before the
    // window, which is a member and is destroyed after TearDown.
    controller.reset();
    host.reset();
    VL3Layer::setDefaultTextFontFile("");
  }

  // Selects by index in the document's layers, where 0 is "Light" and 1 is "Shade", and lets
  // queued events run before the caller reads the controls.
  void select(const VLIndexSet& indexes) {
    w.canvas()->setSelectedLayerIndexes(indexes);
    QApplication::processEvents();
  }
  // Reads through the layer at each call, so a test sees the lights as they are now. The layer
  // must be 3D, since its 3D style unit is used without a check.
  std::shared_ptr<VL3LightingUnit3D> lights(size_t index) const {
    return w.document->layers()[index]->styleUnit3D()->materialUnit()->lightingUnit();
  }
  // Returns one spot's part of the layer's light dictionary. What the ball shows is read
  // separately, through item().
  vl::Value spot(size_t index, const std::string& name) const {
    return lights(index)->lightDictionary()[key_lightSpotlights][name];
  }
  VLSphericalLocatorControl* ball() const { return controller->ui().lightPositionControl; }
  // Gives null for a name that the ball does not hold. Some callers dereference the result at
  // once, so they must use one of its spot names.
  std::shared_ptr<VLSphericalLocatorItem> item(const std::string& name) const {
    for (const auto& i : ball()->locatorItems())
      if (i->name() == name) return i;
    return nullptr;
  }
  vl::UndoManager& undo() const { return w.document->undoManager(); }
  // The order matters: queued events run first, so that edits they make still join the open group,
  // and then the group is closed. The next edit therefore starts a new undo step, and undoCount()
  // can be compared before and after.
  void settle() {
    QApplication::processEvents();
    undo().endEventGroup();
  }
  // Picks a spot in code, without a mouse event, and then refreshes the boxes and the well itself,
  // so the controls show this spot when the call returns.
  void pick(const std::string& name) {
    ball()->setSelectedLocatorItem(item(name));
    controller->updateControls();
  }

  vltest::DocumentWindow w;
  std::unique_ptr<QWidget> host;
  std::unique_ptr<VL3LightingUnitController> controller;
};

TEST_F(LightingInspector, ShowsTheSelectedLayersLightsAndKeepsThemForSeveral) {
  // The dictionaries taken here are local copies. A change to the spot reaches the layer only
  // after the spot is put back into the spots, the spots into the whole, and the whole is set on
  // the lighting unit.
  vl::Dictionary changed = lights(0)->lightDictionary().dictionaryValue();
  vl::Dictionary spots = changed[key_lightSpotlights].dictionaryValue();
  vl::Dictionary one = spots["Spot1"].dictionaryValue();
  one[key_lightState] = vl::Value(true);
  one[key_lightDiffuseColor] = colour(0, 0, 1);
  spots["Spot1"] = vl::Value(one);
  changed[key_lightSpotlights] = vl::Value(spots);
  lights(0)->setLightDictionary(vl::Value(changed));
  lights(0)->setNodeAngle(0.5f);
  // The lights were changed on the layer directly and not through the inspector, so the inspector
  // is told to read them again.
  controller->updateControls();
  pick("Spot1");
  EXPECT_TRUE(item("Spot1")->isLit());
  EXPECT_FLOAT_EQ(static_cast<float>(ball()->angleShift()), 0.5f);
  EXPECT_TRUE(controller->ui().lightStateButton->isEnabled());
  EXPECT_EQ(controller->ui().lightStateButton->state(), 1);
  EXPECT_TRUE(controller->ui().lightColorWell->isEnabled());
  EXPECT_EQ(controller->ui().lightColorWell->color(), vl::Color::rgb(0, 0, 1));

  // A spot that is off: its box on and enabled, shadow and colour disabled;
  // it has a colour of its own (white) that the well shows.
  pick("Spot2");
  EXPECT_TRUE(controller->ui().lightStateButton->isEnabled());
  EXPECT_EQ(controller->ui().lightStateButton->state(), 0);
  EXPECT_FALSE(controller->ui().castShadowButton->isEnabled());
  EXPECT_FALSE(controller->ui().lightColorWell->isEnabled());

  // Two layers: the controls keep what they show.
  pick("Spot1");
  // Blue was set on the first layer's Spot1 only, so the checks below would notice if the controls
  // went over to the second layer's spot.
  select({0, 1});
  controller->updateControls();
  EXPECT_EQ(controller->ui().lightColorWell->color(), vl::Color::rgb(0, 0, 1));
  EXPECT_EQ(controller->ui().lightStateButton->state(), 1);
}

TEST_F(LightingInspector, SwitchShadowAndColourAreChangeLightStepsWithUndo) {
  // Steps are counted from here, because making the window and its layers may already have left
  // some. The light is switched on first, since the shadow box and the well are disabled for a
  // spot that is off.
  pick("Spot2");
  const vl::Value before = lights(0)->lightDictionary();
  const size_t steps = undo().undoCount();
  QTest::mouseClick(controller->ui().lightStateButton, Qt::LeftButton);
  settle();
  EXPECT_TRUE(spot(0, "Spot2")[key_lightState].boolValue());
  EXPECT_EQ(undo().undoCount(), steps + 1);
  EXPECT_EQ(undo().undoActionName(), VL3LightingUnitController::kChangeLightActionName);
  ASSERT_TRUE(controller->ui().castShadowButton->isEnabled()) << "the shadow box follows the switch";

  QTest::mouseClick(controller->ui().castShadowButton, Qt::LeftButton);
  settle();
  EXPECT_TRUE(spot(0, "Spot2")[key_lightShadow].boolValue());
  EXPECT_EQ(undo().undoCount(), steps + 2);

  controller->ui().lightColorWell->setColor(vl::Color::rgb(1, 0.5, 0));
  settle();
  // The layer stores the colour archived, so it is decoded before the comparison.
  EXPECT_EQ(VelloraColorAdditions::colorWithArchive(spot(0, "Spot2")[key_lightDiffuseColor]), vl::Color::rgb(1, 0.5, 0));
  EXPECT_EQ(undo().undoCount(), steps + 3);
  EXPECT_EQ(undo().undoActionName(), VL3LightingUnitController::kChangeLightActionName);
  EXPECT_FALSE(spot(0, "Spot1")[key_lightState].boolValue()) << "only the picked spot changes";

  // Undo: the colour goes back on the layer and on the well; redo brings it again.
  undo().undo();
  QApplication::processEvents();
  EXPECT_NE(VelloraColorAdditions::colorWithArchive(spot(0, "Spot2")[key_lightDiffuseColor]), vl::Color::rgb(1, 0.5, 0));
  EXPECT_NE(controller->ui().lightColorWell->color(), vl::Color::rgb(1, 0.5, 0));
  // One undo takes back the colour alone; the shadow came from the step before and stays.
  EXPECT_TRUE(spot(0, "Spot2")[key_lightShadow].boolValue());
  undo().redo();
  QApplication::processEvents();
  EXPECT_EQ(VelloraColorAdditions::colorWithArchive(spot(0, "Spot2")[key_lightDiffuseColor]), vl::Color::rgb(1, 0.5, 0));
  EXPECT_EQ(controller->ui().lightColorWell->color(), vl::Color::rgb(1, 0.5, 0));
  // Three undos for the three steps: colour, shadow, switch. Comparing the whole dictionary
  // afterwards also shows that no other light value was left changed.
  undo().undo();
  undo().undo();
  undo().undo();
  QApplication::processEvents();
  EXPECT_EQ(lights(0)->lightDictionary(), before);
  EXPECT_EQ(controller->ui().lightStateButton->state(), 0) << "the box follows the undo";
  EXPECT_EQ(lights(1)->lightDictionary()[key_lightSpotlights]["Spot2"][key_lightState].boolValue(), false)
      << "the other layer was not selected";
}

TEST_F(LightingInspector, ADragPlacesTheLightAsOneStep) {
  // Where the pointer lets go, in ball radii from the centre (y up), and the
  // spot that gives: on the near side inside the rim, on the far side past it.
  const struct {
    // The expected Z is the cosine of the pointer's distance from the centre times a quarter turn.
    // A distance of 0.5 gives cos(45°), about 0.71, and 0.8 gives cos(72°), about 0.31. Past the
    // rim the distance folds back: 1.5 gives X = 2 - 1.5 = 0.5 and Z = cos(135°), about -0.71, on
    // the opposite side.
    double x, y;
    bool opposite;
    double X, Y, Z;
  } drags[] = {
      {0.5, 0, false, 0.5, 0, std::cos(std::numbers::pi / 4)},
      {0, -0.8, false, 0, -0.8, std::cos(std::numbers::pi * 0.4)},
      {-0.3, 0.4, false, -0.3, 0.4, std::cos(std::numbers::pi / 4)},
      {1.5, 0, true, 0.5, 0, std::cos(std::numbers::pi * 0.75)},
  };
  for (const auto& d : drags) {
    pick("Spot3");
    QTest::mouseClick(controller->ui().lightStateButton, Qt::LeftButton);  // switched on
    settle();
    // Taken after the switch was clicked, so undoing the drag has to lead back to a Spot3 that is
    // on and in its old place.
    const vl::Value before = lights(0)->lightDictionary();
    const size_t steps = undo().undoCount();
    const QPoint start = ball()->pointForItem(*item("Spot3")).toPoint();
    const QPointF centre = ball()->centerPoint();
    // Widget y grows downwards while the table's y points up, hence the minus: y = -0.8 lands 0.8
    // radii below the centre. Rounding to whole pixels is one reason why the checks below allow a
    // small difference.
    const QPoint end = (centre + QPointF(d.x * ball()->radius(), -d.y * ball()->radius())).toPoint();
    QTest::mousePress(ball(), Qt::LeftButton, {}, start);
    // Moves by quarters of the way. Multiplying before dividing keeps the steps apart and makes
    // the fourth land exactly on the end point; step / 4 alone would be 0 for the first three.
    for (int step = 1; step <= 4; ++step) QTest::mouseMove(ball(), start + (end - start) * step / 4);
    QTest::mouseRelease(ball(), Qt::LeftButton, {}, end);
    settle();
    const vl::Value placed = spot(0, "Spot3");
    EXPECT_NEAR(placed["X"].doubleValue(), d.X, 0.02) << d.x << "," << d.y;
    EXPECT_NEAR(placed["Y"].doubleValue(), d.Y, 0.02) << d.x << "," << d.y;
    EXPECT_NEAR(placed["Z"].doubleValue(), d.Z, 0.03) << d.x << "," << d.y;
    EXPECT_EQ(placed["OppositeSide"].boolValue(), d.opposite) << d.x << "," << d.y;
    // The engine puts the light where the ball shows it.
    const Ogre::Vector3 at = VL3LightingUnit3D::spotPosition(placed, 2, 10, 0);
    // With 10 as the third argument each axis is ten times the stored value, so X = 0.5 gives x =
    // 5.
    EXPECT_NEAR(at.x, 10 * placed["X"].doubleValue(), 1e-3);
    EXPECT_NEAR(at.y, 10 * placed["Y"].doubleValue(), 1e-3);
    EXPECT_NEAR(at.z, 10 * placed["Z"].doubleValue(), 1e-3);
    EXPECT_EQ(undo().undoCount(), steps + 1) << "the whole drag is one step";
    EXPECT_EQ(undo().undoActionName(), VL3LightingUnitController::kChangeLightActionName);
    undo().undo();
    QApplication::processEvents();
    EXPECT_EQ(lights(0)->lightDictionary(), before) << "undo goes back to before the drag";
    EXPECT_NEAR(item("Spot3")->position().x, before[key_lightSpotlights]["Spot3"]["X"].doubleValue(), 1e-6)
        << "the ball follows the undo";
    undo().redo();
    QApplication::processEvents();
    EXPECT_EQ(spot(0, "Spot3"), placed);
    // Two undos, for the drag and for the switch, so that each row starts with the same lights.
    undo().undo();
    undo().undo();  // the switch
    QApplication::processEvents();
  }
  // A click on a spot picks it and changes nothing.
  pick("Spot4");
  // Spot4 is picked first, so that the click has to move the choice to Spot3 to pass.
  const size_t steps = undo().undoCount();
  const QPoint spot3 = ball()->pointForItem(*item("Spot3")).toPoint();
  ASSERT_EQ(ball()->locatorItemAtPoint(spot3), item("Spot3")) << "no other spot over it";
  QTest::mouseClick(ball(), Qt::LeftButton, {}, spot3);
  settle();
  EXPECT_EQ(ball()->selectedLocatorItem(), item("Spot3"));
  EXPECT_EQ(undo().undoCount(), steps);
}

TEST_F(LightingInspector, AChangeOnTheBallReachesEverySelectedLayer) {
  // Only the second layer gets a directional light. It has to outlive an edit made while the
  // controls show the first layer's spots.
  vl::Dictionary withDirectional = lights(1)->lightDictionary().dictionaryValue();
  withDirectional["DirectionalLight"] = vl::Value(vl::Dictionary{{"X", vl::Value(0.25)}});
  lights(1)->setLightDictionary(vl::Value(withDirectional));
  pick("Spot4");
  QTest::mouseClick(controller->ui().lightStateButton, Qt::LeftButton);
  settle();
  // The switch was clicked with the first layer alone selected, so the second layer's Spot4 is
  // still off.
  ASSERT_FALSE(spot(1, "Spot4")[key_lightState].boolValue());
  // With both selected the controls keep showing the first layer's spot;
  // what the box then changes goes to both.
  select({0, 1});
  QTest::mouseClick(controller->ui().castShadowButton, Qt::LeftButton);
  settle();
  // The click changed only the shadow, yet Spot4 is now on in the second layer too: the spots
  // shown on the ball go to each selected layer as a whole, not just the flag that changed.
  for (size_t i : {0u, 1u}) {
    EXPECT_TRUE(spot(i, "Spot4")[key_lightState].boolValue()) << i;
    EXPECT_TRUE(spot(i, "Spot4")[key_lightShadow].boolValue()) << i;
  }
  EXPECT_EQ(lights(1)->lightDictionary()["DirectionalLight"]["X"].doubleValue(), 0.25)
      << "the layer's directional light is kept";
  // One undo takes the shadow edit back on both layers. The first layer's light stays on, because
  // it was switched on in a step of its own.
  undo().undo();
  EXPECT_FALSE(spot(1, "Spot4")[key_lightState].boolValue());
  EXPECT_TRUE(spot(0, "Spot4")[key_lightState].boolValue());
  EXPECT_FALSE(spot(0, "Spot4")[key_lightShadow].boolValue());
}

TEST_F(LightingInspector, LooksLikeItsPicture) {
  pick("Spot1");
  // The light goes on first, which enables the shadow box and the well, so the picture shows the
  // controls in use.
  QTest::mouseClick(controller->ui().lightStateButton, Qt::LeftButton);
  QTest::mouseClick(controller->ui().castShadowButton, Qt::LeftButton);
  controller->ui().lightColorWell->setColor(vl::Color::rgb(1, 0.8, 0.3));
  settle();
  QApplication::processEvents();
  const QImage picture = host->grab().toImage();
  const vltest::GoldenComparison c =
      vltest::compareWithGolden(picture, "inspectors/lighting.png", "VELLORA_WRITE_LIGHTING_GOLDEN");
  ASSERT_TRUE(c.loaded);
  // Fewer than one pixel in a hundred may differ: a 300 by 190 picture may have at most 569.
  EXPECT_LT(c.differing, picture.width() * picture.height() / 100) << "worst " << c.worst;
}

}  // namespace

namespace {

TEST_F(LightingInspector, TheWindowsOwnSitsInTheMaterialsSectionAndRefreshesWithTheMaterialInspector) {
  VL3MaterialUnitController* material = w.window->materialUnitController();
  ASSERT_NE(material, nullptr);
  // This is the window's own lighting inspector, a different object from the fixture's controller.
  VL3LightingUnitController* own = material->lightUnitController();
  ASSERT_NE(own, nullptr);
  EXPECT_TRUE(w.window->ui().advancedMaterialSettingsView->isAncestorOf(own->ui().lightPositionControl));
  vl::Dictionary changed = lights(0)->lightDictionary().dictionaryValue();
  vl::Dictionary spots = changed[key_lightSpotlights].dictionaryValue();
  vl::Dictionary two = spots["Spot2"].dictionaryValue();
  two[key_lightState] = vl::Value(true);
  spots["Spot2"] = vl::Value(two);
  changed[key_lightSpotlights] = vl::Value(spots);
  lights(0)->setLightDictionary(vl::Value(changed));
  // Only the material inspector is told to update, so the lit spot on the lighting inspector's
  // ball shows that the call is passed on. The loop goes over the other spots too, so one lit by
  // mistake fails as well.
  material->updateControls();
  for (const auto& item : own->ui().lightPositionControl->locatorItems())
    EXPECT_EQ(item->isLit(), item->name() == "Spot2") << item->name();
}

}  // namespace
