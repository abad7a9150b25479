/*
 * The web font catalogue client talks to a local https server, and its requests, parsed answers,
 * failure reports and handling of the key are checked. User defaults carry the key, referer and
 * service address to the client, and the first part of the address's path selects how the server
 * answers. A query on an unloaded catalogue starts a request and returns at once without data, so
 * the tests wait until loading ends before they read results and recorded callbacks. Variant names
 * and redaction need no server, and a last test covers how a table view treats the keyboard focus.
 */
#include "Window/VLGoogleFontsManager.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>

#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Support/TestEnvironment.h"
#include "Window/HttpsTestServer.h"

namespace {

constexpr const char* kTestKey = "test-key-7f3a9c01d2e4b5a6c7d8e9f0a1b2c3d";

// Reports are kept apart by kind, so a test can see that the expected one came and also that no
// other kind did.
struct Recorder : VLGoogleFontsManagerDelegate {
  int loaded = 0;
  std::vector<std::string> connectionErrors;
  std::vector<int> statusCodes;
  std::vector<std::string> errorDescriptions;
  void googleFontsManagerDidLoadFonts(VLGoogleFontsManager*) override { ++loaded; }
  void googleFontsManagerConnectionError(VLGoogleFontsManager*, const std::string& text) override {
    connectionErrors.push_back(text);
  }
  void googleFontsManagerDidReceiveBadStatusCode(VLGoogleFontsManager*, int status) override {
    statusCodes.push_back(status);
  }
  void googleFontsManagerDidReceiveErrorDescription(VLGoogleFontsManager*, const std::string& text) override {
    errorDescriptions.push_back(text);
  }
};

class GoogleFontsServer : public vltest::HttpsServerTest {
 protected:
  // Only the key and the referer are set here. The service address differs from test to test and
  // has to be stored before the manager is asked for anything.
  void SetUp() override {
    HttpsServerTest::SetUp();
    vl::UserDefaults::standardUserDefaults().setObjectForKey(vl::Value(kTestKey), VLGoogleFontsManager::kAPIKeyKey);
    vl::UserDefaults::standardUserDefaults().setObjectForKey(vl::Value("https://vellora.example/"),
                                                             VLGoogleFontsManager::kRefererKey);
  }
  // The defaults are shared by the whole process, so values left behind would reach later tests.
  void TearDown() override {
    auto& defaults = vl::UserDefaults::standardUserDefaults();
    defaults.removeObjectForKey(VLGoogleFontsManager::kAPIKeyKey);
    defaults.removeObjectForKey(VLGoogleFontsManager::kServiceURLKey);
    defaults.removeObjectForKey(VLGoogleFontsManager::kRefererKey);
  }
  // The mode becomes the first part of the path: "items" makes the client ask for
  // /items/webfonts/v1/webfonts.
  static void useMode(const std::string& mode) {
    vl::UserDefaults::standardUserDefaults().setObjectForKey(vl::Value(server_->base() + "/" + mode + "/"),
                                                             VLGoogleFontsManager::kServiceURLKey);
  }
  static std::string requests() { return server_->requests(); }
};

}  // namespace

TEST(GoogleFontsVariants, NamesBothWays) {
  struct Case {
    const char* variant;
    const char* display;
  };
  // A weight number and an italic suffix are translated separately, so "700italic" gives "Bold
  // Italic". A name that isn't known, such as "wide", passes through unchanged.
  const Case toDisplay[] = {
      {"700italic", "Bold Italic"}, {"italic", "Italic"}, {"regular", "Regular"}, {"900", "Black"},
      {"100italic", "Thin Italic"}, {"wide", "wide"},     {"500", "Medium"},
  };
  for (const Case& c : toDisplay) EXPECT_EQ(VLGoogleFontsManager::displayNameForVariantName(c.variant), c.display);

  // In this direction the display field is the input, a face name written without a space. An
  // unknown name is only put in lower case, as "Condensed" shows.
  const Case toVariant[] = {
      {"700", "Bold"},         {"700italic", "BoldItalic"},           {"italic", "Italic"},
      {"600italic", "SemiBoldItalic"}, {"regular", "Regular"}, {"800italic", "ExtraBoldItalic"},
      {"condensed", "Condensed"},
  };
  for (const Case& c : toVariant) EXPECT_EQ(VLGoogleFontsManager::faceNameToVariantName(c.display), c.variant);
}

TEST(GoogleFontsVariants, KeyIsRedactedPlainAndPercentEncoded) {
  EXPECT_EQ(VLGoogleFontsManager::redacted("a k1 b k1", "k1"), "a <redacted> b <redacted>");
  // Inside a URL the key may be percent-encoded, a/b as a%2Fb, so replacing only the plain
  // spelling would let it through.
  EXPECT_EQ(VLGoogleFontsManager::redacted("url?key=a%2Fb", "a/b"), "url?key=<redacted>");
  EXPECT_EQ(VLGoogleFontsManager::redacted("nothing", ""), "nothing");
}

TEST_F(GoogleFontsServer, TwoQueriesSendOneRequestAndTheCatalogueAnswers) {
  useMode("items");
  VLGoogleFontsManager manager;
  Recorder recorder;
  manager.setDelegate(&recorder);
  // This first query starts the request, and -1 means that the count isn't known yet. The next
  // query arrives while the request is running and must join it, which is why requestCount is 1
  // after the wait.
  EXPECT_EQ(manager.numberOfFontFamilies(), -1);
  EXPECT_FALSE(manager.availableFontFamilies().has_value());
  EXPECT_TRUE(manager.isLoading());
  ASSERT_TRUE(vltest::waitFor([&] { return !manager.isLoading(); }));
  EXPECT_EQ(manager.requestCount(), 1);
  EXPECT_EQ(recorder.loaded, 1);
  ASSERT_TRUE(manager.isLoaded());

  EXPECT_EQ(manager.numberOfFontFamilies(), 4);
  EXPECT_EQ(*manager.availableFontFamilies(), (std::vector<std::string>{"Abel", "Bitter", "Caveat", "Domine"}));
  // A category is listed once however many families have it; both Bitter and Domine are serif.
  EXPECT_EQ(*manager.availableFontCategories(), (std::vector<std::string>{"sans-serif", "serif", "handwriting"}));
  const auto serif = *manager.availableFontFamiliesForCategory(std::string("serif"));
  ASSERT_EQ(serif.size(), 2u);
  EXPECT_EQ(serif[0].at("family").stringValue(), "Bitter");
  EXPECT_EQ(serif[1].at("family").stringValue(), "Domine");
  // No category means no filter, so all four families come back.
  EXPECT_EQ(manager.availableFontFamiliesForCategory(std::nullopt)->size(), 4u);
  // Index 1 is Bitter, counted in the same order as the list of families above.
  EXPECT_EQ(*manager.availableVariantsOfFontFamilyAtIndex(1),
            (std::vector<std::string>{"100", "regular", "700italic"}));
  // With four families, 4 is the first index past the end, and it gives an empty result.
  EXPECT_FALSE(manager.fontFamilyDescAtIndex(4).has_value());
  EXPECT_EQ(manager.fontFamilyDescAtIndex(3)->at("subsets").arrayValue().size(), 1u);
  // Loaded stays loaded: no second request.
  manager.loadFonts();
  EXPECT_EQ(manager.requestCount(), 1);

  const std::string sent = requests();
  // Position 0 means that the server's record begins with this path, so nothing was asked for
  // before it.
  EXPECT_EQ(sent.find("/items/webfonts/v1/webfonts?"), 0u) << sent;
  EXPECT_NE(sent.find(std::string("key=") + kTestKey), std::string::npos);
  EXPECT_NE(sent.find("sort=alpha"), std::string::npos);
  // One request line, and the key appears only in its query.
  EXPECT_EQ(std::count(sent.begin(), sent.end(), '\n'), 1);
  // The text is cut from the referer field to the end, so the key's rightful place in the query
  // doesn't disturb the search that follows.
  const std::string referer = sent.substr(sent.find(" referer="));
  EXPECT_EQ(referer.find(kTestKey), std::string::npos);
  EXPECT_EQ(referer, " referer=https://vellora.example/\n");
}

TEST_F(GoogleFontsServer, FailuresReportAndLeaveTheCatalogueUnloaded) {
  struct Case {
    const char* mode;
    std::vector<int> statusCodes;
    std::vector<std::string> descriptions;
    const char* connectionErrorFragment;  // null: no connection error
  };
  // An error answer reports its status and a description, with the key removed from the server's
  // own message or a general text when there is none. Answers that can't be used as a catalogue
  // call no delegate method and show only in the log. An oversized or stalled transfer counts as a
  // connection error.
  const Case cases[] = {
      {"error403", {403}, {"Google Fonts Error: API key not valid: <redacted> [403]"}, nullptr},
      {"errornomessage", {400}, {"Google Fonts Error"}, nullptr},
      {"junk", {}, {}, nullptr},
      {"truncated", {}, {}, nullptr},
      {"neither", {}, {}, nullptr},
      {"huge", {}, {}, "larger than 32 MB"},
      {"stall", {}, {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    useMode(c.mode);
    vl::LogCapture log;
    VLGoogleFontsManager manager;
    // The short limit lets the stalled transfer give up while the test is still waiting for it.
    manager.setTransferTimeoutMs(1500);
    Recorder recorder;
    manager.setDelegate(&recorder);
    // This call also starts the loading; false only says that there is no catalogue yet.
    EXPECT_FALSE(manager.checkFontsLoaded());
    ASSERT_TRUE(vltest::waitFor([&] { return !manager.isLoading(); }));
    EXPECT_FALSE(manager.isLoaded());
    EXPECT_EQ(recorder.loaded, 0);
    EXPECT_EQ(recorder.statusCodes, c.statusCodes);
    EXPECT_EQ(recorder.errorDescriptions, c.descriptions);
    if (c.connectionErrorFragment) {
      ASSERT_EQ(recorder.connectionErrors.size(), 1u);
      EXPECT_NE(recorder.connectionErrors[0].find(c.connectionErrorFragment), std::string::npos)
          << recorder.connectionErrors[0];
    } else {
      EXPECT_TRUE(recorder.connectionErrors.empty());
    }
    // Some modes reach no delegate method, so the log is the one trace that all of them must
    // leave.
    EXPECT_FALSE(log.lines().empty());
    for (const std::string& line : log.lines()) EXPECT_EQ(line.find(kTestKey), std::string::npos) << line;
    for (const std::string& text : recorder.connectionErrors) EXPECT_EQ(text.find(kTestKey), std::string::npos);
    // The next query asks again.
    EXPECT_EQ(manager.numberOfFontFamilies(), -1);
    // A failure isn't remembered as an answer, so the query above sent a second request. After a
    // success the count stays at 1.
    EXPECT_EQ(manager.requestCount(), 2);
    // The second request has to end before the manager and the recorder go out of scope with this
    // round.
    ASSERT_TRUE(vltest::waitFor([&] { return !manager.isLoading(); }));
  }
}

TEST_F(GoogleFontsServer, WithoutKeyOrHttpsNothingIsSent) {
  vl::UserDefaults::standardUserDefaults().removeObjectForKey(VLGoogleFontsManager::kAPIKeyKey);
  // The key can also come from the environment, and then removing the default doesn't turn web
  // fonts off.
  if (std::getenv(VLGoogleFontsManager::kAPIKeyEnvironment)) GTEST_SKIP() << "a key is set in the environment";
  useMode("items");
  {
    // The inner scope ends this capture before the next one starts, so the two refusals can't be
    // confused in the log.
    vl::LogCapture log;
    VLGoogleFontsManager manager;
    EXPECT_FALSE(VLGoogleFontsManager::isAvailable());
    EXPECT_EQ(manager.numberOfFontFamilies(), -1);
    EXPECT_FALSE(manager.isLoading());
    EXPECT_EQ(manager.requestCount(), 0);
    EXPECT_TRUE(log.contains("Web fonts are off"));
  }
  vl::UserDefaults::standardUserDefaults().setObjectForKey(vl::Value(kTestKey), VLGoogleFontsManager::kAPIKeyKey);
  // Host, port and mode lead to the running server and the key is back, so only the http scheme is
  // left as a reason to refuse.
  vl::UserDefaults::standardUserDefaults().setObjectForKey(
      vl::Value("http://127.0.0.1:" + std::to_string(server_->port()) + "/items/"), VLGoogleFontsManager::kServiceURLKey);
  vl::LogCapture log;
  VLGoogleFontsManager manager;
  manager.loadFonts();
  EXPECT_EQ(manager.requestCount(), 0);
  EXPECT_TRUE(log.contains("not an https address"));
  // A request that had been queued by mistake would get its chance to go out here, before the
  // server's record is read.
  QCoreApplication::processEvents();
  EXPECT_TRUE(requests().empty());
}

#include <QApplication>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include "Window/VLTableView.h"

TEST(VLTableView, ClickingSelectsAndLeavesTheFocusWhereItWas) {
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* text = new QLineEdit(&window);
  auto* table = new VLTableView(&window);
  layout->addWidget(text);
  layout->addWidget(table);
  QStandardItemModel model(3, 1);
  // The model takes ownership of the items.
  for (int row = 0; row < 3; ++row) model.setItem(row, 0, new QStandardItem(QStringLiteral("Family %1").arg(row)));
  table->setModel(&model);
  window.resize(300, 300);
  window.show();
  // A widget has the keyboard focus only in the active window, so the window is shown and
  // activated before the focus is set.
  QApplication::setActiveWindow(&window);
  text->setFocus();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  // If the text field didn't have the focus now, keeping it after the click would prove nothing.
  ASSERT_TRUE(text->hasFocus());

  // visualRect answers in viewport coordinates, so the click goes to the viewport and not to the
  // table itself. The window must be laid out by now for the cell to have its real place.
  const QRect cell = table->visualRect(model.index(2, 0));
  QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
  EXPECT_TRUE(text->hasFocus());
  EXPECT_FALSE(table->hasFocus());
  // The click must still select although the focus stays away. The size is asserted first because
  // the next line reads element 0.
  ASSERT_EQ(table->selectionModel()->selectedRows().size(), 1);
  EXPECT_EQ(table->selectionModel()->selectedRows()[0].row(), 2);
}
