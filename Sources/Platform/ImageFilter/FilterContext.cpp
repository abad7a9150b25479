#include "Platform/ImageFilter/FilterContext.h"

#include <QImage>
#include <algorithm>
#include <cmath>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <list>
#include <unordered_map>

#include "Platform/Foundation/Log.h"
#include "Platform/ImageFilter/BackgroundKeepingComposite.h"
#include "Platform/ImageFilter/ImageOperators.h"
#include "Platform/ImageFilter/ThreadPool.h"

// Vectors of eight floats pass between this file's inline functions only.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace vl {

namespace {

// Whether width x height pixels of bytesPerPixel stay within the buffer limit;
// logged when not.
bool withinBufferLimit(int64_t width, int64_t height, double bytesPerPixel) {
  if (double(width) * double(height) * bytesPerPixel <= double(PixelBuffer::kMaxBytes)) return true;
  VLLog("FilterContext: %lld x %lld pixels are too many to render; nothing is rendered", (long long)width,
        (long long)height);
  return false;
}

}  // namespace

struct FilterContext::Cache {
  struct Entry {
    std::weak_ptr<FilterImage> image;
    std::shared_ptr<const PixelBuffer> pixels;
  };
  mutable std::mutex m;
  std::list<std::pair<const FilterImage*, Entry>> lru;  // most recent first
  size_t bytes = 0;

  static size_t sizeOf(const PixelBuffer& b) { return size_t(b.rect().area()) * 16; }

  std::shared_ptr<const PixelBuffer> find(const FilterImage* node, const PixelRect& region) {
    std::lock_guard<std::mutex> lock(m);
    for (auto it = lru.begin(); it != lru.end(); ++it) {
      if (it->first != node) continue;
      if (it->second.image.expired()) {
        bytes -= sizeOf(*it->second.pixels);
        lru.erase(it);
        return nullptr;
      }
      if (!it->second.pixels->rect().contains(region)) return nullptr;
      lru.splice(lru.begin(), lru, it);
      return lru.front().second.pixels;
    }
    return nullptr;
  }

  void store(const FilterImagePtr& node, std::shared_ptr<const PixelBuffer> pixels, size_t limit) {
    size_t size = sizeOf(*pixels);
    if (size > limit / 2) return;  // one result may not crowd out everything else
    std::lock_guard<std::mutex> lock(m);
    for (auto it = lru.begin(); it != lru.end();) {
      if (it->first == node.get() || it->second.image.expired()) {
        bytes -= sizeOf(*it->second.pixels);
        it = lru.erase(it);
      } else {
        ++it;
      }
    }
    lru.emplace_front(node.get(), Entry{node, std::move(pixels)});
    bytes += size;
    while (bytes > limit && !lru.empty()) {
      bytes -= sizeOf(*lru.back().second.pixels);
      lru.pop_back();
    }
  }
};

namespace {

using detail::I8;

// One row of float pixels as 8-bit ones: each component rounded to the
// nearest of 256 levels, colour no more than alpha.
VL_PIXEL_LOOPS void storeRow8(const float* __restrict s, uint8_t* __restrict d, int64_t width, BitmapFormat format) {
  // NaN (from a broken input) reads as 0 rather than reaching the conversion.
  auto level = [](float v) { return v > 0 ? int(std::min(v, 1.0f) * 255.0f + 0.5f) : 0; };
  int64_t x = 0;
  if (format != BitmapFormat::RGBA8) {
    const bool swap = format == BitmapFormat::BGRA8Premultiplied;
    // Four pixels at a time: two vectors of levels packed into one of bytes.
    for (; x + 4 <= width; x += 4, s += 16, d += 16) {
      auto levels = [](detail::F8 v) __attribute__((always_inline)) {
        v = v > 0.0f ? v : 0.0f;
        v = v < 1.0f ? v : 1.0f;
        I8 l = __builtin_convertvector(v * 255.0f + 0.5f, I8);
        return l < __builtin_shuffle(l, I8{3, 3, 3, 3, 7, 7, 7, 7}) ? l : __builtin_shuffle(l, I8{3, 3, 3, 3, 7, 7, 7, 7});
      };
      const detail::U8x32 lo = (detail::U8x32)levels(detail::load8(s)), hi = (detail::U8x32)levels(detail::load8(s + 8));
      detail::U8x16 bytes = swap ? __builtin_shufflevector(lo, hi, 8, 4, 0, 12, 24, 20, 16, 28, 40, 36, 32, 44, 56, 52, 48, 60)
                                 : __builtin_shufflevector(lo, hi, 0, 4, 8, 12, 16, 20, 24, 28, 32, 36, 40, 44, 48, 52, 56, 60);
      __builtin_memcpy(d, &bytes, sizeof bytes);
    }
    for (; x + 2 <= width; x += 2, s += 8, d += 8) {
      detail::F8 v = detail::load8(s);
      v = v > 0.0f ? v : 0.0f;
      v = v < 1.0f ? v : 1.0f;
      I8 l = __builtin_convertvector(v * 255.0f + 0.5f, I8);
      I8 a = __builtin_shuffle(l, I8{3, 3, 3, 3, 7, 7, 7, 7});
      l = l < a ? l : a;
      if (swap) l = __builtin_shuffle(l, I8{2, 1, 0, 3, 6, 5, 4, 7});
      const detail::U8x8 bytes = detail::lowBytes(l);
      __builtin_memcpy(d, &bytes, sizeof bytes);
    }
  }
  for (; x < width; ++x, s += 4, d += 4) {
    int a = level(s[3]);
    int cr = std::min(level(s[0]), a), cg = std::min(level(s[1]), a), cb = std::min(level(s[2]), a);
    if (format == BitmapFormat::BGRA8Premultiplied) std::swap(cr, cb);
    if (format == BitmapFormat::RGBA8 && a > 0) {
      cr = (cr * 255 + a / 2) / a, cg = (cg * 255 + a / 2) / a, cb = (cb * 255 + a / 2) / a;
    }
    d[0] = uint8_t(cr), d[1] = uint8_t(cg), d[2] = uint8_t(cb), d[3] = uint8_t(a);
  }
}

}  // namespace

// The nodes of a graph in post-order: every input before the nodes that read it.
// Of a node's inputs the one with the longest chain of nodes below it comes
// first, so that a long chain (a page composed layer over layer: each layer
// over all the ones beneath) is made from the bottom up and the results of
// the short branches are made only when they are about to be read, instead
// of all held until the chain's end is reached.
struct FilterContext::NodeOrder {
  std::vector<FilterImage*> order;
  std::unordered_map<const FilterImage*, size_t> index;

  static NodeOrder of(const FilterImagePtr& root) {
    // The longest chain below each node, in a first post-order walk.
    std::unordered_map<const FilterImage*, int64_t> depth;
    {
      std::vector<std::pair<FilterImage*, size_t>> stack{{root.get(), 0}};
      depth.emplace(root.get(), -1);
      while (!stack.empty()) {
        auto& [node, next] = stack.back();
        if (next < node->inputs().size()) {
          FilterImage* in = node->inputs()[next++].get();
          if (depth.emplace(in, -1).second) stack.push_back({in, 0});
          continue;
        }
        int64_t d = 0;
        for (const FilterImagePtr& in : node->inputs()) d = std::max(d, depth[in.get()] + 1);
        depth[node] = d;
        stack.pop_back();
      }
    }
    NodeOrder g;
    g.index.reserve(depth.size());
    g.order.reserve(depth.size());
    // Each frame: the node and its inputs in the order they are walked.
    struct Frame {
      FilterImage* node;
      std::vector<FilterImage*> inputs;
      size_t next = 0;
    };
    auto frameOf = [&](FilterImage* node) {
      Frame f{node, {}, 0};
      f.inputs.reserve(node->inputs().size());
      for (const FilterImagePtr& in : node->inputs()) f.inputs.push_back(in.get());
      std::stable_sort(f.inputs.begin(), f.inputs.end(),
                       [&](const FilterImage* a, const FilterImage* b) { return depth[a] > depth[b]; });
      return f;
    };
    std::vector<Frame> stack;
    stack.push_back(frameOf(root.get()));
    g.index[root.get()] = SIZE_MAX;
    while (!stack.empty()) {
      Frame& top = stack.back();
      if (top.next < top.inputs.size()) {
        FilterImage* in = top.inputs[top.next++];
        if (g.index.emplace(in, SIZE_MAX).second) stack.push_back(frameOf(in));
        continue;
      }
      g.index[top.node] = g.order.size();
      g.order.push_back(top.node);
      stack.pop_back();
    }
    return g;
  }

  // The region of every node needed to make rect of the root, and how many
  // nodes read each; satisfied(k) answers whether node k needs nothing of its
  // inputs (a cached result), once regions[k] is known.
  template <class Satisfied>
  void propagate(const PixelRect& rect, std::vector<PixelRect>& regions, std::vector<int>& consumers,
                 Satisfied&& satisfied) const {
    const size_t n = order.size();
    regions.assign(n, PixelRect{});
    consumers.assign(n, 0);
    regions[n - 1] = rect.intersection(PixelRect::covering(order[n - 1]->extent()));
    for (size_t k = n; k-- > 0;) {
      FilterImage* node = order[k];
      if (regions[k].isEmpty() || satisfied(k)) continue;
      for (size_t i = 0; i < node->inputs().size(); ++i) {
        const FilterImagePtr& in = node->inputs()[i];
        size_t j = index.at(in.get());
        PixelRect need = node->imageOperator()->regionOfInterest(i, regions[k]);
        need = need.intersection(PixelRect::covering(in->extent()));
        regions[j] = regions[j].unionWith(need);
        ++consumers[j];
      }
    }
  }

  // The pixels all nodes make for rect of the root, with no cache.
  int64_t pixelsFor(const PixelRect& rect) const {
    std::vector<PixelRect> regions;
    std::vector<int> consumers;
    propagate(rect, regions, consumers, [](size_t) { return false; });
    int64_t total = 0;
    for (const auto& r : regions) total += r.area();
    return total;
  }
};

FilterContext::FilterContext(FilterContextOptions options) : options_(options), cache_(std::make_unique<Cache>()) {
  if (options_.maxTilePixels < 4096) options_.maxTilePixels = 4096;
}

FilterContext::~FilterContext() = default;

FilterContext& FilterContext::shared() {
  static FilterContext* context = new FilterContext();
  return *context;
}

void FilterContext::clearCache() {
  std::lock_guard<std::mutex> lock(cache_->m);
  cache_->lru.clear();
  cache_->bytes = 0;
}

size_t FilterContext::cachedBytes() const {
  std::lock_guard<std::mutex> lock(cache_->m);
  return cache_->bytes;
}

void FilterContext::evaluate(const FilterImagePtr& root, PixelBuffer& out, RenderStatistics* statistics,
                             bool outIsBlank, bool onOneThread) {
  RenderInfo info{onOneThread ? 1 : options_.threadCount};
  // A tile's results are too small to be worth keeping.
  const size_t cacheBytes = onOneThread ? 0 : options_.cacheBytes;
  auto clearOut = [&] {
    if (outIsBlank) return;
    const PixelRect r = out.rect();
    info.parallelRows(r, [&](int64_t ya, int64_t yb) { std::fill(out.row(ya), out.row(ya) + (yb - ya) * r.width * 4, 0.0f); });
    outIsBlank = true;
  };
  const NodeOrder graph = NodeOrder::of(root);
  const auto& order = graph.order;
  const size_t n = order.size();
  std::vector<std::shared_ptr<const PixelBuffer>> results(n);
  std::vector<PixelRect> regions;
  std::vector<int> consumers;
  graph.propagate(out.rect(), regions, consumers, [&](size_t k) {
    // A cached result needs nothing of its inputs.
    FilterImage* node = order[k];
    if (cacheBytes == 0 || !node->imageOperator()->isExpensive()) return false;
    results[k] = cache_->find(node, regions[k]);
    if (results[k] && statistics) ++statistics->cacheHits;
    return bool(results[k]);
  });
  if (regions[n - 1].isEmpty()) clearOut();
  auto indexOf = [&](const FilterImagePtr& in) { return graph.index.at(in.get()); };
  // A composite that leaves the background as it is where the source is
  // clear is made in the background's own buffer when nothing else reads
  // that buffer: only the source's pixels are composited, so a page composed
  // layer over layer keeps one page buffer and costs each layer its own area
  // (made: the pixels composited).
  auto compositedInPlace = [&](const FilterImage& node, const PixelRect& region,
                               int64_t& made) -> std::shared_ptr<const PixelBuffer> {
    const auto* op = dynamic_cast<const BackgroundKeepingComposite*>(node.imageOperator().get());
    if (!op || node.inputs().size() != 2) return nullptr;
    const size_t s = indexOf(node.inputs()[0]), b = indexOf(node.inputs()[1]);
    std::shared_ptr<const PixelBuffer>& background = results[b];
    // The buffer is this node's alone: made here (not cached) and read by no other node.
    if (s == b || consumers[b] != 1 || !background || background.use_count() != 1 || background->rect() != region)
      return nullptr;
    auto pixels = std::const_pointer_cast<PixelBuffer>(std::move(background));
    made = 0;
    if (const std::shared_ptr<const PixelBuffer>& source = results[s]) {
      const PixelRect area = source->rect().intersection(region);
      made = area.area();
      if (!area.isEmpty())
        info.parallelRows(area, [&](int64_t y0, int64_t y1) {
          for (int64_t y = y0; y < y1; ++y) {
            float* row = pixels->row(y) + (area.x - pixels->rect().x) * 4;
            op->compositeRow(source->row(y) + (area.x - source->rect().x) * 4, row, row, area.width);
          }
        });
    }
    return pixels;
  };
  static const PixelBuffer kNothing;
  for (size_t k = 0; k < n; ++k) {
    FilterImage* node = order[k];
    if (regions[k].isEmpty()) continue;
    const bool isRoot = k == n - 1;
    const bool cacheable = cacheBytes > 0 && node->imageOperator()->isExpensive();
    std::shared_ptr<const PixelBuffer> cached = results[k];
    const bool hit = cached != nullptr;
    if (!cached) {
      int64_t made = regions[k].area();
      std::vector<const PixelBuffer*> inputs;
      for (const FilterImagePtr& in : node->inputs()) {
        const auto& r = results[indexOf(in)];
        inputs.push_back(r ? r.get() : &kNothing);
      }
      const bool fills = node->imageOperator()->writesEveryPixel();
      std::shared_ptr<const PixelBuffer> inPlace =
          isRoot || cacheable ? nullptr : compositedInPlace(*node, regions[k], made);
      if (statistics) {
        ++statistics->nodesEvaluated;
        statistics->pixelsEvaluated += made;
      }
      if (inPlace) {
        cached = std::move(inPlace);
      } else if (isRoot && regions[k] == out.rect() && !cacheable) {
        if (!fills) clearOut();
        node->imageOperator()->render(inputs, out, info);
      } else {
        auto buffer = fills ? std::make_shared<PixelBuffer>(regions[k], PixelBuffer::kUninitialized)
                            : std::make_shared<PixelBuffer>(regions[k]);
        node->imageOperator()->render(inputs, *buffer, info);
        cached = buffer;
        if (cacheable) cache_->store(std::static_pointer_cast<FilterImage>(node->shared_from_this()), cached,
                                     cacheBytes);
      }
    }
    if (isRoot && cached) {
      if (!cached->rect().contains(out.rect())) clearOut();
      out.copyFrom(*cached);
    }
    results[k] = std::move(cached);
    // Inputs read by no later node are released.
    if (hit) continue;
    for (const FilterImagePtr& in : node->inputs()) {
      size_t j = indexOf(in);
      if (--consumers[j] == 0) results[j].reset();
    }
  }
}

PixelBuffer FilterContext::renderToBuffer(const FilterImagePtr& image, const PixelRect& region,
                                          RenderStatistics* statistics) {
  if (!region.isEmpty() && !withinBufferLimit(region.width, region.height, 4 * sizeof(float))) return PixelBuffer();
  PixelBuffer out(region);
  if (!image || region.isEmpty()) return out;
  try {
    evaluate(image, out, statistics);
  } catch (const std::exception& e) {
    VLLog("FilterContext: rendering %lld x %lld pixels failed: %s", (long long)region.width,
          (long long)region.height, e.what());
    out = PixelBuffer(region);
  }
  return out;
}

bool FilterContext::render(const FilterImagePtr& image, const Rect& bounds, uint8_t* dst, size_t rowBytes,
                           BitmapFormat format) {
  PixelRect r = PixelRect::covering(bounds);
  if (!dst || r.isEmpty() || rowBytes < size_t(r.width) * 4) {
    if (!r.isEmpty()) VLLog("FilterContext: no room to render %lld x %lld pixels", (long long)r.width, (long long)r.height);
    return false;
  }
  if (streams(image, r)) {
    const bool ok = renderStreamed(image, r, format, [&](int64_t row) { return dst + size_t(row) * rowBytes; }, {});
    if (!ok)
      for (int64_t row = 0; row < r.height; ++row) {
        uint8_t* d = dst + size_t(row) * rowBytes;
        std::fill(d, d + size_t(r.width) * 4, 0);
      }
    return ok;
  }
  // Bands of whole rows, from the top, no larger than a tile.
  int64_t bandRows = std::max<int64_t>(1, options_.maxTilePixels / r.width);
  RenderInfo info{options_.threadCount};
  if (image && !cachesTallBands(r)) {
    const NodeOrder graph = NodeOrder::of(image);
    const int threads = options_.threadCount > 0 ? options_.threadCount : ThreadPool::shared().concurrency();
    if (const PixelRect tile = tileFor(graph, r, threads); !tile.isEmpty())
      return renderTiles(image, r, tile.width, tile.height, dst, rowBytes, format);
    bandRows = bandRowsFor(graph, r, bandRows);
  }
  bool ok = true;
  for (int64_t top = r.maxY(); top > r.y; top -= bandRows) {
    int64_t y0 = std::max(r.y, top - bandRows);
    PixelRect band{r.x, y0, r.width, top - y0};
    PixelBuffer pixels(band, PixelBuffer::kUninitialized);
    if (image) {
      try {
        evaluate(image, pixels, nullptr, false);
      } catch (const std::exception& e) {
        VLLog("FilterContext: rendering failed: %s", e.what());
        pixels = PixelBuffer(band);
        ok = false;
      }
    } else {
      pixels = PixelBuffer(band);
    }
    info.parallelRows(band, [&](int64_t ya, int64_t yb) {
      for (int64_t y = ya; y < yb; ++y)
        storeRow8(pixels.row(y), dst + size_t(r.maxY() - 1 - y) * rowBytes, band.width, format);
    });
  }
  return ok;
}

bool FilterContext::cachesTallBands(const PixelRect& r) const {
  const int64_t bandRows = std::max<int64_t>(1, options_.maxTilePixels / r.width);
  return size_t(std::min(bandRows, r.height) * r.width) * 16 <= options_.cacheBytes / 2;
}

bool FilterContext::streams(const FilterImagePtr& image, const PixelRect& r) const {
  // Where the cache would keep the result, the usual render keeps it.
  return image && image->imageOperator()->rendersBands() && !cachesTallBands(r);
}

bool FilterContext::renderStreamed(const FilterImagePtr& image, const PixelRect& r, BitmapFormat format,
                                   const std::function<uint8_t*(int64_t row)>& rowDst,
                                   const std::function<void(int64_t first, int64_t rows)>& bandDone) {
  const ImageOperator& op = *image->imageOperator();
  const PixelRect wanted = r.intersection(PixelRect::covering(image->extent()));
  const size_t count = image->inputs().size();
  std::vector<PixelBuffer> buffers(count);
  std::vector<RowInput> inputs(count);
  try {
    // Inputs that make their rows on demand are read where they lie; the
    // others are rendered over the region the operator needs.
    for (size_t i = 0; i < count; ++i) {
      const FilterImagePtr& in = image->inputs()[i];
      RowInput& row = inputs[i];
      if (wanted.isEmpty()) continue;
      row.rect = op.regionOfInterest(i, wanted).intersection(PixelRect::covering(in->extent()));
      if (row.rect.isEmpty()) {
        row.rect = PixelRect{};
      } else if (in->imageOperator()->readsRows()) {
        row.reader = in->imageOperator().get();
      } else {
        if (!withinBufferLimit(row.rect.width, row.rect.height, 4 * sizeof(float))) return false;
        buffers[i] = PixelBuffer(row.rect, PixelBuffer::kUninitialized);
        evaluate(in, buffers[i], nullptr, false);
        row.buffer = &buffers[i];
      }
    }
    BandTarget target;
    target.rowMade = [&](int64_t y, const float* pixels) {
      storeRow8(pixels, rowDst(r.maxY() - 1 - y), r.width, format);
    };
    if (bandDone) target.bandMade = [&](int64_t y0, int64_t y1) { bandDone(r.maxY() - y1, y1 - y0); };
    op.renderBands(inputs, r, RenderInfo{options_.threadCount}, target);
  } catch (const std::exception& e) {
    VLLog("FilterContext: rendering %lld x %lld pixels failed: %s", (long long)r.width, (long long)r.height, e.what());
    return false;
  }
  return true;
}

bool FilterContext::renderInBands(const FilterImagePtr& image, const Rect& bounds, const BandSink& sink,
                                  BitmapFormat format) {
  const PixelRect r = PixelRect::covering(bounds);
  if (r.isEmpty()) return true;
  if (!sink) return false;
  const bool streamed = streams(image, r);
  // Graphs cheap enough to render in tiles go tile by tile through one loop.
  if (image && !streamed && !cachesTallBands(r)) {
    const NodeOrder graph = NodeOrder::of(image);
    const int threads = options_.threadCount > 0 ? options_.threadCount : ThreadPool::shared().concurrency();
    if (const PixelRect tile = tileFor(graph, r, threads); !tile.isEmpty())
      return renderTiledBands(image, r, tile.width, tile.height, sink, format);
  }
  // Streamed bands are rows of the operator's band; other graphs render each
  // band on its own, so their bands are taller (more work items, fewer
  // neighbourhood rows made twice).
  const int64_t bandRows = std::min(streamed ? BandTarget{}.bandRows : int64_t(256), r.height);
  const size_t rowBytes = size_t(r.width) * 4;
  if (!withinBufferLimit(r.width, bandRows, 4)) return false;
  std::vector<uint8_t> band(rowBytes * size_t(bandRows));
  if (streamed) {
    // The sink's own failure stops the render and reaches the caller.
    std::exception_ptr sinkError;
    const bool ok = renderStreamed(
        image, r, format, [&](int64_t row) { return band.data() + size_t(row % bandRows) * rowBytes; },
        [&](int64_t, int64_t rows) {
          try {
            sink(band.data(), rows);
          } catch (...) {
            sinkError = std::current_exception();
            throw;
          }
        });
    if (sinkError) std::rethrow_exception(sinkError);
    return ok;
  }
  bool ok = true;
  for (int64_t top = r.maxY(); top > r.y; top -= bandRows) {
    const int64_t rows = std::min(bandRows, top - r.y);
    ok = render(image, PixelRect{r.x, top - rows, r.width, rows}.rect(), band.data(), rowBytes, format) && ok;
    sink(band.data(), rows);
  }
  return ok;
}

// The tiles of every band in one parallel loop, from the top: a band goes to
// the sink as soon as it and every band above it are made, on the thread
// that made its last tile, while the others go on with the bands below in
// the other buffers of a ring. So no thread waits at the end of a band, and
// the sink's work overlaps the rendering.
bool FilterContext::renderTiledBands(const FilterImagePtr& image, const PixelRect& r, int64_t tileWidth,
                                     int64_t tileHeight, const BandSink& sink, BitmapFormat format) {
  const int64_t columns = (r.width + tileWidth - 1) / tileWidth;
  const int64_t bands = (r.height + tileHeight - 1) / tileHeight;
  constexpr int64_t kRing = 3;
  const int64_t slots = std::min(kRing, bands);
  const size_t rowBytes = size_t(r.width) * 4, bandBytes = rowBytes * size_t(tileHeight);
  if (!withinBufferLimit(r.width, tileHeight * slots, 4)) return false;
  // Huge pages: the threads that fill the ring at first do not contend for
  // the faults of its small ones.
  size_t ringBytes = bandBytes * size_t(slots);
  std::unique_ptr<uint8_t, void (*)(void*)> ring(static_cast<uint8_t*>(allocateHugePages(ringBytes)), std::free);
  if (!ring) throw std::bad_alloc();
  auto rowsOf = [&](int64_t band) { return std::min(tileHeight, r.height - band * tileHeight); };
  std::unique_ptr<std::atomic<int64_t>[]> made(new std::atomic<int64_t>[size_t(bands)]);
  for (int64_t k = 0; k < bands; ++k) made[k] = 0;
  std::mutex m;
  std::condition_variable handedOn;
  // Guarded by m: the bands the sink has had, whether a thread is handing
  // bands on, whether the sink failed.
  int64_t handed = 0;
  bool handing = false, failed = false;
  std::exception_ptr error;
  std::atomic<bool> ok{true};
  RenderInfo{options_.threadCount}.parallelFor(size_t(columns * bands), [&](size_t i) {
    const int64_t band = int64_t(i) / columns, x = r.x + int64_t(i) % columns * tileWidth;
    {
      // The band's buffer is free once the band kRing above it is handed on.
      std::unique_lock<std::mutex> lock(m);
      handedOn.wait(lock, [&] { return failed || handed + slots > band; });
      if (failed) return;
    }
    const int64_t top = r.maxY() - band * tileHeight, height = rowsOf(band);
    const PixelRect tile{x, top - height, std::min(tileWidth, r.maxX() - x), height};
    if (!renderTile(image, tile, ring.get() + bandBytes * size_t(band % slots) + size_t(x - r.x) * 4, rowBytes, format))
      ok = false;
    if (made[band].fetch_add(1) + 1 < columns) return;
    // Hands on the made bands in order, outside the lock so that the others
    // go on meanwhile; a band made while another thread hands on is left to
    // that thread, which looks again before it stops.
    std::unique_lock<std::mutex> lock(m);
    if (handing) return;
    handing = true;
    while (!failed && handed < bands && made[handed].load() == columns) {
      const int64_t k = handed;
      lock.unlock();
      try {
        sink(ring.get() + bandBytes * size_t(k % slots), rowsOf(k));
      } catch (...) {
        lock.lock();
        error = std::current_exception();
        failed = true;
        break;
      }
      lock.lock();
      handed = k + 1;
      handedOn.notify_all();
    }
    handing = false;
    if (failed) handedOn.notify_all();
  });
  if (error) std::rethrow_exception(error);
  return ok;
}

bool FilterContext::renderTiles(const FilterImagePtr& image, const PixelRect& r, int64_t tileWidth,
                                int64_t tileHeight, uint8_t* dst, size_t rowBytes, BitmapFormat format) {
  const int64_t columns = (r.width + tileWidth - 1) / tileWidth;
  const int64_t rows = (r.height + tileHeight - 1) / tileHeight;
  std::atomic<bool> ok{true};
  RenderInfo{options_.threadCount}.parallelFor(size_t(columns * rows), [&](size_t i) {
    const int64_t x = r.x + int64_t(i) % columns * tileWidth, top = r.maxY() - int64_t(i) / columns * tileHeight;
    const int64_t height = std::min(tileHeight, top - r.y);
    const PixelRect tile{x, top - height, std::min(tileWidth, r.maxX() - x), height};
    if (!renderTile(image, tile, dst + size_t(r.maxY() - top) * rowBytes + size_t(x - r.x) * 4, rowBytes, format))
      ok = false;
  });
  return ok;
}

bool FilterContext::renderTile(const FilterImagePtr& image, const PixelRect& tile, uint8_t* dst, size_t rowBytes,
                               BitmapFormat format) {
  PixelBuffer pixels(tile, PixelBuffer::kUninitialized);
  bool ok = true;
  try {
    evaluate(image, pixels, nullptr, false, true);
  } catch (const std::exception& e) {
    VLLog("FilterContext: rendering failed: %s", e.what());
    pixels = PixelBuffer(tile);
    ok = false;
  }
  for (int64_t y = tile.y; y < tile.maxY(); ++y)
    storeRow8(pixels.row(y), dst + size_t(tile.maxY() - 1 - y) * rowBytes, tile.width, format);
  return ok;
}

PixelRect FilterContext::tileFor(const NodeOrder& graph, const PixelRect& r, int threads) {
  // Tiles of 128 x 128 pixels and up, at least four for each thread, with
  // at most a tenth more pixels made per pixel than for r whole; the
  // smallest such tile (its float buffers stay in the core's cache). Wider
  // neighbourhoods (large blurs) cost more per tile than the pixels say and
  // are rendered in bands.
  static constexpr int64_t kSides[][2] = {{128, 128}, {256, 128}, {256, 256}, {512, 256}, {512, 512}};
  const double best = double(graph.pixelsFor(r)) / double(r.area());
  for (const auto& side : kSides) {
    const int64_t w = side[0], h = side[1];
    if (((r.width + w - 1) / w) * ((r.height + h - 1) / h) < 4 * int64_t(threads)) break;
    // A tile inside r, where its neighbourhood is whole.
    const PixelRect tile{r.x + (r.width - w) / 2, r.y + (r.height - h) / 2, w, h};
    if (double(graph.pixelsFor(tile)) / double(w * h) <= best * 1.1) return tile;
  }
  return PixelRect{};
}

int64_t FilterContext::bandRowsFor(const NodeOrder& graph, const PixelRect& r, int64_t most) {
  // Lower bands keep the working buffers in the cache and small, as long as
  // the rows their neighbourhoods add cost little: at most a quarter more
  // pixels made per pixel than with the tallest band.
  constexpr int64_t kLeastBandPixels = int64_t(1) << 20;
  const int64_t tallest = std::min(most, r.height);
  auto perPixel = [&](int64_t rows) {
    return double(graph.pixelsFor(PixelRect{r.x, r.maxY() - rows, r.width, rows})) / double(rows * r.width);
  };
  const double best = perPixel(tallest);
  for (int64_t rows = std::max<int64_t>(1, kLeastBandPixels / r.width); rows < tallest; rows *= 2)
    if (perPixel(rows) <= best * 1.25) return rows;
  return tallest;
}

QImage FilterContext::createQImage(const FilterImagePtr& image, const Rect& bounds) {
  PixelRect r = PixelRect::covering(bounds);
  if (r.isEmpty() || r.width > 1 << 20 || r.height > 1 << 20) return QImage();
  QImage out(int(r.width), int(r.height), QImage::Format_RGBA8888_Premultiplied);
  if (out.isNull()) {
    VLLog("FilterContext: cannot allocate an image of %lld x %lld pixels", (long long)r.width, (long long)r.height);
    return QImage();
  }
  render(image, bounds, out.bits(), size_t(out.bytesPerLine()));
  return out;
}

std::vector<uint8_t> FilterContext::createRGBA8(const FilterImagePtr& image, const Rect& bounds) {
  PixelRect r = PixelRect::covering(bounds);
  if (r.isEmpty()) return {};
  if (!withinBufferLimit(r.width, r.height, 4)) return {};
  std::vector<uint8_t> out(static_cast<size_t>(r.area()) * 4);
  render(image, bounds, out.data(), size_t(r.width) * 4);
  return out;
}

}  // namespace vl
