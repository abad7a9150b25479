#pragma once
// Font files and names: faces of a file read with FreeType, installed fonts
// found by exact PostScript name through fontconfig, and the font files the
// program registers itself (carried in documents, downloaded), found by
// PostScript name too. Font files from outside are untrusted: they are
// opened with FreeType before Qt sees them.
#include <QFont>
#include <optional>
#include <string>
#include <vector>

namespace vl {

struct FontFace {
  std::string file;
  int index = 0;  // face index inside a collection
  std::string family;
  std::string style;
  std::string postScriptName;
  bool operator==(const FontFace&) const = default;
};

// The faces of a font file; empty (logged) when FreeType cannot open it as a
// scalable font.
std::vector<FontFace> facesOfFontFile(const std::string& path);

// The installed font whose PostScript name is exactly the name.
std::optional<FontFace> installedFontWithPostScriptName(const std::string& postScriptName);

// A font file the program registered, by exact PostScript name; the earliest
// registration wins.
std::optional<FontFace> registeredFontWithPostScriptName(const std::string& postScriptName);

// Registers a font file with the application's font database after FreeType
// has opened it; answers the application-font id, or -1 (logged) for a file
// that is not a usable font. Needs a QGuiApplication.
int registerApplicationFont(const std::string& path);
void unregisterApplicationFont(int id);

// The PostScript name of the face Qt resolves the font to (entry 6 of its
// name table); empty when there is none.
std::string postScriptNameOfFont(const QFont& font);

// Font files of the system's font folders (fontconfig's, outside the user's
// home): never carried in documents.
bool isSystemFontFile(const std::string& path);
// File names (last path components) of the installed fonts outside the
// user's home, sorted; built on each call.
std::vector<std::string> systemFontFileNames();

}  // namespace vl
