/*
 * Answers the questions a map pop-over asks without touching a window: which fixed data describes
 * a kind, what fills its category pop-up, and what a pick or an already used map means. A pick
 * travels from an item through itemMaterialName to choiceForThumbnail, which yields a dictionary
 * of kind flags plus, where a name can be formed, the texture name. The way back starts with
 * syncForMap, whose prefix and target are made to be used with itemKey to find the matching item.
 * Apart from static tables built on first use, no state is kept between calls.
 */
#include "Window/VL3MapPopoverRules.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

#include "Browsers/VLImageBrowserItem.h"
#include "Controls/VLEnvironmentInterface.h"
#include "Core3/VL3Layer.h"
#include "Core3/VL3MaterialUnit3D.h"
#include "Core3/VL3StyleUnit3D.h"
#include "Platform/Foundation/ConfinedPath.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/ObjectKeys.h"
#include "TextureMaterialItem.h"
#include "VLWorkspace.h"
#include "VelloraColorAdditions.h"
#include "VelloraImageAdditions.h"
#include "Window/VLStyleInspectorEffects.h"

namespace VL3MapPopoverRules {

namespace {

using Material = VL3MaterialUnit3D::Keys;
namespace Mask = VLMaskCategories;

// A path without a slash comes back whole, and one that ends in a slash gives an empty name:
// "Stones/granite.jpg" becomes "granite.jpg", "Stones/" becomes "".
std::string fileName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool isAbsolute(const std::string& path) { return !path.empty() && path.front() == '/'; }

// Only a null folder falls back to the workspace; an empty string counts as given and is passed on
// as it is.
std::string texturesOr(const std::optional<std::string>& folder) {
  return folder ? *folder : VLWorkspace::texturesFolder();
}

}  // namespace

const Description& description(Kind kind) {
  // The rows must stand in the order of the Kind values, because the lookup below uses the enum
  // value as the index. A new kind needs its row at the matching position.
  static const Description descriptions[] = {
      {Kind::Texture, "TEXTURES", "Texture", "RecentTexturesCategoryIndex", "RecentTexturesCustom",
       Material::textureOffsetColor, 0},
      {Kind::Environment, "ENVIRONMENT_MAPS", "Environment Map", "RecentEnvTextureCategoryIndex",
       "RecentEnvTextureCustom", Material::environmentOffsetColor, 1},
      {Kind::NormalMap, "NORMAL_MAPS", "Normal Map", "RecentNormalMapCategoryIndex", "RecentNormalMapsCustom",
       Material::normalMapScale, 2},
      {Kind::ReflectionMap, "REFLECTION_MAPS", "Reflection Map", "RecentReflectionMapsCategoryIndex",
       "RecentReflectionMapsCustom", nullptr, -1},
  };
  return descriptions[static_cast<int>(kind)];
}

std::optional<Kind> kindForBrowserTag(int tag) {
  // The test for a tag of 0 or more keeps a kind without a size button from matching: the
  // reflection map stores -1, so asking for tag -1 still gives none.
  for (Kind kind : kKinds)
    if (description(kind).browserTag >= 0 && description(kind).browserTag == tag) return kind;
  return std::nullopt;
}

std::optional<std::string> boundKeyPath(Kind kind) {
  // The reflection map has a null path here, so it gets no key path; the test must come before the
  // path is joined.
  const char* path = description(kind).boundModelPath;
  if (!path) return std::nullopt;
  return vl::keyPath("selectedLayersController.selection", VL3Layer::Keys::styleUnit3D,
                     VL3StyleUnit3D::Keys::materialUnit, path);
}

const std::vector<std::string>& ignoredCategories() {
  static const std::vector<std::string> folders = {"fx",    kNormalsFolderName, kEnvironmentFolderName, kPanoramasFolderName,
                                                   kMasksFolderName, "Images No Tile", "Vector_tile",
                                                   kReflectionMapsFolderName};
  return folders;
}

std::vector<std::string> normalMapPaths(const std::string& texturesFolder) {
  const QDir normals(QDir(QString::fromStdString(texturesFolder)).filePath(QString::fromLatin1(kNormalsFolderName)));
  std::vector<std::string> paths;
  QStringList patterns;
  for (const std::string& type : VelloraImageAdditions::imageFileTypesEx())
    patterns << QStringLiteral("*.") + QString::fromStdString(type);
  // This comes first so that "Normals" leads the list, and it is added only if a picture lies
  // directly in that folder. A missing folder lists nothing, which leaves the result empty.
  if (!normals.entryList(patterns, QDir::Files).isEmpty()) paths.emplace_back(kNormalsFolderName);
  for (const QString& sub : normals.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
    if (!sub.startsWith(QLatin1Char('.'))) paths.push_back(std::string(kNormalsFolderName) + "/" + sub.toStdString());
  return paths;
}

bool fillPopUp(Kind kind, vl::PopUpButton* popUp, std::function<void(QAction*)> action,
               const std::optional<std::string>& texturesFolder) {
  const std::string textures = texturesOr(texturesFolder);
  const char* prefix = description(kind).customPrefix;
  using VLEnvironmentInterface::importPaths;
  switch (kind) {
    case Kind::Texture:
      return importPaths({}, popUp, std::move(action), std::nullopt, ignoredCategories(), prefix, textures);
    case Kind::NormalMap: {
      // These are all the sub-folders of the textures folder, "Normals" among them; nothing is
      // filtered here, and the ignored names go along as a separate argument.
      std::vector<std::string> categories;
      for (const QString& name :
           QDir(QString::fromStdString(textures)).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
        categories.push_back(name.toStdString());
      return importPaths(normalMapPaths(textures), popUp, std::move(action), categories, ignoredCategories(), prefix,
                         textures);
    }
    case Kind::Environment:
      return importPaths({kEnvironmentFolderName, kPanoramasFolderName}, popUp, std::move(action),
                         std::vector<std::string>{}, {}, prefix, textures);
    case Kind::ReflectionMap:
      return importPaths({kMasksFolderName, kReflectionMapsFolderName}, popUp, std::move(action),
                         std::vector<std::string>{}, {}, prefix, textures);
  }
  // Reached only with a value outside the four enumerators, since each case returns.
  return false;
}

std::string materialName(const std::string& objectOrPath, const std::string& texturesFolder) {
  // The length test leaves the textures folder itself unchanged and keeps substr from starting
  // past the end, which would throw.
  if (Mask::pathLiesInFolder(objectOrPath, texturesFolder) && objectOrPath.size() > texturesFolder.size()) {
    // With the folder "/T", "/T/Stones/granite.jpg" is first cut to "/Stones/granite.jpg". The
    // loop then drops the leading slash, so a folder given with or without a trailing slash yields
    // the same "Stones/granite.jpg".
    std::string relative = objectOrPath.substr(texturesFolder.size());
    while (!relative.empty() && relative.front() == '/') relative.erase(0, 1);
    return relative;
  }
  return objectOrPath;
}

std::optional<std::string> itemMaterialName(const VLImageBrowserItem& item, const std::string& texturesFolder) {
  // A represented object that is not a string is passed over, and the path decides instead.
  if (item.representedObject().isString()) return materialName(item.representedObject().stringValue(), texturesFolder);
  if (item.path()) return materialName(*item.path(), texturesFolder);
  return std::nullopt;
}

std::optional<vl::Dictionary> choiceForThumbnail(Kind kind, const std::string& name,
                                                 const std::optional<std::string>& textureCategory,
                                                 const SandboxCopier& copier) {
  vl::Dictionary choice{{ChoiceKeys::isEnvTexture, vl::Value(kind == Kind::Environment)},
                        {ChoiceKeys::isNormalMap, vl::Value(kind == Kind::NormalMap)},
                        {ChoiceKeys::isReflectionMap, vl::Value(kind == Kind::ReflectionMap)}};
  // The flags alone are a valid answer, unlike the null returned when a copy fails: callers must
  // tell "no name" from "no choice".
  if (name.empty()) return choice;
  std::string chosen;
  if (isAbsolute(name)) {
    // An empty copier counts as a failed copy, so an absolute path never reaches the dictionary by
    // itself.
    const std::optional<std::string> copy = copier ? copier(name) : std::nullopt;
    if (!copy) {
      VLLog("The map picture '%s' could not be copied into the sandbox", name.c_str());
      return std::nullopt;
    }
    chosen = *copy;
  } else {
    // For a texture the category replaces any folder in the name: "Wood/oak.jpg" with category
    // "Stones" gives "Stones/oak.jpg". The other kinds keep their own folder, so
    // "3DEnvironment/sky.jpg" stays the same.
    const std::string folder =
        kind == Kind::Texture ? textureCategory.value_or(std::string()) : Mask::folderPart(name);
    if (folder.empty()) return choice;
    chosen = folder + "/" + fileName(name);
  }
  choice[ChoiceKeys::selectedTextureName] = vl::Value(chosen);
  choice[ChoiceKeys::isMask] = vl::Value(false);
  return choice;
}

vl::Dictionary solidColorChoice(const vl::Color& color) {
  return {{ChoiceKeys::textureSolidColor, vl::Value(VelloraColorAdditions::archiveWithColor(color))}};
}

std::optional<Sync> syncForMap(Kind kind, const std::optional<std::string>& fileName, const std::string& texturesFolder) {
  if (kind == Kind::ReflectionMap || !fileName || fileName->empty()) return std::nullopt;
  const std::string folder = Mask::folderPart(*fileName);
  if (folder.empty()) {
    // A name without a folder part must still pass as a plain file name before it is used as a
    // target.
    if (!vl::ConfinedPath::isPlainName(*fileName)) return std::nullopt;
    return Sync{std::nullopt, *fileName, {}};
  }
  // A stored name stays inside the textures folder.
  const std::optional<std::string> category = Mask::categoryOfReference(*fileName, texturesFolder);
  if (!category) return std::nullopt;
  // For "Stones/granite.jpg" in category "Stones", the target is the whole name while category and
  // prefix are both "Stones". An item without a represented object then gets the key
  // "Stones/granite.jpg" from itemKey and compares equal.
  return Sync{category, *fileName, *category};
}

std::string itemKey(const VLImageBrowserItem& item, const std::string& prefix, const std::string& texturesFolder) {
  const vl::Value& object = item.representedObject();
  // The represented object goes through materialName so that an absolute path inside the textures
  // folder is compared in the same relative form as a stored name.
  return Mask::itemName(object.isString() ? std::optional<std::string>(materialName(object.stringValue(), texturesFolder))
                                          : std::nullopt,
                        item.path().value_or(std::string()), prefix);
}

std::optional<std::string> customFolderFileForCopy(const std::string& customFolder, const std::string& copyName) {
  if (customFolder.empty() || copyName.empty()) return std::nullopt;
  VLWorkspace::TextureItems images;
  VLWorkspace::addImagesWithPath(customFolder, true, images, VelloraImageAdditions::rasterImageFileTypes());
  // Extensions play no part in the match: a copy named "granite_img2.png" has the stem "granite"
  // and finds "granite.jpg". If several pictures share the stem, the first one listed wins.
  const std::string stem = Mask::copiedBaseName(copyName);
  for (const auto& image : images)
    if (const auto path = image->path();
        path && QFileInfo(QString::fromStdString(*path)).completeBaseName().toStdString() == stem)
      return fileName(*path);
  return std::nullopt;
}

std::vector<std::shared_ptr<VLImageBrowserItem>> browserItems(
    const std::vector<std::shared_ptr<TextureMaterialItem>>& items) {
  std::vector<std::shared_ptr<VLImageBrowserItem>> shown;
  shown.reserve(items.size());
  for (const auto& texture : items) {
    // Each entry is dereferenced, so the input must hold no null pointers; the result has the same
    // length and order.
    auto item = VLImageBrowserItem::itemWithPath(texture->path());
    item->setRepresentedObject(texture->representedObject());
    shown.push_back(std::move(item));
  }
  return shown;
}

}  // namespace VL3MapPopoverRules
