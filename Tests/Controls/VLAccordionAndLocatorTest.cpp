// The inspector accordion's layout, clicks and notifications; colour-panel
// ownership among wells and the gradient editor; light locator tracking.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <cmath>
#include <numbers>
#include <vector>

#include "Controls/ControlBindingFixture.h"
#include "Controls/VLColorPanel.h"
#include "Controls/VLColorWell.h"
#include "Controls/VLComboControlView.h"
#include "Controls/VLComboView.h"
#include "VLNotifications.h"
#include "Controls/VLGradientControl.h"
#include "Controls/VLSphericalLocatorControl.h"
#include "Controls/VLSwitchButton.h"
#include "Core3/VL3StyleUnit2D.h"
#include "Platform/Foundation/NotificationCenter.h"


namespace {

constexpr double kPi = std::numbers::pi;

// Made as a child (a top-level widget may be limited to the screen's size);
// the accordion takes it into its scroll area.
QWidget* contentOfHeight(int h, bool heightSizable = false) {
  // One holder serves all calls. It is built on the first call, when the QApplication must already
  // exist, as for any QWidget.
  static QWidget holder;
  auto* w = new QWidget(&holder);
  w->resize(200, h);
  // The expanding vertical policy is what marks a content as height-sizable: its section then
  // takes the room left instead of the content's own height.
  if (heightSizable) w->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
  return w;
}

// Counts a notification by name.
struct Counter {
  // The callback captures this, so a Counter must not be copied or moved after it is made. The
  // null sender lets posts through without naming the accordion that sends them.
  explicit Counter(const char* name)
      : observation(vl::NotificationCenter::defaultCenter().addObserver(name, nullptr, [this](const vl::Notification& n) {
          ++count;
          last = n.userInfo;
        })) {}
  int count = 0;
  vl::Value last;
  // Declared last on purpose: members are initialised in the order of declaration, so count and
  // last are ready before the observer can be called.
  vl::NotificationObservation observation;
};

// Holds a 240 x 500 accordion in a window that SetUp does not show. Layout can be checked that
// way; a test that sends clicks shows the window first.
class AccordionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window = std::make_unique<QWidget>();
    window->resize(240, 500);
    // The window is the parent and deletes the accordion, so the plain pointer is valid as long as
    // the window is.
    combo = new VLComboView(window.get());
    combo->setGeometry(0, 0, 240, 500);
  }
  void add(const char* id, QWidget* content, bool checkButton = false) {
    combo->addComboViewItem(VLComboViewItem::comboViewItemWithIdentifier(id, content, id, checkButton, false));
  }
  // Waits up to two seconds for the fades to end. A failed ASSERT here leaves only this helper, so
  // the calling test carries on with its checks.
  void settle() {
    ASSERT_TRUE(QTest::qWaitFor([this] { return !combo->isAnimating(); }, 2000));
  }
  std::unique_ptr<QWidget> window;
  VLComboView* combo = nullptr;
};

}  // namespace

// Compares the computed frames with the table and then with the real widgets. Headers and content
// must be in place at once, as the index is set without animation; the background of the blank
// space is checked only after its fade.
TEST_F(AccordionTest, LaysOutSectionsFromTheTopAt500Points) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, bool>> sections;  // natural height, height-sizable
    // An index equal to the number of sections means that none is expanded.
    size_t expanded;
    std::vector<int> headerTops;
    QRect content;  // of the expanded section
    QRect blank;
  };
  // Each header is 34 high and the content follows its own header. In the first case the second
  // header starts at 34, its content at 68, the third header at 68 + 300 = 368, and the blank
  // space at 402. The height-sizable content gets what four headers leave, 500 - 136 = 364. The
  // clipped one gets 500 - 68 = 432.
  const std::vector<Case> cases = {
      {"natural height", {{100, false}, {300, false}, {50, false}}, 1, {0, 34, 368}, QRect(0, 68, 240, 300), QRect(0, 402, 240, 98)},
      {"height-sizable takes the room left", {{100, false}, {10, true}, {50, false}, {80, false}}, 1, {0, 34, 432, 466},
       QRect(0, 68, 240, 364), QRect(0, 500, 240, 0)},
      {"clipped to the room left", {{100, false}, {900, false}}, 1, {0, 34}, QRect(0, 68, 240, 432), QRect(0, 500, 240, 0)},
      {"all collapsed", {{100, false}, {300, false}}, 2, {0, 34}, QRect(), QRect(0, 68, 240, 432)},
  };
  for (const Case& c : cases) {
    combo->clearCollection();
    for (size_t i = 0; i < c.sections.size(); ++i)
      add(("S" + std::to_string(i)).c_str(), contentOfHeight(c.sections[i].first, c.sections[i].second));
    // Clearing does not reset the visible index, so it has to be set again for every case.
    combo->setVisibleViewIndex(c.expanded, false);
    const VLComboView::Frames f = combo->layoutFrames();
    ASSERT_EQ(f.headers.size(), c.headerTops.size()) << c.what;
    for (size_t i = 0; i < c.headerTops.size(); ++i) {
      EXPECT_EQ(f.headers[i], QRect(0, c.headerTops[i], 240, 34)) << c.what << " header " << i;
      EXPECT_EQ(combo->sections()[i].controlViewContainer->geometry(), f.headers[i]) << c.what << " placed at once";
    }
    if (c.expanded < c.sections.size()) {
      EXPECT_EQ(f.contents[c.expanded], c.content) << c.what;
      EXPECT_EQ(combo->sections()[c.expanded].collectionView->geometry(), c.content) << c.what;
      // The window is not shown here, so isVisible() would be false in any case. isVisibleTo()
      // asks whether the view would show if the accordion did.
      EXPECT_TRUE(combo->sections()[c.expanded].collectionView->isVisibleTo(combo)) << c.what;
    }
    EXPECT_EQ(f.blankSpace, c.blank) << c.what;
    settle();
    EXPECT_EQ(combo->blankSpaceBackgroundView()->geometry(), c.blank) << c.what << " after its fade";
  }
}

// A content built after its section was added (its controller fills it
// later) opens at the height it has then, and scrolls when the room left is
// less.
TEST_F(AccordionTest, AContentGrownAfterItWasAddedOpensAtItsNewHeight) {
  QWidget* grown = contentOfHeight(120, false);
  add("S0", contentOfHeight(100, false));
  add("S1", grown);
  add("S2", contentOfHeight(50, false));
  // The section was added with a content 120 high. The minimum height is raised along with the
  // size, and the next call that sets the index has to pick up the 300.
  grown->setMinimumHeight(300);
  grown->resize(240, 300);
  combo->setVisibleViewIndex(1, false);
  EXPECT_EQ(combo->layoutFrames().contents[1], QRect(0, 68, 240, 300));
  QScrollArea* scroll = combo->sections()[1].collectionView;
  EXPECT_EQ(scroll->geometry(), QRect(0, 68, 240, 300));
  // Three headers leave 500 - 102 = 398, so 300 fits and no scroll bar is wanted.
  EXPECT_EQ(scroll->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  // Taller than the room left: clipped, and the section scrolls to the rest.
  grown->setMinimumHeight(600);
  grown->resize(240, 600);
  // The index is the same as before, yet setting it again must lay the section out anew, now
  // limited to the 398 points left.
  combo->setVisibleViewIndex(1, false);
  EXPECT_EQ(scroll->geometry(), QRect(0, 68, 240, 398));
  EXPECT_NE(scroll->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  settle();
  EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0);
}

TEST_F(AccordionTest, ClicksExpandAndPostOnceAndIndexesOutOfRangeCollapse) {
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  // Lets any running animation end before the counters exist, so that they count only what
  // follows.
  settle();
  Counter selection(VLComboViewItemSelectionDidChangeNotification);
  Counter finished(VLAnimationDidFinishNotification);
  add("FILL", contentOfHeight(100));
  add("STROKE", contentOfHeight(200));
  add("MASK", contentOfHeight(50));
  settle();
  EXPECT_EQ(finished.count, 3) << "once per layout, also without animation";

  finished.count = 0;
  // The point lies halfway down the 34-point header, well inside it.
  QTest::mouseClick(combo->sections()[2].controlView, Qt::LeftButton, Qt::NoModifier, QPoint(60, 17));
  EXPECT_TRUE(combo->isAnimating()) << "a click expands with animation";
  settle();
  EXPECT_EQ(combo->getVisibleIndex(), 2u);
  EXPECT_EQ(selection.count, 1);
  EXPECT_EQ(selection.last["identifier"].stringValue(), "MASK");
  EXPECT_EQ(finished.count, 1);
  EXPECT_EQ(combo->sections()[2].controlView->state(), 1);
  EXPECT_EQ(combo->sections()[0].controlView->state(), 0);
  EXPECT_FALSE(combo->sections()[0].collectionView->isVisibleTo(combo)) << "hidden when its fade ends";
  // The sections above are collapsed, so the third header sits directly below two others, at 2 *
  // 34 = 68.
  EXPECT_EQ(combo->sections()[2].controlViewContainer->geometry().top(), 68);

  // The expanded header clicked again lays out and posts again.
  QTest::mouseClick(combo->sections()[2].controlView, Qt::LeftButton, Qt::NoModifier, QPoint(60, 17));
  settle();
  EXPECT_EQ(selection.count, 2);
  // Keyboard: Space on a focused header expands it.
  combo->sections()[0].controlView->setFocus();
  QTest::keyClick(combo->sections()[0].controlView, Qt::Key_Space);
  settle();
  EXPECT_EQ(combo->getVisibleIndex(), 0u);

  // With three sections, 3 is the first index out of range. It collapses everything, and the
  // selection count stays at the three posts from two clicks and the Space key.
  combo->setVisibleViewIndex(3, true);
  settle();
  EXPECT_EQ(selection.count, 3) << "an index at the count posts nothing";
  EXPECT_FALSE(combo->visibleIdentifiers().has_value());
  EXPECT_EQ(combo->collectionItemAtIndex(3), nullptr);
  for (const auto& s : combo->sections()) EXPECT_EQ(s.controlView->state(), 0);

  combo->setVisibleViewIndex(1, false);
  // A QPointer becomes null when its widget is deleted, so it can tell whether clearing destroyed
  // the content or only let it go.
  QPointer<QWidget> content = combo->sections()[0].collectionView->widget();
  combo->clearCollection();
  EXPECT_EQ(combo->collectionViewCount(), 0u);
  ASSERT_TRUE(content) << "the owner's content view survives the clearing";
  EXPECT_EQ(content->parent(), nullptr);
  // Clearing left the content without a parent, so nothing else will delete it.
  delete content.data();
  EXPECT_EQ(combo->getVisibleIndex(), 1u) << "clearing keeps the index for the next filling";
  // The index 1 outlives the clearing, so the second section added here comes up expanded without
  // another call.
  add("A", contentOfHeight(40));
  add("B", contentOfHeight(40));
  EXPECT_EQ(*combo->visibleIdentifiers(), QStringList{"B"});
  EXPECT_EQ(combo->indexOfViewItemWithIdentifier("A"), 0);
  EXPECT_EQ(combo->indexOfViewItemWithIdentifier("none"), -1);
  combo->toggleAdvancedViewForItemIdentifier("B");
  EXPECT_EQ(combo->collectionItemAtIndex(1), nullptr) << "hidden while its advanced view is on";
  // The call by index flips the same state as the call by identifier above, so this one switches
  // the advanced view off again.
  combo->toggleAdvancedView(1);
  EXPECT_NE(combo->collectionItemAtIndex(1), nullptr);
  combo->toggleAdvancedView(-1);  // does nothing
  // A is collapsed, so the second header covers y 34 to 67 and 40 hits it. B's content ends at 68
  // + 40 = 108, which leaves 499 in the blank space.
  EXPECT_EQ(combo->controlViewAtPoint(QPoint(5, 40)), combo->sections()[1].controlView);
  EXPECT_EQ(combo->controlViewAtPoint(QPoint(5, 499)), nullptr);
}

TEST_F(AccordionTest, TheSwitchOfASectionCarriesItsTag) {
  add("FILL", contentOfHeight(100), true);
  add("OTHER", contentOfHeight(100), false);
  const auto& s = combo->sections();
  ASSERT_NE(s[0].controlCheckButton, nullptr);
  EXPECT_EQ(s[0].controlCheckButton->property("tag").toInt(), VLComboView::kSwitchTag);
  // The switch ends at 191 + 43 = 234, 6 points from the right edge. With a height of 24 it has 5
  // points free above and below in the 34-point header.
  EXPECT_EQ(s[0].controlCheckButton->geometry(), QRect(240 - 49, 5, 43, 24));
  EXPECT_EQ(s[1].controlCheckButton, nullptr);
  EXPECT_EQ(VLComboView::switchKeyPathForIdentifier("STROKE"),
            "selectedLayersController.selection.styleUnit2D.strokeUnit.isStroke");
  EXPECT_EQ(VLComboView::switchKeyPathForIdentifier("OTHER"), "");
}

// The steps build on each other, because the panel and its owner are shared: each one starts from
// the owner the step before left behind. Colours set on the panel must reach that owner and nobody
// else.
TEST(ColorPanelOwnership, OneOwnerAtATime) {
  QWidget window;
  window.resize(300, 300);
  auto* a = new VLColorWell(&window);
  auto* b = new VLColorWell(&window);
  auto* plain = new VLColorWell(&window);
  auto* editor = new VLGradientControl(&window);
  a->setGeometry(10, 10, 40, 24);
  b->setGeometry(60, 10, 40, 24);
  plain->setGeometry(110, 10, 40, 24);
  editor->setGeometry(10, 50, 60, 236);
  EXPECT_FALSE(a->isSelected()) << "a well made in code starts unselected";
  // Waking from an interface both selects a well and makes it observe the deactivation
  // notification. The third well is left out so that the end of the test has one that does not
  // observe.
  a->awakeFromInterface();
  b->awakeFromInterface();
  EXPECT_TRUE(a->isSelected()) << "one loaded from an interface starts selected";
  EXPECT_TRUE(a->observesDeactivation());
  EXPECT_FALSE(plain->observesDeactivation());
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

  a->activate(true);
  EXPECT_TRUE(a->isActive());
  b->activate(true);
  EXPECT_FALSE(a->isActive()) << "taking the panel drops the previous owner";
  EXPECT_TRUE(b->isActive());
  VLColorPanel::sharedColorPanel()->setCurrentColor(QColor(0, 0, 255));
  EXPECT_DOUBLE_EQ(b->color().blue(), 1);
  EXPECT_DOUBLE_EQ(a->color().blue(), 1) << "a is white";
  EXPECT_DOUBLE_EQ(a->color().red(), 1);
  EXPECT_DOUBLE_EQ(b->color().red(), 0);

  // A press in the gradient editor makes every observing well let go.
  QTest::mousePress(editor, Qt::LeftButton, Qt::NoModifier, QPoint(30, 150));
  QTest::mouseRelease(editor, Qt::LeftButton, Qt::NoModifier, QPoint(30, 150));
  EXPECT_FALSE(b->isActive());
  EXPECT_EQ(VLColorPanel::owner(), nullptr);
  // The bar runs from y 218 (location 0) to 18 (1): the midpoint's tick is at 118.
  QTest::mouseClick(editor, Qt::LeftButton, Qt::NoModifier, QPoint(30, 168));
  EXPECT_EQ(editor->activeIndex(), -1) << "0.25 is a tenth or more from every stop";
  // The location is (218 - y) / 200, so y 118 is 0.5, the midpoint. It takes index 1 among the
  // stops and can be active without owning the panel.
  QTest::mouseClick(editor, Qt::LeftButton, Qt::NoModifier, QPoint(30, 118));
  EXPECT_EQ(editor->activeIndex(), 1);
  EXPECT_FALSE(VLColorPanel::isOwner(editor)) << "a midpoint opens no colour panel";
  // At y 217 the location is 0.005, close enough to pick the stop at 0.
  QTest::mouseClick(editor, Qt::LeftButton, Qt::NoModifier, QPoint(30, 217));
  EXPECT_EQ(editor->activeIndex(), 0);
  EXPECT_TRUE(VLColorPanel::isOwner(editor));
  VLColorPanel::sharedColorPanel()->setCurrentColor(QColor(255, 0, 0));
  EXPECT_DOUBLE_EQ(editor->gradient().stops()[0].color.red(), 1);
  EXPECT_DOUBLE_EQ(editor->gradient().stops()[0].color.green(), 0);

  // A well taking the panel clears the editor's hold: its colours stop there.
  plain->setSendActionOnActivate(true);
  // Starts as the well itself, so a null afterwards can only come from the callback. It also shows
  // that the editor had already lost the panel when the action was sent.
  QObject* ownerWhenSent = plain;
  QObject::connect(plain, &VLColorWell::activated, plain, [&](VLColorWell*) { ownerWhenSent = VLColorPanel::owner(); });
  QTest::mouseClick(plain, Qt::LeftButton, Qt::NoModifier, QPoint(20, 12));
  EXPECT_EQ(ownerWhenSent, nullptr) << "the action comes before the well takes the panel";
  EXPECT_TRUE(plain->isActive());
  VLColorPanel::sharedColorPanel()->setCurrentColor(QColor(0, 255, 0));
  EXPECT_DOUBLE_EQ(editor->gradient().stops()[0].color.green(), 0) << "the editor no longer takes colours";
  vl::NotificationCenter::defaultCenter().postNotification(VLDiacivateAllColorWellsNotification);
  EXPECT_TRUE(plain->isActive()) << "a well made in code ignores the notification";
  // The panel is shared beyond this test, so it is left hidden and without an owner.
  VLColorPanel::sharedColorPanel()->hide();
  VLColorPanel::clearOwner();
}

TEST(VLSphericalLocatorControl, DotsFollowThePointerAcrossTheRim) {
  // Must equal the ball's radius in a control of 130 x 130, since the pointer distances in the
  // table are multiples of it.
  const double R = 50;
  struct Case {
    const char* what;
    bool farAtPress;
    double toRadii;  // the pointer's distance, in R, straight right of the centre
    double x;
    bool opposite;
    double z;
  };
  // Let t be the way from the near pole in radii: a near dot has t equal to the pointer's distance
  // d, a far one 2 - d. Then z is cos(t * pi / 2), and the dot is on the far side when t is
  // between 1 and 3. Past the rim x folds back to 2 - d: at d = 1.5 a near dot gets x = 0.5 and z
  // = cos(0.75 pi), while a far one comes round to the near side with z = cos(0.25 pi).
  const std::vector<Case> cases = {
      {"near side inside the disc", false, 0.4, 0.4, false, std::cos(0.2 * kPi)},
      {"near side past the rim", false, 1.5, 0.5, true, std::cos(0.75 * kPi)},
      {"on through the far pole", false, 2.5, -0.5, true, std::cos(1.25 * kPi)},
      {"far side inside the disc", true, 0.5, 0.5, true, std::cos(0.75 * kPi)},
      {"far side out past the rim", true, 1.5, 0.5, false, std::cos(0.25 * kPi)},
      {"exactly on the rim", false, 1.0, 1.0, false, std::cos(0.5 * kPi)},
      {"far side at the exact centre", true, 0.0, 0.0, true, std::cos(kPi)},
  };
  for (const Case& c : cases) {
    VLSphericalLocatorControl locator;
    locator.resize(130, 130);
    locator.clearLocatorItems();
    auto spot = VLSphericalLocatorItem::locatorItemWithName("Spot1");
    spot->setPosition({0, 0});
    spot->setObjectForKey(vl::Value(c.farAtPress), "OppositeSide");
    locator.addLocatorItem(spot);
    int calls = 0;
    locator.setDelegate([&calls](VLSphericalLocatorControl*) { ++calls; });
    const QPointF centre = locator.centerPoint();
    // The dot lies at the centre, so this press takes hold of it. A press beside it would turn the
    // ball instead.
    locator.startTrackingAt(centre);
    locator.trackingWithPoint(centre + QPointF(c.toRadii * R, 0));
    EXPECT_NEAR(spot->position().x, c.x, 1e-6) << c.what;
    EXPECT_NEAR(spot->position().y, 0, 1e-6) << c.what;
    EXPECT_EQ(spot->isOppositeSide(), c.opposite) << c.what;
    EXPECT_NEAR(spot->objectForKey("Z").doubleValue(), c.z, 1e-9) << c.what;
    // At the exact centre the pointer has no direction, and dividing by its zero distance would
    // give NaN.
    EXPECT_FALSE(std::isnan(spot->position().x)) << c.what;
    const vl::Point before = spot->position();
    locator.trackingWithPoint(centre + QPointF(3.2 * R, 0));
    EXPECT_EQ(spot->position().x, before.x) << c.what << ": farther than 3R changes nothing";
    locator.stopTracking();
    EXPECT_GE(calls, 1) << c.what;
  }
}

TEST(VLSphericalLocatorControl, TurningPickingAndTheLightDictionary) {
  VLSphericalLocatorControl locator;
  locator.resize(130, 130);
  locator.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&locator));
  ASSERT_EQ(locator.locatorItems().size(), 4u);
  EXPECT_EQ(locator.selectedLocatorItem()->name(), "Spot4");
  // Widget y grows downwards and a dot's y upwards, so the offsets below have their sign turned.
  // With a radius of 50, (27, -27) stands for (0.54, 0.54): nearer to Spot1 than to Spot2, and
  // still the later item must win.
  const QPointF c = locator.centerPoint();
  // Spot1 (0.5, 0.5) and Spot2 (0.6, 0.6) overlap: the later one is picked.
  EXPECT_EQ(locator.locatorItemAtPoint(c + QPointF(27, -27))->name(), "Spot2");
  EXPECT_EQ(locator.locatorItemAtIndex(9), nullptr);

  // A click on a dot without moving selects it and calls the delegate once.
  int calls = 0;
  locator.setDelegate([&calls](VLSphericalLocatorControl*) { ++calls; });
  QTest::mouseClick(&locator, Qt::LeftButton, Qt::NoModifier, (c + QPointF(-22, 22)).toPoint());
  EXPECT_EQ(locator.selectedLocatorItem()->name(), "Spot3");
  EXPECT_EQ(calls, 1);
  QTest::mouseMove(&locator, (c + QPointF(-22, 22)).toPoint());
  EXPECT_EQ(locator.cursor().shape(), Qt::ArrowCursor) << "over a dot";
  QTest::mouseMove(&locator, (c + QPointF(0, 30)).toPoint());
  EXPECT_EQ(locator.cursor().shape(), Qt::OpenHandCursor) << "over the ball";

  // Turning the empty ball a quarter turn counter-clockwise moves (0.5, 0) to (0, 0.5).
  locator.clearLocatorItems();
  auto spot = VLSphericalLocatorItem::locatorItemWithName("Spot1");
  spot->setPosition({0.5, 0});
  locator.addLocatorItem(spot);
  // The press is at 0.8 of the radius, beside the dot at 0.5, so the drag turns the ball. Going
  // from the right of the centre to straight above it is the quarter turn.
  locator.startTrackingAt(c + QPointF(40, 0));
  locator.trackingWithPoint(c + QPointF(0, -40));
  EXPECT_NEAR(spot->position().x, 0, 1e-6);
  EXPECT_NEAR(spot->position().y, 0.5, 1e-6);
  EXPECT_NEAR(locator.angleShift(), kPi / 2, 1e-9);
  locator.trackingWithPoint(c);  // the exact centre has an angle too
  EXPECT_FALSE(std::isnan(spot->position().x));
  locator.stopTracking();

  // The dictionary: the items' spots under "Spotlights"; names that are missing are left out.
  vl::Dictionary spot1{{"X", vl::Value(0.25)}, {"Y", vl::Value(-0.5)}, {"state", vl::Value(false)}, {"Shadow", vl::Value(true)}};
  VLSphericalLocatorControl bound;
  bound.setObjectValue(vl::Value(vl::Dictionary{
      {"Spotlights", vl::Value(vl::Dictionary{{"Spot1", vl::Value(spot1)}})}, {"DirectLight", vl::Value(1)}}));
  // Only Spot1 was supplied, so the other items have no dictionary of their own and do not appear
  // in the result.
  const vl::Dictionary out = bound.dictionary();
  ASSERT_EQ(out.size(), 1u) << "other entries of the light dictionary are not carried over";
  const vl::Value spots = out.at("Spotlights");
  ASSERT_EQ(spots.dictionaryValue().size(), 1u);
  EXPECT_EQ(spots["Spot1"]["Shadow"].boolValue(), true) << "entries the control does not use stay";
  EXPECT_DOUBLE_EQ(spots["Spot1"]["X"].doubleValue(), 0.25);
  EXPECT_EQ(bound.locatorItemAtIndex(1)->dictionary(), std::nullopt);
  // A place off the disc read from a dictionary is kept on it.
  bound.locatorItemAtIndex(0)->setObjectForKey(vl::Value(7.0), "X");
  // NaN compares false with every bound, so a plain range check would let it pass. It has to read
  // as 0, while the 7 in X is cut to the rim at 1.
  bound.locatorItemAtIndex(0)->setObjectForKey(vl::Value(std::nan("")), "Y");
  EXPECT_EQ(bound.locatorItemAtIndex(0)->position().x, 1);
  EXPECT_EQ(bound.locatorItemAtIndex(0)->position().y, 0);
}

namespace {

// The object a section's switch binds to: it answers the selection controller.
class SectionWindowController : public vl::Object {
  VL_OBJECT(SectionWindowController, vl::Object)
 public:
  std::shared_ptr<VLLayersController> layersController;
};
VL_DEFINE_OBJECT(SectionWindowController, vl::Object)
void SectionWindowController::registerProperties(vl::ClassInfo& info) {
  // This name is the first step of the switch's key path; the steps after it are looked up from
  // the controller returned here. The cast relies on the property being registered for this class
  // alone.
  info.add("selectedLayersController", [](const vl::Object& o) {
    return vl::Value(static_cast<const SectionWindowController&>(o).layersController);
  });
}

// The document, layers, controller and window used below come from the base fixture.
class AccordionSwitchTest : public vltest::ControlBindingFixture {};

}  // namespace

TEST_F(AccordionSwitchTest, AFillSwitchTurnsTheSelectedLayersFillOffAsOneStep) {
  auto windowController = std::make_shared<SectionWindowController>();
  windowController->layersController = controller;
  auto target = std::make_shared<VLComboViewItem::Target>();
  target->windowController = windowController;
  // The callback keeps a plain pointer to the document and does not extend its life, so the
  // document must still exist whenever the switch asks for the undo manager.
  target->undoManager = [d = document.get()] { return &d->undoManager(); };
  int actions = 0;
  target->action = [&actions](QAbstractButton*) { ++actions; };
  auto* combo = new VLComboView(window.get());
  combo->setGeometry(0, 0, 300, 200);
  combo->addComboViewItem(VLComboViewItem::comboViewItemWithIdentifier("FILL", new QWidget(), "Fill", true, false, target));
  showWindow();
  auto* toggle = qobject_cast<VLSwitchButton*>(combo->sections()[0].controlCheckButton);
  // The cast gives null for a button of another class, and the state checks below need a real
  // switch.
  ASSERT_NE(toggle, nullptr);
  // Layers 0 and 2 are the selected ones; layer 1 is there to show that the change stays within
  // the selection.
  for (size_t i : {0, 2}) ASSERT_TRUE(layers[i]->styleUnit2D()->isFill());
  EXPECT_EQ(toggle->state(), 1) << "the switch shows the selection";
  QTest::mouseClick(toggle, Qt::LeftButton, Qt::NoModifier, QPoint(20, 12));
  QCoreApplication::processEvents();
  EXPECT_EQ(toggle->state(), 0);
  for (size_t i : {0, 2}) EXPECT_FALSE(layers[i]->styleUnit2D()->isFill()) << i;
  EXPECT_TRUE(layers[1]->styleUnit2D()->isFill()) << "not selected";
  EXPECT_EQ(actions, 1) << "the switch sends its action";
  // Two layers changed, but one click must make one undo step, so that a single undo brings both
  // fills back.
  EXPECT_EQ(undo().undoCount(), 1u);
  undo().undo();
  for (size_t i : {0, 2}) EXPECT_TRUE(layers[i]->styleUnit2D()->isFill()) << i;
  // Nobody clicked the switch this time: it has to follow the layers by itself, which checks the
  // binding in the other direction.
  EXPECT_EQ(toggle->state(), 1);
}
