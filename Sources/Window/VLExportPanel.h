#pragma once
// VLExportPanel: the Export command. It shows the desktop's file dialog (the
// toolkit's own, so that it can carry the export accessory) window-modal on
// the document window, with the accessory's types and options; on
// confirmation it stores the options and writes the document through the
// export writers, a file of the chosen type or a folder of layer files.
#include <functional>
#include <string>

class QFileDialog;
class QWidget;
class CExportAccViewController;
class VL3Document;

class VLExportPanel {
 public:
  // Runs the export of the document: the dialog, then the writing. A failed
  // write is logged and shown in a message box on the parent.
  // The folder box starts on for the folder export (the document's
  // exportFolderMode follows the box when the panel closes).
  static void run(VL3Document* document, QWidget* parent, bool folderMode = false);

  // What shows the dialog and answers its result (QDialog::Accepted to
  // export); by default the dialog's own modal loop. Tests drive the dialog
  // through it. An empty function restores the default.
  using Presenter = std::function<int(QFileDialog& dialog, CExportAccViewController& accessory)>;
  static void setPresenter(Presenter presenter);

  // The file the dialog's choice names: the chosen extension added when the
  // name has another one (not in folder mode).
  static std::string exportPath(const std::string& chosen, const std::string& extension);
};
