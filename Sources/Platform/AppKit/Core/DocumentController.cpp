/*
 * Keeps the open documents and the factories that make them, and looks after their autosaved
 * copies from one launch to the next. A new document comes from its type's factory, joins the list
 * and then gets its window controllers. The session folder is made on demand beside a lock file,
 * and that lock tells a live session from an abandoned one. recoverableDocuments locks abandoned
 * sessions and keeps the locks in recoveredSessions_; reopening or discarding an entry gives its
 * session up once no copy is left. The shared pointer is atomic, while the lists and maps have no
 * locking.
 */
#include "Platform/AppKit/Core/DocumentController.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>
#include <algorithm>
#include <atomic>
#include <cctype>

#include "Platform/AppKit/Core/Document.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/UUID.h"

namespace vl {

namespace {
std::atomic<DocumentController*> sharedController{nullptr};

// The cast to unsigned char is needed because tolower is undefined for negative values other than
// EOF, which bytes above 127 become where char is signed.
std::string lowercase(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}
}  // namespace

DocumentController::DocumentController() {
  DocumentController* expected = nullptr;
  // Succeeds only while the slot is null, so a second controller leaves the first one shared.
  sharedController.compare_exchange_strong(expected, this);
}

DocumentController::~DocumentController() {
  DocumentController* expected = this;
  // Clears the slot only if this controller holds it. Another living controller is not promoted;
  // the next one constructed takes the empty slot.
  sharedController.compare_exchange_strong(expected, nullptr);
  // Copies still here belong to documents that were never closed: they stay
  // for the next launch to offer, and the released lock lets it.
  if (!sessionFolder_.empty()) QDir().rmdir(QString::fromStdString(sessionFolder_));
  // The folder goes before its lock, and rmdir removes it only when it is empty, so remaining
  // copies survive. Clearing recoveredSessions_ then unlocks sessions whose copies were neither
  // reopened nor discarded, leaving their folders in place.
  sessionLock_.reset();
  recoveredSessions_.clear();
}

DocumentController* DocumentController::sharedDocumentController() { return sharedController.load(); }

// The table is built once and never changes, so pointers from documentTypeNamed stay valid. Its
// order matters: defaultType takes the first native entry.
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

// Only the argument is lowercased, so the table's extensions must be lower case: "VEL3" matches
// "vel3", but ".vel3" with its dot does not. A type without extensions is never answered here.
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
  // An empty factory is erased rather than stored, so a factory found in the map can be called
  // without a further check; calling an empty std::function would throw.
  if (factory)
    factories_[type] = std::move(factory);
  else
    factories_.erase(type);
}

std::shared_ptr<Document> DocumentController::makeUntitledDocumentOfType(const std::string& type,
                                                                         std::string* error) {
  auto it = factories_.find(type);
  // A factory that answers null ends in the same error as a type that has no factory.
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
  // The number is taken only once a document exists, so a failed attempt leaves no gap: the first
  // success gets 1, the next 2.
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
  // currentDocument_ owns nothing, so it is cleared here before the list drops what may be the
  // last reference to the document.
  if (currentDocument_ == document) currentDocument_ = nullptr;
  documents_.erase(std::remove_if(documents_.begin(), documents_.end(),
                                  [document](const auto& d) { return d.get() == document; }),
                   documents_.end());
}

// --- autosave -------------------------------------------------------------------------------------

namespace {

QString lockPathOf(const QString& sessionFolder) { return sessionFolder + QStringLiteral(".lock"); }

// Only the user may read what the documents hold.
bool makePrivateFolder(const QString& path) {
  // mkpath also succeeds for a folder that already exists, so the permissions are set again on
  // each call.
  if (!QDir().mkpath(path)) return false;
  QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  return QFileInfo(path).isDir();
}

}  // namespace

std::string DocumentController::autosaveFolder() {
  QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  if (base.isEmpty()) base = QDir::homePath() + QStringLiteral("/.local/share");
  return (base + QStringLiteral("/vellora3/Autosave Information")).toStdString();
}

std::string DocumentController::autosaveSessionFolder(std::string* error) {
  // While the folder exists it is answered at once, without looking at the lock. The steps below
  // run on first use or after the folder has disappeared.
  if (!sessionFolder_.empty() && QFileInfo(QString::fromStdString(sessionFolder_)).isDir()) return sessionFolder_;
  const QString root = QString::fromStdString(autosaveFolder());
  if (!makePrivateFolder(root)) {
    if (error) *error = "the autosave folder " + root.toStdString() + " could not be made";
    return {};
  }
  // Locked again when its lock went (the folder was removed under it).
  if (!sessionLock_ || !QFileInfo::exists(lockPathOf(QString::fromStdString(sessionFolder_)))) {
    // An old lock object is let go before a new one is made for the same path. A first call picks
    // a fresh UUID name, while a later one keeps the known name, so copy paths already handed to
    // documents still point into the session.
    sessionLock_.reset();
    const QString folder = sessionFolder_.empty() ? root + QLatin1Char('/') + QString::fromStdString(makeUUIDString())
                                                  : QString::fromStdString(sessionFolder_);
    auto lock = std::make_unique<QLockFile>(lockPathOf(folder));
    // Held for the controller's life: a lock left by a running program is never stale.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0)) {
      if (error) *error = "the autosave folder could not be locked in " + root.toStdString();
      return {};
    }
    // Both members are set only after locking succeeds, so a failed first call leaves no half-made
    // session and the next call starts afresh.
    sessionLock_ = std::move(lock);
    sessionFolder_ = folder.toStdString();
  }
  // The folder is made after the lock is held. The other way round, another program scanning the
  // root could find the folder unlocked and take it for an abandoned session.
  if (!makePrivateFolder(QString::fromStdString(sessionFolder_))) {
    if (error) *error = "the autosave folder " + sessionFolder_ + " could not be made";
    return {};
  }
  return sessionFolder_;
}

std::vector<DocumentController::AutosavedDocument> DocumentController::recoverableDocuments() {
  std::vector<AutosavedDocument> found;
  const QDir root(QString::fromStdString(autosaveFolder()));
  if (!root.exists()) return found;
  for (const QFileInfo& session : root.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name)) {
    const std::string folder = session.absoluteFilePath().toStdString();
    // This controller's own session holds copies of documents still open, so it is not offered.
    if (folder == sessionFolder_) continue;
    // A session locked by an earlier call is still held here, so it is listed again without a
    // second tryLock, which would fail against our own lock.
    if (!recoveredSessions_.count(folder)) {
      auto lock = std::make_unique<QLockFile>(lockPathOf(session.absoluteFilePath()));
      // Stale only when the program that held it is gone, however old it is.
      lock->setStaleLockTime(0);
      if (!lock->tryLock(0)) continue;  // another running program's session
      recoveredSessions_[folder] = std::move(lock);
    }
    bool any = false;
    for (const QFileInfo& copy : QDir(session.absoluteFilePath()).entryInfoList(
             QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name)) {
      // The last suffix decides: "Plan.vel3" is a copy, while its note "Plan.vel3.plist" has the
      // suffix "plist", which belongs to no type.
      const std::string type = typeForExtension(copy.suffix().toStdString());
      if (type.empty()) continue;  // notes, and anything that is no document
      AutosavedDocument entry;
      entry.contentsPath = copy.absoluteFilePath().toStdString();
      entry.fileType = type;
      // Name and date first come from the copy itself, so a copy with a missing or unreadable note
      // is still offered. completeBaseName drops only the last suffix: "Plan.v2.vel3" gives
      // "Plan.v2".
      entry.displayName = copy.completeBaseName().toStdString();
      entry.date = copy.lastModified().toSecsSinceEpoch();
      const Value note = PropertyList::readFile(autosaveNotePath(entry.contentsPath));
      if (note.isDictionary()) {
        // The type is the copy's own (its extension); the file must be absolute.
        const std::string file = note["filePath"].stringValue();
        if (!file.empty() && QFileInfo(QString::fromStdString(file)).isAbsolute())
          entry.filePath = QDir::cleanPath(QString::fromStdString(file)).toStdString();
        if (!note["displayName"].stringValue().empty()) entry.displayName = note["displayName"].stringValue();
        if (note["date"].type() == Value::Type::Date) entry.date = note["date"].dateValue().unixTime();
      }
      found.push_back(std::move(entry));
      any = true;
    }
    // A session without copies would never be released by a reopen or discard, so its folder and
    // lock go now.
    if (!any) releaseSessionIfEmpty(folder);
  }
  // Entries with equal dates keep the order they were found in, by session folder and then by copy
  // name.
  std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.date > b.date; });
  return found;
}

std::shared_ptr<Document> DocumentController::reopenAutosavedDocument(const AutosavedDocument& entry, bool display,
                                                                      std::string* error) {
  auto it = factories_.find(entry.fileType);
  std::shared_ptr<Document> document = it != factories_.end() ? it->second() : nullptr;
  // Prepared in advance for a missing factory or a null document; otherwise the reader receives
  // this string to put its own message in.
  std::string readError = "no document could be created for the type \"" + entry.fileType + "\"";
  if (!document || !document->readAutosavedContents(entry.contentsPath, entry.fileType, &readError)) {
    logMessage("The autosaved document %s could not be reopened: %s", entry.contentsPath.c_str(), readError.c_str());
    if (error) *error = readError;
    return nullptr;
  }
  document->setFileType(entry.fileType);
  const QFileInfo file(QString::fromStdString(entry.filePath));
  // Only the parent folder has to exist, not the file itself, so a document whose file was deleted
  // keeps its path and can be saved there again.
  if (!entry.filePath.empty() && file.absoluteDir().exists())
    document->setFilePath(entry.filePath);
  else
    document->setUntitledNumber(++untitledCount_);

  // The copy moves into this session, so it is still there after another crash.
  std::string contents = entry.contentsPath;
  const std::string session = autosaveSessionFolder();
  const QString from = QString::fromStdString(entry.contentsPath);
  const QFileInfo source(from);
  if (!session.empty() && source.absolutePath().toStdString() != session) {
    const QString to = QString::fromStdString(session) + QLatin1Char('/') + source.fileName();
    // If the rename fails, or no session folder could be had, contents keeps the old path. The
    // copy then stays in its recovered session, which remains locked because it is not empty.
    if (QFile::rename(from, to)) {
      contents = to.toStdString();
      QFile::remove(QString::fromStdString(autosaveNotePath(entry.contentsPath)));
    }
  }
  document->setAutosavedContentsFilePath(contents);
  // Edited, so closing asks and Save writes it; the copy already holds it.
  document->updateChangeCount(Document::ChangeDone);
  document->updateChangeCount(Document::ChangeAutosaved);
  // Comes after the type, file and copy path are set, since the note records the first two and is
  // placed beside the third.
  document->writeAutosaveNote();
  // Must follow the move, because a session still holding a copy is kept. For a copy already in
  // this controller's own session it does nothing, as that folder is not in recoveredSessions_.
  releaseSessionIfEmpty(source.absolutePath().toStdString());

  addDocument(document);
  document->makeWindowControllers();
  if (display) document->showWindows();
  return document;
}

void DocumentController::removeAutosavedCopy(const std::string& contentsPath) {
  const QString path = QString::fromStdString(contentsPath);
  QFile::remove(QString::fromStdString(autosaveNotePath(contentsPath)));
  const QFileInfo info(path);
  // A package is a folder and needs a recursive removal. A symbolic link to a folder is removed as
  // a link, leaving its target alone.
  if (info.isDir() && !info.isSymLink())
    QDir(path).removeRecursively();
  else
    QFile::remove(path);
}

void DocumentController::discardAutosavedDocument(const AutosavedDocument& entry) {
  // The copy goes first so that the release can find the session empty; with other copies left,
  // the session stays locked.
  removeAutosavedCopy(entry.contentsPath);
  releaseSessionIfEmpty(QFileInfo(QString::fromStdString(entry.contentsPath)).absolutePath().toStdString());
}

void DocumentController::releaseSessionIfEmpty(const std::string& folder) {
  auto it = recoveredSessions_.find(folder);
  if (it == recoveredSessions_.end()) return;
  QDir dir(QString::fromStdString(folder));
  for (const QFileInfo& entry : dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot))
    if (!typeForExtension(entry.suffix().toStdString()).empty()) return;  // a copy is still there
  // Stray notes and what an interrupted write left go with the folder.
  dir.removeRecursively();
  recoveredSessions_.erase(it);  // unlocks, removing the lock file
}

Document* DocumentController::currentDocument() const {
  // The pointer is compared with the open documents before it is answered, so one that was set but
  // is not in the list reads as null.
  if (currentDocument_) {
    for (const auto& d : documents_)
      if (d.get() == currentDocument_) return currentDocument_;
  }
  return nullptr;
}

}  // namespace vl
