/*
 * Runs the sheet that edits shader balls, the small XML presets of a lit sphere or of a picture.
 * The light values live in members that the controls mirror; a change updates the member, shows it
 * on the partner controls and calls reDraw, which drops the cached previews so that the next
 * request renders through the image filters. Loading a file resets the editor, fills the members
 * and picks the lit or the image mode, and saving writes by that same mode. Closing saves or
 * reverts the selected ball, then hands its path to the delegate once.
 */
#include "Window/VLCustomShaderController.h"

#include <QApplication>
#include <QDesktopServices>
#include <QEvent>
#include <QFileDialog>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLayout>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSlider>
#include <QTabWidget>
#include <QUrl>
#include <cmath>
#include <filesystem>

#include "Browsers/VLShaderCell.h"
#include "Browsers/VLShaderMatrix.h"
#include "Controls/VLCheckBox.h"
#include "Controls/VLColorWell.h"
#include "Controls/VLRenameTextView.h"
#include "Controls/VLSlider.h"
#include "Controls/VLStepper.h"
#include "Controls/VLTextField.h"
#include "Filters/VLEffectFilters.h"
#include "Filters/VLShaderCalculator.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/ConfinedPath.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Graphics/BitmapImageRep.h"
#include "Platform/Graphics/GraphicsContext.h"
#include "Platform/ImageFilter/FilterContext.h"
#include "VLPreferencesController.h"
#include "VLShaderBallFile.h"
#include "VLWorkspace.h"
#include "VelloraArrayAdditions.h"
#include "VelloraColorAdditions.h"
#include "VelloraFilterImageAdditions.h"
#include "VelloraGraphicsContextAdditions.h"
#include "VelloraImageAdditions.h"
#include "VelloraStringAdditions.h"
#include "Window/VLCustomShaderDialog.h"
#include "Window/VLCustomShaderPreviews.h"

namespace {

using BallKeys = VLShaderBallFile::Keys;
namespace Paths = VelloraStringAdditions;

constexpr double kTwoPi = 2 * M_PI;
// The image preset's turn uses this value of pi.
constexpr double kImageTurnPi = 3.14159;
constexpr int kBallPixels = 512;
constexpr double kTabShift = 163;

// The QPointer turns null when the dialog is deleted, so the next request for the shared
// controller builds a new one instead of returning a dangling pointer.
QPointer<VLCustomShaderController>& sharedInstance() {
  static QPointer<VLCustomShaderController> shared;
  return shared;
}

VLCustomShaderController::OpenPanel& openPanelHook() {
  static VLCustomShaderController::OpenPanel panel;
  return panel;
}

// "#0.##" (decimals 2) and "#0.#" (decimals 1).
QString formatNumber(double value, int decimals) {
  // With two decimals 0.5 becomes "0.50" and then "0.5", and 10 becomes "10.00", "10." and "10". A
  // value of -0.001 gives "-0.00", which shrinks to "-0" and is shown as "0". Zeros are cut only
  // behind a decimal point, so "20" keeps its own.
  QString text = QString::number(value, 'f', decimals);
  if (text.contains('.')) {
    while (text.endsWith('0')) text.chop(1);
    if (text.endsWith('.')) text.chop(1);
  }
  if (text == QLatin1String("-0")) text = QStringLiteral("0");
  return text;
}

// std::clamp hands a NaN straight back, so values that are not finite are turned into the lower
// bound first.
double clampTo(double v, double lo, double hi) { return std::isfinite(v) ? std::clamp(v, lo, hi) : lo; }

vl::Color colorOfWell(const VLColorWell* well) { return VelloraColorAdditions::convertToNormalModel(well->color()); }

// The sample letter: a white "A" on transparent, 256 pixels.
vl::FilterImagePtr sampleLetterImage() {
  QImage letter(256, 256, QImage::Format_RGBA8888_Premultiplied);
  letter.fill(Qt::transparent);
  QPainter painter(&letter);
  painter.setRenderHint(QPainter::Antialiasing);
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setBold(true);
  font.setPixelSize(230);
  painter.setFont(font);
  painter.setPen(Qt::white);
  painter.drawText(letter.rect(), Qt::AlignCenter, QStringLiteral("A"));
  // The painter must be finished before the pixels are read below.
  painter.end();
  // The row stride is passed along with the size because QImage decides by itself how long a row
  // is in memory.
  return vl::FilterImage::imageWithBitmap(letter.constBits(), letter.width(), letter.height(),
                                          size_t(letter.bytesPerLine()));
}

vl::FilterImagePtr filterImageOfFile(const std::string& path) {
  vl::ImagePtr image = vl::Image::imageWithContentsOfFile(path);
  if (!image || !image->isValid()) {
    VLLog("The picture %s cannot be read", path.c_str());
    return nullptr;
  }
  return VelloraFilterImageAdditions::CIImage(*image);
}

}  // namespace

// --- the instance -----------------------------------------------------------------------------

VLCustomShaderController* VLCustomShaderController::sharedCustomShaderController() {
  QPointer<VLCustomShaderController>& shared = sharedInstance();
  if (!shared) shared = new VLCustomShaderController();
  return shared;
}

void VLCustomShaderController::setOpenPanel(OpenPanel panel) { openPanelHook() = std::move(panel); }

VLCustomShaderController::VLCustomShaderController(QWidget* parent) : QDialog(parent) {
  setObjectName(QString::fromLatin1(kWindowNibName));
  resImage_ = std::make_shared<vl::Image>(vl::Size(kBallPreviewSize, kBallPreviewSize));
  pathToCustomFolder_ = VLPreferencesController::folderCustomShaders();
  awakeFromNib();
}

VLCustomShaderController::~VLCustomShaderController() = default;

void VLCustomShaderController::awakeFromNib() {
  ui_ = std::make_unique<VLCustomShaderDialogUI>(buildCustomShaderDialog(this));
  VLCustomShaderDialogUI& ui = *ui_;
  // With this constraint the dialog follows its layout's size hint, so the new tab width set in
  // changeTabView resizes the whole sheet.
  layout()->setSizeConstraint(QLayout::SetFixedSize);
  shaderMatrix_ = ui.shaderMatrix;
  tabView_ = ui.tabView;
  imageView_ = ui.imageView;
  applyButton_ = ui.applyButton;
  cancelButton_ = ui.cancelButton;
  scrollView_ = ui.scrollView;
  controlsView_ = ui.controlsView;
  imView_ = ui.imView;
  letterView_ = ui.letterView;
  letterView2_ = ui.letterView2;
  colorBallWell_ = ui.colorBallWell;
  colorSpecWell_ = ui.colorSpecWell;
  colorDiffuseWell_ = ui.colorDiffuseWell;
  azimuthSlider_ = ui.azimuthSlider;
  elevationSlider_ = ui.elevationSlider;
  specShineSlider_ = ui.specShineSlider;
  specShineTextField_ = ui.specShineTextField;
  specShineStepper_ = ui.specShineStepper;
  specSpotSlider_ = ui.specSpotSlider;
  specSpotTextField_ = ui.specSpotTextField;
  specBorderTextField_ = ui.specBorderTextField;
  specBorderStepper_ = ui.specBorderStepper;
  diffiseShineSlider_ = ui.diffiseShineSlider;
  diffiseShineTextField_ = ui.diffiseShineTextField;
  diffuseShineStepper_ = ui.diffuseShineStepper;
  diffuseSpotSlider_ = ui.diffuseSpotSlider;
  diffuseSpotTextField_ = ui.diffuseSpotTextField;
  diffuseBorderTextField_ = ui.diffuseBorderTextField;
  diffuseBorderStepper_ = ui.diffuseBorderStepper;
  rotateSlider_ = ui.rotateSlider;
  rotateSlider2_ = ui.rotateSlider2;
  checkBoxMiniSpec_ = ui.checkBoxMiniSpec;
  addControls_ = ui.addControls;
  closeTextureButton_ = ui.closeTextureButton;
  draggedModeButton_ = ui.draggedModeButton;
  newBallButton_ = ui.newBallButton;
  imageBallButton_ = ui.imageBallButton;

  isImageMode_ = false;
  image_.reset();
  setSliderRange(azimuthSlider_, 0, kTwoPi);
  setSliderRange(elevationSlider_, 0, M_PI);
  // The sliders are cast to their common base because an initializer list needs one element type.
  for (QSlider* s : {static_cast<QSlider*>(specShineSlider_), static_cast<QSlider*>(diffiseShineSlider_)})
    setSliderRange(s, 0, 20);
  for (QSlider* s : {static_cast<QSlider*>(specSpotSlider_), static_cast<QSlider*>(diffuseSpotSlider_)})
    setSliderRange(s, 0, 1);
  setSliderRange(rotateSlider_, 0, kTwoPi);
  setSliderRange(rotateSlider2_, 0, 1);
  for (VLStepper* s : {specShineStepper_, diffuseShineStepper_}) {
    s->setMinValue(0);
    s->setMaxValue(20);
    s->setIncrement(1);
  }
  for (VLStepper* s : {specBorderStepper_, diffuseBorderStepper_}) {
    s->setMinValue(0);
    s->setMaxValue(1);
    s->setIncrement(0.1);
  }
  setSliderRange(ui.scaleShadingSlider, 0, 40);
  setSliderRange(ui.radiusHFFMSlider, 1, 40);
  draggedModeButton_->setChecked(VLPreferencesController::shaderDialogDraggedMode());
  imView_->setController(this);
  letterView_->setController(this);
  letterView2_->setController(this);

  VLEffectFilters::registerFilters();
  cropFilter_ = vl::Filter::withName("CICrop");
  if (cropFilter_) cropFilter_->setInput("inputRectangle", vl::Value(vl::Rect(0, 0, kBallPixels, kBallPixels)));
  circleFilter_ = vl::Filter::withName("VLCircleCreatorFilter");
  if (circleFilter_) {
    circleFilter_->setDefaults();
    circleFilter_->setInput("size", vl::Value(double(kBallPixels)));
    // SmpImage_ is taken while the colour is white and serves as the sample image of each light
    // pass. cimage later puts the ball's colour into this same filter to make the disc that the
    // passes light.
    circleFilter_->setInput("color", vl::Value(vl::FilterColor::make(1, 1, 1, 1)));
    SmpImage_ = circleFilter_->outputImage();
  }
  filter_ = vl::Filter::withName("CustomShaderFilter");
  if (filter_) filter_->setDefaults();
  // A missing filter is logged and does not stop the dialog; cimage then returns null for a lit
  // ball, while an image preset can still be drawn because it needs none of the three.
  if (!cropFilter_ || !circleFilter_ || !filter_) VLLog("The custom shader editor lacks its image filters");

  // The letter previews.
  fontImage_ = sampleLetterImage();
  hffmFilter_ = vl::Filter::withName("CIHeightFieldFromMask");
  shadingFilter_ = vl::Filter::withName("CIShadedMaterial");
  sourseInFilter_ = vl::Filter::withName("CISourceInCompositing");
  embossFilter_ = vl::Filter::withName("CIMultiplyBlendMode");
  // Defaults go in before the letter image is set as input, so that they cannot overwrite it.
  for (const vl::FilterPtr& f : {hffmFilter_, shadingFilter_, sourseInFilter_, embossFilter_})
    if (f) f->setDefaults();
  if (hffmFilter_) hffmFilter_->setInputImage(fontImage_);
  // The two sliders start from the filters' own inputs, so the controls and the first preview
  // agree; 10 stands in when a filter is missing.
  setSliderDouble(ui.scaleShadingSlider, shadingFilter_ ? shadingFilter_->numberInput("inputScale", 10) : 10);
  setSliderDouble(ui.radiusHFFMSlider, hffmFilter_ ? hffmFilter_->numberInput("inputRadius", 10) : 10);
  closeTextureButton_->setEnabled(false);

  // Connected after the ranges and start values are in place, so that setting up the controls does
  // not run their handlers on a half-built editor.
  connectControls();
  setUpBallList();
}

void VLCustomShaderController::connectControls() {
  VLCustomShaderDialogUI& ui = *ui_;
  // The handlers pass the control along as the sender, and changeMainSpecular finds by that
  // pointer which light value to change.
  for (QSlider* s : {static_cast<QSlider*>(azimuthSlider_), static_cast<QSlider*>(elevationSlider_),
                     static_cast<QSlider*>(specShineSlider_), static_cast<QSlider*>(specSpotSlider_),
                     static_cast<QSlider*>(diffiseShineSlider_), static_cast<QSlider*>(diffuseSpotSlider_)})
    connect(s, &QSlider::valueChanged, this, [this, s] { changeMainSpecular(s); });
  // editingFinished comes on Enter or when the focus leaves, not per keystroke, so a half-typed
  // number is not clamped and rewritten under the user's hands.
  for (VLTextField* f : {specShineTextField_, specSpotTextField_, specBorderTextField_, diffiseShineTextField_,
                         diffuseSpotTextField_, diffuseBorderTextField_})
    connect(f, &QLineEdit::editingFinished, this, [this, f] { changeMainSpecular(f); });
  for (VLStepper* s : {specShineStepper_, specBorderStepper_, diffuseShineStepper_, diffuseBorderStepper_})
    connect(s, &VLStepper::valueChanged, this, [this, s] { changeMainSpecular(s); });
  for (VLColorWell* w : {colorBallWell_, colorSpecWell_, colorDiffuseWell_})
    connect(w, &VLColorWell::objectValueChanged, this, [this, w] { changeMainSpecular(w); });
  connect(rotateSlider_, &QSlider::valueChanged, this, [this] { rotate(rotateSlider_); });
  connect(rotateSlider2_, &QSlider::valueChanged, this, [this] { reDraw(); });
  // clicked is sent for the user's own clicks and not for setChecked, so controlsToDefault can
  // tick the box without running this handler.
  connect(checkBoxMiniSpec_, &QCheckBox::clicked, this, [this] { desabledAllMiniSpecular(checkBoxMiniSpec_); });
  connect(addControls_, &QPushButton::clicked, this, [this] { addControls(); });
  connect(draggedModeButton_, &QCheckBox::clicked, this, [this] { draggedModeCheck(); });
  connect(ui.defaultButton, &QPushButton::clicked, this, [this] { toDefault(); });
  connect(ui.newBallButton, &QPushButton::clicked, this, [this] { addNewBall(); });
  connect(ui.copyBallButton, &QPushButton::clicked, this, [this] { copyBall(); });
  connect(ui.deleteBallButton, &QPushButton::clicked, this, [this] { deleteBall(); });
  connect(ui.imageBallButton, &QPushButton::clicked, this, [this] { createFromImage(); });
  connect(ui.openButton, &QPushButton::clicked, this, [this] { openBallFile(); });
  connect(ui.loadImageButton, &QPushButton::clicked, this, [this] { loadImage(false); });
  connect(imageView_, &VLImageDropView::imageDropped, this, [this] { loadImage(true); });
  connect(ui.openTextureButton, &QPushButton::clicked, this, [this] { openTexture(); });
  connect(ui.closeTextureButton, &QPushButton::clicked, this, [this] { closeTexture(); });
  connect(ui.openShapeButton, &QPushButton::clicked, this, [this] { openShape(); });
  connect(ui.closeShapeButton, &QPushButton::clicked, this, [this] { closeShape(); });
  connect(ui.scaleShadingSlider, &QSlider::valueChanged, this,
          [this, s = ui.scaleShadingSlider] { scaleShadingSlider(sliderDouble(s)); });
  connect(ui.radiusHFFMSlider, &QSlider::valueChanged, this,
          [this, s = ui.radiusHFFMSlider] { radiusHFFMSlider(sliderDouble(s)); });
  connect(ui.helpButton, &QPushButton::clicked, this, [this] { help(); });
  connect(ui.revertButton, &QPushButton::clicked, this, [this] { revertToSaved(); });
  connect(ui.cancelButton, &QPushButton::clicked, this, [this] { closeWithTag(kCancelTag); });
  connect(ui.applyButton, &QPushButton::clicked, this, [this] { closeWithTag(kApplyTag); });
}

const VLCustomShaderDialogUI& VLCustomShaderController::ui() const { return *ui_; }

// --- opening and closing ----------------------------------------------------------------------

bool VLCustomShaderController::showDialogWithDelegate(QWidget* window, SheetDidEnd delegate, const std::string& title) {
  // A sheet that is still open is ended as cancelled first, so its delegate gets an answer before
  // the new one takes its place below.
  if (isVisible()) closeWithTag(kCancelTag);
  pathToCustomFolder_ = VLPreferencesController::folderCustomShaders();
  Paths::createDirectoriesWithAttributes(pathToCustomFolder_);
  listBallsArray_.clear();
  VelloraArrayAdditions::readFilesFromFolder(listBallsArray_, pathToCustomFolder_, VLShaderBallFile::kExtension);
  reloadBallList();
  std::string t = title;
  // Without a title the first ball of the folder is opened. A title such as "Gold" is then
  // completed to "Gold.xml", since the list holds file names with their extension.
  if (t.empty() && !listBallsArray_.empty()) t = listBallsArray_.front();
  if (!t.empty() && std::filesystem::path(t).extension().empty()) t += ".xml";
  std::optional<std::string> path;
  if (std::find(listBallsArray_.begin(), listBallsArray_.end(), t) == listBallsArray_.end()) {
    // A title the folder does not hold: the sheet opens on a new ball.
    addNewBall();
    // addNewBall reports its result through the selection, so the path is read back from the
    // selected cell; with no cell the path stays empty and the error is logged below.
    if (const VLShaderCell* made = shaderMatrix_->selectedCell(); made && !made->fullPath().empty())
      path = made->fullPath();
  } else {
    path = vl::ConfinedPath::resolve(pathToCustomFolder_, t, "shader ball");
  }
  // openXMLFile logs its own read errors, so the branch after this one covers just the case in
  // which no path was found. The file is loaded before its cell is selected.
  if (path && openXMLFile(*path)) {
    if (shaderMatrix_->cellWithFullPath(*path)) selectBallWithPath(*path);
  } else if (!path) {
    VLLog("Error in open file");
  }
  reDraw();

  draggedModeButton_->setChecked(VLPreferencesController::shaderDialogDraggedMode());
  delegate_ = std::move(delegate);
  // Cleared for the new session, otherwise closeWithTag would return at once and the sheet could
  // not be ended.
  ending_ = false;
  // The window flags are given again because setParent with a parent alone resets them, and the
  // dialog would become a plain child widget.
  if (window && parentWidget() != window) setParent(window, Qt::Dialog | Qt::Sheet);
  setWindowModality(Qt::WindowModal);
  // open returns at once; the result reaches the caller later, through the delegate called in
  // closeWithTag.
  QDialog::open();
  scrollView_->setFocus(Qt::OtherFocusReason);
  return true;
}

void VLCustomShaderController::closeWithTag(int tag) {
  // Further calls after the first one do nothing, so a session saves or reverts once and the
  // delegate hears of it once.
  if (ending_) return;
  // A rename in progress is completed first, because it can change the path that the save, the
  // revert and the delegate use.
  completeBallRenaming();
  if (tag == kApplyTag) saveBall();
  else revertToSaved();
  const VLShaderCell* selected = shaderMatrix_->selectedCell();
  newNameForController_ = selected ? selected->fullPath() : std::string();
  ending_ = true;
  QDialog::done(tag);
  // The delegate is moved into a local before the call, so it may open the sheet again: the
  // delegate set by that new session is not cleared afterwards.
  SheetDidEnd delegate = std::move(delegate_);
  delegate_ = nullptr;
  if (delegate) delegate(tag, newNameForController_);
}

// QDialog sends Escape and the window's close button here, so both end like Cancel, with the
// revert and the delegate call. closeWithTag finishes through done and does not come back to this
// method.
void VLCustomShaderController::reject() { closeWithTag(kCancelTag); }

void VLCustomShaderController::keyPressEvent(QKeyEvent* event) {
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  // QDialog would take Enter as a press of its default button. In a text field Enter just ends the
  // entry, so the key stops here; elsewhere it keeps its usual effect.
  if (enter && qobject_cast<QLineEdit*>(focusWidget())) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

void VLCustomShaderController::revertToSaved() {
  completeBallRenaming();
  const VLShaderCell* selected = shaderMatrix_->selectedCell();
  // Reading the file again discards the edits, since openXMLFile puts the defaults in before the
  // stored values. Without a selected ball there is nothing to read and just the previews are
  // redrawn.
  if (selected && !selected->fullPath().empty()) openXMLFile(selected->fullPath());
  reDraw();
}

void VLCustomShaderController::windowDidBecomeKey() {
  applyButton_->setEnabled(true);
  shaderMatrix_->setEnabled(true);
}

void VLCustomShaderController::changeEvent(QEvent* event) {
  QDialog::changeEvent(event);
  // ActivationChange is sent on gaining and on losing activation; the second test keeps the gain.
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) windowDidBecomeKey();
}

void VLCustomShaderController::help() {
  const vl::Bundle& bundle = vl::Bundle::mainBundle();
  const vl::Value folder = bundle.objectForInfoDictionaryKey("CFBundleHelpBookFolder");
  const std::string path = folder.isString() ? bundle.pathForResource("material_editor", "html", folder.stringValue())
                                             : std::string();
  if (path.empty()) {
    VLLog("VLCustomShaderController: the help page \"material_editor.html\" is not in the application's help folder");
    return;
  }
  QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
}

// --- image presets ------------------------------------------------------------------------------

std::optional<vl::Dictionary> VLCustomShaderController::customShaderDictionaryFromImage(const vl::ImagePtr& image) {
  return VLShaderBallFile::imagePresetDictionary(image);
}

std::optional<std::string> VLCustomShaderController::pathFromOpenPanel(const QString& title, const QStringList& filters) {
  // An installed hook takes the place of the file dialog, and its answer is returned as it is, an
  // empty one meaning that nothing was chosen.
  if (const OpenPanel& panel = openPanelHook()) return panel(title, filters);
  const QString chosen = QFileDialog::getOpenFileName(this, title, QString(), filters.join(QStringLiteral(";;")));
  if (chosen.isEmpty()) return std::nullopt;
  return chosen.toStdString();
}

namespace {
QStringList imageFilters() {
  QStringList patterns;
  // The types "png" and "tiff" would give the single filter "Images (*.png *.tiff)".
  for (const std::string& type : VelloraImageAdditions::imageFileTypesEx())
    patterns << QStringLiteral("*.") + QString::fromStdString(type);
  return {QStringLiteral("Images (%1)").arg(patterns.join(' '))};
}
}  // namespace

std::optional<std::string> VLCustomShaderController::pathImageFromOpenPanel() {
  return pathFromOpenPanel(tr("Choose an Image"), imageFilters());
}

void VLCustomShaderController::loadImage(bool dropped) {
  vl::ImagePtr loaded;
  if (dropped) {
    // A dropped picture is already in the view. The ball takes a copy, so that it does not share
    // the image object with the view.
    if (imageView_->image()) loaded = imageView_->image()->copy();
  } else if (std::optional<std::string> path = pathImageFromOpenPanel()) {
    loaded = vl::Image::imageWithContentsOfFile(*path);
    if (loaded && loaded->isValid()) imageView_->setImage(loaded);
    else VLLog("The picture %s cannot be read", path->c_str());
  }
  // A cancelled panel and an unreadable picture both end here, with the ball's earlier image kept.
  if (!loaded || !loaded->isValid()) return;
  setImage(loaded);
  reDraw();
}

void VLCustomShaderController::setImage(const vl::ImagePtr& image) {
  image_ = image;
  // The cached render belongs to the former picture. The mode is not touched here, so a caller
  // that switches between a lit and an image ball sets isImageMode_ itself.
  ballImage_.reset();
}

void VLCustomShaderController::createFromImage() {
  completeBallRenaming();
  const std::optional<std::string> picture = pathImageFromOpenPanel();
  if (!picture) return;
  // The ball is named after the picture: "photo.jpg" gives the stem "photo", from which
  // pathForBallNamed makes a path in the custom folder. That path is then made unique, and without
  // one nothing is changed.
  const std::string stem = std::filesystem::path(*picture).stem().string();
  const std::optional<std::string> named = VLShaderBallFile::pathForBallNamed(pathToCustomFolder_, stem);
  const std::optional<std::string> path = named ? Paths::generateUniqueFileName(*named) : std::nullopt;
  if (!path) return;
  // The picture is loaded before anything is saved or replaced, so an unreadable file leaves the
  // editor as it was.
  vl::ImagePtr loaded = vl::Image::imageWithContentsOfFile(*picture);
  if (!loaded || !loaded->isValid()) {
    VLLog("The picture %s cannot be read", picture->c_str());
    return;
  }
  // The current ball must be saved before the mode and the image change. saveToXMLFile chooses the
  // format by isImageMode_, so a later save would write the new picture into the old ball's file.
  saveBall();
  setImage(loaded);
  isImageMode_ = true;
  imageView_->setImage(loaded);
  if (!saveToXMLFile(*path)) return;
  listBallsArray_.push_back(Paths::lastPathComponent(*path));
  // The cells are rebuilt from the list, so the new name has to be in it before the ball can be
  // selected by its path.
  reloadBallList();
  selectBallWithPath(*path);
  changeTabView(1);
  reDraw();
  shaderMatrix_->update();
}

void VLCustomShaderController::changeTabView(int index) {
  // The early return keeps the window shifts in pairs; without it, choosing the image tab twice
  // would move the sheet twice and the way back would undo just one move.
  if (tabView_->currentIndex() == index) return;
  const bool toImage = index == 1;
  tabView_->setFixedWidth(toImage ? kCustomShaderImageTabWidth : kCustomShaderLitTabWidth);
  // Going to the image tab moves a visible sheet 163 pixels to the right and going back moves it
  // 163 to the left, so a round trip ends where it began.
  if (isVisible()) move(x() + int(toImage ? kTabShift : -kTabShift), y());
  tabView_->setCurrentIndex(index);
  // The layout is applied at once, so the sheet takes its new width now and not at a later event.
  layout()->activate();
}

// --- ball rendering -------------------------------------------------------------------------------

vl::FilterImagePtr VLCustomShaderController::cimage() {
  // Each call renders anew. Only the lit branch stores its result in ballImage_, so ballImage
  // comes back here each time it is asked for an image preset.
  ballImage_.reset();
  if (isImageMode_ && image_) {
    std::unique_ptr<vl::GraphicsContext> context = vl::GraphicsContext::bitmap(kBallPixels + 1, kBallPixels + 1);
    if (!context) return nullptr;
    image_->drawInRect(context->cairo(), vl::Rect(0, 0, kBallPixels, kBallPixels), vl::Rect(), CAIRO_OPERATOR_OVER,
                       1.0);
    auto rep = vl::BitmapImageRep::fromQImage(context->image());
    if (!rep) return nullptr;
    vl::FilterImagePtr picture = VelloraFilterImageAdditions::CIImage(*vl::Image::imageWithRepresentation(rep));
    if (!picture) return nullptr;
    // The slider runs from 0 to 1 for a full turn: 0.25 gives 2 * 3.14159 * 0.25 = 1.570795
    // radians, a quarter turn.
    const double turn = 2 * kImageTurnPi * sliderDouble(rotateSlider2_);
    // The centre (256, 256) is moved to the origin, the picture is turned there and moved back. A
    // rotation alone would swing it around the corner of the square.
    vl::AffineTransform t = vl::AffineTransform::translation(-kBallPixels / 2.0, -kBallPixels / 2.0);
    t.append(vl::AffineTransform::rotationByRadians(turn));
    t.append(vl::AffineTransform::translation(kBallPixels / 2.0, kBallPixels / 2.0));
    // A turned square reaches beyond its old bounds, so the result is cut back to 512 by 512.
    return picture->imageByApplyingTransform(t)->imageByCroppingToRect(vl::Rect(0, 0, kBallPixels, kBallPixels));
  }
  if (!filter_ || !circleFilter_) return nullptr;
  circleFilter_->setInput("color", vl::Value(VelloraColorAdditions::ciColor(colorOfWell(colorBallWell_))));
  const vl::FilterImagePtr disc = circleFilter_->outputImage();
  // The turn comes from the slider and not from rotate_, so a rotation read from a file counts
  // here once showValuesOnControls has put it on the slider.
  const double turn = sliderDouble(rotateSlider_);
  // The passes are chained: the diffuse light falls on the coloured disc, the specular light on
  // that result, and the extra lights come last. The turn is added to the azimuth of each, so the
  // lights rotate together.
  vl::FilterImagePtr a = VLShaderCalculator::applyLightPass(*filter_, disc, SmpImage_, colorOfWell(colorDiffuseWell_),
                                                            azimuth_ + turn, elevation_, diffiseShine_, diffuseSpot_,
                                                            diffuseBorder_);
  vl::FilterImagePtr b = VLShaderCalculator::applyLightPass(*filter_, a, SmpImage_, colorOfWell(colorSpecWell_),
                                                            azimuth_ + turn, elevation_, specShine_, specSpot_,
                                                            specBorder_);
  if (checkBoxMiniSpec_->isChecked()) b = addMiniSpec(b);
  ballImage_ = b;
  return b;
}

// Reuses the last lit render, which lets the letter previews share it with the ball preview;
// cimage itself does not look at the cache.
vl::FilterImagePtr VLCustomShaderController::ballImage() { return ballImage_ ? ballImage_ : cimage(); }

vl::FilterImagePtr VLCustomShaderController::addMiniSpec(vl::FilterImagePtr image) {
  if (!filter_) return image;
  const double turn = sliderDouble(rotateSlider_);
  for (size_t i : appliedExtraLights()) {
    // The indices come from a separate list, so one beyond the end of the array is skipped and not
    // read.
    if (i >= valuesArray_.size()) continue;
    const vl::Value light(valuesArray_[i]);
    // The colour is stored in archived form; one that cannot be read back counts as white.
    const std::optional<vl::Color> color = VLShaderBallFile::unarchivedColor(light[BallKeys::color]);
    image = VLShaderCalculator::applyLightPass(
        *filter_, image, SmpImage_, color.value_or(vl::Color::rgb(1, 1, 1)),
        light[BallKeys::azimuth].doubleValue() + turn, light[BallKeys::elevation].doubleValue(),
        light[BallKeys::shine].doubleValue(), light[BallKeys::spot].doubleValue(),
        light[BallKeys::border].doubleValue());
  }
  return image;
}

QImage VLCustomShaderController::ballPreviewImage() {
  // Rendered on the first request after reDraw and then kept. When rendering fails the preview
  // stays null, so the next request tries again.
  if (ballPreview_.isNull()) {
    const vl::FilterImagePtr ball = cimage();
    if (ball)
      ballPreview_ = VelloraGraphicsContextAdditions::filterContextByPrefs().createQImage(
          ball, vl::Rect(0, 0, kBallPixels, kBallPixels));
  }
  return ballPreview_;
}

QImage VLCustomShaderController::letterPreviewImage() {
  if (letterPreview_.isNull()) {
    const vl::FilterImagePtr letter = drawingText();
    // An opened shape takes the place of the sample letter, and its extent then sets the size of
    // the preview.
    const vl::FilterImagePtr mask = fontCustomImage_ ? fontCustomImage_ : fontImage_;
    if (letter && mask) {
      const vl::Rect extent = mask->extent();
      letterPreview_ = VelloraGraphicsContextAdditions::filterContextByPrefs().createQImage(
          letter->imageByCroppingToRect(extent), extent);
    }
  }
  return letterPreview_;
}

void VLCustomShaderController::reDraw() {
  // Just the caches are dropped here and the views asked to repaint. Rendering waits until a
  // preview is requested, so several calls in a row, as in showValuesOnControls, cost one render.
  ballPreview_ = QImage();
  letterPreview_ = QImage();
  imView_->update();
  letterView_->update();
  letterView2_->update();
}

// --- main controls -------------------------------------------------------------------------------

double VLCustomShaderController::sliderDouble(const QSlider* slider) { return slider->value() / kSliderScale; }

void VLCustomShaderController::setSliderDouble(QSlider* slider, double value) {
  // Signals are blocked because a slider set by code would otherwise report back to
  // changeMainSpecular, which is often the caller.
  const QSignalBlocker block(slider);
  // The value is limited to the slider's range before it is scaled and rounded: 25 on a range of 0
  // to 20 puts the knob at 20, and a value that is not finite puts it at the minimum.
  slider->setValue(int(std::lround(clampTo(value, slider->minimum() / kSliderScale, slider->maximum() / kSliderScale) *
                                   kSliderScale)));
}

void VLCustomShaderController::setSliderRange(QSlider* slider, double minimum, double maximum) {
  const QSignalBlocker block(slider);
  slider->setRange(int(std::lround(minimum * kSliderScale)), int(std::lround(maximum * kSliderScale)));
  // In the value's own units an arrow key moves by a hundredth and a page step by a tenth,
  // whatever the slider's range.
  slider->setSingleStep(int(kSliderScale / 100));
  slider->setPageStep(int(kSliderScale / 10));
}

namespace {
// The value a control shows now; nothing for a text that is no number.
std::optional<double> valueOfControl(QObject* control) {
  if (auto* slider = qobject_cast<QSlider*>(control)) return VLCustomShaderController::sliderDouble(slider);
  if (auto* stepper = qobject_cast<VLStepper*>(control)) return stepper->doubleValue();
  if (auto* field = qobject_cast<VLTextField*>(control)) {
    bool ok = false;
    // The C locale reads the decimal point that formatNumber writes, whatever the user's locale
    // is.
    const double v = QLocale::c().toDouble(field->text().trimmed(), &ok);
    // Texts such as "inf" and "nan" can parse as numbers, so being finite is tested separately.
    if (ok && std::isfinite(v)) return v;
  }
  return std::nullopt;
}

void showOn(QWidget* control, double value) {
  // Some light values have no slider and others no stepper; their place in the table is null and
  // is passed over here.
  if (!control) return;
  if (auto* slider = qobject_cast<QSlider*>(control)) return VLCustomShaderController::setSliderDouble(slider, value);
  if (auto* stepper = qobject_cast<VLStepper*>(control)) {
    const QSignalBlocker block(stepper);
    return stepper->setDoubleValue(value);
  }
}
}  // namespace

// One handler serves the main light's controls and the three colour wells. It finds the value that
// belongs to the sender, stores it in the member, shows it on the partner controls and redraws.
// The shine, spot and border values are table-driven, so a new one needs a row in the table and
// its connection in connectControls.
void VLCustomShaderController::changeMainSpecular(QObject* sender) {
  struct Light {
    double* value;
    double lo, hi;
    QWidget* slider;
    VLTextField* field;
    QWidget* stepper;
    int decimals;
    std::vector<QObject*> senders;
  };
  const Light lights[] = {
      {&specShine_, 0, 20, specShineSlider_, specShineTextField_, specShineStepper_, 2,
       {specShineSlider_, specShineTextField_, specShineStepper_}},
      {&specSpot_, 0, 1, specSpotSlider_, specSpotTextField_, nullptr, 2, {specSpotSlider_, specSpotTextField_}},
      {&specBorder_, 0, 1, nullptr, specBorderTextField_, specBorderStepper_, 1,
       {specBorderTextField_, specBorderStepper_}},
      {&diffiseShine_, 0, 20, diffiseShineSlider_, diffiseShineTextField_, diffuseShineStepper_, 2,
       {diffiseShineSlider_, diffiseShineTextField_, diffuseShineStepper_}},
      {&diffuseSpot_, 0, 1, diffuseSpotSlider_, diffuseSpotTextField_, nullptr, 2,
       {diffuseSpotSlider_, diffuseSpotTextField_}},
      {&diffuseBorder_, 0, 1, nullptr, diffuseBorderTextField_, diffuseBorderStepper_, 1,
       {diffuseBorderTextField_, diffuseBorderStepper_}},
  };
  // The two angles have a slider and no text field or stepper, so they are handled outside the
  // table.
  if (sender == azimuthSlider_) {
    azimuth_ = sliderDouble(azimuthSlider_);
    return reDraw();
  }
  if (sender == elevationSlider_) {
    elevation_ = sliderDouble(elevationSlider_);
    return reDraw();
  }
  for (const Light& light : lights) {
    if (std::find(light.senders.begin(), light.senders.end(), sender) == light.senders.end()) continue;
    const std::optional<double> v = valueOfControl(sender);
    // Typing "30" for a shine stores 20, moves the slider and the stepper to 20 and rewrites the
    // field as "20". A text that is no number leaves the value alone, and the field gets the old
    // number back.
    if (v) *light.value = clampTo(*v, light.lo, light.hi);
    showOn(light.slider, *light.value);
    showOn(light.stepper, *light.value);
    // setText does not emit editingFinished, so rewriting the sender's own field does not start
    // this handler again.
    light.field->setText(formatNumber(*light.value, light.decimals));
    return reDraw();
  }
  const std::pair<VLColorWell*, vl::Color*> wells[] = {
      {colorBallWell_, &colorBallValue_}, {colorSpecWell_, &colorSpecValue_}, {colorDiffuseWell_, &colorDiffuseValue_}};
  for (const auto& [well, value] : wells) {
    if (sender != well) continue;
    *value = colorOfWell(well);
    // The converted colour goes back into the well with its signals blocked, otherwise setting it
    // could call this handler again.
    const QSignalBlocker block(well);
    well->setColor(*value);
    return reDraw();
  }
  VLLog("Error: empty control");
}

void VLCustomShaderController::rotate(QObject* slider) {
  if (auto* s = qobject_cast<QSlider*>(slider)) rotate_ = sliderDouble(s);
  reDraw();
}

// Changes what the controls show and not the light value behind them, so the caller sets the
// member itself. Signals of the slider or stepper stay blocked in showOn.
void VLCustomShaderController::setFloatControl(QWidget* control, double newValue, VLTextField* pControlValue,
                                               int decimals) {
  showOn(control, newValue);
  if (pControlValue) pControlValue->setText(formatNumber(newValue, decimals));
  reDraw();
}

void VLCustomShaderController::setFloatControl1(QWidget* control1, QWidget* control2, double newValue,
                                                VLTextField* pControlValue) {
  // For values with both a slider and a stepper: the second control is set here, the first one and
  // the text field through setFloatControl.
  showOn(control2, newValue);
  setFloatControl(control1, newValue, pControlValue, 2);
}

void VLCustomShaderController::setColorControl(VLColorWell* well, const vl::Color& newColor, vl::Color* pControlValue) {
  {
    // The inner scope ends the blocking before reDraw, so it covers just the change of the well.
    const QSignalBlocker block(well);
    well->setColor(newColor);
  }
  if (pControlValue) *pControlValue = newColor;
  reDraw();
}

// Has to follow each change of the members made by code. cimage and litBall read the turn and the
// colours from the controls, so values that have not been put there are neither drawn nor saved.
void VLCustomShaderController::showValuesOnControls() {
  setSliderDouble(azimuthSlider_, azimuth_);
  setSliderDouble(elevationSlider_, elevation_);
  setFloatControl1(specShineSlider_, specShineStepper_, specShine_, specShineTextField_);
  setFloatControl(specSpotSlider_, specSpot_, specSpotTextField_, 2);
  setFloatControl(specBorderStepper_, specBorder_, specBorderTextField_, 1);
  setFloatControl1(diffiseShineSlider_, diffuseShineStepper_, diffiseShine_, diffiseShineTextField_);
  setFloatControl(diffuseSpotSlider_, diffuseSpot_, diffuseSpotTextField_, 2);
  setFloatControl(diffuseBorderStepper_, diffuseBorder_, diffuseBorderTextField_, 1);
  setSliderDouble(rotateSlider_, rotate_);
  setColorControl(colorBallWell_, colorBallValue_, nullptr);
  setColorControl(colorSpecWell_, colorSpecValue_, nullptr);
  setColorControl(colorDiffuseWell_, colorDiffuseValue_, nullptr);
}

const vl::Dictionary& VLCustomShaderController::defBall() {
  // Read once and then kept. A missing or unreadable resource is kept as an empty dictionary, so
  // it is not tried again and controlsToDefault uses its fallback numbers.
  if (!defBall_) {
    const std::string path = vl::Bundle::mainBundle().pathForResource("DefaultBall", "xml");
    std::optional<vl::Dictionary> read;
    if (!path.empty()) read = VLWorkspace::readCustomShaderDictionaryFromFile(path);
    defBall_ = read.value_or(vl::Dictionary());
  }
  return *defBall_;
}

void VLCustomShaderController::controlsToDefault() {
  const vl::Dictionary& d = defBall();
  auto number = [&d](const char* key, double fallback) {
    const auto it = d.find(key);
    // A key that is absent, holds no number or holds one that is not finite gives the fallback, so
    // the members get usable values from a damaged dictionary too.
    return it != d.end() && it->second.isNumber() && std::isfinite(it->second.doubleValue()) ? it->second.doubleValue()
                                                                                             : fallback;
  };
  auto color = [&d](const char* key, const vl::Color& fallback) {
    const auto it = d.find(key);
    std::optional<vl::Color> c = it == d.end() ? std::nullopt : VLShaderBallFile::unarchivedColor(it->second);
    return c.value_or(fallback);
  };
  azimuth_ = number(BallKeys::azimuth, 0.6);
  elevation_ = number(BallKeys::elevation, 1.5);
  specShine_ = number(BallKeys::specShine, 10);
  specSpot_ = number(BallKeys::specSpot, 2);
  specBorder_ = number(BallKeys::specBorder, 0);
  diffiseShine_ = number(BallKeys::diffiseShine, 5);
  diffuseSpot_ = number(BallKeys::diffuseSpot, 2);
  diffuseBorder_ = number(BallKeys::diffuseBorder, 0);
  colorBallValue_ = color(BallKeys::colorBall, vl::Color::rgb(0, 1, 0));
  colorDiffuseValue_ = color(BallKeys::colorDiffuse, vl::Color::rgb(0, 0, 1));
  colorSpecValue_ = color(BallKeys::colorSpec, vl::Color::rgb(1, 1, 1));
  // The turn is no part of the default ball's lookup and goes back to zero before the controls are
  // filled.
  rotate_ = 0;
  showValuesOnControls();
  checkBoxMiniSpec_->setChecked(true);
}

// openXMLFile uses this as its first step as well, so a ball is loaded onto the defaults and not
// onto the values of the ball before it.
void VLCustomShaderController::toDefault() {
  controlsToDefault();
  addControls_->setEnabled(true);
  removeAllExtraLights();
  reDraw();
}

// --- the ball view --------------------------------------------------------------------------------

int VLCustomShaderController::countPoints() const { return int(valuesArray_.size()); }

double VLCustomShaderController::azimuthForNumPoint(int index) const {
  // The ball view works with azimuths as they appear, with the turn included, while the stored
  // ones leave it out. With a turn of 0.5 a stored 0.6 is reported as 1.1.
  if (index == VLShaderView::kMainLight) return azimuth_ + rotate_;
  if (index >= 0 && index < countPoints())
    return vl::Value(valuesArray_[size_t(index)])[BallKeys::azimuth].doubleValue() + rotate_;
  // An index outside the extra lights gives the turn alone, as if the stored azimuth were 0.
  return rotate_;
}

double VLCustomShaderController::elevationForNumPoint(int index) const {
  if (index == VLShaderView::kMainLight) return elevation_;
  if (index >= 0 && index < countPoints()) return vl::Value(valuesArray_[size_t(index)])[BallKeys::elevation].doubleValue();
  return 0;
}

void VLCustomShaderController::setElevationAzimuthForNumPoint(double elevation, double azimuth, int index) {
  if (index == VLShaderView::kMainLight) {
    // The reverse of azimuthForNumPoint: with a turn of 0.5, a light dragged to 1.3 is stored as
    // 0.8. Without the subtraction the turn would be added again at the next drawing and the light
    // would jump.
    azimuth_ = azimuth - rotate_;
    elevation_ = elevation;
    setSliderDouble(azimuthSlider_, azimuth_);
    setSliderDouble(elevationSlider_, elevation_);
  } else if (index >= 0 && index < countPoints()) {
    // Taken by reference, so the two assignments change the light in valuesArray_ itself, from
    // which addMiniSpec draws.
    vl::Dictionary& light = valuesArray_[size_t(index)];
    light[BallKeys::elevation] = vl::Value(elevation);
    light[BallKeys::azimuth] = vl::Value(azimuth - rotate_);
    fromValuesToControls(index);
    setEnabledForNum(true, index);
  } else {
    return;
  }
  reDraw();
}

bool VLCustomShaderController::draggedMode() const { return draggedModeButton_->isChecked(); }

void VLCustomShaderController::draggedModeCheck() {
  // Stored in the preferences, from which the box is set again at each opening of the sheet.
  VLPreferencesController::setShaderDialogDraggedMode(draggedModeButton_->isChecked());
  imView_->update();
}

// --- ball files -------------------------------------------------------------------------------------

void VLCustomShaderController::openBallFile() {
  const std::optional<std::string> path = pathFromOpenPanel(tr("Open a Ball"), {QStringLiteral("Balls (*.xml)")});
  if (!path) return;
  // openXMLFile leaves the editor alone when an XML file cannot be read, so after this reset a
  // failed open shows the defaults. The selected cell does not change: the opened values are
  // edited as that ball and saved into its file.
  toDefault();
  openXMLFile(*path);
  reDraw();
}

bool VLCustomShaderController::openXMLFile(const std::string& path) {
  std::optional<vl::Dictionary> d;
  const std::string ext = Paths::pathExtension(path);
  if (QString::fromStdString(ext).compare(QLatin1String("xml"), Qt::CaseInsensitive) == 0) {
    // The file is read before anything is reset, so a failure here returns with the current ball
    // unchanged.
    d = VLWorkspace::readCustomShaderDictionaryFromFile(path);
    if (!d) {
      VLLog("Error in open file");
      return false;
    }
  }
  toDefault();
  // Emptied first, because image_ decides below whether this file is an image preset; a picture
  // left from the previous ball would send a lit ball into the image branch.
  setImage(nullptr);
  if (d) {
    const auto isImage = d->find(BallKeys::isImage);
    // The picture is taken from the dictionary only when the file marks itself as an image preset.
    // If it cannot be unarchived, image_ stays null and the file is loaded as a lit ball.
    if (isImage != d->end() && isImage->second.boolValue()) {
      const auto picture = d->find(BallKeys::image);
      if (picture != d->end()) setImage(VLShaderBallFile::unarchivedImage(picture->second));
    }
  }
  // A picture file can be opened directly too; it has no dictionary and becomes the image of an
  // image ball.
  if (!image_ && Paths::hasImageExtention(path)) {
    vl::ImagePtr loaded = vl::Image::imageWithContentsOfFile(path);
    if (loaded && loaded->isValid()) setImage(loaded);
  }
  if (image_) {
    imageView_->setImage(image_->copy());
    // The mode is set before the redraw, since cimage chooses its branch by it.
    isImageMode_ = true;
    changeTabView(1);
    reDraw();
    return true;
  }
  if (d) {
    const VLShaderBallFile::LitBall ball = VLShaderBallFile::litBallFromDictionary(*d);
    azimuth_ = ball.azimuth;
    elevation_ = ball.elevation;
    specShine_ = ball.specShine;
    specSpot_ = ball.specSpot;
    specBorder_ = ball.specBorder;
    diffiseShine_ = ball.diffiseShine;
    diffuseSpot_ = ball.diffuseSpot;
    diffuseBorder_ = ball.diffuseBorder;
    rotate_ = ball.rotate;
    colorBallValue_ = ball.colorBall;
    colorSpecValue_ = ball.colorSpec;
    colorDiffuseValue_ = ball.colorDiffuse;
    // Puts the loaded members on the controls, from which the renderer takes the turn and the
    // colours.
    showValuesOnControls();
    vl::Array lights;
    // The lights are wrapped again as one array value, the form in which openExtraLights takes
    // them.
    for (const vl::Dictionary& light : ball.miniSpecular) lights.emplace_back(light);
    openExtraLights(vl::Value(std::move(lights)));
  } else {
    setSliderDouble(rotateSlider2_, 0);
  }
  isImageMode_ = false;
  changeTabView(0);
  reDraw();
  return true;
}

// Collects the ball for saving. The numbers come from the members, the turn and the colours from
// the controls, and the miniature from the ball preview, which is rendered now if none is cached.
VLShaderBallFile::LitBall VLCustomShaderController::litBall() {
  VLShaderBallFile::LitBall ball;
  ball.azimuth = azimuth_;
  ball.elevation = elevation_;
  ball.specShine = specShine_;
  ball.specSpot = specSpot_;
  ball.specBorder = specBorder_;
  ball.diffiseShine = diffiseShine_;
  ball.diffuseSpot = diffuseSpot_;
  ball.diffuseBorder = diffuseBorder_;
  ball.rotate = sliderDouble(rotateSlider_);
  ball.colorBall = colorOfWell(colorBallWell_);
  ball.colorDiffuse = colorOfWell(colorDiffuseWell_);
  ball.colorSpec = colorOfWell(colorSpecWell_);
  // Entries that are not dictionaries are left out of the saved list.
  for (const vl::Value& light : miniSpecularForSaving())
    if (light.isDictionary()) ball.miniSpecular.push_back(light.dictionaryValue());
  // The miniature: the ball rendered on the CPU, drawn scaled into 65 x 65.
  const QImage rendered = ballPreviewImage();
  // When the ball cannot be rendered it is still returned, just without a miniature.
  if (!rendered.isNull()) {
    const QImage mini = rendered.scaled(VLShaderBallFile::kMiniatureSide, VLShaderBallFile::kMiniatureSide,
                                        Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (auto rep = vl::BitmapImageRep::fromQImage(mini)) ball.miniature = vl::Image::imageWithRepresentation(rep);
  }
  return ball;
}

bool VLCustomShaderController::saveToXMLFile(const std::string& path) {
  std::optional<vl::Dictionary> d;
  // The mode picks the format: an image ball stores its picture, a lit ball its light values. An
  // empty dictionary result, as for an image ball without a usable picture, is logged and no file
  // is written.
  if (isImageMode_) {
    d = customShaderDictionaryFromImage(image_);
  } else {
    d = VLShaderBallFile::litBallDictionary(litBall());
  }
  if (!d) {
    VLLog("error in saving file %s: the ball has no picture", path.c_str());
    return false;
  }
  return VLShaderBallFile::writeBall(*d, path).has_value();
}

void VLCustomShaderController::saveBall() {
  // Completed before the cell is looked up, because the rename can give the ball another path and
  // the save must go to the new one.
  completeBallRenaming();
  VLShaderCell* cell = shaderMatrix_->selectedCell();
  if (!cell || cell->fullPath().empty()) return;
  saveToXMLFile(cell->fullPath());
  // The cell's preview was made from the former contents, so it is dropped before the matrix
  // repaints.
  cell->removePreview();
  shaderMatrix_->update();
}

// Exports the rendered ball as a 512 by 512 TIFF picture, apart from the XML files. It renders
// anew and leaves the cached preview as it is.
bool VLCustomShaderController::saveWithPath(const std::string& path) {
  const vl::FilterImagePtr ball = cimage();
  if (!ball) return false;
  const QImage picture = VelloraGraphicsContextAdditions::filterContextByPrefs().createQImage(
      ball, vl::Rect(0, 0, kBallPixels, kBallPixels));
  if (picture.isNull() || !picture.save(QString::fromStdString(path), "TIFF")) {
    VLLog("The ball picture cannot be written to %s", path.c_str());
    return false;
  }
  return true;
}

// --- letter previews ----------------------------------------------------------------------------------

vl::FilterImagePtr VLCustomShaderController::shadingText() {
  // The height field turns the letter's mask into a relief, and the shaded material colours that
  // relief with the ball as its shading image, so the letter looks lit like the ball. The mask is
  // set where the shape changes; the ball is fetched here on each call.
  if (!shadingFilter_ || !hffmFilter_) return nullptr;
  shadingFilter_->setInputImage(hffmFilter_->outputImage());
  shadingFilter_->setInput("inputShadingImage", vl::Value(ballImage()));
  return shadingFilter_->outputImage();
}

vl::FilterImagePtr VLCustomShaderController::textureShadingText() {
  if (!sourseInFilter_ || !embossFilter_ || !ciTextureImage_) return nullptr;
  // Source-in keeps the texture just where the letter or shape is opaque. The multiply blend then
  // darkens that cut-out with the shaded letter, so the relief shows through the texture.
  sourseInFilter_->setInputImage(ciTextureImage_);
  sourseInFilter_->setInput("inputBackgroundImage", vl::Value(fontCustomImage_ ? fontCustomImage_ : fontImage_));
  embossFilter_->setInputImage(sourseInFilter_->outputImage());
  embossFilter_->setInput("inputBackgroundImage", vl::Value(shadingText()));
  textureLetterImage_ = embossFilter_->outputImage();
  return textureLetterImage_;
}

vl::FilterImagePtr VLCustomShaderController::drawingText() {
  return ciTextureImage_ ? textureShadingText() : shadingText();
}

void VLCustomShaderController::openTexture() {
  if (const std::optional<std::string> path = pathImageFromOpenPanel()) openTextureFile(*path);
}

bool VLCustomShaderController::openTextureFile(const std::string& path) {
  vl::FilterImagePtr texture = filterImageOfFile(path);
  // The old texture is replaced only after the new one has loaded, so a failed open keeps the
  // preview as it was.
  if (!texture) return false;
  ciTextureImage_ = texture;
  closeTextureButton_->setEnabled(true);
  reDraw();
  return true;
}

void VLCustomShaderController::closeTexture() {
  if (!ciTextureImage_) return;
  // With the texture gone, drawingText goes back to the plain shaded letter.
  ciTextureImage_.reset();
  textureLetterImage_.reset();
  reDraw();
  closeTextureButton_->setEnabled(false);
}

void VLCustomShaderController::openShape() {
  if (const std::optional<std::string> path = pathImageFromOpenPanel()) openShapeFile(*path);
}

bool VLCustomShaderController::openShapeFile(const std::string& path) {
  vl::FilterImagePtr shape = filterImageOfFile(path);
  // An image without bounds is refused, because letterPreviewImage renders the whole extent of the
  // shape and needs a finite one.
  if (!shape || shape->isInfinite()) return false;
  fontCustomImage_ = shape;
  // The shape is held in two places that must change together: the height filter's input makes the
  // relief, while the member serves as the texture's cut-out and sets the preview's size.
  if (hffmFilter_) hffmFilter_->setInputImage(fontCustomImage_);
  reDraw();
  return true;
}

void VLCustomShaderController::closeShape() {
  if (!fontCustomImage_) return;
  fontCustomImage_.reset();
  // The sample letter goes back into the height filter as well, otherwise the relief would still
  // be that of the closed shape.
  if (hffmFilter_) hffmFilter_->setInputImage(fontImage_);
  reDraw();
}

void VLCustomShaderController::scaleShadingSlider(double value) {
  // The value stays in the filter and shadingText does not set it again, so it holds for later
  // balls and shapes until the slider moves.
  if (shadingFilter_) shadingFilter_->setInput("inputScale", vl::Value(value));
  reDraw();
}

void VLCustomShaderController::radiusHFFMSlider(double value) {
  // Acts on the relief made from the mask, one step before the shading, so shadingText picks it up
  // the next time it asks the height filter for its output.
  if (hffmFilter_) hffmFilter_->setInput("inputRadius", vl::Value(value));
  reDraw();
}
