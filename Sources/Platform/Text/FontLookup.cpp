/*
 * Turns font files and PostScript names into FontFace records from three sources: FreeType for the
 * faces of a file, fontconfig for installed fonts, and a mutex-guarded list of files handed to Qt.
 * Registration passes a file through facesOfFontFile before Qt gets it and keeps those faces
 * beside Qt's id, so later name lookups read the list and not the file. Lookups of installed fonts
 * go through a cache that lives as long as the process. Whether a font is installed, or belongs to
 * the system, is judged by testing its path against fontconfig's folders.
 */
#include "Platform/Text/FontLookup.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <QFontDatabase>
#include <QGuiApplication>
#include <QRawFont>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>

#include "Platform/Foundation/ConfinedPath.h"
#include "Platform/Foundation/Log.h"

namespace vl {
namespace {

namespace fs = std::filesystem;

// A collection with more faces than this is not a font file we use.
constexpr FT_Long kMaxFaces = 256;

// Qt's application-font id with the faces FreeType read at registration; the list of faces is not
// empty, because registerApplicationFont turns such files away.
struct Registered {
  int id;
  std::vector<FontFace> faces;
};
// Held only around access to the list, not during FreeType or Qt calls.
std::mutex gRegistryMutex;
// Callers must hold gRegistryMutex for as long as they use the reference.
std::vector<Registered>& registry() {
  static std::vector<Registered> entries;
  return entries;
}

std::optional<FontFace> findInstalled(const std::string& postScriptName);

// The string belongs to the pattern, so it is copied out before the pattern can be destroyed. A
// missing property gives an empty string.
std::string stringOf(FcPattern* pattern, const char* object) {
  FcChar8* value = nullptr;
  if (FcPatternGetString(pattern, object, 0, &value) != FcResultMatch || !value) return {};
  return reinterpret_cast<const char*>(value);
}

FontFace faceOf(FcPattern* pattern) {
  FontFace face;
  face.file = stringOf(pattern, FC_FILE);
  int index = 0;
  if (FcPatternGetInteger(pattern, FC_INDEX, 0, &index) == FcResultMatch) face.index = index;
  face.family = stringOf(pattern, FC_FAMILY);
  face.style = stringOf(pattern, FC_STYLE);
  face.postScriptName = stringOf(pattern, FC_POSTSCRIPT_NAME);
  return face;
}

// Every installed font matching the pattern (all fonts for an empty one).
std::vector<FontFace> listInstalled(FcPattern* pattern) {
  std::vector<FontFace> faces;
  // The patterns FcFontList answers carry only the properties named here. Each property that
  // faceOf reads must be in this list, or it would come back empty.
  FcObjectSet* objects = FcObjectSetBuild(FC_FILE, FC_INDEX, FC_FAMILY, FC_STYLE, FC_POSTSCRIPT_NAME, nullptr);
  if (!objects) return faces;
  // A null configuration means the current one. The set is owned here and may be destroyed after
  // the loop, since faceOf copies what it reads.
  if (FcFontSet* set = FcFontList(nullptr, pattern, objects)) {
    for (int i = 0; i < set->nfont; ++i) faces.push_back(faceOf(set->fonts[i]));
    FcFontSetDestroy(set);
  }
  FcObjectSetDestroy(objects);
  return faces;
}

// The font folders of fontconfig's configuration (application fonts added
// at run time lie elsewhere).
std::vector<std::string> installedFontFolders() {
  std::vector<std::string> folders;
  // The configuration is borrowed and not destroyed here; the directory list is owned and must be
  // ended with FcStrListDone.
  FcConfig* config = FcConfigGetCurrent();
  if (!config) return folders;
  if (FcStrList* dirs = FcConfigGetFontDirs(config)) {
    while (FcChar8* dir = FcStrListNext(dirs)) folders.emplace_back(reinterpret_cast<const char*>(dir));
    FcStrListDone(dirs);
  }
  return folders;
}

bool liesInAny(const std::string& path, const std::vector<std::string>& folders) {
  return std::any_of(folders.begin(), folders.end(),
                     [&](const std::string& folder) { return ConfinedPath::liesInside(path, folder); });
}

// Those of the folders that do not belong to the user.
std::vector<std::string> systemFontFolders() {
  // An unset or empty variable adds no folder. With HOME=/home/u, the folders /usr/share/fonts and
  // /home/u/.fonts leave only the first; with neither variable set, every configured folder counts
  // as the system's.
  std::vector<std::string> personal;
  if (const char* home = std::getenv("HOME"); home && *home) personal.push_back(home);
  if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data) personal.push_back(data);
  std::vector<std::string> folders;
  for (std::string& folder : installedFontFolders())
    if (!liesInAny(folder, personal)) folders.push_back(std::move(folder));
  return folders;
}

// The bytes go through uint8_t because char may be signed, and 0x80 would otherwise spread its
// sign over the high byte. Bytes 01 02 give 258. The caller must make sure that at + 1 is inside
// the array.
uint16_t be16(const QByteArray& b, qsizetype at) {
  return static_cast<uint16_t>((static_cast<uint8_t>(b[at]) << 8) | static_cast<uint8_t>(b[at + 1]));
}

}  // namespace

std::string postScriptNameOfFont(const QFont& font) {
  if (!QGuiApplication::instance()) return {};
  const QRawFont raw = QRawFont::fromFont(font);
  if (!raw.isValid()) return {};
  const QByteArray table = raw.fontTable("name");
  // The fixed header takes six bytes; be16 does no bounds check of its own, so a shorter table
  // must stop here.
  if (table.size() < 6) return {};
  const uint16_t count = be16(table, 2), strings = be16(table, 4);
  for (uint16_t i = 0; i < count; ++i) {
    // Records of 12 bytes follow the header, so record 2 starts at 6 + 24 = 30. A table cut short
    // ends the loop.
    const qsizetype record = 6 + qsizetype(i) * 12;
    if (record + 12 > table.size()) break;
    const uint16_t platform = be16(table, record), nameID = be16(table, record + 6);
    const uint16_t length = be16(table, record + 8), offset = be16(table, record + 10);
    // The sum is made in qsizetype, because two 16-bit offsets can add up to more than 65535 and a
    // wrapped start would pass the check below.
    const qsizetype start = qsizetype(strings) + offset;
    if (nameID != 6 || start + length > table.size()) continue;
    std::string name;
    if (platform == 0 || platform == 3) {  // UTF-16 big-endian; PostScript names are ASCII
      // Stopping at k + 1 leaves out an odd last byte, and the mask keeps the ASCII part of each
      // unit: 0x0041 becomes 'A'.
      for (qsizetype k = start; k + 1 < start + length; k += 2) name.push_back(static_cast<char>(be16(table, k) & 0x7f));
    } else {
      name.assign(table.constData() + start, static_cast<size_t>(length));
    }
    if (!name.empty()) return name;
  }
  return {};
}

std::vector<FontFace> facesOfFontFile(const std::string& path) {
  std::vector<FontFace> faces;
  std::error_code ec;
  // With the error_code overload a missing or unreadable path counts as no regular file instead of
  // throwing.
  if (path.empty() || !fs::is_regular_file(path, ec)) {
    VLLog("Fonts: \"%s\" is not a font file", path.c_str());
    return faces;
  }
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) {
    VLLog("Fonts: FreeType could not start");
    return faces;
  }
  FT_Face probe = nullptr;
  // Face index -1 opens no particular face; it only lets FreeType check the format and report
  // num_faces.
  if (FT_New_Face(library, path.c_str(), -1, &probe) != 0 || !probe) {
    VLLog("Fonts: \"%s\" is not a font FreeType can open", path.c_str());
    FT_Done_FreeType(library);
    return faces;
  }
  const FT_Long count = probe->num_faces;
  FT_Done_Face(probe);
  if (count < 1 || count > kMaxFaces) {
    VLLog("Fonts: \"%s\" holds %ld faces; not used", path.c_str(), static_cast<long>(count));
    FT_Done_FreeType(library);
    return faces;
  }
  for (FT_Long i = 0; i < count; ++i) {
    FT_Face face = nullptr;
    // A face that fails to open is skipped, and the others keep their place in the file as index.
    // If faces 0 and 2 of three are usable, the result has two entries with indices 0 and 2.
    if (FT_New_Face(library, path.c_str(), i, &face) != 0 || !face) continue;
    // Faces with bitmaps only, or without glyphs, have no outlines to lay out.
    if (FT_IS_SCALABLE(face) && face->num_glyphs > 0) {
      FontFace f;
      f.file = path;
      f.index = static_cast<int>(i);
      if (face->family_name) f.family = face->family_name;
      if (face->style_name) f.style = face->style_name;
      // FreeType answers null for a face without such a name, which leaves the field empty. The
      // names belong to the face and are copied before FT_Done_Face.
      if (const char* ps = FT_Get_Postscript_Name(face)) f.postScriptName = ps;
      faces.push_back(std::move(f));
    }
    FT_Done_Face(face);
  }
  FT_Done_FreeType(library);
  if (faces.empty()) VLLog("Fonts: \"%s\" holds no scalable face", path.c_str());
  return faces;
}

std::optional<FontFace> installedFontWithPostScriptName(const std::string& postScriptName) {
  if (postScriptName.empty()) return std::nullopt;
  // Text layout asks per run: answers are kept (installed fonts do not change while the program runs).
  static std::mutex cacheMutex;
  static std::map<std::string, std::optional<FontFace>> cache;
  {
    // The lock is not held during the search below, so a slow fontconfig query does not block
    // names already known. Misses are kept too, as nullopt.
    std::lock_guard<std::mutex> lock(cacheMutex);
    if (auto it = cache.find(postScriptName); it != cache.end()) return it->second;
  }
  std::optional<FontFace> found = findInstalled(postScriptName);
  std::lock_guard<std::mutex> lock(cacheMutex);
  // Two threads may both have missed and searched; emplace keeps the entry that came first.
  cache.emplace(postScriptName, found);
  return found;
}

namespace {
// Lets fontconfig narrow the candidates, then filters them by exact name and folder; the first one
// left, in fontconfig's order, is the answer.
std::optional<FontFace> findInstalled(const std::string& postScriptName) {
  FcPattern* pattern = FcPatternCreate();
  if (!pattern) return std::nullopt;
  FcPatternAddString(pattern, FC_POSTSCRIPT_NAME, reinterpret_cast<const FcChar8*>(postScriptName.c_str()));
  std::vector<FontFace> faces = listInstalled(pattern);
  FcPatternDestroy(pattern);
  // fontconfig compares names without case and blanks; the name must be
  // exact. Fonts the program added (Qt hands application fonts to
  // fontconfig) are not installed ones.
  const std::vector<std::string> folders = installedFontFolders();
  for (FontFace& face : faces)
    if (face.postScriptName == postScriptName && liesInAny(face.file, folders)) return std::move(face);
  return std::nullopt;
}
}  // namespace

std::optional<FontFace> registeredFontWithPostScriptName(const std::string& postScriptName) {
  if (postScriptName.empty()) return std::nullopt;
  // The face is copied out while the lock is held, since another thread may add or erase entries
  // as soon as it is released.
  std::lock_guard<std::mutex> lock(gRegistryMutex);
  for (const Registered& entry : registry())
    for (const FontFace& face : entry.faces)
      if (face.postScriptName == postScriptName) return face;
  return std::nullopt;
}

int registerApplicationFont(const std::string& path) {
  if (!QGuiApplication::instance()) {
    VLLog("Fonts: no application object; cannot register \"%s\"", path.c_str());
    return -1;
  }
  std::vector<FontFace> faces = facesOfFontFile(path);
  if (faces.empty()) return -1;
  const int id = QFontDatabase::addApplicationFont(QString::fromStdString(path));
  if (id < 0) {
    VLLog("Fonts: \"%s\" is not a usable font file", path.c_str());
    return -1;
  }
  // The entry is added only after Qt has accepted the file, so a face found in the list has a font
  // behind it in Qt's database.
  std::lock_guard<std::mutex> lock(gRegistryMutex);
  registry().push_back(Registered{id, std::move(faces)});
  return id;
}

// Undoes registration in reverse order: the entry leaves the list first, so new lookups miss it
// before Qt drops the font. Negative ids are ignored, so the result of a failed registration may
// be passed in.
void unregisterApplicationFont(int id) {
  if (id < 0) return;
  {
    std::lock_guard<std::mutex> lock(gRegistryMutex);
    auto& entries = registry();
    entries.erase(std::remove_if(entries.begin(), entries.end(), [id](const Registered& e) { return e.id == id; }),
                  entries.end());
  }
  if (QGuiApplication::instance()) QFontDatabase::removeApplicationFont(id);
}

bool isSystemFontFile(const std::string& path) {
  std::error_code ec;
  // Links and ".." are resolved first, so a link in a system folder that points into the user's
  // home is judged by its target. A path that cannot be resolved is not a system font.
  const fs::path real = fs::weakly_canonical(path, ec);
  if (ec) return false;
  const std::vector<std::string> folders = systemFontFolders();
  return liesInAny(real.string(), folders);
}

std::vector<std::string> systemFontFileNames() {
  // The set sorts the names and merges repeats, such as the several faces of one collection file.
  std::set<std::string> names;
  const std::vector<std::string> folders = systemFontFolders();
  FcPattern* pattern = FcPatternCreate();
  if (!pattern) return {};
  for (const FontFace& face : listInstalled(pattern)) {
    if (liesInAny(face.file, folders)) names.insert(fs::path(face.file).filename().string());
  }
  FcPatternDestroy(pattern);
  return {names.begin(), names.end()};
}

}  // namespace vl
