#pragma once
// Rules of the custom shader editor's ball list (VLCustomShaderController):
// the names of new and copied balls, which names a ball may be given, which
// entry is selected after a delete, and the file operations on ball files
// (copy and rename that never replace a file, writes through a temporary
// file).
//
// A ball's name is its file name without ".xml". The name a user types is
// made a plain file name by VLShaderBallFile::sanitizedBallName; it may not
// be the name of another ball of the custom folder nor of a bundled preset
// (its file name or its shown title), whatever the letter case.
#include <optional>
#include <string>
#include <vector>

namespace VLCustomBallRules {

inline constexpr const char* kNewBallName = "Custom.xml";

// The name a ball gets for the typed text; nullopt when nothing remains.
std::optional<std::string> ballNameForText(const std::string& text);

// Why the ball `oldName` (file name, with ".xml") of the folder may not be
// renamed to the typed text; empty when it may. An unchanged name is allowed.
std::string renameRefusal(const std::string& text, const std::string& oldName, const std::string& folder,
                          const std::vector<std::string>& ballNames, const std::vector<std::string>& bundledNames);

// The names of the bundled presets of the shaders folder (each category
// folder's ".xml" files, except "Custom"): the file names without extension
// and the shown titles of the strings table.
std::vector<std::string> bundledPresetNames(const std::string& shadersFolder, const std::string& stringsTable);

// The file of a new ball: "Custom 001.xml", "Custom 002.xml", ... the first
// free one of the folder; nullopt when none is free.
std::optional<std::string> newBallPath(const std::string& folder);

// The copy of the shown ball: its path without extension made unique among
// the cells' paths without extension (the localized word for "copy" and a
// number appended), plus ".xml".
std::string copyPathForShownBall(const std::string& selectedPath, const std::vector<std::string>& cellPaths,
                                 const std::string& copyWord);
// The copy of another ball's file: its path without extension + " copy.xml"
// made free with a three-digit number; nullopt when none is free.
std::optional<std::string> copyPathForOtherBall(const std::string& path);

// The cell to select after deleting the cell at `index` of a two-column list
// that now holds `countAfter` balls: the cell now at that place, else the one
// before it; -1 for none.
int indexAfterDelete(int index, int countAfter);

// Copies the file's bytes to `to` through a temporary file beside it; false
// (logged) when `to` exists or anything fails, `to` then untouched.
bool copyBallFile(const std::string& from, const std::string& to);
// Renames the file; false (logged) when the target exists or the rename fails.
bool moveBallFile(const std::string& from, const std::string& to);

}  // namespace VLCustomBallRules
