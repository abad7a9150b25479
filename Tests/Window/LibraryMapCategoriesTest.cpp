// The map categories of the bundled library: every category the four map
// pop-overs name by default, and the folder of every map a material preset
// uses, is offered by that pop-over and holds pictures.
#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QMenu>

#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "ArchiveKeys.h"
#include "Platform/AppKit/PopUpButton.h"
#include "Platform/Foundation/PropertyList.h"
#include "VLWorkspace.h"
#include "Window/VL3MapPopoverRules.h"

namespace fs = std::filesystem;

namespace {

namespace Rules = VL3MapPopoverRules;
using Kind = Rules::Kind;

// The represented folders of the kind's category pop-up (sub-menus too).
std::set<std::string> offeredFolders(Kind kind) {
  vl::PopUpButton popUp;
  EXPECT_TRUE(Rules::fillPopUp(kind, &popUp, [](QAction*) {}));
  std::set<std::string> folders;
  // A std::function, because the lambda has to call itself by name for sub-menus.
  std::function<void(QMenu*)> collect = [&](QMenu* menu) {
    for (QAction* item : menu->actions()) {
      if (item->menu()) collect(item->menu());
      // An item that opens a sub-menu is tested here as well, so a folder on the parent counts
      // beside those of its children. Items that carry no folder are left out.
      if (!item->isSeparator() && !item->data().toString().isEmpty()) folders.insert(item->data().toString().toStdString());
    }
  };
  collect(popUp.itemMenu());
  return folders;
}

// Counts only files directly in the folder, not those in its subfolders. A folder that does not
// exist lists nothing and so gives false.
bool holdsPictures(const std::string& relative) {
  const QDir folder(QString::fromStdString(VLWorkspace::texturesFolder() + "/" + relative));
  return !folder.entryList({"*.jpg", "*.png"}, QDir::Files).isEmpty();
}

}  // namespace

TEST(LibraryMapCategories, DefaultCategoriesOfTheMapPopoversExistAndAreOffered) {
  const struct {
    Kind kind;
    std::string folder;
  } defaults[] = {
      {Kind::Texture, Rules::kDefaultTextureCategory},
      {Kind::NormalMap, Rules::kDefaultNormalMapCategory},
      {Kind::Environment, Rules::kEnvironmentFolderName},
      {Kind::Environment, Rules::kPanoramasFolderName},
      {Kind::ReflectionMap, Rules::kMasksFolderName},
      {Kind::ReflectionMap, Rules::kReflectionMapsFolderName},
  };
  for (const auto& d : defaults) {
    SCOPED_TRACE(d.folder);
    EXPECT_TRUE(holdsPictures(d.folder));
    EXPECT_TRUE(offeredFolders(d.kind).count(d.folder));
  }
}

TEST(LibraryMapCategories, EveryMapOfEveryMaterialPresetLiesInAnOfferedCategory) {
  const struct {
    const char* key;
    Kind kind;
  } maps[] = {{"TextureFileName", Kind::Texture},
              {"EnvironmentFileName", Kind::Environment},
              {"NormalMapFileName", Kind::NormalMap},
              {"ReflectionMapFileName", Kind::ReflectionMap}};
  // Counts the map names that reach the category check, not the presets. The minimum at the end
  // keeps the test from passing when the loop found little or nothing to check.
  size_t named = 0;
  for (const auto& entry : fs::recursive_directory_iterator(VLWorkspace::materialsFolder3D())) {
    // A preset is a regular file without an extension; folders and files with one are passed over.
    if (!entry.is_regular_file() || entry.path().has_extension()) continue;
    SCOPED_TRACE(entry.path().string());
    const vl::Value material = vl::PropertyList::readFile(entry.path().string())[key_materialUnit3D];
    // Ends the whole test at the first preset without a material dictionary, as the lookups below
    // need one.
    ASSERT_TRUE(material.isDictionary());
    for (const auto& map : maps) {
      // A preset need not name each of the four maps.
      if (!material.contains(map.key)) continue;
      const std::string name = material[map.key].stringValue();
      EXPECT_TRUE(fs::is_regular_file(VLWorkspace::texturesFolder() + "/" + name)) << name;
      // The category is the whole folder part: "Normals/Stones/a.jpg" gives "Normals/Stones", and
      // a name without a slash gives an empty folder.
      const std::string folder = fs::path(name).parent_path().string();
      // The plain white texture of a solid colour lies at the top and is no category.
      if (folder.empty() && name == Rules::kWhiteTextureFileName) continue;
      // The pop-up is filled anew for each map, so the folder is looked up in the offer of its own
      // kind: a normal map in a folder that only the texture pop-over offers would fail.
      EXPECT_TRUE(offeredFolders(map.kind).count(folder)) << map.key << " " << name;
      ++named;
    }
  }
  EXPECT_GE(named, 25u);
}
