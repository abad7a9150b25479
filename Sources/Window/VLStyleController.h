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

class VLWindowController;

class VLStyleController : public QObject {
 public:
  explicit VLStyleController(VLWindowController* windowController);
  ~VLStyleController() override;

  VLWindowController* windowController() const { return windowController_; }

  // ---- set-up, bindings, fill, refresh ---------------------------------------------
  // ---- end set-up, bindings, fill, refresh -----------------------------------------

  // ---- stroke list -----------------------------------------------------------------
  // ---- end stroke list -------------------------------------------------------------

  // ---- effects and 2D mask ---------------------------------------------------------
  // ---- end effects and 2D mask -----------------------------------------------------

 private:
  VLWindowController* windowController_ = nullptr;

  // ---- set-up, bindings, fill, refresh: state ----------------------------------------
  // ---- end set-up, bindings, fill, refresh: state ------------------------------------

  // ---- stroke list: state ------------------------------------------------------------
  // ---- end stroke list: state --------------------------------------------------------

  // ---- effects and 2D mask: state ----------------------------------------------------
  // ---- end effects and 2D mask: state ------------------------------------------------
};
