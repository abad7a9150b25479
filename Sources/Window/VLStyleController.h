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
#include <optional>
#include <string>
#include <vector>

#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/Value.h"
#include "Window/VLInspectorBindings.h"
#include "Window/VLStyleInspectorFill.h"
#include "Window/VLStyleInspectorMisc.h"

// ---- effects and 2D mask: includes
#include <QPointer>
#include <optional>

#include "Window/VLMaskBrowserChooser.h"
#include "Window/VLStyleInspectorEffects.h"
class QFileDialog;
class TextureMaterialItem;
// ---- end effects and 2D mask: includes

class QObject;
class QWidget;
class VLImageBrowserItem;
class VLShaderController;
class VLTextureBrowserView;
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
  // Lets go of the colour panel in every colour well of the inspector.
  void deactivateColor();
  // The same for the style inspector of a window (none yet: nothing).
  static void deactivateColorOfWindow(VLWindowController* windowController);

  // FILL. The actions take the control that sent them; any other sender only refreshes.
  const VLStyleInspectorFillUI& fillUI() const { return fill_; }
  // The texture picker of the "Texture" page and the lit-ball picker of the "Shading" page.
  VLTextureBrowserView* textureBrowserView() const { return textureBrowser_; }
  VLShaderController* shaderController() const { return shaderController_; }
  // The fill type matrix: turns the fill on and shows the page of the chosen kind.
  void fillMode(QObject* sender);
  // Colour, gradient and plain-or-gradient controls.
  void fillControls(QObject* sender);
  // Texture placement, offset and key-colour controls; withOption is the
  // Option (Alt) key of the click (the reset button then chooses a post-effect file).
  void textureControls(QObject* sender, bool withOption = false);
  // A texture picked by name or path: a file in the bundle textures folder is
  // referenced relative to it, any other is copied into the sandbox first.
  void textureChangeWithPath(const std::string& path);
  // A texture browser's selection (an image browser: its first selected item's path).
  void textureChange(QObject* sender);
  void selectTextureControlsTabWithIdentifier(const QString& identifier);
  // The fill tab view is about to show a page.
  void tabViewWillSelectTabViewItem(QObject* tabView, const QString& identifier);
  // Shows the page of a fill type (0 to 3) and fills it from the selected layer.
  void updateFillControlsWithType(int32_t type);
  void updateFillControls();

  // The post-effect file of the key-colour reset button: the chooser shows an
  // open panel for one file on the window and calls back with the chosen path
  // (none: cancelled). The file is only referenced, never opened or run here.
  using FileChooser = std::function<void(QWidget* window, std::function<void(std::optional<std::string>)> done)>;
  static void setPostEffectFileChooser(FileChooser chooser);

  // MISC.
  const VLStyleInspectorMiscUI& miscUI() const { return misc_; }
  // Shows the layer's blend modes, flips, opacity, warp and shape parameters.
  void updateMiscControls();

  // Gradient presets.
  // Empty until the pop-over was first opened.
  const VLGradientPresetsUI& gradientPresetsUI() const { return presets_; }
  const std::vector<std::shared_ptr<VLImageBrowserItem>>& gradientItems() const { return gradientItems_; }
  // Reloads the presets and opens the pop-over beside the sender, or closes it when open.
  void showGradientBrowserPanel(QWidget* sender);
  void reloadGradientItems();
  void toggleBrowserViewRepresentationMode(QObject* sender);
  // The presets browser's selection changed: applies the first selected preset.
  void gradientBrowserSelectionDidChange();
  // Applies the gradient of a preset file (a ".vlstyle" package or a unit
  // property list) to every selected 2D layer, keeping each layer's angle.
  // False when the file gives no gradient unit.
  bool applyGradientPresetAtPath(const std::string& path);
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
  // Builds the EFFECTS and MASK views into their hosts, wires them, fills the
  // mask categories and applies the first one (part of the set-up).
  void setUpEffectsAndMask();
  // The effects step of updateControls: pads, shadow state and pages, glow
  // colours, then the mask browser.
  void updateEffectsControls();
  // The effect controls that follow the selection's editability.
  void setEffectsControlsEnabled(bool enabled);
  // The effect colour wells let go of the colour panel (part of deactivateColor).
  void deactivateEffectsColorWells();
  const VLStyleInspectorEffectsUI& effectsUI() const { return effectsUI_; }
  const VLStyleInspectorMaskUI& maskUI() const { return maskUI_; }
  // An effect control changed (the sender names it); see the table in the source.
  void shadowControls(QObject* sender);
  // The MASK section's switch.
  void toggleMask();
  void fillMasksPopupMenu();
  void changeMaskCategoryBySender(QAction* item);
  // Shows the category path (relative to the textures folder, or absolute).
  void changeMaskCategoryWithPath(const std::string& path);
  void loadMasksAtPath(const std::string& path);
  // The represented object, else the path, of the first selected item.
  std::optional<std::string> selectedMaterialNameForBrowserView(VLImageBrowserView* browser) const;
  // Shows the selected layer's mask in the category pop-up and the browser.
  void updateControlsForBrowserView(VLImageBrowserView* browser);
  // The mask browser's selection changed: the chosen picture becomes the mask.
  void maskBrowserSelectionDidChange();
  // The end of an animation: the mask browser reloads and shows its selection again.
  void maskBrowserAnimationDidFinish();
  // The custom-folder panel while it is open (null otherwise), and its end.
  QFileDialog* customMaskPanel() const;
  void customMaskPanelDidEnd(bool accepted, const std::vector<std::string>& chosenPaths);
  const std::vector<std::shared_ptr<TextureMaterialItem>>& maskItems() const;
  // ---- end effects and 2D mask -----------------------------------------------------

 private:
  VLWindowController* windowController_ = nullptr;

  // ---- set-up, bindings, fill, refresh: state ----------------------------------------
  // Set while the controls are being refreshed from the model: their change signals are not edits.
  int refreshing_ = 0;
  VLInspectorBindings bindings_;
  std::vector<vl::NotificationObservation> observations_;
  bool awake_ = false;
  VLStyleInspectorFillUI fill_;
  VLGradientPresetsUI presets_;
  std::vector<std::shared_ptr<VLImageBrowserItem>> gradientItems_;
  VLTextureBrowserView* textureBrowser_ = nullptr;  // owned by its container
  VLShaderController* shaderController_ = nullptr;  // owned by its container
  vl::ValueBinding* gradientAngleBinding_ = nullptr;
  vl::ValueBinding* gradientBinding_ = nullptr;
  vl::ValueBinding* gradientCenterBinding_ = nullptr;
  void setUpFill();
  // The presets pop-over, made when first opened.
  void loadGradientPresetsPopover();
  void setUpMisc();
  VLStyleInspectorMiscUI misc_;
  // A key-path edit only when some selected layer holds another value.
  void setSelectionValueWhereDifferent(const vl::Value& value, const std::string& keyPath);
  bool isRefreshing(const vl::ValueBinding* binding = nullptr) const;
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
  void applySelectedMaskCategory();
  std::shared_ptr<VL3Layer> effectsLayer() const;
  VLStyleInspectorEffectsUI effectsUI_;
  VLStyleInspectorMaskUI maskUI_;
  std::unique_ptr<VLMaskBrowserChooser> maskChooser_;
  std::vector<std::unique_ptr<QObject>> effectsGestures_;
  // Guards the controls' change signals while the refresh sets them.
  bool refreshingEffects_ = false;
  // The layer the effect pages were last chosen for.
  std::weak_ptr<VL3Layer> effectsPageLayer_;
  // ---- end effects and 2D mask: state ------------------------------------------------
};
