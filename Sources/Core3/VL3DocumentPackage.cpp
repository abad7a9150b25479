// The document's own file: a "vel3" directory package holding "doc.thread"
// (the document dictionary as an XML property list), "Resources" (copies of
// the external files the layers use, fonts under "Fonts") and "Quicklook"
// (the page previews). Saving writes the package beside the target and moves
// it over, so a failed save leaves the previous file as it was.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <system_error>

#include <QBuffer>
#include <QGuiApplication>
#include <QImageWriter>
#include <QPainter>

#include "ArchiveKeys.h"
#include "Core3/VL3DataProvider2D.h"
#include "Core3/VL3DataSource.h"
#include "Core3/VL3Document.h"
#include "Core3/VL3ImageDataSource.h"
#include "Core3/VL3Layer.h"
#include "Core3/VL3MaskUnit.h"
#include "Core3/VL3StyleUnit2D.h"
#include "Core3/VL3StyleUnit3D.h"
#include "Core3/VL3TextureUnit.h"
#include "Core3/VLLayersController.h"
#include "Geometry/VLBezierPathArray.h"
#include "Geometry/VLToolBox.h"
#include "Ogre/Listeners/VLCompositorListenerSupport.h"
#include "Platform/Foundation/ConfinedPath.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/UUID.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Graphics/AffineTransform.h"
#include "Platform/Text/FontLookup.h"
#include "Platform/Graphics/BitmapImageRep.h"
#include "Platform/Graphics/Image.h"
#include "Platform/Graphics/GraphicsContext.h"
#include "VLEnvironment.h"
#include "VLWorkspace.h"

namespace fs = std::filesystem;

namespace {

// Saves a document as a directory package and loads it back, together with the files its layers
// use. Saving builds a wrapper tree in memory (property list, resources, previews) and
// writePackageToPath puts it on disk. Loading unpacks the resources into a private folder,
// registers the fonts found there, parses the property list and only then replaces the document's
// content. That folder is shared through resourcesFolder_ and is deleted when its last holder
// releases it. autosavesInProgress_ is set for one write and shortens it: no previews, no save
// count.
constexpr const char* kDocumentEntry = "doc.thread";
constexpr const char* kResourcesEntry = "Resources";
constexpr const char* kQuicklookEntry = "Quicklook";
constexpr const char* kVersionKey = "version";
// Values of the type argument of previewDocumentDataWithFitSize, where anything other than the
// JPEG value is encoded as PNG.
constexpr int kBitmapTypeJPEG = 3;
constexpr int kBitmapTypePNG = 4;
// Limits of a preview bitmap (the drawing surface's largest side and an
// area of 64 megapixels): a page of extreme proportions would otherwise ask
// for gigapixel images.
constexpr double kMaxPreviewSide = 32767;
constexpr double kMaxPreviewArea = 64e6;

// The two previous-generation names are accepted for reading only. fileWrapperOfType writes a
// package just for nativeType, and initWithContentsOfURL turns such a document into an untitled
// native one.
bool isReadableType(const std::string& type) {
  return type == VL3Document::nativeType || type == VL3Document::previousGenerationType ||
         type == VL3Document::previousGenerationTypeName;
}

void setError(std::string* error, const std::string& text) {
  if (error) *error = text;
}

// The error code keeps an unreadable path from throwing; it simply counts as no regular file. A
// link to a regular file counts as one.
bool isRegularFile(const std::string& path) {
  std::error_code ec;
  return !path.empty() && fs::is_regular_file(path, ec);
}

// Both "/a" and "/a/" joined with "b" give "/a/b". An empty folder gives the bare name, which is
// then relative.
std::string join(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

bool hasFontExtension(const std::string& path) {
  // Compared in lower case, so "Sans.TTF" counts as a font.
  std::string ext = fs::path(path).extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  return ext == ".ttf" || ext == ".ttc" || ext == ".otf";
}

// An absolute path read from a document may name any file on the machine;
// only files of the program's own folders (and font files of the font
// folders) are copied into a package.
bool mayCopyAbsoluteFile(const std::string& path, const std::string& documentFolder) {
  std::error_code ec;
  // Links and ".." are resolved before the comparison, so the file is judged by where it really
  // lies and not by how its path is spelled. A path that does not exist fails here and is refused.
  const std::string real = fs::canonical(path, ec).string();
  if (ec) return false;
  std::vector<std::string> roots = {VLWorkspace::getSandboxDataPath(), VLWorkspace::containerPath(),
                                    VLWorkspace::contentPath()};
  if (!documentFolder.empty()) roots.push_back(documentFolder);
  // The extension is taken from the resolved path: a link called a.ttf that leads to notes.txt
  // does not open up the font folders.
  if (hasFontExtension(real)) {
    roots.push_back("/usr/share/fonts");
    roots.push_back("/usr/local/share/fonts");
    if (const char* home = std::getenv("HOME")) {
      roots.push_back(join(home, ".local/share/fonts"));
      roots.push_back(join(home, ".fonts"));
    }
  }
  return std::any_of(roots.begin(), roots.end(),
                     [&](const std::string& root) { return vl::ConfinedPath::liesInside(real, root); });
}

std::optional<vl::Data> encodeImage(const QImage& image, int type) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  if (!buffer.open(QIODevice::WriteOnly)) return std::nullopt;
  QImageWriter writer(&buffer, type == kBitmapTypeJPEG ? "jpeg" : "png");
  QImage source = image;
  if (type == kBitmapTypeJPEG) {
    // JPEG has no alpha: flatten over white.
    QImage flat(image.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    QPainter painter(&flat);
    painter.drawImage(0, 0, image);
    // Painting ends before the flattened image is handed on to the writer.
    painter.end();
    source = flat;
  }
  if (!writer.write(source)) {
    VLLog("preview image: %s", writer.errorString().toStdString().c_str());
    return std::nullopt;
  }
  // The bytes are copied out, because the array behind the buffer ends with this function.
  return vl::Data(reinterpret_cast<const uint8_t*>(bytes.constData()),
                  reinterpret_cast<const uint8_t*>(bytes.constData()) + bytes.size());
}

// Fonts registered from each document's unpacked folder, removed with it.
std::mutex fontsMutex;
// Keyed by the unpacked folder's path. Hold fontsMutex while using the returned map.
std::map<std::string, std::vector<int>>& registeredFonts() {
  static std::map<std::string, std::vector<int>> fonts;
  return fonts;
}

// Makes the fonts a document carries available to its text.
void registerCarriedFonts(const std::string& folder) {
  // Without a GUI application the fonts are skipped, and the document still loads.
  if (!QGuiApplication::instance()) return;
  const std::string fonts = folder + "/Fonts";
  std::error_code ec;
  // Nothing is recorded for a document without a Fonts folder, and unregisterCarriedFonts then
  // finds no entry and returns.
  if (!fs::is_directory(fonts, ec)) return;
  std::vector<int> ids;
  // Only the top level of Fonts is read; subfolders are not entered.
  for (const auto& entry : fs::directory_iterator(fonts, ec)) {
    if (!entry.is_regular_file() || !hasFontExtension(entry.path().string())) continue;
    // Opened with FreeType before the font database sees it.
    const int id = vl::registerApplicationFont(entry.path().string());
    if (id < 0)
      VLLog("document resources: the font %s cannot be used", entry.path().filename().string().c_str());
    else
      ids.push_back(id);
  }
  std::lock_guard<std::mutex> lock(fontsMutex);
  registeredFonts()[folder] = std::move(ids);
}

void unregisterCarriedFonts(const std::string& folder) {
  // The ids are moved out and the entry erased under the lock, and the fonts are released after
  // it, so the mutex is not held during calls into the font code.
  std::vector<int> ids;
  {
    std::lock_guard<std::mutex> lock(fontsMutex);
    auto it = registeredFonts().find(folder);
    if (it == registeredFonts().end()) return;
    ids = std::move(it->second);
    registeredFonts().erase(it);
  }
  if (!QGuiApplication::instance()) return;
  for (int id : ids) vl::unregisterApplicationFont(id);
}

// Removes a document's unpacked folder when the last holder lets go of it.
std::shared_ptr<const std::string> makeDocumentFolder() {
  const std::string root = VLWorkspace::getSandboxResourcesPath();
  std::error_code ec;
  // A failure here needs no check of its own, since creating the folder inside the root then fails
  // as well.
  fs::create_directories(root, ec);
  const std::string folder = join(root, ".document-" + vl::makeUUIDString());
  // create_directory answers false without an error when the folder already exists. Testing both
  // results means the document gets a newly made folder, which its deleter may later remove whole.
  if (!fs::create_directory(folder, ec) || ec) {
    VLLog("cannot create the document resources folder %s: %s", folder.c_str(), ec.message().c_str());
    return nullptr;
  }
  // The 3D engine finds the carried pictures of the document's materials there.
  VLCompositorListenerSupport::addTextureSearchFolder(folder);
  // The deleter stops the texture search and releases the fonts before it removes the files they
  // came from. It runs wherever the last shared pointer is dropped, so a copy held elsewhere keeps
  // the files on disk after the document has closed.
  return std::shared_ptr<const std::string>(new std::string(folder), [](const std::string* path) {
    VLCompositorListenerSupport::removeTextureSearchFolder(*path);
    unregisterCarriedFonts(*path);
    std::error_code removeError;
    fs::remove_all(*path, removeError);
    delete path;
  });
}

}  // namespace

// --- document dictionary ----------------------------------------------------------

vl::Value VL3Document::documentDictionaryWithLayers(const LayerList& layers, double bundleVersion) const {
  vl::Dictionary d;
  // Stored as a whole number, so a fraction is dropped: 3.5 is written as 3. loadDocumentData
  // reads it back as an integer and uses it to choose how the layers are parsed.
  d[kVersionKey] = vl::Value(static_cast<long long>(bundleVersion));
  d[key_documentSize] = vl::stringFromSize(size_);
  d[key_documentUnits] = vl::Value(static_cast<long long>(units_));
  d[key_documentColorizeLayers] = colorizeLayers_;
  d[key_styleHueAngle] = static_cast<float>(hueAngle_);
  d[key_styleColorSaturation] = static_cast<float>(colorSaturation_);
  d[key_styleColorBrightness] = static_cast<float>(colorBrightness_);
  vl::Array stored;
  for (const auto& layer : layers)
    if (layer) stored.push_back(layer->serialize());
  // An empty list writes no key, and the loader treats a missing key like a list without layers.
  // The group selection below follows the same rule.
  if (!stored.empty()) d[key_documentLayers] = std::move(stored);
  if (groupSelectionArray_ && !groupSelectionArray_->empty()) {
    vl::Array groups;
    for (const GroupSelection& group : *groupSelectionArray_) {
      vl::Array identifiers;
      for (const std::string& identifier : group) identifiers.emplace_back(identifier);
      groups.emplace_back(std::move(identifiers));
    }
    d[key_documentGroupSelection] = std::move(groups);
  }
  return vl::Value(std::move(d));
}

std::optional<vl::Data> VL3Document::documentData() const { return documentDataWithLayers(layers_); }

std::optional<vl::Data> VL3Document::documentDataWithLayers(const LayerList& layers) const {
  return documentDataWithLayers(layers, VLEnvironment::buildVersion());
}

std::optional<vl::Data> VL3Document::documentDataWithLayers(const LayerList& layers, double bundleVersion) const {
  std::string error;
  std::optional<vl::Data> data =
      vl::PropertyList::write(documentDictionaryWithLayers(layers, bundleVersion), vl::PropertyList::Format::XML, &error);
  // The caller gets an empty result, and fileWrapperOfType then gives up before it builds a
  // package.
  if (!data) VLLog("%s", error.empty() ? "document data: cannot write the property list" : error.c_str());
  return data;
}

bool VL3Document::loadDocumentData(const vl::Value& dictionary) {
  return loadDocumentData(dictionary, static_cast<double>(dictionary[kVersionKey].integerValue()));
}

// Replaces the content in place, and the old layers are gone as soon as it starts. A value that
// cannot be used is replaced, or skipped with the current one kept, so a damaged entry costs that
// entry and not the whole document.
bool VL3Document::loadDocumentData(const vl::Value& d, double bundleVersion) {
  buildVersion_ = bundleVersion;
  layers_.clear();
  layersChanged();
  // An older version, or one that is not a number, ends here with no layers and still counts as
  // loaded. Page size, units and group selection keep the values they had.
  if (!(bundleVersion >= documentVersion_2_0)) return true;

  if (d.contains(key_documentSize)) {
    const vl::Size page = vl::sizeFromString(d[key_documentSize].stringValue());
    // A zero side is accepted on purpose: it makes the page take the first layer's extent further
    // down. Negative, infinite and NaN sizes are ignored and the current size stays.
    if (std::isfinite(page.width) && std::isfinite(page.height) && page.width >= 0 && page.height >= 0)
      setSize(page);
    else
      VLLog("document parser: page size '%s' ignored", d[key_documentSize].stringValue().c_str());
  }
  int64_t units = d.contains(key_documentUnits) ? d[key_documentUnits].integerValue() : VLWorkspace::Points;
  // The range is checked on the 64-bit value before it is narrowed; 4294967298 cast to 32 bits
  // would be 2 and could pass for a real unit.
  if (units < VLWorkspace::Millimeters || units > VLWorkspace::Centimeters) {
    VLLog("document parser: units %ld replaced by points", static_cast<long>(units));
    units = VLWorkspace::Points;
  }
  setUnits(static_cast<int32_t>(units));
  if (d.contains(key_documentColorizeLayers)) colorizeLayers_ = d[key_documentColorizeLayers].boolValue();
  if (d.contains(key_styleHueAngle)) hueAngle_ = d[key_styleHueAngle].floatValue();
  if (d.contains(key_styleColorSaturation)) colorSaturation_ = d[key_styleColorSaturation].floatValue();
  if (d.contains(key_styleColorBrightness)) colorBrightness_ = d[key_styleColorBrightness].floatValue();

  const vl::Value& stored = d[key_documentLayers];
  const bool hasLayers = stored.isArray() && stored.count() > 0;
  bool hasBackground = false;
  if (hasLayers) {
    for (size_t i = 0; i < stored.count(); ++i) {
      auto layer = std::make_shared<VL3Layer>();
      const vl::Value& element = stored.at(i);
      // A layer that cannot be read is logged and skipped, and the rest still load. Positions in
      // layers_ can therefore differ from those in the file.
      if (!element.isDictionary() || !layer->deserializeAnyVersion(element, bundleVersion)) {
        VLLog("document parser: error in layer index %ld", static_cast<long>(i));
        continue;
      }
      // The tag has to be read before the layer is moved into layers_, which leaves this pointer
      // empty.
      hasBackground = hasBackground || layer->tag() == VL3LayerTagBackground;
      assignResourcesFolderToLayer(*layer);
      layers_.push_back(std::move(layer));
    }
  }
  // Used when the file gave no usable page size. Only the first layer counts, not the union of
  // all: an extent that starts at (-20, 10) and measures 300 x 200 makes a 300 x 200 page and puts
  // that layer's origin at (20, -10).
  if (hasLayers && !layers_.empty() && (size_.width == 0 || size_.height == 0)) {
    // The page takes the first layer's extent, which then starts at the page origin.
    const std::shared_ptr<VL3Layer>& first = layers_.front();
    first->normalizeBounds();
    const vl::Rect extent = first->extentBound();
    if (std::isfinite(extent.minX()) && std::isfinite(extent.minY()) && extent.width() > 0 && extent.height() > 0 &&
        std::isfinite(extent.width()) && std::isfinite(extent.height())) {
      setSize(extent.size);
      first->setOriginPoint({-extent.minX(), -extent.minY()});
    } else {
      VLLog("document parser: the first layer has no extent; the page takes its rectangle");
      setSize(first->size());
      first->setOriginPoint({0, 0});
    }
  }

  // Cleared first, so that a document loaded for a second time does not keep the groups of its
  // earlier content.
  groupSelectionArray_.reset();
  const vl::Value& groups = d[key_documentGroupSelection];
  if (groups.isArray() && groups.count() > 0) {
    std::vector<GroupSelection> selections;
    for (const vl::Value& group : groups.arrayValue()) {
      if (!group.isArray()) continue;
      GroupSelection identifiers;
      for (const vl::Value& identifier : group.arrayValue())
        if (identifier.isString()) identifiers.push_back(identifier.stringValue());
      selections.push_back(std::move(identifiers));
    }
    groupSelectionArray_ = std::move(selections);
  }

  // Without a tagged background, the first layer that covers the page to within about a point
  // becomes it. Layers are composed in list order, so the search starts at the lowest one, and the
  // break keeps it to a single background.
  if (!hasBackground) {
    for (const auto& layer : layers_) {
      const vl::Size s = layer->size();
      const vl::Point o = layer->originPoint();
      if (std::abs(s.width - size_.width) <= 1 && std::abs(s.height - size_.height) <= 1 && std::abs(o.x) < 1 &&
          std::abs(o.y) <= 1) {
        layer->setTag(VL3LayerTagBackground);
        break;
      }
    }
  }
  // The layers were put into layers_ directly, so the change is announced again now that the list
  // is full, and the controller, if there is one, gets the final list.
  layersChanged();
  if (VLLayersController* controller = layersController()) controller->setContent(layers_);
  validateView();
  validateControls();
  return true;
}

std::optional<VL3Document::LayerList> VL3Document::layersFromDocumentData(const vl::Data& data) {
  std::string error;
  const vl::Value root = vl::PropertyList::read(data, nullptr, &error);
  // The root must be a bare array of layers, not the dictionary that documentData writes. Any
  // other root gives no result, while an array without a usable layer gives an empty list.
  if (!root.isArray()) return std::nullopt;
  LayerList layers;
  for (const vl::Value& element : root.arrayValue()) {
    if (!element.isDictionary()) continue;
    auto layer = std::make_shared<VL3Layer>();
    if (layer->deserializeAnyVersion(element, documentVersion_3_0)) layers.push_back(std::move(layer));
  }
  return layers;
}

// --- carried files ------------------------------------------------------------------

bool VL3Document::copyDocumentResourcesToFileWrapper(const std::shared_ptr<vl::FileWrapper>& package) const {
  std::vector<std::string> paths;
  for (const auto& layer : layers_)
    if (layer) layer->collectExternalResourcesToArray(paths);
  // False can simply mean that the layers use no outside files. True means that the copying was
  // gone through, even if single files were skipped and logged.
  if (paths.empty() || !package) return false;
  std::shared_ptr<vl::FileWrapper> resources = VLToolBox::subDirectoryAtWrapper(package, kResourcesEntry);
  if (!resources) return false;

  const std::string ownFolder = resourcesFolder();
  // Layers pasted from another open document still look their pictures up
  // in that document's unpacked files: those are searched after our own.
  std::vector<std::string> layerFolders;
  // Keeps each folder once and in the order found, because the order decides which file wins when
  // two folders hold the same name.
  auto addFolder = [&](const std::string& folder) {
    if (!folder.empty() && folder != ownFolder &&
        std::find(layerFolders.begin(), layerFolders.end(), folder) == layerFolders.end())
      layerFolders.push_back(folder);
  };
  for (const auto& layer : layers_) {
    if (!layer) continue;
    if (auto image = std::dynamic_pointer_cast<VL3ImageDataSource>(layer->dataSource())) addFolder(image->searchFolder());
    if (const std::shared_ptr<VL3StyleUnit2D>& style = layer->styleUnit2D()) {
      addFolder(style->textureUnit()->searchFolder());
      addFolder(style->maskUnit()->searchFolder());
    }
    if (const std::shared_ptr<VL3StyleUnit3D>& style = layer->styleUnit3D(); style && style->maskUnit())
      addFolder(style->maskUnit()->searchFolder());
  }
  const std::string sandboxResources = VLWorkspace::getSandboxResourcesPath();
  const std::string fontsFolder = VLWorkspace::getSandboxGoogleFontsPath();
  for (const std::string& path : paths) {
    std::string source;
    std::string name;
    if (!path.empty() && path.front() == '/') {
      if (isRegularFile(path)) {
        // Applies to absolute paths of files that exist. A refused file is skipped without a
        // search for another file of the same name.
        if (!mayCopyAbsoluteFile(path, ownFolder)) {
          VLLog("document package: '%s' lies outside the program's folders and is not copied", path.c_str());
          continue;
        }
        source = path;
        const std::string file = fs::path(path).filename().string();
        const bool font = vl::ConfinedPath::liesInside(path, fontsFolder) || hasFontExtension(path);
        // Fonts go into a subfolder of their own, which is where registerCarriedFonts looks after
        // loading. The original folders are dropped, so "/usr/share/fonts/x/Sans.ttf" becomes
        // "Fonts/Sans.ttf".
        name = font ? "Fonts/" + file : file;
      } else {
        // The absolute path leads nowhere, as it may for a document made on another machine, so
        // only its file name is kept and looked up in the folders below.
        name = fs::path(path).filename().string();
      }
    } else {
      if (!vl::ConfinedPath::isPlainRelativePath(path)) {
        VLLog("document package: resource name '%s' refused", path.c_str());
        continue;
      }
      name = path;
    }
    if (source.empty()) {
      // A name cut from an absolute path has not been checked yet: "/pictures/" leaves an empty
      // name and "/pictures/.." leaves "..".
      if (!vl::ConfinedPath::isPlainRelativePath(name)) continue;
      // The folders that may hold it; links are not followed out of them.
      std::vector<std::string> folders;
      // The order is the priority: the document's own copy first, then the folders of pasted
      // layers, then the shared resources and the program's content. Moving a shared folder
      // forward could pack another file of the same name.
      if (!ownFolder.empty()) folders.push_back(ownFolder);
      folders.insert(folders.end(), layerFolders.begin(), layerFolders.end());
      folders.push_back(sandboxResources);
      // The name's first folder picks the place to look. A "ClipArt/" or "Shaders/" name is stored
      // relative to the parent of that folder, and any other name is tried in the textures folder.
      if (name.rfind("ClipArt/", 0) == 0)
        folders.push_back(VLWorkspace::contentPath());
      else if (name.rfind("Shaders/", 0) == 0)
        folders.push_back(VLWorkspace::getSandboxDataPath());
      else
        folders.push_back(VLWorkspace::texturesFolder());
      folders.push_back(VLWorkspace::contentPath());
      source = vl::ConfinedPath::findFile(folders, name, "document package: resource").value_or(std::string());
      if (source.empty()) {
        VLLog("document package: no file found for the resource '%s'", path.c_str());
        continue;
      }
    }
    VLToolBox::copyFile(source, resources, name);
  }
  return true;
}

void VL3Document::loadDocumentResourcesFromFileWrapper(const vl::FileWrapper& wrapper) {
  loadDocumentResourcesFromFileWrapper(wrapper, VLWorkspace::getSandboxResourcesPath());
}

void VL3Document::loadDocumentResourcesFromFileWrapper(const vl::FileWrapper& wrapper, const std::string& folder) {
  // A flat file carries no resources, and an empty folder name would make the destinations
  // relative to the working directory.
  if (!wrapper.isDirectory() || folder.empty()) return;
  std::map<std::string, std::shared_ptr<vl::FileWrapper>> files;
  std::shared_ptr<vl::FileWrapper> carried = wrapper.childNamed(kResourcesEntry);
  // "Images" is read only when "Resources" is missing, while "Source Images" is read in addition
  // to either.
  if (!carried) carried = wrapper.childNamed("Images");
  // The listing prefixes the folder's own name; paths are kept relative to it.
  auto list = [&files](const std::shared_ptr<vl::FileWrapper>& directory) {
    if (!directory || !directory->isDirectory()) return;
    for (const auto& [name, child] : directory->fileWrappers()) VLToolBox::expandWrapper(child, "", files);
  };
  list(carried);
  list(wrapper.childNamed("Source Images"));
  if (files.empty()) return;

  std::error_code ec;
  fs::create_directories(folder, ec);
  const std::string dataFolder = VLWorkspace::getSandboxDataPath();
  for (const auto& [relative, file] : files) {
    std::string path = relative;
    while (!path.empty() && path.front() == '/') path.erase(0, 1);
    // The names come from the package, so each is checked before it becomes a path. Leading
    // slashes are already gone, which makes "/a/b.png" count as "a/b.png".
    if (!vl::ConfinedPath::isPlainRelativePath(path) || !file || !file->isRegularFile()) {
      VLLog("document resources: entry '%s' refused", relative.c_str());
      continue;
    }
    // Entries under "Shaders/Custom/" are unpacked into the shared data folder, not into the
    // document's own, so they stay when the document closes.
    const bool preset = path.rfind("Shaders/Custom/", 0) == 0;
    const std::optional<std::string> confined =
        vl::ConfinedPath::resolve(preset ? dataFolder : folder, path, "document resources: entry");
    if (!confined) continue;
    const std::string& destination = *confined;
    std::error_code dirError;
    fs::create_directories(fs::path(destination).parent_path(), dirError);
    if (dirError) continue;
    // symlink_status looks at the entry itself, so even a link whose target is missing counts as
    // present and is left alone.
    if (preset && fs::exists(fs::symlink_status(destination, dirError))) {
      // The user's own presets are never replaced by a document's copies.
      continue;
    }
    if (!vl::FileWrapper::makeRegularFile(file->regularFileContents())->writeToPath(destination, true))
      VLLog("document resources: cannot write %s", destination.c_str());
  }
}

// --- previews ---------------------------------------------------------------------

std::optional<QImage> VL3Document::previewImageWithFitSize(double fit, double backingScale) const {
  const double w = size_.width, h = size_.height;
  if (!(w > 0 && h > 0 && fit > 0 && backingScale > 0) || !std::isfinite(w) || !std::isfinite(h)) return std::nullopt;
  // fit is the longer side in points and backingScale the pixels per point, so the pixel limit is
  // divided by the scale.
  double longer = std::min(fit, kMaxPreviewSide / backingScale);
  const double shorterShare = std::min(w, h) / std::max(w, h);
  // The area is the longer side squared times the shorter side's share. A square page at fit 10000
  // would need 100 million pixels, so its side drops to sqrt(64e6) = 8000. This only ever shrinks
  // the side, so the side limit still holds.
  if (longer * longer * shorterShare * backingScale * backingScale > kMaxPreviewArea)
    longer = std::sqrt(kMaxPreviewArea / shorterShare) / backingScale;
  // For an 800 x 600 page at fit 1600 this gives 1600 x 1200. The floor of 1 keeps a very narrow
  // page from rounding to no width.
  const int width = std::max(1, static_cast<int>(std::lround(w >= h ? longer : longer * w / h)));
  const int height = std::max(1, static_cast<int>(std::lround(w >= h ? longer * h / w : longer)));
  // Pixels per document point along the longer side: 1600 / 800 = 2 in the example above, which
  // renders the page at 1600 x 1200 pixels.
  const double e = (w >= h ? width : height) * backingScale / std::max(w, h);
  const int pixelWidth = std::max(1, static_cast<int>(std::lround(e * w)));
  const int pixelHeight = std::max(1, static_cast<int>(std::lround(e * h)));
  // The page through the output rendering; rendering reads the document only.
  std::shared_ptr<vl::Image> page =
      const_cast<VL3Document*>(this)->renderImageWithSize(size_, e, {0, 0, double(pixelWidth), double(pixelHeight)}, nullptr);
  std::shared_ptr<vl::BitmapImageRep> bitmap;
  if (page) {
    for (const auto& rep : page->representations())
      if ((bitmap = std::dynamic_pointer_cast<vl::BitmapImageRep>(rep))) break;
  }
  if (!bitmap) return std::nullopt;
  QImage rendered = bitmap->toQImage();
  if (rendered.isNull()) return std::nullopt;
  // This size is truncated while the rendered one is rounded, so the two can differ by a pixel;
  // drawing into the full rectangle evens that out.
  QImage image(static_cast<int>(width * backingScale), static_cast<int>(height * backingScale),
               QImage::Format_ARGB32_Premultiplied);
  if (image.isNull()) return std::nullopt;
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(QRectF(0, 0, image.width(), image.height()), rendered,
                    QRectF(0, 0, rendered.width(), rendered.height()));
  painter.end();
  return image;
}

std::optional<vl::Data> VL3Document::previewDocumentDataWithFitSize(double fit, double backingScale) const {
  return previewDocumentDataWithFitSize(fit, kBitmapTypePNG, backingScale);
}

std::optional<vl::Data> VL3Document::previewDocumentDataWithFitSize(double fit, int type, double backingScale) const {
  std::optional<QImage> image = previewImageWithFitSize(fit, backingScale);
  if (!image) return std::nullopt;
  return encodeImage(*image, type == kBitmapTypeJPEG ? kBitmapTypeJPEG : kBitmapTypePNG);
}

// --- package ----------------------------------------------------------------------

std::shared_ptr<vl::FileWrapper> VL3Document::fileWrapperOfType(const std::string& type, std::string* error) {
  // Export types leave here. exportFileWrapperOfType refuses the native type, so the two methods
  // cannot call each other in a loop.
  if (type != nativeType) return exportFileWrapperOfType(type, error);
  std::optional<vl::Data> data = documentData();
  if (!data) {
    setError(error, "the document could not be written");
    return nullptr;
  }
  std::shared_ptr<vl::FileWrapper> package = vl::FileWrapper::makeDirectory();
  package->addRegularFile(std::move(*data), kDocumentEntry);
  if (!vl::UserDefaults::standardUserDefaults().boolForKey("VLSaveAsTemplate")) copyDocumentResourcesToFileWrapper(package);
  // Only this program reads an autosaved copy, and it needs no previews.
  if (autosavesInProgress_) return package;

  const double a = size_.height > 0 ? size_.width / size_.height : 1;
  // The fit measures the longer side, so a landscape page is enlarged by its proportions. A 1600 x
  // 800 page has a = 2 and a preview of 3200 x 1600, while a portrait page keeps f at 1 and is
  // 1600 high.
  const double f = std::max(1.0, a);
  const bool authoring = VLEnvironment::useKovashEdition();
  double m = 1;
  // Enlarges the thumbnail alone: a square page gets 400 * 1 * 1.5 = 600, a 600 x 900 page has a =
  // 0.67 and gets 400 * 1 * 2 = 800.
  if (authoring) m = (a > 0.75 && a < 1.25) ? 1.5 : (a < 0.75 ? 2 : 1);
  std::optional<vl::Data> preview =
      previewDocumentDataWithFitSize(1600 * f, authoring ? kBitmapTypeJPEG : kBitmapTypePNG, 1);
  std::optional<vl::Data> thumbnail = previewDocumentDataWithFitSize(400 * f * m, kBitmapTypeJPEG, 1);
  std::shared_ptr<vl::FileWrapper> quicklook = vl::FileWrapper::makeDirectory();
  quicklook->setPreferredFilename(kQuicklookEntry);
  // A preview that could not be made is left out, and the package is still saved.
  if (preview) quicklook->addRegularFile(std::move(*preview), authoring ? "Preview.jpg" : "Preview.png");
  if (thumbnail) quicklook->addRegularFile(std::move(*thumbnail), "Thumbnail.jpg");
  package->addFileWrapper(quicklook);
  return package;
}

bool VL3Document::readFromFileWrapper(const vl::FileWrapper& wrapper, const std::string& type, std::string* error) {
  if (!isReadableType(type)) {
    setError(error, "unsupported document type " + type);
    return false;
  }
  std::shared_ptr<vl::FileWrapper> entry = wrapper.isDirectory() ? wrapper.childNamed(kDocumentEntry) : nullptr;
  if (!entry || !entry->isRegularFile()) {
    VLLog("error parsing document file: no %s in the package", kDocumentEntry);
    setError(error, "the package has no document");
    return false;
  }
  // Every document unpacks into a folder of its own, so two open documents
  // never replace each other's files.
  std::shared_ptr<const std::string> folder = makeDocumentFolder();
  // Without a folder of its own the document still loads, only without its carried files.
  if (folder) {
    loadDocumentResourcesFromFileWrapper(wrapper, *folder);
    // Runs before the layers are built, so that their text can already find the carried fonts.
    registerCarriedFonts(*folder);
  }

  std::string parseError;
  const vl::Value plist = vl::PropertyList::read(entry->regularFileContents(), nullptr, &parseError);
  // The document's content has not been touched up to here. On failure the local folder pointer is
  // the last holder, so the unpacked files and registered fonts go away with this return.
  if (!plist.isDictionary()) {
    if (plist.isNull())
      VLLog("error parsing document file: %s", parseError.empty() ? "unknown error" : parseError.c_str());
    else
      VLLog("error parsing document file: the root is not a dictionary");
    setError(error, "the document file could not be read");
    return false;
  }
  // The layers find their pictures in this document's own files first.
  resourcesFolder_ = std::move(folder);
  return loadDocumentData(plist);
}

bool VL3Document::writePackageToPath(const std::string& path, const std::string& type, std::string* error) {
  // The flag must still be set here, as fileWrapperOfType leaves the previews out because of it.
  std::shared_ptr<vl::FileWrapper> package = fileWrapperOfType(type, error);
  const bool written = package && package->writeToPath(path, true);
  // Saves and exports count towards the rating prompt; autosaves do not.
  if (!autosavesInProgress_) VLEnvironment::increaseExperienceExportSaveCount();
  // Cleared after a failed write too; otherwise the next ordinary save would have no previews.
  autosavesInProgress_ = false;
  if (!written && package) setError(error, "the document could not be saved to " + path);
  return written;
}

bool VL3Document::writeToPath(const std::string& givenPath, const std::string& type, std::string* error) {
  // "folder/" names the folder itself: the new tree goes beside it, not into it.
  std::string path = givenPath;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  if (!writePackageToPath(path, type, error)) return false;
  // An export type writes a copy: the document keeps its own file, type and
  // unsaved changes.
  if (type != nativeType) return true;
  // Reached only after a successful native save, so a failed one leaves the path, the type and the
  // unsaved changes as they were.
  setFilePath(path);
  setFileType(type);
  updateChangeCount(ChangeCleared);
  return true;
}

bool VL3Document::readFromPath(const std::string& path, const std::string& type, std::string* error) {
  std::shared_ptr<vl::FileWrapper> wrapper = vl::FileWrapper::readFromPath(path);
  if (!wrapper) {
    setError(error, "the file " + path + " could not be read");
    return false;
  }
  // Path and type are taken over only when the content has loaded.
  if (!readFromFileWrapper(*wrapper, type, error)) return false;
  setFilePath(path);
  setFileType(type);
  // Saves of this package that were stopped half-way left their folders beside it.
  vl::FileWrapper::removeStaleTemporaryFolders(path);
  return true;
}

bool VL3Document::writeAutosavedContents(const std::string& path, std::string* error) {
  // Only marks the next write, which clears the mark again. File path, type and change count stay
  // as they are, so the user's own file still counts as unsaved.
  autosavesInProgress_ = true;
  return writePackageToPath(path, nativeType, error);
}

// Unlike readFromPath, this does not take over the path or type, so the document does not adopt
// the autosaved copy as its file.
bool VL3Document::readAutosavedContents(const std::string& path, const std::string& type, std::string* error) {
  std::shared_ptr<vl::FileWrapper> wrapper = vl::FileWrapper::readFromPath(path);
  if (!wrapper) {
    setError(error, "the file " + path + " could not be read");
    return false;
  }
  return readFromFileWrapper(*wrapper, type, error);
}

std::shared_ptr<VL3Document> VL3Document::initWithContentsOfURL(const std::string& path, const std::string& type,
                                                                std::string* error) {
  auto document = std::make_shared<VL3Document>();
  if (!document->readFromPath(path, type, error)) return nullptr;
  if (type == previousGenerationType || type == previousGenerationTypeName) {
    // An untitled document of the current type: saving asks for a new name.
    document->setFilePath("");
    document->setFileType(nativeType);
  }
  // Comes last, so that the changes made while loading do not leave a newly opened document marked
  // as edited.
  document->updateChangeCount(ChangeCleared);
  return document;
}

void VL3Document::close() {
  closeLinkIfNeeded();
  // Gives up the document's hold on its unpacked folder; the files are deleted now unless another
  // holder remains.
  resourcesFolder_.reset();
  vl::Document::close();
}
