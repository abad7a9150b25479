#pragma once
// VLPDFCacheStorage: one shared store of rasterized vector images, keyed by
// the image's name and the size string joined by ":::", the most recent keys
// kept in a VLLimitedStack (an image whose key drops out is forgotten).
#include <map>
#include <memory>
#include <string>

#include "Core3/VLLimitedStack.h"
#include "Platform/Foundation/Geometry.h"

namespace vl {
class Image;
}

class VLPDFCacheStorage {
 public:
  static VLPDFCacheStorage& storage();
  static void clearStorage();

  static std::string createNameWithImageName(const std::string& imageName, vl::Size size);

  // Null for an image without a name (those are not cached); the stored
  // image of the key when there is one; otherwise the image itself, given a
  // bitmap representation of it drawn at the size.
  std::shared_ptr<vl::Image> cachedImageForImage(const std::shared_ptr<vl::Image>& image, const std::string& imageName,
                                                 vl::Size size);
  void addImage(const std::shared_ptr<vl::Image>& image, const std::string& key);
  // Always null.
  std::shared_ptr<vl::Image> existedImageForName(const std::string& imageName, vl::Size size) const;

  size_t count() const { return images_.size(); }
  const VLLimitedStack& names() const { return names_; }

 private:
  std::map<std::string, std::shared_ptr<vl::Image>> images_;
  VLLimitedStack names_;
};
