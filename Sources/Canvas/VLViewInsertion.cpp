/*
 * Turns pasted data into document changes. pastePasteboard builds one Paste, which carries the
 * view, the document, the drop location and the item's size and title, and offers it to a fixed
 * chain of handlers until one reports the data as taken. The handlers here fetch their data under
 * a size limit and wrap their edits in an UndoStep, so one paste is undone as one action. Two
 * results travel through the Paste to the end of the chain: a pending layer, which insertPending
 * adds, and the names of unreadable pictures, which are reported only if nothing was pasted.
 */
#include "Canvas/VLViewInsertion.h"

#include <QColor>
#include <QMessageBox>
#include <QMimeData>
#include <algorithm>
#include <string>
#include <vector>

#include "Canvas/VLView.h"
#include "Controls/VLAlert.h"
#include "Canvas/VLViewHandles.h"
#include "Canvas/VLViewInsertionSteps.h"
#include "Canvas/VLViewPasteboard.h"
#include "Core3/VL3Document.h"
#include "Core3/VL3Layer.h"
#include "Core3/VL3GradientUnit.h"
#include "Core3/VL3ShapeDataSource.h"
#include "Core3/VL3StyleUnit2D.h"
#include "Core3/VL3TextDataSource.h"
#include "Core3/VL3TextureUnit.h"
#include "Core3/VLShape.h"
#include "Geometry/VLToolBox.h"
#include "Platform/AppKit/Alert.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/ObjectKeys.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/UndoManager.h"
#include "Platform/Graphics/Color.h"
#include "Platform/Graphics/Image.h"
#include "Platform/Graphics/ImageRep.h"
#include "ArchiveKeys.h"
#include "VLWorkspace.h"
#include "Window/VLFontManager.h"
#include "VelloraImageAdditions.h"
#include "VelloraImagePreviewAdditions.h"
#include "VelloraStringAdditions.h"

namespace VLViewInsertion {

Paste::Paste(VLView& v, const QMimeData& data, vl::Point at)
    : view(v), document(*v.document()), pasteboard(data), location(at) {
  using Keys = ContentItemKeys;
  const vl::Size page = document.size();
  // Default side is 0.3 of the page's shorter side: a page of 1000 by 800 gives 240 by 240.
  defaultSize = 0.3f * std::min(static_cast<float>(page.width), static_cast<float>(page.height));
  dimensions = {defaultSize, defaultSize};
  const vl::Value item = propertyListOfType(pasteboard, ContextFilenamesPBoardType);
  // Without a content item the defaults above stay in force, and no title or offset is set.
  if (!item.isDictionary()) return;
  contentItem = item;
  if (item[Keys::ContentDimensions].isString()) dimensions = vl::sizeFromString(item[Keys::ContentDimensions].stringValue());
  // The drag offset is a fraction of the item's size, with the middle as default, so dimensions
  // must be final by now. For 200 by 100 the default grab offset is (100, 50).
  vl::Size fractions{0.5, 0.5};
  if (item[Keys::dragOffset].isString()) fractions = vl::sizeFromString(item[Keys::dragOffset].stringValue());
  grabOffset = {fractions.width * dimensions.width, fractions.height * dimensions.height};
  if (item[Keys::ContentOffset].isString()) contentOffset = vl::pointFromString(item[Keys::ContentOffset].stringValue());
  if (item[Keys::Title].isString()) {
    // The title is localized first, so that uniqueness is checked on the text that becomes the
    // layer's title.
    const std::string shown =
        vl::Bundle::mainBundle().localizedString(item[Keys::Title].stringValue(), "", "LocalizableNames");
    uniqueTitle = VelloraStringAdditions::generateUniqueNameWithExistsNames(shown, layerTitles(document));
  }
}

// Absent, empty and oversized data all give nullopt, and only the oversized case is logged. A
// payload of exactly kMaxPayloadBytes is accepted.
std::optional<QByteArray> payloadOfType(const QMimeData& pasteboard, const char* type) {
  const QString mime = VLViewPasteboard::mimeType(type);
  if (!pasteboard.hasFormat(mime)) return std::nullopt;
  QByteArray bytes = pasteboard.data(mime);
  if (bytes.isEmpty()) return std::nullopt;
  if (bytes.size() > VLViewPasteboard::kMaxPayloadBytes) {
    vl::logMessage("Refused %s data of %lld bytes", type, static_cast<long long>(bytes.size()));
    return std::nullopt;
  }
  return bytes;
}

// Gives a null value for a missing payload as well as an unreadable one. Callers therefore test
// only for the type they expect, and a failure lets the next handler try.
vl::Value propertyListOfType(const QMimeData& pasteboard, const char* type) {
  const std::optional<QByteArray> bytes = payloadOfType(pasteboard, type);
  if (!bytes) return {};
  std::string error;
  vl::Value root = vl::PropertyList::read(vl::Data(bytes->begin(), bytes->end()), nullptr, &error);
  if (root.isNull()) vl::logMessage("Failed to read %s data: %s", type, error.c_str());
  return root;
}

std::vector<std::string> layerTitles(const VL3Document& document) {
  std::vector<std::string> titles;
  for (const auto& layer : document.layers())
    if (layer) titles.push_back(layer->title());
  return titles;
}

// Shrinks but never enlarges, and uses the smaller ratio to keep the proportions. A size of 2000
// by 500 on a page of 1000 by 800 has ratios 0.5 and 1.6 and becomes 1000 by 250.
vl::Size fittedToPage(vl::Size size, vl::Size page) {
  if (size.width > page.width || size.height > page.height) {
    const float scale = std::min(static_cast<float>(page.width / size.width),
                                 static_cast<float>(page.height / size.height));
    size = {size.width * scale, size.height * scale};
  }
  return size;
}

// The undo group lasts as long as this object, so it is closed on an early return too. The
// document must outlive the step.
UndoStep::UndoStep(VL3Document& document) : document_(document) { document_.undoManager().beginUndoGrouping(); }

UndoStep::~UndoStep() {
  vl::UndoManager& undo = document_.undoManager();
  // The name is set while the group is still open, so that it belongs to this group.
  undo.setActionName(VLViewHandles::actionName("PASTE"));
  undo.endUndoGrouping();
}

namespace {

constexpr double kSingleLayerVersion = 162;
constexpr double kLayerArrayVersion = 527;

void selectTopmost(VLView& view, size_t count) {
  VL3Document& document = *view.document();
  VLIndexSet indexes;
  const size_t total = document.layers().size();
  // The count is capped at the total, or the unsigned subtraction would wrap. With 5 layers and a
  // count of 2, indexes 3 and 4 are selected; a count of 0 clears the selection.
  for (size_t i = total - std::min(count, total); i < total; ++i) indexes.insert(i);
  view.setSelectedLayerIndexes(indexes);
}

bool pasteDocument(Paste& paste) {
  const vl::Value root = propertyListOfType(paste.pasteboard, VLViewPasteboard::VelloraPboardType);
  if (!root.isDictionary()) return false;
  VLFontManager::sharedFontManager().updateVelloraFontCollection();
  VL3Document pasted;
  // Loading goes into a separate document, so a failure leaves the target unchanged and the next
  // handler can still try.
  if (!pasted.loadDocumentData(root)) {
    vl::logMessage("Failed to load VelloraPboardType data");
    return false;
  }
  VL3Document& document = paste.document;
  const VL3Document::LayerList layers = pasted.layers();
  {
    UndoStep step(document);
    for (const auto& layer : layers) {
      if (!layer) continue;
      // The size is read again for each layer, so each lands above the one before and the order is
      // kept: with 2 layers present, three pasted ones go to 2, 3 and 4. Unlike in pasteLayers,
      // origins and titles stay as they were.
      document.insertLayerWithUndo(layer, static_cast<int64_t>(document.layers().size()));
    }
    // Only the topmost layer becomes current. The test for an empty list keeps size() - 1 from
    // wrapping.
    if (!document.layers().empty()) paste.view.setCurrentLayerIndex(document.layers().size() - 1);
  }
  document.validateLayers();
  document.validateView();
  return true;
}

bool pasteLayers(Paste& paste) {
  const vl::Value root = propertyListOfType(paste.pasteboard, VLViewPasteboard::VelloraLayerPboardType);
  if (!root.isDictionary() && !root.isArray()) return false;
  const double version = root.isDictionary() ? kSingleLayerVersion : kLayerArrayVersion;
  // A single layer is wrapped in an array of one, so both forms share the loop below; only the
  // version passed to deserializeAnyVersion differs.
  const vl::Array elements = root.isDictionary() ? vl::Array{root} : root.arrayValue();
  if (elements.size() > kMaxPastedLayers) {
    vl::showAlert(&paste.view,
                  QStringLiteral("The pasteboard holds %1 layers; at most %2 can be pasted at once.")
                      .arg(static_cast<qulonglong>(elements.size()))
                      .arg(static_cast<qulonglong>(kMaxPastedLayers)),
                  QStringLiteral("Nothing was pasted."));
    // Reported as taken although nothing was inserted, so that no later handler pastes another
    // form of the same data after the alert.
    return true;
  }
  // Fonts the copied layers carried into the sandbox.
  VLFontManager::sharedFontManager().updateVelloraFontCollection();
  VL3Document::LayerList layers;
  for (const vl::Value& element : elements) {
    // Elements of the wrong type or that fail to deserialize are left out, and the rest are still
    // pasted.
    if (!element.isDictionary()) continue;
    auto layer = std::make_shared<VL3Layer>();
    if (layer->deserializeAnyVersion(element, version)) layers.push_back(std::move(layer));
  }
  const vl::Rect extent = VL3Document::extentBoundsForLayers(layers);
  const vl::Point location = paste.location;
  // The anchor is where the origin of the layers' common extent goes. With a content offset it is
  // the location less that offset; otherwise the extent is centred, so location (300, 200) and an
  // extent of 100 by 40 give (250, 180).
  const vl::Point anchor = paste.contentOffset
                               ? vl::Point{location.x - paste.contentOffset->x, location.y - paste.contentOffset->y}
                               : vl::Point{location.x - extent.size.width / 2, location.y - extent.size.height / 2};
  VL3Document& document = paste.document;
  {
    UndoStep step(document);
    // Each title is unique among the document's titles and those pasted before it.
    VelloraStringAdditions::UniqueCopyNames titles(layerTitles(document));
    for (const auto& layer : layers) {
      const vl::Point origin = layer->originPoint();
      // All layers move by the same amount, which keeps their arrangement. With that anchor and an
      // extent starting at (20, 10), a layer at (30, 10) goes to (260, 180).
      layer->setOriginPoint({origin.x - extent.origin.x + anchor.x, origin.y - extent.origin.y + anchor.y});
      layer->setTitle(titles.take(layer->title()));
      document.insertLayerWithUndo(layer, static_cast<int64_t>(document.layers().size()));
    }
    selectTopmost(paste.view, layers.size());
  }
  document.validateLayers();
  return true;
}

// A text layer of the styled text centred on the page (the location is not
// used); the first character's colour becomes the layer's fill colour.
bool insertText(Paste& paste, const vl::AttributedString& styled) {
  auto layer = std::make_shared<VL3Layer>();
  layer->init2D();
  // The source keeps sizes in the range text layout can use; the layer is
  // sized by what it keeps.
  const std::shared_ptr<VL3TextDataSource> source = VL3TextDataSource::initWithText(styled);
  layer->setDataSource(source);
  // An empty text has no first character whose attributes could be read.
  if (styled.length() > 0) {
    if (const std::optional<vl::RGBAColor> color = styled.attributesAtIndex(0).color)
      layer->styleUnit2D()->gradientUnit()->setColor(vl::Color::rgb(color->red, color->green, color->blue, color->alpha));
  }
  const vl::Size size = VLToolBox::boundingRectForAttributedString(source->text()).size;
  layer->setSize(size);
  VL3Document& document = paste.document;
  const vl::Point centre = document.center();
  layer->setOriginPoint({centre.x - size.width / 2, centre.y - size.height / 2});
  {
    UndoStep step(document);
    document.insertLayerWithUndo(layer, static_cast<int64_t>(document.layers().size()));
    paste.view.setCurrentLayerIndex(document.layers().size() - 1);
  }
  paste.view.invalidateCursor();
  return true;
}

// Styled text ("text/html", the desktop's styled form), else plain text with
// the default 30-point attributes.
bool pasteText(Paste& paste) {
  const QMimeData& pasteboard = paste.pasteboard;
  if (pasteboard.hasHtml()) {
    const QString html = pasteboard.html();
    if (html.size() > VLViewPasteboard::kMaxPayloadBytes) {
      vl::logMessage("Refused styled text of %lld characters", static_cast<long long>(html.size()));
    } else {
      const vl::AttributedString styled = VLViewInsertion::attributedStringFromHTML(html);
      // Styled text that is too large or holds no characters does not end the paste; control falls
      // through to the plain text below.
      if (!styled.string().empty()) return insertText(paste, styled);
    }
  }
  if (!pasteboard.hasText()) return false;
  const QString text = pasteboard.text();
  if (text.isEmpty()) return false;
  if (text.size() > VLViewPasteboard::kMaxPayloadBytes) {
    vl::logMessage("Refused text of %lld characters", static_cast<long long>(text.size()));
    return false;
  }
  return insertText(paste, vl::AttributedString(text.toStdString(), VL3Layer::defaultStringAttributes()));
}

constexpr int32_t kSolidFill = 0;
constexpr int32_t kTextureFill = 1;
constexpr int32_t kGradientFill = 3;

// A colour: the fill colour of the selected layers (solid or gradient fill;
// a gradient becomes solid), or the key colour of a texture fill; a shading
// fill does not change. Taken even when nothing changes.
bool pasteColor(Paste& paste) {
  const QMimeData& pasteboard = paste.pasteboard;
  if (!pasteboard.hasColor()) return false;
  const QColor picked = qvariant_cast<QColor>(pasteboard.colorData());
  if (!picked.isValid()) return false;
  const vl::Color color = vl::Color::rgb(picked.redF(), picked.greenF(), picked.blueF(), picked.alphaF());
  VL3Document& document = paste.document;
  const VLView::LayerList layers = paste.view.selectedLayers();
  const std::shared_ptr<VL3Layer> first = paste.view.selectedLayer();
  // The first selected layer's fill type decides for the whole selection; a layer without a 2D
  // style counts as solid.
  const int32_t fillType = first && first->styleUnit2D() ? first->styleUnit2D()->fillType() : kSolidFill;
  // Leaves before the UndoStep, so a colour pasted with nothing selected adds no undo group.
  if (layers.empty()) return true;
  UndoStep step(document);
  if (fillType == kSolidFill || fillType == kGradientFill) {
    using Style = VL3StyleUnit2D::Keys;
    using Gradient = VL3GradientUnit::Keys;
    const char* style = VL3Layer::Keys::styleUnit2D;
    // The solid colour is kept in the gradient unit, so its type and colour are set together with
    // the fill type. One undo takes back all three.
    document.setValue(vl::Value(kSolidFill), vl::keyPath(style, Style::fillType), layers);
    document.setValue(vl::Value(0), vl::keyPath(style, Style::gradientUnit, Gradient::type), layers);
    document.setValue(vl::ValueConvert<vl::Color>::to(color), vl::keyPath(style, Style::gradientUnit, Gradient::color),
                      layers);
  } else if (fillType == kTextureFill) {
    document.setTextureKeyColor(color, layers);
  }
  return true;
}

// The layer a step left pending: titled, inserted at its index and selected
// alone.
bool insertPending(Paste& paste) {
  if (!paste.pending) return false;
  VL3Document& document = paste.document;
  if (paste.uniqueTitle) paste.pending->setTitle(*paste.uniqueTitle);
  // The step's index may lie outside the list: with 3 layers, 7 becomes 3 and -1 becomes 0.
  const int64_t index = std::clamp<int64_t>(paste.pendingIndex, 0, static_cast<int64_t>(document.layers().size()));
  {
    UndoStep step(document);
    const VLIndexSet selected = paste.view.selectedLayerIndexes();
    // When the selection already starts at this index, the number would stay the same while the
    // layer behind it changes. Clearing it first makes the setCurrentLayerIndex call below a real
    // change.
    if (!selected.empty() && static_cast<int64_t>(*selected.begin()) == index) paste.view.setSelectedLayerIndexes({});
    document.insertLayerWithUndo(paste.pending, index);
    paste.view.setCurrentLayerIndex(static_cast<size_t>(index));
  }
  paste.view.invalidateCursor();
  return true;
}

bool isImageFormat(const QString& format) {
  return format == QLatin1String("application/pdf") || format.startsWith(QLatin1String("image/")) ||
         format == QLatin1String("application/x-qt-image");
}

}  // namespace

bool hasImageData(const QMimeData& pasteboard) {
  const QStringList formats = pasteboard.formats();
  return std::any_of(formats.begin(), formats.end(), isImageFormat);
}

// Image data: a picture-filled rectangle (tag 102) at the page's lower-left
// corner (the location is not used), just above the selection (at the bottom
// with nothing selected), and selected alone.
bool pasteImageData(Paste& paste) {
  const QMimeData& pasteboard = paste.pasteboard;
  if (!hasImageData(pasteboard)) return false;
  for (const QString& format : pasteboard.formats()) {
    // Each encoded form is measured before any decoding, and one oversized form refuses the whole
    // picture. Qt's in-memory image form is left out of this check.
    if (!isImageFormat(format) || format == QLatin1String("application/x-qt-image")) continue;
    const qsizetype bytes = pasteboard.data(format).size();
    if (bytes > VLViewPasteboard::kMaxPayloadBytes) {
      vl::logMessage("Refused %s data of %lld bytes", format.toUtf8().constData(), static_cast<long long>(bytes));
      return false;
    }
  }
  std::shared_ptr<vl::Image> image = VelloraImageAdditions::bestImageFromPasteboard(&pasteboard);
  if (!image) {
    vl::logMessage("The pasted picture cannot be read");
    // Pasted image data has no file name, so an empty entry is added; on its own it leads to the
    // general message in reportUnreadablePictures.
    paste.unreadablePictures.append(QString());
    return false;
  }
  // The picture is stored before the layer is built, so a failure here leaves the document
  // unchanged.
  const std::optional<std::string> path = VLWorkspace::prefetchImage(*image);
  if (!path) {
    vl::logMessage("Failed to keep the pasted image in the sandbox");
    return false;
  }
  auto layer = std::make_shared<VL3Layer>();
  layer->init2D();
  layer->setTag(VL3LayerTagImage);
  layer->setDataSource(VL3ShapeDataSource::initWithShape(VLShape::shapeWithType(kRectangleShape)));
  VL3StyleUnit2D& style = *layer->styleUnit2D();
  style.textureUnit()->setTexture(image, *path);
  style.textureUnit()->setDataRef(*path);
  style.setFillType(kTextureFill);
  style.textureUnit()->setType(VL3TextureUnit::kFit);
  style.textureUnit()->setKeyColor(VelloraImageAdditions::appropriateColor(*image));
  style.gradientUnit()->setColor(vl::Color::rgb(1, 1, 1, 0));
  VL3Document& document = paste.document;
  const vl::Size imageSize = image->representations().empty() ? image->size() : image->representations()[0]->size();
  const vl::Size size = fittedToPage(imageSize, document.size());
  layer->setSize(size);
  layer->setOriginPoint({0, 0});
  const VLIndexSet selected = paste.view.selectedLayerIndexes();
  // One above the highest selected index: a selection of 1 and 3 gives 4.
  const int64_t index = selected.empty() ? 0 : static_cast<int64_t>(*selected.rbegin()) + 1;
  {
    UndoStep step(document);
    document.insertLayerWithUndo(layer, index);
    // Runs inside the step, so its changes are undone together with the insertion.
    document.validateViewAndControlsWithUndo();
    paste.view.setCurrentLayerIndex(static_cast<size_t>(index));
  }
  paste.view.showInspectorSection("EFFECTS");
  return true;
}

bool pastePasteboard(VLView& view, const QMimeData& pasteboard, vl::Point location) {
  if (!view.document()) return false;
  Paste paste(view, pasteboard, location);
  if (pasteDocument(paste)) return true;
  if (pasteLayers(paste)) return true;
  if (pasteStyleTemplate(paste)) return true;
  bool refused = false;
  // A style unit can stop the paste altogether through refused, before files, text or colours are
  // tried.
  prepareStyleUnit(paste, &refused);
  if (refused) return false;
  switch (pasteFilesImagesURLsAndShapes(paste)) {
    case Outcome::Done:
      return true;
    // A pending layer does not end the chain. Text or a colour in the same data is taken first,
    // and the layer is inserted only if neither applies.
    case Outcome::Pending:
    case Outcome::NotApplicable:
      break;
  }
  if (pasteText(paste)) return true;
  if (pasteColor(paste)) return true;
  const bool material = pasteMaterialTemplate(paste);
  // insertPending stands on the left so that it runs even when a material was taken; the other way
  // round, || would skip it and the pending layer would be lost.
  const bool pasted = insertPending(paste) || material;
  // Picture data that could not be read, and nothing else taken in its place.
  if (!pasted) reportUnreadablePictures(paste);
  return pasted;
}

void reportUnreadablePictures(const Paste& paste) {
  if (paste.unreadablePictures.isEmpty()) return;
  QStringList names;
  for (const QString& name : paste.unreadablePictures)
    if (!name.isEmpty()) names.append(QStringLiteral("\u201C%1\u201D").arg(name));
  // Names a and b are joined as “a”, “b” with "are" and "were". The three arguments are passed in
  // one arg call, which replaces the markers in a single pass, so a name that contains %2 is not
  // expanded.
  const QString message =
      names.isEmpty() ? QStringLiteral("The picture is damaged or in a form this program does not read.")
                      : QStringLiteral("%1 %2 damaged or not a picture this program reads, and %3 not added.")
                            .arg(names.join(QStringLiteral(", ")),
                                 names.size() == 1 ? QStringLiteral("is") : QStringLiteral("are"),
                                 names.size() == 1 ? QStringLiteral("was") : QStringLiteral("were"));
  VLAlert::show(&paste.view, QMessageBox::Warning, QStringLiteral("The picture cannot be read"), message,
                QStringLiteral("unreadablePictureAlert"));
}

}  // namespace VLViewInsertion
