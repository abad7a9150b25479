#pragma once
// ApplicationDelegate: what the application tells its delegate while it
// starts and stops, and what it asks it. Every operation has a neutral default.
#include <string>

namespace vl {

class ApplicationDelegate {
 public:
  virtual ~ApplicationDelegate() = default;

  virtual void applicationWillFinishLaunching() {}
  virtual void applicationDidFinishLaunching() {}
  virtual void applicationWillTerminate() {}
  // True: show an open panel instead of making an untitled document when the
  // application starts without documents.
  virtual bool applicationShowsOpenPanelInsteadOfUntitledFile() { return false; }
  // False: make no untitled document at start-up at all.
  virtual bool applicationShouldOpenUntitledFile() { return true; }
  // A file handed to the application; false when it could not be opened.
  virtual bool applicationOpenFile(const std::string& path) {
    (void)path;
    return false;
  }
  virtual bool applicationShouldTerminateAfterLastWindowClosed() { return false; }
};

}  // namespace vl
