/*
 * Runs the shader panel: the category pop-up chooses a folder, the grid lists its presets, and a
 * picked preset is written to the selected layers within an undo step. awakeFromNib has to run
 * after construction, because it fills the pop-ups and binds the rotation slider. Control flows
 * both ways: a click goes through shaderSelectCell to applyPreset, while updateControls moves the
 * pop-up and the grid to the preset of the selected layer. Editing goes through a shared dialog
 * that reports to sheetDidEnd. customShaderFolder_ links these paths, deciding what counts as a
 * custom ball.
 */
#include "Browsers/VLShaderController.h"

#include <QDir>
#include <QPointer>
#include <filesystem>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>
#include <cmath>

#include "Browsers/VLShaderCell.h"
#include "Browsers/VLShaderMatrix.h"
#include "Canvas/VLView.h"
#include "Controls/VLBackgroundView.h"
#include "Controls/VLCircularSlider.h"
#include "Controls/VLPopUpButton.h"
#include "Controls/VLSkin.h"
#include "Core3/VL3Document.h"
#include "Core3/VL3Layer.h"
#include "Core3/VL3ShaderUnit.h"
#include "Core3/VL3StyleUnit2D.h"
#include "Core3/VLLayersController.h"
#include "Platform/AppKit/ValueBinding.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Log.h"
#include "VLPreferencesController.h"
#include "VLWorkspace.h"
#include "VelloraArrayAdditions.h"
#include "VelloraStringAdditions.h"
#include "VLShaderBallFile.h"
#include "Window/VLArrangementCommands.h"
#include "Window/VLCustomShaderController.h"
#include "Window/VLDocumentWindowFiles.h"
#include "Window/VLWindowController.h"

namespace {

namespace Paths = VelloraStringAdditions;

std::string localized(const std::string& key, const std::string& table = {}) {
  return vl::Bundle::mainBundle().localizedString(key, {}, table);
}

// Stops at one character, so the root "/" is kept and does not become an empty path.
std::string withoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// The rest after the folder and its separator, when the path lies in the folder.
std::optional<std::string> restBelow(const std::string& path, const std::string& folder) {
  // With the folder "/p/Shaders/", the path "/p/Shaders/Metal/a.xml" gives "Metal/a.xml". The
  // folder itself and "/p/Shaders2/a.xml" give nothing, because a separator and at least one more
  // character must follow the base.
  const std::string base = withoutTrailingSlash(folder);
  if (base.empty() || path.size() <= base.size() + 1 || path.compare(0, base.size(), base) != 0 ||
      path[base.size()] != '/')
    return std::nullopt;
  return path.substr(base.size() + 1);
}

// The profile pictures: a sphere, a cone and a cosine bump, drawn once.
QImage profilePicture(int tag) {
  // The picture is 44 x 44 pixels at ratio 2, so the drawing below works in a 22 x 22 point space
  // and stays sharp on dense screens.
  const double ratio = 2;
  QImage image(QSize(22, 22) * ratio, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(ratio);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(VLSkin::sharpTextColor(), 1.5));
  painter.setBrush(Qt::NoBrush);
  const QRectF box(3, 3, 16, 16);
  if (tag == 0) {
    painter.drawEllipse(box);
  } else if (tag == 1) {
    QPainterPath triangle;
    triangle.moveTo(box.center().x(), box.top());
    triangle.lineTo(box.right(), box.bottom());
    triangle.lineTo(box.left(), box.bottom());
    triangle.closeSubpath();
    painter.drawPath(triangle);
  } else {
    QPainterPath wave;
    for (int i = 0; i <= 32; ++i) {
      const double t = i / 32.0;
      // The term in brackets runs from 0 through 1 and back to 0. In the 16-point box the curve
      // therefore starts at y = 19, peaks at y = 3 for t = 0.5 and ends at y = 19 again.
      const QPointF p(box.left() + t * box.width(), box.bottom() - (0.5 - 0.5 * std::cos(t * 2 * M_PI)) * box.height());
      if (i == 0) wave.moveTo(p);
      else wave.lineTo(p);
    }
    painter.drawPath(wave);
  }
  return image;
}

}  // namespace

// A folder that bears the custom category's name is left out of the library part, since that
// category gets its own entry after the separator. readFolderWithCategory depends on the separator
// and the two custom entries being the last three.
std::vector<VLShaderController::CategoryItem> VLShaderController::categoryItems(
    const std::vector<std::string>& shaderFolders) {
  std::vector<CategoryItem> items;
  for (const std::string& folder : shaderFolders)
    if (folder != kCustomCategory) items.push_back({localized(folder, kNamesTable), folder});
  items.push_back({localized(kEnvironmentCategory, kNamesTable), kEnvironmentCategory});
  items.push_back({{}, {}, true});
  items.push_back({localized(kCustomCategory, kNamesTable), kCustomCategory});
  items.push_back({localized(kCustomShadersDialog, kNamesTable), kCustomShadersDialog});
  return items;
}

std::string VLShaderController::relativePresetPath(const std::string& fullPath, const std::string& shadersFolder,
                                                   const std::string& texturesFolder, const std::string& customFolder) {
  // The first match wins, so a custom folder placed inside the shaders folder yields a plain
  // "Shaders/" path. "/p/Shaders/Metal/a.xml" becomes "Shaders/Metal/a.xml", and a path outside
  // all three folders is returned unchanged.
  if (const auto rest = restBelow(fullPath, shadersFolder)) return "Shaders/" + *rest;
  if (const auto rest = restBelow(fullPath, texturesFolder)) return "Textures/" + *rest;
  if (const auto rest = restBelow(fullPath, customFolder)) return "Shaders/Custom/" + *rest;
  return fullPath;
}

std::string VLShaderController::relativePresetPath(const std::string& fullPath) {
  return relativePresetPath(fullPath, VLWorkspace::shadersPath(), VLWorkspace::texturesFolder(),
                            VLPreferencesController::folderCustomShaders());
}

VLShaderController::VLShaderController(VLWindowController* windowController, VLStyleController* styleController,
                                       QWidget* parent)
    : QWidget(parent), windowController_(windowController), styleController_(styleController) {
  setObjectName(QStringLiteral("VLShaderController"));
  setAccessibleName(QStringLiteral("Shading"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);

  categoryPopUp_ = new VLPopUpButton(this);
  categoryPopUp_->setAccessibleName(QStringLiteral("Shader category"));
  categoryPopUp_->setOnItemChosen([this](QAction*) { chooseCategory(); });
  column->addWidget(categoryPopUp_);

  catalogContainerView_ = new VLBackgroundView(this);
  catalogContainerView_->setBackgroundColor(VLSkin::sharpBackgroundViewColor());
  auto* containerColumn = new QVBoxLayout(catalogContainerView_);
  containerColumn->setContentsMargins(0, 0, 0, 0);
  scrollView_ = new QScrollArea(catalogContainerView_);
  scrollView_->setFrameShape(QFrame::NoFrame);
  scrollView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The grid takes its size from sizeToCells; a resizable scroll area would stretch it to the
  // viewport instead.
  scrollView_->setWidgetResizable(false);
  scrollView_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  QPalette colours = scrollView_->palette();
  colours.setColor(QPalette::Window, VLSkin::sharpBackgroundViewColor());
  scrollView_->setPalette(colours);
  shaderMatrix_ = new VLShaderMatrix;
  // The matrix is created without a parent; setWidget hands its ownership to the scroll area.
  scrollView_->setWidget(shaderMatrix_);
  containerColumn->addWidget(scrollView_);
  column->addWidget(catalogContainerView_, 1);
  connect(shaderMatrix_, &VLShaderMatrix::actionTriggered, this, [this] { shaderSelectCell(); });
  connect(shaderMatrix_, &VLShaderMatrix::doubleActionTriggered, this, [this] { doubleClick(); });

  auto* bottom = new QHBoxLayout;
  bottom->setContentsMargins(6, 0, 6, 4);
  shapeShaderPopUp_ = new VLPopUpButton(this);
  shapeShaderPopUp_->setAccessibleName(QStringLiteral("Ball profile"));
  rotateSlider_ = new VLCircularSlider(this);
  rotateSlider_->setAccessibleName(QStringLiteral("Shading rotation"));
  rotateSlider_->setFixedSize(32, 32);
  bottom->addWidget(shapeShaderPopUp_, 1);
  bottom->addWidget(rotateSlider_);
  column->addLayout(bottom);
}

VLShaderController::~VLShaderController() = default;

void VLShaderController::awakeFromNib() {
  customShaderFolder_ = VLPreferencesController::folderCustomShaders();
  // The order matters: the pop-ups need their items before one can be selected, and
  // reloadShaderMatrix finds its folder through the selected category.
  if (readFolderWithCategory()) {
    initShaderShapeList();
    categoryPopUp_->selectItemAtIndex(0);
    shapeShaderPopUp_->selectItemAtIndex(0);
    reloadShaderMatrix();
    shaderMatrix_->sizeToCells();
  } else {
    VLLog("error reading of directory of shaders-category");
  }
  tempShaderPath_.reset();
  cellSelected_ = false;
  if (windowController_ && windowController_->selectedLayersControllerPointer()) {
    VLWindowController* window = windowController_;
    // The undo manager is looked up through the window whenever the binding asks, and is null
    // while there is no document. Without a selection controller no binding is made, and
    // updateControls then skips its refresh.
    rotateBinding_ = std::make_unique<vl::ValueBinding>(
        rotateSlider_, window->selectedLayersControllerPointer(), KeyPaths::rotate,
        [window]() -> vl::UndoManager* { return window->document() ? &window->document()->undoManager() : nullptr; },
        "DegreeValueTransformer");
  }
}

// --- categories ------------------------------------------------------------------------------

bool VLShaderController::readFolderWithCategory() {
  categoryPopUp_->removeAllItems();
  const std::string shaders = VLWorkspace::shadersPath();
  QDir dir(QString::fromStdString(shaders));
  // A missing shaders folder is set up with a "Default" category and the bundled ball before the
  // listing, so that the library has something to show. Failing to create it is the one case that
  // returns false and leaves the pop-up empty.
  if (!dir.exists()) {
    const std::string defaults = Paths::appendingPathComponent(shaders, "Default");
    if (!Paths::createDirectoriesWithAttributes(defaults)) {
      VLLog("VLShaderController: can't create the shaders folder '%s'", shaders.c_str());
      return false;
    }
    const std::string ball = vl::Bundle::mainBundle().pathForResource("DefaultBall", "xml");
    if (!ball.empty()) VLWorkspace::copyFilePath(ball, Paths::appendingPathComponent(defaults, "DefaultBall.xml"));
  }
  std::vector<std::string> folders;
  for (const QString& name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Unsorted))
    folders.push_back(name.toStdString());
  std::vector<CategoryItem> items = categoryItems(folders);
  customShaderFolder_ = VLPreferencesController::folderCustomShaders();
  // If the custom folder is unset or cannot be created, the preference is cleared and read again
  // for a second try. Only when that fails too does the pop-up go without its custom entries; the
  // library categories remain usable.
  if (customShaderFolder_.empty() || !Paths::createDirectoriesWithAttributes(customShaderFolder_)) {
    VLPreferencesController::setFolderCustomShaders({});
    customShaderFolder_ = VLPreferencesController::folderCustomShaders();
    if (customShaderFolder_.empty() || !Paths::createDirectoriesWithAttributes(customShaderFolder_)) {
      VLLog("can't create folder for custom shader");
      // Without the separator and the custom items.
      items.resize(items.size() - 3);
    }
  }
  for (const CategoryItem& item : items) {
    if (item.separator) {
      categoryPopUp_->addSeparator();
      continue;
    }
    QAction* action = categoryPopUp_->addItemWithTitle(QString::fromStdString(item.title));
    // The untranslated name travels with the item, and categories are compared by it, so the
    // localized title has no effect on which folder is opened.
    action->setData(QString::fromStdString(item.representedObject));
    action->setEnabled(item.enabled);
  }
  return true;
}

void VLShaderController::initShaderShapeList() {
  shapeShaderPopUp_->removeAllItems();
  const char* names[] = {"shad_circle", "shad_triangle", "shad_cos"};
  for (int tag = 0; tag < 3; ++tag) {
    // A picture the skin already has under this name is used as it is; the drawn one is registered
    // only as a substitute. If there is still no picture, the name itself becomes the item's
    // title.
    if (!VLSkin::hasImage(QString::fromLatin1(names[tag]))) VLSkin::registerImage(names[tag], profilePicture(tag));
    const QImage picture = VLSkin::image(QString::fromLatin1(names[tag]));
    QAction* item = shapeShaderPopUp_->addItemWithTitle(picture.isNull() ? QString::fromLatin1(names[tag]) : QString());
    if (!picture.isNull()) item->setIcon(QIcon(QPixmap::fromImage(picture)));
    item->setProperty("imageName", QString::fromLatin1(names[tag]));
    // The tag is what a click later passes to applyPreset as the layer's shader shape, so the
    // order of the names carries meaning and must not change on its own.
    vl::setTag(item, tag);
  }
}

std::string VLShaderController::selectedCategory() const {
  const QAction* item = categoryPopUp_->selectedItem();
  return item ? item->data().toString().toStdString() : std::string();
}

// If no item carries this object, the present selection stays. Separators are passed over because
// they hold no category.
void VLShaderController::selectCategoryWithRepresentedObject(const std::string& object) {
  for (QAction* item : categoryPopUp_->itemArray())
    if (!item->isSeparator() && item->data().toString().toStdString() == object) return categoryPopUp_->selectItem(item);
}

// Only a folder that has rows is taken as already shown. An empty one is read again at each call,
// so its first preset can appear without a change of category.
void VLShaderController::showFolder(const std::string& folder) {
  // The grid keeps its cells (and miniatures) while it shows the same folder.
  if (shaderMatrix_->activeFolder() == folder && shaderMatrix_->numberOfRows() > 0) return;
  if (!shaderMatrix_->setActiveFolderAndRead(folder))
    VLLog("VLShaderController: the shader folder '%s' cannot be listed", folder.c_str());
}

void VLShaderController::chooseCategory() {
  const std::string category = selectedCategory();
  // This entry stands for an action and has no folder, so the grid is left alone and the editor
  // opens at once.
  if (category == kCustomShadersDialog) return editCustomMaterial();
  if (category == kCustomCategory) {
    showFolder(customShaderFolder_);
    // With no preset file to pick, the custom category leads straight to the editor. The grid is
    // switched first, so it already shows the custom folder behind the dialog.
    if (!firstFileForCategory(kCustomCategory)) editCustomMaterial();
    return;
  }
  reloadShaderMatrix();
}

void VLShaderController::reloadShaderMatrix() {
  const std::string category = selectedCategory();
  if (category.empty()) return;
  // A category that starts with a slash is taken as a complete folder path; other names are
  // resolved by the workspace.
  showFolder(!category.empty() && category.front() == '/' ? category : VLWorkspace::pathToShadersForCategory(category));
}

std::optional<std::string> VLShaderController::firstFileForCategory(const std::string& category) const {
  const std::string folder = VLWorkspace::pathToShadersForCategory(category);
  std::vector<std::string> names;
  if (!VelloraArrayAdditions::readFilesFromFolder(names, folder, "xml") || names.empty()) return std::nullopt;
  return Paths::appendingPathComponent(folder, names.front());
}

// --- picking ---------------------------------------------------------------------------------

void VLShaderController::shaderControls() {
  if (!windowController_ || !windowController_->selectedLayersController()) return;
  VLLayersController& selection = *windowController_->selectedLayersController();
  // Both callers open an undo step beforehand, so switching the fill on and changing its type
  // belong to the same step as the preset that may follow.
  selection.setValueForKeyPath(vl::Value(true), KeyPaths::isFill);
  selection.setValueForKeyPath(vl::Value(kShadingFillType), KeyPaths::fillType);
  // The rotation applies to the shading fill the selection now has.
  rotateSlider_->setEnabled(true);
}

void VLShaderController::shaderSelectCell() {
  const VLShaderCell* cell = shaderMatrix_->selectedCell();
  // A click that hits no preset still turns the selection's fill into a shading fill, but leaves
  // the shader path as it was.
  if (!cell || cell->fullPath().empty()) {
    if (windowController_ && windowController_->document() && windowController_->selectedLayersController()) {
      VLArrangementCommands::UndoStep step(*windowController_->document());
      shaderControls();
    }
    return;
  }
  if (applyPreset(cell->fullPath(), vl::tagOf(shapeShaderPopUp_->selectedItem()), false))
    cellSelected_ = true;
  else
    updateControls();  // the grid shows the selection's own ball again
}

// Returns false without touching the document when there is no selection to write to or the ball
// has a problem. Both checks come before the undo step is opened, so a refused preset leaves no
// step behind.
bool VLShaderController::applyPreset(const std::string& fullPath, int32_t shape, bool resetHue) {
  if (!windowController_ || !windowController_->document() || !windowController_->selectedLayersController())
    return false;
  // A ball that cannot be read would shade the layers with nothing: they keep their look.
  if (const std::optional<std::string> problem = VLShaderBallFile::problemWithBall(fullPath)) {
    VLDocumentWindowFiles::showError(
        windowController_->mainWindow(),
        QStringLiteral("The shader ball \"%1\" cannot be used")
            .arg(QString::fromStdString(Paths::lastPathComponent(fullPath))),
        QString::fromStdString(*problem));
    return false;
  }
  VL3Document& document = *windowController_->document();
  VLArrangementCommands::UndoStep step(document);
  shaderControls();
  // This call and validateViewAndControlsWithUndo enclose the preset's own values. A further value
  // that belongs to a preset should be written between them as well.
  document.prepareValidateViewAndControlsWithUndo();
  VLLayersController& selection = *windowController_->selectedLayersController();
  // The short form keeps the library's location out of the document: "/p/Shaders/Metal/a.xml" is
  // stored as "Shaders/Metal/a.xml". A file outside the known folders keeps its full path.
  selection.setValueForKeyPath(vl::Value(relativePresetPath(fullPath)), KeyPaths::pathToShaderFile);
  if (resetHue) selection.setValueForKeyPath(vl::Value(0.0), KeyPaths::angleHue);
  selection.setValueForKeyPath(vl::Value(shape), KeyPaths::shaderShape);
  document.validateViewAndControlsWithUndo();
  updateProfileVisibility();
  step.name(localized("CHANGE_SHADER"));
  return true;
}

void VLShaderController::updateProfileVisibility() {
  const VLShaderCell* cell = shaderMatrix_->selectedCell();
  // The profile applies to balls, so it is hidden for an image preset. With no cell selected it
  // stays visible. Asking the cell may read its file if the kind is not yet known.
  shapeShaderPopUp_->setVisible(!(cell && cell->isCustomImage()));
}

void VLShaderController::selectCellAndCategoryForPath(const std::optional<std::string>& path) {
  std::string name;
  std::string category;
  if (path) {
    name = Paths::deletingPathExtension(Paths::lastPathComponent(*path));
    const std::string folder = Paths::deletingLastPathComponent(*path);
    // The custom folder is recognised by its path, since it may have any name on disk. For the
    // library the folder name is the category: "/p/Shaders/Metal/a.xml" gives the category "Metal"
    // and the name "a".
    category = withoutTrailingSlash(folder) == withoutTrailingSlash(customShaderFolder_)
                   ? std::string(kCustomCategory)
                   : Paths::lastPathComponent(folder);
  }
  // Without a path the category is empty, so the pop-up keeps its item and the grid shows that
  // item's folder with no cell chosen.
  if (!category.empty() && category != selectedCategory()) selectCategoryWithRepresentedObject(category);
  if (category == kCustomCategory) showFolder(customShaderFolder_);
  else reloadShaderMatrix();
  const VLShaderCell* selected = shaderMatrix_->selectedCell();
  // A selected cell that already has this exact path is left alone. Otherwise the cell is sought
  // by title and its row and column are turned into a running index; with four columns, row 2 and
  // column 1 would give 9. No match passes -1.
  if (!selected || !path || selected->fullPath() != *path) {
    int row = -1, column = -1;
    if (!name.empty() && shaderMatrix_->fromTitle(name, &row, &column))
      shaderMatrix_->selectCellAtIndex(row * VLShaderMatrix::kColumns + column);
    else
      shaderMatrix_->selectCellAtIndex(-1);
  }
  cellSelected_ = false;
}

void VLShaderController::doubleClick() {
  if (selectedCategory() == kCustomCategory) editCustomMaterial();
}

void VLShaderController::editCustomMaterial() {
  const VLShaderCell* cell = shaderMatrix_->selectedCell();
  // A ball of the custom folder is edited in place, whichever item shows it.
  const bool custom = cell && restBelow(cell->fullPath(), customShaderFolder_).has_value();
  // With no usable cell, a ball from the custom folder or the custom category chosen, the dialog
  // opens directly, titled by the cell or else by the category. Only a library preset goes on to
  // the copy below, which keeps the original file unchanged.
  if (!cell || cell->fullPath().empty() || custom || selectedCategory() == kCustomCategory) {
    customShaderDialogWithTitle(cell && !cell->fullPath().empty() ? cell->title() : std::string(kCustomCategory));
    return;
  }
  // A preset of the library is edited as a copy in the custom folder.
  if (const std::optional<std::string> copy = copyPresetToCustomFolder(cell->fullPath(), customShaderFolder_))
    customShaderDialogWithTitle(Paths::lastPathComponent(*copy));
}

std::optional<std::string> VLShaderController::copyPresetToCustomFolder(const std::string& preset,
                                                                        const std::string& customFolder) {
  const std::string title = Paths::deletingPathExtension(Paths::lastPathComponent(preset));
  // The copy is named after the localized title, so it reads like the preset the user saw. The
  // unique name keeps an earlier copy from being replaced; if no path can be formed, the function
  // logs and returns nothing.
  const std::optional<std::string> named = VLShaderBallFile::pathForBallNamed(customFolder, localized(title, kNamesTable));
  const std::optional<std::string> target = named ? Paths::generateUniqueFileName(*named) : std::nullopt;
  bool copied = false;
  if (target) {
    Paths::createDirectoriesWithAttributes(customFolder);
    // A picture cannot simply be copied, because the target is a ball file: it is first wrapped in
    // a preset dictionary. A preset file is copied as it stands.
    if (Paths::hasImageExtention(preset)) {
      const std::optional<vl::Dictionary> dictionary =
          VLCustomShaderController::customShaderDictionaryFromImage(vl::Image::imageWithContentsOfFile(preset));
      copied = dictionary && VLShaderBallFile::writeBall(*dictionary, *target);
    } else {
      std::error_code ec;
      // canonical follows links and reports a missing source through ec, which then skips the
      // copy. With copy_options::none an existing target counts as an error and is not
      // overwritten.
      const std::filesystem::path source = std::filesystem::canonical(preset, ec);
      copied = !ec && std::filesystem::copy_file(source, *target, std::filesystem::copy_options::none, ec) && !ec;
    }
  }
  if (!copied) {
    VLLog("Error: Can't copy file to %s", target ? target->c_str() : customFolder.c_str());
    return std::nullopt;
  }
  return target;
}

void VLShaderController::customShaderDialogWithTitle(const std::string& title) {
  // The dialog controller is shared and may answer after this panel is destroyed; the guarded
  // pointer turns such an answer into nothing.
  QPointer<VLShaderController> self(this);
  VLCustomShaderController::sharedCustomShaderController()->showDialogWithDelegate(
      window(),
      [self](int returnCode, const std::string& path) {
        if (self) self->sheetDidEnd(returnCode, path);
      },
      title);
}

void VLShaderController::sheetDidEnd(int returnCode, const std::string& path) {
  if (returnCode == VLCustomShaderController::kApplyTag) {
    if (path.empty()) return;
    // Selection comes first because applyPreset ends by setting the profile's visibility from the
    // selected cell. The ball is then applied with the first profile and a hue angle of 0.
    selectCellAndCategoryForPath(path);
    applyPreset(path, 0, true);
    return;
  }
  const std::string category = selectedCategory();
  // After closing without applying, the pop-up may still stand on the dialog entry, which is no
  // folder. Selecting by the current cell, or by the dialog's path if there is none, brings it
  // back to a real category.
  if (category == kCustomShadersDialog || category == kCustomCategory) {
    const VLShaderCell* cell = shaderMatrix_->selectedCell();
    selectCellAndCategoryForPath(cell ? std::optional<std::string>(cell->fullPath())
                                      : (path.empty() ? std::nullopt : std::optional<std::string>(path)));
  }
}

void VLShaderController::setControlsEnabled(bool enabled) {
  categoryPopUp_->setEnabled(enabled);
  shaderMatrix_->setEnabled(enabled);
}

void VLShaderController::updateControls() {
  std::shared_ptr<VL3Layer> layer;
  if (windowController_ && windowController_->canvas()) layer = windowController_->canvas()->selectedLayer();
  // Only a locked layer disables the pop-up and the grid; with no layer selected they stay
  // enabled, so the library can still be browsed.
  setControlsEnabled(!(layer && layer->isLocked()));
  const std::shared_ptr<VL3StyleUnit2D> style = layer ? layer->styleUnit2D() : nullptr;
  if (style && style->shaderUnit()) {
    // A layer with another fill type passes no path, so the grid shows no preset as chosen even if
    // the shader unit still remembers one.
    selectCellAndCategoryForPath(style->fillType() == kShadingFillType ? style->shaderUnit()->pathToShaderFile()
                                                                       : std::nullopt);
    updateProfileVisibility();
  }
  rotateSlider_->setEnabled(style && style->fillType() == kShadingFillType);
  if (rotateBinding_) rotateBinding_->refresh();
  shaderMatrix_->sizeToCells();
}

void VLShaderController::testSlider() { VLLog("testSlider in VLShaderController"); }
