/*
 * Turns a content source into what a flat layer draws. Outlines pass from the source through the
 * warp unit, are joined into one path and stretched to the requested size, while an image source
 * takes the separate route of imageForSize. Both routes share cacheValid_ and size_, and reuse a
 * result only while the flag is set and the size matches. A new source, warp or post effect clears
 * the flag, and the next request does the work. The source is a raw pointer, so it must be
 * detached before it is destroyed.
 */
#include "Core3/VL3DataProvider2D.h"

#include <cmath>
#include <fstream>
#include <iterator>

#include "ArchiveKeys.h"
#include "Core3/VL3DataSource.h"
#include "Core3/VL3TransformUnit2D.h"
#include "Geometry/VLBezierPathArray.h"
#include "Geometry/VLGeometryLimits.h"
#include "Geometry/VLToolBox.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Graphics/GraphicsContext.h"
#include "Platform/Graphics/PDFImageRep.h"

VL_DEFINE_OBJECT(VL3DataProvider2D, vl::Object)

void VL3DataProvider2D::registerProperties(vl::ClassInfo& info) {
  info.property(Keys::cacheValid, &VL3DataProvider2D::cacheValid, &VL3DataProvider2D::setCacheValid);
  // This key and the next two have no setter: they follow from the source and the last recorded
  // size. A new source is announced through cacheValid, not through them.
  info.property(Keys::sourceType, &VL3DataProvider2D::sourceType);
  info.property(Keys::isImageProvider, &VL3DataProvider2D::isImageProvider);
  info.property(Keys::extendSize, &VL3DataProvider2D::extendSize);
  info.property(Keys::transformUnit, &VL3DataProvider2D::transformUnit, &VL3DataProvider2D::setTransformUnit);
  info.property(Keys::postEffectPath, &VL3DataProvider2D::postEffectPath, &VL3DataProvider2D::setPostEffectPath);
}

VL3DataProvider2D::VL3DataProvider2D() = default;
VL3DataProvider2D::~VL3DataProvider2D() = default;

void VL3DataProvider2D::assignDataSource(VL3DataSource* source) {
  if (source == dataSource_) return;
  dataSource_ = source;
  // With the old size forgotten, the first outline request for the new source counts as a change
  // of size and is rebuilt and recorded. Detaching with null leaves the size alone.
  if (source) size_ = {};
  setCacheInvalidate();
}

void VL3DataProvider2D::setTransformUnit(std::shared_ptr<VL3TransformUnit2D> unit) {
  // The old subscription ends before the unit is replaced, so later changes in the former unit
  // cannot invalidate this provider.
  transformObservation_.reset();
  transformUnit_ = std::move(unit);
  if (transformUnit_)
    transformObservation_ =
        transformUnit_->observe(VL3TransformUnit2D::Keys::cacheValid, [this](const vl::Value& valid) {
          // Only a change to false matters here: a unit that becomes valid again says nothing
          // about the results cached in this class.
          if (!valid.boolValue()) setCacheInvalidate();
        });
  didChangeValueForKey(Keys::transformUnit);
  setCacheInvalidate();
}

bool VL3DataProvider2D::isSplineTransform() const {
  return transformUnit_ && transformUnit_->isSplineTransform();
}

// The flag is stored before the notice goes out, so observers that read it back see the new value.
// The notice is sent even when the value is unchanged.
void VL3DataProvider2D::setCacheValid(bool valid) {
  cacheValid_ = valid;
  didChangeValueForKey(Keys::cacheValid);
}

int VL3DataProvider2D::sourceType() const { return dataSource_ ? dataSource_->sourceType() : -1; }

bool VL3DataProvider2D::isSourcePath() const {
  const int type = sourceType();
  return type == VL3DataSource::Text || type == VL3DataSource::Shape;
}

bool VL3DataProvider2D::isImageProvider() const { return dataSource_ && dataSource_->isImageSource(); }

std::shared_ptr<VLBezierPathArray> VL3DataProvider2D::instantBezierPathArrayForSize(vl::Size size) {
  if (!dataSource_) return nullptr;
  std::shared_ptr<VLBezierPathArray> array = dataSource_->bezierPathArrayForSize(size);
  // An empty array, or one whose first path is empty, is answered as it came, neither warped nor
  // moved.
  if (!array || array->count() == 0 || array->objectAtIndex(0)->isEmpty()) return array;
  std::shared_ptr<VLBezierPathArray> warped;
  if (transformUnit_) {
    // The unit answers its own cached result: work on a copy.
    if (std::shared_ptr<VLBezierPathArray> result = transformUnit_->transformBezierPathArray(array))
      warped = result->copy();
  }
  // Without a unit, or when the unit gives no result, the plain outlines are used. The copy is
  // needed because translateToZero changes the array in place.
  if (!warped) warped = array->copy();
  if (!isSplineTransform()) warped->translateToZero();
  return warped;
}

std::shared_ptr<vl::BezierPath> VL3DataProvider2D::bezierPathForSize(vl::Size s) {
  if (!dataSource_ || dataSource_->isImageSource()) return nullptr;
  const bool spline = isSplineTransform();
  const bool sameSize = s.width == size_.width && s.height == size_.height;
  // For a plain warp, a first request for 200 x 100 builds the path, stretches it and records the
  // size. Asking for 200 x 100 again returns the same shared path, while 300 x 100 builds a new
  // one.
  if (!cacheValid_ || !sameSize) {
    bezierPathCache_.reset();
    const std::shared_ptr<VLBezierPathArray> array = instantBezierPathArrayForSize(s);
    if (array && array->count()) bezierPathCache_ = array->unionPath();
    // The cache was reset above, so a path here proves that array is not null and has an entry.
    // Spline envelopes are left unstretched and keep the extent the warp gave them.
    if (!spline && bezierPathCache_ && !array->objectAtIndex(0)->isEmpty())
      VLToolBox::stretchPath(bezierPathCache_.get(), s);
    cacheValid_ = true;  // valid again without telling the observers
  }
  if (!spline && !sameSize && bezierPathCache_ && !bezierPathCache_->isEmpty()) {
    VLToolBox::stretchPath(bezierPathCache_.get(), s);
    size_ = s;
  }
  return bezierPathCache_;
}

vl::ImagePtr VL3DataProvider2D::imageForSize(vl::Size s) {
  if (!isImageProvider()) return nullptr;
  // Fractions round up so that the image covers the whole request: 100.2 x 50 becomes 101 x 50,
  // and 100.7 x 50 then hits the same cached image.
  const vl::Size rounded{std::ceil(s.width), std::ceil(s.height)};
  if (cacheValid_ && imageCache_ && rounded.width == size_.width && rounded.height == size_.height) return imageCache_;
  gapSize_ = {};
  const vl::ImagePtr image = dataSource_->image();
  // A missing image, or one without representations, takes the drawing route as well; a missing
  // one yields a bitmap with nothing drawn on it.
  const bool vector = !image || image->representations().empty() ||
                      std::string(image->representations().front()->className()) == vl::PDFImageRep::kClassName;
  if (vector) {
    // The bitmap refuses sizes it cannot hold; the casts here must not overflow first.
    const int w = static_cast<int>(VLGeometryLimits::integerPart(rounded.width, -1, INT32_MAX));
    const int h = static_cast<int>(VLGeometryLimits::integerPart(rounded.height, -1, INT32_MAX));
    std::unique_ptr<vl::GraphicsContext> context = vl::GraphicsContext::bitmap(w, h);
    if (!context) {
      VLLog("VL3DataProvider2D: cannot make an image of %d x %d", w, h);
      // The flag and the size stay untouched on failure, so the image is not recorded as done for
      // this size.
      return nullptr;
    }
    if (image) image->drawInRect(context->cairo(), vl::Rect(0, 0, rounded.width, rounded.height));
    context->finish();
    imageCache_ = vl::Image::imageWithRepresentation(vl::BitmapImageRep::fromQImage(context->image()));
    if (imageCache_) imageCache_->setSize(rounded);
  } else {
    // The source's own image object is shared, not copied or resized, so changing it through this
    // cache would change the source's image too.
    imageCache_ = image;
  }
  size_ = rounded;
  cacheValid_ = true;
  return imageCache_;
}

// The stored gap is a fraction of the size, scaled separately for width and height.
vl::Size VL3DataProvider2D::gapSizeForSize(vl::Size s) { return {s.width * gapSize_.width, s.height * gapSize_.height}; }

void VL3DataProvider2D::setPostEffectPath(const vl::Value& pathOrData) {
  postEffectPath_ = pathOrData;
  imageCache_.reset();
  setCacheInvalidate();
  didChangeValueForKey(Keys::postEffectPath);
}

vl::Value VL3DataProvider2D::serialize() const {
  vl::Dictionary d;
  if (transformUnit_) d[key_transformUnit] = transformUnit_->serialize();
  // Bytes that are already in memory are written back unchanged.
  if (postEffectPath_.isData()) {
    d[key_styleTexturePostEffect] = postEffectPath_;
  } else if (postEffectPath_.isString()) {
    std::ifstream in(postEffectPath_.stringValue(), std::ios::binary);
    vl::Data bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad() || !in.eof() || bytes.empty())
      VLLog("VL3DataProvider2D: the composition %s cannot be read, left out", postEffectPath_.stringValue().c_str());
    else
      d[key_styleTexturePostEffect] = vl::Value(std::move(bytes));
  }
  return vl::Value(std::move(d));
}

bool VL3DataProvider2D::deserialize(const vl::Value& dictionary, double buildVersion) {
  if (!dictionary.isDictionary()) {
    VLLog("VL3DataProvider2D: stored provider is not a dictionary");
    return false;
  }
  // The existing unit reads the values in place, so the observation made in setTransformUnit stays
  // attached to it.
  if (dictionary.contains(key_transformUnit) && transformUnit_)
    transformUnit_->deserialize(dictionary[key_transformUnit], buildVersion);
  // Without stored bytes the current effect is kept.
  if (dictionary[key_styleTexturePostEffect].isData()) postEffectPath_ = dictionary[key_styleTexturePostEffect];
  setCacheInvalidate();
  return true;
}
