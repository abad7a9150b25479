/*
 * Keeps a user's picked folder or files as bookmarks and turns them back into pop-up items. Paths
 * from runOpenPanel go to rememberPicked, which writes one defaults key and clears the other;
 * addRememberedItem later reads the same pair of keys through resolve. The tag on each item tells
 * callers which kind it holds.
 */
#include "Browsers/VLCustomSources.h"

#include <QFileDialog>
#include <QDir>
#include <QFileInfo>
#include <algorithm>

#include "KWSecurityScopedBookmark.h"
#include "Platform/AppKit/PopUpButton.h"
#include "Platform/Foundation/UserDefaults.h"

namespace {

vl::UserDefaults& defaults() { return vl::UserDefaults::standardUserDefaults(); }

}  // namespace

namespace VLCustomSources {

QStringList FolderOrFilesDialog::chosen() const { return chosen_.isEmpty() ? selectedFiles() : chosen_; }

void FolderOrFilesDialog::accept() {
  const QStringList selected = selectedFiles();
  // QFileDialog::accept would open a folder rather than answer it in this file mode, so one folder
  // in the selection is enough to go straight to QDialog::accept. chosen_ keeps the selection for
  // chosen().
  if (std::any_of(selected.begin(), selected.end(), [](const QString& p) { return QFileInfo(p).isDir(); })) {
    chosen_ = selected;
    QDialog::accept();
    return;
  }
  QFileDialog::accept();
}

Remembered resolve(const char* folderKey, const char* filesKey) {
  Remembered out;
  const vl::Value folderBookmark = defaults().objectForKey(folderKey);
  // A stored folder value rules out the file list even when it no longer resolves; the result is
  // then empty.
  if (!folderBookmark.isNull()) {
    const std::optional<std::string> folder = KWSecurityScopedBookmark::resolveBookmark(folderBookmark);
    if (folder && QFileInfo(QString::fromStdString(*folder)).isDir()) out.folder = folder;
    return out;
  }
  const vl::Value list = defaults().objectForKey(filesKey);
  if (list.isArray())
    for (const vl::Value& bookmark : list.arrayValue())
      if (const std::optional<std::string> file = KWSecurityScopedBookmark::resolveBookmark(bookmark))
        out.files.push_back(*file);
  return out;
}

void addRememberedItem(vl::PopUpButton* popUp, const char* folderKey, const char* filesKey, int folderTag, int filesTag) {
  const Remembered remembered = resolve(folderKey, filesKey);
  if (remembered.folder) {
    // The represented object is one string for a folder but a string list for files, so readers
    // must look at the tag first.
    const QString folder = QString::fromStdString(*remembered.folder);
    addItem(popUp, QFileInfo(folder).fileName(), folderTag, folder);
  } else if (!remembered.files.empty()) {
    QStringList files;
    for (const std::string& file : remembered.files) files << QString::fromStdString(file);
    addItem(popUp, QFileInfo(files.front()).dir().dirName(), filesTag, files);
  }
}

QAction* addItem(vl::PopUpButton* popUp, const QString& title, int tag, const QVariant& object) {
  QAction* item = popUp->addItemWithTitle(title);
  vl::setTag(item, tag);
  item->setData(object);
  return item;
}

int indexOfItemWithTag(const vl::PopUpButton* popUp, int tag) {
  const std::vector<QAction*> items = popUp->itemArray();
  // Separators are skipped as matches but still counted, so the result is a position in the whole
  // menu.
  for (size_t i = 0; i < items.size(); ++i)
    if (!items[i]->isSeparator() && vl::tagOf(items[i]) == tag) return static_cast<int>(i);
  return -1;
}

bool rememberPicked(const QStringList& paths, const char* folderKey, const char* filesKey) {
  if (paths.size() == 1 && QFileInfo(paths.front()).isDir()) {
    // The bookmark is made before the file list is removed, so a failure leaves the earlier memory
    // intact. The answer is true even then.
    if (const std::optional<vl::Data> bookmark = KWSecurityScopedBookmark::bookmarkForPath(paths.front().toStdString())) {
      defaults().removeObjectForKey(filesKey);
      defaults().setObjectForKey(vl::Value(*bookmark), folderKey);
    }
    return true;
  }
  vl::Array bookmarks;
  // Two folders, or a folder with files, land here as well. Paths that yield no bookmark are
  // dropped from the list.
  for (const QString& p : paths)
    if (const std::optional<vl::Data> bookmark = KWSecurityScopedBookmark::bookmarkForPath(p.toStdString()))
      bookmarks.push_back(vl::Value(*bookmark));
  defaults().setObjectForKey(vl::Value(std::move(bookmarks)), filesKey);
  defaults().removeObjectForKey(folderKey);
  return false;
}

std::optional<QStringList> runOpenPanel(QWidget* parent, const QString& title, const QStringList& patterns) {
  FolderOrFilesDialog dialog(parent, title);
  // Qt's own dialog is needed so that its Open button runs through the accept() above, which lets
  // folders pass although the mode is ExistingFiles.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setFileMode(QFileDialog::ExistingFiles);
  if (!patterns.isEmpty()) dialog.setNameFilter(patterns.join(QLatin1Char(' ')));
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.chosen();
}

}  // namespace VLCustomSources
