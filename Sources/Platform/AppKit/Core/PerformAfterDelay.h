#pragma once
// Delayed calls on the thread's event loop (the platform's
// performSelector:afterDelay:). Needs a QCoreApplication; without one the
// call is dropped (logged).
#include <functional>

class QObject;

namespace vl {

// Runs call after the delay in seconds. With a context object the call is
// dropped when the context is destroyed first.
void performAfterDelay(double seconds, std::function<void()> call, QObject* context = nullptr);

}  // namespace vl
