/*
 * Keeps a category menu and a mask browser in step and announces the user's pick as a
 * notification. A menu choice enters at changeCategoryBySender(), which collects the images and
 * ends in loadAtPath(), where items_ is copied into the browser. showReference() runs the opposite
 * way, from a stored reference to a category and a selection. Browser changes made by the code run
 * inside detached(), since otherwise the selection signals they cause would be posted as choices.
 */
#include "Window/VLMaskBrowserChooser.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QThread>
#include <algorithm>

#include "Browsers/VLCustomSources.h"
#include "Browsers/VLImageBrowserItem.h"
#include "Browsers/VLImageBrowserView.h"
#include "Controls/VLEnvironmentInterface.h"
#include "Controls/VLPopUpButton.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/UserDefaults.h"
#include "TextureMaterialItem.h"
#include "VLNotifications.h"
#include "VelloraArrayAdditions.h"
#include "VelloraImageAdditions.h"
#include "Window/VLStyleInspectorEffects.h"

namespace {

using Choice = VLMaskCategories::ChoiceKeys;

// The type test is strict because QVariant would also convert other values to text. The custom
// files entry holds a string list, so it yields nothing here.
std::optional<std::string> stringObject(const QAction* item) {
  if (!item || item->data().typeId() != QMetaType::QString) return std::nullopt;
  return item->data().toString().toStdString();
}

QAction* itemWithTag(const vl::PopUpButton* popUp, int tag) {
  for (QAction* item : popUp->itemArray())
    if (!item->isSeparator() && vl::tagOf(item) == tag) return item;
  return nullptr;
}

std::string fileName(const std::string& path) { return QFileInfo(QString::fromStdString(path)).fileName().toStdString(); }

// The custom panel chooses files and folders alike: Open with existing items
// chosen ends the panel, also when one of them is a folder (a double click
// still enters a folder).
class CustomMaskPanel : public QFileDialog {
 public:
  using QFileDialog::QFileDialog;
  void accept() override {
    const QStringList chosen = selectedFiles();
    const bool allExist = !chosen.isEmpty() && std::all_of(chosen.begin(), chosen.end(), [](const QString& path) {
      return QFileInfo::exists(path);
    });
    // QFileDialog::accept() would enter a chosen folder instead of closing, so the plain dialog
    // version is called when everything exists. Typed names that do not exist still get the file
    // dialog's own handling.
    if (allExist)
      QDialog::accept();
    else
      QFileDialog::accept();
  }
};

}  // namespace

VLMaskBrowserChooser::VLMaskBrowserChooser(VLPopUpButton* popUp, VLImageBrowserView* browser, Settings settings,
                                           QObject* parent)
    : QObject(parent),
      popUp_(popUp),
      browser_(browser),
      settings_(std::move(settings)),
      texturesFolder_(VLWorkspace::texturesFolder()) {
  if (browser_)
    connect(browser_, &VLImageBrowserView::selectionDidChange, this, [this] {
      // The connection stays in place permanently; this flag alone decides whether a selection
      // counts as the user's.
      if (delegateAttached_) browserSelectionDidChange();
    });
}

VLMaskBrowserChooser::~VLMaskBrowserChooser() {
  // The panel's parent comes from panelParent_, not from this object, so it would otherwise
  // outlive the chooser.
  if (panel_) panel_->deleteLater();
}

std::string VLMaskBrowserChooser::folderKey() const { return std::string(settings_.recentsIdentifierPrefix) + "FolderURL"; }

std::string VLMaskBrowserChooser::filesKey() const { return std::string(settings_.recentsIdentifierPrefix) + "FileURLList"; }

void VLMaskBrowserChooser::detached(const std::function<void()>& body) {
  // The earlier value is restored, not simply true, because calls nest: showReference() reaches
  // loadAtPath(), whose inner call must not switch reporting back on. Only signals emitted while
  // body runs are held back.
  const bool attached = delegateAttached_;
  delegateAttached_ = false;
  body();
  delegateAttached_ = attached;
}

void VLMaskBrowserChooser::fillPopupMenu() {
  if (!popUp_) return;
  VLEnvironmentInterface::importPaths({VLMaskCategories::kMasksFolderName}, popUp_,
                                      [this](QAction* item) { changeCategoryBySender(item); }, std::nullopt,
                                      settings_.ignoredFolders, settings_.recentsIdentifierPrefix, texturesFolder_);
}

// The sender decides only whether the custom panel opens. After that, the menu's selected item
// tells a list of files from a folder.
void VLMaskBrowserChooser::changeCategoryBySender(QAction* item) {
  if (!item || !popUp_) return;
  if (vl::tagOf(item) == VLEnvironmentInterface::kChooseCustomFolderTag) {
    auto* panel = new CustomMaskPanel(panelParent_ ? panelParent_() : nullptr);
    panel->setObjectName(QStringLiteral("customMaskPanel"));
    // The overridden accept() needs Qt's own dialog, as a native one runs its own acceptance
    // logic.
    panel->setOption(QFileDialog::DontUseNativeDialog);
    panel->setFileMode(QFileDialog::ExistingFiles);
    panel->setWindowModality(Qt::WindowModal);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    connect(panel, &QFileDialog::finished, this, [this, panel](int result) {
      std::vector<std::string> chosen;
      for (const QString& path : panel->selectedFiles()) chosen.push_back(path.toStdString());
      customPanelDidEnd(result == QDialog::Accepted, chosen);
    });
    panel_ = panel;
    panel->open();
    // open() does not wait, so the outcome arrives in customPanelDidEnd(). Leaving here also skips
    // storing the index, which lets a cancelled panel return to the previous category.
    return;
  }
  const QAction* selected = popUp_->selectedItem();
  if (selected && vl::tagOf(selected) == VLEnvironmentInterface::kCustomFilesTag) {
    std::vector<std::string> paths;
    for (const QString& path : selected->data().toStringList()) paths.push_back(path.toStdString());
    const auto files =
        VelloraArrayAdditions::listFilesWithExtensions(paths, VelloraImageAdditions::imageFileTypesEx(), false);
    items_.clear();
    VLWorkspace::addImagesWithPathList(files.value_or(std::vector<std::string>{}), items_);
    // items_ is already filled from the file list, so the empty path adds nothing and only
    // refreshes the browser.
    loadAtPath({});
  } else {
    // An entry without a path string is taken as a folder named by its title inside the textures
    // folder.
    const std::string path = stringObject(item).value_or(
        QDir(QString::fromStdString(texturesFolder_)).filePath(item->text()).toStdString());
    changeCategoryWithPath(path);
  }
  // Stored last because changeCategoryWithPath() may itself move the selection.
  vl::UserDefaults::standardUserDefaults().setInteger(popUp_->indexOfSelectedItem(), settings_.selectedIndexKey);
}

void VLMaskBrowserChooser::applySelectedCategory() {
  QAction* selected = popUp_ ? popUp_->selectedItem() : nullptr;
  // The entry that opens the panel is left out, since applying it would open the panel instead of
  // loading images.
  if (selected && vl::tagOf(selected) != VLEnvironmentInterface::kChooseCustomFolderTag) changeCategoryBySender(selected);
}

QFileDialog* VLMaskBrowserChooser::customPanel() const { return panel_.data(); }

void VLMaskBrowserChooser::customPanelDidEnd(bool accepted, const std::vector<std::string>& chosenPaths) {
  panel_ = nullptr;
  if (!popUp_) return;
  if (!accepted || chosenPaths.empty()) {
    popUp_->selectItemAtIndex(
        static_cast<int>(vl::UserDefaults::standardUserDefaults().integerForKey(settings_.selectedIndexKey)));
  } else {
    QStringList paths;
    for (const std::string& path : chosenPaths) paths << QString::fromStdString(path);
    const bool folder = VLCustomSources::rememberPicked(paths, folderKey().c_str(), filesKey().c_str());
    // The menu must be refilled before the search below, so that the entry for what was just
    // picked can be found.
    fillPopupMenu();
    const int tag = folder ? VLEnvironmentInterface::kCustomFolderTag : VLEnvironmentInterface::kCustomFilesTag;
    if (QAction* item = itemWithTag(popUp_, tag)) popUp_->selectItem(item);
  }
  // Runs after a cancel too, so the browser matches the restored entry.
  applySelectedCategory();
}

void VLMaskBrowserChooser::changeCategoryWithPath(const std::string& path) {
  if (path.empty() || !popUp_) return;
  // Widgets may be touched only on their own thread. The comparison is essential, as a blocking
  // queued call to the current thread would deadlock; blocking also means the category is loaded
  // when the caller continues.
  if (QThread::currentThread() != thread()) {
    QMetaObject::invokeMethod(this, [this, path] { changeCategoryWithPath(path); }, Qt::BlockingQueuedConnection);
    return;
  }
  items_.clear();
  const QAction* custom = itemWithTag(popUp_, VLEnvironmentInterface::kCustomFolderTag);
  QAction* match = nullptr;
  // The first entry holding exactly this path wins, even if later ones repeat it.
  for (QAction* item : popUp_->itemArray())
    if (!item->isSeparator() && !match && stringObject(item) == path) match = item;
  if (match)
    popUp_->selectItem(match);
  else if (path.front() != '/')
    popUp_->selectItemAtIndex(0);
  loadAtPath(VLMaskCategories::folderToLoad(path, stringObject(custom), texturesFolder_));
}

void VLMaskBrowserChooser::loadAtPath(const std::string& path) {
  // Images are appended, so callers must clear items_ first, as both do.
  if (!path.empty()) VLWorkspace::addImagesWithPath(path, true, items_);
  if (!browser_) return;
  VLImageBrowserView::Items items;
  for (const auto& mask : items_) {
    auto item = VLImageBrowserItem::itemWithPath(mask->path());
    // The represented object has to be carried over because selectedNameForBrowserView() prefers
    // its string to the path.
    item->setRepresentedObject(mask->representedObject());
    items.push_back(std::move(item));
  }
  detached([&] {
    browser_->setItems(items);
    browser_->addToolTipItems(items);
  });
}

std::optional<std::string> VLMaskBrowserChooser::selectedNameForBrowserView() const {
  if (!browser_) return std::nullopt;
  const QList<int> selection = browser_->selectionIndexes();
  // Only the first selected index counts, and it is checked against the item list before use.
  if (selection.isEmpty() || selection.front() >= static_cast<int>(browser_->items().size())) return std::nullopt;
  const auto& item = browser_->items()[static_cast<size_t>(selection.front())];
  if (item->representedObject().isString()) return item->representedObject().stringValue();
  return item->path();
}

void VLMaskBrowserChooser::browserSelectionDidChange() {
  if (!browser_ || browser_->selectionIndexes().isEmpty()) return;
  const QAction* category = popUp_ ? popUp_->selectedItem() : nullptr;
  std::optional<std::string> folder;
  // Custom files may come from different folders, so no folder is passed with them.
  if (!category || vl::tagOf(category) != VLEnvironmentInterface::kCustomFilesTag) folder = stringObject(category);
  const std::optional<std::string> chosen = selectedNameForBrowserView();
  if (!chosen) return;
  const std::optional<std::string> reference = VLMaskCategories::referenceForChoice(folder, *chosen);
  if (!reference) return;
  // Works on a copy, so the flags in the settings never collect a texture name from an earlier
  // choice.
  vl::Dictionary choice = settings_.choiceFlags;
  choice[Choice::selectedTextureName] = vl::Value(*reference);
  vl::NotificationCenter::defaultCenter().postNotification(MaterialCatalogDidSelectedCellNotification,
                                                           notificationObject_, vl::Value(std::move(choice)));
}

// The reference is taken by value because it is rewritten on the way: a match in the custom folder
// replaces it with a file name, and an unresolved one is cleared, which leaves nothing selected.
void VLMaskBrowserChooser::showReference(std::string reference, bool isMask) {
  if (!browser_ || !popUp_) return;
  detached([&] {
    // A stored reference names its category or sandbox copy only inside those folders.
    const std::string folder = VLMaskCategories::folderPart(reference);
    if (!folder.empty()) {
      if (const auto category = VLMaskCategories::categoryOfReference(reference, texturesFolder_))
        changeCategoryWithPath(*category);
      else
        reference.clear();
    } else {
      bool matched = false;
      // A reference without a folder is looked for in the custom folder first, and only then as a
      // sandbox copy.
      if (QAction* custom = itemWithTag(popUp_, VLEnvironmentInterface::kCustomFolderTag)) {
        const std::string customFolder = stringObject(custom).value_or(std::string());
        VLWorkspace::TextureItems images;
        VLWorkspace::addImagesWithPath(customFolder, true, images);
        const std::string base = VLMaskCategories::copiedBaseName(reference);
        std::string last;
        // Names are compared without their last extension, so for base "a" both a.png and a.jpg
        // match and the one listed later is used.
        for (const auto& image : images)
          if (const auto path = image->path();
              path && QFileInfo(QString::fromStdString(*path)).completeBaseName().toStdString() == base)
            last = fileName(*path);
        if (!last.empty()) {
          matched = true;
          popUp_->selectItem(custom);
          changeCategoryWithPath(customFolder);
          reference = last;
        }
      }
      if (!matched && !reference.empty()) {
        if (const auto copy = VLMaskCategories::sandboxCopyOfReference(reference)) {
          if (QAction* choose = itemWithTag(popUp_, VLEnvironmentInterface::kChooseCustomFolderTag))
            popUp_->selectItem(choose);
          changeCategoryWithPath(*copy);
        } else {
          reference.clear();
        }
      }
    }

    QList<int> selection;
    // When isMask is false the category has still been loaded above; only the selection stays
    // empty.
    if (isMask && !reference.empty()) {
      const auto& items = browser_->items();
      for (size_t i = 0; i < items.size(); ++i) {
        const vl::Value& object = items[i]->representedObject();
        const std::string name = VLMaskCategories::itemName(
            object.isString() ? std::optional<std::string>(object.stringValue()) : std::nullopt,
            items[i]->path().value_or(std::string()), folder);
        if (name == reference) selection.push_back(static_cast<int>(i));
      }
    }
    // Set even when empty, so that an earlier selection does not remain beside the new reference.
    browser_->setSelectionIndexes(selection);
    if (!selection.isEmpty()) browser_->scrollTo(browser_->model()->index(selection.front(), 0));
  });
}

void VLMaskBrowserChooser::reselectAfterAnimation() {
  if (!browser_) return;
  // The reload selects again too: nothing of it is a choice.
  detached([&] {
    // Read before the reload, which may drop the selection; only its first entry is put back.
    const QList<int> selection = browser_->selectionIndexes();
    browser_->reloadData();
    if (!selection.isEmpty()) {
      browser_->setSelectionIndexes({selection.front()});
      browser_->scrollTo(browser_->model()->index(selection.front(), 0));
    }
  });
}
