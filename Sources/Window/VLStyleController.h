#pragma once
// VLStyleController: the inspector of the selected 2D layers' look. One per
// document window; its views fill the accordion sections "FILL", "STROKE",
// "EFFECTS", "MASK" and "MISC". Edits go through the selection controller's
// "selectedLayersController.selection..." key paths or through document
// operations bracketed for undo; a change of selection or the end of an
// animation refreshes every control from the first selected layer.
//
// The class is split by section: set-up, bindings, fill and refresh in
// VLStyleController.cpp; the stroke list in VLStyleControllerStrokes.cpp;
// effects and the 2D mask in VLStyleControllerEffects.cpp. Each section's
// views are made by its own builder and kept in its own outlets struct.
#include <QObject>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/Value.h"

class QWidget;
class VL3Document;
class VL3Layer;
class VLLayersController;
class VLView;
class VLWindowController;

namespace vl {
class Object;
class UndoManager;
class ValueBinding;
}  // namespace vl

class VLStyleController : public QObject {
 public:
  explicit VLStyleController(VLWindowController* windowController);
  ~VLStyleController() override;

  VLWindowController* windowController() const { return windowController_; }

  // ---- set-up, bindings, fill, refresh ---------------------------------------------
  // Made once per window after the window loaded: builds every section's
  // views into the inspector hosts, makes the bindings and starts observing.
  static std::unique_ptr<VLStyleController> loadForWindow(VLWindowController* windowController);
  void awakeFromNib();

  // What the controller reaches through its window (null without one).
  VL3Document* document() const;
  VLView* view() const;
  VLLayersController* selectedLayersController() const;
  vl::UndoManager* undoManager() const;
  // The first selected layer of the canvas.
  std::shared_ptr<VL3Layer> selectedLayer() const;
  std::vector<std::shared_ptr<VL3Layer>> selectedLayers() const;

  // Undo conventions shared by every section.
  // A key-path edit of every selected layer through the selection controller
  // ("selection." is put in front); one undoable step named after the path.
  void setSelectionValue(const vl::Value& value, const std::string& keyPath);
  // One value per selected layer.
  void setSelectionValues(const vl::Array& values, const std::string& keyPath);
  // A document edit bracketed for undo: undo and redo redraw the canvas, and
  // the canvas redraws now. Nothing runs without a document.
  void editDocumentWithUndo(const std::function<void(VL3Document& document)>& edit);
  // Registers the refresh step (the document redraws and refreshes on undo).
  void registerRefreshStep();
  // The undo action name: the localized text of the key.
  void setUndoActionName(const char* key);

  // Binds the control's value to a key path from the window controller
  // ("self.selectedLayersController.selection..."), kept while the
  // controller lives; null when the binding could not be made.
  vl::ValueBinding* bind(QWidget* control, const std::string& keyPath, const std::string& transformerName = {});
  // Shows every binding's model value again.
  void refreshBindings();

  // Refreshes every control from the canvas's first selected layer.
  void updateControls();
  void setControlsEnabled(bool enabled);
  // Observers: "VLSelectionDidChange" of the canvas and "VLAnimationDidFinish" of the window controller.
  void selectionDidChange();
  void animationDidFinish();
  // ---- end set-up, bindings, fill, refresh -----------------------------------------

  // ---- stroke list -----------------------------------------------------------------
  // The STROKE section (VLStyleControllerStrokes.cpp): the stroke table of the
  // canvas's current layer, one row per stroke; width, colour, adding and
  // deleting edit every selected layer, the dash style the current layer.
  // The section's views (VLStyleInspectorStroke.h); made by loadStrokeSection.
  const struct VLStyleInspectorStrokeUI& strokeUI() const;
  void loadStrokeSection();
  // Table data: rows are the current layer's strokes.
  int numberOfRowsInStrokeTable() const;
  // By column: "color" gives {"color"}, "style" {"width", "style"}, "width" the
  // width; an empty string for other columns and rows past the strokes.
  vl::Value strokeTableObjectValue(const std::string& column, int row) const;
  bool strokeTableShouldSelectRow(int row) const;
  void strokeTableSelectionDidChange();
  // The row views' changes (the control that changed).
  void tableCellViewStrokeWidthDidChange(QWidget* control);
  void tableCellViewStrokeColorDidChange(QWidget* colorWell);
  void tableCellViewStrokeStyleDidChange(QWidget* styleButton);
  // The dash style chosen for a row of the current layer.
  void strokeStylePopUpMenu(int style, int row);
  void addStrokeButton();
  void deleteStrokeButton();
  // The STROKE section's switch (tag 101) and the stroke controls.
  void strokeControls(int senderTag);
  // Rows again from the model, keeping the views of rows that stay.
  void reloadStrokeTable();
  void updateStrokeControls();
  void setStrokeControlsEnabled(bool enabled);

  // The list maths, one list per unit; a unit without a stroke at the row
  // keeps its own list.
  using StrokeUnits = std::vector<std::shared_ptr<class VL3StrokeUnit>>;
  // Widths below 0.1 are raised to 0.1.
  static double strokeWidthFromControl(double value);
  static std::vector<vl::Value> strokeListsWithWidth(const StrokeUnits& units, double width, size_t row);
  // The stroke a new row gets: a solid copy of stroke (count mod 2) of the
  // current unit, else the black (even count) or grey (odd count) default.
  static vl::Dictionary newStrokeDescription(const VL3StrokeUnit& current);
  static std::vector<vl::Value> strokeListsAddingStroke(const StrokeUnits& units, const vl::Dictionary& description);
  static std::vector<vl::Value> strokeListsMinusStroke(const StrokeUnits& units, size_t row);
  // The row selected after deleting `row`: min(row, rows - 1); -1 when no row is left.
  static int rowAfterDelete(int row, int rowsLeft);
  // ---- end stroke list -------------------------------------------------------------

  // ---- effects and 2D mask ---------------------------------------------------------
  // ---- end effects and 2D mask -----------------------------------------------------

 private:
  VLWindowController* windowController_ = nullptr;

  // ---- set-up, bindings, fill, refresh: state ----------------------------------------
  std::vector<std::unique_ptr<vl::ValueBinding>> bindings_;
  std::vector<vl::NotificationObservation> observations_;
  bool awake_ = false;
  // ---- end set-up, bindings, fill, refresh: state ------------------------------------

  // ---- stroke list: state ------------------------------------------------------------
  StrokeUnits strokeUnitsOfSelection() const;
  std::shared_ptr<VL3StrokeUnit> currentStrokeUnit() const;
  void showSelectedStrokeWidth();
  // Selects the row alone (-1: none) and takes the new selection.
  void selectStrokeRow(int row);
  void setSelectedStrokeWidth(QWidget* control, double width);
  std::shared_ptr<struct VLStyleControllerStrokeState> strokes_;  // shared: the type is complete only in its file
  // ---- end stroke list: state --------------------------------------------------------

  // ---- effects and 2D mask: state ----------------------------------------------------
  // ---- end effects and 2D mask: state ------------------------------------------------
};
