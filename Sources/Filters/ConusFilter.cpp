#include "Filters/ConusFilter.h"

#include <QImage>
#include <algorithm>
#include <cmath>
#include <mutex>

#include "Filters/VLFilterKernels.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Graphics/BitmapImageRep.h"
#include "Platform/Graphics/Image.h"
#include "Platform/ImageFilter/FilterContext.h"

namespace {

using vl::Pixel;
using vl::Point;

constexpr int kCircleSide = 256;

std::shared_ptr<vl::Image> makeCircle() {
  // A white disc filling the square, its edge antialiased over one pixel:
  //   alpha = clamp(r - |p - c| + 0.5, 0, 1)
  QImage img(kCircleSide, kCircleSide, QImage::Format_RGBA8888_Premultiplied);
  const double r = kCircleSide / 2.0;
  for (int y = 0; y < kCircleSide; ++y) {
    uchar* row = img.scanLine(y);
    for (int x = 0; x < kCircleSide; ++x) {
      const double dx = x + 0.5 - r, dy = y + 0.5 - r;
      const double a = std::clamp(r - std::sqrt(dx * dx + dy * dy) + 0.5, 0.0, 1.0);
      const uchar v = uchar(std::lround(a * 255));
      row[x * 4 + 0] = row[x * 4 + 1] = row[x * 4 + 2] = row[x * 4 + 3] = v;
    }
  }
  auto rep = vl::BitmapImageRep::fromQImage(img);
  if (!rep) return nullptr;
  auto image = vl::Image::imageWithRepresentation(rep);
  if (image) image->setSize(vl::Size(kCircleSide, kCircleSide));
  return image;
}

// Height map of a profile over the circle image's disc. With c the centre of
// the image's extent, r half its smaller side, d = |p - c| / r and a the
// image's alpha at p:
//   kernel 0 (sphere):          h = sqrt(1 - d^2)
//   kernel 1 (cone and cosine): h = 1 - d
//   out = grey h with alpha a (premultiplied: (h a, h a, h a, a)); 0 for d > 1
vl::FilterImagePtr heightMap(const vl::FilterImagePtr& circle, int kernel) {
  const vl::Rect e = circle->extent();
  const double cx = e.midX(), cy = e.midY(), r = std::min(e.width(), e.height()) / 2;
  auto f = [cx, cy, r, kernel](const vl::KernelSamplers& s, Point p) {
    if (r <= 0) return Pixel{};
    const double d = std::hypot(p.x - cx, p.y - cy) / r;
    if (d > 1) return Pixel{};
    const float h = float(kernel == 0 ? std::sqrt(std::max(0.0, 1 - d * d)) : 1 - d);
    const float a = s.pixel(0, p).a;
    return Pixel{h * a, h * a, h * a, a};
  };
  return vl::FilterImage::imageWithKernel(f, {circle}, e, [](size_t, const vl::Rect& dest) { return dest; });
}

struct Cache {
  std::once_flag once;
  vl::FilterImagePtr image;
};

Cache& cacheFor(int kernel) {
  static Cache caches[2];
  return caches[kernel];
}

}  // namespace

VL_DEFINE_OBJECT(ConusFilter, vl::Filter)

void ConusFilter::registerProperties(vl::ClassInfo&) {}

void ConusFilter::initialize() {
  static std::once_flag once;
  std::call_once(once, [] {
    using namespace VLFilterKernels;
    using namespace vl::FilterCategory;
    vl::FilterInputAttribute shape =
        scalarAttribute("inputNumberShape", 0.0, 0.0, 9.0, 0.0, 9.0, "CIAttributeTypeInteger");
    shape.identity = 1.0;
    registerFilterClass("ConusFilter", "Conus Filter", {kStillImage, kInterlaced, kNonSquarePixels}, {shape},
                        [] { return std::make_shared<ConusFilter>(); });
  });
}

ConusFilter::ConusFilter() { initialize(); }

vl::FilterImagePtr ConusFilter::circleImage() {
  static std::mutex m;
  std::lock_guard<std::mutex> lock(m);
  std::shared_ptr<vl::Image> image = vl::Image::imageNamed("circle");
  if (!image) {
    image = makeCircle();
    if (image) vl::Image::registerImage("circle", image);
  }
  if (!image) return nullptr;
  const vl::Data tiff = image->TIFFRepresentation();
  if (tiff.empty()) return nullptr;
  return vl::FilterImage::imageWithData(tiff);
}

vl::FilterImagePtr ConusFilter::outputImage() const {
  const double value = numberInput("inputNumberShape", 0);
  const long n = std::isfinite(value) ? long(value) : -1;
  if (n < 0 || n > 2) {
    VLLog("error num in ConusFilter");
    return nullptr;
  }
  const int kernel = n == 0 ? 0 : 1;
  Cache& cache = cacheFor(kernel);
  std::call_once(cache.once, [&cache, kernel] {
    vl::FilterImagePtr circle = circleImage();
    if (!circle || circle->isInfinite() || circle->extent().isEmpty()) {
      VLLog("ConusFilter: the image \"circle\" cannot be read");
      return;
    }
    // Rendered once: every later use reads the kept pixels.
    const vl::FilterImagePtr map = heightMap(circle, kernel);
    cache.image = vl::FilterImage::imageWithPixelBuffer(
        vl::FilterContext::shared().renderToBuffer(map, vl::PixelRect::covering(map->extent())));
  });
  return cache.image;
}
