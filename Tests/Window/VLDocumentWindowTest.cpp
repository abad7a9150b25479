// The document window's interface: outlets, inspector sections and their
// memory, panels and the floating inspector, the text sync, gestures and
// the look of the window.
#include <gtest/gtest.h>

#include <algorithm>

#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "Controls/SwitcherMatrix.h"
#include "Controls/VLBackgroundView.h"
#include "Controls/VLComboView.h"
#include "Controls/VLFlatButtonCell.h"
#include "Controls/VLSharpButton.h"
#include "Controls/VLSharpPanel.h"
#include "Controls/VLSlider.h"
#include "Controls/VLStereoSlider.h"
#include "Controls/VLSwitchButton.h"
#include "Core3/VL3GlowUnit.h"
#include "Core3/VL3StyleUnit2D.h"
#include "Platform/Foundation/KeyedArchiveText.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Support/GoldenImage.h"
#include "VLEnvironment.h"
#include "VLPreferencesController.h"
#include "VLNotifications.h"
#include "Window/DocumentWindowFixture.h"
#include "Window/VLInspectorSections.h"
#include "Window/VLLayersPanelController.h"
#include "Window/VLLayersPanelModel.h"

namespace {

using vltest::DocumentWindow;

// The identifiers come back in the order the accordion holds them. The tests compare whole lists,
// so a section in the wrong place fails just as a missing one does.
QStringList accordionSections(VLWindowController& window) {
  QStringList shown;
  for (const VLComboView::Section& s : window.ui().inspector2DContentView->sections()) shown << s.identifier;
  return shown;
}

// Takes the first of the visible identifiers. When the accordion reports none, or an empty list,
// the result is an empty string, so a comparison with a section name fails cleanly instead of
// reading a missing element.
QString expandedSection(VLWindowController& window) {
  const auto visible = window.ui().inspector2DContentView->visibleIdentifiers();
  return visible && !visible->isEmpty() ? visible->first() : QString();
}

// Selects through the canvas, as the interface does, then runs the pending events so that work
// queued by the change is done before the caller looks. A cross-fade may still be running
// afterwards. Tests that depend on its end also wait on isAnimating().
void select(DocumentWindow& w, VLIndexSet indexes) {
  w.canvas()->setSelectedLayerIndexes(indexes);
  QApplication::processEvents();
}

TEST(VLDocumentWindowTest, TheBuilderAnswersEveryOutletWithItsTagsAndNames) {
  DocumentWindow w;
  ASSERT_TRUE(w.window);
  const VLDocumentWindowUI& ui = w.window->ui();
  const QWidget* outlets[] = {ui.toolbarView, ui.zoomView, ui.zoomSlider, ui.zoomInButton, ui.zoomOutButton,
                              ui.shareServiceButton, ui.containerSplitView, ui.rightSplitView, ui.glassOverlayView,
                              ui.editViewTabView, ui.canvasScrollView, ui.editView, ui.leftPanelView,
                              ui.leftPanel2DView, ui.contentToolboxContainerView, ui.contentSwitcher,
                              ui.contentTabView, ui.layersView, ui.layersControlsBottomContainerView,
                              ui.rightPanelView, ui.rightPanel2DView, ui.rightPanel3DView,
                              ui.inspectorRight3DContentView, ui.inspector2DContentView, ui.emptySelectionView,
                              ui.materialCatalogBackgroundView, ui.shadowPositionSlider, ui.inspectorHUDPanel,
                              ui.inspectorHUDContainerView, ui.inspectorHUDTitleTextField};
  // EXPECT rather than ASSERT lets the loop go through the whole array, so one run reports each
  // outlet that was left null.
  for (const QWidget* outlet : outlets) EXPECT_NE(outlet, nullptr);
  for (const QWidget* section : ui.sectionViews()) EXPECT_NE(section, nullptr);
  // Tags and tool tips of the tool strip and the zoom group.
  struct Tag {
    int tag;
    QWidget* view;
    QString toolTip;
  } tags[] = {{101, ui.addLayerButton, "Add Layer..."},
              {102, ui.documentSizeButton, "Document Size"},
              {103, ui.exportButton, "Export..."},
              {121, ui.zoomOutButton, "Zoom Out"},
              {122, ui.zoomInButton, "Zoom In"}};
  // The tag lookup has to give the very widget the named outlet holds, not just one that looks
  // like it. The accessible name is only required to exist, while the tool tip must match word for
  // word.
  for (const Tag& t : tags) {
    EXPECT_EQ(ui.toolbarViewWithTag(t.tag), t.view) << t.tag;
    EXPECT_EQ(t.view->toolTip(), t.toolTip) << t.tag;
    EXPECT_FALSE(t.view->accessibleName().isEmpty()) << t.tag;
  }
  // The zoom group is centred in the tool strip.
  EXPECT_EQ(ui.zoomView->parentWidget(), ui.toolbarView);
  // QRect::center() works in whole pixels and rounds down: a view 100 wide at x 0 has its centre
  // at 49, not 50. The tolerance of one pixel absorbs this and an odd toolbar width.
  EXPECT_NEAR(ui.zoomView->geometry().center().x(), ui.toolbarView->width() / 2.0, 1.0);
  // The canvas is the scroll area's document widget inside the canvas column.
  EXPECT_EQ(ui.canvasScrollView->widget(), ui.editView);
  EXPECT_TRUE(ui.rightSplitView->isAncestorOf(ui.canvasScrollView));
  EXPECT_EQ(ui.glassOverlayView->parentWidget(), ui.rightSplitView);
  // The content tabs: four cells, the layers panel in "LAYERS".
  QStringList identifiers, toolTips;
  // The bound is the tab widget's own count, so an extra or missing tab changes the length of the
  // list and fails the comparison below.
  for (int i = 0; i < ui.contentTabView->count(); ++i)
    identifiers << ui.contentTabView->widget(i)->property("identifier").toString();
  for (int i = 0; i < 4; ++i) toolTips << ui.contentSwitcher->cellAt(i)->toolTip();
  EXPECT_EQ(identifiers, (QStringList{"TEMPLATES", "FINDER_EX", "ICONS", "LAYERS"}));
  EXPECT_EQ(toolTips, (QStringList{"Templates", "Images", "Shapes", "Layers"}));
  // Position 3 is the "LAYERS" tab in the list above. The tests that click cellAt(3) rely on cells
  // and tabs having the same order.
  EXPECT_EQ(ui.contentTabView->widget(3), ui.layersView);
  ASSERT_TRUE(w.window->layerPanelController());
  EXPECT_EQ(w.window->layerPanelController()->parentWidget(), ui.layersView);
  // The accordion fills the inspector content; an empty document shows the empty-selection view.
  EXPECT_EQ(ui.inspector2DContentView->parentWidget(), ui.rightPanel2DView);
  EXPECT_EQ(ui.emptySelectionView->parentWidget(), ui.rightPanelView);
  // Nothing has been added or selected yet, so the right panel starts on this view. Later tests
  // therefore wait for the fade away from or to it before they start one of their own.
  EXPECT_TRUE(ui.emptySelectionView->isVisible());
  EXPECT_EQ(ui.shadowPositionSlider->stereoSliderStyle(), 1);
}

// Uses real mouse clicks on the cell and on the hide button, so the signal connections are tested
// together with the methods behind them.
TEST(VLDocumentWindowTest, TheLayersCellShowsTheLayersPanelAndItsHideButtonClosesTheContentPanel) {
  DocumentWindow w;
  ASSERT_TRUE(w.window);
  const VLDocumentWindowUI& ui = w.window->ui();
  w.add(vltest::shapeLayer({10, 10, 50, 50}));
  w.add(vltest::textLayer("Ab", {80, 10, 100, 50}));
  QTest::mouseClick(ui.contentSwitcher->cellAt(3), Qt::LeftButton);
  EXPECT_EQ(ui.contentTabView->currentWidget(), ui.layersView);
  VLLayersPanelController* panel = w.window->layerPanelController();
  ASSERT_TRUE(panel);
  EXPECT_TRUE(panel->isVisible());
  // The empty braces make an invalid QModelIndex, which in Qt's model interface stands for the
  // root, so this counts top-level rows: one for each of the two layers added above.
  EXPECT_EQ(panel->model()->rowCount({}), 2);
  QTest::mouseClick(panel->hidePanelButton(), Qt::LeftButton);
  EXPECT_FALSE(w.window->isLeftPanelVivisble());
}

// The panels that are out of the window while another takes their place
// (the 2D and 3D inspector columns, the empty selection) go with it when the
// document closes.
TEST(VLDocumentWindowTest, ClosingTheDocumentDeletesThePanelsThatWereNotShown) {
  // A QPointer turns null when its object is destroyed. The panels can therefore be checked after
  // the window is gone without touching freed memory, which a plain pointer would not allow.
  std::vector<QPointer<QWidget>> panels;
  {
    // The inner scope destroys the fixture before the checks. A panel taken out of the widget tree
    // has no parent to delete it, so its deletion depends on the window's own clean-up.
    DocumentWindow w;
    ASSERT_TRUE(w.window);
    const VLDocumentWindowUI& ui = w.window->ui();
    for (QWidget* panel : {static_cast<QWidget*>(ui.rightPanel2DView), static_cast<QWidget*>(ui.rightPanel3DView),
                           ui.inspectorRight3DContentView, static_cast<QWidget*>(ui.emptySelectionView)})
      panels.emplace_back(panel);
  }
  QApplication::processEvents();
  // The index in the message follows the list above: 0 is the 2D column, 1 the 3D column, 2 the 3D
  // content and 3 the empty-selection view.
  for (size_t i = 0; i < panels.size(); ++i) EXPECT_TRUE(panels[i].isNull()) << "panel " << i << " outlived its window";
}

// The table is used twice: first directly against the function that picks the sections, then
// through a real window. A mismatch in the second part alone points to the accordion, not to the
// rules.
TEST(VLDocumentWindowTest, EachKindOfLayerGetsItsSections) {
  struct Case {
    const char* name;
    std::shared_ptr<VL3Layer> layer;
    // Authoring adds one section at the end and leaves the others as they were: a flat shape gains
    // "SETTINGS-PERMIT-2D", a 3D one "SETTINGS-PERMIT-3D".
    bool authoring;
    QStringList sections;
  } cases[] = {
      {"2D text", vltest::textLayer("Ab", {10, 10, 200, 80}), false,
       {"TEXT", "FILL", "STROKE", "EFFECTS", "MASK", "MISC"}},
      {"3D text", vltest::textLayer("Ab", {10, 10, 200, 80}, true), false,
       {"TEXT", "MATERIALS", "EFFECTS-3D", "MASK-3D", "GEOMETRY"}},
      {"2D shape", vltest::shapeLayer({10, 10, 50, 50}), false, {"FILL", "STROKE", "EFFECTS", "MASK", "MISC"}},
      {"plain image 102", vltest::shapeLayer({10, 10, 50, 50}, false, 102), false,
       {"STROKE", "EFFECTS", "MASK", "MISC"}},
      {"light effects 101", vltest::shapeLayer({10, 10, 50, 50}, false, 101), false,
       {"STROKE", "EFFECTS", "MASK", "MISC"}},
      {"3D shape", vltest::shapeLayer({10, 10, 50, 50}, true), false, {"MATERIALS", "EFFECTS-3D", "MASK-3D", "GEOMETRY"}},
      {"2D authoring", vltest::shapeLayer({10, 10, 50, 50}), true,
       {"FILL", "STROKE", "EFFECTS", "MASK", "MISC", "SETTINGS-PERMIT-2D"}},
      {"3D authoring", vltest::shapeLayer({10, 10, 50, 50}, true), true,
       {"MATERIALS", "EFFECTS-3D", "MASK-3D", "GEOMETRY", "SETTINGS-PERMIT-3D"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(VLInspectorSections::identifiersForLayer(c.layer.get(), c.authoring), c.sections) << c.name;
  // Without a layer the list is empty even in authoring mode, so the settings section is not
  // offered by itself.
  EXPECT_TRUE(VLInspectorSections::identifiersForLayer(nullptr, true).isEmpty());

  // In the window the accordion holds the same sections, titled from the table.
  DocumentWindow w;
  ASSERT_TRUE(w.window);
  for (const Case& c : cases) {
    // The authoring cases end with a settings section that depends on the flag passed above. This
    // test does not turn authoring on in the window, so they are left out here.
    if (c.authoring) continue;
    // Read before the layer is added: the old count is the index of the layer appended next. The
    // first case gets 0, the second 1, and so on.
    const size_t index = w.document->layers().size();
    w.add(c.layer);
    select(w, {index});
    EXPECT_EQ(accordionSections(*w.window), c.sections) << c.name;
  }
  // The last case to pass through the loop was "3D shape" and it is still selected, so these four
  // titles belong to MATERIALS, EFFECTS-3D, MASK-3D and GEOMETRY in that order.
  QStringList titles;
  for (const VLComboView::Section& s : w.window->ui().inspector2DContentView->sections()) titles << s.title;
  EXPECT_EQ(titles, (QStringList{"Material", "Effects", "Mask", "Geometry"}));
  // Switches only where the table has them.
  std::vector<bool> switches;
  // A section without a switch has a null controlCheckButton. For the 3D shape only the third
  // section, MASK-3D, carries one.
  for (const VLComboView::Section& s : w.window->ui().inspector2DContentView->sections())
    switches.push_back(s.controlCheckButton != nullptr);
  EXPECT_EQ(switches, (std::vector<bool>{false, false, true, false}));
  // An unknown section makes no item.
  EXPECT_EQ(w.window->inspectorComboViewItemWithIdentifier("NO-SUCH"), nullptr);
}

TEST(VLDocumentWindowTest, TheInspectorReopensTheSectionLastShownForEachKindOfLayer) {
  // Without memory: the first section, or the third for a light-effects layer.
  struct Case {
    QStringList sections;
    std::optional<QString> remembered;
    long long tag;
    std::optional<int> expected;
  } rules[] = {{{"FILL", "STROKE", "EFFECTS"}, std::nullopt, 0, 0},
               {{"STROKE", "EFFECTS", "MASK", "MISC"}, std::nullopt, 101, 2},
               {{"FILL", "STROKE", "EFFECTS"}, QString("STROKE"), 0, 1},
               {{"FILL", "STROKE", "EFFECTS"}, QString("MASK-3D"), 0, std::nullopt}};
  // The four rules in turn: no memory gives index 0; tag 101 without memory gives 2, here "MASK";
  // a remembered "STROKE" gives its index 1; a remembered section missing from the list gives no
  // index at all, not a return to the first one.
  for (const Case& r : rules)
    EXPECT_EQ(VLInspectorSections::sectionToExpand(r.sections, r.remembered, r.tag), r.expected);

  // Layers 0 and 1 are flat, 2 and 3 are 3D. Two of each kind are needed to tell a memory kept per
  // kind from one kept per layer.
  DocumentWindow w;
  ASSERT_TRUE(w.window);
  w.add(vltest::shapeLayer({10, 10, 50, 50}));
  w.add(vltest::shapeLayer({80, 10, 50, 50}));
  w.add(vltest::shapeLayer({150, 10, 50, 50}, true));
  w.add(vltest::shapeLayer({220, 10, 50, 50}, true));
  select(w, {0});
  EXPECT_EQ(expandedSection(*w.window), "FILL");
  // The user expands "STROKE" by its header.
  VLComboView* accordion = w.window->ui().inspector2DContentView;
  accordion->setVisibleViewIndex(size_t(accordion->indexOfViewItemWithIdentifier("STROKE")), false);
  // Layer 1 has not been selected before, so "STROKE" can only come from what was opened for layer
  // 0.
  select(w, {1});
  EXPECT_EQ(expandedSection(*w.window), "STROKE");
  // A 3D layer keeps its own memory.
  select(w, {2});
  EXPECT_EQ(expandedSection(*w.window), "MATERIALS");
  accordion->setVisibleViewIndex(size_t(accordion->indexOfViewItemWithIdentifier("MASK-3D")), false);
  select(w, {3});
  EXPECT_EQ(expandedSection(*w.window), "MASK-3D");
  // Back to a flat layer after two 3D ones: still "STROKE", which shows that opening "MASK-3D" did
  // not overwrite the 2D memory.
  select(w, {0});
  EXPECT_EQ(expandedSection(*w.window), "STROKE");
  EXPECT_EQ(w.window->instantLayerInspectorViewIdentifier("3D"), QString("MASK-3D"));
  // Nothing selected: the empty-selection view.
  select(w, {});
  // Clearing the selection starts a cross-fade, and the events handled in select() do not finish
  // it. Visibility is checked only once the fade has ended.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !w.window->isAnimating(); }, 2000));
  EXPECT_TRUE(w.window->ui().emptySelectionView->isVisible());
  EXPECT_FALSE(w.window->ui().rightPanel2DView->isVisible());
}

// One menu command has three results, depending on the state: a section that is not open is
// expanded, the open one hides the inspector, and with the inspector hidden it comes back with
// that section still open.
TEST(VLDocumentWindowTest, TheSectionMenuSwitchesHidesAndShowsTheInspector) {
  DocumentWindow w;
  ASSERT_TRUE(w.window);
  w.add(vltest::shapeLayer({10, 10, 50, 50}));
  select(w, {0});
  VLWindowController& c = *w.window;
  ASSERT_EQ(expandedSection(c), "FILL");
  // The index counts from 0 in the order of a flat shape's sections, FILL, STROKE, EFFECTS, MASK,
  // MISC, so 2 is EFFECTS and the 9 used below lies past the last one.
  c.inspectorComboViewIndexMenuItem(2);  // EFFECTS
  EXPECT_EQ(expandedSection(c), "EFFECTS");
  EXPECT_TRUE(c.isRightPanelVivisble());
  c.inspectorComboViewIndexMenuItem(2);  // the shown one: hides the inspector
  EXPECT_FALSE(c.isRightPanelVivisble());
  c.inspectorComboViewIndexMenuItem(2);  // again: shows it
  EXPECT_TRUE(c.isRightPanelVivisble());
  EXPECT_EQ(expandedSection(c), "EFFECTS");
  c.inspectorComboViewIndexMenuItem(9);  // beyond the sections: nothing
  EXPECT_TRUE(c.isRightPanelVivisble());
  EXPECT_EQ(expandedSection(c), "EFFECTS");
}

TEST(VLDocumentWindowTest, TheAdvancedMaterialSettingsTakeTheInspectorColumnAndGiveItBack) {
  DocumentWindow w;
  ASSERT_TRUE(w.window);
  VLWindowController& c = *w.window;
  const VLDocumentWindowUI& ui = c.ui();
  w.add(vltest::shapeLayer({10, 10, 50, 50}, true));
  select(w, {0});
  // Selecting the layer fades from the empty-selection view to the inspector. That fade must end
  // first, because a new one started during it would be cut short and the column would not be in
  // its resting state.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !c.isAnimating(); }, 3000));
  ASSERT_EQ(ui.rightPanel2DView->parentWidget(), ui.rightPanelView);
  int saves = 0;
  // The command counts its calls in a local variable captured by reference. The expression is true
  // on each call, so the command reports success while it counts.
  VLWindowController::registerCommand("saveMaterialTemplate", {[&](VLWindowController&, int) { return ++saves > 0; }, nullptr});
  c.showAdvancedMaterialAction();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !c.isAnimating(); }, 3000));
  // In the column, under the view's Done and Save.
  EXPECT_TRUE(ui.rightPanelView->isAncestorOf(ui.advancedMaterialSettingsView));
  EXPECT_TRUE(ui.advancedMaterialSettingsView->isVisible());
  EXPECT_FALSE(ui.rightPanel2DView->isVisible());
  // Argument 0 closes the settings without saving. The inspector is back as soon as the call
  // returns, with no fade running, and the counter stays at 0. Argument 1, used further down,
  // closes them and runs the save command once.
  c.advancedMaterialSaveButton(0);
  EXPECT_FALSE(c.isAnimating());
  EXPECT_TRUE(ui.rightPanel2DView->isVisible());
  EXPECT_EQ(saves, 0);
  // The settings are the material section's content again.
  const int materials = ui.inspector2DContentView->indexOfViewItemWithIdentifier("MATERIALS");
  // A lookup that finds nothing must stop the test here: cast to size_t in the next statement, a
  // negative index would become a huge subscript.
  ASSERT_GE(materials, 0);
  EXPECT_EQ(ui.inspector2DContentView->sections()[size_t(materials)].collectionView->widget(),
            ui.advancedMaterialSettingsView);
  c.showAdvancedMaterialAction();
  c.advancedMaterialSaveButton(1);  // ends the fade at once
  ASSERT_TRUE(QTest::qWaitFor([&] { return !c.isAnimating(); }, 3000));
  EXPECT_TRUE(ui.rightPanel2DView->isVisible());
  EXPECT_NE(ui.advancedMaterialSettingsView->parentWidget(), ui.rightPanelView);
  EXPECT_EQ(saves, 1);
  // The command table is reached through the class, not through this window, so the entry would
  // outlive the test and keep a reference to the local counter. It has to be removed before the
  // function returns.
  VLWindowController::commandTable().erase("saveMaterialTemplate");
}

TEST(VLDocumentWindowTest, SidePanelsGiveTheirWidthToTheCanvasColumn) {
  DocumentWindow w;
  ASSERT_TRUE(w.window);
  VLWindowController& c = *w.window;
  const VLDocumentWindowUI& ui = c.ui();
  const int width = ui.contentView->width();
  // Toggling animates; the frames are checked after a layout without animation.
  auto waitForLayout = [&] { c.layoutViewContainersWithAnimation(false); };
  ASSERT_EQ(ui.containerSplitView->width(), width - kDocumentInspectorWidth);
  ASSERT_EQ(ui.rightSplitView->x(), kDocumentContentPanelWidth);
  // The column's width with both side panels open is the base for the expected values: hiding the
  // content panel must add exactly kDocumentContentPanelWidth to it.
  const int column = ui.rightSplitView->width();
  struct Case {
    bool left, right;
    int containerWidth, columnX, columnWidth;
  } cases[] = {
      {false, true, width - kDocumentInspectorWidth, 0, column + kDocumentContentPanelWidth},
      {false, false, width, 0, width},
      {true, false, width, kDocumentContentPanelWidth, width - kDocumentContentPanelWidth},
      {true, true, width - kDocumentInspectorWidth, kDocumentContentPanelWidth, column},
  };
  // Starting with both panels open, each row differs from the one before in a single panel, so the
  // cases walk through all four combinations with one toggle each. In the failure messages "01"
  // means left hidden, right shown.
  for (const Case& k : cases) {
    // There is only a toggle, so the current state is compared first. An unconditional call would
    // flip a panel that is already as wanted.
    if (c.isLeftPanelVivisble() != k.left) c.toggleContentPanel();
    if (c.isRightPanelVivisble() != k.right) c.toggleInspectorPanel();
    waitForLayout();
    EXPECT_EQ(ui.containerSplitView->width(), k.containerWidth) << k.left << k.right;
    EXPECT_EQ(ui.rightSplitView->x(), k.columnX) << k.left << k.right;
    EXPECT_EQ(ui.rightSplitView->width(), k.columnWidth) << k.left << k.right;
    EXPECT_EQ(ui.leftPanelView->isVisible(), k.left);
    EXPECT_EQ(ui.rightPanelView->isVisible(), k.right);
  }
  // The animated layout arrives at the same frames.
  c.setContentPanelVisible(false);
  EXPECT_TRUE(QTest::qWaitFor([&] { return ui.rightSplitView->x() == 0; }, 3000));
  EXPECT_EQ(ui.rightSplitView->width(), column + kDocumentContentPanelWidth);
  // Wide view hides both; leaving it shows both.
  c.setWideViewMode(true, false);
  EXPECT_TRUE(c.isWideViewMode());
  EXPECT_FALSE(ui.leftPanelView->isVisible());
  EXPECT_FALSE(ui.rightPanelView->isVisible());
  EXPECT_EQ(ui.rightSplitView->width(), width);
  // The content panel was already hidden before wide view began, yet both panels are expected
  // afterwards: leaving wide view opens both and does not bring back the earlier arrangement.
  c.setWideViewMode(false, false);
  EXPECT_TRUE(c.isLeftPanelVivisble());
  EXPECT_TRUE(c.isRightPanelVivisble());
  EXPECT_EQ(ui.rightSplitView->width(), column);
}

TEST(VLDocumentWindowTest, FloatingTheInspectorShowsTheRememberedSectionInThePanel) {
  DocumentWindow w;
  ASSERT_TRUE(w.window);
  VLWindowController& c = *w.window;
  const VLDocumentWindowUI& ui = c.ui();
  w.add(vltest::shapeLayer({10, 10, 50, 50}));
  select(w, {0});
  VLComboView* accordion = ui.inspector2DContentView;
  // Opening "STROKE" first makes the remembered section differ from the default "FILL", so the
  // panel cannot pass by showing the first section.
  accordion->setVisibleViewIndex(size_t(accordion->indexOfViewItemWithIdentifier("STROKE")), false);
  c.toggleInspectorHUDPanel();
  EXPECT_TRUE(c.inspectorFloatPanelMode());
  EXPECT_FALSE(c.isRightPanelVivisble());
  EXPECT_TRUE(ui.inspectorHUDPanel->isVisible());
  EXPECT_TRUE(vl::UserDefaults::standardUserDefaults().boolForKey("VLInspectorHUDPanelVisible"));
  // The stroke host is in the panel, titled, and the panel is its height plus 20.
  EXPECT_EQ(ui.strokeView->parentWidget(), ui.inspectorHUDContainerView);
  EXPECT_EQ(ui.inspectorHUDTitleTextField->text(), "Stroke");
  EXPECT_EQ(ui.inspectorHUDContainerView->height(), ui.strokeView->height());
  const int chrome = ui.inspectorHUDPanel->height() - ui.inspectorHUDContainerView->height();
  EXPECT_GE(chrome, 20);
  // Another section from the accordion follows into the panel.
  c.inspectorComboViewDidChangeSelection("MASK");
  EXPECT_EQ(ui.maskView->parentWidget(), ui.inspectorHUDContainerView);
  EXPECT_EQ(ui.inspectorHUDTitleTextField->text(), "Mask");
  // Docking hides the panel and rebuilds the accordion.
  c.toggleInspectorHUDPanel();
  EXPECT_FALSE(c.inspectorFloatPanelMode());
  EXPECT_FALSE(ui.inspectorHUDPanel->isVisible());
  EXPECT_TRUE(c.isRightPanelVivisble());
  // All five sections are listed again, including the stroke and mask views that had been moved to
  // the panel.
  EXPECT_EQ(accordionSections(c), (QStringList{"FILL", "STROKE", "EFFECTS", "MASK", "MISC"}));
  EXPECT_FALSE(vl::UserDefaults::standardUserDefaults().boolForKey("VLInspectorHUDPanelVisible"));
}

TEST(VLDocumentWindowTest, TypedTextReachesOnlyTheSelectedTextLayersKeepingHeightAndCentre) {
  DocumentWindow w;
  ASSERT_TRUE(w.window);
  auto text = vltest::textLayer("Ab", {100, 100, 200, 80});
  // A tag other than 0 is set so that its reset to 0 by the new text can be seen further down.
  text->setTag(5);
  auto shape = vltest::shapeLayer({400, 100, 60, 60});
  w.add(text);
  w.add(shape);
  // Both layers are selected, so the shape would be changed too if the text were applied to the
  // selection without looking at the kind of layer.
  select(w, {0, 1});
  const vl::Rect before = text->bounds();
  // The outline size has to be read now. Once the text is replaced the data source answers with
  // the new outline, and the ratio between old and new could not be worked out.
  const vl::Size oldOutline = text->dataSource()->outlineBoundsSize();
  const vl::Rect shapeBefore = shape->bounds();
  // Empties the undo stack of the steps made by adding the layers. Only then does canUndo() at the
  // end prove that the edit was exactly one step.
  w.document->undoManager().removeAllActions();
  // The text inspector's announcement.
  vl::Dictionary element{{"header", vl::Value("Text")},
                         {"object", vl::Value(std::make_shared<vl::AttributedStringObject>(
                                        vl::ArchivedText::from(vltest::dejaVuText("Abcdef"))))}};
  // The edit arrives by notification, with no direct call to the window: the element is wrapped
  // under "sourceElement", and its header says what kind of object it carries.
  vl::NotificationCenter::defaultCenter().postNotification(
      VLSourceElementDidChangedNotification, nullptr, vl::Value(vl::Dictionary{{"sourceElement", vl::Value(element)}}));
  QApplication::processEvents();
  auto source = std::dynamic_pointer_cast<VL3TextDataSource>(text->dataSource());
  ASSERT_TRUE(source);
  EXPECT_EQ(source->text().string(), "Abcdef");
  EXPECT_EQ(text->tag(), 0);
  const vl::Rect after = text->bounds();
  const vl::Size newOutline = text->dataSource()->outlineBoundsSize();
  EXPECT_DOUBLE_EQ(after.size.height, before.size.height);
  EXPECT_NEAR(after.midY(), before.midY(), 1e-9);
  EXPECT_NEAR(after.midX(), before.midX(), 1e-9);
  // Height stays fixed and width follows the change in proportions. If the outline went from 40 x
  // 20 to 120 x 20, the width would be 200 * 3 / 1 = 600, and around the old centre at x 200 the
  // layer would start at -100.
  const double expectedWidth =
      before.size.width * (newOutline.width / oldOutline.width) / (newOutline.height / oldOutline.height);
  EXPECT_NEAR(after.size.width, expectedWidth, 1e-9);
  // Guards against an empty success: with equal outlines the formula above would hold for an
  // unchanged width. Six letters in place of two must widen the layer clearly.
  EXPECT_GT(after.size.width, before.size.width * 1.5);
  EXPECT_EQ(shape->bounds(), shapeBefore);
  EXPECT_EQ(w.window->validEditTextLayerSize(), after.size);
  // Another header changes nothing.
  element["header"] = vl::Value("Shape");
  vl::NotificationCenter::defaultCenter().postNotification(
      VLSourceElementDidChangedNotification, nullptr, vl::Value(vl::Dictionary{{"sourceElement", vl::Value(element)}}));
  EXPECT_EQ(source->text().string(), "Abcdef");
  // One undo step restores the text and the bounds.
  ASSERT_TRUE(w.document->undoManager().canUndo());
  // Text and bounds must return together. If they were recorded as two steps, the first undo would
  // restore only one of them and canUndo() would still be true.
  w.document->undoManager().undo();
  EXPECT_EQ(source->text().string(), "Ab");
  EXPECT_EQ(text->bounds(), before);
  EXPECT_FALSE(w.document->undoManager().canUndo());
}

// Empty text has no outline to form a ratio with, so the usual formula cannot be used. Going from
// empty to text takes the new outline's proportions at the old height; going to empty leaves the
// bounds alone.
TEST(VLDocumentWindowTest, EmptyTextBeforeOrAfterKeepsTheProportionsOrTakesTheNewOnes) {
  DocumentWindow w;
  ASSERT_TRUE(w.window);
  struct Case {
    const char* before;
    const char* after;
    vl::Rect bounds;
    bool takesNewProportions;  // else the bounds stay
  } cases[] = {{"", "Abc", {100, 100, 50, 80}, true}, {"Abc", "", {100, 100, 200, 80}, false}};
  for (const Case& c : cases) {
    auto layer = vltest::textLayer(c.before, c.bounds);
    w.add(layer);
    w.window->setText(vltest::dejaVuText(c.after), layer);
    const vl::Rect after = layer->bounds();
    EXPECT_DOUBLE_EQ(after.size.height, c.bounds.size.height) << c.before << " -> " << c.after;
    EXPECT_NEAR(after.midX(), c.bounds.midX(), 1e-9);
    EXPECT_NEAR(after.midY(), c.bounds.midY(), 1e-9);
    if (c.takesNewProportions) {
      const vl::Size n = layer->dataSource()->outlineBoundsSize();
      // Example: an outline of 60 x 20 in the 80 high layer gives 80 / 20 * 60 = 240, centred on x
      // 125 like the 50 wide box before it.
      EXPECT_NEAR(after.size.width, c.bounds.size.height / n.height * n.width, 1e-9);
    } else {
      EXPECT_EQ(after, c.bounds);
    }
  }
  // Editing text opens the inspector on the text section.
  auto text = vltest::textLayer("Ab", {10, 10, 100, 50});
  w.add(text);
  // The two cases above left their layers in the document, so the new one is addressed as the
  // last, here index 2.
  select(w, {w.document->layers().size() - 1});
  // Hidden beforehand, so that editText() has to open the inspector as well as expand the section.
  w.window->setInspectorPanelVisible(false, false);
  w.window->editText();
  EXPECT_TRUE(w.window->isRightPanelVivisble());
  EXPECT_EQ(expandedSection(*w.window), "TEXT");
}

TEST(VLDocumentWindowTest, ASecondCrossFadeCutsTheFirstShortWithoutItsNotification) {
  DocumentWindow w;
  ASSERT_TRUE(w.window);
  VLWindowController& c = *w.window;
  // The window's own first fade (to the empty-selection view) ends first.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !c.isAnimating(); }, 3000));
  // A separate container keeps these fades away from the window's own panels. Only the first view
  // begins inside it; animateViews() gives each destination its parent.
  QWidget container(c.mainWindow());
  container.resize(200, 200);
  auto* a = new QWidget(&container);
  auto* b = new QWidget();
  auto* d = new QWidget();
  int finished = 0;
  auto watch = vl::NotificationCenter::defaultCenter().addObserver(
      VLAnimationDidFinishNotification, &c, [&](const vl::Notification&) { ++finished; });
  c.animateViews(&container, a, b);
  EXPECT_TRUE(c.isAnimating());
  // Called while the first fade is still running. The second change is made at once instead of
  // being queued or faded, so no animation is left when the call returns.
  c.animateViews(&container, b, d);  // cut short
  EXPECT_FALSE(c.isAnimating());
  EXPECT_EQ(d->parentWidget(), &container);
  EXPECT_FALSE(a->isVisible() && a->parentWidget() == &container);
  // Leaves time for a late notification from the abandoned fade to arrive. Without the pause, a
  // count of 0 would prove nothing.
  QTest::qWait(400);
  EXPECT_EQ(finished, 0);
  // An uninterrupted fade posts once at its end and leaves the destination alone.
  auto* e = new QWidget();
  c.animateViews(&container, d, e);
  EXPECT_TRUE(QTest::qWaitFor([&] { return finished == 1; }, 3000));
  EXPECT_FALSE(c.isAnimating());
  EXPECT_EQ(e->parentWidget(), &container);
  EXPECT_NE(d->parentWidget(), &container);
  // The same view twice does nothing.
  c.animateViews(&container, e, e);
  EXPECT_FALSE(c.isAnimating());
  // The container deletes only the children it still has, such as the last destination. The views
  // that were swapped out are deleted here, and a QWidget leaves its parent when deleted, so
  // nothing is freed twice.
  delete b;
  delete d;
}

TEST(VLDocumentWindowTest, APopUpFadesOutInSevenSteps) {
  QWidget popUp(nullptr, Qt::Tool | Qt::FramelessWindowHint);
  popUp.resize(100, 60);
  popUp.show();
  popUp.setWindowOpacity(1);
  int steps = 0;
  while (VLWindowController::fadeOut(&popUp) && steps < 20) ++steps;
  // fadeOut() returns true while the fade goes on, and the loop counts only those calls. The call
  // that returns false closes the window and is the seventh: 6 + 1. The limit of 20 keeps a fade
  // that never ends from hanging the test.
  EXPECT_EQ(steps + 1, 7);
  EXPECT_FALSE(popUp.isVisible());
  // Through the timer.
  popUp.setWindowOpacity(1);
  popUp.show();
  DocumentWindow w;
  ASSERT_TRUE(w.window);
  w.window->fadeOutAndCloseWindow(&popUp);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !popUp.isVisible(); }, 3000));
  // Objects released with deleteLater() exist until their deferred-delete event is handled.
  // Sending those events now lets the next check show that no timer stays behind on the pop-up.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(popUp.findChild<QTimer*>());
}

TEST(VLDocumentWindowTest, APinchMovesTheSliderAndASwipeWalksTheLayers) {
  DocumentWindow w;
  ASSERT_TRUE(w.window);
  VLWindowController& c = *w.window;
  w.add(vltest::shapeLayer({10, 10, 50, 50}));
  w.add(vltest::shapeLayer({80, 10, 50, 50}));
  // Starts from a zoom of 1, which the expected values depend on: a pinch of 0.1 gives 1.05, half
  // the pinch amount, on both the slider and the canvas.
  c.actualSize();
  c.beginGesture();
  c.magnify(0.1);
  EXPECT_EQ(c.gestureState(), 2);
  EXPECT_NEAR(c.zoomSliderPosition(), 1.05, 1e-3);
  EXPECT_NEAR(c.currentZoom(), 1.05, 1e-9);
  c.endGesture();
  EXPECT_EQ(c.gestureState(), 0);
  select(w, {0});
  // The sign runs against the index: -1 moves from layer 0 to layer 1, and 1 moves back.
  c.swipe(-1);
  EXPECT_EQ(w.canvas()->selectedLayerIndexes(), (VLIndexSet{1}));
  c.swipe(1);
  EXPECT_EQ(w.canvas()->selectedLayerIndexes(), (VLIndexSet{0}));
}

TEST(VLDocumentWindowTest, TheGlassPreferenceReplacesTheOverlayBehindTheCanvas) {
  DocumentWindow w;
  ASSERT_TRUE(w.window);
  vl::UserDefaults& defaults = vl::UserDefaults::standardUserDefaults();
  const bool saved = defaults.boolForKey(VLView::kSharpViewGlassOverlayKey);
  // The opposite of the current setting comes first, so the first pass is a real change whatever
  // the default is. Ending on the saved value also restores the preference.
  for (bool glass : {!saved, saved}) {
    defaults.setBool(glass, VLView::kSharpViewGlassOverlayKey);
    vl::NotificationCenter::defaultCenter().postNotification(VLValidateViewFromPrefsNotification, nullptr);
    // The outlet is read again on each pass because the overlay widget is replaced. A pointer kept
    // from the previous pass would refer to the old one.
    auto* overlay = qobject_cast<VLBackgroundView*>(w.window->ui().glassOverlayView);
    ASSERT_TRUE(overlay);
    EXPECT_EQ(overlay->objectName(), glass ? "glassVisualEffectView" : "glassBackgroundView");
    if (!glass) {
      EXPECT_EQ(overlay->backgroundColor(), QColor::fromRgbF(0.4, 0.4, 0.4, 1));
    }
    EXPECT_EQ(w.canvas()->isSharpViewGlassOverlay(), glass);
    EXPECT_EQ(overlay->parentWidget(), w.window->ui().rightSplitView);
  }
}

// The canvas pixels a render composited, as a share of the visible area.
double sharePainted(VLView& canvas) {
  // The visible rectangle is in document units while the statistics count device pixels, so both
  // sides are scaled by zoom and pixel ratio. At zoom 1 and ratio 2 an area of 100 x 100 is 40000
  // pixels, and 10000 drawn give 0.25.
  const vl::CompositorRenderStatistics& stats = canvas.renderNow();
  const vl::Rect shown = canvas.visibleRect();
  const double scale = canvas.zoom() * canvas.devicePixelScale();
  return double(stats.pixelsDrawn) / (shown.width() * scale * shown.height() * scale);
}

TEST(VLDocumentWindowTest, AnEditRedrawsTheEditedLayerAndAPreferenceThePage) {
  DocumentWindow w;
  ASSERT_TRUE(w.window);
  auto star = std::make_shared<VL3Layer>();
  star->init2D();
  star->setDataSource(VL3ShapeDataSource::initWithShape(VLShape::shapeWithName("5-Point Star")));
  star->setOriginPoint({250, 150});
  star->setSize({100, 100});
  star->styleUnit2D()->glowUnit()->setIsGlow(true);
  w.add(star);
  VLView& canvas = *w.canvas();
  // The first render paints everything. Its result is dropped, so that the next figure covers only
  // the edit.
  sharePainted(canvas);
  // An inspector's edit: the unit changes, the document asks its window to validate the view.
  star->styleUnit2D()->glowUnit()->setBlur(12);
  w.document->validateView();
  EXPECT_LT(sharePainted(canvas), 0.25) << "an edit of one small layer redrew the whole canvas";
  // The second validation follows no change, and the canvas must draw no pixel at all. This
  // separates asking for a check from forcing a repaint.
  w.document->validateView();
  EXPECT_EQ(canvas.renderNow().pixelsDrawn, 0) << "a validation without a change drew again";
  // A new page colour from the preferences redraws the page.
  const vl::Color saved = VLPreferencesController::backgroundColor();
  VLPreferencesController::setBackgroundColor(vl::Color::rgb(0.9, 0.8, 0.7, 1));
  vl::NotificationCenter::defaultCenter().postNotification(VLValidateViewFromPrefsNotification, nullptr);
  EXPECT_GT(sharePainted(canvas), 0.5);
  // The page colour is shared by the whole program, so it is put back and announced again.
  // Otherwise later tests would start with the changed colour.
  VLPreferencesController::setBackgroundColor(saved);
  vl::NotificationCenter::defaultCenter().postNotification(VLValidateViewFromPrefsNotification, nullptr);
}

// The whole window drawn at the device-pixel ratio.
QImage grabWindow(VLWindowController& window, double dpr) {
  QMainWindow* main = window.mainWindow();
  // The ratio is set before the events are handled and the canvas is rendered, so the frame copied
  // into the image already has the right resolution. Set later, the canvas would be drawn at the
  // old scale.
  window.canvas()->setDevicePixelScaleOverride(dpr);
  QApplication::processEvents();
  window.canvas()->renderNow();
  // Created in device pixels: a 1000 x 640 window at ratio 2 needs 2000 x 1280. Giving the image
  // the same ratio then lets the window paint in its normal coordinates.
  QImage image(main->size() * dpr, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(dpr);
  // A new QImage holds undefined pixels. Filling it gives any spot the widgets leave transparent a
  // fixed colour, so the comparison is repeatable.
  image.fill(Qt::black);
  main->render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
  window.canvas()->setDevicePixelScaleOverride(0);
  return image;
}

TEST(VLDocumentWindowTest, TheEmptyWindowAndASelectedTextLayerMatchTheReferences) {
  struct Shot {
    bool withText;
    double dpr;
    const char* name;
    const char* variable;
  } shots[] = {{false, 1, "window/empty-1x.png", "VELLORA_WRITE_WINDOW_EMPTY_1X"},
               {false, 2, "window/empty-2x.png", "VELLORA_WRITE_WINDOW_EMPTY_2X"},
               {true, 1, "window/text-1x.png", "VELLORA_WRITE_WINDOW_TEXT_1X"},
               {true, 2, "window/text-2x.png", "VELLORA_WRITE_WINDOW_TEXT_2X"}};
  // The application's default: the glass backdrop around the page.
  vl::UserDefaults& defaults = vl::UserDefaults::standardUserDefaults();
  const bool glass = defaults.boolForKey(VLView::kSharpViewGlassOverlayKey);
  // Set before the first window is built, like the two tab indexes below, so each window starts
  // from this state and not from what earlier tests or the user left stored.
  defaults.setBool(true, VLView::kSharpViewGlassOverlayKey);
  // The content panel on its first tab, the first style category.
  defaults.setInteger(0, "RecentContentSourceIndex");
  defaults.setInteger(0, "RecentTemplatesCategoryIndex");
  for (const Shot& s : shots) {
    // Each shot gets a new window with fixed document and window sizes, since the references can
    // only be compared with images of the same dimensions.
    DocumentWindow w({600, 400}, QSize(1000, 640));
    ASSERT_TRUE(w.window);
    if (s.withText) {
      w.add(vltest::textLayer("Vellora", {100, 140, 400, 120}));
      select(w, {0});
    }
    w.window->layoutViewContainersWithAnimation(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.window->isAnimating(); }, 2000));
    // The inspector's switches animate their knobs into place after a selection.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          // The switches are looked up again on each poll, so ones created while waiting are
          // included. With no switches at all, none_of is true and the wait ends at once.
          const QList<VLSwitchButton*> switches = w.window->mainWindow()->findChildren<VLSwitchButton*>();
          return std::none_of(switches.begin(), switches.end(),
                              [](const VLSwitchButton* b) { return b->cell().isAnimation(); });
        },
        3000));
    const QImage image = grabWindow(*w.window, s.dpr);
    ASSERT_EQ(image.size(), QSize(1000, 640) * s.dpr);
    const vltest::GoldenComparison c = vltest::compareWithGolden(image, s.name, s.variable);
    EXPECT_TRUE(c.loaded) << s.name;
    // Glyph edges may be smoothed a little differently; a layer, a handle or
    // an inspector section drawn otherwise or missing is far more than this.
    if (c.loaded) {
      // One pixel in 500 may differ: 1280 of the 640000 pixels at ratio 1, and 5120 of 2560000 at
      // ratio 2. The limit grows with the image, so both sizes are judged equally strictly.
      EXPECT_LE(c.differing, image.width() * image.height() / 500) << s.name << " worst " << c.worst;
    }
  }
  defaults.setBool(glass, VLView::kSharpViewGlassOverlayKey);
}

}  // namespace
