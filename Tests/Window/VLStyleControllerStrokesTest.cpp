// The style inspector's stroke list: the list maths over the selected
// layers' stroke units, and the STROKE section driven on a real document
// window (offscreen) with its undo steps and the exported page.
#include <gtest/gtest.h>

#include <QApplication>
#include <QColorDialog>
#include <QLineEdit>
#include <QTest>

#include <cmath>

#include "ArchiveKeys.h"
#include "Canvas/VLView.h"
#include "Controls/VLColorPanel.h"
#include "Controls/VLColorWell.h"
#include "Controls/VLPopUpButton.h"
#include "Controls/VLSharpButton.h"
#include "Controls/VLSlider.h"
#include "Controls/VLStepper.h"
#include "Controls/VLStrokeTableCellView.h"
#include "Controls/VLSwitchButton.h"
#include "Controls/VLTextField.h"
#include "Core3/VL3StrokeUnit.h"
#include "Core3/VL3StyleUnit2D.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/UndoManager.h"
#include "Platform/Graphics/Color.h"
#include "Support/GoldenImage.h"
#include "Support/TestEnvironment.h"
#include "VLNotifications.h"
#include "Window/DocumentWindowFixture.h"
#include "Window/VLInspectorSections.h"
#include "Window/VLStyleController.h"
#include "Window/VLStyleInspectorStroke.h"

namespace {

using vl::Color;
using vl::Value;

// Setup code and assertions use these same constants, because several tests compare whole colours
// with == and a separately written literal could differ in a component.
const Color kRed = Color::rgb(1, 0, 0, 1);
const Color kBlue = Color::rgb(0, 0, 1, 1);
const Color kGreen = Color::rgb(0, 0.6, 0, 1);

// Tests compare undo action names through this lookup, so they hold for whatever text the bundle
// gives a key, not for one fixed wording.
std::string localized(const char* key) { return vl::Bundle::mainBundle().localizedString(key); }

// A unit with strokes of the given shown widths, red then blue alternately.
std::shared_ptr<VL3StrokeUnit> unitWithWidths(std::vector<double> widths, double factor) {
  // The unit stores widths without its scale factor, so each shown width is divided by the factor
  // on the way in. A shown 3 with factor 2 is stored as 1.5. The factor must not be zero.
  auto unit = std::make_shared<VL3StrokeUnit>();
  unit->setScaleFactor(factor);
  vl::Array list;
  for (size_t i = 0; i < widths.size(); ++i)
    list.push_back(Value(VL3StrokeUnit::strokeWithColor(i % 2 ? kBlue : kRed, widths[i] / factor)));
  unit->setStrokeList(list);
  return unit;
}

// The shown widths of a list as the unit would show them.
std::vector<double> shownWidths(const Value& list, double factor) {
  // Reverses the division in unitWithWidths: a stored 1.5 with factor 2 reads as 3 again. The
  // caller must pass the factor of the unit the list came from, since the list itself doesn't
  // carry it.
  std::vector<double> widths;
  for (const Value& stroke : list.arrayValue()) widths.push_back(stroke["width"].doubleValue() * factor);
  return widths;
}

// Checks the floor on control values first, then spreads one shown width over several units. Each
// result list stands at the index of its unit, which is how the caller can match lists to layers.
TEST(StrokeListMaths, WidthsAtARowReachOnlyUnitsThatHaveTheRowScaledByEachFactor) {
  const struct {
    double control, stored;
  } raised[] = {{0, 0.1}, {0.05, 0.1}, {0.1, 0.1}, {-3, 0.1}, {NAN, 0.1}, {2.5, 2.5}};
  // Values below 0.1, negative ones included, come out as 0.1, and 2.5 passes unchanged. NaN has
  // its own case because it compares false with every number, so a floor made of a single
  // less-than test could let it through.
  for (const auto& r : raised) EXPECT_DOUBLE_EQ(VLStyleController::strokeWidthFromControl(r.control), r.stored) << r.control;

  // The second unit has factor 2 and stores 1.5 for its shown 3. The null entry stands for a layer
  // that has no stroke unit at all.
  const VLStyleController::StrokeUnits units = {unitWithWidths({1, 2}, 1), unitWithWidths({3}, 2), nullptr};
  const struct {
    size_t row;
    std::vector<double> first, second;
  } cases[] = {{0, {6, 2}, {6}}, {1, {1, 6}, {3}}, {5, {1, 2}, {3}}};
  // The new shown width is 6. For row 0 the first unit has to store 6 and the second 6 / 2 = 3, so
  // both show 6. Row 1 exists in the first unit only, and row 5 in neither, yet both units still
  // get a list back with their old widths.
  for (const auto& c : cases) {
    const std::vector<Value> lists = VLStyleController::strokeListsWithWidth(units, 6, c.row);
    ASSERT_EQ(lists.size(), 3u);
    EXPECT_EQ(shownWidths(lists[0], 1), c.first) << "row " << c.row;
    EXPECT_EQ(shownWidths(lists[1], 2), c.second) << "row " << c.row;
    EXPECT_TRUE(lists[2].isNull()) << "a layer without strokes gets no list";
  }
  // The stored width is read here, not the shown one: 3 / 2 = 1.5. The new lists are separate
  // results that take effect only when someone sets them on the units.
  EXPECT_EQ(units[1]->strokeList()[0]["width"].doubleValue(), 1.5) << "the units themselves are unchanged";
}

// Each pass asks for a description, checks it and appends it to the same unit, so the next pass
// sees one stroke more. The order matters because the description depends on how many strokes the
// unit already has.
TEST(StrokeListMaths, NewStrokesFollowTheParityOfTheCurrentUnitAndAreAppendedToEveryUnit) {
  // From no stroke: black, grey, then solid copies of strokes 0 and 1.
  auto current = unitWithWidths({}, 2);
  // Widths here are shown widths. The unit's factor is 2, so a shown 1 means a stored 0.5, which
  // the loop multiplies by 2 before comparing.
  const struct {
    Color color;
    double shownWidth;
  } expected[] = {{Color::rgb(0, 0, 0, 1), 1}, {Color::white(0.73, 1), 1}, {Color::rgb(0, 0, 0, 1), 1},
                  {Color::white(0.73, 1), 1}};
  for (size_t i = 0; i < 4; ++i) {
    // With two strokes present, the third description is derived from stroke 0. Making stroke 0
    // dotted just before that shows that colour and width are copied while the dash style isn't.
    if (i == 2) current->setStrokeStyle(VL3StrokeUnit::kDots, 0);  // a dashed stroke is copied solid
    const vl::Dictionary d = VLStyleController::newStrokeDescription(*current);
    EXPECT_EQ(d.at("strokeStyle").integerValue(), VL3StrokeUnit::kSolid) << i;
    EXPECT_DOUBLE_EQ(d.at("width").doubleValue() * 2, expected[i].shownWidth) << i;
    const Color c = vl::ValueConvert<Color>::from(d.at("color"));
    EXPECT_NEAR(c.red(), expected[i].color.red(), 1e-9) << i;
    EXPECT_NEAR(c.green(), expected[i].color.green(), 1e-9) << i;
    // Puts the description into the unit so that the count grows; without this every pass would
    // see an empty unit and get black.
    current->setStrokeList(current->strokeListAddStrokeDesc(d));
  }
  ASSERT_EQ(current->countStroke(), 4u);

  // Both factors are 1, so the stored width 5 is also the shown one. The empty unit receives a
  // list of one stroke, whereas a null unit in the width test got no list.
  const VLStyleController::StrokeUnits units = {unitWithWidths({1, 2}, 1), unitWithWidths({}, 1)};
  const vl::Dictionary added = VL3StrokeUnit::strokeWithColor(kGreen, 5);
  const std::vector<Value> lists = VLStyleController::strokeListsAddingStroke(units, added);
  EXPECT_EQ(shownWidths(lists[0], 1), (std::vector<double>{1, 2, 5}));
  EXPECT_EQ(shownWidths(lists[1], 1), (std::vector<double>{5}));
}

// Deleting uses one row index for all units. Row 0 takes the only stroke of the second unit, row 2
// exists in the first unit only, and row 3 lies past the end of both, so nothing is removed.
TEST(StrokeListMaths, DeletingARowAndTheRowSelectedAfterwards) {
  const VLStyleController::StrokeUnits units = {unitWithWidths({1, 2, 3}, 1), unitWithWidths({4}, 1)};
  const struct {
    size_t row;
    std::vector<double> first, second;
  } cases[] = {{0, {2, 3}, {}}, {2, {1, 2}, {4}}, {3, {1, 2, 3}, {4}}};
  for (const auto& c : cases) {
    const std::vector<Value> lists = VLStyleController::strokeListsMinusStroke(units, c.row);
    EXPECT_EQ(shownWidths(lists[0], 1), c.first) << c.row;
    EXPECT_EQ(shownWidths(lists[1], 1), c.second) << c.row;
  }
  // The row is limited to 0 through left - 1, and -1 means there is nothing left to select.
  // Deleting row 4 with 4 rows left gives 3, row 7 with 2 left gives 1, and row -1 with 2 left
  // gives 0.
  const struct {
    int row, left, selected;
  } next[] = {{4, 4, 3}, {1, 4, 1}, {0, 0, -1}, {0, 3, 0}, {7, 2, 1}, {-1, 2, 0}};
  for (const auto& n : next) EXPECT_EQ(VLStyleController::rowAfterDelete(n.row, n.left), n.selected) << n.row;
}

// The STROKE section of a real window showing one or two layers.
class StrokeSection : public ::testing::Test {
 protected:
  // The font file is static state that outlives this fixture, which is why TearDown sets it again.
  // A failed assertion here keeps the test body from running, so tests use the window and
  // controller without checking them.
  void SetUp() override {
    VL3Layer::setDefaultTextFontFile(vltest::dejaVuSansPath());
    ASSERT_NE(w.window, nullptr);
    style = w.window->styleController();
    ASSERT_NE(style, nullptr);
  }
  void TearDown() override { VL3Layer::setDefaultTextFontFile(""); }

  // Events are processed after the selection and again after the section switch, so handlers
  // waiting on either have run before a test looks at the table. Tests also call this again to
  // refill the table after they changed strokes directly on a unit.
  void select(const VLIndexSet& indexes) {
    w.canvas()->setSelectedLayerIndexes(indexes);
    QApplication::processEvents();
    w.window->switchInspectorViewWithIdentifier(VLInspectorSections::Stroke);
    QApplication::processEvents();
  }
  // One user action: the event loop runs and closes its undo group.
  void step(const std::function<void()>& action) {
    // Closing the group explicitly is what lets tests count steps: two calls give two undo steps,
    // while everything done inside one action lands in a single step.
    action();
    QApplication::processEvents();
    w.document->undoManager().endEventGroup();
  }
  const VLStyleInspectorStrokeUI& ui() const { return style->strokeUI(); }
  // The cell is looked up on every call, so an assertion after an edit or an undo reads the cell
  // the table has at that moment.
  VLStrokeTableCellView* row(int r) const { return ui().strokeTableView->cellViewAtRow(r); }
  // Follows styleUnit2D without a null check, so the layer must have a 2D style unit.
  static std::shared_ptr<VL3StrokeUnit> strokes(const std::shared_ptr<VL3Layer>& layer) {
    return layer->styleUnit2D()->strokeUnit();
  }
  // A serialized snapshot of the whole stroke unit. Comparing two of them covers the list, its
  // styles and the on switch together.
  static Value stored(const std::shared_ptr<VL3Layer>& layer) { return strokes(layer)->serialize(); }

  vltest::DocumentWindow w;
  VLStyleController* style = nullptr;
};

TEST_F(StrokeSection, TheTableShowsTheCurrentLayersStrokesAndTheirValues) {
  auto layer = vltest::shapeLayer({100, 100, 200, 100});
  w.add(layer);
  strokes(layer)->setStrokeList({Value(VL3StrokeUnit::strokeWithColor(kRed, 2)), Value(VL3StrokeUnit::strokeWithColor(kBlue, 4))});
  // The second argument is the stroke index, so only row 1 becomes dash-dot and row 0 stays as
  // created.
  strokes(layer)->setStrokeStyle(VL3StrokeUnit::kDashDot, 1);
  strokes(layer)->setIsStroke(true);
  select({0});
  ASSERT_EQ(style->numberOfRowsInStrokeTable(), 2);
  ASSERT_EQ(ui().strokeTableView->numberOfRows(), 2);
  EXPECT_EQ(row(1)->widthTextField()->text(), "4");
  // The slider works on a finer scale than the field: width 4 sits at slider value 40.
  EXPECT_EQ(row(1)->widthSlider()->value(), 40);
  EXPECT_EQ(row(1)->colorWell()->color(), kBlue);
  // The selected item's index is compared with the style constant itself, so the pop-up's items
  // must stay in the order of the VL3StrokeUnit style constants.
  EXPECT_EQ(row(1)->styleButton()->indexOfSelectedItem(), VL3StrokeUnit::kDashDot);
  EXPECT_EQ(row(0)->colorWell()->color(), kRed);
  // Every control of a row lies inside the inspector column.
  for (QWidget* control : row(0)->findChildren<QWidget*>()) {
    if (control->isWindow()) continue;  // the pop-up's menu
    // Takes the right edge of each control in the coordinates of the section's host widget, so
    // nested layouts and offsets within the cell are included.
    EXPECT_LE(control->mapTo(ui().host, QPoint(control->width(), 0)).x(), ui().host->width())
        << control->metaObject()->className() << " " << control->accessibleName().toStdString();
  }

  // The style column answers with a dictionary of both width and dash style, since one stroke
  // preview needs the two; the width column answers with a bare number.
  const Value style1 = style->strokeTableObjectValue("style", 1);
  EXPECT_EQ(style1["width"].doubleValue(), 4);
  EXPECT_EQ(style1["style"].integerValue(), VL3StrokeUnit::kDashDot);
  EXPECT_EQ(style->strokeTableObjectValue("width", 0).doubleValue(), 2);
  EXPECT_TRUE(style->strokeTableObjectValue("color", 0)["color"].objectAs<vl::ColorObject>());
  // Row 2 is past the two strokes, "other" is no known column and -1 is a negative row. All three
  // get the same fixed answer instead of an access outside the list.
  for (const auto& [column, r] : std::vector<std::pair<std::string, int>>{{"width", 2}, {"other", 0}, {"style", -1}})
    EXPECT_EQ(style->strokeTableObjectValue(column, r), Value("")) << column << " " << r;
  EXPECT_TRUE(style->strokeTableShouldSelectRow(1));
  EXPECT_FALSE(style->strokeTableShouldSelectRow(2));

  // Selecting a row remembers it in the unit, lets the colour wells go and enables delete.
  int released = 0;
  // Only notifications sent for this window's main window are counted. The counter is declared
  // before the observation because the callback holds a reference to it.
  auto watch = vl::NotificationCenter::defaultCenter().addObserver(
      VLDiacivateAllColorWellsNotification, w.window->mainWindow(), [&](const vl::Notification&) { ++released; });
  EXPECT_FALSE(ui().deleteStrokeButton->isEnabled());
  // A real mouse click three pixels inside the row's corner, so the view's own selection handling
  // is exercised and not just the selectRow call.
  QTest::mouseClick(ui().strokeTableView->viewport(), Qt::LeftButton, {},
                    ui().strokeTableView->visualItemRect(ui().strokeTableView->item(1)).topLeft() + QPoint(3, 3));
  EXPECT_EQ(ui().strokeTableView->selectedRow(), 1);
  EXPECT_EQ(strokes(layer)->selectedStrokeIndex(), 1u);
  // Exactly one notification per selection change: a second one would mean the selection was
  // handled twice.
  EXPECT_EQ(released, 1);
  EXPECT_TRUE(ui().deleteStrokeButton->isEnabled());
  EXPECT_EQ(ui().widthStrokeTextField->text(), "4") << "the selected stroke's width below the table";
  // The width controls below the table edit the selected stroke, one undo step each.
  vl::UndoManager& undo = w.document->undoManager();
  // Drops the history so far, so the count of 2 further down covers just the stepper and the text
  // field.
  undo.removeAllActions();
  // One press of the up key adds 0.5, taking the selected stroke from 4 to 4.5 while row 0 keeps
  // its 2.
  step([&] { QTest::keyClick(ui().widthStrokeStepper, Qt::Key_Up); });
  EXPECT_EQ(strokes(layer)->widthStrokeForIndex(1), 4.5);
  EXPECT_EQ(strokes(layer)->widthStrokeForIndex(0), 2);
  EXPECT_EQ(row(1)->widthTextField()->text(), "4.5") << "the row follows";
  step([&] {
    // Setting text from code doesn't emit editingFinished, so the test emits it to act as the end
    // of typing.
    ui().widthStrokeTextField->setText("0.01");
    Q_EMIT ui().widthStrokeTextField->editingFinished();
  });
  // The typed 0.01 is below the smallest width and is stored as 0.1. A tolerance is used because
  // the width passes through the scale factor.
  EXPECT_NEAR(strokes(layer)->widthStrokeForIndex(1), 0.1, 1e-9);
  EXPECT_EQ(undo.undoCount(), 2u);
  EXPECT_EQ(undo.undoActionName(), localized("CHANGE_STROKE_WIDTH"));
  // The first undo goes from 0.1 back to 4.5, the second from 4.5 back to 4. The text field below
  // the table has to follow as well.
  undo.undo();
  undo.undo();
  EXPECT_EQ(strokes(layer)->widthStrokeForIndex(1), 4);
  EXPECT_EQ(ui().widthStrokeTextField->text(), "4");
  ui().strokeTableView->deselectAll();
  // The total is 2 after selecting and deselecting, which also shows that the width edits and
  // undos in between sent no such notification.
  EXPECT_EQ(released, 2);
  EXPECT_FALSE(ui().deleteStrokeButton->isEnabled());

  // A 3D layer or no selection: no rows.
  select({});
  EXPECT_EQ(style->numberOfRowsInStrokeTable(), 0);
}

// Layer a has two strokes and layer b one, so row 1 is missing in b and row 0 is common to both.
// Neither layer's strokes are switched on at the start, which the last undo relies on.
TEST_F(StrokeSection, EditsWithTwoLayersReachTheRowsEachLayerHas) {
  auto a = vltest::shapeLayer({50, 50, 200, 100});
  auto b = vltest::shapeLayer({300, 200, 200, 100});
  w.add(a);
  w.add(b);
  strokes(a)->setStrokeList({Value(VL3StrokeUnit::strokeWithColor(kRed, 2)), Value(VL3StrokeUnit::strokeWithColor(kBlue, 3))});
  strokes(b)->setStrokeList({Value(VL3StrokeUnit::strokeWithColor(kRed, 5))});
  select({0, 1});
  ASSERT_EQ(ui().strokeTableView->numberOfRows(), 2) << "the first selected layer's strokes";
  vl::UndoManager& undo = w.document->undoManager();
  undo.removeAllActions();

  // Width of row 1: only the first layer has it.
  step([&] {
    row(1)->widthTextField()->setText("7");
    Q_EMIT row(1)->widthTextField()->editingFinished();
  });
  EXPECT_EQ(strokes(a)->widthStrokeForIndex(1), 7);
  EXPECT_EQ(strokes(b)->countStroke(), 1u);
  EXPECT_EQ(strokes(b)->widthStrokeForIndex(0), 5);
  // Layer b is switched on too, although its only stroke kept its width because it has no row 1.
  EXPECT_TRUE(strokes(a)->isStroke() && strokes(b)->isStroke()) << "a width edit turns the strokes on";
  EXPECT_EQ(undo.undoActionName(), localized("CHANGE_STROKE_WIDTH"));
  // New width and switching on, for both layers, form one undo step.
  EXPECT_EQ(undo.undoCount(), 1u);

  // A width of 0 typed is stored as 0.1.
  step([&] {
    row(0)->widthTextField()->setText("0");
    Q_EMIT row(0)->widthTextField()->editingFinished();
  });
  EXPECT_NEAR(strokes(a)->widthStrokeForIndex(0), 0.1, 1e-9);
  EXPECT_NEAR(strokes(b)->widthStrokeForIndex(0), 0.1, 1e-9);
  EXPECT_EQ(row(0)->widthTextField()->text(), "0.1");

  // Colour of row 0 reaches both layers; dash style of row 0 the current layer only.
  step([&] { row(0)->colorWell()->setColor(kGreen); });
  EXPECT_EQ(strokes(a)->strokeColorForIndex(0), kGreen);
  EXPECT_EQ(strokes(b)->strokeColorForIndex(0), kGreen);
  EXPECT_EQ(strokes(a)->strokeColorForIndex(1), kBlue);
  EXPECT_EQ(undo.undoActionName(), localized("CHANGE_STROKE_COLOR"));
  // Triggers the menu action found at the constant's value, which works only while menu order and
  // style constants agree.
  step([&] { row(0)->styleButton()->itemMenu()->actions().at(VL3StrokeUnit::kLongDash)->trigger(); });
  EXPECT_EQ(strokes(a)->strokeStyleForIndex(0), VL3StrokeUnit::kLongDash);
  // Unlike width and colour, the dash style doesn't spread: b has a row 0 too, but its stroke
  // stays solid.
  EXPECT_EQ(strokes(b)->strokeStyleForIndex(0), VL3StrokeUnit::kSolid);
  EXPECT_EQ(undo.undoActionName(), localized("CHANGE_STROKE_STYLE"));
  // Two width edits, one colour and one dash style, each as its own step.
  EXPECT_EQ(undo.undoCount(), 4u);

  // Undo walks back step by step.
  undo.undo();
  EXPECT_EQ(strokes(a)->strokeStyleForIndex(0), VL3StrokeUnit::kSolid);
  EXPECT_EQ(row(0)->styleButton()->indexOfSelectedItem(), VL3StrokeUnit::kSolid) << "undo refreshes the rows";
  undo.undo();
  EXPECT_EQ(strokes(a)->strokeColorForIndex(0), kRed);
  EXPECT_EQ(strokes(b)->strokeColorForIndex(0), kRed);
  // Takes back the typed 0. The check on b shows that one undo restores every layer the edit
  // reached, here from 0.1 to 5.
  undo.undo();
  EXPECT_EQ(strokes(b)->widthStrokeForIndex(0), 5);
  undo.undo();
  EXPECT_EQ(strokes(a)->widthStrokeForIndex(1), 3);
  // Undoing the first width edit also switches the strokes off again, so switching on belongs to
  // that same step.
  EXPECT_FALSE(strokes(a)->isStroke());

  // Deleting the only stroke of the selected layers turns their strokes off.
  strokes(a)->setStrokeList({Value(VL3StrokeUnit::strokeWithColor(kRed, 2))});
  // The strokes are set directly on the units here, outside the controller, so the selection is
  // made again below to refill the table.
  strokes(a)->setIsStroke(true);
  strokes(b)->setIsStroke(true);
  select({0, 1});
  // Delete needs a selected row; the button is disabled without one.
  ui().strokeTableView->selectRow(0);
  step([&] { QTest::mouseClick(ui().deleteStrokeButton, Qt::LeftButton); });
  EXPECT_EQ(strokes(a)->countStroke(), 0u);
  EXPECT_EQ(strokes(b)->countStroke(), 0u);
  // Row 0 was the only stroke in both layers, and an empty list can't stay switched on. One undo
  // brings back both the strokes and the switch.
  EXPECT_FALSE(strokes(a)->isStroke() || strokes(b)->isStroke());
  EXPECT_FALSE(ui().deleteStrokeButton->isEnabled());
  EXPECT_EQ(ui().strokeTableView->numberOfRows(), 0);
  EXPECT_EQ(undo.undoActionName(), localized("DELETE_STROKE"));
  undo.undo();
  EXPECT_EQ(strokes(a)->countStroke(), 1u);
  EXPECT_TRUE(strokes(b)->isStroke());
}

// A 3D layer still carries a 2D style unit with a stroke list, so an edit that walked all selected
// layers could change strokes that aren't shown in the table.
TEST_F(StrokeSection, AWidthEditLeavesTheStrokesOfA3DLayerInTheSelection) {
  auto flat = vltest::shapeLayer({50, 50, 200, 100});
  auto deep = vltest::shapeLayer({300, 200, 200, 100}, true);
  w.add(flat);
  w.add(deep);
  // Guards the calls below, since strokes() would follow a null pointer for a layer without a 2D
  // unit.
  ASSERT_TRUE(deep->styleUnit2D() && strokes(deep));
  const vl::Array kept = {Value(VL3StrokeUnit::strokeWithColor(kRed, 2)), Value(VL3StrokeUnit::strokeWithColor(kBlue, 3))};
  strokes(deep)->setStrokeList(kept);
  select({0, 1});
  // One row is the flat layer's own default stroke. The two strokes given to the 3D layer would
  // show as two rows if they counted.
  ASSERT_EQ(ui().strokeTableView->numberOfRows(), 1);
  step([&] {
    row(0)->widthTextField()->setText("6");
    Q_EMIT row(0)->widthTextField()->editingFinished();
  });
  EXPECT_EQ(strokes(flat)->widthStrokeForIndex(0), 6);
  // Compares the complete list, so a changed colour or style would fail as well as a changed
  // width.
  EXPECT_EQ(strokes(deep)->strokeList(), kept) << "the 3D layer's 2D strokes are not touched";
}

TEST_F(StrokeSection, DeletingTheLastOfFiveRowsSelectsTheNewLastRow) {
  auto layer = vltest::shapeLayer({100, 100, 200, 100});
  w.add(layer);
  vl::Array five;
  // Each width is its row number plus 1, so the width at an index tells which stroke is there.
  // After the delete, width 4 at index 3 proves that the fifth stroke went.
  for (int i = 1; i <= 5; ++i) five.push_back(Value(VL3StrokeUnit::strokeWithColor(kRed, i)));
  strokes(layer)->setStrokeList(five);
  strokes(layer)->setIsStroke(true);
  select({0});
  ui().strokeTableView->selectRow(4);
  step([&] { ui().deleteStrokeButton->click(); });
  EXPECT_EQ(strokes(layer)->countStroke(), 4u);
  EXPECT_EQ(strokes(layer)->widthStrokeForIndex(3), 4);
  // Row 4 no longer exists among four rows, so the selection moves to 3, and the unit's remembered
  // index has to agree with the table.
  EXPECT_EQ(ui().strokeTableView->selectedRow(), 3);
  EXPECT_EQ(strokes(layer)->selectedStrokeIndex(), 3u);
  EXPECT_TRUE(ui().deleteStrokeButton->isEnabled());
  // Strokes remain, so the switch stays on, in contrast to deleting the only one.
  EXPECT_TRUE(strokes(layer)->isStroke());
}

// The table keeps its row when another layer is selected, while each unit remembers an index of
// its own. Delete must follow the row the user sees.
TEST_F(StrokeSection, DeleteRemovesTheRowShownSelectedAfterTheLayerChanged) {
  auto a = vltest::shapeLayer({50, 50, 200, 100});
  auto b = vltest::shapeLayer({300, 200, 200, 100});
  w.add(a);
  w.add(b);
  for (const auto& layer : {a, b}) {
    strokes(layer)->setStrokeList({Value(VL3StrokeUnit::strokeWithColor(kRed, 2)), Value(VL3StrokeUnit::strokeWithColor(kBlue, 3))});
    strokes(layer)->setIsStroke(true);
  }
  select({0});
  ui().strokeTableView->selectRow(1);
  // The test picks row 1 while layer a is current and never picks a row for b, so b's own
  // remembered index can't be relied on here.
  select({1});
  ASSERT_EQ(ui().strokeTableView->selectedRow(), 1) << "the row stays selected for the other layer";
  step([&] { ui().deleteStrokeButton->click(); });
  ASSERT_EQ(strokes(b)->countStroke(), 1u);
  EXPECT_EQ(strokes(b)->strokeColorForIndex(0), kRed) << "the blue row shown selected went";
  // Layer a is no longer in the selection and keeps both strokes.
  EXPECT_EQ(strokes(a)->countStroke(), 2u);
}

TEST_F(StrokeSection, TheSectionSwitchGivesALayerWithoutStrokesABlackOne) {
  auto bare = vltest::shapeLayer({50, 50, 200, 100});
  auto stroked = vltest::shapeLayer({300, 200, 200, 100});
  w.add(bare);
  w.add(stroked);
  strokes(bare)->setStrokeList({});
  strokes(stroked)->setStrokeList({Value(VL3StrokeUnit::strokeWithColor(kRed, 3))});
  vl::UndoManager& undo = w.document->undoManager();
  // Each entry holds a layer, its index in the document and the stroke count expected after
  // switching on. The bare layer goes from none to one; the other keeps its single red stroke.
  for (const auto& [layer, index, count] :
       std::vector<std::tuple<std::shared_ptr<VL3Layer>, size_t, size_t>>{{bare, 0, 1}, {stroked, 1, 1}}) {
    select({index});
    VLSwitchButton* toggle = nullptr;
    // The switch is found by its localized accessible name. Hidden matches are ignored, because a
    // click has to go to one that is shown.
    for (VLSwitchButton* s : w.window->mainWindow()->findChildren<VLSwitchButton*>())
      if (s->accessibleName() == QString::fromStdString(localized("Stroke")) + " on" && s->isVisible()) toggle = s;
    ASSERT_NE(toggle, nullptr);
    undo.removeAllActions();
    step([&] { QTest::mouseClick(toggle, Qt::LeftButton); });
    EXPECT_TRUE(strokes(layer)->isStroke()) << index;
    ASSERT_EQ(strokes(layer)->countStroke(), count) << index;
    EXPECT_EQ(strokes(layer)->strokeColorForIndex(0), layer == bare ? Color::rgb(0, 0, 0, 1) : kRed);
    EXPECT_EQ(ui().strokeTableView->numberOfRows(), static_cast<int>(count));
    EXPECT_EQ(undo.undoCount(), 1u) << "the switch is one step";
    undo.undo();
    EXPECT_FALSE(strokes(layer)->isStroke()) << "undo turns the strokes off";
    // For the bare layer this means the count stays 1: undo takes back the switch, but the black
    // stroke that came with it remains.
    EXPECT_EQ(strokes(layer)->countStroke(), count) << "and keeps the stroke";
  }
}

QImage exportedPage(VL3Document& document) {
  // Gives back a null image when the export has no data. Its size is 0 by 0 and it holds no
  // pixels, so callers that need a picture must also look for pixels that should be there.
  document.setExportDocumentType(std::string("public.png"));
  const std::optional<vl::Data> png = document.dataOfType("public.png");
  if (!png) return {};
  return QImage::fromData(png->data(), int(png->size()), "PNG").convertToFormat(QImage::Format_ARGB32);
}

// Pixels near the colour.
int pixelsOf(const QImage& image, QColor colour) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      // Adds up the differences of the three channels and ignores alpha. Against pure red, (240,
      // 10, 10) gives 15 + 10 + 10 = 35 and counts, which lets in slightly blended edge pixels.
      if (std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) + std::abs(c.blue() - colour.blue()) < 40)
        ++n;
    }
  return n;
}

// Plays through one editing session and records the stored strokes after each step. The records
// are used twice: to check the number of undo steps on the way and to compare every state on the
// way back.
TEST_F(StrokeSection, SessionAddTwoStrokesDashOneChangeWidthAndColour) {
  auto text = vltest::textLayer("Ab", {150, 120, 300, 140});
  w.add(text);
  strokes(text)->setStrokeList({});
  select({0});
  vl::UndoManager& undo = w.document->undoManager();
  undo.removeAllActions();
  const QImage plain = exportedPage(*w.document);
  // Starts with the state before any edit, so stages always holds one entry more than there have
  // been checked steps.
  std::vector<Value> stages{stored(text)};
  auto expectStep = [&](const char* name) {
    EXPECT_EQ(undo.undoActionName(), localized(name));
    // The size is read before the new snapshot is added. After the first edit it is 1, the
    // expected undo count; after the fifth it is 5.
    EXPECT_EQ(undo.undoCount(), stages.size()) << name << ": one undo step";
    stages.push_back(stored(text));
  };

  // Two strokes from the footer: black, then light grey.
  step([&] { QTest::mouseClick(ui().addStrokeButton, Qt::LeftButton); });
  expectStep("ADD_STROKE");
  step([&] { QTest::mouseClick(ui().addStrokeButton, Qt::LeftButton); });
  expectStep("ADD_STROKE");
  ASSERT_EQ(strokes(text)->countStroke(), 2u);
  EXPECT_TRUE(strokes(text)->isStroke());
  EXPECT_EQ(ui().strokeTableView->selectedRow(), 1) << "the new stroke is selected";
  EXPECT_EQ(strokes(text)->strokeColorForIndex(0), Color::rgb(0, 0, 0, 1));
  const Value stroke1 = stored(text)[key_styleStrokeList].arrayValue().at(1);
  // Fails early if the second stroke isn't stored as a dictionary, since later checks read its
  // keys.
  ASSERT_TRUE(stroke1.isDictionary());

  // The second stroke dashed from its row's pop-up.
  step([&] { row(1)->styleButton()->itemMenu()->actions().at(VL3StrokeUnit::kDots)->trigger(); });
  expectStep("CHANGE_STROKE_STYLE");
  EXPECT_EQ(strokes(text)->strokeStyleForIndex(1), VL3StrokeUnit::kDots);

  // Its width dragged with the row's slider: the whole drag is one step.
  VLSlider* slider = row(1)->widthSlider();
  // The knob's centre is taken before the press, so the press lands on the knob and the moves are
  // measured from there.
  const QPoint knob = slider->currentKnobRect().center().toPoint();
  step([&] {
    QTest::mousePress(slider, Qt::LeftButton, {}, knob);
    // Ten moves of three pixels each. Every move may change the width, but the group is closed
    // only after the release.
    for (int dx = 3; dx <= 30; dx += 3) QTest::mouseMove(slider, knob + QPoint(dx, 0));
    QTest::mouseRelease(slider, Qt::LeftButton, {}, knob + QPoint(30, 0));
  });
  expectStep("CHANGE_STROKE_WIDTH");
  // The exact width depends on how wide the slider is laid out, so the result is read back and
  // reused in later checks instead of being written as a number.
  const double dragged = strokes(text)->widthStrokeForIndex(1);
  EXPECT_GT(dragged, 5);
  EXPECT_EQ(row(1)->widthTextField()->text(), QString::number(dragged, 'g', 4));

  // The first stroke red through the colour panel.
  VLColorWell* well = row(0)->colorWell();
  // Clicking the well makes it active, which connects it to the shared colour panel. This happens
  // outside step() because it isn't an edit.
  QTest::mouseClick(well, Qt::LeftButton);
  ASSERT_TRUE(well->isActive());
  step([&] { VLColorPanel::sharedColorPanel()->setCurrentColor(QColor(255, 0, 0)); });
  expectStep("CHANGE_STROKE_COLOR");
  const std::optional<Color> red = strokes(text)->strokeColorForIndex(0);
  ASSERT_TRUE(red);
  // The colour came from a QColor with limited precision per channel, hence the wide tolerance
  // instead of an exact comparison.
  EXPECT_NEAR(red->red(), 1, 1e-3);
  EXPECT_NEAR(red->green(), 0, 1e-3);
  // The panel is shared, so the well is let go here to keep later panel changes from reaching this
  // stroke.
  well->deactivate();

  // The stored dictionary holds the strokes.
  const Value list = stored(text)[key_styleStrokeList];
  ASSERT_EQ(list.arrayValue().size(), 2u);
  EXPECT_EQ(list.arrayValue().at(1)["strokeStyle"].integerValue(), VL3StrokeUnit::kDots);
  // The stored width has to be multiplied by the unit's scale factor to equal the shown width that
  // was read after the drag.
  EXPECT_NEAR(list.arrayValue().at(1)["width"].doubleValue() * strokes(text)->scaleFactor(), dragged, 1e-9);
  EXPECT_TRUE(stored(text)[key_styleIsStroke].boolValue());

  // The exported page shows them: red around the letters, and grey dots.
  const QImage page = exportedPage(*w.document);
  ASSERT_EQ(page.size(), plain.size());
  // No red before the edits, so the red counted on the next line can only come from the new
  // stroke.
  EXPECT_EQ(pixelsOf(plain, QColor(255, 0, 0)), 0);
  EXPECT_GT(pixelsOf(page, QColor(255, 0, 0)), 200);
  // The grey 0.73 on a scale of 255 is about 186, which gives the colour searched for here.
  EXPECT_GT(pixelsOf(page, QColor(186, 186, 186)), 200) << "the light grey dashed stroke";
  if (const char* out = std::getenv("VELLORA_WRITE_STROKE_EXPORT")) page.save(QString::fromLocal8Bit(out));

  // The section as shown.
  QApplication::processEvents();
  // Pending layout and painting were processed just before, so the picture shows the section after
  // the last edit.
  const QImage shot = ui().host->grab().toImage();
  const vltest::GoldenComparison golden =
      vltest::compareWithGolden(shot, "inspectors/stroke.png", "VELLORA_WRITE_STROKE_GOLDEN");
  EXPECT_TRUE(golden.loaded);
  // Allows half a percent of the pixels to differ. A section of 300 by 400 would have 120000
  // pixels, of which 600 may differ.
  EXPECT_LE(golden.differing, shot.width() * shot.height() / 200) << "worst " << golden.worst;

  // One undo step per edit, back to the start.
  for (size_t i = stages.size() - 1; i > 0; --i) {
    // Five edits left six snapshots. The loop runs from 5 down to 1 and expects the snapshot
    // before each edit, ending at the empty list recorded first.
    undo.undo();
    EXPECT_EQ(stored(text), stages[i - 1]) << "undo to stage " << i - 1;
  }
  EXPECT_EQ(ui().strokeTableView->numberOfRows(), 0);
  // Exports once more to show that undo also removed the red from the drawn page, not just from
  // the stored values.
  EXPECT_EQ(pixelsOf(exportedPage(*w.document), QColor(255, 0, 0)), 0);
}

}  // namespace
