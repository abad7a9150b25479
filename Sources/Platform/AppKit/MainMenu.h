#pragma once
// The application's menu bar, built into each top-level window: the
// application menu "Vellora 3" (About, Preferences..., Quit), File (New,
// Open..., Open Recent, Close, Save, Save As..., Revert to Saved, Export..., Export to Folder...,
// Print...), Edit (Undo, Redo, Cut, Copy, Paste) and Help (Vellora 3 Help,
// Welcome to Vellora 3, Sample Documents, Vellora 3 Home Page, Send
// Feedback..., E-mail Feedback..., Rate Vellora 3...); each top-level menu's
// object name is its English title. Each item calls the
// handler set for it with the window whose menu was used; an item without a
// handler is disabled.
#include <functional>
#include <string>
#include <vector>

class QMainWindow;
class QMenuBar;
class QWidget;

namespace vl {

class MainMenu {
 public:
  using Handler = std::function<void(QWidget* window)>;
  struct Handlers {
    Handler about, preferences, quit;
    Handler newDocument, openDocument, closeDocument, saveDocument, printDocument;
    Handler saveDocumentAs, revertDocument, exportDocument;
    // Export to Folder...: the export panel with its folder box on.
    Handler exportDocumentToFolder;
    // Open Recent: the paths listed (read each time the menu opens), the
    // opening of one and "Clear Menu".
    std::function<std::vector<std::string>()> recentDocuments;
    std::function<void(QWidget* window, const std::string& path)> openRecentDocument;
    Handler clearRecentDocuments;
    Handler undo, redo;
    Handler cut, copy, paste;
    Handler help;
    // Help menu: the welcome window on its start page and on its sample
    // documents, the maker's home page, the feedback form, the feedback
    // e-mail and the rating prompt.
    Handler welcome, samples, homePage;
    Handler feedback, feedbackMail, rating;
  };

  // The handlers every menu built from now on uses.
  static void setHandlers(Handlers handlers);
  static const Handlers& handlers();

  // Extra items added at the end of the second top-level menu (File), after a
  // separator, in menus built from now on.
  struct ExtraItem {
    std::string title;
    Handler handler;
  };
  static void addSecondMenuItems(std::vector<ExtraItem> items);

  // Fills the window's menu bar.
  static void build(QMainWindow* window);
};

}  // namespace vl
