// The style inspector's stroke list: the table of the current layer's
// strokes, their width, colour and dash style, adding and deleting strokes
// and the STROKE section's switch.
#include <QLineEdit>
#include <QMainWindow>
#include <QSignalBlocker>
#include <QSlider>

#include <algorithm>
#include <cmath>
#include <optional>

#include "Canvas/VLView.h"
#include "Controls/VLBackgroundView.h"
#include "Controls/VLColorWell.h"
#include "Controls/VLPopUpButton.h"
#include "Controls/VLSharpButton.h"
#include "Controls/VLSlider.h"
#include "Controls/VLStepper.h"
#include "Controls/VLStrokeTableCellView.h"
#include "Controls/VLTextField.h"
#include "Core3/VL3Document.h"
#include "Core3/VL3Layer.h"
#include "Core3/VL3StrokeUnit.h"
#include "Core3/VL3StyleUnit2D.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/ObjectKeys.h"
#include "Platform/Foundation/UndoManager.h"
#include "Platform/Graphics/Color.h"
#include "VLNotifications.h"
#include "Window/VLStyleController.h"
#include "Window/VLStyleInspectorStroke.h"
#include "Window/VLWindowController.h"

// The stroke section's own state, created once by loadStrokeSection and held behind strokes_.
// Edits run in a loop: a control's signal reaches a handler, the handler changes the document, and
// reloadStrokeTable writes the model back into the controls. The reloading flag breaks that loop,
// since the change handlers return at once while it is set. The width sliders' connections keep a
// reference to widthGesture, so this object must stay at the same address as long as those sliders
// can send signals.
struct VLStyleControllerStrokeState {
  VLStyleInspectorStrokeUI ui;
  bool reloading = false;     // controls are being filled from the model
  bool widthGesture = false;  // a width slider's knob is held: one undo step
  // The undo and redo observers, kept here so that they last as long as the section's state.
  std::vector<vl::NotificationObservation> observations;
};

namespace {

// The smallest width a control can store: a typed 0 or a slider at 0 becomes 0.1.
constexpr double kMinStrokeWidth = 0.1;
// A slider holds integers, so 2.5 points is position 25. A finer width such as 2.34 shows at
// position 23 while the model keeps 2.34.
constexpr int kSliderScale = 10;  // the width sliders work in tenths of a point
constexpr int kStrokeSwitchTag = 101;
constexpr const char* kStrokeControlsAction = "strokeControls:";

// The path starts at the layer, which suits setSelectionValue and setSelectionValues.
// setStrokeListsWithUndo uses bare keys instead, because its targets are the stroke units
// themselves.
std::string strokeKeyPath(const char* key) {
  return vl::keyPath(VL3Layer::Keys::styleUnit2D, VL3StyleUnit2D::Keys::strokeUnit, key);
}

// Null means there is nothing to edit: no layer, a 3D layer, or a layer without a 2D style.
// Callers test the result instead of repeating these checks.
std::shared_ptr<VL3StrokeUnit> strokeUnitOf(const std::shared_ptr<VL3Layer>& layer) {
  if (!layer || layer->is3D()) return nullptr;
  const std::shared_ptr<VL3StyleUnit2D> style = layer->styleUnit2D();
  return style ? style->strokeUnit() : nullptr;
}

// Keeps the order, so that the nth target matches the nth list given to setValues. Both callers of
// setStrokeListsWithUndo have erased null units beforehand.
VL3Document::TargetList targetsOf(const VLStyleController::StrokeUnits& units) {
  return VL3Document::TargetList(units.begin(), units.end());
}

// Four significant digits: 12.3456 shows as 12.35, and 2 shows as a plain 2.
QString widthText(double width) { return QString::number(width, 'g', 4); }

// One undo step: the lists under "strokeList" on the units, then the
// switch on all of them when one is given.
void setStrokeListsWithUndo(VLStyleController& style, VL3Document& d, const VLStyleController::StrokeUnits& units,
                            const std::vector<vl::Value>& lists, std::optional<bool> isStroke, const char* undoName) {
  // Lists and units are paired by position, so the lists must be built from this same units
  // vector. The prepare and validate calls bracket the edits and stay inside the group, which
  // makes them part of the same step.
  vl::UndoManager& undo = d.undoManager();
  undo.beginUndoGrouping();
  d.prepareValidateViewAndControlsWithUndo();
  d.setValues(vl::Array(lists.begin(), lists.end()), VL3StrokeUnit::Keys::strokeList, targetsOf(units));
  // Adding passes true. Deleting passes false when the first list ends up empty and otherwise
  // nothing, which leaves the switch as it was.
  if (isStroke) d.setOneValue(vl::Value(*isStroke), VL3StrokeUnit::Keys::isStroke, targetsOf(units));
  d.validateViewAndControlsWithUndo();
  style.setUndoActionName(undoName);
  undo.endUndoGrouping();
}

// A width slider's drag is one undo step: the group opens on the press and
// closes on the release.
void connectWidthGesture(VLStyleController& style, QAbstractSlider* slider, bool& inGesture) {
  // setSelectedStrokeWidth opens a group of its own for each value. While this outer group is open
  // those groups nest in it, so a drag through twenty values is undone in one go. A change without
  // a press, such as one made with the arrow keys, has just its own group.
  QObject::connect(slider, &QAbstractSlider::sliderPressed, &style, [&style, &inGesture] {
    // The flag is shared by the section's slider and the row sliders, and keeps begin and end
    // paired: a press while a gesture is recorded opens no second group.
    if (vl::UndoManager* undo = style.undoManager(); undo && !inGesture) {
      inGesture = true;
      undo->beginUndoGrouping();
    }
  });
  QObject::connect(slider, &QAbstractSlider::sliderReleased, &style, [&style, &inGesture] {
    // A release without a recorded press must not close a group that was opened elsewhere.
    if (vl::UndoManager* undo = style.undoManager(); undo && inGesture) {
      inGesture = false;
      undo->endUndoGrouping();
    }
  });
}

}  // namespace

void registerStrokeCommands(VLWindowController::CommandTable& table) {
  table[kStrokeControlsAction] = {[](VLWindowController& window, int tag) {
                                    VLStyleController* style = window.styleController();
                                    // The window may have no style controller; the command then
                                    // reports false and changes nothing.
                                    if (!style) return false;
                                    style->strokeControls(tag);
                                    return true;
                                  },
                                  {}};
}

// --- the list maths -------------------------------------------------------------------------

double VLStyleController::strokeWidthFromControl(double value) {
  // There is a floor but no ceiling: 0.04 becomes 0.1, 7.5 stays 7.5, and NaN becomes 0.1.
  return std::isnan(value) ? kMinStrokeWidth : std::max(kMinStrokeWidth, value);
}

// Gives one entry per unit, in order, with a null value for a null unit, so that positions still
// match the selected layers. The entries are whole replacement lists, which the caller sets inside
// its undo group.
std::vector<vl::Value> VLStyleController::strokeListsWithWidth(const StrokeUnits& units, double width, size_t row) {
  std::vector<vl::Value> lists;
  for (const auto& unit : units) lists.push_back(unit ? vl::Value(unit->strokeListWithWidth(width, row)) : vl::Value());
  return lists;
}

vl::Dictionary VLStyleController::newStrokeDescription(const VL3StrokeUnit& current) {
  // The parity of the count picks one of two defaults: 0 strokes gives index 0, 1 stroke gives
  // index 1, and 2 strokes give index 0 again.
  return current.defaultStrokeDescForModIndex(current.countStroke() % 2);
}

// The same description goes to every unit, however many strokes that unit already has.
std::vector<vl::Value> VLStyleController::strokeListsAddingStroke(const StrokeUnits& units,
                                                                  const vl::Dictionary& description) {
  std::vector<vl::Value> lists;
  for (const auto& unit : units)
    lists.push_back(unit ? vl::Value(unit->strokeListAddStrokeDesc(description)) : vl::Value());
  return lists;
}

// The same row number is dropped from each unit's list, not the stroke that looks the same.
std::vector<vl::Value> VLStyleController::strokeListsMinusStroke(const StrokeUnits& units, size_t row) {
  std::vector<vl::Value> lists;
  for (const auto& unit : units)
    lists.push_back(unit ? vl::Value(unit->strokeListMinusStrokeDescOfNum(row)) : vl::Value());
  return lists;
}

int VLStyleController::rowAfterDelete(int row, int rowsLeft) {
  // The row below a deleted one moves up into its place, so the number stays the same unless the
  // last row went: deleting row 2 of 3 leaves 2 rows and gives 1. With no rows left the result is
  // -1, which selectStrokeRow takes as a request to deselect.
  if (rowsLeft <= 0) return -1;
  return std::max(0, std::min(row, rowsLeft - 1));
}

// --- set-up ---------------------------------------------------------------------------------

const VLStyleInspectorStrokeUI& VLStyleController::strokeUI() const {
  // Callers that come before loadStrokeSection get this empty set, so they must test a widget
  // pointer before using it, as strokeTableShouldSelectRow does.
  static const VLStyleInspectorStrokeUI none;
  return strokes_ ? strokes_->ui : none;
}

void VLStyleController::loadStrokeSection() {
  // A repeated call does nothing, so no signal is connected twice. A call that comes before the
  // window controller or the host view exists leaves strokes_ null and can be made again later.
  if (strokes_ || !windowController_) return;
  QWidget* host = windowController_->ui().strokeView;
  if (!host) return;
  // The state has to exist before the connections below, because their handlers reach the widgets
  // through strokes_.
  strokes_ = std::make_shared<VLStyleControllerStrokeState>();
  VLStyleInspectorStrokeUI& ui = strokes_->ui;
  ui = buildStyleInspectorStroke(host);
  QObject::connect(ui.addStrokeButton, &QAbstractButton::clicked, this, [this] { addStrokeButton(); });
  QObject::connect(ui.deleteStrokeButton, &QAbstractButton::clicked, this, [this] { deleteStrokeButton(); });
  QObject::connect(ui.strokeTableView, &QListWidget::itemSelectionChanged, this,
                   [this] { strokeTableSelectionDidChange(); });
  // The selected stroke's width controls.
  QObject::connect(ui.widthStrokeSlider, &QAbstractSlider::valueChanged, this, [this](int value) {
    // The slider's integer goes back to points here: position 25 gives 2.5. Passing the section's
    // own control makes setSelectedStrokeWidth fall back on the selected row.
    setSelectedStrokeWidth(strokes_->ui.widthStrokeSlider, double(value) / kSliderScale);
  });
  connectWidthGesture(*this, ui.widthStrokeSlider, strokes_->widthGesture);
  QObject::connect(ui.widthStrokeTextField, &QLineEdit::editingFinished, this, [this] {
    bool ok = false;
    const double width = strokes_->ui.widthStrokeTextField->text().toDouble(&ok);
    // Text that does not parse as a number leaves the model alone.
    if (ok) setSelectedStrokeWidth(strokes_->ui.widthStrokeTextField, width);
  });
  QObject::connect(ui.widthStrokeStepper, &VLStepper::valueChanged, this,
                   [this](double width) { setSelectedStrokeWidth(strokes_->ui.widthStrokeStepper, width); });
  ui.deleteStrokeButton->setEnabled(false);
  // Undo and redo of the window's document show in the rows.
  for (const char* name : {vl::NSUndoManagerDidUndoChangeNotification, vl::NSUndoManagerDidRedoChangeNotification})
    strokes_->observations.push_back(
        vl::NotificationCenter::defaultCenter().addObserver(name, nullptr, [this](const vl::Notification& n) {
          // The observers are registered for no particular sender, so undo in another document
          // arrives here too. The undo manager is looked up at each notification, not captured,
          // and a foreign or null sender is ignored.
          if (n.object && n.object == undoManager()) reloadStrokeTable();
        }));
  // Fills the rows for the layer that is already current when the section loads.
  reloadStrokeTable();
}

void VLStyleController::selectStrokeRow(int row) {
  // The section must be loaded, since strokes_ is not tested here; the add and delete handlers
  // check it before they call.
  VLStrokeTableView* table = strokes_->ui.strokeTableView;
  {
    // With signals blocked, the table's own change signal does not run the selection handler. The
    // explicit call below then runs it exactly once, even if the requested row was selected
    // already.
    const QSignalBlocker blocker(table);
    if (row >= 0)
      table->selectRow(row);
    else
      table->deselectAll();
  }
  strokeTableSelectionDidChange();
}

// --- what the section edits -------------------------------------------------------------------

VLStyleController::StrokeUnits VLStyleController::strokeUnitsOfSelection() const {
  // Null entries are kept, so index i belongs to selected layer i. setSelectedStrokeWidth depends
  // on this, while adding and deleting erase the nulls first.
  StrokeUnits units;
  for (const auto& layer : selectedLayers()) units.push_back(strokeUnitOf(layer));
  return units;
}

// The table shows the canvas's current layer, while width, colour, adding and deleting act on the
// whole selection. The two may differ in their number of strokes.
std::shared_ptr<VL3StrokeUnit> VLStyleController::currentStrokeUnit() const {
  VLView* canvas = view();
  return canvas ? strokeUnitOf(canvas->currentLayer()) : nullptr;
}

// --- table data -----------------------------------------------------------------------------

int VLStyleController::numberOfRowsInStrokeTable() const {
  const std::shared_ptr<VL3StrokeUnit> unit = currentStrokeUnit();
  // Zero when there is no unit, so a positive count also proves that a unit exists.
  return unit ? static_cast<int>(unit->countStroke()) : 0;
}

vl::Value VLStyleController::strokeTableObjectValue(const std::string& column, int row) const {
  const std::shared_ptr<VL3StrokeUnit> unit = currentStrokeUnit();
  // An invalid row yields an empty string, as does an unknown column at the end, so the caller
  // gets a value instead of an error.
  if (!unit || row < 0 || row >= numberOfRowsInStrokeTable()) return vl::Value("");
  const auto r = static_cast<size_t>(row);
  if (column == "color") {
    vl::Dictionary d;
    // The dictionary stays empty when the stroke has no colour.
    if (const std::optional<vl::Color> color = unit->strokeColorForIndex(r))
      d["color"] = vl::Value(std::make_shared<vl::ColorObject>(*color));
    return vl::Value(std::move(d));
  }
  if (column == "style") {
    vl::Dictionary d;
    // The style column carries the width along with the dash style.
    d["width"] = vl::Value(unit->widthStrokeForIndex(r));
    d["style"] = vl::Value(unit->strokeStyleForIndex(r));
    return vl::Value(std::move(d));
  }
  if (column == "width") return vl::Value(unit->widthStrokeForIndex(r));
  return vl::Value("");
}

bool VLStyleController::strokeTableShouldSelectRow(int row) const {
  // Going through strokeUI() makes this answer false before the section is loaded.
  const VLStrokeTableView* table = strokeUI().strokeTableView;
  return table && table->isEnabled() && row >= 0 && row < numberOfRowsInStrokeTable();
}

void VLStyleController::reloadStrokeTable() {
  if (!strokes_) return;
  VLStrokeTableView* table = strokes_->ui.strokeTableView;
  const std::shared_ptr<VL3StrokeUnit> unit = currentStrokeUnit();
  const int rows = numberOfRowsInStrokeTable();
  // Filling the controls sends their change signals. Without this flag a width of 2.34 would come
  // back from the slider as 2.3 and be written to the model.
  strokes_->reloading = true;
  // Read before the row count changes, because resizing the table can disturb the selection.
  const int selected = table->selectedRow();
  table->setNumberOfRows(rows);
  for (int row = 0; row < rows; ++row) {
    VLStrokeTableCellView* cell = table->cellViewAtRow(row);
    if (!cell) continue;
    const auto r = static_cast<size_t>(row);
    // The property marks a row view as wired. Without it, another reload would connect the
    // slider's press and release a second time.
    if (!cell->property("strokeDelegate").toBool()) {
      // Wired once per row view; the row is looked up at each change.
      cell->setProperty("strokeDelegate", true);
      cell->setDelegate({[this](QWidget* c) { tableCellViewStrokeWidthDidChange(c); },
                         [this](QWidget* c) { tableCellViewStrokeStyleDidChange(c); },
                         [this](QWidget* c) { tableCellViewStrokeColorDidChange(c); }});
      // The menu items must stand in the order of the style constants: the style serves as the
      // item's index here and again in selectItemAtIndex below.
      for (int style = VL3StrokeUnit::kSolid; style <= VL3StrokeUnit::kDashDot; ++style)
        if (QAction* item = cell->styleButton()->itemArray().at(static_cast<size_t>(style))) vl::setTag(item, style);
      connectWidthGesture(*this, cell->widthSlider(), strokes_->widthGesture);
    }
    // unit needs no test inside the loop, since rows is 0 when it is null.
    const double width = unit->widthStrokeForIndex(r);
    // Rounds instead of cutting off, so a product that lands just under a whole number, such as
    // 22.999, still gives 23.
    cell->widthSlider()->setValue(static_cast<int>(std::lround(width * kSliderScale)));
    cell->widthTextField()->setText(widthText(width));
    if (const std::optional<vl::Color> color = unit->strokeColorForIndex(r)) cell->colorWell()->setColor(*color);
    cell->styleButton()->selectItemAtIndex(unit->strokeStyleForIndex(r));
  }
  // A selected row is restored only if it still exists: row 2 is not reselected when two rows are
  // left.
  if (selected >= 0 && selected < rows) table->selectRow(selected);
  // The unit remembers the row shown selected, which delete takes.
  if (const int shown = table->selectedRow(); shown >= 0 && unit) unit->setSelectedStrokeIndex(static_cast<size_t>(shown));
  // Cleared before the calls below; showSelectedStrokeWidth sets the flag again for its own
  // controls.
  strokes_->reloading = false;
  strokes_->ui.deleteStrokeButton->setEnabled(table->selectedRow() >= 0 && table->isEnabled());
  showSelectedStrokeWidth();
}

// --- selection ------------------------------------------------------------------------------

void VLStyleController::strokeTableSelectionDidChange() {
  // Selection changes made during a reload are skipped, because reloadStrokeTable updates the
  // unit, the button and the width controls itself.
  if (!strokes_ || strokes_->reloading) return;
  VLStrokeTableView* table = strokes_->ui.strokeTableView;
  const int row = table->selectedRow();
  QMainWindow* window = windowController_ ? windowController_->mainWindow() : nullptr;
  // Stored in the unit because deleteStrokeButton takes its row from there, not from the table.
  if (row >= 0 && row < numberOfRowsInStrokeTable())
    if (const std::shared_ptr<VL3StrokeUnit> unit = currentStrokeUnit()) unit->setSelectedStrokeIndex(static_cast<size_t>(row));
  // The main window goes along as the notification's object, or null without a window controller.
  vl::NotificationCenter::defaultCenter().postNotification(VLDiacivateAllColorWellsNotification, window);
  strokes_->ui.deleteStrokeButton->setEnabled(row >= 0);
  showSelectedStrokeWidth();
  if (VL3Document* d = document()) d->validateView();
}

void VLStyleController::showSelectedStrokeWidth() {
  if (!strokes_) return;
  const VLStyleInspectorStrokeUI& ui = strokes_->ui;
  const std::shared_ptr<VL3StrokeUnit> unit = currentStrokeUnit();
  const int row = ui.strokeTableView->selectedRow();
  const bool has = unit && row >= 0 && row < numberOfRowsInStrokeTable();
  // The old value is put back at the end, so a call made while a reload is running does not clear
  // the flag too early.
  const bool wasReloading = strokes_->reloading;
  strokes_->reloading = true;
  // Without a usable row the slider goes to 0, the text is emptied and the stepper keeps its last
  // number; the three are then disabled.
  const double width = has ? unit->widthStrokeForIndex(static_cast<size_t>(row)) : 0;
  ui.widthStrokeSlider->setValue(static_cast<int>(std::lround(width * kSliderScale)));
  ui.widthStrokeTextField->setText(has ? widthText(width) : QString());
  if (has) ui.widthStrokeStepper->setDoubleValue(width);
  strokes_->reloading = wasReloading;
  for (QWidget* w : std::initializer_list<QWidget*>{ui.widthStrokeSlider, ui.widthStrokeTextField, ui.widthStrokeStepper})
    w->setEnabled(has && ui.strokeTableView->isEnabled());
}

// --- width, colour, style ---------------------------------------------------------------------

void VLStyleController::tableCellViewStrokeWidthDidChange(QWidget* control) {
  if (!strokes_ || strokes_->reloading || !control) return;
  // The row is found from the control itself, so editing a row that is not selected still changes
  // the right stroke.
  const int row = strokes_->ui.strokeTableView->rowForView(control);
  if (row < 0) return;
  double value = 0;
  if (auto* slider = qobject_cast<QSlider*>(control)) {
    value = double(slider->value()) / kSliderScale;
  } else if (auto* field = qobject_cast<QLineEdit*>(control)) {
    bool ok = false;
    value = field->text().toDouble(&ok);
    if (!ok) {
      VLLog("stroke width: \"%s\" is not a number", field->text().toUtf8().constData());
      // The reload replaces the unreadable text with the width held in the model.
      reloadStrokeTable();
      return;
    }
  } else {
    return;
  }
  setSelectedStrokeWidth(control, value);
}

// The width of the table's selected row (or the row of the control) for
// every selected layer that has that stroke.
void VLStyleController::setSelectedStrokeWidth(QWidget* control, double value) {
  if (!strokes_ || strokes_->reloading) return;
  const StrokeUnits units = strokeUnitsOfSelection();
  // With no stroke unit in the selection there is nothing to set, so no undo group is opened.
  if (std::none_of(units.begin(), units.end(), [](const auto& u) { return u != nullptr; })) return;
  // A control inside a row names its own row. The section's slider, field and stepper lie outside
  // the table and give a negative row, so the selected row is used.
  int row = strokes_->ui.strokeTableView->rowForView(control);
  if (row < 0) row = strokes_->ui.strokeTableView->selectedRow();
  if (row < 0) return;
  const double width = strokeWidthFromControl(value);
  vl::UndoManager* undo = undoManager();
  if (!undo) return;
  undo->beginUndoGrouping();
  // The switch is set only when it is off somewhere, so that a drag's list
  // edits follow one another and keep one inverse.
  if (std::any_of(units.begin(), units.end(), [](const auto& u) { return u && !u->isStroke(); }))
    setSelectionValue(vl::Value(true), strokeKeyPath(VL3StrokeUnit::Keys::isStroke));
  const std::string listPath = strokeKeyPath(VL3StrokeUnit::Keys::strokeList);
  std::vector<vl::Value> lists = strokeListsWithWidth(units, width, static_cast<size_t>(row));
  // A selected layer without a 2D stroke unit (a 3D layer) keeps what it has.
  const std::vector<std::shared_ptr<VL3Layer>> layers = selectedLayers();
  // setSelectionValues takes one value per selected layer, so a null entry must be filled, not
  // removed; removing it would shift later lists onto the wrong layers.
  for (size_t i = 0; i < lists.size() && i < layers.size(); ++i)
    if (lists[i].isNull() && layers[i]) lists[i] = layers[i]->valueForKeyPath(listPath);
  setSelectionValues(vl::Array(lists.begin(), lists.end()), listPath);
  setUndoActionName("CHANGE_STROKE_WIDTH");
  undo->endUndoGrouping();
  // The edited row's other width control and the section's controls show the new width after this.
  reloadStrokeTable();
}

void VLStyleController::tableCellViewStrokeColorDidChange(QWidget* colorWell) {
  if (!strokes_ || strokes_->reloading) return;
  auto* well = qobject_cast<VLColorWell*>(colorWell);
  const int row = well ? strokes_->ui.strokeTableView->rowForView(well) : -1;
  VL3Document* d = document();
  if (row < 0 || !d) return;
  const vl::Color color = well->color();
  const StrokeUnits units = strokeUnitsOfSelection();
  vl::UndoManager& undo = d->undoManager();
  undo.beginUndoGrouping();
  d->prepareValidateViewAndControlsWithUndo();
  setSelectionValue(vl::Value(true), strokeKeyPath(VL3StrokeUnit::Keys::isStroke));
  // Layers with too few strokes are passed over: row 2 needs at least three strokes. They still
  // have their switch turned on above.
  for (auto it = units.rbegin(); it != units.rend(); ++it)
    if (*it && static_cast<size_t>(row) < (*it)->countStroke()) d->setStrokeColor(color, static_cast<size_t>(row), *it);
  d->validateViewAndControlsWithUndo();
  setUndoActionName("CHANGE_STROKE_COLOR");
  undo.endUndoGrouping();
}

// The row's pop-up is the style menu: its items carry the dash styles as
// tags, and choosing one applies it to that row of the current layer.
void VLStyleController::tableCellViewStrokeStyleDidChange(QWidget* styleButton) {
  if (!strokes_ || strokes_->reloading) return;
  auto* button = qobject_cast<VLPopUpButton*>(styleButton);
  const int row = button ? strokes_->ui.strokeTableView->rowForView(button) : -1;
  if (row < 0 || !button->selectedItem()) return;
  strokeStylePopUpMenu(vl::tagOf(button->selectedItem()), row);
}

void VLStyleController::strokeStylePopUpMenu(int style, int row) {
  VL3Document* d = document();
  const std::shared_ptr<VL3StrokeUnit> unit = currentStrokeUnit();
  // These checks and the dash check below come before the group opens, so an early return cannot
  // leave it open.
  if (!d || !unit || row < 0 || static_cast<size_t>(row) >= unit->countStroke()) return;
  if (!VL3StrokeUnit::lineDashAtIndex(style)) {
    VLLog("stroke style %d is not a dash style", style);
    return;
  }
  vl::UndoManager& undo = d->undoManager();
  undo.beginUndoGrouping();
  // The switch goes on for the whole selection, while the dash style is set on the current layer's
  // unit alone.
  setSelectionValue(vl::Value(true), strokeKeyPath(VL3StrokeUnit::Keys::isStroke));
  d->setStrokeStyle(style, static_cast<size_t>(row), unit);
  d->validateViewAndControlsWithUndo();
  setUndoActionName("CHANGE_STROKE_STYLE");
  undo.endUndoGrouping();
  reloadStrokeTable();
}

// --- adding and deleting ----------------------------------------------------------------------

void VLStyleController::addStrokeButton() {
  VL3Document* d = document();
  const std::shared_ptr<VL3StrokeUnit> current = currentStrokeUnit();
  if (!d || !current || !strokes_) return;
  // The description comes from the current layer, so with one stroke there, every selected layer
  // receives the default for index 1 whatever its own count.
  const vl::Dictionary description = newStrokeDescription(*current);
  StrokeUnits units = strokeUnitsOfSelection();
  // Must come before the lists are built, so that lists and units keep the same length and order.
  std::erase(units, nullptr);
  const std::vector<vl::Value> lists = strokeListsAddingStroke(units, description);
  setStrokeListsWithUndo(*this, *d, units, lists, true, "ADD_STROKE");
  reloadStrokeTable();
  // The count is read again after the edit: going from two strokes to three selects row 2.
  selectStrokeRow(static_cast<int>(current->countStroke()) - 1);
}

void VLStyleController::deleteStrokeButton() {
  VL3Document* d = document();
  const std::shared_ptr<VL3StrokeUnit> current = currentStrokeUnit();
  if (!d || !current || !strokes_) return;
  // Taken from the unit, where reloadStrokeTable and the selection handler keep it in step with
  // the shown row.
  const size_t row = current->selectedStrokeIndex();
  StrokeUnits units = strokeUnitsOfSelection();
  std::erase(units, nullptr);
  const std::vector<vl::Value> lists = strokeListsMinusStroke(units, row);
  // Strokes go off where the first list is left empty.
  const bool emptied = !lists.empty() && lists.front().arrayValue().empty();
  setStrokeListsWithUndo(*this, *d, units, lists, emptied ? std::optional<bool>(false) : std::nullopt, "DELETE_STROKE");
  reloadStrokeTable();
  selectStrokeRow(rowAfterDelete(static_cast<int>(row), static_cast<int>(current->countStroke())));
}

// --- the section switch -----------------------------------------------------------------------

// The switch's binding has already turned the strokes on or off as one undo
// step; a layer switched on without a stroke gets a black one directly, so
// that undoing the switch turns strokes off and keeps the stroke.
void VLStyleController::strokeControls(int senderTag) {
  if (senderTag != kStrokeSwitchTag) return;
  const std::vector<std::shared_ptr<VL3Layer>> layers = selectedLayers();
  // The first selected layer alone decides here; the others are not looked at.
  const std::shared_ptr<VL3StrokeUnit> first = layers.empty() ? nullptr : strokeUnitOf(layers.front());
  if (!first || !first->isStroke()) return;
  if (first->countStroke() == 0) {
    first->addStroke(VL3StrokeUnit::defaultStrokeDesc1(1.0));
    // The stroke was added to the unit directly, so the canvas and the controls are refreshed by
    // hand.
    if (VL3Document* d = document()) d->validateView();
    updateControls();
  }
  vl::NotificationCenter::defaultCenter().postNotification(
      VLDiacivateAllColorWellsNotification, windowController_ ? windowController_->mainWindow() : nullptr);
}

// --- refresh --------------------------------------------------------------------------------

void VLStyleController::updateStrokeControls() {
  const std::shared_ptr<VL3StrokeUnit> unit = currentStrokeUnit();
  if (unit && unit->isStroke()) reloadStrokeTable();
}

void VLStyleController::setStrokeControlsEnabled(bool enabled) {
  if (!strokes_) return;
  const VLStyleInspectorStrokeUI& ui = strokes_->ui;
  // The table comes first, because showSelectedStrokeWidth reads its enabled state to decide about
  // the width controls.
  ui.strokeTableView->setEnabled(enabled);
  ui.addStrokeButton->setEnabled(enabled);
  ui.deleteStrokeButton->setEnabled(enabled && ui.strokeTableView->selectedRow() >= 0);
  showSelectedStrokeWidth();
}
