#pragma once
// VLMaskBrowserChooser: the mask chooser of an inspector section: a folder
// pop-up ("Masks", the other texture folders, the remembered custom folder
// or file list, "Custom Folder...") over a thumbnail browser. The open
// panel of "Custom Folder..." takes one folder or several files; the pick is
// remembered as bookmarks under the settings' prefix + "FolderURL" or
// "FileURLList". A thumbnail chosen by the user posts
// "MaterialCatalogDidSelectedCell" with the settings' choice flags and
// "selectedTextureName" (a path relative to the textures folder, or the file
// name of the picture's copy in the sandbox resources); nothing is posted
// while the browser is brought in line with a layer's mask.
#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Foundation/Value.h"
#include "VLWorkspace.h"

class QAction;
class QFileDialog;
class QWidget;
class VLImageBrowserView;
class VLPopUpButton;

class VLMaskBrowserChooser : public QObject {
 public:
  struct Settings {
    const char* selectedIndexKey;         // the pop-up index last chosen
    const char* recentsIdentifierPrefix;  // of the two bookmark keys
    std::vector<std::string> ignoredFolders;
    vl::Dictionary choiceFlags;  // what every choice carries beside its name
  };

  VLMaskBrowserChooser(VLPopUpButton* popUp, VLImageBrowserView* browser, Settings settings, QObject* parent = nullptr);
  ~VLMaskBrowserChooser() override;

  // The object of the posted choice (the window controller) and the window the panel belongs to.
  void setNotificationObject(const void* object) { notificationObject_ = object; }
  void setPanelParent(std::function<QWidget*()> parent) { panelParent_ = std::move(parent); }
  // The texture folder the categories and relative paths are read in (the bundle's by default).
  void setTexturesFolder(std::string folder) { texturesFolder_ = std::move(folder); }
  const std::string& texturesFolder() const { return texturesFolder_; }

  void fillPopupMenu();
  // The pop-up's item: shows its folder or file list, or opens the custom panel.
  void changeCategoryBySender(QAction* item);
  // The selected item again (not "Custom Folder...").
  void applySelectedCategory();
  // Shows a category path (relative to the textures folder, or absolute).
  void changeCategoryWithPath(const std::string& path);
  // Appends the pictures of the folder and its sub-folders and reloads the browser.
  void loadAtPath(const std::string& path);
  QFileDialog* customPanel() const;
  void customPanelDidEnd(bool accepted, const std::vector<std::string>& chosenPaths);

  // The represented object, else the path, of the browser's first selected item.
  std::optional<std::string> selectedNameForBrowserView() const;
  // The user's choice in the browser.
  void browserSelectionDidChange();
  // Shows the mask reference in the pop-up and the browser (selected when the mask is on).
  void showReference(std::string reference, bool isMask);
  // After a view animation: the browser reloads and selects its first selected item again.
  void reselectAfterAnimation();

  const VLWorkspace::TextureItems& items() const { return items_; }
  VLPopUpButton* popUp() const { return popUp_; }
  VLImageBrowserView* browser() const { return browser_; }

 private:
  // Runs the body with the browser's choices not posted.
  void detached(const std::function<void()>& body);
  std::string folderKey() const;
  std::string filesKey() const;

  VLPopUpButton* popUp_ = nullptr;
  VLImageBrowserView* browser_ = nullptr;
  Settings settings_;
  std::string texturesFolder_;
  const void* notificationObject_ = nullptr;
  std::function<QWidget*()> panelParent_;
  VLWorkspace::TextureItems items_;
  QPointer<QFileDialog> panel_;
  bool delegateAttached_ = true;
};
