// The Images tab: folder scans (sorted, one level of sub-folders, style
// packages and saved style units), the newest choice winning over a running
// scan, clicks into the document by category, drags, picked folders and files.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>

#include "ArchiveKeys.h"
#include "Browsers/VLFinderSourceController.h"
#include "Browsers/VLImageBrowserItem.h"
#include "Browsers/VLImageBrowserView.h"
#include "Canvas/VLViewInsertion.h"
#include "Canvas/VLViewPasteboard.h"
#include "Platform/AppKit/PopUpButton.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Support/GoldenImage.h"
#include "VLNotifications.h"

namespace {

using F = VLFinderSourceController;
vl::UserDefaults& defaults() { return vl::UserDefaults::standardUserDefaults(); }

// The format follows from the extension in the path. A failed save ends only this helper, and the
// calling test goes on.
void picture(const QString& path, QColor colour = Qt::red) {
  QImage image(16, 16, QImage::Format_ARGB32);
  image.fill(colour);
  ASSERT_TRUE(image.save(path));
}

QStringList names(const F::Items& items) {
  QStringList out;
  // An item without a path becomes an empty string, so it shows up in a comparison instead of
  // being skipped.
  for (const auto& item : items) out << QString::fromStdString(item->path().value_or(""));
  return out;
}

// Returns at once when nothing is pending; otherwise it keeps the event loop running so that
// finished scans can be taken in. It gives up after 30 seconds and returns false, so the caller
// has to check the result.
bool waitForScans(const F& f) {
  QElapsedTimer guard;
  guard.start();
  while (f.pendingScans() > 0 && guard.elapsed() < 30000) QTest::qWait(5);
  return f.pendingScans() == 0;
}

struct ImagesTab : ::testing::Test {
  ImagesTab() {
    // Cleared before any controller is made, since the tests create theirs after the fixture. A
    // choice stored by an earlier test would otherwise be picked up on start.
    for (const char* key : {F::DefaultsKeys::RecentClipartPath, F::DefaultsKeys::RecentFinderCategoryIndex,
                            F::DefaultsKeys::LastCustomFolderURL, F::DefaultsKeys::RecentFinderCustomFileURLList})
      defaults().removeObjectForKey(key);
    panel.resize(222, 500);
    drops = vl::NotificationCenter::defaultCenter().addObserver(
        VLReplaceContentDataNotification, nullptr, [this](const vl::Notification& n) { posted.push_back(n.userInfo); });
  }
  // The runner is static and the tests install lambdas that refer to their own local variables, so
  // it must not outlive the test that set it.
  ~ImagesTab() override { F::setOpenPanelRunner({}); }
  // The clip-art item of the folder with the name.
  QAction* itemNamed(F& f, const QString& folder) {
    for (QAction* item : f.ui().categoryPopUpButton->itemArray())
      if (item->data().toString().endsWith("/" + folder)) return item;
    return nullptr;
  }
  QAction* itemWithTag(F& f, int tag) {
    for (QAction* item : f.ui().categoryPopUpButton->itemArray())
      if (!item->isSeparator() && vl::tagOf(item) == tag) return item;
    return nullptr;
  }
  // A click on the first thumbnail; what it posted.
  vl::Value clickFirst(F& f) {
    f.ui().imageBrowser->setSelectionIndexes({0});
    posted.clear();
    f.imageBrowserActionMouseUp();
    return posted.empty() ? vl::Value() : posted.back();
  }
  QWidget panel;
  std::vector<vl::Value> posted;
  vl::NotificationObservation drops;
};

TEST_F(ImagesTab, FolderScansSortNamesAndEnterOneLevel) {
  QTemporaryDir dir;
  QDir root(dir.path());
  // "More" is the one level that is entered. "Deeper" lies below it, so its picture must not turn
  // up.
  root.mkpath("Backgrounds/More/Deeper");
  root.mkpath("Backgrounds/More/Warm.vlstyle/Quicklook");
  root.mkpath("Backgrounds/Top.vlstyle/Quicklook");
  picture(dir.filePath("Backgrounds/b.png"));
  picture(dir.filePath("Backgrounds/a.jpg"));
  picture(dir.filePath("Backgrounds/More/c.png"));
  picture(dir.filePath("Backgrounds/More/Deeper/hidden.png"));
  picture(dir.filePath("Backgrounds/More/Warm.vlstyle/Quicklook/Preview.png"));
  picture(dir.filePath("Backgrounds/Top.vlstyle/Quicklook/Preview.png"));
  // A file that is no picture has to be left out of the list.
  QFile notes(dir.filePath("Backgrounds/notes.txt"));
  ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
  const QString b = dir.filePath("Backgrounds");
  // The category's own files come first, in name order whatever order they were created in,
  // followed by those of the sub-folder. A style package inside the sub-folder is represented by
  // its preview picture.
  EXPECT_EQ(names(F::scanFolder(b.toStdString())),
            (QStringList{b + "/a.jpg", b + "/b.png", b + "/More/c.png", b + "/More/Warm.vlstyle/Quicklook/Preview.png"}))
      << "a style package directly in the category contributes nothing; a deeper folder nothing";
  // A folder that does not exist gives an empty list and no error.
  EXPECT_TRUE(F::scanFolder((b + "/gone").toStdString()).empty());
}

TEST_F(ImagesTab, ClicksPostTheCategorysDataTypeAndTheNewestChoiceWins) {
  F f(&panel);
  panel.show();
  f.start();
  ASSERT_TRUE(itemNamed(f, "Backgrounds") && itemNamed(f, "Light_effects"));
  EXPECT_EQ(f.ui().categoryPopUpButton->itemArray().back()->text(), "Custom Folder...");
  // Starting can begin a scan of its own. It is waited out so that only the two choices below
  // compete.
  ASSERT_TRUE(waitForScans(f));
  itemNamed(f, "Backgrounds")->trigger();
  // Chosen again before the first scan ended: only the newer list shows.
  itemNamed(f, "Light_effects")->trigger();
  ASSERT_TRUE(waitForScans(f));
  ASSERT_EQ(f.images().size(), 6u);
  // The right number of images could still include late results of the first scan, so each path is
  // checked as well.
  for (const auto& item : f.images()) EXPECT_NE(item->path()->find("/Light_effects/"), std::string::npos);
  EXPECT_EQ(clickFirst(f)["DataType"].stringValue(), "Light_effects");
  // The chosen folder is stored as a path, so it can be found again at the next start.
  EXPECT_EQ(defaults().stringForKey(F::DefaultsKeys::RecentClipartPath), *f.activePath());

  itemNamed(f, "Backgrounds")->trigger();
  ASSERT_TRUE(waitForScans(f));
  const vl::Value click = clickFirst(f);
  // The data type is not just the folder's name: "Backgrounds" posts "Background", while
  // "Light_effects" posts its own name.
  EXPECT_EQ(click["DataType"].stringValue(), "Background");
  EXPECT_EQ(click["Filenames"].arrayValue().at(0).stringValue(), *f.images().front()->path());
  // A click carries no size. The drags further down do.
  EXPECT_TRUE(click["ContentDimensions"].isNull());

  // An empty folder right after a full one leaves the browser empty.
  QTemporaryDir empty;
  // Stands in for the folder dialog and answers at once with the empty folder.
  F::setOpenPanelRunner([&](QWidget*) { return std::optional<QStringList>(QStringList{empty.path()}); });
  itemWithTag(f, F::kChooseFolderTag)->trigger();
  ASSERT_TRUE(waitForScans(f));
  EXPECT_TRUE(f.images().empty());
  EXPECT_TRUE(f.ui().imageBrowser->items().empty());
  // The picked folder gets its menu entry even though it holds no images.
  ASSERT_TRUE(itemWithTag(f, F::kCustomFolderTag));
}

TEST_F(ImagesTab, PickedFolderOrFilesAndCancelling) {
  QTemporaryDir dir;
  QDir(dir.path()).mkdir("Mine");
  picture(dir.filePath("Mine/x.png"));
  picture(dir.filePath("one.png"));
  picture(dir.filePath("two.png"));
  // The runner reads this list by reference, so changing it changes the next answer. An empty list
  // stands for a cancelled dialog.
  QStringList answer{dir.filePath("Mine")};
  F::setOpenPanelRunner([&](QWidget*) { return answer.isEmpty() ? std::optional<QStringList>() : std::optional<QStringList>(answer); });
  F f(&panel);
  f.start();
  ASSERT_TRUE(waitForScans(f));
  itemWithTag(f, F::kChooseFolderTag)->trigger();
  ASSERT_TRUE(waitForScans(f));
  ASSERT_TRUE(itemWithTag(f, F::kCustomFolderTag));
  // The entry is named after the last part of the folder's path.
  EXPECT_EQ(itemWithTag(f, F::kCustomFolderTag)->text(), "Mine");
  EXPECT_FALSE(defaults().objectForKey(F::DefaultsKeys::LastCustomFolderURL).isNull());
  ASSERT_EQ(f.images().size(), 1u);
  EXPECT_EQ(clickFirst(f)["DataType"].stringValue(), "PlainImage");
  const int64_t folderIndex = defaults().integerForKey(F::DefaultsKeys::RecentFinderCategoryIndex);

  answer = {dir.filePath("one.png"), dir.filePath("two.png")};
  itemWithTag(f, F::kChooseFolderTag)->trigger();
  // Picked files take the place of the picked folder: its entry goes, and so does the stored
  // folder below.
  EXPECT_FALSE(itemWithTag(f, F::kCustomFolderTag));
  ASSERT_TRUE(itemWithTag(f, F::kCustomFilesTag));
  EXPECT_TRUE(defaults().objectForKey(F::DefaultsKeys::LastCustomFolderURL).isNull());
  EXPECT_EQ(f.images().size(), 2u) << "the files are read on the main thread";
  EXPECT_EQ(clickFirst(f)["DataType"].stringValue(), "PlainImage");
  EXPECT_EQ(defaults().integerForKey(F::DefaultsKeys::RecentFinderCategoryIndex), folderIndex) << "not stored for files";

  // Cancelled: the stored folder category is chosen again.
  answer.clear();
  itemWithTag(f, F::kChooseFolderTag)->trigger();
  ASSERT_TRUE(waitForScans(f));
  EXPECT_EQ(f.ui().categoryPopUpButton->indexOfSelectedItem(), folderIndex);
}

TEST_F(ImagesTab, DragsCarryFilesOrTheSavedStyleUnit) {
  QTemporaryDir dir;
  QDir(dir.path()).mkdir("Backgrounds");
  for (const char* name : {"a.png", "b.png", "c.png"}) picture(dir.filePath(QString("Backgrounds/") + name));
  const QByteArray unit = "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>unit name</key><string>gradientUnit</string></dict></plist>";
  QFile warm(dir.filePath("Backgrounds/Warm.plist"));
  ASSERT_TRUE(warm.open(QIODevice::WriteOnly));
  warm.write(unit);
  // Closing writes the buffered bytes out before the scan reads the file.
  warm.close();
  F f(&panel);
  // A folder category as a clip-art folder named "Backgrounds".
  QAction* item = f.ui().categoryPopUpButton->addItemWithTitle("Backgrounds here");
  // The folder path in the item's data is what counts, not its caption: the drag below reports
  // "Backgrounds" and not "Backgrounds here".
  item->setData(dir.filePath("Backgrounds"));
  f.chooseCategoryWithMenuItem(item);
  ASSERT_TRUE(waitForScans(f));
  // The saved style unit is listed among the pictures and sorts last, at index 3.
  ASSERT_EQ(f.images().size(), 4u);  // a, b, c, Warm
  using Keys = VLViewInsertion::ContentItemKeys;
  int count = 0;
  std::unique_ptr<QMimeData> three = f.writeItemsAtIndexes({0, 1, 2}, &count);
  ASSERT_TRUE(three);
  // The count goes back through the pointer, while the caller owns the returned data.
  EXPECT_EQ(count, 3);
  const QByteArray itemBytes = three->data(VLViewPasteboard::mimeType(ContextFilenamesPBoardType));
  const vl::Value plist = vl::PropertyList::read(vl::Data(itemBytes.begin(), itemBytes.end()));
  EXPECT_EQ(plist[Keys::Filenames].arrayValue().size(), 3u);
  EXPECT_EQ(plist[Keys::ContextObject].stringValue(), "Backgrounds");
  // This is not the size of the files, which are 16 x 16 pixels.
  EXPECT_EQ(plist[Keys::ContentDimensions].stringValue(), "{64, 64}");

  std::unique_ptr<QMimeData> style = f.writeItemsAtIndexes({3, 0}, &count);
  ASSERT_TRUE(style);
  // The style unit comes first in the list and is carried alone; the picture named after it is
  // left out.
  EXPECT_EQ(count, 1);
  EXPECT_EQ(style->data(VLViewPasteboard::mimeType(StyleUnitPBoardType)), unit) << "the bytes as stored";
  const QByteArray titleBytes = style->data(VLViewPasteboard::mimeType(ContextFilenamesPBoardType));
  // The title is the file's name without its extension.
  EXPECT_EQ(vl::PropertyList::read(vl::Data(titleBytes.begin(), titleBytes.end()))[Keys::Title].stringValue(), "Warm");
  // Nothing to drag gives no data object, and the count is reset to 0 instead of keeping its last
  // value.
  EXPECT_EQ(f.writeItemsAtIndexes({}, &count), nullptr);
  EXPECT_EQ(count, 0);
}

TEST_F(ImagesTab, Looks) {
  QTemporaryDir dir;
  const QColor colours[] = {Qt::red, Qt::darkGreen, Qt::blue, Qt::yellow, Qt::magenta};
  for (int i = 0; i < 5; ++i) picture(dir.filePath(QString("p%1.png").arg(i)), colours[i]);
  F f(&panel);
  f.view()->resize(222, 320);
  panel.show();
  QAction* item = f.ui().categoryPopUpButton->addItemWithTitle("Pictures");
  item->setData(dir.path());
  f.chooseCategoryWithMenuItem(item);
  ASSERT_TRUE(waitForScans(f));
  QElapsedTimer guard;
  guard.start();
  QApplication::processEvents();
  while (f.ui().imageBrowser->pendingThumbnails() > 0 && guard.elapsed() < 30000) QTest::qWait(5);
  QApplication::processEvents();
  f.ui().imageBrowser->setSelectionIndexes({1});
  const QImage image = f.view()->grab().toImage().convertToFormat(QImage::Format_ARGB32);
  const vltest::GoldenComparison g = vltest::compareWithGolden(image, "browsers/images-tab.png", "VELLORA_WRITE_IMAGES_TAB");
  ASSERT_TRUE(g.loaded);
  // Allows one differing pixel in 500, about 142 for a 222 x 320 grab at one pixel per point.
  EXPECT_LE(g.differing, image.width() * image.height() / 500) << "worst " << g.worst;
}

}  // namespace
