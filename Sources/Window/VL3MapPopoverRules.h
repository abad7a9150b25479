#pragma once
// The rules of the four 3D map pop-overs (texture, environment map, normal
// map, reflection map) that need no window: what each pop-over is (browser
// identifier, user-defaults keys, bound material key, size-button tag), its
// category pop-up, the choice a chosen thumbnail or the solid-colour well
// sends to the material inspector, and how a pop-over finds the map the
// material already uses.
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Foundation/Value.h"
#include "Platform/Graphics/Color.h"
#include "Window/VL3MaterialInspector.h"

class QAction;
class TextureMaterialItem;
class VLImageBrowserItem;
namespace vl {
class PopUpButton;
}

namespace VL3MapPopoverRules {

enum class Kind { Texture = 0, Environment = 1, NormalMap = 2, ReflectionMap = 3 };
inline constexpr Kind kKinds[] = {Kind::Texture, Kind::Environment, Kind::NormalMap, Kind::ReflectionMap};

// User-defaults keys shared by the four pop-overs.
struct Keys {
  static constexpr const char* RecentTextureBrowserCategory = "RecentTextureBrowserCategory";
  static constexpr const char* RecentTextureBrowserRepresentationMode = "RecentTextureBrowserRepresentationMode";
};
// The keys of the texture-choice dictionary the pop-overs write.
using ChoiceKeys = VL3MaterialRules::TextureChoiceKeys;

inline constexpr const char* kDefaultTextureCategory = "Stones";
inline constexpr const char* kEnvironmentFolderName = "3DEnvironment";
inline constexpr const char* kPanoramasFolderName = "3DPanoramas";
inline constexpr const char* kNormalsFolderName = "Normals";
inline constexpr const char* kDefaultNormalMapCategory = "Normals/Stones";
inline constexpr const char* kMasksFolderName = "Masks";
inline constexpr const char* kReflectionMapsFolderName = "ReflectionMaps";
inline constexpr const char* kReflectColorName = "reflect_color";
inline constexpr const char* kReflectColorFileName = "reflect_color.png";
inline constexpr const char* kWhiteTextureFileName = "WhiteTexture.jpg";
// Thumbnail cells: 68 points times the representation mode.
inline constexpr int kCellSide = 68;

struct Description {
  Kind kind;
  const char* identifier;      // the browser's identifier
  const char* title;           // the pop-over's accessible name
  const char* indexKey;        // the category pop-up's remembered index
  const char* customPrefix;    // prefix of the custom folder and file-list keys
  const char* boundModelPath;  // the bound control's key path below the selection; null: none
  int browserTag;              // the size button's tag; -1: none
};
const Description& description(Kind kind);
// 0 the texture browser, 1 the environment browser, 2 the normal-map browser; none for any other tag.
std::optional<Kind> kindForBrowserTag(int tag);
// The window-controller key path of the pop-over's bound control (none without one).
std::optional<std::string> boundKeyPath(Kind kind);

// Texture folders that are never texture categories.
const std::vector<std::string>& ignoredCategories();
// The explicit paths of the normal-map pop-up: "Normals" itself when its
// folder holds pictures at the top, then "Normals/<sub-folder>" for every
// sub-folder, sorted.
std::vector<std::string> normalMapPaths(const std::string& texturesFolder);
// Rebuilds the kind's category pop-up (see the pop-up builder,
// VLEnvironmentInterface::importPaths): texture categories; the normal-map
// paths with the texture categories in an "Images" sub-menu; the environment
// and panorama folders; the masks and reflection-map folders. Each with the
// remembered custom entry and "Custom Folder...".
bool fillPopUp(Kind kind, vl::PopUpButton* popUp, std::function<void(QAction*)> action,
               const std::optional<std::string>& texturesFolder = std::nullopt);

// The name of a chosen item (its represented object, else its path): a
// file of the textures folder relative to it ("Stone/granite.jpg"), any
// other path as it is.
std::string materialName(const std::string& objectOrPath, const std::string& texturesFolder);
// The name a browser item stands for (materialName of its represented
// object or path); null for an item with neither.
std::optional<std::string> itemMaterialName(const VLImageBrowserItem& item, const std::string& texturesFolder);

// Makes the sandbox copy of a user's file; answers the copy's file name.
using SandboxCopier = std::function<std::optional<std::string>(const std::string& path)>;
// The choice for a chosen thumbnail's name. The folder is the name's own
// folder part for the three maps and, for the texture, the texture pop-up's
// category (a folder name, or the custom folder's absolute path). A relative
// name becomes folder/file; without a folder the choice carries the kind's
// flags only. An absolute name is copied into the sandbox and the copy
// named; none when that fails.
std::optional<vl::Dictionary> choiceForThumbnail(Kind kind, const std::string& name,
                                                 const std::optional<std::string>& textureCategory,
                                                 const SandboxCopier& copier);
// The user information of the solid colour: {"textureSolidColor": the colour's keyed archive}.
vl::Dictionary solidColorChoice(const vl::Color& color);

// How an opening pop-over shows the map the material uses, for its file
// name: a category to load first (relative to the textures folder, kept
// inside it), the name to select, and the folder prefix items are named
// with. A bare name (a sandbox copy) has no category; a name that is absolute
// or leads out of the textures folder is none (logged).
struct Sync {
  std::optional<std::string> category;
  std::string target;
  std::string prefix;
  bool operator==(const Sync&) const = default;
};
std::optional<Sync> syncForMap(Kind kind, const std::optional<std::string>& fileName, const std::string& texturesFolder);
// The name an item is compared with: its material name when it has a
// represented object, else prefix/file name (the bare file name without a prefix).
std::string itemKey(const VLImageBrowserItem& item, const std::string& prefix, const std::string& texturesFolder);

// The file of the custom folder (searched recursively) that a sandbox copy
// was made from: the first picture whose name without extension is the
// copy's name up to its first "_img"; its file name, none when none is.
std::optional<std::string> customFolderFileForCopy(const std::string& customFolder, const std::string& copyName);

// Browser items for texture items (path and represented object kept).
std::vector<std::shared_ptr<VLImageBrowserItem>> browserItems(
    const std::vector<std::shared_ptr<TextureMaterialItem>>& items);

}  // namespace VL3MapPopoverRules
