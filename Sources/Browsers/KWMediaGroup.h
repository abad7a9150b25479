#pragma once
// A group of the photo library's outline (a folder, or a source's root),
// read by key like the pictures it holds.
#include <memory>
#include <string>
#include <vector>

#include "Browsers/KWMediaObject.h"
#include "Platform/Foundation/Object.h"

class KWMediaGroup : public vl::Object {
  VL_OBJECT(KWMediaGroup, vl::Object)

 public:
  struct Keys : vl::Object::Keys {
    VL_KEYS(mediaSourceIdentifier, name, typeIdentifier, childGroups, mediaObjects)
  };
  using Groups = std::vector<std::shared_ptr<KWMediaGroup>>;
  using Objects = std::vector<std::shared_ptr<KWMediaObject>>;

  const std::string& mediaSourceIdentifier() const { return mediaSourceIdentifier_; }
  void setMediaSourceIdentifier(const std::string& v) { mediaSourceIdentifier_ = v; }
  const std::string& name() const { return name_; }
  void setName(const std::string& v) { name_ = v; }
  // The kind of group within its source (KWMediaLibraryController's group types); empty for a folder.
  const std::string& typeIdentifier() const { return typeIdentifier_; }
  void setTypeIdentifier(const std::string& v) { typeIdentifier_ = v; }
  const Groups& childGroups() const { return childGroups_; }
  void setChildGroups(Groups v) { childGroups_ = std::move(v); }
  const Objects& mediaObjects() const { return mediaObjects_; }
  void setMediaObjects(Objects v) { mediaObjects_ = std::move(v); }

 private:
  std::string mediaSourceIdentifier_, name_, typeIdentifier_;
  Groups childGroups_;
  Objects mediaObjects_;
};
