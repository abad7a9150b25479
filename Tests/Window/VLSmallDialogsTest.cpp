/*
 * Drives the feedback, rating and upgrade announcement dialogs with key and mouse events and
 * checks what each one stores in the user defaults, sends to a test server or hands to
 * VLURLOpener. The dialogs read their addresses from user defaults, so a test first points a key
 * at the server or at an example address, then shows the dialog and clicks, then looks at the
 * result code and the traces left behind. The defaults and the opener's handler are shared by the
 * whole process, which is why the fixture clears its keys and the handler after each test.
 */
#include "Window/VLSmallDialogs.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>

#include "Controls/VLURLOpener.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/UserDefaults.h"
#include "VLEnvironment.h"
#include "Window/HttpsTestServer.h"

namespace {

class SmallDialogs : public vltest::HttpsServerTest {
 protected:
  // The flags matter as much as the addresses: a DontShow flag set by one test would still be set
  // in the next. The empty handler also drops lambdas that captured a test's local vector by
  // reference, which is gone by the time another test runs.
  void TearDown() override {
    auto& defaults = vl::UserDefaults::standardUserDefaults();
    for (const char* key : {VLFeedbackController::kFeedbackFormURLKey, VLRatingController::kRatingURLKey,
                            KWUpgradeAnnouncementDialog::kAnnouncementURLKey, "VLFeedbackDialogDontShow",
                            "VLRatingDialogDontShow"})
      defaults.removeObjectForKey(key);
    VLURLOpener::setHandler({});
  }
  static void set(const char* key, const std::string& value) {
    vl::UserDefaults::standardUserDefaults().setObjectForKey(vl::Value(value), key);
  }
};

}  // namespace

TEST(SmallDialogsRules, EmailCheck) {
  struct Case {
    const char* address;
    bool valid;
  };
  // The domain needs a dot and a last part longer than one letter, and no part may start with a
  // hyphen. The entry ending in a newline checks that the whole string has to match, since a
  // pattern ending in $ can accept a final line break.
  const Case cases[] = {
      {"first.last@example.de", true},      {"a+b@mail.example.com", true}, {"X_Y@EXAMPLE.MUSEUM", true},
      {"o'neil@example.org", true},          {"user@localhost", false},      {"user@example.c", false},
      {"user@@example.com", false},          {"user.@example.com", false},   {"@example.com", false},
      {"user@-example.com", false},          {"", false},                    {"user@example.com\n", false},
  };
  for (const Case& c : cases) EXPECT_EQ(VLFeedbackController::isValidEmail(c.address), c.valid) << c.address;
}

TEST_F(SmallDialogs, FeedbackChecksTheAddressAndSendsTheForm) {
  set(VLFeedbackController::kFeedbackFormURLKey, server_->base() + "/feedback");
  VLFeedbackController form;
  // Set beforehand so that prepare() has something to consume: it writes the timestamp and removes
  // this flag.
  vl::UserDefaults::standardUserDefaults().setBool(true, "VLFeedbackDialogScheduleShow");
  form.prepare();
  EXPECT_TRUE(vl::UserDefaults::standardUserDefaults().objectForKey("VLFeedbackDialogShowTimestamp").type() == vl::Value::Type::Date);
  EXPECT_TRUE(vl::UserDefaults::standardUserDefaults().objectForKey("VLFeedbackDialogScheduleShow").isNull());
  form.show();
  // A child widget reports itself as not visible while its window is hidden, so the warning check
  // below means something only once the window is up.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  EXPECT_FALSE(form.emailWarningTextField()->isVisible());

  QTest::keyClicks(form.nameTextField(), QStringLiteral("Ann & Bob=1+1?"));
  // There is no dot after the @, so the first click on OK has to leave the dialog open with its
  // warning shown.
  QTest::keyClicks(form.emailTextField(), QStringLiteral("ann@example"));
  QTest::keyClicks(form.feedbackTextField(), QStringLiteral("Great app"));
  QTest::mouseClick(form.okButton(), Qt::LeftButton);
  EXPECT_TRUE(form.isVisible());
  EXPECT_TRUE(form.emailWarningTextField()->isVisible());
  EXPECT_TRUE(form.emailWarningImageView()->isVisible());

  QTest::keyClicks(form.emailTextField(), QStringLiteral(".com"));
  QTest::mouseClick(form.okButton(), Qt::LeftButton);
  EXPECT_EQ(form.result(), 1);
  EXPECT_TRUE(vl::UserDefaults::standardUserDefaults().boolForKey("VLFeedbackDialogDontShow"));
  // The form is sent asynchronously, so the dialog can be closed before the server has seen the
  // request.
  ASSERT_TRUE(vltest::waitFor([&] { return !server_->requests().empty(); }));
  const std::string sent = server_->requests();
  EXPECT_NE(sent.find("/feedback?product=VL&version="), std::string::npos) << sent;
  // The name's & = + ? are escaped and do not split the query.
  EXPECT_NE(sent.find("&name=Ann%20%26%20Bob%3D1%2B1%3F&email=ann%40example.com&comments=Great%20app"),
            std::string::npos)
      << sent;
}

TEST_F(SmallDialogs, FeedbackCancelSendsNothingAndAnEmptyNameIsTheDefault) {
  set(VLFeedbackController::kFeedbackFormURLKey, server_->base() + "/feedback");
  VLFeedbackController form;
  form.show();
  QTest::mouseClick(form.cancelButton(), Qt::LeftButton);
  EXPECT_EQ(form.result(), 0);
  // The absence of a request cannot be waited for, so a wrongly sent one gets 200 ms to arrive.
  QTest::qWait(200);
  EXPECT_TRUE(server_->requests().empty());
  EXPECT_FALSE(vl::UserDefaults::standardUserDefaults().boolForKey("VLFeedbackDialogDontShow"));
  VLFeedbackController dontShow;
  dontShow.show();
  QTest::mouseClick(dontShow.dontShowButton(), Qt::LeftButton);
  EXPECT_EQ(dontShow.result(), 2);

  VLFeedbackController empty;
  empty.emailTextField()->setText(QStringLiteral("a@b.io"));
  // formRequest() builds the address without showing or sending anything, which lets the default
  // name be read directly from the query.
  EXPECT_TRUE(empty.formRequest().query().contains(QStringLiteral("name=vellora-user")));
  // Only https addresses are used.
  set(VLFeedbackController::kFeedbackFormURLKey, "http://127.0.0.1/feedback");
  // The capture has to exist before the call that logs. The form is the same object as before, so
  // this also shows that the address is read from the defaults at each call.
  vl::LogCapture log;
  EXPECT_TRUE(empty.formRequest().isEmpty());
  EXPECT_TRUE(log.contains("not an https address"));
}

TEST_F(SmallDialogs, RatingOpensTheStorePageOnlyWhenChosen) {
  set(VLRatingController::kRatingURLKey, "https://store.example/vellora");
  std::vector<QUrl> opened;
  VLURLOpener::setHandler([&](const QUrl& url) { opened.push_back(url); });
  VLRatingController later;
  later.prepare();
  EXPECT_TRUE(vl::UserDefaults::standardUserDefaults().objectForKey("VLRatingDialogShowTimestamp").type() == vl::Value::Type::Date);
  later.show();
  QTest::mouseClick(later.buttonWithTag(VLRatingController::Later), Qt::LeftButton);
  EXPECT_EQ(later.result(), 0);
  EXPECT_TRUE(opened.empty());
  VLRatingController rate;
  rate.show();
  QTest::mouseClick(rate.buttonWithTag(VLRatingController::Rate), Qt::LeftButton);
  EXPECT_EQ(rate.result(), 1);
  // Stops the test here if nothing was opened, because the next line reads the first element.
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], QUrl(QStringLiteral("https://store.example/vellora")));
  EXPECT_TRUE(vl::UserDefaults::standardUserDefaults().boolForKey("VLRatingDialogDontShow"));
}

TEST_F(SmallDialogs, AnnouncementShowsOnlyAnHttpsPageOfItsOwnHost) {
  const QUrl asked(QStringLiteral("https://news.example/announce"));
  struct Case {
    int status;
    const char* body;
    const char* page;  // empty: no dialog
  };
  // Statuses 200 and 302 are accepted, 404 and 0 are not. The body is trimmed of its line break
  // and must be an https address on the host of `asked`, so elsewhere.example gives an empty
  // address.
  const Case cases[] = {
      {200, "https://news.example/v3.html\n", "https://news.example/v3.html"},
      {302, "https://news.example/v3.html", "https://news.example/v3.html"},
      {404, "https://news.example/v3.html", ""},
      {0, "https://news.example/v3.html", ""},
      {200, "", ""},
      {200, "http://news.example/v3.html", ""},
      {200, "https://elsewhere.example/v3.html", ""},
      {200, "javascript:alert(1)", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(KWUpgradeAnnouncementDialog::pageAddressFromAnswer(asked, c.status, c.body).toString(),
              QString::fromLatin1(c.page))
        << c.status << " " << c.body;

  VLEnvironment::setShowUpgradeAnnouncementDialog(true);
  for (const char* mode : {"missing", "emptybody", "announceelsewhere"}) {
    set(KWUpgradeAnnouncementDialog::kAnnouncementURLKey, server_->base() + "/" + mode);
    bool shown = false;
    KWUpgradeAnnouncementDialog::showDialogIfNeedWithOtherAnnoyingDialogWasShown(&shown);
    EXPECT_FALSE(shown) << mode;
  }
  set(KWUpgradeAnnouncementDialog::kAnnouncementURLKey, server_->base() + "/announce");
  bool shown = true;  // another dialog was shown: nothing is asked
  // The loop above left its own requests on the server; without clearing them the emptiness check
  // would fail whatever this call does.
  server_->clearRequests();
  KWUpgradeAnnouncementDialog::showDialogIfNeedWithOtherAnnoyingDialogWasShown(&shown);
  EXPECT_TRUE(server_->requests().empty());
  // The same address now does bring up the dialog, so the silence before it came from the flag
  // alone.
  shown = false;
  KWUpgradeAnnouncementDialog::showDialogIfNeedWithOtherAnnoyingDialogWasShown(&shown);
  EXPECT_TRUE(shown);

  // The dialog: the page loads, links open in the browser, Close remembers the box.
  std::vector<QUrl> opened;
  VLURLOpener::setHandler([&](const QUrl& url) { opened.push_back(url); });
  KWUpgradeAnnouncementDialog dialog;
  dialog.setPageAddress(QUrl(QString::fromStdString(server_->base() + "/announcepage/news.html")));
  ASSERT_TRUE(vltest::waitFor([&] { return dialog.webView()->toPlainText().contains(QStringLiteral("News")); }));
  // The signal is emitted directly in place of a click on a link. Two links go in and one comes
  // out, because the file address is not passed on.
  Q_EMIT dialog.webView()->anchorClicked(QUrl(QStringLiteral("https://vellora.example/more")));
  Q_EMIT dialog.webView()->anchorClicked(QUrl(QStringLiteral("file:///etc/passwd")));
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].host(), QStringLiteral("vellora.example"));
  dialog.show();
  dialog.dontShowAgainButton()->setChecked(true);
  QTest::mouseClick(dialog.closeButton(), Qt::LeftButton);
  EXPECT_EQ(dialog.result(), -1);
  EXPECT_FALSE(VLEnvironment::showUpgradeAnnouncementDialog());
  // TearDown does not reset this setting, so the test puts it back itself.
  VLEnvironment::setShowUpgradeAnnouncementDialog(true);
}
