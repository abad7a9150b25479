/*
 * Builds two stacks of 3D inspector controls at fixed pixel positions, without a layout: a group
 * sits at a given y and its rows at offsets inside it. The small helpers make one named, localized
 * piece each, and the two builders put their pointers into a plain struct for the caller. Qt
 * parents own the widgets, so the struct may be copied or dropped freely. No values are bound and
 * no signals connected here.
 */
#include "Window/VL3Inspector3DSections.h"

#include <QLabel>

#include "Controls/VLBackgroundView.h"
#include "Controls/VLCheckBox.h"
#include "Controls/VLColorWell.h"
#include "Controls/VLPopUpButton.h"
#include "Controls/VLSkin.h"
#include "Controls/VLSlider.h"
#include "Controls/VLStereoSlider.h"
#include "Platform/AppKit/PopUpButton.h"
#include "Window/VLStyleInspectorFill.h"

namespace {

using VLStyleInspectorViews::caption;
using VLStyleInspectorViews::localized;
using VLStyleInspectorViews::named;

// Rows are placed to fit this width: the widest slider starts at 12 and runs 236, so it ends at
// 248 and leaves 12 on the right.
constexpr int kWidth = 260;

VLBackgroundView* group(QWidget* parent, const char* name, const char* titleKey, int y, int height) {
  VLBackgroundView* view = VLStyleInspectorViews::panelGroup(parent, name, titleKey, QRect(0, y, kWidth, height));
  view->setDrawContainerSeparator();
  return view;
}

VLCheckBox* check(QWidget* parent, const char* name, const char* key, QRect frame) {
  return named(new VLCheckBox(localized(key), parent), name, localized(key), frame);
}

// A caption over a slider, both at x, from y.
VLSlider* sliderRow(QWidget* parent, const char* name, const char* key, int x, int y, int width, int min, int max) {
  // The caption takes 14 and the slider 21, so a row is 35 high; rows stacked 40 apart keep a gap
  // of 5.
  caption(parent, key, QRect(x, y, width, 14));
  auto* slider = named(new VLSlider(parent), name, localized(key), QRect(x, y + 14, width, 21));
  slider->setRange(min, max);
  return slider;
}

// Gives the view its real height, which is 0 until now, and fits the host to it. The width only
// grows: a host 300 wide stays so, one 100 wide becomes 260.
void fillHost(QWidget* host, QWidget* view, int height) {
  view->resize(kWidth, height);
  host->setMinimumHeight(height);
  host->resize(std::max(host->width(), kWidth), height);
}

}  // namespace

// Adding up the heights 118, 116 and 76 puts the glow at 118, the focus at 234 and the end at 310.
// Each height stands twice, in the group call and in the step of y, and both must change together.
VL3Effects3DUI buildInspectorEffects3D(QWidget* host, VLStereoSlider* shadowPositionSlider) {
  VL3Effects3DUI ui;
  ui.view = named(new QWidget(host), "effects3DView", localized("Effects"), QRect(0, 0, kWidth, 0));
  int y = 0;

  ui.shadowContainerView = group(ui.view, "shadow3DContainerView", "Shadow", y, 118);
  QWidget* shadow = ui.shadowContainerView;
  ui.shadow3DCheck = check(shadow, "shadow3DCheck", "3D Shadow", QRect(12, 6, 110, 21));
  ui.shadow3DColorWell = named(new VLColorWell(shadow), "shadow3DColorWell", QStringLiteral("3DShadowColorWell"),
                               QRect(196, 4, 44, 24));
  ui.shadow3DColorWell->awakeFromInterface();
  ui.shadowPositionSlider = shadowPositionSlider;
  // The pad is optional. Qt hides a widget and moves it to 0, 0 when its parent changes, so the
  // geometry and the show come after setParent.
  if (ui.shadowPositionSlider) {
    ui.shadowPositionSlider->setParent(shadow);
    ui.shadowPositionSlider->setGeometry(12, 34, 76, 76);
    ui.shadowPositionSlider->show();
  }
  // The pad ends at 88, so the rows beside it start at 100.
  ui.shadow3DBlurSlider = sliderRow(shadow, "shadow3DBlurSlider", "Blur", 100, 34, 148, 0, 50);
  ui.shadow3DAttenuationSlider =
      sliderRow(shadow, "shadow3DAttenuationSlider", "Attenuation", 100, 74, 148, 0, 100);
  y += 118;

  ui.glowContainerView = group(ui.view, "glow3DContainerView", "Glow", y, 116);
  QWidget* glow = ui.glowContainerView;
  ui.glow3DCheck = check(glow, "glow3DCheck", "Glow", QRect(12, 6, 110, 21));
  ui.glow3DWidthSlider = sliderRow(glow, "glow3DWidthSlider", "Width", 12, 32, 110, 0, 100);
  ui.glow3DBrightnessSlider = sliderRow(glow, "glow3DBrightnessSlider", "Brightness", 138, 32, 110, 0, 100);
  ui.glow3DOpacitySlider = sliderRow(glow, "glow3DOpacitySlider", "Opacity", 12, 72, 110, 0, 100);
  y += 116;

  ui.focusContainerView = group(ui.view, "focusContainerView", "Focus", y, 76);
  QWidget* focus = ui.focusContainerView;
  ui.focusBlurCheck = check(focus, "focusBlurCheck", "Focus Blur", QRect(12, 6, 120, 21));
  ui.focusBlurWidthSlider = sliderRow(focus, "focusBlurWidthSlider", "Blur", 12, 32, 110, 0, 30);
  ui.focusDepthSlider = sliderRow(focus, "focusDepthSlider", "Focus Depth", 138, 32, 110, 0, 100);
  y += 76;

  fillHost(host, ui.view, y);
  return ui;
}

VL3GeometryUI buildInspectorGeometry(QWidget* host) {
  VL3GeometryUI ui;
  ui.view = named(new QWidget(host), "geometry3DView", localized("Geometry"), QRect(0, 0, kWidth, 0));
  auto* box = group(ui.view, "geometryContainerView", "Geometry", 0, 128);
  ui.depthSlider = sliderRow(box, "depthSlider", "Depth", 12, 8, 236, 0, 500);
  ui.chamferSlider = sliderRow(box, "chamferSlider", "Bevel Size", 12, 48, 236, 0, 300);
  caption(box, "Profile", QRect(12, 98, 60, 16));
  ui.bevelProfilePopUpButton = named(new VLPopUpButton(box), "bevelProfilePopUpButton", localized("Bevel Profile"),
                                     QRect(72, 94, 176, VLPopUpButton::kHeight));
  const std::vector<const char*>& titles = VL3Inspector3DRules::bevelProfileTitleKeys();
  // The tag is the index in the key list: "Half Round" is third and gets 2. Reordering the keys
  // would change which profile a number names.
  for (size_t i = 0; i < titles.size(); ++i)
    vl::setTag(ui.bevelProfilePopUpButton->addItemWithTitle(localized(titles[i])), int(i));
  fillHost(host, ui.view, 128);
  return ui;
}

namespace VL3Inspector3DRules {

// Built on the first call and kept, so the returned reference stays valid.
const std::vector<const char*>& bevelProfileTitleKeys() {
  static const std::vector<const char*> keys{"Quarter Round", "Straight", "Half Round", "Round with Cove", "Double Step"};
  return keys;
}

}  // namespace VL3Inspector3DRules
