/*
 * Fills a layer's shape with a texture image, either repeated as tiles or scaled to cover the
 * area. draw gets the shape from the data provider, clips to its outline or masks with its
 * picture, and leaves the painting to paintTexture. The image is the placeholder, the referenced
 * texture or a default tile, in that order, and is recoloured from its dominant colour towards the
 * key colour. The recoloured pixels are cached for one image and key colour. A recursive mutex
 * guards the textures and these pixels, because the methods that lock it call each other.
 */
#include "Core3/VL3TextureUnit.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "ArchiveKeys.h"
#include "Core3/VL3DataProvider2D.h"
#include "Core3/VL3ImageDataSource.h"
#include "Filters/VLKeyColorFilter.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Graphics/AffineTransform.h"
#include "Platform/Graphics/GraphicsContext.h"
#include "Platform/ImageFilter/FilterContext.h"
#include "Platform/ImageFilter/FilterValues.h"
#include "VLWorkspace.h"
#include "VelloraColorAdditions.h"
#include "VelloraFilterImageAdditions.h"
#include "VelloraGraphicsContextAdditions.h"
#include "VelloraImageAdditions.h"
#include "VelloraStringAdditions.h"

VL_DEFINE_OBJECT(VL3TextureUnit, VL3Unit2D)

using VelloraFilterImageAdditions::applyFilter;

namespace {

// Old files (before build 602) kept absolute texture paths.
constexpr double kRelativeTextureBuild = 602;

std::string lastPathComponent(const std::string& path) { return std::filesystem::path(path).filename().string(); }

// Sides of the tiled area beyond which nothing is rendered.
constexpr double kMaxPixelSide = 32767;

// The texture's size: pixels when its first representation is a bitmap,
// else its point size.
vl::Size textureSize(const vl::Image& image) {
  // Only the first representation counts. A bitmap of 600 x 400 pixels shown at 300 x 200 points
  // gives 600 x 400 here.
  const auto& reps = image.representations();
  if (!reps.empty())
    if (auto bitmap = std::dynamic_pointer_cast<vl::BitmapImageRep>(reps.front()))
      return {double(bitmap->pixelsWide()), double(bitmap->pixelsHigh())};
  return image.size();
}

// Premultiplied RGBA pixels drawn into dest with copy compositing.
void drawPixelsCopying(vl::GraphicsContext& context, const std::vector<uint8_t>& rgba, int w, int h,
                       const vl::Rect& dest) {
  // A buffer too short for its stated size is not drawn, since cairo would read past its end. The
  // product is taken in size_t because 32767 x 32767 x 4 does not fit a 32-bit int.
  if (w < 1 || h < 1 || rgba.size() < size_t(w) * size_t(h) * 4) return;
  context.saveGraphicsState();
  // The source operator replaces what is in dest, alpha included, instead of blending over it. The
  // saved state keeps this operator from reaching later drawing.
  context.setCompositingOperator(CAIRO_OPERATOR_SOURCE);
  context.drawImage(rgba.data(), w, h, w * 4, vl::PixelFormat::RGBA8888Premultiplied, dest, 1.0);
  context.restoreGraphicsState();
}

// The columns [x0, x1) and rows [y0, y1) (row 0 at the top) of a w x h
// picture drawn into dest that the context's clip can show, with a margin for
// the smoothing filter.
struct PixelSpan {
  int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  bool empty() const { return x1 <= x0 || y1 <= y0; }
  // The part of dest these pixels cover, as drawImage lays the whole picture.
  vl::Rect destIn(const vl::Rect& dest, int w, int h, bool flipped) const {
    // Rows count from the top, so an unflipped context measures them down from maxY. For dest
    // 0,0,100,50 and a 200 x 100 picture, columns 20..60 and rows 10..30 give x 10, width 20,
    // height 10, and y 35 unflipped or 5 flipped.
    const double pw = dest.width() / w, ph = dest.height() / h;
    const double top = flipped ? dest.minY() + y0 * ph : dest.maxY() - y1 * ph;
    return vl::Rect(dest.minX() + x0 * pw, top, (x1 - x0) * pw, (y1 - y0) * ph);
  }
};

PixelSpan clippedSpan(vl::GraphicsContext& context, const vl::Rect& dest, int w, int h) {
  PixelSpan span{0, w, 0, h};
  double cx0 = 0, cy0 = 0, cx1 = 0, cy1 = 0;
  // Cairo reports the clip in user space, the same coordinates as dest. An empty clip or an empty
  // dest yields an empty span, and the check also keeps the divisions below from dividing by zero.
  cairo_clip_extents(context.cairo(), &cx0, &cy0, &cx1, &cy1);
  if (!(cx1 > cx0) || !(cy1 > cy0) || !(dest.width() > 0) || !(dest.height() > 0)) return {};
  constexpr int kMargin = 2;
  const double px = w / dest.width(), py = h / dest.height();
  // The limits are applied while the value is still a double, because converting a double outside
  // int's range is undefined. With dest 100 wide, 200 pixels and a clip from 30 to 40, the columns
  // are 60 - 2 = 58 to 80 + 2 = 82.
  auto clampTo = [](double v, int hi) { return static_cast<int>(std::clamp(v, 0.0, static_cast<double>(hi))); };
  span.x0 = clampTo(std::floor((cx0 - dest.minX()) * px) - kMargin, w);
  span.x1 = clampTo(std::ceil((cx1 - dest.minX()) * px) + kMargin, w);
  // Rows count from the picture's top, which is dest's top edge as drawn.
  const double r0 = context.isFlipped() ? (cy0 - dest.minY()) * py : (dest.maxY() - cy1) * py;
  const double r1 = context.isFlipped() ? (cy1 - dest.minY()) * py : (dest.maxY() - cy0) * py;
  span.y0 = clampTo(std::floor(r0) - kMargin, h);
  span.y1 = clampTo(std::ceil(r1) + kMargin, h);
  return span;
}

}  // namespace

void VL3TextureUnit::registerProperties(vl::ClassInfo& info) {
  info.add(
      Keys::dataRef,
      [](const vl::Object& o) {
        const auto& ref = static_cast<const VL3TextureUnit&>(o).dataRef();
        return ref ? vl::Value(*ref) : vl::Value();
      },
      [](vl::Object& o, const vl::Value& v) {
        // A value that is not a string clears the reference.
        static_cast<VL3TextureUnit&>(o).setDataRef(v.isString() ? std::optional<std::string>(v.stringValue())
                                                                : std::nullopt);
      });
  info.property(Keys::type, &VL3TextureUnit::type, &VL3TextureUnit::setType);
  info.property(Keys::textureScale, &VL3TextureUnit::textureScale, &VL3TextureUnit::setTextureScale);
  info.property(Keys::phase, &VL3TextureUnit::phase, &VL3TextureUnit::setPhase);
  info.property(Keys::textureAngle, &VL3TextureUnit::textureAngle, &VL3TextureUnit::setTextureAngle);
  info.property(Keys::postEffectPath, &VL3TextureUnit::postEffectPath, &VL3TextureUnit::setPostEffectPath);
  info.property(Keys::applyPostEffect, &VL3TextureUnit::applyPostEffect, &VL3TextureUnit::setApplyPostEffect);
}

VL3TextureUnit::VL3TextureUnit() {
  setCache(std::make_shared<vl::Image>());
  VLKeyColorFilter::initialize();
  // The lookup by name may give null, so later uses test for it; the texture is then drawn in its
  // own colours.
  keyColorFilter_ = vl::Filter::withName("VLKeyColorFilter");
  if (keyColorFilter_)
    keyColorFilter_->setInput("inputAppropriateColor", vl::Value(vl::FilterColor::make(1, 1, 1, 1)));
}

void VL3TextureUnit::reportOnce(const std::string& message) {
  // Drawing asks again and again; one line per distinct failure is enough.
  if (message == lastReport_) return;
  // Only the latest message is remembered, so the sequence A, A, B, A logs A, B, A.
  lastReport_ = message;
  VLLog("%s", message.c_str());
}

void VL3TextureUnit::setDataRef(const std::optional<std::string>& ref) { assignDataRef(ref, false); }

void VL3TextureUnit::setStoredDataRef(const std::optional<std::string>& ref) { assignDataRef(ref, true); }

// Common path of both setters; stored selects which VLWorkspace lookup namedTexture uses. The same
// reference with a different stored flag may lead to another file, so the texture is dropped, but
// the key colour stays and observers are not told.
void VL3TextureUnit::assignDataRef(const std::optional<std::string>& ref, bool stored) {
  if (ref == dataRef_ && stored == storedRef_) return;
  const bool changed = ref != dataRef_;
  {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    dataRef_ = ref;
    storedRef_ = stored;
    texture_.reset();
    textureName_.clear();
    if (changed) {
      keyColor_.reset();
      showsPlaceholder_ = false;  // another picture than the one that waits
    }
  }
  // The lock is already released here, so code that reacts to the change does not run under a lock
  // taken by this method.
  setCacheInvalidate();
  if (changed) didChangeValueForKey(Keys::dataRef);
}

void VL3TextureUnit::setSearchFolder(const std::string& folder) {
  if (folder == searchFolder_) return;
  {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    searchFolder_ = folder;
    // The same reference may lead to another file in the new folder, so the loaded texture is
    // dropped and looked up again on demand.
    texture_.reset();
    textureName_.clear();
  }
  setCacheInvalidate();
}

std::string VL3TextureUnit::defaultTilePath() {
  const std::string folder = VelloraStringAdditions::appendingPathComponent(VLWorkspace::texturesFolder(), "Vector_tile");
  const std::string preferred = VelloraStringAdditions::appendingPathComponent(folder, "abstract_10.pdf");
  // With an error_code, a missing folder or unreadable path counts as no file instead of throwing.
  // The folder's first image is then used, and an empty string means there is none.
  std::error_code ec;
  if (std::filesystem::is_regular_file(preferred, ec)) return preferred;
  return VelloraStringAdditions::firstImagePathInFolder(folder).value_or(std::string());
}

// Returns the loaded texture or loads it from the reference. An image given to setTexture without
// a name is found here even when there is no reference. A failed load is not remembered, so each
// later call tries again, with reportOnce keeping the log short.
vl::ImagePtr VL3TextureUnit::namedTexture() {
  std::lock_guard<std::recursive_mutex> guard(mutex_);
  if (showsPlaceholder_) return nullptr;
  if (texture_) return texture_;
  if (!dataRef_) return nullptr;
  if (vl::ImagePtr image = storedRef_ ? VLWorkspace::loadImageByName(dataRef_, searchFolder_)
                                      : VLWorkspace::loadImageByUserPath(dataRef_, searchFolder_)) {
    texture_ = image;
    textureName_ = *dataRef_;
    return texture_;
  }
  reportOnce("Texture is not found:" + *dataRef_);
  return nullptr;
}

void VL3TextureUnit::setShowsPlaceholder(bool on) {
  if (on == showsPlaceholder_) return;
  {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    showsPlaceholder_ = on;
    // Dropping the texture in both directions makes the reference load afresh once the placeholder
    // is switched off.
    texture_.reset();
    textureName_.clear();
  }
  setCacheInvalidate();
}

vl::ImagePtr VL3TextureUnit::texture() {
  std::lock_guard<std::recursive_mutex> guard(mutex_);
  if (showsPlaceholder_) return VL3ImageDataSource::placeholderImage();
  if (vl::ImagePtr named = namedTexture()) return named;
  // The default tile is kept apart from texture_, so it never passes for the referenced image. It
  // is looked up by name before the file is read, and a valid file is registered under its path
  // for the next lookup. An invalid one is discarded, so a later call tries again.
  if (!fallback_) {
    fallbackPath_ = defaultTilePath();
    if (fallbackPath_.empty()) return nullptr;
    fallback_ = vl::Image::imageNamed(fallbackPath_);
    if (!fallback_) {
      fallback_ = vl::Image::imageWithContentsOfFile(fallbackPath_);
      if (fallback_ && fallback_->isValid())
        vl::Image::registerImage(fallbackPath_, fallback_);
      else
        fallback_.reset();
    }
  }
  return fallback_;
}

void VL3TextureUnit::setTexture(const vl::ImagePtr& image, const std::optional<std::string>& name) {
  if (!image) return;
  {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    // The current name is that of the loaded texture, or the reference if none is loaded. A call
    // that passes this name changes nothing, even with a different image object. An image without
    // a name always counts as new.
    const std::string current = texture_ ? textureName_ : dataRef_.value_or(std::string());
    const bool isNew = !name || name->empty() || *name != current;
    if (!isNew) return;
    texture_ = image;
    textureName_ = name.value_or(std::string());
    // An unnamed image leaves the reference alone, so serialize still writes the earlier one.
    if (name && !name->empty()) dataRef_ = *name;
    if (keyColorFilter_)
      keyColorFilter_->setInput("inputAppropriateColor",
                                vl::Value(VelloraColorAdditions::ciColor(dominantColor(image))));
  }
  if (name && !name->empty()) didChangeValueForKey(Keys::dataRef);
  setCacheInvalidate();
}

// The image must not be null, as it is dereferenced. The result is remembered for the last image
// object only, so alternating between two images measures them again each time, and an image
// altered in place keeps its old colour.
vl::Color VL3TextureUnit::dominantColor(const vl::ImagePtr& image) {
  std::lock_guard<std::recursive_mutex> guard(mutex_);
  if (image != appropriateImage_) {
    // The measure draws the whole image; it is made once per image object.
    appropriateColor_ = VelloraImageAdditions::appropriateColor(*image);
    appropriateImage_ = image;
  }
  return appropriateColor_;
}

// A colour that was set wins over the measured one. While the placeholder is shown, texture()
// returns it, so the measured colour is the placeholder's; serialize avoids this getter in that
// state.
std::optional<vl::Color> VL3TextureUnit::keyColor() {
  std::lock_guard<std::recursive_mutex> guard(mutex_);
  if (keyColor_) return keyColor_;
  if (vl::ImagePtr image = texture()) return dominantColor(image);
  return std::nullopt;
}

void VL3TextureUnit::setKeyColor(const std::optional<vl::Color>& color) {
  {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    keyColor_ = color;
  }
  setCacheInvalidate();
}

void VL3TextureUnit::setType(int32_t type) {
  type_ = type;
  setCacheInvalidate();
  didChangeValueForKey(Keys::type);
}

void VL3TextureUnit::setTextureScale(double scale) {
  textureScale_ = tileScale(scale, "Texture scale");
  setCacheInvalidate();
  didChangeValueForKey(Keys::textureScale);
}

void VL3TextureUnit::setPhase(vl::Point phase) {
  phase_ = tilePhase(phase, "Texture phase");
  setCacheInvalidate();
  didChangeValueForKey(Keys::phase);
}

void VL3TextureUnit::setTextureAngle(double angle) {
  textureAngle_ = finiteNumber(angle, "Texture angle");
  setCacheInvalidate();
  didChangeValueForKey(Keys::textureAngle);
}

// Takes a file path as a string or the composition itself as data. A path is only opened in
// serialize, which stores the file's contents.
void VL3TextureUnit::setPostEffectPath(const vl::Value& pathOrData) {
  postEffectPath_ = pathOrData;
  setCacheInvalidate();
  didChangeValueForKey(Keys::postEffectPath);
}

void VL3TextureUnit::setApplyPostEffect(bool on) {
  if (on == applyPostEffect_) return;
  {
    // _imageAfterFilterForImage rejects null images, so an empty cache key cannot match the next
    // request.
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    cacheKeyImage_.reset();  // forces a new result
    applyPostEffect_ = on;
  }
  setCacheInvalidate();
  didChangeValueForKey(Keys::applyPostEffect);
}

vl::FilterImagePtr VL3TextureUnit::_imageAfterFilterForImage(const vl::ImagePtr& image) {
  if (!image) return nullptr;
  std::lock_guard<std::recursive_mutex> guard(mutex_);
  // Without a composition engine a post effect leaves the recolouring in place.
  const std::optional<vl::Color> key = keyColor();
  if (colorizedImageCache_ && cacheKeyImage_ == image && cacheKeyColor_ == key) return colorizedImageCache_;
  // The old result goes before the new one is made, so a failure further down leaves nothing stale
  // to be drawn, and the next call tries again.
  colorizedImageCache_.reset();
  colorizedPixels_.clear();
  colorizedWidth_ = colorizedHeight_ = 0;
  vl::FilterImagePtr input = VelloraFilterImageAdditions::CIImage(*image);
  if (!input) return nullptr;
  vl::FilterImagePtr output = input;
  if (keyColorFilter_) {
    keyColorFilter_->setInputImage(input);
    if (key) keyColorFilter_->setInput("inputKeyColor", vl::Value(VelloraColorAdditions::ciColor(*key)));
    // The reference colour is measured on the unit's own texture, and on the given image only when
    // there is none. Without a set key colour, keyColor() measures that same texture, so the
    // filter gets the same colour for both inputs.
    vl::ImagePtr own = texture();
    keyColorFilter_->setInput("inputAppropriateColor",
                              vl::Value(VelloraColorAdditions::ciColor(dominantColor(own ? own : image))));
    if (vl::FilterImagePtr shifted = keyColorFilter_->outputImage()) output = shifted;
    // The output has to be taken before this. The filter is a member used again for other images,
    // so it is left without an input.
    keyColorFilter_->setInputImage(nullptr);
  }
  // Rendered once: every later draw of this image and key colour reuses the pixels.
  const vl::Rect extent = output->extent().integral();
  // The extent was rounded to whole pixels, and its origin is passed on below so that the bitmap
  // keeps its place. An extent without area, or with a side over the limit, counts as a failure.
  const int w = static_cast<int>(extent.width()), h = static_cast<int>(extent.height());
  if (w < 1 || h < 1 || w > kMaxPixelSide || h > kMaxPixelSide) return nullptr;
  colorizedPixels_ = vl::FilterContext::shared().createRGBA8(output, extent);
  if (colorizedPixels_.size() < size_t(w) * size_t(h) * 4) {
    colorizedPixels_.clear();
    return nullptr;
  }
  colorizedWidth_ = w;
  colorizedHeight_ = h;
  colorizedImageCache_ = vl::FilterImage::imageWithBitmap(colorizedPixels_.data(), w, h, size_t(w) * 4,
                                                          vl::BitmapFormat::RGBA8Premultiplied, extent.origin);
  // The keys are set last, so they describe only a finished result.
  cacheKeyColor_ = key;
  cacheKeyImage_ = image;
  return colorizedImageCache_;
}

void VL3TextureUnit::draw(const vl::Rect& rect, float scale, const vl::Rect&) {
  vl::GraphicsContext* context = VelloraGraphicsContextAdditions::currentContext();
  if (!context) return;
  std::lock_guard<std::recursive_mutex> guard(mutex_);
  context->saveGraphicsState();
  const vl::ImagePtr texture = this->texture();
  const vl::Size size = texture ? textureSize(*texture) : vl::Size();
  // Written as a negation so that a NaN size is refused as well. This covers both a missing
  // texture and one without area.
  if (!(size.width > 0 && size.height > 0)) {
    reportOnce("[VL3TextureUnit draw:clipRect:]; zero size");
    context->restoreGraphicsState();
    return;
  }
  VL3DataProvider2D* provider = dataProvider().get();
  const bool imageProvider = provider && provider->isImageProvider();
  vl::Rect area = rect;
  vl::Rect pictureRect;
  vl::ImagePtr picture;
  if (imageProvider) {
    const vl::Size gap = provider->gapSizeForSize(rect.size);
    // The negative inset enlarges the rectangle to make room for what the picture draws outside
    // it. For 100 x 50 at the origin with a gap of 10 x 5, area is -10,-5,120,60 and pictureRect
    // is -10,-5,121,61.
    area = rect.insetBy(-gap.width, -gap.height);
    pictureRect = vl::Rect(std::floor(area.minX()), std::floor(area.minY()), std::ceil(area.width() + 1),
                           std::ceil(area.height() + 1));
    picture = provider->imageForSize({rect.width() * scale, rect.height() * scale});
    if (!picture) {
      // Without the layer's picture there is no shape to fill.
      context->restoreGraphicsState();
      return;
    }
    // The texture is kept only where the picture is: nothing reaches beyond it.
    context->clip(vl::BezierPath::withRect(pictureRect));
  } else {
    std::shared_ptr<vl::BezierPath> outline = provider ? provider->bezierPathForSize(rect.size) : nullptr;
    if (!outline) {
      context->restoreGraphicsState();
      return;
    }
    // The outline starts at 0,0, so the origin is moved to rect for clipping and then moved back,
    // because paintTexture works in the outer coordinates. An empty outline adds no clip.
    if (!outline->isEmpty()) {
      context->concat(vl::AffineTransform::translation(rect.minX(), rect.minY()));
      context->clip(*outline);
      context->concat(vl::AffineTransform::translation(-rect.minX(), -rect.minY()));
    }
  }
  if (area.width() > 0 && area.height() > 0) paintTexture(*context, area, scale);
  // Keeps the painted texture only as far as the picture is opaque, so it has to come after the
  // painting. The outline case needs no such step, as its clip has already shaped the result.
  if (picture) picture->drawInRect(context->cairo(), pictureRect, vl::Rect(), CAIRO_OPERATOR_DEST_IN, 1.0);
  // Reached only after a painting attempt; the early returns above do not mark the cache as valid.
  recordDraw(scale, rect);
  markCacheValid();
  context->restoreGraphicsState();
}

// Called by draw with the mutex held and the clip set. A is in user space and scale gives the
// pixels per unit. Tiles are rendered at pixel size through filters, while the other types let the
// context scale the cached pixels.
void VL3TextureUnit::paintTexture(vl::GraphicsContext& context, const vl::Rect& A, float scale) {
  const vl::ImagePtr T = texture();
  vl::FilterImagePtr image = _imageAfterFilterForImage(T);
  if (!image) {
    reportOnce("Texture cannot be drawn:" + dataRef_.value_or(fallbackPath_));
    return;
  }
  const vl::Size tsize = textureSize(*T);
  const double tw = tsize.width, th = tsize.height;
  const double cx = A.midX(), cy = A.midY();
  const double s = scale;

  if (type_ == kTile) {
    if (scaleFactorNeedsSetup()) {
      // Older files kept the tile scale relative to the drawing's diagonal.
      const double dA = std::hypot(A.width(), A.height()), dT = std::hypot(tw, th);
      // Done at the first draw because the area's size is needed. With a 300 x 400 area (diagonal
      // 500), a 60 x 80 texture (diagonal 100), a stored scale of 0.5 and a divisor of 1, the
      // result is 5 x 0.5 = 2.5. Clearing the flag keeps the conversion from being applied twice.
      textureScale_ = tileScale(dA / dT * (textureScale_ / storageDivisor()), nullptr);
      setScaleFactorNeedsSetup(false);
    }
    const double e = static_cast<float>(textureScale_ * scaleFactor());
    // e is a divisor in the transform below, so zero, infinity and NaN have to be stopped here.
    if (!(std::fabs(e * s) > 0) || !std::isfinite(e) || !(s > 0)) {
      reportOnce("Texture scale " + std::to_string(e) + " leaves no tile to draw");
      return;
    }
    // The phase is a fraction of the area: 0.5 with a width of 200 starting at 10 puts ox at 110.
    // With no rotation, e = 2, s = 2 and ox = 10, image point 5 lands on pixel 2 x (10 + 2 x 5) =
    // 40.
    const double ox = A.minX() + phase_.x * A.width(), oy = A.minY() + phase_.y * A.height();
    // p -> s (o + c + Rot(-angle)(e p - c))
    vl::AffineTransform t = vl::AffineTransform::translation(-cx / e, -cy / e);
    t.append(vl::AffineTransform::rotationByDegrees(-textureAngle_));
    t.append(vl::AffineTransform::translation(cx / e, cy / e));
    t.append(vl::AffineTransform::scaling(static_cast<float>(e * s), static_cast<float>(e * s)));
    t.append(vl::AffineTransform::translation(ox * s, oy * s));
    const vl::Rect crop(std::floor(A.minX() * s), std::floor(A.minY() * s), std::ceil(A.width() * s),
                        std::ceil(A.height() * s));
    // Fewer than one pixel leaves nothing to render, and the upper limit is checked before the
    // sides are converted to int.
    if (!(crop.width() >= 1 && crop.height() >= 1) || crop.width() > kMaxPixelSide || crop.height() > kMaxPixelSide) {
      reportOnce("Texture area of " + std::to_string(crop.width()) + " x " + std::to_string(crop.height()) +
                 " pixels is not drawn");
      return;
    }
    vl::FilterImagePtr tiled =
        applyFilter("CIAffineTile", image, {{"inputTransform", vl::Value(vl::FilterTransform::make(t))}});
    const int w = static_cast<int>(crop.width()), h = static_cast<int>(crop.height());
    // Only the pixels the clip lets through are made: a tile of a large
    // export or preview asks for a small part of a large area.
    const PixelSpan span = clippedSpan(context, A, w, h);
    if (span.empty()) return;
    // Filter coordinates run upwards while the span's rows count from the top. With crop from y 0
    // to 100, rows 10..30 become y 70 with height 20.
    const vl::Rect part(crop.minX() + span.x0, crop.maxY() - span.y1, span.x1 - span.x0, span.y1 - span.y0);
    vl::FilterImagePtr cropped =
        applyFilter("CICrop", tiled, {{"inputRectangle", vl::Value(vl::FilterVector::withRect(part))}});
    if (!cropped) return;
    // The affine tile repeats without end, so it is rendered only after the crop. The same span
    // sets the rendered part and its place in A, which keeps separately drawn pieces aligned.
    drawPixelsCopying(context, vl::FilterContext::shared().createRGBA8(cropped, part), span.x1 - span.x0,
                      span.y1 - span.y0, span.destIn(A, w, h, context.isFlipped()));
    return;
  }

  // A type that is neither tile nor fit stretches the texture to the area, ignoring its
  // proportions.
  vl::Rect dest = A;
  if (type_ == kFit) {
    // The larger ratio makes the texture cover the area: 100 x 100 in 200 x 100 gives f = 2 and a
    // size of 200 x 200. Scales up to 0.5 add no enlargement, and 0.75 gives k = 1.5.
    const double f = std::max(A.width() / tw, A.height() / th);
    const double k = textureScale_ < 0.5 ? 1.0 : 2.0 * textureScale_;
    const double dw = tw * f * k, dh = th * f * k;
    // std::clamp passes NaN through, so it is caught first. Within -1 to 1 the texture slides over
    // its overhang without baring an edge: 200 high over an area from 0 to 100, it starts at -100,
    // -50 or 0 for phases -1, 0 and 1.
    auto clampPhase = [](double v) { return std::isnan(v) ? -1.0 : std::clamp(v, -1.0, 1.0); };
    const double px = clampPhase(phase_.x), py = clampPhase(phase_.y);
    dest = vl::Rect(cx - dw / 2 + (dw - A.width()) * px / 2, cy - dh / 2 + (dh - A.height()) * py / 2, dw, dh);
  }
  // These pixels were filled by _imageAfterFilterForImage above, so that call has to come first.
  drawPixelsCopying(context, colorizedPixels_, colorizedWidth_, colorizedHeight_, dest);
}

vl::Value VL3TextureUnit::serialize() const {
  vl::Value d = VL3Unit2D::serialize();
  vl::Dictionary& m = d.mutableDictionary();
  if (dataRef_) {
    // Only the file name of an absolute path is saved, so "/a/b/wood.png" becomes "wood.png"; a
    // relative reference is kept whole.
    m[key_styleTextureDataRef] = std::filesystem::path(*dataRef_).is_absolute() ? lastPathComponent(*dataRef_)
                                                                                 : *dataRef_;
    // The getter may load the texture for its dominant colour; the
    // placeholder's grey is no colour of the waiting picture.
    if (std::optional<vl::Color> key = showsPlaceholder_ ? keyColor_ : const_cast<VL3TextureUnit*>(this)->keyColor())
      m[key_styleTextureKeyColor] = archivedStoredColor(*key);
  }
  // Passing through uint32_t stores a negative type as a positive number, -1 as 4294967295.
  m[key_styleTextureType] = static_cast<long long>(static_cast<uint32_t>(type_));
  m[key_styleTextureScale] = textureScale_;
  m[key_styleTextureAngle] = textureAngle_;
  m[key_styleTexturePhase] = vl::stringFromPoint(phase_);
  if (postEffectPath_.isString()) {
    // The file's contents are embedded, so the document does not depend on the path. If the file
    // cannot be opened, the key is left out and saving goes on.
    std::ifstream in(postEffectPath_.stringValue(), std::ios::binary);
    if (in) {
      m[key_styleTexturePostEffect] = vl::Data(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } else {
      VLLog("Post-effect composition cannot be read: %s", postEffectPath_.stringValue().c_str());
    }
  } else if (postEffectPath_.isData()) {
    m[key_styleTexturePostEffect] = postEffectPath_;
  }
  m[key_styleTextureApplyPhotoEffect] = applyPostEffect_;
  return d;
}

bool VL3TextureUnit::deserialize(const vl::Value& dictionary, double buildVersion) {
  if (!VL3Unit2D::deserialize(dictionary, buildVersion)) return false;
  const vl::Value& d = dictionary;
  if (const vl::Value& ref = d[key_styleTextureDataRef]; ref.isString()) {
    std::string path = ref.stringValue();
    if (buildVersion < kRelativeTextureBuild && !path.empty() && path[0] == '/') {
      const std::filesystem::path p(path);
      // The root counts as a component: "/a/x.png" has three and is cut to "x.png", while "/x.png"
      // has two and stays as it is.
      if (std::distance(p.begin(), p.end()) >= 3) path = lastPathComponent(path);
    }
    // A texture loaded for another reference, or for the same one as a path
    // the user chose, would be drawn in its place.
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    if (texture_ && (textureName_ != path || !storedRef_)) {
      texture_.reset();
      textureName_.clear();
    }
    dataRef_ = path;
    storedRef_ = true;
  }
  type_ = d[key_styleTextureType].intValue();
  // Types 0 and 2 are both read as fit.
  if (type_ == 0 || type_ == 2) type_ = kFit;
  // For the fit type, 0.5 means covering the area with no further enlargement.
  if (!d.contains(key_styleTextureScale) || (buildVersion <= kScaleFactorFoldBuild && type_ == kFit))
    textureScale_ = 0.5;
  else
    textureScale_ = d[key_styleTextureScale].doubleValue();
  // Older tile scales wait for the first draw, where the area is known. Otherwise the scale factor
  // is folded in and set to 1, which keeps their product: 0.5 with a factor of 2 becomes 1.0 with
  // a factor of 1. This comes before tileScale so that the folded value is the one checked.
  if (buildVersion < kScaleFactorFoldBuild && type_ == kTile) {
    setScaleFactorNeedsSetup(true);
  } else if (scaleFactor() > 0 && type_ == kTile) {
    textureScale_ *= scaleFactor();
    storeScaleFactor(1.0);
  }
  textureScale_ = tileScale(textureScale_, "Texture scale");
  textureAngle_ = finiteNumber(d[key_styleTextureAngle].doubleValue(), "Texture angle");
  if (textureAngle_ == 0) textureAngle_ = 0;  // no negative zero
  const vl::Value& phase = d[key_styleTexturePhase];
  phase_ = phase.isString() ? tilePhase(vl::pointFromString(phase.stringValue()), "Texture phase") : vl::Point();
  // A missing key leaves the current colour, and likewise the effect and its switch below.
  if (d.contains(key_styleTextureKeyColor)) keyColor_ = unarchivedStoredColor(d[key_styleTextureKeyColor]);
  // The composition is stored as data; a stored path would name any file,
  // which saving would then read into the document.
  if (const vl::Value& effect = d[key_styleTexturePostEffect]; effect.isData())
    postEffectPath_ = effect;
  else if (d.contains(key_styleTexturePostEffect))
    VLLog("Post-effect composition that is not data left out");
  if (d.contains(key_styleTextureApplyPhotoEffect)) applyPostEffect_ = d[key_styleTextureApplyPhotoEffect].boolValue();
  return true;
}
