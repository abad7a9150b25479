/*
 * Finds images by a key made of name and size, and tracks the keys by last use. A hit moves its
 * key to the front; storing a new image may push the last key out, and its image is erased with
 * it, so the map and the key list hold the same keys.
 */
#include "Core3/VLPDFCacheStorage.h"

#include "Platform/Foundation/Log.h"
#include "Platform/Graphics/Image.h"
#include "VelloraImageAdditions.h"

VLPDFCacheStorage& VLPDFCacheStorage::storage() {
  static VLPDFCacheStorage shared;
  return shared;
}

void VLPDFCacheStorage::clearStorage() {
  storage().images_.clear();
  storage().names_.clear();
}

std::string VLPDFCacheStorage::createNameWithImageName(const std::string& imageName, vl::Size size) {
  return imageName + ":::" + vl::stringFromSize(size);
}

std::shared_ptr<vl::Image> VLPDFCacheStorage::cachedImageForImage(const std::shared_ptr<vl::Image>& image,
                                                                  const std::string& imageName, vl::Size size) {
  if (!image) return nullptr;
  if (imageName.empty()) {
    VLLog("we don't cache pdf-images without name");
    return nullptr;
  }
  const std::string key = createNameWithImageName(imageName, size);
  if (auto it = images_.find(key); it != images_.end()) {
    names_.touchObject(key);
    return it->second;
  }
  // On a miss the store is left as it was; a failed bitmap is only logged and the caller still
  // gets the image.
  if (!VelloraImageAdditions::bitmapImageRepWithMinSize(*image, size))
    VLLog("VLPDFCacheStorage: no bitmap of %s", key.c_str());
  return image;
}

void VLPDFCacheStorage::addImage(const std::shared_ptr<vl::Image>& image, const std::string& key) {
  if (!image) return;
  images_[key] = image;
  // With the default capacity of ten, an eleventh distinct key removes the least recently used
  // one.
  if (std::optional<std::string> dropped = names_.pushAndPop(key)) images_.erase(*dropped);
}

std::shared_ptr<vl::Image> VLPDFCacheStorage::existedImageForName(const std::string& imageName, vl::Size size) const {
  (void)imageName;
  (void)size;
  return nullptr;
}
