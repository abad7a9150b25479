#pragma once
// File-manager helpers: the subfolders of a folder, and the first of a list
// of paths at which something exists.
#include <optional>
#include <string>
#include <vector>

namespace VelloraFileManagerAdditions {

// The names of the folder's entries that are folders (links to folders
// count), in listing order (by name); empty when it cannot be listed.
std::vector<std::string> directoryContentsOnlyDirectoriesAtPath(const std::string& folder);
// The first path at which something exists; nullopt when none does.
std::optional<std::string> fileExistPathFromPathArray(const std::vector<std::string>& paths);

}  // namespace VelloraFileManagerAdditions
