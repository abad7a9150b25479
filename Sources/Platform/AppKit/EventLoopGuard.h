#pragma once
// The event loop's guard: an exception thrown while an event, a timer or a
// queued call is delivered is caught where the application delivers it
// (GuardedApplication::notify), logged with what was being delivered and
// handed to the fault handler; the program and its documents go on.
//
// The default handler shows, once the event loop is back, a warning in front
// of the active window saying that the documents are still open, with Save
// (every edited document through the Save command of its window, as the
// File menu does) and Continue. While that warning is shown, further faults
// are logged only.
#include <QApplication>
#include <functional>
#include <string>

class QEvent;
class QObject;

namespace vl {

struct EventFault {
  std::string action;  // what was being delivered: the event's type and its receiver
  std::string what;    // the exception's message
};

class GuardedApplication : public QApplication {
 public:
  GuardedApplication(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
};

namespace EventLoopGuard {

using Handler = std::function<void(const EventFault& fault)>;
void setHandler(Handler handler);
const Handler& handler();

// Runs `deliver` (the delivery of the event to the receiver) and answers
// its result; an exception it throws is logged and handed to the handler,
// and the answer is false (the event counts as not handled).
bool deliver(QObject* receiver, QEvent* event, const std::function<bool()>& deliver);

// "MouseButtonPress to VLEditIconsView "name"": the event's type and the
// receiver's class and object name.
std::string describe(const QObject* receiver, const QEvent* event);

// The default handler: the warning described above.
void showFault(const EventFault& fault);

// The text of the warning's Save and Continue buttons.
inline constexpr const char* kSaveButtonText = "Save";
inline constexpr const char* kContinueButtonText = "Continue";

}  // namespace EventLoopGuard
}  // namespace vl
