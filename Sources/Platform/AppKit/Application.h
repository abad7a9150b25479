#pragma once
// Application: the running application over QApplication. It names the
// application, runs the launch sequence of its delegate (will finish
// launching, did finish launching, then an untitled document unless the
// delegate asks for an open panel), tells the delegate once when it is about
// to terminate, and quits cleanly through the event loop on SIGTERM and SIGINT.
//
// With the environment variable VELLORA_QUIT_AFTER_LAUNCH set to 1 the
// application terminates normally as soon as its first document window has
// been shown (used by the launch tests; nothing else changes).
#include <QObject>
#include <memory>

class QApplication;
class QSocketNotifier;

namespace vl {

class ApplicationDelegate;

class Application : public QObject {
 public:
  // Uses the QApplication that exists, else makes one from the arguments.
  Application(int& argc, char** argv);
  ~Application() override;

  static Application* sharedApplication();

  void setDelegate(ApplicationDelegate* delegate) { delegate_ = delegate; }
  ApplicationDelegate* delegate() const { return delegate_; }

  // The launch sequence; run() does it once the event loop runs.
  void finishLaunching();
  bool isLaunched() const { return launched_; }
  // Launches and runs the event loop; answers its exit code.
  int run();
  // Tells the delegate (once) and leaves the event loop with the code.
  void terminate(int exitCode = 0);

  // SIGTERM and SIGINT end the event loop through terminate(0).
  void installSignalHandlers();

 private:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void notifyWillTerminate();

  std::unique_ptr<QApplication> ownedApplication_;
  ApplicationDelegate* delegate_ = nullptr;
  bool launched_ = false;
  bool terminated_ = false;
  bool quitAfterLaunch_ = false;
  QSocketNotifier* signalNotifier_ = nullptr;
};

}  // namespace vl
