/*
 * Turns files and data into image representations and supplies the drawing steps that concrete
 * representations share. A mutex-guarded registry holds one entry per class name; lookups work on
 * a copy of it, newest entry first, so reader callbacks run without the lock. A file is read
 * whole, offered to the classes by content and, if that yields nothing, to the class for its
 * extension. Drawing a part is reduced to drawing the whole, enlarged and clipped.
 */
#include "Platform/Graphics/ImageRep.h"

#include <QFile>

#include <algorithm>
#include <mutex>

#include "Platform/Foundation/Log.h"
#include "Platform/Graphics/BitmapImageRep.h"
#include "Platform/Graphics/PDFImageRep.h"

namespace vl {

ImageRep::~ImageRep() = default;

// Takes over the caller's reference to the surface, which must not be used after the call. Both
// pixel dimensions are divisors and must be above zero.
bool ImageRep::paintSurfaceInRect(cairo_t* cr, cairo_surface_t* surface, int pixelsWide, int pixelsHigh,
                                  const Rect& rect, cairo_operator_t op, double fraction) {
  cairo_save(cr);
  cairo_rectangle(cr, rect.minX(), rect.minY(), rect.width(), rect.height());
  cairo_clip(cr);
  // Top row at maxY: mirror the y-up user space for the top-down pixels.
  cairo_translate(cr, rect.minX(), rect.maxY());
  // A 200 x 100 pixel surface in the rectangle (10, 20, 100, 50) gets origin (10, 70) and scales
  // 0.5 and -0.5, so pixel (0, 0) lies at (10, 70) and the far corner (200, 100) at (110, 20).
  cairo_scale(cr, rect.width() / pixelsWide, -rect.height() / pixelsHigh);
  cairo_set_source_surface(cr, surface, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  // Padding repeats the border pixels, so filtering does not fade the edges into transparency; the
  // clip keeps the repeated pixels inside the rectangle.
  cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
  cairo_set_operator(cr, op);
  if (fraction >= 1.0) cairo_paint(cr);
  else cairo_paint_with_alpha(cr, std::max(0.0, fraction));
  cairo_restore(cr);
  cairo_surface_destroy(surface);
  return true;
}

bool ImageRep::drawInRect(cairo_t* cr, const Rect& dst, const Rect& src, cairo_operator_t op, double fraction) const {
  Rect whole(0, 0, size().width, size().height);
  if (src.isEmpty() || src == whole) return drawInRect(cr, dst, op, fraction);
  if (!cr || dst.isEmpty() || size().width <= 0 || size().height <= 0) return false;
  // Draw the whole representation scaled so that src lands on dst, clipped to dst.
  double sx = dst.width() / src.width(), sy = dst.height() / src.height();
  // With a 100 x 100 representation, src (50, 0, 50, 100) and dst (0, 0, 200, 200), the scales are
  // 4 and 2 and full is (-200, 0, 400, 200). The right half then covers dst exactly and the clip
  // hides the left half.
  Rect full(dst.minX() - src.minX() * sx, dst.minY() - src.minY() * sy, size().width * sx, size().height * sy);
  cairo_save(cr);
  cairo_rectangle(cr, dst.minX(), dst.minY(), dst.width(), dst.height());
  cairo_clip(cr);
  bool ok = drawInRect(cr, full, op, fraction);
  cairo_restore(cr);
  return ok;
}

namespace {

std::string lower(std::string s) {
  // The unsigned char parameter matters: tolower is undefined for negative values, which a plain
  // char can hold for non-ASCII bytes.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// The built-in classes are added on construction, so they are present before any registration and
// a class registered later is asked ahead of them. Of the two, PDF is asked before bitmap because
// it is pushed last.
struct Registry {
  std::mutex mutex;
  std::vector<ImageRep::RepClass> classes;  // asked from the back
  Registry() {
    classes.push_back({BitmapImageRep::kClassName, BitmapImageRep::readableFileTypes(), &BitmapImageRep::canInitWithData,
                       [](const Data& d) {
                         std::vector<std::shared_ptr<ImageRep>> reps;
                         if (auto r = BitmapImageRep::imageRepWithData(d)) reps.push_back(std::move(r));
                         return reps;
                       }});
    classes.push_back({PDFImageRep::kClassName, {"pdf"}, &PDFImageRep::canInitWithData, [](const Data& d) {
                         std::vector<std::shared_ptr<ImageRep>> reps;
                         if (auto r = PDFImageRep::imageRepWithData(d)) reps.push_back(std::move(r));
                         return reps;
                       }});
  }
};

Registry& registry() {
  static Registry r;
  return r;
}

}  // namespace

void ImageRep::registerImageRepClass(RepClass repClass) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  // Erasing first keeps names unique and also moves a replaced class to the front of the lookup
  // order, since the new entry is pushed at the back.
  std::erase_if(r.classes, [&](const RepClass& c) { return c.className == repClass.className; });
  for (auto& t : repClass.fileTypes) t = lower(t);
  r.classes.push_back(std::move(repClass));
}

void ImageRep::unregisterImageRepClass(const std::string& className) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  std::erase_if(r.classes, [&](const RepClass& c) { return c.className == className; });
}

// Returns copies in lookup order. Callers loop over them after the lock is released, so a sniffing
// callback may itself register a class without deadlocking on the non-recursive mutex.
std::vector<ImageRep::RepClass> ImageRep::registeredImageRepClasses() {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  return std::vector<RepClass>(r.classes.rbegin(), r.classes.rend());
}

std::vector<std::string> ImageRep::imageFileTypes() {
  std::vector<std::string> types;
  auto add = [&](const std::string& t) {
    if (std::find(types.begin(), types.end(), t) == types.end()) types.push_back(t);
  };
  std::vector<RepClass> classes = registeredImageRepClasses();
  // Reversing the newest-first copy restores registration order. Each type is listed as stored and
  // in upper case, "pdf" then "PDF", and add skips repeats.
  for (auto it = classes.rbegin(); it != classes.rend(); ++it)
    for (const std::string& t : it->fileTypes) {
      add(t);
      std::string upper = t;
      std::transform(upper.begin(), upper.end(), upper.begin(),
                     [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
      add(upper);
    }
  return types;
}

bool ImageRep::classForFileType(const std::string& fileType, RepClass* out) {
  std::string t = lower(fileType);
  // Both ".PDF" and "pdf" match the stored "pdf"; only one leading dot is removed.
  if (!t.empty() && t[0] == '.') t.erase(0, 1);
  for (const RepClass& c : registeredImageRepClasses())
    if (std::find(c.fileTypes.begin(), c.fileTypes.end(), t) != c.fileTypes.end()) {
      if (out) *out = c;
      return true;
    }
  return false;
}

bool ImageRep::classForData(const Data& data, RepClass* out) {
  for (const RepClass& c : registeredImageRepClasses())
    if (c.canInitWithData && c.canInitWithData(data)) {
      if (out) *out = c;
      return true;
    }
  return false;
}

std::vector<std::shared_ptr<ImageRep>> ImageRep::imageRepsWithData(const Data& data) {
  RepClass c;
  if (data.empty() || !classForData(data, &c) || !c.imageRepsWithData) return {};
  return c.imageRepsWithData(data);
}

bool readFileData(const std::string& path, Data* out) {
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::ReadOnly)) return false;
  QByteArray bytes = file.readAll();
  out->assign(bytes.begin(), bytes.end());
  return true;
}

std::vector<std::shared_ptr<ImageRep>> ImageRep::imageRepsWithContentsOfFile(const std::string& path) {
  Data data;
  if (!readFileData(path, &data)) {
    VLLog("Cannot read image file %s", path.c_str());
    return {};
  }
  std::vector<std::shared_ptr<ImageRep>> reps = imageRepsWithData(data);
  if (reps.empty()) {
    // A class that reads this extension but does not recognise the content by sniffing.
    size_t dot = path.find_last_of('.');
    size_t slash = path.find_last_of('/');
    RepClass c;
    // A dot counts only after the last slash: "/a.b/file" has no extension, while "/tmp/x.PDF"
    // gives "PDF".
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash) &&
        classForFileType(path.substr(dot + 1), &c) && c.imageRepsWithData)
      reps = c.imageRepsWithData(data);
  }
  if (reps.empty()) VLLog("Cannot decode image file %s", path.c_str());
  return reps;
}

}  // namespace vl
