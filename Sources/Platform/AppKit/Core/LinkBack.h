#pragma once
// The live-link service. No other application on this platform speaks the
// protocol, so links come only from clients inside the process (tests, or a
// bridge to another program): a client makes a `LinkBack`, fills its
// pasteboard and asks the server published under a name to edit it; the
// server's delegate opens the edit, puts the edited graphic back on the same
// pasteboard and sends it (`sendEdit`), which reaches the client's edit
// handler. Either side may close the link.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Foundation/Value.h"

namespace vl {

class Object;

// The pasteboard type of live-link data (a property list).
inline constexpr const char* LinkBackPboardType = "LinkBackData";
// The page as a bitmap and as vectors.
inline constexpr const char* LinkBackTIFFPboardType = "image/tiff";
inline constexpr const char* LinkBackPDFPboardType = "application/pdf";

// Keys of the live-link data that wraps a server's application data.
struct LinkBackDataKeys {
  static constexpr const char* serverName = "serverName";
  static constexpr const char* version = "version";
  static constexpr const char* appData = "appData";
};

// A pasteboard of typed data, declared before it is set.
class LinkBackPasteboard {
 public:
  // Forgets everything and announces these types, in order.
  void declareTypes(std::vector<std::string> types);
  const std::vector<std::string>& types() const { return types_; }
  // False (logged) for a type that was not declared.
  bool setData(Data data, const std::string& type);
  // The list as an XML property list; false (logged) when it cannot be
  // written or the type was not declared.
  bool setPropertyList(const Value& plist, const std::string& type);
  std::optional<Data> dataForType(const std::string& type) const;
  // Null when the type holds nothing or no readable property list (logged).
  Value propertyListForType(const std::string& type) const;

 private:
  std::vector<std::string> types_;
  std::map<std::string, Data> data_;
};

// The application data wrapped for the server of that name.
Value linkBackDataWithServerName(const std::string& serverName, const Value& appData);
// The application data of live-link data; null when it is none.
Value linkBackAppData(const Value& linkBackData);

class LinkBack : public std::enable_shared_from_this<LinkBack> {
 public:
  LinkBack(std::string serverName, std::string sourceName, std::string sourceApplicationName);

  const std::string& serverName() const { return serverName_; }
  // The name of the linked graphic and of the client application.
  const std::string& sourceName() const { return sourceName_; }
  const std::string& sourceApplicationName() const { return sourceApplicationName_; }
  LinkBackPasteboard& pasteboard() { return pasteboard_; }
  const LinkBackPasteboard& pasteboard() const { return pasteboard_; }

  // The object that edits the link (not owned); null until the server opens it.
  Object* representedObject() const { return representedObject_; }
  void setRepresentedObject(Object* object) { representedObject_ = object; }

  // Hands the pasteboard to the client's edit handler; false once closed.
  bool sendEdit();
  // The server ends the link: the client's close handler runs once.
  void closeLink();
  bool isClosed() const { return closed_; }
  int editsSent() const { return editsSent_; }

  // The client's side.
  std::function<void(LinkBack& link)> clientDidReceiveEdit;
  std::function<void(LinkBack& link)> clientDidClose;

 private:
  std::string serverName_;
  std::string sourceName_;
  std::string sourceApplicationName_;
  LinkBackPasteboard pasteboard_;
  Object* representedObject_ = nullptr;
  bool closed_ = false;
  int editsSent_ = 0;
};

class LinkBackServerDelegate {
 public:
  virtual ~LinkBackServerDelegate() = default;
  // A client asks to edit the link (again, when it is open already).
  virtual void linkBackClientDidRequestEdit(const std::shared_ptr<LinkBack>& link) = 0;
  // The client closed the link.
  virtual void linkBackDidClose(const std::shared_ptr<LinkBack>& link) = 0;
};

class LinkBackServer {
 public:
  // Publishes the server under the name; false when a server of that name is
  // already published.
  static bool publishServerWithName(const std::string& name, LinkBackServerDelegate* delegate);
  static bool isPublished(const std::string& name);
  static void retract(const std::string& name);

  // The client's requests, handed to the delegate of the server the link
  // names (on the calling thread; the main thread in the application).
  // False when no server of that name is published or it has no delegate,
  // or the link is closed.
  static bool requestEdit(const std::shared_ptr<LinkBack>& link);
  static bool clientCloseLink(const std::shared_ptr<LinkBack>& link);
};

}  // namespace vl
