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
  // --- end window commands ---

  // --- pasteboard and content drop (VLWindowControllerPasteboard.cpp) ---
  // --- end pasteboard and content drop ---

  // --- menu validation (VLWindowControllerValidation.cpp) ---
  // --- end menu validation ---

 private:
  void loadWindow();
  void synchronizeWindowTitle();

  std::unique_ptr<QMainWindow> window_;
  std::vector<vl::NotificationObservation> observations_;
  bool closing_ = false;
};
