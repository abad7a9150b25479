#pragma once
// CExportAccViewController: the accessory of the export file dialog: a
// pop-up of export types, a tab of options per group of types (resolution,
// JPEG quality, TIFF compression, transparency) and a box that exports one
// file per group selection, visible layer and glow pass into a folder. The
// options are kept per type in "VLExportTypesOptions" (through VLWorkspace)
// and in a few preferences; the export writers read them.
#include <QWidget>
#include <cstdint>
#include <string>
#include <vector>

#include "Core3/VL3Document.h"

class QCheckBox;
class QComboBox;
class QFileDialog;
class QLineEdit;
class QSlider;
class QTabWidget;

namespace VLExportAccessoryRules {
// Groups of export types and the tab of each.
enum class TypeGroup { JPEG, GIF, TIFF, Other };
TypeGroup typeGroup(const std::string& type);
const char* tabIdentifier(TypeGroup group);
// The resolution stored on confirmation: 72 to 4800 dpi.
int64_t clampedResolution(int64_t typed);
// False when a layer is a light-effects layer (tag 101), has a compositing
// operation other than the first, or a glow that blends other than the first.
bool allowsTransparentBackground(const VL3Document& document);
// The export types offered, in pop-up order, with their titles and extensions.
using ExportType = VL3Document::ExportEntry;
const std::vector<ExportType>& exportTypes();
inline constexpr const char* kFolderType = "public.directory";
// TIFF compression codes of the compression pop-up.
inline constexpr int kTIFFNone = 1, kTIFFLZW = 5, kTIFFPackBits = 32773;
}  // namespace VLExportAccessoryRules

class CExportAccViewController : public QWidget {
  Q_OBJECT

 public:
  explicit CExportAccViewController(VL3Document* document, QWidget* parent = nullptr);
  ~CExportAccViewController() override;

  // The panel whose file types follow the chosen type (not owned).
  void setSavePanel(QFileDialog* panel);
  QFileDialog* savePanel() const { return savePanel_; }
  // The represented type of the pop-up's selected item.
  std::string currentTypeName() const;
  // In folder mode the export writes "public.directory" of the chosen type.
  bool isExportFolderMode() const;
  // What the export writes: the folder type in folder mode, else the type.
  std::string exportTypeName() const;
  // The chosen type's file extension ("png"; empty in folder mode).
  std::string currentExtension() const;

  // Loads the controls for the current type.
  void reset();
  // Stores the current type's options; called when the export is confirmed.
  void exportOK();
  // Actions of the type pop-up, the folder box and every option control.
  void savePopUp();
  void exportFolderModeButton();
  void changeControls(QObject* sender);
  void updateTabView();

  QComboBox* savePopup() const { return savePopup_; }
  QTabWidget* tabView() const { return tabView_; }
  QCheckBox* exportFolderModeCheckBox() const { return folderModeButton_; }
  QLineEdit* pdfResolutionTextField() const { return pdfResolution_; }
  QCheckBox* pdfTransparentBackgroundButton() const { return pdfTransparent_; }
  QLineEdit* gifResolutionTextField() const { return gifResolution_; }
  QCheckBox* gifTransparencyButton() const { return gifTransparency_; }
  QLineEdit* jpegResolutionTextField() const { return jpegResolution_; }
  QSlider* jpegCompressionSlider() const { return jpegQuality_; }
  QLineEdit* tiffResolutionTextField() const { return tiffResolution_; }
  QComboBox* tiffCompressionPopUpButton() const { return tiffCompression_; }
  QCheckBox* tiffTransparentBackgroundButton() const { return tiffTransparent_; }
  QLineEdit* currResolutionTextField() const { return currResolution_; }

 private:
  void applyPanelFileType();
  double sliderQuality() const;

  VL3Document* document_;
  QFileDialog* savePanel_ = nullptr;
  bool curIsTransparency_ = false;

  QComboBox* savePopup_ = nullptr;
  QTabWidget* tabView_ = nullptr;
  QLineEdit* pdfResolution_ = nullptr;
  QCheckBox* pdfTransparent_ = nullptr;
  QLineEdit* gifResolution_ = nullptr;
  QCheckBox* gifTransparency_ = nullptr;
  QLineEdit* jpegResolution_ = nullptr;
  QSlider* jpegQuality_ = nullptr;
  QLineEdit* tiffResolution_ = nullptr;
  QComboBox* tiffCompression_ = nullptr;
  QCheckBox* tiffTransparent_ = nullptr;
  QLineEdit* currResolution_ = nullptr;
  QCheckBox* folderModeButton_ = nullptr;
};
