/*
 * Links a client holding embedded content to the server that can edit it, all within one process.
 * Servers are published by name in a mutex-guarded map of delegates. An edit request or a close
 * from the client looks the delegate up by the link's server name and calls it, and the server's
 * edits come back through the link's own callbacks. The pasteboard part carries the content and
 * the link data, accepting only types declared beforehand.
 */
#include "Platform/AppKit/Core/LinkBack.h"

#include <algorithm>
#include <mutex>

#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/PropertyList.h"

namespace vl {

namespace {
std::mutex serversMutex;
std::map<std::string, LinkBackServerDelegate*>& servers() {
  static std::map<std::string, LinkBackServerDelegate*> s;
  return s;
}

// Answers null for a null link, a closed link or a name nobody published. The mutex is released on
// return, so delegates run unlocked and may publish or retract servers themselves. The map holds
// plain pointers, so a delegate must be retracted before it is destroyed.
LinkBackServerDelegate* delegateOf(const std::shared_ptr<LinkBack>& link) {
  if (!link || link->isClosed()) return nullptr;
  std::lock_guard<std::mutex> lock(serversMutex);
  auto it = servers().find(link->serverName());
  return it == servers().end() ? nullptr : it->second;
}

constexpr long long kLinkBackDataVersion = 1;
}  // namespace

// --- pasteboard ------------------------------------------------------------------------------

void LinkBackPasteboard::declareTypes(std::vector<std::string> types) {
  types_ = std::move(types);
  // A new declaration empties the pasteboard, so data from an earlier copy cannot turn up under
  // the new types.
  data_.clear();
}

bool LinkBackPasteboard::setData(Data data, const std::string& type) {
  if (std::find(types_.begin(), types_.end(), type) == types_.end()) {
    VLLog("LinkBack: the pasteboard type %s was not declared", type.c_str());
    return false;
  }
  data_[type] = std::move(data);
  return true;
}

bool LinkBackPasteboard::setPropertyList(const Value& plist, const std::string& type) {
  std::string error;
  std::optional<Data> bytes = PropertyList::write(plist, PropertyList::Format::XML, &error);
  if (!bytes) {
    VLLog("LinkBack: the property list for %s cannot be written: %s", type.c_str(), error.c_str());
    return false;
  }
  return setData(std::move(*bytes), type);
}

std::optional<Data> LinkBackPasteboard::dataForType(const std::string& type) const {
  auto it = data_.find(type);
  if (it == data_.end()) return std::nullopt;
  return it->second;
}

Value LinkBackPasteboard::propertyListForType(const std::string& type) const {
  auto it = data_.find(type);
  // An absent type gives null silently; data that is present but cannot be parsed gives null with
  // a log entry.
  if (it == data_.end()) return {};
  std::string error;
  Value plist = PropertyList::read(it->second, nullptr, &error);
  if (plist.isNull()) VLLog("LinkBack: the pasteboard's %s is no property list: %s", type.c_str(), error.c_str());
  return plist;
}

// --- live-link data ----------------------------------------------------------------------------

Value linkBackDataWithServerName(const std::string& serverName, const Value& appData) {
  Dictionary d;
  d[LinkBackDataKeys::serverName] = Value(serverName);
  d[LinkBackDataKeys::version] = Value(kLinkBackDataVersion);
  // Without application data the key is left out, so linkBackAppData has no entry to find.
  if (!appData.isNull()) d[LinkBackDataKeys::appData] = appData;
  return Value(std::move(d));
}

Value linkBackAppData(const Value& linkBackData) {
  if (!linkBackData.isDictionary()) return {};
  return linkBackData[LinkBackDataKeys::appData];
}

// --- link ---------------------------------------------------------------------------------------

LinkBack::LinkBack(std::string serverName, std::string sourceName, std::string sourceApplicationName)
    : serverName_(std::move(serverName)),
      sourceName_(std::move(sourceName)),
      sourceApplicationName_(std::move(sourceApplicationName)) {}

bool LinkBack::sendEdit() {
  if (closed_) {
    VLLog("LinkBack: an edit was sent on a closed link");
    return false;
  }
  // Counted before the callback, so the client already sees this edit in the total.
  ++editsSent_;
  if (clientDidReceiveEdit) clientDidReceiveEdit(*this);
  return true;
}

void LinkBack::closeLink() {
  if (closed_) return;
  // Set before the callback, so a client that closes the link again from clientDidClose returns at
  // once and is not told twice.
  closed_ = true;
  representedObject_ = nullptr;
  if (clientDidClose) clientDidClose(*this);
}

// --- server ---------------------------------------------------------------------------------------

bool LinkBackServer::publishServerWithName(const std::string& name, LinkBackServerDelegate* delegate) {
  std::lock_guard<std::mutex> lock(serversMutex);
  // emplace keeps an existing entry, so publishing a name already taken answers false and leaves
  // the first delegate in place.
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

bool LinkBackServer::requestEdit(const std::shared_ptr<LinkBack>& link) {
  LinkBackServerDelegate* delegate = delegateOf(link);
  if (!delegate) {
    VLLog("LinkBack: no server to edit the link%s", link ? (" of " + link->serverName()).c_str() : "");
    return false;
  }
  delegate->linkBackClientDidRequestEdit(link);
  return true;
}

bool LinkBackServer::clientCloseLink(const std::shared_ptr<LinkBack>& link) {
  LinkBackServerDelegate* delegate = delegateOf(link);
  if (!delegate) return false;
  // The server hears first, while the link is still open and has its represented object; closeLink
  // then clears that and tells the client.
  delegate->linkBackDidClose(link);
  link->closeLink();
  return true;
}

}  // namespace vl
