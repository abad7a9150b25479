#pragma once
// FilterContext: renders a rectangle of a FilterImage. Only the region asked
// for is evaluated: each node of the image's graph is asked for the part that
// its consumers need (region-of-interest propagation), computed once per
// render, in parallel on the renderer's threads. Large requests are split into
// tiles rendered one after the other. Results of expensive nodes (blurs and
// other large-neighbourhood operators) are kept in a small per-context cache
// and reused when the same image is rendered again over the same or a smaller
// region.
//
// A context may be used from several threads at once.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "Platform/ImageFilter/FilterImage.h"

class QImage;

namespace vl {

struct FilterContextOptions {
  int threadCount = 0;                            // 0: every core; 1: the calling thread only
  int64_t maxTilePixels = int64_t(4096) * 4096;  // larger requests are split into tiles
  size_t cacheBytes = size_t(256) << 20;          // 0: no cache
};

// What one render computed (for tests and diagnostics).
struct RenderStatistics {
  int64_t nodesEvaluated = 0;  // nodes that rendered pixels (cache hits not counted)
  int64_t pixelsEvaluated = 0;  // pixels those nodes produced
  int64_t cacheHits = 0;
};

class FilterContext {
 public:
  explicit FilterContext(FilterContextOptions options = {});
  ~FilterContext();
  FilterContext(const FilterContext&) = delete;
  FilterContext& operator=(const FilterContext&) = delete;

  // A context for software rendering with default options, shared by the process.
  static FilterContext& shared();

  const FilterContextOptions& options() const { return options_; }

  // Float premultiplied pixels of the region.
  PixelBuffer renderToBuffer(const FilterImagePtr& image, const PixelRect& region,
                             RenderStatistics* statistics = nullptr);
  // 8-bit premultiplied pixels of bounds (made integral: origin rounded down,
  // far edge up) into dst, top row first, rowBytes per row. Rounds each
  // component to the nearest of 256 levels. False for a null destination or
  // too small rowBytes.
  bool render(const FilterImagePtr& image, const Rect& bounds, uint8_t* dst, size_t rowBytes,
              BitmapFormat format = BitmapFormat::RGBA8Premultiplied);
  // The same in bands of rows from the top, so that no buffer of the whole
  // region is needed: each band (rows rows of tightly packed pixels, top row
  // first, valid during the call) is handed to sink in order, one call at a
  // time, possibly on a render thread while the bands below are made. False
  // when the rendering failed; an exception from sink is rethrown.
  using BandSink = std::function<void(const uint8_t* pixels, int64_t rows)>;
  bool renderInBands(const FilterImagePtr& image, const Rect& bounds, const BandSink& sink,
                     BitmapFormat format = BitmapFormat::RGBA8Premultiplied);
  // The same into a new QImage (Format_RGBA8888_Premultiplied); a null QImage
  // for an empty rectangle.
  QImage createQImage(const FilterImagePtr& image, const Rect& bounds);
  // The pixels as tightly packed 8-bit premultiplied RGBA, top row first.
  std::vector<uint8_t> createRGBA8(const FilterImagePtr& image, const Rect& bounds);

  void clearCache();
  size_t cachedBytes() const;

 private:
  struct Cache;
  struct NodeOrder;
  // The height of the bands render() works in.
  static int64_t bandRowsFor(const NodeOrder& graph, const PixelRect& r, int64_t most);
  // A tile for rendering r in tiles side by side (each on one thread), or
  // the empty rectangle when tiles would add too much work.
  static PixelRect tileFor(const NodeOrder& graph, const PixelRect& r, int threads);
  // Renders r of an image whose operator renders in bands, its inputs read
  // by rows where they can be: row k from the top goes to rowDst(k), and
  // bandDone(first, rows) follows each band. False when it failed.
  bool renderStreamed(const FilterImagePtr& image, const PixelRect& r, BitmapFormat format,
                      const std::function<uint8_t*(int64_t row)>& rowDst,
                      const std::function<void(int64_t first, int64_t rows)>& bandDone);
  // Whether render() streams image over r (see renderStreamed).
  bool streams(const FilterImagePtr& image, const PixelRect& r) const;
  // Whether the cache would keep the results of r in the tallest bands
  // render() makes (then it renders them whole).
  bool cachesTallBands(const PixelRect& r) const;
  // One tile on the calling thread into dst (its top row), rowBytes per
  // row; transparent and false when it failed.
  bool renderTile(const FilterImagePtr& image, const PixelRect& tile, uint8_t* dst, size_t rowBytes,
                  BitmapFormat format);
  // renderInBands() in tiles of the given size, each band handed on as soon
  // as it is made.
  bool renderTiledBands(const FilterImagePtr& image, const PixelRect& r, int64_t tileWidth, int64_t tileHeight,
                        const BandSink& sink, BitmapFormat format);
  bool renderTiles(const FilterImagePtr& image, const PixelRect& r, int64_t tileWidth, int64_t tileHeight,
                   uint8_t* dst, size_t rowBytes, BitmapFormat format);
  // Renders root over out.rect(); out arrives transparent unless outIsBlank
  // is false, when its pixels are undefined and all of them are written.
  // onOneThread: the operators run on the calling thread, and nothing is
  // cached.
  void evaluate(const FilterImagePtr& root, PixelBuffer& out, RenderStatistics* statistics, bool outIsBlank = true,
                bool onOneThread = false);
  FilterContextOptions options_;
  std::unique_ptr<Cache> cache_;
};

}  // namespace vl
