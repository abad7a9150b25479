// The handler of "VLReplaceContentDataNotification": a content browser's
// item (a shape, an image or a fill preset) goes onto the selected layer or
// into a new one.
#include <QFileInfo>
#include <QString>
#include <fstream>
#include <iterator>

#include "Canvas/VLView.h"
#include "Core3/VL3DataSource.h"
#include "Core3/VL3Document.h"
#include "Core3/VL3GradientUnit.h"
#include "Core3/VL3ImageDataSource.h"
#include "Core3/VL3Layer.h"
#include "Core3/VL3ShapeDataSource.h"
#include "Core3/VL3TextDataSource.h"
#include "Core3/VL3StyleUnit2D.h"
#include "Core3/VL3TextureUnit.h"
#include "Core3/VLLayersController.h"
#include "Core3/VLShape.h"
#include "Geometry/VLBezierPathArray.h"
#include "Geometry/VLPdfParser.h"
#include "Geometry/VLToolBox.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/FileWrapper.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/UndoManager.h"
#include "Platform/Graphics/Image.h"
#include "Platform/Graphics/ImageRep.h"
#include "VLNotifications.h"
#include "VLWorkspace.h"
#include "VLWorkspaceUserFiles.h"
#include "VelloraStringAdditions.h"
#include "Window/VLArrangement.h"
#include "Window/VLArrangementCommands.h"

namespace VLArrangementCommands {

namespace {

using LayerList = std::vector<std::shared_ptr<VL3Layer>>;
using Keys = ContentDropKeys;

std::string localized(const char* key) { return vl::Bundle::mainBundle().localizedString(key); }

// Only the part after the last dot counts, so "A.TAR.GZ" gives "gz"; a name without a dot gives an
// empty string, which dropImage and dropShape treat as an image file.
std::string lowercaseExtension(const std::string& path) {
  return QFileInfo(QString::fromStdString(path)).suffix().toLower().toStdString();
}

// The counterpart of lowercaseExtension: it cuts just the last suffix, so "leaf.v2.png" becomes
// the title "leaf.v2".
std::string fileTitle(const std::string& path) {
  return QFileInfo(QString::fromStdString(path)).completeBaseName().toStdString();
}

vl::Rect centredRect(vl::Size size, vl::Point centre) {
  return {centre.x - size.width / 2, centre.y - size.height / 2, size.width, size.height};
}

// The rectangle with the area and centre of `bounds` and the proportions of `size`.
vl::Rect withProportionsOf(const vl::Rect& bounds, vl::Size size) {
  // Only the ratio of `size` matters, so pixels and points serve equally: bounds of 100 x 100 with
  // a size of 400 x 100 give 200 x 50. The callers check first that both dimensions are positive.
  return VLArrangement::rectWithAreaAndProportionsOf(bounds, {0, 0, size.width, size.height});
}

// Sets up the layer before it belongs to the document, so none of this goes through the document's
// undoable edits; the caller's insertLayerWithUndo is what makes the new layer undoable.
std::shared_ptr<VL3Layer> newRectangleLayer(const std::string& title, int64_t tag, const vl::Rect& bounds) {
  auto layer = std::make_shared<VL3Layer>();
  layer->init2D();
  layer->setDataSource(VL3ShapeDataSource::initWithShape(VLShape::shapeWithType(41)));
  layer->setTitle(title);
  layer->setTag(tag);
  layer->setBoundsWithoutBinding(bounds);
  return layer;
}

// The count before the insertion is the new top index, and the count after it less one is the same
// index: with three layers the new one goes to 3 and 3 is selected.
void insertOnTopAndSelect(const Target& t, const std::shared_ptr<VL3Layer>& layer) {
  t.document->insertLayerWithUndo(layer, static_cast<int64_t>(t.document->layers().size()));
  t.view->setSelectedLayerIndexes({t.document->layers().size() - 1});
}

// A layer that is not in the document leaves the selection as it was.
void selectOnly(const Target& t, const std::shared_ptr<VL3Layer>& layer) {
  const int64_t index = t.document->indexOfLayer(layer.get());
  if (index >= 0) t.view->setSelectedLayerIndexes({static_cast<size_t>(index)});
}

// Gives nothing for a file that does not open and for a root that is not a dictionary; just the
// second case is logged.
std::optional<vl::Value> readPropertyList(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  // The extra parentheses around the first iterator are needed: without them the line would
  // declare a function instead of a variable.
  const vl::Data bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::string error;
  vl::Value root = vl::PropertyList::read(bytes, nullptr, &error);
  if (!root.isDictionary()) {
    VLLog("The fill preset %s does not read as a dictionary: %s", path.c_str(), error.c_str());
    return std::nullopt;
  }
  return root;
}

// Works in three stages: find a layer to reuse, apply the file (a "plist" as a fill preset,
// anything else as an image), then apply the given dimensions. Without a file the middle stage is
// skipped, and a reused layer can still change its proportions.
void dropImage(const Target& t, const std::string& dataType, const std::optional<std::string>& file, vl::Size d) {
  VL3Document& doc = *t.document;
  const int64_t tag = dataType == Keys::background ? VL3LayerTagBackground
                      : dataType == Keys::lightEffects ? VL3LayerTagLightEffects
                                                       : VL3LayerTagImage;
  const vl::Size page = doc.size();
  const std::shared_ptr<VL3Layer> selected = t.view->selectedLayer();
  std::shared_ptr<VL3Layer> layer;
  // The selected layer is reused only if it is 2D and already has the tag for this kind of
  // content. A background drop then falls back to the first 2D background layer in the document;
  // for the other kinds `layer` stays null and a new one is made.
  if (selected && selected->tag() == tag && !selected->is3D()) layer = selected;
  if (!layer && tag == VL3LayerTagBackground)
    for (const auto& candidate : doc.layers())
      if (candidate->tag() == VL3LayerTagBackground && !candidate->is3D()) {
        layer = candidate;
        break;
      }
  if (layer) selectOnly(t, layer);

  const std::optional<std::string> reference = file ? VLWorkspaceUserFiles::storedName(*file) : std::nullopt;
  if (file && lowercaseExtension(*file) != "plist") {
    const vl::ImagePtr image = reference ? VLWorkspace::loadImageByName(reference) : nullptr;
    if (image) {
      // Given dimensions take precedence over the image's own size. The result is shrunk to fit
      // the page but not enlarged: on an 800 x 600 page, 1600 x 900 gives k = min(0.5, 0.67) = 0.5
      // and so 800 x 450.
      vl::Size w = (d.width > 0 && d.height > 0) ? d : image->size();
      if (w.width > 0 && w.height > 0 && (w.width > page.width || w.height > page.height)) {
        const double k = std::min(page.width / w.width, page.height / w.height);
        w = {w.width * k, w.height * k};
      }
      if (layer) {
        // A reused layer keeps its area and centre and takes just the proportions of `w`; a new
        // one below gets `w` itself as its size.
        if (w.width > 0 && w.height > 0) layer->setBoundsWithoutBinding(withProportionsOf(layer->bounds(), w));
      } else {
        layer = newRectangleLayer(fileTitle(*file), tag, centredRect(w, t.view->viewingCenter()));
        // Set before the insertion, so the new layer enters the document with it. A reused layer
        // keeps the texture type it has.
        layer->styleUnit2D()->textureUnit()->setType(3);
        insertOnTopAndSelect(t, layer);
      }
      // Fill type 1 goes with the texture unit and 3 with the gradient unit, the same pairing as
      // in the preset branch below.
      doc.setOneValueWithKeyPath(vl::Value(1), "styleUnit2D.fillType", layer);
      // `image` is loaded only when `reference` has a value, so the dereference holds in this
      // branch.
      doc.setOneValueWithKeyPath(vl::Value(*reference), "styleUnit2D.textureUnit.dataRef", layer);
    } else {
      VLLog("The content image %s could not be read", file->c_str());
    }
  } else if (file) {
    if (const std::optional<vl::Value> preset = readPropertyList(*file)) {
      if (!layer) {
        layer = newRectangleLayer(fileTitle(*file), VL3LayerTagBackground, {0, 0, page.width, page.height});
        t.view->setSelectedLayerIndexes({});
        // The place directly above the first layer tagged as background; an index of -1 would give
        // 0, the bottom of the stack.
        doc.insertLayerWithUndo(layer, doc.indexOfLayerWithTag(VL3LayerTagBackground) + 1);
        selectOnly(t, layer);
      }
      // A fill preset makes its layer a background whatever data type the drop had, so a reused
      // image or light effects layer changes its tag here.
      layer->setTag(VL3LayerTagBackground);
      std::shared_ptr<VL3Unit> unit;
      int fillType = 0;
      // The dictionary names the unit it describes. For another name `unit` stays null and the
      // layer's fill is left alone.
      const std::string unitName = (*preset)["unit name"].stringValue();
      if (unitName == "gradientUnit") {
        unit = VL3GradientUnit().initWithDictionary(*preset);
        fillType = 3;
      } else if (unitName == "textureUnit") {
        unit = VL3TextureUnit().initWithDictionary(*preset);
        fillType = 1;
      }
      if (unit) {
        doc.setOneValueWithKeyPath(vl::Value(fillType), "styleUnit2D.fillType", layer);
        doc.setUnit(unit, {layer});
      }
    }
  }
  // The dimensions give proportions, not a size: a 300 x 300 layer with 200 x 50 becomes 600 x 150
  // about its centre. `r` is computed before either write, so changing the origin cannot affect
  // the size.
  if (layer && d.width > 0 && d.height > 0) {
    const vl::Rect r = withProportionsOf(layer->bounds(), d);
    doc.setOneValue(vl::Value(r.origin), VL3Layer::Keys::originPoint, layer);
    doc.setOneValue(vl::Value(r.size), VL3Layer::Keys::size, layer);
  }
  doc.undoManager().setActionName(localized("REPLACE_LAYER_IMAGE"));
}

// The layers of a style template package, in file order; its resources are
// unpacked into the sandbox first.
LayerList templateLayers(const std::string& path) {
  // An empty list is the sign of failure for dropTemplate: it is returned for a missing or
  // unreadable "doc.thread" and for a root that is not a dictionary. Single entries that are not
  // dictionaries or do not deserialize are left out and the rest are still used.
  LayerList layers;
  const std::shared_ptr<vl::FileWrapper> package = vl::FileWrapper::readFromPath(path);
  const std::shared_ptr<vl::FileWrapper> thread =
      package && package->isDirectory() ? package->childNamed("doc.thread") : nullptr;
  if (!thread || !thread->isRegularFile()) {
    VLLog("The style template %s has no readable doc.thread", path.c_str());
    return layers;
  }
  VL3Document::loadDocumentResourcesFromFileWrapper(*package);
  std::string error;
  const vl::Value list = vl::PropertyList::read(thread->regularFileContents(), nullptr, &error);
  if (!list.isDictionary()) {
    VLLog("The style template %s does not read: %s", path.c_str(), error.c_str());
    return layers;
  }
  // The file's format version goes to each layer's deserialize along with its dictionary.
  const double version = list["version"].doubleValue();
  for (const vl::Value& dictionary : list["layers"].arrayValue()) {
    if (!dictionary.isDictionary()) continue;
    auto layer = std::make_shared<VL3Layer>();
    if (layer->deserialize(dictionary, version)) layers.push_back(layer);
  }
  return layers;
}

// False when nothing could be taken from the package.
bool dropTemplate(const Target& t, const std::optional<std::string>& file) {
  // Reads what it needs from the selection, loads the template, removes the old layers and then
  // places and inserts the new ones. The text has to be taken before the removal, and the package
  // is loaded before the first edit so that an unusable one leaves the document unchanged.
  VL3Document& doc = *t.document;
  const vl::Size page = doc.size();
  const std::shared_ptr<VL3Layer> selected = t.view->selectedLayer();
  const LayerList selection = t.view->selectedLayers();
  // Set when the selected layer is a text that is not itself tagged as a template layer; the
  // template's text layers then show this string in their own style.
  std::optional<std::string> kept;
  if (selected && selected->tag() != VL3LayerTagUserLayer)
    if (const auto text = selected->compatibleTextDataSource(); text && text->sourceType() == VL3DataSource::Text)
      kept = text->string();
  const LayerList layers = file ? templateLayers(*file) : LayerList();
  if (layers.empty()) return false;
  const vl::Point c = t.view->viewingCenter();

  // With a kept text the whole selection goes; otherwise just its template layers do, and other
  // selected layers stay beside the new ones. `selection` is a list of its own, so removing layers
  // does not disturb the loop.
  for (const auto& layer : selection)
    if (kept || layer->tag() == VL3LayerTagUserLayer) doc.removeLayerWithUndo(layer);

  // The template is scaled uniformly to a quarter of the page's area in its own proportions. On an
  // 800 x 600 page `quarter` is 400 x 300; a template of 300 x 100 then gets `g` = 600 x 200 and a
  // scale of 2. An empty extent falls back to `quarter` and a scale of 1.
  const vl::Rect x = VL3Document::extentBoundsForLayers(layers);
  const vl::Rect quarter{0, 0, page.width / 2, page.height / 2};
  const vl::Size g = x.size.width > 0 && x.size.height > 0
                         ? VLToolBox::rectWithEqualAreasTo(quarter, x.size.width / x.size.height).size
                         : quarter.size;
  const double scale = x.size.width > 0 && x.size.height > 0
                           ? std::min(g.width / x.size.width, g.height / x.size.height)
                           : 1.0;
  // `selected` may have been removed from the document above, but the shared pointer keeps its
  // bounds and origin readable for the placement below.
  const bool selectionStays = selected && selected->tag() != VL3LayerTagBackground;
  for (const auto& layer : layers) {
    vl::Rect bounds = layer->bounds();
    const auto text = layer->compatibleTextDataSource();
    if (layer->tag() == VL3LayerTagBackground) {
      if (const auto background = doc.layerAtIndex(doc.indexOfLayerWithTag(VL3LayerTagBackground)))
        doc.removeLayerWithUndo(background);
      // A template's background takes the place of the document's and fills the page, outside the
      // common scaling.
      bounds = {0, 0, page.width, page.height};
    } else {
      layer->setTag(VL3LayerTagUserLayer);
      if (!kept || !text) {
        // Maps the template's extent onto a rectangle of size `g` centred on `c`, so the layers
        // keep their arrangement. With a scale of 2, `g` 600 wide and `c` at x = 400, a layer 50
        // points right of the extent's left edge starts at 50 * 2 + 400 - 300 = 200.
        bounds = {(bounds.origin.x - x.origin.x) * scale + c.x - g.width / 2,
                  (bounds.origin.y - x.origin.y) * scale + c.y - g.height / 2, bounds.size.width * scale,
                  bounds.size.height * scale};
      } else {
        // The attributes of the template text's first character are applied to the whole kept
        // string; later style runs of the template text are not carried over.
        const vl::TextAttributes first = text->text().attributesAtIndex(0);
        const vl::AttributedString replaced(*kept, first);
        text->setText(replaced);  // before the layer's insertion, which undo takes back
        // No longer a template layer: the next template drop on it will again find a text to keep.
        layer->setTag(VL3LayerTagOrdinary);
        // A single layer takes over the old one's area and centre. With several, the extent's
        // corner is put on the old origin, unscaled: origin (100, 100), extent from (10, 20) and a
        // layer at (30, 50) give (120, 130). Over a selected background the text goes to the
        // viewing centre at a quarter of the page's area.
        if (selectionStays && layers.size() == 1)
          bounds = withProportionsOf(selected->bounds(), bounds.size);
        else if (selectionStays)
          bounds.origin = {selected->originPoint().x + bounds.origin.x - x.origin.x,
                           selected->originPoint().y + bounds.origin.y - x.origin.y};
        else
          bounds = withProportionsOf(centredRect(quarter.size, c), bounds.size);
      }
    }
    layer->setBoundsWithoutBinding(bounds);
    // Each layer goes on top of the ones before it, which keeps the order of the file.
    doc.insertLayerWithUndo(layer, static_cast<int64_t>(doc.layers().size()));
  }
  // Collected after the loop, because removing a background there can shift the indexes of layers
  // already inserted.
  VLIndexSet indexes;
  for (const auto& layer : layers)
    if (const int64_t i = doc.indexOfLayer(layer.get()); i >= 0) indexes.insert(static_cast<size_t>(i));
  t.view->setSelectedLayerIndexes(indexes);
  doc.undoManager().setActionName(localized("REPLACE_TEMPLATE"));
  return true;
}

// False when the drop is refused without any change.
bool dropShape(const Target& t, const std::optional<std::string>& file, const vl::Value& filenames, int64_t shapeType,
               vl::Size d) {
  VL3Document& doc = *t.document;
  const std::shared_ptr<VL3Layer> selected = t.view->selectedLayer();
  std::shared_ptr<VL3Layer> layer;
  // The shape goes into the selected layer if it is an ordinary one, whatever its source, or a
  // template layer whose source is a shape or plain. Any other selection is left alone and a new
  // layer is made. -1 stands for a layer without a source.
  if (selected) {
    const int type = selected->dataSource() ? selected->dataSource()->sourceType() : -1;
    if ((selected->tag() == VL3LayerTagUserLayer && (type == VL3DataSource::Shape || type == VL3DataSource::Plain)) ||
        selected->tag() == VL3LayerTagOrdinary)
      layer = selected;
  }
  std::shared_ptr<VL3DataSource> source;
  // A basic shape type takes precedence over the file; the file then still gives a new layer its
  // title.
  if (shapeType != 0) {
    source = VL3ShapeDataSource::initWithShape(VLShape::shapeWithType(static_cast<int32_t>(shapeType)));
  } else if (file) {
    const std::string folder = VelloraStringAdditions::lastPathComponent(
        VelloraStringAdditions::deletingLastPathComponent(*file));
    // Decided before the first edit, so false means an untouched document, and replaceContentData
    // then posts no notification.
    if (layer && layer->is3D() && (folder == "Stains" || folder == "Watercolor")) return false;
    if (lowercaseExtension(*file) == "pdf") {
      std::shared_ptr<vl::BezierPath> last;
      // Each listed path is parsed and the last outline that is not empty wins, while the title,
      // the folder and the extension come from the first path.
      for (const vl::Value& path : filenames.arrayValue())
        if (auto parsed = VLPdfParser::parser()->bezierFromPDFPath(path.stringValue()); parsed && !parsed->isEmpty())
          last = parsed;
      if (last) {
        auto array = VLBezierPathArray::bezierPathArrayWithPath(last);
        source = VL3DataSource::initWithBezierPathArray(array);
        const std::shared_ptr<vl::BezierPath> joined = array->unionPath();
        // The outline's own size replaces the given dimensions, so the layer takes the outline's
        // proportions below. Without an outline both `source` and `d` are empty and no layer is
        // added or changed.
        d = joined ? joined->bounds().size : vl::Size{};
      } else {
        d = {};
        VLLog("The shape file %s gives no outline", file->c_str());
      }
    } else {
      source = VL3ImageDataSource::initWithSourceImagePath(*file);
    }
  }
  if (source && !layer) {
    std::vector<std::string> titles;
    for (const auto& l : doc.layers()) titles.push_back(l->title());
    const vl::Size page = doc.size();
    // A new shape starts as a square of half the page's shorter side, 300 x 300 on an 800 x 600
    // page; any dimensions then reshape it with its area kept.
    const double side = std::min(page.width, page.height) / 2;
    layer = newRectangleLayer(
        file ? VelloraStringAdditions::generateUniqueNameForCopyWithExistsNames(fileTitle(*file), titles,
                                                                               localized("copy"))
             : std::string(),
        VL3LayerTagOrdinary, centredRect({side, side}, t.view->viewingCenter()));
    insertOnTopAndSelect(t, layer);
  }
  if (source) doc.setDataSource(source, {layer});
  if (layer && d.width > 0 && d.height > 0) {
    const vl::Rect r = withProportionsOf(layer->bounds(), d);
    // Written through the controller, which acts on the selection: `layer` is either the selected
    // layer or was selected on insertion just above.
    t.controller->setValueForKeyPath(vl::Value(r.origin), VL3Layer::Keys::originPoint);
    t.controller->setValueForKeyPath(vl::Value(r.size), VL3Layer::Keys::size);
  }
  doc.undoManager().setActionName(localized("REPLACE_LAYER_SHAPE"));
  return true;
}

}  // namespace

// Picks the target layer, stores and loads the image, then edits. For a background drop the
// placeholder under the drag is not considered: the selected placeholder comes first, then the
// first background layer.
void replaceBackground(const Target& t, bool background, const std::string& imagePath) {
  if (!t.isComplete()) return;
  VL3Document& doc = *t.document;
  std::shared_ptr<VL3Layer> layer = t.view->placeholderLayer();
  if (background) {
    const std::shared_ptr<VL3Layer> selected = t.view->selectedLayer();
    if (selected && selected->tag() == VL3LayerTagPlaceholder) {
      layer = selected;
    } else {
      layer = nullptr;
      for (const auto& candidate : doc.layers())
        if (candidate->tag() == VL3LayerTagBackground) {
          layer = candidate;
          break;
        }
    }
  }
  if (layer && doc.indexOfLayer(layer.get()) >= 0) selectOnly(t, layer);
  const std::optional<std::string> stored = VLWorkspace::sandboxFile(imagePath);
  if (!stored) return;
  const vl::ImagePtr image = VLWorkspace::loadImageByName(stored);
  if (!image) return;
  // Used just for a new layer; an existing one keeps its bounds. The pixel size of the first
  // representation takes precedence over the image's nominal size.
  vl::Size size = image->size();
  if (!image->representations().empty()) {
    const auto& rep = image->representations().front();
    if (rep->pixelsWide() > 0 || rep->pixelsHigh() > 0)
      size = {static_cast<double>(rep->pixelsWide()), static_cast<double>(rep->pixelsHigh())};
  }
  // Opened after the last early return, so a file that cannot be stored or loaded leaves no empty
  // undo group.
  UndoStep step(doc);
  if (!layer) {
    const vl::Size page = doc.size();
    if (size.width > 0 && size.height > 0 && (size.width > page.width || size.height > page.height)) {
      const double k = std::min(page.width / size.width, page.height / size.height);
      size = {size.width * k, size.height * k};
    }
    // Centred across on the visible part of the canvas but down on the page. A 400 x 300 image on
    // a page 600 high starts at y = 150.
    layer = newRectangleLayer(fileTitle(imagePath), background ? VL3LayerTagBackground : VL3LayerTagOrdinary,
                              {t.view->viewingCenter().x - size.width / 2, (page.height - size.height) / 2,
                               size.width, size.height});
    // The texture is complete before the insertion. The edits after this block then repeat the
    // same values for a new layer and are the actual change for an existing one.
    const auto& style = layer->styleUnit2D();
    style->setFillType(1);
    style->textureUnit()->setType(1);
    style->textureUnit()->setTextureScale(0);
    style->textureUnit()->setDataRef(stored);
    insertOnTopAndSelect(t, layer);
  }
  doc.setOneValueWithKeyPath(vl::Value(1), "styleUnit2D.fillType", layer);
  doc.setOneValueWithKeyPath(vl::Value(1), "styleUnit2D.textureUnit.type", layer);
  doc.setOneValueWithKeyPath(vl::Value(0.0), "styleUnit2D.textureUnit.textureScale", layer);
  doc.setOneValueWithKeyPath(vl::Value(*stored), "styleUnit2D.textureUnit.dataRef", layer);
}

// Normalises the optional keys once for the handlers: `file` is set only for a first entry that is
// a non-empty string, and `d` is either positive on both axes or zero.
void replaceContentData(const Target& t, const vl::Value& userInfo) {
  if (!t.isComplete()) return;
  const std::string dataType = userInfo[Keys::dataType].stringValue();
  const vl::Value& filenames = userInfo[Keys::filenames];
  std::optional<std::string> file;
  if (filenames.count() > 0 && filenames.at(0).isString() && !filenames.at(0).stringValue().empty())
    file = filenames.at(0).stringValue();
  vl::Size d;
  if (userInfo.contains(Keys::contentDimensions)) d = userInfo[Keys::contentDimensions].sizeValue();
  // The negated comparisons also catch NaN. One unusable axis discards both, so 300 x 0 counts as
  // not given.
  if (!(d.width > 0) || !(d.height > 0)) d = {};

  bool notify = true;
  {
    // The inner block closes the undo group before the notification is posted, so observers run
    // outside this step. The handlers name the step while it is still open.
    UndoStep step(*t.document);
    if (dataType == Keys::background || dataType == Keys::lightEffects || dataType == Keys::plainImage)
      dropImage(t, dataType, file, d);
    else if (dataType == Keys::shape)
      notify = dropShape(t, file, filenames, userInfo[Keys::shapeType].integerValue(), d);
    else if (dataType == Keys::templateType)
      dropTemplate(t, file);
  }
  // Skipped only for a refused shape. A template that could not be read and an unknown data type
  // still notify, although nothing was placed.
  if (notify) vl::NotificationCenter::defaultCenter().postNotification(VLSelectionDidChangeNotification, t.view);
}

}  // namespace VLArrangementCommands
