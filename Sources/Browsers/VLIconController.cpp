/*
 * Runs a panel of shape thumbnails: a category pop-up decides what the grid shows, a slider and
 * two buttons set the cell size, and a footer for custom shapes adds, deletes and edits PDF files.
 * The pop-up is filled by the first start(), and its selected item carries the tag and path that
 * fillFromItem() turns into a load of the source matrix. The position of the chosen category is
 * kept in the user defaults, so a later session can reopen it. Shapes leave the editor sheet
 * through sheetDidEnd(), which writes the file and reloads the grid from the custom shapes folder.
 */
#include "Browsers/VLIconController.h"

#include <QDir>
#include <QDirIterator>
#include <QEvent>
#include <QFileInfo>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollArea>
#include <algorithm>
#include <cmath>
#include <filesystem>

#include "Browsers/VLCustomSources.h"
#include "Browsers/VLSourceMatrix.h"
#include "Canvas/ShapeEditor/VLEditIconsController.h"
#include "Canvas/VLView.h"
#include "Controls/VLBackgroundView.h"
#include "Controls/VLSkin.h"
#include "Controls/VelloraInterfaceAdditions.h"
#include "Controls/VLSlider.h"
#include "Core3/VL3Document.h"
#include "Geometry/VLPdfParser.h"
#include "Geometry/VelloraAdditional.h"
#include "Platform/AppKit/PopUpButton.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/UserDefaults.h"
#include "VLPreferencesController.h"
#include "VLWorkspace.h"
#include "VelloraArrayAdditions.h"
#include "VelloraImageAdditions.h"
#include "VelloraStringAdditions.h"
#include "Window/VLWindowController.h"

namespace fs = std::filesystem;

namespace {

constexpr int kHeaderHeight = 42;
constexpr int kFooterHeight = 30;
// Limits of the cell side. The zoom buttons move in fifteenths of this range, so with 40 to 100
// one click changes the side by 4.
constexpr int kSliderMinimum = 40;
constexpr int kSliderMaximum = 100;
// Base name from which nextCustomShapePath() derives numbered file names.
constexpr const char* kCustomShapeName = "Custom Icon.pdf";

QString localized(const std::string& key, const char* table = "") {
  return QString::fromStdString(vl::Bundle::mainBundle().localizedString(key, {}, table));
}

vl::UserDefaults& defaults() { return vl::UserDefaults::standardUserDefaults(); }

// Hidden entries and sub-folders count too, so a folder with a single dot file is not empty here.
// A folder that does not exist yields no entry and gives false.
bool folderHoldsAnything(const std::string& folder) {
  QDirIterator it(QString::fromStdString(folder), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
  return it.hasNext();
}

// A plain text comparison; nothing on disk is looked up. With the folder "/a/b", "/a/b/c.pdf" is
// inside, while "/a/bc.pdf" fails the slash test and "/a/b/" fails the length test. The folder has
// to come without a trailing slash, and an empty folder contains nothing.
bool isInside(const std::string& path, const std::string& folder) {
  return !folder.empty() && path.size() > folder.size() + 1 && path.compare(0, folder.size(), folder) == 0 &&
         path[folder.size()] == '/';
}

// The function-local static is created on first use, so a runner can be set before any controller
// exists. It starts empty, which makes showOpenPanel() use the built-in panel.
VLIconController::OpenPanelRunner& openPanelRunner() {
  static VLIconController::OpenPanelRunner runner;
  return runner;
}

// Works like openPanelRunner(); while it is empty, openEditor() shows the real sheet.
VLIconController::EditorRunner& editorRunner() {
  static VLIconController::EditorRunner runner;
  return runner;
}

// Turns each image extension into a file pattern, for example "pdf" into "*.pdf".
std::optional<QStringList> runOpenPanel(QWidget* parent) {
  QStringList patterns;
  for (const std::string& type : VelloraImageAdditions::imageFileTypesEx())
    patterns << QStringLiteral("*.") + QString::fromStdString(type);
  return VLCustomSources::runOpenPanel(parent, localized("Custom Folder...", "LocalizableIcons"), patterns);
}

// Reads the path list that a pop-up item carries as its data. An item without data gives an empty
// list.
std::vector<std::string> toPaths(const QVariant& object) {
  std::vector<std::string> paths;
  for (const QString& p : object.toStringList()) paths.push_back(p.toStdString());
  return paths;
}

}  // namespace

// Only creates and names the widgets. Positions come from layoutPanel(), and signals are connected
// in the constructor.
VLIconViewUI buildIconView(QWidget* parent) {
  VLIconViewUI ui;
  ui.view = new QWidget(parent);
  ui.view->setObjectName(QStringLiteral("IconView"));
  ui.view->resize(222, 400);
  ui.categPopUpButton = new vl::PopUpButton(ui.view);
  ui.categPopUpButton->setAccessibleName(localized("Shape Category"));
  ui.zoomOutButton = new QPushButton(QStringLiteral("\u2212"), ui.view);
  ui.zoomOutButton->setAccessibleName(localized("Smaller Shapes"));
  ui.zoomInButton = new QPushButton(QStringLiteral("+"), ui.view);
  ui.zoomInButton->setAccessibleName(localized("Larger Shapes"));
  ui.sizeCellsSlider = new VLSlider(ui.view);
  ui.sizeCellsSlider->setOrientation(Qt::Horizontal);
  ui.sizeCellsSlider->setRange(kSliderMinimum, kSliderMaximum);
  // Set before the constructor connects valueChanged, so this first value does not trigger
  // changeCellsSize().
  ui.sizeCellsSlider->setValue(58);
  ui.sizeCellsSlider->setAccessibleName(localized("Shape Size"));
  ui.catalogContainerView = new VLBackgroundView(ui.view);
  ui.sourceMatrix = new VLSourceMatrix();
  ui.scrollView = VelloraInterfaceAdditions::transparentVerticalScrollArea(ui.catalogContainerView, ui.sourceMatrix);
  ui.footerContainerView = new VLBackgroundView(ui.view);
  ui.addButton = new QPushButton(QStringLiteral("+"), ui.footerContainerView);
  ui.addButton->setAccessibleName(localized("New Custom Shape"));
  ui.removButton = new QPushButton(QStringLiteral("\u2212"), ui.footerContainerView);
  ui.removButton->setAccessibleName(localized("Delete Custom Shape"));
  ui.editButton = new QPushButton(localized("Edit"), ui.footerContainerView);
  ui.editButton->setAccessibleName(localized("Edit Shape"));
  return ui;
}

// Wires the widgets but loads no category; that waits for start(). The event filter goes in before
// the first layoutPanel(), and from then on each resize of the view lays the panel out again.
VLIconController::VLIconController(QWidget* parent) : QObject(parent), ui_(buildIconView(parent)) {
  // Set-up of the loaded interface.
  ui_.sourceMatrix->setAction([this](VLSourceMatrix*) { selectCell(); });
  ui_.sourceMatrix->setDoubleAction([this](VLSourceMatrix*) { editCellClick(); });
  // The pop-up has to be empty at this point, because start() takes zero items as the sign that
  // the categories still need loading.
  ui_.categPopUpButton->removeAllItems();
  ui_.categPopUpButton->setOnItemChosen([this](QAction* item) { selectCategPopUp(item); });
  ui_.catalogContainerView->setBackgroundColor(VLSkin::sharpBackgroundViewColor());
  ui_.catalogContainerView->setRoundedEdge(2);
  ui_.footerContainerView->setBackgroundColor(VLSkin::sharpBackgroundViewColor());
  connect(ui_.addButton, &QPushButton::clicked, this, [this] { addButton(); });
  connect(ui_.removButton, &QPushButton::clicked, this, [this] { removeButton(); });
  connect(ui_.editButton, &QPushButton::clicked, this, [this] { editIconClick(); });
  connect(ui_.zoomInButton, &QPushButton::clicked, this, [this] { changeCellsSize(ui_.zoomInButton); });
  connect(ui_.zoomOutButton, &QPushButton::clicked, this, [this] { changeCellsSize(ui_.zoomOutButton); });
  connect(ui_.sizeCellsSlider, &QSlider::valueChanged, this, [this] { changeCellsSize(ui_.sizeCellsSlider); });
  ui_.view->installEventFilter(this);
  layoutPanel();
  updateControls();
}

VLIconController::~VLIconController() = default;

// Passing an empty runner brings the built-in panel back.
void VLIconController::setOpenPanelRunner(OpenPanelRunner runner) { openPanelRunner() = std::move(runner); }
void VLIconController::setEditorRunner(EditorRunner runner) { editorRunner() = std::move(runner); }

// The layout runs first because the cells are rebuilt for the size it gives the catalogue. The
// base class result is returned, so the resize event still reaches the view itself.
bool VLIconController::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ui_.view && event->type() == QEvent::Resize) {
    layoutPanel();
    ui_.sourceMatrix->rebildingCells();
  }
  return QObject::eventFilter(watched, event);
}

int VLIconController::indexOfItemWithTag(int tag) const { return VLCustomSources::indexOfItemWithTag(ui_.categPopUpButton, tag); }

// Rebuilds the whole menu. Each category folder travels as the item's data and is read back by
// fillFromItem(), while tag 0 marks folders that need no special handling. The remembered category
// is stored as a position in this menu, so inserting or moving an entry changes what a stored
// index points to.
void VLIconController::loadPopUp() {
  vl::PopUpButton* popUp = ui_.categPopUpButton;
  popUp->removeAllItems();
  auto add = [popUp](const QString& title, int tag, const QVariant& object) {
    return VLCustomSources::addItem(popUp, title, tag, object);
  };
  add(localized("Smart Shapes"), kBasicShapesTag, {});
  const std::string custom = VLWorkspace::folderCustomIcons();
  QString customTitle = localized("Custom Shapes");
  // The title with the dots goes with an empty folder, the case in which choosing the item makes
  // selectCategPopUp() open the editor.
  if (!folderHoldsAnything(custom)) customTitle = localized((customTitle + QStringLiteral("...")).toStdString());
  add(customTitle, kCustomShapesTag, QString::fromStdString(custom));
  popUp->addSeparator();
  add(localized("Stains", "LocalizableIcons"), 0, QString::fromStdString(VLWorkspace::shapesPaintPath()));
  add(localized("Watercolor", "LocalizableIcons"), kWatercolorTag,
      QString::fromStdString((fs::path(VLWorkspace::contentPath()) / "Shapes" / "Watercolor").string()));
  add(localized("Hand Drawn", "LocalizableIcons"), 0, QString::fromStdString(VLWorkspace::shapesHanddrawnPath()));
  // The icon-art categories, in the order the file system lists them.
  QDirIterator categories(QString::fromStdString(VLSourceCell::iconartPath()), QDir::Dirs | QDir::NoDotAndDotDot);
  while (categories.hasNext()) {
    // next() has to come first: it advances the iterator, and fileName() below then belongs to the
    // same folder. That name is also the lookup key for the title.
    const QString folder = categories.next();
    if (categories.fileName().startsWith(QLatin1Char('.'))) continue;
    add(localized(categories.fileName().toStdString(), "LocalizableIcons"), 0, folder);
  }
  popUp->addSeparator();
  VLCustomSources::addRememberedItem(popUp, DefaultsKeys::RecentCustomFolderURL, DefaultsKeys::RecentCustomFileURLList, kCustomFolderTag, kCustomFilesTag);
  add(localized("Custom Folder...", "LocalizableIcons"), kChooseFolderTag, {});
}

// The menu is loaded and the remembered index applied only while the pop-up is empty. Later calls
// keep the current selection and just fill the grid again, which picks up files that changed on
// disk.
void VLIconController::start() {
  vl::PopUpButton* popUp = ui_.categPopUpButton;
  if (popUp->numberOfItems() == 0) {
    loadPopUp();
    const int64_t index = defaults().integerForKey(DefaultsKeys::RecentIconSourceCategoryIndex);
    const std::vector<QAction*> items = popUp->itemArray();
    // The stored index may come from a menu of another length, so it is checked against the
    // present one. Separators count as positions and cannot be chosen; they lead to item 0, as
    // does an index out of range.
    if (index >= 0 && index < static_cast<int64_t>(items.size()) && !items[size_t(index)]->isSeparator()) {
      // The entry that opens the file panel has no content of its own, so it must not be restored
      // as a category; the first item is used instead.
      const bool choose = vl::tagOf(items[size_t(index)]) == kChooseFolderTag;
      popUp->selectItemAtIndex(choose ? 0 : static_cast<int>(index));
    } else {
      popUp->selectItemAtIndex(0);
    }
  }
  layoutPanel();
  fillFromItem(popUp->selectedItem());
  ui_.sourceMatrix->rebildingCells();
  updateControls();
}

// Maps a pop-up item to a load of the matrix. The two custom cases only load and leave the
// rebuilding of the cells to the caller, so a new caller has to call rebildingCells() afterwards.
void VLIconController::fillFromItem(QAction* item) {
  if (!item) return;
  switch (vl::tagOf(item)) {
    case kCustomFolderTag:
      ui_.sourceMatrix->loadImagesForPath(item->data().toString().toStdString(), VLSourceMatrix::Finder);
      break;
    case kCustomFilesTag:
      ui_.sourceMatrix->loadImageArray(toPaths(item->data()), VLSourceMatrix::Finder);
      break;
    default:
      // Smart Shapes has no data and so arrives as nullopt, which selects the built-in shapes. The
      // custom shapes item does carry its folder and is loaded like the other folders.
      loadMatrixForPath(item->data().isValid() ? std::optional<std::string>(item->data().toString().toStdString())
                                               : std::nullopt);
  }
}

void VLIconController::loadMatrixForPath(const std::optional<std::string>& folder) {
  if (!folder) {
    ui_.sourceMatrix->loadImagesForPath(std::nullopt, VLSourceMatrix::BasicShapes);
  } else {
    // Decided by the last path component alone: ".../Shapes/Watercolor" matches, but the same path
    // with a trailing slash has an empty filename and would load as Icons.
    const bool watercolor = fs::path(*folder).filename() == "Watercolor";
    ui_.sourceMatrix->loadImagesForPath(*folder, watercolor ? VLSourceMatrix::Finder : VLSourceMatrix::Icons);
  }
  ui_.sourceMatrix->rebildingCells();
}

// A negative index means there is no selection to keep, so the earlier stored value stays.
void VLIconController::rememberIndex(int index) {
  if (index >= 0) defaults().setInteger(index, DefaultsKeys::RecentIconSourceCategoryIndex);
}

// Handles a choice made by the user. The file panel entry returns early, so it is neither filled
// into the grid nor remembered here.
void VLIconController::selectCategPopUp(QAction* item) {
  if (!item) return;
  const int tag = vl::tagOf(item);
  if (tag == kChooseFolderTag) {
    showOpenPanel();
    return;
  }
  // Must come before indexOfSelectedItem() and layoutPanel(), since both work from the pop-up's
  // current selection.
  ui_.categPopUpButton->selectItem(item);
  fillFromItem(item);
  ui_.sourceMatrix->rebildingCells();
  const int index = ui_.categPopUpButton->indexOfSelectedItem();
  if (tag == kCustomShapesTag) {
    // An empty custom folder opens the editor for a first shape instead of an empty grid. The
    // index is not stored in that case, so the previously remembered category remains the one to
    // restore.
    if (folderHoldsAnything(VLWorkspace::folderCustomIcons()))
      rememberIndex(index);
    else
      addButton();
  } else {
    rememberIndex(index);
  }
  // Needed after every change of category, because the footer is shown only for custom shapes and
  // takes its height from the catalogue.
  layoutPanel();
  updateControls();
}

// Places everything from the view's current size. At 222 by 400 the pop-up is 222 - 16 - 90 = 116
// wide, and the catalogue is 358 high, or 328 when the footer is visible. The lower bounds keep a
// very small panel from producing negative sizes.
void VLIconController::layoutPanel() {
  const QAction* selected = ui_.categPopUpButton->selectedItem();
  const bool custom = selected && vl::tagOf(selected) == kCustomShapesTag;
  const int width = ui_.view->width();
  const int height = ui_.view->height();
  ui_.categPopUpButton->setGeometry(8, 8, std::max(40, width - 16 - 90), 26);
  ui_.zoomOutButton->setGeometry(width - 96, 13, 16, 16);
  ui_.sizeCellsSlider->setGeometry(width - 78, 13, 56, 16);
  ui_.zoomInButton->setGeometry(width - 20, 13, 16, 16);
  // The catalogue spans the panel's width; the top stays free for the pop-up.
  ui_.footerContainerView->setVisible(custom);
  ui_.catalogContainerView->setGeometry(0, kHeaderHeight, width,
                                        std::max(0, height - kHeaderHeight - (custom ? kFooterHeight : 0)));
  ui_.footerContainerView->setGeometry(0, height - kFooterHeight, width, kFooterHeight);
  ui_.addButton->setGeometry(6, 4, 24, 22);
  ui_.removButton->setGeometry(32, 4, 24, 22);
  ui_.editButton->setGeometry(width - 66, 4, 60, 22);
  // Has to follow the catalogue's setGeometry(), whose new size is read here.
  ui_.scrollView->setGeometry(QRect(QPoint(0, 0), ui_.catalogContainerView->size()));
}

// Deleting needs a selected cell. Reloading the grid can change the selection, so the methods that
// reload call this afterwards.
void VLIconController::updateControls() { ui_.removButton->setEnabled(ui_.sourceMatrix->selectedCell() != nullptr); }

void VLIconController::selectCell() { updateControls(); }

void VLIconController::showOpenPanel() {
  const std::optional<QStringList> chosen =
      openPanelRunner() ? openPanelRunner()(ui_.view) : runOpenPanel(ui_.view->window());
  if (!chosen || chosen->isEmpty()) {
    // The grid keeps its content.
    const int64_t index = defaults().integerForKey(DefaultsKeys::RecentIconSourceCategoryIndex);
    // The pop-up may still show the file panel entry, so after a cancel it goes back to the
    // remembered category. The count check guards against an index stored for a longer menu.
    if (index >= 0 && index < ui_.categPopUpButton->numberOfItems()) ui_.categPopUpButton->selectItemAtIndex(int(index));
    return;
  }
  pickedPaths(*chosen);
}

// rememberPicked() decides between the two forms: on true the first path is loaded as a folder,
// otherwise the paths are taken as files. The menu is rebuilt after that call, so its remembered
// entry is made from the new choice. Rebuilding drops the selection, which is why the item is then
// looked up by tag.
void VLIconController::pickedPaths(const QStringList& paths) {
  if (VLCustomSources::rememberPicked(paths, DefaultsKeys::RecentCustomFolderURL, DefaultsKeys::RecentCustomFileURLList)) {
    ui_.sourceMatrix->loadImagesForPath(paths.front().toStdString(), VLSourceMatrix::Finder);
    ui_.sourceMatrix->rebildingCells();
    loadPopUp();
    ui_.categPopUpButton->selectItemAtIndex(indexOfItemWithTag(kCustomFolderTag));
  } else {
    std::vector<std::string> chosen;
    for (const QString& p : paths) chosen.push_back(p.toStdString());
    const std::optional<std::vector<std::string>> files =
        VelloraArrayAdditions::listFilesWithExtensions(chosen, VelloraImageAdditions::imageFileTypesEx(), false);
    // When the listing returns nothing, the grid is loaded with an empty list.
    ui_.sourceMatrix->loadImageArray(files.value_or(std::vector<std::string>{}), VLSourceMatrix::Finder);
    ui_.sourceMatrix->rebildingCells();
    loadPopUp();
    ui_.categPopUpButton->selectItemAtIndex(indexOfItemWithTag(kCustomFilesTag));
  }
  rememberIndex(ui_.categPopUpButton->indexOfSelectedItem());
  layoutPanel();
  updateControls();
}

// Opens the editor with a starting outline. pdfPath is the shape to read, while contextPath is the
// file that "keep in place" may overwrite; they are separate so that a shape can be edited without
// its file being replaced. An installed runner takes over completely and receives only
// contextPath.
void VLIconController::openEditor(const std::optional<std::string>& pdfPath, const std::optional<std::string>& contextPath,
                                  bool withSelectedLayer) {
  if (editorRunner()) {
    editorRunner()(*this, contextPath);
    return;
  }
  std::optional<vl::BezierPath> outline;
  VLView* canvas = windowController_ ? windowController_->canvas() : nullptr;
  if (withSelectedLayer && canvas)
    if (const std::shared_ptr<VL3Layer> layer = canvas->selectedLayer())
      outline = VLEditIconsController::outlineOfLayer(*layer);
  // A readable PDF takes precedence over the layer's outline. If it cannot be read or is empty,
  // the outline stays as it was, possibly unset.
  if (pdfPath)
    if (const std::shared_ptr<vl::BezierPath> read = VLPdfParser::parser()->bezierFromPDFPath(*pdfPath))
      if (!read->isEmpty()) outline = *read;
  VLEditIconsController* sheet = VLEditIconsController::sharedEditIconsController();
  VL3Document* document = windowController_ ? windowController_->document() : nullptr;
  sheet->showPanel(ui_.view->window(), outline,
                   document ? document->units() : VLEditIconsController::kNoDocumentUnits,
                   [this, sheet, contextPath](int tag) { sheetDidEnd(tag, sheet->bezierPath(), contextPath); });
}

// Starts from the outline of the layer selected on the canvas, if there is one. Without a context
// path the result goes into a new file.
void VLIconController::addButton() { openEditor(std::nullopt, std::nullopt, true); }

// Reached by double-click. Outside the custom shapes category it does nothing, so files of the
// other categories are not opened for overwriting. The cell's path is passed twice, as the shape
// to read and as the file to replace.
void VLIconController::editCellClick() {
  const VLSourceCell* cell = ui_.sourceMatrix->selectedCell();
  const QAction* category = ui_.categPopUpButton->selectedItem();
  if (!cell || !cell->iconPath() || !category || vl::tagOf(category) != kCustomShapesTag) return;
  openEditor(*cell->iconPath(), *cell->iconPath(), false);
}

// Unlike a double-click, this passes no context path, so the edited shape is saved as a new file
// and the source is left alone. A cell from outside the three folders, or no cell at all, opens
// the editor without an outline.
void VLIconController::editIconClick() {
  const VLSourceCell* cell = ui_.sourceMatrix->selectedCell();
  std::optional<std::string> file;
  if (cell && cell->iconPath()) {
    const std::string& path = *cell->iconPath();
    if (isInside(path, VLWorkspace::folderCustomIcons()) || isInside(path, VLPreferencesController::folderCustomTextIcons()) ||
        isInside(path, VLSourceCell::iconartPath()))
      file = path;
  }
  openEditor(file, std::nullopt, false);
}

// Proposes the number after the last one stored: 4 gives 5, and no stored number gives 1. The name
// search gets n as both start and output, so the number reported is the one it settled on. Nothing
// is stored here; sheetDidEnd() does that once the file is written.
std::string VLIconController::nextCustomShapePath(long* number) {
  const vl::Value stored = defaults().objectForKey(DefaultsKeys::CustomIconLastIndex);
  long n = stored.isNumber() ? static_cast<long>(stored.integerValue()) + 1 : 1;
  const std::string base = (fs::path(VLWorkspace::folderCustomIcons()) / kCustomShapeName).string();
  const std::string path = VelloraStringAdditions::nextMatchingFilenameForIndex(base, n, &n);
  if (number) *number = n;
  return path;
}

// Saves the outline as a PDF for the two "keep" codes; any other code leaves files and counter
// untouched. "Keep in place" without a context path is treated as a new shape.
void VLIconController::sheetDidEnd(int returnCode, const vl::BezierPath& outline,
                                   const std::optional<std::string>& contextPath) {
  if (returnCode != kKeepAsNewCode && returnCode != kKeepInPlaceCode) return;
  const vl::Data data = VelloraAdditional::pdfData(outline);
  long n = 0;
  std::string target;
  if (returnCode == kKeepInPlaceCode && contextPath) {
    const vl::Value stored = defaults().objectForKey(DefaultsKeys::CustomIconLastIndex);
    n = stored.isNumber() ? static_cast<long>(stored.integerValue()) + 1 : 1;
    target = *contextPath;
  } else {
    target = nextCustomShapePath(&n);
  }
  if (target.empty()) return;
  const std::string folder = VLWorkspace::folderCustomIcons();
  // QSaveFile does not create folders, so this has to come first. mkpath() also succeeds when the
  // folder is already there.
  if (!QDir().mkpath(QString::fromStdString(folder))) {
    VLLog("The custom shapes folder %s cannot be made", folder.c_str());
    return;
  }
  // QSaveFile writes to a temporary file and puts it in place on commit(). If opening, writing or
  // committing fails, an existing shape at the target keeps its old content.
  QSaveFile file(QString::fromStdString(target));
  if (!file.open(QIODevice::WriteOnly) ||
      file.write(reinterpret_cast<const char*>(data.data()), static_cast<qint64>(data.size())) != static_cast<qint64>(data.size()) ||
      !file.commit()) {
    VLLog("The custom shape %s cannot be written", target.c_str());
    return;
  }
  ui_.sourceMatrix->loadImagesForPath(folder, VLSourceMatrix::Icons);
  ui_.sourceMatrix->rebildingCells();
  updateControls();
  // Stored last, so a failed write uses up no number.
  defaults().setInteger(n, DefaultsKeys::CustomIconLastIndex);
}

// Deletes the selected shape's file from disk, then reloads the folder so that its cell
// disappears. With no cell selected only the reload takes place.
void VLIconController::removeButton() {
  const VLSourceCell* cell = ui_.sourceMatrix->selectedCell();
  if (cell && cell->iconPath()) QFile::remove(QString::fromStdString(*cell->iconPath()));
  ui_.sourceMatrix->loadImagesForPath(VLWorkspace::folderCustomIcons(), VLSourceMatrix::Icons);
  ui_.sourceMatrix->rebildingCells();
  updateControls();
}

// Shared by the slider and both zoom buttons; the sender tells them apart. From 58, one click on
// zoom in gives 62, and from 98 it stops at the maximum of 100.
void VLIconController::changeCellsSize(QObject* sender) {
  VLSlider* slider = ui_.sizeCellsSlider;
  if (sender == ui_.zoomInButton || sender == ui_.zoomOutButton) {
    const double step = (slider->maximum() - slider->minimum()) / 15.0;
    const double v = sender == ui_.zoomInButton ? std::min<double>(slider->maximum(), slider->value() + step)
                                                : std::max<double>(slider->minimum(), slider->value() - step);
    setThumbnailSize(v);
    // Without the blocker, setValue() would emit valueChanged and run this method a second time
    // for the same click.
    const QSignalBlocker block(slider);
    slider->setValue(static_cast<int>(std::lround(v)));
  } else if (sender == slider) {
    setThumbnailSize(slider->value());
  }
}

// Compares whole pixels with the current cell width, so slider movements that round to the same
// side do not touch the matrix.
void VLIconController::setThumbnailSize(double value) {
  const int side = static_cast<int>(std::lround(value));
  if (side != static_cast<int>(std::lround(ui_.sourceMatrix->cellSize().width()))) setSourceMatrixSide(side);
}

void VLIconController::setSourceMatrixSide(int side) { ui_.sourceMatrix->setCellSize(QSizeF(side, side)); }
