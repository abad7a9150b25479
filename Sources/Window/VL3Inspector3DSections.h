#pragma once
// The views of the 3D inspector's "EFFECTS-3D" section (the 3D shadow, glow
// and focus blur) and "GEOMETRY" section (extrusion depth, bevel size and
// bevel profile), built in code into their hosts. Each control is bound to
// a key path of the selected layers' 3D style or 3D geometry.
#include <vector>

class QLabel;
class VLBackgroundView;
class QWidget;
class VLCheckBox;
class VLColorWell;
class VLPopUpButton;
class VLSlider;
class VLStereoSlider;

struct VL3Effects3DUI {
  QWidget* view = nullptr;  // fills the host
  VLBackgroundView* shadowContainerView = nullptr;
  VLBackgroundView* glowContainerView = nullptr;
  VLBackgroundView* focusContainerView = nullptr;
  // 3D shadow.
  VLCheckBox* shadow3DCheck = nullptr;
  VLColorWell* shadow3DColorWell = nullptr;  // accessible name "3DShadowColorWell"
  VLSlider* shadow3DBlurSlider = nullptr;
  VLSlider* shadow3DAttenuationSlider = nullptr;  // tenths
  VLStereoSlider* shadowPositionSlider = nullptr;  // the light's position (the window's pad)
  // Glow.
  VLCheckBox* glow3DCheck = nullptr;
  VLSlider* glow3DWidthSlider = nullptr;       // percent
  VLSlider* glow3DBrightnessSlider = nullptr;  // percent
  VLSlider* glow3DOpacitySlider = nullptr;     // percent
  // Focus blur.
  VLCheckBox* focusBlurCheck = nullptr;
  VLSlider* focusBlurWidthSlider = nullptr;
  VLSlider* focusDepthSlider = nullptr;  // percent
};

struct VL3GeometryUI {
  QWidget* view = nullptr;  // fills the host
  VLSlider* depthSlider = nullptr;    // tenths of a point
  VLSlider* chamferSlider = nullptr;  // hundredths
  VLPopUpButton* bevelProfilePopUpButton = nullptr;  // item tag = profile (0 to 4)
};

// Builds the views into the host (which they fill) and sizes the host for
// them. The EFFECTS-3D builder takes the host's light-position pad when it
// has one.
VL3Effects3DUI buildInspectorEffects3D(QWidget* host, VLStereoSlider* shadowPositionSlider);
VL3GeometryUI buildInspectorGeometry(QWidget* host);

namespace VL3Inspector3DRules {

// The profile titles' keys, by profile number.
const std::vector<const char*>& bevelProfileTitleKeys();

}  // namespace VL3Inspector3DRules
