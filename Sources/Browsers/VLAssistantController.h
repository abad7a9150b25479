#pragma once
// VLAssistantController: the welcome window. Page 0 is the welcome page (an
// HTML page of the bundle, with links to the sample browser, a blank
// document and the video tutorials); page 1 is the sample browser: the
// bundle's sample documents by category plus the recent documents, from
// which a copy of a sample, a recent document or a blank document is opened.
//
// The pages are shown in a text browser that runs no script and fetches
// nothing by itself; addresses outside the bundle open in the desktop's
// browser. The video-tutorials page is fetched over https from the support
// address setting and shown the same way, or the error page in its place.
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Foundation/Value.h"

class QLabel;
class QNetworkAccessManager;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTextBrowser;
class QWidget;
class VLAssistantTabButtonsView;
class VLBackgroundView;
class VLCheckBox;
class VLImageBrowserItem;
class VLImageBrowserView;
class VLSharpButton;

// The interface "Assistant".
struct VLAssistantUI {
  QWidget* window = nullptr;
  QLabel* windowTitleTextField = nullptr;
  QStackedWidget* contentTabView = nullptr;  // "TUTORIAL_VIEW", "TEMPLATE_GALLERY" (property "identifier")
  QStackedWidget* backTabView = nullptr;     // "SHOW_WINDOW_TAB_ID", "BACK_BUTTON_TAB_ID"
  QStackedWidget* tabView = nullptr;         // 0 the page, 1 loading
  QTextBrowser* tutorialsWebView = nullptr;
  QProgressBar* progress = nullptr;
  VLCheckBox* isShowWindowCheck = nullptr;
  VLCheckBox* isShowWindowCheck2 = nullptr;
  VLSharpButton* backButton = nullptr;
  VLSharpButton* backButton2 = nullptr;
  VLSharpButton* closeButton = nullptr;
  VLSharpButton* blankButton = nullptr;
  VLSharpButton* chooseButton = nullptr;
  VLSharpButton* getStartedButton = nullptr;
  VLSharpButton* sampleBrowserButton = nullptr;
  std::vector<QPushButton*> socialButtons;  // tags 1 to 3
  VLBackgroundView* catalogContainerBackgroundView = nullptr;
  VLBackgroundView* previewContainerBackgroundView = nullptr;
  VLBackgroundView* footerBackgroundView = nullptr;
  VLAssistantTabButtonsView* categoryTabButtons = nullptr;
  VLImageBrowserView* imageBrowserView = nullptr;
};

class VLAssistantController : public QObject {
 public:
  enum Kind : int { WelcomePage = 0, SampleBrowser = 1 };
  static constexpr int kRecentTag = 100;
  struct DefaultsKeys {
    static constexpr const char* VLStartupTemplateGallery = "VLStartupTemplateGallery";
    static constexpr const char* VLDidLinkBackRequest = "VLDidLinkBackRequest";
    static constexpr const char* VLAssistantRecentCategoryIndex = "VLAssistantRecentCategoryIndex";
  };
  // Settings (user defaults, else Info keys) of the maker's pages; https only.
  static constexpr const char* kSupportAddressKey = "VLWelcomeSupportURL";
  static constexpr const char* kWelcomePageAddressKey = "VLWelcomePageURL";

  struct Template {
    QString title;
    std::string path;
  };
  struct Category {
    QString title;
    std::vector<Template> templates;
    int tag = 0;
  };

  static VLAssistantController& sharedAssistantController();

  // The welcome page, unless a live-link edit request has set "VLDidLinkBackRequest".
  void showDialog();
  bool forceShowDialogWithKind(int kind);

  const VLAssistantUI& ui();
  QWidget* window() const { return ui_.window; }
  bool isVisible() const;
  int kind() const { return kind_; }
  // Closes and drops the window (tests).
  void reset();

  // Pages and categories.
  void selectCategoryAtIndex(int index);
  void updateScreencastsView(int page);
  void loadTemplates();
  const std::vector<Category>& templates() const { return templates_; }
  void loadSlidesForCategoryAtIndex(int index);
  void selectTemplateAtIndex(int templateIndex, int categoryIndex);
  void tabViewDidChangeButtonIndex();
  bool isRecentCategorySelected() const;
  int recentTemplateIndex() const { return recentTemplateIndex_; }

  // Buttons.
  void okButton();
  void newBlankButton(const QObject* sender);
  void cancelButton(const QObject* sender);
  void getStartedButton(const QObject* sender);
  void setNeedShowWindow(bool on);
  void gotoBtnsAction(int tag);
  void windowDidBecomeKey();

  // A link clicked in a page.
  void linkClicked(const QUrl& url, const QString& parentClass = QString());

  // The categories of the samples folder (sorted, packages found at any
  // depth) followed by the recent documents (tag 100), always last.
  static std::vector<Category> categoriesOfFolder(const std::string& folder, const QStringList& recentDocuments);
  // The sample's preview picture; empty when it has none.
  static std::string previewOfSample(const std::string& package);
  // "?lang=..&from=qmk[&ver=..]&build=..".
  static QString parametersString(const QString& localization, const QString& shortVersion, const QString& build);
  static QString shortNameCurrentLocalization(const std::vector<std::string>& localizations);
  // What a link asks for.
  enum class Navigation { Gallery, Tutorials, Welcome, Close, OpenInBrowser, Proceed };
  static Navigation navigationPolicy(const QUrl& url, const QString& parentClass);

 private:
  VLAssistantController() = default;
  void build();
  void loadErrorPage();
  void showPage(const QString& html, const QUrl& base);
  void hideWindow();
  bool hasOpenDocument() const;

  VLAssistantUI ui_;
  int kind_ = WelcomePage;
  std::vector<Category> templates_;
  std::vector<Template> currTemplatesList_;
  std::vector<std::shared_ptr<VLImageBrowserItem>> imageBrowserViewItems_;
  int recentTemplateIndex_ = 0;
  std::unique_ptr<QNetworkAccessManager> network_;
};
