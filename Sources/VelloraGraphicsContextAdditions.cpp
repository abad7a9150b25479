/*
 * Keeps a stack of current drawing contexts for each thread and lets drawing be aimed at a bitmap.
 * lockFocus copies the bitmap's pixels into a new context and pushes it; unlockFocus pops it and
 * writes the pixels back, so the bitmap does not show the drawing before then. The two must pair
 * on one thread, last locked first unlocked. clearRect bypasses all this and writes to the
 * bitmap's bytes.
 */
#include "VelloraGraphicsContextAdditions.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Platform/Foundation/Log.h"
#include "VLPreferencesController.h"

namespace VelloraGraphicsContextAdditions {

namespace {

// These pointers are not owned: whoever pushes a context must keep it alive until it is popped.
thread_local std::vector<vl::GraphicsContext*> contextStack;

// Shares the bitmap, so it lives until unlockFocus, and owns the context that contextStack only
// points to.
struct BitmapFocus {
  std::shared_ptr<vl::BitmapImageRep> bitmap;
  std::unique_ptr<vl::GraphicsContext> context;
};
thread_local std::vector<BitmapFocus> bitmapFocus;

}  // namespace

vl::GraphicsContext* currentContext() { return contextStack.empty() ? nullptr : contextStack.back(); }
void pushCurrentContext(vl::GraphicsContext* ctx) { contextStack.push_back(ctx); }
void popCurrentContext() {
  if (!contextStack.empty()) contextStack.pop_back();
}

vl::FilterContext& filterContextOnlyCPU() {
  static vl::FilterContext* context = [] {
    vl::FilterContextOptions options;
    options.threadCount = 1;
    return new vl::FilterContext(options);  // lives as long as the process, as the shared one does
  }();
  return *context;
}

// The preference is read on each call, so a change takes effect the next time a context is asked
// for.
vl::FilterContext& filterContextByPrefs() {
  return VLPreferencesController::onlyCPU() ? filterContextOnlyCPU() : vl::FilterContext::shared();
}

vl::AffineTransform currentTransform() {
  vl::GraphicsContext* ctx = currentContext();
  return ctx ? ctx->currentTransform() : vl::AffineTransform::identity();
}

vl::Point prettyPoint(vl::Point p) {
  vl::GraphicsContext* ctx = currentContext();
  if (!ctx || !ctx->cairo()) return p;
  double x = p.x, y = p.y;
  cairo_user_to_device(ctx->cairo(), &x, &y);
  // Snaps to the pixel's centre in device space, where a one-pixel line covers one row and not two
  // halves: 10.8 becomes 10.5.
  x = std::floor(x) + 0.5;
  y = std::floor(y) + 0.5;
  cairo_device_to_user(ctx->cairo(), &x, &y);
  return {x, y};
}

bool lockFocus(const std::shared_ptr<vl::BitmapImageRep>& bitmap, double pointScale) {
  if (!bitmap || bitmap->pixelsWide() <= 0 || bitmap->pixelsHigh() <= 0) return false;
  // Without a given scale it is pixels per unit of the bitmap's size: 200 pixels over a width of
  // 100 give 2.
  double scale = pointScale > 0 ? pointScale
                 : bitmap->size().width > 0 ? bitmap->pixelsWide() / bitmap->size().width
                                            : 1.0;
  auto ctx = vl::GraphicsContext::bitmap(bitmap->pixelsWide(), bitmap->pixelsHigh(), scale);
  if (!ctx) return false;
  // The context starts transparent, so drawing the pixels in copies them.
  ctx->drawImage(bitmap->bitmapData(), bitmap->pixelsWide(), bitmap->pixelsHigh(), bitmap->bytesPerRow(),
                 bitmap->isPremultiplied() ? vl::PixelFormat::RGBA8888Premultiplied : vl::PixelFormat::RGBA8888,
                 vl::Rect(0, 0, bitmap->pixelsWide() / scale, bitmap->pixelsHigh() / scale), 1.0, false);
  ctx->saveGraphicsState();
  // The raw pointer must be taken before ctx is moved from; it stays valid because the move does
  // not relocate the context itself.
  pushCurrentContext(ctx.get());
  bitmapFocus.push_back({bitmap, std::move(ctx)});
  return true;
}

void unlockFocus(const std::shared_ptr<vl::BitmapImageRep>& bitmap) {
  if (bitmapFocus.empty() || bitmapFocus.back().bitmap != bitmap) {
    VLLog("unlockFocus without a matching lockFocus");
    return;
  }
  BitmapFocus focus = std::move(bitmapFocus.back());
  bitmapFocus.pop_back();
  // Contexts pushed since lockFocus must be popped by now, because this one is destroyed when the
  // function ends.
  if (currentContext() == focus.context.get()) popCurrentContext();
  focus.context->restoreGraphicsState();
  std::vector<uint8_t> pixels = focus.context->copyPixels(
      bitmap->isPremultiplied() ? vl::PixelFormat::RGBA8888Premultiplied : vl::PixelFormat::RGBA8888);
  // Copied only when the byte counts agree, so a differing row layout cannot overrun the bitmap.
  if (pixels.size() == bitmap->byteCount()) std::memcpy(bitmap->bitmapData(), pixels.data(), pixels.size());
}

void clearRect(vl::BitmapImageRep& bitmap, const vl::Rect& rect) {
  const int bytesPerPixel = bitmap.bitsPerPixel() / 8;
  // Edges are truncated, then clipped to the bitmap: minX -3 with width 10 clears columns 0 to 6.
  const int x0 = std::max(0, static_cast<int>(rect.minX()));
  const int x1 = std::min(bitmap.pixelsWide(), static_cast<int>(rect.minX()) + static_cast<int>(rect.width()));
  const int y0 = std::max(0, static_cast<int>(rect.minY()));
  const int y1 = std::min(bitmap.pixelsHigh(), static_cast<int>(rect.minY()) + static_cast<int>(rect.height()));
  // A negative width would turn into a huge size_t in memset; an empty height simply skips the
  // loop.
  if (x1 <= x0) return;
  for (int y = y0; y < y1; ++y) {
    // Row y counted from the bottom.
    uint8_t* row = bitmap.bitmapData() + static_cast<size_t>(bitmap.pixelsHigh() - 1 - y) * bitmap.bytesPerRow();
    std::memset(row + static_cast<size_t>(x0) * bytesPerPixel, 0, static_cast<size_t>(x1 - x0) * bytesPerPixel);
  }
}

}  // namespace VelloraGraphicsContextAdditions
