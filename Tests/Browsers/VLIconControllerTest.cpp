// The Shapes tab: its categories, custom shapes kept from the shape editor,
// a picked folder or files remembered, the cell size, the footer.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "Browsers/VLIconController.h"
#include "Browsers/VLSourceMatrix.h"
#include "Canvas/ShapeEditor/VLEditIconsController.h"
#include "Geometry/VLPdfParser.h"
#include "Support/GoldenImage.h"
#include "Controls/VLBackgroundView.h"
#include "Controls/VLSlider.h"
#include "Geometry/BasicShapes.h"
#include "Platform/AppKit/PopUpButton.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Graphics/BezierPath.h"
#include "VLWorkspace.h"

namespace {

using C = VLIconController;

// This store is shared by the whole process and the controller writes to it too, so a value left
// by one test would steer the next one. The fixture therefore clears the keys it knows before each
// test.
vl::UserDefaults& defaults() { return vl::UserDefaults::standardUserDefaults(); }

// Each test starts with no remembered category, folder, files or counter and no custom shapes on
// disk, so the first shape kept is number 1. A test that needs earlier state has to set it before
// calling shown(), because start() reads it.
struct ShapesTab : ::testing::Test {
  ShapesTab() {
    for (const char* key : {C::DefaultsKeys::RecentIconSourceCategoryIndex, C::DefaultsKeys::RecentCustomFolderURL,
                            C::DefaultsKeys::RecentCustomFileURLList, C::DefaultsKeys::CustomIconLastIndex})
      defaults().removeObjectForKey(key);
    // The folder itself goes, not just its files, so a test that writes shapes by hand has to
    // create it again first.
    QDir(QString::fromStdString(VLWorkspace::folderCustomIcons())).removeRecursively();
    // Opening the editor is only recorded here: no sheet appears and nothing calls sheetDidEnd(),
    // so tests call it themselves with the code they want.
    C::setEditorRunner([this](C&, const std::optional<std::string>& context) { editors.push_back(context); });
  }
  // The runners are static and outlive the test, while their lambdas capture the fixture or locals
  // of a test body. Left in place, they would be called with dangling references.
  ~ShapesTab() override {
    C::setEditorRunner({});
    C::setOpenPanelRunner({});
  }
  // The tab shown in a panel of the content panel's size.
  std::unique_ptr<C> shown() {
    auto controller = std::make_unique<C>(&panel);
    controller->view()->resize(222, 500);
    panel.resize(222, 500);
    panel.show();
    controller->start();
    return controller;
  }
  static QStringList titles(const C& c) {
    QStringList out;
    for (QAction* item : c.ui().categPopUpButton->itemArray()) out << (item->isSeparator() ? "-" : item->text());
    return out;
  }
  // Separators are passed over before the tag is read. Null means that no item bears the tag,
  // which tests also use to check that an item has gone.
  static QAction* itemWithTag(const C& c, int tag) {
    for (QAction* item : c.ui().categPopUpButton->itemArray())
      if (!item->isSeparator() && vl::tagOf(item) == tag) return item;
    return nullptr;
  }
  static vl::BezierPath square() {
    vl::BezierPath path;
    path.appendRect(vl::Rect(0, 0, 20, 20));
    return path;
  }
  static std::string customShape(long n) {
    // The number is padded to five digits, so 3 gives "/Custom Icon 00003.pdf". The leading slash
    // joins the name to the folder.
    char name[64];
    std::snprintf(name, sizeof name, "/Custom Icon %05ld.pdf", n);
    return VLWorkspace::folderCustomIcons() + name;
  }

  QWidget panel;
  // One entry for each opening of the editor: the file being edited in place, or nullopt when
  // there is none.
  std::vector<std::optional<std::string>> editors;
};

TEST_F(ShapesTab, CategoriesInOrderAndTheFirstStart) {
  auto c = shown();
  const QStringList t = titles(*c);
  // Guards the fixed indexes below, which would otherwise run past the end of a short menu.
  ASSERT_GE(t.size(), 10);
  // t[6] stands on both sides, so only the first six titles are pinned and the seventh may be
  // anything.
  EXPECT_EQ(t.mid(0, 7), (QStringList{"Smart Shapes", "Custom Shapes...", "-", "Stains", "Watercolor", "Hand Drawn",
                                      t[6]}));
  EXPECT_TRUE(t.contains("Arrows") && t.contains("Badges") && t.contains("Stars")) << t.join(", ").toStdString();
  EXPECT_EQ(t.back(), "Custom Folder...");
  EXPECT_EQ(t[t.size() - 2], "-") << "no remembered folder or files";
  // The first item: the basic shapes.
  EXPECT_EQ(c->ui().sourceMatrix->countTrueCell(), shapes().size());
  EXPECT_FALSE(c->ui().footerContainerView->isVisible());
  // The grid starts 42 down and takes the remaining 458. With the footer shown it gives up 30
  // more, leaving 428.
  EXPECT_EQ(c->ui().catalogContainerView->geometry(), QRect(0, 42, 222, 500 - 42));

  // An empty Custom Shapes category opens the editor at once and is not remembered.
  itemWithTag(*c, C::kCustomShapesTag)->trigger();
  ASSERT_EQ(editors.size(), 1u);
  EXPECT_FALSE(editors[0]);
  EXPECT_TRUE(defaults().objectForKey(C::DefaultsKeys::RecentIconSourceCategoryIndex).isNull());
  EXPECT_TRUE(c->ui().footerContainerView->isVisible());
  EXPECT_EQ(c->ui().catalogContainerView->geometry(), QRect(0, 42, 222, 500 - 42 - 30));
  // The fixture removed the folder, so keeping the first shape also depends on the folder being
  // created.
  c->sheetDidEnd(C::kKeepAsNewCode, square(), std::nullopt);
  EXPECT_TRUE(QFile::exists(QString::fromStdString(customShape(1))));
  EXPECT_EQ(defaults().integerForKey(C::DefaultsKeys::CustomIconLastIndex), 1);
  ASSERT_EQ(c->ui().sourceMatrix->countTrueCell(), 1u);
  EXPECT_EQ(c->ui().sourceMatrix->cellAtIndex(0)->title(), "Custom Icon 00001");

  // Stains hides the footer again and is remembered.
  QAction* stains = c->ui().categPopUpButton->itemArray()[3];
  stains->trigger();
  EXPECT_FALSE(c->ui().footerContainerView->isVisible());
  // Separators count in the remembered index: Smart Shapes is 0, Custom Shapes 1, the separator 2
  // and Stains 3.
  EXPECT_EQ(defaults().integerForKey(C::DefaultsKeys::RecentIconSourceCategoryIndex), 3);
  EXPECT_GT(c->ui().sourceMatrix->countTrueCell(), 0u);
}

TEST_F(ShapesTab, CustomShapesCountOnAndOverwriteInPlace) {
  QDir().mkpath(QString::fromStdString(VLWorkspace::folderCustomIcons()));
  for (long n : {1, 2}) {
    QFile f(QString::fromStdString(customShape(n)));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("old");
  }
  // The counter is set behind the files on purpose: the number after 1 is 2, which is taken, so
  // the new shape must move on to 3 and must not overwrite shape 2.
  defaults().setInteger(1, C::DefaultsKeys::CustomIconLastIndex);
  auto c = shown();
  EXPECT_EQ(titles(*c)[1], "Custom Shapes") << "no dots once the folder holds shapes";
  c->sheetDidEnd(C::kKeepAsNewCode, square(), std::nullopt);
  EXPECT_TRUE(QFile::exists(QString::fromStdString(customShape(3))));
  EXPECT_EQ(defaults().integerForKey(C::DefaultsKeys::CustomIconLastIndex), 3);

  // Kept in place: the file is overwritten and the counter still moves on.
  c->sheetDidEnd(C::kKeepInPlaceCode, square(), customShape(2));
  QFile two(QString::fromStdString(customShape(2)));
  ASSERT_TRUE(two.open(QIODevice::ReadOnly));
  // The file held "old" before, so a PDF header proves that it was rewritten.
  EXPECT_TRUE(two.readAll().startsWith("%PDF"));
  // The counter goes from 3 to 4 although no file 4 is written, so gaps in the numbering are
  // normal.
  EXPECT_EQ(defaults().integerForKey(C::DefaultsKeys::CustomIconLastIndex), 4);
  EXPECT_FALSE(QFile::exists(QString::fromStdString(customShape(4))));
  // Other codes keep nothing.
  c->sheetDidEnd(0, square(), std::nullopt);
  EXPECT_EQ(defaults().integerForKey(C::DefaultsKeys::CustomIconLastIndex), 4);

  // Editing a custom shape in place passes its file; removing deletes it.
  itemWithTag(*c, C::kCustomShapesTag)->trigger();
  // Files 1, 2 and 3. The first still holds the plain text "old" and gets a cell all the same.
  ASSERT_EQ(c->ui().sourceMatrix->countTrueCell(), 3u);
  EXPECT_FALSE(c->ui().removButton->isEnabled());
  c->ui().sourceMatrix->selectCellAtIndex(0);
  c->selectCell();
  EXPECT_TRUE(c->ui().removButton->isEnabled());
  // Copied before the removal, since the cell it comes from does not outlast the file.
  const std::string first = *c->ui().sourceMatrix->cellAtIndex(0)->iconPath();
  c->editCellClick();
  ASSERT_FALSE(editors.empty());
  EXPECT_EQ(editors.back(), std::optional<std::string>(first));
  QTest::mouseClick(c->ui().removButton, Qt::LeftButton);
  EXPECT_FALSE(QFile::exists(QString::fromStdString(first)));
  EXPECT_EQ(c->ui().sourceMatrix->countTrueCell(), 2u);
}

TEST_F(ShapesTab, PickedFolderOrFilesAreRememberedOneInsteadOfTheOther) {
  QTemporaryDir dir;
  // The folder must exist before a.png is saved into it, as QImage::save() creates no folders.
  QDir(dir.path()).mkdir("Doodles");
  for (const char* name : {"Doodles/a.png", "one.png", "two.png"}) QImage(8, 8, QImage::Format_ARGB32).save(dir.filePath(name));
  QStringList answer;
  // The lambda holds answer by reference, so assigning to it sets what the next pick returns.
  C::setOpenPanelRunner([&](QWidget*) { return std::optional<QStringList>(answer); });
  auto c = shown();

  answer = {dir.filePath("Doodles")};
  itemWithTag(*c, C::kChooseFolderTag)->trigger();
  QAction* folder = itemWithTag(*c, C::kCustomFolderTag);
  ASSERT_TRUE(folder);
  EXPECT_EQ(folder->text(), "Doodles");
  EXPECT_EQ(c->ui().categPopUpButton->selectedItem(), folder);
  EXPECT_FALSE(defaults().objectForKey(C::DefaultsKeys::RecentCustomFolderURL).isNull());
  EXPECT_TRUE(defaults().objectForKey(C::DefaultsKeys::RecentCustomFileURLList).isNull());
  // Only a.png lies in Doodles; one.png and two.png are in its parent and must not be counted.
  EXPECT_EQ(c->ui().sourceMatrix->countTrueCell(), 1u);
  // What is stored is the index of the new folder item, not that of the item that opened the
  // panel.
  EXPECT_EQ(defaults().integerForKey(C::DefaultsKeys::RecentIconSourceCategoryIndex),
            c->ui().categPopUpButton->indexOfSelectedItem());

  answer = {dir.filePath("one.png"), dir.filePath("two.png")};
  itemWithTag(*c, C::kChooseFolderTag)->trigger();
  EXPECT_FALSE(itemWithTag(*c, C::kCustomFolderTag));
  QAction* files = itemWithTag(*c, C::kCustomFilesTag);
  ASSERT_TRUE(files);
  // Picked files have no single name, so their item takes the name of the folder that holds them.
  EXPECT_EQ(files->text(), QDir(dir.path()).dirName());
  EXPECT_TRUE(defaults().objectForKey(C::DefaultsKeys::RecentCustomFolderURL).isNull());
  EXPECT_EQ(defaults().objectForKey(C::DefaultsKeys::RecentCustomFileURLList).arrayValue().size(), 2u);
  EXPECT_EQ(c->ui().sourceMatrix->countTrueCell(), 2u);

  // Cancelled: the remembered item is selected again, the grid kept.
  C::setOpenPanelRunner([](QWidget*) { return std::optional<QStringList>(); });
  itemWithTag(*c, C::kChooseFolderTag)->trigger();
  EXPECT_EQ(c->ui().categPopUpButton->selectedItem(), itemWithTag(*c, C::kCustomFilesTag));
  EXPECT_EQ(c->ui().sourceMatrix->countTrueCell(), 2u);

  // A new window starts on the remembered files.
  QWidget other;
  // The first controller is still alive, but the new one learns of the files only through the
  // stored defaults.
  C again(&other);
  again.start();
  EXPECT_EQ(vl::tagOf(again.ui().categPopUpButton->selectedItem()), C::kCustomFilesTag);
  EXPECT_EQ(again.ui().sourceMatrix->countTrueCell(), 2u);
}

TEST_F(ShapesTab, ARememberedChooseItemStartsOnTheBasicShapes) {
  {
    auto probe = shown();
    // The last item is "Custom Folder...", which asks for a choice and has no shapes of its own to
    // show. The probe is there only to learn its index.
    defaults().setInteger(probe->ui().categPopUpButton->numberOfItems() - 1, C::DefaultsKeys::RecentIconSourceCategoryIndex);
  }
  QWidget other;
  C c(&other);
  c.start();
  EXPECT_EQ(c.ui().categPopUpButton->indexOfSelectedItem(), 0);
  EXPECT_EQ(c.ui().sourceMatrix->countTrueCell(), shapes().size());
}

TEST_F(ShapesTab, ZoomButtonsStepTheCellSize) {
  auto c = shown();
  VLSlider* slider = c->ui().sizeCellsSlider;
  ASSERT_EQ(slider->minimum(), 40);
  ASSERT_EQ(slider->maximum(), 100);
  struct Case {
    int from;
    QPushButton* button;
    int to;
  };
  // A step up adds 4, so 58 becomes 62, while 98 would become 102 and is held at the maximum of
  // 100. Going down from 41 stops at the minimum of 40.
  for (const Case& k : {Case{58, c->ui().zoomInButton, 62}, Case{98, c->ui().zoomInButton, 100},
                        Case{41, c->ui().zoomOutButton, 40}}) {
    SCOPED_TRACE(k.from);
    slider->setValue(k.from);
    EXPECT_EQ(c->ui().sourceMatrix->cellSize().width(), k.from) << "the slider sets the size";
    QTest::mouseClick(k.button, Qt::LeftButton);
    EXPECT_EQ(slider->value(), k.to);
    EXPECT_EQ(c->ui().sourceMatrix->cellSize(), QSizeF(k.to, k.to));
  }
}

// Editing a copy of an icon opens the real shape editor sheet with the
// icon's outline; its "custom shape" button keeps it as the next numbered
// custom shape.
TEST_F(ShapesTab, TheEditorSheetKeepsANewNumberedShape) {
  // Takes away the fixture's recorder, without which the click below would only add an entry to
  // editors and no sheet would open.
  C::setEditorRunner({});
  auto c = shown();
  QAction* arrows = nullptr;
  for (QAction* item : c->ui().categPopUpButton->itemArray())
    if (item->text() == "Arrows") arrows = item;
  ASSERT_TRUE(arrows);
  arrows->trigger();
  ASSERT_GT(c->ui().sourceMatrix->countTrueCell(), 0u);
  c->ui().sourceMatrix->selectCellAtIndex(0);
  c->editIconClick();
  // The sheet is one shared object, so it has to be closed again by the end of the test.
  VLEditIconsController* sheet = VLEditIconsController::sharedEditIconsController();
  ASSERT_TRUE(sheet->isVisible());
  EXPECT_FALSE(sheet->bezierPath().isEmpty()) << "the icon's outline";
  QTest::mouseClick(sheet->customShapeButton(), Qt::LeftButton);
  // Lets events queued by the click run before their results are checked.
  QApplication::processEvents();
  EXPECT_FALSE(sheet->isVisible());
  EXPECT_EQ(defaults().integerForKey(C::DefaultsKeys::CustomIconLastIndex), 1);
  ASSERT_TRUE(QFile::exists(QString::fromStdString(customShape(1))));
  EXPECT_EQ(c->ui().sourceMatrix->countTrueCell(), 1u);
}

TEST_F(ShapesTab, Looks) {
  auto c = shown();
  c->ui().sourceMatrix->selectCellAtIndex(4);
  QApplication::processEvents();
  const QImage image = c->view()->grab().toImage().convertToFormat(QImage::Format_ARGB32);
  const vltest::GoldenComparison g = vltest::compareWithGolden(image, "browsers/shapes-tab.png", "VELLORA_WRITE_SHAPES_TAB");
  // Without a loaded reference the count of differing pixels means nothing, so the test stops
  // here.
  ASSERT_TRUE(g.loaded);
  // One pixel in a thousand may differ: at 222 x 500 that is 111 of 111000.
  EXPECT_LE(g.differing, image.width() * image.height() / 1000) << "worst " << g.worst;
}

}  // namespace
