/*
 * Keeps a form of controls and the stored preferences in step in both directions. updateControls
 * copies the settings into the widgets, and changePref, which the controls' signals reach, stores
 * the value of the one control that sent it. The loading_ flag is shared by both, so that filling
 * the widgets from code isn't taken for a user's change. Text fields store only when their editing
 * ends, so both ways out of the dialog take the focus away first.
 */
#include "Window/VLPreferencesWindow.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>

#include "Canvas/VLView.h"
#include "Controls/VLColorWell.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/UserDefaults.h"
#include "VLPreferencesController.h"

namespace {
QString localized(const char* key) { return QString::fromStdString(vl::Bundle::mainBundle().localizedString(key)); }
constexpr const char* kWhiteColor = "WhiteColor";
constexpr const char* kChessDesc = "ChessDesc";

bool glassOverlay() {
  // The raw object is read instead of a bool so that a missing value can be told from a stored
  // false.
  const vl::Value v = vl::UserDefaults::standardUserDefaults().objectForKey(VLView::kSharpViewGlassOverlayKey);
  return v.isNull() ? true : v.boolValue();  // registered as YES at launch
}
}  // namespace

VLPreferencesWindow::VLPreferencesWindow(QWidget* parent) : QDialog(parent) {
  setObjectName("Preferences");
  setWindowTitle(localized("Preferences"));
  setModal(false);

  marginSlider_ = new QSlider(Qt::Horizontal, this);
  marginSlider_->setObjectName("marginSlider");
  // The same limits as the validator of the text field, as the two controls show one number.
  marginSlider_->setRange(0, 50);
  marginSlider_->setAccessibleName(localized("Margin"));
  marginTextField_ = new QLineEdit(this);
  marginTextField_->setObjectName("marginTextField");
  marginTextField_->setValidator(new QIntValidator(0, 50, marginTextField_));
  marginTextField_->setAccessibleName(localized("Margin"));
  marginTextField_->setMaximumWidth(60);
  resolutionTextField_ = new QLineEdit(this);
  resolutionTextField_->setObjectName("resolutionTextField");
  // QLineEdit holds back editingFinished while the validator doesn't accept the text. An empty
  // field or a 0 therefore never reaches changePref from here, where an empty text would convert
  // to 0.
  resolutionTextField_->setValidator(new QIntValidator(1, 4800, resolutionTextField_));
  resolutionTextField_->setAccessibleName(localized("Pasteboard resolution"));
  formatPBoard_ = new QComboBox(this);
  formatPBoard_->setObjectName("formatPBoard");
  formatPBoard_->setAccessibleName(localized("Pasteboard format"));
  // Each item carries its format value as data, so storing and lookup depend neither on the order
  // of the items nor on their translated labels.
  formatPBoard_->addItem(localized("PDF"), int(FormatPDF));
  formatPBoard_->addItem(localized("TIFF"), int(FormatTIFF));
  formatPBoard_->addItem(localized("PNG"), int(FormatPNG));
  onlyCPUButton_ = new QCheckBox(localized("Render image filters on the processor only"), this);
  onlyCPUButton_->setObjectName("onlyCPUButton");
  backgroundMatrix_ = new QButtonGroup(this);
  colorCell_ = new QRadioButton(localized("Colour"), this);
  colorCell_->setObjectName("backgroundColorCell");
  chessCell_ = new QRadioButton(localized("Checkerboard"), this);
  chessCell_->setObjectName("backgroundChessCell");
  // The tags become the button ids, which checkedId returns and backgroundKindForTag turns into
  // the stored name.
  backgroundMatrix_->addButton(colorCell_, ColorTag);
  backgroundMatrix_->addButton(chessCell_, ChessTag);
  backgroundColorWell_ = new VLColorWell(this);
  backgroundColorWell_->setObjectName("backgroundColorWell");
  backgroundColorWell_->setAccessibleName(localized("Background colour"));
  glassOverlayButton_ = new QCheckBox(localized("Glass overlay"), this);
  glassOverlayButton_->setObjectName("blurGlssOverlayButton");
  autoCheckUpdatesButton_ = new QCheckBox(localized("Check for updates automatically"), this);
  autoCheckUpdatesButton_->setObjectName("autoCheckUpdatesButton");
  // There is no update service on this platform: the setting shows its default.
  autoCheckUpdatesButton_->setChecked(true);
  autoCheckUpdatesButton_->setEnabled(false);
  closeButton_ = new QPushButton(localized("Close"), this);
  closeButton_->setObjectName("closeButton");
  closeButton_->setDefault(true);

  auto* form = new QFormLayout;
  auto* marginRow = new QHBoxLayout;
  marginRow->addWidget(marginSlider_);
  marginRow->addWidget(marginTextField_);
  form->addRow(localized("Margin for saving a frame:"), marginRow);
  form->addRow(localized("Pasteboard resolution (dpi):"), resolutionTextField_);
  form->addRow(localized("Pasteboard format:"), formatPBoard_);
  form->addRow(QString(), onlyCPUButton_);
  auto* background = new QHBoxLayout;
  background->addWidget(colorCell_);
  background->addWidget(backgroundColorWell_);
  background->addSpacing(12);
  background->addWidget(chessCell_);
  background->addStretch();
  form->addRow(localized("Canvas background:"), background);
  form->addRow(QString(), glassOverlayButton_);
  form->addRow(QString(), autoCheckUpdatesButton_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(closeButton_);
  auto* column = new QVBoxLayout(this);
  column->addLayout(form);
  column->addLayout(buttons);

  // valueChanged also fires when code calls setValue, which is why changePref has to look at
  // loading_.
  connect(marginSlider_, &QSlider::valueChanged, this, [this] { changePref(marginSlider_); });
  connect(marginTextField_, &QLineEdit::editingFinished, this, [this] { changePref(marginTextField_); });
  connect(resolutionTextField_, &QLineEdit::editingFinished, this, [this] { changePref(resolutionTextField_); });
  // activated, like clicked on the check boxes, comes only from the user; setCurrentIndex and
  // setChecked don't emit them.
  connect(formatPBoard_, &QComboBox::activated, this, [this] { changePref(formatPBoard_); });
  connect(onlyCPUButton_, &QCheckBox::clicked, this, [this] { changePref(onlyCPUButton_); });
  connect(backgroundMatrix_, &QButtonGroup::idClicked, this, [this] { changePref(backgroundMatrix_); });
  connect(backgroundColorWell_, &VLColorWell::objectValueChanged, this, [this] { changePref(backgroundColorWell_); });
  connect(glassOverlayButton_, &QCheckBox::clicked, this, [this] { changePref(glassOverlayButton_); });
  connect(closeButton_, &QPushButton::clicked, this, [this] { close(); });
  // Comes after the connections, so the values set here do emit signals, and loading_ keeps them
  // from being stored again.
  updateControls();
}

VLPreferencesWindow::~VLPreferencesWindow() = default;

VLPreferencesWindow* VLPreferencesWindow::sharedPreferences() {
  static VLPreferencesWindow* shared = new VLPreferencesWindow;  // lives for the process
  return shared;
}

void VLPreferencesWindow::showDialog() {
  VLPreferencesWindow* window = sharedPreferences();
  // The window outlives its closing, so the settings are read again at each showing; they can have
  // changed elsewhere meanwhile.
  window->updateControls();
  window->show();
  window->raise();
  window->activateWindow();
}

// Every tag but ColorTag means the checkerboard, including the -1 that checkedId gives when no
// button is checked.
const char* VLPreferencesWindow::backgroundKindForTag(int tag) { return tag == ColorTag ? kWhiteColor : kChessDesc; }

void VLPreferencesWindow::updateControls() {
  loading_ = true;
  const int margin = int(VLPreferencesController::marginForSavingFrame());
  marginSlider_->setValue(margin);
  marginTextField_->setText(QString::number(margin));
  resolutionTextField_->setText(QString::number(VLPreferencesController::pasteboardResolution()));
  // findData gives -1 for a stored format that isn't in the list, and the combo box then keeps its
  // current item.
  const int format = formatPBoard_->findData(int(VLPreferencesController::pasteboardFormat()));
  if (format >= 0) formatPBoard_->setCurrentIndex(format);
  onlyCPUButton_->setChecked(VLPreferencesController::onlyCPU());
  const std::string kind = VLPreferencesController::background();
  // The names are compared one by one, so an unknown kind leaves both buttons as they were.
  // Checking one button unchecks the other, since the group is exclusive.
  if (kind == kWhiteColor) colorCell_->setChecked(true);
  if (kind == kChessDesc) chessCell_->setChecked(true);
  backgroundColorWell_->setColor(VLPreferencesController::backgroundColor());
  glassOverlayButton_->setChecked(glassOverlay());
  loading_ = false;
}

void VLPreferencesWindow::changePref(QObject* sender) {
  if (loading_) return;
  if (sender == marginSlider_) {
    // setText doesn't emit editingFinished, so updating the field needs no guard against coming
    // back here.
    marginTextField_->setText(QString::number(marginSlider_->value()));
    VLPreferencesController::setMarginForSavingFrame(marginSlider_->value());
  } else if (sender == marginTextField_) {
    const int margin = marginTextField_->text().toInt();
    // setValue emits valueChanged and would enter this method again as the slider. The flag makes
    // that inner call return, so the margin is stored once, by the line below.
    loading_ = true;
    marginSlider_->setValue(margin);
    loading_ = false;
    VLPreferencesController::setMarginForSavingFrame(margin);
  } else if (sender == resolutionTextField_) {
    VLPreferencesController::setPasteboardResolution(resolutionTextField_->text().toInt());
  } else if (sender == formatPBoard_) {
    VLPreferencesController::setPasteboardFormat(formatPBoard_->currentData().toInt());
  } else if (sender == onlyCPUButton_) {
    VLPreferencesController::changeOnlyCPU(onlyCPUButton_->isChecked());
  } else if (sender == backgroundMatrix_) {
    VLPreferencesController::changeBackground(backgroundKindForTag(backgroundMatrix_->checkedId()));
  } else if (sender == backgroundColorWell_) {
    VLPreferencesController::setBackgroundColor(backgroundColorWell_->color());
    // Picking a colour also switches the canvas to the plain colour. setChecked doesn't emit
    // idClicked, so the kind has to be stored explicitly in the next line.
    colorCell_->setChecked(true);
    VLPreferencesController::changeBackground(backgroundKindForTag(ColorTag));
  } else if (sender == glassOverlayButton_) {
    // This setting is written to the defaults directly, and before changeGlassOverlay, so that the
    // new value is already in place when that runs.
    vl::UserDefaults::standardUserDefaults().setBool(glassOverlayButton_->isChecked(),
                                                     VLView::kSharpViewGlassOverlayKey);
    VLPreferencesController::changeGlassOverlay();
  }
}

void VLPreferencesWindow::closeEvent(QCloseEvent* event) {
  // Taking the focus from a field ends its edit, which stores it.
  if (QWidget* focus = focusWidget()) focus->clearFocus();
  QDialog::closeEvent(event);
}

void VLPreferencesWindow::reject() {
  // Escape calls reject and not close, so an edit in progress has to be ended here as well, before
  // the dialog is hidden.
  if (QWidget* focus = focusWidget()) focus->clearFocus();
  QDialog::reject();
}
