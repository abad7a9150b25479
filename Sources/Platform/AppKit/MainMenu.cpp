/*
 * Fills a window's menu bar from one process-wide set of handlers and extra items. build copies
 * each handler into the action it makes, so setHandlers and addSecondMenuItems affect only the
 * menus built after them. The contents of Open Recent are the exception: they are made anew from
 * the current handlers each time that submenu is about to show.
 */
#include "Platform/AppKit/MainMenu.h"

#include <QAction>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

namespace vl {

namespace {
MainMenu::Handlers& sharedHandlers() {
  static MainMenu::Handlers h;
  return h;
}
std::vector<MainMenu::ExtraItem>& extraItems() {
  static std::vector<MainMenu::ExtraItem> items;
  return items;
}

QAction* addItem(QMenu* menu, QMainWindow* window, const char* title, const MainMenu::Handler& handler,
                 QKeySequence shortcut = {}, QAction::MenuRole role = QAction::NoRole) {
  QAction* action = menu->addAction(QString::fromUtf8(title));
  action->setShortcut(shortcut);
  // With NoRole, macOS leaves the item where it was added; Qt's default role would let it move
  // items to the application menu by their text.
  action->setMenuRole(role);
  // Decided once, when the item is made: a handler set later does not enable it.
  action->setEnabled(static_cast<bool>(handler));
  // A disabled item says why.
  if (!handler) action->setToolTip(QStringLiteral("Not available in this build"));
  // Qt menus do not show their actions' tool tips by default, so the reason set above would stay
  // hidden.
  menu->setToolTipsVisible(true);
  // The lambda holds its own copy of the handler. The window is the connection's context, so the
  // connection ends with the window and the captured pointer is not used afterwards.
  QObject::connect(action, &QAction::triggered, window, [handler, window] {
    if (handler) handler(window);
  });
  // Each window's menu bar has the same shortcuts; limiting them to their own window keeps two
  // open windows from competing for one key.
  action->setShortcutContext(Qt::WindowShortcut);
  return action;
}
}  // namespace

void MainMenu::setHandlers(Handlers handlers) { sharedHandlers() = std::move(handlers); }
const MainMenu::Handlers& MainMenu::handlers() { return sharedHandlers(); }

void MainMenu::addSecondMenuItems(std::vector<ExtraItem> items) {
  // Items add up over calls: a second call appends to the first one's items and does not replace
  // them.
  for (auto& item : items) extraItems().push_back(std::move(item));
}

void MainMenu::build(QMainWindow* window) {
  const Handlers& h = sharedHandlers();
  QMenuBar* bar = window->menuBar();
  // Takes out the menus of an earlier build, so building again for the same window does not show
  // them twice.
  bar->clear();

  auto addMenu = [bar](const char* title) {
    QMenu* menu = bar->addMenu(QString::fromUtf8(title));
    menu->setObjectName(QString::fromUtf8(title));
    return menu;
  };
  QMenu* app = addMenu("Vellora 3");
  addItem(app, window, "About Vellora 3", h.about, {}, QAction::AboutRole);
  app->addSeparator();
  addItem(app, window, "Preferences...", h.preferences, QKeySequence::Preferences, QAction::PreferencesRole);
  app->addSeparator();
  addItem(app, window, "Quit Vellora 3", h.quit, QKeySequence::Quit, QAction::QuitRole);

  QMenu* file = addMenu("File");
  addItem(file, window, "New", h.newDocument, QKeySequence::New);
  addItem(file, window, "Open...", h.openDocument, QKeySequence::Open);
  QMenu* recent = file->addMenu(QStringLiteral("Open Recent"));
  // Enabled at build time only. If recentDocuments is set later, the submenu stays disabled in
  // this window although the code below would read the new handler.
  recent->setEnabled(static_cast<bool>(h.recentDocuments));
  QObject::connect(recent, &QMenu::aboutToShow, window, [recent, window] {
    const Handlers& current = sharedHandlers();
    // Removes the entries of the last opening, which would otherwise be listed again with each
    // opening.
    recent->clear();
    const std::vector<std::string> paths = current.recentDocuments ? current.recentDocuments() : std::vector<std::string>{};
    for (const std::string& path : paths) {
      QAction* item = recent->addAction(QString::fromStdString(path));
      // Copied, as is the path, because the item is triggered after this function has returned and
      // its locals are gone.
      auto open = current.openRecentDocument;
      item->setEnabled(static_cast<bool>(open));
      QObject::connect(item, &QAction::triggered, window, [open, window, path] {
        if (open) open(window, path);
      });
    }
    recent->addSeparator();
    QAction* clear = addItem(recent, window, "Clear Menu", current.clearRecentDocuments);
    // addItem enabled the item by its handler alone; here it also needs something to clear. With a
    // handler and no paths, the menu shows just a disabled Clear Menu.
    clear->setEnabled(current.clearRecentDocuments && !paths.empty());
  });
  file->addSeparator();
  addItem(file, window, "Close", h.closeDocument, QKeySequence::Close);
  addItem(file, window, "Save", h.saveDocument, QKeySequence::Save);
  addItem(file, window, "Save As...", h.saveDocumentAs, QKeySequence::SaveAs);
  addItem(file, window, "Revert to Saved", h.revertDocument);
  file->addSeparator();
  addItem(file, window, "Export...", h.exportDocument, QKeySequence(Qt::CTRL | Qt::Key_E));
  addItem(file, window, "Export to Folder...", h.exportDocumentToFolder, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E));
  addItem(file, window, "Print...", h.printDocument, QKeySequence::Print);
  // The test keeps a separator from being left at the end of the File menu when there are no extra
  // items.
  if (!extraItems().empty()) {
    file->addSeparator();
    for (const ExtraItem& item : extraItems()) addItem(file, window, item.title.c_str(), item.handler);
  }

  QMenu* edit = addMenu("Edit");
  // The object name identifies the action apart from its visible title, so the title can change
  // without breaking a lookup by name.
  addItem(edit, window, "Undo", h.undo, QKeySequence::Undo)->setObjectName(QStringLiteral("undo:"));
  addItem(edit, window, "Redo", h.redo, QKeySequence::Redo)->setObjectName(QStringLiteral("redo:"));
  edit->addSeparator();
  addItem(edit, window, "Cut", h.cut, QKeySequence::Cut)->setObjectName(QStringLiteral("cut:"));
  addItem(edit, window, "Copy", h.copy, QKeySequence::Copy)->setObjectName(QStringLiteral("copy:"));
  addItem(edit, window, "Paste", h.paste, QKeySequence::Paste)->setObjectName(QStringLiteral("paste:"));

  QMenu* help = addMenu("Help");
  addItem(help, window, "Vellora 3 Help", h.help, QKeySequence::HelpContents)->setObjectName(QStringLiteral("showHelp:"));
  help->addSeparator();
  addItem(help, window, "Welcome to Vellora 3", h.welcome)->setObjectName(QStringLiteral("assistant:"));
  addItem(help, window, "Sample Documents", h.samples)->setObjectName(QStringLiteral("sampleBrowser:"));
  addItem(help, window, "Vellora 3 Home Page", h.homePage)->setObjectName(QStringLiteral("gotoHomePage:"));
  help->addSeparator();
  addItem(help, window, "Send Feedback...", h.feedback)->setObjectName(QStringLiteral("feedback:"));
  addItem(help, window, "E-mail Feedback...", h.feedbackMail)->setObjectName(QStringLiteral("sendFeedBack:"));
  addItem(help, window, "Rate Vellora 3...", h.rating)->setObjectName(QStringLiteral("rating:"));
}

}  // namespace vl
