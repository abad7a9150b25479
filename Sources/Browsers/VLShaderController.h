#pragma once
// VLShaderController: the shading section of the 2D style inspector: a
// category pop-up over the bundle's "Shaders" folder (plus the environment
// pictures and the user's "Custom" presets), a two-column grid of ball
// miniatures (VLShaderMatrix), a profile pop-up (sphere, cone, cosine) and a
// circular slider for the rotation. Picking a ball makes the shading fill of
// the selected layers use that preset, one undo step ("CHANGE_SHADER").
//
// The preset path handed to the shading unit is relative to its library
// folder where it has one: "Shaders/...", "Textures/..." or
// "Shaders/Custom/...". The "Custom Shaders Dialog..." item, a double click
// in the "Custom" category and an empty "Custom" folder open the custom
// shader editor (VLCustomShaderController) on the window; a library preset
// is edited as a copy in the custom folder. Applying the editor puts its
// ball into the selected layers' shading fill, one undo step ("CHANGE_SHADER").
#include <QWidget>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QScrollArea;
class VLBackgroundView;
class VLCircularSlider;
class VLPopUpButton;
class VLShaderMatrix;
class VLStyleController;
class VLWindowController;

namespace vl {
class ValueBinding;
}

class VLShaderController : public QWidget {
  Q_OBJECT

 public:
  static constexpr const char* kCustomCategory = "Custom";
  static constexpr const char* kCustomShadersDialog = "Custom Shaders Dialog...";
  static constexpr const char* kEnvironmentCategory = "3DEnvironment";
  static constexpr const char* kNamesTable = "LocalizableNames";
  // The key paths the section edits on the selection.
  struct KeyPaths {
    static constexpr const char* isFill = "selection.styleUnit2D.isFill";
    static constexpr const char* fillType = "selection.styleUnit2D.fillType";
    static constexpr const char* pathToShaderFile = "selection.styleUnit2D.shaderUnit.pathToShaderFile";
    static constexpr const char* shaderShape = "selection.styleUnit2D.shaderUnit.shaderShape";
    static constexpr const char* rotate = "selection.styleUnit2D.shaderUnit.rotate";
    static constexpr const char* angleHue = "selection.styleUnit2D.shaderUnit.angleHue";
  };
  static constexpr int kShadingFillType = 2;

  // One item of the category pop-up.
  struct CategoryItem {
    std::string title;
    std::string representedObject;
    bool separator = false;
    bool enabled = true;
  };
  // The items for the shaders folder's listing: its sub-folders (as listed,
  // except "Custom"), "3DEnvironment", a separator, "Custom" and the editor's item.
  static std::vector<CategoryItem> categoryItems(const std::vector<std::string>& shaderFolders);
  // The relative form of a preset path for the shading unit.
  static std::string relativePresetPath(const std::string& fullPath, const std::string& shadersFolder,
                                        const std::string& texturesFolder, const std::string& customFolder);
  static std::string relativePresetPath(const std::string& fullPath);

  VLShaderController(VLWindowController* windowController, VLStyleController* styleController,
                     QWidget* parent = nullptr);
  ~VLShaderController() override;

  // Set-up once the window controller is there: the lists, the first
  // category and profile, the grid and the rotation binding.
  void awakeFromNib();

  void chooseCategory();
  void reloadShaderMatrix();
  void shaderControls();
  void shaderSelectCell();
  std::optional<std::string> firstFileForCategory(const std::string& category) const;
  void selectCellAndCategoryForPath(const std::optional<std::string>& path);
  void doubleClick();
  void editCustomMaterial();
  // Opens the editor with the ball of that title in the custom folder.
  void customShaderDialogWithTitle(const std::string& title);
  // The editor's end: with the apply code the ball at the path becomes the
  // selected layers' shading preset (hue turn 0, sphere profile).
  void sheetDidEnd(int returnCode, const std::string& path);
  // The preset (a ball file or a picture) as a new ball of the custom folder,
  // named after its localized title; its path, or none (logged).
  static std::optional<std::string> copyPresetToCustomFolder(const std::string& preset, const std::string& customFolder);
  // The preset becomes the selected layers' shading fill, one undo step;
  // false without a document or selection.
  bool applyPreset(const std::string& fullPath, int32_t shape, bool resetHue);
  bool readFolderWithCategory();
  void initShaderShapeList();
  void setControlsEnabled(bool enabled);
  // Follows the canvas's first selected layer.
  void updateControls();
  void testSlider();

  // The represented object of the selected category ("" without one).
  std::string selectedCategory() const;
  std::string customShaderFolder() const { return customShaderFolder_; }
  bool cellSelected() const { return cellSelected_; }

  VLPopUpButton* categoryPopUp() const { return categoryPopUp_; }
  VLShaderMatrix* shaderMatrix() const { return shaderMatrix_; }
  QScrollArea* scrollView() const { return scrollView_; }
  VLBackgroundView* catalogContainerView() const { return catalogContainerView_; }
  VLCircularSlider* rotateSlider() const { return rotateSlider_; }
  VLPopUpButton* shapeShaderPopUp() const { return shapeShaderPopUp_; }

 private:
  void selectCategoryWithRepresentedObject(const std::string& object);
  void showFolder(const std::string& folder);
  void updateProfileVisibility();

  VLWindowController* windowController_ = nullptr;
  VLStyleController* styleController_ = nullptr;
  VLPopUpButton* categoryPopUp_ = nullptr;
  VLShaderMatrix* shaderMatrix_ = nullptr;
  QScrollArea* scrollView_ = nullptr;
  VLBackgroundView* catalogContainerView_ = nullptr;
  VLCircularSlider* rotateSlider_ = nullptr;
  VLPopUpButton* shapeShaderPopUp_ = nullptr;
  std::optional<std::string> tempShaderPath_;
  bool cellSelected_ = false;
  std::string customShaderFolder_;
  std::unique_ptr<vl::ValueBinding> rotateBinding_;
};
