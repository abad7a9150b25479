/*
 * Builds the option controls of an export dialog and moves their values between the widgets, the
 * per-type store in VLWorkspace, a few preferences and the document. A choice in the type pop-up
 * is recorded in the document, renames the panel's filter unless folder mode is on, and then goes
 * through reset(), which loads that type's options and shows its page. Edits are written to the
 * stores as they happen through changeControls(), and exportOK() writes the final values with the
 * resolution brought into range. reset() has to run once before the resolution field is live,
 * because it is what sets currResolution_.
 */
#include "Window/VLExportAccessory.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "Core3/VL3Document.h"
#include "Core3/VL3GlowUnit.h"
#include "Core3/VL3Layer.h"
#include "Core3/VL3StyleUnit2D.h"
#include "Platform/Foundation/Bundle.h"
#include "VLPreferencesController.h"
#include "VLWorkspace.h"

namespace VLExportAccessoryRules {

namespace {
bool sameNoCase(const std::string& a, const char* b) {
  return QString::fromStdString(a).compare(b, Qt::CaseInsensitive) == 0;
}
constexpr const char* kTIFFPasteboardType = "NeXT TIFF v4.0 pasteboard type";
}  // namespace

// Accepts either a type identifier, matched exactly, or a short name in any case: "GIF" and
// "com.compuserve.gif" both give GIF. A type such as "public.png" falls through to Other.
TypeGroup typeGroup(const std::string& type) {
  if (type == "public.jpeg" || sameNoCase(type, "jpg")) return TypeGroup::JPEG;
  if (type == "com.compuserve.gif" || sameNoCase(type, "gif")) return TypeGroup::GIF;
  if (type == "public.tiff" || type == kTIFFPasteboardType || sameNoCase(type, "tiff")) return TypeGroup::TIFF;
  return TypeGroup::Other;
}

// The strings must equal the page names given in the constructor, since updateTabView() looks the
// page up by them. Other shares the PDF page, which has just resolution and transparency.
const char* tabIdentifier(TypeGroup group) {
  switch (group) {
    case TypeGroup::JPEG:
      return "JPEG";
    case TypeGroup::GIF:
      return "GIF";
    case TypeGroup::TIFF:
      return "TIFF";
    default:
      return "PDF";
  }
}

// An empty field parses as 0 and so becomes 72; 10000 becomes 4800.
int64_t clampedResolution(int64_t typed) { return std::clamp<int64_t>(typed, 72, 4800); }

// The first layer that rules transparency out ends the search. Null layers and layers without a 2D
// style or glow are passed over, so a document with no layers answers true.
bool allowsTransparentBackground(const VL3Document& document) {
  for (const auto& layer : document.layers()) {
    if (!layer) continue;
    if (layer->tag() == VL3LayerTagLightEffects || layer->compositeOperation() > 0) return false;
    if (const auto& style = layer->styleUnit2D())
      if (style->glowUnit() && style->glowUnit()->compositeOperationIndex() > 0) return false;
  }
  return true;
}

const std::vector<ExportType>& exportTypes() { return VL3Document::exportEntries(); }

}  // namespace VLExportAccessoryRules

namespace Rules = VLExportAccessoryRules;

namespace {
QString localized(const char* key) { return QString::fromStdString(vl::Bundle::mainBundle().localizedString(key)); }

QLineEdit* resolutionField(QWidget* parent, const char* name) {
  auto* field = new QLineEdit(parent);
  field->setObjectName(name);
  // The validator is wider than the 72 to 4800 of clampedResolution(), so a value can be typed
  // digit by digit; the narrower range is applied in exportOK().
  field->setValidator(new QIntValidator(0, 1000000, field));
  field->setAccessibleName(localized("Resolution"));
  return field;
}

QCheckBox* checkBox(QWidget* parent, const char* name, const char* title) {
  auto* box = new QCheckBox(localized(title), parent);
  box->setObjectName(name);
  return box;
}
}  // namespace

// The document may be null and is not owned. The constructor leaves the option controls unloaded
// and currResolution_ null until reset() is called.
CExportAccViewController::CExportAccViewController(VL3Document* document, QWidget* parent)
    : QWidget(parent), document_(document) {
  setObjectName("ExportAccessoryView");
  savePopup_ = new QComboBox(this);
  savePopup_->setObjectName("savePopup");
  savePopup_->setAccessibleName(localized("Format"));
  // The type identifier travels as item data, so currentTypeName() does not depend on the
  // translated title.
  for (const Rules::ExportType& t : Rules::exportTypes()) savePopup_->addItem(localized(t.title), QString(t.type));

  tabView_ = new QTabWidget(this);
  tabView_->setObjectName("tabView");
  // The page follows the chosen type, so the user gets no tabs to switch it by hand.
  tabView_->tabBar()->hide();
  auto page = [this](const char* identifier) {
    auto* w = new QWidget(tabView_);
    w->setObjectName(identifier);
    tabView_->addTab(w, QString::fromLatin1(identifier));
    return new QFormLayout(w);
  };
  QFormLayout* pdf = page("PDF");
  pdfResolution_ = resolutionField(this, "pdfResolutionTextField");
  pdfTransparent_ = checkBox(this, "pdfTransparentBackgroundButton", "Transparent background");
  pdf->addRow(localized("Resolution (dpi):"), pdfResolution_);
  pdf->addRow(QString(), pdfTransparent_);
  QFormLayout* gif = page("GIF");
  gifResolution_ = resolutionField(this, "gifResolutionTextField");
  gifTransparency_ = checkBox(this, "gifTransparencyButton", "Dither transparency");
  gif->addRow(localized("Resolution (dpi):"), gifResolution_);
  gif->addRow(QString(), gifTransparency_);
  QFormLayout* jpeg = page("JPEG");
  jpegResolution_ = resolutionField(this, "jpegResolutionTextField");
  jpegQuality_ = new QSlider(Qt::Horizontal, this);
  jpegQuality_->setObjectName("jpegCompressionSlider");
  jpegQuality_->setRange(0, 100);
  jpegQuality_->setAccessibleName(localized("Quality"));
  jpeg->addRow(localized("Resolution (dpi):"), jpegResolution_);
  jpeg->addRow(localized("Quality:"), jpegQuality_);
  QFormLayout* tiff = page("TIFF");
  tiffResolution_ = resolutionField(this, "tiffResolutionTextField");
  tiffCompression_ = new QComboBox(this);
  tiffCompression_->setObjectName("tiffCompressionPopUpButton");
  tiffCompression_->setAccessibleName(localized("Compression"));
  // The item data holds the TIFF code itself: reset() finds the item by it and exportOK() stores
  // it, so the order of the items is free to change.
  tiffCompression_->addItem(localized("None"), Rules::kTIFFNone);
  tiffCompression_->addItem(localized("LZW"), Rules::kTIFFLZW);
  tiffCompression_->addItem(localized("PackBits"), Rules::kTIFFPackBits);
  tiffTransparent_ = checkBox(this, "tiffTransparentBackgroundButton", "Transparent background");
  tiff->addRow(localized("Resolution (dpi):"), tiffResolution_);
  tiff->addRow(localized("Compression:"), tiffCompression_);
  tiff->addRow(QString(), tiffTransparent_);
  folderModeButton_ = checkBox(this, "exportFolderModeButton", "Export layers to a folder");

  auto* column = new QVBoxLayout(this);
  auto* top = new QFormLayout;
  top->addRow(localized("Format:"), savePopup_);
  column->addLayout(top);
  column->addWidget(tabView_);
  column->addWidget(folderModeButton_);

  // activated, clicked and textEdited fire for user actions only, so reset() can fill those
  // controls without triggering these handlers. The slider's valueChanged also fires for
  // setValue(), which is why reset() blocks it.
  connect(savePopup_, &QComboBox::activated, this, [this] { savePopUp(); });
  connect(folderModeButton_, &QCheckBox::clicked, this, [this] { exportFolderModeButton(); });
  for (QLineEdit* field : {pdfResolution_, gifResolution_, jpegResolution_, tiffResolution_})
    connect(field, &QLineEdit::textEdited, this, [this, field] { changeControls(field); });
  connect(jpegQuality_, &QSlider::valueChanged, this, [this] { changeControls(jpegQuality_); });
  for (QCheckBox* box : {gifTransparency_, pdfTransparent_, tiffTransparent_})
    connect(box, &QCheckBox::clicked, this, [this, box] { changeControls(box); });
}

CExportAccViewController::~CExportAccViewController() = default;

// Just keeps the pointer; the panel's filter and suffix change at the next call of
// applyPanelFileType().
void CExportAccViewController::setSavePanel(QFileDialog* panel) { savePanel_ = panel; }

std::string CExportAccViewController::currentTypeName() const {
  return savePopup_->currentData().toString().toStdString();
}

bool CExportAccViewController::isExportFolderMode() const { return folderModeButton_->isChecked(); }

std::string CExportAccViewController::exportTypeName() const {
  return isExportFolderMode() ? Rules::kFolderType : currentTypeName();
}

std::string CExportAccViewController::currentExtension() const {
  // The empty result is also the signal by which applyPanelFileType() recognises the folder case.
  if (isExportFolderMode()) return {};
  const std::string type = currentTypeName();
  for (const Rules::ExportType& t : Rules::exportTypes())
    if (type == t.type || type == t.extension) return t.extension;
  return {};
}

double CExportAccViewController::sliderQuality() const { return jpegQuality_->value() / 100.0; }

void CExportAccViewController::reset() {
  const std::string type = currentTypeName();
  curIsTransparency_ = VLWorkspace::isTrancparencyForType("public.jpeg");
  // Without the block on the slider, loading a stored quality would run changeControls() and
  // overwrite the compression factor preference. The blocks last until the function returns.
  const QSignalBlocker blockSlider(jpegQuality_), blockTiff(tiffCompression_);
  switch (Rules::typeGroup(type)) {
    case Rules::TypeGroup::JPEG:
      // currResolution_ must name the field of the page being shown: changeControls() compares the
      // sender with it and exportOK() reads its text.
      currResolution_ = jpegResolution_;
      // Rounds instead of truncating, so a product like 28.9999 gives 29 and not 28.
      jpegQuality_->setValue(int(std::lround(VLWorkspace::qualityFactorForType(type) * 100)));
      break;
    case Rules::TypeGroup::GIF:
      currResolution_ = gifResolution_;
      gifTransparency_->setChecked(VLPreferencesController::gifDitherTransparency());
      break;
    case Rules::TypeGroup::TIFF: {
      currResolution_ = tiffResolution_;
      const int at = tiffCompression_->findData(int(VLWorkspace::compressionForType(type)));
      // A stored code that has no item leaves the selection as it was.
      if (at >= 0) tiffCompression_->setCurrentIndex(at);
      break;
    }
    case Rules::TypeGroup::Other:
      currResolution_ = pdfResolution_;
      break;
  }
  currResolution_->setText(QString::number(VLWorkspace::exportResolutionForType(type)));
  // Each reset replaces the check marks with what the document allows, so a choice made by hand
  // lasts until the next reset. With no document, transparency is on.
  const bool transparent = document_ ? Rules::allowsTransparentBackground(*document_) : true;
  pdfTransparent_->setChecked(transparent);
  tiffTransparent_->setChecked(transparent);
  // setChecked() does not emit clicked, so the preference has to be written here to agree with the
  // boxes.
  VLPreferencesController::setExportTransparentBackground(transparent);
  updateTabView();
}

// Typing 30 stores 30 at once through changeControls(); confirming replaces it with 72. The
// resolution is skipped if reset() has never run.
void CExportAccViewController::exportOK() {
  const std::string type = currentTypeName();
  if (currResolution_) {
    const int64_t resolution = Rules::clampedResolution(currResolution_->text().toLongLong());
    VLWorkspace::setExportResolution(uint64_t(resolution), type);
  }
  if (type == "public.jpeg")
    VLWorkspace::setQualityFactor(sliderQuality(), type);
  else if (type == "com.compuserve.gif")
    VLWorkspace::setIsTrancparency(curIsTransparency_, type);
  else if (type == "public.tiff" || type == "NeXT TIFF v4.0 pasteboard type")
    VLWorkspace::setCompression(uint64_t(tiffCompression_->currentData().toInt()), type);
  // The JPEG writer takes the compression factor: the quality the slider
  // shows is the one written, moved or not.
  if (Rules::typeGroup(type) == Rules::TypeGroup::JPEG) VLPreferencesController::setCompressionFactor(sliderQuality());
}

void CExportAccViewController::changeControls(QObject* sender) {
  // The null test keeps a null sender from matching a currResolution_ that is still null, which
  // would then be dereferenced.
  if (sender && sender == currResolution_) {
    const qlonglong typed = currResolution_->text().toLongLong();
    // Negative numbers become 0 before the cast, which would otherwise wrap them to huge unsigned
    // values.
    VLWorkspace::setExportResolution(uint64_t(std::max<qlonglong>(0, typed)), currentTypeName());
  } else if (sender == jpegQuality_) {
    VLPreferencesController::setCompressionFactor(sliderQuality());
  } else if (sender == gifTransparency_) {
    VLPreferencesController::setGifDitherTransparency(gifTransparency_->isChecked());
  } else if (sender == pdfTransparent_ || sender == tiffTransparent_) {
    // The PDF and TIFF boxes write one shared preference. The cast holds because the sender was
    // just matched against these two check boxes.
    VLPreferencesController::setExportTransparentBackground(static_cast<QCheckBox*>(sender)->isChecked());
  }
}

void CExportAccViewController::savePopUp() {
  VLPreferencesController::setResentSaveType(savePopup_->currentIndex());
  // In folder mode the document's export type stays the folder type and the choice is kept as the
  // type of the files inside. The panel still names a folder, so its filter needs no update.
  if (isExportFolderMode()) {
    if (document_) document_->setExportFolderTypeName(currentTypeName());
  } else {
    if (document_) document_->setExportDocumentType(currentTypeName());
    applyPanelFileType();
  }
  reset();
}

// Turning the mode on records two things: the folder type as the export type, and the pop-up's
// type for the contents. Turning it off makes the pop-up's type the export type again.
void CExportAccViewController::exportFolderModeButton() {
  if (document_) {
    if (isExportFolderMode()) {
      document_->setExportDocumentType(std::string(Rules::kFolderType));
      document_->setExportFolderTypeName(currentTypeName());
    } else {
      document_->setExportDocumentType(currentTypeName());
    }
  }
  applyPanelFileType();
}

// The dialog names files of the chosen type; in folder mode it names the folder.
void CExportAccViewController::applyPanelFileType() {
  if (!savePanel_) return;
  const std::string extension = currentExtension();
  if (extension.empty()) {
    savePanel_->setNameFilter(localized("Folder") + QStringLiteral(" (*)"));
    // Clears a suffix left from a file type; otherwise the dialog would append, say, "png" to the
    // folder's name.
    savePanel_->setDefaultSuffix(QString());
    return;
  }
  const QString ext = QString::fromStdString(extension);
  // Gives the form Qt parses as a filter: a title followed by a pattern, such as "(*.png)".
  savePanel_->setNameFilter(savePopup_->currentText() + QStringLiteral(" (*.") + ext + QLatin1Char(')'));
  savePanel_->setDefaultSuffix(ext);
}

void CExportAccViewController::updateTabView() {
  const QString identifier = QString::fromLatin1(Rules::tabIdentifier(Rules::typeGroup(currentTypeName())));
  for (int i = 0; i < tabView_->count(); ++i)
    if (tabView_->widget(i)->objectName() == identifier) tabView_->setCurrentIndex(i);
}
