#pragma once
// The views of the custom shader editor, built in code: the list of balls
// with its buttons, the lit-ball tab (colours, lights, turn, extra-light
// rows) and the image tab, the ball preview with its handle switch, the two
// letter previews with their texture and shape buttons, and the sheet's
// buttons. Every control has an accessible name; the builder only makes and
// places the views, the controller (VLCustomShaderController) sets ranges
// and connects them.
#include <QString>

class QDialog;
class QLabel;
class QPushButton;
class QScrollArea;
class QTabWidget;
class QWidget;
class VLCheckBox;
class VLColorWell;
class VLImageDropView;
class VLLetterView;
class VLShaderMatrix;
class VLShaderView;
class VLSlider;
class VLStepper;
class VLTextField;

struct VLCustomShaderDialogUI {
  // The list of balls.
  QScrollArea* listScrollView = nullptr;
  VLShaderMatrix* shaderMatrix = nullptr;
  QPushButton* newBallButton = nullptr;
  QPushButton* copyBallButton = nullptr;
  QPushButton* deleteBallButton = nullptr;
  QPushButton* imageBallButton = nullptr;
  QPushButton* openButton = nullptr;

  QTabWidget* tabView = nullptr;  // tab 0 lit ball, tab 1 image
  // Tab 0.
  VLColorWell* colorBallWell = nullptr;
  VLColorWell* colorDiffuseWell = nullptr;
  VLColorWell* colorSpecWell = nullptr;
  VLSlider* azimuthSlider = nullptr;
  VLSlider* elevationSlider = nullptr;
  VLSlider* specShineSlider = nullptr;
  VLTextField* specShineTextField = nullptr;
  VLStepper* specShineStepper = nullptr;
  VLSlider* specSpotSlider = nullptr;
  VLTextField* specSpotTextField = nullptr;
  VLTextField* specBorderTextField = nullptr;
  VLStepper* specBorderStepper = nullptr;
  VLSlider* diffiseShineSlider = nullptr;
  VLTextField* diffiseShineTextField = nullptr;
  VLStepper* diffuseShineStepper = nullptr;
  VLSlider* diffuseSpotSlider = nullptr;
  VLTextField* diffuseSpotTextField = nullptr;
  VLTextField* diffuseBorderTextField = nullptr;
  VLStepper* diffuseBorderStepper = nullptr;
  VLSlider* rotateSlider = nullptr;
  VLCheckBox* checkBoxMiniSpec = nullptr;
  QPushButton* addControls = nullptr;
  QScrollArea* scrollView = nullptr;  // the extra-light rows
  QWidget* controlsView = nullptr;
  QPushButton* defaultButton = nullptr;
  // Tab 1.
  VLImageDropView* imageView = nullptr;
  QPushButton* loadImageButton = nullptr;
  VLSlider* rotateSlider2 = nullptr;

  // Previews.
  VLShaderView* imView = nullptr;
  VLCheckBox* draggedModeButton = nullptr;
  VLLetterView* letterView = nullptr;
  VLLetterView* letterView2 = nullptr;
  QPushButton* openTextureButton = nullptr;
  QPushButton* closeTextureButton = nullptr;
  QPushButton* openShapeButton = nullptr;
  QPushButton* closeShapeButton = nullptr;
  VLSlider* scaleShadingSlider = nullptr;
  VLSlider* radiusHFFMSlider = nullptr;

  // The sheet's buttons.
  QPushButton* helpButton = nullptr;
  QPushButton* revertButton = nullptr;
  QPushButton* cancelButton = nullptr;
  QPushButton* applyButton = nullptr;
};

// Widths of the lit-ball and image tabs: the image tab is 326 narrower.
inline constexpr int kCustomShaderLitTabWidth = 700;
inline constexpr int kCustomShaderImageTabWidth = kCustomShaderLitTabWidth - 326;
// The ball preview: 256 points, the 512-pixel ball at two pixels a point.
inline constexpr int kCustomShaderBallViewSide = 256;
inline constexpr int kCustomShaderLetterViewSide = 128;

VLCustomShaderDialogUI buildCustomShaderDialog(QDialog* dialog);
