#pragma once
// VLSVGImageRep: SVG files and data as an ordinary image representation. It
// parses the SVG once, renders it into a cached bitmap (at twice its point
// size, within a pixel budget) and draws that cache, or the vectors when
// asked to; it recolours itself by a key colour and writes itself as one-page
// PDF data. A picture too large for its numbers or too costly to rasterise
// within the budgets below is refused with a log line.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Geometry/SVG/KZSVGDocument.h"
#include "Platform/Graphics/BitmapImageRep.h"
#include "Platform/Graphics/ImageRep.h"

class VLSVGImageRep : public vl::ImageRep {
 public:
  static constexpr const char* kClassName = "VLSVGImageRep";
  static constexpr const char* kSVGDataPasteboardType = "SVGDataPasteboardType";
  static constexpr double kCacheScale = 2.0;
  // Sides in points beyond this are refused.
  static constexpr double kMaxPointSide = 1e6;
  // The cache has at most this many pixels (its scale drops below
  // kCacheScale for large pictures).
  static constexpr double kMaxCachePixels = 2048.0 * 2048.0;
  // Work per file at the cache's resolution: outline length in pixels (the
  // scale drops further to keep within it) and outline pieces meeting in the
  // same cell (refused beyond).
  static constexpr double kMaxCacheOutlinePixels = 4e6;
  static constexpr double kMaxCachePairs = 3e7;

  // Adds the class to the image representation registry (file type "svg").
  static void registerClass();
  // "svg" in any case within the first 1024 bytes.
  static bool canInitWithData(const vl::Data& data);
  // A pasteboard offering SVG data, or file names one of which ends in ".svg".
  static bool canInitWithPasteboard(const std::vector<std::string>& types, const std::vector<std::string>& fileNames);
  static std::shared_ptr<VLSVGImageRep> imageRepWithData(const vl::Data& data);

  // Pictures read ahead of their use, on any thread (an import reads them on
  // a worker so that the window stays responsive): until the bytes are
  // forgotten as often as they were prepared, imageRepWithData of the same
  // bytes answers a copy of the prepared picture, or the same refusal,
  // without reading them again.
  static void prepare(const vl::Data& data);
  static void forgetPrepared(const vl::Data& data);
  // How many distinct pictures are prepared now.
  static size_t preparedCount();

  const char* className() const override { return kClassName; }
  std::shared_ptr<vl::ImageRep> copy() const override;

  using vl::ImageRep::drawInRect;
  bool drawInRect(cairo_t* cr, const vl::Rect& rect, cairo_operator_t op = CAIRO_OPERATOR_OVER,
                  double fraction = 1.0) const override;
  // The document's vectors stretched into the rectangle.
  bool drawVectorInRect(cairo_t* cr, const vl::Rect& rect) const;

  void setKeyColor(std::optional<vl::Color> color);
  void resetKeyColor() { setKeyColor(std::nullopt); }
  std::optional<vl::Color> keyColor() const { return svgDoc_->currentKeyColor(); }
  bool useVectorDrawing() const { return useVectorDrawing_; }
  void setUseVectorDrawing(bool on) { useVectorDrawing_ = on; }

  // One page: the media box is the integral rectangle of the shapes' bounds size.
  vl::Data pdfData() const;

  const KZSVGDocument& document() const { return *svgDoc_; }
  const std::shared_ptr<vl::BitmapImageRep>& cachedRep() const { return cachedRep_; }
  // Pixels of the cache per point.
  double cacheScale() const { return cacheScale_; }
  // The cache's scale for a picture of that size and document; 0 (logged)
  // when it cannot be drawn within the budgets.
  static double cacheScaleFor(const KZSVGDocument& document, vl::Size size);

 private:
  VLSVGImageRep() = default;
  static std::shared_ptr<VLSVGImageRep> read(const vl::Data& data);
  void renderCache();

  std::shared_ptr<KZSVGDocument> svgDoc_;
  std::shared_ptr<vl::BitmapImageRep> cachedRep_;
  bool useVectorDrawing_ = false;
  double cacheScale_ = kCacheScale;
};
