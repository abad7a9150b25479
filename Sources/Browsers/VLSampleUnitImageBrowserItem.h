#pragma once
// VLSampleUnitImageBrowserItem: a saved style-unit property list shown by the
// preview picture it stores under "layer preview image"; mirrored top to
// bottom when the item is flipped. The file is read at every request.
#include "Browsers/VLImageBrowserItem.h"

class VLSampleUnitImageBrowserItem : public VLImageBrowserItem {
 public:
  using VLImageBrowserItem::VLImageBrowserItem;
  static std::shared_ptr<VLSampleUnitImageBrowserItem> itemWithPath(std::optional<std::string> path);

  RepresentationType imageRepresentationType() const override { return RepresentationType::Image; }
  // The stored preview (mirrored when flipped); null for a missing or
  // unreadable file or one without a preview.
  std::shared_ptr<vl::Image> imageRepresentation() const override;
  ThumbnailMaker thumbnailMaker() const override;

  // The stored preview of the file as a picture, mirrored when asked; null
  // when there is none.
  static QImage previewOfFile(const std::string& path, bool flipped);
};
