#pragma once
// DocumentController: the application's list of open documents, the table of
// document types it knows, and the making of new and untitled documents. The
// first controller made becomes the shared one.
//
// Autosave: each controller keeps the autosaved copies of its documents in a
// session folder of its own inside autosaveFolder(), locked (QLockFile) while
// the controller lives. A session whose lock no running program holds ended
// without closing its documents (a crash); its copies are offered again.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QLockFile;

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

  // --- autosave ---
  // Seconds from a document's first unautosaved change to its autosave
  // (kDefaultAutosavingDelay); 0 turns autosaving off.
  static constexpr double kDefaultAutosavingDelay = 15;
  double autosavingDelay() const { return autosavingDelay_; }
  void setAutosavingDelay(double seconds) { autosavingDelay_ = seconds > 0 ? seconds : 0; }
  // "<XDG data folder>/vellora3/Autosave Information".
  static std::string autosaveFolder();
  // This controller's session folder, made and locked on first use; "" (and
  // *error) when it cannot be made.
  std::string autosaveSessionFolder(std::string* error = nullptr);

  // An autosaved copy left behind by a session that did not end cleanly.
  struct AutosavedDocument {
    std::string contentsPath;  // the copy itself
    std::string fileType;
    std::string filePath;     // the document's own file; "" for an untitled document
    std::string displayName;  // the name the document had
    double date = 0;          // when it was autosaved, seconds since 1970
  };
  // The copies of every session that ended without closing its documents,
  // newest first. Their sessions stay locked by this controller until their
  // copies are reopened or discarded.
  std::vector<AutosavedDocument> recoverableDocuments();
  // Opens the copy as a new document, edited, with its own file (untitled
  // when it had none or its folder is gone), and moves the copy into this
  // session; shows its windows when display is true. Null (with *error)
  // when the copy cannot be read; the copy stays.
  std::shared_ptr<Document> reopenAutosavedDocument(const AutosavedDocument& entry, bool display,
                                                    std::string* error);
  // Removes the copy.
  void discardAutosavedDocument(const AutosavedDocument& entry);
  // The note beside a copy: a property list of the document's "fileType",
  // "filePath" (absent when untitled), "displayName" and "date".
  static std::string autosaveNotePath(const std::string& contentsPath) { return contentsPath + ".plist"; }
  // Removes a copy (a file or a package) and its note.
  static void removeAutosavedCopy(const std::string& contentsPath);

 private:
  // Removes a recovered session's folder and lock once it holds no copy.
  void releaseSessionIfEmpty(const std::string& folder);

  std::vector<std::shared_ptr<Document>> documents_;
  std::map<std::string, DocumentFactory> factories_;
  Document* currentDocument_ = nullptr;
  int untitledCount_ = 0;
  double autosavingDelay_ = kDefaultAutosavingDelay;
  std::string sessionFolder_;
  std::unique_ptr<QLockFile> sessionLock_;
  // The sessions left behind whose copies are being recovered, by folder.
  std::map<std::string, std::unique_ptr<QLockFile>> recoveredSessions_;
};

}  // namespace vl
