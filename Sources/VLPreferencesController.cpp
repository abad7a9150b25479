/*
 * Reads and writes the application's settings in the standard user defaults, and keeps a few
 * values in file-level variables for the length of the run. Some getters write their default back
 * on first read, some leave the store untouched, and some write it and then reread. Panel state is
 * nested by target name in one dictionary per key, while the folder popup is split into arrays of
 * paths, bookmarks and files. The custom shader folder and default style are worked out on demand
 * and then remembered. Where a control method stores a value, it does so before posting its
 * notifications.
 */
#include "VLPreferencesController.h"

#include "KWSecurityScopedBookmark.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>

#include "Platform/Foundation/KeyedArchive.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Foundation/Bundle.h"
#include "VLWorkspace.h"

namespace {

vl::UserDefaults& defaults() { return vl::UserDefaults::standardUserDefaults(); }

// Presence is judged by the stored object, which separates a stored false or 0 from a key that was
// never written.
bool isPresent(const char* key) { return !defaults().objectForKey(key).isNull(); }

// Storing form: the present value, else the default, which is stored.
bool storedBool(const char* key, bool def) {
  const vl::Value v = defaults().objectForKey(key);
  // The object is tested for null, not for truth, so a stored false is kept even when the default
  // is true.
  if (!v.isNull()) return v.boolValue();
  defaults().setBool(def, key);
  return def;
}

// After the first call the key exists, so a default changed later in the code does not reach
// stores that already hold the old one.
int64_t storedInteger(const char* key, int64_t def) {
  const vl::Value v = defaults().objectForKey(key);
  if (!v.isNull()) return v.integerValue();
  defaults().setInteger(def, key);
  return def;
}

// Non-storing form: the present value, else the default.
bool plainBool(const char* key, bool def) {
  const vl::Value v = defaults().objectForKey(key);
  return v.isNull() ? def : v.boolValue();
}

// Leaves the store untouched, so a key that was never set keeps following the default passed here.
int64_t plainInteger(const char* key, int64_t def) {
  const vl::Value v = defaults().objectForKey(key);
  return v.isNull() ? def : v.integerValue();
}

// Stores the default when missing, then answers the database's own reading.
bool boolStoringThenReading(const char* key, bool def) {
  if (!isPresent(key)) defaults().setBool(def, key);
  return defaults().boolForKey(key);
}

// The answer comes from integerForKey even right after the default is written, so first and later
// calls take the same path.
int64_t integerStoringThenReading(const char* key, int64_t def) {
  if (!isPresent(key)) defaults().setInteger(def, key);
  return defaults().integerForKey(key);
}

// Shared seed of recentDocumentSizes and addRecentDocumentSize, so the list starts from the same
// four entries whichever runs first. The numbers are in each entry's own unit: {21, 29.7} is
// centimetres, not pixels.
vl::Value presetDocumentSizes() {
  return vl::array({vl::dict({{"size", "{200, 100}"}, {"unit", "pixels"}}),
                    vl::dict({{"size", "{600, 400}"}, {"unit", "pixels"}}),
                    vl::dict({{"size", "{21, 29.7}"}, {"unit", "cm"}}),
                    vl::dict({{"size", "{8.5, 11.5}"}, {"unit", "inches"}})});
}

// Looks one level down: the key holds a dictionary and the target picks the entry. A missing
// dictionary and a missing target both give an empty Value, so callers cannot tell them apart.
vl::Value targetValue(const char* key, const std::string& target) {
  const vl::Value stored = defaults().objectForKey(key);
  if (!stored.isDictionary() || !stored.contains(target)) return vl::Value();
  return stored[target];
}

// Reads the whole dictionary, changes one entry and writes it all back, so the entries of other
// targets survive. A stored object of another type is replaced by a new dictionary.
void setTargetValue(const char* key, const vl::Value& value, const std::string& target) {
  vl::Value stored = defaults().objectForKey(key);
  if (!stored.isDictionary()) stored = vl::Value(vl::Dictionary());
  stored.mutableDictionary()[target] = value;
  defaults().setObjectForKey(stored, key);
}

// The result is empty when there is no bookmark for the path; callers must test it before use.
std::optional<vl::Data> bookmarkForPath(const std::string& path) {
  return KWSecurityScopedBookmark::bookmarkForPath(path);
}

std::optional<std::string> resolveBookmark(const vl::Data& data) { return KWSecurityScopedBookmark::resolveBookmark(data); }

// Nothing here writes these four to user defaults. While empty, the two optionals mean that the
// value has not been settled yet, which differs from holding an empty string or an empty Value.
int64_t g_drawMode = 0;
bool g_drawGood = false;
std::optional<std::string> g_customShaderFolder;
std::optional<vl::Value> g_defaultStyle;

// Prepares a folder for appending a name: "/a" and "/a/" both give "/a/", and an empty path gives
// "/".
std::string withTrailingSlash(std::string path) {
  if (path.empty() || path.back() != '/') path += '/';
  return path;
}

// Only a lone "~" or a leading "~/" is replaced: "~/Art" becomes the home path plus "/Art", while
// "~name/Art" is returned as it is. Searching backwards from position 0 makes rfind a plain prefix
// test.
std::string expandTilde(const std::string& path) {
  if (path == "~" || path.rfind("~/", 0) == 0) return QDir::homePath().toStdString() + path.substr(1);
  return path;
}

}  // namespace

// --- stored settings ---------------------------------------------------------

bool VLPreferencesController::rotatePanels() { return storedBool("WZRotatePanels", true); }
void VLPreferencesController::setRotatePanels(bool v) { defaults().setBool(v, "WZRotatePanels"); }
bool VLPreferencesController::useText() { return storedBool("WZUseTextFromStyle", true); }
void VLPreferencesController::setUseText(bool v) { defaults().setBool(v, "WZUseTextFromStyle"); }
bool VLPreferencesController::showEffects() { return storedBool("WZShowEffects", true); }
void VLPreferencesController::setShowEffects(bool v) { defaults().setBool(v, "WZShowEffects"); }
bool VLPreferencesController::showBorders() { return plainBool("VLShowBorders", true); }
void VLPreferencesController::setShowBorders(bool v) { defaults().setBool(v, "VLShowBorders"); }

int64_t VLPreferencesController::pasteboardResolution() {
  const int64_t v = storedInteger("WZPasteboardResolution", 150);
  // The floor applies to the answer alone: a stored 50 stays 50 in the store and reads as 72.
  return v < 72 ? 72 : v;
}
void VLPreferencesController::setPasteboardResolution(int64_t v) { defaults().setInteger(v, "WZPasteboardResolution"); }

int64_t VLPreferencesController::marginForSavingFrame() { return storedInteger("WZMarginForSavingFrame", 6); }
void VLPreferencesController::setMarginForSavingFrame(int64_t v) { defaults().setInteger(v, "WZMarginForSavingFrame"); }
int64_t VLPreferencesController::pasteboardFormat() { return storedInteger("WZPasteboardFormat", 1); }
void VLPreferencesController::setPasteboardFormat(int64_t v) { defaults().setInteger(v, "WZPasteboardFormat"); }

double VLPreferencesController::compressionFactor() {
  const vl::Value v = defaults().objectForKey("WZExportCompressionFactor");
  if (!v.isNull()) return v.doubleValue();
  // The setter narrows to float, so this first call returns exactly 0.7 while a later read can
  // give about 0.69999999. Compare the factor with a tolerance, not for equality.
  setCompressionFactor(0.7);
  return 0.7;
}
void VLPreferencesController::setCompressionFactor(double v) {
  defaults().setFloat(static_cast<float>(v), "WZExportCompressionFactor");
}

bool VLPreferencesController::gifDitherTransparency() { return storedBool("VLGifDitherTransparency", false); }
void VLPreferencesController::setGifDitherTransparency(bool v) { defaults().setBool(v, "VLGifDitherTransparency"); }

bool VLPreferencesController::exportTransparentBackground() {
  return boolStoringThenReading("VLExportTransparentBackground", true);
}
void VLPreferencesController::setExportTransparentBackground(bool v) {
  defaults().setBool(v, "VLExportTransparentBackground");
}

int64_t VLPreferencesController::resentSaveType() { return storedInteger("WZRecentSaveType", 0); }
void VLPreferencesController::setResentSaveType(int64_t v) { defaults().setInteger(v, "WZRecentSaveType"); }
int64_t VLPreferencesController::numberFolderOfStyles() { return storedInteger("WZNumberFolderOfStyles", 0); }
void VLPreferencesController::setNumberFolderOfStyles(int64_t v) { defaults().setInteger(v, "WZNumberFolderOfStyles"); }
bool VLPreferencesController::shaderDialogDraggedMode() { return plainBool("VLShaderDialogDraggedMode", true); }
void VLPreferencesController::setShaderDialogDraggedMode(bool v) { defaults().setBool(v, "VLShaderDialogDraggedMode"); }
bool VLPreferencesController::onlyCPU() { return plainBool("VLOnlyCPU", false); }
void VLPreferencesController::setOnlyCPU(bool v) { defaults().setBool(v, "VLOnlyCPU"); }

std::string VLPreferencesController::background() {
  const vl::Value v = defaults().objectForKey("VLBackground");
  // Only the type is checked: a stored string is returned whatever it says, and the fallback is
  // not written to the store.
  return v.isString() ? v.stringValue() : std::string("WhiteColor");
}
void VLPreferencesController::setBackground(const std::string& v) { defaults().setObjectForKey(v, "VLBackground"); }

vl::Color VLPreferencesController::backgroundColor() {
  const vl::Value v = defaults().objectForKey("VLBackgroundColor");
  // A missing key, or an object that is not data, falls through to white without a log line; only
  // data that fails to unarchive is reported. Neither case changes the store.
  if (v.isData()) {
    if (auto color = vl::KeyedArchive::unarchivedColor(v.dataValue())) return *color;
    VLLog("VLPreferencesController: the stored background colour cannot be read; using white");
  }
  return vl::Color::white(1.0);
}

void VLPreferencesController::setBackgroundColor(const vl::Color& color) {
  defaults().setObjectForKey(vl::KeyedArchive::archivedColor(color), "VLBackgroundColor");
}

int64_t VLPreferencesController::marginResizeDoc() { return plainInteger("VLMarginResizeDoc", 0); }
void VLPreferencesController::setMarginResizeDoc(int64_t v) { defaults().setInteger(v, "VLMarginResizeDoc"); }

bool VLPreferencesController::iconEditorGridEnabled() { return boolStoringThenReading("VLIconEditorGridEnabled", true); }
void VLPreferencesController::setIconEditorGridEnabled(bool v) { defaults().setBool(v, "VLIconEditorGridEnabled"); }
bool VLPreferencesController::needDrawRotateDots() { return boolStoringThenReading("VLNeedDrawRotateDots", false); }
bool VLPreferencesController::readSubfolders() { return defaults().boolForKey("VLReadSubfolders"); }

int64_t VLPreferencesController::runsCount() { return storedInteger("VLRunsCount", 0); }
void VLPreferencesController::setRunsCount(int64_t v) { defaults().setInteger(v, "VLRunsCount"); }
int64_t VLPreferencesController::wasRatedRunsCount() { return storedInteger("VLWasRatedRunsCount", 0); }
void VLPreferencesController::setWasRatedRunsCount(int64_t v) { defaults().setInteger(v, "VLWasRatedRunsCount"); }

int64_t VLPreferencesController::maxCountRecentDocumentSizes() {
  return integerStoringThenReading("VLMaxCountRecentDocumentSizes", 10);
}

vl::Array VLPreferencesController::documentSizes() {
  const vl::Value v = defaults().objectForKey("VLDocSizes");
  // An object of another type is treated like a missing one and overwritten with the built-in
  // list.
  if (v.isArray()) return v.arrayValue();
  vl::Array sizes{"{600, 400}", "{640, 480}", "{800, 600}", "{1024, 768}", "{1280, 800}", "{1440, 900}"};
  defaults().setObjectForKey(sizes, "VLDocSizes");
  return sizes;
}

// --- document sizes ------------------------------------------------------------

vl::Size VLPreferencesController::lastDocumentSize() {
  const vl::Value stored = defaults().objectForKey(kRecentDocumentSizeKey);
  if (!stored.isNull()) return stored.sizeValue();
  // Without a GUI application or a primary screen the area stays 0, which selects the smallest
  // preset, 600 by 400.
  double area = 0;
  if (qGuiApp) {
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
      const QRect frame = screen->availableGeometry();
      // The usable screen area is scaled before the preset is chosen. For 1024 by 768 it is 786432
      // x 0.5625 = 442368, which gives 640 by 480; for 1280 by 800 it is 576000, which gives 800
      // by 600. The cast to double comes before the multiplication, so the product is not computed
      // in int.
      area = static_cast<double>(frame.width()) * frame.height() * 0.5625;
    }
  }
  const vl::Size preset = predefinedSizeLessThanSquare(area);
  // Storing the preset settles it: a different screen at a later start does not change the answer.
  setLastDocumentSize(preset);
  return preset;
}

void VLPreferencesController::setLastDocumentSize(vl::Size size) {
  // Kept as a string, which lastDocumentSize turns back into a size through sizeValue.
  defaults().setObjectForKey(vl::stringFromSize(size), kRecentDocumentSizeKey);
}

// The comparisons are strict, so an area equal to a preset's own is enough to select it: 307200
// gives 640 by 480, while 307199 gives 600 by 400. From 480000 upwards the answer stays 800 by
// 600.
vl::Size VLPreferencesController::predefinedSizeLessThanSquare(double area) {
  if (area < 640.0 * 480.0) return {600, 400};
  if (area < 800.0 * 600.0) return {640, 480};
  return {800, 600};
}

vl::Array VLPreferencesController::recentDocumentSizes() {
  const vl::Value v = defaults().objectForKey(kRecentDocumentSizesKey);
  if (!v.isNull()) return v.arrayValue();
  // The presets are stored as ordinary entries, so sizes added later gradually push them out of
  // the list.
  const vl::Value presets = presetDocumentSizes();
  defaults().setObjectForKey(presets, kRecentDocumentSizesKey);
  return presets.arrayValue();
}

void VLPreferencesController::addRecentDocumentSize(vl::Size size, int64_t unit) {
  const vl::Value stored = defaults().objectForKey(kRecentDocumentSizesKey);
  // When nothing is stored yet, the new size joins the four presets, making five entries, instead
  // of standing alone.
  vl::Array list = stored.isNull() ? presetDocumentSizes().arrayValue() : stored.arrayValue();
  // The front of the list is the newest entry, an order that both the trimming below and
  // clearRecentDocumentSizes depend on. Equal sizes are not merged: adding one twice gives two
  // entries.
  list.insert(list.begin(),
              vl::dict({{"unit", VLWorkspace::stringFromUnit(unit)}, {"size", vl::stringFromSize(size)}}));
  // Each call adds one entry, so dropping one from the back is enough: a list of ten grows to
  // eleven and returns to ten without its oldest.
  if (list.size() > 10) list.pop_back();
  defaults().setObjectForKey(list, kRecentDocumentSizesKey);
}

void VLPreferencesController::clearRecentDocumentSizes() {
  const vl::Value stored = defaults().objectForKey(kRecentDocumentSizesKey);
  // Clearing keeps the newest entry, so a list of one has nothing to lose. A missing list is left
  // missing, and the next read still fills it with the presets.
  if (stored.isNull() || stored.count() <= 1) return;
  defaults().setObjectForKey(vl::Array{stored.at(0)}, kRecentDocumentSizesKey);
}

// --- remembered folders and panel states ----------------------------------------

vl::Value VLPreferencesController::recentTextureDictionary() {
  const vl::Value stored = defaults().objectForKey("VLRecentFinderTexture");
  if (!stored.isDictionary()) return vl::Value();
  // Resolving the folder's bookmark keeps it reachable; on Linux there is no
  // access to start, so a stale bookmark only goes unresolved.
  if (stored.contains("categoryBookmark")) (void)resolveBookmark(stored["categoryBookmark"].dataValue());
  return stored;
}

void VLPreferencesController::setRecentTextureCategory(const std::string& folder, const vl::Array& fileList) {
  // The entry is built from nothing and replaces the stored one whole, so no bookmark or file list
  // of the previous folder is left behind.
  vl::Dictionary entry;
  entry["category"] = folder;
  // With a bookmark for the folder itself, the plain file list is enough. Without one, each file
  // is bookmarked separately, and those that give no bookmark are left out of the bookmarked list.
  if (auto bookmark = bookmarkForPath(folder)) {
    entry["fileList"] = fileList;
    entry["categoryBookmark"] = *bookmark;
  } else {
    vl::Array bookmarked;
    for (const vl::Value& file : fileList) {
      if (auto b = bookmarkForPath(file.stringValue()))
        bookmarked.push_back(vl::dict({{"fileName", file.stringValue()}, {"bookmark", *b}}));
    }
    // If not one file could be bookmarked, the plain list is stored after all. An entry thus holds
    // either "fileList" or "bookmarkedFileList", not both, and a reader must be ready for each.
    if (!bookmarked.empty())
      entry["bookmarkedFileList"] = bookmarked;
    else
      entry["fileList"] = fileList;
  }
  defaults().setObjectForKey(entry, "VLRecentFinderTexture");
}

std::string VLPreferencesController::recentTextureCategory() {
  // Reading through recentTextureDictionary means that asking for the folder also resolves its
  // stored bookmark. The Pictures fallback is neither stored nor checked for existence.
  const vl::Value stored = recentTextureDictionary();
  if (stored.isDictionary() && stored["category"].isString()) return stored["category"].stringValue();
  return QDir::homePath().toStdString() + "/Pictures";
}

// Header, category and file are kept in three separate dictionaries under the same target name, so
// setting one of them leaves the other two as they were.
vl::Value VLPreferencesController::sourceImagePanelHeaderForTarget(const std::string& target) {
  return targetValue("VLSourcePanelHeaderDict", target);
}
void VLPreferencesController::setSourceImagePanelHeader(const vl::Value& value, const std::string& target) {
  setTargetValue("VLSourcePanelHeaderDict", value, target);
}
vl::Value VLPreferencesController::sourceImagePanelCategoryForTarget(const std::string& target) {
  return targetValue("VLSourcePanelCategoryDict", target);
}
void VLPreferencesController::setSourceImagePanelCategory(const vl::Value& value, const std::string& target) {
  setTargetValue("VLSourcePanelCategoryDict", value, target);
}
vl::Value VLPreferencesController::sourceImagePanelFileForTarget(const std::string& target) {
  return targetValue("VLSourcePanelFileDict", target);
}
void VLPreferencesController::setSourceImagePanelFile(const vl::Value& value, const std::string& target) {
  setTargetValue("VLSourcePanelFileDict", value, target);
}

vl::Value VLPreferencesController::finderSourcePanelPopup() {
  const vl::Value bookmarks = defaults().objectForKey("VLFinderSourcePopupBookmarks");
  // The bookmarks are resolved for the effect alone and the results dropped. The returned list
  // comes from the separate array of paths, so a bookmark that does not resolve does not remove
  // its path.
  for (const vl::Value& b : bookmarks.arrayValue()) (void)resolveBookmark(b.dataValue());
  const vl::Value list = defaults().objectForKey("VLFinderSourcePopup");
  return list.isArray() ? list : vl::Value();
}

void VLPreferencesController::setFinderSourcePanelPopup(const vl::Array& paths) {
  // Paths without a bookmark are skipped here but kept in the stored path list. The two arrays can
  // therefore differ in length and must not be matched by index.
  vl::Array bookmarks;
  for (const vl::Value& p : paths)
    if (auto b = bookmarkForPath(p.stringValue())) bookmarks.push_back(*b);
  defaults().setObjectForKey(bookmarks, "VLFinderSourcePopupBookmarks");
  defaults().setObjectForKey(paths, "VLFinderSourcePopup");
}

void VLPreferencesController::setFinderSourcePanelPopupFromDict(const vl::Dictionary& dict) {
  // Keys and values are collected in one pass, so position i in both arrays belongs to the same
  // folder; finderSourcePanelPopupDict relies on this to join them again.
  vl::Array keys, values;
  for (const auto& [k, v] : dict) {
    keys.push_back(k);
    values.push_back(v);
  }
  setFinderSourcePanelPopup(keys);
  defaults().setObjectForKey(values, "VLFinderSourcePopupFiles");
}

vl::Value VLPreferencesController::finderSourcePanelPopupDict() {
  const vl::Value list = finderSourcePanelPopup();
  if (!list.isArray()) return vl::Value();
  const vl::Value files = defaults().objectForKey("VLFinderSourcePopupFiles");
  vl::Dictionary result;
  for (size_t i = 0; i < list.count(); ++i) {
    // A path with no entry at its index gets an empty array, so each listed path still appears as
    // a key: with three paths and two file entries, the third path maps to an empty list.
    const vl::Value entry = files.isArray() && i < files.count() ? files.at(i) : vl::Value(vl::Array());
    result[list.at(i).stringValue()] = entry;
  }
  return result;
}

vl::Value VLPreferencesController::finderSourcePanelSelected() { return defaults().objectForKey("VLFinderSourceSelected"); }
void VLPreferencesController::setFinderSourcePanelSelected(const vl::Value& v) {
  defaults().setObjectForKey(v, "VLFinderSourceSelected");
}

// --- in-memory settings --------------------------------------------------------

int64_t VLPreferencesController::drawMode() { return g_drawMode; }
void VLPreferencesController::setDrawMode(int64_t v) { g_drawMode = v; }
bool VLPreferencesController::isDrawGood() { return g_drawGood; }
void VLPreferencesController::setIsDrawGood(bool v) { g_drawGood = v; }

// --- folders -------------------------------------------------------------------

std::string VLPreferencesController::folderShaders() {
  // The two bundle folders come without a trailing slash, unlike folderCustomStyles and
  // folderCustomTextIcons, so a caller has to add one before a file name.
  return vl::Bundle::mainBundle().resourcePath() + "/Content/Shaders";
}

std::string VLPreferencesController::folderStyles() {
  return vl::Bundle::mainBundle().resourcePath() + "/Content/Styles";
}

std::string VLPreferencesController::folderCustomShaders() {
  // A path settled earlier, found here or given to setFolderCustomShaders, is returned without
  // looking at the disk again.
  if (g_customShaderFolder) return *g_customShaderFolder;
  const std::string path = VLWorkspace::getSandboxDataPath() + "/Shaders/Custom/";
  const QString qpath = QString::fromStdString(path);
  // The path is remembered only once it exists or mkpath has made it, parents included. After a
  // failure the variable stays empty, so the next call tries again.
  if (QFileInfo::exists(qpath) || QDir().mkpath(qpath)) g_customShaderFolder = path;
  return g_customShaderFolder.value_or(std::string());
}

void VLPreferencesController::setFolderCustomShaders(const std::string& path) {
  // The tilde is expanded here because Qt's file classes take it literally. The folder is not
  // created, and no trailing slash is added, so the result may lack the one that the default path
  // has.
  g_customShaderFolder = expandTilde(path);
}

std::string VLPreferencesController::folderCustomStyles() {
  // The slash is added only when absent, so the directory path may come in either form.
  return withTrailingSlash(VLWorkspace::applicationSupportDirectoryPath()) + "Styles/";
}

std::string VLPreferencesController::folderCustomTextIcons() {
  return withTrailingSlash(VLWorkspace::applicationSupportDirectoryPath()) + "TextIconArt/";
}

// --- default style ---------------------------------------------------------------

vl::Value VLPreferencesController::defaultStyle() {
  // The first call decides for the rest of the run, even when no style was found, because the
  // optional then holds an empty Value. A "Current.xml" changed later is not picked up until the
  // next start.
  if (g_defaultStyle) return *g_defaultStyle;
  vl::Value style = vl::PropertyList::readFile(folderCustomStyles() + "Current.xml");
  // The bundle's style is consulted when the user's file gives no dictionary, whether it is absent
  // or holds something else.
  if (!style.isDictionary()) {
    const std::string zero = vl::Bundle::mainBundle().pathForResource("ZeroStyle", "xml");
    style = zero.empty() ? vl::Value() : vl::PropertyList::readFile(zero);
  }
  // This second test covers the bundle's file too, so callers receive either a dictionary or an
  // empty Value.
  if (!style.isDictionary()) style = vl::Value();
  g_defaultStyle = style;
  return style;
}

vl::Value VLPreferencesController::isSourceOrTextFromDictionary(const vl::Value& dict) {
  // Only a null argument falls back to the default style. A dictionary that merely lacks the key
  // does not, and is answered with "text".
  const vl::Value d = dict.isNull() ? defaultStyle() : dict;
  const vl::Value v = d["source_textOrShape"];
  return v.isNull() ? vl::Value("text") : v;
}

int64_t VLPreferencesController::isStrokeOrShaderFromDictionary(const vl::Value& dict) {
  const vl::Value d = dict.isNull() ? defaultStyle() : dict;
  const vl::Value v = d["source_textOrShape"];
  return v.isNull() ? 0 : v.integerValue();
}

// --- preferences window controls ------------------------------------------------

void VLPreferencesController::changeOnlyCPU(bool on) {
  // Storing comes first so that a listener calling onlyCPU during the notifications reads the new
  // value. Shading is invalidated before the view is told to validate; keep that order.
  setOnlyCPU(on);
  vl::NotificationCenter::defaultCenter().postNotification(kInvalidateShadingNotification);
  vl::NotificationCenter::defaultCenter().postNotification(kValidateViewFromPrefsNotification);
}

void VLPreferencesController::changeBackground(const std::string& kind) {
  setBackground(kind);
  // Only the view is notified; unlike changeOnlyCPU, this leaves the shading alone.
  vl::NotificationCenter::defaultCenter().postNotification(kValidateViewFromPrefsNotification);
}

void VLPreferencesController::changeGlassOverlay() {
  // No value is taken or stored here, so whatever the view should pick up has to be in place
  // before the call.
  vl::NotificationCenter::defaultCenter().postNotification(kValidateViewFromPrefsNotification);
}
