/*
 * Describes one choice in an image browser: a path or none, from which the titles and the picture
 * are worked out anew on each call. Setters store a value and then announce it under its key, the
 * same keys registerProperties uses for access by name. The path is copied under a mutex, and the
 * other methods work on that copy; representedObject_ has no such lock.
 */
#include "TextureMaterialItem.h"

#include <QFileInfo>
#include <QString>

#include "Platform/Foundation/Bundle.h"
#include "VLEnvironment.h"
#include "VelloraImageAdditions.h"

VL_DEFINE_OBJECT(TextureMaterialItem, vl::Object)

void TextureMaterialItem::registerProperties(vl::ClassInfo& info) {
  info.add(
      Keys::path,
      [](const vl::Object& o) {
        const auto p = static_cast<const TextureMaterialItem&>(o).path();
        return p ? vl::Value(*p) : vl::Value();
      },
      [](vl::Object& o, const vl::Value& v) {
        // A value that is not a string, null included, clears the path.
        static_cast<TextureMaterialItem&>(o).setPath(v.isString() ? std::optional<std::string>(v.stringValue())
                                                                  : std::nullopt);
      });
  info.add(
      Keys::representedObject,
      [](const vl::Object& o) { return static_cast<const TextureMaterialItem&>(o).representedObject(); },
      [](vl::Object& o, const vl::Value& v) { static_cast<TextureMaterialItem&>(o).setRepresentedObject(v); });
  // The two titles have a getter only, since both derive from the path.
  info.add(Keys::title,
           [](const vl::Object& o) { return vl::Value(static_cast<const TextureMaterialItem&>(o).title()); });
  info.add(Keys::imageTitle,
           [](const vl::Object& o) { return vl::Value(static_cast<const TextureMaterialItem&>(o).imageTitle()); });
}

// Answers a copy, which stays valid when another thread sets a new path.
std::optional<std::string> TextureMaterialItem::path() const {
  std::lock_guard lock(mutex_);
  return path_;
}

void TextureMaterialItem::setPath(std::optional<std::string> path) {
  {
    // The lock ends before the change is announced: an observer that reads path() in response
    // would otherwise block on a mutex its own thread holds.
    std::lock_guard lock(mutex_);
    path_ = std::move(path);
  }
  didChangeValueForKey(Keys::path);
}

void TextureMaterialItem::setRepresentedObject(vl::Value object) {
  representedObject_ = std::move(object);
  didChangeValueForKey(Keys::representedObject);
}

std::string TextureMaterialItem::title() const {
  const auto p = path();
  return p ? *p : std::string("No Texture");
}

std::string TextureMaterialItem::imageTitle() const {
  std::string name = QFileInfo(QString::fromStdString(title())).fileName().toStdString();
  const size_t dot = name.rfind('.');
  // Only the last extension goes, and a leading dot is kept: "/a/normals_brick.v2.png" becomes
  // "normals_brick.v2" and then "brick.v2", while ".png" stays as it is.
  if (dot != std::string::npos && dot > 0) name.erase(dot);
  static const std::string prefix = "normals_";
  if (name.rfind(prefix, 0) == 0) name.erase(0, prefix.size());
  return name;
}

namespace {
// True for "a.png"; false for "a", "a." and ".png".
bool hasExtension(const std::string& path) {
  const std::string name = QFileInfo(QString::fromStdString(path)).fileName().toStdString();
  const size_t dot = name.rfind('.');
  return dot != std::string::npos && dot > 0 && dot + 1 < name.size();
}
}  // namespace

// Makes the same tests as imageRepresentation; change both together, or the type will no longer
// match the value.
TextureMaterialItem::RepresentationType TextureMaterialItem::imageRepresentationType() const {
  const auto p = path();
  if (!p) return RepresentationType::QuickLookPath;  // the "no texture" file
  return hasExtension(*p) ? RepresentationType::QuickLookPath : RepresentationType::Image;
}

vl::Value TextureMaterialItem::imageRepresentation() const {
  const auto p = path();
  if (!p) return vl::Value(VLEnvironment::appBundle().pathForResource("no_texture", "pdf"));
  if (hasExtension(*p)) return vl::Value(*p);
  // A path without an extension is taken as an image name and looked up; an unknown name gives a
  // null value.
  auto image = VelloraImageAdditions::imageNamedEx(*p);
  return image ? vl::Value(image) : vl::Value();
}
