#pragma once
// VLCustomShaderController: the custom shader editor, one window-modal sheet
// of the process on a document window. It edits the balls of the user's
// custom shader folder (lit balls and image presets, files as
// VLShaderBallFile describes): a two-column list of the balls, a tab for lit
// balls (ball colour, diffuse light, main specular light, turn of all lights,
// extra specular lights) and one for image presets, a large ball preview with
// draggable light handles and two letter previews (VLCustomShaderPreviews).
//
// Every ball is a file; the editor saves the shown ball to its file whenever
// another ball is chosen, a ball is added or copied, or the sheet is applied.
// The sheet ends with the closing button's tag (kApplyTag applies) and the
// full path of the selected ball (newNameForController).
//
// Index conventions of the light handles: -1 the main light, 0 and above an
// extra light, -2 none.
#include <QDialog>
#include <QImage>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Foundation/Value.h"
#include "Platform/Graphics/Color.h"
#include "Platform/Graphics/Image.h"
#include "Platform/ImageFilter/Filter.h"
#include "VLShaderBallFile.h"

class QLabel;
class QMenu;
class QPushButton;
class QScrollArea;
class QSlider;
class QTabWidget;
class QToolButton;
class VLBackgroundView;
class VLCheckBox;
class VLColorWell;
class VLLabelTextField;
class VLLetterView;
class VLRenameTextView;
class VLShaderCell;
class VLShaderMatrix;
class VLShaderView;
class VLSlider;
class VLStepper;
class VLTextField;
class VLImageDropView;
struct VLCustomShaderDialogUI;

class VLCustomShaderController : public QDialog {
  Q_OBJECT

 public:
  static constexpr const char* kWindowNibName = "CustomShaderDialog";
  static constexpr const char* kDraggedModeDefault = "VLShaderDialogDraggedMode";
  static constexpr int kApplyTag = 1;
  static constexpr int kCancelTag = 0;
  static constexpr double kBallPreviewSize = 512;
  // Integer sliders show doubles in steps of 1 / kSliderScale.
  static constexpr double kSliderScale = 1000;

  // The one editor of the process, made on first call.
  static VLCustomShaderController* sharedCustomShaderController();
  static std::string windowNibName() { return kWindowNibName; }

  explicit VLCustomShaderController(QWidget* parent = nullptr);
  ~VLCustomShaderController() override;

  // --- opening and closing ---------------------------------------------------------------
  // The end of the sheet: the closing button's tag and the selected ball's full path.
  using SheetDidEnd = std::function<void(int returnCode, const std::string& newNameForController)>;
  // Opens the sheet on the window with the ball titled `title` (the file
  // name in the custom folder, with or without ".xml"). Always true.
  bool showDialogWithDelegate(QWidget* window, SheetDidEnd delegate, const std::string& title);
  // Ends the sheet with the tag: kApplyTag saves the ball, any other tag
  // reopens it from its file.
  void closeWithTag(int tag);
  void revertToSaved();
  void windowDidBecomeKey();
  // The help page "material_editor.html" of the bundle's help folder.
  void help();
  const std::string& newNameForController() const { return newNameForController_; }

  // --- image presets ---------------------------------------------------------------------
  // The image-preset dictionary of the image ("isImage", "image",
  // "miniature"); none for no image.
  static std::optional<vl::Dictionary> customShaderDictionaryFromImage(const vl::ImagePtr& image);
  std::optional<std::string> pathImageFromOpenPanel();
  // The file chosen in an open panel with the title and name filters; none
  // when cancelled. Tests answer in place of the panel (setOpenPanel).
  std::optional<std::string> pathFromOpenPanel(const QString& title, const QStringList& filters);
  using OpenPanel = std::function<std::optional<std::string>(const QString& title, const QStringList& filters)>;
  static void setOpenPanel(OpenPanel panel);
  // The image dropped on the image view (dropped), else one chosen in a panel.
  void loadImage(bool dropped);
  void createFromImage();
  void changeTabView(int index);

  // --- ball rendering --------------------------------------------------------------------
  // The engine image of the current ball (an image preset turned by the
  // image turn slider, or the lit ball with its lights).
  vl::FilterImagePtr cimage();
  // The lit ball last rendered, else cimage().
  vl::FilterImagePtr ballImage();
  double ballPreviewSize() const { return kBallPreviewSize; }
  // The image with every enabled extra light applied, in list order.
  vl::FilterImagePtr addMiniSpec(vl::FilterImagePtr image);
  void reDraw();
  // The ball (512 x 512 pixels) and the letter preview as drawn, kept until reDraw.
  QImage ballPreviewImage();
  QImage letterPreviewImage();
  // The lit ball the controls show, as saved (the miniature rendered from it).
  VLShaderBallFile::LitBall litBall();

  // --- main controls ---------------------------------------------------------------------
  // A main control changed (slider, text field, stepper or colour well).
  void changeMainSpecular(QObject* sender);
  void rotate(QObject* slider);
  // The value shown on the control and in the field ("#0.##", or "#0.#" with decimals 1).
  void setFloatControl(QWidget* control, double newValue, VLTextField* pControlValue, int decimals = 2);
  void setFloatControl1(QWidget* control1, QWidget* control2, double newValue, VLTextField* pControlValue);
  void setColorControl(VLColorWell* well, const vl::Color& newColor, vl::Color* pControlValue);
  void toDefault();
  void controlsToDefault();
  // The contents of "DefaultBall.xml" (read once; empty when missing).
  const vl::Dictionary& defBall();

  // --- the ball view ---------------------------------------------------------------------
  int countPoints() const;
  double azimuthForNumPoint(int index) const;
  double elevationForNumPoint(int index) const;
  void setElevationAzimuthForNumPoint(double elevation, double azimuth, int index);
  bool draggedMode() const;
  void draggedModeCheck();

  // --- ball files ------------------------------------------------------------------------
  void openBallFile();
  bool openXMLFile(const std::string& path);
  // Writes the current ball to the path (extension made ".xml"); false (logged) on failure.
  bool saveToXMLFile(const std::string& path);
  void saveBall();
  // Debugging aid: the ball as a 512 x 512 TIFF file.
  bool saveWithPath(const std::string& path);

  // --- letter previews (VLCustomShaderPreviews) ---------------------------------------
  vl::FilterImagePtr shadingText();
  vl::FilterImagePtr textureShadingText();
  vl::FilterImagePtr drawingText();
  void openTexture();
  bool openTextureFile(const std::string& path);
  void closeTexture();
  void openShape();
  bool openShapeFile(const std::string& path);
  void closeShape();
  void scaleShadingSlider(double value);
  void radiusHFFMSlider(double value);

  // --- slider helpers --------------------------------------------------------------------
  static double sliderDouble(const QSlider* slider);
  static void setSliderDouble(QSlider* slider, double value);
  // The slider's range in doubles.
  static void setSliderRange(QSlider* slider, double minimum, double maximum);

  // --- ball list (VLCustomShaderControllerBalls.cpp) -----------------------------------
  void selectMatrixBall();
  void addNewBall();
  void copyBall();
  void deleteBall();
  // With Ctrl held, reveals the file of the list's active cell.
  void doubleClick(Qt::KeyboardModifiers modifiers);
  void startRenamingBall();
  void completeBallRenaming();
  void cancelBallRenaming();
  // The rename field's delegate: newline or tab completes, escape restores
  // the title and completes; anything else is accepted.
  bool textViewShouldChangeText(VLRenameTextView* view, int location, int length, const QString& text);
  void textDidChange();
  void scrollForRenameViewIfNeed();
  // Rereads the custom folder into the list: ceil(count / 2) rows of 2, sized to its cells.
  void reloadBallList();
  // Once, after the list exists: the rename field, the list's context menu
  // (also its shortcuts while the list has focus: Ctrl+Shift+N new, Ctrl+D
  // duplicate, F2 rename, Delete to the trash, Ctrl+R show in the file
  // manager) and the list's signals.
  void setUpBallList();
  // Reveals the ball's folder in the desktop's file manager.
  void revealBall();
  // Asks whether the ball's file goes to the trash (a window-modal question).
  bool confirmDeleteBall(const std::string& title);
  // The names a ball may not be renamed to besides the folder's: the
  // bundled presets' (read once).
  const std::vector<std::string>& bundledBallNames();

  VLShaderCell* pActiveCell() const { return pActiveCell_; }
  VLShaderCell* pRenamedCell() const { return pRenamedCell_; }
  VLShaderMatrix* shaderMatrix() const { return shaderMatrix_; }
  VLRenameTextView* redaktTextView() const { return redaktTextView_; }
  QMenu* contextMenu() const { return contextMenu_; }
  const std::vector<std::string>& listBallsArray() const { return listBallsArray_; }
  const std::string& pathToCustomFolder() const { return pathToCustomFolder_; }
  // --- end ball list ---------------------------------------------------------------------

  // --- extra lights (VLCustomShaderControllerLights.cpp) ------------------------------
  // The controls of one extra light's row; every control carries the row's
  // index in its property "num".
  struct ExtraLightRow {
    int num = 0;
    VLBackgroundView* box = nullptr;
    VLTextField* shineTextField = nullptr;
    VLTextField* spotTextField = nullptr;
    VLTextField* borderTextField = nullptr;
    VLSlider* shineSlider = nullptr;
    VLSlider* spotSlider = nullptr;
    VLLabelTextField* shineLabel = nullptr;
    VLLabelTextField* spotLabel = nullptr;
    VLLabelTextField* borderLabel = nullptr;
    VLCheckBox* switchButton = nullptr;
    QToolButton* closeButton = nullptr;
    QToolButton* upButton = nullptr;
    QToolButton* downButton = nullptr;
    VLStepper* borderStepper = nullptr;
    VLColorWell* color = nullptr;
    QWidget* line = nullptr;  // the separator; none for a first row made from a file
  };
  static constexpr int kRowHeight = 73;
  static constexpr int kRowWidth = 336;

  void addControls();
  void addControlsWithDictionary(const vl::Dictionary& values, int index);
  // Appends the values (none: a new light's values).
  void addValuesAndInit(const std::optional<vl::Dictionary>& values);
  void createControlsForIndex(int index);
  void changeControls(QObject* sender);
  void fromValuesToControls(int index);
  void desableControls(QObject* sender);
  void setEnabledForNum(bool flag, int index);
  void desabledAllMiniSpecular(QObject* sender);
  void deleteControls(QObject* sender);
  void upButton(QObject* sender);
  void downButton(QObject* sender);
  void reCalculateBoxes();
  bool isVisibleForNum(int index) const;
  void scrollForNumber(int index);
  void setHighlight(int index);

  // Values of each extra light ("azimuth", "elevation", "shine", "spot",
  // "border", "enabled", "color" as a colour object), in the order applied.
  std::vector<vl::Dictionary>& valuesArray() { return valuesArray_; }
  const std::vector<vl::Dictionary>& valuesArray() const { return valuesArray_; }
  const std::vector<std::unique_ptr<ExtraLightRow>>& controlsArray() const { return controlsArray_; }
  // Deletes every row, the last first.
  void removeAllExtraLights();
  // One row per light of a file's list of lights (dictionaries, colours as
  // colour objects or stored colours), in order, the first without a
  // separator, and the extra-lights check box as the lights say.
  void openExtraLights(const vl::Value& miniSpecular);
  // The lights to save (dictionaries): every light, "enabled" from its row's switch.
  vl::Array miniSpecularForSaving() const;
  // The lights the ball is drawn with, in order: the switched-on ones while
  // the extra-lights check box is on, else none.
  std::vector<size_t> appliedExtraLights() const;
  // --- end extra lights ------------------------------------------------------------------

  // --- the sheet's controls --------------------------------------------------------------
  const VLCustomShaderDialogUI& ui() const;
  QTabWidget* tabView() const { return tabView_; }
  VLImageDropView* imageView() const { return imageView_; }
  QPushButton* applyButton() const { return applyButton_; }
  QPushButton* cancelButton() const { return cancelButton_; }
  QScrollArea* scrollView() const { return scrollView_; }
  QWidget* controlsView() const { return controlsView_; }
  VLShaderView* imView() const { return imView_; }
  VLLetterView* letterView() const { return letterView_; }
  VLLetterView* letterView2() const { return letterView2_; }
  VLColorWell* colorBallWell() const { return colorBallWell_; }
  VLColorWell* colorSpecWell() const { return colorSpecWell_; }
  VLColorWell* colorDiffuseWell() const { return colorDiffuseWell_; }
  VLSlider* azimuthSlider() const { return azimuthSlider_; }
  VLSlider* elevationSlider() const { return elevationSlider_; }
  VLSlider* specShineSlider() const { return specShineSlider_; }
  VLTextField* specShineTextField() const { return specShineTextField_; }
  VLStepper* specShineStepper() const { return specShineStepper_; }
  VLSlider* specSpotSlider() const { return specSpotSlider_; }
  VLTextField* specSpotTextField() const { return specSpotTextField_; }
  VLTextField* specBorderTextField() const { return specBorderTextField_; }
  VLStepper* specBorderStepper() const { return specBorderStepper_; }
  VLSlider* diffiseShineSlider() const { return diffiseShineSlider_; }
  VLTextField* diffiseShineTextField() const { return diffiseShineTextField_; }
  VLStepper* diffuseShineStepper() const { return diffuseShineStepper_; }
  VLSlider* diffuseSpotSlider() const { return diffuseSpotSlider_; }
  VLTextField* diffuseSpotTextField() const { return diffuseSpotTextField_; }
  VLTextField* diffuseBorderTextField() const { return diffuseBorderTextField_; }
  VLStepper* diffuseBorderStepper() const { return diffuseBorderStepper_; }
  VLSlider* rotateSlider() const { return rotateSlider_; }
  VLSlider* rotateSlider2() const { return rotateSlider2_; }
  VLCheckBox* checkBoxMiniSpec() const { return checkBoxMiniSpec_; }
  QPushButton* addControlsButton() const { return addControls_; }
  QPushButton* closeTextureButton() const { return closeTextureButton_; }
  VLCheckBox* draggedModeButton() const { return draggedModeButton_; }
  QPushButton* newBallButton() const { return newBallButton_; }
  QPushButton* imageBallButton() const { return imageBallButton_; }

  // --- current values --------------------------------------------------------------------
  bool isImageMode() const { return isImageMode_; }
  const vl::ImagePtr& image() const { return image_; }
  double azimuth() const { return azimuth_; }
  double elevation() const { return elevation_; }
  double specShine() const { return specShine_; }
  double specSpot() const { return specSpot_; }
  double specBorder() const { return specBorder_; }
  double diffiseShine() const { return diffiseShine_; }
  double diffuseSpot() const { return diffuseSpot_; }
  double diffuseBorder() const { return diffuseBorder_; }
  double rotateValue() const { return rotate_; }
  const vl::Color& colorBallValue() const { return colorBallValue_; }
  const vl::Color& colorSpecValue() const { return colorSpecValue_; }
  const vl::Color& colorDiffuseValue() const { return colorDiffuseValue_; }

 protected:
  void reject() override;
  // Return in a value field ends its editing only; elsewhere it applies.
  void keyPressEvent(QKeyEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void awakeFromNib();
  void connectControls();
  void showValuesOnControls();
  void setImage(const vl::ImagePtr& image);

  // --- ball list state ---
  VLShaderCell* pActiveCell_ = nullptr;
  VLShaderCell* pRenamedCell_ = nullptr;
  VLShaderMatrix* shaderMatrix_ = nullptr;
  VLRenameTextView* redaktTextView_ = nullptr;
  QMenu* contextMenu_ = nullptr;
  std::vector<std::string> listBallsArray_;
  std::string pathToCustomFolder_;
  // The last left click released in the list (its coordinates and keys).
  QPointF listClickPoint_;
  Qt::KeyboardModifiers listClickModifiers_;
  bool ballListSetUp_ = false;
  std::optional<std::vector<std::string>> bundledBallNames_;
  // Takes the rename field's delegate away before the dialog's children
  // are deleted (losing focus then would call back into the controller).
  struct RenameFieldGuard {
    QPointer<QObject> field;
    ~RenameFieldGuard();
  };
  RenameFieldGuard renameFieldGuard_;
  int cellIndex(const VLShaderCell* cell) const;
  // Selects the cell with the path (none for ""), makes it the shown one
  // and scrolls it into view.
  void selectBallWithPath(const std::string& path);
  // --- end ball list state ---

  bool isImageMode_ = false;
  QTabWidget* tabView_ = nullptr;
  VLImageDropView* imageView_ = nullptr;
  vl::ImagePtr image_;
  vl::ImagePtr resImage_;
  std::optional<vl::Dictionary> defBall_;
  QPushButton* applyButton_ = nullptr;
  QPushButton* cancelButton_ = nullptr;

  // --- extra lights state ---
  QScrollArea* scrollView_ = nullptr;
  QWidget* controlsView_ = nullptr;
  // --- end extra lights state ---

  VLShaderView* imView_ = nullptr;
  VLLetterView* letterView_ = nullptr;
  VLLetterView* letterView2_ = nullptr;
  VLColorWell* colorBallWell_ = nullptr;
  vl::Color colorBallValue_;
  VLColorWell* colorSpecWell_ = nullptr;
  vl::Color colorSpecValue_;
  VLColorWell* colorDiffuseWell_ = nullptr;
  vl::Color colorDiffuseValue_;
  double azimuth_ = 0;
  VLSlider* azimuthSlider_ = nullptr;
  double elevation_ = 0;
  VLSlider* elevationSlider_ = nullptr;
  double specShine_ = 0;
  VLSlider* specShineSlider_ = nullptr;
  VLTextField* specShineTextField_ = nullptr;
  VLStepper* specShineStepper_ = nullptr;
  double specSpot_ = 0;
  VLSlider* specSpotSlider_ = nullptr;
  VLTextField* specSpotTextField_ = nullptr;
  double specBorder_ = 0;
  VLTextField* specBorderTextField_ = nullptr;
  VLStepper* specBorderStepper_ = nullptr;
  double diffiseShine_ = 0;
  VLSlider* diffiseShineSlider_ = nullptr;
  VLTextField* diffiseShineTextField_ = nullptr;
  VLStepper* diffuseShineStepper_ = nullptr;
  double diffuseSpot_ = 0;
  VLSlider* diffuseSpotSlider_ = nullptr;
  VLTextField* diffuseSpotTextField_ = nullptr;
  double diffuseBorder_ = 0;
  VLTextField* diffuseBorderTextField_ = nullptr;
  VLStepper* diffuseBorderStepper_ = nullptr;
  VLSlider* rotateSlider_ = nullptr;
  VLSlider* rotateSlider2_ = nullptr;
  double rotate_ = 0;

  // --- extra lights state ---
  VLCheckBox* checkBoxMiniSpec_ = nullptr;
  QPushButton* addControls_ = nullptr;
  // --- end extra lights state ---

  QPushButton* closeTextureButton_ = nullptr;
  VLCheckBox* draggedModeButton_ = nullptr;
  QPushButton* newBallButton_ = nullptr;
  QPushButton* imageBallButton_ = nullptr;
  vl::FilterImagePtr SmpImage_;
  vl::FilterPtr filter_;
  vl::FilterPtr circleFilter_;

  // --- extra lights state ---
  std::vector<std::unique_ptr<ExtraLightRow>> controlsArray_;
  std::vector<vl::Dictionary> valuesArray_;
  // The row of a row's control; -1 for none.
  int extraLightRowOf(const QObject* sender) const;
  // Enables the row's value controls as its switch says.
  void enableRowValues(int index, bool enabled);
  // Exchanges the sender's light with the previous (-1) or next (+1) one.
  void moveExtraLight(QObject* sender, int direction);
  // --- end extra lights state ---

  // Letter previews.
  vl::FilterImagePtr ciTextureImage_;
  vl::FilterImagePtr textureLetterImage_;
  vl::FilterImagePtr fontImage_;
  vl::FilterImagePtr fontCustomImage_;
  vl::FilterPtr hffmFilter_;
  vl::FilterPtr shadingFilter_;
  vl::FilterPtr sourseInFilter_;
  vl::FilterPtr embossFilter_;
  vl::FilterImagePtr ballImage_;
  vl::FilterPtr cropFilter_;
  std::string newNameForController_;

  SheetDidEnd delegate_;
  bool ending_ = false;
  std::unique_ptr<VLCustomShaderDialogUI> ui_;
  QImage ballPreview_;
  QImage letterPreview_;
};
