#pragma once
// VLIconController: the Shapes tab of the content panel ("ICONS"). A
// category pop-up over the basic shapes, the user's custom shapes, the
// content library's shape collections and a folder or files the user picked;
// the chosen category in the shape grid; custom shapes drawn, edited and
// deleted with the shape editor sheet; the grid's cell size.
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <string>

class QAction;
class QPushButton;
class QScrollArea;
class QWidget;
class VLBackgroundView;
class VLSlider;
class VLSourceMatrix;
class VLWindowController;
namespace vl {
class BezierPath;
class PopUpButton;
}

// The interface "IconView": the views the controller works with.
struct VLIconViewUI {
  QWidget* view = nullptr;
  vl::PopUpButton* categPopUpButton = nullptr;
  VLBackgroundView* catalogContainerView = nullptr;
  QScrollArea* scrollView = nullptr;
  VLSourceMatrix* sourceMatrix = nullptr;
  VLBackgroundView* footerContainerView = nullptr;
  QPushButton* addButton = nullptr;
  QPushButton* removButton = nullptr;
  QPushButton* editButton = nullptr;
  QPushButton* zoomInButton = nullptr;
  QPushButton* zoomOutButton = nullptr;
  VLSlider* sizeCellsSlider = nullptr;
};
VLIconViewUI buildIconView(QWidget* parent = nullptr);

class VLIconController : public QObject {
 public:
  // Item tags of the category pop-up.
  enum : int {
    kBasicShapesTag = 101,
    kWatercolorTag = 102,
    kCustomFolderTag = 110,
    kChooseFolderTag = 111,
    kCustomFilesTag = 112,
    kCustomShapesTag = 120,
  };
  struct DefaultsKeys {
    static constexpr const char* RecentIconSourceCategoryIndex = "RecentIconSourceCategoryIndex";
    static constexpr const char* RecentCustomFolderURL = "RecentCustomFolderURL";
    static constexpr const char* RecentCustomFileURLList = "RecentCustomFileURLList";
    static constexpr const char* CustomIconLastIndex = "CustomIconLastIndex";
  };
  // Return codes of the shape editor sheet that keep the outline.
  static constexpr int kKeepInPlaceCode = 1;
  static constexpr int kKeepAsNewCode = 100;

  explicit VLIconController(QWidget* parent = nullptr);
  ~VLIconController() override;

  static const char* header() { return "Icons"; }
  const VLIconViewUI& ui() const { return ui_; }
  QWidget* view() const { return ui_.view; }
  void setWindowController(VLWindowController* controller) { windowController_ = controller; }
  VLWindowController* windowController() const { return windowController_; }

  // Shows the tab: builds the pop-up once, restores the category, fills the grid.
  void start();
  void updateControls();
  void loadPopUp();
  void layoutPanel();
  void loadMatrixForPath(const std::optional<std::string>& folder);

  // Actions.
  void selectCategPopUp(QAction* item);
  void selectCell();
  void addButton();
  void removeButton();
  void editCellClick();
  void editIconClick();
  void changeCellsSize(QObject* sender);
  void setThumbnailSize(double value);
  void setSourceMatrixSide(int side);
  // The end of the shape editor sheet: codes 1 and 100 keep the outline, 1
  // with a context file overwrites that file.
  void sheetDidEnd(int returnCode, const vl::BezierPath& outline, const std::optional<std::string>& contextPath);

  // The file a new custom shape is written to, counting from the stored
  // number; *number gets the number used. Empty when no name can be made.
  static std::string nextCustomShapePath(long* number);

  // The open panel (folders and pictures, several at once); tests replace it.
  // Answers the chosen paths, none when cancelled.
  using OpenPanelRunner = std::function<std::optional<QStringList>(QWidget* parent)>;
  static void setOpenPanelRunner(OpenPanelRunner runner);
  // Opens the shape editor; tests replace it to end the sheet themselves.
  using EditorRunner = std::function<void(VLIconController&, const std::optional<std::string>& contextPath)>;
  static void setEditorRunner(EditorRunner runner);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void showOpenPanel();
  void pickedPaths(const QStringList& paths);
  void openEditor(const std::optional<std::string>& pdfPath, const std::optional<std::string>& contextPath,
                  bool withSelectedLayer);
  void fillFromItem(QAction* item);
  void rememberIndex(int index);
  int indexOfItemWithTag(int tag) const;

  VLIconViewUI ui_;
  VLWindowController* windowController_ = nullptr;
};
