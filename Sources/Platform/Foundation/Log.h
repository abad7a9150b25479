#pragma once
// The one logging helper: printf-style messages to the system log (standard
// error), never to standard output. Tests can capture the lines.
#include <functional>
#include <string>
#include <vector>

namespace vl {

#if defined(__GNUC__)
#define VL_PRINTF_FORMAT(a, b) __attribute__((format(printf, a, b)))
#else
#define VL_PRINTF_FORMAT(a, b)
#endif

void logMessage(const char* format, ...) VL_PRINTF_FORMAT(1, 2);

// Replaces where log lines go; answers the previous sink. An empty sink
// restores standard error.
using LogSink = std::function<void(const std::string& line)>;
LogSink setLogSink(LogSink sink);

// Collects the log lines written while it lives (for tests).
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;
  const std::vector<std::string>& lines() const { return lines_; }
  bool contains(const std::string& fragment) const;
  void clear() { lines_.clear(); }

 private:
  std::vector<std::string> lines_;
  LogSink previous_;
};

}  // namespace vl

#define VLLog(...) ::vl::logMessage(__VA_ARGS__)
