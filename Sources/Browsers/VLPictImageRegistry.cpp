/*
 * Adds pictures to the platform's named-image table and removes the least recently used ones past
 * a limit. The list keeps names in order of use and the map points to their list nodes, so both
 * must change together under the mutex.
 */
#include "Browsers/VLPictImageRegistry.h"

#include "Platform/Graphics/Image.h"

// With a capacity of 0 a picture would be evicted by its own registration.
VLPictImageRegistry::VLPictImageRegistry(size_t capacity) : capacity_(capacity == 0 ? 1 : capacity) {}

VLPictImageRegistry::~VLPictImageRegistry() {
  for (const std::string& name : order_) vl::Image::registerImage(name, nullptr);
}

VLPictImageRegistry& VLPictImageRegistry::sharedRegistry() {
  static VLPictImageRegistry shared;
  return shared;
}

std::string VLPictImageRegistry::registerFullSizeImage(const std::string& entryName, std::shared_ptr<vl::Image> image) {
  std::lock_guard lock(mutex_);
  const std::string base = kNamePrefix + entryName;
  std::string name = base;
  // Asking the platform's table also avoids names registered elsewhere.
  for (size_t n = 1; vl::Image::imageNamed(name); ++n) name = base + std::to_string(n);
  vl::Image::registerImage(name, std::move(image));
  order_.push_front(name);
  names_[name] = order_.begin();
  while (order_.size() > capacity_) {
    vl::Image::registerImage(order_.back(), nullptr);
    names_.erase(order_.back());
    order_.pop_back();
  }
  return name;
}

std::shared_ptr<vl::Image> VLPictImageRegistry::imageNamed(const std::string& name) {
  std::lock_guard lock(mutex_);
  auto it = names_.find(name);
  if (it == names_.end()) return nullptr;
  // Splicing moves the node without invalidating the iterator stored in the map.
  order_.splice(order_.begin(), order_, it->second);
  return vl::Image::imageNamed(name);
}

size_t VLPictImageRegistry::count() const {
  std::lock_guard lock(mutex_);
  return order_.size();
}
