#pragma once
// The user's own folder or files of a browser's category pop-up: picked in
// an open panel that takes folders and files together, remembered as
// bookmarks in the user defaults (one folder, or a list of items, never
// both) and resolved again when the pop-up is built.
#include <QFileDialog>
#include <QString>
#include <QStringList>
#include <optional>
#include <string>
#include <vector>

class QAction;
class QVariant;
class QWidget;
namespace vl {
class PopUpButton;
}

namespace VLCustomSources {

struct Remembered {
  std::optional<std::string> folder;  // an existing folder
  std::vector<std::string> files;     // only without a stored folder: the items that resolve
};
Remembered resolve(const char* folderKey, const char* filesKey);
// Adds the remembered folder (titled by its name, its path as represented
// object) or else the remembered files (titled by the first file's folder,
// their paths) to the pop-up; nothing when neither resolves.
void addRememberedItem(vl::PopUpButton* popUp, const char* folderKey, const char* filesKey, int folderTag, int filesTag);

// A pop-up item with its tag and represented object.
QAction* addItem(vl::PopUpButton* popUp, const QString& title, int tag, const QVariant& object);
// The index of the first item with the tag (separators skipped), -1 for none.
int indexOfItemWithTag(const vl::PopUpButton* popUp, int tag);

// Remembers what was picked: exactly one folder under the folder key (the
// list removed; nothing changes when its bookmark cannot be made), anything
// else as a list of bookmarks under the files key (the folder removed).
// Answers whether the pick was one folder.
bool rememberPicked(const QStringList& paths, const char* folderKey, const char* filesKey);

// A file dialog that answers a chosen folder as well as chosen files.
class FolderOrFilesDialog : public QFileDialog {
 public:
  using QFileDialog::QFileDialog;
  QStringList chosen() const;

 protected:
  void accept() override;

 private:
  QStringList chosen_;
};

// The open panel that chooses folders and files, several at once; the name
// patterns limit the files shown (none: every file). None when cancelled.
std::optional<QStringList> runOpenPanel(QWidget* parent, const QString& title, const QStringList& patterns);

}  // namespace VLCustomSources
