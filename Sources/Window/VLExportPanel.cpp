/*
 * Takes one export from the dialog to the written file. run() builds the dialog as a local, hangs
 * the accessory with the types and options on it, and primes document and accessory from the
 * remembered type before showing it. The document's export flag is up just while the dialog runs,
 * and the folder mode is stored whichever way the dialog closes. After a confirmation the options
 * are committed first, then the path gets its extension and the document writes itself. The
 * presenter is one function shared by the whole process.
 */
#include "Window/VLExportPanel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QMessageBox>

#include "Controls/VLAlert.h"
#include "Core3/VL3Document.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Log.h"
#include "VLPreferencesController.h"
#include "Window/VLDocumentWindowFiles.h"
#include "Window/VLExportAccessory.h"

namespace {
QString localized(const char* key) { return QString::fromStdString(vl::Bundle::mainBundle().localizedString(key)); }

VLExportPanel::Presenter& presenter() {
  static VLExportPanel::Presenter p;
  return p;
}
}  // namespace

void VLExportPanel::setPresenter(Presenter p) { presenter() = std::move(p); }

std::string VLExportPanel::exportPath(const std::string& chosen, const std::string& extension) {
  if (extension.empty() || chosen.empty()) return chosen;
  const QFileInfo info(QString::fromStdString(chosen));
  // The suffix is what follows the last dot, compared without case: with "png", "a.PNG" stays as
  // it is and "a.v2" becomes "a.v2.png".
  if (info.suffix().compare(QString::fromStdString(extension), Qt::CaseInsensitive) == 0) return chosen;
  return chosen + "." + extension;
}

void VLExportPanel::run(VL3Document* document, QWidget* parent, bool folderMode) {
  if (!document) {
    VLLog("export: no document");
    return;
  }
  QFileDialog dialog(parent ? parent->window() : nullptr, localized("Export"));
  dialog.setObjectName("exportPanel");
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setWindowModality(Qt::WindowModal);
  dialog.setDirectory(VLDocumentWindowFiles::saveFolder());
  const QString base = QString::fromStdString(document->displayName());
  // Drops just the last suffix, so "a.b.psd" proposes "a.b"; a name such as ".psd" has an empty
  // base and is proposed whole.
  dialog.selectFile(QFileInfo(base).completeBaseName().isEmpty() ? base : QFileInfo(base).completeBaseName());

  auto* accessory = new CExportAccViewController(document, &dialog);
  // rowCount() is one past the last row, so the accessory gets a new row under the dialog's own
  // widgets, across all columns. Without a grid the export still runs.
  if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout()))
    grid->addWidget(accessory, grid->rowCount(), 0, 1, grid->columnCount());
  else
    VLLog("export: the file dialog has no place for the options");

  // The remembered type, the panel's file type, the document's type, the controls.
  const int64_t remembered = VLPreferencesController::resentSaveType();
  accessory->savePopup()->setCurrentIndex(int(VL3Document::exportEntryIndexForRemembered(remembered)));
  accessory->setSavePanel(&dialog);
  accessory->exportFolderModeCheckBox()->setChecked(folderMode);
  accessory->exportFolderModeButton();
  document->setExportDocumentType(accessory->currentTypeName());
  accessory->reset();

  // The document knows that its panel saves a copy to another type while it runs.
  document->setExport(true);
  const int result = presenter() ? presenter()(dialog, *accessory) : dialog.exec();
  document->setExport(false);
  document->setExportFolderMode(accessory->isExportFolderMode());
  if (result != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
    // The dialog is destroyed when this function returns, so the accessory lets go of it on this
    // exit as on the confirmed one.
    accessory->setSavePanel(nullptr);
    return;
  }
  accessory->exportOK();
  VLDocumentWindowFiles::rememberSaveFolder(dialog.selectedFiles().front());
  const std::string type = accessory->exportTypeName();
  const std::string path = exportPath(dialog.selectedFiles().front().toStdString(), accessory->currentExtension());
  accessory->setSavePanel(nullptr);
  if (accessory->isExportFolderMode()) document->setExportFolderTypeName(accessory->currentTypeName());
  document->setExportDocumentType(type);
  std::string error;
  if (!document->writeToPath(path, type, &error)) {
    VLLog("export: %s (%s)", error.c_str(), path.c_str());
    VLAlert::show(parent, QMessageBox::Warning, localized("Export"),
                  localized("The document could not be exported.") + QLatin1Char('\n') + QString::fromStdString(error),
                  QStringLiteral("exportErrorAlert"));
  }
}
