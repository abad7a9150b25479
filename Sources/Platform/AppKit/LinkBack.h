#pragma once
// The live-link server. On this platform no other application speaks the
// protocol, so publishing only records the name; edit requests never arrive.
#include <string>

namespace vl {

class LinkBackServerDelegate {
 public:
  virtual ~LinkBackServerDelegate() = default;
};

class LinkBackServer {
 public:
  // Publishes the server under the name; false when a server of that name is
  // already published.
  static bool publishServerWithName(const std::string& name, LinkBackServerDelegate* delegate);
  static bool isPublished(const std::string& name);
  static void retract(const std::string& name);
};

}  // namespace vl
