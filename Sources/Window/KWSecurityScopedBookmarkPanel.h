#pragma once
// The questions of sandbox access bookmarks: an alert with "Choose" and
// "Don't Allow" (titles from the strings table "kw"), then an open panel on
// the item's folder that chooses folders, and files when the folder is a
// document package or the item is a file (only that file's extension shown);
// inside a package the PackageValidator decides which entries are enabled.
#include <QString>
#include <functional>
#include <optional>
#include <string>

#include "KWSecurityScopedBookmark.h"

class QFileDialog;
class QMessageBox;
class QWidget;

namespace KWSecurityScopedBookmarkPanel {

// Installs askForAccess as the bookmarks' way of asking, on the active window.
void install();
// The chosen item; none when refused or cancelled.
std::optional<std::string> askForAccess(const KWSecurityScopedBookmark::AccessRequest& request, QWidget* parent);

// What shows the alert and the panel and answers their result (by default
// their own modal loops); tests drive them through it. Empty restores it.
using Presenter = std::function<int(QWidget& dialog)>;
void setPresenter(Presenter presenter);

// The panel for the request, set up but not shown.
void prepareOpenPanel(QFileDialog& panel, const KWSecurityScopedBookmark::AccessRequest& request);

}  // namespace KWSecurityScopedBookmarkPanel
