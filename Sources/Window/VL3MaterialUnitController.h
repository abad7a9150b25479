#pragma once
// VL3MaterialUnitController: the inspector of the selected 3D layers' look.
// One per document window, made by the window controller when the window
// loads and answered as materialUnitController(). Its views fill the
// accordion sections "MATERIALS" (preset grid, texture, environment, normal
// map, material parameter, light-node angle, gradient overlay, blend modes,
// angle, flips), "EFFECTS-3D" (3D shadow, glow, focus), "MASK-3D" and
// "GEOMETRY" (depth, chamfer, bevel profile).
//
// Every edit goes through the window controller's key paths
// "selectedLayersController.selection.<model path>": the selection
// controller turns each into one undoable document edit on every selected
// layer. The inspector keeps no copy of model values; it reads the canvas's
// first selected layer when it refreshes.
//
// The class is split by file: set-up, bindings, presets, texture choices and
// refresh in VL3MaterialUnitController.cpp; the EFFECTS-3D and GEOMETRY
// controls in VL3MaterialUnitController3DSections.cpp; material templates
// and the 3D mask browser in VL3MaterialUnitControllerTemplates.cpp. Each
// section's views are made by its own builder and kept in its own outlets
// struct. Calls from the shared set-up and refresh into a helper's file sit
// under marked lines ("call added by that section").
#include <QImage>
#include <QObject>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/Value.h"
#include "Window/VL3Inspector3DSections.h"
#include "Window/VL3MaterialInspector.h"
#include "Window/VLInspectorBindings.h"

// ---- templates and 3D mask: includes
#include <functional>

#include "Controls/QEFBorderlessWindow.h"
#include "VLWorkspace.h"
#include "Window/VLMaskBrowserChooser.h"
class QEFPopUpImageView;
class QScrollArea;
// ---- end templates and 3D mask: includes

class QAction;
class QWidget;
class VL3Document;
class VL3Layer;
class VL3LightingUnitController;
class VL3MaterialUnit3D;
class VL3SourceCell;
class VL3SourceMatrix;
class VLImageBrowserView;
class VLLayersController;
class VLView;
class VLWindowController;

namespace vl {
class UndoManager;
class ValueBinding;
}  // namespace vl

class VL3MaterialUnitController : public QObject {
 public:
  explicit VL3MaterialUnitController(VLWindowController* windowController);
  ~VL3MaterialUnitController() override;

  // ---- set-up, presets, texture choices, refresh ---------------------------------
  // Made once per window after the window loaded: builds every section's views
  // into the inspector hosts, makes the bindings and starts observing. Null
  // without a loaded window.
  static std::unique_ptr<VL3MaterialUnitController> loadForWindow(VLWindowController* windowController);
  void awakeFromNib();

  VLWindowController* windowController() const { return windowController_; }
  // What the inspector reaches through its window (null without one); view()
  // is the window's canvas.
  VL3Document* document() const;
  VLView* view() const;
  VLLayersController* selectedLayersController() const;
  vl::UndoManager* undoManager() const;
  // The canvas's first selected layer, and all selected layers.
  std::shared_ptr<VL3Layer> selectedLayer() const;
  std::vector<std::shared_ptr<VL3Layer>> selectedLayers() const;
  // The first selected layer's material (null when that layer is not 3D),
  // its template path and its display name.
  std::shared_ptr<VL3MaterialUnit3D> selectedMaterialUnit() const;
  std::optional<std::string> getSelectedMaterialTemplate() const;
  std::optional<std::string> getSelectedMaterialName() const;

  // A key-path edit of every selected layer ("selection." is put in front):
  // one undoable step named after the path.
  void setSelectionValue(const vl::Value& value, const std::string& keyPath);

  // The MATERIALS section's outlets.
  const VL3MaterialInspectorUI& materialUI() const { return material_; }
  // The preset grid (null until the grid is connected).
  VL3SourceMatrix* sourceMatrix() const { return sourceMatrix_; }

  // Categories: the bundle's 3D material folders, then "Custom"; each with
  // the file names its folder lists.
  void loadMaterials();
  const std::vector<std::string>& materials() const { return materials_; }
  const std::map<std::string, std::vector<std::string>>& materialsTemplates() const { return materialsTemplates_; }
  const std::vector<std::string>& templates() const { return templates_; }
  // The category pop-up's action: the chosen item's category.
  void changeMaterialCategory(QAction* item);
  // Shows a category ("Simple" when none or unknown) and fills the grid.
  void selectMaterialCategory(const std::optional<std::string>& category);
  // The represented object of the category pop-up's selected item.
  std::optional<std::string> selectedCategory() const;
  void loadMatrix();
  // The grid's click: applies the selected cell's preset (the cell's title
  // and path; an empty title or no cell only refreshes).
  void changeMaterialAction(VL3SourceCell* cell);
  void changeMaterialAction(const std::optional<std::string>& cellTitle, const std::optional<std::string>& cellPath);
  // Applies a preset ("category/file") to every selected layer: one undo step
  // "Change Material Preset". Nothing for none or ""; a preset that does not
  // read is shown as an error and changes nothing.
  bool setMaterialTemplate(const std::optional<std::string>& templatePath);
  // The error of a preset file that cannot be used, in front of the window.
  void showPresetError(const std::string& file, const std::string& problem);

  // Refreshes every control that no binding drives from the first selected
  // layer; nothing when no layer is selected or it is not 3D.
  void updateControls();
  void selectionDidChange();
  // A texture, map, mask or colour choice (see VL3MaterialRules::TextureChoice):
  // the first rule that applies writes the selected layers, then updateControls.
  void changeTextureWithDict(const vl::Value& choice);
  // The material parameter slider: glass transparency of "Glass", toon
  // gradient of "Toon"; nothing for other materials.
  void changeMaterialParameter();
  // The light-node dial's angle (radians) to the lights' node angle.
  void lightNodeAngleCircularSlider();
  // The gradient well: opens the shared gradient pop-over beside it, or closes it.
  void gradientWell();
  void gradientPopoverWillClose();
  // The flip buttons: the window's flip command (X tag 0, Y tag 1).
  void flipButton(QObject* sender);
  // ---- end set-up, presets, texture choices, refresh -----------------------------

  // ---- EFFECTS-3D and GEOMETRY (VL3MaterialUnitController3DSections.cpp) --------
  const VL3Effects3DUI& effects3DUI() const { return effects3D_; }
  const VL3GeometryUI& geometryUI() const { return geometry_; }
  void setUpEffects3DAndGeometry();
  void updateEffects3DAndGeometryControls();
  // ---- end EFFECTS-3D and GEOMETRY ------------------------------------------------

  // ---- templates and 3D mask (VL3MaterialUnitControllerTemplates.cpp) -------------
  // Uses, from the part above: loadMaterials, selectMaterialCategory,
  // selectedCategory, loadMatrix, setMaterialTemplate, updateControls,
  // sourceMatrix (all defined in VL3MaterialUnitController.cpp).
  // Operations: addMaterialButton, addMaterialTemplate, saveMaterialTemplate,
  // deleteMaterialButton, editButton, cellTextDidEndEditing,
  // setTitleForTemplateAtPath, toggleBrowserViewRepresentationMode, the preset
  // pop-over (toggleMaterialsBrowserPanel), toggleMask3D,
  // fillMask3DPopupMenu, changeMask3DCategoryBySender,
  // changeMask3DCategoryWithPath, loadMasks3DAtPath, the 3D mask browser's
  // selection, updateControlsForBrowserView, animationDidFinish.
  // The MASK-3D section's views are built here into the "mask3DView" host and
  // kept in mask3D_; the set-up binds its angle and offset controls.
  const VL3Mask3DUI& mask3DUI() const { return mask3D_; }
  // Builds the MASK-3D section, connects the template buttons and the flips,
  // fills the mask pop-up and starts observing the grid's renames and the
  // window's animations (called by awakeFromNib).
  void setUpTemplatesAndMask3D();
  // The part of updateControls for this section: the mask browser follows
  // the layer, the pop-over's grid the inspector's.
  void updateTemplatesAndMask3DControls();

  // The user's presets ("Custom", in VLWorkspace::getSandboxMaterials3DPath).
  void addMaterialButton();
  // Stores the first selected layer's material as a new user preset (file
  // name: its preset's, made unique) and applies it ("Change Material
  // Preset"); the template path written, or none.
  std::optional<std::string> addMaterialTemplate();
  // Writes the first selected layer's material with a fresh preview over its
  // user preset file; false (logged) without a material, outside "Custom" or
  // when the file cannot be written. The grid reloads either way.
  bool saveMaterialTemplate();
  // Moves the first selected layer's user preset to the trash once the user
  // confirms; nothing for a preset that is not the user's.
  void deleteMaterialButton();
  // The question asked before a delete: a message box parented to the window.
  static constexpr const char* kDeleteConfirmationName = "deleteMaterialTemplateConfirmation";
  // The light-node angle back to 0 (undoable), then the advanced material view.
  void editButton();
  // The grid's "VLSourceMatrixCellDidEndEditingNotification".
  void cellTextDidEndEditing(const vl::Value& userInfo);
  // Renames a user preset: the title becomes its display name and, made a
  // safe unique file name, its file name; the layers using it follow. A title
  // equal to the shown one, an empty one or one of another category changes nothing.
  void setTitleForTemplateAtPath(const std::string& title, const std::string& templatePath);
  // One column or two: the stored mode 0 <-> 1 (others kept, one column).
  void toggleBrowserViewRepresentationMode();
  static unsigned long representationMode();

  // The preset pop-over: the shown category's presets in a tall grid beside
  // the sender (the MATERIALS section's preset button); a second call closes it.
  void toggleMaterialsBrowserPanel(QWidget* sender);
  void showMaterialsBrowserPanelAtPoint(QWidget* sender);
  QEFBorderlessWindow* materialsPopover() const { return materialsPopover_.get(); }
  VL3SourceMatrix* popoverMatrix() const { return popoverMatrix_; }
  // Gives a MATERIALS section's preset button its action (the window's section builder calls it).
  static void setUpPresetButton(VLWindowController* windowController, QEFPopUpImageView* button);

  // The 3D mask browser.
  struct Mask3DDefaultsKeys {
    static constexpr const char* RecentMasks3DSelectedIndex = "RecentMasks3DSelectedIndex";
    static constexpr const char* RecentMasks3DCustomFolderURL = "RecentMasks3DCustomFolderURL";
    static constexpr const char* RecentMasks3DCustomFileURLList = "RecentMasks3DCustomFileURLList";
  };
  static constexpr const char* kMask3DRecentsIdentifierPrefix = "RecentMasks3DCustom";
  // Texture folders that are no 3D mask category.
  static const std::vector<std::string>& mask3DIgnoredFolders();
  void toggleMask3D();
  void fillMask3DPopupMenu();
  void changeMask3DCategoryBySender(QAction* item);
  void changeMask3DCategoryWithPath(const std::string& path);
  void loadMasks3DAtPath(const std::string& path);
  std::optional<std::string> selectedMaterialNameForBrowserView(VLImageBrowserView* browser) const;
  // Shows the selected layer's 3D mask in the pop-up and the browser; any
  // other browser only loses its selection.
  void updateControlsForBrowserView(VLImageBrowserView* browser);
  void animationDidFinish();
  VLMaskBrowserChooser* mask3DChooser() const { return mask3DChooser_.get(); }
  const VLWorkspace::TextureItems& mask3DItems() const;
  // ---- end templates and 3D mask ---------------------------------------------------

  // ---- lighting inspector ----------------------------------------------------------
  // The lighting inspector of the window (made by its own code, null until then).
  VL3LightingUnitController* lightUnitController() const { return lightUnitController_.get(); }
  void setLightUnitController(std::shared_ptr<VL3LightingUnitController> controller) {
    lightUnitController_ = std::move(controller);
  }
  // ---- end lighting inspector ------------------------------------------------------

 private:
  VLWindowController* windowController_ = nullptr;

  // ---- set-up, presets, texture choices, refresh: state ----------------------------
  // Binds the control's value (or another user property) to a key path from
  // the window controller, kept while the inspector lives.
  vl::ValueBinding* bind(QWidget* control, const std::string& keyPath, const std::string& transformerName = {});
  void setUpMaterials();
  void makeBindings();
  void buildBlendModeMenus();
  // The grid calls that need its header.
  void connectSourceMatrix();
  void fillSourceMatrix(const std::vector<QImage>& images, const std::vector<std::string>& titles,
                        const std::vector<std::string>& paths);
  void selectSourceCellWithPath(const std::optional<std::string>& templatePath);
  void setSourceMatrixColumns(int columns);
  void endSourceMatrixRenaming(bool editableTitles);
  void updateTextureSwatch(const VL3MaterialUnit3D& material);
  // Registers the undo of the selected materials' values that the writes'
  // setters change besides their own keys.
  void keepAlsoChangedValuesForUndo(const std::vector<VL3MaterialRules::SelectionWrite>& writes);
  // A press on the control opens an undo group until its release.
  void effects3DGesture(QWidget* control);
  bool isRefreshing() const { return refreshing_ > 0; }

  VL3MaterialInspectorUI material_;
  VL3SourceMatrix* sourceMatrix_ = nullptr;  // a child of its container
  std::vector<std::string> materials_;
  std::vector<std::string> templates_;
  std::map<std::string, std::vector<std::string>> materialsTemplates_;
  int refreshing_ = 0;
  VLInspectorBindings bindings_;
  std::vector<vl::NotificationObservation> observations_;
  bool awake_ = false;
  // ---- end set-up, presets, texture choices, refresh: state ------------------------

  // ---- EFFECTS-3D and GEOMETRY: state ----------------------------------------------
  VL3Effects3DUI effects3D_;
  VL3GeometryUI geometry_;
  std::vector<std::unique_ptr<QObject>> sectionGestures_;
  // ---- end EFFECTS-3D and GEOMETRY: state ------------------------------------------

  // ---- templates and 3D mask: state ------------------------------------------------
  VL3Mask3DUI mask3D_;
  std::unique_ptr<VLMaskBrowserChooser> mask3DChooser_;
  std::unique_ptr<QEFBorderlessWindow> materialsPopover_;
  VL3SourceMatrix* popoverMatrix_ = nullptr;  // a child of the pop-over
  QScrollArea* popoverScrollView_ = nullptr;
  std::vector<vl::NotificationObservation> templateObservations_;
  void buildMaterialsPopover();
  // The pop-over's grid shows what the inspector's grid shows.
  void mirrorSourceMatrixInPopover();
  // The layers of the document whose material names the preset follow its new name.
  void renameTemplateInLayers(const std::string& oldPath, const std::string& newPath, const std::string& title);
  // ---- end templates and 3D mask: state --------------------------------------------

  // ---- lighting inspector: state ---------------------------------------------------
  std::shared_ptr<VL3LightingUnitController> lightUnitController_;
  // ---- end lighting inspector: state -----------------------------------------------
};
