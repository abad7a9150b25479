// An older layer whose picture lies outside the program's folders waits for
// permission: the canvas context menu names the path and offers "Allow
// Picture" and "Locate Picture...", each one undo step through the window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QImage>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>

#include "ArchiveKeys.h"
#include "Canvas/VLViewContextMenu.h"
#include "Core3/VL3ImageDataSource.h"
#include "Core3/VL3StyleUnit2D.h"
#include "Core3/VL3TextureUnit.h"
#include "Platform/Foundation/UndoManager.h"
#include "VelloraColorAdditions.h"
#include "Window/DocumentWindowFixture.h"
#include "Window/ShownErrors.h"
#include "Window/VLOutsidePictureCommands.h"

namespace {

using Actions = VLViewContextMenu::Actions;

// An older (build 162) layer showing the picture through a clear colour fill.
std::shared_ptr<VL3Layer> olderPictureLayer(const std::string& picture) {
  vl::Dictionary element{{"header", vl::Value("Finder")}, {"object", vl::Value(picture)}};
  vl::Dictionary clear{{key_styleIsFill, vl::Value(true)},
                       {key_styleFillingType, vl::Value(0)},
                       {key_styleFillColor, VelloraColorAdditions::archiveValueWithColor(vl::Color::rgb(1, 1, 1, 0))}};
  // The layer covers x 100 to 300 and y 100 to 220, so its centre is (200, 160), the point where
  // menuItem opens the menu.
  vl::Dictionary d{{key_layerOrigin, vl::Value("{100, 100}")},
                   {key_layerSize, vl::Value("{200, 120}")},
                   {key_layerVisible, vl::Value(true)},
                   {key_layerOpacity, vl::Value(1.0)},
                   {key_dataSource, vl::Value(vl::Dictionary{{key_sourceElement, vl::Value(element)}})},
                   {key_styleUnit, vl::Value(clear)}};
  auto layer = std::make_shared<VL3Layer>();
  EXPECT_TRUE(layer->loadDataVersion2(vl::Value(d)));
  return layer;
}

std::string writePicture(const QTemporaryDir& folder, const char* name, const QColor& colour) {
  // The 6 x 4 size lets the tests tell from the texture's size alone that this file was loaded.
  // QImage::save picks the file format from the name's extension.
  QImage picture(6, 4, QImage::Format_ARGB32);
  picture.fill(colour);
  const QString path = folder.filePath(QString::fromLatin1(name));
  EXPECT_TRUE(picture.save(path));
  return path.toStdString();
}

struct WaitingPicture {
  WaitingPicture() {
    picture = writePicture(folder, "beach.png", QColor(200, 40, 40));
    layer = olderPictureLayer(picture);
    w.add(layer);
    w.canvas()->setSelectedLayerIndexes(VLIndexSet{0});
    QApplication::processEvents();
    // Cleared after the events have run, so adding and selecting the layer leave no undo step and
    // the counts start at 0.
    w.document->undoManager().removeAllActions();
  }
  // The chooser and the menu are static and outlive the fixture, and a chooser set by a test may
  // capture that test's locals. This body runs before the members are destroyed, so the window
  // still exists here.
  ~WaitingPicture() {
    VLOutsidePictureCommands::setPictureChooser(nullptr);
    VLViewContextMenu::validate({}, {});
  }
  // Opens the canvas context menu over the layer; the item named `action`, when shown.
  QAction* menuItem(const char* action) {
    const QPoint at = w.canvas()->convertPointToView({200, 160}).toPoint();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, w.canvas()->mapToGlobal(at));
    // sendEvent delivers at once, so the menu is already up on the next line. Items are matched by
    // object name, not by their text, and null means that the section is not shown.
    QApplication::sendEvent(w.canvas(), &event);
    QMenu* menu = VLViewContextMenu::popUpMenu();
    EXPECT_TRUE(menu->isVisible());
    for (QAction* item : menu->actions())
      if (item->objectName() == QLatin1String(action)) return item;
    return nullptr;
  }
  // Chooses the item with the keyboard, as a person would.
  void choose(QAction* item) {
    QMenu* menu = VLViewContextMenu::popUpMenu();
    // Return triggers the active item, so the item must belong to the menu as it was last opened
    // by menuItem.
    menu->setActiveAction(item);
    QTest::keyClick(menu, Qt::Key_Return);
    QApplication::processEvents();
  }
  VL3TextureUnit& texture() const { return *layer->styleUnit2D()->textureUnit(); }
  vl::UndoManager& undo() const { return w.document->undoManager(); }

  // Declared first and so destroyed last: the picture stays on disk for as long as the window and
  // the layer live.
  QTemporaryDir folder;
  std::string picture;
  vltest::DocumentWindow w;
  std::shared_ptr<VL3Layer> layer;
};

TEST(VLOutsidePicture, TheContextMenuNamesThePathAndAllowsThePictureInOneStep) {
  WaitingPicture f;
  ASSERT_TRUE(f.w.window);
  ASSERT_TRUE(f.layer->isAwaitingPicturePermission());
  // Until permission is given, the layer draws the placeholder and not the file.
  EXPECT_EQ(f.texture().texture(), VL3ImageDataSource::placeholderImage());
  QAction* path = f.menuItem(Actions::outsidePicturePath);
  ASSERT_TRUE(path);
  EXPECT_TRUE(path->text().contains(QString::fromStdString(f.picture))) << path->text().toStdString();
  // The path is there to be read, not chosen.
  EXPECT_FALSE(path->isEnabled());
  QAction* allow = f.menuItem(Actions::allowOutsidePicture);
  ASSERT_TRUE(allow);
  EXPECT_EQ(allow->text(), "Allow Picture");
  EXPECT_TRUE(allow->isEnabled());
  f.choose(allow);

  EXPECT_FALSE(f.layer->isAwaitingPicturePermission());
  EXPECT_TRUE(f.layer->isOutsidePictureAllowed());
  ASSERT_TRUE(f.texture().texture());
  // 6 x 4 is the size writePicture gave the file, so the picture itself has replaced the
  // placeholder.
  EXPECT_EQ(f.texture().texture()->size(), vl::Size(6, 4));
  ASSERT_EQ(f.undo().undoCount(), 1u);
  EXPECT_EQ(f.undo().undoActionName(), "Allow Picture");
  // The menu shows the section no more; undo brings the waiting back.
  EXPECT_EQ(f.menuItem(Actions::allowOutsidePicture), nullptr);
  // The check above opened the menu again to look for the item, so it is hidden before undo runs.
  VLViewContextMenu::popUpMenu()->hide();
  f.undo().undo();
  QApplication::processEvents();
  EXPECT_TRUE(f.layer->isAwaitingPicturePermission());
  EXPECT_EQ(f.texture().texture(), VL3ImageDataSource::placeholderImage());
  f.undo().redo();
  EXPECT_FALSE(f.layer->isAwaitingPicturePermission());
}

TEST(VLOutsidePicture, LocatePictureShowsTheChosenFileAndRefusesOneThatIsNoPicture) {
  WaitingPicture f;
  ASSERT_TRUE(f.w.window);
  const std::string other = writePicture(f.folder, "other.png", QColor(20, 20, 220));
  // Plain text under a picture's extension, so the refusal has to come from the content and not
  // from the name.
  const std::string notes = f.folder.filePath("notes.png").toStdString();
  {
    // The inner scope closes the file, so the text is on disk before the chooser offers it.
    QFile file(QString::fromStdString(notes));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("private words");
  }
  // The chooser captures both strings by reference: changing answer later changes its next reply,
  // and asked keeps the path it was given.
  std::string answer = notes;
  std::string asked;
  VLOutsidePictureCommands::setPictureChooser([&](QWidget*, const std::string& waiting) {
    asked = waiting;
    return std::optional<std::string>(answer);
  });
  vltest::ShownErrors errors;
  QAction* locate = f.menuItem(Actions::locateOutsidePicture);
  ASSERT_TRUE(locate);
  EXPECT_EQ(locate->text(), "Locate Picture...");
  f.choose(locate);
  EXPECT_EQ(asked, f.picture);
  // A refused file leads to one error over the main window and leaves the rest as it was: the
  // layer still waits and no undo step is recorded.
  ASSERT_EQ(errors.shown.size(), 1u);
  EXPECT_EQ(errors.shown[0].parent, f.w.window->mainWindow());
  EXPECT_TRUE(f.layer->isAwaitingPicturePermission());
  EXPECT_EQ(f.undo().undoCount(), 0u);

  // The second attempt starts from the same waiting layer, this time with a real picture.
  answer = other;
  f.choose(f.menuItem(Actions::locateOutsidePicture));
  EXPECT_FALSE(f.layer->isAwaitingPicturePermission());
  EXPECT_EQ(f.layer->outsidePicturePath(), other);
  ASSERT_TRUE(f.texture().texture());
  EXPECT_EQ(f.texture().texture()->size(), vl::Size(6, 4));
  // Only the successful choice is in the history; the refused one added nothing.
  ASSERT_EQ(f.undo().undoCount(), 1u);
  EXPECT_EQ(f.undo().undoActionName(), "Locate Picture");
  // Still the one error from the first attempt.
  EXPECT_EQ(errors.shown.size(), 1u);
}

}  // namespace
