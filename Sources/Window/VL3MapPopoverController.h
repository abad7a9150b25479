#pragma once
// VL3TextureBrowserController: the four 3D map pop-overs of the material
// inspector (texture, environment map, normal map, reflection map), one set
// for the whole program, serving the document window that opened one last.
//
// Each pop-over is a borderless window beside its button with a category
// pop-up (content-library folders, the user's remembered folder or files,
// "Custom Folder...") over a thumbnail browser (VLImageBrowserView). A
// chosen thumbnail goes to the window's material inspector as a texture
// choice (changeTextureWithDict); the texture pop-over's solid-colour well
// announces a plain colour ("MaterialCatalogDidSelectedCell" with the window
// controller as object). The texture and environment pop-overs carry an
// offset-colour well, the normal-map one a scale slider, bound to the
// selection's material. A pop-over stays open while it is used (a click
// elsewhere does not close it); its button, or the window's toggle command,
// closes it again, as does Escape. Opening one shows the category and
// thumbnail of the map the selected layer's material uses.
//
// The window commands "toggleTextureBrowserPanel:", "toggleEnvTextureBrowserPanel:",
// "toggleNormalMapBrowserPanel:" and "toggleReflectionMapBrowserPanel:"
// (registerCommands) open and close them beside the command's sender.
// Main thread only; folders are listed on the main thread, thumbnails made
// by the browsers in the background.
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QStringList>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VLWorkspace.h"
#include "Window/VL3MapPopoverRules.h"

class QAction;
class QEFBorderlessWindow;
class QMainWindow;
class QWidget;
class VLBackgroundView;
class VLColorWell;
class VLImageBrowserView;
class VLPopUpButton;
class VLSharpButton;
class VLSlider;
class VLWindowController;
namespace vl {
class ValueBinding;
}

// The views of one pop-over.
struct VL3MapPopoverUI {
  QEFBorderlessWindow* popover = nullptr;
  VLBackgroundView* containerView = nullptr;
  VLBackgroundView* backgroundView = nullptr;
  VLPopUpButton* categoryPopUp = nullptr;
  VLImageBrowserView* browser = nullptr;
  VLSharpButton* sizeButton = nullptr;  // tag: the browser's tag (-1 for the reflection map)
  // Texture: the solid-colour row.
  VLBackgroundView* solidColorContainerView = nullptr;
  VLColorWell* solidColorWell = nullptr;
  // Texture and environment: the offset-colour well; normal map: the scale slider.
  VLColorWell* offsetColorWell = nullptr;
  VLSlider* scaleSlider = nullptr;
};

class VL3TextureBrowserController : public QObject {
  Q_OBJECT

 public:
  using Kind = VL3MapPopoverRules::Kind;
  struct Actions {
    static constexpr const char* toggleTextureBrowserPanel = "toggleTextureBrowserPanel:";
    static constexpr const char* toggleEnvTextureBrowserPanel = "toggleEnvTextureBrowserPanel:";
    static constexpr const char* toggleNormalMapBrowserPanel = "toggleNormalMapBrowserPanel:";
    static constexpr const char* toggleReflectionMapBrowserPanel = "toggleReflectionMapBrowserPanel:";
  };

  // The one controller (made on first use, deleted with the application),
  // now serving the window.
  static VL3TextureBrowserController* sharedTextureBrowserForWindowController(VLWindowController* windowController);
  // The controller when one has been made.
  static VL3TextureBrowserController* existing();
  // The four toggle commands of the document window.
  static void registerCommands();

  ~VL3TextureBrowserController() override;

  VLWindowController* windowController() const;
  const std::string& currentCategory() const { return currCategory_; }
  void setCurrentCategory(const std::string& category) { currCategory_ = category; }
  unsigned currentRepresentationMode() const { return currRepresentationMode_; }
  bool isLoaded() const { return isLoaded_; }
  QEFBorderlessWindow* activePopover() const { return activePopover_; }
  // The views (null until loaded).
  const VL3MapPopoverUI& ui(Kind kind) const { return ui_[index(kind)]; }
  bool isShown(Kind kind) const;

  // Toggle one pop-over beside the sender for the delegate window (the point is not used).
  void showTextureBrowserPanelAtPoint(QPoint point, VLWindowController* delegate, QWidget* sender);
  void showEnvTextureBrowserPanelAtPoint(QPoint point, VLWindowController* delegate, QWidget* sender);
  void showNormalMapBrowserPanelAtPoint(QPoint point, VLWindowController* delegate, QWidget* sender);
  void showReflectionMapBrowserPanelAtPoint(QPoint point, VLWindowController* delegate, QWidget* sender);
  void showPanel(Kind kind, VLWindowController* delegate, QWidget* sender);

  // Loads a category (a name relative to the textures folder, or an absolute
  // folder or file) into one browser.
  void changeCategoryWithName(const std::string& name);
  void changeEnvTextureCategoryWithPath(const std::string& path);
  void changeNormalMapCategoryWithPath(const std::string& path);
  void changeReflectionMapCategoryWithPath(const std::string& path);
  void changeCategory(Kind kind, const std::string& nameOrPath);
  // The category pop-ups' action.
  void changeCategoryBySender(Kind kind, QAction* item);
  // Ends the "Custom Folder..." panel: the chosen paths, none when cancelled.
  void customFolderPanelDidEnd(Kind kind, const std::optional<QStringList>& chosen);
  void fillPopupMenu(Kind kind);
  // Appends the pictures at the path (a folder searched recursively, or one file) and reloads.
  void loadImagesAtPath(Kind kind, const std::string& path);

  VLWorkspace::TextureItems& itemsWithIdentifier(const std::string& identifier);
  // The first selected item's name, none without a selection.
  std::optional<std::string> selectedMaterialNameForBrowserView(Kind kind) const;
  // A thumbnail was chosen: the choice goes to the window's material inspector.
  void imageBrowserSelectionDidChange(Kind kind);
  // Shows the map the selected layer's material uses.
  void updateControlsForBrowserView(Kind kind);
  // The size buttons: 1 <-> 2, stored; the browser of the tag is resized.
  void toggleBrowserViewRepresentationMode(int tag);
  void updateBrowserView(Kind kind, unsigned mode);
  VLImageBrowserView* imageBrowserViewWithTag(int tag) const;
  // The solid-colour well: clears the texture browser's selection and announces the colour.
  void textureSolidColorWell();

  // Shows the panel that picks custom folders and files; tests install their own.
  using OpenPanelRunner =
      std::function<void(QWidget* parent, std::function<void(std::optional<QStringList>)> done)>;
  static void setOpenPanelRunner(OpenPanelRunner runner);

 private:
  VL3TextureBrowserController();
  static size_t index(Kind kind) { return static_cast<size_t>(kind); }
  void load();
  VL3MapPopoverUI buildPopover(Kind kind);
  void awakeFromNib();
  void setWindowController(VLWindowController* windowController);
  void bindControl(Kind kind);
  void setItems(Kind kind);
  void addReflectColorItem();
  void selectCategoryItem(Kind kind, const std::string& name);
  void showOpenPanel(Kind kind);
  std::string folderOfSelectedCategory(Kind kind) const;

  VLWindowController* windowController_ = nullptr;
  QPointer<QMainWindow> windowGuard_;  // the window controller's window: gone with it
  QMetaObject::Connection windowGone_;
  std::string currCategory_;
  unsigned currRepresentationMode_ = 1;
  bool isLoaded_ = false;
  QEFBorderlessWindow* activePopover_ = nullptr;
  std::map<std::string, VLWorkspace::TextureItems> imageBrowserItemsDict_;
  std::array<VL3MapPopoverUI, 4> ui_;
  std::array<bool, 4> delegateAttached_{{true, true, true, true}};
  std::array<std::unique_ptr<vl::ValueBinding>, 4> bindings_;
};
