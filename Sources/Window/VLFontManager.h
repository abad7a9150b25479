#pragma once
// VLFontManager: the application's font manager. Besides the installed fonts
// it knows the fonts carried by documents (the files of the sandbox fonts
// folder) and the downloaded web fonts, both loaded from their files by the
// program and kept by file name; finds the file of a font by its PostScript
// name so a saved document can carry it; tells system font files from the
// others; and applies a just-activated web font to the text selection through
// the font-change action.
#include <QFont>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class VLFontManager {
 public:
  static VLFontManager& sharedFontManager();

  // Shows the collection "Vellora Document" in the font panel.
  static void showVelloraFontCollection();
  static constexpr const char* velloraCollectionName = "Vellora Document";

  // A font from the file at that size (0: the default size), after FreeType
  // has opened the file; nullopt for no path, an unreadable file or no
  // usable font.
  static std::optional<QFont> fontFromPath(const std::string& path, double height);
  // The file of the font with that PostScript name: an installed font's file,
  // else a loaded web font's in the sandbox web-font folder, else a loaded
  // document font's in the sandbox fonts folder; nullopt otherwise.
  std::optional<std::string> pathToFontName(const std::string& fontName) const;
  // True when the file name without its extension is one of the system's font
  // files without theirs (such files are never carried in documents).
  static bool isSystemFont(const std::string& fileName);
  // File names of the system's font files, built on each call.
  static std::vector<std::string> systemFonts();

  // Loads every file of the sandbox fonts folder not loaded yet; files that
  // give no font are skipped; entries are never removed.
  void updateVelloraFontCollection();
  // The same over another folder (tests).
  void updateVelloraFontCollectionFromFolder(const std::string& folder);

  // The first loaded document font whose PostScript name is the name, in the
  // table's order, and the file name it is kept under.
  std::optional<QFont> documentFont(const std::string& fontName) const;
  std::optional<std::string> pathToDocumentFont(const std::string& fontName) const;
  // The same for the web fonts.
  std::optional<QFont> googleFont(const std::string& fontName) const;
  std::optional<std::string> pathToGoogleFont(const std::string& fontName) const;

  // Activates a downloaded web font: loads the file once (kept under its file
  // name) and, unless the selection is only being mirrored, applies it on the
  // main thread through the font-change action. Any thread.
  void setGoogleFontPath(const std::string& path);

  // The font-change action's receiver converts each run's font through these.
  // While a web font is being applied: that font at the run's size; after a
  // choice in the font panel: the run's font with what changed there (the
  // family and face, or the size).
  QFont convertFont(const QFont& font) const;
  // The font at the size; a document font with the font's name when the
  // installed fonts do not have it; nullopt when neither does.
  std::optional<QFont> convertFontToSize(const QFont& font, double size) const;
  // Shows the selected text's font in the web-font accessory and the panel;
  // web fonts activated meanwhile are loaded but not applied.
  void setSelectedFont(const QFont& font, bool isMultiple);

  // The font panel's choice: kept for convertFont and sent as the
  // font-change action.
  void panelFontChanged(const QFont& font);

  // Sends the font-change action to the focused text (installed by the window).
  void setFontChangeAction(std::function<void()> action) { fontChangeAction_ = std::move(action); }
  // The accessory's "show this font" and the panel's own mirroring.
  void setSelectFontHandler(std::function<void(const QFont&, bool isMultiple)> handler) {
    selectFontHandler_ = std::move(handler);
  }

  std::optional<QFont> currentGoogleFont() const { return googleFont_; }
  bool isApplyingGoogleFont() const { return bGoogleAction_; }

  // The file-name tables (tests).
  struct LoadedFont {
    QFont font;
    std::string postScriptName;
  };
  std::map<std::string, LoadedFont> documentFonts() const;
  std::map<std::string, LoadedFont> googleFonts() const;

 private:
  VLFontManager() = default;
  static std::optional<LoadedFont> loadedFontFromPath(const std::string& path);
  static std::optional<std::string> fileNameWithFont(const std::map<std::string, LoadedFont>& table,
                                                     const std::string& fontName);
  void applyGoogleFont(const QFont& font);

  // "googleLock": the web-font table and the mirroring of the selected font.
  mutable std::recursive_mutex googleLock_;
  // Document fonts are read and written on the main thread; the web-font
  // table is read under the lock as well.
  std::map<std::string, LoadedFont> documentFonts_;
  std::map<std::string, LoadedFont> googleFonts_;
  std::optional<QFont> googleFont_;
  std::optional<QFont> panelFont_;
  std::optional<QFont> shownFont_;
  bool panelSizeChanged_ = false;
  bool bGoogleAction_ = false;
  bool bNoAction_ = false;
  std::function<void()> fontChangeAction_;
  std::function<void(const QFont&, bool)> selectFontHandler_;
};
