// Layer dictionaries of builds below 527, one-layer packages and the list of
// files outside the document that a layer uses.
#include <algorithm>
#include <filesystem>

#include <QString>

#include "ArchiveKeys.h"
#include "Core3/VL3DataProvider2D.h"
#include "Core3/VL3DataSource.h"
#include "Core3/VL3GradientUnit.h"
#include "Core3/VL3ImageDataSource.h"
#include "Core3/VL3Layer.h"
#include "Core3/VL3MaskUnit.h"
#include "Core3/VL3MaterialUnit3D.h"
#include "Core3/VL3ShaderUnit.h"
#include "Core3/VL3ShapeDataSource.h"
#include "Core3/VL3StyleUnit2D.h"
#include "Core3/VL3StyleUnit3D.h"
#include "Core3/VL3TextDataSource.h"
#include "Core3/VL3TextureUnit.h"
#include "Core3/VL3TransformUnit2D.h"
#include "Core3/VLShape.h"
#include "Core3/VLSourceElement.h"
#include "Geometry/VLBezierPathArray.h"
#include "Geometry/VLGeometryLimits.h"
#include "Geometry/VLPdfParser.h"
#include "Geometry/VLToolBox.h"
#include "Geometry/VelloraAdditional.h"
#include "Platform/Foundation/ConfinedPath.h"
#include "Platform/Foundation/FileWrapper.h"
#include "Platform/Foundation/KeyedArchiveText.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Graphics/Image.h"
#include "Platform/Text/FontLookup.h"
#include "VLNumberRange.h"
#include "VLWorkspace.h"

namespace fs = std::filesystem;

namespace {

bool fileExists(const std::string& path) {
  std::error_code ec;
  return !path.empty() && fs::is_regular_file(path, ec);
}

// An older source element's object as an attributed string: keyed-archive
// data in files, a plain string in hand-made or damaged ones.
std::optional<vl::AttributedString> legacyText(const vl::Value& object) {
  if (object.isData()) return vl::KeyedArchive::unarchivedAttributedString(object.dataValue());
  if (object.isString()) return vl::AttributedString(object.stringValue(), vl::TextAttributes{});
  return std::nullopt;
}

// A file of the icon folder named by a stored object: a plain relative path
// stays inside the folder, anything else is taken by its file name.
std::string iconFilePath(const vl::Value& object) {
  const std::string stored = object.stringValue();
  const std::string name =
      vl::ConfinedPath::isPlainRelativePath(stored) ? stored : fs::path(stored).filename().string();
  return vl::ConfinedPath::resolve(VLWorkspace::iconArtPath(), name, "VL3Layer: icon").value_or(std::string());
}

}  // namespace

std::shared_ptr<VL3DataSource> VL3Layer::dataSourceWithSourceElement(const vl::Value& element) {
  const std::string header = element["header"].stringValue();
  const vl::Value& object = element["object"];
  if (header == "Text") {
    if (std::optional<vl::AttributedString> text = legacyText(object)) return VL3TextDataSource::initWithText(*text);
    VLLog("VL3Layer: the stored text element holds no text");
  } else if (header == "Basic Shapes") {
    if (auto shape = VLShape::shapeWithName(object.stringValue())) return VL3ShapeDataSource::initWithShape(shape);
    VLLog("VL3Layer: no basic shape named '%s'", object.stringValue().c_str());
  } else if (header == "Icons") {
    const std::string path = iconFilePath(object);
    if (std::shared_ptr<vl::BezierPath> outline = path.empty() ? nullptr : VLPdfParser::parser()->bezierFromPDFPath(path))
      return VL3DataSource::initWithBezierPathArray(VLBezierPathArray::bezierPathArrayWithPath(*outline));
    VLLog("VL3Layer: the icon '%s' cannot be read", object.stringValue().c_str());
  } else if (header == "Combine Shape") {
    auto paths = std::make_shared<VLBezierPathArray>();
    paths->loadData(object);
    if (paths->count() > 0) {
      // The shape source keeps the outline as its fixed outline, so that it
      // draws and is stored with it ("path"), like a stored plain outline.
      vl::Value stored = VL3DataSource::initWithBezierPathArray(paths)->serialize();
      stored.mutableDictionary()[key_sourceType] = static_cast<long long>(VL3DataSource::Shape);
      if (auto source = std::dynamic_pointer_cast<VL3ShapeDataSource>(VL3ShapeDataSource().initWithDictionary(stored))) {
        source->setShape(VLShape::shapeWithBezierPathArray(paths));
        return source;
      }
    }
    VLLog("VL3Layer: the stored combined shape holds no outline");
  } else {
    VLLog("Source Element Header '%s' not supported", header.c_str());
  }
  return nullptr;
}

bool VL3Layer::loadDataVersion2(const vl::Value& d) {
  if (!d.isDictionary()) {
    VLLog("VL3Layer: stored older layer is not a dictionary");
    return false;
  }
  set3D(false);
  // Through the setters, as the current reader does, so a copy reads the same.
  if (d.contains(key_layerOrigin)) setOriginPoint(vl::pointFromString(d[key_layerOrigin].stringValue()));
  setSize(vl::sizeFromString(d[key_layerSize].stringValue()));
  // Read without presence checks: a missing key gives 0 or false.
  angle_ = VLGeometryLimits::finite(d[key_layerAngle].doubleValue(), 0, key_layerAngle);
  flipX_ = d[key_layerFlipX].boolValue();
  flipY_ = d[key_layerFlipY].boolValue();
  visible_ = d[key_layerVisible].boolValue();
  locked_ = d[key_layerLocked].boolValue();
  opacity_ = VLNumberRange::clamped(d[key_layerOpacity].doubleValue(), 0, 1, 1, "Layer opacity");
  tag_ = d[key_layerTag].integerValue();
  compositeOperation_ = VLWorkspace::compositeOperationToCompositeBlendMode(d[key_layerCompositeOperation].integerValue());
  if (d.contains(key_layerTitle)) title_ = d[key_layerTitle].stringValue();

  // The content: a source element {"header", "object", "representedObject"}.
  const vl::Value& stored = d[key_dataSource];
  const vl::Value& element = stored.contains(key_sourceElement) ? stored[key_sourceElement] : stored;
  const std::string header = element["header"].stringValue();
  vl::Value object = element["object"];
  std::shared_ptr<VL3DataSource> source;
  std::string picturePath;  // the image file of a "Finder" element
  bool outsidePicture = false;

  // An older file may carry the picture itself when its file was not kept:
  // it is written into the sandbox and named by that copy.
  const vl::Value& represented = element["representedObject"];
  const vl::Value& carriedImage = stored[key_image].isData() ? stored[key_image] : d[key_image];
  if (std::optional<std::string> written = VLSourceElement::recoverEmbeddedImage(header, represented, carriedImage))
    object = vl::Value(fs::path(*written).filename().string());
  // A user's icon missing on this machine is written again into the user's
  // folder from the outline stored with it, so the icon shows there too.
  if (header == VLSourceElement::kCustomIcons ||
      (header == VLSourceElement::kIcons && object.stringValue().rfind(VLSourceElement::kCustomIconsPrefix, 0) == 0))
    VLSourceElement::initWithDataDict(element);
  if (header == "Text") {
    if (std::optional<vl::AttributedString> text = legacyText(object)) source = VL3TextDataSource::initWithText(*text);
  } else if (header == "Basic Shapes") {
    if (auto shape = VLShape::shapeWithName(object.stringValue())) source = VL3ShapeDataSource::initWithShape(shape);
  } else if (header == "Combine Shape") {
    auto paths = std::make_shared<VLBezierPathArray>();
    paths->loadData(object);
    if (paths->count() > 0) source = VL3DataSource::initWithBezierPathArray(paths);
  } else if (header == "Icons") {
    // A stored ".." or absolute path is not followed out of the icon folder.
    std::string path = iconFilePath(object);
    // The user's own icons: their folder, else the outline stored with them.
    static const std::string kCustomIcons = "[CUSTOM_ICONS]";
    const std::string stored = object.stringValue();
    vl::BezierPath carried;
    if (stored.compare(0, kCustomIcons.size(), kCustomIcons) == 0) {
      std::string rest = stored.substr(kCustomIcons.size());
      while (!rest.empty() && rest.front() == '/') rest.erase(0, 1);
      path = vl::ConfinedPath::resolve(VLWorkspace::folderCustomIcons(), rest, "VL3Layer: custom icon")
                 .value_or(std::string());
      if (!fileExists(path)) VelloraAdditional::loadPropertyListRepresentation(carried, represented);
    }
    if (carried.elementCount() > 0) {
      source = VL3DataSource::initWithBezierPathArray(VLBezierPathArray::bezierPathArrayWithPath(carried));
    } else {
      if (!fileExists(path)) path = VLWorkspace::iconArtPath() + "/g_Flora/icon2019.pdf";
      if (auto outline = VLToolBox::bezierPathFromPDF(path))
        source = VL3DataSource::initWithBezierPathArray(VLBezierPathArray::bezierPathArrayWithPath(*outline));
    }
  } else if (header == "Finder") {
    picturePath = object.stringValue();
    if (!picturePath.empty() && picturePath.front() == '/') {
      if (!VLWorkspace::liesInProgramFolders(picturePath)) {
        // Any file on the disk: neither read nor copied until the person allows it.
        VLLog("VL3Layer: the older layer's picture %s lies outside the program's folders and waits for permission",
              picturePath.c_str());
        outsidePicture = true;
      } else if (!VLSourceElement::isPictureFile(picturePath)) {
        VLLog("VL3Layer: the older layer's picture %s is not a readable image and is not copied", picturePath.c_str());
      } else if (std::optional<std::string> copied = VLWorkspace::sandboxFile(picturePath)) {
        picturePath = *copied;
      }
    }
    if (!picturePath.empty()) {
      auto image = std::make_shared<VL3ImageDataSource>();
      image->setStoredImagePath(picturePath);
      source = image;
    }
  } else if (header == "Custom Icons") {
    // The icon's outline travels with the element as a stored path.
    vl::BezierPath outline;
    VelloraAdditional::loadPropertyListRepresentation(outline, represented);
    if (outline.elementCount() > 0)
      source = VL3DataSource::initWithBezierPathArray(VLBezierPathArray::bezierPathArrayWithPath(outline));
    else
      VLLog("VL3Layer: the older custom icon '%s' has no outline", object.stringValue().c_str());
  } else if (!header.empty()) {
    VLLog("Source Element Header '%s' not supported", header.c_str());
  }
  setDataSource(source);
  setSize(size_);

  if (d.contains(key_styleUnit) && styleUnit2D_) {
    if (!styleUnit2D_->loadDataVersion2(d[key_styleUnit])) {
      VLLog("VL3Layer: the older layer's style cannot be read");
      return false;
    }
  }
  // The warp is read even without a stored style: it is the layer's shape.
  if (d.contains(key_transformUnit) && dataProvider2D_) {
    if (std::shared_ptr<VL3TransformUnit2D> unit = dataProvider2D_->transformUnit())
      unit->deserialize(d[key_transformUnit], documentVersion_2_0);
  }
  if (styleUnit2D_ && dataProvider2D_) styleUnit2D_->assignDataProvider(dataProvider2D_);

  texturePictureBehindClearFill(picturePath);
  if (outsidePicture) {
    outsidePicture_ = picturePath;
    outsidePictureAllowed_ = false;
    showOutsidePicturePlaceholder();
  }
  setHeightMeter(size_.height, size_.width);
  return true;
}

void VL3Layer::texturePictureBehindClearFill(const std::string& picturePath) {
  // Pictures that showed through an invisible colour fill become rectangles
  // filled with the picture as a stretched texture.
  if (styleUnit2D_ && std::dynamic_pointer_cast<VL3ImageDataSource>(dataSource_) && !picturePath.empty() &&
      styleUnit2D_->fillType() == VL3FillTypeColor && !styleUnit2D_->gradientUnit()->isGradient() &&
      styleUnit2D_->gradientUnit()->color().alpha() < 0.01) {
    setDataSource(VL3ShapeDataSource::initWithShape(VLShape::shapeWithType(41)));
    styleUnit2D_->textureUnit()->setType(VL3TextureUnit::kStretch);
    styleUnit2D_->textureUnit()->setStoredDataRef(picturePath);
    styleUnit2D_->setFillType(VL3FillTypeTexture);
    tag_ = VL3LayerTagImage;
  }
}

bool VL3Layer::deserializeAnyVersion(const vl::Value& dictionary, double buildVersion) {
  double v = buildVersion;
  if (dictionary[key_layerVersion].isNumber()) v = dictionary[key_layerVersion].floatValue();
  if (v < documentVersion_3_0) return loadDataVersion2(dictionary);
  return deserialize(dictionary, v);
}

bool VL3Layer::loadFromFile(const std::string& path, VL3Layer* layer) {
  if (!layer) return false;
  std::shared_ptr<vl::FileWrapper> package = vl::FileWrapper::readFromPath(path);
  std::shared_ptr<vl::FileWrapper> entry = package && package->isDirectory() ? package->childNamed("layer") : nullptr;
  if (!entry || !entry->isRegularFile()) {
    VLLog("VL3Layer: no layer entry in the package %s", path.c_str());
    return false;
  }
  std::string error;
  const vl::Value plist = vl::PropertyList::read(entry->regularFileContents(), nullptr, &error);
  if (!plist.isDictionary()) {
    VLLog("VL3Layer: cannot read the layer of %s: %s", path.c_str(), error.empty() ? "not a dictionary" : error.c_str());
    return false;
  }
  return layer->deserializeAnyVersion(plist, documentVersion_3_0);
}

void VL3Layer::collectExternalResourcesToArray(std::vector<std::string>& resources) const {
  // 3D: the material's texture (with its reflection map when that is on),
  // normal map and environment picture, and the mask when it is on.
  if (is3D_ && styleUnit3D_) {
    auto add = [&resources](const std::optional<std::string>& name) {
      if (name && !name->empty()) resources.push_back(*name);
    };
    if (const std::shared_ptr<VL3MaterialUnit3D>& material = styleUnit3D_->materialUnit()) {
      if (material->textureFileName() && !material->textureFileName()->empty()) {
        add(material->textureFileName());
        if (material->hasReflectionMap()) add(material->reflectionMapFileName());
      }
      add(material->normalMapFileName());
      add(material->textureEnvFileName());
    }
    if (const std::shared_ptr<VL3MaskUnit>& mask = styleUnit3D_->maskUnit(); mask && mask->isMask())
      add(mask->dataRef());
  }
  if (!is3D_) {
    if (styleUnit2D_) {
      const VL3StyleUnit2D& style = *styleUnit2D_;
      // A waiting picture is not carried: it is not read before the person allows it.
      const std::optional<std::string>& texture = style.textureUnit()->dataRef();
      if (style.fillType() == VL3FillTypeTexture && texture && !texture->empty() &&
          !style.textureUnit()->showsPlaceholder())
        resources.push_back(*texture);
      const std::string& mask = style.maskUnit()->dataRef();
      if (style.maskUnit()->isMask() && !mask.empty()) resources.push_back(mask);
      const std::optional<std::string>& shader = style.shaderUnit()->pathToShaderFile();
      if (style.fillType() == VL3FillTypeShading && shader && !shader->empty()) resources.push_back(*shader);
    }
    if (auto image = std::dynamic_pointer_cast<VL3ImageDataSource>(dataSource_);
        image && !image->imagePath().empty() && !image->showsPlaceholder())
      resources.push_back(image->imagePath());
  }
  // Font files of the text that are not the system's own: the file a run
  // names, else the file of the installed or program-registered font with
  // its PostScript name (so a carried font is carried again).
  if (auto text = std::dynamic_pointer_cast<VL3TextDataSource>(dataSource_)) {
    for (const vl::AttributeRun& run : text->text().runs()) {
      if (!run.attributes.font) continue;
      const vl::FontDescriptor& font = *run.attributes.font;
      std::string file = font.file;
      if (file.empty() && !font.postScriptName.empty()) {
        std::optional<vl::FontFace> face = vl::installedFontWithPostScriptName(font.postScriptName);
        if (!face) face = vl::registeredFontWithPostScriptName(font.postScriptName);
        if (face) file = face->file;
      }
      if (file.empty() || vl::isSystemFontFile(file)) continue;
      if (std::find(resources.begin(), resources.end(), file) == resources.end()) resources.push_back(file);
    }
  }
}
