#pragma once
// One picture of the photo library: a file of the custom folder or of the
// user's pictures folder, read by key like the groups that hold it.
#include <cstdint>
#include <string>

#include "Platform/Foundation/Object.h"

class KWMediaObject : public vl::Object {
  VL_OBJECT(KWMediaObject, vl::Object)

 public:
  struct Keys : vl::Object::Keys {
    VL_KEYS(identifier, mediaSourceIdentifier, name, URL, originalURL, mediaType)
  };
  // The media type of a picture.
  static constexpr uint64_t kMediaTypeImage = 2;

  const std::string& identifier() const { return identifier_; }
  void setIdentifier(const std::string& v) { identifier_ = v; }
  const std::string& mediaSourceIdentifier() const { return mediaSourceIdentifier_; }
  void setMediaSourceIdentifier(const std::string& v) { mediaSourceIdentifier_ = v; }
  const std::string& name() const { return name_; }
  void setName(const std::string& v) { name_ = v; }
  // Remote address; empty for files on disk.
  const std::string& URL() const { return url_; }
  void setURL(const std::string& v) { url_ = v; }
  // "file://" URL of the identifier.
  const std::string& originalURL() const { return originalURL_; }
  void setOriginalURL(const std::string& v) { originalURL_ = v; }
  uint64_t mediaType() const { return mediaType_; }
  void setMediaType(uint64_t v) { mediaType_ = v; }

 private:
  std::string identifier_, mediaSourceIdentifier_, name_, url_, originalURL_;
  uint64_t mediaType_ = kMediaTypeImage;
};
