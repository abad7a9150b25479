#pragma once
// GraphicsContext: cairo-backed drawing into a bitmap, a PDF document or a
// PostScript/EPS document. User space is the platform's: points, y up, origin
// at the lower-left corner of the bitmap or page (a flipped bitmap context has
// y down from the top-left corner instead).
#include <cairo.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Foundation/Geometry.h"
#include "Platform/Foundation/Value.h"
#include "Platform/Graphics/AffineTransform.h"
#include "Platform/Graphics/BezierPath.h"

class QImage;

namespace vl {

// Layout of pixel buffers handed in or out.
enum class PixelFormat {
  ARGB32Premultiplied,     // 32-bit native-endian words 0xAARRGGBB (cairo's and QImage's ARGB32_Premultiplied)
  RGBA8888Premultiplied,   // bytes R, G, B, A, colour premultiplied by alpha
  RGBA8888,                // bytes R, G, B, A, straight alpha
};

struct RGBAColor {
  double red = 0, green = 0, blue = 0, alpha = 1;
  bool operator==(const RGBAColor&) const = default;
};

// The path (with its winding rule and flatness) as cairo's current path, and
// a stroke style as cairo's line settings.
void setCairoPath(cairo_t* cr, const BezierPath& path);
void setCairoStrokeStyle(cairo_t* cr, const StrokeStyle& style);

class GraphicsContext {
 public:
  enum class Kind { Bitmap, PDF, PostScript, EPS };

  ~GraphicsContext();
  GraphicsContext(const GraphicsContext&) = delete;
  GraphicsContext& operator=(const GraphicsContext&) = delete;

  // A transparent bitmap of the given pixel size; `scale` pixels per point.
  // Answers null for a size that is not positive or too large.
  static std::unique_ptr<GraphicsContext> bitmap(int pixelWidth, int pixelHeight, double scale = 1.0,
                                                 bool flipped = false);
  // A PDF document written to a file or collected in memory (data() after
  // finish()). The first page is begun with `mediaBox`; the page shows that
  // rectangle of user space.
  static std::unique_ptr<GraphicsContext> pdfFile(const std::string& path, const Rect& mediaBox);
  static std::unique_ptr<GraphicsContext> pdfData(const Rect& mediaBox);
  // PostScript (or EPS when `eps`) to a file or to memory.
  static std::unique_ptr<GraphicsContext> postScriptFile(const std::string& path, const Rect& box, bool eps);
  static std::unique_ptr<GraphicsContext> postScriptData(const Rect& box, bool eps);

  Kind kind() const { return kind_; }
  bool isFlipped() const { return flipped_; }
  cairo_t* cairo() const { return cr_; }
  // False once cairo reported an error (logged).
  bool isValid() const;

  // Documents: ends the current page and begins another one.
  void beginPage(const Rect& mediaBox);
  // Ends the document (or flushes the bitmap). Drawing after it does nothing.
  void finish();
  // The bytes of a memory document, complete after finish().
  const Data& data() const { return data_; }

  // Graphics state.
  void saveGraphicsState();
  void restoreGraphicsState();
  void concat(const AffineTransform& t);
  // The transform from user space to the context's base space (points, y up).
  AffineTransform currentTransform() const;
  void setFillColor(const RGBAColor& c) { fill_ = c; }
  void setStrokeColor(const RGBAColor& c) { stroke_ = c; }
  void setColor(const RGBAColor& c) { fill_ = stroke_ = c; }
  RGBAColor fillColor() const { return fill_; }
  RGBAColor strokeColor() const { return stroke_; }
  // Multiplies every colour and image drawn afterwards (kept by save/restore).
  void setAlpha(double a);
  double alpha() const;
  void setCompositingOperator(cairo_operator_t op);
  void setShouldAntialias(bool on);

  // Drawing with the path's own winding rule and stroke attributes.
  void fill(const BezierPath& path);
  void stroke(const BezierPath& path);
  void stroke(const BezierPath& path, const StrokeStyle& style);
  // Intersects the clip with the path (by its winding rule).
  void clip(const BezierPath& path);
  void fillRect(const Rect& r);
  // Makes a rectangle fully transparent.
  void clearRect(const Rect& r);

  // Draws a pixel buffer (top row first) into `dest` of user space, upright
  // whatever the context's flip.
  void drawImage(const uint8_t* pixels, int width, int height, int bytesPerRow, PixelFormat format,
                 const Rect& dest, double opacity = 1.0, bool smooth = true);

  // Bitmap contexts: the pixels (ARGB32 premultiplied, top row first).
  int pixelWidth() const { return pixelWidth_; }
  int pixelHeight() const { return pixelHeight_; }
  double scale() const { return scale_; }
  const uint8_t* pixelData();
  int bytesPerRow() const;
  // Copy of the pixels in another layout (rows tightly packed).
  std::vector<uint8_t> copyPixels(PixelFormat format);
  QImage image();

 private:
  GraphicsContext() = default;
  void setBaseMatrix();
  void applyPath(const BezierPath& path);
  void setSource(const RGBAColor& c);
  static cairo_status_t writeToData(void* closure, const unsigned char* bytes, unsigned int length);
  static std::unique_ptr<GraphicsContext> document(Kind kind, const std::string& path, const Rect& box, bool eps);

  Kind kind_ = Kind::Bitmap;
  cairo_surface_t* surface_ = nullptr;
  cairo_t* cr_ = nullptr;
  bool flipped_ = false;
  bool finished_ = false;
  int pixelWidth_ = 0, pixelHeight_ = 0;
  double scale_ = 1.0;
  Rect box_;
  Data data_;
  RGBAColor fill_{0, 0, 0, 1}, stroke_{0, 0, 0, 1};
  std::vector<double> alphaStack_{1.0};
  std::vector<RGBAColor> colorStack_;
};

}  // namespace vl
