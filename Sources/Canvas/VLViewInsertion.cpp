#include "Canvas/VLViewInsertion.h"

#include <QColor>
#include <QMimeData>
#include <algorithm>
#include <string>
#include <vector>

#include "Canvas/VLView.h"
#include "Canvas/VLViewHandles.h"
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
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/ObjectKeys.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/UndoManager.h"
#include "Platform/Graphics/Color.h"
#include "Platform/Graphics/Image.h"
#include "Platform/Graphics/ImageRep.h"
#include "ArchiveKeys.h"
#include "VLWorkspace.h"
#include "VelloraImageAdditions.h"
#include "VelloraImagePreviewAdditions.h"
#include "VelloraStringAdditions.h"

namespace VLViewInsertion {

namespace {

constexpr double kSingleLayerVersion = 162;
constexpr double kLayerArrayVersion = 527;
// Key of the content-item dictionary: where the pointer was inside dragged
// layers, from their lower-left corner.
constexpr const char* kContentOffsetKey = "ContentOffset";

// The property list carried under the type; null when absent, too large or
// unreadable (the last two logged).
vl::Value propertyListOfType(const QMimeData& pasteboard, const char* type) {
  const QString mime = VLViewPasteboard::mimeType(type);
  if (!pasteboard.hasFormat(mime)) return {};
  const QByteArray bytes = pasteboard.data(mime);
  if (bytes.isEmpty()) return {};
  if (bytes.size() > VLViewPasteboard::kMaxPayloadBytes) {
    vl::logMessage("Refused %s data of %lld bytes", type, static_cast<long long>(bytes.size()));
    return {};
  }
  std::string error;
  vl::Value root = vl::PropertyList::read(vl::Data(bytes.begin(), bytes.end()), nullptr, &error);
  if (root.isNull()) vl::logMessage("Failed to read %s data: %s", type, error.c_str());
  return root;
}

std::vector<std::string> layerTitles(const VL3Document& document) {
  std::vector<std::string> titles;
  for (const auto& layer : document.layers())
    if (layer) titles.push_back(layer->title());
  return titles;
}

void selectTopmost(VLView& view, size_t count) {
  VL3Document& document = *view.document();
  VLIndexSet indexes;
  const size_t total = document.layers().size();
  for (size_t i = total - std::min(count, total); i < total; ++i) indexes.insert(i);
  view.setSelectedLayerIndexes(indexes);
}

struct UndoStep {
  explicit UndoStep(VL3Document& document) : undo(document.undoManager()) { undo.beginUndoGrouping(); }
  ~UndoStep() {
    undo.setActionName(VLViewHandles::actionName("PASTE"));
    undo.endUndoGrouping();
  }
  vl::UndoManager& undo;
};

bool pasteDocument(VLView& view, const QMimeData& pasteboard) {
  const vl::Value root = propertyListOfType(pasteboard, VLViewPasteboard::VelloraPboardType);
  if (!root.isDictionary()) return false;
  VL3Document pasted;
  if (!pasted.loadDocumentData(root)) {
    vl::logMessage("Failed to load VelloraPboardType data");
    return false;
  }
  VL3Document& document = *view.document();
  const VL3Document::LayerList layers = pasted.layers();
  {
    UndoStep step(document);
    for (const auto& layer : layers) {
      if (!layer) continue;
      document.insertLayerWithUndo(layer, static_cast<int64_t>(document.layers().size()));
    }
    if (!document.layers().empty()) view.setCurrentLayerIndex(document.layers().size() - 1);
  }
  document.validateLayers();
  document.validateView();
  return true;
}

bool pasteLayers(VLView& view, const QMimeData& pasteboard, vl::Point location) {
  const vl::Value root = propertyListOfType(pasteboard, VLViewPasteboard::VelloraLayerPboardType);
  if (!root.isDictionary() && !root.isArray()) return false;
  const double version = root.isDictionary() ? kSingleLayerVersion : kLayerArrayVersion;
  const vl::Array elements = root.isDictionary() ? vl::Array{root} : root.arrayValue();
  VL3Document::LayerList layers;
  for (const vl::Value& element : elements) {
    if (!element.isDictionary()) continue;
    auto layer = std::make_shared<VL3Layer>();
    if (layer->deserializeAnyVersion(element, version)) layers.push_back(std::move(layer));
  }
  const vl::Rect extent = VL3Document::extentBoundsForLayers(layers);
  vl::Point anchor{location.x - extent.size.width / 2, location.y - extent.size.height / 2};
  const vl::Value context = propertyListOfType(pasteboard, ContextFilenamesPBoardType);
  if (context.isDictionary()) {
    const vl::Value offset = context[kContentOffsetKey];
    if (offset.isString()) {
      const vl::Point p = vl::pointFromString(offset.stringValue());
      anchor = {location.x - p.x, location.y - p.y};
    }
  }
  VL3Document& document = *view.document();
  {
    UndoStep step(document);
    for (const auto& layer : layers) {
      const vl::Point origin = layer->originPoint();
      layer->setOriginPoint({origin.x - extent.origin.x + anchor.x, origin.y - extent.origin.y + anchor.y});
      layer->setTitle(VelloraStringAdditions::generateUniqueNameForCopyWithExistsNames(layer->title(), layerTitles(document)));
      document.insertLayerWithUndo(layer, static_cast<int64_t>(document.layers().size()));
    }
    selectTopmost(view, layers.size());
  }
  document.validateLayers();
  return true;
}

constexpr int kRectangleShape = 41;
constexpr int32_t kSolidFill = 0;
constexpr int32_t kTextureFill = 1;
constexpr int32_t kGradientFill = 3;

bool isImageFormat(const QString& format) {
  return format == QLatin1String("application/pdf") || format.startsWith(QLatin1String("image/")) ||
         format == QLatin1String("application/x-qt-image");
}

// The size scaled down, proportions kept, to fit inside the page.
vl::Size fittedToPage(vl::Size size, vl::Size page) {
  if (size.width > page.width || size.height > page.height) {
    const float scale = std::min(static_cast<float>(page.width / size.width),
                                 static_cast<float>(page.height / size.height));
    size = {size.width * scale, size.height * scale};
  }
  return size;
}

// Image data: a picture-filled rectangle (tag 102) centred on the location,
// just above the selection (at the bottom with nothing selected).
bool pasteImageData(VLView& view, const QMimeData& pasteboard, vl::Point location) {
  const QStringList formats = pasteboard.formats();
  if (std::none_of(formats.begin(), formats.end(), isImageFormat)) return false;
  for (const QString& format : formats) {
    if (!isImageFormat(format) || format == QLatin1String("application/x-qt-image")) continue;
    const qsizetype bytes = pasteboard.data(format).size();
    if (bytes > VLViewPasteboard::kMaxPayloadBytes) {
      vl::logMessage("Refused %s data of %lld bytes", format.toUtf8().constData(), static_cast<long long>(bytes));
      return false;
    }
  }
  std::shared_ptr<vl::Image> image = VelloraImageAdditions::bestImageFromPasteboard(&pasteboard);
  if (!image) return false;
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
  VL3Document& document = *view.document();
  const vl::Size imageSize = image->representations().empty() ? image->size() : image->representations()[0]->size();
  const vl::Size size = fittedToPage(imageSize, document.size());
  layer->setSize(size);
  layer->setOriginPoint({location.x - size.width / 2, location.y - size.height / 2});
  const VLIndexSet selected = view.selectedLayerIndexes();
  const int64_t index = selected.empty() ? 0 : static_cast<int64_t>(*selected.rbegin()) + 1;
  {
    UndoStep step(document);
    document.insertLayerWithUndo(layer, index);
    document.validateViewAndControlsWithUndo();
  }
  return true;
}

bool pasteText(VLView& view, const QMimeData& pasteboard, vl::Point location) {
  if (!pasteboard.hasText()) return false;
  const QString text = pasteboard.text();
  if (text.isEmpty()) return false;
  if (text.size() > VLViewPasteboard::kMaxPayloadBytes) {
    vl::logMessage("Refused text of %lld characters", static_cast<long long>(text.size()));
    return false;
  }
  const vl::AttributedString styled(text.toStdString(), VL3Layer::defaultStringAttributes());
  auto layer = std::make_shared<VL3Layer>();
  layer->init2D();
  layer->setDataSource(VL3TextDataSource::initWithText(styled));
  const vl::Size size = VLToolBox::boundingRectForAttributedString(styled).size;
  layer->setSize(size);
  layer->setOriginPoint({location.x - size.width / 2, location.y - size.height / 2});
  VL3Document& document = *view.document();
  {
    UndoStep step(document);
    document.insertLayerWithUndo(layer, static_cast<int64_t>(document.layers().size()));
    view.setCurrentLayerIndex(document.layers().size() - 1);
  }
  return true;
}

// A colour: the fill colour of the selected layers (solid or gradient fill;
// a gradient becomes solid), or the key colour of a texture fill; a shading
// fill does not change. Taken even when nothing changes.
bool pasteColor(VLView& view, const QMimeData& pasteboard) {
  if (!pasteboard.hasColor()) return false;
  const QColor picked = qvariant_cast<QColor>(pasteboard.colorData());
  if (!picked.isValid()) return false;
  const vl::Color color = vl::Color::rgb(picked.redF(), picked.greenF(), picked.blueF(), picked.alphaF());
  VL3Document& document = *view.document();
  const VLView::LayerList layers = view.selectedLayers();
  const std::shared_ptr<VL3Layer> first = view.selectedLayer();
  const int32_t fillType = first && first->styleUnit2D() ? first->styleUnit2D()->fillType() : kSolidFill;
  if (layers.empty()) return true;
  UndoStep step(document);
  if (fillType == kSolidFill || fillType == kGradientFill) {
    using Style = VL3StyleUnit2D::Keys;
    using Gradient = VL3GradientUnit::Keys;
    const char* style = VL3Layer::Keys::styleUnit2D;
    document.setValue(vl::Value(kSolidFill), vl::keyPath(style, Style::fillType), layers);
    document.setValue(vl::Value(0), vl::keyPath(style, Style::gradientUnit, Gradient::type), layers);
    document.setValue(vl::ValueConvert<vl::Color>::to(color), vl::keyPath(style, Style::gradientUnit, Gradient::color),
                      layers);
  } else if (fillType == kTextureFill) {
    document.setTextureKeyColor(color, layers);
  }
  return true;
}

}  // namespace

bool pastePasteboard(VLView& view, const QMimeData& pasteboard, vl::Point location) {
  if (!view.document()) return false;
  if (pasteDocument(view, pasteboard)) return true;
  if (pasteLayers(view, pasteboard, location)) return true;
  if (pasteImageData(view, pasteboard, location)) return true;
  if (pasteText(view, pasteboard, location)) return true;
  return pasteColor(view, pasteboard);
}

}  // namespace VLViewInsertion
