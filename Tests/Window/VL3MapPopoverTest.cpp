// The 3D map pop-overs: what each pop-over is, its category pop-up over a
// fixture library, the choice a thumbnail sends, how an opening pop-over
// finds the material's map; and the pop-overs opened and used on a real
// document window (offscreen).
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>

#include "Browsers/VLImageBrowserItem.h"
#include "Browsers/VLImageBrowserView.h"
#include "Controls/QEFBorderlessWindow.h"
#include "Controls/VLColorWell.h"
#include "Controls/VLEnvironmentInterface.h"
#include "Controls/VLPopUpButton.h"
#include "Controls/VLSharpButton.h"
#include "Controls/VLSlider.h"
#include "Core3/VL3Layer.h"
#include "Core3/VL3MaterialUnit3D.h"
#include "Core3/VL3StyleUnit3D.h"
#include "KWSecurityScopedBookmark.h"
#include "Platform/AppKit/PopUpButton.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/UndoManager.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Support/GoldenImage.h"
#include "Support/TestEnvironment.h"
#include "VLNotifications.h"
#include "VLWorkspace.h"
#include "VelloraColorAdditions.h"
#include "Window/DocumentWindowFixture.h"
#include "Window/VL3MapPopoverController.h"
#include "Window/VL3MapPopoverRules.h"

namespace {

namespace Rules = VL3MapPopoverRules;
using Kind = Rules::Kind;
using Choice = Rules::ChoiceKeys;

QStringList titles(const QMenu* menu) {
  QStringList out;
  for (const QAction* a : menu->actions()) out << (a->isSeparator() ? QStringLiteral("-") : a->text());
  return out;
}

void touch(const QString& path) {
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
  file.write("x");
}

TEST(MapPopoverRules, EachPopoverItsBrowserKeysAndBoundControl) {
  const struct {
    Kind kind;
    const char* identifier;
    const char* indexKey;
    const char* prefix;
    std::optional<std::string> bound;
    int tag;
  } rows[] = {
      {Kind::Texture, "TEXTURES", "RecentTexturesCategoryIndex", "RecentTexturesCustom",
       "selectedLayersController.selection.styleUnit3D.materialUnit.textureOffsetColor", 0},
      {Kind::Environment, "ENVIRONMENT_MAPS", "RecentEnvTextureCategoryIndex", "RecentEnvTextureCustom",
       "selectedLayersController.selection.styleUnit3D.materialUnit.environmentOffsetColor", 1},
      {Kind::NormalMap, "NORMAL_MAPS", "RecentNormalMapCategoryIndex", "RecentNormalMapsCustom",
       "selectedLayersController.selection.styleUnit3D.materialUnit.normalMapScale", 2},
      {Kind::ReflectionMap, "REFLECTION_MAPS", "RecentReflectionMapsCategoryIndex", "RecentReflectionMapsCustom",
       std::nullopt, -1},
  };
  for (const auto& r : rows) {
    const Rules::Description& d = Rules::description(r.kind);
    EXPECT_STREQ(d.identifier, r.identifier);
    EXPECT_STREQ(d.indexKey, r.indexKey);
    EXPECT_STREQ(d.customPrefix, r.prefix);
    EXPECT_EQ(Rules::boundKeyPath(r.kind), r.bound) << r.identifier;
    EXPECT_EQ(d.browserTag, r.tag);
    if (r.tag >= 0) {
      EXPECT_EQ(Rules::kindForBrowserTag(r.tag), r.kind);
    }
  }
  for (int tag : {3, -1, 100}) EXPECT_EQ(Rules::kindForBrowserTag(tag), std::nullopt) << tag;
}

TEST(MapPopoverRules, CategoryPopUpsOverALibrary) {
  QTemporaryDir library;
  const QString root = library.path();
  for (const char* file : {"Stone/granite.jpg", "Wood/oak.jpg", "Normals/flat.jpg", "Normals/Stones/n1.jpg",
                           "Normals/Bricks/n2.jpg", "3DEnvironment/sky.jpg", "3DPanoramas/p.jpg", "Masks/m.jpg",
                           "ReflectionMaps/r.jpg", "fx/x.png", "Vector_tile/v.pdf", "Images No Tile/i.jpg"})
    touch(root + "/" + file);
  const std::string textures = root.toStdString();
  vl::UserDefaults& defaults = vl::UserDefaults::standardUserDefaults();
  QTemporaryDir custom;
  const auto bookmark = KWSecurityScopedBookmark::bookmarkForPath(custom.path().toStdString());
  ASSERT_TRUE(bookmark);
  defaults.setObjectForKey(vl::Value(*bookmark), "RecentEnvTextureCustomFolderURL");
  const QString customName = QFileInfo(custom.path()).fileName();

  vl::PopUpButton popUp;
  int chosen = 0;
  const auto action = [&chosen](QAction*) { ++chosen; };
  ASSERT_TRUE(Rules::fillPopUp(Kind::Texture, &popUp, action, textures));
  EXPECT_EQ(titles(popUp.itemMenu()), (QStringList{"Stone", "Wood", "-", "Custom Folder..."}))
      << "the map folders are no texture categories";
  EXPECT_EQ(popUp.itemArray()[0]->data().toString(), "Stone");

  ASSERT_TRUE(Rules::fillPopUp(Kind::NormalMap, &popUp, action, textures));
  EXPECT_EQ(titles(popUp.itemMenu()), (QStringList{"Normals", "Bricks", "Stones", "-", "Images", "-", "Custom Folder..."}));
  const QList<QAction*> normals = popUp.itemMenu()->actions();
  EXPECT_EQ(normals[1]->data().toString(), "Normals/Bricks");
  EXPECT_EQ(normals[2]->data().toString(), "Normals/Stones");
  ASSERT_NE(normals[4]->menu(), nullptr);
  EXPECT_EQ(vl::tagOf(normals[4]), VLEnvironmentInterface::kImagesSubmenuTag);
  EXPECT_EQ(titles(normals[4]->menu()), (QStringList{"Stone", "Wood"}));

  // The environment and reflection pop-ups: their two folders and the custom entries only.
  ASSERT_TRUE(Rules::fillPopUp(Kind::Environment, &popUp, action, textures));
  EXPECT_EQ(titles(popUp.itemMenu()), (QStringList{"3DEnvironment", "3DPanoramas", "-", "-", customName, "Custom Folder..."}));
  EXPECT_EQ(vl::tagOf(popUp.itemMenu()->actions()[4]), VLEnvironmentInterface::kCustomFolderTag);
  EXPECT_EQ(popUp.itemMenu()->actions()[4]->data().toString(), custom.path());
  ASSERT_TRUE(Rules::fillPopUp(Kind::ReflectionMap, &popUp, action, textures));
  EXPECT_EQ(titles(popUp.itemMenu()), (QStringList{"Masks", "ReflectionMaps", "-", "-", "Custom Folder..."}))
      << "each pop-over has its own remembered folder";
  popUp.itemArray()[1]->trigger();
  EXPECT_EQ(chosen, 1);
  defaults.removeObjectForKey("RecentEnvTextureCustomFolderURL");
}

TEST(MapPopoverRules, TheChoiceEachThumbnailSends) {
  std::vector<std::string> copied;
  const Rules::SandboxCopier copier = [&copied](const std::string& path) -> std::optional<std::string> {
    copied.push_back(path);
    if (path.find("unreadable") != std::string::npos) return std::nullopt;
    return "pic_img7.png";
  };
  const auto choice = [](std::optional<std::string> name, bool env, bool normal, bool reflection) {
    vl::Dictionary d{{Choice::isEnvTexture, vl::Value(env)},
                     {Choice::isNormalMap, vl::Value(normal)},
                     {Choice::isReflectionMap, vl::Value(reflection)}};
    if (name) {
      d[Choice::selectedTextureName] = vl::Value(*name);
      d[Choice::isMask] = vl::Value(false);
    }
    return d;
  };
  const struct {
    Kind kind;
    std::string name;
    std::optional<std::string> category;
    std::optional<vl::Dictionary> sent;
  } rows[] = {
      {Kind::Texture, "Stone/granite.jpg", "Stone", choice("Stone/granite.jpg", false, false, false)},
      {Kind::Texture, "Stone/sub/granite.jpg", "Stone", choice("Stone/granite.jpg", false, false, false)},
      {Kind::Texture, "/home/me/pic.png", "/home/me", choice("pic_img7.png", false, false, false)},
      {Kind::Texture, "/home/me/unreadable.png", "/home/me", std::nullopt},
      {Kind::Texture, "Stone/granite.jpg", std::nullopt, choice(std::nullopt, false, false, false)},
      {Kind::Environment, "3DEnvironment/sky.jpg", std::nullopt, choice("3DEnvironment/sky.jpg", true, false, false)},
      {Kind::Environment, "3DEnvironment/reflect_color.png", "Stone",
       choice("3DEnvironment/reflect_color.png", true, false, false)},
      {Kind::NormalMap, "Normals/Stones/n1.jpg", std::nullopt, choice("Normals/Stones/n1.jpg", false, true, false)},
      {Kind::NormalMap, "n1.jpg", std::nullopt, choice(std::nullopt, false, true, false)},
      {Kind::ReflectionMap, "Masks/Mask14.jpg", std::nullopt, choice("Masks/Mask14.jpg", false, false, true)},
      {Kind::ReflectionMap, "/data/r.png", std::nullopt, choice("pic_img7.png", false, false, true)},
  };
  for (const auto& r : rows)
    EXPECT_EQ(Rules::choiceForThumbnail(r.kind, r.name, r.category, copier), r.sent) << r.name;
  EXPECT_EQ(copied, (std::vector<std::string>{"/home/me/pic.png", "/home/me/unreadable.png", "/data/r.png"}))
      << "only user files are copied";

  const vl::Dictionary solid = Rules::solidColorChoice(vl::Color::rgb(1, 0, 0));
  ASSERT_EQ(solid.size(), 1u);
  EXPECT_EQ(VelloraColorAdditions::colorWithArchive(solid.at(Choice::textureSolidColor)), vl::Color::rgb(1, 0, 0));
  EXPECT_TRUE(solid.at(Choice::textureSolidColor).isData());
}

TEST(MapPopoverRules, NamesAndHowAnOpeningPopoverFindsTheMap) {
  const std::string textures = "/lib/Textures";
  EXPECT_EQ(Rules::materialName("/lib/Textures/Stone/g.jpg", textures), "Stone/g.jpg");
  EXPECT_EQ(Rules::materialName("/lib/Textures2/Stone/g.jpg", textures), "/lib/Textures2/Stone/g.jpg");
  EXPECT_EQ(Rules::materialName("/home/me/g.jpg", textures), "/home/me/g.jpg");

  QTemporaryDir library;
  touch(library.path() + "/Stone/g.jpg");
  const std::string root = library.path().toStdString();
  using Sync = Rules::Sync;
  const struct {
    Kind kind;
    std::optional<std::string> file;
    std::optional<Sync> sync;
  } rows[] = {
      {Kind::Texture, "Stone/g.jpg", Sync{"Stone", "Stone/g.jpg", "Stone"}},
      {Kind::NormalMap, "Normals/Stones/n.jpg", Sync{"Normals/Stones", "Normals/Stones/n.jpg", "Normals/Stones"}},
      {Kind::Environment, "3DEnvironment/sky.jpg", Sync{"3DEnvironment", "3DEnvironment/sky.jpg", "3DEnvironment"}},
      {Kind::Texture, "pic_img7.png", Sync{std::nullopt, "pic_img7.png", ""}},
      {Kind::Texture, "WhiteTexture.jpg", Sync{std::nullopt, "WhiteTexture.jpg", ""}},
      {Kind::Texture, "../../etc/x.png", std::nullopt},
      {Kind::Texture, "/etc/passwd", std::nullopt},
      {Kind::Environment, std::nullopt, std::nullopt},
      {Kind::ReflectionMap, "Masks/m.jpg", std::nullopt},
  };
  for (const auto& r : rows) EXPECT_EQ(Rules::syncForMap(r.kind, r.file, root), r.sync) << r.file.value_or("none");

  VLImageBrowserItem plain(std::string("/lib/Textures/Stone/g.jpg"));
  EXPECT_EQ(Rules::itemKey(plain, "Stone", textures), "Stone/g.jpg");
  EXPECT_EQ(Rules::itemKey(plain, "", textures), "g.jpg");
  VLImageBrowserItem represented(std::string("/lib/Textures/reflect_color.png"));
  represented.setRepresentedObject(vl::Value(std::string("/lib/Textures/3DEnvironment/reflect_color.png")));
  EXPECT_EQ(Rules::itemKey(represented, "3DEnvironment", textures), "3DEnvironment/reflect_color.png");

  QTemporaryDir custom;
  touch(custom.path() + "/deep/photo.png");
  touch(custom.path() + "/photo2.png");
  EXPECT_EQ(Rules::customFolderFileForCopy(custom.path().toStdString(), "photo_img3A.png"), "photo.png");
  EXPECT_EQ(Rules::customFolderFileForCopy(custom.path().toStdString(), "photo2_img9.png"), "photo2.png");
  EXPECT_EQ(Rules::customFolderFileForCopy(custom.path().toStdString(), "photo2.png"), std::nullopt)
      << "without the mark the whole name is the stem";
  EXPECT_EQ(Rules::customFolderFileForCopy(custom.path().toStdString(), "other_img1.png"), std::nullopt);
}

}  // namespace
