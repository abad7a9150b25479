#pragma once
// The user's own 3D material presets as files: the file name a typed title
// becomes, unique names in the user folder, the grid's presentation mode,
// and renaming a preset file. A preset file is the property list
// {"material unit 3D": the unit's dictionary}; its shown title is the unit's
// "Material3DDisplayName". Every write replaces the file atomically.
#include <optional>
#include <string>
#include <vector>

namespace VL3MaterialTemplateFiles {

// The longest file name the file system takes, in bytes.
inline constexpr size_t kMaxFileNameBytes = 255;

// The file name for a title: "/", "\" and control characters become "-",
// runs of dots one dot, leading dots and blanks and trailing blanks go,
// and the name is cut to 255 bytes (never inside a character). None when
// nothing is left.
std::optional<std::string> fileNameForTitle(const std::string& title);

// The names in the folder (files and folders, hidden ones too, without
// ".DS_Store"); empty for a folder that cannot be listed.
std::vector<std::string> entryNames(const std::string& folder);
// The name itself when neither the folder nor the reserved names hold it;
// otherwise the trailing blank-separated number before the extension is
// incremented (or " 1" appended) until the name is free.
std::string uniqueFileName(const std::string& name, const std::string& folder,
                           const std::vector<std::string>& reserved = {});

// The mode after the mode button: 0 becomes 1, 1 becomes 0, others stay.
unsigned long toggledRepresentationMode(unsigned long stored);
// Two columns for mode 0, one otherwise.
unsigned long columnsForRepresentationMode(unsigned long mode);

// The title a preset file shows: its display name, else the file name
// without its extension; none for a file that is no preset.
std::optional<std::string> presetTitle(const std::string& path);

struct Renamed {
  std::string fileName;  // the preset's file name afterwards
  bool changed = false;  // false: the title was the one shown, nothing was written
};
// Renames the preset file of the folder to the title: the title becomes the
// display name and, sanitised and made unique, the file name; the new file
// is written before the old one is removed. A title equal to the one shown
// changes nothing; a title that sanitises to the current file name rewrites
// that file in place; the new name is none of the reserved names. None
// (logged, the old file kept) when the title gives no file name, the old
// file is no preset or the new one cannot be written.
std::optional<Renamed> renamePresetFile(const std::string& folder, const std::string& fileName,
                                        const std::string& title, const std::vector<std::string>& reserved = {});

}  // namespace VL3MaterialTemplateFiles
