/*
 * Fills a pane with a category pop-up and an image grid and hands picked or dragged pictures to
 * the rest of the program. Choices meet in chooseCategoryWithMenuItem, which goes by the item's
 * tag: open a panel, show photos, list files at once or scan a folder on a thread. The grid's
 * indexes refer to images_, so both are replaced together. A click posts a notification; a drag
 * gets its data from writeItemsAtIndexes. The constructor fills the pop-up, but start() makes the
 * first choice.
 */
#include "Browsers/VLFinderSourceController.h"

#include <QCollator>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>
#include <thread>

#include "ArchiveKeys.h"
#include "Browsers/KWCatalogPictureController.h"
#include "Browsers/KWCatalogPictureView.h"
#include "Browsers/VLCustomSources.h"
#include "Browsers/VLImageBrowserItem.h"
#include "Browsers/VLImageBrowserView.h"
#include "Browsers/VLSampleUnitImageBrowserItem.h"
#include "Canvas/VLViewInsertion.h"
#include "Canvas/VLViewPasteboard.h"
#include "Controls/VLBackgroundView.h"
#include "Controls/VLSkin.h"
#include "Platform/AppKit/PopUpButton.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/UserDefaults.h"
#include "VLNotifications.h"
#include "VLWorkspace.h"
#include "VelloraArrayAdditions.h"
#include "VelloraImageAdditions.h"
#include "VelloraStringAdditions.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kBackgroundsPage = "BACKGROUNDS";
constexpr const char* kMediaLibraryPage = "MEDIA_LIBRARY";
constexpr const char* kLightEffects = "Light_effects";

QString localized(const std::string& key, const char* table = "") {
  return QString::fromStdString(vl::Bundle::mainBundle().localizedString(key, {}, table));
}

vl::UserDefaults& defaults() { return vl::UserDefaults::standardUserDefaults(); }

// One runner shared by all controllers. While it is empty, showOpenPanel uses the real dialog.
VLFinderSourceController::OpenPanelRunner& openPanelRunner() {
  static VLFinderSourceController::OpenPanelRunner runner;
  return runner;
}

// The folder's entries, names compared as people read them.
QFileInfoList sortedEntries(const QString& folder) {
  QFileInfoList entries = QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot);
  QCollator collator;
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  // Numeric mode puts "Image 2" before "Image 10". Names that differ only in case compare equal
  // and keep their listing order because the sort is stable.
  collator.setNumericMode(true);
  std::stable_sort(entries.begin(), entries.end(),
                   [&](const QFileInfo& a, const QFileInfo& b) { return collator.compare(a.fileName(), b.fileName()) < 0; });
  return entries;
}

QByteArray bytes(const std::optional<vl::Data>& data) {
  return data ? QByteArray(reinterpret_cast<const char*>(data->data()), static_cast<qsizetype>(data->size()))
              : QByteArray();
}

}  // namespace

// The order of the pages matters: chooseCategoryWithMenuItem returns to the thumbnails by index 0,
// while showPhotos finds its page by the "identifier" property. Pages made without a parent are
// taken over by the stacked widget when added.
VLFinderViewUI buildFinderView(QWidget* parent) {
  VLFinderViewUI ui;
  ui.view = new QWidget(parent);
  ui.view->setObjectName(QStringLiteral("FinderView"));
  auto* layout = new QVBoxLayout(ui.view);
  layout->setContentsMargins(0, 8, 0, 0);
  layout->setSpacing(8);
  auto* top = new QHBoxLayout();
  top->setContentsMargins(8, 0, 8, 0);
  ui.categoryPopUpButton = new vl::PopUpButton(ui.view);
  ui.categoryPopUpButton->setAccessibleName(localized("Image Category"));
  ui.openButton = new QPushButton(localized("Open..."), ui.view);
  ui.openButton->setAccessibleName(localized("Choose a Folder or Pictures"));
  top->addWidget(ui.categoryPopUpButton, 1);
  top->addWidget(ui.openButton);
  layout->addLayout(top);
  ui.contentTabView = new QStackedWidget(ui.view);
  ui.backgroundView = new VLBackgroundView();
  ui.backgroundView->setProperty("identifier", QString::fromLatin1(kBackgroundsPage));
  auto* pageLayout = new QVBoxLayout(ui.backgroundView);
  pageLayout->setContentsMargins(0, 0, 0, 0);
  ui.imageBrowser = new VLImageBrowserView(ui.backgroundView);
  ui.imageBrowser->setIdentifier(QStringLiteral("Finder"));
  ui.imageBrowser->setAccessibleName(localized("Images"));
  pageLayout->addWidget(ui.imageBrowser);
  ui.contentTabView->addWidget(ui.backgroundView);
  auto* media = new QWidget();
  media->setProperty("identifier", QString::fromLatin1(kMediaLibraryPage));
  ui.contentTabView->addWidget(media);
  layout->addWidget(ui.contentTabView, 1);
  return ui;
}

VLFinderSourceController::VLFinderSourceController(QWidget* parent)
    : QObject(parent), ui_(buildFinderView(parent)), alive_(std::make_shared<bool>(true)) {
  ui_.backgroundView->setBackgroundColor(VLSkin::sharpBackgroundViewColor());
  ui_.backgroundView->setMouseDownCanMoveWindow(false);
  ui_.imageBrowser->awakeFromNib();
  // The writer captures this and reads images_ at the time it is called, so it answers for the
  // list then shown.
  ui_.imageBrowser->setItemsWriter([this](const QList<int>& indexes) { return writeItemsAtIndexes(indexes); });
  connect(ui_.imageBrowser, &VLImageBrowserView::mouseUpAction, this, [this] { imageBrowserActionMouseUp(); });
  ui_.categoryPopUpButton->setOnItemChosen([this](QAction* item) { chooseCategoryWithMenuItem(item); });
  connect(ui_.openButton, &QPushButton::clicked, this, [this] { showOpenPanel(); });
  fillCategoriesPopUpButton();
}

// Scans may still be running on detached threads. They hold only a weak pointer to this flag,
// which expires with the controller and makes their results fall away.
VLFinderSourceController::~VLFinderSourceController() { *alive_ = false; }

void VLFinderSourceController::setOpenPanelRunner(OpenPanelRunner runner) { openPanelRunner() = std::move(runner); }

int VLFinderSourceController::indexOfItemWithTag(int tag) const { return VLCustomSources::indexOfItemWithTag(ui_.categoryPopUpButton, tag); }

// Rebuilds the whole menu, so indexes and item pointers from before are stale and callers must
// select again. Index 0 is the first clip-art folder or, without any, Photos; the entry that opens
// the panel comes last.
void VLFinderSourceController::fillCategoriesPopUpButton() {
  vl::PopUpButton* popUp = ui_.categoryPopUpButton;
  popUp->removeAllItems();
  auto add = [popUp](const QString& title, int tag, const QVariant& object) {
    return VLCustomSources::addItem(popUp, title, tag, object);
  };
  // The clip-art folders, in the order the file system lists them.
  const QDir clipArt(QString::fromStdString((fs::path(VLWorkspace::contentPath()) / "ClipArt").string()));
  bool any = false;
  for (const QFileInfo& folder : clipArt.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Unsorted)) {
    if (folder.fileName().startsWith(QLatin1Char('.'))) continue;
    // The title is the localized folder name, the object the absolute path. Tag 0 marks an
    // ordinary folder, which chooseCategoryWithMenuItem scans.
    add(localized(folder.fileName().toStdString(), "LocalizableIcons"), 0, folder.absoluteFilePath());
    any = true;
  }
  if (any) popUp->addSeparator();
  // m-photos: the photo library.
  add(localized("Photos"), kPhotosTag, {});
  popUp->addSeparator();
  // end m-photos
  VLCustomSources::addRememberedItem(popUp, DefaultsKeys::LastCustomFolderURL, DefaultsKeys::RecentFinderCustomFileURLList, kCustomFolderTag, kCustomFilesTag);
  add(localized("Custom Folder...", "LocalizableIcons"), kChooseFolderTag, {});
}

void VLFinderSourceController::start() {
  vl::PopUpButton* popUp = ui_.categoryPopUpButton;
  const std::string stored = defaults().stringForKey(DefaultsKeys::RecentClipartPath);
  QAction* chosen = nullptr;
  // The loop does not stop at a match, so the last one wins: a remembered custom folder that is
  // also a clip-art folder is selected under its custom entry. A path that matches nothing falls
  // back to the first item.
  if (!stored.empty())
    for (QAction* item : popUp->itemArray())
      if (!item->isSeparator() && item->data().toString() == QString::fromStdString(stored)) chosen = item;
  if (chosen)
    popUp->selectItem(chosen);
  else
    popUp->selectItemAtIndex(0);
  chooseCategoryWithMenuItem(popUp->selectedItem());
}

// Maps one path to a grid item, or null for kinds the grid does not show; callers drop the nulls.
// The image test comes first, so the suffix rules apply only to what it turns down. A style at
// /a/x.vlstyle is shown by /a/x.vlstyle/Quicklook/Preview.png.
std::shared_ptr<VLImageBrowserItem> VLFinderSourceController::itemForPath(const std::string& path) {
  if (VelloraStringAdditions::isImageFile(path)) return VLImageBrowserItem::itemWithPath(path);
  const QString suffix = QFileInfo(QString::fromStdString(path)).suffix().toLower();
  if (suffix == QLatin1String("vlstyle"))
    return VLImageBrowserItem::itemWithPath((fs::path(path) / "Quicklook" / "Preview.png").string());
  if (suffix == QLatin1String("plist")) return VLSampleUnitImageBrowserItem::itemWithPath(path);
  return nullptr;
}

// Runs on the scan thread, so it works from its argument alone and touches no member or widget. A
// path that is not a folder gives one item at most.
VLFinderSourceController::Items VLFinderSourceController::scanFolder(const std::string& folder) {
  Items items;
  auto addFile = [&](const QFileInfo& info) {
    if (std::shared_ptr<VLImageBrowserItem> item = itemForPath(info.absoluteFilePath().toStdString()))
      items.push_back(std::move(item));
  };
  const QFileInfo top(QString::fromStdString(folder));
  if (!top.isDir()) {
    addFile(top);
    return items;
  }
  // Files and sub-folders share one sorted order, so a sub-folder's pictures appear where its name
  // falls. With a.png, Sub/b.png and Sub/Deep/c.png, the first two are listed and the third is not
  // reached, since inner entries are not opened in turn.
  for (const QFileInfo& entry : sortedEntries(top.absoluteFilePath())) {
    if (!entry.isDir()) {
      addFile(entry);
      continue;
    }
    // One level of sub-folders: their entries, one by one, by the one-file rule.
    for (const QFileInfo& inner : sortedEntries(entry.absoluteFilePath())) addFile(inner);
  }
  return items;
}

void VLFinderSourceController::chooseCategoryWithMenuItem(QAction* item) {
  if (!item) return;
  const int tag = vl::tagOf(item);
  // m-photos
  if (tag == kPhotosTag) {
    showPhotos(item);
    return;
  }
  // end m-photos
  if (tag == kChooseFolderTag) {
    // The panel comes back into this method with the picked or the restored category, so nothing
    // may be changed here before it.
    showOpenPanel();
    return;
  }
  ui_.categoryPopUpButton->selectItem(item);
  ui_.contentTabView->setCurrentIndex(0);
  // Makes earlier scans stale, also when this choice is a file list that needs no scan; otherwise
  // a late scan would overwrite the files.
  const uint64_t choice = ++choice_;
  if (tag == kCustomFilesTag) {
    std::vector<std::string> chosen;
    for (const QString& p : item->data().toStringList()) chosen.push_back(p.toStdString());
    // Works on the calling thread. No result counts as an empty list, and files without a grid
    // item are left out, so images_ may be shorter than the choice.
    const std::optional<std::vector<std::string>> files =
        VelloraArrayAdditions::listFilesWithExtensions(chosen, VelloraImageAdditions::imageFileTypesEx(), false);
    images_.clear();
    for (const std::string& file : files.value_or(std::vector<std::string>{}))
      if (std::shared_ptr<VLImageBrowserItem> one = itemForPath(file)) images_.push_back(std::move(one));
    ui_.imageBrowser->setItems(images_);
    ui_.imageBrowser->addToolTipItems(images_);
    return;
  }
  const std::string folder = item->data().isValid()
                                 ? item->data().toString().toStdString()
                                 : (fs::path(VLWorkspace::texturesFolder()) / item->text().toStdString()).string();
  // Only folder choices set this; writeItemsAtIndexes later takes the drag's context name from it.
  activePath_ = folder;
  defaults().setObjectForKey(vl::Value(folder), DefaultsKeys::RecentClipartPath);
  // The old pictures go at once, so the grid does not show another category while the scan runs.
  images_.clear();
  ui_.imageBrowser->setItems(images_);
  // showOpenPanel returns to this index after a cancel. It is right only because the item was
  // selected above.
  defaults().setInteger(ui_.categoryPopUpButton->indexOfSelectedItem(), DefaultsKeys::RecentFinderCategoryIndex);
  // The scan runs on its own thread; its list is installed only when no
  // newer choice was made meanwhile.
  ++pendingScans_;
  // The thread carries these two guards but does not look through them; they are tested in the
  // queued call, in the application object's thread, where the controller's members are used.
  QPointer<VLFinderSourceController> self(this);
  std::weak_ptr<bool> alive = alive_;
  std::thread([folder, choice, self, alive] {
    Items scanned = scanFolder(folder);
    QCoreApplication* app = QCoreApplication::instance();
    // At shutdown the application object may be gone before the scan ends; the list is then
    // dropped.
    if (!app) return;
    QMetaObject::invokeMethod(
        app,
        [scanned = std::move(scanned), choice, self, alive]() mutable {
          if (alive.expired() || !self) return;
          // Counted down before the staleness test, so outdated scans leave the count too and it
          // returns to zero once all have reported.
          --self->pendingScans_;
          // If folder A was choice 5 and B is choice 6, A's list arriving last carries 5, differs
          // from 6 and is thrown away.
          if (choice != self->choice_) return;
          self->images_ = std::move(scanned);
          self->ui_.imageBrowser->setItems(self->images_);
          self->ui_.imageBrowser->addToolTipItems(self->images_);
        },
        Qt::QueuedConnection);
  }).detach();
}

// m-photos: the photo browser takes the place of the thumbnails; nothing is remembered.
void VLFinderSourceController::showPhotos(QAction* item) {
  if (indexOfItemWithTag(kPhotosTag) < 0) return;
  QWidget* page = nullptr;
  for (int i = 0; i < ui_.contentTabView->count(); ++i)
    if (ui_.contentTabView->widget(i)->property("identifier").toString() == QLatin1String(kMediaLibraryPage))
      page = ui_.contentTabView->widget(i);
  if (!page) return;
  ui_.contentTabView->setCurrentWidget(page);
  // The photo browser is made on the first visit, when its library is loaded too, and reused
  // afterwards.
  if (!catalogPictureController_) {
    catalogPictureController_ = new KWCatalogPictureController(page);
    catalogPictureController_->view()->loadMediaLibrary();
  }
  ui_.categoryPopUpButton->selectItem(item);
}
// end m-photos

QString VLFinderSourceController::dataTypeOfSelectedCategory() const {
  const QAction* selected = ui_.categoryPopUpButton->selectedItem();
  if (!selected) return QStringLiteral("PlainImage");
  const int tag = vl::tagOf(selected);
  // A file list has no single folder, so its name stays empty. The name test comes before the
  // custom tags: a custom folder called Light_effects answers "Light_effects", a custom Trees
  // "PlainImage" and a clip-art Trees "Background".
  const QString name = tag == kCustomFilesTag ? QString() : QFileInfo(selected->data().toString()).fileName();
  if (name == QLatin1String(kLightEffects)) return QString::fromLatin1(kLightEffects);
  if (tag == kCustomFolderTag || tag == kCustomFilesTag) return QStringLiteral("PlainImage");
  return QStringLiteral("Background");
}

void VLFinderSourceController::imageBrowserActionMouseUp() {
  // Only the first selected picture is used. The bounds test guards against an index that no
  // longer fits images_.
  const QList<int> selection = ui_.imageBrowser->selectionIndexes();
  if (selection.isEmpty() || selection.front() >= static_cast<int>(images_.size())) return;
  const std::shared_ptr<VLImageBrowserItem>& item = images_[static_cast<size_t>(selection.front())];
  if (!item || !item->path()) return;
  using Keys = VLViewInsertion::ContentItemKeys;
  vl::Dictionary info{{"DataType", vl::Value(dataTypeOfSelectedCategory().toStdString())},
                      {Keys::Filenames, vl::Value(vl::Array{vl::Value(*item->path())})}};
  // The window is sent as the notification's object, so observers can tell which window the
  // picture is meant for.
  vl::NotificationCenter::defaultCenter().postNotification(VLReplaceContentDataNotification, ui_.imageBrowser->window(),
                                                           vl::Value(std::move(info)));
}

std::unique_ptr<QMimeData> VLFinderSourceController::writeItemsAtIndexes(const QList<int>& indexes, int* count) const {
  // Cleared first, so returning null leaves the count at 0.
  if (count) *count = 0;
  std::vector<std::string> paths;
  QList<int> valid;
  // paths and valid grow together, so the count from one matches the indexes handed on in the
  // other. Indexes out of range and items without a path are passed over.
  for (int index : indexes)
    if (index >= 0 && index < static_cast<int>(images_.size()) && images_[size_t(index)] && images_[size_t(index)]->path()) {
      paths.push_back(*images_[size_t(index)]->path());
      valid << index;
    }
  if (paths.empty()) return nullptr;
  using Keys = VLViewInsertion::ContentItemKeys;
  const QString first = QString::fromStdString(paths.front());
  // The first path alone decides the form: a plist in front means one style unit is carried and
  // the rest ignored.
  if (QFileInfo(first).suffix().compare(QLatin1String("plist"), Qt::CaseInsensitive) == 0) {
    // A saved style unit: its bytes as stored, and its title; only the first file.
    auto data = std::make_unique<QMimeData>();
    QFile file(first);
    // The size is checked before opening, so a file above the limit is not read into memory.
    if (file.size() <= VLViewPasteboard::kMaxPayloadBytes && file.open(QIODevice::ReadOnly))
      data->setData(VLViewPasteboard::mimeType(StyleUnitPBoardType), file.readAll());
    else
      VLLog("The style unit %s cannot be read", paths.front().c_str());
    // The title drops only the last suffix: "My.Style.plist" becomes "My.Style".
    data->setData(VLViewPasteboard::mimeType(ContextFilenamesPBoardType),
                  bytes(vl::PropertyList::write(vl::dict({{Keys::Title, QFileInfo(first).completeBaseName().toStdString()}}),
                                                vl::PropertyList::Format::XML)));
    if (count) *count = 1;
    return data;
  }
  const QAction* selected = ui_.categoryPopUpButton->selectedItem();
  const int tag = selected ? vl::tagOf(selected) : 0;
  // For a built-in folder the context is its name, so a path ending in ClipArt/Trees gives
  // "Trees".
  const QString context = tag == kCustomFolderTag || tag == kCustomFilesTag || !activePath_
                              ? QStringLiteral("PlainImage")
                              : QString::fromStdString(fs::path(*activePath_).filename().string());
  std::unique_ptr<QMimeData> data = VLImageBrowserView::fileItemsMimeData(images_, valid, context);
  // The count is reported only when data was really made.
  if (data && count) *count = static_cast<int>(paths.size());
  return data;
}

void VLFinderSourceController::showOpenPanel() {
  const std::optional<QStringList> chosen =
      openPanelRunner() ? openPanelRunner()(ui_.view)
                        : VLCustomSources::runOpenPanel(ui_.view->window(), localized("Custom Folder...", "LocalizableIcons"), {});
  // An empty pick is treated like a cancel: the pop-up goes back to the last recorded category,
  // which is then chosen again and, if a folder, scanned again.
  if (!chosen || chosen->isEmpty()) {
    const int64_t index = defaults().integerForKey(DefaultsKeys::RecentFinderCategoryIndex);
    vl::PopUpButton* popUp = ui_.categoryPopUpButton;
    // The stored index may come from a longer menu, so it is checked against the present one.
    if (index >= 0 && index < popUp->numberOfItems()) popUp->selectItemAtIndex(int(index));
    // Without this the panel could open again after each cancel; index 0 is never the entry that
    // opens it.
    if (!popUp->selectedItem() || vl::tagOf(popUp->selectedItem()) == kChooseFolderTag) popUp->selectItemAtIndex(0);
    chooseCategoryWithMenuItem(popUp->selectedItem());
    return;
  }
  const bool folder =
      VLCustomSources::rememberPicked(*chosen, DefaultsKeys::LastCustomFolderURL, DefaultsKeys::RecentFinderCustomFileURLList);
  // The menu is refilled after the pick is stored, so that it contains the new entry, and only
  // then searched for its index.
  fillCategoriesPopUpButton();
  const int index = indexOfItemWithTag(folder ? kCustomFolderTag : kCustomFilesTag);
  // The entry can be missing, for example when no bookmark could be made; the refilled pop-up's
  // own selection is then chosen.
  if (index >= 0) ui_.categoryPopUpButton->selectItemAtIndex(index);
  chooseCategoryWithMenuItem(ui_.categoryPopUpButton->selectedItem());
}
