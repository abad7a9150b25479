#pragma once
// VLTemplatesController: the Styles tab of the content panel ("TEMPLATES").
// The content library's style categories and the user's own "My Styles";
// a click applies a style to the current layer, a drag hands it to the
// canvas; the current document's layers can be saved as a new style package
// in "My Styles", and a style there moved to the Trash.
#include <QObject>
#include <optional>
#include <string>

#include "Platform/Foundation/NotificationCenter.h"

class QAction;
class QPushButton;
class QScrollArea;
class QWidget;
class VLBackgroundView;
class VLCheckBox;
class VLStyleTemplateMatrix;
class VLWindowController;
namespace vl {
class PopUpButton;
}

// The interface "TemplatesView".
struct VLTemplatesViewUI {
  QWidget* view = nullptr;
  vl::PopUpButton* categoryPopUp = nullptr;
  VLCheckBox* useTextFromStyleCheck = nullptr;
  VLBackgroundView* templatesControlsTopContainerView = nullptr;  // the add / delete bar
  QPushButton* addButton = nullptr;
  QPushButton* deleteButton = nullptr;
  VLBackgroundView* catalogContainerView = nullptr;
  QScrollArea* scrollView = nullptr;
  VLStyleTemplateMatrix* styleTemplateMatrix = nullptr;
};
VLTemplatesViewUI buildTemplatesView(QWidget* parent = nullptr);

class VLTemplatesController : public QObject {
 public:
  static constexpr const char* kMyStyles = "My Styles";
  static constexpr const char* kRemoveStyleNotification = "VLRemoveStyleFromMatrix";
  struct DefaultsKeys {
    static constexpr const char* RecentTemplatesCategoryIndex = "RecentTemplatesCategoryIndex";
    static constexpr const char* CustomTemplateLastIndex = "CustomTemplateLastIndex";
  };
  static constexpr int kTopHeight = 42;

  explicit VLTemplatesController(QWidget* parent = nullptr);
  ~VLTemplatesController() override;

  const VLTemplatesViewUI& ui() const { return ui_; }
  QWidget* view() const { return ui_.view; }
  VLWindowController* windowController() const { return windowController_; }
  void setWindowController(VLWindowController* controller) { windowController_ = controller; }

  bool customStyles() const { return customStyles_; }
  bool useTextFromStyle() const { return useTextFromStyle_; }
  // The folder of the selected category.
  std::string currentFolderPath() const;

  void loadCategories();
  void categoryPopUp();
  void updateControls();
  // Saves the current document's layers as a new style package in "My
  // Styles"; the path written, or none.
  std::optional<std::string> addTemplate();
  void deleteTemplate();
  void useTextFromStyleChanged();
  void matrixSelectionDidChange();
  void setEditingControlsEnabled(bool enabled);
  void validateControls();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void updateStyleMatrix(const vl::Notification& notification);
  void layout();
  bool isMyStylesSelected() const;

  VLTemplatesViewUI ui_;
  VLWindowController* windowController_ = nullptr;
  bool customStyles_ = false;
  bool useTextFromStyle_ = true;
  vl::NotificationObservation removals_;
};
