#pragma once
// VLPreferencesWindow: the preferences window, one per process, over the
// settings of VLPreferencesController: the margin for saving a frame, the
// pasteboard resolution and format, image filters on the processor only,
// the canvas background (plain colour or checkerboard) and its colour, the
// glass overlay and the automatic update check. Every control stores its
// setting at once; those that change drawing post "VLValidateViewFromPrefs"
// so that every document window redraws.
#include <QDialog>

#include "Platform/Foundation/NotificationCenter.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class VLColorWell;

class VLPreferencesWindow : public QDialog {
  Q_OBJECT

 public:
  // Tags of the background cells and of the pasteboard formats.
  enum BackgroundTag { ChessTag = 0, ColorTag = 1 };
  enum PasteboardFormat { FormatPDF = 0, FormatTIFF = 1, FormatPNG = 2 };

  explicit VLPreferencesWindow(QWidget* parent = nullptr);
  ~VLPreferencesWindow() override;

  // The shared window, made on first use and kept for the process.
  static VLPreferencesWindow* sharedPreferences();
  // Brings the shared window to the front and makes it active.
  static void showDialog();

  // Shows the stored settings.
  void updateControls();
  // The action of every control: stores its setting and posts what it changes.
  void changePref(QObject* sender);

  QSlider* marginSlider() const { return marginSlider_; }
  QLineEdit* marginTextField() const { return marginTextField_; }
  QLineEdit* resolutionTextField() const { return resolutionTextField_; }
  QComboBox* formatPBoard() const { return formatPBoard_; }
  QCheckBox* onlyCPUButton() const { return onlyCPUButton_; }
  QRadioButton* backgroundColorCell() const { return colorCell_; }
  QRadioButton* backgroundChessCell() const { return chessCell_; }
  QButtonGroup* backgroundMatrix() const { return backgroundMatrix_; }
  QCheckBox* blurGlssOverlayButton() const { return glassOverlayButton_; }
  VLColorWell* backgroundColorWell() const { return backgroundColorWell_; }
  QCheckBox* autoCheckUpdatesButton() const { return autoCheckUpdatesButton_; }
  QPushButton* closeButton() const { return closeButton_; }

 protected:
  // Closing ends any editing in progress first.
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

 private:
  static const char* backgroundKindForTag(int tag);

  bool loading_ = false;
  QSlider* marginSlider_ = nullptr;
  QLineEdit* marginTextField_ = nullptr;
  QLineEdit* resolutionTextField_ = nullptr;
  QComboBox* formatPBoard_ = nullptr;
  QCheckBox* onlyCPUButton_ = nullptr;
  QButtonGroup* backgroundMatrix_ = nullptr;
  QRadioButton* colorCell_ = nullptr;
  QRadioButton* chessCell_ = nullptr;
  QCheckBox* glassOverlayButton_ = nullptr;
  VLColorWell* backgroundColorWell_ = nullptr;
  QCheckBox* autoCheckUpdatesButton_ = nullptr;
  QPushButton* closeButton_ = nullptr;
};
