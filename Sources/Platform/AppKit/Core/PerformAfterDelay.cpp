/*
 * Turns a delay in seconds into a single-shot timer.
 */
#include "Platform/AppKit/Core/PerformAfterDelay.h"

#include <QCoreApplication>
#include <QTimer>
#include <cmath>

#include "Platform/Foundation/Log.h"

namespace vl {

void performAfterDelay(double seconds, std::function<void()> call, QObject* context) {
  if (!call) return;
  QObject* receiver = context ? context : QCoreApplication::instance();
  if (!receiver) {
    logMessage("performAfterDelay: no event loop, the call is dropped");
    return;
  }
  // A delay of 0.0126 s becomes 13 ms; zero, negative or NaN gives 0, which still waits for the
  // event loop.
  const int ms = seconds > 0 ? static_cast<int>(std::lround(seconds * 1000.0)) : 0;
  QTimer::singleShot(ms, receiver, std::move(call));
}

}  // namespace vl
