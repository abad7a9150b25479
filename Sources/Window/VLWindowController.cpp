#include "Window/VLWindowController.h"

#include <QApplication>
#include <QCloseEvent>

#include "Canvas/VLView.h"
#include "Core3/VL3Document.h"
#include "Core3/VLLayersController.h"
#include "Platform/AppKit/Core/DocumentController.h"
#include "Platform/AppKit/Core/InterfaceRegistry.h"
#include "Platform/AppKit/MainMenu.h"
#include "VLNotifications.h"

namespace {

// The document window: closing it closes its document.
class VLDocumentWindow : public QMainWindow {
 public:
  explicit VLDocumentWindow(VLWindowController* owner) : owner_(owner) {}

 protected:
  void closeEvent(QCloseEvent* event) override {
    QMainWindow::closeEvent(event);
    if (!event->isAccepted()) return;
    vl::Document* document = owner_->document();
    if (!document) return;
    // Dropping the document releases this window's controller, so finish the
    // close first.
    QMetaObject::invokeMethod(
        qApp,
        [document] {
          if (auto* controller = vl::DocumentController::sharedDocumentController()) {
            for (const auto& d : controller->documents())
              if (d.get() == document) {
                std::shared_ptr<vl::Document> keep = d;
                controller->removeDocument(document);
                keep->close();
                return;
              }
          }
        },
        Qt::QueuedConnection);
  }

 private:
  VLWindowController* owner_;
};

}  // namespace

VLWindowController::VLWindowController()
    : vl::WindowController("Document"), layersController_(std::make_shared<VLLayersController>()) {}

VLWindowController::~VLWindowController() {
  observations_.clear();
  if (window_) window_->hide();
}

void VLWindowController::registerInterface() {
  vl::InterfaceRegistry::registerInterface("Document", [](void*) {
    return std::any(std::shared_ptr<vl::WindowController>(std::make_shared<VLWindowController>()));
  });
}

QObject* VLWindowController::window() { return mainWindow(); }

QMainWindow* VLWindowController::mainWindow() {
  if (!window_) loadWindow();
  return window_.get();
}

VLViewInterface* VLWindowController::view() const { return view_; }

void VLWindowController::loadWindow() {
  window_ = std::make_unique<VLDocumentWindow>(this);
  window_->setAttribute(Qt::WA_DeleteOnClose, false);
  view_ = new VLView(window_.get());
  window_->setCentralWidget(view_);
  window_->resize(900, 600);
  vl::MainMenu::build(window_.get());
  view_->setLayersController(layersController_.get());
  layersController_->setView(view_);
  if (auto* d = dynamic_cast<VL3Document*>(document())) view_->setDocument(d);
  synchronizeWindowTitle();
}

void VLWindowController::setDocument(vl::Document* document) {
  vl::WindowController::setDocument(document);
  observations_.clear();
  auto* d = dynamic_cast<VL3Document*>(document);
  std::shared_ptr<VL3Document> shared;
  if (d) shared = std::dynamic_pointer_cast<VL3Document>(d->weak_from_this().lock());
  layersController_->bindContentToDocument(shared);
  if (view_) view_->setDocument(d);
  if (!d) return;
  vl::NotificationCenter& center = vl::NotificationCenter::defaultCenter();
  observations_.push_back(center.addObserver(VLValidateViewNotification, d, [this](const vl::Notification&) {
    if (view_) {
      view_->update();
      view_->updateServiceLayer();
    }
  }));
  observations_.push_back(center.addObserver(VLValidateSelectionNotification, d, [this](const vl::Notification&) {
    if (view_) layersController_->setSelectionIndexes(view_->selectedLayerIndexes());
  }));
  observations_.push_back(center.addObserver(VLValidateViewFromPrefsNotification, nullptr,
                                             [this](const vl::Notification&) {
                                               if (view_) view_->update();
                                             }));
  observations_.push_back(center.addObserver(VLDocumentChangedEditedStateNotification, d,
                                             [this](const vl::Notification&) { synchronizeWindowTitle(); }));
  synchronizeWindowTitle();
}

void VLWindowController::synchronizeWindowTitle() {
  if (!window_) return;
  vl::Document* d = document();
  window_->setWindowTitle(QString::fromStdString(d ? d->displayName() : std::string("Vellora 3")) +
                          QStringLiteral("[*]"));
  window_->setWindowModified(d && d->isDocumentEdited());
}

void VLWindowController::showWindow() {
  QMainWindow* w = mainWindow();
  w->show();
  w->raise();
  w->activateWindow();
  if (auto* controller = vl::DocumentController::sharedDocumentController()) controller->setCurrentDocument(document());
}

void VLWindowController::close() {
  if (closing_ || !window_) return;
  closing_ = true;
  window_->hide();
  closing_ = false;
}
