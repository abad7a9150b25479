#pragma once
// ImageRep: one representation of an image (a bitmap, a PDF page, an SVG
// document...), plus the registry of representation classes that turns files
// and data into representations. Drawing happens in the y-up user space of a
// cairo context: a representation drawn into (x, y, w, h) shows its top row at
// y + h.
#include <cairo.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Foundation/Geometry.h"
#include "Platform/Foundation/Value.h"

namespace vl {

class ImageRep {
 public:
  virtual ~ImageRep();

  // The class name the program tests for ("NSBitmapImageRep", "NSPDFImageRep",
  // "VLSVGImageRep", ...).
  virtual const char* className() const = 0;
  virtual std::shared_ptr<ImageRep> copy() const = 0;

  // Size in points.
  Size size() const { return size_; }
  void setSize(Size s) { size_ = s; }
  // Pixel dimensions (for vector representations: the size in whole points).
  int pixelsWide() const { return pixelsWide_; }
  int pixelsHigh() const { return pixelsHigh_; }
  bool hasAlpha() const { return hasAlpha_; }
  void setAlpha(bool a) { hasAlpha_ = a; }

  // Draws the whole representation stretched into rect (y-up user space of
  // cr), composited with op at the given opacity. Answers false when nothing
  // could be drawn.
  virtual bool drawInRect(cairo_t* cr, const Rect& rect, cairo_operator_t op = CAIRO_OPERATOR_OVER,
                          double fraction = 1.0) const = 0;
  // Draws the part src (in the representation's point space, y up) into dst.
  bool drawInRect(cairo_t* cr, const Rect& dst, const Rect& src, cairo_operator_t op, double fraction) const;

 protected:
  // Paints a top-down image surface of pixelsWide x pixelsHigh stretched into
  // rect of cr's y-up user space with op at the given opacity, then releases
  // the surface. Answers true.
  static bool paintSurfaceInRect(cairo_t* cr, cairo_surface_t* surface, int pixelsWide, int pixelsHigh,
                                 const Rect& rect, cairo_operator_t op, double fraction);

 public:

  // --- registry of representation classes ---
  struct RepClass {
    std::string className;
    // File name extensions the class reads (compared without regard to case).
    std::vector<std::string> fileTypes;
    // Whether the class can read this data (content sniffing).
    std::function<bool(const Data&)> canInitWithData;
    // The representations of the data (several for multi-page or multi-frame
    // data); empty when the data cannot be read.
    std::function<std::vector<std::shared_ptr<ImageRep>>(const Data&)> imageRepsWithData;
  };
  // Adds a class or replaces the one of the same name. Classes registered
  // later are asked first.
  static void registerImageRepClass(RepClass repClass);
  static void unregisterImageRepClass(const std::string& className);
  static std::vector<RepClass> registeredImageRepClasses();
  static std::vector<std::string> imageFileTypes();
  // The class that reads a file type (extension), or the one whose sniffing
  // accepts the data; nullopt when none does.
  static bool classForFileType(const std::string& fileType, RepClass* out);
  static bool classForData(const Data& data, RepClass* out);

  // Reads the file; the class is chosen by content first, then by extension.
  // Empty (and logged) when the file cannot be read or decoded.
  static std::vector<std::shared_ptr<ImageRep>> imageRepsWithContentsOfFile(const std::string& path);
  static std::vector<std::shared_ptr<ImageRep>> imageRepsWithData(const Data& data);

 protected:
  ImageRep() = default;
  ImageRep(const ImageRep&) = default;
  ImageRep& operator=(const ImageRep&) = default;
  void setPixels(int w, int h) {
    pixelsWide_ = w;
    pixelsHigh_ = h;
  }

 private:
  Size size_;
  int pixelsWide_ = 0;
  int pixelsHigh_ = 0;
  bool hasAlpha_ = false;
};

using ImageRepPtr = std::shared_ptr<ImageRep>;

// Reads a whole file; false when it cannot be read.
bool readFileData(const std::string& path, Data* out);

}  // namespace vl
