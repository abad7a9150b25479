#pragma once
// Entry point of the benchmark programs that need a Qt GUI application
// (fonts, images) but no display.
#include <QGuiApplication>
#include <benchmark/benchmark.h>

// Points HOME and the XDG folders into dir, so that the sandbox folders are a
// private home's, not the user's own (child processes inherit them).
inline void usePrivateHome(const QString& dir) {
  qputenv("HOME", dir.toUtf8());
  qputenv("XDG_DATA_HOME", (dir + "/data").toUtf8());
  qputenv("XDG_CONFIG_HOME", (dir + "/config").toUtf8());
}

// Application is QGuiApplication, or QApplication for programs with widgets.
template <class Application = QGuiApplication>
int runOffscreenBenchmarks(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  Application app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
