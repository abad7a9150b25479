#pragma once
// VL3RenderingView: an off-screen view of a document page, through which PDF,
// EPS and printing draw. Its frame is in points; its bounds are the units the
// page is drawn in (the frame scaled by the output resolution), dScale maps
// page points to those units. drawRect draws into the current graphics
// context (VelloraGraphicsContextAdditions::currentContext()): layer by layer,
// keeping outlines as vectors, unless a layer's look needs the whole page
// composited as one bitmap.
#include <memory>
#include <optional>
#include <string>

#include "Core3/VL3Document.h"
#include "Platform/Foundation/Geometry.h"
#include "Platform/Foundation/Value.h"
#include "Platform/ImageFilter/FilterImage.h"

namespace vl {
class GraphicsContext;
}

class VL3RenderingView {
 public:
  // Frame and bounds (0, 0, page width, page height), scale 1, no target format.
  explicit VL3RenderingView(std::shared_ptr<VL3Document> document);

  const std::shared_ptr<VL3Document>& doc() const { return doc_; }

  vl::Rect frame() const { return frame_; }
  void setFrame(const vl::Rect& frame) { frame_ = frame; }
  vl::Rect bounds() const { return bounds_; }
  void setBounds(const vl::Rect& bounds) { bounds_ = bounds; }

  double dScale() const { return dScale_; }
  void setScaleFactor(double scale) { dScale_ = scale; }

  // "PDF" or "EPS" while drawing an export; none while printing.
  const std::optional<std::string>& targetExportFormat() const { return targetExportFormat_; }
  void setTargetExportFormat(std::optional<std::string> format) { targetExportFormat_ = std::move(format); }

  // Whether any layer's compositeOperation exceeds 1.
  static bool isNeedComposeLayers(const VL3Document::LayerList& layers);
  // Whether every layer can draw itself (as vectors where it can) instead of
  // the page being composited into one bitmap.
  bool canDrawLayersSeparately() const;

  // Draws the page into the current graphics context, in bounds units.
  void drawRect(const vl::Rect& dirtyRect);

  // The view drawn inside the rectangle of its frame as a one-page PDF or
  // EPS document whose box is that rectangle; none (logged) on failure.
  std::optional<vl::Data> dataWithPDFInsideRect(const vl::Rect& rect);
  std::optional<vl::Data> dataWithEPSInsideRect(const vl::Rect& rect);

  // The view drawn into a bitmap context of the bounds' size in whole
  // pixels (one pixel per bounds unit); null on failure.
  std::unique_ptr<vl::GraphicsContext> bitmapContextOfBounds();

  // Draws an engine image into the context at its extent (clipped to clip),
  // source-over at full opacity.
  static void drawFilterImage(vl::GraphicsContext& context, const vl::FilterImagePtr& image, const vl::Rect& clip);

 private:
  std::optional<vl::Data> documentData(bool pdf, const vl::Rect& rect);
  void drawIntoContext(vl::GraphicsContext& context);

  std::shared_ptr<VL3Document> doc_;
  vl::Rect frame_;
  vl::Rect bounds_;
  double dScale_ = 1.0;
  std::optional<std::string> targetExportFormat_;
};
