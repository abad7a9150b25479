#include "Browsers/VLAssistantController.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

#include "Platform/Foundation/UserDefaults.h"

VLAssistantController& VLAssistantController::sharedAssistantController() {
  static VLAssistantController* shared = new VLAssistantController();  // lives as long as the process
  return *shared;
}

void VLAssistantController::showDialog() {
  vl::UserDefaults& defaults = vl::UserDefaults::standardUserDefaults();
  if (defaults.boolForKey("VLDidLinkBackRequest")) {
    defaults.setBool(true, "VLDidLinkBackRequest");
    return;
  }
  forceShowDialogWithKind(WelcomePage);
}

void VLAssistantController::forceShowDialogWithKind(int kind) {
  if (!window_) {
    window_ = std::make_unique<QWidget>(nullptr, Qt::Window);
    window_->setWindowTitle(QStringLiteral("Welcome to Vellora 3"));
    auto* layout = new QVBoxLayout(window_.get());
    page_ = new QLabel(window_.get());
    page_->setAlignment(Qt::AlignCenter);
    layout->addWidget(page_);
    window_->resize(640, 420);
  }
  kind_ = kind == SampleBrowser ? SampleBrowser : WelcomePage;
  page_->setText(kind_ == SampleBrowser ? QStringLiteral("Samples") : QStringLiteral("Welcome to Vellora 3"));
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect frame = window_->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window_->move(frame.topLeft());
  }
  window_->show();
  window_->raise();
}

void VLAssistantController::reset() {
  window_.reset();
  page_ = nullptr;
  kind_ = WelcomePage;
}
