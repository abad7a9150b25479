#pragma once
// The views of the 2D style inspector's "EFFECTS" and "MASK" sections, built
// in code into their section hosts, and the rules the two sections follow
// that need no widget: the offset pads' maths and the mask categories (the
// category pop-up, the custom folder or files remembered in the user
// defaults, where a category's pictures are loaded from and the reference a
// chosen picture is stored under).
#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QAction;
class QLabel;
class QStackedWidget;
class QWidget;
class VLBackgroundView;
class VLCheckBox;
class VLCircularSlider;
class VLColorWell;
class VLImageBrowserView;
class VLPopUpButton;
class VLRadioMatrix;
class VLSharpImageView;
class VLSlider;
class VLStepper;
class VLStereoSlider;
class VLTextField;
namespace vl {
class PopUpButton;
}

// A number edited three ways; a member may be null where the row has no such control.
struct VLNumberControls {
  VLTextField* field = nullptr;
  VLSlider* slider = nullptr;
  VLStepper* stepper = nullptr;
};

// Tags of the shadow-type matrix's cells (one row; the column is the tag).
inline constexpr int kShadowTypeShadowTag = 0;
inline constexpr int kShadowTypeGlowTag = 1;

struct VLStyleInspectorEffectsUI {
  QWidget* view = nullptr;  // fills the host

  VLCheckBox* isShadowCheck = nullptr;                 // the drop shadow's switch
  VLRadioMatrix* shadowTypeButtonsMatrix = nullptr;    // "Shadow" (tag 0), "Glow" (tag 1)
  QStackedWidget* shadowTabView = nullptr;             // pages "shadow", "glow" (property "identifier")
  QWidget* shadowPage = nullptr;
  QWidget* glowPage = nullptr;

  // Drop shadow.
  VLColorWell* shadowColorWell = nullptr;
  VLNumberControls blurShadow;     // blurShadowTextField, blurShadowSlider, blurShadowStepper
  VLNumberControls offSetShadow;   // offSetShadowTextField, offSetShadowStepper
  VLNumberControls azimuthShadow;  // azimuthShadowTextField, azimuthShadowStepper (degrees)
  VLStereoSlider* shadowSlider = nullptr;

  // Inner shadow.
  VLCheckBox* innerShadowCheck = nullptr;
  VLNumberControls offSetInnerShadow;
  VLNumberControls azimuthInnerShadow;
  VLStereoSlider* innerShadowSlider = nullptr;

  // Glow.
  VLCheckBox* glowCheck = nullptr;
  VLColorWell* glowColorWell = nullptr;
  VLNumberControls glowBlurControls;   // glowBlurTextField, glowBlurSlider, glowBlurStepper
  VLNumberControls glowWidthControls;  // glowWidthTextField, glowWidthSlider, glowWidthStepper (percent)
  VLCheckBox* glowTintCheckButton = nullptr;
  VLColorWell* glowTintColorWell = nullptr;
};

struct VLStyleInspectorMaskUI {
  QWidget* view = nullptr;  // fills the host
  VLPopUpButton* maskCategoryPopUpButton = nullptr;
  VLBackgroundView* maskBrowserBackgroundView = nullptr;
  VLImageBrowserView* maskImageBrowser = nullptr;  // identifier "Masks"
  VLSharpImageView* maskImageView = nullptr;       // thumbnail of the chosen mask
  VLCircularSlider* maskAngleSlider = nullptr;
  VLStereoSlider* maskOffsetSlider = nullptr;
};

// Builds the views into the host (which they fill) and sizes the host for them.
VLStyleInspectorEffectsUI buildStyleInspectorEffects(QWidget* host);
// The mask section: its browser remembers its cell size under the
// identifier; without the mask picture maskImageView stays null (the 3D mask).
VLStyleInspectorMaskUI buildStyleInspectorMask(QWidget* host, const QString& browserIdentifier = QStringLiteral("Masks"),
                                               bool withMaskImage = true);

namespace VLEffectsRules {

// The largest offset the two offset pads show.
inline constexpr double kShadowPadMaxRadius = 5;

// The pads work in radians, the units store the direction in turns.
struct ShadowPad {
  double angle = 0;   // radians
  double radius = 0;  // the offset
};
struct ShadowDirection {
  double azimuth = 0;  // turns
  double offset = 0;
};
// The pad for a unit's azimuth and offset: angle = azimuth x 2 pi.
ShadowPad padForShadow(double azimuth, double offset);
// The unit's values for a pad angle in degrees and radius: azimuth = degrees / 360.
ShadowDirection shadowForPad(double angleDegrees, double radius);

}  // namespace VLEffectsRules

namespace VLMaskCategories {

struct Keys {
  static constexpr const char* RecentMasksSelectedIndex = "RecentMasksSelectedIndex";
  static constexpr const char* RecentMasksCustomFolderURL = "RecentMasksCustomFolderURL";
  static constexpr const char* RecentMasksCustomFileURLList = "RecentMasksCustomFileURLList";
};
// The keys of the texture-choice dictionary a mask choice posts.
struct ChoiceKeys {
  static constexpr const char* selectedTextureName = "selectedTextureName";
  static constexpr const char* isEnvTexture = "isEnvTexture";
  static constexpr const char* isNormalMap = "isNormalMap";
  static constexpr const char* isMask = "isMask";
};
// The prefix of the two custom keys, as the category pop-up filler reads them.
inline constexpr const char* kRecentsIdentifierPrefix = "RecentMasksCustom";
// The bundle's mask folder, inside the textures folder.
inline constexpr const char* kMasksFolderName = "Masks";
// What a sandbox copy's name carries after the copied file's base name.
inline constexpr const char* kSandboxCopyMark = "_img";

// Texture sub-folders that are no mask category.
const std::vector<std::string>& ignoredFolders();

// Fills the pop-up: "Masks", a separator, the other texture folders, a
// separator, the remembered custom folder (tag 110) or files (tag 112), and
// "Custom Folder..." (tag 111). Every item gets the action. texturesFolder
// defaults to the bundle's.
bool fillMasksPopupMenu(vl::PopUpButton* popUp, std::function<void(QAction*)> action,
                        const std::optional<std::string>& texturesFolder = std::nullopt);

// Whether path is the folder or lies inside it: the folder's path must be
// followed by a separator, so "/a/Masks2" is not inside "/a/Masks".
bool pathLiesInFolder(const std::string& path, const std::string& folder);

// The folder a category path shows: the custom folder when the path lies in
// it, else the path; a relative one taken inside the textures folder.
std::string folderToLoad(const std::string& categoryPath, const std::optional<std::string>& customFolder,
                         const std::string& texturesFolder);

// The mask reference for a chosen picture: the category (a relative
// category path, "Masks") joined with the picture's file name; without a
// relative category, an absolute picture is copied into the sandbox
// resources and the copy's file name answered. None when the copy fails or
// the picture path is neither.
std::optional<std::string> referenceForChoice(const std::optional<std::string>& category,
                                              const std::string& picturePath);

// The folder part of a reference ("Masks" of "Masks/Mask14.jpg"), "" for a bare name.
std::string folderPart(const std::string& reference);
// The category a stored reference's folder part names ("Masks" of
// "Masks/Mask14.jpg"): a plain relative folder inside the textures folder;
// none (logged) for a part that is absolute or leads out of that folder,
// and none for a bare name.
std::optional<std::string> categoryOfReference(const std::string& reference, const std::string& texturesFolder);
// The sandbox copy a bare reference names; none (logged) for anything but one plain name.
std::optional<std::string> sandboxCopyOfReference(const std::string& reference);
// A bare reference cut before its first "_img", to compare with a file's base name.
std::string copiedBaseName(const std::string& reference);
// The name a browser item is compared with: its represented object, else the
// reference's folder part joined with the item's file name.
std::string itemName(const std::optional<std::string>& representedObject, const std::string& itemPath,
                     const std::string& referenceFolder);

// What the custom panel's OK stores: one folder becomes the remembered
// folder (the file list removed), anything else the remembered files (the
// folder removed); a bookmark that cannot be made is not stored. Answers the
// tag of the pop-up item to select afterwards (110 or 112).
int rememberCustomChoice(const std::vector<std::string>& chosenPaths);
// The index stored under "RecentMasksSelectedIndex" (0 when absent).
int rememberedCategoryIndex();
void rememberCategoryIndex(int index);

}  // namespace VLMaskCategories
