/*
 * Runs the sheet in which a page size is edited as text in a chosen unit. Sizes come from the
 * document in points, are converted to units_ and written into the fields; on ending, the text is
 * parsed and converted back to points for the callback. units_ is the unit the field texts are in
 * and sizeFormat_ the format that writes and reads them, so the two must change together, before
 * new text is written. The margin and the recent sizes are kept in the preferences, while the
 * sheet does not apply the size to the document. finished_ lets each showing report its outcome
 * once.
 */
#include "Window/VLDocumentSetupController.h"

#include <algorithm>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

#include "Core3/VL3Document.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Log.h"
#include "VLPreferencesController.h"
#include "VLWorkspace.h"

namespace Rules = VLDocumentSetupRules;

namespace {
QString localized(const char* key) { return QString::fromStdString(vl::Bundle::mainBundle().localizedString(key)); }
constexpr int kTagRole = Qt::UserRole;
// Holds the index into recentEntries_ for a size and the string kClear for the clearing item, so a
// reader must check the type first.
constexpr int kEntryRole = Qt::UserRole + 1;
const char* const kClear = "Clear";
}  // namespace

VLDocumentSetupController::VLDocumentSetupController(VL3Document* document, QWidget* parent)
    : QDialog(parent), document_(document) {
  setObjectName("DocumentSetup");
  setWindowTitle(localized("Document Setup"));
  setWindowModality(Qt::WindowModal);

  widthField_ = new QLineEdit(this);
  heightField_ = new QLineEdit(this);
  widthField_->setObjectName("widthTextField");
  heightField_->setObjectName("heightTextField");
  widthField_->setAccessibleName(localized("Width"));
  heightField_->setAccessibleName(localized("Height"));
  unitsPopup_ = new QComboBox(this);
  unitsPopup_->setObjectName("unitsPopUpButton");
  unitsPopup_->setAccessibleName(localized("Units"));
  const struct {
    const char* title;
    int tag;
  } units[] = {{"Pixels", VLWorkspace::Pixels},
               {"Points", VLWorkspace::Points},
               {"Inches", VLWorkspace::Inches},
               {"Centimeters", VLWorkspace::Centimeters},
               {"Millimeters", VLWorkspace::Millimeters}};
  for (const auto& u : units) unitsPopup_->addItem(localized(u.title), u.tag);
  aspectBox_ = new QCheckBox(localized("Maintain aspect ratio"), this);
  aspectBox_->setObjectName("fixAspectRatioButton");
  aspectBox_->setToolTip(localized("Maintain aspect ratio"));
  sizesPopup_ = new QComboBox(this);
  sizesPopup_->setObjectName("docSizesPopup");
  sizesPopup_->setAccessibleName(localized("Recent Sizes"));
  resampleBox_ = new QCheckBox(localized("Rescale layers"), this);
  resampleBox_->setObjectName("resampleLayersCheckButton");
  marginField_ = new QLineEdit(this);
  marginField_->setObjectName("marginResizeTextField");
  marginField_->setAccessibleName(localized("Margin"));
  marginStepper_ = new QSpinBox(this);
  marginStepper_->setObjectName("marginResizeStepper");
  marginStepper_->setRange(0, 10000);
  marginStepper_->setAccessibleName(localized("Margin"));
  const QString marginTip = localized("Press 'Set Sizes' to upate values");
  marginField_->setToolTip(marginTip);
  marginStepper_->setToolTip(marginTip);
  resizeButton_ = new QPushButton(localized("Suggest Size"), this);
  resizeButton_->setObjectName("resizeToLayersButton");
  resizeButton_->setAutoDefault(false);
  okButton_ = new QPushButton(localized("OK"), this);
  okButton_->setObjectName("okButton");
  okButton_->setDefault(true);
  cancelButton_ = new QPushButton(localized("Cancel"), this);
  cancelButton_->setObjectName("cancelButton");
  cancelButton_->setAutoDefault(false);

  auto* form = new QFormLayout;
  auto* sizeRow = new QHBoxLayout;
  sizeRow->addWidget(widthField_);
  sizeRow->addWidget(new QLabel(QStringLiteral("\u00D7"), this));
  sizeRow->addWidget(heightField_);
  form->addRow(localized("Size:"), sizeRow);
  form->addRow(localized("Units:"), unitsPopup_);
  form->addRow(QString(), aspectBox_);
  form->addRow(localized("Recent:"), sizesPopup_);
  auto* marginRow = new QHBoxLayout;
  marginRow->addWidget(marginField_);
  marginRow->addWidget(marginStepper_);
  marginRow->addWidget(resizeButton_);
  form->addRow(localized("Margin:"), marginRow);
  form->addRow(QString(), resampleBox_);
  clampNote_ = new QLabel(this);
  clampNote_->setObjectName("sizeClampNote");
  clampNote_->setAccessibleName(localized("Page size limits"));
  clampNote_->setWordWrap(true);
  clampNote_->hide();
  form->addRow(QString(), clampNote_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(cancelButton_);
  buttons->addWidget(okButton_);
  auto* column = new QVBoxLayout(this);
  column->addLayout(form);
  column->addLayout(buttons);

  connect(okButton_, &QPushButton::clicked, this, [this] { okButton(); });
  connect(cancelButton_, &QPushButton::clicked, this, [this] { cancelButton(); });
  // activated and clicked fire on user actions, not on setCurrentIndex() or setChecked(), so code
  // may set these controls without running the handlers. valueChanged also fires for setValue(),
  // which is why margin updates elsewhere block the stepper's signals.
  connect(unitsPopup_, &QComboBox::activated, this, [this] { unitsPopUpButton(); });
  connect(sizesPopup_, &QComboBox::activated, this, [this] { changeDocSizePopup(); });
  connect(aspectBox_, &QCheckBox::clicked, this, [this] { fixedAspectRatioChange(); });
  connect(resizeButton_, &QPushButton::clicked, this, [this] { resizeToLayers(); });
  connect(marginStepper_, &QSpinBox::valueChanged, this, [this] { magrinResizeToLayer(marginStepper_); });
  for (QLineEdit* field : {widthField_, heightField_, marginField_}) {
    field->installEventFilter(this);
    // textEdited is not sent for setText(), so the field that the aspect lock fills in does not
    // trigger this handler in turn.
    connect(field, &QLineEdit::textEdited, this, [this, field] { controlTextDidChange(field); });
    connect(field, &QLineEdit::editingFinished, this, [this, field] { controlTextDidEndEditing(field); });
  }

  // Set-up: points, resample box off, the stored margin, aspect box off.
  units_ = VLWorkspace::Points;
  selectUnits(units_);
  resampleBox_->setChecked(false);
  // A negative stored value becomes 0 before the cast, which would otherwise turn it into a huge
  // margin.
  margin_ = uint64_t(std::max<int64_t>(0, VLPreferencesController::marginResizeDoc()));
  aspectBox_->setChecked(false);
  okButton_->setEnabled(true);
  updateControls();
}

void VLDocumentSetupController::selectUnits(int units) {
  // A unit missing from the pop-up leaves the selection as it was. units_ and the field texts are
  // not touched; converting them is up to unitsPopUpButton().
  const int at = unitsPopup_->findData(units);
  if (at >= 0) unitsPopup_->setCurrentIndex(at);
}

bool VLDocumentSetupController::showSheetForDocument(VL3Document* document, QWidget* parentWindow, Callback callback) {
  if (!document) document = document_;
  if (!document) {
    VLLog("document setup: no document to set up");
    return false;
  }
  // The flags are passed on because setParent() without them would turn the dialog into a plain
  // child widget of the window.
  if (parentWindow && parentWindow->window() != parentWidget()) setParent(parentWindow->window(), windowFlags());
  setWindowModality(Qt::WindowModal);
  callback_ = std::move(callback);
  // Arms finish() for this showing; while finished_ is true it closes the sheet without calling
  // back.
  finished_ = false;
  updateDocument(document);
  open();
  widthField_->setFocus();
  widthField_->selectAll();
  return true;
}

void VLDocumentSetupController::updateDocument(VL3Document* document) {
  document_ = document;
  if (!document_) return;
  clampNote_->hide();
  // The unit comes first, then the recent sizes, then the format: writing the size needs the
  // format of this unit and ends by looking for a match among the entries.
  units_ = document_->units();
  selectUnits(units_);
  resampleBox_->setChecked(false);
  fillRecentDocSizeMenu();
  validateFormatter();
  const vl::Size size = document_->size();
  setFormattedSize({Rules::pointsToUnits(size.width, units_), Rules::pointsToUnits(size.height, units_)});
  validateRecentDocSizeControls();
}

void VLDocumentSetupController::loadSizesFromDocument() {
  if (!document_) return;
  const vl::Size size = document_->size();
  setFormattedSize({Rules::pointsToUnits(size.width, units_), Rules::pointsToUnits(size.height, units_)});
  updateControls();
}

void VLDocumentSetupController::validateFormatter() {
  sizeFormat_ = Rules::formatForUnits(units_, sizeFormat_);
  // A change of unit must show in the margin text too, which is rewritten from margin_; text typed
  // there but not yet committed is replaced.
  updateControls();
}

void VLDocumentSetupController::showMargin() {
  Rules::NumberFormat marginFormat = sizeFormat_;
  marginFormat.minimum = 0;
  const double shown = units_ == VLWorkspace::Pixels ? double(margin_) : Rules::pointsToUnits(double(margin_), units_);
  marginField_->setText(Rules::formattedNumber(shown, marginFormat));
}

void VLDocumentSetupController::updateControls() {
  // Without the block valueChanged would come back through magrinResizeToLayer(): a margin of
  // 12000 sets the stepper to its maximum, 10000, and that would overwrite margin_ and the
  // preference.
  const QSignalBlocker block(marginStepper_);
  marginStepper_->setValue(int(std::min<uint64_t>(margin_, uint64_t(marginStepper_->maximum()))));
  showMargin();
}

void VLDocumentSetupController::setFormattedWidth(double width) {
  validateFormatter();
  widthField_->setText(Rules::formattedNumber(width, sizeFormat_));
}

void VLDocumentSetupController::setFormattedHeight(double height) {
  validateFormatter();
  heightField_->setText(Rules::formattedNumber(height, sizeFormat_));
}

void VLDocumentSetupController::setFormattedSize(vl::Size size) {
  setFormattedWidth(size.width);
  setFormattedHeight(size.height);
  validateRecentDocSizeControls();
}

double VLDocumentSetupController::widthValue() const { return Rules::fieldValue(widthField_->text(), sizeFormat_); }
double VLDocumentSetupController::heightValue() const { return Rules::fieldValue(heightField_->text(), sizeFormat_); }

vl::Size VLDocumentSetupController::proposedDocumentSize() const {
  // Converts from units_, the unit the text is in, not from the pop-up's choice, which runs ahead
  // until unitsPopUpButton() has converted the fields.
  return {Rules::unitsToPoints(widthValue(), units_), Rules::unitsToPoints(heightValue(), units_)};
}

int32_t VLDocumentSetupController::units() const { return unitsPopup_->currentData().toInt(); }

bool VLDocumentSetupController::proposedResampleLayers() const {
  return alwaysResampleLayers_ || resampleBox_->isChecked();
}

bool VLDocumentSetupController::isFixedAspectRatio() const { return aspectBox_->isChecked(); }

void VLDocumentSetupController::unitsPopUpButton() {
  // The text must be read with the old format, before units_ and sizeFormat_ move on. Unreadable
  // text counts as 0.
  const double w = Rules::parsedNumber(widthField_->text(), sizeFormat_).value_or(0);
  const double h = Rules::parsedNumber(heightField_->text(), sizeFormat_).value_or(0);
  const int to = units();
  const vl::Size converted = Rules::convertSize({w, h}, units_, to);
  units_ = to;
  validateFormatter();
  setFormattedSize(converted);
  validateRecentDocSizeControls();
}

// --- recent sizes --------------------------------------------------------------------------------

void VLDocumentSetupController::fillRecentDocSizeMenu() {
  // The menu items refer to this list by index, so the list and the menu must be refilled
  // together.
  recentEntries_ = VLPreferencesController::recentDocumentSizes();
  const QSignalBlocker block(sizesPopup_);
  sizesPopup_->clear();
  sizesPopup_->addItem(localized("Recent Sizes"));
  sizesPopup_->setItemData(0, int(TitleTag), kTagRole);
  if (recentEntries_.empty()) return;
  for (size_t i = 0; i < recentEntries_.size(); ++i) {
    sizesPopup_->addItem(Rules::recentSizeTitle(recentEntries_[i]));
    sizesPopup_->setItemData(sizesPopup_->count() - 1, int(EntryTag), kTagRole);
    sizesPopup_->setItemData(sizesPopup_->count() - 1, int(i), kEntryRole);
  }
  sizesPopup_->insertSeparator(sizesPopup_->count());
  sizesPopup_->addItem(localized(kClear));
  sizesPopup_->setItemData(sizesPopup_->count() - 1, int(TitleTag), kTagRole);
  sizesPopup_->setItemData(sizesPopup_->count() - 1, QString::fromLatin1(kClear), kEntryRole);
}

void VLDocumentSetupController::changeDocSizePopup() {
  const QVariant entry = sizesPopup_->currentData(kEntryRole);
  if (entry.typeId() == QMetaType::QString && entry.toString() == QLatin1String(kClear)) {
    VLPreferencesController::clearRecentDocumentSizes();
    fillRecentDocSizeMenu();
    return;
  }
  if (sizesPopup_->currentData(kTagRole).toInt() != EntryTag) return;
  const int at = entry.toInt();
  if (at < 0 || size_t(at) >= recentEntries_.size()) return;
  const vl::Value chosen = recentEntries_[size_t(at)];
  // Kept because the calls below reselect the first entry that matches the fields, which may be
  // another one than the user picked.
  const int current = sizesPopup_->currentIndex();
  // selectUnits() does not fire activated, so the handler is called directly. It moves units_ and
  // the format to the entry's unit; the size it converts is overwritten at once by the entry's
  // own, which is already in that unit.
  selectUnits(Rules::recentSizeUnits(chosen));
  unitsPopUpButton();
  setFormattedSize(Rules::recentSizeSize(chosen));
  sizesPopup_->setCurrentIndex(current);
  okButton_->setEnabled(widthValue() != 0 && heightValue() != 0);
}

void VLDocumentSetupController::validateRecentDocSizeControls() {
  if (!sizesPopup_) return;
  const double w = widthValue(), h = heightValue();
  for (int i = 0; i < sizesPopup_->count(); ++i) {
    if (sizesPopup_->itemData(i, kTagRole).toInt() != EntryTag) continue;
    const vl::Value& entry = recentEntries_[size_t(sizesPopup_->itemData(i, kEntryRole).toInt())];
    const vl::Size size = Rules::recentSizeSize(entry);
    // The unit must match too, so 10 x 10 inches does not select an entry of 10 x 10 centimeters.
    // The tolerance absorbs rounding: 8.50005 matches 8.5, while 8.5002 does not.
    if (Rules::recentSizeUnits(entry) == units_ && std::abs(size.width - w) < 0.0001 &&
        std::abs(size.height - h) < 0.0001) {
      sizesPopup_->setCurrentIndex(i);
      return;
    }
  }
  const int hundred = sizesPopup_->findData(100, kTagRole);
  if (hundred >= 0) sizesPopup_->setCurrentIndex(hundred);
}

int VLDocumentSetupController::indexOfSizesPopupForSize(double width, double height) const {
  for (int i = 1; i < sizesPopup_->count(); ++i) {
    const std::string title = sizesPopup_->itemText(i).toStdString();
    // Only texts that start with a brace are read as sizes, which skips the separator with its
    // empty text. The comparison is exact and ignores the unit; a result of 0, the title's index,
    // means no match.
    if (title.empty() || title.front() != '{') continue;
    const vl::Size size = vl::sizeFromString(title);
    if (size.width == width && size.height == height) return i;
  }
  return 0;
}

// --- aspect ratio and editing ---------------------------------------------------------------------

void VLDocumentSetupController::fixedAspectRatioChange() {
  if (!isFixedAspectRatio()) return;
  const int tag = sizesPopup_->currentData(kTagRole).toInt();
  // A selected recent entry (EntryTag is 300) keeps its size even if its proportions differ from
  // the document's.
  if (tag == 200 || tag == 300) return;
  const vl::Size page = document_ ? document_->size() : vl::Size{};
  // The field being edited leads and the other follows from the document's proportions. With the
  // focus elsewhere neither leads, so both return to the document's size.
  if (widthField_->hasFocus()) {
    if (auto h = Rules::heightForWidth(widthValue(), page)) setFormattedHeight(*h);
  } else if (heightField_->hasFocus()) {
    if (auto w = Rules::widthForHeight(heightValue(), page)) setFormattedWidth(*w);
  } else {
    loadSizesFromDocument();
  }
  validateRecentDocSizeControls();
}

void VLDocumentSetupController::controlTextDidChange(QLineEdit* field) {
  if (field != widthField_ && field != heightField_) return;
  clampNote_->hide();
  const vl::Size page = document_ ? document_->size() : vl::Size{};
  if (isFixedAspectRatio()) {
    if (field == widthField_) {
      // Only the other field is written; reformatting the one being typed in would move the cursor
      // and alter unfinished input.
      if (auto h = Rules::heightForWidth(widthValue(), page)) setFormattedHeight(*h);
    } else if (auto w = Rules::widthForHeight(heightValue(), page)) {
      setFormattedWidth(*w);
    }
  }
  validateRecentDocSizeControls();
  okButton_->setEnabled(widthValue() != 0 && heightValue() != 0);
}

void VLDocumentSetupController::controlTextDidEndEditing(QLineEdit* field) {
  if (field == widthField_ || field == heightField_) {
    if (const auto v = Rules::parsedNumber(field->text(), sizeFormat_)) {
      const double clamped = Rules::clampedLength(*v, units_);
      const QString text = Rules::formattedNumber(clamped, sizeFormat_);
      if (text != field->text()) {
        if (clamped != *v) {
          const QString typed = Rules::formattedNumber(*v, sizeFormat_);
          // The limits are found by clamping values beyond either end: 0 yields the lowest length
          // in this unit, twice the maximum the highest.
          const QString low = Rules::formattedNumber(Rules::clampedLength(0, units_), sizeFormat_);
          const QString high = Rules::formattedNumber(Rules::clampedLength(Rules::kMaximumPoints * 2, units_), sizeFormat_);
          clampNote_->setText(localized("%1 is outside the page sizes allowed, %2 to %3: it became %4.")
                                  .arg(typed, low, high, text));
          clampNote_->show();
          // The sheet grows to show the note whole.
          QLayout* rows = layout();
          // The note must be shown before this, since a layout gives hidden widgets no room. Its
          // text wraps, so the height needed depends on the width; taking the larger of old and
          // needed height keeps the sheet from shrinking.
          rows->activate();
          const int needed = rows->hasHeightForWidth() ? rows->totalHeightForWidth(width()) : sizeHint().height();
          resize(width(), std::max(height(), needed));
        }
        field->setText(text);
      }
    }
  } else if (field == marginField_) {
    magrinResizeToLayer(marginField_);
  }
  sizesPopup_->setCurrentIndex(indexOfSizesPopupForSize(widthValue(), heightValue()));
  okButton_->setEnabled(widthValue() != 0 && heightValue() != 0);
}

bool VLDocumentSetupController::textShouldEndEditing(QLineEdit* field) const {
  if (field != widthField_ && field != heightField_) return true;
  return Rules::parsedNumber(field->text(), sizeFormat_).has_value();
}

// Text the size format cannot read does not leave the width and height fields.
bool VLDocumentSetupController::eventFilter(QObject* watched, QEvent* event) {
  auto* field = qobject_cast<QLineEdit*>(watched);
  if (field && event->type() == QEvent::FocusOut && isVisible() && !textShouldEndEditing(field)) {
    // Waits for the event loop, because the focus is still changing hands while this event is
    // delivered. With field as the context the call is dropped if the field has been destroyed.
    QTimer::singleShot(0, field, [field] { field->setFocus(); });
  }
  return QDialog::eventFilter(watched, event);
}

// --- margin and the layers' size --------------------------------------------------------------------

void VLDocumentSetupController::magrinResizeToLayer(QObject* sender) {
  if (sender == marginStepper_) {
    // The stepper counts points, or pixels when that is the unit, whatever unit the text field
    // shows; showMargin() converts for the field.
    margin_ = uint64_t(std::max(0, marginStepper_->value()));
    showMargin();
  } else if (sender == marginField_) {
    Rules::NumberFormat marginFormat = sizeFormat_;
    marginFormat.minimum = 0;
    const double value = Rules::fieldValue(marginField_->text(), marginFormat);
    // margin_ is a whole number: 12.7 pixels are cut to 12, while a length that converts to 12.7
    // points is rounded to 13.
    const double points =
        units_ == VLWorkspace::Pixels ? std::trunc(value) : std::round(Rules::unitsToPoints(value, units_));
    margin_ = uint64_t(std::max(0.0, points));
    const QSignalBlocker block(marginStepper_);
    marginStepper_->setValue(int(std::min<uint64_t>(margin_, uint64_t(marginStepper_->maximum()))));
  } else {
    return;
  }
  // Stored at each change, so cancelling the sheet does not bring the former margin back.
  VLPreferencesController::setMarginResizeDoc(int64_t(margin_));
}

void VLDocumentSetupController::resizeToLayers() {
  if (!document_) return;
  // Pressing the button need not take the focus from the margin field, whose text would then not
  // be in margin_ yet.
  if (marginField_->hasFocus()) magrinResizeToLayer(marginField_);
  const vl::Rect bounds = document_->totalLayersBoundsWithGap(double(margin_));
  if (units_ == VLWorkspace::Pixels)
    setFormattedSize({std::trunc(bounds.width()), std::trunc(bounds.height())});
  else
    setFormattedSize({Rules::pointsToUnits(bounds.width(), units_), Rules::pointsToUnits(bounds.height(), units_)});
  okButton_->setEnabled(widthValue() != 0 && heightValue() != 0);
}

// --- ending -----------------------------------------------------------------------------------------

void VLDocumentSetupController::okButton() {
  Rules::NumberFormat marginFormat = sizeFormat_;
  marginFormat.minimum = 0;
  const bool valid = widthValue() >= sizeFormat_.minimum && heightValue() >= sizeFormat_.minimum &&
                     Rules::fieldValue(marginField_->text(), marginFormat) >= 0;
  if (!valid) {
    QApplication::beep();
    return;
  }
  // Saved in the unit shown, not in points, since the entries are matched and reused together with
  // their unit.
  VLPreferencesController::addRecentDocumentSize({widthValue(), heightValue()}, units_);
  finish(true);
}

void VLDocumentSetupController::cancelButton() { finish(false); }

// QDialog's own reject() would hide the sheet without telling the callback.
void VLDocumentSetupController::reject() { finish(false); }

void VLDocumentSetupController::finish(bool accepted) {
  // Covers a dialog closed before showSheetForDocument() has armed it, or ended a second time: it
  // closes, but no callback runs.
  if (finished_) {
    done(accepted ? Accepted : Rejected);
    return;
  }
  finished_ = true;
  VLDocumentSetupResult result;
  result.accepted = accepted;
  // The controls are read before done(), which hides the sheet and emits signals whose receivers
  // may change them. On Cancel the values are filled in as well, so the receiver must look at
  // accepted.
  result.size = proposedDocumentSize();
  result.units = units();
  result.resampleLayers = proposedResampleLayers();
  done(accepted ? Accepted : Rejected);
  if (callback_) {
    // Moved out before the call, so that the callback may show the sheet again and set a new
    // callback_ without this code clearing it or destroying the function that is running.
    Callback callback = std::move(callback_);
    callback_ = nullptr;
    callback(result);
  }
}
