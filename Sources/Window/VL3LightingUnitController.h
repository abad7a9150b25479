#pragma once
// VL3LightingUnitController: the lighting inspector of the selected 3D
// layer. The light ball (VLSphericalLocatorControl) shows the four spots of
// the layer's lighting unit where their light falls; dragging a spot places
// its light, dragging the ball turns all lights. Below it the picked spot's
// on/off box, its shadow box and its colour well.
//
// Every change goes to the selection's light dictionary through the window's
// key path "selectedLayersController.selection.styleUnit3D.materialUnit.
// lightingUnit.lightDictionary", so it reaches every selected layer; a drag
// on the ball is one undo step (the group opens on the press and closes on
// the release), each box and colour change another; every step is named
// "Change Light". Only the spots are the ball's: each layer keeps the rest
// of its light dictionary. The material inspector owns the controller and
// refreshes it with itself; it also follows the selection and undo/redo.
#include <QObject>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/Value.h"
#include "Platform/Graphics/Color.h"

class QWidget;
class VL3Document;
class VL3Layer;
class VLCheckBox;
class VLColorWell;
class VLSphericalLocatorControl;
class VLView;
class VLWindowController;

// The controls, built in code into their host.
struct VL3LightingInspectorUI {
  QWidget* view = nullptr;  // fills the host
  VLSphericalLocatorControl* lightPositionControl = nullptr;
  VLCheckBox* lightStateButton = nullptr;  // the picked spot's "state"
  VLCheckBox* castShadowButton = nullptr;  // the picked spot's "Shadow"
  VLColorWell* lightColorWell = nullptr;   // the picked spot's "DiffuseColor"
};

namespace VL3LightingRules {

// What the three controls show for the picked spot's dictionary (none: no
// spot picked, or a spot the layer has no entry for).
struct ControlStates {
  bool stateEnabled = false;
  bool stateOn = false;
  bool shadowEnabled = false;
  bool shadowOn = false;
  bool colorEnabled = false;
  std::optional<vl::Color> color;  // none: the well keeps what it shows
  bool operator==(const ControlStates&) const = default;
};
ControlStates controlStatesForSpot(const std::optional<vl::Dictionary>& spot);

// A layer's light dictionary with its spots replaced by those of the ball's
// dictionary; every other entry (the directional light) is kept. The ball's
// dictionary itself when the layer has none or the ball names no spots.
vl::Value withSpotsOf(const vl::Value& current, const vl::Value& lights);

}  // namespace VL3LightingRules

class VL3LightingUnitController : public QObject {
  Q_OBJECT

 public:
  // The undo step's name (not localized).
  static constexpr const char* kChangeLightActionName = "Change Light";
  // The key paths on the window controller: the selection's light dictionary and light-node angle.
  static const std::string& lightDictionaryKeyPath();
  // The light dictionary's key path from a layer.
  static const std::string& modelKeyPath();
  static const std::string& nodeAngleKeyPath();

  // Builds the controls into the host (which they fill).
  static VL3LightingInspectorUI buildLightingInspector(QWidget* host);

  // Builds the inspector at the foot of the window's MATERIALS section and
  // hands it to the window's material inspector, which keeps it; null
  // without a loaded window or its material inspector.
  static std::shared_ptr<VL3LightingUnitController> loadForWindow(VLWindowController* windowController);

  // Builds into the host and connects to the window (not owned).
  VL3LightingUnitController(VLWindowController* windowController, QWidget* host);
  ~VL3LightingUnitController() override;

  const VL3LightingInspectorUI& ui() const { return ui_; }
  VLWindowController* windowController() const { return windowController_; }
  // The window's canvas.
  VLView* view() const;

  // Shows the lights of the one selected 3D layer; with no such layer (none,
  // several, or a 2D one) the controls keep what they show.
  void updateControls();
  void selectionDidChange() { updateControls(); }

  // The ball's change: its light dictionary is applied, then the controls refresh.
  void sphericalLocatorControlDidChangeValue(VLSphericalLocatorControl* control);
  // Applies a light dictionary to the selected layers as a "Change Light" step.
  void undoChangeLightValues(const vl::Value& lights);
  // The boxes and the well write the picked spot's entry and apply the ball.
  void lightStateButton();
  void castShadowButton();
  void lightColorWell();
  // Invalidates the lighting unit of every selected layer.
  void redrawSelectedLayers();

 private:
  VL3Document* document() const;
  std::vector<std::shared_ptr<VL3Layer>> selectedLayers() const;
  void writePickedSpot(const char* key, const vl::Value& value);
  void observeDocument();

  VLWindowController* windowController_ = nullptr;
  VL3LightingInspectorUI ui_;
  bool refreshing_ = false;
  VL3Document* observedDocument_ = nullptr;
  vl::NotificationObservation selectionObservation_;
  std::vector<vl::NotificationObservation> undoObservations_;
};
