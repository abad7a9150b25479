// The paste steps for the content browsers' types and for files and URLs:
// style templates, style units, image files, URLs and shapes; and styled
// text read from HTML.
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QMimeData>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QUrl>
#include <algorithm>
#include <cmath>

#include "ArchiveKeys.h"
#include "Canvas/VLView.h"
#include "Canvas/VLViewDragDestination.h"
#include "Canvas/VLViewInsertion.h"
#include "Canvas/VLViewInsertionSteps.h"
#include "Canvas/VLViewPasteboard.h"
#include "Core3/VL3Document.h"
#include "Core3/VL3ImageDataSource.h"
#include "Core3/VL3Layer.h"
#include "Core3/VL3ShapeDataSource.h"
#include "Core3/VL3StyleUnit2D.h"
#include "Core3/VL3TextureUnit.h"
#include "Core3/VLShape.h"
#include "Geometry/VLToolBox.h"
#include "Platform/Foundation/FileWrapper.h"
#include "Platform/Foundation/KeyedArchive.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Graphics/Image.h"
#include "VLWorkspace.h"
#include "VLWorkspaceUserFiles.h"
#include "VelloraImageAdditions.h"
#include "VelloraStringAdditions.h"

namespace VLViewInsertion {

namespace {

// The layers array of doc.thread is read without looking for a version in it, so each element is
// decoded as this one.
constexpr double kLayerArrayVersion = 527;
constexpr const char* kDocumentEntry = "doc.thread";
constexpr const char* kLayersKey = "layers";
// A 3D style template's entry.
constexpr const char* kLayerEntry = "layer";
// Folders count as entries as well as files. Exactly 10000 entries pass; the next one refuses the
// package.
constexpr int kMaxPackageEntries = 10000;
// The window command that adds a 3D text layer on top.
constexpr const char* kAdd3DLayerAction = "add3DLayer:";
// Bounds the sum of the file sizes in the whole folder. layersOfPackage holds the doc.thread entry
// alone to the smaller kMaxPayloadBytes.
constexpr qint64 kMaxPackageBytes = 4 * VLViewPasteboard::kMaxPayloadBytes;

QString fromStd(const std::string& s) { return QString::fromStdString(s); }

// The keyed archive under the type, decoded; null when absent or refused
// (logged).
vl::Value archivedObjectOfType(const QMimeData& pasteboard, const char* type) {
  // An absent, empty or oversized payload comes back as none, so callers get the same null for
  // these as for bytes that do not decode.
  const std::optional<QByteArray> bytes = payloadOfType(pasteboard, type);
  if (!bytes) return {};
  std::string error;
  vl::Value root = vl::KeyedArchive::unarchiveObjectWithData(vl::Data(bytes->begin(), bytes->end()), &error);
  // The failure is logged here, so callers pass over a null silently and log only a value of the
  // wrong type.
  if (root.isNull()) vl::logMessage("Failed to read %s data: %s", type, error.c_str());
  return root;
}

// The local path of a file URL or an absolute path; "" for anything else.
QString localPathOfURL(const std::string& url) {
  // A plain path has no scheme, so QUrl would not report it as a local file. Taking it literally
  // also keeps characters such as '#' and '%', which a URL parser would interpret. cleanPath folds
  // dots: "/a/../b" gives "/b".
  if (!url.empty() && url.front() == '/') return QDir::cleanPath(fromStd(url));
  const QUrl parsed(fromStd(url));
  return parsed.isLocalFile() ? QDir::cleanPath(parsed.toLocalFile()) : QString();
}

// --- style template -------------------------------------------------------------------------

// The URL comes with the pasted data: only a folder holding a style
// package's entry, and of a package's size, is read.
bool isStylePackage(const QString& path) {
  const QDir folder(path);
  // One of the two entries is enough: the first holds a list of layers, the second a 3D layer.
  // Testing for them before the walk refuses an ordinary large folder without listing its
  // contents.
  if (!QFileInfo(folder.filePath(kDocumentEntry)).isFile() && !QFileInfo(folder.filePath(kLayerEntry)).isFile()) {
    VLLog("The style template %s is not a style package", path.toUtf8().constData());
    return false;
  }
  qint64 bytes = 0;
  int entries = 0;
  // Hidden and system entries are included so that they count against the limits. Links to folders
  // are not followed, so a loop of links cannot keep the walk going.
  QDirIterator it(path, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    it.next();
    bytes += it.fileInfo().isFile() ? it.fileInfo().size() : 0;
    // Tested at each entry rather than after the loop, so the walk ends at the first entry past a
    // limit, however large the folder is.
    if (++entries > kMaxPackageEntries || bytes > kMaxPackageBytes) {
      VLLog("The style template %s is larger than a style package can be", path.toUtf8().constData());
      return false;
    }
  }
  return true;
}

// An empty list stands for every failure here: no entry, an oversized or unreadable one, or no
// usable layer. pasteStyleTemplate then tries the package as a 3D template.
VL3Document::LayerList layersOfPackage(const vl::FileWrapper& package) {
  VL3Document::LayerList layers;
  const std::shared_ptr<vl::FileWrapper> entry = package.childNamed(kDocumentEntry);
  if (!entry || !entry->isRegularFile()) return layers;
  if (entry->regularFileContents().size() > static_cast<size_t>(VLViewPasteboard::kMaxPayloadBytes)) {
    vl::logMessage("Refused a style template entry of %zu bytes", entry->regularFileContents().size());
    return layers;
  }
  std::string error;
  const vl::Value root = vl::PropertyList::read(entry->regularFileContents(), nullptr, &error);
  if (!root.isDictionary()) {
    vl::logMessage("Failed to read the style template's %s: %s", kDocumentEntry, error.c_str());
    return layers;
  }
  const vl::Value list = root[kLayersKey];
  if (!list.isArray()) return layers;
  for (const vl::Value& element : list.arrayValue()) {
    if (!element.isDictionary()) continue;
    auto layer = std::make_shared<VL3Layer>();
    // An element that fails to decode is dropped and the rest keep their order, so a partly
    // readable template still yields layers. The first element ends up lowest, since
    // insertTemplateLayers appends them in turn.
    if (layer->deserializeAnyVersion(element, kLayerArrayVersion)) layers.push_back(std::move(layer));
  }
  return layers;
}

// The template's layers scaled to a quarter of the page's area in their own
// proportions, their union centred on the location, tag 103, on top.
bool insertTemplateLayers(Paste& paste, const VL3Document::LayerList& layers, const std::string& title) {
  VL3Document::LayerList visible;
  // Hidden layers do not affect the bounds that set scale and centre, but the loop below still
  // scales, moves and inserts them with the others.
  std::copy_if(layers.begin(), layers.end(), std::back_inserter(visible), [](const auto& l) { return l->isVisible(); });
  const vl::Rect r = VL3Document::totalBoundsForLayers(visible, 0);
  VL3Document& document = paste.document;
  const vl::Size page = document.size();
  double scale = 1;
  // Guards the divisions below. With no width or no height the scale stays 1, and the layers are
  // still moved so that the centre of their bounds meets the location.
  if (r.size.width > 0 && r.size.height > 0) {
    // Half the page's width by half its height is a quarter of its area. For a page of 800 x 400
    // and bounds of 100 x 50, the target is 400 x 200 and the scale 4, so small templates are
    // enlarged too.
    const vl::Rect target =
        VLToolBox::rectWithEqualAreasTo({{0, 0}, {page.width / 2, page.height / 2}}, r.size.width / r.size.height);
    scale = std::min(target.size.width / r.size.width, target.size.height / r.size.height);
  } else {
    vl::logMessage("The style template's layers have no extent; pasted unscaled");
  }
  VLIndexSet inserted;
  {
    // The braces end the undo group after the selection is set, so all insertions and the
    // selection fall within one group.
    UndoStep step(document);
    bool first = true;
    for (const auto& layer : layers) {
      // The package's name goes to the first, lowest layer alone; the others keep the titles they
      // were read with.
      if (first && !title.empty()) layer->setTitle(title);
      first = false;
      const vl::Size size = layer->size();
      layer->setSize({size.width * scale, size.height * scale});
      const vl::Point origin = layer->originPoint();
      // Takes the layer's offset from the centre of the bounds, scales it and adds the location.
      // With bounds at (100, 50) of 100 x 50, scale 4 and location (400, 200), a layer at (100,
      // 50) moves to (200, 100); at its new size of 400 x 200 it is centred on the location.
      layer->setOriginPoint({(origin.x - r.origin.x - r.size.width / 2) * scale + paste.location.x,
                             (origin.y - r.origin.y - r.size.height / 2) * scale + paste.location.y});
      layer->setTag(VL3LayerTagUserLayer);
      // The layer count before the insertion is the index the appended layer will get. Recorded
      // after the insertion, it would be one too high.
      inserted.insert(document.layers().size());
      document.insertLayerWithUndo(layer, static_cast<int64_t>(document.layers().size()));
    }
    paste.view.setSelectedLayerIndexes(inserted);
  }
  return true;
}

// A 3D style template (entry "layer") as a new 3D layer centred on the
// location.
bool insert3DTemplate(Paste& paste, const std::string& path) {
  VL3Document& document = paste.document;
  std::shared_ptr<VL3Layer> layer = VL3Layer::defaultLayer3D(true, document.size());
  // The template is read into a layer not yet in the document, so a failed read leaves the
  // document and its undo history as they were.
  if (!layer || !VL3Layer::loadFromFile(path, layer.get())) return false;
  // Read after the load, so the centring uses the size the layer has once the template is in it.
  const vl::Size size = layer->size();
  layer->setOriginPoint({paste.location.x - size.width / 2, paste.location.y - size.height / 2});
  {
    UndoStep step(document);
    document.insertLayerWithUndo(layer, static_cast<int64_t>(document.layers().size()));
  }
  document.validateView();
  return true;
}

// --- image files ----------------------------------------------------------------------------

struct ImageKind {
  // A kind that imageKindFor does not know keeps these defaults: no tag is set, no inspector
  // section opens, and the picture fills a rectangle centred on the location.
  int64_t tag = VL3LayerTagOrdinary;
  const char* section = nullptr;
  // The layer covers the whole page from its origin, ignoring the location, and goes in at the
  // index after the layer tagged as background instead of on top.
  bool isBackground = false;
  // The picture becomes the layer's own data source instead of the texture of a rectangle.
  bool isImageSource = false;
  bool plainComposite = false;
};

ImageKind imageKindFor(const vl::Value& contextObject) {
  // A missing or non-string "ContextObject" reads as the empty name, which is handled like
  // "PlainImage". Files that come without a content item therefore become tagged image layers.
  const std::string kind = contextObject.isString() ? contextObject.stringValue() : std::string();
  if (kind == "Backgrounds") return {VL3LayerTagBackground, "FILL", true, false, false};
  if (kind == "Light_effects") return {VL3LayerTagLightEffects, "MISC", false, false, true};
  if (kind == "ImageSource") return {VL3LayerTagOrdinary, nullptr, false, true, false};
  if (kind.empty() || kind == "PlainImage") return {VL3LayerTagImage, "EFFECTS", false, false, false};
  return {};
}

// Returns null when the file gives no layer, and the caller goes on with the next file. A file
// that is not a readable picture is also listed by name for the message shown later.
std::shared_ptr<VL3Layer> imageFileLayer(Paste& paste, const QString& path, const ImageKind& kind) {
  // A file that does not read as a picture is not copied into the sandbox.
  const vl::ImagePtr readable = vl::Image::imageWithContentsOfFile(path.toStdString());
  if (!readable || !readable->isValid()) {
    paste.unreadablePictures.append(QFileInfo(path).fileName());
    return nullptr;
  }
  const std::optional<std::string> reference = VLWorkspaceUserFiles::storedName(path.toStdString());
  if (!reference) return nullptr;
  // Loaded again through the stored name, the one the layer will keep, so a name that cannot be
  // resolved never gets into a layer. The size and key colour below come from this image.
  const vl::ImagePtr image = VLWorkspace::loadImageByName(*reference);
  if (!image) return nullptr;
  auto layer = std::make_shared<VL3Layer>();
  layer->init2D();
  layer->setTitle(paste.uniqueTitle ? *paste.uniqueTitle : QFileInfo(path).completeBaseName().toStdString());
  if (kind.tag != VL3LayerTagOrdinary) layer->setTag(kind.tag);
  if (kind.plainComposite) layer->setCompositeOperation(0);
  if (kind.isImageSource) {
    layer->setDataSource(VL3ImageDataSource::initWithSourceImagePath(*reference));
  } else {
    layer->setDataSource(VL3ShapeDataSource::initWithShape(VLShape::shapeWithType(kRectangleShape)));
    VL3StyleUnit2D& style = *layer->styleUnit2D();
    style.textureUnit()->setDataRef(*reference);
    style.setFillType(1);
    style.textureUnit()->setType(VL3TextureUnit::kStretch);
    style.textureUnit()->setKeyColor(VelloraImageAdditions::appropriateColor(*image));
  }
  const vl::Size page = paste.document.size();
  if (kind.isBackground) {
    layer->setSize(page);
    layer->setOriginPoint({0, 0});
  } else {
    // fittedToPage only scales down, so a small picture keeps its size. A 2000 x 1000 picture on a
    // 1000 x 1000 page becomes 1000 x 500, and at location (500, 500) its origin is (0, 250).
    const vl::Size size = fittedToPage(image->size(), page);
    layer->setSize(size);
    layer->setOriginPoint({paste.location.x - size.width / 2, paste.location.y - size.height / 2});
  }
  return layer;
}

// Every image file of the list a layer at one index, the first file
// uppermost; a file dropped on an image placeholder fills it instead.
void insertImageFiles(Paste& paste, const QStringList& paths) {
  VL3Document& document = paste.document;
  const ImageKind kind = imageKindFor(paste.contentItem[ContentItemKeys::ContextObject]);
  VL3Document::LayerList layers;
  for (const QString& path : paths) {
    if (!VelloraStringAdditions::isImageFileType(path.toStdString())) continue;
    // Asked again for each file, so a later file meets the canvas as the earlier ones left it.
    // When the filling fails, the file goes on to become a layer of its own.
    if (const std::shared_ptr<VL3Layer> placeholder = paste.view.placeholderLayer())
      if (paste.view.fillPlaceholder(placeholder, path.toStdString())) continue;
    if (std::shared_ptr<VL3Layer> layer = imageFileLayer(paste, path, kind)) layers.push_back(std::move(layer));
  }
  // Fixed once, before the insertions. As each layer goes in at this same index it pushes the
  // earlier ones up: with three layers present, files a, b and c end at 5, 4 and 3.
  const int64_t index = kind.isBackground ? document.indexOfLayerWithTag(VL3LayerTagBackground) + 1
                                          : static_cast<int64_t>(document.layers().size());
  if (!layers.empty()) {
    UndoStep step(document);
    for (const auto& layer : layers) document.insertLayerWithUndo(layer, index);
    // After the loop this index holds the last file's layer, the lowest of the new ones, and that
    // layer becomes the current one.
    if (index < static_cast<int64_t>(document.layers().size())) paste.view.setCurrentLayerIndex(static_cast<size_t>(index));
  }
  if (kind.section && !layers.empty()) paste.view.showInspectorSection(kind.section);
  paste.view.invalidateCursor();
  // Reached even when no layer was made, so a drop of nothing but unreadable pictures still gets
  // its message.
  reportUnreadablePictures(paste);
}

// The files the paste names: the drag's local file URLs, else the content
// item's "Filenames"; only existing regular files count.
QStringList fileList(const Paste& paste) {
  const QMimeData& pasteboard = paste.pasteboard;
  if (pasteboard.hasUrls()) {
    const QList<QUrl> urls = pasteboard.urls();
    // One local URL is enough to use the dropped paths, and "Filenames" is then ignored even if no
    // path remains. With remote URLs alone, the content item's names are used.
    if (std::any_of(urls.begin(), urls.end(), [](const QUrl& url) { return url.isLocalFile(); }))
      return VLViewDragDestination::droppedFilePaths(pasteboard);
  }
  const vl::Value names = paste.contentItem[ContentItemKeys::Filenames];
  if (!names.isArray()) return {};
  QStringList paths;
  for (const vl::Value& name : names.arrayValue()) {
    if (!name.isString()) continue;
    const QString path = fromStd(name.stringValue());
    // A relative name would be resolved against the program's current folder, which has nothing to
    // do with the data, so it is skipped and logged.
    if (QFileInfo(path).isAbsolute()) paths.append(path);
    else VLLog("The dragged file name %s is not an absolute path", name.stringValue().c_str());
  }
  return VLViewDragDestination::regularFilePaths(paths);
}

// --- shape ----------------------------------------------------------------------------------

bool prepareShape(Paste& paste) {
  const vl::Value type = archivedObjectOfType(paste.pasteboard, ShapePBoardType);
  if (!type.isNumber()) {
    // A null is either absent or already logged by archivedObjectOfType, so only a value of
    // another type is reported here.
    if (!type.isNull()) vl::logMessage("Failed to recognize %s data", ShapePBoardType);
    return false;
  }
  const double number = type.doubleValue();
  // Must come before the cast below, because converting a NaN or an out-of-range double to int is
  // undefined in C++. 41 passes; 41.5 and 1e9 are refused.
  if (!std::isfinite(number) || number != std::floor(number) || std::fabs(number) > 1e6) {
    vl::logMessage("Failed to recognize %s data: shape type %g", ShapePBoardType, number);
    return false;
  }
  auto layer = std::make_shared<VL3Layer>();
  layer->init2D();
  layer->setDataSource(VL3ShapeDataSource::initWithShape(VLShape::shapeWithType(static_cast<int>(number))));
  const double s = paste.defaultSize;
  const vl::Size d = paste.dimensions;
  // The height is the default size and the width follows the proportions of the given dimensions.
  // On a 1000 x 800 page the default is 240, so dimensions of 100 x 50 give 480 x 240; without
  // usable dimensions the shape is square.
  const vl::Size size{d.width > 0 && d.height > 0 ? s * d.width / d.height : s, s};
  layer->setSize(size);
  // The grab offset shifts the centre away from the location. For a 480 x 240 shape, location
  // (500, 400) and offset (10, 5), the origin is (250, 275).
  layer->setOriginPoint({paste.location.x - paste.grabOffset.width - size.width / 2,
                         paste.location.y - paste.grabOffset.height - size.height / 2});
  paste.pending = std::move(layer);
  // This is the top at this moment. The index is not recomputed here later, so a layer added
  // before the pending one goes in would make it stale.
  paste.pendingIndex = static_cast<int64_t>(paste.document.layers().size());
  return true;
}

// --- styled text ----------------------------------------------------------------------------

// A text document that never loads the images or style sheets HTML names.
class ResourceFreeDocument : public QTextDocument {
 protected:
  // The base class would open local files named by the HTML, so this must not fall back to it.
  QVariant loadResource(int, const QUrl&) override { return {}; }
};

vl::TextAttributes attributesOf(const QTextCharFormat& format, const QTextBlockFormat& block,
                                const vl::TextAttributes& defaults) {
  // Starts from the defaults and replaces only what the HTML set. The hasProperty tests are needed
  // because Qt's getters return a value even for a property that is not set, which would overwrite
  // the defaults.
  vl::TextAttributes attributes = defaults;
  vl::FontDescriptor font = defaults.font.value_or(vl::FontDescriptor{});
  if (format.hasProperty(QTextFormat::FontFamilies)) {
    const QStringList families = format.fontFamilies().toStringList();
    if (!families.isEmpty()) {
      // Only the first family of the list is used. The default font's PostScript name and file are
      // cleared because they would still name the old font beside the new family.
      font.family = families.front().toStdString();
      font.postScriptName.clear();
      font.file.clear();
    }
  }
  if (format.hasProperty(QTextFormat::FontPointSize) && format.fontPointSize() > 0) font.size = format.fontPointSize();
  // Weights below QFont::Bold, such as DemiBold, count as not bold; an explicit normal weight also
  // turns off a bold default.
  if (format.hasProperty(QTextFormat::FontWeight)) font.bold = format.fontWeight() >= QFont::Bold;
  if (format.hasProperty(QTextFormat::FontItalic)) font.italic = format.fontItalic();
  attributes.font = font;
  if (format.hasProperty(QTextFormat::ForegroundBrush)) {
    const QColor c = format.foreground().color();
    attributes.color = vl::RGBAColor{c.redF(), c.greenF(), c.blueF(), c.alphaF()};
  }
  if (block.hasProperty(QTextFormat::BlockAlignment)) {
    vl::ParagraphStyle paragraph = defaults.paragraphStyle.value_or(vl::ParagraphStyle{});
    const Qt::Alignment align = block.alignment() & Qt::AlignHorizontal_Mask;
    // The flags are tested bit by bit because Qt's horizontal mask keeps AlignAbsolute, which may
    // be set together with AlignRight; a comparison for equality would then miss it. With none of
    // the three flags set, the text is left-aligned.
    paragraph.alignment = align & Qt::AlignRight     ? vl::TextAlignment::Right
                          : align & Qt::AlignHCenter ? vl::TextAlignment::Center
                          : align & Qt::AlignJustify ? vl::TextAlignment::Justified
                                                     : vl::TextAlignment::Left;
    attributes.paragraphStyle = paragraph;
  }
  return attributes;
}

}  // namespace

vl::AttributedString attributedStringFromHTML(const QString& html) {
  ResourceFreeDocument document;
  document.setHtml(html);
  const vl::TextAttributes defaults = VL3Layer::defaultStringAttributes();
  vl::AttributedString result;
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    // Puts a newline between blocks and none after the last, so two paragraphs "a" and "b" give
    // "a\nb". An empty paragraph still adds its newline.
    if (block != document.begin()) result.append(vl::AttributedString("\n", defaults));
    // A fragment is a stretch of text with a single character format, so each one can be appended
    // as one run of attributes.
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      if (!fragment.isValid()) continue;
      QString text = fragment.text();
      // Inline objects (images) stand as U+FFFC; line breaks as U+2028.
      text.remove(QChar::ObjectReplacementCharacter);
      text.replace(QChar::LineSeparator, QLatin1Char('\n'));
      // A fragment that held nothing but an image is empty by now and adds no run.
      if (text.isEmpty()) continue;
      result.append(vl::AttributedString(text.toStdString(), attributesOf(fragment.charFormat(), block.blockFormat(), defaults)));
    }
  }
  return result;
}

bool pasteStyleTemplate(Paste& paste) {
  const vl::Value url = archivedObjectOfType(paste.pasteboard, StyleTemplateURLPBoardType);
  // False lets the caller go on to the next type, here and at each refusal below.
  if (url.isNull()) return false;
  const QString path = url.isString() ? localPathOfURL(url.stringValue()) : QString();
  if (path.isEmpty() || !QFileInfo(path).isDir()) {
    VLLog("The style template %s is not a local package", url.isString() ? url.stringValue().c_str() : "(no URL)");
    return false;
  }
  // Checked before the next step reads the package, so the limits on size and entries apply before
  // its contents are loaded.
  if (!isStylePackage(path)) return false;
  const std::shared_ptr<vl::FileWrapper> package = vl::FileWrapper::readFromPath(path.toStdString());
  if (!package) return false;
  VL3Document::loadDocumentResourcesFromFileWrapper(*package);
  const VL3Document::LayerList layers = layersOfPackage(*package);
  // An empty list means a 3D package or an unreadable layer list. The 3D load then decides, and
  // its failure lets the next type be tried.
  const bool inserted = !layers.empty() ? insertTemplateLayers(paste, layers, QFileInfo(path).completeBaseName().toStdString())
                                        : insert3DTemplate(paste, path.toStdString());
  paste.view.invalidateCursor();
  return inserted;
}

bool pasteMaterialTemplate(Paste& paste) {
  // Unlike the other steps, this one returns true on every path once the type is present, whatever
  // becomes of the template, so its result does not mean that a layer was added.
  const QString mime = VLViewPasteboard::mimeType(MaterialTemplatePBoardType);
  if (!paste.pasteboard.hasFormat(mime)) return false;
  VL3Document& document = paste.document;
  const size_t before = document.layers().size();
  // The action's own result is not enough: the count must have grown by exactly one, because the
  // code below takes the last layer to be the new one.
  if (!paste.view.performWindowAction(kAdd3DLayerAction, 0) || document.layers().size() != before + 1) {
    VLLog("No window adds the 3D layer of a pasted material template");
    return true;
  }
  // Empty data asks for no template, so the new 3D layer stays as the window made it.
  if (paste.pasteboard.data(mime).isEmpty()) return true;
  const vl::Value path = archivedObjectOfType(paste.pasteboard, MaterialTemplatePBoardType);
  if (path.isNull()) return true;
  // The path comes with the pasted data: only a local template package is read.
  const QString local = path.isString() ? localPathOfURL(path.stringValue()) : QString();
  if (local.isEmpty() || !QFileInfo(local).isDir()) {
    VLLog("The material template %s is not a local package", path.isString() ? path.stringValue().c_str() : "(no path)");
    return true;
  }
  if (isStylePackage(local)) VL3Layer::loadFromFile(local.toStdString(), document.layers().back().get());
  document.validateView();
  return true;
}

// False has two meanings, told apart by *refused. It is written only on unreadable data, so the
// caller must set it to false beforehand.
bool prepareStyleUnit(Paste& paste, bool* refused) {
  const std::optional<QByteArray> bytes = payloadOfType(paste.pasteboard, StyleUnitPBoardType);
  if (!bytes) return false;
  VL3Document& document = paste.document;
  std::shared_ptr<VL3Layer> layer = VL3Document::layerWithStyleUnitData(vl::Data(bytes->begin(), bytes->end()), document.size());
  if (!layer) {
    *refused = true;
    return false;
  }
  layer->setTag(VL3LayerTagBackground);
  paste.pending = std::move(layer);
  // One past the tagged background layer, so the new layer will lie directly above it. Nothing is
  // inserted here.
  paste.pendingIndex = document.indexOfLayerWithTag(VL3LayerTagBackground) + 1;
  paste.view.showInspectorSection("FILL");
  return true;
}

Outcome pasteFilesImagesURLsAndShapes(Paste& paste) {
  const QMimeData& pasteboard = paste.pasteboard;
  const bool hasShape = pasteboard.hasFormat(VLViewPasteboard::mimeType(ShapePBoardType));
  const bool hasContentItem = pasteboard.hasFormat(VLViewPasteboard::mimeType(ContextFilenamesPBoardType));
  // Leaves early when none of the sources is offered, so the checks below need not consider plain
  // text or colours.
  if (!hasImageData(pasteboard) && !pasteboard.hasUrls() && !hasContentItem && !hasShape) return Outcome::NotApplicable;
  const QStringList files = fileList(paste);
  if (!files.isEmpty()) {
    insertImageFiles(paste, files);
    // Done even if no file became a layer, so a drop of other files does not go on to paste their
    // names as text.
    return Outcome::Done;
  }
  // When the image data gives nothing, the URLs and then the shape still get their turn.
  if (hasImageData(pasteboard) && pasteImageData(paste)) return Outcome::Done;
  if (pasteboard.hasUrls()) {
    // Only files the user dropped are read, and those made the file list.
    const QList<QUrl> urls = pasteboard.urls();
    VLLog("The URL %s names no local file; nothing is pasted",
          urls.isEmpty() ? "" : urls.front().toString().toUtf8().constData());
    // Ends the paste although nothing was inserted, so neither the shape nor the text of the same
    // data is used in place of the URL.
    return Outcome::Done;
  }
  // Pending tells the caller that the layer waits in paste.pending. A shape that could not be read
  // falls through to NotApplicable, which leaves the later types to be tried.
  if (hasShape && prepareShape(paste)) return Outcome::Pending;
  return Outcome::NotApplicable;
}

}  // namespace VLViewInsertion
