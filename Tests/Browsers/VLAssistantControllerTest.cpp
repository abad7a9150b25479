// The welcome window: its link rules and address parameters, the samples
// folder as categories, the category strip and cells, and the real window:
// pages, opening a sample, a blank document, closing, the video tutorials
// fetched from a local HTTPS server or the error page in their place.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>

#include "Browsers/VLAssistantController.h"
#include "Browsers/VLAssistantImageCell.h"
#include "Browsers/VLAssistantTabButtonsView.h"
#include "Browsers/VLAssistantTableCell.h"
#include "Browsers/VLImageBrowserView.h"
#include "Controls/VLCheckBox.h"
#include "Controls/VLSharpButton.h"
#include "Core3/VL3Document.h"
#include "Core3/VL3DocumentController.h"
#include "Platform/AppKit/Core/DocumentController.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Support/GoldenImage.h"
#include "Window/HttpsTestServer.h"
#include "Window/VLDocumentWindowFiles.h"
#include "Window/VLWindowController.h"

namespace {

using A = VLAssistantController;
vl::UserDefaults& defaults() { return vl::UserDefaults::standardUserDefaults(); }

TEST(Assistant, ParametersAndLinkRules) {
  EXPECT_EQ(A::parametersString("en", "3.0", "691"), "?lang=en&from=qmk&ver=3.0&build=691");
  EXPECT_EQ(A::parametersString("en", "", "691"), "?lang=en&from=qmk&build=691") << "no ver without a short version";
  // The first language decides here, and "ja" becomes "jp". An empty list falls back to "en".
  EXPECT_EQ(A::shortNameCurrentLocalization({"ja", "en"}), "jp");
  EXPECT_EQ(A::shortNameCurrentLocalization({}), "en");
  using N = A::Navigation;
  struct Case {
    const char* url;
    const char* parentClass;
    N expected;
  };
  // For links inside the page the part after # decides, whatever stands before it:
  // "index.html#gallery" and a bare "#welcome" both work.
  for (const Case& c : {Case{"index.html#gallery", "", N::Gallery}, Case{"x#tutorials", "", N::Tutorials},
                        Case{"#welcome", "", N::Welcome}, Case{"#close", "", N::Close},
                        Case{"video.html", "Watch-YouTube", N::OpenInBrowser},
                        Case{"video.html", "button watch-youtube", N::Proceed}, Case{"other.html", "", N::Proceed},
                        Case{"https://vellora.example/more", "", N::OpenInBrowser}}) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(A::navigationPolicy(QUrl(c.url), c.parentClass), c.expected);
  }
}

TEST(Assistant, SampleFoldersBecomeCategoriesWithRecentLast) {
  QTemporaryDir dir;
  QDir root(dir.path());
  // Sample packages are folders with a package extension, so making the path is enough to make a
  // sample.
  root.mkpath("labels/Round.vel3");
  root.mkpath("labels/More/Square.velx");
  root.mkpath("Badges/old");
  // The temporary QFile creates an empty file and closes it at the end of the statement.
  QFile(dir.filePath("Badges/readme.txt")).open(QIODevice::WriteOnly);
  root.mkpath("Empty");
  QFile(dir.filePath("loose.vel3")).open(QIODevice::WriteOnly);
  const std::vector<A::Category> categories = A::categoriesOfFolder(dir.path().toStdString(), {"/docs/Flyer.vel3"});
  // Badges, labels and the recent category. "Empty" has nothing in it and "loose.vel3" lies
  // outside any folder, so neither makes a category.
  ASSERT_EQ(categories.size(), 3u);
  EXPECT_EQ(categories[0].title, "Badges");
  EXPECT_TRUE(categories[0].templates.empty()) << "a folder with sub-paths but no package is listed empty";
  EXPECT_EQ(categories[1].title, "labels");
  ASSERT_EQ(categories[1].templates.size(), 2u);
  // A title is the path below the category folder without the extension, so a sample in a
  // sub-folder keeps that folder's name: "labels/More/Square.velx" becomes "More/Square".
  EXPECT_EQ(categories[1].templates[0].title, "More/Square");
  EXPECT_EQ(categories[1].templates[1].title, "Round");
  EXPECT_EQ(categories[2].tag, A::kRecentTag);
  ASSERT_EQ(categories[2].templates.size(), 1u);
  // The test creates nothing at this recent path. The title comes from the path alone, as its last
  // part without the extension.
  EXPECT_EQ(categories[2].templates[0].title, "Flyer");

  // Has to exist before the call whose message it is meant to catch.
  vl::LogCapture log;
  QTemporaryDir empty;
  const std::vector<A::Category> none = A::categoriesOfFolder(empty.path().toStdString(), {});
  ASSERT_EQ(none.size(), 1u);
  EXPECT_TRUE(none[0].templates.empty()) << "the recent category exists and is empty";
  EXPECT_TRUE(log.contains("no templates given at path"));
}

TEST(Assistant, CategoryStripAndCells) {
  VLAssistantTabButtonsView strip;
  strip.resize(400, 30);
  int did = 0;
  std::vector<std::pair<int, int>> will;
  strip.setDelegate({[&](int from, int to) { will.emplace_back(from, to); }, [&](VLAssistantTabButtonsView*) { ++did; }});
  strip.setTabCaptions({"One", "Two"});
  const std::vector<QRectF> rects = strip.tabRects();
  ASSERT_EQ(rects.size(), 2u);
  const QFontMetricsF metrics(QFont(strip.font().family(), 12));
  EXPECT_NEAR(rects[1].left(), rects[0].right() + 1, 1e-9) << "a 1-point gap";
  // The outer edges add up to 401, not 400, so the middle of the group is at 200.5, half a point
  // right of the view's own middle.
  EXPECT_NEAR(rects[0].left() + rects[1].right() - 1, 400, 1e-9) << "centred as a group";
  EXPECT_GE(rects[0].width(), 48);
  EXPECT_EQ(strip.selectedTag(), 0) << "no tags";
  QTest::mouseClick(&strip, Qt::LeftButton, {}, rects[1].center().toPoint());
  // The second click lands on the tab that is already selected, to show that it is not swallowed.
  QTest::mouseClick(&strip, Qt::LeftButton, {}, rects[1].center().toPoint());
  EXPECT_EQ(strip.selectedIndex(), 1);
  EXPECT_EQ(did, 2) << "the selected tab notifies again";
  // The first change comes from -1, which stands for no selection: a new strip with captions has
  // none.
  EXPECT_EQ(will.front(), std::make_pair(-1, 1));
  // The tabs are centred in 400 points, so a point 2 from the left edge lies before the first of
  // them.
  QTest::mouseClick(&strip, Qt::LeftButton, {}, QPoint(2, 15));
  EXPECT_EQ(did, 2) << "outside every tab";
  strip.setTabTags({7, 100});
  // Tags belong to tabs by position. Index 1 is still selected, so the tag is the second of the
  // two.
  EXPECT_EQ(strip.selectedTag(), 100);
  strip.setFocus();
  QTest::keyClick(&strip, Qt::Key_Left);
  EXPECT_EQ(strip.selectedIndex(), 0);
  strip.show();
  strip.resize(60, 30);
  // Lets the resize be handled before the tab positions are read again.
  QApplication::processEvents();
  // Two tabs of 48 points and the gap take 97, so in a width of 60 the group would start about 18
  // points left of the view.
  EXPECT_LT(strip.tabRects()[0].left(), 0) << "captions wider than the view start left of it";

  // A small image is enlarged to the full 190-point square, placed at the given origin.
  EXPECT_EQ(VLAssistantImageCell::pictureRect({10, 20}, {50, 50}), QRectF(10, 20, 190, 190));
  // A wide image is scaled by its longer side, 200 x 100 to 190 x 95, and centred in the square:
  // (190 - 95) / 2 = 47.5.
  EXPECT_EQ(VLAssistantImageCell::pictureRect({0, 0}, {200, 100}), QRectF(0, 47.5, 190, 95));
  // The line starts 2 in from the left and ends at 2 + 97.5 = 99.5, half a point short of the
  // right edge.
  EXPECT_EQ(VLAssistantTableCell::separatorRect({0, 0, 100, 20}), QRectF(2, 8.5, 97.5, 2));
}

struct WelcomeWindow : vltest::HttpsServerTest {
  void SetUp() override {
    vltest::HttpsServerTest::SetUp();
    VLWindowController::registerInterface();
    // The assistant is one shared object for the whole process, so each test starts from a reset
    // one and leaves a reset one behind.
    A::sharedAssistantController().reset();
    // Stored addresses and the last category would otherwise carry over from an earlier test or
    // run and change which page or tab opens.
    defaults().removeObjectForKey(A::DefaultsKeys::VLAssistantRecentCategoryIndex);
    defaults().removeObjectForKey(A::kSupportAddressKey);
    defaults().removeObjectForKey(A::kWelcomePageAddressKey);
  }
  void TearDown() override {
    A::sharedAssistantController().reset();
    // Closing a document takes it off the list, so the loop asks for the front one afresh each
    // time instead of walking a list that changes under it.
    if (auto* controller = vl::DocumentController::sharedDocumentController())
      while (!controller->documents().empty()) VLDocumentWindowFiles::closeDocument(controller->documents().front().get());
  }
  static size_t documents() { return vl::DocumentController::sharedDocumentController()->documents().size(); }
  // As a member it outlives TearDown, which still needs the shared controller to close the
  // remaining documents.
  VL3DocumentController controller;  // shared while it lives
};

TEST_F(WelcomeWindow, PagesSamplesAndBlankDocuments) {
  A& a = A::sharedAssistantController();
  ASSERT_TRUE(a.forceShowDialogWithKind(A::WelcomePage));
  const VLAssistantUI& ui = a.ui();
  EXPECT_TRUE(a.isVisible());
  // Pages are told apart by their "identifier" property, not by their position in the tab view.
  EXPECT_EQ(ui.contentTabView->currentWidget()->property("identifier").toString(), "TUTORIAL_VIEW");
  EXPECT_TRUE(ui.tutorialsWebView->toPlainText().contains("Welcome to Vellora 3"));
  EXPECT_EQ(ui.tabView->currentIndex(), 0) << "loaded";

  // The page's gallery link opens the sample browser on the first category.
  defaults().setInteger(99, A::DefaultsKeys::VLAssistantRecentCategoryIndex);
  a.linkClicked(QUrl("#gallery"));
  EXPECT_EQ(a.kind(), A::SampleBrowser);
  EXPECT_EQ(ui.contentTabView->currentWidget()->property("identifier").toString(), "TEMPLATE_GALLERY");
  // At least one folder of samples and the recent category, which comes last.
  ASSERT_GE(a.templates().size(), 2u);
  EXPECT_EQ(ui.categoryTabButtons->selectedIndex(), 0);
  EXPECT_EQ(a.templates().back().tag, A::kRecentTag);
  ASSERT_FALSE(ui.imageBrowserView->items().empty());
  // The first sample is selected from the start, so the choose button has something to open
  // without a click on a sample.
  EXPECT_EQ(ui.imageBrowserView->selectionIndexes(), QList<int>{0});

  // Choosing a sample opens an untitled copy marked as edited.
  QTest::mouseClick(ui.chooseButton, Qt::LeftButton);
  ASSERT_EQ(documents(), 1u);
  auto* opened = dynamic_cast<VL3Document*>(vl::DocumentController::sharedDocumentController()->documents().front().get());
  ASSERT_TRUE(opened);
  EXPECT_TRUE(opened->isDocumentEdited());
  EXPECT_FALSE(opened->layers().empty());
  EXPECT_FALSE(a.isVisible());

  // "#close" with a document open hides the window; without one it makes a
  // blank document and stays.
  a.forceShowDialogWithKind(A::WelcomePage);
  a.linkClicked(QUrl("#close"));
  EXPECT_FALSE(a.isVisible());
  // The document may be gone after this, so opened is not used again.
  VLDocumentWindowFiles::closeDocument(opened);
  ASSERT_EQ(documents(), 0u);
  a.forceShowDialogWithKind(A::WelcomePage);
  a.linkClicked(QUrl("#close"));
  EXPECT_EQ(documents(), 1u);
  EXPECT_TRUE(a.isVisible());
  VLDocumentWindowFiles::closeDocument(vl::DocumentController::sharedDocumentController()->documents().front().get());

  // Closing the window with no document open opens a blank one.
  ui.window->close();
  EXPECT_EQ(documents(), 1u);
}

TEST_F(WelcomeWindow, VideoTutorialsFromTheSupportAddressOrTheErrorPage) {
  A& a = A::sharedAssistantController();
  a.forceShowDialogWithKind(A::WelcomePage);
  const VLAssistantUI& ui = a.ui();
  // The address is stored after the window is already up, so it has to be read when the tutorials
  // link is followed.
  defaults().setObjectForKey(vl::Value(server_->base() + "/announcepage/"), A::kSupportAddressKey);
  a.linkClicked(QUrl("#tutorials"));
  EXPECT_TRUE(ui.backButton2->isVisible());
  // The page arrives over the network, so the test runs the event loop until the view has switched
  // to the loaded content.
  ASSERT_TRUE(vltest::waitFor([&] { return ui.tabView->currentIndex() == 0; }));
  EXPECT_TRUE(ui.tutorialsWebView->toPlainText().contains("News"));
  // The name tutorials.php is appended to the stored address, which therefore ends in a slash.
  EXPECT_NE(server_->requests().find("/announcepage/tutorials.php referer"), std::string::npos) << server_->requests();

  defaults().setObjectForKey(vl::Value(server_->base() + "/missing/"), A::kSupportAddressKey);
  defaults().setObjectForKey(vl::Value("https://vellora.example/welcome"), A::kWelcomePageAddressKey);
  vl::LogCapture log;
  a.linkClicked(QUrl("#tutorials"));
  // Waits for the error text and not for the tab index, which was already 0 after the first page
  // loaded.
  ASSERT_TRUE(vltest::waitFor([&] { return ui.tutorialsWebView->toPlainText().contains("cannot be reached"); }));
  // The link target does not appear in the plain text, so the markup is searched. The stored
  // welcome address gets the same kind of parameters as the others, starting with "?lang=".
  EXPECT_TRUE(ui.tutorialsWebView->toHtml().contains("https://vellora.example/welcome?lang=")) << "the placeholder replaced";
  EXPECT_TRUE(log.contains("The video tutorials page could not be loaded"));
  a.linkClicked(QUrl("#welcome"));
  EXPECT_FALSE(ui.backButton2->isVisible());
}

TEST_F(WelcomeWindow, Looks) {
  A& a = A::sharedAssistantController();
  a.forceShowDialogWithKind(A::SampleBrowser);
  const VLAssistantUI& ui = a.ui();
  // A fixed size keeps the grabbed image comparable with the stored one.
  ui.window->resize(900, 640);
  QApplication::processEvents();
  // Thumbnails are filled in after the window appears. Grabbing before none are pending would
  // catch empty cells, and the events processed afterwards let the last ones be painted.
  vltest::waitFor([&] { return ui.imageBrowserView->pendingThumbnails() == 0; });
  QApplication::processEvents();
  const QImage image = ui.window->grab().toImage().convertToFormat(QImage::Format_ARGB32);
  const vltest::GoldenComparison g = vltest::compareWithGolden(image, "browsers/welcome-samples.png", "VELLORA_WRITE_WELCOME");
  ASSERT_TRUE(g.loaded);
  // Allows one differing pixel in 500, about 1152 for a 900 x 640 grab at one pixel per point.
  EXPECT_LE(g.differing, image.width() * image.height() / 500) << "worst " << g.worst;

  a.forceShowDialogWithKind(A::WelcomePage);
  QApplication::processEvents();
  const QImage welcome = ui.window->grab().toImage().convertToFormat(QImage::Format_ARGB32);
  const vltest::GoldenComparison w = vltest::compareWithGolden(welcome, "browsers/welcome-page.png", "VELLORA_WRITE_WELCOME_PAGE");
  ASSERT_TRUE(w.loaded);
  EXPECT_LE(w.differing, welcome.width() * welcome.height() / 500) << "worst " << w.worst;
}

}  // namespace
