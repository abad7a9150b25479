/*
 * Builds the effects and mask sections of the style inspector in code, and holds the rules that
 * turn a mask choice into a stored reference and read it back. The builders create, name and place
 * widgets and return them in a struct; they connect no signals and fill in no document values.
 * Widths derive from kWidth, so the host's present size plays no part. referenceForChoice produces
 * a relative folder with a file name, or whatever the sandbox copy yields. categoryOfReference
 * then handles references with a folder, and sandboxCopyOfReference handles plain names.
 */
#include "Window/VLStyleInspectorEffects.h"

#include "Window/VLDocumentWindow.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QStackedWidget>

#include <cmath>
#include <numbers>

#include "Browsers/VLImageBrowserView.h"
#include "Controls/VLBackgroundView.h"
#include "Controls/VLCheckBox.h"
#include "Controls/VLCircularSlider.h"
#include "Controls/VLColorWell.h"
#include "Controls/VLEnvironmentInterface.h"
#include "Controls/VLFillModeCell.h"
#include "Controls/VLPopUpButton.h"
#include "Controls/VLRadioMatrix.h"
#include "Controls/VLSharpImageView.h"
#include "Controls/VLSkin.h"
#include "Controls/VLSlider.h"
#include "Controls/VLStepper.h"
#include "Controls/VLStereoSlider.h"
#include "Controls/VLTextField.h"
#include "Window/VLStyleInspectorFill.h"
#include "KWSecurityScopedBookmark.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/ConfinedPath.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/UserDefaults.h"
#include "VLWorkspace.h"

namespace {

using VLStyleInspectorViews::localized;

// Returns the widget with its own type, so a call can wrap the construction. Without an accessible
// key, the untranslated object name doubles as the accessible name.
template <class W>
W* named(W* widget, const char* name, const char* accessibleKey = nullptr) {
  widget->setObjectName(QString::fromUtf8(name));
  widget->setAccessibleName(accessibleKey ? localized(accessibleKey) : QString::fromUtf8(name));
  return widget;
}

QLabel* caption(QWidget* parent, const char* key, int x, int y, int width) {
  return VLStyleInspectorViews::caption(parent, key, QRect(x, y, width, 21));
}

VLColorWell* colorWell(QWidget* parent, const char* name, const char* key, int x, int y) {
  auto* well = named(new VLColorWell(parent), name, key);
  // Called by hand because the well is created in code here, not loaded from an interface file.
  well->awakeFromInterface();
  well->setGeometry(x, y, 44, 24);
  return well;
}

VLCheckBox* check(QWidget* parent, const char* name, const char* key, int x, int y, int width = 150) {
  auto* box = named(new VLCheckBox(localized(key), parent), name, key);
  box->setGeometry(x, y, width, 21);
  return box;
}

// A row "caption field stepper [slider]" at y; the slider when sliderWidth > 0.
VLNumberControls numberRow(QWidget* parent, const char* name, const char* key, int x, int y, double min,
                           double max, double increment, int sliderWidth) {
  // Offsets from x: caption 0 to 52, field 52 to 92, stepper 93 to 108, slider from 112. A row
  // without a slider leaves controls.slider as the struct initialises it, so users of the result
  // must allow for that.
  VLNumberControls controls;
  caption(parent, key, x, y, 52);
  const std::string base(name);
  // Object names are built from the base name: "blurShadow" gives "blurShadowTextField",
  // "blurShadowStepper" and "blurShadowSlider".
  controls.field = named(new VLTextField(parent), (base + "TextField").c_str(), key);
  controls.field->setGeometry(x + 52, y, 40, 21);
  controls.stepper = named(new VLStepper(parent), (base + "Stepper").c_str(), key);
  controls.stepper->setMinValue(min);
  controls.stepper->setMaxValue(max);
  controls.stepper->setIncrement(increment);
  controls.stepper->setFrame(QRect(x + 93, y - 2, 15, VLStepper::kHeight));
  if (sliderWidth > 0) {
    controls.slider = named(new VLSlider(parent), (base + "Slider").c_str(), key);
    // The slider moves in whole units and the casts drop any fraction of the limits. The rows with
    // a step of 0.5 are built without a slider.
    controls.slider->setRange(static_cast<int>(min), static_cast<int>(max));
    controls.slider->setGeometry(x + 112, y, sliderWidth, 21);
  }
  return controls;
}

VLStereoSlider* pad(QWidget* parent, const char* name, const char* key, int x, int y) {
  auto* slider = named(new VLStereoSlider(parent), name, key);
  // The pad's radius limit comes from the shared rules, so both shadow pads in the effects section
  // cover the same range.
  slider->setMaxRadius(VLEffectsRules::kShadowPadMaxRadius);
  slider->setGeometry(x, y, 60, 60);
  return slider;
}

// The sections are laid out for the inspector column's width, whatever
// their host measures before the column is first shown.
constexpr int kWidth = kDocumentInspectorWidth;

void fillHost(QWidget* host, QWidget* view, int height) {
  // The minimum height stops a layout from squeezing the section, whose children sit at fixed
  // positions and would be cut off.
  host->setMinimumHeight(height);
  host->resize(kWidth, height);
  view->setGeometry(0, 0, kWidth, height);
}

}  // namespace

VLStyleInspectorEffectsUI buildStyleInspectorEffects(QWidget* host) {
  VLStyleInspectorEffectsUI ui;
  ui.view = named(new QWidget(host), "effectsView", "Effects");
  const int width = kWidth;

  ui.shadowTypeButtonsMatrix = named(
      new VLRadioMatrix({{"Shadow", kShadowTypeShadowTag, "VL_shadow_1", "VL_shadow_1_on"},
                         {"Glow", kShadowTypeGlowTag, "VL_shadow_2", "VL_shadow_2_on"}},
                        QSize(80, 23), [] { return new VLFillModeCell; }, true, ui.view),
      "shadowTypeButtonsMatrix", "Effect Type");
  // The cast holds because the factory passed above makes a VLFillModeCell for each cell.
  static_cast<VLFillModeCell*>(ui.shadowTypeButtonsMatrix->cellAtRow(0, 0))->setTagPosition(0);
  static_cast<VLFillModeCell*>(ui.shadowTypeButtonsMatrix->cellAtRow(0, 1))->setTagPosition(-1);
  // Two cells of 80 make 160, which centres the pair in the column.
  ui.shadowTypeButtonsMatrix->move((width - 160) / 2, 6);

  ui.shadowTabView = named(new QStackedWidget(ui.view), "shadowTabView");
  ui.shadowTabView->setGeometry(0, 34, width, 250);
  // The pages are created without a parent; addWidget below hands them to the stack, which then
  // owns and deletes them.
  ui.shadowPage = named(new QWidget, "shadow");
  ui.shadowPage->setProperty("identifier", QStringLiteral("shadow"));
  ui.glowPage = named(new QWidget, "glow");
  ui.glowPage->setProperty("identifier", QStringLiteral("glow"));
  ui.shadowTabView->addWidget(ui.shadowPage);
  ui.shadowTabView->addWidget(ui.glowPage);

  // Drop shadow: switch and colour, then the pad beside blur, offset and azimuth.
  QWidget* page = ui.shadowPage;
  ui.isShadowCheck = check(page, "isShadowCheck", "Drop Shadow", 10, 4);
  ui.shadowColorWell = colorWell(page, "shadowColorWell", "Shadow Color", width - 54, 2);
  ui.shadowSlider = pad(page, "shadowSlider", "Shadow Offset", 10, 32);
  // The slider begins at 78 + 112 = 190 and takes the remaining width less a margin of 8.
  ui.blurShadow = numberRow(page, "blurShadow", "Blur", 78, 32, 0, 50, 1, width - 78 - 112 - 8);
  // Offsets may be negative and move in steps of 0.5; the final 0 asks for no slider, as in the
  // angle row.
  ui.offSetShadow = numberRow(page, "offSetShadow", "Offset", 78, 58, -100, 100, 0.5, 0);
  ui.azimuthShadow = numberRow(page, "azimuthShadow", "Angle", 78, 84, 0, 360, 1, 0);

  // Inner shadow.
  ui.innerShadowCheck = check(page, "innerShadowCheck", "Inner Shadow", 10, 118);
  ui.innerShadowSlider = pad(page, "innerShadowSlider", "Inner Shadow Offset", 10, 146);
  ui.offSetInnerShadow = numberRow(page, "offSetInnerShadow", "Offset", 78, 150, -100, 100, 0.5, 0);
  ui.azimuthInnerShadow = numberRow(page, "azimuthInnerShadow", "Angle", 78, 176, 0, 360, 1, 0);

  // Glow.
  page = ui.glowPage;
  ui.glowCheck = check(page, "glowCheck", "Glow", 10, 4);
  ui.glowColorWell = colorWell(page, "glowColorWell", "Glow Color", width - 54, 2);
  // The same sum as for the shadow's blur row, but with rows starting at x = 10.
  const int sliderWidth = width - 10 - 112 - 8;
  ui.glowBlurControls = numberRow(page, "glowBlur", "Blur", 10, 36, 0, 50, 1, sliderWidth);
  ui.glowWidthControls = numberRow(page, "glowWidth", "Width", 10, 64, 0, 100, 1, sliderWidth);
  ui.glowTintCheckButton = check(page, "glowTintCheckButton", "Tint", 10, 96);
  ui.glowTintColorWell = colorWell(page, "glowTintColorWell", "Tint Color", width - 54, 94);

  // 34 is the space above the pages and 210 the part of a page that counts: the lowest row starts
  // at 176 and ends at 197. A row added further down needs a larger number here.
  fillHost(host, ui.view, 34 + 210);
  return ui;
}

VLStyleInspectorMaskUI buildStyleInspectorMask(QWidget* host, const QString& browserIdentifier, bool withMaskImage) {
  VLStyleInspectorMaskUI ui;
  ui.view = named(new QWidget(host), "maskSectionView", "Mask");
  const int width = kWidth;

  ui.maskCategoryPopUpButton = named(new VLPopUpButton(ui.view), "maskCategoryPopUpButton", "Mask Category");
  ui.maskCategoryPopUpButton->setGeometry(10, 6, width - 20, VLPopUpButton::kHeight);

  ui.maskBrowserBackgroundView = named(new VLBackgroundView(ui.view), "maskBrowserBackgroundView");
  ui.maskBrowserBackgroundView->setBackgroundColor(VLSkin::sharpBackgroundViewColor());
  ui.maskBrowserBackgroundView->setMouseDownCanMoveWindow(false);
  ui.maskBrowserBackgroundView->setGeometry(0, 36, width, 178);
  ui.maskImageBrowser = named(new VLImageBrowserView(ui.maskBrowserBackgroundView), "maskImageBrowser", "Masks");
  // The identifier is set before awakeFromNib, so it is already in place when the browser sets
  // itself up.
  ui.maskImageBrowser->setIdentifier(browserIdentifier);
  ui.maskImageBrowser->awakeFromNib();
  ui.maskImageBrowser->setGeometry(0, 0, width, 178);

  // Without the picture view its area stays blank, since the angle and offset controls keep their
  // positions. Callers that pass false must not expect ui.maskImageView to be set.
  if (withMaskImage) {
    ui.maskImageView = named(new VLSharpImageView(ui.view), "maskImageView", "Mask Image");
    ui.maskImageView->setGeometry(10, 224, 90, 60);
  }
  caption(ui.view, "Angle", 120, 218, 50);
  ui.maskAngleSlider = named(new VLCircularSlider(ui.view), "maskAngleSlider", "Mask Angle");
  ui.maskAngleSlider->setGeometry(120, 240, 40, 40);
  caption(ui.view, "Offset", width - 70, 218, 60);
  ui.maskOffsetSlider = named(new VLStereoSlider(ui.view), "maskOffsetSlider", "Mask Offset");
  ui.maskOffsetSlider->setGeometry(width - 62, 240, 48, 48);

  // The offset pad reaches lowest, to 240 + 48 = 288, which leaves 8 below it.
  fillHost(host, ui.view, 296);
  return ui;
}

namespace VLEffectsRules {

// The stored azimuth is a fraction of a full turn and the pad is set in radians: 0.25 gives about
// 1.571. The offset becomes the radius unchanged.
ShadowPad padForShadow(double azimuth, double offset) { return {azimuth * 2 * std::numbers::pi, offset}; }

// The way back takes degrees, not the radians that padForShadow returns: 90 gives 0.25.
ShadowDirection shadowForPad(double angleDegrees, double radius) { return {angleDegrees / 360.0, radius}; }

}  // namespace VLEffectsRules

namespace VLMaskCategories {

namespace {

std::string fileName(const std::string& path) {
  const size_t slash = path.rfind('/');
  // "a/b.png" gives "b.png", a name without a slash is returned whole, and a path ending in a
  // slash gives an empty name.
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool isAbsolute(const std::string& path) { return !path.empty() && path.front() == '/'; }

std::string stripTrailingSeparators(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

}  // namespace

const std::vector<std::string>& ignoredFolders() {
  static const std::vector<std::string> folders = {"fx", kMasksFolderName, "3DEnvironment", "3DPanoramas",
                                                   "Normals"};
  return folders;
}

bool fillMasksPopupMenu(vl::PopUpButton* popUp, std::function<void(QAction*)> action,
                        const std::optional<std::string>& texturesFolder) {
  return VLEnvironmentInterface::importPaths({kMasksFolderName}, popUp, std::move(action), std::nullopt,
                                             ignoredFolders(), kRecentsIdentifierPrefix, texturesFolder);
}

bool pathLiesInFolder(const std::string& path, const std::string& folder) {
  // An empty folder must not count as a prefix of everything.
  if (folder.empty() || path.empty()) return false;
  const std::string base = stripTrailingSeparators(folder);
  // A path shorter than the folder fails here too, so the index below stays within the string once
  // the equal case has returned.
  if (path.compare(0, base.size(), base) != 0) return false;
  if (path.size() == base.size()) return true;
  // The character after the prefix must be a slash, so "/a/Masks2" does not lie in "/a/Masks". The
  // root already ends in its slash and needs no further one.
  return base == "/" || path[base.size()] == '/';
}

std::string folderToLoad(const std::string& categoryPath, const std::optional<std::string>& customFolder,
                         const std::string& texturesFolder) {
  std::string folder = categoryPath;
  // A category anywhere inside the custom folder loads the whole custom folder, not just the
  // subfolder.
  if (customFolder && pathLiesInFolder(categoryPath, *customFolder)) folder = *customFolder;
  // Relative folders count from the textures folder: "Grunge" with "/T" gives "/T/Grunge". This
  // comes after the custom folder check, so a relative custom folder is completed as well.
  if (!isAbsolute(folder)) folder = QDir(QString::fromStdString(texturesFolder)).filePath(QString::fromStdString(folder)).toStdString();
  return folder;
}

std::optional<std::string> referenceForChoice(const std::optional<std::string>& category,
                                              const std::string& picturePath) {
  if (picturePath.empty()) return std::nullopt;
  // A relative category makes the reference from the category and the bare file name: "Grunge/"
  // and "/T/Grunge/a.png" give "Grunge/a.png". Nothing is copied in this case.
  if (category && !category->empty() && !isAbsolute(*category))
    return stripTrailingSeparators(*category) + "/" + fileName(picturePath);
  // Otherwise the picture is copied into the sandbox, which needs an absolute path; a relative
  // picture without a relative category gives no reference.
  if (!isAbsolute(picturePath)) return std::nullopt;
  std::optional<std::string> copy = VLWorkspace::sandboxFile(picturePath);
  if (!copy) VLLog("The mask picture '%s' could not be copied into the sandbox", picturePath.c_str());
  return copy;
}

std::string folderPart(const std::string& reference) {
  const size_t slash = reference.rfind('/');
  // "a/b/c.png" gives "a/b". Both "c.png" and "/c.png" give an empty string, so neither counts as
  // having a folder.
  return slash == std::string::npos ? std::string() : reference.substr(0, slash);
}

std::optional<std::string> categoryOfReference(const std::string& reference, const std::string& texturesFolder) {
  const std::string folder = folderPart(reference);
  if (folder.empty()) return std::nullopt;
  // The resolved path serves only as a test. The result is the folder as written in the reference,
  // so it stays relative and can be compared with menu categories.
  if (!vl::ConfinedPath::resolve(texturesFolder, folder, "mask category")) return std::nullopt;
  return folder;
}

std::optional<std::string> sandboxCopyOfReference(const std::string& reference) {
  // A reference with a folder part is turned down here, before any path is built; such references
  // belong to categoryOfReference.
  if (!vl::ConfinedPath::isPlainName(reference)) {
    VLLog("The mask reference '%s' names no sandbox copy", reference.c_str());
    return std::nullopt;
  }
  return vl::ConfinedPath::resolve(VLWorkspace::getSandboxResourcesPath(), reference, "mask reference");
}

std::string copiedBaseName(const std::string& reference) {
  const size_t mark = reference.find(kSandboxCopyMark);
  // Cuts at the first mark, so the mark and whatever follows it are dropped. A name without the
  // mark comes back unchanged.
  return mark == std::string::npos ? reference : reference.substr(0, mark);
}

std::string itemName(const std::optional<std::string>& representedObject, const std::string& itemPath,
                     const std::string& referenceFolder) {
  // A represented object wins over the path; without one, the name is put together in the same
  // folder and file form that references use.
  if (representedObject && !representedObject->empty()) return *representedObject;
  return referenceFolder.empty() ? fileName(itemPath) : referenceFolder + "/" + fileName(itemPath);
}

int rememberCustomChoice(const std::vector<std::string>& chosenPaths) {
  vl::UserDefaults& defaults = vl::UserDefaults::standardUserDefaults();
  if (chosenPaths.size() == 1 && QFileInfo(QString::fromStdString(chosenPaths.front())).isDir()) {
    // The bookmark is made before the stored file list is removed, so a failure leaves the earlier
    // choice in the defaults.
    if (const auto bookmark = KWSecurityScopedBookmark::bookmarkForPath(chosenPaths.front())) {
      defaults.removeObjectForKey(Keys::RecentMasksCustomFileURLList);
      defaults.setObjectForKey(vl::Value(*bookmark), Keys::RecentMasksCustomFolderURL);
    } else {
      VLLog("No bookmark could be made of the mask folder '%s'", chosenPaths.front().c_str());
    }
    return VLEnvironmentInterface::kCustomFolderTag;
  }
  vl::Array bookmarks;
  // Paths that yield no bookmark are left out, so the stored list can be shorter than the choice.
  for (const std::string& path : chosenPaths)
    if (const auto bookmark = KWSecurityScopedBookmark::bookmarkForPath(path)) bookmarks.push_back(vl::Value(*bookmark));
  // The folder and the file list replace one another: storing one removes the other, so a reader
  // need not decide which is newer.
  defaults.removeObjectForKey(Keys::RecentMasksCustomFolderURL);
  defaults.setObjectForKey(vl::Value(bookmarks), Keys::RecentMasksCustomFileURLList);
  return VLEnvironmentInterface::kCustomFilesTag;
}

int rememberedCategoryIndex() {
  // Uses the same key as rememberCategoryIndex. The stored index is not checked against the menu
  // here, so the caller has to make sure that it still fits.
  return static_cast<int>(vl::UserDefaults::standardUserDefaults().integerForKey(Keys::RecentMasksSelectedIndex));
}

void rememberCategoryIndex(int index) {
  vl::UserDefaults::standardUserDefaults().setInteger(index, Keys::RecentMasksSelectedIndex);
}

}  // namespace VLMaskCategories
