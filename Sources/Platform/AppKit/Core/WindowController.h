#pragma once
// WindowController: owns one window of a document. The window itself belongs
// to the widget layer; here it is only a QObject.
#include <string>
#include <utility>

class QObject;

namespace vl {

class Document;

class WindowController {
 public:
  explicit WindowController(std::string windowNibName = {}) : windowNibName_(std::move(windowNibName)) {}
  virtual ~WindowController() = default;
  WindowController(const WindowController&) = delete;
  WindowController& operator=(const WindowController&) = delete;

  // The interface name the window was built from.
  const std::string& windowNibName() const { return windowNibName_; }

  // The window, made on first use.
  virtual QObject* window() = 0;
  virtual bool isWindowLoaded() const = 0;
  // Brings the window to the front, loading it when needed.
  virtual void showWindow() = 0;
  virtual void close() {}

  // The document is not owned: it owns its window controllers.
  Document* document() const { return document_; }
  virtual void setDocument(Document* document) { document_ = document; }

 private:
  std::string windowNibName_;
  Document* document_ = nullptr;
};

}  // namespace vl
