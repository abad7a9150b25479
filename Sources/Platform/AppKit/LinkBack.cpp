/*
 * Keeps a process-wide table from server name to delegate, read and changed under one mutex.
 */
#include "Platform/AppKit/LinkBack.h"

#include <map>
#include <mutex>

namespace vl {

namespace {
std::mutex serversMutex;
std::map<std::string, LinkBackServerDelegate*>& servers() {
  static std::map<std::string, LinkBackServerDelegate*> s;
  return s;
}
}  // namespace

bool LinkBackServer::publishServerWithName(const std::string& name, LinkBackServerDelegate* delegate) {
  std::lock_guard<std::mutex> lock(serversMutex);
  // emplace leaves an existing entry alone, so the first delegate stays published and the second
  // caller gets false.
  return servers().emplace(name, delegate).second;
}

bool LinkBackServer::isPublished(const std::string& name) {
  std::lock_guard<std::mutex> lock(serversMutex);
  return servers().count(name) != 0;
}

void LinkBackServer::retract(const std::string& name) {
  std::lock_guard<std::mutex> lock(serversMutex);
  servers().erase(name);
}

}  // namespace vl
