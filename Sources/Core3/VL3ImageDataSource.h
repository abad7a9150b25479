#pragma once
// VL3ImageDataSource: an image layer's content (source type 2): an image file
// or image name, loaded through the workspace on first use. It has no
// outlines.
#include <string>

#include "Core3/VL3DataSource.h"

class VL3ImageDataSource : public VL3DataSource {
  VL_OBJECT(VL3ImageDataSource, VL3DataSource)

  struct Keys : VL3DataSource::Keys {
    VL_KEYS(imagePath)
  };

 public:
  VL3ImageDataSource() = default;
  explicit VL3ImageDataSource(const std::string& imagePath) { setImagePath(imagePath); }

  static std::shared_ptr<VL3ImageDataSource> initWithSourceImagePath(const std::string& imagePath);

  int sourceType() const override { return Image; }
  bool isImageSource() const override { return true; }

  const std::string& imagePath() const { return imagePath_; }
  // A path the program or the user chose: an absolute path is read as it is
  // (VLWorkspace::loadImageByUserPath). Another path drops the image (which
  // invalidates); the same path does nothing.
  void setImagePath(const std::string& path);
  // A path read from a file (a document, preset or pasteboard): looked up
  // only inside the folders (VLWorkspace::loadImageByName). What reading the
  // stored form sets.
  void setStoredImagePath(const std::string& path);
  bool isStoredImagePath() const { return storedPath_; }
  // Loaded on first use; null without a path or when nothing of that name or
  // path is found. While the placeholder is shown, the placeholder picture
  // and nothing is read.
  vl::ImagePtr sourceImage();
  // A picture that awaits the person's permission: the path is kept but not
  // read, and the placeholder picture stands in. Not stored (the layer keeps
  // the permission).
  bool showsPlaceholder() const { return showsPlaceholder_; }
  void setShowsPlaceholder(bool on);
  // The picture shown in place of one that is not read: grey, framed and
  // crossed; the same image every time.
  static vl::ImagePtr placeholderImage();
  void setSourceImage(vl::ImagePtr image);
  // The folder searched first for the image (a document's unpacked files);
  // another folder drops the image. Not stored.
  const std::string& searchFolder() const { return searchFolder_; }
  void setSearchFolder(const std::string& folder);

  // The base entries plus "image path", relative to the bundle's content
  // folder or to the sandbox resources folder when it lies in one of them.
  vl::Value serialize() const override;
  bool deserialize(const vl::Value& dictionary, double buildVersion) override;

 protected:
  void updateCache() override;
  std::shared_ptr<VL3DataSource> makeInstance() const override { return std::make_shared<VL3ImageDataSource>(); }

 private:
  void assignImagePath(const std::string& path, bool stored);

  vl::ImagePtr sourceImage_;
  std::string imagePath_;
  bool storedPath_ = false;
  bool showsPlaceholder_ = false;
  std::string searchFolder_;
};
