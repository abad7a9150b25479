/*
 * Reads web addresses from the settings and drives three dialogs with them: one sends a form, one
 * opens a store page, one shows a downloaded page. Feedback and rating share one path: the static
 * function builds the dialog on the stack, prepare() stores the launch time, exec() waits, a
 * button calls done(code), and the finished signal hands the code to finishedWithCode. The
 * announcement runs the other way round: the network is asked first, and a dialog is created on
 * the heap only when the answer names a usable page. Requests go through one shared network
 * manager, and the answers given by the user are kept in user defaults or in VLEnvironment.
 */
#include "Window/VLSmallDialogs.h"

#include <QCheckBox>
#include <QEventLoop>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTextBrowser>
#include <QTimer>
#include <QVBoxLayout>

#include "CSRegex.h"
#include "Controls/VLURLOpener.h"
#include "Core3/VL3DocumentController.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/UserDefaults.h"
#include "VLEnvironment.h"

namespace {

QString localized(const char* key, const char* table = "") {
  return QString::fromStdString(vl::Bundle::mainBundle().localizedString(key, key, table));
}

// Falls back to the current time when the shared controller is of another class or has no launch
// date yet, so both prepare() methods have a date to store.
vl::Date launchDate() {
  if (auto* documents = dynamic_cast<VL3DocumentController*>(vl::DocumentController::sharedDocumentController()))
    if (documents->launchDate()) return *documents->launchDate();
  return vl::Date::now();
}

// Window-modal blocks just the parent window, not the whole program. The announcement dialog does
// not call this, because it is application-modal.
void prepareWindow(QDialog* dialog) {
  dialog->setWindowModality(Qt::WindowModal);
  dialog->setWindowFlag(Qt::WindowContextHelpButtonHint, false);
}

}  // namespace

namespace VLSmallDialogs {

// The first non-empty value decides. A user default with an http address gives an empty result
// even when the Info dictionary holds a good https one, since the fallback looks at emptiness and
// not at validity.
QUrl httpsSetting(const char* key) {
  std::string value = vl::UserDefaults::standardUserDefaults().stringForKey(key);
  if (value.empty()) {
    const vl::Value info = vl::Bundle::mainBundle().objectForInfoDictionaryKey(key);
    if (info.isString()) value = info.stringValue();
  }
  // An unset address leaves before the log line below; submitForm and the rating's
  // finishedWithCode write their own message for it.
  if (value.empty()) return {};
  const QUrl url(QString::fromStdString(value));
  // The host is tested separately because an address can parse as valid with an https scheme and
  // still have no host.
  if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty()) {
    VLLog("The address %s (%s) is not an https address; not used", value.c_str(), key);
    return {};
  }
  return url;
}

// Created on first use and never deleted, so its destructor cannot run at exit after the
// application object is gone. It outlives the dialogs, which lets a feedback request go on after
// its dialog was destroyed.
QNetworkAccessManager& network() {
  static QNetworkAccessManager* manager = new QNetworkAccessManager();
  return *manager;
}

}  // namespace VLSmallDialogs

// --- feedback --------------------------------------------------------------------

VLFeedbackController::VLFeedbackController(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("Feedback"));
  setWindowTitle(localized("Feedback"));
  prepareWindow(this);
  auto* grid = new QGridLayout(this);
  name_ = new QLineEdit(this);
  email_ = new QLineEdit(this);
  feedback_ = new QPlainTextEdit(this);
  name_->setAccessibleName(QStringLiteral("Name"));
  email_->setAccessibleName(QStringLiteral("E-mail"));
  feedback_->setAccessibleName(QStringLiteral("Comments"));
  grid->addWidget(new QLabel(localized("Name:"), this), 0, 0);
  grid->addWidget(name_, 0, 1);
  grid->addWidget(new QLabel(localized("E-mail:"), this), 1, 0);
  grid->addWidget(email_, 1, 1);
  warningImage_ = new QLabel(this);
  warningImage_->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(16, 16));
  warning_ = new QLabel(localized("Your e-mail was entered incorrectly."), this);
  auto* warningRow = new QHBoxLayout();
  warningRow->addWidget(warningImage_);
  warningRow->addWidget(warning_, 1);
  grid->addLayout(warningRow, 2, 1);
  grid->addWidget(new QLabel(localized("Comments:"), this), 3, 0, Qt::AlignTop);
  grid->addWidget(feedback_, 3, 1);
  dontShow_ = new QPushButton(localized("Don't Show"), this);
  cancel_ = new QPushButton(localized("Cancel"), this);
  ok_ = new QPushButton(localized("OK"), this);
  ok_->setDefault(true);
  auto* buttons = new QHBoxLayout();
  buttons->addWidget(dontShow_);
  buttons->addStretch(1);
  buttons->addWidget(cancel_);
  buttons->addWidget(ok_);
  grid->addLayout(buttons, 4, 0, 1, 2);
  warning_->hide();
  warningImage_->hide();
  // OK closes the form only with a well-formed address; an empty one counts as wrong too.
  // Otherwise the dialog stays open with what was typed and shows the warning.
  QObject::connect(ok_, &QPushButton::clicked, this, [this] {
    if (isValidEmail(email_->text())) {
      done(1);
    } else {
      warning_->show();
      warningImage_->show();
    }
  });
  QObject::connect(cancel_, &QPushButton::clicked, this, [this] { done(0); });
  QObject::connect(dontShow_, &QPushButton::clicked, this, [this] { done(2); });
  // Escape and the window's close button end in done(0), the same code as Cancel. The signal comes
  // while the fields still exist, so submitForm can read them.
  QObject::connect(this, &QDialog::finished, this, [this](int code) { finishedWithCode(code); });
  setTabOrder(name_, email_);
  setTabOrder(email_, feedback_);
}

int VLFeedbackController::showFeedbackDialogModalForWindow(QWidget* window) {
  VLFeedbackController dialog(window);
  dialog.prepare();
  return dialog.exec();
}

// Has to run before exec(), which does not return until the dialog has ended. It marks the form as
// shown and drops a pending request to show it.
void VLFeedbackController::prepare() {
  vl::UserDefaults& defaults = vl::UserDefaults::standardUserDefaults();
  defaults.setObjectForKey(vl::Value(launchDate()), "VLFeedbackDialogShowTimestamp");
  defaults.removeObjectForKey("VLFeedbackDialogScheduleShow");
  name_->setFocus();
}

// The text becomes UTF-8 first and then ASCII escapes, so the Latin-1 conversion loses nothing:
// "a&b c" gives "a%26b%20c".
QString VLFeedbackController::urlEncodeValue(const QString& value) {
  // Everything but the unreserved characters, so ? = & + never split the query.
  return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

bool VLFeedbackController::isValidEmail(const QString& address) {
  static const CSRegex pattern(
      "^[[:alnum:]!#$%&'*+/=?^_`{|}~-]+(\\.[[:alnum:]!#$%&'*+/=?^_`{|}~-]+)*@([[:alnum:]]([[:alnum:]-]*[[:alnum:]])?\\.)+"
      "([[:alpha:]]{2}|com|org|net|edu|gov|mil|biz|info|mobi|name|aero|asia|jobs|museum)$",
      REG_ICASE | REG_NOSUB);
  return pattern.matchesString(address.toStdString());
}

QUrl VLFeedbackController::formRequest() const {
  QUrl endpoint = VLSmallDialogs::httpsSetting(kFeedbackFormURLKey);
  if (endpoint.isEmpty()) return {};
  const QString name = name_->text().isEmpty() ? QStringLiteral("vellora-user") : name_->text();
  // The four values must go in with one arg() call. An encoded value can hold "%20", which a chain
  // of single arg() calls would take for a place marker and replace.
  const QString query = QStringLiteral("product=VL&version=%1&name=%2&email=%3&comments=%4")
                            .arg(urlEncodeValue(QString::fromStdString(VLEnvironment::bundleVersion())),
                                 urlEncodeValue(name), urlEncodeValue(email_->text()),
                                 urlEncodeValue(feedback_->toPlainText()));
  // The values are encoded already, so the query is taken strictly as it stands. It replaces a
  // query that the configured address may carry.
  endpoint.setQuery(query, QUrl::StrictMode);
  return endpoint;
}

// Sends a GET request and does not wait. The reply is its own receiver and deletes itself, so
// nothing here depends on the dialog still being alive when the answer comes.
void VLFeedbackController::submitForm() {
  const QUrl request = formRequest();
  if (request.isEmpty()) {
    VLLog("Feedback: no https address of the feedback form is set; not sent");
    return;
  }
  QNetworkReply* reply = VLSmallDialogs::network().get(QNetworkRequest(request));
  QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
}

// Code 2 stores nothing here; it just reaches the caller as the result of the modal run. After
// code 1 the form is marked as not to be shown again, even when no address was set.
void VLFeedbackController::finishedWithCode(int code) {
  if (code != 1) return;
  submitForm();
  vl::UserDefaults::standardUserDefaults().setBool(true, "VLFeedbackDialogDontShow");
}

// --- rating --------------------------------------------------------------------------

VLRatingController::VLRatingController(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("Rating"));
  setWindowTitle(localized("Rate Vellora 3"));
  prepareWindow(this);
  auto* layout = new QVBoxLayout(this);
  auto* text = new QLabel(localized("If you enjoy Vellora 3, would you mind taking a moment to rate it?"), this);
  text->setWordWrap(true);
  layout->addWidget(text);
  auto* row = new QHBoxLayout();
  // The array order is the order on screen. The tag serves both as index into buttons_ and as
  // result code, so the tags must stay 0 to 2. Later is 0, the code Escape gives, so closing the
  // window means "later".
  const std::pair<int, const char*> buttons[] = {{NoThanks, "No, Thanks"}, {Later, "Remind Me Later"}, {Rate, "Rate It Now"}};
  row->addStretch(1);
  for (const auto& [tag, title] : buttons) {
    auto* button = new QPushButton(localized(title), this);
    button->setProperty("tag", tag);
    buttons_[tag] = button;
    row->addWidget(button);
    QObject::connect(button, &QPushButton::clicked, this, [this, tag = tag] { done(tag); });
  }
  buttons_[Rate]->setDefault(true);
  layout->addLayout(row);
  QObject::connect(this, &QDialog::finished, this, [this](int code) { finishedWithCode(code); });
}

QPushButton* VLRatingController::buttonWithTag(int tag) const {
  return tag >= 0 && tag < 3 ? buttons_[tag] : nullptr;
}

int VLRatingController::showRatingDialogModalForWindow(QWidget* window) {
  VLRatingController dialog(window);
  dialog.prepare();
  return dialog.exec();
}

void VLRatingController::prepare() {
  vl::UserDefaults::standardUserDefaults().setObjectForKey(vl::Value(launchDate()), "VLRatingDialogShowTimestamp");
}

// As with feedback, the "don't show" mark is set once the user agreed to rate, whether or not a
// store address was found.
void VLRatingController::finishedWithCode(int code) {
  if (code != Rate) return;
  const QUrl store = VLSmallDialogs::httpsSetting(kRatingURLKey);
  if (store.isEmpty())
    VLLog("Rating: no https address of the store page is set");
  else
    VLURLOpener::open(store);
  vl::UserDefaults::standardUserDefaults().setBool(true, "VLRatingDialogDontShow");
}

// --- upgrade announcement --------------------------------------------------------

KWUpgradeAnnouncementDialog::KWUpgradeAnnouncementDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("KWUpgradeAnnouncementDialog"));
  setWindowTitle(QString());
  setWindowModality(Qt::ApplicationModal);
  auto* layout = new QVBoxLayout(this);
  page_ = new QTextBrowser(this);
  // The browser then reports a clicked link without loading it; the handler below passes on http
  // and https links and ignores other schemes.
  page_->setOpenLinks(false);
  page_->setAccessibleName(QStringLiteral("Announcement"));
  layout->addWidget(page_, 1);
  auto* row = new QHBoxLayout();
  dontShowAgain_ = new QCheckBox(localized("Don't show again", "kw"), this);
  close_ = new QPushButton(localized("Close", "kw"), this);
  row->addWidget(dontShowAgain_);
  row->addStretch(1);
  row->addWidget(close_);
  row->setContentsMargins(0, 0, 0, 0);
  layout->addLayout(row);
  resize(640, 480);
  // A clicked link opens in the browser, never in the dialog.
  QObject::connect(page_, &QTextBrowser::anchorClicked, this, [](const QUrl& link) {
    if (link.scheme() == QLatin1String("https") || link.scheme() == QLatin1String("http")) VLURLOpener::open(link);
  });
  // The check box is stored by this button alone. Closing the window in another way leaves the
  // setting as it was.
  QObject::connect(close_, &QPushButton::clicked, this, [this] {
    VLEnvironment::setShowUpgradeAnnouncementDialog(!dontShowAgain_->isChecked());
    done(-1);
  });
}

// The whole body, trimmed, has to be the address, so a trailing line break does no harm. Status 0
// stands for no HTTP answer and is refused, as are 400 and above; an empty body gives no valid
// address.
QUrl KWUpgradeAnnouncementDialog::pageAddressFromAnswer(const QUrl& requested, int status, const QByteArray& body) {
  if (status <= 0 || status > 399) return {};
  const QUrl page(QString::fromUtf8(body).trimmed());
  // The page must be https on the announcement's own host.
  if (!page.isValid() || page.scheme() != QLatin1String("https") ||
      page.host().compare(requested.host(), Qt::CaseInsensitive) != 0)
    return {};
  return page;
}

void KWUpgradeAnnouncementDialog::setPageAddress(const QUrl& address) {
  address_ = address;
  if (address.scheme() != QLatin1String("https")) return;
  QNetworkRequest request(address);
  request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
  request.setTransferTimeout(10000);
  QNetworkReply* reply = VLSmallDialogs::network().get(request);
  // The user may close the dialog before the page arrives. The guarded pointer is then null and
  // the answer is dropped.
  QPointer<QTextBrowser> page = page_;
  QObject::connect(reply, &QNetworkReply::finished, reply, [reply, page] {
    reply->deleteLater();
    // Reading after deleteLater() works because the deletion waits for the event loop. A page
    // longer than 1 << 20 = 1048576 bytes is cut there.
    const QByteArray html = reply->read(kMaxPageBytes);
    if (page && reply->error() == QNetworkReply::NoError) page->setHtml(QString::fromUtf8(html));
  });
}

// The flag works both ways and may be null: true on entry stops the announcement, and it is set to
// true when a dialog is going to open.
void KWUpgradeAnnouncementDialog::showDialogIfNeedWithOtherAnnoyingDialogWasShown(bool* otherDialogWasShown) {
  if ((otherDialogWasShown && *otherDialogWasShown) || !VLEnvironment::showUpgradeAnnouncementDialog()) return;
  const QUrl address = VLSmallDialogs::httpsSetting(kAnnouncementURLKey);
  if (address.isEmpty()) return;
  // Start-up waits for the answer at most a second.
  QNetworkRequest request(address);
  request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
  request.setTransferTimeout(kRequestTimeoutMs);
  QNetworkReply* reply = VLSmallDialogs::network().get(request);
  QEventLoop wait;
  QObject::connect(reply, &QNetworkReply::finished, &wait, &QEventLoop::quit);
  // A second way out of the loop, after 1000 + 200 = 1200 ms, should the finished signal not come.
  // The timer belongs to the loop object and dies with it.
  QTimer::singleShot(kRequestTimeoutMs + 200, &wait, &QEventLoop::quit);
  // User input stays out of this loop, so the user cannot start other work from inside the
  // half-finished start-up.
  wait.exec(QEventLoop::ExcludeUserInputEvents);
  // An unfinished reply counts as status 0, which pageAddressFromAnswer refuses.
  const int status = reply->isFinished() ? reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() : 0;
  const QByteArray body = reply->isFinished() ? reply->read(4096) : QByteArray();
  if (!reply->isFinished()) reply->abort();
  reply->deleteLater();
  const QUrl page = pageAddressFromAnswer(address, status, body);
  if (page.isEmpty()) return;
  if (otherDialogWasShown) *otherDialogWasShown = true;
  // Owned by nobody: it deletes itself when closed. The page starts loading 1.5 s before the
  // dialog opens, and the timer is dropped if the dialog is gone by then.
  auto* dialog = new KWUpgradeAnnouncementDialog();
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setPageAddress(page);
  QTimer::singleShot(1500, dialog, [dialog] { dialog->open(); });
}
