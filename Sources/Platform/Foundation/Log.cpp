/*
 * Formats a printf-style message into one string and hands it to the installed sink, or to
 * standard error when there is none.
 */
#include "Platform/Foundation/Log.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <vector>

namespace vl {
namespace {
std::mutex g_mutex;
LogSink g_sink;
}  // namespace

void logMessage(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  // The measuring pass uses up the list it is given, so it gets a copy and ap stays fresh for the
  // pass that writes.
  va_list copy;
  va_copy(copy, ap);
  int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string line(n > 0 ? static_cast<size_t>(n) : 0, '\0');
  if (n > 0) std::vsnprintf(line.data(), line.size() + 1, format, ap);
  va_end(ap);
  // Copied under the lock but called after it is released, so a sink can log or replace the sink
  // without deadlock.
  LogSink sink;
  {
    std::lock_guard<std::mutex> g(g_mutex);
    sink = g_sink;
  }
  if (sink) {
    sink(line);
  } else {
    std::fprintf(stderr, "vellora3: %s\n", line.c_str());
  }
}

LogSink setLogSink(LogSink sink) {
  std::lock_guard<std::mutex> g(g_mutex);
  LogSink old = std::move(g_sink);
  g_sink = std::move(sink);
  return old;
}

LogCapture::LogCapture() {
  previous_ = setLogSink([this](const std::string& line) { lines_.push_back(line); });
}

LogCapture::~LogCapture() { setLogSink(std::move(previous_)); }

bool LogCapture::contains(const std::string& fragment) const {
  for (const auto& l : lines_)
    if (l.find(fragment) != std::string::npos) return true;
  return false;
}

}  // namespace vl
