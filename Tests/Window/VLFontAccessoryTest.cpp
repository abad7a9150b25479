/*
 * Tests web fonts from address to panel: which local names are accepted, downloads with their
 * failures, the accessory that browses the catalogue, and the font panel that opens and closes it.
 * Downloads and catalogue requests go to a local HTTPS server chosen through user defaults, so
 * those must be set before a request starts. Results arrive asynchronously; the tests wait on a
 * condition and then look at the disk, the server's request log and a count of applied fonts.
 * Defaults, font manager and font panel are shared by the whole process, so the fixture and the
 * panel test put back state they change.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QStandardItemModel>
#include <QTest>
#include <QToolButton>
#include <filesystem>

#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Support/GoldenImage.h"
#include "VLWorkspace.h"
#include "Window/HttpsTestServer.h"
#include "Window/VLFontAccessoryController.h"
#include "Window/VLFontDownloader.h"
#include "Window/VLFontManager.h"
#include "Window/VLGoogleFontsManager.h"
#include "Window/VLTableView.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kTestKey = "test-key-5e1d0c2b3a4f5e6d7c8b9a0f1e2d3c4";

// Builds the path in the workspace's fonts folder, where the downloads are expected to end up.
std::string localFontPath(const std::string& name) {
  return (fs::path(VLWorkspace::getSandboxGoogleFontsPath()) / name).string();
}

// Counts matches that do not overlap by continuing behind each one. The part must not be empty, or
// the search would stay at the same place.
size_t countOf(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

// Reads the first column from the model and not from the screen, so rows scrolled out of view are
// included.
QStringList rowsOf(VLTableView* table) {
  QStringList rows;
  for (int r = 0; r < table->model()->rowCount(); ++r) rows << table->model()->index(r, 0).data().toString();
  return rows;
}

// Sends a real mouse click to the viewport, because visualRect gives viewport coordinates. A
// failed ASSERT leaves this helper but not the calling test, which goes on with its next line.
void clickRow(VLTableView* table, int row) {
  const QRect cell = table->visualRect(table->model()->index(row, 0));
  ASSERT_TRUE(cell.isValid()) << "row " << row << " is not shown";
  QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
}

// Gives -1 when nothing is selected, which lets tests tell a cleared table from one with row 0
// selected.
int selectedRow(VLTableView* table) {
  const QModelIndexList rows = table->selectionModel()->selectedRows();
  return rows.isEmpty() ? -1 : rows.front().row();
}

class FontDownloads : public vltest::HttpsServerTest {
 protected:
  void SetUp() override {
    HttpsServerTest::SetUp();
    auto& defaults = vl::UserDefaults::standardUserDefaults();
    defaults.setObjectForKey(vl::Value("127.0.0.1"), VLFontDownloader::kAllowedHostsKey);
    defaults.setObjectForKey(vl::Value(kTestKey), VLGoogleFontsManager::kAPIKeyKey);
    // The action captures this fixture, so TearDown has to replace it; the font manager outlives
    // the test and would otherwise call into a destroyed object.
    VLFontManager::sharedFontManager().setFontChangeAction([this] { ++applied_; });
  }
  void TearDown() override {
    auto& defaults = vl::UserDefaults::standardUserDefaults();
    defaults.removeObjectForKey(VLFontDownloader::kAllowedHostsKey);
    defaults.removeObjectForKey(VLGoogleFontsManager::kAPIKeyKey);
    defaults.removeObjectForKey(VLGoogleFontsManager::kServiceURLKey);
    VLFontManager::sharedFontManager().setFontChangeAction({});
  }
  static std::string at(const std::string& path) { return server_->base() + path; }

  // Starts at 0 in each test, as GoogleTest creates a new fixture object every time.
  int applied_ = 0;
};

}  // namespace

TEST(FontDownloadNames, LocalNamesAreRefusedUnlessPlain) {
  struct Case {
    const char* address;
    const char* name;  // null: refused
  };
  // The name becomes a file in the fonts folder, so it must not lead elsewhere or hide. Escaped
  // characters, a query, a fragment, a leading dot and an empty name are refused. The last
  // extension decides, so a.ttf.sh fails, and WOFF2 shows that its case is ignored.
  const Case cases[] = {
      {"https://fonts.gstatic.com/s/abel/v18/Abel-Regular.ttf", "Abel-Regular.ttf"},
      {"https://fonts.gstatic.com/s/x/Font_2.WOFF2", "Font_2.WOFF2"},
      {"https://h.example/s/x.otf", "x.otf"},
      {"https://h.example/..%2F", nullptr},
      {"https://h.example/fonts/a.ttf?x=/../", nullptr},
      {"https://h.example/fonts/a.ttf#frag", nullptr},
      {"https://h.example/fonts/", nullptr},
      {"https://h.example/fonts/.hidden.ttf", nullptr},
      {"https://h.example/fonts/x%2E%2E.ttf", nullptr},
      {"https://h.example/fonts/a%20b.ttf", nullptr},
      {"https://h.example/fonts/a%2Fb.ttf", nullptr},
      {"https://h.example/fonts/tool.exe", nullptr},
      {"https://h.example/fonts/a.ttf.sh", nullptr},
      {"not an address", nullptr},
  };
  for (const Case& c : cases) {
    // Created per case, so that a message logged for an earlier address cannot satisfy this one.
    vl::LogCapture log;
    const std::optional<std::string> name = VLFontDownloader::localFileNameForAddress(QUrl(c.address));
    if (c.name) {
      EXPECT_EQ(name, c.name) << c.address;
    } else {
      EXPECT_FALSE(name.has_value()) << c.address << " gave " << name.value_or("");
      EXPECT_TRUE(log.contains("Download font error")) << c.address;
    }
  }
  // The scheme becomes https whatever it was, while host, port 8443 and path stay as given.
  EXPECT_EQ(VLFontDownloader::fetchedAddress(QUrl("http://h.example:8443/a/b.ttf")).toString(),
            QStringLiteral("https://h.example:8443/a/b.ttf"));
  EXPECT_EQ(VLFontDownloader::fetchedAddress(QUrl("ftp://h.example/b.ttf")).scheme(), QStringLiteral("https"));
}

TEST_F(FontDownloads, AFontIsFetchedOnceThenComesFromDisk) {
  VLFontDownloader downloader;
  // Successes and failures go into one list, so comparing it with a single path also proves that
  // the handler ran once and reported no error.
  std::vector<std::string> done;
  downloader.setCompletionHandler([&](const std::string& path, const std::string& error) {
    done.push_back(path.empty() ? "error: " + error : path);
  });
  const QString address = QString::fromStdString(at("/fonts/once-sans.ttf"));
  EXPECT_EQ(downloader.downloadFontWithPath(address), VLFontDownloader::Outcome::Started);
  // No event loop runs between the two calls, so the first transfer cannot have finished and the
  // second call has to join it instead of starting another.
  EXPECT_EQ(downloader.downloadFontWithPath(address), VLFontDownloader::Outcome::AlreadyLoading);
  // Waits for the handler and the applied font together, so the test does not depend on which
  // comes first.
  ASSERT_TRUE(vltest::waitFor([&] { return !done.empty() && applied_ == 1; }));
  ASSERT_EQ(done, std::vector<std::string>{localFontPath("once-sans.ttf")});
  EXPECT_TRUE(fs::is_regular_file(localFontPath("once-sans.ttf")));
  EXPECT_EQ(VLFontManager::sharedFontManager().googleFonts().count("once-sans.ttf"), 1u);

  // The file now exists, so the same call applies it from disk: applied_ rises to 2 while the
  // downloader and the server still count one transfer.
  EXPECT_EQ(downloader.downloadFontWithPath(address), VLFontDownloader::Outcome::Activated);
  ASSERT_TRUE(vltest::waitFor([&] { return applied_ == 2; }));
  EXPECT_EQ(downloader.downloadCount(), 1);
  EXPECT_EQ(countOf(server_->requests(), "/fonts/once-sans.ttf"), 1u);
  // No temporary file is left beside it.
  size_t files = 0;
  // rfind with position 0 matches only at the start of a name. A leftover such as once-sans with
  // another ending would be counted too and make the total 2.
  for (const auto& entry : fs::directory_iterator(VLWorkspace::getSandboxGoogleFontsPath()))
    files += entry.path().filename().string().rfind("once-sans", 0) == 0;
  EXPECT_EQ(files, 1u);
}

TEST_F(FontDownloads, FailedDownloadsLeaveNoFileAndAreLogged) {
  struct Case {
    const char* path;
    const char* errorFragment;
  };
  // An empty fragment is found in any text, so for the stalled transfer and the outward redirect
  // only the failure itself is checked, not its wording.
  const Case cases[] = {
      {"/fonts403/forbidden.ttf", "HTTP status 403"},
      {"/fontsjunk/junk.ttf", "not a font"},
      {"/fontshuge/huge.ttf", "larger than 40 MB"},
      {"/fontsstall/stall.ttf", ""},
      {"/redirectout/away.ttf", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    VLFontDownloader downloader;
    // Limits the stalled transfer to 1.5 seconds, so that it ends as a failure while the test is
    // waiting.
    downloader.setTransferTimeoutMs(1500);
    std::string error;
    bool finished = false;
    downloader.setCompletionHandler([&](const std::string& path, const std::string& text) {
      finished = true;
      EXPECT_TRUE(path.empty());
      error = text;
    });
    vl::LogCapture log;
    const std::string name = fs::path(c.path).filename().string();
    ASSERT_EQ(downloader.downloadFontWithPath(QString::fromStdString(at(c.path))), VLFontDownloader::Outcome::Started);
    ASSERT_TRUE(vltest::waitFor([&] { return finished; }));
    EXPECT_NE(error.find(c.errorFragment), std::string::npos) << error;
    EXPECT_FALSE(fs::exists(localFontPath(name)));
    EXPECT_TRUE(log.contains("Download font error"));
    // A failed name must not stay marked as loading, or a later attempt would be answered with
    // AlreadyLoading.
    EXPECT_FALSE(downloader.isLoading(name));
  }
  EXPECT_EQ(applied_, 0);
  EXPECT_EQ(server_->requests().find("elsewhere"), std::string::npos);

  // A redirect within the allowed hosts is followed.
  VLFontDownloader downloader;
  bool finished = false;
  // Set only for a non-empty path, so a failed download runs into the wait's time limit instead of
  // passing.
  downloader.setCompletionHandler([&](const std::string& path, const std::string&) { finished = !path.empty(); });
  downloader.downloadFontWithPath(QString::fromStdString(at("/redirectin/moved.ttf")));
  ASSERT_TRUE(vltest::waitFor([&] { return finished; }));
  EXPECT_TRUE(fs::is_regular_file(localFontPath("moved.ttf")));

  // A host outside the list is never asked.
  vl::LogCapture log;
  // The refusal is the return value of the call itself, so there is nothing to wait for.
  EXPECT_EQ(downloader.downloadFontWithPath(QStringLiteral("https://elsewhere.invalid/x.ttf")),
            VLFontDownloader::Outcome::Refused);
  EXPECT_TRUE(log.contains("not one fonts are fetched from"));
}

TEST_F(FontDownloads, TheAccessoryBrowsesTheCatalogueAndAppliesChosenFonts) {
  vl::UserDefaults::standardUserDefaults().setObjectForKey(vl::Value(at("/items/")),
                                                           VLGoogleFontsManager::kServiceURLKey);
  VLGoogleFontsManager manager;
  VLFontDownloader downloader;
  VLFontAccessoryController accessory(&manager, &downloader);
  // The golden image and the pixel limit further down both assume 480 by 220.
  accessory.resize(480, 220);
  accessory.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&accessory));
  // Before the catalogue is loaded, "All" is the one category there is.
  EXPECT_EQ(rowsOf(accessory.categoryTable()), QStringList{QStringLiteral("All")});
  accessory.reloadData();
  ASSERT_TRUE(vltest::waitFor([&] { return manager.isLoaded(); }));
  EXPECT_EQ(accessory.currentTabIdentifier(), VLFontAccessoryController::kFontsListTab);
  EXPECT_EQ(rowsOf(accessory.categoryTable()),
            (QStringList{"All", "Sans-Serif", "Serif", "Handwriting"}));
  EXPECT_EQ(rowsOf(accessory.familyTable()), (QStringList{"Abel", "Bitter", "Caveat", "Domine"}));

  // A category lists its families and clears the other selections.
  clickRow(accessory.familyTable(), 0);
  // The click before selected Abel, so there is a selection to be cleared. Row 2 is Serif, which
  // leaves Bitter and Domine.
  clickRow(accessory.categoryTable(), 2);
  EXPECT_EQ(rowsOf(accessory.familyTable()), (QStringList{"Bitter", "Domine"}));
  EXPECT_EQ(selectedRow(accessory.familyTable()), -1);
  EXPECT_TRUE(rowsOf(accessory.typefaceTable()).isEmpty());

  // A family shows its typefaces and applies its first variant at once.
  clickRow(accessory.familyTable(), 0);
  // Row 0 is now Bitter and no longer Abel, because rows are counted in the filtered list.
  EXPECT_EQ(rowsOf(accessory.typefaceTable()), (QStringList{"Thin", "Regular", "Bold Italic"}));
  ASSERT_TRUE(vltest::waitFor([&] { return fs::exists(localFontPath("bitter-thin.ttf")) && applied_ >= 1; }));
  // A typeface row applies that variant; its http address is fetched over HTTPS.
  clickRow(accessory.typefaceTable(), 1);
  ASSERT_TRUE(vltest::waitFor([&] { return fs::exists(localFontPath("bitter.ttf")) && applied_ >= 2; }));
  // Counted here and again after the next choices; a total that stays at 1 shows that the second
  // choice of Regular sent no request.
  EXPECT_EQ(countOf(server_->requests(), "/fonts/bitter.ttf"), 1u);
  // Chosen again, the file on disk is applied without the network.
  clickRow(accessory.typefaceTable(), 2);
  // Row 2 is chosen in between so that the next click on row 1 is a new selection and not a click
  // on the current row.
  ASSERT_TRUE(vltest::waitFor([&] { return applied_ >= 3; }));
  clickRow(accessory.typefaceTable(), 1);
  ASSERT_TRUE(vltest::waitFor([&] { return applied_ >= 4; }));
  EXPECT_EQ(countOf(server_->requests(), "/fonts/bitter.ttf"), 1u);

  // Showing a font: family ignoring case, typeface from the PostScript name.
  accessory.selectFont("Domine-Regular", " domine ");
  // Spaces around the family are ignored as well as case. The row is 1 because the table still
  // lists only the serif families.
  EXPECT_EQ(selectedRow(accessory.familyTable()), 1);
  EXPECT_EQ(selectedRow(accessory.typefaceTable()), 0);
  accessory.selectFont("Bitter", "Bitter");
  EXPECT_EQ(selectedRow(accessory.familyTable()), 0);
  EXPECT_EQ(selectedRow(accessory.typefaceTable()), 1);  // no "-": Regular
  accessory.selectFont("Bitter-BoldItalic", "Bitter");
  // The name's "BoldItalic" has to match the row "Bold Italic" although the space is missing.
  EXPECT_EQ(selectedRow(accessory.typefaceTable()), 2);
  accessory.selectFont("Nothing-Bold", "Nothing");
  // An unknown family clears both tables; keeping the previous rows would show Bitter for a font
  // that is not in the list.
  EXPECT_EQ(selectedRow(accessory.familyTable()), -1);
  EXPECT_EQ(selectedRow(accessory.typefaceTable()), -1);

  // "All" lists every family again.
  clickRow(accessory.categoryTable(), 0);
  EXPECT_EQ(rowsOf(accessory.familyTable()).size(), 4);

  const vltest::GoldenComparison c =
      vltest::compareWithGolden(accessory.grab().toImage(), "fonts/accessory.png", "VELLORA_WRITE_FONTS_GOLDEN");
  // Stops here if there is no golden image, since the figures would mean nothing. The check below
  // allows 480 * 220 / 1000 = 105 differing pixels, or more of them if none is off by more than 32
  // levels.
  ASSERT_TRUE(c.loaded);
  // Text may be smoothed a little differently after other tests changed the
  // process's font caches (worst about 10 levels); a list out of place differs
  // by far more.
  EXPECT_TRUE(c.differing <= 480 * 220 / 1000 || c.worst <= 32) << c.differing << " differing, worst " << c.worst;

  // The disclosure button hands the hiding to the handler.
  int hidden = 0;
  // Adds 1 only when the handler is given this very accessory, so a total of 1 checks both the
  // argument and the single call.
  accessory.setDisableGoogleFontsView([&](VLFontAccessoryController* who) { hidden += who == &accessory; });
  QTest::mouseClick(accessory.disclosure(), Qt::LeftButton);
  EXPECT_EQ(hidden, 1);
  EXPECT_TRUE(accessory.disclosure()->isChecked());
}

TEST_F(FontDownloads, TheAccessoryShowsCatalogueFailures) {
  vl::UserDefaults::standardUserDefaults().setObjectForKey(vl::Value(at("/error403/")),
                                                           VLGoogleFontsManager::kServiceURLKey);
  VLGoogleFontsManager manager;
  // No downloader is needed, as this test never chooses a font.
  VLFontAccessoryController accessory(&manager, nullptr);
  accessory.reloadData();
  // Not loading is also true before a request has begun, so the request count is needed to know
  // that one was made and has ended.
  ASSERT_TRUE(vltest::waitFor([&] { return manager.requestCount() == 1 && !manager.isLoading(); }));
  EXPECT_EQ(accessory.badStatusField()->text(), QStringLiteral("HTTP Bad Status Code: 403"));
  // The service's own message follows on the error page, without the key.
  EXPECT_EQ(accessory.currentTabIdentifier(), VLFontAccessoryController::kConnectionErrorTab);
  EXPECT_EQ(accessory.connectionErrorField()->text(),
            QStringLiteral("Google Fonts Error: API key not valid: <redacted> [403]"));
  EXPECT_TRUE(rowsOf(accessory.familyTable()).isEmpty());

  // Without a key the accessory says the feature is off.
  vl::UserDefaults::standardUserDefaults().removeObjectForKey(VLGoogleFontsManager::kAPIKeyKey);
  // Removing the setting does not have to make the feature unavailable, so the check runs only if
  // isAvailable agrees.
  if (!VLGoogleFontsManager::isAvailable()) {
    VLGoogleFontsManager other;
    // The message must be there straight after construction; reloadData is not called.
    VLFontAccessoryController off(&other, nullptr);
    EXPECT_EQ(off.currentTabIdentifier(), VLFontAccessoryController::kConnectionErrorTab);
    EXPECT_TRUE(off.connectionErrorField()->text().contains(QStringLiteral("off")));
  }
}

#include <QPushButton>

#include "Core3/VL3DocumentController.h"
#include "Window/VLFontPanel.h"

// The small view's button opens the web fonts below the font chooser (the
// panel grows by their height and the choice is remembered); the accessory's
// disclosure closes them again.
TEST(FontPanelWebFonts, OpeningAndClosingTheAccessory) {
  VLFontPanel& panel = VLFontPanel::sharedFontPanel();
  // The panel is shared, so the small view is put in place first to give a known start whatever
  // ran before.
  panel.setAccessoryView(panel.enableGoogleFontsView());
  panel.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
  // Measured with the small view in place; both later heights are compared with this one.
  const int height = panel.geometry().height();
  QTest::mouseClick(panel.enableGoogleFontsButton(), Qt::LeftButton);
  EXPECT_EQ(panel.accessoryView(), panel.webFontAccessory());
  EXPECT_EQ(panel.geometry().height(), height + VLFontPanel::kWebFontsViewHeight);
  EXPECT_TRUE(vl::UserDefaults::standardUserDefaults().boolForKey(VL3DocumentController::kGoogleFontsViewVisibleKey));
  // The button springs back, so it is ready for another click when the small view returns.
  EXPECT_FALSE(panel.enableGoogleFontsButton()->isChecked());
  QTest::mouseClick(panel.webFontAccessory()->disclosure(), Qt::LeftButton);
  EXPECT_EQ(panel.accessoryView(), panel.enableGoogleFontsView());
  // The height must return to exactly the first value; any remainder would add up each time the
  // fonts are opened and closed.
  EXPECT_EQ(panel.geometry().height(), height);
  EXPECT_FALSE(vl::UserDefaults::standardUserDefaults().boolForKey(VL3DocumentController::kGoogleFontsViewVisibleKey));
  // The shared panel outlives the test, so it is hidden again for those that follow.
  panel.hide();
}
