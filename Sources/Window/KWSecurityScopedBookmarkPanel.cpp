/*
 * Asks the user for access to a file or folder in two steps, an alert and then an open panel, and
 * returns the chosen path. install hands this sequence to the bookmark code as its prompt. Both
 * dialogs are shown through present, which uses the replaceable presenter when one is set and
 * otherwise runs the dialog modally. For packages, a proxy model in the panel disables the entries
 * the validator refuses.
 */
#include "Window/KWSecurityScopedBookmarkPanel.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QFileSystemModel>
#include <QSortFilterProxyModel>

#include "Browsers/VLCustomSources.h"
#include "Platform/Foundation/Bundle.h"

namespace KWSecurityScopedBookmarkPanel {

namespace {

// The static local is created on first use and starts empty, so present falls back to modal loops
// until setPresenter is called.
Presenter& presenter() {
  static Presenter p;
  return p;
}

int present(QWidget& dialog) {
  if (presenter()) return presenter()(dialog);
  if (auto* box = qobject_cast<QMessageBox*>(&dialog)) return box->exec();
  // The cast is unchecked, so whatever is passed here must be a QDialog, as the alert and the
  // panel are.
  return static_cast<QDialog&>(dialog).exec();
}

QString fromKW(const char* key) {
  return QString::fromStdString(vl::Bundle::mainBundle().localizedString(key, key, "kw"));
}

// Entries the validator refuses stay visible but cannot be chosen.
class PackageEntryFilter : public QSortFilterProxyModel {
 public:
  PackageEntryFilter(const std::string& item, QObject* parent) : QSortFilterProxyModel(parent), validator_(item) {}
  Qt::ItemFlags flags(const QModelIndex& index) const override {
    Qt::ItemFlags f = QSortFilterProxyModel::flags(index);
    const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
    if (!files || !index.isValid()) return f;
    // The index belongs to the proxy and has to be mapped back before the file system model can
    // give its path.
    const std::string path = files->filePath(mapToSource(index)).toStdString();
    if (!validator_.shouldEnableURL(path)) f &= ~Qt::ItemIsEnabled;
    return f;
  }

 private:
  PackageValidator validator_;
};

}  // namespace

void setPresenter(Presenter p) { presenter() = std::move(p); }

void prepareOpenPanel(QFileDialog& panel, const KWSecurityScopedBookmark::AccessRequest& request) {
  // The proxy model set below works only with Qt's own dialog, and this option has to come before
  // the other settings.
  panel.setOption(QFileDialog::DontUseNativeDialog, true);
  panel.setObjectName("securityScopedBookmarkPanel");
  panel.setAcceptMode(QFileDialog::AcceptOpen);
  const bool isFile = !request.fileName.empty();
  // Folders always; files too in a package or for a file.
  panel.setFileMode(isFile || request.isPackage ? QFileDialog::ExistingFile : QFileDialog::Directory);
  const QString folder = QString::fromStdString(request.folder);
  // A package opens in its parent folder so that the package itself appears as an entry: for
  // "/docs/a.pack" the panel starts in "/docs".
  panel.setDirectory(request.isPackage ? QFileInfo(folder).absolutePath() : folder);
  if (isFile && !request.isPackage) {
    // Only the part after the last dot counts, so "a.tar.gz" filters on "*.gz"; a name without an
    // extension sets no filter.
    const QString suffix = QFileInfo(QString::fromStdString(request.fileName)).suffix();
    if (!suffix.isEmpty()) panel.setNameFilter(QStringLiteral("*.") + suffix);
    panel.selectFile(QString::fromStdString(request.fileName));
  }
  if (request.isPackage) {
    const std::string item = isFile ? request.folder + "/" + request.fileName : request.folder;
    // The panel is the filter's parent and deletes it along with itself.
    panel.setProxyModel(new PackageEntryFilter(item, &panel));
  }
}

std::optional<std::string> askForAccess(const KWSecurityScopedBookmark::AccessRequest& request, QWidget* parent) {
  QMessageBox alert(QMessageBox::Warning, QString::fromStdString(request.messageText),
                    QString::fromStdString(request.messageText), QMessageBox::NoButton, parent);
  alert.setObjectName("securityScopedBookmarkAlert");
  alert.setInformativeText(QString::fromStdString(request.informativeText));
  QPushButton* choose = alert.addButton(fromKW("Choose"), QMessageBox::AcceptRole);
  choose->setObjectName("chooseButton");
  QPushButton* refuse = alert.addButton(fromKW("Don't Allow"), QMessageBox::RejectRole);
  refuse->setObjectName("dontAllowButton");
  alert.setDefaultButton(choose);
  // Escape and closing the alert count as refusing.
  alert.setEscapeButton(refuse);
  present(alert);
  // The decision comes from the clicked button, not from the result of present, so a presenter
  // must really click "Choose" to go on. For the panel below, the returned result decides.
  if (alert.clickedButton() != choose) return std::nullopt;

  VLCustomSources::FolderOrFilesDialog panel(parent, fromKW("Choose"));
  prepareOpenPanel(panel, request);
  if (present(panel) != QDialog::Accepted) return std::nullopt;
  const QStringList chosen = panel.chosen();
  // An accepted panel with no selection counts as no answer; of several paths the first is used.
  if (chosen.isEmpty()) return std::nullopt;
  return chosen.front().toStdString();
}

void install() {
  KWSecurityScopedBookmark::setAccessPrompt([](const KWSecurityScopedBookmark::AccessRequest& request) {
    // The active window is looked up at each request, not at installation; when there is none the
    // dialogs have no parent.
    return askForAccess(request, QApplication::activeWindow());
  });
}

}  // namespace KWSecurityScopedBookmarkPanel
