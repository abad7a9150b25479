#pragma once
// The handlers of the application's menus (every item of vl::MainMenu) and
// the panels and links the document window's commands open.
//
// Panels go through panels(): empty entries use the window toolkit's file
// dialogs; tests put their answers there. Links go through VLURLOpener.
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <vector>

#include "Platform/AppKit/MainMenu.h"

class QWidget;

namespace VLApplicationMenus {

struct Panels {
  // An existing file of one of the patterns ("*.png"); empty when cancelled.
  std::function<QString(QWidget* parent, const QString& title, const QStringList& patterns)> openFile;
  // A path to write, starting in the folder with the proposed name; empty
  // when cancelled. The suffix (no dot) is the file type offered.
  std::function<QString(QWidget* parent, const QString& title, const QString& folder, const QString& proposedName,
                        const QString& suffix)>
      saveFile;
};
Panels& panels();

QString chooseFileToOpen(QWidget* parent, const QString& title, const QStringList& patterns);
QString chooseFileToSave(QWidget* parent, const QString& title, const QString& folder, const QString& proposedName,
                         const QString& suffix);
// Hands one of the program's own addresses (a file, its web pages, its mail
// address) to the desktop; other schemes are refused (logged).
bool openUrl(const QUrl& url);

// The bundled help page: "index.html" in the bundle's help folder
// ("CFBundleHelpBookFolder"); empty (logged) when it is missing.
QString helpPagePath();

// Every handler of the application's menus: the file commands, undo and
// redo of the document in front, the clipboard, preferences, the welcome
// window, help, the home page, feedback and rating.
vl::MainMenu::Handlers applicationMenuHandlers();

// The authoring items of the hidden preference "VLKovashEdition", added to
// the File menu: group selections, layer tags and the sample effect, each
// sent to the document window whose menu was used.
std::vector<vl::MainMenu::ExtraItem> developerMenuItems();

}  // namespace VLApplicationMenus
