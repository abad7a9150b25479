/*
 * Builds and runs a single welcome window with two main pages, an HTML page and a grid of sample
 * and recent documents, and a footer that changes with the page. Widgets are made on the first
 * call to ui(), and the buttons, links and category strip then feed back into the controller's
 * methods. Sample data flows from a folder scan into templates_, from there into
 * imageBrowserViewItems_ and the grid, and okButton() turns the selected item into a document. The
 * strip index, the order of templates_ and the grid order must stay in step, because plain
 * integers are passed between them. Selecting a category re-enters the controller through the
 * strip's callback, so the order of assignments matters there.
 */
#include "Browsers/VLAssistantController.h"

#include <QCloseEvent>
#include <QCollator>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProgressBar>
#include <QScreen>
#include <QStackedWidget>
#include <QTextBrowser>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>

#include "Browsers/VLAssistantTabButtonsView.h"
#include "Browsers/VLEmptyStateLine.h"
#include "Browsers/VLImageBrowserItem.h"
#include "Browsers/VLImageBrowserView.h"
#include "Controls/VLBackgroundView.h"
#include "Controls/VLCheckBox.h"
#include "Controls/VLSharpButton.h"
#include "Controls/VLSkin.h"
#include "Controls/VLURLOpener.h"
#include "Core3/VL3Document.h"
#include "Platform/AppKit/Core/DocumentController.h"
#include "Platform/AppKit/CappedReplyBody.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/UserDefaults.h"
#include "VLEnvironment.h"
#include "VLWorkspace.h"
#include "Window/VLDocumentWindowFiles.h"
#include "Window/VLSmallDialogs.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kTutorialPage = "TUTORIAL_VIEW";
constexpr const char* kGalleryPage = "TEMPLATE_GALLERY";
constexpr const char* kShowWindowFooter = "SHOW_WINDOW_TAB_ID";
constexpr const char* kBackButtonFooter = "BACK_BUTTON_TAB_ID";
constexpr const char* kPlaceholder = "___TUTORIAL_URL_STRING___";
// 4 << 20 is 4 * 1,048,576 = 4,194,304 bytes, the cap given to the body reader of the fetched
// tutorials page.
constexpr int64_t kMaxPageBytes = 4 << 20;
constexpr int kPageTimeoutMs = 20000;

QString localized(const std::string& key, const char* table = "") {
  return QString::fromStdString(vl::Bundle::mainBundle().localizedString(key, {}, table));
}

vl::UserDefaults& defaults() { return vl::UserDefaults::standardUserDefaults(); }

// Finds a stacked page by the "identifier" property that identified() put on it, so callers don't
// depend on the order in which pages were added. Gives null when no page carries the name.
QWidget* page(QStackedWidget* stack, const char* identifier) {
  for (int i = 0; i < stack->count(); ++i)
    if (stack->widget(i)->property("identifier").toString() == QLatin1String(identifier)) return stack->widget(i);
  return nullptr;
}

// Hands the widget back so that naming it can be nested inside the addWidget() call.
QWidget* identified(QWidget* widget, const char* identifier) {
  widget->setProperty("identifier", QString::fromLatin1(identifier));
  return widget;
}

// Looks at the text after the last dot, ignoring case: "Star.VEL3" passes, while
// "Star.vel3/doc.thread" has the suffix "thread" and does not.
bool isSamplePackage(const QString& path) {
  const QString suffix = QFileInfo(path).suffix().toLower();
  return suffix == QLatin1String("vel3") || suffix == QLatin1String("velx");
}

// Sorts its own copy, so the caller's list keeps its order. Names that the collator holds equal
// may come out in either order, since std::sort is not stable.
QStringList sortedCaseInsensitive(QStringList list) {
  QCollator collator;
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  std::sort(list.begin(), list.end(), [&](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });
  return list;
}

// The welcome window: closing it is the "Get Started" of the footer.
class AssistantWindow : public QWidget {
 public:
  // Has no parent widget, so Qt does not delete it along with another window;
  // VLAssistantController::reset() does.
  explicit AssistantWindow(VLAssistantController* controller) : QWidget(nullptr, Qt::Window), controller_(controller) {}

 protected:
  // Closing only hides the widgets, because delete-on-close is not set, and the next show reuses
  // them. The HTML is emptied here and filled again when the welcome page is next selected.
  // Passing the window as sender matters: with no document open it reaches newBlankButton(), which
  // hides the window for senders other than the controller.
  void closeEvent(QCloseEvent* event) override {
    QWidget::closeEvent(event);
    if (auto* browser = findChild<QTextBrowser*>()) browser->setHtml(QString());
    controller_->getStartedButton(this);
  }
  // Activation is the moment at which the "Recent" list may be out of date, so it is refreshed
  // here before the event goes on to QWidget.
  bool event(QEvent* event) override {
    if (event->type() == QEvent::WindowActivate) controller_->windowDidBecomeKey();
    return QWidget::event(event);
  }

 private:
  VLAssistantController* controller_;
};

}  // namespace

// Made on the first call and held by a plain pointer, so no static destructor runs for it at exit,
// when the Qt application object may already be gone.
VLAssistantController& VLAssistantController::sharedAssistantController() {
  static VLAssistantController* controller = new VLAssistantController();
  return *controller;
}

// Methods that need widgets call this first; it builds them once and again after reset().
const VLAssistantUI& VLAssistantController::ui() {
  if (!ui_.window) build();
  return ui_;
}

// Reads ui_ directly rather than through ui(), so that asking does not build the window.
bool VLAssistantController::isVisible() const { return ui_.window && ui_.window->isVisible(); }

// Deleting the window also deletes its child widgets, so the whole of ui_ is replaced to leave no
// dangling pointers. The lists and the index go too, and the next ui() call starts from a fresh
// scan.
void VLAssistantController::reset() {
  delete ui_.window;
  ui_ = VLAssistantUI();
  kind_ = WelcomePage;
  templates_.clear();
  currTemplatesList_.clear();
  imageBrowserViewItems_.clear();
  recentTemplateIndex_ = 0;
}

void VLAssistantController::build() {
  VLAssistantUI& ui = ui_;
  // Must be set before the rest: selectCategoryAtIndex() at the end of build() calls ui(), which
  // would start a second build if the window were still null.
  ui.window = new AssistantWindow(this);
  ui.window->setObjectName(QStringLiteral("Assistant"));
  ui.window->resize(900, 640);
  ui.window->setAutoFillBackground(true);
  QPalette palette = ui.window->palette();
  palette.setColor(QPalette::Window, VLSkin::sharpContentViewColor());
  palette.setColor(QPalette::WindowText, VLSkin::sharpTextColor());
  ui.window->setPalette(palette);
  auto* column = new QVBoxLayout(ui.window);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  ui.windowTitleTextField = new QLabel(ui.window);
  ui.windowTitleTextField->setAlignment(Qt::AlignCenter);
  ui.windowTitleTextField->setMinimumHeight(36);
  column->addWidget(ui.windowTitleTextField);

  ui.contentTabView = new QStackedWidget(ui.window);
  // The welcome page: the page, or the loading state while it loads.
  ui.tabView = new QStackedWidget();
  ui.tutorialsWebView = new QTextBrowser();
  // The browser must not follow links itself. With this off it still emits anchorClicked, and
  // linkClicked() decides where each address goes.
  ui.tutorialsWebView->setOpenLinks(false);
  ui.tutorialsWebView->setOpenExternalLinks(false);
  ui.tutorialsWebView->setContextMenuPolicy(Qt::NoContextMenu);
  ui.tutorialsWebView->setAccessibleName(localized("Welcome Page"));
  QPalette pagePalette = ui.tutorialsWebView->palette();
  pagePalette.setColor(QPalette::Base, QColor(0x2b, 0x2d, 0x31));
  pagePalette.setColor(QPalette::Text, QColor(0xe6, 0xe6, 0xe6));
  pagePalette.setColor(QPalette::Link, QColor(0x6f, 0xa8, 0xff));
  ui.tutorialsWebView->setPalette(pagePalette);
  ui.tabView->addWidget(ui.tutorialsWebView);
  auto* loading = new QWidget();
  auto* loadingLayout = new QVBoxLayout(loading);
  ui.progress = new QProgressBar(loading);
  ui.progress->setRange(0, 0);  // spinning
  ui.progress->setMaximumWidth(160);
  loadingLayout->addWidget(ui.progress, 0, Qt::AlignCenter);
  ui.tabView->addWidget(loading);
  // Widgets created without a parent, such as this stack, are adopted by the stacked widget they
  // are added to, which ties their lifetime to the window.
  ui.contentTabView->addWidget(identified(ui.tabView, kTutorialPage));
  // The sample browser: the category strip over the grid.
  ui.previewContainerBackgroundView = new VLBackgroundView();
  auto* gallery = new QVBoxLayout(ui.previewContainerBackgroundView);
  gallery->setContentsMargins(0, 0, 0, 0);
  gallery->setSpacing(0);
  ui.categoryTabButtons = new VLAssistantTabButtonsView(ui.previewContainerBackgroundView);
  ui.categoryTabButtons->setFixedHeight(30);
  gallery->addWidget(ui.categoryTabButtons);
  ui.catalogContainerBackgroundView = new VLBackgroundView(ui.previewContainerBackgroundView);
  auto* catalog = new QVBoxLayout(ui.catalogContainerBackgroundView);
  catalog->setContentsMargins(0, 0, 0, 0);
  ui.imageBrowserView = new VLImageBrowserView(ui.catalogContainerBackgroundView);
  ui.imageBrowserView->setIdentifier(QStringLiteral("Assistant"));
  ui.imageBrowserView->setAccessibleName(localized("Samples"));
  // Over the grid of an empty "Recent".
  new VLEmptyStateLine(localized("No recent documents yet. The documents you save appear here."), ui.imageBrowserView);
  catalog->addWidget(ui.imageBrowserView);
  gallery->addWidget(ui.catalogContainerBackgroundView, 1);
  ui.contentTabView->addWidget(identified(ui.previewContainerBackgroundView, kGalleryPage));
  column->addWidget(ui.contentTabView, 1);

  // The footer: the show-at-start check box or the back button.
  ui.footerBackgroundView = new VLBackgroundView(ui.window);
  ui.footerBackgroundView->setFixedHeight(52);
  auto* footerLayout = new QVBoxLayout(ui.footerBackgroundView);
  footerLayout->setContentsMargins(12, 8, 12, 8);
  ui.backTabView = new QStackedWidget(ui.footerBackgroundView);
  footerLayout->addWidget(ui.backTabView);
  const QString showTitle = localized("Show this window when Vellora opens");
  auto* showFooter = new QWidget();
  auto* showRow = new QHBoxLayout(showFooter);
  showRow->setContentsMargins(0, 0, 0, 0);
  ui.backButton2 = new VLSharpButton(localized("Back"), showFooter);
  ui.isShowWindowCheck = new VLCheckBox(showTitle, showFooter);
  showRow->addWidget(ui.backButton2);
  showRow->addWidget(ui.isShowWindowCheck);
  showRow->addStretch(1);
  // The order has to match the key list in gotoBtnsAction(), as both are indexed with tag - 1: tag
  // 2 is the second entry in each.
  const char* social[] = {"YPYouTubeURL", "YPFacebookURL", "YPTwitterURL"};
  const char* socialTitles[] = {"YouTube", "Facebook", "Twitter"};
  for (int tag = 1; tag <= 3; ++tag) {
    auto* button = new QPushButton(QString::fromLatin1(socialTitles[tag - 1]), showFooter);
    button->setProperty("tag", tag);
    button->setFlat(true);
    // Decided once, at build time. A button whose setting yields no https address stays hidden
    // until the window is built again.
    button->setVisible(!VLSmallDialogs::httpsSetting(social[tag - 1]).isEmpty());
    QObject::connect(button, &QPushButton::clicked, this, [this, tag] { gotoBtnsAction(tag); });
    ui.socialButtons.push_back(button);
    showRow->addWidget(button);
  }
  ui.sampleBrowserButton = new VLSharpButton(localized("Sample Browser"), showFooter);
  ui.getStartedButton = new VLSharpButton(localized("Get Started"), showFooter);
  ui.getStartedButton->setDefault(true);
  showRow->addWidget(ui.sampleBrowserButton);
  showRow->addWidget(ui.getStartedButton);
  ui.backTabView->addWidget(identified(showFooter, kShowWindowFooter));
  auto* backFooter = new QWidget();
  auto* backRow = new QHBoxLayout(backFooter);
  backRow->setContentsMargins(0, 0, 0, 0);
  ui.backButton = new VLSharpButton(localized("Back"), backFooter);
  ui.isShowWindowCheck2 = new VLCheckBox(showTitle, backFooter);
  ui.blankButton = new VLSharpButton(localized("New Blank"), backFooter);
  ui.closeButton = new VLSharpButton(localized("Cancel"), backFooter);
  ui.chooseButton = new VLSharpButton(localized("Choose"), backFooter);
  backRow->addWidget(ui.backButton);
  backRow->addWidget(ui.isShowWindowCheck2);
  backRow->addStretch(1);
  backRow->addWidget(ui.blankButton);
  backRow->addWidget(ui.closeButton);
  backRow->addWidget(ui.chooseButton);
  ui.backTabView->addWidget(identified(backFooter, kBackButtonFooter));
  column->addWidget(ui.footerBackgroundView);

  // Set-up.
  ui.catalogContainerBackgroundView->setBackgroundColor(VLSkin::sharpBackgroundViewColor());
  ui.previewContainerBackgroundView->setBackgroundColor(VLSkin::sharpContentViewColor());
  ui.footerBackgroundView->setBackgroundColor(VLSkin::sharpContentViewColor());
  for (VLSharpButton* button : {ui.backButton, ui.backButton2, ui.closeButton, ui.blankButton, ui.chooseButton,
                                ui.getStartedButton, ui.sampleBrowserButton})
    button->setBigFontSize(true);
  const bool show = defaults().boolForKey(DefaultsKeys::VLStartupTemplateGallery);
  for (VLCheckBox* check : {ui.isShowWindowCheck, ui.isShowWindowCheck2}) {
    // Set before the signal is connected, so showing the stored value does not write it back to
    // the setting.
    check->setChecked(show);
    QObject::connect(check, &QCheckBox::toggled, this, [this](bool on) { setNeedShowWindow(on); });
  }
  ui.imageBrowserView->awakeFromNib();
  ui.imageBrowserView->setCellSize(QSize(200, 200));
  QObject::connect(ui.imageBrowserView, &VLImageBrowserView::selectionDidChange, this, [this] {
    const QList<int> selection = ui_.imageBrowserView->selectionIndexes();
    // An empty selection leaves the last index in place, so the sample browser can return to it
    // later.
    if (!selection.isEmpty()) recentTemplateIndex_ = selection.front();
  });
  QObject::connect(ui.imageBrowserView, &VLImageBrowserView::itemActivated, this, [this](int index) {
    // The index is only checked against the list; okButton() itself works from the grid's
    // selection.
    if (index >= 0 && index < int(imageBrowserViewItems_.size())) okButton();
  });
  VLAssistantTabButtonsView::Delegate strip;
  strip.didChange = [this](VLAssistantTabButtonsView*) { tabViewDidChangeButtonIndex(); };
  ui.categoryTabButtons->setDelegate(std::move(strip));
  QObject::connect(ui.tutorialsWebView, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) { linkClicked(url); });
  // The two Back buttons differ: this one sits in the sample browser's footer and leads to the
  // welcome page, while backButton2 sits in the welcome footer and leads from the video tutorials
  // to the bundled page.
  QObject::connect(ui.backButton, &QPushButton::clicked, this, [this] { selectCategoryAtIndex(WelcomePage); });
  QObject::connect(ui.backButton2, &QPushButton::clicked, this, [this] { updateScreencastsView(0); });
  QObject::connect(ui.sampleBrowserButton, &QPushButton::clicked, this, [this] { selectCategoryAtIndex(SampleBrowser); });
  QObject::connect(ui.getStartedButton, &QPushButton::clicked, this, [this] { getStartedButton(ui_.getStartedButton); });
  QObject::connect(ui.blankButton, &QPushButton::clicked, this, [this] { newBlankButton(ui_.blankButton); });
  QObject::connect(ui.closeButton, &QPushButton::clicked, this, [this] { cancelButton(ui_.closeButton); });
  QObject::connect(ui.chooseButton, &QPushButton::clicked, this, [this] { okButton(); });
  ui.tabView->setCurrentIndex(1);
  // Runs after the strip and its callback exist, so the captions can be set straight away.
  loadTemplates();
  selectCategoryAtIndex(WelcomePage);
}

void VLAssistantController::showDialog() {
  // Applies to this entry point only; forceShowDialogWithKind() opens the window whatever the flag
  // says.
  if (defaults().boolForKey(DefaultsKeys::VLDidLinkBackRequest)) return;
  forceShowDialogWithKind(WelcomePage);
}

// Moves the window to the middle of the primary screen, shows it and then selects the page. With
// no screen it keeps its position. The result is true in all cases.
bool VLAssistantController::forceShowDialogWithKind(int kind) {
  ui();
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect frame = ui_.window->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    ui_.window->move(frame.topLeft());
  }
  ui_.window->show();
  ui_.window->raise();
  ui_.window->activateWindow();
  selectCategoryAtIndex(kind);
  // Both widgets belong to the sample browser's footer. Opened on the welcome page, the user can
  // later go to the samples and come back; opened directly on the samples, there is no page to go
  // back to, so Back and the check box are hidden.
  ui_.backButton->setVisible(kind == WelcomePage);
  ui_.isShowWindowCheck2->setVisible(kind == WelcomePage);
  return true;
}

// --- pages ------------------------------------------------------------------------------

void VLAssistantController::selectCategoryAtIndex(int index) {
  ui();
  // Whatever is not WelcomePage counts as the sample browser, so kind_ only takes the two enum
  // values.
  if (index != WelcomePage) {
    kind_ = SampleBrowser;
    ui_.windowTitleTextField->setText(localized("Sample Browser"));
    ui_.window->setWindowTitle(localized("Sample Browser"));
    if (templates_.empty()) loadTemplates();
    ui_.contentTabView->setCurrentWidget(page(ui_.contentTabView, kGalleryPage));
    ui_.backTabView->setCurrentWidget(page(ui_.backTabView, kBackButtonFooter));
    int64_t c = defaults().integerForKey(DefaultsKeys::VLAssistantRecentCategoryIndex);
    // The stored index may come from a time when the samples folder held more categories: 7 with
    // four categories becomes 0. The test is done in 64 bits, before the value is narrowed to int.
    // Entry 0 exists because a loaded list has at least "Recent".
    if (c < 0 || c >= int64_t(templates_.size())) c = 0;
    // The remembered item may belong to a longer category: index 5 in a category of three falls
    // back to 0.
    const int t = recentTemplateIndex_ < int(templates_[size_t(c)].templates.size()) ? recentTemplateIndex_ : 0;
    selectTemplateAtIndex(t, int(c));
    return;
  }
  kind_ = WelcomePage;
  ui_.windowTitleTextField->setText(localized("Welcome to Vellora"));
  ui_.window->setWindowTitle(localized("Welcome to Vellora"));
  ui_.contentTabView->setCurrentWidget(page(ui_.contentTabView, kTutorialPage));
  ui_.backTabView->setCurrentWidget(page(ui_.backTabView, kShowWindowFooter));
  updateScreencastsView(0);
}

// Common last step for the bundled page, the fetched page and the error page. Relative names in
// the HTML resolve against base; for bundled pages that is a folder address ending in a slash,
// without which the last folder name would be dropped.
void VLAssistantController::showPage(const QString& html, const QUrl& base) {
  ui_.tutorialsWebView->document()->setBaseUrl(base);
  ui_.tutorialsWebView->setSearchPaths({base.toLocalFile()});
  ui_.tutorialsWebView->setHtml(html);
  ui_.tabView->setCurrentIndex(0);
  ui_.progress->hide();
}

// Switches to the loading state first. Page 0 is then read from the bundle and shown before the
// call returns, while other numbers start a download and return at once; the page or the error
// page appears when the reply finishes.
void VLAssistantController::updateScreencastsView(int pageNumber) {
  ui();
  ui_.tabView->setCurrentIndex(1);
  ui_.progress->show();
  if (pageNumber == 0) {
    const std::string path = vl::Bundle::mainBundle().pathForResource("index", "html");
    QFile file(QString::fromStdString(path));
    QString html;
    // If the file is missing or unreadable, html stays empty and an empty page is shown, so the
    // window does not remain in the loading state.
    if (!path.empty() && file.open(QIODevice::ReadOnly)) html = QString::fromUtf8(file.readAll());
    else VLLog("The welcome page index.html is missing");
    ui_.backButton2->hide();
    ui_.isShowWindowCheck->show();
    ui_.windowTitleTextField->setText(localized("Welcome to Vellora"));
    showPage(html, QUrl::fromLocalFile(QFileInfo(QString::fromStdString(path)).absolutePath() + QLatin1Char('/')));
    return;
  }
  ui_.backButton2->show();
  ui_.windowTitleTextField->setText(localized("Video Tutorials"));
  const QUrl base = VLSmallDialogs::httpsSetting(kSupportAddressKey);
  if (base.isEmpty()) {
    loadErrorPage();
    return;
  }
  // Resolution replaces what follows the last slash of the base path: "/help/" gives
  // "/help/tutorials.php", but "/help" gives "/tutorials.php".
  const QUrl address = base.resolved(QUrl(QStringLiteral("tutorials.php")));
  if (!network_) network_ = std::make_unique<QNetworkAccessManager>();
  QNetworkRequest request(address);
  // Counts time without progress, not the total: the transfer is aborted after 20 seconds in which
  // no bytes move, and finished is still emitted, with an error.
  request.setTransferTimeout(kPageTimeoutMs);
  // Redirects are followed, but not from https down to http.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
  QNetworkReply* reply = network_->get(request);
  // Shared with the lambda below, which keeps the reader alive until the reply has finished.
  std::shared_ptr<vl::CappedReplyBody> body = vl::CappedReplyBody::attach(reply, kMaxPageBytes);
  QObject::connect(reply, &QNetworkReply::finished, this, [this, reply, body, address] {
    // Deletion is deferred because this code runs inside a signal of the reply itself.
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // finish() stands first so that it runs whatever the other tests would say. A reply without an
    // HTTP status gives 0 here, and codes such as 204 or 404 also lead to the error page.
    if (!body->finish(reply) || reply->error() != QNetworkReply::NoError || status != 200) {
      VLLog("The video tutorials page could not be loaded (%s, status %d)",
            reply->errorString().toUtf8().constData(), status);
      loadErrorPage();
      return;
    }
    showPage(QString::fromUtf8(body->take()), address);
  });
}

// Fills the bundled error page with the welcome page's web address. The progress bar is hidden
// before the file is looked for, so if the page can't be read the loading state stays in view
// without a running bar.
void VLAssistantController::loadErrorPage() {
  const std::string path = vl::Bundle::mainBundle().pathForResource("error_tutorial_page", "html");
  ui_.progress->hide();
  if (path.empty()) {
    VLLog("error_tutorial_page.html not exist.");
    return;
  }
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::ReadOnly)) {
    VLLog("error_tutorial_page.html not loaded. Error: %s", file.errorString().toUtf8().constData());
    return;
  }
  QString html = QString::fromUtf8(file.readAll());
  const QUrl main = VLSmallDialogs::httpsSetting(kWelcomePageAddressKey);
  const QString mainURL =
      main.isEmpty() ? QString()
                     : main.toString() + parametersString(shortNameCurrentLocalization(vl::Bundle::mainBundle().localizations()),
                                                          vl::Bundle::mainBundle().objectForInfoDictionaryKey("CFBundleShortVersionString").isString()
                                                              ? QString::fromStdString(vl::Bundle::mainBundle().objectForInfoDictionaryKey("CFBundleShortVersionString").stringValue())
                                                              : QString(),
                                                          QString::fromStdString(VLEnvironment::bundleVersion()));
  // The count serves only the log message; the replacement below acts on each occurrence, and on
  // none if there is none.
  const qsizetype count = html.count(QLatin1String(kPlaceholder));
  if (count != 1) VLLog("replace '___TUTORIAL_URL_STRING___' in 'error_tutorial_page.html'] != 1");
  // The address lands in HTML, so it is escaped: "?lang=en&from=qmk" is written as
  // "?lang=en&amp;from=qmk" and the browser reads it back as the plain address. Without a
  // configured address the placeholder is replaced by nothing.
  html.replace(QLatin1String(kPlaceholder), mainURL.toHtmlEscaped());
  showPage(html, QUrl::fromLocalFile(QFileInfo(QString::fromStdString(path)).absolutePath() + QLatin1Char('/')));
}

// Takes the first localization in the list, or "en" for an empty list. Only the exact code "ja" is
// changed, to "jp"; "ja-JP" passes through as it is.
QString VLAssistantController::shortNameCurrentLocalization(const std::vector<std::string>& localizations) {
  QString code = localizations.empty() ? QStringLiteral("en") : QString::fromStdString(localizations.front());
  if (code == QLatin1String("ja")) code = QStringLiteral("jp");
  return code;
}

// With "en", "1.2" and "345" the result is "?lang=en&from=qmk&ver=1.2&build=345". An empty short
// version drops the "&ver=" part, while the other three are present in all cases.
QString VLAssistantController::parametersString(const QString& localization, const QString& shortVersion,
                                                const QString& build) {
  QString out = QStringLiteral("?lang=") + localization + QStringLiteral("&from=qmk");
  if (!shortVersion.isEmpty()) out += QStringLiteral("&ver=") + shortVersion;
  out += QStringLiteral("&build=") + build;
  return out;
}

// The first match wins, and the fragments are tested before the scheme: an https address that ends
// in "#gallery" opens the sample browser, not the desktop's browser. The comparison is
// case-sensitive, so "#Gallery" is no command.
VLAssistantController::Navigation VLAssistantController::navigationPolicy(const QUrl& url, const QString& parentClass) {
  const QString address = url.toString();
  if (address.endsWith(QLatin1String("#gallery"))) return Navigation::Gallery;
  if (address.endsWith(QLatin1String("#tutorials"))) return Navigation::Tutorials;
  if (address.endsWith(QLatin1String("#welcome"))) return Navigation::Welcome;
  if (address.endsWith(QLatin1String("#close"))) return Navigation::Close;
  if (parentClass.toLower() == QLatin1String("watch-youtube")) return Navigation::OpenInBrowser;
  // The page view fetches nothing: addresses outside the bundle go to the desktop's browser.
  if (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")) return Navigation::OpenInBrowser;
  return Navigation::Proceed;
}

// Clicks in the text browser arrive with the address alone, so parentClass is empty for them; the
// class rule applies to callers that pass one.
void VLAssistantController::linkClicked(const QUrl& url, const QString& parentClass) {
  switch (navigationPolicy(url, parentClass)) {
    case Navigation::Gallery:
      selectCategoryAtIndex(SampleBrowser);
      break;
    case Navigation::Tutorials:
      updateScreencastsView(1);
      break;
    case Navigation::Welcome:
      selectCategoryAtIndex(WelcomePage);
      break;
    case Navigation::Close:
      // With a document open the window is just hidden. Otherwise a blank document is made with
      // the controller as sender, and newBlankButton() leaves the window up for that sender.
      if (hasOpenDocument()) cancelButton(this);
      else newBlankButton(this);
      break;
    case Navigation::OpenInBrowser:
      // The scheme is tested again because the class rule can give OpenInBrowser for an address of
      // another scheme, which is then ignored.
      if (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http")) VLURLOpener::open(url);
      break;
    // Other schemes end up here as well: a mailto: link is neither relative nor a local file, so
    // nothing happens.
    case Navigation::Proceed:
      // Only pages of the bundle are shown in place.
      if (url.isRelative() || url.isLocalFile()) ui_.tutorialsWebView->setSource(url);
      break;
  }
}

// --- samples ----------------------------------------------------------------------------

std::vector<VLAssistantController::Category> VLAssistantController::categoriesOfFolder(const std::string& folder,
                                                                                      const QStringList& recentDocuments) {
  // Makes one category per non-empty direct subfolder and then adds "Recent", even when the folder
  // yields nothing. The result therefore has at least one entry, which callers rely on when they
  // take back() or index 0.
  std::vector<Category> out;
  const QDir root(QString::fromStdString(folder));
  const QStringList entries = sortedCaseInsensitive(root.entryList(QDir::AllEntries | QDir::NoDotAndDotDot));
  if (entries.isEmpty()) VLLog("no templates given at path - '%s'", folder.c_str());
  for (const QString& entry : entries) {
    const QString path = root.filePath(entry);
    if (!QFileInfo(path).isDir()) continue;
    QStringList subpaths;
    // Walks the whole subtree but keeps paths relative to the category folder, so that sorting and
    // titles include the inner folders.
    QDirIterator it(path, QDir::AllEntries | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) subpaths << QDir(path).relativeFilePath(it.next());
    // A folder with nothing in it makes no category; one with files but no sample packages still
    // does, with an empty list.
    if (subpaths.isEmpty()) continue;
    Category category{localized(entry.toStdString(), "LocalizableNames"), {}, 0};
    for (const QString& sub : sortedCaseInsensitive(subpaths)) {
      if (!isSamplePackage(sub)) continue;
      // Links are resolved to the real path. The result is empty for a link whose target is gone,
      // and the next test drops it.
      const QString resolved = QFileInfo(QDir(path).filePath(sub)).canonicalFilePath();
      // A package is a folder; a sample inside another package's folder is still offered.
      if (resolved.isEmpty() || !QFileInfo(resolved).isDir()) continue;
      // Cuts the suffix and its dot: "Badges/Star.vel3" has 16 characters, 16 - 4 - 1 = 11,
      // leaving "Badges/Star". That text, inner folder included, is the key for the localized
      // title.
      const QString title = sub.left(sub.size() - QFileInfo(sub).suffix().size() - 1);
      category.templates.push_back({localized(title.toStdString()), resolved.toStdString()});
    }
    out.push_back(std::move(category));
  }
  Category recent{localized("Recent"), {}, kRecentTag};
  // Keeps the order of the incoming list. The title drops only the last suffix, so "Logo.v2.vel3"
  // becomes "Logo.v2".
  for (const QString& document : recentDocuments)
    if (!document.isEmpty()) recent.templates.push_back({QFileInfo(document).completeBaseName(), document.toStdString()});
  out.push_back(std::move(recent));
  return out;
}

// Tries the entries in order and takes the first that exists, so a package with both Quicklook
// pictures gives the PNG.
std::string VLAssistantController::previewOfSample(const std::string& package) {
  for (const char* entry : {"Quicklook/Preview.png", "Preview/preview.png", "Quicklook/Preview.jpg"}) {
    const fs::path candidate = fs::path(package) / entry;
    if (QFileInfo::exists(QString::fromStdString(candidate.string()))) return candidate.string();
  }
  return {};
}

// Rescans the folder and hands the titles to the strip. Other methods use the strip's index
// directly on templates_, which holds as long as each category has a title, since untitled ones
// get no tab.
void VLAssistantController::loadTemplates() {
  templates_ = categoriesOfFolder(VLWorkspace::templatePath(), VLDocumentWindowFiles::recentDocuments());
  QStringList captions;
  std::vector<int> tags;
  for (const Category& category : templates_)
    if (!category.title.isEmpty()) {
      captions << category.title;
      tags.push_back(category.tag);
    }
  // The method can be called before the window is built; then only the list is filled.
  if (ui_.categoryTabButtons) {
    ui_.categoryTabButtons->setTabCaptions(captions);
    ui_.categoryTabButtons->setTabTags(tags);
  }
}

// Rebuilds the grid for one category, with an index outside the list treated as 0. It leaves the
// strip and the selection alone, so callers select an item afterwards.
void VLAssistantController::loadSlidesForCategoryAtIndex(int index) {
  if (templates_.empty()) return;
  if (index < 0 || index >= int(templates_.size())) index = 0;
  currTemplatesList_ = templates_[size_t(index)].templates;
  imageBrowserViewItems_.clear();
  for (const Template& sample : currTemplatesList_) {
    // Sample categories hold only such packages already, so in practice this filters "Recent":
    // documents with other suffixes stay in templates_ but get no grid item.
    if (!isSamplePackage(QString::fromStdString(sample.path))) continue;
    const std::string preview = previewOfSample(sample.path);
    auto item = VLImageBrowserItem::itemWithPath(preview.empty() ? std::nullopt : std::optional<std::string>(preview));
    // The path travels with the item; okButton() reads it back from here rather than from
    // templates_.
    item->setRepresentedObject(vl::Value(sample.path));
    item->setImageTitle(sample.title.toStdString());
    imageBrowserViewItems_.push_back(std::move(item));
  }
  ui_.imageBrowserView->setItems(imageBrowserViewItems_);
  // The line belongs to "Recent" alone, so an empty sample category shows a bare grid. The test
  // uses the filtered items, not the raw list.
  VLEmptyStateLine::of(ui_.imageBrowserView)->setAreaEmpty(templates_[size_t(index)].tag == kRecentTag && imageBrowserViewItems_.empty());
}

// Stores the category for the next opening and selects the item. If the strip already stands on
// the category, the grid is not refilled, so a caller that changed the contents must run
// loadSlidesForCategoryAtIndex() first.
void VLAssistantController::selectTemplateAtIndex(int templateIndex, int categoryIndex) {
  defaults().setInteger(categoryIndex, DefaultsKeys::VLAssistantRecentCategoryIndex);
  recentTemplateIndex_ = templateIndex;
  if (ui_.categoryTabButtons->selectedIndex() != categoryIndex) {
    ui_.categoryTabButtons->setSelectedIndex(categoryIndex);  // fills the grid and selects item 0
    // Moving the strip calls back into this method with item 0. For (3, 2) with the strip on 0,
    // the inner call (0, 2) finds the strip in place and sets the index to 0; this line restores 3
    // before the item is selected.
    recentTemplateIndex_ = templateIndex;
  }
  ui_.imageBrowserView->setSelectionIndexes({templateIndex});
  ui_.imageBrowserView->scrollTo(ui_.imageBrowserView->model()->index(templateIndex, 0));
}

// Runs for a click on the strip as well as for a change made by selectTemplateAtIndex(). An index
// outside the list leaves the grid as it was and is only logged.
void VLAssistantController::tabViewDidChangeButtonIndex() {
  const int i = ui_.categoryTabButtons->selectedIndex();
  if (i >= 0 && i < int(templates_.size())) {
    loadSlidesForCategoryAtIndex(i);
    selectTemplateAtIndex(0, i);
  } else {
    VLLog("Sample Browser: category index %di out of bounds [0..%zui]", i, templates_.size() - 1);
  }
}

// Relies on "Recent" being the last category: with four categories it is index 3. False while no
// strip or no list exists.
bool VLAssistantController::isRecentCategorySelected() const {
  return ui_.categoryTabButtons && !templates_.empty() &&
         ui_.categoryTabButtons->selectedIndex() == int(templates_.size()) - 1;
}

// Replaces only the "Recent" entry, and only while it is selected. Removing it by tag and
// appending the new one keeps it last and leaves the number of categories unchanged, so the
// strip's captions and index remain valid.
void VLAssistantController::windowDidBecomeKey() {
  if (!isRecentCategorySelected()) return;
  templates_.erase(std::remove_if(templates_.begin(), templates_.end(), [](const Category& c) { return c.tag == kRecentTag; }),
                   templates_.end());
  std::vector<Category> fresh = categoriesOfFolder(std::string(), VLDocumentWindowFiles::recentDocuments());
  // Only the last entry of the new list is used, as that is where "Recent" stands; the sample
  // categories in templates_ stay as they are.
  templates_.push_back(std::move(fresh.back()));
  const int index = int(templates_.size()) - 1;
  // Has to be called directly: the strip's index does not change, so its callback would not refill
  // the grid. The selection then returns to the first item.
  loadSlidesForCategoryAtIndex(index);
  selectTemplateAtIndex(0, index);
}

// --- buttons ----------------------------------------------------------------------------

bool VLAssistantController::hasOpenDocument() const {
  auto* controller = vl::DocumentController::sharedDocumentController();
  return controller && !controller->documents().empty();
}

void VLAssistantController::hideWindow() {
  if (ui_.window) ui_.window->hide();
}

// Opens a recent document itself, but for a sample makes an untitled document with the sample's
// contents. The window is hidden as the last step of both ways, so each early return leaves it up
// for another choice.
void VLAssistantController::okButton() {
  const QList<int> selection = ui_.imageBrowserView->selectionIndexes();
  if (selection.isEmpty() || selection.front() >= int(imageBrowserViewItems_.size())) return;
  const vl::Value represented = imageBrowserViewItems_[size_t(selection.front())]->representedObject();
  if (!represented.isString()) return;
  const std::string sample = represented.stringValue();
  auto* controller = vl::DocumentController::sharedDocumentController();
  if (!controller) return;
  if (isRecentCategorySelected()) {
    if (!VLDocumentWindowFiles::openDocumentAtPath(QString::fromStdString(sample), ui_.window)) return;
    hideWindow();
    return;
  }
  std::string error;
  std::shared_ptr<vl::Document> made = controller->makeUntitledDocumentOfType(VL3Document::nativeType, &error);
  // One test covers both failures: the cast gives null when no document was made and when it is of
  // another class.
  auto document = std::dynamic_pointer_cast<VL3Document>(made);
  if (!document) {
    VLLog("Sample Browser: no document could be made: %s", error.c_str());
    return;
  }
  // Only the sample's "doc.thread" is read; a broken one leaves the document without layers.
  QFile thread(QString::fromStdString((fs::path(sample) / "doc.thread").string()));
  // Stays empty when the file can't be opened, which the parser call below accepts as its input.
  std::optional<vl::Data> data;
  if (thread.open(QIODevice::ReadOnly)) {
    const QByteArray bytes = thread.readAll();
    data = vl::Data(bytes.begin(), bytes.end());
  }
  const vl::Value dictionary = VLWorkspace::dictionaryFromXMLData(data);
  // Loading comes before the document is added and its windows are made, so they open on the
  // sample's contents. Only the parsed data is passed on, not the sample's path.
  if (dictionary.isDictionary()) document->loadDocumentData(dictionary);
  controller->addDocument(document);
  document->updateChangeCount(vl::Document::ChangeDone);
  document->makeWindowControllers();
  document->showWindows();
  hideWindow();
}

// The sender decides what happens to the window after success: buttons and the window itself pass
// their own pointer and it is hidden, while the controller as sender leaves it visible. On failure
// it stays visible for both.
void VLAssistantController::newBlankButton(const QObject* sender) {
  auto* controller = vl::DocumentController::sharedDocumentController();
  if (!controller) return;
  std::string error;
  if (!controller->openUntitledDocumentAndDisplay(true, &error)) {
    VLLog("A blank document could not be made: %s", error.c_str());
    return;
  }
  if (sender != this) hideWindow();
}

// With no document open, cancelling makes a blank one, so the user is not left with neither a
// document nor this window.
void VLAssistantController::cancelButton(const QObject* sender) {
  if (!hasOpenDocument()) newBlankButton(sender);
  else hideWindow();
}

// With a document open, cancelButton() takes its hiding branch, so nothing new is made. Otherwise
// the original sender is passed on, since newBlankButton() hides the window according to it.
void VLAssistantController::getStartedButton(const QObject* sender) {
  if (hasOpenDocument()) cancelButton(this);
  else newBlankButton(sender);
}

// Stores the choice and copies it to the check box of the other footer. The pointers are null
// before the window is built, and then only the setting is written.
void VLAssistantController::setNeedShowWindow(bool on) {
  VLEnvironment::setNeedShowWelcomeWindow(on);
  for (VLCheckBox* check : {ui_.isShowWindowCheck, ui_.isShowWindowCheck2})
    if (check && check->isChecked() != on) {
      // Without the blocker, setChecked() would emit toggled and call this method again. It ends
      // with the block, so later clicks are reported as usual.
      const QSignalBlocker block(check);
      check->setChecked(on);
    }
}

// Tags run from 1 to 3 and are reduced by one for the array; 0 or 4 is logged and ignored. The
// setting is read again at each click, and an empty one opens nothing.
void VLAssistantController::gotoBtnsAction(int tag) {
  const char* keys[] = {"YPYouTubeURL", "YPFacebookURL", "YPTwitterURL"};
  if (tag < 1 || tag > 3) {
    VLLog("youtube-facebook-twitter: no link with the tag %d", tag);
    return;
  }
  const QUrl url = VLSmallDialogs::httpsSetting(keys[tag - 1]);
  if (!url.isEmpty()) VLURLOpener::open(url);
}
