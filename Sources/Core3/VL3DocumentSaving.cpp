// The save panels' export types, autosaving and the live-link round trip.
#include <QString>

#include "Core3/VL3Document.h"
#include "Core3/VL3DocumentController.h"
#include "Platform/AppKit/Core/LinkBack.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Graphics/BitmapImageRep.h"
#include "VLPreferencesController.h"

// --- export types ------------------------------------------------------------------------------

const std::vector<VL3Document::ExportEntry>& VL3Document::exportEntries() {
  // Built on first use and kept for the life of the program, so the returned reference stays
  // valid. The order matters: exportPopUpObjects lists the entries in this order and
  // exportEntryIndexForRemembered treats a stored number as a position here, so reordering changes
  // what a stored number selects.
  static const std::vector<ExportEntry> entries = {
      {"PDF", "com.adobe.pdf", "pdf"},      {"TIFF", "public.tiff", "tiff"},
      {"JPEG", "public.jpeg", "jpg"},       {"PNG", "public.png", "png"},
      {"GIF", "com.compuserve.gif", "gif"}, {"EPS", "com.adobe.encapsulated-postscript", "eps"},
  };
  return entries;
}

std::vector<std::string> VL3Document::exportPopUpObjects(bool wizardExportable) {
  std::vector<std::string> objects;
  for (const ExportEntry& entry : exportEntries()) objects.emplace_back(wizardExportable ? entry.extension : entry.type);
  return objects;
}

// Turns a stored number into a valid position in exportEntries. The negative test comes before the
// cast, because -1 cast to unsigned would be a huge value. With six entries, 5 stays 5, while 6
// and -1 both give 0, the PDF entry.
size_t VL3Document::exportEntryIndexForRemembered(int64_t remembered) {
  return remembered >= 0 && static_cast<uint64_t>(remembered) < exportEntries().size() ? static_cast<size_t>(remembered)
                                                                                         : 0;
}

// Matches the chosen value against the extensions, ignoring case, and returns the entry's type
// name: "JPG" gives "JPEG". With no choice, or one that matches no extension, the document is
// saved as nativeType.
std::string VL3Document::documentExportTypeForSaveOperation() const {
  if (!exportDocumentType_) return nativeType;
  const QString chosen = QString::fromStdString(*exportDocumentType_);
  for (const ExportEntry& entry : exportEntries())
    if (chosen.compare(QLatin1String(entry.extension), Qt::CaseInsensitive) == 0) return entry.type;
  return nativeType;
}

bool VL3Document::autosaveDocument(std::string* error) {
  autosavesInProgress_ = true;
  // The flag is up for the whole base class call, so code reached from there can tell an autosave
  // from an ordinary save.
  const bool written = vl::Document::autosaveDocument(error);
  // Cleared also when nothing was written.
  autosavesInProgress_ = false;
  return written;
}

// --- live link -----------------------------------------------------------------------------------

std::shared_ptr<VL3Document> VL3Document::initWithLinkBack(const std::shared_ptr<vl::LinkBack>& link) {
  auto document = std::make_shared<VL3Document>();
  document->setFileType(nativeType);
  // Without a link the result is an empty document of the native type that behaves as an unlinked
  // one.
  if (!link) return document;
  document->link_ = link;
  // The link gets a plain pointer that doesn't keep the document alive; closeLinkIfNeeded sets it
  // back to null.
  link->setRepresentedObject(document.get());
  const vl::Value linkData = link->pasteboard().propertyListForType(vl::LinkBackPboardType);
  const vl::Value appData = vl::linkBackAppData(linkData);
  // Only a dictionary is loaded. Link data without one is logged, and a pasteboard with no link
  // data at all leaves the page empty without a message.
  if (appData.isDictionary())
    document->loadDocumentData(appData);
  else if (!linkData.isNull())
    VLLog("LinkBack: the linked graphic carries no document; an empty page is edited");
  // Loading must not count as an edit: the user can't undo back past the linked graphic.
  document->undoManager().removeAllActions();
  document->updateChangeCount(ChangeCleared);
  return document;
}

// A linked document never reports unsaved edits, whatever its change count says.
bool VL3Document::isDocumentEdited() const { return link_ ? false : vl::Document::isDocumentEdited(); }

std::string VL3Document::displayName() const {
  if (!link_) return vl::Document::displayName();
  return vl::Bundle::mainBundle().localizedString("Graphics from") + " " + link_->sourceName() + " (" +
         link_->sourceApplicationName() + ")";
}

// Puts TIFF, PDF and the document dictionary on the link's pasteboard, then notifies the other
// side. A representation that fails is logged and the rest still go out, so true means that the
// link was open and the edit was sent, not that every format was written.
bool VL3Document::saveLinkBack() {
  if (!link_ || link_->isClosed()) {
    VLLog("LinkBack: the document has no open link to save to");
    return false;
  }
  vl::LinkBackPasteboard& pasteboard = link_->pasteboard();
  pasteboard.declareTypes({vl::LinkBackPboardType, vl::LinkBackTIFFPboardType, vl::LinkBackPDFPboardType});
  const double dpi = static_cast<double>(VLPreferencesController::pasteboardResolution());

  if (std::shared_ptr<vl::BitmapImageRep> bitmap = bitmapDocumentDataWithResolution(dpi)) {
    vl::Data tiff = bitmap->TIFFRepresentation();
    if (tiff.empty() || !pasteboard.setData(std::move(tiff), vl::LinkBackTIFFPboardType))
      VLLog("Can't provide TIFF data for the link");
  } else {
    VLLog("Can't provide TIFF data for the link");
  }
  if (std::optional<vl::Data> pdf = PDFDataWithResolution(dpi))
    pasteboard.setData(std::move(*pdf), vl::LinkBackPDFPboardType);
  else
    VLLog("Can't provide PDFDataForLayers");

  // The document dictionary, read back from its stored form.
  vl::Value dictionary;
  if (std::optional<vl::Data> data = documentData()) dictionary = vl::PropertyList::read(*data);
  if (!dictionary.isDictionary() ||
      !pasteboard.setPropertyList(vl::linkBackDataWithServerName(VL3DocumentController::kLinkBackServerName, dictionary),
                                  vl::LinkBackPboardType))
    VLLog("Can't copy LinkBack data to the pasteboard");

  // Sent only after the pasteboard is filled, since the receiver reads its data from there. The
  // sent state then becomes the new starting point, with no undo steps before it.
  link_->sendEdit();
  undoManager().removeAllActions();
  updateChangeCount(ChangeCleared);
  // Bringing the client application forward has no counterpart here: the
  // client is told through its edit handler and raises itself.
  return true;
}

bool VL3Document::closeLinkIfNeeded() {
  if (!link_) return false;
  // The member is emptied before the link is closed. If closing calls back into linkBackDidClose,
  // documentForLink no longer finds this document and the callback returns early.
  std::shared_ptr<vl::LinkBack> link = std::move(link_);
  link_.reset();
  link->setRepresentedObject(nullptr);
  link->closeLink();
  return true;
}

// --- the live-link server's delegate ------------------------------------------------------------

std::shared_ptr<VL3Document> VL3DocumentController::documentForLink(const vl::LinkBack& link) const {
  // Links are compared by address, so two links with equal contents remain distinct. Documents of
  // other classes are skipped by the cast.
  for (const auto& document : documents())
    if (auto vel = std::dynamic_pointer_cast<VL3Document>(document); vel && vel->link().get() == &link) return vel;
  return nullptr;
}

void VL3DocumentController::linkBackClientDidRequestEdit(const std::shared_ptr<vl::LinkBack>& link) {
  if (!link) return;
  vl::UserDefaults::standardUserDefaults().setBool(true, kDidLinkBackRequestKey);
  std::shared_ptr<VL3Document> document = documentForLink(*link);
  // A repeated request for a link that is already open only shows the existing windows, which
  // keeps one document per link and preserves edits in progress.
  if (!document) {
    document = VL3Document::initWithLinkBack(link);
    addDocument(document);
    document->makeWindowControllers();
  }
  document->showWindows();
}

void VL3DocumentController::linkBackDidClose(const std::shared_ptr<vl::LinkBack>& link) {
  if (!link) return;
  std::shared_ptr<VL3Document> document = documentForLink(*link);
  if (!document) return;
  // The local shared pointer keeps the document alive after the controller drops it, so close can
  // still be called.
  removeDocument(document.get());
  document->close();
}
