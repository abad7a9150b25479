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

#include "Browsers/VLCustomSources.h"
#include "Browsers/VLImageBrowserItem.h"
#include "Browsers/VLImageBrowserView.h"
#include "Controls/QEFBorderlessWindow.h"
#include "Controls/VLBackgroundView.h"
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
#include "Platform/Foundation/Log.h"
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

// Writes separators as "-", so one list comparison checks the names, their order and the grouping.
// Sub-menus appear by their title only and are not entered.
QStringList titles(const QMenu* menu) {
  QStringList out;
  for (const QAction* a : menu->actions()) out << (a->isSeparator() ? QStringLiteral("-") : a->text());
  return out;
}

// Makes the missing folders first, since opening a file for writing does not create them. A failed
// ASSERT leaves only this helper, not the test that called it.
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
    // The STREQ checks compare the text; EXPECT_EQ on two char pointers would compare addresses.
    EXPECT_STREQ(d.identifier, r.identifier);
    EXPECT_STREQ(d.indexKey, r.indexKey);
    EXPECT_STREQ(d.customPrefix, r.prefix);
    EXPECT_EQ(Rules::boundKeyPath(r.kind), r.bound) << r.identifier;
    EXPECT_EQ(d.browserTag, r.tag);
    // The tag -1 stands for no tag, so the way back from tag to kind is checked only for 0 to 2.
    // The loop at the end makes sure that -1 and unused numbers give no kind.
    if (r.tag >= 0) {
      EXPECT_EQ(Rules::kindForBrowserTag(r.tag), r.kind);
    }
  }
  for (int tag : {3, -1, 100}) EXPECT_EQ(Rules::kindForBrowserTag(tag), std::nullopt) << tag;
}

TEST(MapPopoverRules, CategoryPopUpsOverALibrary) {
  QTemporaryDir library;
  const QString root = library.path();
  // Beside true texture folders the library gets the map folders and three more, "fx",
  // "Vector_tile" and "Images No Tile", which must not turn up as texture categories either.
  for (const char* file : {"Stone/granite.jpg", "Wood/oak.jpg", "Normals/flat.jpg", "Normals/Stones/n1.jpg",
                           "Normals/Bricks/n2.jpg", "3DEnvironment/sky.jpg", "3DPanoramas/p.jpg", "Masks/m.jpg",
                           "ReflectionMaps/r.jpg", "fx/x.png", "Vector_tile/v.pdf", "Images No Tile/i.jpg"})
    touch(root + "/" + file);
  const std::string textures = root.toStdString();
  vl::UserDefaults& defaults = vl::UserDefaults::standardUserDefaults();
  QTemporaryDir custom;
  const auto bookmark = KWSecurityScopedBookmark::bookmarkForPath(custom.path().toStdString());
  ASSERT_TRUE(bookmark);
  // The key is the environment pop-over's custom prefix with "FolderURL" added, so only that
  // pop-over may offer the folder. The standard defaults outlive this test, so the key is removed
  // at its end.
  defaults.setObjectForKey(vl::Value(*bookmark), "RecentEnvTextureCustomFolderURL");
  const QString customName = QFileInfo(custom.path()).fileName();

  vl::PopUpButton popUp;
  int chosen = 0;
  const auto action = [&chosen](QAction*) { ++chosen; };
  // The same pop-up is filled again for each kind, and the full title lists show that nothing of
  // the filling before is left in it.
  ASSERT_TRUE(Rules::fillPopUp(Kind::Texture, &popUp, action, textures));
  EXPECT_EQ(titles(popUp.itemMenu()), (QStringList{"Stone", "Wood", "-", "Custom Folder..."}))
      << "the map folders are no texture categories";
  EXPECT_EQ(popUp.itemArray()[0]->data().toString(), "Stone");

  ASSERT_TRUE(Rules::fillPopUp(Kind::NormalMap, &popUp, action, textures));
  // The main folder comes first, then its subfolders by name: Bricks stands before Stones although
  // it was made later. The title is the last part of the path, while the item's data keeps the
  // path from the library root, as in "Normals/Bricks".
  EXPECT_EQ(titles(popUp.itemMenu()), (QStringList{"Normals", "Bricks", "Stones", "-", "Images", "-", "Custom Folder..."}));
  const QList<QAction*> normals = popUp.itemMenu()->actions();
  EXPECT_EQ(normals[1]->data().toString(), "Normals/Bricks");
  EXPECT_EQ(normals[2]->data().toString(), "Normals/Stones");
  // An ASSERT, because the sub-menu is dereferenced below. It offers the texture categories again,
  // so a plain picture can serve as a normal map.
  ASSERT_NE(normals[4]->menu(), nullptr);
  EXPECT_EQ(vl::tagOf(normals[4]), VLEnvironmentInterface::kImagesSubmenuTag);
  EXPECT_EQ(titles(normals[4]->menu()), (QStringList{"Stone", "Wood"}));

  // The environment and reflection pop-ups: their two folders and the custom entries only.
  ASSERT_TRUE(Rules::fillPopUp(Kind::Environment, &popUp, action, textures));
  EXPECT_EQ(titles(popUp.itemMenu()), (QStringList{"3DEnvironment", "3DPanoramas", "-", "-", customName, "Custom Folder..."}));
  // Two separators stand side by side at 2 and 3, so the remembered folder is at index 4. It is
  // shown by its name but carries its full path.
  EXPECT_EQ(vl::tagOf(popUp.itemMenu()->actions()[4]), VLEnvironmentInterface::kCustomFolderTag);
  EXPECT_EQ(popUp.itemMenu()->actions()[4]->data().toString(), custom.path());
  ASSERT_TRUE(Rules::fillPopUp(Kind::ReflectionMap, &popUp, action, textures));
  EXPECT_EQ(titles(popUp.itemMenu()), (QStringList{"Masks", "ReflectionMaps", "-", "-", "Custom Folder..."}))
      << "each pop-over has its own remembered folder";
  // Each filling was given the same action, so a count of exactly 1 also shows that one trigger
  // does not call it several times.
  popUp.itemArray()[1]->trigger();
  EXPECT_EQ(chosen, 1);
  defaults.removeObjectForKey("RecentEnvTextureCustomFolderURL");
}

TEST(MapPopoverRules, TheChoiceEachThumbnailSends) {
  std::vector<std::string> copied;
  // Stands in for the copy into the sandbox: it notes each path it is asked for, fails for
  // "unreadable" and otherwise gives a fixed name, so the test can tell when a file would be
  // copied.
  const Rules::SandboxCopier copier = [&copied](const std::string& path) -> std::optional<std::string> {
    copied.push_back(path);
    if (path.find("unreadable") != std::string::npos) return std::nullopt;
    return "pic_img7.png";
  };
  // Builds the expected choice. The three flags are there in each case, the name and the mask flag
  // only when a picture was found.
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
    // Empty means that nothing is sent at all, as when the copy fails. That differs from a choice
    // without a name, which still carries the three flags.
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
  // A texture's name is made of its category and file name, so "Stone/sub/granite.jpg" in "Stone"
  // becomes "Stone/granite.jpg", and without a category no name is sent. The other kinds keep the
  // library name and ignore the category, but need a folder in it: "n1.jpg" alone gives no name.
  // An absolute path goes through the copier for each kind that has such a row.
  for (const auto& r : rows)
    EXPECT_EQ(Rules::choiceForThumbnail(r.kind, r.name, r.category, copier), r.sent) << r.name;
  // The unreadable file is listed too, because the copier was asked for it before it failed.
  EXPECT_EQ(copied, (std::vector<std::string>{"/home/me/pic.png", "/home/me/unreadable.png", "/data/r.png"}))
      << "only user files are copied";

  const vl::Dictionary solid = Rules::solidColorChoice(vl::Color::rgb(1, 0, 0));
  // The size is checked first, since a solid colour is sent alone, without the flags of a
  // thumbnail's choice; at() below would throw if the key were missing.
  ASSERT_EQ(solid.size(), 1u);
  EXPECT_EQ(VelloraColorAdditions::colorWithArchive(solid.at(Choice::textureSolidColor)), vl::Color::rgb(1, 0, 0));
  EXPECT_TRUE(solid.at(Choice::textureSolidColor).isData());
}

TEST(MapPopoverRules, NamesAndHowAnOpeningPopoverFindsTheMap) {
  const std::string textures = "/lib/Textures";
  EXPECT_EQ(Rules::materialName("/lib/Textures/Stone/g.jpg", textures), "Stone/g.jpg");
  // The folder has to match up to a slash. Comparing the bare prefix would take "/lib/Textures2"
  // for a part of "/lib/Textures".
  EXPECT_EQ(Rules::materialName("/lib/Textures2/Stone/g.jpg", textures), "/lib/Textures2/Stone/g.jpg");
  EXPECT_EQ(Rules::materialName("/home/me/g.jpg", textures), "/home/me/g.jpg");

  QTemporaryDir library;
  // Only this picture exists in the library. The normal map and environment rows get a result as
  // well, so a result does not prove that the file is there.
  touch(library.path() + "/Stone/g.jpg");
  const std::string root = library.path().toStdString();
  using Sync = Rules::Sync;
  const struct {
    Kind kind;
    std::optional<std::string> file;
    // A name with a folder gives the folder, the full name and the folder again; a name without
    // one gives no folder, the name and an empty text. Paths that climb out of the library,
    // absolute paths, a missing map and the reflection map kind give no result.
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
  // For a plain item the key is the category and the file name joined by a slash; with an empty
  // category it is the file name alone, without a leading slash.
  EXPECT_EQ(Rules::itemKey(plain, "Stone", textures), "Stone/g.jpg");
  EXPECT_EQ(Rules::itemKey(plain, "", textures), "g.jpg");
  VLImageBrowserItem represented(std::string("/lib/Textures/reflect_color.png"));
  represented.setRepresentedObject(vl::Value(std::string("/lib/Textures/3DEnvironment/reflect_color.png")));
  EXPECT_EQ(Rules::itemKey(represented, "3DEnvironment", textures), "3DEnvironment/reflect_color.png");

  QTemporaryDir custom;
  touch(custom.path() + "/deep/photo.png");
  touch(custom.path() + "/photo2.png");
  // The part before the "_img" mark is the stem to look for: "photo_img3A.png" leads to "photo".
  // The search goes into subfolders, but the answer is the bare file name, without "deep/".
  EXPECT_EQ(Rules::customFolderFileForCopy(custom.path().toStdString(), "photo_img3A.png"), "photo.png");
  EXPECT_EQ(Rules::customFolderFileForCopy(custom.path().toStdString(), "photo2_img9.png"), "photo2.png");
  EXPECT_EQ(Rules::customFolderFileForCopy(custom.path().toStdString(), "photo2.png"), std::nullopt)
      << "without the mark the whole name is the stem";
  EXPECT_EQ(Rules::customFolderFileForCopy(custom.path().toStdString(), "other_img1.png"), std::nullopt);
}

}  // namespace

namespace {

// A document window with a 3D text layer selected and the pop-overs of the program.
class MapPopovers : public ::testing::Test {
 protected:
  // The layer is added and selected before the controller is fetched, so that a pop-over opened by
  // a test has a 3D material to work on. The controller is a borrowed pointer and the fixture does
  // not delete it.
  void SetUp() override {
    VL3Layer::setDefaultTextFontFile(vltest::dejaVuSansPath());
    ASSERT_NE(w.window, nullptr);
    ASSERT_NE(w.window->materialUnitController(), nullptr);
    w.add(vltest::textLayer("Maps", {{60, 60}, {360, 160}}, true));
    w.canvas()->setSelectedLayerIndexes({0});
    QApplication::processEvents();
    controller = VL3TextureBrowserController::sharedTextureBrowserForWindowController(w.window);
  }
  void TearDown() override {
    // Closes what a test left open. This also runs when a failed ASSERT ended the test before its
    // own closing toggle.
    for (Kind kind : Rules::kKinds)
      if (controller->isShown(kind)) toggle(kind);
    VL3Layer::setDefaultTextFontFile("");
  }

  static const char* action(Kind kind) {
    using A = VL3TextureBrowserController::Actions;
    // The order has to match the values of Kind, which are used as the index without a range
    // check. A new kind needs its entry at the same place.
    const char* actions[] = {A::toggleTextureBrowserPanel, A::toggleEnvTextureBrowserPanel,
                             A::toggleNormalMapBrowserPanel, A::toggleReflectionMapBrowserPanel};
    return actions[static_cast<int>(kind)];
  }
  // Sends the window the command of the pop-over's button, which opens a closed pop-over and
  // closes an open one. A failed ASSERT returns from this helper only, so the tests check
  // isShown() themselves where it matters.
  void toggle(Kind kind) {
    ASSERT_TRUE(w.window->performAction(action(kind), 0)) << action(kind);
    QApplication::processEvents();
  }
  // Looks the material up at each call, so a test reads the current values after an undo or redo.
  // Layer 0 is the one that SetUp added.
  VL3MaterialUnit3D& material() const { return *w.document->layers()[0]->styleUnit3D()->materialUnit(); }
  vl::UndoManager& undo() const { return w.document->undoManager(); }
  VLImageBrowserView* browser(Kind kind) const { return controller->ui(kind).browser; }
  // Clicks the thumbnail of the item whose path ends in the name; answers whether one does.
  bool clickThumbnail(Kind kind, const std::string& fileName) {
    // The first item whose path ends in the name wins, so "sky.jpg" would also match
    // "env_sky.jpg"; callers should give a name that is clear within the shown category.
    const auto& items = browser(kind)->items();
    for (size_t i = 0; i < items.size(); ++i)
      if (items[i]->path() && QString::fromStdString(*items[i]->path()).endsWith(QString::fromStdString(fileName))) {
        // The item has to be scrolled into view first, because the click goes to a point of the
        // viewport and an item outside it could not be hit there.
        browser(kind)->scrollTo(browser(kind)->model()->index(static_cast<int>(i), 0));
        QTest::mouseClick(browser(kind)->viewport(), Qt::LeftButton, {}, browser(kind)->itemFrameAtIndex(static_cast<int>(i)).center());
        QApplication::processEvents();
        // Closes the undo group after the queued events ran, so each click on a thumbnail can be
        // counted as a step of its own.
        undo().endEventGroup();
        return true;
      }
    return false;
  }
  // Keeps the browser's order, so an index from selectionIndexes() also fits this list. An item
  // without a path still takes its place, as an empty name.
  QStringList fileNames(Kind kind) const {
    QStringList names;
    for (const auto& item : browser(kind)->items())
      names << QFileInfo(QString::fromStdString(item->path().value_or(""))).fileName();
    return names;
  }
  // The pop-over's picture once its thumbnails have arrived.
  QImage picture(Kind kind) {
    // Waits up to ten seconds with the event loop running, so thumbnails can still arrive. A
    // timeout is reported as a failure, but the picture is taken all the same.
    EXPECT_TRUE(QTest::qWaitFor([&] { return browser(kind)->pendingThumbnails() == 0; }, 10000));
    QApplication::processEvents();
    return controller->ui(kind).popover->grab().toImage();
  }
  void expectLooksLike(Kind kind, const char* golden) {
    const QImage shot = picture(kind);
    // Each pop-over gets a variable of its own, for example VELLORA_WRITE_MAP_POPOVER_NORMAL_MAPS.
    // The string has to live until the comparison is done, as c_str() points into it.
    const std::string variable = std::string("VELLORA_WRITE_MAP_POPOVER_") + Rules::description(kind).identifier;
    const vltest::GoldenComparison c = vltest::compareWithGolden(shot, golden, variable.c_str());
    ASSERT_TRUE(c.loaded) << golden;
    // Fewer than one pixel in a hundred may differ.
    EXPECT_LT(c.differing, shot.width() * shot.height() / 100) << golden << " worst " << c.worst;
  }

  vltest::DocumentWindow w{{600, 400}, QSize(1100, 760)};
  VL3TextureBrowserController* controller = nullptr;
};

TEST_F(MapPopovers, EachChoiceEditsTheMaterialAsOneStepAndThePopoverStaysOpen) {
  const struct {
    Kind kind;
    std::string file;
    // Each kind keeps its map in another property of the material, so the row brings its own
    // getter and the loop can treat the kinds alike.
    std::function<std::optional<std::string>(const VL3MaterialUnit3D&)> read;
    std::string expected;
  } rows[] = {
      {Kind::Environment, "env_sunset.jpg", [](const VL3MaterialUnit3D& m) { return m.textureEnvFileName(); },
       "3DEnvironment/env_sunset.jpg"},
      // The pop-over opens on its default category, the stones of the library.
      {Kind::NormalMap, "cobblestones.jpg", [](const VL3MaterialUnit3D& m) { return m.normalMapFileName(); },
       "Normals/Stones/cobblestones.jpg"},
      {Kind::ReflectionMap, "Mask14.jpg", [](const VL3MaterialUnit3D& m) { return m.reflectionMapFileName(); },
       "Masks/Mask14.jpg"},
  };
  for (const auto& r : rows) {
    toggle(r.kind);
    ASSERT_TRUE(controller->isShown(r.kind)) << r.expected;
    EXPECT_EQ(controller->activePopover(), controller->ui(r.kind).popover);
    // Kept as an optional, because the material may have no map of this kind yet and undo must
    // then lead back to none.
    const std::optional<std::string> before = r.read(material());
    const size_t steps = undo().undoCount();
    ASSERT_TRUE(clickThumbnail(r.kind, r.file)) << r.file << " in " << fileNames(r.kind).join(",").toStdString();
    EXPECT_EQ(r.read(material()), r.expected);
    EXPECT_EQ(undo().undoCount(), steps + 1) << r.expected;
    if (r.kind == Kind::Environment) {
      EXPECT_TRUE(material().hasEnvironment());
    }
    // The map must also count as present on the material; the file name alone would not show that.
    if (r.kind == Kind::ReflectionMap) {
      EXPECT_TRUE(material().hasReflectionMap());
    }
    // A click in the document window does not close it.
    QTest::mouseClick(static_cast<QWidget*>(w.window->ui().rightPanelView), Qt::LeftButton, {}, QPoint(5, 5));
    // Makes the document window the active one, the moment at which an ordinary pop-up would close
    // itself.
    w.window->mainWindow()->activateWindow();
    QApplication::processEvents();
    EXPECT_TRUE(controller->isShown(r.kind)) << "the pop-over stays open while used";
    undo().undo();
    QApplication::processEvents();
    EXPECT_EQ(r.read(material()), before) << r.expected;
    undo().redo();
    QApplication::processEvents();
    EXPECT_EQ(r.read(material()), r.expected);
    // Its button (the command) closes it; opening again shows the material's map.
    toggle(r.kind);
    EXPECT_FALSE(controller->isShown(r.kind));
    toggle(r.kind);
    // Exactly one item may be selected after reopening, and it has to be the picture that the
    // material uses.
    const QList<int> selected = browser(r.kind)->selectionIndexes();
    ASSERT_EQ(selected.size(), 1) << r.expected;
    EXPECT_TRUE(QString::fromStdString(*browser(r.kind)->items()[size_t(selected.front())]->path())
                    .endsWith(QString::fromStdString(r.file)));
    // The undo and redo above brought the count back to steps + 1, so an edit made by closing,
    // opening or selecting the map would show here.
    EXPECT_EQ(undo().undoCount(), steps + 1) << "showing the map is no edit";
    toggle(r.kind);
  }
}

TEST_F(MapPopovers, TheTexturePopoverThumbnailSolidColourAndTint) {
  {
    // The capture lives in a block of its own, so it holds only the lines written while the
    // pop-over opens.
    vl::LogCapture log;
    toggle(Kind::Texture);
    EXPECT_FALSE(log.contains("is not in the library"));
  }
  ASSERT_TRUE(controller->isShown(Kind::Texture));
  const VL3MapPopoverUI& ui = controller->ui(Kind::Texture);
  // The library holds the default category "Stones": it is shown.
  ASSERT_NE(ui.categoryPopUp->selectedItem(), nullptr);
  const std::string category = ui.categoryPopUp->selectedItem()->data().toString().toStdString();
  EXPECT_EQ(category, Rules::kDefaultTextureCategory);
  EXPECT_EQ(controller->currentCategory(), category);
  ASSERT_FALSE(browser(Kind::Texture)->items().empty());
  // Takes whichever picture comes first in the category, so the test does not depend on the name
  // of a library file.
  const std::string file = QFileInfo(QString::fromStdString(*browser(Kind::Texture)->items()[0]->path())).fileName().toStdString();
  size_t steps = undo().undoCount();
  ASSERT_TRUE(clickThumbnail(Kind::Texture, file));
  EXPECT_EQ(material().textureFileName(), category + "/" + file);
  EXPECT_EQ(undo().undoCount(), steps + 1);

  // The solid colour: the thumbnail is let go and the texture becomes the plain colour.
  steps = undo().undoCount();
  ui.solidColorWell->setColor(vl::Color::rgb(0.2, 0.6, 0.9));
  ui.solidColorWell->activate();
  QApplication::processEvents();
  undo().endEventGroup();
  // The material keeps a solid colour as the plain white texture with the colour as its tint. Both
  // values change within one undo step, which the count below checks.
  EXPECT_EQ(material().textureFileName(), std::string(Rules::kWhiteTextureFileName));
  ASSERT_TRUE(material().textureOffsetColor());
  EXPECT_EQ(*material().textureOffsetColor(), vl::Color::rgb(0.2, 0.6, 0.9));
  EXPECT_TRUE(browser(Kind::Texture)->selectionIndexes().isEmpty());
  EXPECT_EQ(undo().undoCount(), steps + 1);
  ui.solidColorWell->deactivate();

  // The tint well is bound to the material's texture colour.
  steps = undo().undoCount();
  ui.offsetColorWell->setColor(vl::Color::rgb(1, 0, 0));
  QApplication::processEvents();
  undo().endEventGroup();
  ASSERT_TRUE(material().textureOffsetColor());
  EXPECT_EQ(*material().textureOffsetColor(), vl::Color::rgb(1, 0, 0));
  EXPECT_EQ(undo().undoCount(), steps + 1);
  undo().undo();
  // Undo leads back to the solid colour and not to the earlier tint, because both wells write the
  // same property.
  EXPECT_EQ(*material().textureOffsetColor(), vl::Color::rgb(0.2, 0.6, 0.9));
  EXPECT_TRUE(controller->isShown(Kind::Texture));
}

// A person (and a screen reader) finds each pop-over's thumbnails by the
// pop-over's title, not by the key its remembered settings are stored under.
TEST_F(MapPopovers, EachPopoversThumbnailsAreNamedByItsTitle) {
  const std::pair<Kind, const char*> rows[] = {{Kind::Texture, "Texture Pictures"},
                                               {Kind::Environment, "Environment Map Pictures"},
                                               {Kind::NormalMap, "Normal Map Pictures"}};
  for (const auto& [kind, name] : rows) {
    toggle(kind);
    ASSERT_TRUE(controller->isShown(kind)) << name;
    EXPECT_EQ(browser(kind)->accessibleName().toStdString(), name);
    // Closed again, so that each row opens its own pop-over and none is left over from the row
    // before.
    toggle(kind);
  }
}

TEST_F(MapPopovers, TheNormalMapScaleSliderAndTheSizeButton) {
  toggle(Kind::NormalMap);
  const VL3MapPopoverUI& ui = controller->ui(Kind::NormalMap);
  ASSERT_NE(ui.scaleSlider, nullptr);
  // The slider works in whole numbers, ten to one: a scale of 1.0 is shown as 10, and 11 stands
  // for 1.1.
  EXPECT_EQ(ui.scaleSlider->value(), static_cast<int>(std::lround(material().normalMapScale() * 10)));
  ui.scaleSlider->setFocus();
  QTest::keyClick(ui.scaleSlider, Qt::Key_Right);
  undo().endEventGroup();
  EXPECT_NEAR(material().normalMapScale(), (ui.scaleSlider->value()) / 10.0, 1e-6);
  // Without this check a key press that did nothing would pass too, since 10 / 10.0 is also 1.0.
  EXPECT_NE(material().normalMapScale(), 1.0f);

  const unsigned mode = controller->currentRepresentationMode();
  const QSize cell = browser(Kind::NormalMap)->currentCellSize();
  QTest::mouseClick(ui.sizeButton, Qt::LeftButton);
  EXPECT_NE(controller->currentRepresentationMode(), mode);
  // The test may start in either mode, because the mode is kept in the user defaults. From mode 1
  // the cells double, from the other they halve.
  EXPECT_EQ(browser(Kind::NormalMap)->currentCellSize(), mode == 1 ? cell * 2 : cell / 2);
  EXPECT_EQ(vl::UserDefaults::standardUserDefaults().integerForKey(Rules::Keys::RecentTextureBrowserRepresentationMode),
            static_cast<int64_t>(controller->currentRepresentationMode()));
  // There are two modes, so a second click leads back. It also leaves the stored mode as this test
  // found it.
  QTest::mouseClick(ui.sizeButton, Qt::LeftButton);
  EXPECT_EQ(controller->currentRepresentationMode(), mode);
  EXPECT_EQ(browser(Kind::NormalMap)->currentCellSize(), cell);
}

TEST_F(MapPopovers, CustomFolderRemembersAndCancelRestoresAndFindsTheUsersFileAgain) {
  QTemporaryDir custom;
  QImage red(16, 16, QImage::Format_RGB32);
  red.fill(Qt::red);
  ASSERT_TRUE(red.save(custom.path() + "/mine.png"));
  ASSERT_TRUE(red.save(custom.path() + "/other.png"));
  toggle(Kind::Environment);
  VLPopUpButton* popUp = controller->ui(Kind::Environment).categoryPopUp;
  // What the next open panel answers. The runner below reads it by reference and answers at once,
  // so setting it before chooseCustom() decides the outcome without a dialog; an empty value means
  // cancelled.
  std::optional<QStringList> answer;
  VL3TextureBrowserController::setOpenPanelRunner(
      [&answer](QWidget*, std::function<void(std::optional<QStringList>)> done) { done(answer); });
  // Finds the entry by its tag each time, because its index moves when remembered files or folders
  // are listed before it.
  const auto chooseCustom = [&] {
    for (QAction* item : popUp->itemArray())
      if (vl::tagOf(item) == VLEnvironmentInterface::kChooseCustomFolderTag) item->trigger();
    QApplication::processEvents();
  };
  popUp->selectItemAtIndex(1);  // 3DPanoramas
  // The pop-up was moved in code, so the controller is told through the handler that a user's
  // choice would reach. This gives the cancelled panel a known entry to go back to.
  controller->changeCategoryBySender(Kind::Environment, popUp->selectedItem());
  answer = std::nullopt;  // cancelled: the pop-up shows what it showed before
  chooseCustom();
  EXPECT_EQ(popUp->indexOfSelectedItem(), 1);

  // Files first, then one folder: the folder replaces the remembered files.
  answer = QStringList{custom.path() + "/other.png"};
  chooseCustom();
  ASSERT_NE(popUp->selectedItem(), nullptr);
  // The panel answers with a list of paths in both cases. A picture in it makes a "custom files"
  // entry, a folder a "custom folder" entry, and the tag tells them apart.
  EXPECT_EQ(vl::tagOf(popUp->selectedItem()), VLEnvironmentInterface::kCustomFilesTag);
  EXPECT_EQ(fileNames(Kind::Environment), QStringList{"other.png"});
  answer = QStringList{custom.path()};
  chooseCustom();
  ASSERT_NE(popUp->selectedItem(), nullptr);
  EXPECT_EQ(vl::tagOf(popUp->selectedItem()), VLEnvironmentInterface::kCustomFolderTag);
  // An index of -1 means that no item has the tag.
  EXPECT_EQ(VLCustomSources::indexOfItemWithTag(popUp, VLEnvironmentInterface::kCustomFilesTag), -1)
      << "only the last choice is offered";
  EXPECT_EQ(fileNames(Kind::Environment), (QStringList{"mine.png", "other.png"}));

  const size_t steps = undo().undoCount();
  ASSERT_TRUE(clickThumbnail(Kind::Environment, "mine.png"));
  ASSERT_TRUE(material().textureEnvFileName());
  // The stored name is neither the full path nor the user's file name, and a file of that name
  // must lie in the sandbox folder.
  const std::string copy = *material().textureEnvFileName();
  EXPECT_EQ(copy.find('/'), std::string::npos) << "a user's file is applied as its sandbox copy: " << copy;
  EXPECT_NE(copy, "mine.png");
  EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(VLWorkspace::getSandboxResourcesPath() + "/" + copy)));
  EXPECT_EQ(undo().undoCount(), steps + 1);

  // Opened again on another category, it finds the user's file in the custom folder.
  popUp->selectItemAtIndex(0);
  controller->changeCategoryBySender(Kind::Environment, popUp->selectedItem());
  // The first toggle closes the pop-over, the second opens it. The category was moved away before,
  // so the custom folder can be selected again only if the opening pop-over traces the copy's name
  // back to "mine.png".
  toggle(Kind::Environment);
  toggle(Kind::Environment);
  EXPECT_EQ(vl::tagOf(popUp->selectedItem()), VLEnvironmentInterface::kCustomFolderTag);
  const QList<int> selected = browser(Kind::Environment)->selectionIndexes();
  ASSERT_EQ(selected.size(), 1);
  EXPECT_EQ(fileNames(Kind::Environment).at(selected.front()), "mine.png");

  // The runner is static and refers to the local answer, so it must not stay set once this test
  // has ended.
  VL3TextureBrowserController::setOpenPanelRunner({});
  vl::UserDefaults::standardUserDefaults().removeObjectForKey("RecentEnvTextureCustomFolderURL");
  vl::UserDefaults::standardUserDefaults().removeObjectForKey("RecentEnvTextureCustomFileURLList");
  // The remembered folder and files are gone from the defaults, but the menu still lists them
  // until it is filled again.
  controller->fillPopupMenu(Kind::Environment);
}

TEST_F(MapPopovers, LookLikeTheirPictures) {
  const struct {
    Kind kind;
    const char* golden;
    const char* file;
  } rows[] = {{Kind::Environment, "inspectors/map-popover-environment.png", "env_sky.jpg"},
              {Kind::NormalMap, "inspectors/map-popover-normal.png", "normals_bumps.jpg"}};
  for (const auto& r : rows) {
    toggle(r.kind);
    // What earlier openings left: the library's own folder again.
    controller->changeCategory(r.kind, r.kind == Kind::Environment ? Rules::kEnvironmentFolderName : Rules::kNormalsFolderName);
    // Clicks a fixed picture, so that the selection in the shot is the same in each run. The
    // default category need not hold it, which is another reason to set the folder first.
    ASSERT_TRUE(clickThumbnail(r.kind, r.file));
    expectLooksLike(r.kind, r.golden);
    toggle(r.kind);
  }
}

}  // namespace
