#include "Window/VLWindowController.h"

#include <QApplication>
#include <QAction>
#include <QCloseEvent>
#include <QScrollArea>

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
  // The canvas is the document widget of a scroll area.
  auto* scroll = new QScrollArea(window_.get());
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setAccessibleName(QStringLiteral("Canvas scroll area"));
  view_ = new VLView();
  view_->setWindowController(this);
  scroll->setWidget(view_);
  window_->setCentralWidget(scroll);
  window_->resize(900, 600);
  // Zoom steps of the canvas.
  const std::pair<QKeySequence, void (VLView::*)()> zooms[] = {
      {QKeySequence(QKeySequence::ZoomIn), &VLView::zoomIn},
      {QKeySequence(QKeySequence::ZoomOut), &VLView::zoomOut},
      {QKeySequence(Qt::CTRL | Qt::Key_0), &VLView::actualSize},
      {QKeySequence(Qt::CTRL | Qt::Key_9), &VLView::zoomToFit}};
  for (const auto& [keys, command] : zooms) {
    auto* action = new QAction(window_.get());
    action->setShortcut(keys);
    action->setShortcutContext(Qt::WindowShortcut);
    QObject::connect(action, &QAction::triggered, view_, command);
    window_->addAction(action);
  }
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
                                               if (!view_) return;
                                               view_->updateSharpViewGlassOverlayByCondition(true);
                                               view_->redisplay();
                                             }));
  // Every selection change puts the canvas back into the automatic mode.
  observations_.push_back(center.addObserver(VLSelectionDidChangeNotification, nullptr, [this](const vl::Notification& n) {
    if (!view_ || n.object != static_cast<const void*>(view_)) return;
    view_->setMode(VLView::ModeAutomatic);
    view_->updateServiceLayer();
  }));
  observations_.push_back(center.addObserver(VLDocumentChangedEditedStateNotification, d,
                                             [this](const vl::Notification&) { synchronizeWindowTitle(); }));
  synchronizeWindowTitle();
}

void VLWindowController::zoomToValue(double factor) {
  if (view_) view_->zoomToValue(factor);
}

void VLWindowController::centerView() {
  if (view_) view_->centerView();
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
