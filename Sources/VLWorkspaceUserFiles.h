#pragma once
// The names layers store for files the user chose (picked in a dialog,
// dropped, pasted as files); part of the workspace service (VLWorkspace.cpp).
#include <optional>
#include <string>

namespace VLWorkspaceUserFiles {

// Its place inside the content folder when the file lies there, else the
// name of its sandbox copy (which a saved package carries); none when the
// file cannot be copied.
std::optional<std::string> storedName(const std::string& path);

}  // namespace VLWorkspaceUserFiles
