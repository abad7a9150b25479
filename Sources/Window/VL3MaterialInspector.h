#pragma once
// The views of the 3D material inspector's "MATERIALS" section, built in
// code into the section host, and the rules the inspector follows that need
// no widget: which write a texture choice makes, the preset categories and
// their file lists, where a template path's category is, and which material
// parameter a material shows.
#include <QImage>
#include <QString>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Foundation/Value.h"
#include "Window/VLStyleInspectorEffects.h"

class QScrollArea;
class QWidget;
class VLBackgroundView;
class VLCircularSlider;
class VLGradientWell;
class VLImageBrowserView;
class VLPopUpButton;
class VLSharpButton;
class VLSharpImageView;
class VLSlider;
class VLStereoSlider;
class VLTextField;
class VL3MaterialUnit3D;

struct VL3MaterialInspectorUI {
  QWidget* view = nullptr;  // fills the host

  // Presets: category pop-up, the grid's container and the template buttons.
  VLBackgroundView* materialsTableContainerView = nullptr;
  VLPopUpButton* materialCategoryPopupButton = nullptr;  // each item's data: the category name
  VLBackgroundView* materialsBrowserContainerView = nullptr;
  QScrollArea* materialsScrollView = nullptr;  // holds the preset grid
  VLSharpButton* editButton = nullptr;
  VLSharpButton* addTemplateButton = nullptr;
  VLSharpButton* deleteTemplateButton = nullptr;
  VLSharpButton* toggleImageBrowserRepresentationModeButton = nullptr;

  VLBackgroundView* materialsContainerview = nullptr;
  VLSlider* materialParameterSlider = nullptr;  // 0..100: glass transparency or toon gradient in percent
  VLCircularSlider* lightNodeAngleCircularSlider = nullptr;

  // Texture.
  VLBackgroundView* textureContainerView = nullptr;
  VLSharpImageView* textureImageView = nullptr;
  VLStereoSlider* panTextureStereoSlider = nullptr;
  VLCircularSlider* textureAngleCircularSlider = nullptr;
  // Environment.
  VLBackgroundView* envTextureContainerView = nullptr;
  VLSharpImageView* envTextureImageView = nullptr;
  VLCircularSlider* environmentAngleCircularSlider = nullptr;
  // Normal and reflection maps.
  VLBackgroundView* bumpMappingContainerView = nullptr;
  VLSharpButton* chooseNormalMapButton = nullptr;
  VLSharpButton* chooseReflectionMapButton = nullptr;  // hidden unless authoring
  // Gradient overlay.
  VLBackgroundView* gradientEffectContainerView = nullptr;
  VLGradientWell* gradientWell = nullptr;
  VLPopUpButton* gradientBlendModePopUpButton = nullptr;
  // Layer.
  VLBackgroundView* miscEffectsContainerView = nullptr;
  VLBackgroundView* shadowEffectContainerView = nullptr;
  VLBackgroundView* glowEffectContainerView = nullptr;
  VLPopUpButton* blendModePopUpButton = nullptr;  // item tag = position in the compositing list
  VLTextField* opacityTextField = nullptr;
  VLCircularSlider* angleCircularSlider = nullptr;
  VLSharpImageView* transformImageView = nullptr;
  VLSharpButton* flipXButton = nullptr;
  VLSharpButton* flipYButton = nullptr;
};

// Builds the views into the host (which they fill) and sizes the host for them.
VL3MaterialInspectorUI buildMaterialInspector(QWidget* host);

// ---- templates and 3D mask: the MASK-3D section's outlets
struct VL3Mask3DUI {
  QWidget* view = nullptr;  // fills the "mask3DView" host
  VLPopUpButton* mask3DCategoryPopUpButton = nullptr;
  VLBackgroundView* maskBrowserBackgroundView = nullptr;
  VLImageBrowserView* mask3DImageBrowser = nullptr;
  VLCircularSlider* maskAngleSlider = nullptr;
  VLStereoSlider* maskOffsetSlider = nullptr;
};
// ---- end templates and 3D mask: the MASK-3D section's outlets

namespace VL3MaterialRules {

// The keys of a texture choice ("MaterialCatalogDidSelectedCell" and direct calls).
struct TextureChoiceKeys : VLMaskCategories::ChoiceKeys {
  static constexpr const char* isMask3D = "isMask3D";
  static constexpr const char* isReflectionMap = "isReflectionMap";
  static constexpr const char* textureSolidColor = "textureSolidColor";
};

// The rule that decides a choice, in the order tested: the first that applies wins.
enum class TextureChoiceRule {
  Environment,     // "isEnvTexture" with a name: environment on, its file the name
  EnvironmentOff,  // "isEnvTexture" without a name: environment off, the file name stays
  NormalMap,       // "isNormalMap": the normal map file (none clears it)
  Mask2D,          // "isMask": the 2D style's mask on, its picture the name
  Mask3D,          // "isMask3D": the 3D style's mask on, its picture the name
  SolidColor,      // "textureSolidColor": the texture colour, texture "WhiteTexture.jpg"
  ReflectionMap,   // "isReflectionMap": the reflection map file, then reflection on
  Texture,         // none of them: the material texture (none clears it)
};
TextureChoiceRule textureChoiceRule(const vl::Value& choice);

// One write of a choice: a key path from a layer and its value.
struct SelectionWrite {
  std::string keyPath;
  vl::Value value;
  bool operator==(const SelectionWrite&) const = default;
};
// The writes of a choice, in order; none when the choice is not a dictionary
// or its colour cannot be read (logged). With the material the choice goes
// to, a chosen environment or normal map on a material whose strength for
// it is 0 also gets `kShownMapStrength`, so that the choice shows.
constexpr float kShownMapStrength = 0.5f;
std::vector<SelectionWrite> textureChoiceWrites(const vl::Value& choice, const VL3MaterialUnit3D* current = nullptr);

// The preset categories: the sub-folders of the bundle folder (sorted), then
// "Custom"; each with the entry names of its folder, the first ".DS_Store"
// left out. "Custom" lists the bundle's own "Custom" folder, then the user
// folder's names the bundle does not ship. A folder that cannot be listed
// gets no entry (logged). The user folder is made when it is missing.
struct Categories {
  std::vector<std::string> names;
  std::map<std::string, std::vector<std::string>> files;
};
Categories loadCategories(const std::string& bundleFolder, const std::string& customFolder);

// The folder part of a template path ("Simple" of "Simple/Simple_01.plist"),
// else the display name.
std::string categoryOfTemplate(const std::optional<std::string>& templatePath, const std::string& displayName);
// The last component of a template path ("" for none).
std::string fileOfTemplate(const std::optional<std::string>& templatePath);
// The category shown when the inspector refreshes: the template's category
// when its list holds the template's file, else none.
std::optional<std::string> wantedCategory(const std::optional<std::string>& templatePath,
                                          const std::string& displayName,
                                          const std::map<std::string, std::vector<std::string>>& files);

// What the preset grid shows of a preset file ("category/file"): its preview
// picture (null when it has none) and title ("Material3DDisplayName", else
// the file name without extension; "" when the file cannot be read or holds
// no "material unit 3D").
struct PresetEntry {
  QImage preview;
  std::string title;
  // Why the file is no material preset (it does not read as a property list
  // or holds no material); none for a preset. Not logged here.
  std::optional<std::string> problem;
};
PresetEntry presetEntry(const std::string& templatePath);

// The parameter the slider edits for a material's display name.
enum class MaterialParameter { None, GlassTransparency, ToonGradient };
MaterialParameter materialParameterForName(const std::string& displayName);
// The same for a material: its display name, else the category of its
// preset ("Glass/Clear_Glass" is a glass whatever its title).
MaterialParameter materialParameterFor(const std::string& displayName, const std::optional<std::string>& templatePath);
// The material key the parameter edits (null for None).
const char* materialParameterKey(MaterialParameter parameter);

// The category shown when none is asked for or the asked one is unknown.
inline constexpr const char* kDefaultCategory = "Simple";
// Stored user defaults of the inspector.
struct DefaultsKeys {
  static constexpr const char* RecentMaterialsBrowserRepresentationMode = "RecentMaterialsBrowserRepresentationMode";
  static constexpr const char* RecentMaterialTemplate = "RecentMaterialTemplate";
  static constexpr const char* RecentMaterialCategoryTitle = "RecentMaterialCategoryTitle";
};

}  // namespace VL3MaterialRules
