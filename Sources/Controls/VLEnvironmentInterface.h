#pragma once
// The category pop-up of the texture and mask pickers: the given paths, the
// texture categories (directly or in an "Images" submenu), the remembered
// custom folder or files, and "Custom Folder...".
#include <QStringList>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QAction;
namespace vl {
class PopUpButton;
}

namespace VLEnvironmentInterface {

// Tags of the custom entries.
enum : int { kImagesSubmenuTag = 100, kCustomFolderTag = 110, kChooseCustomFolderTag = 111, kCustomFilesTag = 112 };

// Rebuilds the pop-up. Without a category list every texture folder not
// ignored is a category; a list puts its folders in the "Images" submenu; an
// empty list gives no categories. Paths are represented by their path, categories by
// their name, the custom folder by its path and the custom files by the list
// of their paths. The remembered folder and files are read from the defaults
// under prefix + "FolderURL" and prefix + "FileURLList". Every item gets the
// action. texturesFolder defaults to VLWorkspace::texturesFolder(). Answers
// whether the pop-up has items.
bool importPaths(const std::vector<std::string>& paths, vl::PopUpButton* list, std::function<void(QAction*)> action,
                 const std::optional<std::vector<std::string>>& categories, const std::vector<std::string>& ignoreList,
                 const std::string& recentsIdentifierPrefix, const std::optional<std::string>& texturesFolder = {});

}  // namespace VLEnvironmentInterface
