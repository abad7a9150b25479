#pragma once
// The MISC section of the style inspector: the blend-mode pop-ups of the
// layer, its glow and its inner shadow, the rotation dial, the flips, the
// opacity field, the warp picture and the smart-shape parameters. The
// builder makes the views into the section host; the blend-mode menus are
// built from lists of filter names by the rules below.
#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "Platform/Foundation/Value.h"

class QDoubleSpinBox;
class QWidget;
class VLBackgroundView;
class VLCircularSlider;
class VLPopUpButton;
class VLSharpButton;
class VLSharpImageView;
class VLTextField;

struct VLStyleInspectorMiscUI {
  QWidget* host = nullptr;
  VLBackgroundView* miscEffectsContainerView = nullptr;
  VLBackgroundView* glowEffectContainerView = nullptr;
  VLBackgroundView* shadowEffectContainerView = nullptr;
  VLPopUpButton* blendModePopUpButton = nullptr;             // item tag = index in the compositing list
  VLPopUpButton* glowBlendModePopUpButton = nullptr;         // item index = glow compositing index
  VLPopUpButton* innerShadowBlendModePopUpButton = nullptr;  // item index = inner-shadow compositing index
  VLCircularSlider* angleCircularSlider = nullptr;
  VLSharpButton* flipXButton = nullptr;
  VLSharpButton* flipYButton = nullptr;
  VLTextField* opacityTextField = nullptr;  // "45%"
  VLSharpImageView* transformImageView = nullptr;
  VLBackgroundView* smartShapeControlsContainerView = nullptr;
  VLTextField* smartShapeTitleTextField = nullptr;
  QDoubleSpinBox* shapeParam1Field = nullptr;
  QDoubleSpinBox* shapeParam2Field = nullptr;
};

VLStyleInspectorMiscUI buildStyleInspectorMisc(QWidget* host);

namespace VLStyleMiscRules {

// One item of a blend-mode menu.
struct BlendModeItem {
  QString title;
  int tag = 0;  // the index in the list of filter names
  std::string filterName;
  bool separator = false;
  bool operator==(const BlendModeItem&) const = default;
};

// The localized text of a key, and the engine's display name of a filter ("" when it has none).
using Localize = std::function<QString(const std::string& key)>;
using FilterTitle = std::function<QString(const std::string& filterName)>;

// The layer's menu from VLWorkspace::compositingFilters: "CISourceAtopCompositing"
// gets no item (its index is skipped), an empty name a separator, index 0
// "Default"; others the engine's name (or the name itself), with
// "CIMultiplyCompositing" titled "Multiply Compositing" when its name is "Multiply".
std::vector<BlendModeItem> layerBlendModeItems(const vl::Array& names, const Localize& localize,
                                               const FilterTitle& filterTitle);
// The glow's or the inner shadow's menu: one item per name ("Default" titled
// with the localized defaultTitleKey, "Separator" a separator, others the
// engine's name or else the localized name itself).
std::vector<BlendModeItem> effectBlendModeItems(const vl::Array& names, const char* defaultTitleKey,
                                                const Localize& localize, const FilterTitle& filterTitle);
// A title without its trailing " Blend Mode", or without a leading localized
// "Blend Mode" and the one character after it, trimmed of punctuation.
QString shortenedTitle(const QString& title, const QString& blendModeWord);

}  // namespace VLStyleMiscRules

// Fills a pop-up from blend-mode items, titles shortened; each item's tag is
// its position and its represented object its filter name.
void fillBlendModeMenu(VLPopUpButton* popUp, const std::vector<VLStyleMiscRules::BlendModeItem>& items);
