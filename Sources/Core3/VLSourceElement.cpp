/*
 * Describes where a layer's content comes from: a header names the kind, an object holds the
 * content itself, and a represented object carries extra data whose meaning depends on the kind.
 * Saving turns these into a dictionary, replacing shapes by outlines and custom icon paths by
 * portable ones, with the icon's outline stored beside them. Loading reverses this: the header
 * picks how the object is read, and a missing icon file is rebuilt from the stored outline.
 * Loading from a larger layer dictionary adds a last step that can write an embedded picture to a
 * file and point the element at it.
 */
#include "Core3/VLSourceElement.h"

#include <QDateTime>
#include <QFileInfo>
#include <QImageReader>
#include <QSaveFile>
#include <filesystem>

#include "ArchiveKeys.h"
#include "Core3/VLShape.h"
#include "Geometry/VLBezierPathArray.h"
#include "Geometry/VLPdfParser.h"
#include "Geometry/VelloraAdditional.h"
#include "Platform/Foundation/ConfinedPath.h"
#include "Platform/Foundation/KeyedArchiveText.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Graphics/BezierPath.h"
#include "Platform/Graphics/Image.h"
#include "VLPreferencesController.h"
#include "VLWorkspace.h"

namespace fs = std::filesystem;

namespace {

bool startsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// The caller must have checked the prefix, since its length is cut off unconditionally. Leading
// slashes go as well, because joining an absolute path to a folder would discard the folder.
std::string withoutPrefix(const std::string& s, const char* prefix) {
  std::string rest = s.substr(std::char_traits<char>::length(prefix));
  while (!rest.empty() && rest.front() == '/') rest.erase(0, 1);
  return rest;
}

std::string withoutTrailingSlash(std::string folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

// The part of the path below the folder, or none when it lies elsewhere.
std::optional<std::string> relativeInside(const std::string& path, const std::string& folder) {
  // The closing slash makes the comparison stop at a folder boundary: below "/a/icons",
  // "/a/icons/set/x.pdf" gives "set/x.pdf", while "/a/icons2/x.pdf" gives none. The folder itself
  // gives none either.
  const std::string base = withoutTrailingSlash(folder) + "/";
  if (path.size() <= base.size() || path.compare(0, base.size(), base) != 0) return std::nullopt;
  return path.substr(base.size());
}

// The outline of page 1 of the icon PDF in property-list form; null without one.
vl::Value outlineOfIcon(const std::string& path) {
  std::shared_ptr<vl::BezierPath> outline = path.empty() ? nullptr : VLPdfParser::parser()->bezierFromPDFPath(path);
  if (!outline || outline->elementCount() == 0) return {};
  return VelloraAdditional::propertyListRepresentation(*outline);
}

// The file of the bundle's icon folder a stored name gives.
std::string bundleIconPath(const std::string& stored) {
  // An absolute path is accepted only if it lies in the icon folder, and a relative one is
  // resolved against it. A refused path becomes an empty string, for which outlineOfIcon answers
  // null without calling the parser.
  const std::string folder = VLWorkspace::iconArtPath();
  if (!stored.empty() && stored.front() == '/')
    return vl::ConfinedPath::liesInside(stored, folder) ? stored : std::string();
  return vl::ConfinedPath::resolve(folder, stored, "VLSourceElement: icon").value_or(std::string());
}

}  // namespace

bool VLSourceElement::isPictureFile(const std::string& path) {
  std::error_code ec;
  // canRead checks that the data looks like a supported image format; it does not decode the whole
  // picture, so a true answer does not promise a successful load.
  return !path.empty() && fs::is_regular_file(path, ec) && QImageReader(QString::fromStdString(path)).canRead();
}

VLSourceElement::VLSourceElement(std::string header, vl::Value object)
    : header_(std::move(header)), object_(std::move(object)) {}

VLSourceElement VLSourceElement::elementWithAttributedString(const vl::AttributedString& text) {
  return VLSourceElement(kText, vl::Value(std::make_shared<vl::AttributedStringObject>(vl::ArchivedText::from(text))));
}

VLSourceElement VLSourceElement::emptyElement() { return elementWithAttributedString(vl::AttributedString()); }

VLSourceElement VLSourceElement::elementWithCombineShape(const std::shared_ptr<VLShape>& shape) {
  return VLSourceElement(kCombineShape, vl::Value(shape));
}

VLSourceElement VLSourceElement::elementWithCombineShape(const std::shared_ptr<VLShape>& shape,
                                                         const vl::Value& layersInfo, int64_t compositeOperation) {
  VLSourceElement element = elementWithCombineShape(shape);
  // The layer details and the operation travel in the represented object, because saveData
  // replaces the shape itself by its outline.
  element.representedObject_ = vl::Value(vl::Dictionary{{Keys::layersInfo, layersInfo},
                                                        {Keys::operation, vl::Value(static_cast<long long>(compositeOperation))}});
  return element;
}

VLSourceElement VLSourceElement::elementWithImagePath(const std::string& path) { return VLSourceElement(kFinder, vl::Value(path)); }

VLSourceElement VLSourceElement::elementWithPrefetchedImagePath(const std::string& path) {
  VLSourceElement element = elementWithImagePath(path);
  element.representedObject_ = vl::Value(path);
  return element;
}

VLSourceElement VLSourceElement::elementWithCustomIconByPath(const std::string& path) {
  VLSourceElement element(kCustomIcons, vl::Value(path));
  // The canonical path follows symbolic links, so the date is that of the target. For a missing
  // file that path is empty and the represented object stays null. Milliseconds are divided into
  // seconds, so 1500 becomes 1.5.
  const QFileInfo info(QFileInfo(QString::fromStdString(path)).canonicalFilePath());
  if (info.exists())
    element.representedObject_ =
        vl::Value(vl::Date::fromUnixTime(static_cast<double>(info.lastModified().toMSecsSinceEpoch()) / 1000.0));
  return element;
}

std::optional<vl::AttributedString> VLSourceElement::text() const {
  if (auto boxed = object_.objectAs<vl::AttributedStringObject>()) return boxed->text().attributedString();
  return std::nullopt;
}

std::shared_ptr<VLShape> VLSourceElement::shape() const { return object_.objectAs<VLShape>(); }

bool VLSourceElement::isEqualTo(const VLSourceElement& other) const {
  // Apart from this identity case, equality needs a represented object. Two separately made text
  // elements are therefore unequal even with the same text, as their represented objects are null.
  if (this == &other) return true;
  return header_ == other.header_ && object_ == other.object_ && !representedObject_.isNull() &&
         representedObject_ == other.representedObject_;
}

VLSourceElement VLSourceElement::copy() const {
  VLSourceElement element(header_, object_.deepCopy());
  // The shape gets its own copy() in place of the generic deep copy; as VLShape does it, a free
  // outline stays shared between the two elements.
  if (std::shared_ptr<VLShape> s = shape()) element.object_ = vl::Value(s->copy());
  if (!representedObject_.isNull()) element.representedObject_ = representedObject_.deepCopy();
  return element;
}

std::string VLSourceElement::description() const {
  std::string d = "<VLSourceElement>";
  d += "\nheader = " + header_;
  if (std::optional<vl::AttributedString> t = text())
    d += "\nobject = " + t->string();
  else
    d += "\nobject = " + (object_.isString() ? object_.stringValue() : std::string(object_.isNull() ? "(nil)" : "<object>"));
  d += representedObject_.isNull() ? std::string("\nrepresentedObject = (nil)")
                                   : "\nrepresentedObject = " +
                                         (representedObject_.isString() ? representedObject_.stringValue()
                                                                        : std::string("<object>"));
  return d;
}

// --- stored form ------------------------------------------------------------------------------------

vl::Value VLSourceElement::saveData() const {
  vl::Dictionary d{{Keys::header, vl::Value(header_)}, {Keys::object, object_}};
  vl::Value represented = representedObject_;
  if (header_ == kCombineShape) {
    if (std::shared_ptr<VLShape> s = shape()) {
      // The outline is saved as fitted to a 100 x 100 square, so the shape's type number and
      // former size are not kept. Loading gives a free shape, which can be stretched to other
      // rectangles.
      if (std::shared_ptr<VLBezierPathArray> paths = s->bezierPathArrayWithRect({0, 0, 100, 100}))
        d[Keys::object] = paths->saveData();
    }
  } else if (header_ == kIcons || header_ == kCustomIcons) {
    const std::string path = object_.stringValue();
    if (std::optional<std::string> rest = relativeInside(path, VLWorkspace::folderCustomIcons())) {
      // Only the part below the custom icon folder is stored, behind a fixed prefix, so the path
      // stays valid where that folder lies elsewhere. The header is left alone: initWithDataDict
      // recognises the prefix under both icon headers.
      d[Keys::object] = vl::Value((fs::path(kCustomIconsPrefix) / *rest).string());
      // The outline takes the place of the modification date that elementWithCustomIconByPath puts
      // here, and lets recreateIcon rebuild the file later.
      represented = outlineOfIcon(path);
    } else if (header_ == kCustomIcons) {
      // A custom icon outside the custom folder is saved as an ordinary icon with its path
      // unchanged. Unless that path starts with the custom prefix, loading then keeps it as it is
      // and does not try to rebuild a file.
      d[Keys::header] = vl::Value(kIcons);
      represented = outlineOfIcon(bundleIconPath(path));
    }
  }
  // The entry is left out when null, for instance when an icon yields no outline.
  if (!represented.isNull()) d[Keys::representedObject] = represented;
  return vl::Value(std::move(d));
}

// Turns a stored icon path into one inside a local folder, chosen by its prefix, or answers none
// if the confined resolution refuses it. The folder is created if needed, but the icon file is
// neither created nor checked here.
std::optional<std::string> VLSourceElement::resolvedIconPath(const std::string& stored) {
  std::string folder = VLWorkspace::folderCustomIcons();
  std::string rest;
  if (startsWith(stored, kCustomIconsPrefix)) {
    rest = withoutPrefix(stored, kCustomIconsPrefix);
  } else if (startsWith(stored, kCustomTextIconsPrefix)) {
    folder = VLPreferencesController::folderCustomTextIcons();
    rest = withoutPrefix(stored, kCustomTextIconsPrefix);
  } else {
    // A path of another machine: its last two components, in our folder.
    std::vector<std::string> parts;
    for (const fs::path& part : fs::path(stored))
      if (!part.empty() && part != "/") parts.push_back(part.string());
    // The minimum keeps the start index from wrapping below zero for short paths. Example:
    // "/old/icons/set/star.pdf" has four parts, so the loop starts at 2 and gives "set/star.pdf";
    // "star.pdf" alone stays as it is.
    const size_t keep = std::min<size_t>(parts.size(), 2);
    for (size_t i = parts.size() - keep; i < parts.size(); ++i) rest += (rest.empty() ? "" : "/") + parts[i];
  }
  std::error_code ec;
  fs::create_directories(folder, ec);
  return vl::ConfinedPath::resolve(withoutTrailingSlash(folder), rest, "VLSourceElement: custom icon");
}

bool VLSourceElement::recreateIcon(const std::string& path, const vl::Value& outline) {
  vl::BezierPath icon;
  if (!outline.isNull()) VelloraAdditional::loadPropertyListRepresentation(icon, outline);
  // Covers a null outline as well as one that yields no elements, so no empty icon file is
  // written.
  if (icon.elementCount() == 0) return false;
  const vl::Data pdf = VelloraAdditional::pdfData(icon);
  std::error_code ec;
  fs::create_directories(fs::path(path).parent_path(), ec);
  // QSaveFile writes to a temporary file and puts it in place on commit. The early returns before
  // that leave nothing half-written at the path.
  QSaveFile file(QString::fromStdString(path));
  if (pdf.empty() || !file.open(QIODevice::WriteOnly)) return false;
  if (file.write(reinterpret_cast<const char*>(pdf.data()), static_cast<qint64>(pdf.size())) !=
      static_cast<qint64>(pdf.size()))
    return false;
  return file.commit();
}

VLSourceElement VLSourceElement::initWithDataDict(const vl::Value& dictionary) {
  VLSourceElement element;
  if (!dictionary.isDictionary()) return element;
  element.header_ = dictionary[Keys::header].stringValue();
  // Read before the object, because the custom icon branch below needs the stored outline to
  // rebuild a missing file.
  if (dictionary.contains(Keys::representedObject)) element.representedObject_ = dictionary[Keys::representedObject];
  const vl::Value& object = dictionary[Keys::object];

  if (element.header_ == kText) {
    std::optional<vl::AttributedString> text;
    if (auto boxed = object.objectAs<vl::AttributedStringObject>())
      text = boxed->text().attributedString();
    else if (object.isData())
      text = vl::KeyedArchive::unarchivedAttributedString(object.dataValue());
    else if (object.isString())
      text = vl::AttributedString(object.stringValue(), vl::TextAttributes{});  // hand-made or damaged files
    if (text) element.object_ = elementWithAttributedString(*text).object_;
  } else if (element.header_ == kCombineShape) {
    auto paths = std::make_shared<VLBezierPathArray>();
    // The saved form holds paths only, so even a shape that had a type number returns as a free
    // shape.
    paths->loadData(object);
    element.object_ = vl::Value(VLShape::shapeWithBezierPathArray(paths));
  } else if (element.header_ == kCustomIcons ||
             (element.header_ == kIcons && startsWith(object.stringValue(), kCustomIconsPrefix))) {
    const std::optional<std::string> path = resolvedIconPath(object.stringValue());
    std::error_code ec;
    // The order of the tests matters: an existing file is kept as it is, and the outline is used
    // only when the file is missing. A failed rebuild is logged, but the element still gets the
    // path.
    if (path && !fs::exists(*path, ec) && !recreateIcon(*path, element.representedObject_))
      VLLog("Sorry. We can't create file %s", path->c_str());
    // A path that could not be resolved becomes an empty string, so the object is still a string.
    element.object_ = vl::Value(path.value_or(std::string()));
  } else {
    element.object_ = object;
  }
  return element;
}

std::optional<std::string> VLSourceElement::recoverEmbeddedImage(const std::string& header, const vl::Value& represented,
                                                                  const vl::Value& imageData) {
  // The file itself is looked at only inside the program's folders: a path
  // elsewhere is not read without the person's permission, and the picture
  // the document carries stands in for it.
  if (header != kFinder || !imageData.isData() || !represented.isString()) return std::nullopt;
  const std::string& file = represented.stringValue();
  // A usable picture file needs no recovery, so the method answers none. An empty path fails the
  // picture test and goes on to the embedded data, as does an absolute path outside the program's
  // folders.
  if ((file.empty() || file.front() != '/' || VLWorkspace::liesInProgramFolders(file)) && isPictureFile(file))
    return std::nullopt;
  std::shared_ptr<vl::Image> embedded = vl::Image::imageWithData(imageData.dataValue());
  if (!embedded || !embedded->isValid()) {
    VLLog("VLSourceElement: the older layer's embedded picture cannot be read");
    return std::nullopt;
  }
  return VLWorkspace::prefetchImage(*embedded);
}

VLSourceElement VLSourceElement::initWithBigDataDict(const vl::Value& dictionary) {
  if (!dictionary.isDictionary()) return {};
  // The element is either nested under its own key or is the dictionary itself. The picture data
  // is looked up in the outer dictionary in both cases.
  const vl::Value& stored = dictionary.contains(key_sourceElement) ? dictionary[key_sourceElement] : dictionary;
  VLSourceElement element = initWithDataDict(stored);
  if (std::optional<std::string> written =
          recoverEmbeddedImage(element.header_, element.representedObject_, dictionary[key_image])) {
    // Both fields get the new path, the same state that elementWithPrefetchedImagePath creates, so
    // later code does not see the old location.
    element.object_ = vl::Value(*written);
    element.representedObject_ = vl::Value(*written);
  }
  return element;
}
