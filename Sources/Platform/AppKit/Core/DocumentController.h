#pragma once
// DocumentController: the application's list of open documents, the table of
// document types it knows, and the making of new and untitled documents. The
// first controller made becomes the shared one.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vl {

class Document;

class DocumentController {
 public:
  struct DocumentType {
    std::string name;                     // type identifier
    std::string displayName;              // type name shown to the user
    std::vector<std::string> extensions;  // without the dot
    bool isNative = false;                // written by the application
  };
  using DocumentFactory = std::function<std::shared_ptr<Document>()>;

  DocumentController();
  virtual ~DocumentController();
  DocumentController(const DocumentController&) = delete;
  DocumentController& operator=(const DocumentController&) = delete;

  // The first controller made and still alive, or null.
  static DocumentController* sharedDocumentController();

  // The application's document types: "com.quenmark.vellora3document"
  // ("vel3", native) and "com.quenmark.velloradocument" (the previous
  // generation, read only).
  static const std::vector<DocumentType>& documentTypes();
  static const DocumentType* documentTypeNamed(const std::string& nameOrDisplayName);
  // The type of a file by its extension; "" when unknown.
  static std::string typeForExtension(const std::string& extension);
  // The first native type.
  static std::string defaultType();

  // The class of document made for a type.
  void setDocumentFactory(const std::string& type, DocumentFactory factory);

  // A new document of the type with no contents; null (with *error set when
  // given) for a type without a document class.
  virtual std::shared_ptr<Document> makeUntitledDocumentOfType(const std::string& type, std::string* error);
  // Makes an untitled document of the default type, adds it, makes its window
  // controllers and, when display is true, shows them.
  virtual std::shared_ptr<Document> openUntitledDocumentAndDisplay(bool display, std::string* error);

  const std::vector<std::shared_ptr<Document>>& documents() const { return documents_; }
  virtual void addDocument(std::shared_ptr<Document> document);
  virtual void removeDocument(Document* document);

  // The document of the main window; null when there is none.
  Document* currentDocument() const;
  void setCurrentDocument(Document* document) { currentDocument_ = document; }

 private:
  std::vector<std::shared_ptr<Document>> documents_;
  std::map<std::string, DocumentFactory> factories_;
  Document* currentDocument_ = nullptr;
  int untitledCount_ = 0;
};

}  // namespace vl
