#pragma once
// VLTransformController: the transform presets pop-over of a document
// window. It shows the warp of the selected layers (a grid of 24 presets,
// the 2D set for 2D layers and the 3D set for 3D layers), two strength
// sliders, the segment count of the "Spline-Curve" envelope, a reset and a
// use-font-size button. Every edit goes through the document's warp
// operations and is one undo step; undo refreshes the pop-over.
//
// One controller per window, a child of the main window, made on first use
// by forWindow(); the window's command "toggleTransformPanelAction:" opens
// and closes the pop-over beside the control that sent it.
#include <QObject>
#include <QPoint>
#include <QPointer>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "Platform/Foundation/NotificationCenter.h"
#include "Window/VLWindowController.h"

class QAbstractSlider;
class QLabel;
class QScrollArea;
class QEFBorderlessWindow;
class VLBackgroundView;
class VLSharpButton;
class VLSlider;
class VLStepper;
class VLTextField;
class VLTransformMatrix;

class VLTransformController : public QObject {
 public:
  static constexpr const char* toggleTransformPanelAction = "toggleTransformPanelAction:";
  // The sliders' integer steps per unit of strength.
  static constexpr int kSliderScale = 1000;
  // Strengths closer to 0 than this are stored as 0.
  static constexpr double kStrengthSnap = 0.025;
  // The segment count's range.
  static constexpr int kMinSegments = 1;
  static constexpr int kMaxSegments = 20;

  explicit VLTransformController(VLWindowController* windowController);
  ~VLTransformController() override;

  // The window's controller, made on first use.
  static VLTransformController* forWindow(VLWindowController& window);
  // Adds "toggleTransformPanelAction:" to the window's command table: it
  // opens the pop-over beside the control under the pointer, else the
  // focused control, else the inspector column; enabled with a layer.
  // Registers the preset picture strips ("transforms_2D", "transforms_3D").
  static void registerCommands(VLWindowController::CommandTable& table);

  // --- pure rules --------------------------------------------------------------------
  // The slider value as a strength to store: |v| < 0.025 gives 0.
  static double strengthFromSliderValue(double value);
  // What a warp type shows: the sliders, their labels (none: left as they
  // are), the segment controls and the resize-mode button.
  struct ControlVisibility {
    bool slider1 = false;
    bool slider2 = false;
    std::optional<bool> labels;
    bool segments = false;
    bool resizeMode = false;
    bool operator==(const ControlVisibility&) const = default;
  };
  static ControlVisibility controlVisibility(int64_t type);
  static ControlVisibility controlVisibility3D(int64_t type);

  // --- outlets -------------------------------------------------------------------------
  VLWindowController* windowController() const { return windowController_; }
  QEFBorderlessWindow* transformPopover() const { return transformPopover_; }
  VLBackgroundView* containerView() const { return containerView_; }
  VLBackgroundView* matrixContainerView() const { return matrixContainerView_; }
  VLTransformMatrix* matrixTransform() const { return matrixTransform_; }
  VLSlider* sliderFactor1() const { return sliderFactor1_; }
  VLSlider* sliderFactor2() const { return sliderFactor2_; }
  QLabel* label1() const { return label1_; }
  QLabel* label2() const { return label2_; }
  QLabel* label3() const { return label3_; }
  VLStepper* stepperTransform() const { return stepperTransform_; }
  VLTextField* textFieldTransform() const { return textFieldTransform_; }
  QLabel* labelSegments() const { return labelSegments_; }
  VLSharpButton* resetButton() const { return resetButton_; }
  VLSharpButton* fixAspectCheck() const { return fixAspectCheck_; }
  VLSharpButton* resizeModeButton() const { return resizeModeButton_; }
  VLSharpButton* fitToDocumentButton() const { return fitToDocumentButton_; }
  VLSharpButton* useFontSizeButton() const { return useFontSizeButton_; }

  // --- operations ------------------------------------------------------------------------
  // Prepares the pop-over for the canvas's selected layer and toggles it
  // beside the sender (the point and the delegate are not used).
  void showTransformPanelAtPoint(QPoint point, const void* delegate, QWidget* sender);
  bool isPopoverShown() const;
  // Applies the change the control stands for; one undo step.
  void transformControls(QObject* sender);
  // Shows the warp of the current layer.
  void updateControls();
  void showOrHideControls(int64_t type);
  void showOrHideControls3D(int64_t type);
  // Removes the warps, then gives the selected text layers their outline's
  // natural size about their centres; one undo step.
  void resetToRespectSizeFont();
  bool resizeMode() const;
  void setResizeMode(bool on);
  void setEditingControlsEnabled(bool enabled);

 private:
  void awakeFromNib();
  void buildPopover();
  void applyControl(QObject* sender);
  void sliderPressed();
  void sliderMoved(VLSlider* slider);
  void sliderReleased(VLSlider* slider);
  void setFactorFromSlider(VLSlider* slider);
  void applyVisibility(const ControlVisibility& visibility);
  void selectionDidChange();
  void observeDocument();
  VL3Document* document() const;
  std::vector<std::shared_ptr<VL3Layer>> selectedLayers() const;

  VLWindowController* windowController_ = nullptr;
  QEFBorderlessWindow* transformPopover_ = nullptr;  // a child window of the main window, deleted with this
  VLBackgroundView* containerView_ = nullptr;
  VLBackgroundView* matrixContainerView_ = nullptr;
  QScrollArea* matrixScrollView_ = nullptr;
  VLTransformMatrix* matrixTransform_ = nullptr;
  VLSlider* sliderFactor1_ = nullptr;
  VLSlider* sliderFactor2_ = nullptr;
  QLabel* label1_ = nullptr;
  QLabel* label2_ = nullptr;
  QLabel* label3_ = nullptr;
  VLStepper* stepperTransform_ = nullptr;
  VLTextField* textFieldTransform_ = nullptr;
  QLabel* labelSegments_ = nullptr;
  VLSharpButton* resetButton_ = nullptr;
  VLSharpButton* fixAspectCheck_ = nullptr;
  VLSharpButton* resizeModeButton_ = nullptr;
  VLSharpButton* fitToDocumentButton_ = nullptr;
  VLSharpButton* useFontSizeButton_ = nullptr;

  bool updating_ = false;   // controls are being filled from the model
  bool inDrag_ = false;     // a slider's knob is held: its moves are one undo step
  std::vector<vl::NotificationObservation> observations_;          // the canvas's selection
  std::vector<vl::NotificationObservation> documentObservations_;  // undo and redo of the document
  const void* observedDocument_ = nullptr;
};
