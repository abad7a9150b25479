// VL3MaterialUnitController: the EFFECTS-3D section (the 3D shadow, glow and
// focus blur) and the GEOMETRY section (depth, bevel size and profile). Every
// control is bound to the selected layers' key path: a click or a drag is one
// undo step, a key press or a wheel turn another.
#include <QWidget>

#include "Controls/VLBackgroundView.h"
#include "Controls/VLCheckBox.h"
#include "Controls/VLColorWell.h"
#include "Controls/VLPopUpButton.h"
#include "Controls/VLSlider.h"
#include "Controls/VLStereoSlider.h"
#include "Core3/VL3DataProvider3D.h"
#include "Core3/VL3FocusUnit3D.h"
#include "Core3/VL3GlowUnit3D.h"
#include "Core3/VL3Layer.h"
#include "Core3/VL3ShadowUnit3D.h"
#include "Core3/VL3StyleUnit3D.h"
#include "Platform/Foundation/ObjectKeys.h"
#include "Window/VL3MaterialUnitController.h"
#include "Window/VLDocumentWindow.h"
#include "Window/VLInspectorBindings.h"
#include "Window/VLWindowController.h"

namespace {

using Layer = VL3Layer::Keys;
using Style = VL3StyleUnit3D::Keys;
using Shadow = VL3ShadowUnit3D::Keys;
using Glow = VL3GlowUnit3D::Keys;
using Focus = VL3FocusUnit3D::Keys;
using Geometry = VL3DataProvider3D::Keys;

// Prefixes a layer key path so that it reads from the selection: "a.b" becomes
// "self.selectedLayersController.selection.a.b". The leading "self." makes the path start at this
// controller.
std::string selection(const std::string& path) { return "self.selectedLayersController.selection." + path; }

}  // namespace

// A section is built only when the window has a host view for it. The null test in the bind loop
// below lets the rest of the set-up run over controls that were not built.
void VL3MaterialUnitController::setUpEffects3DAndGeometry() {
  const VLDocumentWindowUI& window = windowController_->ui();
  if (window.shadowsView) effects3D_ = buildInspectorEffects3D(window.shadowsView, window.shadowPositionSlider);
  if (window.geometryView) geometry_ = buildInspectorGeometry(window.geometryView);
  const char* percent = VLInspectorBindings::percentTransformer();
  const char* tenths = VLInspectorBindings::tenthsTransformer();
  // The table below copies the control pointers out of these two structures, so both sections have
  // to be built before it is filled. A control created later would not be bound.
  const VL3Effects3DUI& e = effects3D_;
  const VL3GeometryUI& g = geometry_;
  // The light-position pad is bound by the window itself.
  const struct {
    QWidget* control;
    std::string keyPath;
    // Null means that the value goes to the control unchanged; the bind loop turns it into an
    // empty transformer name.
    const char* transformer;
  } table[] = {
      {e.shadow3DCheck, vl::keyPath(Layer::styleUnit3D, Style::shadowUnit, Shadow::showShadow), nullptr},
      {e.shadow3DColorWell, vl::keyPath(Layer::styleUnit3D, Style::shadowUnit, Shadow::color), nullptr},
      {e.shadow3DBlurSlider, vl::keyPath(Layer::styleUnit3D, Style::shadowUnit, Shadow::blur), nullptr},
      {e.shadow3DAttenuationSlider, vl::keyPath(Layer::styleUnit3D, Style::shadowUnit, Shadow::attenuation), tenths},
      {e.glow3DCheck, vl::keyPath(Layer::styleUnit3D, Style::showGlowEffect), nullptr},
      {e.glow3DWidthSlider, vl::keyPath(Layer::styleUnit3D, Style::glowUnit, Glow::glowEffectWidth), percent},
      {e.glow3DBrightnessSlider, vl::keyPath(Layer::styleUnit3D, Style::glowUnit, Glow::glowEffectBrightness), percent},
      {e.glow3DOpacitySlider, vl::keyPath(Layer::styleUnit3D, Style::glowUnit, Glow::glowEffectOpacity), percent},
      {e.focusBlurCheck, vl::keyPath(Layer::styleUnit3D, Style::focusUnit, Focus::focusBlurEffect), nullptr},
      {e.focusBlurWidthSlider, vl::keyPath(Layer::styleUnit3D, Style::focusUnit, Focus::blurEffectWidth), nullptr},
      {e.focusDepthSlider, vl::keyPath(Layer::styleUnit3D, Style::focusUnit, Focus::focusDepth), percent},
      {g.depthSlider, vl::keyPath(Layer::dataProvider3D, Geometry::depth), tenths},
      {g.chamferSlider, vl::keyPath(Layer::dataProvider3D, Geometry::chamfer), percent},
      {g.bevelProfilePopUpButton, vl::keyPath(Layer::dataProvider3D, Geometry::chamferShape), nullptr},
  };
  // A new control needs only a row in the table. A row whose control is null is skipped and does
  // not stop the ones after it.
  for (const auto& row : table)
    if (row.control) bind(row.control, selection(row.keyPath), row.transformer ? row.transformer : "");
  // The switches enable their controls.
  for (VLCheckBox* box : {e.shadow3DCheck, e.glow3DCheck, e.focusBlurCheck})
    if (box)
      QObject::connect(box, &VLCheckBox::stateValueChanged, this, [this] {
        // A state change that arrives during a refresh is ignored here, so a refresh that sets the
        // three boxes does not run this update once for each of them.
        if (!isRefreshing()) updateEffects3DAndGeometryControls();
      });
}

// Without a selected layer, or with one that is not 3D, it returns early and the controls keep the
// enabled state they had.
void VL3MaterialUnitController::updateEffects3DAndGeometryControls() {
  const std::shared_ptr<VL3Layer> layer = selectedLayer();
  const std::shared_ptr<VL3StyleUnit3D> style = layer && layer->is3D() ? layer->styleUnit3D() : nullptr;
  if (!style || !effects3D_.view) return;
  const VL3Effects3DUI& e = effects3D_;
  // The states are read from the layer's style and not from the check boxes, so a switch's new
  // value must have reached the model before this runs.
  const bool shadow = style->isShadow(), glow = style->isGlow(), focus = style->isFocusBlur();
  // The light-position pad follows the shadow switch although the window binds it. The list type
  // is spelled out because the controls have different classes, from which no common pointer type
  // would be deduced.
  for (QWidget* control : std::initializer_list<QWidget*>{e.shadow3DColorWell, e.shadow3DBlurSlider,
                                                          e.shadow3DAttenuationSlider, e.shadowPositionSlider})
    if (control) control->setEnabled(shadow);
  // There is no null test for the glow and focus sliders: they rely on the test of effects3D_.view
  // above, so whatever sets that view must create these sliders too.
  for (QWidget* control : std::initializer_list<QWidget*>{e.glow3DWidthSlider, e.glow3DBrightnessSlider, e.glow3DOpacitySlider})
    control->setEnabled(glow);
  for (QWidget* control : std::initializer_list<QWidget*>{e.focusBlurWidthSlider, e.focusDepthSlider})
    control->setEnabled(focus);
}
