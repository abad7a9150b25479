/*
 * Titles a picture from its path and, for an SVG with a key colour, swaps the browser's thumbnail
 * maker for one that recolours a freshly loaded copy. The maker and the variant text test the same
 * two conditions and must stay in step.
 */
#include "Browsers/TextureImageObject.h"

#include <cctype>

#include "Geometry/SVG/VLSVGImageRep.h"
#include "Platform/Graphics/Image.h"
#include "VelloraImageAdditions.h"
#include "VelloraStringAdditions.h"

std::string TextureImageObject::imageTitle() const {
  return VelloraStringAdditions::deletingPathExtension(VelloraStringAdditions::lastPathComponent(mPath()));
}

bool TextureImageObject::isSVG() const {
  std::string extension = VelloraStringAdditions::pathExtension(mPath());
  // The cast keeps bytes above 127 from reaching tolower as negative values, which is undefined.
  for (char& c : extension) c = char(std::tolower(static_cast<unsigned char>(c)));
  return extension == "svg";
}

VLImageBrowserItem::ThumbnailMaker TextureImageObject::thumbnailMaker() const {
  if (!keyColor_ || !isSVG()) return VLImageBrowserItem::thumbnailMaker();
  // Path and colour are captured by value, so the maker needs neither this object nor its later
  // colour.
  return [path = mPath(), key = *keyColor_](QSize pixels) {
    // A picture of its own: the recolouring changes the representation.
    const std::shared_ptr<vl::Image> image = vl::Image::imageWithContentsOfFile(path);
    if (!image) return QImage();
    if (auto svg = std::dynamic_pointer_cast<VLSVGImageRep>(VelloraImageAdditions::SVGRep(*image)))
      svg->setKeyColor(key);
    return fitted(qImageOf(*image), pixels);
  };
}

std::string TextureImageObject::thumbnailVariant() const {
  return keyColor_ && isSVG() ? "key " + keyColor_->description() : std::string();
}
