/*
 * Drives the process from start to exit around one Qt event loop. run() queues finishLaunching()
 * on a zero timer, which calls the delegate, offers recovered documents, opens the launch files
 * and falls back to an untitled document. Every shutdown path shown here meets in
 * notifyWillTerminate(), whose latch keeps the delegate call to one. Signals reach the loop
 * through a socket pair: the handler writes a byte, and a notifier on the other end calls
 * terminate().
 */
#include "Platform/AppKit/Application.h"

#include <QApplication>
#include <QEvent>
#include <QMainWindow>
#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "Platform/AppKit/AutosaveRecoveryDialog.h"
#include "Platform/AppKit/Core/ApplicationDelegate.h"
#include "Platform/AppKit/Core/DocumentController.h"
#include "Platform/AppKit/EventLoopGuard.h"
#include "Platform/Foundation/Log.h"

namespace vl {

namespace {

Application* sharedApp = nullptr;
// Global because a signal handler receives only the signal number. Index 0 is read by the event
// loop, index 1 is written by the handler, and -1 means no descriptor is open.
int signalPipe[2] = {-1, -1};

void onSignal(int) {
  const char byte = 1;
  // Only async-signal-safe work here: the event loop does the rest.
  [[maybe_unused]] ssize_t written = ::write(signalPipe[1], &byte, 1);
}

}  // namespace

Application::Application(int& argc, char** argv) {
  if (!QApplication::instance()) ownedApplication_ = std::make_unique<GuardedApplication>(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("Vellora 3"));
  QCoreApplication::setOrganizationName(QStringLiteral("Quenmark"));
  QCoreApplication::setOrganizationDomain(QStringLiteral("quenmark.com"));
  QGuiApplication::setApplicationDisplayName(QStringLiteral("Vellora 3"));
  // The first instance becomes the shared one; a later one leaves it alone, and the destructor
  // clears the pointer only for its own instance.
  if (!sharedApp) sharedApp = this;
  const char* quit = std::getenv("VELLORA_QUIT_AFTER_LAUNCH");
  quitAfterLaunch_ = quit && std::strcmp(quit, "1") == 0;
  // aboutToQuit also covers quits that do not come through terminate(), such as a direct
  // QCoreApplication::quit().
  connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { notifyWillTerminate(); });
}

Application::~Application() {
  if (sharedApp == this) sharedApp = nullptr;
  // The order matters: default handling returns first so that onSignal no longer writes to a
  // descriptor about to close, and the notifier goes before the socket it watches.
  if (signalNotifier_) {
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGINT, SIG_DFL);
    delete signalNotifier_;
    ::close(signalPipe[0]);
    ::close(signalPipe[1]);
    signalPipe[0] = signalPipe[1] = -1;
  }
}

Application* Application::sharedApplication() { return sharedApp; }

// For "app -v a.txt -- -b.txt" the result is a.txt and -b.txt: the first "--" is dropped and ends
// the dash test, so a second "--" would count as a file. Empty arguments are skipped on both sides
// of it.
std::vector<std::string> Application::fileArguments(int argc, char** argv) {
  std::vector<std::string> files;
  bool onlyFiles = false;
  for (int i = 1; i < argc; ++i) {
    if (!argv[i]) continue;
    const std::string argument = argv[i];
    if (!onlyFiles && argument == "--") {
      onlyFiles = true;
      continue;
    }
    if (argument.empty() || (!onlyFiles && argument[0] == '-')) continue;
    files.push_back(argument);
  }
  return files;
}

void Application::finishLaunching() {
  if (launched_) return;
  launched_ = true;
  // Installed before the delegate runs, so that a window shown from a launch callback is noticed
  // too.
  if (quitAfterLaunch_) qApp->installEventFilter(this);
  if (delegate_) delegate_->applicationWillFinishLaunching();
  DocumentController* controller = DocumentController::sharedDocumentController();
  // Documents a crash left behind are offered first, alone in front; the
  // chosen ones open once launching has finished.
  const AutosaveRecoveryDialog::Choice recovery =
      controller ? AutosaveRecoveryDialog::ask(*controller) : AutosaveRecoveryDialog::Choice{};
  if (delegate_) delegate_->applicationDidFinishLaunching();
  if (controller) AutosaveRecoveryDialog::carryOut(*controller, recovery);
  if (fileOpener_)
    for (const std::string& path : launchFiles_)
      if (!fileOpener_(path)) logMessage("Application: %s was not opened", path.c_str());
  const bool openPanel = delegate_ && delegate_->applicationShowsOpenPanelInsteadOfUntitledFile();
  const bool untitled = !delegate_ || delegate_->applicationShouldOpenUntitledFile();
  // Tested only after recovery and the launch files, so a document opened by either suppresses the
  // untitled one. Without a delegate the untitled document is still made.
  if (controller && controller->documents().empty() && untitled && !openPanel) {
    std::string error;
    if (!controller->openUntitledDocumentAndDisplay(true, &error))
      logMessage("The untitled document could not be opened: %s", error.c_str());
  }
}

int Application::run() {
  // Deferred until the loop runs, because QCoreApplication::exit() has no effect before exec(); a
  // terminate() during launch therefore still ends the program.
  QTimer::singleShot(0, this, [this] { finishLaunching(); });
  return QCoreApplication::exec();
}

void Application::terminate(int exitCode) {
  notifyWillTerminate();
  QCoreApplication::exit(exitCode);
}

void Application::notifyWillTerminate() {
  if (terminated_) return;
  terminated_ = true;
  if (delegate_) delegate_->applicationWillTerminate();
}

// Calling this again does nothing while a notifier exists. The write end is made non-blocking so
// that a full socket buffer cannot stall the handler.
void Application::installSignalHandlers() {
  if (signalNotifier_) return;
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0) {
    logMessage("Application: no signal pipe: %s", std::strerror(errno));
    return;
  }
  ::fcntl(signalPipe[1], F_SETFL, O_NONBLOCK);
  signalNotifier_ = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
  connect(signalNotifier_, &QSocketNotifier::activated, this, [this] {
    char byte;
    [[maybe_unused]] ssize_t n = ::read(signalPipe[0], &byte, 1);
    terminate(0);
  });
  struct sigaction action = {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  // System calls that the signal interrupts are restarted where the platform allows it, instead of
  // failing with EINTR.
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
}

bool Application::eventFilter(QObject* watched, QEvent* event) {
  // Only a QMainWindow counts, so the recovery dialog shown earlier in the launch does not trigger
  // the exit.
  if (quitAfterLaunch_ && event->type() == QEvent::Show && qobject_cast<QMainWindow*>(watched)) {
    // Cleared at once, so a second window shown before the timer fires queues no second exit.
    quitAfterLaunch_ = false;
    qApp->removeEventFilter(this);
    // Let the window finish showing first.
    QTimer::singleShot(0, this, [this] { terminate(0); });
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace vl
