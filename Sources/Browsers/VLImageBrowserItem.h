#pragma once
// VLImageBrowserItem: what a thumbnail browser (VLImageBrowserView) shows for
// one file: its identity, its title and its picture.
//
// The picture is a file path (the browser loads and scales the file), or an
// image: a path without an extension names the application's registered
// image of that name; an item without a path shows the bundle's "no_texture"
// PDF. Pictures are made off the main thread through thumbnailMaker(), which
// captures what it needs when it is called, so the item may change later.
#include <QImage>
#include <QSize>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Platform/Foundation/Geometry.h"
#include "Platform/Foundation/Value.h"

namespace vl {
class Image;
}

class VLImageBrowserItem {
 public:
  enum class RepresentationType { Path, Image };
  // Makes a thumbnail of at most the pixel size (proportions kept); a null
  // image when nothing could be read. Safe to run on any thread.
  using ThumbnailMaker = std::function<QImage(QSize pixels)>;

  VLImageBrowserItem() = default;
  explicit VLImageBrowserItem(std::optional<std::string> path) : path_(std::move(path)) {}
  virtual ~VLImageBrowserItem() = default;
  static std::shared_ptr<VLImageBrowserItem> itemWithPath(std::optional<std::string> path);

  const std::optional<std::string>& path() const { return path_; }
  void setPath(std::optional<std::string> path);
  // What the item stands for when that is not the path.
  const vl::Value& representedObject() const { return representedObject_; }
  void setRepresentedObject(vl::Value object) { representedObject_ = std::move(object); }
  bool isFlipped() const { return flipped_; }
  void setFlipped(bool flipped) { flipped_ = flipped; }

  // The path, or "No Texture" without one.
  std::string title() const;
  std::string imageUID() const { return title(); }
  // The title's last component without its extension and without a leading
  // "normals_": the text under the thumbnail and in its tool tip.
  virtual std::string imageTitle() const;
  // A title of its own in place of the one made from the path.
  void setImageTitle(std::optional<std::string> title) { imageTitle_ = std::move(title); }
  virtual RepresentationType imageRepresentationType() const;
  // For the path type: the file to show ("" when the bundle lacks the
  // "no_texture" resource).
  std::string imageRepresentationPath() const;
  // For the image type: the image shown; null when there is none.
  virtual std::shared_ptr<vl::Image> imageRepresentation() const;
  // Always 64 x 64, whatever the file holds.
  vl::Size contentDimensions() const { return {64, 64}; }

  virtual ThumbnailMaker thumbnailMaker() const;
  // Tells thumbnails of the same file apart when the item draws it in more
  // than one way ("" for the file as it is).
  virtual std::string thumbnailVariant() const { return {}; }

 protected:
  // The image scaled to fit the pixel size, proportions kept.
  static QImage fitted(const QImage& image, QSize pixels);
  static QImage qImageOf(const vl::Image& image);

 private:
  std::optional<std::string> path_;
  vl::Value representedObject_;
  std::optional<std::string> imageTitle_;
  bool flipped_ = false;
};
