// Shared test entry point: isolates the user folders, picks the Qt platform
// for the kind of test executable and runs GoogleTest.
#include <gtest/gtest.h>

#include <QCursor>
#include <QGuiApplication>
#include <cstdio>
#include <cstdlib>
#include <memory>

#if VELLORA_TEST_KIND == 1 || VELLORA_TEST_KIND == 3
#include "Platform/AppKit/EventLoopGuard.h"
#endif

#include "Platform/Foundation/Object.h"
#include "Support/TestEnvironment.h"

namespace {

// A test that moves the mouse pointer puts it back where the program started
// with it, so the next test's windows open without a pointer over them (a
// hovered control draws differently).
class PointerParking : public testing::EmptyTestEventListener {
 public:
  PointerParking() : start_(QCursor::pos()) {}
  void OnTestEnd(const testing::TestInfo&) override {
    if (QCursor::pos() == start_) return;
    QCursor::setPos(start_);
    QCoreApplication::processEvents();
  }

 private:
  QPoint start_;
};

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  vltest::isolateUserFolders();
  // A mistyped key or binding shows in the test's log.
  vl::Object::setReportsUndefinedKeys(true);
#if VELLORA_TEST_KIND == 2 || VELLORA_TEST_KIND == 3
  bool listing = false;
  for (int i = 1; i < argc; ++i)
    if (std::string(argv[i]).rfind("--gtest_list_tests", 0) == 0) listing = true;
  if (!listing) {
    if (!vltest::startXvfb()) {
      std::fprintf(stderr, "cannot start Xvfb\n");
      return 1;
    }
  }
  setenv("QT_QPA_PLATFORM", listing ? "offscreen" : "xcb", 1);
#else
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
#endif
#if VELLORA_TEST_KIND == 1 || VELLORA_TEST_KIND == 3
  // The application's own event loop guard: an exception that reaches it
  // fails the test that was running instead of ending the test program.
  vl::GuardedApplication app(argc, argv);
  vl::EventLoopGuard::setHandler([](const vl::EventFault& fault) {
    ADD_FAILURE() << "An exception reached the event loop while delivering " << fault.action << ": " << fault.what;
  });
#else
  QGuiApplication app(argc, argv);
#endif
  testing::UnitTest::GetInstance()->listeners().Append(new PointerParking);
  return RUN_ALL_TESTS();
}
