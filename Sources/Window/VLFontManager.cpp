/*
 * Keeps two tables of fonts loaded from files, one for document fonts and one for web fonts, and
 * decides which font a text run gets when the font-change action is sent. Activating a web font or
 * choosing in the panel stores the new font first and then calls the action, whose receiver comes
 * back through convertFont for its runs. In the other direction setSelectedFont pushes the
 * selection's font out to the accessory and the panel, with bNoAction_ set so that a web font
 * activated on the way is not applied to the text.
 */
#include "Window/VLFontManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFontDatabase>
#include <QMetaObject>
#include <filesystem>

#include "Platform/Foundation/Log.h"
#include "Platform/Text/FontLookup.h"
#include "Platform/Text/TextLayout.h"
#include "VLWorkspace.h"
#include "Window/VLFontPanel.h"

namespace {

namespace fs = std::filesystem;

// Drops the last extension only: "a.b.ttf" gives "a.b".
std::string stem(const std::string& fileName) { return fs::path(fileName).stem().string(); }

std::string joined(const std::string& folder, const std::string& name) { return (fs::path(folder) / name).string(); }

}  // namespace

VLFontManager& VLFontManager::sharedFontManager() {
  static VLFontManager manager;
  return manager;
}

void VLFontManager::showVelloraFontCollection() {
  VLFontPanel::sharedFontPanel().setCurrentCollection(QString::fromUtf8(velloraCollectionName));
}

// The file must yield at least one face before it is registered with the font system. The family
// comes from the registration, the style and PostScript name from the first face, so a file with
// several faces is represented by its first.
std::optional<VLFontManager::LoadedFont> VLFontManager::loadedFontFromPath(const std::string& path) {
  if (path.empty()) return std::nullopt;
  const std::vector<vl::FontFace> faces = vl::facesOfFontFile(path);
  if (faces.empty()) return std::nullopt;
  const std::string family = vl::registerFontFile(path);
  if (family.empty()) return std::nullopt;
  QFont font(QString::fromStdString(family));
  if (!faces.front().style.empty()) font.setStyleName(QString::fromStdString(faces.front().style));
  return LoadedFont{font, faces.front().postScriptName};
}

std::optional<QFont> VLFontManager::fontFromPath(const std::string& path, double height) {
  std::optional<LoadedFont> loaded = loadedFontFromPath(path);
  if (!loaded) return std::nullopt;
  // With a height of 0 the font keeps the point size a new QFont has by default.
  if (height > 0) loaded->font.setPointSizeF(height);
  return loaded->font;
}

// Compares names without extensions, so "Arial.ttf" counts as a system font when the system has
// "Arial.ttc". The comparison is case-sensitive.
bool VLFontManager::isSystemFont(const std::string& fileName) {
  const std::string name = stem(fileName);
  if (name.empty()) return false;
  for (const std::string& system : systemFonts())
    if (stem(system) == name) return true;
  return false;
}

std::vector<std::string> VLFontManager::systemFonts() { return vl::systemFontFileNames(); }

// Installed fonts already bring a full path. The two tables hold bare file names, so the matching
// sandbox folder is put in front.
std::optional<std::string> VLFontManager::pathToFontName(const std::string& fontName) const {
  if (fontName.empty()) return std::nullopt;
  if (std::optional<vl::FontFace> installed = vl::installedFontWithPostScriptName(fontName)) return installed->file;
  if (std::optional<std::string> file = pathToGoogleFont(fontName))
    return joined(VLWorkspace::getSandboxGoogleFontsPath(), *file);
  if (std::optional<std::string> file = pathToDocumentFont(fontName))
    return joined(VLWorkspace::getSandboxFontsPath(), *file);
  return std::nullopt;
}

void VLFontManager::updateVelloraFontCollection() {
  updateVelloraFontCollectionFromFolder(VLWorkspace::getSandboxFontsPath());
}

void VLFontManager::updateVelloraFontCollectionFromFolder(const std::string& folder) {
  const QDir dir(QString::fromStdString(folder));
  if (!dir.exists()) return;
  for (const QFileInfo& file : dir.entryInfoList(QDir::Files, QDir::Name)) {
    const std::string name = file.fileName().toStdString();
    // Loaded files are recognised by name alone, so a file replaced under the same name keeps its
    // first font. A file that gave no font has no entry and is tried again on the next call.
    if (documentFonts_.count(name)) continue;
    if (std::optional<LoadedFont> loaded = loadedFontFromPath(file.absoluteFilePath().toStdString()))
      documentFonts_.emplace(name, std::move(*loaded));
    else
      VLLog("Fonts: the document font %s gives no font; skipped", name.c_str());
  }
}

// Scans in file-name order, since the map is sorted by its keys: if "a.ttf" and "b.ttf" carry the
// same PostScript name, "a.ttf" is returned.
std::optional<std::string> VLFontManager::fileNameWithFont(const std::map<std::string, LoadedFont>& table,
                                                           const std::string& fontName) {
  for (const auto& [file, loaded] : table)
    if (loaded.postScriptName == fontName) return file;
  return std::nullopt;
}

std::optional<QFont> VLFontManager::documentFont(const std::string& fontName) const {
  const std::optional<std::string> file = fileNameWithFont(documentFonts_, fontName);
  if (!file) return std::nullopt;
  return documentFonts_.at(*file).font;
}

std::optional<std::string> VLFontManager::pathToDocumentFont(const std::string& fontName) const {
  return fileNameWithFont(documentFonts_, fontName);
}

std::optional<QFont> VLFontManager::googleFont(const std::string& fontName) const {
  // Held across the search and the at() below, so the file name found still belongs to the same
  // table.
  std::lock_guard<std::recursive_mutex> lock(googleLock_);
  const std::optional<std::string> file = fileNameWithFont(googleFonts_, fontName);
  if (!file) return std::nullopt;
  return googleFonts_.at(*file).font;
}

std::optional<std::string> VLFontManager::pathToGoogleFont(const std::string& fontName) const {
  std::lock_guard<std::recursive_mutex> lock(googleLock_);
  return fileNameWithFont(googleFonts_, fontName);
}

// Loading and the decision to apply happen under the lock. Applying is queued to the main thread,
// so this returns before the text has changed.
void VLFontManager::setGoogleFontPath(const std::string& path) {
  std::optional<QFont> toApply;
  {
    std::lock_guard<std::recursive_mutex> lock(googleLock_);
    const std::string key = fs::path(path).filename().string();
    if (key.empty()) return;
    // A font activated before is taken from the table without reading its file again, but it is
    // still applied.
    if (!googleFonts_.count(key)) {
      if (std::optional<LoadedFont> loaded = loadedFontFromPath(path))
        googleFonts_.emplace(key, std::move(*loaded));
      else
        VLLog("Fonts: the web font %s gives no font", key.c_str());
    }
    const auto it = googleFonts_.find(key);
    // No entry means that the load failed. While setSelectedFont is mirroring, the font stays in
    // the table for later and nothing is applied.
    if (it != googleFonts_.end() && !bNoAction_) toApply = it->second.font;
  }
  // Applied on the main thread, after the lock is released.
  if (toApply && QCoreApplication::instance())
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [this, font = *toApply] { applyGoogleFont(font); }, Qt::QueuedConnection);
}

// The flag is up only during the call, so the receiver must convert its runs before it returns; a
// later convertFont would follow the panel's choice instead.
void VLFontManager::applyGoogleFont(const QFont& font) {
  googleFont_ = font;
  bGoogleAction_ = true;
  if (fontChangeAction_) fontChangeAction_();
  bGoogleAction_ = false;
}

// Picks one of three sources: the web font being applied, the panel's size alone, or the panel's
// face. Before any panel choice, and outside a web-font action, the run's font comes back
// unchanged.
QFont VLFontManager::convertFont(const QFont& font) const {
  if (bGoogleAction_ && googleFont_) {
    QFont converted = *googleFont_;
    // pointSizeF() is -1 for a font sized in pixels; such a run takes the web font's own size.
    if (font.pointSizeF() > 0) converted.setPointSizeF(font.pointSizeF());
    return converted;
  }
  if (!panelFont_) return font;
  // A run in Times 12 with the panel moved to size 18 becomes Times 18.
  if (panelSizeChanged_) {
    QFont converted = font;
    converted.setPointSizeF(panelFont_->pointSizeF());
    return converted;
  }
  // A run in Times 12 with Arial 18 chosen in the panel becomes Arial 12, so a selection of mixed
  // sizes keeps them.
  QFont converted = *panelFont_;
  if (font.pointSizeF() > 0) converted.setPointSizeF(font.pointSizeF());
  return converted;
}

void VLFontManager::panelFontChanged(const QFont& font) {
  // Only the size changed since the panel last showed a font: runs keep
  // their families and take the size.
  panelSizeChanged_ = shownFont_ && shownFont_->family() == font.family() &&
                      shownFont_->styleName() == font.styleName() && shownFont_->pointSizeF() != font.pointSizeF();
  // Stored after the comparison, as the base for the next one: from Arial 12 to Arial 18 is a size
  // change, and Arial Bold 18 after that is a change of face.
  panelFont_ = font;
  shownFont_ = font;
  if (fontChangeAction_) fontChangeAction_();
}

std::optional<QFont> VLFontManager::convertFontToSize(const QFont& font, double size) const {
  const QString family = font.family();
  if (QFontDatabase::hasFamily(family)) {
    QFont converted = font;
    if (size > 0) converted.setPointSizeF(size);
    return converted;
  }
  // Not installed: a carried font named so (by PostScript name or family).
  const std::string name = family.toStdString();
  // The PostScript name is tried first; the loop over families runs only when it finds nothing.
  std::optional<std::string> file = pathToDocumentFont(name);
  if (!file)
    for (const auto& [fileName, loaded] : documentFonts_)
      if (loaded.font.family() == family) {
        file = fileName;
        break;
      }
  if (!file) return std::nullopt;
  // Built anew from the file, so the result has the style of the file's first face and not the
  // style set on the given font.
  return fontFromPath(joined(VLWorkspace::getSandboxFontsPath(), *file), size);
}

// The lock is held throughout, so an activation on another thread waits until mirroring is over.
// One made by the handler on this thread gets through because the mutex is recursive, and finds
// bNoAction_ set.
void VLFontManager::setSelectedFont(const QFont& font, bool isMultiple) {
  std::lock_guard<std::recursive_mutex> lock(googleLock_);
  bNoAction_ = true;
  if (selectFontHandler_) selectFontHandler_(font, isMultiple);
  VLFontPanel::sharedFontPanel().setPanelFont(font, isMultiple);
  // The next panel choice is compared with this font to tell a size change from a change of face.
  shownFont_ = font;
  bNoAction_ = false;
}

std::map<std::string, VLFontManager::LoadedFont> VLFontManager::documentFonts() const { return documentFonts_; }

std::map<std::string, VLFontManager::LoadedFont> VLFontManager::googleFonts() const {
  // The copy is made under the lock, so the caller can go through it without holding one.
  std::lock_guard<std::recursive_mutex> lock(googleLock_);
  return googleFonts_;
}
