#pragma once
// TextureImageObject: one picture file of the 2D texture browser. Its
// identity and picture are the path; its title is the file name without its
// extension. The style inspector reads the path (stored key "mPath").
#include <memory>
#include <string>

#include "Browsers/VLImageBrowserItem.h"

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
};
