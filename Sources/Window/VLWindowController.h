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

#include "Platform/Foundation/NotificationCenter.h"
#include "Window/VLGeneralWindowController.h"

class VLView;

class VLWindowController : public VLGeneralWindowController {
 public:
  VLWindowController();
  ~VLWindowController() override;

  // Registers the builder of the interface "Document".
  static void registerInterface();

  QObject* window() override;
  QMainWindow* mainWindow();
  bool isWindowLoaded() const override { return window_ != nullptr; }
  void showWindow() override;
  void close() override;
  void setDocument(vl::Document* document) override;

  VLView* canvas() const { return editView(); }

  // --- actions ------------------------------------------------------------------
  struct MenuItemState {
    bool enabled;
    QString title;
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
  // The sheets other parts of the window build open through these hooks
  // (empty: the command logs); each sheet ends in its outcome below.
  static std::function<void(VLWindowController&)> documentSetupHook;
  static std::function<void(VLWindowController&, const std::shared_ptr<VL3Layer>&)> shapeEditorHook;
  // The document size sheet's outcome: return code 1 is OK. The shape
  // editor's is VLArrangementCommands::shapeEditorSheetDidEnd.
  void documentSetupSheetDidEnd(int returnCode, vl::Size proposedSize, int32_t units, bool resampleLayers);
  // Adds the "Arrange" menu of the window's commands before Help and their
  // key shortcuts to the window (its items validate when it opens), and
  // takes the content browsers' "VLReplaceContentDataNotification" posted
  // with this window as object.
  void installWindowCommands();
  // --- end window commands ---

  // --- pasteboard and content drop (VLWindowControllerPasteboard.cpp) ---
  // The clipboard commands on the canvas and the application's clipboard.
  void copy();
  void paste();
  void copyStyle();
  void applyStyle();
  // --- end pasteboard and content drop ---

  // --- menu validation (VLWindowControllerValidation.cpp) ---
  // What the validation needs of the panels, answered by the window's layout.
  struct PanelValidationState {
    bool contentPanelVisible = false;
    int contentPanelTab = -1;
    bool inspectorVisible = false;
    bool inspectorFloating = false;
    std::vector<std::string> sectionTitles;  // of the first selected layer
    int visibleSectionIndex = -1;
  };
  static std::function<PanelValidationState(const VLWindowController&)> panelValidationHook;
  // Enabled state and title of a menu item of the window's commands.
  MenuItemState validateCommand(const std::string& action, int tag) const;
  // --- end menu validation ---

 private:
  void loadWindow();
  void synchronizeWindowTitle();

  std::unique_ptr<QMainWindow> window_;
  std::vector<vl::NotificationObservation> observations_;
  bool closing_ = false;
};
