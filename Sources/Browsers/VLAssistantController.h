#pragma once
// VLAssistantController: the welcome window: kind 0 the welcome page, kind 1
// the sample browser. For now a plain window naming the page it shows.
#include <QWidget>
#include <memory>

class QLabel;

class VLAssistantController {
 public:
  enum Kind : int { WelcomePage = 0, SampleBrowser = 1 };

  static VLAssistantController& sharedAssistantController();

  // The welcome page, unless a live-link edit request has set
  // "VLDidLinkBackRequest": then it only stores YES there again.
  void showDialog();
  // Centres and shows the window with the page of that kind.
  void forceShowDialogWithKind(int kind);

  QWidget* window() const { return window_.get(); }
  bool isVisible() const { return window_ && window_->isVisible(); }
  int kind() const { return kind_; }
  // Closes and drops the window (tests).
  void reset();

 private:
  VLAssistantController() = default;
  std::unique_ptr<QWidget> window_;
  QLabel* page_ = nullptr;
  int kind_ = WelcomePage;
};
