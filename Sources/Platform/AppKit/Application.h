#pragma once
// Application: the running application over QApplication. It names the
// application, runs the launch sequence of its delegate (will finish
// launching, did finish launching, then an untitled document unless the
// delegate asks for an open panel), tells the delegate once when it is about
// to terminate, and quits cleanly through the event loop on SIGTERM and SIGINT.
//
// Autosaved documents that a crashed session left behind are offered in one
// dialog after will finish launching (AutosaveRecoveryDialog); those chosen
// reopen after did finish launching.
//
// Files given on the command line (setLaunchFiles) are opened through the
// file opener after did finish launching; the untitled document comes only
// when no document is open afterwards.
//
// The QApplication it makes is a GuardedApplication (EventLoopGuard.h): an
// exception thrown while an event is delivered is caught and reported
// instead of ending the program.
//
// With the environment variable VELLORA_QUIT_AFTER_LAUNCH set to 1 the
// application terminates normally as soon as its first document window has
// been shown (used by the launch tests; nothing else changes).
#include <QObject>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QApplication;
class QSocketNotifier;

namespace vl {

class ApplicationDelegate;

class Application : public QObject {
 public:
  // Uses the QApplication that exists, else makes a GuardedApplication from the arguments.
  Application(int& argc, char** argv);
  ~Application() override;

  static Application* sharedApplication();

  void setDelegate(ApplicationDelegate* delegate) { delegate_ = delegate; }
  ApplicationDelegate* delegate() const { return delegate_; }

  // The paths to open at launch, and the opener (answers whether the file opened).
  void setLaunchFiles(std::vector<std::string> paths) { launchFiles_ = std::move(paths); }
  const std::vector<std::string>& launchFiles() const { return launchFiles_; }
  void setFileOpener(std::function<bool(const std::string& path)> opener) { fileOpener_ = std::move(opener); }
  // The arguments that name files: every argument after the program name
  // that does not start with "-" (everything after "--").
  static std::vector<std::string> fileArguments(int argc, char** argv);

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
  std::vector<std::string> launchFiles_;
  std::function<bool(const std::string& path)> fileOpener_;
};

}  // namespace vl
