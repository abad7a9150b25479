#pragma once
// VLWindowController: the document window, made from the interface
// "Document": a main window with the canvas and the selection controller
// over the document's layers. It redraws on "VLValidateView", copies the
// canvas selection on "VLValidateSelection" and follows the preferences
// window's "VLValidateViewFromPrefs".
//
// Menus, the toolbar and the canvas's context menu reach the window's
// commands through performAction (an action name and an item tag) and ask
// validateAction for each item's state; both look the action up in the
// command table filled by registerWindowCommands().
#include <QMainWindow>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QPointer>
#include <QStringList>
#include <optional>

#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/Value.h"
#include "Platform/Foundation/Geometry.h"
#include "Platform/AppKit/TouchBar.h"
#include "Window/VLDocumentWindow.h"
#include "Window/VLGeneralWindowController.h"

class QMenu;
class QWidget;
class VLComboViewItem;
class VLContentSourceController;
class VLSharpWindow;
class VLLayersPanelController;
class VLTextSourceController;
class VLStyleController;
class VL3MaterialUnitController;  // 3D material inspector
class VLView;
class VLWindowControllerPrivate;

class VLWindowController : public VLGeneralWindowController {
 public:
  VLWindowController();
  ~VLWindowController() override;

  // Registers the builder of the interface "Document".
  static void registerInterface();

  QObject* window() override;
  // The document window, a VLSharpWindow.
  QMainWindow* mainWindow();
  bool isWindowLoaded() const override { return window_ != nullptr; }
  void showWindow() override;
  void close() override;
  void setDocument(vl::Document* document) override;
  void synchronizeWindowTitleWithDocumentName() override { synchronizeWindowTitle(); }

  // The outlets of the interface (loads the window).
  const VLDocumentWindowUI& ui();
  VLView* canvas() const { return editView(); }

  // The Export... command; empty until the export dialog is connected.
  static std::function<void(VLWindowController&)> exportHook;

  // --- state ----------------------------------------------------------------------
  bool isLeftPanelVivisble() const { return isLeftPanelVivisble_; }
  bool isRightPanelVivisble() const { return isRightPanelVivisble_; }
  bool isWideViewMode() const { return isWideViewMode_; }
  bool isAnimating() const { return isAnimating_; }
  void setAnimating(bool animating) { isAnimating_ = animating; }
  int gestureState() const { return gestureState_; }
  vl::Size validEditTextLayerSize() const { return validEditTextLayerSize_; }
  bool inspectorFloatPanelMode() const { return inspectorFloatPanelMode_; }
  bool inspectorHUDPanelVisible() const { return inspectorHUDPanelVisible_; }
  // The section memory: "2D" or "3D" to the identifier last shown.
  std::optional<QString> instantLayerInspectorViewIdentifier(const QString& key) const;
  void setInstantLayerInspectorViewIdentifier(const QString& identifier, const QString& key);

  // The layers panel in the content panel's "LAYERS" tab; null without a document.
  VLLayersPanelController* layerPanelController() const { return layerPanelController_; }
  VLContentSourceController* contentSourceController() const { return contentSourceController_; }

  int64_t currentLayerIndex() const;
  std::shared_ptr<VL3Layer> currentLayer() const;
  bool isTransformActive() const { return false; }

  // --- synchronisation ------------------------------------------------------------
  // Rebuilds the inspector for the current selection.
  void updateControls();
  // Replaces a text layer's text keeping its height and centre; one undo step.
  void setText(const vl::AttributedString& text, const std::shared_ptr<VL3Layer>& layer) override;
  void changeText(const vl::AttributedString& text, const std::shared_ptr<VL3Layer>& layer);
  // Applies a saved source element (userInfo "sourceElement") of header "Text"
  // to the selected text layers.
  void sourceDidChange(const vl::Value& userInfo);
  void editText() override;
  void editIcons() override;
  void selectAll() override;

  // --- inspector sections ---------------------------------------------------------
  QStringList inspectorComboViewIdentifiersForLayer(const std::shared_ptr<VL3Layer>& layer) const;
  // Null (logged) for an unknown identifier or a section whose view is missing.
  std::shared_ptr<VLComboViewItem> inspectorComboViewItemWithIdentifier(const QString& identifier);
  QWidget* sectionViewForIdentifier(const QString& identifier) const;
  void showInspectorViewWithIdentifier(const QString& identifier);
  void switchInspectorViewWithIdentifier(const QString& identifier);
  void inspectorComboViewDidChangeSelection(const QString& identifier);
  // The section menu: the tag is a section position.
  void inspectorComboViewIndexMenuItem(int tag);
  // The material section's plain and advanced views.
  void toggleComboViewAdvancedView();
  // The inspector column shows the advanced material settings, and back;
  // tag 1 on the way back saves the material template ("saveMaterialTemplate").
  void showAdvancedMaterialAction();
  void advancedMaterialSaveButton(int tag);

  // --- panels ---------------------------------------------------------------------
  void setContentPanelVisible(bool visible);
  void toggleContentPanel();
  void setInspectorPanelVisible(bool visible, bool animate = true);
  bool isInspectorVisible() const;
  void setInspectorVisible(bool visible);
  void toggleInspectorPanel();
  void switchContentPanel(int tag);
  void setWideViewMode(bool wide, bool animate, bool resetView = true);
  void layoutViewContainersWithAnimation(bool animate);

  // --- floating inspector ---------------------------------------------------------
  void toggleInspectorHUDPanel();
  void setIspectorHUDPanelVisible(bool visible);
  void setIspectorHUDPanelDisplayViewWithIdentifier(const std::optional<QString>& identifier);
  void closeInspectorHUDPanel();
  void inspectorHUDPanelWillClose();

  // --- view switching -------------------------------------------------------------
  void toggleViews(QWidget* container, QWidget* source, QWidget* destination, bool resizeSubviews = true);
  void animateViews(QWidget* container, QWidget* source, QWidget* destination);

  // --- Touch Bar (a model on this platform; VLWindowControllerTouchBar.cpp) ----------
  // The bar, made on first use; updateControls drops it so that it is made anew.
  std::shared_ptr<vl::TouchBar> touchBar();
  std::shared_ptr<vl::TouchBar> makeTouchBar();
  std::optional<vl::TouchBarItem> touchBarMakeItemForIdentifier(const std::string& identifier);
  // A tap on the section segment.
  void changeInspectorIndex(int segment);

  // --- gestures -------------------------------------------------------------------
  void beginGesture();
  void endGesture();
  void magnify(double magnification);
  void swipe(double deltaX);

  // --- pop-up fade -----------------------------------------------------------------
  // Fades a pop-up window out in steps of 0.15 alpha every 0.01 s and hides it;
  // the alpha is not restored (a pop-up sets its own when shown again).
  void fadeOutAndCloseWindow(QWidget* popUp);
  // One step; false once the window is hidden.
  static bool fadeOut(QWidget* popUp);

  // --- window events --------------------------------------------------------------
  void windowDidResize();
  void windowDidBecomeMain();
  void windowDidResignKey();

  // --- actions ------------------------------------------------------------------
  struct MenuItemState {
    bool enabled;
    QString title;
    // Set: the item is a check item in this state.
    std::optional<bool> checked = std::nullopt;
    // Why a disabled item is disabled (shown as its tip).
    QString reason = QString();
  };
  // One entry of the command table: perform answers whether the action was
  // carried out; validate may be empty (the item is then enabled and keeps
  // its title).
  struct Command {
    std::function<bool(VLWindowController& window, int tag)> perform;
    std::function<MenuItemState(const VLWindowController& window, int tag)> validate;
  };
  using CommandTable = std::map<std::string, Command>;

  // Carries out an action of a menu, the toolbar or the canvas's context
  // menu; false when the action is unknown or was not carried out.
  bool performAction(const std::string& action, int tag);
  // The state of a menu item for the action; unknown actions are disabled.
  MenuItemState validateAction(const std::string& action, int tag) const;

  // The table, filled once on first use by registerWindowCommands().
  static CommandTable& commandTable();
  static void registerCommand(const std::string& action, Command command);
  static void registerWindowCommands(CommandTable& table);

  // --- window commands (VLWindowControllerCommands.cpp) ---
  // The document size sheet (made on the first size command and kept with
  // the window) ends in this outcome: return code 1 is OK.
  void documentSetupSheetDidEnd(int returnCode, vl::Size proposedSize, int32_t units, bool resampleLayers);
  // Adds the window's commands to its menu bar (Edit: Delete, Select All;
  // the View, Arrange and Text menus; items validate when their menu opens)
  // and their key shortcuts to the window, and takes the content browsers'
  // "VLReplaceContentDataNotification" posted with this window as object.
  void installWindowCommands();
  // The tool strip's share menu: the page's picture to the clipboard, export
  // to a file, the page by e-mail through the desktop's mail program and the
  // saved document in the file manager. Made on first use.
  QMenu* shareMenu();
  // --- end window commands ---

  // --- pasteboard and content drop (VLWindowControllerPasteboard.cpp) ---
  // The clipboard commands on the canvas and the application's clipboard.
  void copy();
  void paste();
  void copyStyle();
  void applyStyle();
  // --- end pasteboard and content drop ---

  // --- text inspector (VLTextSourceController.cpp) ---
  // The "TEXT" section's controller, made when the window loads.
  VLTextSourceController* textSourceController() const { return textSourceController_.get(); }
  // --- end text inspector ---
  // --- style inspector (VLStyleController) ---
  // The inspector of the selected 2D layers' look, made when the window loads.
  VLStyleController* styleController() const { return styleController_.get(); }
  // The root object of the window's control bindings: "self.selectedLayersController.selection...".
  std::shared_ptr<vl::Object> bindingRoot() const;
  // --- end style inspector ---
  // --- 3D material inspector (VL3MaterialUnitController) ---
  // The inspector of the selected 3D layers' look, made when the window loads.
  VL3MaterialUnitController* materialUnitController() const { return materialUnitController_.get(); }
  // --- end 3D material inspector ---

  // --- menu validation (VLWindowControllerValidation.cpp) ---
  // Enabled state and title of a menu item of the window's commands.
  MenuItemState validateCommand(const std::string& action, int tag) const;
  // --- end menu validation ---

 private:
  friend class VLWindowControllerPrivate;
  void loadWindow();
  void awakeFromNib();
  void windowDidLoad();
  void observeDocument();
  void updateView();
  void validateSelection();
  void selectionDidChange();
  void addGlassOverlayView();
  void applyColumnFrames(QRect container, QRect canvasColumn);
  void layoutToolbar();
  void synchronizeWindowTitle();

  std::unique_ptr<VLSharpWindow> window_;
  VLDocumentWindowUI ui_;
  std::unique_ptr<VLWindowControllerPrivate> d_;
  std::vector<vl::NotificationObservation> observations_;
  std::vector<vl::NotificationObservation> documentObservations_;
  bool closing_ = false;
  bool shownOnce_ = false;
  bool isLeftPanelVivisble_ = true;
  bool isRightPanelVivisble_ = true;
  bool isWideViewMode_ = false;
  bool isAnimating_ = false;
  int gestureState_ = 0;
  vl::Size validEditTextLayerSize_{1, 1};
  std::map<QString, QString> sectionMemory_;
  bool inspectorFloatPanelMode_ = false;
  bool inspectorHUDPanelVisible_ = false;
  VLLayersPanelController* layerPanelController_ = nullptr;
  VLContentSourceController* contentSourceController_ = nullptr;  // a child of the content tab view
  std::shared_ptr<vl::TouchBar> touchBar_;
  std::unique_ptr<VLStyleController> styleController_;  // style inspector
  std::unique_ptr<VL3MaterialUnitController> materialUnitController_;  // 3D material inspector
  // --- text inspector ---
  std::unique_ptr<VLTextSourceController> textSourceController_;
  // --- end text inspector ---
};
