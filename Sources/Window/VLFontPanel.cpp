/*
 * Wraps Qt's font dialog in a tool window and keeps one exchangeable accessory below it: a slim
 * row with a button, or the web-font lists. A choice in the dialog goes to the font manager, while
 * a font set through setPanelFont is held back from it by mirroring_. Both accessories are built
 * on first use and kept, and switching between them changes the window height and records the
 * state in the user defaults.
 */
#include "Window/VLFontPanel.h"

#include <QFontDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "Core3/VL3DocumentController.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Window/VLFontAccessoryController.h"
#include "Window/VLFontManager.h"
#include "Window/VLGoogleFontsManager.h"

VLFontPanel& VLFontPanel::sharedFontPanel() {
  static VLFontPanel* panel = new VLFontPanel();  // lives as long as the process
  return *panel;
}

VLFontPanel::VLFontPanel() : QWidget(nullptr, Qt::Tool) {
  setWindowTitle(QStringLiteral("Fonts"));
  setAccessibleName(QStringLiteral("Fonts"));
  layout_ = new QVBoxLayout(this);
  layout_->setContentsMargins(0, 0, 0, 0);
  chooser_ = new QFontDialog(this);
  // The native dialog could not be embedded in this layout or searched for its edit fields.
  chooser_->setOptions(QFontDialog::DontUseNativeDialog | QFontDialog::NoButtons);
  // A dialog is a window of its own by default; the plain widget flag makes it part of the panel.
  chooser_->setWindowFlags(Qt::Widget);
  chooser_->setSizeGripEnabled(false);
  layout_->addWidget(chooser_);
  chooser_->show();
  // The dialog's fields are named for the screen reader: family, style, size.
  const char* const fieldNames[] = {"Font family", "Font style", "Font size"};
  int named = 0;
  // Names go out in the order the fields are found, so the sample text field has to be skipped or
  // it could use up one of the three.
  for (QLineEdit* field : chooser_->findChildren<QLineEdit*>()) {
    if (field->objectName() == QLatin1String("qt_fontDialog_sampleEdit")) continue;
    if (named < 3) field->setAccessibleName(QString::fromLatin1(fieldNames[named++]));
  }
  QObject::connect(chooser_, &QFontDialog::currentFontChanged, this, [this](const QFont& font) {
    if (!mirroring_) VLFontManager::sharedFontManager().panelFontChanged(font);
  });
  setGeometry(100, 100, 480, 420);
}

// The outgoing view is hidden but not deleted, so it can be put back later. A null view just
// leaves the place empty.
void VLFontPanel::setAccessoryView(QWidget* view) {
  if (view == accessory_) return;
  if (accessory_) {
    layout_->removeWidget(accessory_);
    accessory_->hide();
  }
  accessory_ = view;
  if (accessory_) {
    layout_->addWidget(accessory_);
    accessory_->show();
  }
}

void VLFontPanel::setPanelFont(const QFont& font, bool isMultiple) {
  (void)isMultiple;
  // setCurrentFont can emit currentFontChanged. Without the flag, showing the selection's font
  // would count as the user's choice and be sent back to the text.
  mirroring_ = true;
  chooser_->setCurrentFont(font);
  mirroring_ = false;
}

QFont VLFontPanel::panelFont() const { return chooser_->currentFont(); }

QWidget* VLFontPanel::enableGoogleFontsView() {
  if (!enableView_) {
    enableView_ = new QWidget(this);
    enableView_->setFixedHeight(31);
    auto* row = new QHBoxLayout(enableView_);
    row->setContentsMargins(8, 2, 8, 2);
    enableButton_ = new QPushButton(QStringLiteral("Web Fonts"), enableView_);
    enableButton_->setCheckable(true);
    enableButton_->setAccessibleName(QStringLiteral("Show web fonts"));
    row->addWidget(enableButton_);
    row->addStretch(1);
    QObject::connect(enableButton_, &QPushButton::clicked, this, [this] { enableGoogleFontsViewButton(); });
    enableView_->hide();
  }
  return enableView_;
}

QPushButton* VLFontPanel::enableGoogleFontsButton() {
  // Makes sure that the row, and with it the button, exists.
  enableGoogleFontsView();
  return enableButton_;
}

// The select-font handler is installed here, so selections reach the lists only once the accessory
// has been built. The captured pointer stays valid because the accessory is a child of the panel,
// which lives as long as the process.
VLFontAccessoryController* VLFontPanel::webFontAccessory() {
  if (!webFonts_) {
    webFonts_ = new VLFontAccessoryController(nullptr, nullptr, this);
    webFonts_->setFixedHeight(kWebFontsViewHeight);
    webFonts_->hide();
    webFonts_->setDisableGoogleFontsView([this](VLFontAccessoryController*) { disableGoogleFontsView(); });
    // The text selection's font is shown in the lists.
    VLFontManager::sharedFontManager().setSelectFontHandler(
        [accessory = webFonts_](const QFont& font, bool) { accessory->selectFont(font); });
  }
  return webFonts_;
}

void VLFontPanel::enableGoogleFontsViewButton() {
  // The frame is read before the views are exchanged and set afterwards, so the new height is
  // reckoned from the old one and not from a layout in between.
  QRect frame = geometry();
  frame.setHeight(frame.height() + kWebFontsViewHeight);
  VLFontAccessoryController* accessory = webFontAccessory();
  setAccessoryView(accessory);
  // The catalogue is requested only while it is not loaded; reopening the lists later uses what is
  // there.
  if (!accessory->googleFontsManager()->isLoaded()) accessory->reloadData();
  vl::UserDefaults::standardUserDefaults().setBool(true, VL3DocumentController::kGoogleFontsViewVisibleKey);
  // The button is checkable and a click leaves it checked; it is reset for the time when the row
  // comes back.
  if (enableButton_) enableButton_->setChecked(false);
  setGeometry(frame);
  update();
}

// Takes off the same height that enableGoogleFontsViewButton added, so the two are meant to be
// called in turn.
void VLFontPanel::disableGoogleFontsView() {
  QRect frame = geometry();
  frame.setHeight(frame.height() - kWebFontsViewHeight);
  setAccessoryView(enableGoogleFontsView());
  vl::UserDefaults::standardUserDefaults().setBool(false, VL3DocumentController::kGoogleFontsViewVisibleKey);
  setGeometry(frame);
  update();
}
