// The effects and mask sections' rules without a window: the offset pads'
// maths, the mask categories and the references of chosen mask pictures.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cmath>
#include <numbers>

#include "Controls/VLEnvironmentInterface.h"
#include "Controls/VLStereoSlider.h"
#include "KWSecurityScopedBookmark.h"
#include "Platform/AppKit/PopUpButton.h"
#include "Platform/Foundation/UserDefaults.h"
#include "VLWorkspace.h"
#include "Window/VLStyleInspectorEffects.h"

namespace {

using namespace VLMaskCategories;

// Shows separators as "-", so one list comparison checks the grouping of the menu along with its
// titles and order.
QStringList titles(const vl::PopUpButton& popUp) {
  QStringList list;
  for (QAction* item : popUp.itemMenu()->actions()) list.push_back(item->isSeparator() ? "-" : item->text());
  return list;
}

// Makes the parent folders first, since opening a file for writing doesn't create them. A failed
// assertion ends only this helper; the calling test goes on with the failure recorded.
void touch(const QString& path) {
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("mask");
}

// The remembered choice lives in the standard user defaults, which are shared beyond one test. The
// pop-up test calls this at its start and again at its end.
void clearRemembered() {
  auto& defaults = vl::UserDefaults::standardUserDefaults();
  defaults.removeObjectForKey(Keys::RecentMasksCustomFolderURL);
  defaults.removeObjectForKey(Keys::RecentMasksCustomFileURLList);
  defaults.removeObjectForKey(Keys::RecentMasksSelectedIndex);
}

// The stored direction is a fraction of a full turn: 45 degrees give 45 / 360 = 0.125 and 270 give
// 0.75. The radius is stored unchanged as the offset.
TEST(StyleInspectorEffectsRules, ShadowPadAndUnitDirections) {
  struct Case {
    double degrees, radius, azimuth;
  } cases[] = {{0, 0, 0}, {90, 3, 0.25}, {180, 5, 0.5}, {270, 1.5, 0.75}, {45, 2, 0.125}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.degrees);
    // Dragged on the real pad: its angle in degrees becomes the stored direction.
    VLStereoSlider slider;
    // Both pads in this test get the same largest radius, so that their offsets can be compared
    // directly.
    slider.setMaxRadius(VLEffectsRules::kShadowPadMaxRadius);
    slider.setAngleDegree(c.degrees);
    slider.setRadius(c.radius);
    const auto stored = VLEffectsRules::shadowForPad(slider.angleDegree(), slider.radius());
    EXPECT_NEAR(stored.azimuth, c.azimuth, 1e-9);
    EXPECT_NEAR(stored.offset, c.radius, 1e-9);
    // Shown again, the pad is back at the same point.
    const auto shown = VLEffectsRules::padForShadow(stored.azimuth, stored.offset);
    // Mind the units: storing takes degrees, but showing gives radians. For 90 degrees the stored
    // 0.25 comes back as pi / 2, about 1.571, which setAngleAndRadius expects.
    EXPECT_NEAR(shown.angle, c.degrees * std::numbers::pi / 180, 1e-9);
    VLStereoSlider again;
    again.setMaxRadius(VLEffectsRules::kShadowPadMaxRadius);
    again.setAngleAndRadius(shown.angle, shown.radius);
    // Comparing x and y instead of the angle covers what the user sees, the position of the point
    // on the pad.
    EXPECT_NEAR(again.offset().x, slider.offset().x, 1e-9);
    EXPECT_NEAR(again.offset().y, slider.offset().y, 1e-9);
  }
}

TEST(StyleInspectorEffectsRules, PathPrefixNeedsASeparator) {
  // A folder contains itself and everything below it, with or without a trailing slash.
  // "/a/Masks2" begins with the same letters but is another folder, an empty folder name contains
  // nothing, and "/" contains any absolute path.
  struct Case {
    const char* path;
    const char* folder;
    bool inside;
  } cases[] = {
      {"/a/Masks", "/a/Masks", true},         {"/a/Masks/Mask1.jpg", "/a/Masks", true},
      {"/a/Masks/sub/x.png", "/a/Masks/", true}, {"/a/Masks2", "/a/Masks", false},
      {"/a/Masks2/x.jpg", "/a/Masks", false},  {"/a", "/a/Masks", false},
      {"/b/Masks/x.jpg", "/a/Masks", false},   {"", "/a/Masks", false},
      {"/a/x.jpg", "", false},                 {"/x.jpg", "/", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(pathLiesInFolder(c.path, c.folder), c.inside) << c.path << " in " << c.folder;
}

TEST(StyleInspectorEffectsRules, FolderToLoadForACategory) {
  // A plain name is looked up below the textures folder, even while a custom folder is remembered.
  // A path inside the custom folder loads the custom folder itself, so ".../Pictures/sub" gives
  // ".../Pictures". Other absolute paths are used as they are.
  struct Case {
    const char* category;
    std::optional<std::string> custom;
    const char* folder;
  } cases[] = {
      {"Masks", std::nullopt, "/bundle/Textures/Masks"},
      {"Wood", std::string("/home/u/Pictures"), "/bundle/Textures/Wood"},
      {"/home/u/Pictures", std::string("/home/u/Pictures"), "/home/u/Pictures"},
      {"/home/u/Pictures/sub", std::string("/home/u/Pictures"), "/home/u/Pictures"},
      // A sibling whose name only begins like the custom folder is shown itself.
      {"/home/u/Pictures2", std::string("/home/u/Pictures"), "/home/u/Pictures2"},
      {"/tmp/one.png", std::nullopt, "/tmp/one.png"},
  };
  for (const Case& c : cases) EXPECT_EQ(folderToLoad(c.category, c.custom, "/bundle/Textures"), c.folder) << c.category;
}

TEST(StyleInspectorEffectsRules, CategoryPopUpFromFoldersAndRememberedChoice) {
  clearRemembered();
  QTemporaryDir textures;
  // Only some of these become menu entries. "Masks" comes first in its own group, then "Metal" and
  // "Wood" in alphabetical order although they are created the other way round. The other folders,
  // the hidden one and the loose file don't appear.
  for (const char* folder : {"Masks", "fx", "3DEnvironment", "3DPanoramas", "Normals", "Wood", "Metal", ".hidden"})
    QDir(textures.path()).mkpath(folder);
  touch(textures.path() + "/loose.jpg");
  const std::string texturesPath = textures.path().toStdString();

  vl::PopUpButton popUp;
  std::vector<QAction*> chosen;
  // The action gets the chosen menu item itself, so the receiver can read the category from its
  // data and the kind of entry from its tag.
  auto action = [&](QAction* item) { chosen.push_back(item); };
  ASSERT_TRUE(fillMasksPopupMenu(&popUp, action, texturesPath));
  EXPECT_EQ(titles(popUp), (QStringList{"Masks", "-", "Metal", "Wood", "-", "Custom Folder..."}));
  const auto items = popUp.itemArray();
  // Separators take up positions in the item array, which is why "Metal" is at 2 and the custom
  // entry at 5.
  EXPECT_EQ(items[0]->data().toString(), "Masks");
  EXPECT_EQ(items[2]->data().toString(), "Metal");
  EXPECT_EQ(vl::tagOf(items[5]), VLEnvironmentInterface::kChooseCustomFolderTag);
  items[2]->trigger();
  ASSERT_EQ(chosen.size(), 1u);
  EXPECT_EQ(chosen.back(), items[2]);

  // One chosen folder is remembered as the custom folder, the file list dropped.
  QTemporaryDir custom;
  touch(custom.path() + "/a.png");
  touch(custom.path() + "/b.jpg");
  auto& defaults = vl::UserDefaults::standardUserDefaults();
  // Puts in a list beforehand, so that the check for null below proves its removal and not just
  // that it was never there.
  defaults.setObjectForKey(vl::Value(vl::Array{}), Keys::RecentMasksCustomFileURLList);
  // The result is the tag of the menu entry that belongs to the choice. The folder is stored as a
  // bookmark, so it is resolved before comparing paths.
  EXPECT_EQ(rememberCustomChoice({custom.path().toStdString()}), VLEnvironmentInterface::kCustomFolderTag);
  EXPECT_TRUE(defaults.objectForKey(Keys::RecentMasksCustomFileURLList).isNull());
  EXPECT_EQ(KWSecurityScopedBookmark::resolveBookmark(defaults.objectForKey(Keys::RecentMasksCustomFolderURL)),
            custom.path().toStdString());
  // Fills the same pop-up a second time. The exact title list also shows that the earlier entries
  // were replaced and not added to.
  ASSERT_TRUE(fillMasksPopupMenu(&popUp, action, texturesPath));
  EXPECT_EQ(titles(popUp),
            (QStringList{"Masks", "-", "Metal", "Wood", "-", QFileInfo(custom.path()).fileName(), "Custom Folder..."}));
  EXPECT_EQ(vl::tagOf(popUp.itemArray()[5]), VLEnvironmentInterface::kCustomFolderTag);
  // The title shows just the folder's name, while the data keeps the full path needed to load it.
  EXPECT_EQ(popUp.itemArray()[5]->data().toString(), custom.path());

  // Files (and a vanished one) become the file list; the folder is dropped.
  const std::string a = (custom.path() + "/a.png").toStdString();
  const std::string b = (custom.path() + "/b.jpg").toStdString();
  // Of the three paths the missing one is left out. The list keeps the order of the other two, so
  // b moves up to index 1.
  EXPECT_EQ(rememberCustomChoice({a, "/no/such/mask.png", b}), VLEnvironmentInterface::kCustomFilesTag);
  EXPECT_TRUE(defaults.objectForKey(Keys::RecentMasksCustomFolderURL).isNull());
  const vl::Value list = defaults.objectForKey(Keys::RecentMasksCustomFileURLList);
  ASSERT_TRUE(list.isArray());
  ASSERT_EQ(list.arrayValue().size(), 2u);
  EXPECT_EQ(KWSecurityScopedBookmark::resolveBookmark(list.arrayValue()[1]), b);
  ASSERT_TRUE(fillMasksPopupMenu(&popUp, action, texturesPath));
  QAction* files = popUp.itemArray()[5];
  EXPECT_EQ(vl::tagOf(files), VLEnvironmentInterface::kCustomFilesTag);
  // For chosen files the item's data is a list of paths, not a single string as for a folder, so
  // readers must look at the tag first.
  EXPECT_EQ(files->data().toStringList(), (QStringList{QString::fromStdString(a), QString::fromStdString(b)}));

  rememberCategoryIndex(4);
  EXPECT_EQ(rememberedCategoryIndex(), 4);
  clearRemembered();
  // After the key is removed the index reads as 0, which is the first entry of the menu.
  EXPECT_EQ(rememberedCategoryIndex(), 0);
}

TEST(StyleInspectorEffectsRules, ReferenceOfAChosenMask) {
  QTemporaryDir outside;
  touch(outside.path() + "/Spots.png");
  const std::string spots = (outside.path() + "/Spots.png").toStdString();

  // A picture chosen in a named category is referred to as folder and file name, and "Wood/"
  // doesn't lead to a double slash. A picture from elsewhere is copied first. Missing, relative or
  // empty pictures give no reference.
  struct Case {
    std::optional<std::string> category;
    std::string picture;
    std::optional<std::string> reference;  // "*" : a sandbox copy of Spots.png
  } cases[] = {
      {std::string("Masks"), "/bundle/Textures/Masks/Mask14.jpg", std::string("Masks/Mask14.jpg")},
      {std::string("Wood/"), "/bundle/Textures/Wood/Oak.jpg", std::string("Wood/Oak.jpg")},
      {outside.path().toStdString(), spots, std::string("*")},
      {std::nullopt, spots, std::string("*")},
      {outside.path().toStdString(), "/no/such/mask.png", std::nullopt},
      {std::nullopt, "relative.png", std::nullopt},
      {std::string("Masks"), "", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.picture);
    const auto reference = referenceForChoice(c.category, c.picture);
    if (!c.reference) {
      EXPECT_FALSE(reference.has_value());
    } else if (*c.reference == "*") {
      ASSERT_TRUE(reference.has_value());
      // A copy's reference is a bare file name without a folder, which tells it apart from a
      // reference into the textures.
      EXPECT_EQ(reference->find('/'), std::string::npos);
      // The copy's name may carry an added suffix, so the test compares the name with that suffix
      // removed.
      EXPECT_EQ(copiedBaseName(*reference), "Spots");
      EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(VLWorkspace::getSandboxResourcesPath() + "/" + *reference)));
    } else {
      EXPECT_EQ(reference, c.reference);
    }
  }
}

// A reference stored in a document may say anything, so it names a category only if its folder
// really lies inside the textures folder.
TEST(StyleInspectorEffectsRules, StoredReferencesNameFoldersOnlyInsideTheirOwn) {
  QTemporaryDir textures;
  QDir(textures.path()).mkpath("Masks");
  QDir(textures.path()).mkpath("Wood/Dark");
  QTemporaryDir outside;
  // A link inside the textures that leads out of them. Its path looks like a subfolder, so the
  // refusal of "Elsewhere/x.png" needs the link to be resolved.
  ASSERT_TRUE(QFile::link(outside.path(), textures.path() + "/Elsewhere"));
  // Nested folders are kept whole, as in "Wood/Dark". "Masks/../../x.jpg" starts in a real
  // category but climbs out of it, and a bare file name has no folder that could be a category.
  struct Case {
    const char* reference;
    std::optional<std::string> category;
  } cases[] = {
      {"Masks/Mask14.jpg", std::string("Masks")},   {"Wood/Dark/Oak.jpg", std::string("Wood/Dark")},
      {"../Masks/Mask14.jpg", std::nullopt},       {"Masks/../../x.jpg", std::nullopt},
      {"/usr/share/pixmaps/x.png", std::nullopt},  {"Elsewhere/x.png", std::nullopt},
      {"Mask14.jpg", std::nullopt},                {"", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(categoryOfReference(c.reference, textures.path().toStdString()), c.category) << c.reference;

  touch(QString::fromStdString(VLWorkspace::getSandboxResourcesPath()) + "/Copy_img1-1.png");
  // A bare name is completed to the full path in the sandbox's resources folder.
  EXPECT_EQ(sandboxCopyOfReference("Copy_img1-1.png"), VLWorkspace::getSandboxResourcesPath() + "/Copy_img1-1.png");
  // Dot names, an empty name and anything with a slash are refused, because joined to the folder
  // they wouldn't name a file directly in it.
  for (const char* refused : {"..", ".", "", "a/b.png", "/etc/passwd"})
    EXPECT_FALSE(sandboxCopyOfReference(refused).has_value()) << refused;
}

TEST(StyleInspectorEffectsRules, NamesOfReferencesAndItems) {
  // The base name drops a copy's suffix together with the extension, so "Spots_img3-1.png" becomes
  // "Spots". References with a folder, and plain names without such a suffix, stay complete with
  // their extension.
  struct Case {
    const char* reference;
    const char* folder;
    const char* base;
  } references[] = {{"Masks/Mask14.jpg", "Masks", "Masks/Mask14.jpg"},
                    {"Spots_img3-1.png", "", "Spots"},
                    {"a/b/c.png", "a/b", "a/b/c.png"},
                    {"plain.png", "", "plain.png"},
                    {"", "", ""}};
  for (const Case& c : references) {
    EXPECT_EQ(folderPart(c.reference), c.folder) << c.reference;
    EXPECT_EQ(copiedBaseName(c.reference), c.base) << c.reference;
  }
  // Without a reference the name is built from the folder and the file name of the path. A given
  // reference wins over the path, and with no folder only the file name remains.
  EXPECT_EQ(itemName(std::nullopt, "/bundle/Textures/Masks/Mask14.jpg", "Masks"), "Masks/Mask14.jpg");
  EXPECT_EQ(itemName(std::string("Masks/Mask02.jpg"), "/elsewhere/x.jpg", "Masks"), "Masks/Mask02.jpg");
  EXPECT_EQ(itemName(std::nullopt, "/home/u/Pictures/Spots.png", ""), "Spots.png");
}

}  // namespace
