#pragma once
// The three small windows about the program itself: the upgrade
// announcement (a page shown once after start-up), the feedback form (sends
// name, e-mail and comments to the maker's support site) and the rating
// prompt (opens the store page). The addresses are settings: user defaults
// of the same names as the Info keys, else the Info dictionary's values;
// only https addresses are used.
#include <QDialog>
#include <QString>
#include <QUrl>
#include <optional>
#include <string>

#include "Platform/Foundation/Value.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QNetworkAccessManager;
class QPlainTextEdit;
class QPushButton;
class QTextBrowser;

namespace VLSmallDialogs {
// The setting (user default, else Info key) as an https address; empty
// (logged) when unset or not https.
QUrl httpsSetting(const char* key);
QNetworkAccessManager& network();
}  // namespace VLSmallDialogs

class VLFeedbackController : public QDialog {
 public:
  static constexpr const char* kFeedbackFormURLKey = "VLFeedbackFormURL";
  explicit VLFeedbackController(QWidget* parent = nullptr);

  // Shows the form window-modal on the window and answers its code: 1 sent,
  // 0 cancelled or closed, 2 "don't show".
  static int showFeedbackDialogModalForWindow(QWidget* window);
  // What the modal run does before its loop (the test drives the rest).
  void prepare();

  static QString urlEncodeValue(const QString& value);
  static bool isValidEmail(const QString& address);
  // The request the form sends; empty without a usable address.
  QUrl formRequest() const;
  void submitForm();

  QLineEdit* nameTextField() const { return name_; }
  QLineEdit* emailTextField() const { return email_; }
  QPlainTextEdit* feedbackTextField() const { return feedback_; }
  QPushButton* okButton() const { return ok_; }
  QPushButton* cancelButton() const { return cancel_; }
  QPushButton* dontShowButton() const { return dontShow_; }
  QLabel* emailWarningTextField() const { return warning_; }
  QLabel* emailWarningImageView() const { return warningImage_; }

 private:
  void finishedWithCode(int code);
  QLineEdit* name_;
  QLineEdit* email_;
  QPlainTextEdit* feedback_;
  QPushButton* ok_;
  QPushButton* cancel_;
  QPushButton* dontShow_;
  QLabel* warning_;
  QLabel* warningImage_;
};

class VLRatingController : public QDialog {
 public:
  static constexpr const char* kRatingURLKey = "YPRatingURL";
  enum Tag { Later = 0, Rate = 1, NoThanks = 2 };
  explicit VLRatingController(QWidget* parent = nullptr);
  static int showRatingDialogModalForWindow(QWidget* window);
  void prepare();
  QPushButton* buttonWithTag(int tag) const;

 private:
  void finishedWithCode(int code);
  QPushButton* buttons_[3] = {};
};

class KWUpgradeAnnouncementDialog : public QDialog {
 public:
  static constexpr const char* kAnnouncementURLKey = "VLUpgradeAnnouncementURL";
  static constexpr int kRequestTimeoutMs = 1000;
  static constexpr qint64 kMaxPageBytes = 1 << 20;

  // Unless another dialog was shown or the announcement is switched off,
  // asks the announcement address (without blocking start-up); an answer
  // naming an https page of the same host opens the dialog 1.5 s later.
  static void showDialogIfNeedWithOtherAnnoyingDialogWasShown(bool* otherDialogWasShown);

  explicit KWUpgradeAnnouncementDialog(QWidget* parent = nullptr);
  // Shows the page at the address (https only); links open in the browser.
  void setPageAddress(const QUrl& address);
  QUrl pageAddress() const { return address_; }
  QCheckBox* dontShowAgainButton() const { return dontShowAgain_; }
  QPushButton* closeButton() const { return close_; }
  QTextBrowser* webView() const { return page_; }
  // The page address an announcement answer names, or empty.
  static QUrl pageAddressFromAnswer(const QUrl& requested, int status, const QByteArray& body);

 private:
  QUrl address_;
  QTextBrowser* page_;
  QCheckBox* dontShowAgain_;
  QPushButton* close_;
};
