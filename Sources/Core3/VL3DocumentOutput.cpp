// Output rendering of a document page: the composition of its layers over the
// page background, bitmaps of it (whole or in bands of rows), PDF and EPS
// through the rendering view, and sub-documents of some of its layers.
#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>

#include "Core3/VL3Document.h"
#include "Core3/VL3Layer.h"
#include "Core3/VL3RenderingView.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Graphics/BitmapImageRep.h"
#include "Platform/Graphics/Color.h"
#include "Platform/Graphics/Image.h"
#include "Platform/ImageFilter/FilterContext.h"
#include "VLPreferencesController.h"

namespace {

constexpr const char* kGIFType = "com.compuserve.gif";
constexpr const char* kJPEGType = "public.jpeg";
// A whole image held at once is refused above this many pixels (4 GiB of
// RGBA); band rendering has no such limit.
constexpr double kMaxWholeImagePixels = 1024.0 * 1024 * 1024;

bool equalsIgnoringCase(const std::string& a, const char* b) {
  const std::string other(b);
  return a.size() == other.size() && std::equal(a.begin(), a.end(), other.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

bool isTransparentBackground(const std::optional<std::string>& exportType) {
  if (!exportType) return true;
  return VLPreferencesController::exportTransparentBackground() &&
         (!equalsIgnoringCase(*exportType, kGIFType) || VLPreferencesController::gifDitherTransparency()) &&
         !equalsIgnoringCase(*exportType, kJPEGType);
}

// Whole pixels of a length at a scale; false when it does not fit an int.
bool pixelLength(double points, double scale, int& out) {
  const double v = std::round(points * scale);
  if (!(v >= 0 && v <= double(INT_MAX))) return false;
  out = static_cast<int>(v);
  return true;
}

// Bands of an export are rendered once each: a context without a cache of
// results keeps no band's blurs after it is encoded.
vl::FilterContext& exportContext() {
  static vl::FilterContext* context = [] {
    vl::FilterContextOptions options;
    options.cacheBytes = 0;
    return new vl::FilterContext(options);
  }();
  return *context;
}

// A raster of a composition: a pixelsWide x pixelsHigh bitmap whose bottom
// left pixel shows the composition at (originX, originY) of its y-up space.
// Rows are answered top row first, so row y shows the composition's rows
// originY + pixelsHigh - y - 1 downwards.
struct CompositionRaster {
  vl::FilterImagePtr composition;
  double originX = 0, originY = 0;
  int pixelsWide = 0, pixelsHigh = 0;

  bool renderRows(int y, int rows, uint8_t* rgba, size_t rowBytes) const {
    if (!composition || !rgba || y < 0 || rows <= 0 || y > pixelsHigh - rows || rowBytes < size_t(pixelsWide) * 4)
      return false;
    const vl::Rect band{originX, originY + double(pixelsHigh - y - rows), double(pixelsWide), double(rows)};
    return exportContext().render(composition, band, rgba, rowBytes, vl::BitmapFormat::RGBA8Premultiplied);
  }

  // The whole raster in one bitmap whose point size is its pixel size.
  std::shared_ptr<vl::BitmapImageRep> bitmap() const {
    if (pixelsWide <= 0 || pixelsHigh <= 0) return nullptr;
    if (double(pixelsWide) * double(pixelsHigh) > kMaxWholeImagePixels) {
      VLLog("VL3Document: a bitmap of %d x %d pixels is too large to render at once", pixelsWide, pixelsHigh);
      return nullptr;
    }
    auto rep = std::make_shared<vl::BitmapImageRep>(pixelsWide, pixelsHigh, true, true);
    rep->retagWithColorSpaceName("NSCalibratedRGBColorSpace");  // sRGB
    if (!renderRows(0, pixelsHigh, rep->bitmapData(), size_t(rep->bytesPerRow()))) {
      VLLog("VL3Document: the page could not be rendered");
      return nullptr;
    }
    return rep;
  }
};

std::optional<CompositionRaster> compositionRaster(VL3Document& document, vl::Size size, double scale,
                                                   const vl::Rect& rect, const VL3Document::LayerList& layers) {
  CompositionRaster raster;
  if (!pixelLength(size.width, scale, raster.pixelsWide) || !pixelLength(size.height, scale, raster.pixelsHigh) ||
      raster.pixelsWide <= 0 || raster.pixelsHigh <= 0) {
    VLLog("VL3Document: nothing to render for a page of %g x %g points at scale %g", size.width, size.height,
          scale);
    return std::nullopt;
  }
  raster.composition = document.createLayersImage(layers, rect, scale);
  if (!raster.composition) return std::nullopt;
  // The rectangle actually composed (the zero rectangle stands for the page).
  const vl::Rect composed = rect.isEmpty() ? vl::Rect{0, 0, double(raster.pixelsWide), double(raster.pixelsHigh)} : rect;
  raster.originX = composed.origin.x;
  raster.originY = composed.origin.y;
  return raster;
}

// The page raster at the resolution: in a pixel document one pixel per point
// with the resolution only recorded in the point size.
std::optional<VL3Document::PageRaster> pageRaster(VL3Document& document, double dpi, bool pixelDocument) {
  if (!(dpi > 0) || !std::isfinite(dpi)) {
    VLLog("VL3Document: no page raster at %g dpi", dpi);
    return std::nullopt;
  }
  const vl::Size size = document.size();
  const double scale = pixelDocument ? 1.0 : dpi / 72.0;
  std::optional<CompositionRaster> raster = compositionRaster(document, size, scale, vl::Rect{}, document.layers());
  if (!raster) return std::nullopt;
  VL3Document::PageRaster page;
  page.pixelsWide = raster->pixelsWide;
  page.pixelsHigh = raster->pixelsHigh;
  page.pointSize = pixelDocument ? vl::Size{size.width * 72.0 / dpi, size.height * 72.0 / dpi} : size;
  page.renderRows = [r = std::move(*raster)](int y, int rows, uint8_t* rgba, size_t rowBytes) {
    return r.renderRows(y, rows, rgba, rowBytes);
  };
  return page;
}

std::shared_ptr<vl::BitmapImageRep> pageBitmap(VL3Document& document, double dpi, bool pixelDocument) {
  if (!(dpi > 0) || !std::isfinite(dpi)) {
    VLLog("VL3Document: no bitmap at %g dpi", dpi);
    return nullptr;
  }
  const vl::Size size = document.size();
  const double scale = pixelDocument ? 1.0 : dpi / 72.0;
  std::optional<CompositionRaster> raster = compositionRaster(document, size, scale, vl::Rect{}, document.layers());
  if (!raster) return nullptr;
  std::shared_ptr<vl::BitmapImageRep> rep = raster->bitmap();
  if (!rep) return nullptr;
  rep->setSize(pixelDocument ? vl::Size{size.width * 72.0 / dpi, size.height * 72.0 / dpi} : size);
  return rep;
}

std::shared_ptr<VL3Document> sharedDocument(VL3Document& document) {
  if (auto self = std::dynamic_pointer_cast<VL3Document>(document.weak_from_this().lock())) return self;
  // Not owned by a shared pointer: the view only borrows it.
  return std::shared_ptr<VL3Document>(&document, [](VL3Document*) {});
}

}  // namespace

vl::FilterImagePtr VL3Document::createLayersImage(const LayerList& layers, const vl::Rect& rect, double scale) {
  vl::Rect r = rect;
  if (r.isEmpty())
    r = {0, 0, std::round(size_.width * scale), std::round(size_.height * scale)};
  vl::FilterImagePtr image;
  if (isTransparentBackground(exportDocumentType())) {
    image = vl::FilterImage::imageWithColor(0, 0, 0, 0);
  } else {
    const vl::Color c = VLPreferencesController::backgroundColor();
    image = vl::FilterImage::imageWithColor(c.red(), c.green(), c.blue(), c.alpha());
  }
  image = image->imageByCroppingToRect(r);
  for (const auto& layer : layers) {
    if (!layer) continue;
    if (vl::FilterImagePtr composed = layer->exportImageWithRect(r, scale, image)) image = std::move(composed);
  }
  return image;
}

std::shared_ptr<vl::Image> VL3Document::renderImageWithSize(vl::Size size, double scale, const vl::Rect& rect,
                                                            const LayerList* layers) {
  std::optional<CompositionRaster> raster = compositionRaster(*this, size, scale, rect, layers ? *layers : layers_);
  if (!raster) return nullptr;
  std::shared_ptr<vl::BitmapImageRep> rep = raster->bitmap();
  if (!rep) return nullptr;
  auto image = std::make_shared<vl::Image>(vl::Size{double(rep->pixelsWide()), double(rep->pixelsHigh())});
  image->addRepresentation(rep);
  return image;
}

std::shared_ptr<vl::Image> VL3Document::imageForLayers(const LayerList& layers, double scale) {
  if (layers.empty()) return nullptr;
  const vl::Rect e = extentBoundsForLayers(layers);
  const vl::Rect r{std::round(e.origin.x * scale), std::round(e.origin.y * scale), std::round(e.size.width * scale),
                   std::round(e.size.height * scale)};
  return renderImageWithSize(e.size, scale, r, &layers);
}

std::shared_ptr<vl::BitmapImageRep> VL3Document::bitmapDocumentDataWithResolution(double dpi) {
  return units_ == 2 ? bitmapDocumentDataWithImageDPI(dpi) : bitmapDocumentDataWithImageResolution(dpi);
}

std::shared_ptr<vl::BitmapImageRep> VL3Document::bitmapDocumentDataWithImageResolution(double dpi) {
  return pageBitmap(*this, dpi, false);
}

std::shared_ptr<vl::BitmapImageRep> VL3Document::bitmapDocumentDataWithImageDPI(double dpi) {
  return pageBitmap(*this, dpi, true);
}

std::optional<VL3Document::PageRaster> VL3Document::pageRasterWithResolution(double dpi) {
  return pageRaster(*this, dpi, units_ == 2);
}

std::optional<vl::Data> VL3Document::PDFDataWithResolution(double dpi) {
  if (!(dpi > 0) || !std::isfinite(dpi)) {
    VLLog("VL3Document: no PDF at %g dpi", dpi);
    return std::nullopt;
  }
  VL3RenderingView view(sharedDocument(*this));
  view.setTargetExportFormat("PDF");
  const vl::Rect frame{0, 0, size_.width, size_.height};
  view.setFrame(frame);
  view.setBounds({0, 0, std::round(size_.width * dpi / 72.0), std::round(size_.height * dpi / 72.0)});
  view.setScaleFactor(dpi / 72.0);
  return view.dataWithPDFInsideRect(frame);
}

std::optional<vl::Data> VL3Document::EPSDataWithResolution(double dpi) {
  if (!(dpi > 0) || !std::isfinite(dpi)) {
    VLLog("VL3Document: no EPS at %g dpi", dpi);
    return std::nullopt;
  }
  VL3RenderingView view(sharedDocument(*this));
  view.setTargetExportFormat("EPS");
  const vl::Rect frame{0, 0, size_.width, size_.height};
  view.setFrame(frame);
  view.setBounds({0, 0, size_.width * dpi / 72.0, size_.height * dpi / 72.0});
  view.setScaleFactor(dpi / 72.0);
  return view.dataWithEPSInsideRect(frame);
}

std::shared_ptr<VL3Document> VL3Document::documentWithLayers(const LayerList& layers, bool copy) {
  auto document = std::make_shared<VL3Document>();
  // 3D layers carry no 3D style with an overlay effect in this build, so
  // the page is always cropped to the layers' extent.
  const vl::Rect extent = extentBoundsForLayers(layers);
  document->setSize(extent.size, units_);
  const vl::Point offset = extent.origin;
  for (const auto& layer : layers) {
    if (!layer) continue;
    std::shared_ptr<VL3Layer> member = copy ? layer->copy() : layer;
    if (!member) {
      VLLog("VL3Document: a layer could not be copied into the new document");
      continue;
    }
    member->setOriginPoint(member->originWithAddPoint({-offset.x, -offset.y}));
    document->addLayer(std::move(member));
  }
  return document;
}

namespace {
VL3Document::PrintHandler& printHandler() {
  static VL3Document::PrintHandler handler;
  return handler;
}
}  // namespace

void VL3Document::setPrintHandler(PrintHandler handler) { printHandler() = std::move(handler); }

bool VL3Document::printDocumentWithSettings(const vl::Dictionary& settings, bool showPrintPanel) {
  (void)settings;
  (void)showPrintPanel;
  if (!printHandler()) {
    VLLog("VL3Document: printing is not available without a window system");
    return false;
  }
  return printHandler()(*this);
}
