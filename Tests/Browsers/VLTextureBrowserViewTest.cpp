// The 2D texture browser: its categories, picking a category and a texture
// with mouse and keys, the file dialog's outcomes, drops, following the
// selected layer, a folder of hundreds of pictures, and how it looks.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QPushButton>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <set>

#include "Browsers/TextureImageObject.h"
#include "Browsers/VLImageBrowserView.h"
#include "Browsers/VLPictCatalog.h"
#include "Browsers/VLPictCell.h"
#include "Browsers/VLTextureBrowserView.h"
#include "Controls/VLPopUpButton.h"
#include "Core3/VL3StyleUnit2D.h"
#include "Core3/VL3TextureUnit.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Graphics/BitmapImageRep.h"
#include "Support/GoldenImage.h"
#include "Support/TestEnvironment.h"
#include "VLPreferencesController.h"
#include "VLWorkspace.h"
#include "Window/DocumentWindowFixture.h"

namespace {

using Browser = VLTextureBrowserView;
using Item = VLTextureBrowserView::CategoryItem;
using Tags = VLTextureBrowserView::Tags;

// The result is compared as plain text with the paths the browser reports, so pass the relative
// part without a leading slash.
std::string texturePath(const std::string& relative) { return VLWorkspace::texturesFolder() + "/" + relative; }

// Collecting into a set drops order and duplicates, so tests using this check which pictures are
// listed, not where. Tests that need a position read images() by index.
std::set<std::string> pathsOf(const Browser& view) {
  std::set<std::string> paths;
  for (const auto& item : view.images()) paths.insert(item->mPath());
  return paths;
}

// Subfolders are not entered and nothing is filtered by file type. Use it only on folders holding
// nothing but pictures, because the browser leaves out other files such as a text file. A missing
// folder gives an empty set.
std::set<std::string> picturesIn(const std::string& folder) {
  std::set<std::string> paths;
  for (const QString& name : QDir(QString::fromStdString(folder)).entryList(QDir::Files))
    paths.insert(folder + "/" + name.toStdString());
  return paths;
}

// The ASSERT inside only leaves this helper: after a failed save the test is marked as failed, but
// the caller carries on. QImage takes the file format from the suffix of the path.
void writePicture(const QString& path, QColor colour, QSize size = {48, 32}) {
  QImage image(size, QImage::Format_ARGB32);
  image.fill(colour);
  // A diagonal so thumbnails of the same colour still differ from blanks.
  for (int i = 0; i < std::min(size.width(), size.height()); ++i) image.setPixelColor(i, i, Qt::white);
  ASSERT_TRUE(image.save(path));
}

// Titles must match exactly and the first match wins. Null means no such item, which choose()
// turns into a test failure.
QAction* itemWithTitle(VLPopUpButton& popUp, const QString& title) {
  for (QAction* item : popUp.itemArray())
    if (item->text() == title) return item;
  return nullptr;
}

// A texture browser with recording callbacks, shown.
struct Shown {
  Shown() {
    // These records outlive a browser, so a folder stored by an earlier test would add an item to
    // the pop-up and shift its indexes. They have to be gone before loadData() reads them.
    for (const char* key : {Browser::DefaultsKeys::recentTextureIndex, Browser::DefaultsKeys::recentCustomTextureFolderURL,
                            Browser::DefaultsKeys::recentTextureCategoryIndex, "VLRecentFinderTexture"})
      vl::UserDefaults::standardUserDefaults().removeObjectForKey(key);
    // Set before loadData(), so that a callback made while loading is recorded too. The lambdas
    // hold this object's address, so a Shown must stay where it was built.
    view.setCallbacks({[this](const std::string& path) { textures.push_back(path); },
                       [this](const std::string& controls) { this->controls.push_back(controls); }});
    view.resize(260, 420);
    view.loadData();
    view.show();
    // Mouse clicks and painting need a window that is really on screen. This is an EXPECT because
    // gtest's fatal assertions cannot be used in a constructor.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
  }
  // Triggering the action goes through the pop-up's own handling, as a user's pick would. Tests
  // that use selectItem() instead have to call categoryPopUp() themselves. A missing title ends
  // only this helper, not the calling test.
  void choose(const QString& title) {
    QAction* item = itemWithTitle(*view.textureCatalogPopUpButton(), title);
    ASSERT_NE(item, nullptr) << title.toStdString();
    item->trigger();
    QApplication::processEvents();
  }
  // The item's frame is used as viewport coordinates, so the item must be in sight for the click
  // to reach it. The tests therefore click only the first items.
  void clickItem(int index) {
    VLImageBrowserView& browser = *view.ikImageBrowser();
    QTest::mouseClick(browser.viewport(), Qt::LeftButton, {}, browser.itemFrameAtIndex(index).center());
  }
  Browser view{nullptr, nullptr};
  std::vector<std::string> textures;
  std::vector<std::string> controls;
};

// Of the seven folders only Wood and Paper become folder items under their own names, and the
// loose picture becomes none. With those two the list has five entries: two folders, Vector, the
// separator and the chooser. A valid custom folder makes six.
TEST(VLTextureBrowserCategories, ItemsOfATexturesFolder) {
  QTemporaryDir root;
  for (const char* name : {"Wood", "3DEnvironment", "Normals", "Vector_tile", "Simply", "3DPanoramas", "Paper"})
    ASSERT_TRUE(QDir(root.path()).mkdir(name));
  writePicture(root.filePath("loose.png"), Qt::red);
  const std::string folder = root.path().toStdString();
  QTemporaryDir custom;

  // The kept folders come in the file system's order.
  std::vector<Item> folders;
  // Asking for the unsorted listing matters: QDir sorts by name by default, which would put Paper
  // before Wood whatever order the file system gives.
  for (const QString& name : QDir(root.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Unsorted))
    if (name == "Wood" || name == "Paper") folders.push_back({name.toStdString(), Tags::folder, folder + "/" + name.toStdString()});
  std::vector<Item> expected = folders;
  expected.push_back({"Vector", Tags::smartTexture, std::nullopt});
  // The separator is an entry of its own with an empty title and no category, so it counts when
  // items are addressed by index.
  expected.push_back({"", Tags::folder, std::nullopt, true});
  std::vector<Item> withCustom = expected;
  // The copy was taken before the chooser was added, so the custom folder lands between the
  // separator and "Custom Folder...".
  withCustom.push_back({QDir(custom.path()).dirName().toStdString(), Tags::customFolder, custom.path().toStdString()});
  expected.push_back({"Custom Folder...", Tags::chooseFolder, std::nullopt});
  withCustom.push_back({"Custom Folder...", Tags::chooseFolder, std::nullopt});

  struct Case {
    std::optional<std::string> custom;
    std::vector<Item> items;
  };
  // A custom path counts only if it is an existing folder: a picture file and a missing path give
  // the same list as no custom path at all.
  for (const Case& c : std::vector<Case>{{std::nullopt, expected},
                                         {folder + "/loose.png", expected},  // no folder: left out
                                         {folder + "/gone", expected},
                                         {custom.path().toStdString(), withCustom}}) {
    const std::vector<Item> items = Browser::categoryItems(folder, c.custom);
    // Fatal on purpose, since the loop below indexes both lists with the same i and would run past
    // the shorter one.
    ASSERT_EQ(items.size(), c.items.size()) << c.custom.value_or("none");
    for (size_t i = 0; i < items.size(); ++i) {
      EXPECT_EQ(items[i].title, c.items[i].title) << i;
      EXPECT_EQ(items[i].tag, c.items[i].tag) << i;
      EXPECT_EQ(items[i].category, c.items[i].category) << i;
      EXPECT_EQ(items[i].separator, c.items[i].separator) << i;
    }
  }
}

// None of these files has to exist, as the answers come from the path text alone. The title loses
// the folder and only the last suffix, so "canvas_linen.big.jpg" becomes "canvas_linen.big".
TEST(VLTextureBrowserCategories, TextureObjectsAnswerTheirPath) {
  const TextureImageObject object("/some/where/canvas_linen.big.jpg");
  EXPECT_EQ(object.mPath(), "/some/where/canvas_linen.big.jpg");
  EXPECT_EQ(object.imageUID(), "/some/where/canvas_linen.big.jpg");
  EXPECT_EQ(object.imageTitle(), "canvas_linen.big");
  EXPECT_EQ(TextureImageObject("/n/normals_bumps.jpg").imageTitle(), "normals_bumps");
  EXPECT_EQ(object.imageRepresentationType(), VLImageBrowserItem::RepresentationType::Path);
}

TEST(VLTextureBrowserPicking, CategoryThenTextureByMouseAndKeys) {
  Shown shown;
  shown.choose("Paper");
  // Comparing the whole list also shows that building the browser and loadData() reported no
  // controls: the single entry comes from picking Paper.
  ASSERT_EQ(shown.controls, std::vector<std::string>{"TEXTURE"});
  EXPECT_EQ(pathsOf(shown.view), picturesIn(texturePath("Paper")));
  EXPECT_TRUE(shown.textures.empty()) << "loading a category picks nothing";

  // Index 1 is the second picture. The click reports it, and the Right key then moves to index 2
  // and reports that one, so each selection by the user adds exactly one entry to textures.
  shown.clickItem(1);
  ASSERT_EQ(shown.textures.size(), 1u);
  EXPECT_EQ(shown.textures.back(), shown.view.images()[1]->mPath());
  shown.view.ikImageBrowser()->setFocus();
  QTest::keyClick(shown.view.ikImageBrowser(), Qt::Key_Right);
  ASSERT_EQ(shown.textures.size(), 2u);
  EXPECT_EQ(shown.textures.back(), shown.view.images()[2]->mPath());
  EXPECT_EQ(shown.view.selectedTexturePath(), shown.view.images()[2]->mPath());

  // This item's title differs from its folder, Vector_tile, and it asks for other controls than a
  // plain folder does.
  shown.choose("Vector");
  EXPECT_EQ(shown.controls.back(), "SMART_TEXTURE");
  EXPECT_EQ(pathsOf(shown.view), picturesIn(texturePath("Vector_tile")));
  // A fixed count keeps the comparison above from passing on two empty sets, for instance when the
  // textures folder is not found.
  EXPECT_EQ(shown.view.images().size(), 10u);
  // Still the two entries from the click and the key: changing the category reports no texture.
  EXPECT_EQ(shown.textures.size(), 2u);
}

TEST(VLTextureBrowserPicking, NoCategoryAndNoRecordShowsThePicturesFolder) {
  // The home folder belongs to the test run and is shared by its tests. The expected set holds one
  // file, so any other picture left in Pictures would fail this test, and the file is removed
  // again at the end.
  const QString pictures = QDir::homePath() + "/Pictures";
  ASSERT_TRUE(QDir().mkpath(pictures));
  writePicture(pictures + "/holiday.png", Qt::green);
  Shown shown;
  // With no item selected there is no action to trigger, so categoryPopUp() is called directly.
  // Shown has already cleared the stored records, which leaves the Pictures folder as the
  // fallback.
  shown.view.textureCatalogPopUpButton()->selectItem(nullptr);
  shown.view.categoryPopUp();
  EXPECT_EQ(pathsOf(shown.view), std::set<std::string>{pictures.toStdString() + "/holiday.png"});
  QFile::remove(pictures + "/holiday.png");
}

TEST(VLTextureBrowserPicking, FileDialogOutcomes) {
  // The text file and the nested picture are there to be left out: choosing the folder must list
  // only a.png, b.png and c.jpg.
  QTemporaryDir folder;
  for (const char* name : {"a.png", "b.png", "c.jpg"}) writePicture(folder.filePath(name), Qt::blue);
  ASSERT_TRUE(QDir(folder.path()).mkdir("nested"));
  writePicture(folder.filePath("nested/deep.png"), Qt::blue);
  QFile text(folder.filePath("notes.txt"));
  ASSERT_TRUE(text.open(QIODevice::WriteOnly));
  text.close();

  Shown shown;
  std::optional<QStringList> answer;
  int shownPanels = 0;
  // The runner takes the place of the real dialog and answers before it returns, so results can be
  // checked right after choose(). A list holds the chosen paths and nullopt means cancelled. It
  // refers to this test's locals, so it must not stay installed after them.
  Browser::setOpenPanelRunner([&](QWidget*, std::function<void(std::optional<QStringList>)> done) {
    ++shownPanels;
    done(answer);
  });

  // Two files: exactly those; no custom folder item, so the stored index is -1.
  answer = QStringList{folder.filePath("a.png"), folder.filePath("c.jpg")};
  shown.choose("Custom Folder...");
  EXPECT_EQ(shownPanels, 1);
  EXPECT_EQ(pathsOf(shown.view), (std::set<std::string>{folder.filePath("a.png").toStdString(),
                                                        folder.filePath("c.jpg").toStdString()}));
  EXPECT_EQ(vl::UserDefaults::standardUserDefaults().integerForKey(Browser::DefaultsKeys::recentTextureCategoryIndex), -1);

  // One folder: its top-level pictures; it becomes the custom folder item.
  answer = QStringList{folder.path()};
  shown.choose("Custom Folder...");
  EXPECT_EQ(pathsOf(shown.view), (std::set<std::string>{folder.filePath("a.png").toStdString(),
                                                        folder.filePath("b.png").toStdString(),
                                                        folder.filePath("c.jpg").toStdString()}));
  // After a folder is chosen the pop-up is rebuilt around it: the new item is selected, is titled
  // with the folder's last name, and its index is what gets stored.
  QAction* custom = shown.view.textureCatalogPopUpButton()->selectedItem();
  ASSERT_NE(custom, nullptr);
  EXPECT_EQ(vl::tagOf(custom), Tags::customFolder);
  EXPECT_EQ(custom->text(), QDir(folder.path()).dirName());
  const int customIndex = shown.view.textureCatalogPopUpButton()->indexOfSelectedItem();
  EXPECT_EQ(vl::UserDefaults::standardUserDefaults().integerForKey(Browser::DefaultsKeys::recentTextureCategoryIndex),
            customIndex);

  // Cancelled: back to the stored item, nothing loaded.
  shown.choose("Vector");
  const auto before = pathsOf(shown.view);
  answer = std::nullopt;
  shown.choose("Custom Folder...");
  EXPECT_EQ(shown.view.textureCatalogPopUpButton()->indexOfSelectedItem(), customIndex);
  EXPECT_EQ(pathsOf(shown.view), before);

  // The stored folder comes back in a new browser's pop-up.
  Browser again(nullptr, nullptr);
  again.loadData();
  EXPECT_NE(itemWithTitle(*again.textureCatalogPopUpButton(), QDir(folder.path()).dirName()), nullptr);
  // The runner is shared by all browsers, and DialogTakesAFolderOrCancels needs the real dialog.
  Browser::setOpenPanelRunner(nullptr);
}

// Qt delivers the drop to the widget that took the drag's enter.
void drop(QWidget& target, QMimeData& data) {
  // The events only point at the data, so the caller's QMimeData must live until this returns.
  // sendEvent() delivers at once, which lets callers check the result without running the event
  // loop.
  QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&target, &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent event(QPointF(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&target, &event);
  EXPECT_TRUE(event.isAccepted());
}

// The drops build on each other in one browser: a text file that changes nothing, then a picture
// file, then bare picture data that replaces it.
TEST(VLTextureBrowserDrops, PictureFilesAndPictureData) {
  QTemporaryDir folder;
  writePicture(folder.filePath("dropped.png"), Qt::magenta);
  writePicture(folder.filePath("sibling.png"), Qt::cyan);
  QFile text(folder.filePath("readme.txt"));
  ASSERT_TRUE(text.open(QIODevice::WriteOnly));
  text.close();
  Shown shown;
  shown.choose("Paper");

  // Not a picture: accepted, nothing changes.
  QMimeData notPicture;
  notPicture.setUrls({QUrl::fromLocalFile(folder.filePath("readme.txt"))});
  drop(shown.view, notPicture);
  EXPECT_EQ(shown.view.filesCatalogMatrix()->imagesCount(), 0);
  EXPECT_EQ(pathsOf(shown.view), picturesIn(texturePath("Paper")));

  QMimeData file;
  file.setUrls({QUrl::fromLocalFile(folder.filePath("dropped.png"))});
  drop(shown.view, file);
  ASSERT_EQ(shown.view.filesCatalogMatrix()->imagesCount(), 1);
  EXPECT_EQ(shown.view.filesCatalogMatrix()->cellAtRow(0, 0)->imageRef(), folder.filePath("dropped.png").toStdString());
  // The hint is the file name without its suffix, while the reference keeps the full path.
  EXPECT_EQ(shown.view.filesCatalogMatrix()->cellAtRow(0, 0)->imageHint(), std::string("dropped"));
  EXPECT_EQ(shown.view.pathLabel()->text(), folder.path());
  // Dropping a file also records its parent folder as the recent category, and that folder is what
  // the browser lists next, so the sibling that was not dropped appears as well.
  EXPECT_EQ(VLPreferencesController::recentTextureCategory(), folder.path().toStdString());
  // The browser shows the dropped file's folder.
  EXPECT_EQ(pathsOf(shown.view), (std::set<std::string>{folder.filePath("dropped.png").toStdString(),
                                                        folder.filePath("sibling.png").toStdString()}));

  // A click on the dropped picture makes it the texture.
  QTest::mouseClick(shown.view.filesCatalogMatrix(), Qt::LeftButton, {},
                    VLPictCatalog::cellFrame(0, 0).center().toPoint());
  ASSERT_FALSE(shown.textures.empty());
  EXPECT_EQ(shown.textures.back(), folder.filePath("dropped.png").toStdString());

  // Picture data is written into the sandbox and shown from there.
  QImage picture(30, 30, QImage::Format_ARGB32);
  // Image data carries no path, but a texture is handed on as a path, so the browser has to save
  // the picture before it can show it.
  picture.fill(Qt::yellow);
  QMimeData data;
  data.setImageData(picture);
  drop(shown.view, data);
  // Still one cell: the new drop took the place of dropped.png instead of being added to it.
  ASSERT_EQ(shown.view.filesCatalogMatrix()->imagesCount(), 1);
  const std::optional<std::string> written = shown.view.filesCatalogMatrix()->cellAtRow(0, 0)->imageRef();
  ASSERT_TRUE(written);
  EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(*written)));
  // rfind with position 0 can match only at the start, so a result of 0 means the path begins with
  // the sandbox root.
  EXPECT_EQ(written->rfind(vltest::sandboxRoot(), 0), 0u) << *written;
  // Joining the recorded folder and the file's name must give the written path again, which shows
  // that the recent category moved to the folder holding the new file.
  EXPECT_EQ(VLPreferencesController::recentTextureCategory() + "/" + QFileInfo(QString::fromStdString(*written)).fileName().toStdString(),
            *written);
}

TEST(VLTextureBrowserFollowing, SelectedLayersTexture) {
  vltest::DocumentWindow window;
  ASSERT_NE(window.window, nullptr);
  auto layer = vltest::shapeLayer({{40, 40}, {100, 80}});
  window.add(layer);
  // The browser reads the texture from the window's selected layer, so the selection has to be in
  // place, and its events handled, before the browser is asked to follow it.
  window.window->selectedLayersController()->setSelectionIndexes(VLIndexSet{0});
  QApplication::processEvents();
  ASSERT_EQ(window.canvas()->selectedLayer(), layer);

  std::vector<std::string> picked;
  Browser view(window.window, nullptr);
  // The second callback, for the controls, is left empty, so the category changes below also run
  // with nobody listening.
  view.setCallbacks({[&](const std::string& path) { picked.push_back(path); }, {}});
  view.loadData();

  // No texture picture: the default folder is loaded once, nothing selected.
  view.updateControlsWithImage(nullptr);
  EXPECT_TRUE(view.isLoaded());
  EXPECT_EQ(pathsOf(view), picturesIn(texturePath("Vector_tile")));
  EXPECT_TRUE(view.ikImageBrowser()->selectionIndexes().isEmpty());

  // The same picture is passed in every later step, so the different results come from the layer's
  // data reference and not from the pixels.
  const vl::ImagePtr picture =
      vl::Image::imageWithRepresentation(vl::BitmapImageRep::fromQImage(QImage(2, 2, QImage::Format_ARGB32)));
  // A smart texture while another folder is shown: "Vector", its folder, the file selected.
  view.textureCatalogPopUpButton()->selectItem(itemWithTitle(*view.textureCatalogPopUpButton(), "Paper"));
  view.categoryPopUp();
  // A relative reference is resolved against the textures folder, while an absolute one, used
  // further down, is taken as it stands.
  layer->styleUnit2D()->textureUnit()->setDataRef(std::string("Vector_tile/abstract_10.pdf"));
  view.updateControlsWithImage(picture);
  EXPECT_EQ(vl::tagOf(view.textureCatalogPopUpButton()->selectedItem()), Tags::smartTexture);
  EXPECT_EQ(pathsOf(view), picturesIn(texturePath("Vector_tile")));
  EXPECT_EQ(view.selectedTexturePath(), texturePath("Vector_tile/abstract_10.pdf"));
  // The same folder: only the selection moves.
  layer->styleUnit2D()->textureUnit()->setDataRef(std::string("Vector_tile/abstract_03.pdf"));
  // This is a copy of the list of item pointers. Equality afterwards means the very same items are
  // still shown; a reload that made new items for the same files would fail.
  const auto shownItems = view.images();
  view.updateControlsWithImage(picture);
  EXPECT_EQ(view.images(), shownItems);
  EXPECT_EQ(view.selectedTexturePath(), texturePath("Vector_tile/abstract_03.pdf"));

  // An absolute texture in a user folder: that folder, the texture selected.
  QTemporaryDir folder;
  writePicture(folder.filePath("mine.png"), Qt::red);
  writePicture(folder.filePath("other.png"), Qt::blue);
  layer->styleUnit2D()->textureUnit()->setDataRef(folder.filePath("other.png").toStdString());
  view.updateControlsWithImage(picture);
  EXPECT_EQ(pathsOf(view), picturesIn(folder.path().toStdString()));
  EXPECT_EQ(view.selectedTexturePath(), folder.filePath("other.png").toStdString());

  // A texture file that is gone: no selection, the folder stays.
  layer->styleUnit2D()->textureUnit()->setDataRef(folder.filePath("gone.png").toStdString());
  view.updateControlsWithImage(picture);
  EXPECT_TRUE(view.ikImageBrowser()->selectionIndexes().isEmpty());
  EXPECT_EQ(pathsOf(view), picturesIn(folder.path().toStdString()));
  // A relative name that leads out of the textures folder is refused (logged): nothing listed there.
  {
    vl::LogCapture log;
    // The path leads to mine.png, which does exist, so the refusal must come from where the file
    // lies and not from its absence. The ASSERT makes sure the name really climbs out of the
    // textures folder.
    const std::string outside =
        QDir(QString::fromStdString(VLWorkspace::texturesFolder())).relativeFilePath(folder.filePath("mine.png")).toStdString();
    ASSERT_EQ(outside.rfind("../", 0), 0u) << outside;
    layer->styleUnit2D()->textureUnit()->setDataRef(outside);
    // Until now the browser showed the very folder the reference leads to. Going to Paper first
    // makes a wrongly accepted reference visible as a change of the listed pictures.
    view.textureCatalogPopUpButton()->selectItem(itemWithTitle(*view.textureCatalogPopUpButton(), "Paper"));
    view.categoryPopUp();
    const auto before = pathsOf(view);
    view.updateControlsWithImage(picture);
    EXPECT_EQ(pathsOf(view), before);
    EXPECT_TRUE(view.ikImageBrowser()->selectionIndexes().isEmpty());
    EXPECT_FALSE(log.lines().empty());
  }
  // Following the layer never hands a texture back.
  EXPECT_TRUE(picked.empty());
}

TEST(VLTextureBrowserLoading, HundredsOfPicturesDoNotBlockTheEventLoop) {
  QTemporaryDir folder;
  for (int i = 0; i < 300; ++i)
    writePicture(folder.filePath(QStringLiteral("p%1.png").arg(i, 3, 10, QChar('0'))),
                 QColor::fromHsv(i % 360, 200, 220), {256, 256});
  Shown shown;
  // Loads straight from a folder path, with no pop-up item or dialog in between.
  shown.view.loadIKBrowserWithInfo({{folder.path().toStdString()}, std::nullopt, true});
  // Every item is listed at once; thumbnails come later.
  ASSERT_EQ(shown.view.images().size(), 300u);
  VLImageBrowserView& browser = *shown.view.ikImageBrowser();
  // Counts the thumbnails already made; one that is not ready yet comes back null. Asking does not
  // make them, as the count is still 0 when it is taken again after the paint.
  auto readyCount = [&] {
    int ready = 0;
    for (int i = 0; i < 300; ++i) ready += browser.thumbnailForIndex(i).isNull() ? 0 : 1;
    return ready;
  };
  EXPECT_EQ(readyCount(), 0);
  // A paint asks for the visible thumbnails and returns before any is made:
  // they arrive through the event loop, which keeps running meanwhile.
  browser.doItemsLayout();
  // repaint() paints before it returns, where update() would only queue a paint. The layout is
  // forced first so that the view knows which cells are in sight.
  browser.viewport()->repaint();
  EXPECT_GT(browser.pendingThumbnails(), 0);
  EXPECT_LT(browser.pendingThumbnails(), 300) << "only the cells in sight";
  EXPECT_EQ(readyCount(), 0);
  bool timerRan = false;
  // A zero timer fires on the next pass of the event loop, so it shows that a pass completes while
  // thumbnails are being made.
  QTimer::singleShot(0, [&] { timerRan = true; });
  QApplication::processEvents();
  EXPECT_TRUE(timerRan);
  QElapsedTimer guard;
  // The time limit turns a thumbnail that never arrives into a failed check instead of a hanging
  // test. qWait() runs the event loop, through which the thumbnails are delivered.
  guard.start();
  while (browser.pendingThumbnails() > 0 && guard.elapsed() < 60000) QTest::qWait(5);
  EXPECT_EQ(browser.pendingThumbnails(), 0);
  EXPECT_GT(readyCount(), 0);
  // Waiting alone must not make the rest: pictures out of sight stay without a thumbnail.
  EXPECT_LT(readyCount(), 300);
}

TEST(VLTextureBrowserLook, PaperCategory) {
  // Under the (test's own) home folder, so the path label reads the same everywhere.
  const QString drops = QDir::homePath() + "/Drops";
  ASSERT_TRUE(QDir().mkpath(drops));
  writePicture(drops + "/swatch.png", QColor(200, 60, 40), {64, 40});
  Shown shown;
  shown.choose("Paper");
  // Fills the lower part with the swatch and its folder while the browser goes on showing Paper.
  // The label shortens the home folder to "~".
  shown.view.changeFinderCategory(drops.toStdString(), {drops.toStdString() + "/swatch.png"});
  EXPECT_EQ(shown.view.pathLabel()->text(), "~/Drops");
  shown.clickItem(0);
  VLImageBrowserView& browser = *shown.view.ikImageBrowser();
  browser.viewport()->repaint();
  QElapsedTimer guard;
  guard.start();
  while (browser.pendingThumbnails() > 0 && guard.elapsed() < 60000) QTest::qWait(5);
  QApplication::processEvents();
  // The image is taken only once the first thumbnails are in; otherwise it would depend on how
  // fast they were made.
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(browser.thumbnailForIndex(i).isNull()) << i;
  const QImage image = shown.view.grab().toImage().convertToFormat(QImage::Format_ARGB32);
  const vltest::GoldenComparison c =
      vltest::compareWithGolden(image, "browsers/texture-browser.png", "VELLORA_WRITE_TEXTURE_BROWSER");
  ASSERT_TRUE(c.loaded);
  // One pixel in 2000 may differ, rounded down: a grab of 260 by 420 has 109200 pixels, so 54 are
  // allowed.
  EXPECT_LE(c.differing, image.width() * image.height() / 2000) << "worst " << c.worst;
}

}  // namespace

namespace {

// The desktop's dialog itself: Open with one folder selected takes the folder.
TEST(VLTextureBrowserPicking, DialogTakesAFolderOrCancels) {
  QTemporaryDir folder;
  writePicture(folder.filePath("x.png"), Qt::blue);
  Shown shown;
  // openPanel() hands back no dialog, so it is looked up among the top-level windows. Hidden ones
  // are skipped, since a closed dialog may still exist.
  auto findPanel = []() -> QFileDialog* {
    for (QWidget* widget : QApplication::topLevelWidgets())
      if (auto* panel = qobject_cast<QFileDialog*>(widget); panel && panel->isVisible()) return panel;
    return nullptr;
  };
  bool seen = false;
  // Set up before openPanel(), because the dialog runs until it is closed and only a timer can act
  // on it meanwhile. If no dialog is found, seen stays false and the ASSERT after the call reports
  // it.
  QTimer::singleShot(50, [&] {
    QFileDialog* panel = findPanel();
    if (!panel) return;
    seen = true;
    // The folder typed into the name field, then Open; anything missing cancels, so the dialog ends.
    auto* name = panel->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    auto* buttons = panel->findChild<QDialogButtonBox*>();
    QPushButton* open = buttons ? buttons->button(QDialogButtonBox::Open) : nullptr;
    if (!name || !open) return panel->reject();
    name->setText(folder.path());
    // The dialog has to react to the typed name before its Open button can be judged and clicked.
    QApplication::processEvents();
    if (!open->isEnabled()) return panel->reject();
    QTest::mouseClick(open, Qt::LeftButton);
    // Open may step into a folder instead of accepting it. Closing the dialog here ends the wait,
    // and the checks on the listed pictures then fail.
    if (panel->isVisible()) panel->reject();
  });
  shown.view.openPanel();
  QApplication::processEvents();
  ASSERT_TRUE(seen);
  EXPECT_EQ(pathsOf(shown.view), std::set<std::string>{folder.filePath("x.png").toStdString()});
  EXPECT_EQ(vl::tagOf(shown.view.textureCatalogPopUpButton()->selectedItem()), Tags::customFolder);

  const int before = shown.view.textureCatalogPopUpButton()->indexOfSelectedItem();
  // Reset so that the second ASSERT cannot pass on the first dialog's success.
  seen = false;
  QTimer::singleShot(50, [&] {
    if (QFileDialog* panel = findPanel()) {
      seen = true;
      panel->reject();
    }
  });
  shown.view.openPanel();
  QApplication::processEvents();
  ASSERT_TRUE(seen);
  EXPECT_EQ(shown.view.textureCatalogPopUpButton()->indexOfSelectedItem(), before);
  EXPECT_EQ(findPanel(), nullptr);
}

}  // namespace

namespace {

// The pop-up by keyboard: Space opens it, the arrows walk its items, Return picks one.
TEST(VLTextureBrowserPicking, CategoryByKeyboard) {
  Shown shown;
  VLPopUpButton& popUp = *shown.view.textureCatalogPopUpButton();
  int vector = -1;
  const auto items = popUp.itemArray();
  // The item is found by its tag because its index depends on how many texture folders come before
  // it.
  for (size_t i = 0; i < items.size(); ++i)
    if (vl::tagOf(items[i]) == Tags::smartTexture) vector = static_cast<int>(i);
  ASSERT_GE(vector, 0);
  bool menuShown = false;
  QTimer::singleShot(50, [&] {
    QWidget* menu = QApplication::activePopupWidget();
    if (!menu) return;
    menuShown = true;
    // The first Down lands on the first item, so reaching index n takes n + 1 presses: three for
    // index 2. The separator comes after Vector and does not affect the count.
    for (int i = 0; i <= vector; ++i) QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Return);
  });
  popUp.setFocus();
  // The timer is already set at this point, since opening the menu may hold this call until the
  // menu closes.
  QTest::keyClick(&popUp, Qt::Key_Space);
  QApplication::processEvents();
  ASSERT_TRUE(menuShown);
  EXPECT_EQ(vl::tagOf(popUp.selectedItem()), Tags::smartTexture);
  ASSERT_FALSE(shown.controls.empty());
  EXPECT_EQ(shown.controls.back(), "SMART_TEXTURE");
  EXPECT_EQ(pathsOf(shown.view), picturesIn(texturePath("Vector_tile")));
}

}  // namespace
