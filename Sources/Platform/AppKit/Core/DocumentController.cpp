#include "Platform/AppKit/Core/DocumentController.h"

#include <algorithm>
#include <atomic>
#include <cctype>

#include "Platform/AppKit/Core/Document.h"
#include "Platform/Foundation/Log.h"

namespace vl {

namespace {
std::atomic<DocumentController*> sharedController{nullptr};

std::string lowercase(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}
}  // namespace

DocumentController::DocumentController() {
  DocumentController* expected = nullptr;
  sharedController.compare_exchange_strong(expected, this);
}

DocumentController::~DocumentController() {
  DocumentController* expected = this;
  sharedController.compare_exchange_strong(expected, nullptr);
}

DocumentController* DocumentController::sharedDocumentController() { return sharedController.load(); }

const std::vector<DocumentController::DocumentType>& DocumentController::documentTypes() {
  static const std::vector<DocumentType> types = {
      {"com.quenmark.vellora3document", "Vellora 3 Document", {"vel3"}, true},
      {"com.quenmark.velloradocument", "Vellora Document", {}, false},
  };
  return types;
}

const DocumentController::DocumentType* DocumentController::documentTypeNamed(const std::string& name) {
  for (const DocumentType& t : documentTypes())
    if (t.name == name || t.displayName == name) return &t;
  return nullptr;
}

std::string DocumentController::typeForExtension(const std::string& extension) {
  const std::string ext = lowercase(extension);
  for (const DocumentType& t : documentTypes())
    for (const std::string& e : t.extensions)
      if (e == ext) return t.name;
  return {};
}

std::string DocumentController::defaultType() {
  for (const DocumentType& t : documentTypes())
    if (t.isNative) return t.name;
  return {};
}

void DocumentController::setDocumentFactory(const std::string& type, DocumentFactory factory) {
  if (factory)
    factories_[type] = std::move(factory);
  else
    factories_.erase(type);
}

std::shared_ptr<Document> DocumentController::makeUntitledDocumentOfType(const std::string& type,
                                                                         std::string* error) {
  auto it = factories_.find(type);
  std::shared_ptr<Document> document = it != factories_.end() ? it->second() : nullptr;
  if (!document) {
    const std::string message = "No document could be created for the type \"" + type + "\"";
    if (error) *error = message;
    logMessage("%s", message.c_str());
    return nullptr;
  }
  document->setFileType(type);
  return document;
}

std::shared_ptr<Document> DocumentController::openUntitledDocumentAndDisplay(bool display, std::string* error) {
  std::shared_ptr<Document> document = makeUntitledDocumentOfType(defaultType(), error);
  if (!document) return nullptr;
  document->setUntitledNumber(++untitledCount_);
  addDocument(document);
  document->makeWindowControllers();
  if (display) document->showWindows();
  return document;
}

void DocumentController::addDocument(std::shared_ptr<Document> document) {
  if (!document) return;
  if (std::find(documents_.begin(), documents_.end(), document) != documents_.end()) return;
  documents_.push_back(std::move(document));
}

void DocumentController::removeDocument(Document* document) {
  if (currentDocument_ == document) currentDocument_ = nullptr;
  documents_.erase(std::remove_if(documents_.begin(), documents_.end(),
                                  [document](const auto& d) { return d.get() == document; }),
                   documents_.end());
}

Document* DocumentController::currentDocument() const {
  if (currentDocument_) {
    for (const auto& d : documents_)
      if (d.get() == currentDocument_) return currentDocument_;
  }
  return nullptr;
}

}  // namespace vl
