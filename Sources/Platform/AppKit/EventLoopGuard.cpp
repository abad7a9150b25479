/*
 * Keeps an exception thrown during event delivery from leaving the event loop.
 * GuardedApplication::notify passes each delivery through deliver, which on an exception builds a
 * fault, logs it and calls the current handler. Until another handler is set that is showFault,
 * which queues a warning box; the box's Save button in turn queues saveEditedDocuments, which uses
 * the File menu's Save handler. The current handler and the pointer to the shown box are shared
 * through function-local statics.
 */
#include "Platform/AppKit/EventLoopGuard.h"

#include <QEvent>
#include <QMetaEnum>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <exception>
#include <vector>

#include "Platform/AppKit/Alert.h"
#include "Platform/AppKit/Core/Document.h"
#include "Platform/AppKit/Core/DocumentController.h"
#include "Platform/AppKit/Core/WindowController.h"
#include "Platform/AppKit/MainMenu.h"
#include "Platform/Foundation/Log.h"

namespace vl {

GuardedApplication::GuardedApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool GuardedApplication::notify(QObject* receiver, QEvent* event) {
  // The qualified name reaches Qt's own delivery; a plain notify would call this override again
  // without end.
  return EventLoopGuard::deliver(receiver, event, [&] { return QApplication::notify(receiver, event); });
}

namespace EventLoopGuard {
namespace {

Handler& currentHandler() {
  static Handler handler = showFault;
  return handler;
}

// The pointer turns null by itself when the box is destroyed, so showFault needs no reset. A box
// that is hidden but still exists counts as shown.
QPointer<QMessageBox>& shownWarning() {
  static QPointer<QMessageBox> box;
  return box;
}

// The first window of each edited document, saved through the File menu's Save.
void saveEditedDocuments() {
  DocumentController* controller = DocumentController::sharedDocumentController();
  const MainMenu::Handler& save = MainMenu::handlers().saveDocument;
  if (!controller || !save) {
    logMessage("The documents could not be saved: there is no Save command");
    return;
  }
  // Saving may show panels that run events: work on a copy of the list.
  const std::vector<std::shared_ptr<Document>> documents = controller->documents();
  for (const auto& document : documents) {
    if (!document || !document->isDocumentEdited()) continue;
    for (const auto& windowController : document->windowControllers()) {
      // Asking an unloaded controller for its window would create one, so isWindowLoaded is tested
      // first.
      QWidget* window = windowController && windowController->isWindowLoaded()
                            ? qobject_cast<QWidget*>(windowController->window())
                            : nullptr;
      if (!window) continue;
      save(window);
      // One save per document: without the break, a document with two loaded windows would be
      // saved twice.
      break;
    }
  }
}

}  // namespace

// An empty handler is accepted: deliver tests for it, and faults are then only logged.
void setHandler(Handler handler) { currentHandler() = std::move(handler); }
const Handler& handler() { return currentHandler(); }

std::string describe(const QObject* receiver, const QEvent* event) {
  std::string out;
  if (event) {
    // Types without a name in the enum give null here, so a custom event of type 1001 is described
    // as "event 1001".
    const char* type = QMetaEnum::fromType<QEvent::Type>().valueToKey(event->type());
    out = type ? type : "event " + std::to_string(static_cast<int>(event->type()));
  } else {
    out = "an event";
  }
  if (receiver) {
    out += std::string(" to ") + receiver->metaObject()->className();
    if (!receiver->objectName().isEmpty()) out += " \"" + receiver->objectName().toStdString() + "\"";
  }
  return out;
}

bool deliver(QObject* receiver, QEvent* event, const std::function<bool()>& deliver) {
  EventFault fault;
  try {
    return deliver();
  } catch (const std::exception& e) {
    fault.what = e.what();
  } catch (...) {
    fault.what = "an exception of unknown type";
  }
  fault.action = describe(receiver, event);
  logMessage("An exception reached the event loop while delivering %s: %s", fault.action.c_str(), fault.what.c_str());
  if (const Handler& handle = currentHandler()) {
    try {
      handle(fault);
    } catch (...) {
      // A second exception, from the handler itself, must stop here too, or it would leave notify
      // after all.
      logMessage("The report of that exception failed as well");
    }
  }
  return false;
}

void showFault(const EventFault& fault) {
  if (shownWarning()) return;
  // Shown from the event loop, not from inside the delivery that failed.
  QTimer::singleShot(0, qApp, [fault] {
    // Tested again because several faults can each queue this call before the first one runs: the
    // first shows the box, the others find it and return.
    if (shownWarning()) return;
    bool edited = false;
    if (DocumentController* controller = DocumentController::sharedDocumentController())
      for (const auto& document : controller->documents())
        edited = edited || (document && document->isDocumentEdited());
    const QString text =
        QStringLiteral("Something went wrong while handling %1.").arg(QString::fromStdString(fault.action));
    const QString details = QString::fromStdString(fault.what) + QStringLiteral("\n\nYour documents are still open.") +
                            (edited ? QStringLiteral(" Save them now to keep your changes.") : QString());
    QMessageBox* box = showAlert(QApplication::activeWindow(), text, details, QMessageBox::Warning,
                                 edited ? QMessageBox::Save | QMessageBox::Ignore : QMessageBox::Ignore);
    box->button(QMessageBox::Ignore)->setText(QString::fromLatin1(kContinueButtonText));
    if (edited) box->button(QMessageBox::Save)->setText(QString::fromLatin1(kSaveButtonText));
    box->setDefaultButton(edited ? QMessageBox::Save : QMessageBox::Ignore);
    QObject::connect(box, &QMessageBox::finished, qApp, [box](int) {
      // Queued so that saving starts only after the box has finished sending its signal.
      if (box->clickedButton() == box->button(QMessageBox::Save)) QTimer::singleShot(0, qApp, saveEditedDocuments);
    });
    shownWarning() = box;
  });
}

}  // namespace EventLoopGuard
}  // namespace vl
