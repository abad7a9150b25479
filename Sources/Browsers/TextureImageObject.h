#pragma once
// TextureImageObject: one picture file of the 2D texture browser. Its
// identity and picture are the path; its title is the file name without its
// extension. The style inspector reads the path (stored key "mPath"). An
// SVG picture shows recoloured to the key colour when one is set.
#include <memory>
#include <optional>
#include <string>

#include "Browsers/VLImageBrowserItem.h"
#include "Platform/Graphics/Color.h"

class TextureImageObject : public VLImageBrowserItem {
 public:
  struct Keys {
    static constexpr const char* mPath = "mPath";
  };

  explicit TextureImageObject(std::string path) : VLImageBrowserItem(std::move(path)) {}
  static std::shared_ptr<TextureImageObject> objectWithPath(const std::string& path) {
    return std::make_shared<TextureImageObject>(path);
  }

  std::string mPath() const { return path().value_or(std::string()); }
  // The file name without its extension (a leading "normals_" stays).
  std::string imageTitle() const override;
  // Always the file at the path, drawn by the browser.
  RepresentationType imageRepresentationType() const override { return RepresentationType::Path; }

  // Whether the picture is an SVG file (by its extension, in any case).
  bool isSVG() const;
  // The colour the SVG's key shape takes, the other colours moving with it
  // (none: the colours of the file). Pictures of other types ignore it.
  const std::optional<vl::Color>& keyColor() const { return keyColor_; }
  void setKeyColor(std::optional<vl::Color> color) { keyColor_ = std::move(color); }
  void resetKeyColor() { keyColor_.reset(); }
  ThumbnailMaker thumbnailMaker() const override;
  std::string thumbnailVariant() const override;

 private:
  std::optional<vl::Color> keyColor_;
};
