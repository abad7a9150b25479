/*
 * Shows the pictures of one folder as a grid and reports the picked one through the textureChange
 * callback. Pop-up choices, the file dialog and dropped files all end in loadIKBrowserWithInfo,
 * which fills the grid from a list of paths. In the other direction updateControlsWithImage reads
 * the selected layer's texture and moves the grid and the pop-up to it. Both directions share
 * avoidDelegate_, which is set while code changes the selection, so that following a layer is not
 * reported as a user's pick. Dropped files also appear in a strip below the grid.
 */
#include "Browsers/VLTextureBrowserView.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

#include "Browsers/TextureImageObject.h"
#include "Browsers/VLCustomSources.h"
#include "Browsers/VLImageBrowserView.h"
#include "Browsers/VLPictCatalog.h"
#include "Browsers/VLPictCell.h"
#include "Canvas/VLView.h"
#include "Controls/VLBackgroundView.h"
#include "Controls/VLPopUpButton.h"
#include "Controls/VLSharpButton.h"
#include "Controls/VLSkin.h"
#include "Core3/VL3Layer.h"
#include "Core3/VL3StyleUnit2D.h"
#include "Core3/VL3TextureUnit.h"
#include "KWSecurityScopedBookmark.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/ConfinedPath.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/UserDefaults.h"
#include "VLNotifications.h"
#include "VLPreferencesController.h"
#include "VLWorkspace.h"
#include "VelloraImageAdditions.h"
#include "VelloraImagePreviewAdditions.h"
#include "VelloraStringAdditions.h"
#include "Window/VLWindowController.h"

namespace {

namespace Paths = VelloraStringAdditions;
using Defaults = VLTextureBrowserView::DefaultsKeys;
using Tags = VLTextureBrowserView::Tags;

vl::UserDefaults& defaults() { return vl::UserDefaults::standardUserDefaults(); }

std::string localized(const std::string& key, const std::string& table = {}) {
  return vl::Bundle::mainBundle().localizedString(key, {}, table);
}

// One runner serves all views of this class. While it is empty, openPanel falls back to the
// desktop's dialog.
VLTextureBrowserView::OpenPanelRunner& openPanelRunner() {
  static VLTextureBrowserView::OpenPanelRunner runner;
  return runner;
}

// The desktop's file dialog for pictures and folders, several at once.
void runDefaultOpenPanel(QWidget* parent, std::function<void(std::optional<QStringList>)> done) {
  // Turns each file type into a name pattern, such as "png" into "*.png".
  QStringList patterns;
  for (const std::string& type : VelloraImageAdditions::imageFileTypesEx())
    patterns << QStringLiteral("*.") + QString::fromStdString(type);
  done(VLCustomSources::runOpenPanel(
      parent, QString::fromStdString(localized("Custom Folder...", VLTextureBrowserView::kIconsTable)), patterns));
}

// Gives "Wood" for "/Textures/Wood/oak.png"; updateControlsWithImage looks up the pop-up title
// from it.
std::string parentFolderName(const std::string& path) {
  return Paths::lastPathComponent(Paths::deletingLastPathComponent(path));
}

// Empty parts are skipped, so "Wood/oak.png" and "/Wood//oak.png" both count as 2.
size_t componentCount(const std::string& path) {
  return static_cast<size_t>(
      QString::fromStdString(path).split(QLatin1Char('/'), Qt::SkipEmptyParts).size());
}

// True only for paths strictly below the folder. For "/a/b" it accepts "/a/b/x" but neither "/a/b"
// itself nor "/a/bc/x", which the check for the slash rules out. The folder must come without a
// slash at its end, and the texts are compared as they stand, with no links or ".." resolved.
bool liesIn(const std::string& path, const std::string& folder) {
  return !folder.empty() && path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
         path[folder.size()] == '/';
}

// With the home folder "/home/me", "/home/me/Pictures" becomes "~/Pictures" while "/home/meg"
// stays as it is.
std::string abbreviatingWithTilde(const std::string& path) {
  const std::string home = QDir::homePath().toStdString();
  if (path == home) return "~";
  if (liesIn(path, home)) return "~" + path.substr(home.size());
  return path;
}

}  // namespace

// Builds the pop-up's content as plain data, without touching a widget: the texture folders,
// "Vector", a separator, the custom folder if there is one, and the item that opens the dialog.
// The texture folders keep the order in which the file system lists them.
std::vector<VLTextureBrowserView::CategoryItem> VLTextureBrowserView::categoryItems(
    const std::string& texturesFolder, const std::optional<std::string>& customFolder) {
  // These subfolders get no item under their own name. The smart texture folder is among them
  // because the "Vector" item stands for it.
  static const std::vector<std::string> kLeftOut = {"3DEnvironment", "3DPanoramas", "Simply", "Normals",
                                                    kSmartTextureFolder};
  std::vector<CategoryItem> items;
  const QDir folder(QString::fromStdString(texturesFolder));
  for (const QString& name : folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Unsorted)) {
    const std::string entry = name.toStdString();
    if (std::find(kLeftOut.begin(), kLeftOut.end(), entry) != kLeftOut.end()) continue;
    items.push_back({localized(entry, kIconsTable), Tags::folder, Paths::appendingPathComponent(texturesFolder, entry)});
  }
  // This item carries no path; categoryPopUp recognises it by its tag and works the folder out
  // itself.
  items.push_back({localized("Vector"), Tags::smartTexture, std::nullopt});
  items.push_back({{}, Tags::folder, std::nullopt, true});
  // A remembered folder that no longer exists is left out, so the list then goes straight from the
  // separator to the dialog item.
  if (customFolder && Paths::isFolder(*customFolder))
    items.push_back({Paths::lastPathComponent(*customFolder), Tags::customFolder, *customFolder});
  items.push_back({localized("Custom Folder...", kIconsTable), Tags::chooseFolder, std::nullopt});
  return items;
}

// Builds three parts from top to bottom: the pop-up with the open button, the grid, and the strip
// of dropped files. No pictures are loaded here. The window controller may be null; then nothing
// is observed and updateControlsWithImage works with the default texture reference.
VLTextureBrowserView::VLTextureBrowserView(VLWindowController* windowController, VLStyleController* styleController,
                                           QWidget* parent)
    : QWidget(parent), windowController_(windowController), styleController_(styleController) {
  setObjectName(QStringLiteral("VLTextureBrowserView"));
  setAccessibleName(QStringLiteral("Texture browser"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* catalogContainer = new VLBackgroundView(this);
  catalogContainer->setSeparatorColor(QColor::fromRgbF(0.8f, 0.81f, 0.83f));
  catalogContainer->setDrawTopLine(true);
  catalogContainer->setDrawBottomLine(true);
  catalogContainer->setBackgroundColor(VLSkin::contentPanelBackgroundColor());
  auto* top = new QHBoxLayout(catalogContainer);
  top->setContentsMargins(6, 4, 6, 4);
  popUp_ = new VLPopUpButton(catalogContainer);
  popUp_->setAccessibleName(QStringLiteral("Texture category"));
  popUp_->setOnItemChosen([this](QAction*) { categoryPopUp(); });
  openButton_ = new VLSharpButton(QStringLiteral("…"), catalogContainer);
  openButton_->setAccessibleName(QStringLiteral("Choose texture folder or files"));
  openButton_->setToolTip(QString::fromStdString(localized("You can choose folder or file")));
  connect(openButton_, &QPushButton::clicked, this, [this] { openPanel(); });
  top->addWidget(popUp_, 1);
  top->addWidget(openButton_);
  column->addWidget(catalogContainer);

  tabs_ = new QStackedWidget(this);
  auto* browserContainer = new VLBackgroundView(tabs_);
  browserContainer->setObjectName(QString::fromLatin1(kBrowserTab));
  browserContainer->setBackgroundColor(VLSkin::sharpBackgroundViewColor());
  auto* browserColumn = new QVBoxLayout(browserContainer);
  browserColumn->setContentsMargins(0, 0, 0, 0);
  browser_ = new VLImageBrowserView(browserContainer);
  browser_->setIdentifier(QStringLiteral("TextureBrowser"));
  browser_->awakeFromNib();
  browser_->setCellSize(QSize(75, 75));
  browser_->setSelectionMode(QAbstractItemView::SingleSelection);
  browser_->setDragEnabled(false);  // textures are not dragged out
  browserColumn->addWidget(browser_);
  tabs_->addWidget(browserContainer);
  column->addWidget(tabs_, 1);
  // Selection changes made by code can arrive here too; browserSelectionDidChange drops them while
  // avoidDelegate_ is set.
  connect(browser_, &VLImageBrowserView::selectionDidChange, this, [this] { browserSelectionDidChange(); });

  auto* filesContainer = new VLBackgroundView(this);
  filesContainer->setBackgroundColor(VLSkin::contentPanelBackgroundColor());
  filesContainer->setSeparatorColor(QColor::fromRgbF(0.8f, 0.81f, 0.83f));
  filesContainer->setDrawTopLine(true);
  filesContainer->setDrawBottomLine(true);
  auto* filesColumn = new QVBoxLayout(filesContainer);
  filesColumn->setContentsMargins(0, 2, 0, 2);
  pathLabel_ = new QLabel(filesContainer);
  pathLabel_->setAccessibleName(QStringLiteral("Texture folder"));
  pathLabel_->setFont(VLSkin::font(10));
  QPalette labelColours = pathLabel_->palette();
  labelColours.setColor(QPalette::WindowText, VLSkin::sharpTextColor());
  pathLabel_->setPalette(labelColours);
  pathLabel_->setContentsMargins(6, 0, 6, 0);
  filesScroll_ = new QScrollArea(filesContainer);
  filesScroll_->setFrameShape(QFrame::NoFrame);
  filesScroll_->setWidgetResizable(false);
  filesScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The fixed height has room for one row of cells with its top margin; further rows are reached
  // by scrolling.
  filesScroll_->setFixedHeight(static_cast<int>(VLPictCatalog::kCellHeight + VLPictCatalog::kMarginTop + 4));
  QPalette scrollColours = filesScroll_->palette();
  scrollColours.setColor(QPalette::Window, VLSkin::contentPanelBackgroundColor());
  filesScroll_->setPalette(scrollColours);
  // Made without a parent because setWidget below hands it over to the scroll area, which then
  // owns it.
  filesCatalog_ = new VLPictCatalog;
  filesCatalog_->setAccessibleName(QStringLiteral("Dropped textures"));
  filesScroll_->setWidget(filesCatalog_);
  connect(filesCatalog_, &VLPictCatalog::cellClicked, this, [this](int index) { filesCatalogClicked(index); });
  filesColumn->addWidget(pathLabel_);
  filesColumn->addWidget(filesScroll_);
  column->addWidget(filesContainer);
  // The dropped files' strip shows only with files in it; the grid has the room until then.
  filesContainer->hide();

  setAcceptDrops(true);
  if (windowController_) {
    auto& centre = vl::NotificationCenter::defaultCenter();
    // A new selection needs nothing here: the inspector calls updateControlsWithImage.
    selectionObservation_ = centre.addObserver(VLSelectionDidChangeNotification,
                                               static_cast<const void*>(windowController_->canvas()),
                                               [](const vl::Notification&) {});
    animationObservation_ = centre.addObserver(VLAnimationDidFinishNotification,
                                               static_cast<const void*>(windowController_),
                                               [this](const vl::Notification&) { animationDidFinish(); });
  }
}

VLTextureBrowserView::~VLTextureBrowserView() = default;

void VLTextureBrowserView::setOpenPanelRunner(OpenPanelRunner runner) { openPanelRunner() = std::move(runner); }

std::string VLTextureBrowserView::smartTextureFolder() const {
  return Paths::appendingPathComponent(VLWorkspace::texturesFolder(), kSmartTextureFolder);
}

// --- the pop-up ------------------------------------------------------------------------------

bool VLTextureBrowserView::fillTextureCatalogPopUpButton() {
  // The pop-up is rebuilt from nothing, so the indexes of items and any QAction pointers from
  // before are no longer good afterwards. The custom folder is stored as a bookmark and has to be
  // resolved to a path first.
  popUp_->removeAllItems();
  std::optional<std::string> custom;
  const vl::Value stored = defaults().objectForKey(Defaults::recentCustomTextureFolderURL);
  if (!stored.isNull()) custom = KWSecurityScopedBookmark::resolveBookmark(stored);
  for (const CategoryItem& item : categoryItems(VLWorkspace::texturesFolder(), custom)) {
    if (item.separator) {
      popUp_->addSeparator();
      continue;
    }
    QAction* action = popUp_->addItemWithTitle(QString::fromStdString(item.title));
    vl::setTag(action, item.tag);
    // Only items that stand for a folder get data. categoryPopUp relies on this: an item without
    // data sends it to the recent texture record.
    if (item.category) action->setData(QString::fromStdString(*item.category));
  }
  return true;
}

// Picks the first item with the tag, and clears the selection when there is none. dropEvent uses
// the second case on purpose. The texture folders share one tag, so this cannot tell them apart;
// selectItemWithTitle does that.
void VLTextureBrowserView::selectItemWithTag(int tag) {
  for (QAction* item : popUp_->itemArray())
    if (!item->isSeparator() && vl::tagOf(item) == tag) return popUp_->selectItem(item);
  popUp_->selectItem(nullptr);
}

// Unlike selectItemWithTag, this leaves the selection alone when no title matches.
void VLTextureBrowserView::selectItemWithTitle(const std::string& title) {
  for (QAction* item : popUp_->itemArray())
    if (!item->isSeparator() && item->text().toStdString() == title) return popUp_->selectItem(item);
}

void VLTextureBrowserView::loadData() {
  fillTextureCatalogPopUpButton();
  // The number of items can change between runs with the folders on disk, so an index outside the
  // list falls back to the first item: with 8 items, 7 is kept and 8 becomes 0.
  int64_t index = defaults().integerForKey(Defaults::recentTextureIndex);
  if (index < 0 || index >= popUp_->numberOfItems()) index = 0;
  popUp_->selectItemAtIndex(static_cast<int>(index));
  tabs_->setCurrentIndex(0);
}

// Loads the folder the selected item stands for and picks the matching set of texture controls.
// The dialog item loads nothing itself; openPanelDidEnd does so once files or a folder are chosen.
void VLTextureBrowserView::categoryPopUp() {
  tabs_->setCurrentIndex(0);
  QAction* item = popUp_->selectedItem();
  const int tag = vl::tagOf(item);
  // The dialog's end rebuilds the pop-up, so it runs once the chosen item's
  // own handling is over.
  if (item && tag == Tags::chooseFolder) {
    QMetaObject::invokeMethod(this, [this] { openPanel(); }, Qt::QueuedConnection);
    return;
  }
  std::string folder;
  std::string controls = kTextureControls;
  if (item && tag == Tags::smartTexture) {
    folder = smartTextureFolder();
    controls = kSmartTextureControls;
  } else {
    // An item's own folder is put into the same form as the recent texture record, so both are
    // read alike below. The record serves when no item is selected, as after a drop. If it has no
    // folder either, the home folder's "Pictures" is shown.
    vl::Value record;
    if (item && item->data().isValid()) record = vl::dict({{kCategoryKey, item->data().toString().toStdString()}});
    else record = VLPreferencesController::recentTextureDictionary();
    folder = record[kCategoryKey].isString() ? record[kCategoryKey].stringValue()
                                             : QDir::homePath().toStdString() + "/Pictures";
  }
  if (callbacks_.selectTextureControlsTabWithIdentifier) callbacks_.selectTextureControlsTabWithIdentifier(controls);
  // No path is passed to select, so the new folder opens at its top and choosing a category
  // changes no texture.
  loadIKBrowserWithInfo({{folder}, std::nullopt, true});
}

// --- the browser -----------------------------------------------------------------------------

void VLTextureBrowserView::collect(const std::string& path) {
  // Goes by the file extension alone and passes over other files without a message, so a folder
  // may hold anything.
  if (Paths::hasImageExtention(path)) mImportedImages_.push_back(TextureImageObject::objectWithPath(path));
}

// Replaces the grid's content with the pictures at the given paths, which may mix files and
// folders. A folder is read one level deep: its subfolders are not entered, but hidden files are
// taken in. The order is that of the request and, within a folder, that of the file system.
void VLTextureBrowserView::loadIKBrowserWithInfo(const LoadRequest& request) {
  mImages_.clear();
  mImportedImages_.clear();
  for (const std::string& path : request.paths) {
    if (!Paths::isFolder(path)) {
      collect(path);
      continue;
    }
    const QDir folder(QString::fromStdString(path));
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted))
      collect(Paths::appendingPathComponent(path, name.toStdString()));
  }
  mImages_.insert(mImages_.end(), mImportedImages_.begin(), mImportedImages_.end());
  mImportedImages_.clear();
  // The key colour is set before the browser gets the items, so that it does not first show them
  // with another colour.
  for (const auto& item : mImages_) item->setKeyColor(keyColor_);
  avoidDelegate_ = true;
  // The browser gets the items in the order of mImages_, and the rest of the class counts on that:
  // index 3 in the browser is mImages_[3]. Whoever changes one must change the other. The flag
  // around the call keeps a selection lost in the exchange from being reported.
  browser_->setItems(VLImageBrowserView::Items(mImages_.begin(), mImages_.end()));
  avoidDelegate_ = false;
  if (request.selectedPath) {
    if (mImages_.empty()) return;
    // A path that is not among the pictures selects the first one instead. For a, b and c, asking
    // for c selects index 2 and asking for d selects index 0. An empty list has returned already,
    // so index 0 exists.
    const auto found = std::find_if(mImages_.begin(), mImages_.end(),
                                    [&](const auto& item) { return item->mPath() == *request.selectedPath; });
    selectBrowserIndex(found == mImages_.end() ? 0 : static_cast<int>(found - mImages_.begin()),
                       request.avoidDelegate);
  } else {
    browser_->scrollToTop();
  }
}

// Selects one picture and scrolls to it, or clears the selection for a negative index. The flag is
// put back to its earlier value rather than to false, so a caller that had already silenced
// reports stays silent afterwards. It covers only signals sent while setSelectionIndexes runs.
void VLTextureBrowserView::selectBrowserIndex(int index, bool avoidDelegate) {
  const bool before = avoidDelegate_;
  avoidDelegate_ = avoidDelegate;
  browser_->setSelectionIndexes(index >= 0 ? QList<int>{index} : QList<int>{});
  avoidDelegate_ = before;
  if (index >= 0) browser_->scrollTo(browser_->model()->index(index, 0));
}

// Returns an empty string when nothing is selected or the index lies past the end of mImages_. The
// grid allows a single selection, so the first index is enough.
std::string VLTextureBrowserView::selectedTexturePath() const {
  const QList<int> selected = browser_->selectionIndexes();
  if (selected.isEmpty() || selected.front() >= static_cast<int>(mImages_.size())) return {};
  return mImages_[static_cast<size_t>(selected.front())]->mPath();
}

void VLTextureBrowserView::browserSelectionDidChange() {
  if (avoidDelegate_) return;
  const std::string path = selectedTexturePath();
  if (!path.empty() && callbacks_.textureChange) callbacks_.textureChange(path);
}

// The catalogue reports one running index while cells are found by row and column: with 4 columns,
// index 6 is row 1, column 2. A place without a cell, or a cell without an image reference,
// changes nothing.
void VLTextureBrowserView::filesCatalogClicked(int index) {
  const VLPictCell* cell = filesCatalog_->cellAtRow(index / filesCatalog_->numberOfColumns(),
                                                   index % filesCatalog_->numberOfColumns());
  if (cell && cell->imageRef() && callbacks_.textureChange) callbacks_.textureChange(*cell->imageRef());
}

// The selection is read before the reload, which may lose it, and put back without a report. The
// old index still fits because mImages_ does not change here.
void VLTextureBrowserView::animationDidFinish() {
  const QList<int> selected = browser_->selectionIndexes();
  avoidDelegate_ = true;
  browser_->reloadData();
  avoidDelegate_ = false;
  if (!selected.isEmpty()) selectBrowserIndex(selected.front(), true);
}

// --- following the selected layer ------------------------------------------------------------

void VLTextureBrowserView::setKeyColor(std::optional<vl::Color> color) {
  // An unchanged colour returns early, which spares the grid a needless repaint.
  if (color == keyColor_) return;
  keyColor_ = std::move(color);
  for (const auto& item : mImages_) item->setKeyColor(keyColor_);
  // The recoloured thumbnails have keys of their own: shown ones are asked for again.
  browser_->viewport()->update();
}

// Moves the grid and the pop-up to the selected layer's texture without reporting a pick. The
// image is only tested for being there; which texture it is comes from the layer's data reference,
// or from the default reference when a link on the way to it is missing.
void VLTextureBrowserView::updateControlsWithImage(const vl::ImagePtr& image) {
  std::string reference = kDefaultTextureRef;
  if (windowController_ && windowController_->canvas())
    if (const std::shared_ptr<VL3Layer> layer = windowController_->canvas()->selectedLayer())
      if (layer->styleUnit2D() && layer->styleUnit2D()->textureUnit() &&
          layer->styleUnit2D()->textureUnit()->dataRef())
        reference = *layer->styleUnit2D()->textureUnit()->dataRef();
  // Counted on the reference as the document has it, before it is made a full path: "Wood/oak.png"
  // has a category, plain "oak.png" has none.
  const bool hasCategory = componentCount(reference) >= 2;
  // A relative name from the document stays inside the textures folder.
  std::string texture = reference;
  // A name that cannot be resolved inside that folder becomes an empty string, which the next test
  // treats like a missing file.
  if (reference.empty() || reference.front() != '/')
    texture = vl::ConfinedPath::resolve(VLWorkspace::texturesFolder(), reference, "texture").value_or(std::string());
  if (!image || texture.empty() || !Paths::existFile(texture)) {
    // The first time there is no texture to show, the smart textures are loaded so that the grid
    // is not blank. Later calls leave the loaded folder in place and only clear the selection.
    if (!isLoaded_) {
      loadIKBrowserWithInfo({{smartTextureFolder()}, std::nullopt, true});
      isLoaded_ = true;
    }
    selectBrowserIndex(-1, true);
    return;
  }
  const std::string name = localized(parentFolderName(texture), kIconsTable);
  // The texture is selected already, so only the pop-up has to follow; reloading would lose the
  // scroll position.
  if (texture == selectedTexturePath()) return selectItemWithTitle(name);
  if (hasCategory) {
    // If the texture is in the loaded folder, selecting it is enough, and both the grid's content
    // and the pop-up stay as they are.
    const auto found = std::find_if(mImages_.begin(), mImages_.end(),
                                    [&](const auto& item) { return item->mPath() == texture; });
    if (found != mImages_.end()) return selectBrowserIndex(static_cast<int>(found - mImages_.begin()), true);
  } else {
    // selectItemWithTitle below keeps the old item when nothing matches, so the pop-up is cleared
    // first; otherwise it could go on naming a category the texture does not belong to.
    popUp_->selectItem(nullptr);
  }
  // Smart textures are found by tag because their item is titled "Vector", not after their folder.
  if (liesIn(texture, smartTextureFolder())) selectItemWithTag(Tags::smartTexture);
  else selectItemWithTitle(name);
  std::string folder = Paths::deletingLastPathComponent(texture);
  if (folder.empty()) folder = smartTextureFolder();
  // Loads the texture's folder and selects the texture in it, with the report held back because
  // the layer has this texture already.
  loadIKBrowserWithInfo({{folder}, texture, true});
}

void VLTextureBrowserView::setControlsEnabled(bool enabled) {
  popUp_->setEnabled(enabled);
  filesCatalog_->setEnabled(enabled);
  openButton_->setEnabled(enabled);
  pathLabel_->setEnabled(enabled);
}

// --- the file dialog -------------------------------------------------------------------------

void VLTextureBrowserView::openPanel() {
  // The dialog may end after this view is gone. The callback therefore holds a guarded pointer
  // instead of this, and does nothing once the view has been destroyed.
  QPointer<VLTextureBrowserView> self(this);
  auto done = [self](std::optional<QStringList> chosen) {
    if (self) self->openPanelDidEnd(chosen);
  };
  if (openPanelRunner()) openPanelRunner()(window(), done);
  else runDefaultOpenPanel(window(), done);
}

void VLTextureBrowserView::openPanelDidEnd(const std::optional<QStringList>& chosen) {
  // On cancel the pop-up may still stand on the "Custom Folder..." item that opened the dialog, so
  // the stored category is selected again. The grid was not touched and needs no reload.
  if (!chosen) {
    popUp_->selectItemAtIndex(static_cast<int>(defaults().integerForKey(Defaults::recentTextureCategoryIndex)));
    return;
  }
  std::vector<std::string> paths;
  for (const QString& path : *chosen) paths.push_back(path.toStdString());
  // Only a single chosen folder is remembered as the custom folder. Single files, or several paths
  // at once, are shown this time but leave the stored bookmark as it was. A folder without a
  // bookmark is logged and still loaded below.
  if (paths.size() == 1 && Paths::isFolder(paths.front())) {
    if (const std::optional<vl::Data> bookmark = KWSecurityScopedBookmark::bookmarkForPath(paths.front()))
      defaults().setObjectForKey(vl::Value(*bookmark), Defaults::recentCustomTextureFolderURL);
    else
      VLLog("VLTextureBrowserView: no bookmark for the folder '%s'", paths.front().c_str());
  }
  // The pop-up is refilled after the bookmark is stored, because the custom folder's item is made
  // from it. The index is looked up after that, since the refill can move items.
  fillTextureCatalogPopUpButton();
  const int customIndex = VLCustomSources::indexOfItemWithTag(popUp_, Tags::customFolder);
  defaults().setInteger(customIndex, Defaults::recentTextureCategoryIndex);
  popUp_->selectItemAtIndex(customIndex);
  loadIKBrowserWithInfo({paths, std::nullopt, true});
}

// --- drops -----------------------------------------------------------------------------------

void VLTextureBrowserView::dragEnterEvent(QDragEnterEvent* event) {
  // Every drag is accepted as a copy whatever it carries; dropEvent looks at the content and
  // ignores what it cannot use.
  event->setDropAction(Qt::CopyAction);
  event->accept();
}

void VLTextureBrowserView::dragMoveEvent(QDragMoveEvent* event) {
  event->setDropAction(Qt::CopyAction);
  event->accept();
}

// Tries picture data first, then a file URL. A picture is written to a file and shown in the
// strip, while the pop-up and the grid stay as they are. A local image file is shown in the strip
// too, and its whole folder is then loaded into the grid.
void VLTextureBrowserView::dropEvent(QDropEvent* event) {
  event->setDropAction(Qt::CopyAction);
  event->accept();
  const QMimeData* data = event->mimeData();
  if (!data) return;
  if (const std::shared_ptr<vl::Image> image = VelloraImageAdditions::bestImageFromPasteboard(data)) {
    const std::optional<std::string> written = VLWorkspace::prefetchImage(*image);
    if (!written) {
      VLLog("VLTextureBrowserView: the dropped picture could not be written");
      return;
    }
    const std::string folder = Paths::deletingLastPathComponent(*written);
    changeFinderCategory(folder, {*written});
    VLPreferencesController::setRecentTextureCategory(folder, vl::Array{vl::Value(*written)});
    return;
  }
  if (!data->hasUrls()) return;
  // Only the first URL counts. If it is not a local file with an image extension, the drop ends
  // here without a change.
  const QList<QUrl> urls = data->urls();
  if (urls.isEmpty() || !urls.front().isLocalFile()) return;
  const std::string path = urls.front().toLocalFile().toStdString();
  if (!Paths::hasImageExtention(path)) return;
  const std::string folder = Paths::deletingLastPathComponent(path);
  changeFinderCategory(folder, {path});
  // This must come before categoryPopUp, which reads the record back to learn the folder.
  VLPreferencesController::setRecentTextureCategory(folder, vl::Array{vl::Value(path)});
  // No item has this tag: the category action then loads the dropped file's
  // folder through the record just set.
  selectItemWithTag(Tags::dropped);
  categoryPopUp();
}

// Fills the strip with the given files and shows their folder above it. For the folder "/a/Wood",
// "/a/Wood/oak.png" gets the name "oak.png" and the title "oak"; a file outside the folder keeps
// its full path as its name.
void VLTextureBrowserView::changeFinderCategory(const std::string& folder, const std::vector<std::string>& paths) {
  std::vector<VLPictCatalog::Entry> entries;
  for (const std::string& path : paths) {
    std::string name = liesIn(path, folder) ? path.substr(folder.size() + 1) : path;
    entries.push_back({name, std::nullopt, nullptr, Paths::deletingPathExtension(Paths::lastPathComponent(path))});
  }
  filesCatalog_->changeBySearch(entries, folder);
  // The label's parent is the container of the whole strip, so label and files appear together,
  // and an empty list hides both.
  pathLabel_->parentWidget()->setVisible(!entries.empty());
  filesScroll_->verticalScrollBar()->setValue(0);
  const QString shown = QString::fromStdString(abbreviatingWithTilde(folder));
  pathLabel_->setText(shown);
  // The tooltip repeats the path because a long one may not fit into the label's width.
  pathLabel_->setToolTip(shown);
}
