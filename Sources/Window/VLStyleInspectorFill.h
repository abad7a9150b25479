#pragma once
// The FILL section of the style inspector: its views (made by
// buildStyleInspectorFill into the section host), the gradient presets
// pop-over, and the rules that map the model's fill values to those views.
//
// Pages of a QStackedWidget carry their identifier in the property
// "identifier"; pop-up items and radio cells carry their tag in "tag".
#include <QRect>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <optional>
#include <string>

class QLabel;
class QStackedWidget;
class QWidget;
class QDoubleSpinBox;
class QEFBorderlessWindow;
class VLBackgroundView;
class VLCircularSlider;
class VLColorWell;
class VLFillRadioMode;
class VLGradientControl;
class VLImageBrowserView;
class VLPopUpButton;
class VLRadioMatrix;
class VLSharpButton;
class VLSlider;
class VLStereoSlider;

namespace vl {
class PopUpButton;
}

struct VLStyleInspectorFillUI {
  QWidget* host = nullptr;
  VLFillRadioMode* fillTypeButtonsMatrix = nullptr;  // tags 1 texture, 2 shading, 3 colour or gradient
  QStackedWidget* fillTabView = nullptr;             // "Gradient", "Texture", "Shading"

  // "Gradient" page.
  VLRadioMatrix* plainOrGradientFillMatrix = nullptr;  // tag 0 plain colour, 1 gradient
  VLColorWell* fillColorWell = nullptr;
  VLPopUpButton* gradientPopUp = nullptr;
  VLSharpButton* gradientPresetsButton = nullptr;  // opens the presets pop-over
  VLGradientControl* gradientControl = nullptr;
  QStackedWidget* gradientTabView = nullptr;  // "EMPTY", "ANGLE", "POSITION"
  VLCircularSlider* gradientAngleSlider = nullptr;
  QLabel* gradientAngleLabel = nullptr;
  VLStereoSlider* gradientCenterSlider = nullptr;
  VLPopUpButton* gradientCompositeMode = nullptr;

  // "Texture" page.
  QWidget* textureBrowserContainerView = nullptr;  // holds the texture browser
  QStackedWidget* textureControlsTabView = nullptr;  // "TEXTURE", "SMART_TEXTURE"
  VLPopUpButton* textureFitPositionPopUpButton = nullptr;  // tags 1 to 4
  VLSlider* scaleTextureSlider = nullptr;                  // percent
  QDoubleSpinBox* scaleTextureTextField = nullptr;         // percent
  VLCircularSlider* textureAngleSlider = nullptr;
  QDoubleSpinBox* textureAngleTextField = nullptr;  // degrees
  VLStereoSlider* textureSlider = nullptr;          // the texture's offset
  VLColorWell* textureKeyColorWell = nullptr;
  VLSharpButton* textureKeyColorResetButton = nullptr;

  // "Shading" page.
  QWidget* shaderContainerView = nullptr;  // holds the shading picker
  VLSharpButton* pModeButton = nullptr;
  VLSharpButton* textureModeButton = nullptr;
};

// Builds the section's views into the host (the accordion's "FILL" content)
// and sizes the host to them.
VLStyleInspectorFillUI buildStyleInspectorFill(QWidget* host);

struct VLGradientPresetsUI {
  QEFBorderlessWindow* gradientBrowserPopover = nullptr;
  VLBackgroundView* gradientBrowserContainerView = nullptr;
  VLBackgroundView* gradientBrowserContentView = nullptr;
  VLImageBrowserView* gradientImageBrowser = nullptr;
  VLSharpButton* gradientImageBrowserRepresentationButton = nullptr;  // tag 0
};

// The presets pop-over, a borderless window that closes when it stops being active.
VLGradientPresetsUI buildGradientPresetsPopover();

namespace VLStyleFillRules {

// Page identifiers.
inline constexpr const char* PageGradient = "Gradient";
inline constexpr const char* PageTexture = "Texture";
inline constexpr const char* PageShading = "Shading";
inline constexpr const char* PageEmpty = "EMPTY";
inline constexpr const char* PageAngle = "ANGLE";
inline constexpr const char* PagePosition = "POSITION";
inline constexpr const char* PageTextureControls = "TEXTURE";
inline constexpr const char* PageSmartTexture = "SMART_TEXTURE";

// Radio tags of the fill type matrix.
inline constexpr int kTextureTag = 1;
inline constexpr int kShadingTag = 2;
inline constexpr int kColorOrGradientTag = 3;

// The fill type matrix's tag for a fill type (0 to 3); none for any other.
std::optional<int> fillTypeRadioTag(int32_t fillType);
// The gradient pop-up's tag (1, 7 or 8) showing a gradient type: 2 and 3
// show 7, 9 shows 1, 1, 7 and 8 themselves; none for any other.
std::optional<int> gradientPopUpTag(int32_t gradientType);
// The page of the gradient tab view for a gradient type: 0 "EMPTY", 1 "ANGLE", else "POSITION".
const char* gradientPageForType(int32_t gradientType);
// The texture placement stored for a fit pop-up tag: 1 to 4 as they are, 4 for any other.
int32_t texturePlacementForTag(int tag);

// What the texture placement controls show for a placement type.
struct PlacementControls {
  bool change = false;        // false: left as they are
  bool enabled = false;       // every placement control but the angle dial
  bool angleEnabled = false;  // the texture angle dial
  bool showsPhase = false;    // the offset pad moves to the unit's phase
};
PlacementControls placementControls(int32_t placementType, bool textureFill);

// The texture reference of a picked file: its path relative to the textures
// folder when it lies inside it (a separator must follow the folder), none otherwise.
std::optional<std::string> textureReferenceInFolder(const std::string& path, const std::string& texturesFolder);

}  // namespace VLStyleFillRules

// Helpers of the section builders.
namespace VLStyleInspectorViews {
// The localized text of the key in the default strings table.
QString localized(const char* key);
// Names the widget (object and accessible name) and places it.
template <typename W>
W* named(W* widget, const char* name, const QString& accessible, QRect frame) {
  widget->setObjectName(QString::fromLatin1(name));
  widget->setAccessibleName(accessible);
  widget->setGeometry(frame);
  return widget;
}
// A small caption in the inspector's text colour with the localized text of the key.
QLabel* caption(QWidget* parent, const char* key, QRect frame);
// A group of controls in the content panel's colour, named by the key's localized text.
VLBackgroundView* panelGroup(QWidget* parent, const char* name, const char* titleKey, QRect frame);
// The page of a stacked widget with the identifier; null when none has it.
QWidget* pageWithIdentifier(QStackedWidget* tabs, const QString& identifier);
// Shows the page with the identifier; false when none has it.
bool selectPageWithIdentifier(QStackedWidget* tabs, const QString& identifier);
QString currentPageIdentifier(const QStackedWidget* tabs);
// Selects the pop-up's item with the tag; false (selection unchanged) when none has it.
bool selectItemWithTag(vl::PopUpButton* popUp, int tag);
// The selected item's tag; -1 without a selection.
int selectedItemTag(const vl::PopUpButton* popUp);
}  // namespace VLStyleInspectorViews
