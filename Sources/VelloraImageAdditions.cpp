/*
 * Answers questions about images and makes new ones: which representations they hold, how to load,
 * draw, scale and tint them, and which colour dominates. Drawing goes to the thread's current
 * context, or into an image's own bitmap between correctedLockFocus and correctedUnlockFocus,
 * which scaling and tinting both use to fill a fresh image. Both calls pick the first bitmap
 * representation, so a caller must pair them and leave the order of representations alone in
 * between. Sizes are points, cut to whole pixels before a bitmap is made. Loaded images are
 * registered by name, and the dominant-colour search keeps static buffers behind a mutex.
 */
#include "VelloraImageAdditions.h"

#include <algorithm>
#include <mutex>
#include <cctype>
#include <cmath>
#include <cstring>

#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/Bundle.h"
#include "VLEnvironment.h"
#include "VelloraGraphicsContextAdditions.h"

namespace VelloraImageAdditions {

namespace GC = VelloraGraphicsContextAdditions;

namespace {

std::string upper(std::string s) {
  // The lambda takes an unsigned char because toupper is undefined for negative values, which
  // plain chars above 127 can be.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return s;
}

// The platform's list: every registered representation class's types (both
// cases) and the EPS types the platform lists.
std::vector<std::string> platformImageFileTypes() {
  std::vector<std::string> types = vl::ImageRep::imageFileTypes();
  // Each spelling is added only when the list lacks it, so this loop brings in no duplicates.
  for (const char* t : {"eps", "EPS", "epi", "EPI", "epsf", "EPSF", "epsi", "EPSI"})
    if (std::find(types.begin(), types.end(), t) == types.end()) types.push_back(t);
  return types;
}

// Drops fractions and turns negative sides into 0: 12.9 x -3 becomes 12 x 0. Callers test for
// sides below 1 afterwards, before they make a bitmap.
vl::Size wholePixels(vl::Size s) {
  return {std::floor(std::max(0.0, s.width)), std::floor(std::max(0.0, s.height))};
}

}  // namespace

std::vector<std::string> imageFileTypesEx() {
  std::vector<std::string> types = platformImageFileTypes();
  for (const char* t : {"ai", "AI", "svg", "SVG"}) types.push_back(t);
  return types;
}

std::vector<std::string> rasterImageFileTypes() {
  std::vector<std::string> types = platformImageFileTypes();
  // The upper-cased copy lets one comparison catch a type in any mix of cases, while the types
  // that stay keep their own spelling.
  std::erase_if(types, [](const std::string& t) {
    std::string u = upper(t);
    return u == "PDF" || u == "EPS" || u == "SVG" || u == "AI";
  });
  return types;
}

// Compares the exact class name, not the inheritance, and returns the first match in
// representation order. The result shares ownership, so it stays valid if the image later drops
// the representation.
std::shared_ptr<vl::ImageRep> repWithClassName(const vl::Image& image, const std::string& className) {
  for (const auto& r : image.representations())
    if (className == r->className()) return r;
  return nullptr;
}
std::shared_ptr<vl::ImageRep> PDFRep(const vl::Image& image) { return repWithClassName(image, "NSPDFImageRep"); }
std::shared_ptr<vl::ImageRep> SVGRep(const vl::Image& image) { return repWithClassName(image, "VLSVGImageRep"); }
bool hasVectorRep(const vl::Image& image) { return PDFRep(image) || SVGRep(image); }

bool hasAlpha(const vl::Image& image) {
  for (const auto& r : image.representations()) {
    std::string name = r->className();
    // PDF, EPS and PICT representations count as having alpha whatever they report themselves, so
    // one of them is enough to answer true.
    if (r->hasAlpha() || name == "NSPDFImageRep" || name == "NSEPSImageRep" || name == "NSPICTImageRep") return true;
  }
  return false;
}

// Compares by area, not by width or height alone: 60 x 90 (5400) beats 100 x 50 (5000). On equal
// areas the earlier representation wins, and an image without representations gives a zero size.
vl::Size bestRepresentationSize(const vl::Image& image) {
  const auto& reps = image.representations();
  if (reps.empty()) return {};
  vl::Size best = reps.front()->size();
  for (const auto& r : reps)
    if (r->size().width * r->size().height > best.width * best.height) best = r->size();
  return best;
}

std::shared_ptr<vl::Image> imageNamedEx(const std::string& name) {
  if (name.empty()) return nullptr;
  if (auto known = vl::Image::imageNamed(name)) return known;
  const vl::Bundle& bundle = VLEnvironment::appBundle();
  std::string path;
  // The order of the type list decides which resource wins when several files share the name; the
  // search stops at the first path found.
  for (const std::string& type : vl::ImageRep::imageFileTypes()) {
    path = bundle.pathForResource(name, type);
    if (!path.empty()) break;
  }
  // Reached when no type matched, so a name that already carries its extension can still be found.
  if (path.empty()) path = bundle.pathForResource(name, "");
  if (path.empty()) return nullptr;
  auto image = vl::Image::imageWithContentsOfFile(path);
  // Registering lets the next call end at the imageNamed lookup above without searching the
  // bundle. A failed load is not registered, so a later call tries again.
  if (image) vl::Image::registerImage(name, image);
  return image;
}

vl::Data correctedTIFFRepresentation(const vl::Image& image) {
  // Fractions of a point are cut, so an image of 100.7 x 50.2 is rendered at 100 x 50 pixels.
  vl::Size px = wholePixels(image.size());
  if (px.width < 1 || px.height < 1) return {};
  auto bitmap = image.renderedBitmap(static_cast<int>(px.width), static_cast<int>(px.height));
  return bitmap ? bitmap->TIFFRepresentation() : vl::Data();
}

std::shared_ptr<vl::Image> imageFromPathArray(const std::vector<std::string>& paths) {
  for (const std::string& p : paths)
    if (auto image = vl::Image::imageWithContentsOfFile(p)) return image;
  return nullptr;
}

void drawAtPoint(const vl::Image& image, vl::Point point, const vl::Rect& fromRect, cairo_operator_t op,
                 double fraction, bool respectContextFlipped) {
  vl::GraphicsContext* ctx = GC::currentContext();
  if (!ctx) return;
  // An empty source rectangle is replaced here because the destination takes its width and height
  // from src; the image is therefore drawn at one unit per point.
  vl::Rect src = fromRect.isEmpty() ? vl::Rect(0, 0, image.size().width, image.size().height) : fromRect;
  if (respectContextFlipped && ctx->isFlipped()) {
    cairo_save(ctx->cairo());
    // The origin moves to the point first, then y is turned over around it. With the point at (10,
    // 20) and a source 30 high, the image's bottom edge lands on y = 20 and its top on y = -10,
    // which is further up in a y-down context. Scaling first would turn the point's own y over as
    // well.
    cairo_translate(ctx->cairo(), point.x, point.y);
    cairo_scale(ctx->cairo(), 1, -1);
    image.drawInRect(ctx->cairo(), vl::Rect(0, 0, src.width(), src.height()), src, op, fraction);
    cairo_restore(ctx->cairo());
    return;
  }
  image.drawInRect(ctx->cairo(), vl::Rect(point.x, point.y, src.width(), src.height()), src, op, fraction);
}

void drawCenterAtPoint(const vl::Image& image, vl::Point point, double angle, double fraction) {
  vl::GraphicsContext* ctx = GC::currentContext();
  if (!ctx) return;
  cairo_t* cr = ctx->cairo();
  const vl::Size s = image.size();
  cairo_save(cr);
  // Moving the origin to the point before turning makes the point the pivot. The rectangle below
  // is then centred on the origin: a 40 x 20 image starts at (-20, -10).
  cairo_translate(cr, point.x, point.y);
  // Clockwise on the y-up page is a negative turn.
  cairo_rotate(cr, -angle);
  image.drawInRect(cr, vl::Rect(-s.width / 2, -s.height / 2, s.width, s.height), vl::Rect(), CAIRO_OPERATOR_OVER,
                   fraction);
  cairo_restore(cr);
}

// On success the caller must call correctedUnlockFocus, or the drawing never gets back into the
// bitmap and the previous context is not restored. After a null result nothing was focused and it
// must not be called.
vl::GraphicsContext* correctedLockFocus(vl::Image& image) {
  if (image.representations().empty() && (image.size().width <= 0 || image.size().height <= 0)) return nullptr;
  std::shared_ptr<vl::BitmapImageRep> target;
  for (const auto& r : image.representations())
    if ((target = std::dynamic_pointer_cast<vl::BitmapImageRep>(r))) break;
  if (!target) {
    vl::Size px = wholePixels(image.size());
    if (px.width < 1 || px.height < 1) return nullptr;
    target = std::make_shared<vl::BitmapImageRep>(static_cast<int>(px.width), static_cast<int>(px.height));
    // The new bitmap has to belong to the image before focus, since correctedUnlockFocus looks it
    // up among the representations.
    image.addRepresentation(target);
  }
  // A scale of 1 makes drawing coordinates equal the bitmap's pixels, even if the bitmap's own
  // pixel-to-point ratio differs.
  if (!GC::lockFocus(target, 1.0)) return nullptr;
  return GC::currentContext();
}

// Finds the bitmap by the same rule as correctedLockFocus, the first one in order. Adding another
// bitmap in front of it between the two calls would end focus on the wrong one.
void correctedUnlockFocus(vl::Image& image) {
  for (const auto& r : image.representations())
    if (auto b = std::dynamic_pointer_cast<vl::BitmapImageRep>(r)) {
      GC::unlockFocus(b);
      return;
    }
}

std::shared_ptr<vl::Image> imageByScalingToSize(const std::shared_ptr<vl::Image>& image, vl::Size size,
                                                double fraction, bool flipImage, bool proportionally,
                                                bool allowAnimation) {
  if (!image) return nullptr;
  const vl::Size own = image->size();
  // Nothing would change, so a copy is enough; the caller still gets an object separate from the
  // source.
  if (!flipImage && fraction == 1.0 && own == size) return image->copy();
  double w = size.width, h = size.height;
  // The source's longer side takes its requested length and the other follows from the ratio: 200
  // x 100 asked for 50 x 50 gives w = 50 and h = 50 / 200 * 100 = 25. The zero checks keep the
  // division valid.
  if (proportionally && own.width != own.height && own.width > 0 && own.height > 0) {
    if (own.width > own.height) h = w / own.width * own.height;
    else w = h / own.height * own.width;
  }
  auto result = std::make_shared<vl::Image>(vl::Size{w, h});
  result->setFlipped(flipImage);
  if (allowAnimation) {
    auto best = std::dynamic_pointer_cast<vl::BitmapImageRep>(
        image->bestRepresentationForRect(vl::Rect(0, 0, own.width, own.height)));
    // A bitmap with two or more frames is handed over as a copy instead of being drawn, because
    // drawing below would leave a single still picture. A fraction other than 1 has to be drawn,
    // so it skips this path.
    if (best && fraction == 1.0 && best->frameCount() >= 2) {
      result->addRepresentation(best->copy());
      return result;
    }
  }
  vl::GraphicsContext* ctx = correctedLockFocus(*result);
  // Without a context, for example when a side is under one pixel, the result comes back with its
  // size but no picture, not as null.
  if (!ctx) return result;
  cairo_t* cr = ctx->cairo();
  if (flipImage) {
    // Maps y to h - y: with h = 100, y = 0 goes to 100 and y = 100 to 0, so the picture stays
    // inside the bitmap but upside down.
    cairo_translate(cr, 0, h);
    cairo_scale(cr, 1, -1);
  }
  image->drawInRect(cr, vl::Rect(0, 0, w, h), vl::Rect(), CAIRO_OPERATOR_SOURCE, fraction);
  correctedUnlockFocus(*result);
  return result;
}

std::shared_ptr<vl::Image> imageByScalingToSize(const std::shared_ptr<vl::Image>& image, vl::Size size) {
  return imageByScalingToSize(image, size, 1.0, false, true, true);
}
std::shared_ptr<vl::Image> imageByScalingToSize(const std::shared_ptr<vl::Image>& image, vl::Size size,
                                                double fraction) {
  return imageByScalingToSize(image, size, fraction, false, true, true);
}
std::shared_ptr<vl::Image> imageByFadingToFraction(const std::shared_ptr<vl::Image>& image, double fraction) {
  if (!image) return nullptr;
  // Proportional fitting is off since the target is the image's own size. With a fraction of 1 the
  // result is a plain copy.
  return imageByScalingToSize(image, image->size(), fraction, false, false, true);
}

std::shared_ptr<vl::Image> imageWithTintColor(const vl::Image& image, const vl::Color& color) {
  auto result = std::make_shared<vl::Image>(image.size());
  vl::GraphicsContext* ctx = correctedLockFocus(*result);
  if (!ctx) return result;
  cairo_t* cr = ctx->cairo();
  vl::Rect all(0, 0, image.size().width, image.size().height);
  // The largest representation's size serves as the request, so the choice aims at the most
  // detailed one; it is then drawn into the image's own size.
  vl::Size best = bestRepresentationSize(image);
  if (auto rep = image.bestRepresentationForRect(vl::Rect(0, 0, best.width, best.height)))
    rep->drawInRect(cr, all, CAIRO_OPERATOR_OVER, 1.0);
  // ATOP keeps the alpha already in the bitmap and mixes the colour in by its own alpha, so the
  // image must be drawn first: on empty pixels the fill leaves nothing. A colour with alpha 0.5
  // lets half of the original show through.
  cairo_set_operator(cr, CAIRO_OPERATOR_ATOP);
  cairo_set_source_rgba(cr, color.red(), color.green(), color.blue(), color.alpha());
  cairo_rectangle(cr, all.minX(), all.minY(), all.width(), all.height());
  cairo_fill(cr);
  correctedUnlockFocus(*result);
  return result;
}

std::shared_ptr<vl::BitmapImageRep> bitmapImageRepWithMinWidth(vl::Image& image, int w, int h,
                                                               bool premultipliedAlpha) {
  if (image.representations().size() >= 2) VLLog("Warning! Image with multiple representations.");
  std::shared_ptr<vl::BitmapImageRep> existing;
  for (const auto& r : image.representations())
    if ((existing = std::dynamic_pointer_cast<vl::BitmapImageRep>(r))) break;
  if (existing) {
    if (existing->pixelsWide() >= w && existing->pixelsHigh() >= h &&
        existing->isPremultiplied() == premultipliedAlpha) {
      // A reused bitmap still holds its old picture, so the requested corner is zeroed, counted
      // from the bottom row. Pixels outside w x h keep their contents, as does a bitmap without
      // premultiplied alpha.
      if (premultipliedAlpha) GC::clearRect(*existing, vl::Rect(0, 0, w, h));
      // The reused bitmap may be larger than asked, so the alignment rectangle records which part
      // the caller requested.
      image.setAlignmentRect(vl::Rect(0, 0, w, h));
      return existing;
    }
    image.removeRepresentation(existing);
    // The replacement never shrinks in either direction: an existing 300 x 100 asked for 200 x 150
    // becomes 300 x 150. The old pixels are not carried over. The local pointer keeps the removed
    // bitmap alive for these reads.
    w = std::max(w, existing->pixelsWide());
    h = std::max(h, existing->pixelsHigh());
  }
  if (w <= 0 || h <= 0) return nullptr;
  auto rep = std::make_shared<vl::BitmapImageRep>(w, h, premultipliedAlpha);
  rep->retagWithColorSpaceName("NSCalibratedRGBColorSpace");  // sRGB
  image.addRepresentation(rep);
  image.setSize(vl::Size{double(w), double(h)});
  image.setAlignmentRect(vl::Rect(0, 0, w, h));
  return rep;
}

std::shared_ptr<vl::BitmapImageRep> bitmapImageRepWithMinSize(vl::Image& image, vl::Size size) {
  vl::Size px = wholePixels(size);
  return bitmapImageRepWithMinWidth(image, static_cast<int>(px.width), static_cast<int>(px.height), true);
}

std::shared_ptr<vl::BitmapImageRep> newBitmapImageRepWithMinSize(vl::Size size) {
  vl::Image empty;
  // The temporary image goes away on return, while the bitmap lives on through the returned shared
  // pointer.
  return bitmapImageRepWithMinSize(empty, size);
}

// Searches from the back, whereas bitmap() and correctedLockFocus take the first one; with several
// bitmaps the answers differ.
std::shared_ptr<vl::BitmapImageRep> bitmapImageRep(const vl::Image& image) {
  const auto& reps = image.representations();
  for (auto it = reps.rbegin(); it != reps.rend(); ++it)
    if (auto b = std::dynamic_pointer_cast<vl::BitmapImageRep>(*it)) return b;
  return nullptr;
}

std::shared_ptr<vl::BitmapImageRep> bitmap(const vl::Image& image) {
  for (const auto& r : image.representations())
    if (auto b = std::dynamic_pointer_cast<vl::BitmapImageRep>(r)) return b;
  vl::Size px = wholePixels(image.size());
  if (px.width < 1 || px.height < 1 || image.representations().empty()) return nullptr;
  return image.renderedBitmap(static_cast<int>(px.width), static_cast<int>(px.height));
}

bool writeToDesktop(const vl::Image&, const std::string&) { return false; }

vl::Color appropriateColor(const vl::Image& image) {
  constexpr int kSide = 256;
  // The buffers below are shared: one caller at a time (texture units measure
  // from the canvas and from exports).
  static std::mutex lock;
  std::lock_guard<std::mutex> guard(lock);
  static std::vector<uint16_t>* counters = new std::vector<uint16_t>(64 * 64 * 64);
  static cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSide, kSide);
  // Made once, on the first call, and after the surface it draws on. The flip set here lasts for
  // every later call, which is why the clearing below is wrapped in save and restore: only the
  // operator changes back.
  static cairo_t* cr = [] {
    cairo_t* c = cairo_create(surface);
    cairo_translate(c, 0, kSide);
    cairo_scale(c, 1, -1);  // y up like every drawing target
    return c;
  }();
  // The counters and the surface still hold the previous image, so both are cleared before
  // drawing.
  std::fill(counters->begin(), counters->end(), 0);
  cairo_save(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
  cairo_paint(cr);
  cairo_restore(cr);
  image.drawInRect(cr, vl::Rect(0, 0, kSide, kSide), vl::Rect(), CAIRO_OPERATOR_SOURCE, 1.0);
  cairo_surface_flush(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  // Scales 0..255 to 0..63 with rounding: 128 gives 31.6 and so bin 32. 255 lands on 63, which
  // keeps the combined index below 64 * 64 * 64.
  auto bin = [](uint32_t c) { return static_cast<int>(std::lround(static_cast<float>(c / 255.0 * 63.0))); };
  for (int x = 0; x < kSide; ++x)
    for (int y = 0; y < kSide; ++y) {
      uint32_t p = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride)[x];
      uint32_t a = p >> 24, r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
      // Fully transparent pixels have no colour to count; otherwise the empty parts of an image
      // would vote for black.
      if (a == 0) continue;
      uint16_t& count = (*counters)[bin(r) * 4096 + bin(g) * 64 + bin(b)];
      // 32768 is half of the 65536 pixels, so no other bin can hold more and the scan may stop. It
      // also keeps the 16-bit counter from overflowing.
      if (++count >= 32768) return vl::Color::rgb(r / 255.0, g / 255.0, b / 255.0, 1.0);
    }
  // Starting at 1 means a bin needs two pixels to count. The strict comparison keeps the lowest
  // index on a tie.
  int best = 1, bestIndex = -1;
  for (int i = 0; i < 64 * 64 * 64; ++i)
    if ((*counters)[i] > best) {
      best = (*counters)[i];
      bestIndex = i;
    }
  if (bestIndex < 0) return vl::Color::rgb(0, 0, 0, 1);
  // Undoes the packing r * 4096 + g * 64 + b: index 42270 gives r = 10, g = 20, b = 30, each
  // divided by 63 to reach 0..1.
  return vl::Color::rgb((bestIndex / 4096) / 63.0, ((bestIndex / 64) % 64) / 63.0, (bestIndex % 64) / 63.0, 1.0);
}

}  // namespace VelloraImageAdditions
