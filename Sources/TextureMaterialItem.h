#pragma once
// TextureMaterialItem: one texture file shown in an image browser (the texture
// and mask pickers, the 3D material inspector and map pop-overs). Items are
// made on the texture browser's worker thread and read on the main thread, so
// the path is guarded.
#include <mutex>
#include <optional>
#include <string>

#include "Platform/Foundation/Object.h"
#include "Platform/Foundation/Value.h"

class TextureMaterialItem : public vl::Object {
  VL_OBJECT(TextureMaterialItem, vl::Object)

  struct Keys : vl::Object::Keys {
    VL_KEYS(path, representedObject, title, imageTitle)
  };

 public:
  // How the browser gets the item's picture: a file path to thumbnail, or an
  // image (a named image, or the "no texture" picture).
  enum class RepresentationType { QuickLookPath, Image };

  TextureMaterialItem() = default;
  explicit TextureMaterialItem(std::optional<std::string> path) : path_(std::move(path)) {}

  std::optional<std::string> path() const;
  void setPath(std::optional<std::string> path);
  const vl::Value& representedObject() const { return representedObject_; }
  void setRepresentedObject(vl::Value object);

  // The path, or "No Texture" when there is none.
  std::string title() const;
  std::string imageUID() const { return title(); }
  // The last component of the title without its extension, a leading
  // "normals_" removed.
  std::string imageTitle() const;
  RepresentationType imageRepresentationType() const;
  // A path (string) for QuickLookPath; for Image the image registered or found
  // in the bundle under the path's name (null when there is none). Without a
  // path: the path of the bundle's "no_texture.pdf" (empty when missing).
  vl::Value imageRepresentation() const;

 private:
  mutable std::mutex mutex_;
  std::optional<std::string> path_;
  vl::Value representedObject_;
};
