/*
 * Builds the widgets of the style browser and runs them: a category choice becomes a folder, the
 * folder fills the grid, and what the grid holds decides which buttons are on. Control passes from
 * the pop-up to categoryPopUp, then to updateControls, which lists the folder and places the
 * widgets. The selected pop-up item is the only record of the current folder, so each step asks
 * currentFolderPath for it again. Saving writes a copy of the document's layers as a package and
 * lists the folder anew. Deleting trashes the package and posts a notification, whose handler
 * takes the row out of the grid.
 */
#include "Browsers/VLTemplatesController.h"

#include <QCollator>
#include <QDir>
#include <QEvent>
#include <QPushButton>
#include <QScrollArea>
#include <algorithm>
#include <filesystem>

#include "Browsers/VLCustomSources.h"
#include "Browsers/VLEmptyStateLine.h"
#include "Browsers/VLStyleTemplateMatrix.h"
#include "Controls/VLBackgroundView.h"
#include "Controls/VLCheckBox.h"
#include "Controls/VLSkin.h"
#include "Controls/VelloraInterfaceAdditions.h"
#include "Core3/VL3Document.h"
#include "Core3/VL3Layer.h"
#include "Platform/AppKit/PopUpButton.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/FileWrapper.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/UserDefaults.h"
#include "VLEnvironment.h"
#include "VLPreferencesController.h"
#include "VLWorkspace.h"
#include "VelloraStringAdditions.h"
#include "Window/VLWindowController.h"

namespace fs = std::filesystem;

namespace {

// This folder lies beside the style categories, and loadCategories takes it out of the list so
// that it gets no pop-up item.
constexpr const char* kGradientsFolder = "Gradients";
constexpr const char* kTemplateName = "Template.vlstyle";

QString localized(const std::string& key, const char* table = "") {
  return QString::fromStdString(vl::Bundle::mainBundle().localizedString(key, {}, table));
}

vl::UserDefaults& defaults() { return vl::UserDefaults::standardUserDefaults(); }

}  // namespace

// Creates the widgets without positions, which VLTemplatesController::layout sets later. The grid
// is made without a parent and handed to the scroll area helper along with its container.
VLTemplatesViewUI buildTemplatesView(QWidget* parent) {
  VLTemplatesViewUI ui;
  ui.view = new QWidget(parent);
  ui.view->setObjectName(QStringLiteral("TemplatesView"));
  ui.view->resize(222, 400);
  ui.categoryPopUp = new vl::PopUpButton(ui.view);
  ui.categoryPopUp->setAccessibleName(localized("Style Category"));
  ui.useTextFromStyleCheck = new VLCheckBox(localized("Use Text"), ui.view);
  ui.useTextFromStyleCheck->setAccessibleName(localized("Use the Style's Text"));
  ui.catalogContainerView = new VLBackgroundView(ui.view);
  ui.styleTemplateMatrix = new VLStyleTemplateMatrix();
  ui.scrollView = VelloraInterfaceAdditions::transparentVerticalScrollArea(ui.catalogContainerView, ui.styleTemplateMatrix);
  // Over the grid of an empty "My Styles".
  new VLEmptyStateLine(
      localized("No styles of your own yet. Select layers and click + to save their look as a style in \"My Styles\"."),
      ui.catalogContainerView);
  ui.templatesControlsTopContainerView = new VLBackgroundView(ui.view);
  ui.addButton = new QPushButton(QStringLiteral("+"), ui.templatesControlsTopContainerView);
  ui.addButton->setAccessibleName(localized("Save as Style"));
  ui.deleteButton = new QPushButton(QStringLiteral("\u2212"), ui.templatesControlsTopContainerView);
  ui.deleteButton->setAccessibleName(localized("Move Style to Trash"));
  return ui;
}

// The handlers are set before loadCategories, which already runs the whole chain of categoryPopUp
// and updateControls. The window controller is still null then, so validateControls finds no layer
// and leaves the controls enabled.
VLTemplatesController::VLTemplatesController(QWidget* parent) : QObject(parent), ui_(buildTemplatesView(parent)) {
  removals_ = vl::NotificationCenter::defaultCenter().addObserver(
      kRemoveStyleNotification, this, [this](const vl::Notification& n) { updateStyleMatrix(n); });
  customStyles_ = false;
  // The chosen item is selected first because categoryPopUp takes no argument and reads the
  // pop-up's selected item.
  ui_.categoryPopUp->setOnItemChosen([this](QAction* item) {
    ui_.categoryPopUp->selectItem(item);
    categoryPopUp();
  });
  connect(ui_.addButton, &QPushButton::clicked, this, [this] { addTemplate(); });
  connect(ui_.deleteButton, &QPushButton::clicked, this, [this] { deleteTemplate(); });
  connect(ui_.useTextFromStyleCheck, &QCheckBox::toggled, this, [this] { useTextFromStyleChanged(); });
  ui_.styleTemplateMatrix->setSelectionDidChange([this](VLStyleTemplateMatrix*) { matrixSelectionDidChange(); });
  ui_.catalogContainerView->setBackgroundColor(VLSkin::sharpBackgroundViewColor());
  ui_.catalogContainerView->setRoundedEdge(2);
  // No Qt layout manages these widgets, so eventFilter has to see the view's resize events to
  // place them again.
  ui_.view->installEventFilter(this);
  loadCategories();
  useTextFromStyle_ = VLPreferencesController::useText();
  {
    // Without the blocker, showing the stored setting would fire toggled and write the same value
    // back to the preferences.
    const QSignalBlocker block(ui_.useTextFromStyleCheck);
    ui_.useTextFromStyleCheck->setChecked(useTextFromStyle_);
  }
  updateControls();
}

VLTemplatesController::~VLTemplatesController() { windowController_ = nullptr; }

// Compares the item's data, which holds the untranslated folder name, so the test works whatever
// language the title is shown in.
bool VLTemplatesController::isMyStylesSelected() const {
  const QAction* item = ui_.categoryPopUp->selectedItem();
  return item && item->data().toString() == QLatin1String(kMyStyles);
}

// "My Styles" lies under the sandbox styles path, the other categories under the template path.
// Only the sandbox styles folder itself is created here; addTemplate makes the "My Styles" folder
// inside it when a style is saved. With no item selected the name is empty and the result is the
// template folder itself.
std::string VLTemplatesController::currentFolderPath() const {
  const QAction* item = ui_.categoryPopUp->selectedItem();
  const std::string name = item ? item->data().toString().toStdString() : std::string();
  if (name == kMyStyles) {
    const std::string styles = VLWorkspace::getSandboxStylesPath();
    QDir().mkpath(QString::fromStdString(styles));
    return (fs::path(styles) / kMyStyles).string();
  }
  return (fs::path(VLWorkspace::styleTemplatePath()) / name).string();
}

// Rebuilds the pop-up and opens the remembered category. With three folders the items are 0 to 2,
// the separator is 3 and "My Styles" is 4. A remembered 9 is clamped to 4, and a remembered 3
// falls on the separator and moves to 4 as well.
void VLTemplatesController::loadCategories() {
  const int64_t remembered = defaults().integerForKey(DefaultsKeys::RecentTemplatesCategoryIndex);
  QStringList folders = QDir(QString::fromStdString(VLWorkspace::styleTemplatePath())).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
  folders.removeAll(QString::fromLatin1(kGradientsFolder));
  QCollator collator;
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  // Sorts by folder name, not by the translated title, so the remembered index means the same
  // category in every language as long as the folders stay the same.
  std::sort(folders.begin(), folders.end(), [&](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });
  vl::PopUpButton* popUp = ui_.categoryPopUp;
  popUp->removeAllItems();
  for (const QString& folder : folders) VLCustomSources::addItem(popUp, localized(folder.toStdString(), "LocalizableNames"), 0, folder);
  popUp->addSeparator();
  VLCustomSources::addItem(popUp, localized(kMyStyles), 0, QString::fromLatin1(kMyStyles));
  const int last = popUp->numberOfItems() - 1;
  popUp->selectItemAtIndex(int(std::clamp<int64_t>(remembered, 0, last)));
  if (popUp->selectedItem() && popUp->selectedItem()->isSeparator()) popUp->selectItemAtIndex(last);
  categoryPopUp();
}

// Opens the selected category. The cell size is set before the folder is listed, and the fit comes
// last because updateControls runs layout, which gives the scroll area the size that the viewport
// width is read from.
void VLTemplatesController::categoryPopUp() {
  const QAction* item = ui_.categoryPopUp->selectedItem();
  const bool wide = item && item->data().toString() == QLatin1String(VLWorkspace::styles3DTitle);
  VLStyleTemplateMatrix* grid = ui_.styleTemplateMatrix;
  grid->setCellSize(QSizeF(wide ? 400 : 200, 90));
  defaults().setInteger(ui_.categoryPopUp->indexOfSelectedItem(), DefaultsKeys::RecentTemplatesCategoryIndex);
  updateControls();
  grid->fitMatrixWithSize(ui_.scrollView->viewport()->width(), grid->width(), false);
  grid->adjustIntercellSpacing();
}

// Brings the controls in line with the selected folder. The folder is listed first, since the
// delete button and the empty-state line ask the grid about its new content. customStyles_ must be
// set before layout, which leaves room for the bar by it.
void VLTemplatesController::updateControls() {
  VLStyleTemplateMatrix* grid = ui_.styleTemplateMatrix;
  grid->setFolder(currentFolderPath());
  ui_.addButton->setEnabled(true);
  customStyles_ = isMyStylesSelected();
  grid->setEditableCells(customStyles_);
  ui_.templatesControlsTopContainerView->setVisible(customStyles_);
  ui_.deleteButton->setEnabled(customStyles_ && grid->isSelectedCellHighlighted());
  layout();
  VLEmptyStateLine::of(ui_.catalogContainerView)->setAreaEmpty(customStyles_ && grid->countImages() == 0);
  validateControls();
}

// Places the widgets by hand. In a view of 222 by 400 the pop-up is 106 wide and the check box
// starts at x 122. The catalogue starts at y 42 and is 358 high, or in "My Styles" at y 72 and 328
// high. The max calls keep a very small view from giving negative sizes. The scroll area copies
// the container's size, so the container is set first.
void VLTemplatesController::layout() {
  const int width = ui_.view->width();
  const int height = ui_.view->height();
  ui_.categoryPopUp->setGeometry(8, 8, std::max(40, width - 16 - 100), 26);
  ui_.useTextFromStyleCheck->setGeometry(width - 100, 10, 96, 22);
  const int bar = 30;
  ui_.templatesControlsTopContainerView->setGeometry(0, kTopHeight, width, bar);
  ui_.addButton->setGeometry(6, 4, 24, 22);
  ui_.deleteButton->setGeometry(32, 4, 24, 22);
  // Below the pop-up (and the bar in "My Styles").
  const int top = kTopHeight + (customStyles_ ? bar : 0);
  ui_.catalogContainerView->setGeometry(0, top, width, std::max(0, height - top));
  ui_.scrollView->setGeometry(QRect(QPoint(0, 0), ui_.catalogContainerView->size()));
}

bool VLTemplatesController::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ui_.view && event->type() == QEvent::Resize) layout();
  return QObject::eventFilter(watched, event);
}

// Only a locked current layer switches the controls off; without a window controller or a layer
// they stay on.
void VLTemplatesController::validateControls() {
  const std::shared_ptr<VL3Layer> layer = windowController_ ? windowController_->currentLayer() : nullptr;
  setEditingControlsEnabled(!(layer && layer->isLocked()));
}

void VLTemplatesController::setEditingControlsEnabled(bool enabled) {
  ui_.categoryPopUp->setEnabled(enabled);
  ui_.styleTemplateMatrix->setEnabled(enabled);
  ui_.useTextFromStyleCheck->setEnabled(enabled);
}

void VLTemplatesController::useTextFromStyleChanged() {
  useTextFromStyle_ = ui_.useTextFromStyleCheck->isChecked();
  VLPreferencesController::setUseText(useTextFromStyle_);
}

// Outside "My Styles" the delete button keeps the disabled state that updateControls gave it,
// whatever is selected.
void VLTemplatesController::matrixSelectionDidChange() {
  if (customStyles_) ui_.deleteButton->setEnabled(ui_.styleTemplateMatrix->isSelectedCellHighlighted());
}

// Returns none when there is no document or the package cannot be written. The pop-up moves to "My
// Styles" first, because currentFolderPath below follows the selected item and would otherwise
// name a folder of the content library.
std::optional<std::string> VLTemplatesController::addTemplate() {
  VL3Document* source = windowController_ ? windowController_->document() : nullptr;
  if (!source) return std::nullopt;
  if (!isMyStylesSelected()) {
    for (QAction* item : ui_.categoryPopUp->itemArray())
      if (!item->isSeparator() && item->data().toString() == QLatin1String(kMyStyles)) ui_.categoryPopUp->selectItem(item);
    categoryPopUp();
  }
  VL3Document style;
  // The new document is only as large as the area the layers cover, and each layer is shifted by
  // that area's origin. With the extent starting at (30, 20), a layer at (50, 60) lands at (20,
  // 40).
  const vl::Rect extent = VL3Document::extentBoundsForLayers(source->layers());
  style.setSize(extent.size);
  for (const std::shared_ptr<VL3Layer>& layer : source->layers()) {
    // Each layer is copied through its serialized form, so moving the copy's origin leaves the
    // layer in the open document where it is.
    auto copy = std::make_shared<VL3Layer>();
    copy->deserialize(layer->serialize(), VLEnvironment::buildVersion());
    const vl::Point origin = copy->originPoint();
    copy->setOriginPoint({origin.x - extent.origin.x, origin.y - extent.origin.y});
    style.addLayer(copy);
  }
  std::string error;
  const std::shared_ptr<vl::FileWrapper> package = style.fileWrapperOfType(VL3Document::nativeType, &error);
  const std::string folder = currentFolderPath();
  if (!QDir().mkpath(QString::fromStdString(folder))) VLLog("Add Template: cannot make the folder %s", folder.c_str());
  // Numbering goes on from the last saved style: a stored 4 makes the search start at 5, and
  // without a stored number it starts at 1. The search writes the number it settled on back into
  // the same variable.
  const vl::Value stored = defaults().objectForKey(DefaultsKeys::CustomTemplateLastIndex);
  long number = stored.isNumber() ? long(stored.integerValue()) + 1 : 1;
  const std::string path =
      VelloraStringAdditions::nextMatchingFilenameForIndex((fs::path(folder) / kTemplateName).string(), number, &number);
  if (!package || path.empty() || !package->writeToPath(path, true)) {
    VLLog("Add Template: %s", error.empty() ? ("cannot write " + path).c_str() : error.c_str());
    return std::nullopt;
  }
  // The folder is listed again so that the new package appears. The number is stored only now,
  // after the write succeeded, so a failed save uses none up.
  updateControls();
  defaults().setInteger(number, DefaultsKeys::CustomTemplateLastIndex);
  return path;
}

// Does nothing unless a cell with a package is selected. The notification is posted only once the
// file has gone to the Trash, so a failed move leaves the grid as it was. The row itself is taken
// out in updateStyleMatrix.
void VLTemplatesController::deleteTemplate() {
  VLStyleTemplateMatrix* grid = ui_.styleTemplateMatrix;
  const std::optional<std::pair<int, int>> selected = grid->selectedCell();
  if (!selected) return;
  const VLStyleTemplateCell* cell = grid->cellAtRow(selected->first, selected->second);
  if (!cell || !cell->fullPath()) return;
  if (!VelloraStringAdditions::moveFileToUserTrash(*cell->fullPath())) return;
  vl::NotificationCenter::defaultCenter().postNotification(
      kRemoveStyleNotification, this, vl::Value(vl::dict({{"removedRow", vl::Value(selected->first)}})));
}

// A row number has meaning only in the listing it came from, so the notification is ignored unless
// its sender shows the same folder as this controller.
void VLTemplatesController::updateStyleMatrix(const vl::Notification& notification) {
  const auto* sender = static_cast<const VLTemplatesController*>(notification.object);
  if (!sender || sender->currentFolderPath() != currentFolderPath()) return;
  const vl::Value row = notification.userInfo["removedRow"];
  if (!row.isNumber()) return;
  VLStyleTemplateMatrix* grid = ui_.styleTemplateMatrix;
  // The selection is dropped before the row goes; otherwise it would stay at that row number and
  // mean the style that moves up into it.
  if (grid->selectedCell() && grid->selectedCell()->first == int(row.integerValue())) grid->deselectAllCells();
  grid->removeRow(int(row.integerValue()));
  grid->sizeToCells();
  // Deleting the last style brings the empty-state line back, and the delete button is then set
  // again from the changed selection.
  VLEmptyStateLine::of(ui_.catalogContainerView)->setAreaEmpty(customStyles_ && grid->countImages() == 0);
  matrixSelectionDidChange();
}
