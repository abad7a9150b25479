/*
 * Reads PDF data with poppler and draws one page of it at the resolution the target needs. Loading
 * checks the header, keeps its own copy of the bytes, opens the document and selects page 0, which
 * sets the size; drawing depends on that state. Each draw renders the page twice, on black and on
 * white paper, works out a premultiplied ARGB surface from the pair and hands it to
 * paintSurfaceInRect, which stretches it into the rectangle and releases it.
 */
#include "Platform/Graphics/PDFImageRep.h"

#include <poppler-document.h>
#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Platform/Foundation/Log.h"

namespace vl {

struct PDFImageRep::Document {
  std::unique_ptr<poppler::document> doc;
};

namespace {
constexpr double kMaxRasterSide = 8192;
}

bool PDFImageRep::canInitWithData(const Data& data) {
  // The header may follow a few bytes of junk; the format allows 1024.
  const size_t n = std::min<size_t>(data.size(), 1024);
  static const char kMagic[] = "%PDF-";
  if (n < 5) return false;
  // The whole marker must lie within the first 1024 bytes, so the last offset tried is 1019.
  for (size_t i = 0; i + 5 <= n; ++i)
    if (std::memcmp(data.data() + i, kMagic, 5) == 0) return true;
  return false;
}

std::shared_ptr<PDFImageRep> PDFImageRep::imageRepWithData(const Data& data) {
  if (!canInitWithData(data)) return nullptr;
  auto rep = std::shared_ptr<PDFImageRep>(new PDFImageRep());
  // poppler reads from this buffer without copying it, so the bytes must outlive the document.
  // data_ is declared before document_ and is therefore destroyed after it.
  rep->data_ = std::make_shared<const Data>(data);
  rep->document_ = std::make_shared<Document>();
  rep->document_->doc.reset(poppler::document::load_from_raw_data(
      reinterpret_cast<const char*>(rep->data_->data()), static_cast<int>(rep->data_->size())));
  if (!rep->document_->doc || rep->document_->doc->is_locked() || rep->document_->doc->pages() < 1) {
    VLLog("Cannot read PDF image data");
    return nullptr;
  }
  if (!rep->setCurrentPage(0)) return nullptr;
  rep->setAlpha(true);
  return rep;
}

// The copy shares the bytes and the opened document but has its own page number and size, so
// selecting a page in one does not affect the other.
std::shared_ptr<ImageRep> PDFImageRep::copy() const { return std::shared_ptr<PDFImageRep>(new PDFImageRep(*this)); }

int PDFImageRep::pageCount() const { return document_ && document_->doc ? document_->doc->pages() : 0; }

bool PDFImageRep::setCurrentPage(int page) {
  if (page < 0 || page >= pageCount()) return false;
  std::unique_ptr<poppler::page> p(document_->doc->create_page(page));
  if (!p) return false;
  poppler::rectf box = p->page_rect(poppler::crop_box);
  double w = box.width(), h = box.height();
  // A page turned by a quarter shows its sides exchanged: a 612 x 792 box becomes 792 x 612.
  if (p->orientation() == poppler::page::landscape || p->orientation() == poppler::page::seascape) std::swap(w, h);
  // State changes only from here on, so a refused page leaves the previous page and size in place.
  currentPage_ = page;
  setSize(Size{w, h});
  setPixels(static_cast<int>(std::lround(w)), static_cast<int>(std::lround(h)));
  return true;
}

bool PDFImageRep::drawInRect(cairo_t* cr, const Rect& rect, cairo_operator_t op, double fraction) const {
  if (!cr || rect.isEmpty() || size().width <= 0 || size().height <= 0) return false;
  std::unique_ptr<poppler::page> page(document_->doc->create_page(currentPage_));
  if (!page) return false;
  // Rasterise at the device resolution of the target rectangle.
  double dw = rect.width(), dh = rect.height();
  cairo_user_to_device_distance(cr, &dw, &dh);
  // The lower bound keeps a tiny target from asking for a zero resolution, the upper one limits
  // memory. A clamped raster still fills the rectangle, because painting stretches it.
  dw = std::clamp(std::fabs(dw), 1.0, kMaxRasterSide);
  dh = std::clamp(std::fabs(dh), 1.0, kMaxRasterSide);
  // poppler's renderer always paints an opaque paper: render on black and on
  // white paper and recover the coverage from the difference.
  double xres = 72.0 * dw / size().width, yres = 72.0 * dh / size().height;
  auto render = [&](poppler::argb paper) {
    poppler::page_renderer renderer;
    renderer.set_render_hint(poppler::page_renderer::antialiasing, true);
    renderer.set_render_hint(poppler::page_renderer::text_antialiasing, true);
    renderer.set_paper_color(paper);
    renderer.set_image_format(poppler::image::format_argb32);
    return renderer.render_page(page.get(), xres, yres);
  };
  poppler::image onBlack = render(0xFF000000);
  poppler::image onWhite = render(0xFFFFFFFF);
  if (!onBlack.is_valid() || !onWhite.is_valid() || onBlack.format() != poppler::image::format_argb32 ||
      onWhite.format() != poppler::image::format_argb32 || onBlack.width() != onWhite.width() ||
      onBlack.height() != onWhite.height())
    return false;
  const int w = onBlack.width(), h = onBlack.height();
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return false;
  }
  cairo_surface_flush(surface);
  unsigned char* out = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < h; ++y) {
    const auto* b = reinterpret_cast<const uint32_t*>(onBlack.const_data() + static_cast<size_t>(y) * onBlack.bytes_per_row());
    const auto* wh = reinterpret_cast<const uint32_t*>(onWhite.const_data() + static_cast<size_t>(y) * onWhite.bytes_per_row());
    auto* o = reinterpret_cast<uint32_t*>(out + static_cast<size_t>(y) * stride);
    for (int x = 0; x < w; ++x) {
      uint32_t pb = b[x], pw = wh[x];
      int diff = 0;
      // Paper shows through by 255 minus the coverage, which is the white result minus the black
      // one. Black (128, 0, 0) and white (255, 127, 127) differ by 127, so alpha is 128 and the
      // pixel becomes 0x80800000. The largest channel difference is used, and clamping absorbs
      // rounding that would make it negative.
      for (int shift = 0; shift <= 16; shift += 8)
        diff = std::max(diff, int((pw >> shift) & 0xFF) - int((pb >> shift) & 0xFF));
      uint32_t a = static_cast<uint32_t>(255 - std::clamp(diff, 0, 255));
      // The black render already holds premultiplied colour. Limiting it to alpha keeps the pixel
      // valid for cairo, which expects no channel above alpha.
      uint32_t r = std::min((pb >> 16) & 0xFF, a), g = std::min((pb >> 8) & 0xFF, a), bl = std::min(pb & 0xFF, a);
      o[x] = (a << 24) | (r << 16) | (g << 8) | bl;
    }
  }
  // Cairo must be told that the pixels were written directly, or it may go on using cached
  // contents.
  cairo_surface_mark_dirty(surface);
  return paintSurfaceInRect(cr, surface, w, h, rect, op, fraction);
}

}  // namespace vl
