/*
 * Rebuilds a pop-up in a fixed order: the given paths, the texture folders, the remembered custom
 * folder or files, then the entry for choosing a folder. One helper makes the selectable entries
 * and records them, and the recorded entries are connected to the caller's action at the end. What
 * an entry stands for travels in its data and its tag.
 */
#include "Controls/VLEnvironmentInterface.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMenu>

#include <algorithm>

#include "Platform/AppKit/PopUpButton.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/UserDefaults.h"
#include "KWSecurityScopedBookmark.h"
#include "VLEnvironment.h"
#include "VLWorkspace.h"

namespace VLEnvironmentInterface {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

QString localizedIcon(const std::string& key) {
  return q(VLEnvironment::appBundle().localizedString(key, {}, "LocalizableIcons"));
}

std::optional<std::string> resolveBookmark(const vl::Value& stored) {
  return KWSecurityScopedBookmark::resolveBookmark(stored);
}

}  // namespace

bool importPaths(const std::vector<std::string>& paths, vl::PopUpButton* list, std::function<void(QAction*)> action,
                 const std::optional<std::vector<std::string>>& categories, const std::vector<std::string>& ignoreList,
                 const std::string& recentsIdentifierPrefix, const std::optional<std::string>& texturesFolder) {
  if (!list) return false;
  list->removeAllItems();
  QMenu* menu = list->itemMenu();
  std::vector<QAction*> leaves;
  // Records items of the submenu as well as of the main menu, so the connecting loop reaches both
  // without walking the menus.
  auto leaf = [&](QMenu* into, const QString& title, const QVariant& object, int tag = 0) {
    QAction* item = into->addAction(title);
    item->setData(object);
    vl::setTag(item, tag);
    leaves.push_back(item);
    return item;
  };

  for (const std::string& path : paths)
    leaf(menu, localizedIcon(QFileInfo(q(path)).fileName().toStdString()), q(path));
  if (!menu->actions().isEmpty()) menu->addSeparator();

  const std::string textures = texturesFolder ? *texturesFolder : VLWorkspace::texturesFolder();
  std::vector<std::string> entries;
  QMenu* submenu = nullptr;
  // Three cases: a filled list opens the submenu, no list scans the textures folder, and an empty
  // list matches neither branch, so the loop below has nothing to add.
  if (categories && !categories->empty()) {
    entries = *categories;
    submenu = new QMenu(localizedIcon("Images"), menu);
  } else if (!categories) {
    const QStringList names =
        QDir(q(textures)).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& name : names) entries.push_back(name.toStdString());
  }
  for (const std::string& entry : entries) {
    // The scan includes hidden names, which are dropped here. Refusing a leading dot and any slash
    // also keeps a listed category a direct child of the textures folder.
    if (entry.empty() || entry.front() == '.' || entry.find('/') != std::string::npos) continue;
    if (std::find(ignoreList.begin(), ignoreList.end(), entry) != ignoreList.end()) continue;
    if (!QFileInfo(QDir(q(textures)).filePath(q(entry))).isDir()) continue;
    leaf(submenu ? submenu : menu, localizedIcon(entry), q(entry));
  }
  // The submenu's own entry is not among the leaves, so it never runs the action.
  if (submenu) vl::setTag(menu->addMenu(submenu), kImagesSubmenuTag);
  menu->addSeparator();

  vl::UserDefaults& defaults = vl::UserDefaults::standardUserDefaults();
  const std::string folderKey = recentsIdentifierPrefix + "FolderURL";
  const std::string listKey = recentsIdentifierPrefix + "FileURLList";
  const vl::Value folder = defaults.objectForKey(folderKey);
  // A stored folder takes precedence: the file list is read only when the folder value is not
  // data, even if the folder's bookmark fails to resolve.
  if (folder.isData()) {
    if (const auto path = resolveBookmark(folder)) {
      const QFileInfo info(q(*path));
      if (info.isDir()) leaf(menu, info.fileName(), q(*path), kCustomFolderTag);
    } else {
      VLLog("Import custom folder path with identifier '%s' failed - %s", recentsIdentifierPrefix.c_str(),
            "the folder no longer exists");
    }
  } else if (const vl::Value files = defaults.objectForKey(listKey); files.isArray()) {
    QStringList resolved;
    for (const vl::Value& bookmark : files.arrayValue())
      if (const auto path = resolveBookmark(bookmark)) resolved.push_back(q(*path));
    if (!resolved.isEmpty()) {
      // Files are titled by the folder of the first one that resolves: /a/Wood/x.png gives "Wood".
      // A file directly under the root gives an empty name and takes the fallback title.
      const QString title = QFileInfo(QFileInfo(resolved.front()).absolutePath()).fileName();
      leaf(menu, title.isEmpty() ? localizedIcon("Custom Folder") : title, resolved, kCustomFilesTag);
    }
  }
  leaf(menu, localizedIcon("Custom Folder..."), QVariant(), kChooseCustomFolderTag);

  // The list is the context object, so the connections end with it. The entry is selected before
  // the action runs, so the action finds the pop-up already showing it; an empty action is
  // allowed.
  for (QAction* item : leaves)
    QObject::connect(item, &QAction::triggered, list, [list, item, action] {
      list->selectItem(item);
      if (action) action(item);
    });
  list->selectItemAtIndex(0);
  return list->numberOfItems() > 0;
}

}  // namespace VLEnvironmentInterface
