#pragma once
// VLDocumentSetupController: the document setup sheet, a window-modal dialog
// over a document window that sets the page size in a unit of the user's
// choice: width and height with unit-aware number formats, the units, an
// aspect lock, recent sizes, a margin for sizing the page around the layers
// and a box asking for the layers to be rescaled. It ends with OK (only with
// valid values) or Cancel and hands the outcome to the caller's callback;
// the caller applies the size with undo.
#include <QDialog>
#include <cstdint>
#include <functional>

#include "Platform/Foundation/Geometry.h"
#include "Platform/Foundation/Value.h"
#include "Window/VLDocumentSetupRules.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class VL3Document;

// What the sheet ended with.
struct VLDocumentSetupResult {
  bool accepted = false;        // OK (return code 1); Cancel is 0
  vl::Size size;                // proposedDocumentSize: points
  int32_t units = 3;            // the chosen cardUnits
  bool resampleLayers = false;  // proposedResampleLayers
};

class VLDocumentSetupController : public QDialog {
  Q_OBJECT

 public:
  using Callback = std::function<void(const VLDocumentSetupResult&)>;
  // Item tags of the recent-sizes pop-up.
  enum RecentSizeTag { TitleTag = 0, EntryTag = 300 };

  explicit VLDocumentSetupController(VL3Document* document, QWidget* parent = nullptr);

  // Fills the fields from the document and shows the sheet window-modal on
  // the parent window (non-blocking); the callback hears how it ended.
  // False (logged) without a document.
  bool showSheetForDocument(VL3Document* document, QWidget* parentWindow, Callback callback);
  // Takes the document's size and units into the fields.
  void updateDocument(VL3Document* document);

  vl::Size proposedDocumentSize() const;
  int32_t units() const;
  bool proposedResampleLayers() const;
  // The state of the "Maintain aspect ratio" box.
  bool isFixedAspectRatio() const;
  uint64_t margin() const { return margin_; }
  const VLDocumentSetupRules::NumberFormat& sizeFormat() const { return sizeFormat_; }

  // The controls' actions.
  void okButton();
  void cancelButton();
  void unitsPopUpButton();
  void changeDocSizePopup();
  void fixedAspectRatioChange();
  void resizeToLayers();
  void magrinResizeToLayer(QObject* sender);

  QLineEdit* widthTextField() const { return widthField_; }
  QLineEdit* heightTextField() const { return heightField_; }
  QComboBox* unitsPopUpButton1() const { return unitsPopup_; }
  QComboBox* docSizesPopup() const { return sizesPopup_; }
  QCheckBox* fixAspectRatioButton() const { return aspectBox_; }
  QCheckBox* resampleLayersCheckButton() const { return resampleBox_; }
  QLineEdit* marginResizeTextField() const { return marginField_; }
  QSpinBox* marginResizeStepper() const { return marginStepper_; }
  QPushButton* resizeToLayersButton() const { return resizeButton_; }
  QPushButton* okButtonWidget() const { return okButton_; }
  QPushButton* cancelButtonWidget() const { return cancelButton_; }
  // Says in the sheet that a typed width or height was brought into the
  // allowed range; hidden until that happens, and again once the user types.
  QLabel* sizeClampNote() const { return clampNote_; }

 protected:
  // Escape and closing the window end the sheet as Cancel does.
  void reject() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void finish(bool accepted);
  void validateFormatter();
  void updateControls();
  void validateRecentDocSizeControls();
  void fillRecentDocSizeMenu();
  int indexOfSizesPopupForSize(double width, double height) const;
  void loadSizesFromDocument();
  void setFormattedWidth(double width);
  void setFormattedHeight(double height);
  void setFormattedSize(vl::Size size);
  void controlTextDidChange(QLineEdit* field);
  void controlTextDidEndEditing(QLineEdit* field);
  bool textShouldEndEditing(QLineEdit* field) const;
  void showMargin();
  double widthValue() const;
  double heightValue() const;
  void selectUnits(int units);

  VL3Document* document_ = nullptr;
  int32_t units_ = 3;
  uint64_t margin_ = 0;
  bool alwaysResampleLayers_ = false;
  VLDocumentSetupRules::NumberFormat sizeFormat_;
  Callback callback_;
  vl::Array recentEntries_;
  bool finished_ = true;

  QComboBox* unitsPopup_ = nullptr;
  QComboBox* sizesPopup_ = nullptr;
  QLineEdit* widthField_ = nullptr;
  QLineEdit* heightField_ = nullptr;
  QCheckBox* resampleBox_ = nullptr;
  QCheckBox* aspectBox_ = nullptr;
  QLineEdit* marginField_ = nullptr;
  QSpinBox* marginStepper_ = nullptr;
  QPushButton* resizeButton_ = nullptr;
  QPushButton* okButton_ = nullptr;
  QPushButton* cancelButton_ = nullptr;
  QLabel* clampNote_ = nullptr;
};
