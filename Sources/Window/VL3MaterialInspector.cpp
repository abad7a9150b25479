/*
 * Builds the material section as a column of fixed-size panels and returns pointers to the
 * controls in one struct. Each panel is placed at a running height y, its controls are placed in
 * the panel's own coordinates, and y then moves down by the panel's height. The host can be sized
 * only after the last panel, when y holds the total. No signals are connected and no pop-up items
 * are added here.
 */
#include "Window/VL3MaterialInspector.h"

#include <QLabel>
#include <QScrollArea>

#include "Controls/VLBackgroundView.h"
#include "Controls/VLCircularSlider.h"
#include "Controls/VLGradientWell.h"
#include "Controls/VLPopUpButton.h"
#include "Controls/VLSharpButton.h"
#include "Controls/VLSharpImageView.h"
#include "Controls/VLSkin.h"
#include "Controls/VLSlider.h"
#include "Controls/VLStereoSlider.h"
#include "Controls/VLTextField.h"
#include "Window/VLStyleInspectorFill.h"

namespace {

using VLStyleInspectorViews::caption;
using VLStyleInspectorViews::localized;
using VLStyleInspectorViews::named;

// The frames below are written as plain numbers against this width. In the presets row, for
// example, the button starts at 166 and is 84 wide, ending at 250 and leaving a margin of 10.
// Changing the width alone would not move them.
constexpr int kWidth = 260;

// The panel spans the full width from x 0; only its top and height vary.
VLBackgroundView* container(QWidget* parent, const char* name, const char* titleKey, int y, int height) {
  return VLStyleInspectorViews::panelGroup(parent, name, titleKey, QRect(0, y, kWidth, height));
}

// One text serves as both the visible label and the name given to named(). Controls that need two
// different texts are built without this helper or renamed afterwards.
VLSharpButton* button(QWidget* parent, const char* name, const char* titleKey, QRect frame) {
  return named(new VLSharpButton(localized(titleKey), parent), name, localized(titleKey), frame);
}

VLCircularSlider* dial(QWidget* parent, const char* name, const char* key, QRect frame) {
  return named(new VLCircularSlider(parent), name, localized(key), frame);
}

}  // namespace

// The widgets are created with parents below the host, so Qt deletes them with it. The returned
// pointers own nothing and must not be used after the host is gone.
VL3MaterialInspectorUI buildMaterialInspector(QWidget* host) {
  VL3MaterialInspectorUI ui;
  // The height starts at 0 because the total is not known yet; the resize at the end sets it.
  ui.view = named(new QWidget(host), "materialInspectorView", localized("Material"), QRect(0, 0, kWidth, 0));
  QWidget* v = ui.view;
  // Top of the next panel. The height passed to container() and the amount added to y after the
  // block must change together, or the panels overlap or leave a gap. The seven heights 256, 64,
  // 84, 84, 36, 38 and 150 add up to 712.
  int y = 0;

  // Presets.
  ui.materialsTableContainerView = container(v, "materialsTableContainerView", "Presets", y, 256);
  QWidget* presets = ui.materialsTableContainerView;
  ui.materialCategoryPopupButton = named(new VLPopUpButton(presets), "materialCategoryPopupButton",
                                         localized("Material Category"), QRect(10, 6, 150, VLPopUpButton::kHeight));
  ui.toggleImageBrowserRepresentationModeButton =
      button(presets, "toggleImageBrowserRepresentationModeButton", "Columns", QRect(166, 6, 84, VLPopUpButton::kHeight));
  ui.toggleImageBrowserRepresentationModeButton->setCheckable(true);
  ui.materialsBrowserContainerView = named(new VLBackgroundView(presets), "materialsBrowserContainerView",
                                           localized("Material Presets"), QRect(6, 36, kWidth - 12, 184));
  // The frame is relative to the browser container and has the same size, 248 by 184, so the
  // scroll area covers it completely.
  ui.materialsScrollView = named(new QScrollArea(ui.materialsBrowserContainerView), "materialsScrollView",
                                 localized("Material Presets"), QRect(0, 0, kWidth - 12, 184));
  ui.materialsScrollView->setFrameShape(QFrame::NoFrame);
  // The preset grid keeps the size it gives itself and scrolls when it is taller than the view;
  // with true the scroll area would resize the grid to fit.
  ui.materialsScrollView->setWidgetResizable(false);
  // Without this bar, the user has no handle to reach content wider than the viewport, so the grid
  // has to fit the width.
  ui.materialsScrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The viewport would otherwise paint its own background over that of the container behind it.
  ui.materialsScrollView->viewport()->setAutoFillBackground(false);
  // The browser container ends at 36 + 184 = 220, so this row at 226 leaves a gap of 6. A taller
  // grid means moving all three buttons.
  ui.editButton = button(presets, "editButton", "Edit", QRect(10, 226, 70, VLPopUpButton::kHeight));
  ui.addTemplateButton = button(presets, "addTemplateButton", "+", QRect(196, 226, 26, VLPopUpButton::kHeight));
  // The sign on the button says little when read aloud, so a spoken name replaces the one set by
  // button().
  ui.addTemplateButton->setAccessibleName(QStringLiteral("Add Custom Material"));
  ui.deleteTemplateButton = button(presets, "deleteTemplateButton", "-", QRect(224, 226, 26, VLPopUpButton::kHeight));
  ui.deleteTemplateButton->setAccessibleName(QStringLiteral("Delete Custom Material"));
  y += 256;

  // Material parameter and the lights' angle.
  ui.materialsContainerview = container(v, "materialsContainerview", "Material", y, 64);
  caption(ui.materialsContainerview, "Parameter", QRect(12, 10, 80, 16));
  ui.materialParameterSlider = named(new VLSlider(ui.materialsContainerview), "materialParameterSlider",
                                     localized("Material Parameter"), QRect(12, 30, 170, 21));
  ui.materialParameterSlider->setRange(0, 100);
  caption(ui.materialsContainerview, "Lights", QRect(196, 2, 56, 14));
  ui.lightNodeAngleCircularSlider =
      dial(ui.materialsContainerview, "lightNodeAngleCircularSlider", "Lights Angle", QRect(200, 16, 44, 44));
  y += 64;

  // Texture.
  ui.textureContainerView = container(v, "textureContainerView", "Texture", y, 84);
  caption(ui.textureContainerView, "Texture", QRect(12, 4, 80, 16));
  ui.textureImageView = named(new VLSharpImageView(ui.textureContainerView), "textureImageView", localized("Texture"),
                              QRect(12, 20, 60, 60));
  caption(ui.textureContainerView, "Offset", QRect(96, 4, 60, 16));
  ui.panTextureStereoSlider = named(new VLStereoSlider(ui.textureContainerView), "panTextureStereoSlider",
                                    localized("Texture Offset"), QRect(96, 20, 60, 60));
  caption(ui.textureContainerView, "Angle", QRect(184, 4, 60, 16));
  ui.textureAngleCircularSlider =
      dial(ui.textureContainerView, "textureAngleCircularSlider", "Texture Angle", QRect(186, 24, 48, 48));
  y += 84;

  // Environment.
  ui.envTextureContainerView = container(v, "envTextureContainerView", "Environment", y, 84);
  caption(ui.envTextureContainerView, "Environment", QRect(12, 4, 120, 16));
  ui.envTextureImageView = named(new VLSharpImageView(ui.envTextureContainerView), "envTextureImageView",
                                 localized("Environment"), QRect(12, 20, 90, 60));
  caption(ui.envTextureContainerView, "Angle", QRect(184, 4, 60, 16));
  ui.environmentAngleCircularSlider =
      dial(ui.envTextureContainerView, "environmentAngleCircularSlider", "Environment Angle", QRect(186, 24, 48, 48));
  y += 84;

  // Normal and reflection maps.
  ui.bumpMappingContainerView = container(v, "bumpMappingContainerView", "Normal Map", y, 36);
  ui.chooseNormalMapButton =
      button(ui.bumpMappingContainerView, "chooseNormalMapButton", "Normal Map...", QRect(12, 6, 114, VLPopUpButton::kHeight));
  ui.chooseReflectionMapButton = button(ui.bumpMappingContainerView, "chooseReflectionMapButton", "Reflection Map...",
                                        QRect(134, 6, 114, VLPopUpButton::kHeight));
  // An explicit hide is needed because Qt shows child widgets together with their parent unless
  // they were hidden by a call. The panel keeps its height, as the other button shares the row.
  ui.chooseReflectionMapButton->hide();
  y += 36;

  // Gradient overlay.
  ui.gradientEffectContainerView = container(v, "gradientEffectContainerView", "Gradient", y, 38);
  caption(ui.gradientEffectContainerView, "Gradient", QRect(12, 11, 70, 16));
  ui.gradientWell = named(new VLGradientWell(ui.gradientEffectContainerView), "gradientWell",
                          localized("Gradient Overlay"), QRect(84, 7, 60, 24));
  ui.gradientBlendModePopUpButton =
      named(new VLPopUpButton(ui.gradientEffectContainerView), "gradientBlendModePopUpButton",
            localized("Gradient Blend Mode"), QRect(150, 6, 100, VLPopUpButton::kHeight));
  y += 38;

  // The layer: blend mode, angle, flips, opacity, 3D warp.
  ui.miscEffectsContainerView = container(v, "miscEffectsContainerView", "Layer", y, 150);
  QWidget* misc = ui.miscEffectsContainerView;
  caption(misc, "Blend Mode", QRect(12, 12, 96, 16));
  ui.blendModePopUpButton = named(new VLPopUpButton(misc), "blendModePopUpButton", localized("Blend Mode"),
                                  QRect(110, 8, 140, VLPopUpButton::kHeight));
  ui.angleCircularSlider = dial(misc, "angleCircularSlider", "Rotation", QRect(12, 44, 56, 56));
  // Built directly and not through button(), since the short label "Flip H" differs from the full
  // name "Flip Horizontally".
  ui.flipXButton = named(new VLSharpButton(localized("Flip H"), misc), "flipXButton", localized("Flip Horizontally"),
                         QRect(80, 50, 52, VLPopUpButton::kHeight));
  ui.flipYButton = named(new VLSharpButton(localized("Flip V"), misc), "flipYButton", localized("Flip Vertically"),
                         QRect(136, 50, 52, VLPopUpButton::kHeight));
  caption(misc, "Opacity", QRect(196, 36, 56, 14));
  ui.opacityTextField = named(new VLTextField(misc), "opacityTextField", localized("Opacity"), QRect(196, 52, 54, 21));
  caption(misc, "Warp", QRect(12, 116, 60, 16));
  ui.transformImageView = named(new VLSharpImageView(misc), "transformImageView", localized("Warp"),
                                QRect(80, 104, int(VLSharpImageView::kItemWidth), 40));
  y += 150;

  // Must follow the last panel: y is now the full height of the column.
  ui.view->resize(kWidth, y);
  // Keeps a surrounding layout from squeezing the host below the panels, whose frames are fixed
  // and would be cut off.
  host->setMinimumHeight(y);
  // A host wider than the column keeps its width and a narrower one grows: 300 stays 300, 200
  // becomes 260. The height is set to y in either case, and the inner view remains 260 wide.
  host->resize(std::max(host->width(), kWidth), y);
  return ui;
}
