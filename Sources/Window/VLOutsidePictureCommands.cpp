/*
 * Both commands share one path: find the selected waiting layer, let it read a picture, then turn
 * the outcome into an undoable change. showPicture tries the picture on the layer itself, and only
 * a success is rolled back and applied again inside an undo step. The picker sits behind a
 * replaceable function, so the dialog is just the default answer. Menu validation uses the same
 * layer lookup as the commands.
 */
#include "Window/VLOutsidePictureCommands.h"

#include <QFileDialog>
#include <QFileInfo>

#include "Canvas/VLView.h"
#include "Core3/VL3Document.h"
#include "Core3/VL3Layer.h"
#include "Platform/Foundation/UndoManager.h"
#include "Window/VLArrangementCommands.h"
#include "Window/VLDocumentWindowFiles.h"

namespace VLOutsidePictureCommands {
namespace {

std::optional<std::string> choosePictureInOpenPanel(QWidget* parent, const std::string& waitingPath) {
  // The dialog opens in the waiting picture's folder if that still exists, since the picture may
  // only have been renamed there.
  const QString folder = QFileInfo(QString::fromStdString(waitingPath)).path();
  const QString chosen = QFileDialog::getOpenFileName(
      parent, QStringLiteral("Locate Picture"), QFileInfo(folder).isDir() ? folder : QString(),
      QStringLiteral("Pictures (*.png *.jpg *.jpeg *.gif *.tif *.tiff *.bmp)"), nullptr,
      QFileDialog::DontUseNativeDialog);
  if (chosen.isEmpty()) return std::nullopt;
  return chosen.toStdString();
}

PictureChooser& chooser() {
  // A function static is built on first use, and the reference returned lets setPictureChooser
  // assign to it.
  static PictureChooser current = choosePictureInOpenPanel;
  return current;
}

std::shared_ptr<VL3Layer> waitingLayer(const VLWindowController& window) {
  VLView* canvas = window.canvas();
  std::shared_ptr<VL3Layer> layer = canvas ? canvas->selectedLayer() : nullptr;
  return layer && layer->isAwaitingPicturePermission() ? layer : nullptr;
}

// Puts the layer's picture in the given state; undo puts back the one it had.
void setPictureState(VL3Document& document, const std::shared_ptr<VL3Layer>& layer,
                     const VL3Layer::PictureState& state) {
  // Read before the restore, because this is the state that undo must bring back.
  const VL3Layer::PictureState current = layer->pictureState();
  layer->restorePictureState(state);
  VL3Document* owner = &document;
  // The undo runs this same function, which registers the opposite change and so gives redo. The
  // captured shared pointer keeps the layer alive while the undo entry exists.
  document.undoManager().registerUndo(layer.get(),
                                      [owner, layer, current] { setPictureState(*owner, layer, current); });
}

bool showPicture(VLWindowController& window, const std::optional<std::string>& chosen, const char* actionName) {
  const std::shared_ptr<VL3Layer> layer = waitingLayer(window);
  VL3Document* document = window.document();
  if (!layer || !document) return false;
  const VL3Layer::PictureState before = layer->pictureState();
  std::string error;
  if (!layer->allowOutsidePicture(chosen, &error)) {
    VLDocumentWindowFiles::showError(window.mainWindow(), QStringLiteral("The picture cannot be shown"),
                                     QString::fromStdString(error));
    // True although nothing changed: the command was handled and the error shown.
    return true;
  }
  const VL3Layer::PictureState after = layer->pictureState();
  // The trial is taken back so that setPictureState finds the old state as the current one.
  // Without this, undo would restore the new picture.
  layer->restorePictureState(before);
  VLArrangementCommands::UndoStep step(*document);
  document->prepareValidateViewAndControlsWithUndo();
  setPictureState(*document, layer, after);
  document->validateViewAndControlsWithUndo();
  step.name(actionName);
  return true;
}

VLWindowController::MenuItemState validateWaiting(const VLWindowController& window, int) {
  return {waitingLayer(window) != nullptr, {}};
}

}  // namespace

void setPictureChooser(PictureChooser picker) {
  // An empty function brings the dialog back.
  chooser() = picker ? std::move(picker) : PictureChooser(choosePictureInOpenPanel);
}

void registerCommands(VLWindowController::CommandTable& table) {
  table[kAllowAction] = {[](VLWindowController& window, int) { return showPicture(window, std::nullopt, "Allow Picture"); },
                         validateWaiting};
  table[kLocateAction] = {[](VLWindowController& window, int) {
                            const std::shared_ptr<VL3Layer> layer = waitingLayer(window);
                            if (!layer) return false;
                            const std::optional<std::string> chosen =
                                chooser()(window.mainWindow(), layer->outsidePicturePath());
                            // Cancelling counts as handled and leaves the layer waiting.
                            if (!chosen) return true;
                            return showPicture(window, chosen, "Locate Picture");
                          },
                          validateWaiting};
}

}  // namespace VLOutsidePictureCommands
