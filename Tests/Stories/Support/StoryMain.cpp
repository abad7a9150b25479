// The story programs' entry point: the application as main() starts it, on
// a screen of the size VELLORA_STORY_SCREEN names ("1920x1080" unless set):
// the offscreen platform for 2D stories, a private Xvfb without a window
// manager for stories that need the 3D engine.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Core3/VL3DocumentController.h"
#include "Platform/AppKit/Application.h"
#include "Platform/Foundation/Object.h"
#include "Support/TestEnvironment.h"
#include "Window/VLApplicationSetup.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  vltest::isolateUserFolders();
  vl::Object::setReportsUndefinedKeys(true);
  bool listing = false;
  for (int i = 1; i < argc; ++i)
    if (std::string(argv[i]).rfind("--gtest_list_tests", 0) == 0) listing = true;
  if (listing) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
  }
  const char* wanted = std::getenv("VELLORA_STORY_SCREEN");
  const std::string screen = wanted && *wanted ? wanted : "1920x1080";
  const size_t by = screen.find('x');
  const std::string width = screen.substr(0, by), height = by == std::string::npos ? "1080" : screen.substr(by + 1);
#if VELLORA_TEST_KIND == 3
  if (!vltest::startXvfb(width + "x" + height + "x24")) {
    std::fprintf(stderr, "cannot start Xvfb\n");
    return 1;
  }
  setenv("QT_QPA_PLATFORM", "xcb", 1);
#else
  const std::string config = vltest::sandboxRoot() + "/screen.json";
  QFile file(QString::fromStdString(config));
  if (!file.open(QIODevice::WriteOnly)) return 1;
  file.write(("{\"screens\": [{\"name\": \"story\", \"x\": 0, \"y\": 0, \"width\": " + width + ", \"height\": " + height +
              ", \"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1}]}")
                 .c_str());
  file.close();
  setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).c_str(), 1);
#endif
  // The application and its set-up as the program's own main() makes them.
  vl::Application application(argc, argv);
  VL3DocumentController controller;
  VLApplicationSetup::install(application, controller);
  const int code = RUN_ALL_TESTS();
  application.setDelegate(nullptr);
  return code;
}
