// The layer commands of the document window's base controller.
#include "Window/VLGeneralWindowController.h"

#include <QFontInfo>

#include "Canvas/VLView.h"
#include "Core3/VL3DataSource.h"
#include "Core3/VL3Layer.h"
#include "Platform/Text/FontLookup.h"
#include "Platform/Text/TextLayout.h"
#include "Window/VLArrangementCommands.h"
#include "Window/VLFontManager.h"
#include "Window/VLRichTextConvertor.h"

namespace {
// Gathers what an arrangement command works on. It is built anew for each command, so a replaced
// document, selection controller or canvas is picked up. The pointers are borrowed, and the
// document and canvas can be null.
VLArrangementCommands::Target targetOf(const VLGeneralWindowController& window) {
  return {window.document(), window.selectedLayersController(), window.editView()};
}
}  // namespace

void VLGeneralWindowController::add2DLayer() { VLArrangementCommands::add2DLayer(targetOf(*this)); }

void VLGeneralWindowController::deleteCurrentLayers() { VLArrangementCommands::deleteCurrentLayers(targetOf(*this)); }

void VLGeneralWindowController::duplicateLayerAtIndexes(const VLIndexSet& indexes) {
  VLArrangementCommands::duplicateLayerAtIndexes(targetOf(*this), indexes);
}

void VLGeneralWindowController::bringToFront(int tag) { VLArrangementCommands::bringToFront(targetOf(*this), tag); }

void VLGeneralWindowController::sendToBack(int tag) { VLArrangementCommands::sendToBack(targetOf(*this), tag); }

void VLGeneralWindowController::moveToCenter(int tag) { VLArrangementCommands::moveToCenter(targetOf(*this), tag); }

void VLGeneralWindowController::stretchToDoc() { VLArrangementCommands::stretchToDoc(targetOf(*this)); }

void VLGeneralWindowController::fitToDoc() { VLArrangementCommands::fitToDoc(targetOf(*this)); }

void VLGeneralWindowController::editSelectedLayer() {
  VLView* view = editView();
  const std::shared_ptr<VL3Layer> layer = view ? view->selectedLayer() : nullptr;
  // Without a canvas, a selected layer or a data source there is nothing to edit, and source types
  // other than the three below are ignored too.
  if (!layer || !layer->dataSource()) return;
  const int type = layer->dataSource()->sourceType();
  if (type == VL3DataSource::Text) editText();
  else if (type == VL3DataSource::Shape || type == VL3DataSource::Plain) editIcons();
}

void VLGeneralWindowController::changeFont() {
  const auto convert = [](const vl::FontDescriptor& font) {
    const QFont converted = VLFontManager::sharedFontManager().convertFont(vl::fontForDescriptor(font));
    // When the font manager leaves the font as it was, the run's own descriptor is returned, so a
    // detail that QFont can't carry is not lost on the way there and back. Otherwise the old
    // descriptor goes along with the converted font.
    if (converted == vl::fontForDescriptor(font)) return font;
    return VLRichTextConvertor::fontDescriptor(converted, font);
  };
  // The converted text is handed back through setText(), which is virtual, so the subclass's
  // override receives each text with its layer; the base version only logs.
  VLArrangementCommands::changeFont(targetOf(*this), convert,
                                    [this](const vl::AttributedString& text, const std::shared_ptr<VL3Layer>& layer) {
                                      setText(text, layer);
                                    });
}
