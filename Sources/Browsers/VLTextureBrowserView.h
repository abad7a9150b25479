#pragma once
// VLTextureBrowserView: the texture picker of the 2D style inspector's
// texture fill. A category pop-up lists the texture folders of the content
// library, the "Vector" tiles of the smart-texture fill, the user's custom
// folder and "Custom Folder..." (the desktop's file dialog: a folder or
// pictures); the chosen folder's pictures show in a thumbnail browser
// (VLImageBrowserView, thumbnails made off the main thread) of
// TextureImageObjects. Pictures dropped on the view are copied into the
// sandbox when they come as image data and shown in the files catalogue
// (VLPictCatalog) below the browser.
//
// The inspector hosts the view and is told, through its callbacks, of the
// texture the user picks (textureChange) and which texture controls to show
// ("TEXTURE" or "SMART_TEXTURE"). Listing a folder runs on the main thread;
// only the thumbnails are made in the background.
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Graphics/Color.h"
#include "Platform/Graphics/Image.h"

class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class TextureImageObject;
class VLImageBrowserView;
class VLPictCatalog;
class VLPopUpButton;
class VLStyleController;
class VLWindowController;

class VLTextureBrowserView : public QWidget {
  Q_OBJECT

 public:
  // User-defaults keys.
  struct DefaultsKeys {
    static constexpr const char* recentTextureIndex = "WZRecentTextureIndex";
    static constexpr const char* recentCustomTextureFolderURL = "RecentCustomTextureFolderURL";
    static constexpr const char* recentTextureCategoryIndex = "RecentTextureCategoryIndex";
  };
  // Tags of the category pop-up's items.
  struct Tags {
    static constexpr int folder = 0;
    static constexpr int smartTexture = 500;
    static constexpr int customFolder = 110;
    static constexpr int chooseFolder = 111;
    static constexpr int dropped = 300;
  };
  // The represented object of a folder item: {"category": the folder's path}.
  static constexpr const char* kCategoryKey = "category";
  static constexpr const char* kSmartTextureFolder = "Vector_tile";
  static constexpr const char* kDefaultTextureRef = "Vector_tile/abstract_10.pdf";
  static constexpr const char* kTextureControls = "TEXTURE";
  static constexpr const char* kSmartTextureControls = "SMART_TEXTURE";
  static constexpr const char* kBrowserTab = "ImageKit";
  static constexpr const char* kIconsTable = "LocalizableIcons";

  // What the view tells the style inspector.
  struct Callbacks {
    // The user picked a texture file (in the browser or the files catalogue).
    std::function<void(const std::string& path)> textureChange;
    // A category was chosen: show these texture controls.
    std::function<void(const std::string& identifier)> selectTextureControlsTabWithIdentifier;
  };

  // One item of the category pop-up.
  struct CategoryItem {
    std::string title;
    int tag = Tags::folder;
    std::optional<std::string> category;  // the folder, when the item has one
    bool separator = false;
    bool operator==(const CategoryItem&) const = default;
  };
  // The pop-up's items for the textures folder and the custom folder (when
  // it is an existing folder): the sub-folders as the file system lists
  // them, except the 3D, normal-map and smart-texture ones, then "Vector",
  // a separator, the custom folder and "Custom Folder...".
  static std::vector<CategoryItem> categoryItems(const std::string& texturesFolder,
                                                 const std::optional<std::string>& customFolder);

  // A load of the browser: folders (their top-level pictures) or files.
  struct LoadRequest {
    std::vector<std::string> paths;
    std::optional<std::string> selectedPath;
    bool avoidDelegate = false;
  };

  VLTextureBrowserView(VLWindowController* windowController, VLStyleController* styleController,
                       QWidget* parent = nullptr);
  ~VLTextureBrowserView() override;

  VLWindowController* windowController() const { return windowController_; }
  VLStyleController* styleController() const { return styleController_; }
  void setCallbacks(Callbacks callbacks) { callbacks_ = std::move(callbacks); }

  bool isLoaded() const { return isLoaded_; }
  // Fills the pop-up and selects the stored category; the browser is filled later.
  void loadData();
  // The pop-up's action: loads the chosen category (tag 111: the file dialog).
  void categoryPopUp();
  // Brings the browser to the selected layer's texture; image is the
  // layer's texture picture, null when its fill is not a texture.
  void updateControlsWithImage(const vl::ImagePtr& image);
  // The SVG pictures of the browser show recoloured to the key colour (the
  // texture controls' key colour), also those of folders loaded later;
  // resetKeyColor shows them in their own colours again.
  void setKeyColor(std::optional<vl::Color> color);
  void resetKeyColor() { setKeyColor(std::nullopt); }
  const std::optional<vl::Color>& keyColor() const { return keyColor_; }
  // Enables the pop-up, the files catalogue, the open button and the path label.
  void setControlsEnabled(bool enabled);

  void loadIKBrowserWithInfo(const LoadRequest& request);
  // Shows the paths below the folder in the files catalogue and the folder in the path label.
  void changeFinderCategory(const std::string& folder, const std::vector<std::string>& paths);
  // After an animation of the window: reload, keep the selection.
  void animationDidFinish();
  // The end of the file dialog: the chosen paths, none when cancelled.
  void openPanelDidEnd(const std::optional<QStringList>& chosen);
  // Shows the file dialog (through the runner).
  void openPanel();

  // Picks a texture as the user does: selects it in the browser and tells the inspector.
  std::string selectedTexturePath() const;
  const std::vector<std::shared_ptr<TextureImageObject>>& images() const { return mImages_; }

  // Controls.
  VLPopUpButton* textureCatalogPopUpButton() const { return popUp_; }
  QStackedWidget* textureCatalogTabView() const { return tabs_; }
  VLImageBrowserView* ikImageBrowser() const { return browser_; }
  VLPictCatalog* filesCatalogMatrix() const { return filesCatalog_; }
  QPushButton* openButton() const { return openButton_; }
  QLabel* pathLabel() const { return pathLabel_; }

  // Shows the file dialog; tests install their own. done gets the chosen
  // paths, none when cancelled.
  using OpenPanelRunner =
      std::function<void(QWidget* parent, std::function<void(std::optional<QStringList>)> done)>;
  static void setOpenPanelRunner(OpenPanelRunner runner);

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  bool fillTextureCatalogPopUpButton();
  void selectItemWithTag(int tag);
  void selectItemWithTitle(const std::string& title);
  void selectBrowserIndex(int index, bool avoidDelegate);
  void browserSelectionDidChange();
  void filesCatalogClicked(int index);
  std::string smartTextureFolder() const;
  void collect(const std::string& path);

  VLWindowController* windowController_ = nullptr;
  VLStyleController* styleController_ = nullptr;
  Callbacks callbacks_;
  bool isLoaded_ = false;
  bool avoidDelegate_ = false;
  std::optional<vl::Color> keyColor_;
  std::vector<std::shared_ptr<TextureImageObject>> mImages_;
  std::vector<std::shared_ptr<TextureImageObject>> mImportedImages_;

  VLPopUpButton* popUp_ = nullptr;
  QPushButton* openButton_ = nullptr;
  QStackedWidget* tabs_ = nullptr;
  VLImageBrowserView* browser_ = nullptr;
  QScrollArea* filesScroll_ = nullptr;
  VLPictCatalog* filesCatalog_ = nullptr;
  QLabel* pathLabel_ = nullptr;
  vl::NotificationObservation selectionObservation_;
  vl::NotificationObservation animationObservation_;
};
