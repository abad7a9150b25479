#pragma once
// VLFontManager: the application's font manager. For now: the fonts carried
// by documents (the files of the sandbox fonts folder, loaded as application
// fonts and kept by file name) and the "Vellora Document" collection of the
// font panel.
#include <QFont>
#include <QStringList>
#include <map>
#include <optional>
#include <string>

class VLFontManager {
 public:
  static VLFontManager& sharedFontManager();

  // Shows the collection "Vellora Document" in the font panel.
  static void showVelloraFontCollection();
  static constexpr const char* velloraCollectionName = "Vellora Document";

  // Loads every file of the sandbox fonts folder whose name is not yet a key
  // of the table; files that give no font are skipped; nothing is removed.
  void updateVelloraFontCollection();
  // The same over another folder (tests).
  void updateVelloraFontCollectionFromFolder(const std::string& folder);
  // A document font whose family equals the name.
  std::optional<QFont> documentFont(const std::string& name) const;
  // File name to the families its font gave.
  const std::map<std::string, QStringList>& documentFonts() const { return documentFonts_; }

 private:
  VLFontManager() = default;
  std::map<std::string, QStringList> documentFonts_;
};
