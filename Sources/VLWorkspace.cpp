/*
 * Locates the program's files in the bundle, the user's container and a temporary folder, and
 * copies, finds and reads files there; it also keeps export options, converts units, lists blend
 * modes and upgrades old shader balls. A file coming in passes through sandboxFile, which reuses
 * an equal copy or makes a new one and answers a bare name. Later loadImageByName turns such a
 * stored name back into a picture, by way of ConfinedPath so that a document cannot point outside
 * the program's folders. The process shares one run number, one file counter, one temporary
 * folder, one display factor and three lookup curves. Paths are UTF-8 strings that q and s carry
 * over to Qt and back.
 */
#include "VLWorkspace.h"
#include "VLWorkspaceUserFiles.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QStandardPaths>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <mutex>
#include <numbers>
#include <random>

#include "VLShaderBallFile.h"
#include "VLSpline.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/ConfinedPath.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/UserDefaults.h"
#include "VLPreferencesController.h"

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }
std::string s(const QString& q) { return q.toStdString(); }

// Puts one slash at the seam: "/a/" and "/b" give "/a/b". A second part with a leading slash is
// still placed under the first, and an empty part gives the other one unchanged.
std::string join(const std::string& a, const std::string& b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  if (a.back() == '/') return b.front() == '/' ? a + b.substr(1) : a + b;
  return b.front() == '/' ? a + b : a + "/" + b;
}

// Empty for a path that ends in a slash.
std::string lastPathComponent(const std::string& path) { return s(QFileInfo(q(path)).fileName()); }

// The platform's path-extension split: the extension is what follows the last
// "." of the last component, unless that component starts with it.
std::string pathExtension(const std::string& path) {
  const std::string name = lastPathComponent(path);
  const size_t dot = name.rfind('.');
  // "a/b.tar.gz" gives "gz", while ".hidden", "name" and "name." give nothing.
  if (dot == std::string::npos || dot == 0) return {};
  return name.substr(dot + 1);
}

std::string deletingPathExtension(const std::string& path) {
  const std::string ext = pathExtension(path);
  // The folder part stays: "/a/b.png" becomes "/a/b". The extra 1 is the dot; a name ending in a
  // bare dot has no extension and comes back whole.
  return ext.empty() ? path : path.substr(0, path.size() - ext.size() - 1);
}

// Follows links, so a link whose target is gone counts as absent. Code that must not write over
// anything therefore tests isSymLink as well.
bool exists(const std::string& path) { return QFileInfo::exists(q(path)); }
bool isDirectory(const std::string& path) { return QFileInfo(q(path)).isDir(); }

// mkpath makes the missing parents too, while makeFolder makes the last level alone and does
// nothing when the parent is missing. Both drop the result, so a failure shows up at the first use
// of the folder.
void makePath(const std::string& path) { QDir().mkpath(q(path)); }
void makeFolder(const std::string& path) { QDir().mkdir(q(path)); }

std::string bundleResources() { return vl::Bundle::mainBundle().resourcePath(); }

// Run number of this process (1 to 9999), shared by the temporary folder and
// the sandbox file names.
int64_t runNumber() {
  // Built once, on first use, and the same for the rest of the process. The remainder 0 to 9998
  // plus 1 gives 1 to 9999. The seed is the time in seconds, so two processes can share a number,
  // and names built on it still need a check for existing files.
  static const int64_t number = [] {
    std::mt19937 generator(static_cast<unsigned>(std::time(nullptr)));
    return static_cast<int64_t>(generator() % 9999) + 1;
  }();
  return number;
}

// Atomic, so that two threads asking for a file name at once get different numbers.
std::atomic<int64_t> g_fileCounter{0};

// Compares block by block. Unequal block lengths mean unequal files, and two empty blocks mean
// both ended without a difference. A file that cannot be opened equals nothing.
bool sameBytes(const std::string& a, const std::string& b) {
  std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
  if (!fa || !fb) return false;
  char ba[65536], bb[65536];
  for (;;) {
    fa.read(ba, sizeof ba);
    fb.read(bb, sizeof bb);
    const std::streamsize na = fa.gcount(), nb = fb.gcount();
    if (na != nb) return false;
    if (na == 0) return true;
    if (std::memcmp(ba, bb, static_cast<size_t>(na)) != 0) return false;
  }
}

// A name handed in from a document or a caller is a file name, never a path.
std::optional<std::string> safeFileName(const std::string& name) {
  const std::string last = lastPathComponent(name);
  // Judged after the folder part is cut: "../a.png" is used as "a.png", with a message, and is not
  // refused.
  if (!vl::ConfinedPath::isPlainName(last)) return std::nullopt;
  if (last != name) VLLog("VLWorkspace: file name '%s' holds a folder part; using '%s'", name.c_str(), last.c_str());
  return last;
}

vl::UserDefaults& defaults() { return vl::UserDefaults::standardUserDefaults(); }

constexpr const char* kExportOptionsKey = "VLExportTypesOptions";
constexpr const char* kOldResourcesImportedKey = "oldResourcesAreAlreadyImported";

}  // namespace

// --- bundle content library -----------------------------------------------------

std::string VLWorkspace::contentPath() { return join(bundleResources(), "Content"); }
std::string VLWorkspace::pathForContentElement(const std::string& relativePath) { return join(contentPath(), relativePath); }
std::string VLWorkspace::templatePath() { return join(contentPath(), "Templates"); }
std::string VLWorkspace::styleTemplatePath() { return join(contentPath(), "Styles"); }
// designPath answers this same bundle folder; the user's own sets are under getSandboxDesignsPath.
std::string VLWorkspace::designPathInBundle() { return join(contentPath(), "Designs"); }
std::string VLWorkspace::designPath() { return join(contentPath(), "Designs"); }

namespace {
// The folder of a template set: the part of its identifier after the last "."
// (an identifier without one names the folder itself); "" (logged) when that
// is not a plain folder name, so an identifier from a catalogue stays inside
// the sets folder.
std::string setFolderName(const std::string& setID) {
  const size_t dot = setID.find_last_of('.');
  // "maker.Summer" gives "Summer". An identifier of ".." leaves an empty part, which the callers
  // take as a refusal.
  const std::string folder = dot == std::string::npos ? setID : setID.substr(dot + 1);
  if (!vl::ConfinedPath::isPlainName(folder)) {
    VLLog("VLWorkspace: refused the template set \"%s\"", setID.c_str());
    return {};
  }
  return folder;
}
}  // namespace

std::string VLWorkspace::pathToSetInBundle(const std::string& setID) {
  const std::string folder = setFolderName(setID);
  // An empty folder must stop here, because join would otherwise answer the Designs folder itself
  // as if it were the set.
  return folder.empty() ? std::string() : join(designPathInBundle(), folder);
}

std::string VLWorkspace::texturesFolder() { return join(contentPath(), "Textures"); }
std::string VLWorkspace::textureImagesPath() { return join(texturesFolder(), "Images"); }
std::string VLWorkspace::textureThumbnailsPath() { return join(texturesFolder(), "Thumbnails"); }
std::string VLWorkspace::environmentTextureFolder() { return join(texturesFolder(), "3DEnvironment"); }
std::string VLWorkspace::masksFolder() { return join(contentPath(), "Textures/Masks"); }
std::string VLWorkspace::normalTexturesFolder() { return join(bundleResources(), "Content/Textures/Normals"); }
std::string VLWorkspace::materialsFolder3D() { return join(bundleResources(), "Content/3DMaterials"); }
std::string VLWorkspace::clipartPath() { return join(contentPath(), "ClipArt"); }
std::string VLWorkspace::backgroundsPath() { return join(clipartPath(), "Backgrounds"); }
std::string VLWorkspace::shadersPath() { return join(contentPath(), "Shaders"); }
std::string VLWorkspace::iconArtPath() { return join(contentPath(), "Shapes"); }
std::string VLWorkspace::shapesHanddrawnPath() { return join(iconArtPath(), "Handdrawn"); }
std::string VLWorkspace::shapesPaintPath() { return join(iconArtPath(), "Stains"); }

// --- user library -----------------------------------------------------------------

std::string VLWorkspace::containerPath() {
  // Names the folder without making it; the functions below make what they need.
  return join(s(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)), groupIdentifier);
}

std::string VLWorkspace::getSandboxDataPath() {
  // Made on demand, so paths built on this one have an existing root after the call.
  const std::string path = join(containerPath(), "Resources");
  if (!exists(path)) makePath(path);
  return path;
}

std::string VLWorkspace::applicationSupportDirectoryPath() {
  const std::string path = join(containerPath(), "Resources");
  if (!exists(path)) {
    // Without intermediate folders; the container itself is made first so a
    // fresh home still gets its data root.
    makeFolder(containerPath());
    makeFolder(path);
  }
  return path;
}

std::string VLWorkspace::getSandboxDesignsPath() {
  const std::string path = join(containerPath(), "Designs");
  // Unlike pathToSetInCache, asking for this path creates the folder.
  if (!exists(path)) makePath(path);
  return path;
}

std::string VLWorkspace::pathToSetInCache(const std::string& setID) {
  const std::string folder = setFolderName(setID);
  // Built from containerPath and not getSandboxDesignsPath, so that looking for a set does not
  // create the Designs folder.
  return folder.empty() ? std::string() : join(join(containerPath(), "Designs"), folder);
}

// This and the five paths after it guarantee the data root alone, not the last folder.
// copyFilePath makes the missing level when it writes into one of them.
std::string VLWorkspace::getSandboxResourcesPath() { return join(getSandboxDataPath(), sandboxResourceFolderName); }
std::string VLWorkspace::getSandboxNormalsResourcesPath() { return join(getSandboxResourcesPath(), "Normals"); }
std::string VLWorkspace::getSandboxFontsPath() { return join(getSandboxResourcesPath(), "Fonts"); }
std::string VLWorkspace::getSandboxMaterials3DPath() { return join(getSandboxDataPath(), sandboxMaterials3DFolderName); }
std::string VLWorkspace::getSandboxShadersPath() { return join(getSandboxDataPath(), sandboxShadersName); }
std::string VLWorkspace::getSandboxGoogleFontsPath() { return join(getSandboxDataPath(), "Google Fonts"); }

std::string VLWorkspace::getSandboxStylesPath() {
  const std::string path = join(getSandboxDataPath(), "Styles");
  // Harmless when the folder is there already: mkpath succeeds on an existing path.
  makePath(path);
  return path;
}

std::string VLWorkspace::getSandboxStyles3DPath() {
  const std::string path = join(join(getSandboxDataPath(), "Styles"), styles3DTitle);
  makePath(path);
  return path;
}

std::string VLWorkspace::folderCustomIcons() { return join(getSandboxDataPath(), "Custom Shapes"); }

std::string VLWorkspace::systemTempPath() { return s(QDir::tempPath()); }

std::string VLWorkspace::tempPath() {
  // A folder named after the run number alone could be guessed and planted
  // in advance, so the folder is made by mkdtemp with a random suffix and
  // remembered (made again if it disappears).
  static std::mutex mutex;
  // Guarded by the mutex, so two threads cannot each make a folder and end up with different ones.
  static std::string folder;
  std::lock_guard<std::mutex> lock(mutex);
  if (!folder.empty() && isDirectory(folder)) return folder;
  char prefix[64];
  // At most 19 characters of text, 4 digits and a dash, which is well within the 64 bytes.
  std::snprintf(prefix, sizeof prefix, "vl_original_refimg.%ld-", static_cast<long>(runNumber()));
  // Not const, because mkdtemp replaces the six X in place with the suffix it picked.
  std::string templ = join(systemTempPath(), std::string(prefix) + "XXXXXX");
  if (!::mkdtemp(templ.data())) {
    VLLog("VLWorkspace: cannot make a temporary folder in %s: %s", systemTempPath().c_str(), std::strerror(errno));
    // Empty when no folder has been made yet; callers test for that.
    return folder;
  }
  folder = templ;
  return folder;
}

std::optional<std::string> VLWorkspace::pathToSet(const std::string& setID) {
  // A set in the bundle wins over one of the same name in the cache. A refused identifier gives an
  // empty path, which does not exist, so both steps fail and the answer is none.
  const std::string inBundle = pathToSetInBundle(setID);
  if (exists(inBundle)) return inBundle;
  const std::string inCache = pathToSetInCache(setID);
  if (exists(inCache)) return inCache;
  return std::nullopt;
}

std::string VLWorkspace::pathToShadersForCategory(const std::string& category) {
  // Two categories live outside the Shaders folder: the environment pictures sit with the
  // textures, and "Custom" is the folder the preferences name. The answer is not checked for
  // existence.
  if (category == "3DEnvironment") return join(texturesFolder(), "3DEnvironment");
  if (category == "Custom") return VLPreferencesController::folderCustomShaders();
  return join(shadersPath(), category);
}

std::string VLWorkspace::resolveEnclosedTexturesPath(const std::string& path) {
  static const std::string marker = "@TEXTURES@";
  if (path.rfind(marker, 0) != 0) return path;
  // "@TEXTURES@/Images/a.jpg" becomes the Textures folder plus "/Images/a.jpg". The rest is
  // appended as text, so it has to bring its own slash.
  return join(contentPath(), "Textures") + path.substr(marker.size());
}

// --- migration and copies ------------------------------------------------------------

std::string VLWorkspace::oldDataRootPath() {
  // The previous generation kept its data in the per-user application data
  // folder, in the maker's folder.
  return join(s(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)), "Quenmark/Vellora 3");
}

void VLWorkspace::copyOldDataToGroupContainer() {
  // The stored flag makes this run once per user. If a run ends before the flag is set, the next
  // one repeats the copies, and copyEntry then leaves alone what already arrived.
  if (defaults().boolForKey(kOldResourcesImportedKey)) return;
  const std::string oldRoot = oldDataRootPath();
  const std::string dataRoot = getSandboxDataPath();
  copyAllFilesFromDirectory(join(oldRoot, "Materials3D"), join(dataRoot, "Materials3D"));
  copyAllFilesFromDirectory(join(oldRoot, "Shaders/Custom"), join(dataRoot, "Shaders/Custom"));
  copyAllFilesFromDirectory(join(oldRoot, "Styles/My Styles"), join(dataRoot, "Styles/My Styles"));
  copyAllFilesFromDirectory(join(oldRoot, "Custom Shapes"), folderCustomIcons());
  defaults().setBool(true, kOldResourcesImportedKey);
}

namespace {
// Copies a file or a whole folder; an existing destination is never replaced.
bool copyEntry(const QString& source, const QString& destination) {
  // The link test catches a link to nothing, which exists would report as free.
  if (QFileInfo::exists(destination) || QFileInfo(destination).isSymLink()) return false;
  const QFileInfo info(source);
  // Links are made anew and not followed, so a link back to a parent folder cannot send the
  // recursion round in circles.
  if (info.isSymLink()) return QFile::link(info.symLinkTarget(), destination);
  if (!info.isDir()) return QFile::copy(source, destination);
  if (!QDir().mkdir(destination)) return false;
  // The copy is called before "&& ok", so one failed entry is remembered but the remaining ones
  // are still copied. Hidden and System bring in dot files and broken links as well.
  bool ok = true;
  const QDir dir(source);
  for (const QString& name :
       dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name))
    ok = copyEntry(dir.filePath(name), destination + "/" + name) && ok;
  return ok;
}
}  // namespace

void VLWorkspace::copyAllFilesFromDirectory(const std::string& source, const std::string& destination) {
  // The destination is made even when there is no source to copy from.
  makePath(destination);
  if (!isDirectory(source)) return;
  // Works per top-level entry: when the destination already has a folder of the same name,
  // copyEntry refuses it whole, and the two are not merged.
  const QDir dir(q(source));
  for (const QString& name :
       dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name))
    (void)copyEntry(dir.filePath(name), q(join(destination, s(name))));
}

std::string VLWorkspace::tempFileGUIDForName(const std::string& name) {
  const int64_t run = runNumber();
  const int64_t counter = g_fileCounter.fetch_add(1);
  const std::string ext = pathExtension(name);
  // With run 4821 and counter 0, "photo.jpg" becomes "photo_img4821-0.jpg". findEqualInSandbox
  // cuts names at "_img", so the two must change together. A folder part in the name is kept;
  // nextTempFilePath removes it.
  std::string result = deletingPathExtension(name) + "_img" + std::to_string(run) + "-" + std::to_string(counter);
  return ext.empty() ? result : result + "." + ext;
}

std::string VLWorkspace::nextTempFilePath(const std::string& name) {
  const std::string folder = getSandboxResourcesPath();
  const std::string last = lastPathComponent(name);
  std::string candidate = join(folder, last);
  const std::string stem = deletingPathExtension(last);
  const std::string ext = pathExtension(last);
  // Tries "a.png", then "a-1.png", "a-2.png" and so on until a name is free, counting a broken
  // link as taken. The name is not reserved, so copyFilePath checks again before it writes.
  for (int64_t n = 1; exists(candidate) || QFileInfo(q(candidate)).isSymLink(); ++n) {
    std::string next = stem + "-" + std::to_string(n);
    if (!ext.empty()) next += "." + ext;
    candidate = join(folder, next);
  }
  return candidate;
}

bool VLWorkspace::isValidateTempFileGUID(const std::string& path) {
  const QFileInfo source(q(path));
  if (!source.exists()) return false;
  const QFileInfo copy(q(join(getSandboxResourcesPath(), lastPathComponent(path))));
  if (!copy.exists()) return false;
  // Compares modification time and size of the file and its sandbox namesake; the contents are not
  // read. findEqualInSandbox is the one that compares bytes.
  return source.lastModified() == copy.lastModified() && source.size() == copy.size();
}

std::optional<std::string> VLWorkspace::findEqualInSandbox(const std::string& path) {
  const QFileInfo source(q(path));
  if (!source.exists() || !source.isFile()) return std::nullopt;
  const qint64 size = source.size();
  // Empty files are not matched, since they would all be equal to each other.
  if (size == 0) return std::nullopt;
  const std::string name = lastPathComponent(path);
  const size_t img = name.find("_img");
  // "photo_img4821-0.jpg" and "photo.jpg" both give "photo", so a file is compared with earlier
  // copies of itself whatever number they carry.
  const std::string prefix = img != std::string::npos ? name.substr(0, img) : deletingPathExtension(name);
  const QDir folder(q(getSandboxResourcesPath()));
  for (const QString& entryQ : folder.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name)) {
    const std::string entry = s(entryQ);
    // The name, then the size, narrow the candidates before any bytes are read. "photo" also lets
    // "photograph.jpg" through, which the later tests decide; an equal file whose name starts
    // differently is not found.
    if (entry.rfind(prefix, 0) != 0) continue;
    const QFileInfo candidate(folder.filePath(entryQ));
    if (candidate.size() != size) continue;
    if (sameBytes(path, s(candidate.filePath()))) return entry;
  }
  return std::nullopt;
}

std::optional<std::string> VLWorkspace::sandboxFile(const std::string& source, const std::optional<std::string>& useName) {
  // An equal file wins even over a requested name, so the caller must store the returned name and
  // not the one it asked for.
  if (auto equal = findEqualInSandbox(source)) return equal;
  std::string destination;
  if (useName) {
    const auto name = safeFileName(*useName);
    if (!name) {
      VLLog("VLWorkspace: refused sandbox file name '%s'", useName->c_str());
      return std::nullopt;
    }
    // If a different file already has the requested name, copyFilePath refuses to replace it and
    // the answer is none.
    const auto confined = vl::ConfinedPath::resolve(getSandboxResourcesPath(), *name, "VLWorkspace: sandbox file name");
    if (!confined) return std::nullopt;
    destination = *confined;
  } else {
    // The source may be a full path here: nextTempFilePath keeps the last component and puts it in
    // the resources folder.
    destination = nextTempFilePath(tempFileGUIDForName(source));
  }
  if (!copyFilePath(source, destination)) return std::nullopt;
  return lastPathComponent(destination);
}

bool VLWorkspace::copyFilePath(const std::string& source, const std::string& destination) {
  if (source.empty() || destination.empty()) return false;
  if (pathExtension(destination).empty()) {
    // Taken as a folder: it is made, and then stands in the copy's way.
    makeFolder(destination);
    return false;
  }
  // One level is enough for the resources folder, whose parent getSandboxDataPath has already
  // made.
  makeFolder(s(QFileInfo(q(destination)).path()));
  // An existing file stays as it is and the copy counts as failed; the link test covers a broken
  // link in that place.
  if (exists(destination) || QFileInfo(q(destination)).isSymLink()) return false;
  if (!QFileInfo(q(source)).isFile()) return false;
  return QFile::copy(q(source), q(destination));
}

bool VLWorkspace::copyToTempPath(const std::string& path) {
  const std::string folder = tempPath();
  if (folder.empty() || exists(join(folder, lastPathComponent(path)))) return false;
  return copyFilePath(path, folder);
}

bool VLWorkspace::copyFilePathToTempFilePath(const std::optional<std::string>& source,
                                             const std::optional<std::string>& namePath) {
  if (!source || !namePath) return false;
  const std::string folder = tempPath();
  if (folder.empty()) return false;
  // Of the name path the last component alone counts, so the file lands directly in the temporary
  // folder.
  return copyFilePath(*source, join(folder, lastPathComponent(*namePath)));
}

bool VLWorkspace::removeFilePathFromTempPath(const std::string& path) {
  const std::string folder = tempPath();
  if (folder.empty()) return false;
  const std::string target = join(folder, lastPathComponent(path));
  // Nothing to remove counts as success: true means that the name is free afterwards.
  if (!exists(target)) return true;
  return QFile::remove(q(target));
}

std::optional<std::string> VLWorkspace::prefetchFileName(const std::string& path) {
  std::string target;
  // A sandbox copy that still matches the source keeps its name; otherwise a free name is looked
  // for.
  if (isValidateTempFileGUID(path)) {
    target = join(getSandboxResourcesPath(), lastPathComponent(path));
    // Copies do not replace files, so an earlier temporary copy under this name has to go first or
    // the copy below would fail.
    removeFilePathFromTempPath(target);
  } else {
    target = nextTempFilePath(lastPathComponent(path));
  }
  if (!copyFilePathToTempFilePath(path, target)) return std::nullopt;
  // The path names a place in the resources folder, while the copy itself lies in the temporary
  // folder under the same last component.
  return target;
}

namespace {

// A picture file read afresh; null when it is no readable picture.
vl::ImagePtr readImage(const std::string& path) {
  if (!QFileInfo(q(path)).isFile()) return nullptr;
  auto image = vl::Image::imageWithContentsOfFile(path);
  return image && image->isValid() ? image : nullptr;
}

// The picture file under its name, registered under `name` when read.
vl::ImagePtr readRegisteredImage(const std::string& path, const std::string& name) {
  vl::ImagePtr image = readImage(path);
  // A picture that could not be read is not registered, so the next request tries the file again.
  if (image) vl::Image::registerImage(name, image);
  return image;
}

constexpr const char* kImageNameContext = "VLWorkspace: image name";

// The file `name` (with its sub-folders when it is a plain relative name,
// else its last component) in `folder`.
std::optional<std::string> fileInSearchFolder(const std::string& name, const std::string& folder) {
  if (folder.empty()) return std::nullopt;
  // The name must not be empty, which the callers check before they come here. For
  // "Images/wood.jpg" the sub-folder is tried first, then "wood.jpg" directly in the folder.
  if (name.front() != '/' && vl::ConfinedPath::isPlainRelativePath(name))
    if (auto path = vl::ConfinedPath::findFile({folder}, name, kImageNameContext)) return path;
  const std::string last = lastPathComponent(name);
  // A name without a folder part was already looked up above, so a second search would bring
  // nothing new.
  if (last == name || !vl::ConfinedPath::isPlainName(last)) return std::nullopt;
  return vl::ConfinedPath::findFile({folder}, last, kImageNameContext);
}

// The stored name's image from the sandbox copies, the bundle textures and
// the content root; an absolute name only through its sandbox namesake or
// when it lies in the program's own folders.
vl::ImagePtr loadStoredImage(const std::string& name) {
  if (name.front() != '/') {
    // A registered picture is taken before the disk is searched. The folder order below decides
    // between namesakes: a sandbox copy hides a bundle texture.
    if (auto image = vl::Image::imageNamed(name)) return image;
    const auto path = vl::ConfinedPath::findFile(
        {VLWorkspace::getSandboxResourcesPath(), VLWorkspace::texturesFolder(), VLWorkspace::contentPath()}, name,
        kImageNameContext);
    return path ? readRegisteredImage(*path, name) : nullptr;
  }
  // loadImageByUserPath can register a picture under a path outside the program's folders. Asking
  // imageNamed here without this test would hand that picture to a stored name that may not read
  // it.
  if (VLWorkspace::liesInProgramFolders(name)) {
    if (auto image = vl::Image::imageNamed(name)) return image;
  }
  const std::string last = lastPathComponent(name);
  // The namesake is returned without being registered under the absolute name, as it is a
  // different file.
  if (vl::ConfinedPath::isPlainName(last))
    if (auto path = vl::ConfinedPath::findFile({VLWorkspace::getSandboxResourcesPath()}, last, kImageNameContext))
      if (auto image = readImage(*path)) return image;
  // With no search folder and no folder list, the one thing left to accept is the absolute path
  // itself inside the program's folders.
  const auto path = VLWorkspace::fileForStoredName(name, {}, {});
  return path ? readRegisteredImage(*path, name) : nullptr;
}

}  // namespace

bool VLWorkspace::liesInProgramFolders(const std::string& path) {
  return vl::ConfinedPath::liesInside(path, bundleResources()) || vl::ConfinedPath::liesInside(path, containerPath());
}

std::optional<std::string> VLWorkspace::fileForStoredName(const std::string& name, const std::string& searchFolder,
                                                          const std::vector<std::string>& folders) {
  if (name.empty()) return std::nullopt;
  // The search folder goes first, even for an absolute name, whose last component is looked for
  // there.
  if (auto path = fileInSearchFolder(name, searchFolder)) return path;
  if (name.front() == '/') {
    if (!liesInProgramFolders(name)) {
      // A message is given when a file really is there and gets refused; a path that points to
      // nothing is dropped silently.
      if (QFileInfo::exists(q(name)))
        VLLog("VLWorkspace: the stored path '%s' lies outside the program's folders and is not read", name.c_str());
      return std::nullopt;
    }
    return QFileInfo(q(name)).isFile() ? std::optional<std::string>(name) : std::nullopt;
  }
  // The folder list serves relative names alone, since absolute ones have been answered above.
  return vl::ConfinedPath::findFile(folders, name, kImageNameContext);
}

vl::ImagePtr VLWorkspace::loadImageByName(const std::optional<std::string>& name) {
  if (!name || name->empty()) return nullptr;
  return loadStoredImage(*name);
}

vl::ImagePtr VLWorkspace::loadImageByName(const std::optional<std::string>& name, const std::string& searchFolder) {
  if (!name || name->empty()) return nullptr;
  // Read afresh and not registered, so the same name asked with another search folder can still
  // find its own picture there.
  if (auto path = fileInSearchFolder(*name, searchFolder))
    if (auto image = readImage(*path)) return image;
  return loadStoredImage(*name);
}

vl::ImagePtr VLWorkspace::loadImageByUserPath(const std::optional<std::string>& path, const std::string& searchFolder) {
  if (!path || path->empty()) return nullptr;
  // A relative path is treated like a stored name; the steps below are for absolute ones.
  if (path->front() != '/') return loadImageByName(path, searchFolder);
  if (auto found = fileInSearchFolder(*path, searchFolder))
    if (auto image = readImage(*found)) return image;
  if (auto image = vl::Image::imageNamed(*path)) return image;
  const std::string last = lastPathComponent(*path);
  // The sandbox copy is preferred to the original and registered under the full path, so later
  // requests for that path answer the copy.
  if (vl::ConfinedPath::isPlainName(last))
    if (auto copy = vl::ConfinedPath::findFile({getSandboxResourcesPath()}, last, kImageNameContext))
      if (auto image = readRegisteredImage(*copy, *path)) return image;
  // Reads the path wherever it lies, which the stored-name lookups refuse. Names that come out of
  // a document belong in loadImageByName.
  return readRegisteredImage(*path, *path);
}

std::string VLWorkspace::environmentMapNameForTexture(const std::string& textureFileName) {
  // "wood.png" becomes "wood_ref.jpg"; the map is named as a JPEG whatever format the texture has.
  return deletingPathExtension(textureFileName) + "_ref.jpg";
}

std::string VLWorkspace::mapFilename(const std::string& fileName, const std::string& rootPath) {
  const QString wanted = q(fileName);
  const QDir root(q(rootPath));
  std::vector<QString> matches;
  // Walks the whole tree below the root at each call, so the cost grows with the folder.
  QDirIterator it(root.path(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    it.next();
    // Compared without regard to case and kept as a path relative to the root: "wood.JPG" can
    // answer "Images/Wood.jpg".
    if (it.fileName().compare(wanted, Qt::CaseInsensitive) == 0) matches.push_back(root.relativeFilePath(it.filePath()));
  }
  // The name comes back unchanged when nothing matches, so the result does not prove that the file
  // exists.
  if (matches.empty()) return fileName;
  // Sub-paths in a stable order: by their text.
  std::sort(matches.begin(), matches.end());
  return s(matches.front());
}

std::optional<std::string> VLWorkspace::bundlePathBySetPath(const std::string& setPath, const std::string& itemId) {
  if (setPath.empty() || !isDirectory(setPath)) return std::nullopt;
  // The item name is resolved inside the set folder, which keeps an identifier from leading
  // elsewhere. A library item is a folder, hence the isDirectory test.
  const auto path = vl::ConfinedPath::resolve(setPath, itemId + ".vel3", "VLWorkspace: library item");
  if (path && isDirectory(*path)) return path;
  return std::nullopt;
}

std::optional<std::string> VLWorkspace::previewForDocumentBundlePath(const std::string& packagePath) {
  // The order is the preference: the Quicklook folder before Preview, and PNG before JPEG within
  // each.
  for (const char* sub : {"Quicklook/Preview.png", "Quicklook/Preview.jpg", "Preview/Preview.png", "Preview/Preview.jpg"}) {
    const std::string path = join(packagePath, sub);
    if (exists(path) && !isDirectory(path)) return path;
  }
  return std::nullopt;
}

std::optional<std::string> VLWorkspace::previewForDocumentName(const std::string& name, const std::string& setPath) {
  if (setPath.empty() || !isDirectory(setPath)) return std::nullopt;
  const auto path = vl::ConfinedPath::resolve(setPath, name + ".png", "VLWorkspace: library preview");
  if (path && exists(*path) && !isDirectory(*path)) return path;
  return std::nullopt;
}

void VLWorkspace::createPathFolders(const std::string& path, int64_t) { makePath(path); }

// --- export options ----------------------------------------------------------------

vl::Dictionary VLWorkspace::exportTypesDictionary() {
  // One dictionary under a single key holds the options of every export type, as type to options.
  // A missing or differently typed entry reads as empty.
  const vl::Value v = defaults().objectForKey(kExportOptionsKey);
  return v.isDictionary() ? v.dictionaryValue() : vl::Dictionary();
}

void VLWorkspace::setExportTypesDictionary(const vl::Dictionary& dict) { defaults().setObjectForKey(dict, kExportOptionsKey); }

vl::Dictionary VLWorkspace::exportOptionsForType(const std::string& type) {
  const vl::Dictionary all = exportTypesDictionary();
  const auto it = all.find(type);
  return it != all.end() && it->second.isDictionary() ? it->second.dictionaryValue() : vl::Dictionary();
}

void VLWorkspace::setOptions(const vl::Dictionary& options, const std::string& type) {
  vl::Dictionary all = exportTypesDictionary();
  // Replaces the options of this type as a whole and keeps those of the others. To change one
  // option, setExportOption first reads the present ones and adds to them.
  all[type] = options;
  setExportTypesDictionary(all);
}

namespace {
vl::Value exportOption(const std::string& type, const char* key) {
  const vl::Dictionary options = VLWorkspace::exportOptionsForType(type);
  const auto it = options.find(key);
  // Null tells "not stored" apart from a stored 0 or false, so the getters below put in their
  // default in the first case alone.
  return it == options.end() ? vl::Value() : it->second;
}
void setExportOption(const std::string& type, const char* key, const vl::Value& value) {
  vl::Dictionary options = VLWorkspace::exportOptionsForType(type);
  options[key] = value;
  VLWorkspace::setOptions(options, type);
}
}  // namespace

uint64_t VLWorkspace::exportResolutionForType(const std::string& type) {
  const vl::Value v = exportOption(type, "resolution");
  return v.isNull() ? 72 : v.unsignedValue();
}
double VLWorkspace::qualityFactorForType(const std::string& type) {
  const vl::Value v = exportOption(type, "quality");
  return v.isNull() ? 0.86 : v.doubleValue();
}
uint64_t VLWorkspace::compressionForType(const std::string& type) {
  const vl::Value v = exportOption(type, "compression");
  return v.isNull() ? 5 : v.unsignedValue();
}
bool VLWorkspace::isTrancparencyForType(const std::string& type) {
  const vl::Value v = exportOption(type, "isTransparency");
  return v.isNull() ? true : v.boolValue();
}
void VLWorkspace::setExportResolution(uint64_t resolution, const std::string& type) {
  setExportOption(type, "resolution", resolution);
}
void VLWorkspace::setQualityFactor(double quality, const std::string& type) { setExportOption(type, "quality", quality); }
void VLWorkspace::setCompression(uint64_t compression, const std::string& type) {
  setExportOption(type, "compression", compression);
}
void VLWorkspace::setIsTrancparency(bool transparency, const std::string& type) {
  setExportOption(type, "isTransparency", transparency);
}

// --- units ---------------------------------------------------------------------------

namespace {
// Points (and pixels) per unit.
double pointsPerUnit(int64_t unit) {
  switch (unit) {
    // 72 points to the inch and 25.4 mm to the inch make about 2.835 points per millimetre.
    // Points, pixels and unknown units count one to one.
    case VLWorkspace::Millimeters: return 72.0 / 25.4;
    case VLWorkspace::Inches: return 72.0;
    case VLWorkspace::Centimeters: return 72.0 / 2.54;
    default: return 1.0;
  }
}
}  // namespace

// A factor and not a converted value: for inches it is 1/72, so 144 dots times the factor are 2
// inches. convertToDotValue goes the other way and does the multiplication itself.
double VLWorkspace::convertDotToMeasurementUnits(int64_t unit) { return 1.0 / pointsPerUnit(unit); }
double VLWorkspace::convertToDotValue(double value, int64_t unit) { return value * pointsPerUnit(unit); }

// Exact, lower-case names; anything else reads as points, while stringFromUnit writes an unknown
// unit as "px".
int64_t VLWorkspace::unitFormString(const std::string& name) {
  if (name == "px" || name == "pixels") return Pixels;
  if (name == "in" || name == "inches") return Inches;
  if (name == "cm") return Centimeters;
  if (name == "pt" || name == "pts") return Points;
  if (name == "mm") return Millimeters;
  return Points;
}

std::string VLWorkspace::stringFromUnit(int64_t unit) {
  switch (unit) {
    case Millimeters: return "mm";
    case Inches: return "in";
    case Points: return "pt";
    case Centimeters: return "cm";
    default: return "px";
  }
}

double VLWorkspace::displayScalingFactor() {
  static double factor = 0;
  // The first answer is kept for the rest of the process, so the first call should come after the
  // application object exists; before that the factor is taken as 1.
  if (factor > 0) return factor;
  double f = 1;
  if (qGuiApp)
    if (const QScreen* screen = QGuiApplication::primaryScreen()) f = screen->devicePixelRatio();
  // Written as a negation so that a NaN is caught too.
  if (!(f > 0)) f = 1;
  factor = f;
  return factor;
}

std::string VLWorkspace::thumbForStrokeStyle(int64_t style) {
  switch (style) {
    case 0: return "stroke_style_solid";
    case 1: return "stroke_style_dash";
    case 2: return "stroke_style_dot";
    case 3: return "stroke_style_dashdot";
    default: return {};
  }
}

// --- blend modes -------------------------------------------------------------------

vl::Array VLWorkspace::allowedCompositingFilters() {
  // The order is part of the document format, because compositingFilters appends this list and
  // layers store positions in it. Inserting, removing or reordering an entry would give existing
  // layers another mode.
  return {"CISourceAtopCompositing", "CIAdditionCompositing", "CIColorBlendMode", "CIColorBurnBlendMode",
          "CIColorDodgeBlendMode",  "CIDarkenBlendMode",     "CIDifferenceBlendMode", "CIDivideBlendMode",
          "CIExclusionBlendMode",   "CIHardLightBlendMode",  "CIHueBlendMode",        "CILightenBlendMode",
          "CILinearBurnBlendMode",  "CILinearDodgeBlendMode", "CILuminosityBlendMode", "CIMaximumCompositing",
          "CIMultiplyBlendMode",    "CIOverlayBlendMode",    "CIPinLightBlendMode",   "CISaturationBlendMode",
          "CIScreenBlendMode",      "CISoftLightBlendMode",  "CISubtractBlendMode"};
}

const vl::Array& VLWorkspace::compositingFilters() {
  // Stored layers keep an index into this list, so it never depends on which
  // filters the machine offers: every allowed mode is always listed.
  static const vl::Array list = [] {
    // The two leading entries shift the modes by 2: "CISourceAtopCompositing" has index 2, and the
    // last of the 23 modes has index 24.
    vl::Array l{"Default", ""};
    for (const vl::Value& name : allowedCompositingFilters()) l.push_back(name);
    return l;
  }();
  return list;
}

vl::Array VLWorkspace::glowCompositingFilters() {
  // Numbered on its own: "CIScreenBlendMode" is at 2 here and at 22 in compositingFilters, so an
  // index from one list does not fit the other.
  return {"Default", "Separator", "CIScreenBlendMode", "CILuminosityBlendMode", "CIMultiplyBlendMode",
          "CIOverlayBlendMode", "CISaturationBlendMode", "CIHueBlendMode", "CILinearBurnBlendMode"};
}

vl::Array VLWorkspace::gradientCompositingFilters() {
  return {"Default", "CIColorBlendMode", "CIMultiplyBlendMode", "CIScreenBlendMode"};
}

vl::Array VLWorkspace::innerShadowCompositingFilters() { return {"Default", "CIMultiplyBlendMode", "CIScreenBlendMode"}; }

int64_t VLWorkspace::compositeOperationToCompositeBlendMode(int64_t n) {
  // Values that do not follow the regular shift are answered first. The rest follow by range:
  // below 14 gives 0, 14 to 28 lose 11 (14 gives 3, 28 gives 17), and from 31 on they lose 13 (32
  // gives 19).
  switch (n) {
    case 4: return 4;
    case 5: return 2;
    case 11: return 7;
    case 13: return 14;
    case 29: return 0;
    case 30: return 18;
    default: break;
  }
  if (n < 14) return 0;
  if (n <= 28) return n - 11;
  return n - 13;
}

// --- shader-ball files and lookup curves -------------------------------------------

namespace {
// Each X table pairs with its Y table by position. The X values must rise strictly, because
// spline_b_val divides by the distance between neighbours.
const float kElevationX[] = {0, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 1};
const float kElevationY[] = {0, 0, 0, 0.1f, 0.285f, 0.55f, 0.8f, 0.925f, 1, 1, 1};
const float kSpotX[] = {0.001f, 0.002f, 0.004f, 0.005f, 0.008f, 0.01f, 0.012f, 0.015f, 0.017f, 0.02f, 0.025f, 0.028f,
                        0.032f, 0.038f, 0.043f, 0.05f,  0.055f, 0.06f, 0.07f,  0.08f,  0.09f, 0.1f,   0.12f,  0.13f,
                        0.14f,  0.15f,  0.16f,  0.17f,  0.18f,  0.19f, 0.2f,   0.22f,  0.25f, 0.27f,  0.3f,   0.35f,
                        0.4f,   0.45f,  0.5f,   0.55f,  0.6f,   0.7f,  0.8f,   0.9f,   1};
const float kSpotY[] = {0.1f,  0.13f, 0.15f, 0.17f, 0.2f,  0.22f, 0.24f, 0.26f, 0.28f, 0.3f,  0.34f, 0.36f,
                        0.38f, 0.41f, 0.44f, 0.47f, 0.49f, 0.51f, 0.55f, 0.57f, 0.6f,  0.63f, 0.67f, 0.7f,
                        0.72f, 0.73f, 0.75f, 0.77f, 0.78f, 0.79f, 0.8f,  0.82f, 0.85f, 0.86f, 0.88f, 0.9f,
                        0.91f, 0.92f, 0.94f, 0.95f, 0.96f, 0.97f, 0.98f, 0.99f, 1};
const float kShineX[] = {1, 1.5f, 2, 2.5f, 3, 3.5f, 4, 4.5f, 5, 5.5f, 6, 6.5f, 7, 7.5f,
                         8, 8.5f, 9, 10,   11, 12,  13, 14,  15, 16,  17, 18,  19, 20};
const float kShineY[] = {0.02f, 0.05f, 0.1f, 0.23f, 0.4f, 0.65f, 0.9f, 1.3f, 1.6f, 2.3f, 3.1f, 3.9f, 4.7f, 6.5f,
                         8,     10,    13,   17,    21,   28,    36,   44,   57,   75,   85,   105,  120,  130};
// The VLSpline constructor reads as many values as it is told from both arrays. These checks tie
// the tables to the counts 11, 45 and 28 passed below, so a lost entry stops the build and is not
// read past the end.
static_assert(std::size(kElevationX) == 11 && std::size(kElevationY) == 11);
static_assert(std::size(kSpotX) == 45 && std::size(kSpotY) == 45);
static_assert(std::size(kShineX) == 28 && std::size(kShineY) == 28);

// A missing key counts as 0 and then goes through the conversion like a stored 0.
double num(const vl::Dictionary& d, const char* key) {
  const auto it = d.find(key);
  return it == d.end() ? 0.0 : it->second.doubleValue();
}

double curve(const VLSpline& spline, double argument) {
  // The argument and the result pass through single precision, as the spline's call operator takes
  // and gives a float.
  return static_cast<double>(spline(static_cast<float>(argument)));
}

constexpr double kTwoPi = 2.0 * std::numbers::pi;
// The double nearest to 1.17f, which differs slightly from 1.17. Dropping the f here or in the
// constants below would shift the converted values a little.
const double kElevationOffset = static_cast<double>(1.17f);
const double kElevationScale = static_cast<double>(0.83f);
const double kBorderScale = static_cast<double>(0.025f);
const double kShineScale = static_cast<double>(0.1f);

double convertedElevation(double e) {
  // 1.17 maps to argument 0 and gives 0; 2.0 maps to about 1 and gives about pi. For 1.585 the
  // argument is 0.5 and the curve gives (0.285 + 4 * 0.55 + 0.8) / 6 = 0.5475, not the table's
  // 0.55, since the spline smooths the points and does not pass through them.
  return std::numbers::pi * curve(VLWorkspace::elevationCurve(), (e - kElevationOffset) / kElevationScale);
}
}  // namespace

const VLSpline& VLWorkspace::elevationCurve() {
  // Built on first use and kept for the process, so the returned reference stays valid.
  static const VLSpline spline(kElevationX, kElevationY, 11);
  return spline;
}
const VLSpline& VLWorkspace::spotCurve() {
  static const VLSpline spline(kSpotX, kSpotY, 45);
  return spline;
}
const VLSpline& VLWorkspace::shineCurve() {
  static const VLSpline spline(kShineX, kShineY, 28);
  return spline;
}

std::optional<vl::Dictionary> VLWorkspace::readCustomShaderDictionaryFromFile(const std::string& path) {
  using Keys = VLShaderBallFile::Keys;
  if (!QFileInfo(q(path)).isFile()) {
    VLLog("VLWorkspace: no shader-ball file at %s", path.c_str());
    return std::nullopt;
  }
  const vl::Value root = vl::PropertyList::readFile(path);
  if (!root.isDictionary()) {
    VLLog("VLWorkspace: %s is not a shader-ball dictionary", path.c_str());
    return std::nullopt;
  }
  vl::Dictionary d = root.dictionaryValue();
  const auto isImage = d.find(Keys::isImage);
  // Tested before the version, because image presets are written without one and would otherwise
  // be converted as a first-version lit ball.
  if (isImage != d.end() && isImage->second.boolValue()) return d;
  const auto version = d.find(Keys::version);
  // From version 2 on the values are returned as stored. A file without a version key counts as
  // the first version.
  if (version != d.end() && version->second.integerValue() > 1) return d;

  const VLSpline& spot = spotCurve();
  const VLSpline& shine = shineCurve();
  // Reads come from this snapshot while d is overwritten, so no value can be converted twice. Keys
  // not named below, such as the colours and the version, stay as they were.
  const vl::Dictionary old = d;
  // Fractions of a turn become radians: 0.25 gives about 1.571.
  d[Keys::azimuth] = kTwoPi * num(old, Keys::azimuth);
  d[Keys::elevation] = convertedElevation(num(old, Keys::elevation));
  // A stored 10 gives (13 + 4 * 17 + 21) / 6 = 17 on the curve and so 1.7 here.
  d[Keys::specShine] = kShineScale * curve(shine, num(old, Keys::specShine));
  d[Keys::specSpot] = curve(spot, num(old, Keys::specSpot));
  // Linear, without a curve: 2 becomes 0.05.
  d[Keys::specBorder] = kBorderScale * num(old, Keys::specBorder);
  d[Keys::diffiseShine] = kShineScale * curve(shine, num(old, Keys::diffiseShine));
  d[Keys::diffuseSpot] = curve(spot, num(old, Keys::diffuseSpot));
  d[Keys::diffuseBorder] = kBorderScale * num(old, Keys::diffuseBorder);
  d[Keys::rotate] = kTwoPi * num(old, Keys::rotate);
  vl::Array lights;
  const auto oldLights = old.find(Keys::miniSpecular);
  if (oldLights != old.end()) {
    for (const vl::Value& light : oldLights->second.arrayValue()) {
      // Starts from the stored light, so its colour, "enabled" and other keys survive. The number
      // of lights is not limited here; litBallFromDictionary does that.
      vl::Dictionary l = light.dictionaryValue();
      const vl::Dictionary o = l;
      l[Keys::azimuth] = kTwoPi * num(o, Keys::azimuth);
      l[Keys::elevation] = convertedElevation(num(o, Keys::elevation));
      l[Keys::shine] = kShineScale * curve(shine, num(o, Keys::shine));
      l[Keys::spot] = curve(spot, num(o, Keys::spot));
      l[Keys::border] = kBorderScale * num(o, Keys::border);
      lights.push_back(l);
    }
  }
  // Set even when the file had no extra lights, so an upgraded ball has the key with an empty
  // list.
  d[Keys::miniSpecular] = lights;
  return d;
}

std::optional<std::string> VLWorkspaceUserFiles::storedName(const std::string& path) {
  // Canonical paths have their links resolved, so a content file reached through a link is
  // recognised too. They are empty for a file that does not exist.
  const QString content = QFileInfo(q(VLWorkspace::contentPath())).canonicalFilePath();
  const QString real = QFileInfo(q(path)).canonicalFilePath();
  // The slash keeps a sibling folder such as "ContentOld" from passing as "Content". A content
  // file is stored by its path below the content root, like "Textures/Images/wood.jpg", which
  // loadStoredImage finds again there; any other file is copied into the sandbox.
  if (!content.isEmpty() && !real.isEmpty() && real.startsWith(content + QLatin1Char('/')))
    return s(real.mid(content.size() + 1));
  return VLWorkspace::sandboxFile(path);
}
