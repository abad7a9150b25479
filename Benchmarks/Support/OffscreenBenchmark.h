#pragma once
// Entry point of the benchmark programs that need a Qt GUI application
// (fonts, images) but no display.
#include <QGuiApplication>
#include <benchmark/benchmark.h>

inline int runOffscreenBenchmarks(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
