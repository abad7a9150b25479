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

VLWindowController::VLWindowController() : VLGeneralWindowController("Document") {}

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

void VLWindowController::loadWindow() {
  window_ = std::make_unique<VLDocumentWindow>(this);
  window_->setAttribute(Qt::WA_DeleteOnClose, false);
  // The canvas is the document widget of a scroll area.
  auto* scroll = new QScrollArea(window_.get());
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setAccessibleName(QStringLiteral("Canvas scroll area"));
  auto* view = new VLView();
  setEditViewOutlet(view);
  view->setWindowController(this);
  scroll->setWidget(view);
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
    QObject::connect(action, &QAction::triggered, view, command);
    window_->addAction(action);
  }
  vl::MainMenu::build(window_.get());
  view->setLayersController(selectedLayersController());
  selectedLayersController()->setView(view);
  if (VL3Document* d = document()) view->setDocument(d);
  synchronizeWindowTitle();
}

void VLWindowController::setDocument(vl::Document* document) {
  VLGeneralWindowController::setDocument(document);
  observations_.clear();
  auto* d = dynamic_cast<VL3Document*>(document);
  std::shared_ptr<VL3Document> shared;
  if (d) shared = std::dynamic_pointer_cast<VL3Document>(d->weak_from_this().lock());
  selectedLayersController()->bindContentToDocument(shared);
  if (canvas()) canvas()->setDocument(d);
  if (!d) return;
  vl::NotificationCenter& center = vl::NotificationCenter::defaultCenter();
  observations_.push_back(center.addObserver(VLValidateViewNotification, d, [this](const vl::Notification&) {
    if (VLView* view = canvas()) {
      view->update();
      view->updateServiceLayer();
    }
  }));
  observations_.push_back(center.addObserver(VLValidateSelectionNotification, d, [this](const vl::Notification&) {
    if (VLView* view = canvas()) selectedLayersController()->setSelectionIndexes(view->selectedLayerIndexes());
  }));
  observations_.push_back(center.addObserver(VLValidateViewFromPrefsNotification, nullptr,
                                             [this](const vl::Notification&) {
                                               VLView* view = canvas();
                                               if (!view) return;
                                               view->updateSharpViewGlassOverlayByCondition(true);
                                               view->redisplay();
                                             }));
  // Every selection change puts the canvas back into the automatic mode.
  observations_.push_back(center.addObserver(VLSelectionDidChangeNotification, nullptr, [this](const vl::Notification& n) {
    VLView* view = canvas();
    if (!view || n.object != static_cast<const void*>(view)) return;
    view->setMode(VLView::ModeAutomatic);
    view->updateServiceLayer();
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

// --- actions --------------------------------------------------------------------------

VLWindowController::CommandTable& VLWindowController::commandTable() {
  static CommandTable table = [] {
    CommandTable commands;
    registerWindowCommands(commands);
    return commands;
  }();
  return table;
}

void VLWindowController::registerCommand(const std::string& action, Command command) {
  commandTable()[action] = std::move(command);
}

bool VLWindowController::performAction(const std::string& action, int tag) {
  const CommandTable& table = commandTable();
  const auto found = table.find(action);
  if (found == table.end() || !found->second.perform) return false;
  return found->second.perform(*this, tag);
}

VLWindowController::MenuItemState VLWindowController::validateAction(const std::string& action, int tag) const {
  const CommandTable& table = commandTable();
  const auto found = table.find(action);
  if (found == table.end() || !found->second.perform) return {false, {}};
  if (!found->second.validate) return {true, {}};
  return found->second.validate(*this, tag);
}
