/*
 * Renders a shape lit by a small ball picture and stores the settings of that look. The setters
 * put their values in fields and notify; draw later reads those fields under one mutex. It first
 * gets a white picture of the shape from rebuildMaskPicture, reusing the last one while scale and
 * rectangle match, then runs it through height field, optional hue turn and shading filter, and
 * lastly cuts the result back to the picture's alpha. saveData and deserialize exchange the preset
 * as a folder and file name instead of a full path, and deserialize also converts the units of
 * older documents.
 */
#include "Core3/VL3ShaderUnit.h"

#include <cmath>
#include <filesystem>

#include "ArchiveKeys.h"
#include "Core3/VL3DataProvider2D.h"
#include "Core3/VL3MaskUnit.h"
#include "Core3/VL3Shader.h"
#include "Filters/VLEffectFilters.h"
#include "Platform/Foundation/ConfinedPath.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Graphics/GraphicsContext.h"
#include "Platform/ImageFilter/FilterContext.h"
#include "VLPreferencesController.h"
#include "VLWorkspace.h"
#include "VelloraGraphicsContextAdditions.h"

VL_DEFINE_OBJECT(VL3ShaderUnit, VL3Unit2D)

namespace {

constexpr const char* kCustomCategory = "Custom";

// Removes root and the separator behind it from the front of path.
bool removeRoot(std::string& path, const std::string& root) {
  // A path equal to the root is left alone, because nothing would remain of it. An empty root
  // matches nothing.
  if (root.empty() || path.size() <= root.size() || path.compare(0, root.size(), root) != 0) return false;
  if (root.back() == '/') {
    path.erase(0, root.size());
    return true;
  }
  // The root has to end at a separator, so that with the root "/data" the path "/data/a.xml"
  // becomes "a.xml" while "/database/a.xml" stays whole.
  if (path[root.size()] != '/') return false;
  path.erase(0, root.size() + 1);
  return true;
}

}  // namespace

void VL3ShaderUnit::registerProperties(vl::ClassInfo& info) {
  info.property(Keys::radiusHFFM, &VL3ShaderUnit::radiusHFFM, &VL3ShaderUnit::setRadiusHFFM);
  info.property(Keys::minRadiusHFFM, &VL3ShaderUnit::minRadiusHFFM, &VL3ShaderUnit::setMinRadiusHFFM);
  info.property(Keys::rotate, &VL3ShaderUnit::rotate, &VL3ShaderUnit::setRotate);
  info.property(Keys::angleHue, &VL3ShaderUnit::angleHue, &VL3ShaderUnit::setAngleHue);
  info.property(Keys::shaderShape, &VL3ShaderUnit::shaderShape, &VL3ShaderUnit::setShaderShape);
  // The path is optional, so it is registered through two converters: no path reads as an empty
  // value, and writing a value that is not a string clears the path.
  info.add(
      Keys::pathToShaderFile,
      [](const vl::Object& o) {
        const auto& path = static_cast<const VL3ShaderUnit&>(o).pathToShaderFile();
        return path ? vl::Value(*path) : vl::Value();
      },
      [](vl::Object& o, const vl::Value& v) {
        static_cast<VL3ShaderUnit&>(o).setPathToShaderFile(v.isString() ? std::optional<std::string>(v.stringValue())
                                                                        : std::nullopt);
      });
}

// The filters are registered before they are looked up by name. The three objects are then kept
// for the life of the unit, so draw resets their inputs each time and checks them for null.
VL3ShaderUnit::VL3ShaderUnit() {
  VLEffectFilters::registerFilters();
  shadingFilter_ = vl::Filter::withName("VLShadingFilter");
  hffmFilter_ = vl::Filter::withName("CIHeightFieldFromMask");
  hueFilter_ = vl::Filter::withName("CIHueAdjust");
}

void VL3ShaderUnit::setShader(std::shared_ptr<VL3Shader> shader) {
  shader_ = std::move(shader);
  setCacheInvalidate();
}

// A preset with an empty path counts as having none. draw then takes the default ball and saveData
// stores nothing.
std::optional<std::string> VL3ShaderUnit::pathToShaderFile() const {
  if (!shader_ || !shader_->path() || shader_->path()->empty()) return std::nullopt;
  return shader_->path();
}

void VL3ShaderUnit::setPathToShaderFile(const std::optional<std::string>& path) {
  std::shared_ptr<VL3Shader> shader = VL3Shader::shaderWithPath(path);
  // A newly made preset does not know the profile chosen here, so it gets the shape before
  // setShader installs it.
  shader->setShaderShape(shaderShape_);
  setShader(std::move(shader));
  didChangeValueForKey(Keys::pathToShaderFile);
}

void VL3ShaderUnit::setRadiusHFFM(double radius) {
  radiusHFFM_ = effectLength(radius, "Shading radius");
  setCacheInvalidate();
  didChangeValueForKey(Keys::radiusHFFM);
}

void VL3ShaderUnit::setMinRadiusHFFM(double radius) {
  minRadiusHFFM_ = effectLength(radius, "Shading radius");
  didChangeValueForKey(Keys::minRadiusHFFM);
}

void VL3ShaderUnit::setRotate(double degrees) {
  // The remainder keeps the sign: 370 becomes 10 and -370 becomes -10. Finiteness is dealt with
  // first, since fmod of an infinity gives no number.
  rotate_ = std::fmod(finiteNumber(degrees, "Shading rotation"), 360.0);
  setCacheInvalidate();
  didChangeValueForKey(Keys::rotate);
}

void VL3ShaderUnit::setAngleHue(double radians) {
  angleHue_ = finiteNumber(radians, "Shading hue angle");
  setCacheInvalidate();
  didChangeValueForKey(Keys::angleHue);
}

void VL3ShaderUnit::setShaderShape(int32_t shape) {
  shaderShape_ = shape;
  minRadiusHFFM_ = 1.0;
  // The shape is held both here and in the preset. The copy in this unit is what
  // setPathToShaderFile and deserialize hand to a preset that arrives later.
  if (shader_) shader_->setShaderShape(shape);
  setCacheInvalidate();
  didChangeValueForKey(Keys::shaderShape);
}

void VL3ShaderUnit::assignMaskUnit(std::shared_ptr<VL3MaskUnit> mask) {
  // Assigning the same unit again keeps the cached picture valid.
  if (mask == maskUnit_) return;
  maskUnit_ = std::move(mask);
  setCacheInvalidateNoKVO();
}

bool VL3ShaderUnit::clipRectUsed(const vl::Rect& rect) const {
  // Without a cut in the last draw there is no rectangle worth comparing, and cacheClipRectTmp_
  // may be left from an earlier draw.
  if (!clipRectUsedTmp_) return false;
  const vl::Rect& c = cacheClipRectTmp_;
  return std::abs(rect.minX() - c.minX()) > 10 || std::abs(rect.maxX() - c.maxX()) > 10 ||
         std::abs(rect.minY() - c.minY()) > 10 || std::abs(rect.maxY() - c.maxY()) > 10;
}

bool VL3ShaderUnit::rebuildMaskPicture(const vl::Rect& rect, float scale, vl::Size framePoints, int pixelWidth,
                                       int pixelHeight) {
  // Paints the shape in opaque white on a transparent bitmap of the whole frame, multiplies it by
  // the layer mask if there is one, and keeps the result twice: as the unit's cached image and as
  // the filter input ciCacheImage_. A missing bitmap or provider returns before either is set.
  VL3DataProvider2D* provider = dataProvider().get();
  std::unique_ptr<vl::GraphicsContext> bitmap = vl::GraphicsContext::bitmap(pixelWidth, pixelHeight);
  if (!bitmap || !provider) return false;
  const vl::Rect all(0, 0, pixelWidth, pixelHeight);
  bitmap->clearRect(all);
  bitmap->setFillColor({1, 1, 1, 1});
  bitmap->saveGraphicsState();
  if (provider->isImageProvider()) {
    bitmap->concat(vl::AffineTransform::scaling(scale, scale));
    vl::ImagePtr image = provider->imageForSize({rect.width() * scale, rect.height() * scale});
    const vl::Size gap = provider->gapSizeForSize(rect.size);
    const vl::Rect grown = rect.insetBy(-gap.width, -gap.height);
    // The white area is rounded inwards to whole points, so edges at 9.5 and 60.5 fill from 10 to
    // 60. Drawing the image with DEST_IN then keeps the white in proportion to the image's alpha,
    // so its colours do not matter.
    const double x0 = std::ceil(grown.minX()), y0 = std::ceil(grown.minY());
    bitmap->fillRect(vl::Rect(x0, y0, std::floor(grown.maxX()) - x0, std::floor(grown.maxY()) - y0));
    if (image) image->drawInRect(bitmap->cairo(), grown, vl::Rect(), CAIRO_OPERATOR_DEST_IN, 1.0);
  } else if (std::shared_ptr<vl::BezierPath> outline = provider->bezierPathForSize(rect.size)) {
    if (!outline->isEmpty()) {
      // The context is scaled first and moved second, so the move is in points. The outline is
      // built for a size alone and has to be brought to the rectangle's origin.
      bitmap->concat(vl::AffineTransform::scaling(scale, scale));
      bitmap->concat(vl::AffineTransform::translation(rect.minX(), rect.minY()));
      bitmap->fill(*outline);
    }
  }
  // Drops the scaling, because the mask below is drawn in pixels over the entire bitmap.
  bitmap->restoreGraphicsState();
  if (maskUnit_ && maskUnit_->isMask()) {
    vl::FilterImagePtr mask = maskUnit_->maskImageForRect(vl::Rect(rect.origin, framePoints), scale);
    if (mask && !mask->isInfinite()) {
      std::vector<uint8_t> rgba = VelloraGraphicsContextAdditions::filterContextByPrefs().createRGBA8(mask, all);
      // drawImage reads width x height x 4 bytes, so a buffer of another size is not used and the
      // shape stays unmasked.
      if (rgba.size() == size_t(pixelWidth) * size_t(pixelHeight) * 4) {
        vl::GraphicsContext& c = *bitmap;
        c.saveGraphicsState();
        // DEST_IN multiplies what is already painted by the mask's alpha: coverage 1 under a mask
        // alpha of 0.5 becomes 0.5.
        c.setCompositingOperator(CAIRO_OPERATOR_DEST_IN);
        c.drawImage(rgba.data(), pixelWidth, pixelHeight, pixelWidth * 4, vl::PixelFormat::RGBA8888Premultiplied, all);
        c.restoreGraphicsState();
      }
    }
  }
  std::vector<uint8_t> pixels = bitmap->copyPixels(vl::PixelFormat::RGBA8888Premultiplied);
  auto rep = std::make_shared<vl::BitmapImageRep>(pixelWidth, pixelHeight);
  if (rep->byteCount() == pixels.size()) std::copy(pixels.begin(), pixels.end(), rep->bitmapData());
  auto picture = std::make_shared<vl::Image>(vl::Size(pixelWidth, pixelHeight));
  picture->addRepresentation(rep);
  // draw reuses this picture as long as cache(), cacheScale() and cacheRect() agree with its
  // arguments, so the picture and its scale and rectangle are recorded together.
  setCache(picture);
  markCacheValid();
  recordDraw(scale, rect);
  ciCacheImage_ = vl::FilterImage::imageWithBitmap(pixels.data(), pixelWidth, pixelHeight, size_t(pixelWidth) * 4);
  return ciCacheImage_ != nullptr;
}

void VL3ShaderUnit::draw(const vl::Rect& rect, float scale, const vl::Rect& clipRect) {
  // Held for the whole draw, since the filters, the mask picture and the clip fields are shared by
  // all draws of this unit.
  std::lock_guard<std::mutex> lock(drawMutex_);
  vl::GraphicsContext* context = VelloraGraphicsContextAdditions::currentContext();
  // The negated comparison also turns away a scale that is not a number.
  if (!context || !(scale > 0) || !std::isfinite(scale)) return;
  const double x = rect.minX(), y = rect.minY(), w = rect.width(), h = rect.height();
  // The frame starts at the context's origin and repeats the rectangle's offset as a margin on the
  // far side. A rectangle at (10, 10) of 100 x 50 gives 120 x 70 points, or 240 x 140 pixels at
  // scale 2.
  const vl::Size frame(2 * x + w, 2 * y + h);
  const double pw = std::ceil(frame.width * scale), ph = std::ceil(frame.height * scale);
  // Tested as doubles, before the conversion to int, where a huge or undefined value would have no
  // valid result.
  if (!(pw >= 1 && ph >= 1) || pw > 32768 || ph > 32768) {
    VLLog("A shading of %.0f x %.0f pixels is not drawn", pw, ph);
    return;
  }
  const int pixelWidth = static_cast<int>(pw), pixelHeight = static_cast<int>(ph);
  VL3DataProvider2D* provider = dataProvider().get();

  context->saveGraphicsState();
  if (maskUnit_ && maskUnit_->isMask() && provider && !provider->isImageProvider()) {
    // The shape's area becomes transparent before the masked shading covers it.
    if (std::shared_ptr<vl::BezierPath> outline = provider->bezierPathForSize(rect.size)) {
      context->saveGraphicsState();
      // The outline is clipped at the rectangle's position, then the move is undone. The clip
      // stays where it was set while the clearing uses frame coordinates again.
      context->concat(vl::AffineTransform::translation(x, y));
      context->clip(*outline);
      context->concat(vl::AffineTransform::translation(-x, -y));
      context->clearRect(vl::Rect(0, 0, pw, ph));
      context->restoreGraphicsState();
    }
  }
  if (!cache() || cacheScale() != scale || !(cacheRect() == rect)) {
    // Dropped before the rebuild, so that a failed one leaves null and draw stops below instead of
    // shading the previous shape.
    ciCacheImage_.reset();
    rebuildMaskPicture(rect, scale, frame, pixelWidth, pixelHeight);
  }
  context->restoreGraphicsState();
  if (!ciCacheImage_) return;
  if (!shadingFilter_ || !hffmFilter_ || !hueFilter_) {
    VLLog("Shading is not drawn: the shading filters are not available");
    return;
  }

  // A preset without a path shades with the default ball, like no preset.
  vl::FilterImagePtr ball = pathToShaderFile() ? shader_->shaderImage() : VL3Shader::testShadingImage();
  if (!ball) {
    VLLog("Shading is not drawn: the preset %s gives no ball", pathToShaderFile().value_or("").c_str());
    return;
  }
  hffmFilter_->setDefaults();
  // The radius is kept in points and the mask picture is in pixels: a radius of 4 at scale 2 is
  // passed as 8. The shading filter's inputScale gets the same product.
  hffmFilter_->setInput("inputRadius", vl::Value(radiusHFFM_ * scale));
  hffmFilter_->setInputImage(ciCacheImage_);
  vl::FilterImagePtr field = hffmFilter_->outputImage();
  // The hue is turned on the ball, before shading, so the shape's alpha is not touched. At angle 0
  // the filter is skipped.
  if (angleHue_ != 0) {
    hueFilter_->setDefaults();
    hueFilter_->setInput("inputAngle", vl::Value(static_cast<float>(angleHue_)));
    hueFilter_->setInputImage(ball);
    ball = hueFilter_->outputImage();
  }
  shadingFilter_->setDefaults();
  shadingFilter_->setInputImage(field);
  // Degrees become radians with the sign reversed: 90 is passed as about -1.5708.
  shadingFilter_->setInput("inputAngle", vl::Value(rotate_ / 180.0 * -3.14159));
  shadingFilter_->setInput("inputShadingImage", vl::Value(ball));
  shadingFilter_->setInput("inputScale", vl::Value(scale * radiusHFFM_));
  vl::FilterImagePtr shaded = shadingFilter_->outputImage();
  if (!shaded) {
    VLLog("Shading is not drawn: the shading filter gives no image");
    return;
  }
  if (shaded->isInfinite()) {
    VLLog("Error! Extent is infinite");
    return;
  }
  // The shape's coverage is the mask picture's: the height field is opaque
  // beyond the shape too, and the smoothing of the field's normals thins
  // the shading's alpha. The shading gives the colour, the mask the alpha.
  shaded = vl::FilterImage::imageWithColorKernel(
      [](const vl::Pixel* in, vl::Point) {
        // in[0] is the shading and in[1] the mask picture, both premultiplied. The colour is
        // rescaled from the shading's alpha to the mask's: alpha 0.5 and red 0.25 under a mask of
        // 1 give k = 2 and red 0.5. The cap at m keeps each channel within the alpha, and a zero
        // alpha returns early because it would be divided by.
        const vl::Pixel& o = in[0];
        const float m = in[1].a;
        if (o.a <= 0 || m <= 0) return vl::Pixel{};
        const float k = m / o.a;
        return vl::Pixel{std::min(m, o.r * k), std::min(m, o.g * k), std::min(m, o.b * k), m};
      },
      {shaded, ciCacheImage_}, ciCacheImage_->extent());

  // Only the part within 10 points of the clip rectangle is composited.
  clipRectUsedTmp_ = false;
  // Each side is trimmed by what exceeds the margin of 10. With x = 10, w = 100, a frame width of
  // 120 and a clip from 50 to 80, left becomes 30 and width 90; the right side then takes off 30 -
  // 10 = 20, which leaves 70, so columns 30 to 100 are drawn.
  double left = 0, bottom = 0, width = frame.width, height = frame.height;
  const vl::Rect& c = clipRect;
  if (c.minX() - x > 10) {
    left = (c.minX() - x) - 10;
    width = frame.width - left;
    clipRectUsedTmp_ = true;
  }
  if ((x + w) - c.maxX() > 10) {
    width -= ((x + w) - c.maxX()) - 10;
    clipRectUsedTmp_ = true;
  }
  if (c.minY() - y > 10) {
    bottom = (c.minY() - y) - 10;
    height = frame.height - bottom;
    clipRectUsedTmp_ = true;
  }
  if ((y + h) - c.maxY() > 10) {
    height -= ((y + h) - c.maxY()) - 10;
    clipRectUsedTmp_ = true;
  }
  // clipRectUsed compares later rectangles with this one to tell whether the part left out now
  // matters.
  if (clipRectUsedTmp_) cacheClipRectTmp_ = clipRect;
  lastCompositedRect_ = vl::Rect(left, bottom, width, height);
  if (!(width > 0 && height > 0)) return;

  const vl::Rect source = vl::Rect(left * scale, bottom * scale, width * scale, height * scale).integral();
  std::vector<uint8_t> rgba = VelloraGraphicsContextAdditions::filterContextByPrefs().createRGBA8(shaded, source);
  const int sw = static_cast<int>(source.width()), sh = static_cast<int>(source.height());
  if (sw <= 0 || sh <= 0 || rgba.size() < size_t(sw) * size_t(sh) * 4) return;
  // Computed back from the rounded pixel rectangle, not from left and bottom, so that each pixel
  // lands on its own place in the grid and the picture is not shifted or stretched.
  const vl::Rect dest(source.minX() / scale, source.minY() / scale, source.width() / scale, source.height() / scale);
  context->saveGraphicsState();
  context->setCompositingOperator(CAIRO_OPERATOR_OVER);
  context->drawImage(rgba.data(), sw, sh, sw * 4, vl::PixelFormat::RGBA8888Premultiplied, dest, 1.0);
  context->restoreGraphicsState();
}

vl::Dictionary VL3ShaderUnit::saveData() const {
  vl::Dictionary d;
  // The preset is stored relative to the program's roots, so the entry does not depend on where
  // they lie. With the root "/data", "/data/Metal/Ball.xml" gives the category "Metal" and the
  // title "Ball.xml".
  const std::optional<std::string> stored = pathToShaderFile();
  if (!stored) return d;
  std::string path = *stored;
  removeRoot(path, VLWorkspace::getSandboxDataPath());
  removeRoot(path, VLWorkspace::contentPath());
  const std::filesystem::path p(path);
  d[key_styleShaderCategory] = p.parent_path().string();
  d[key_styleShaderTitle] = p.filename().string();
  d[key_styleShaderRadiusHFFM] = radiusHFFM_;
  d[key_styleShaderRotate] = rotate_;
  d[key_styleShaderAngleHue] = angleHue_;
  d[key_styleShaderShape] = static_cast<long long>(shaderShape_);
  return d;
}

vl::Value VL3ShaderUnit::serialize() const {
  vl::Value d = VL3Unit2D::serialize();
  // Laid over the base class's dictionary, so a key present in both takes the value from here.
  for (auto& [key, value] : saveData()) d.mutableDictionary()[key] = value;
  return d;
}

bool VL3ShaderUnit::deserialize(const vl::Value& dictionary, double buildVersion) {
  // The values are written straight to the fields, without the setters' notifications. A key that
  // is absent leaves its field as it was, and without both category and title the current preset
  // stays.
  if (!VL3Unit2D::deserialize(dictionary, buildVersion)) return false;
  const vl::Value& d = dictionary;
  const vl::Value& categoryValue = d[key_styleShaderCategory];
  const vl::Value& titleValue = d[key_styleShaderTitle];
  const bool custom = categoryValue.isString() && categoryValue.stringValue() == kCustomCategory;
  if (categoryValue.isString() && titleValue.isString()) {
    std::string title = titleValue.stringValue();
    // "Ball" becomes "Ball.xml", while a title that already has an extension is used as it is.
    if (std::filesystem::path(title).extension().empty()) title += ".xml";
    // The stored category and title name a preset inside the user's presets
    // folder or (relative) inside the program's preset folders.
    std::optional<std::string> confined;
    if (custom) {
      confined = vl::ConfinedPath::resolve(VLPreferencesController::folderCustomShaders(), title, "shader preset");
    } else {
      std::filesystem::path path = std::filesystem::path(categoryValue.stringValue()) / title;
      auto first = path.begin();
      // A leading "Content" is dropped if something follows it: "Content/Metal/Ball.xml" becomes
      // "Metal/Ball.xml".
      if (first != path.end() && *first == "Content" && std::distance(path.begin(), path.end()) >= 2) {
        std::filesystem::path rest;
        for (auto it = std::next(first); it != path.end(); ++it) rest /= *it;
        path = rest;
      }
      if (vl::ConfinedPath::isPlainRelativePath(path.string()))
        confined = path.string();
      else
        VLLog("shader preset \"%s\" refused: not a plain relative name", path.string().c_str());
    }
    std::string pathString = confined.value_or(std::string());
    const std::string fileName = std::filesystem::path(pathString).filename().string();
    // Very old documents carry the preset itself; it becomes a user preset.
    const std::optional<std::string> target =
        confined && buildVersion < documentVersion_3_0 && d[key_styleShaderFile].isDictionary()
            ? vl::ConfinedPath::resolve(VLPreferencesController::folderCustomShaders(), fileName, "shader preset")
            : std::nullopt;
    // Set only for an accepted name in a document before version 3.0 that holds the preset as a
    // dictionary. The file name alone is taken, so the preset lands directly in the custom folder
    // whatever its category was.
    if (target) {
      std::error_code ec;
      std::filesystem::create_directories(VLPreferencesController::folderCustomShaders(), ec);
      std::string error;
      if (vl::PropertyList::writeFile(d[key_styleShaderFile], *target, vl::PropertyList::Format::XML, &error)) {
        // The path changes only after the file has been written. If writing fails, the preset is
        // looked up under its stored name.
        pathString = *target;
        removeRoot(pathString, VLWorkspace::getSandboxDataPath());
      } else {
        VLLog("Embedded shader preset cannot be written to %s: %s", target->c_str(), error.c_str());
      }
    }
    // A refused name gives a preset without a path, which draw shades with the default ball.
    shader_ = VL3Shader::shaderWithPath(confined ? std::optional<std::string>(pathString) : std::nullopt);
  }
  if (d.contains(key_styleShaderRotate)) {
    rotate_ = d[key_styleShaderRotate].floatValue();
    // Documents before version 3.0 hold the rotation in turns, so 0.25 becomes 90 degrees.
    if (buildVersion < documentVersion_3_0) rotate_ *= 360;
  }
  rotate_ = finiteNumber(rotate_, "Shading rotation");
  if (d.contains(key_styleShaderAngleHue))
    angleHue_ = finiteNumber(d[key_styleShaderAngleHue].floatValue(), "Shading hue angle");
  if (d.contains(key_styleShaderRadiusHFFM))
    radiusHFFM_ = effectLength(d[key_styleShaderRadiusHFFM].floatValue(), "Shading radius");
  if (d.contains(key_styleShaderShape)) {
    shaderShape_ = d[key_styleShaderShape].intValue();
    // Older shape numbers are translated: 0 becomes 1, 4 becomes 2 and all others become 0.
    if (buildVersion < documentVersion_3_0) shaderShape_ = shaderShape_ == 0 ? 1 : shaderShape_ == 4 ? 2 : 0;
  }
  // Comes last because the preset was made above, before the stored shape had been read.
  if (shader_) shader_->setShaderShape(shaderShape_);
  return true;
}
