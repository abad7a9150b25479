#pragma once
// The full-size pictures the picture grid registers in the platform's
// named-image registry ("FULLSIZE_<name>", then "FULLSIZE_<name>1", 2, ...
// when a name is taken). The registry is bounded: past its capacity the least
// recently used picture is unregistered again, so browsing many folders does
// not keep every picture alive.
#include <cstddef>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace vl {
class Image;
}

class VLPictImageRegistry {
 public:
  static constexpr size_t kDefaultCapacity = 256;
  static constexpr const char* kNamePrefix = "FULLSIZE_";

  explicit VLPictImageRegistry(size_t capacity = kDefaultCapacity);
  ~VLPictImageRegistry();  // unregisters what it registered
  VLPictImageRegistry(const VLPictImageRegistry&) = delete;
  VLPictImageRegistry& operator=(const VLPictImageRegistry&) = delete;

  static VLPictImageRegistry& sharedRegistry();

  // Registers the picture under the first free name for the entry and answers that name.
  std::string registerFullSizeImage(const std::string& entryName, std::shared_ptr<vl::Image> image);
  // The picture registered under the name (none when evicted or unknown); marks it as used.
  std::shared_ptr<vl::Image> imageNamed(const std::string& name);
  size_t count() const;
  size_t capacity() const { return capacity_; }

 private:
  size_t capacity_;
  mutable std::mutex mutex_;
  std::list<std::string> order_;  // most recently used first
  std::unordered_map<std::string, std::list<std::string>::iterator> names_;
};
