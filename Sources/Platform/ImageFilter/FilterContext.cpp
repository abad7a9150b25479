#include "Platform/ImageFilter/FilterContext.h"

#include <QImage>
#include <cmath>
#include <exception>
#include <list>
#include <unordered_map>

#include "Platform/Foundation/Log.h"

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

void FilterContext::evaluate(const FilterImagePtr& root, PixelBuffer& out, RenderStatistics* statistics) {
  // Nodes in post-order: every input before the nodes that read it.
  std::vector<FilterImage*> order;
  std::unordered_map<const FilterImage*, size_t> index;
  {
    std::vector<std::pair<FilterImage*, size_t>> stack{{root.get(), 0}};
    index[root.get()] = SIZE_MAX;
    while (!stack.empty()) {
      auto& [node, next] = stack.back();
      if (next < node->inputs().size()) {
        FilterImage* in = node->inputs()[next++].get();
        if (index.emplace(in, SIZE_MAX).second) stack.push_back({in, 0});
        continue;
      }
      index[node] = order.size();
      order.push_back(node);
      stack.pop_back();
    }
  }
  const size_t n = order.size();
  std::vector<PixelRect> regions(n);
  std::vector<int> consumers(n, 0);
  regions[n - 1] = out.rect().intersection(PixelRect::covering(root->extent()));
  std::vector<std::shared_ptr<const PixelBuffer>> results(n);
  for (size_t k = n; k-- > 0;) {
    FilterImage* node = order[k];
    if (regions[k].isEmpty()) continue;
    // A cached result needs nothing of its inputs.
    if (options_.cacheBytes > 0 && node->imageOperator()->isExpensive()) {
      results[k] = cache_->find(node, regions[k]);
      if (results[k]) {
        if (statistics) ++statistics->cacheHits;
        continue;
      }
    }
    for (size_t i = 0; i < node->inputs().size(); ++i) {
      const FilterImagePtr& in = node->inputs()[i];
      size_t j = index[in.get()];
      PixelRect need = node->imageOperator()->regionOfInterest(i, regions[k]);
      need = need.intersection(PixelRect::covering(in->extent()));
      regions[j] = regions[j].unionWith(need);
      ++consumers[j];
    }
  }

  RenderInfo info{options_.threadCount};
  static const PixelBuffer kNothing;
  for (size_t k = 0; k < n; ++k) {
    FilterImage* node = order[k];
    if (regions[k].isEmpty()) continue;
    const bool isRoot = k == n - 1;
    const bool cacheable = options_.cacheBytes > 0 && node->imageOperator()->isExpensive();
    std::shared_ptr<const PixelBuffer> cached = results[k];
    const bool hit = cached != nullptr;
    if (!cached) {
      if (statistics) {
        ++statistics->nodesEvaluated;
        statistics->pixelsEvaluated += regions[k].area();
      }
      std::vector<const PixelBuffer*> inputs;
      for (const FilterImagePtr& in : node->inputs()) {
        const auto& r = results[index[in.get()]];
        inputs.push_back(r ? r.get() : &kNothing);
      }
      if (isRoot && regions[k] == out.rect() && !cacheable) {
        node->imageOperator()->render(inputs, out, info);
      } else {
        auto buffer = std::make_shared<PixelBuffer>(regions[k]);
        node->imageOperator()->render(inputs, *buffer, info);
        cached = buffer;
        if (cacheable) cache_->store(std::static_pointer_cast<FilterImage>(node->shared_from_this()), cached,
                                     options_.cacheBytes);
      }
    }
    if (isRoot && cached) out.copyFrom(*cached);
    results[k] = std::move(cached);
    // Inputs read by no later node are released.
    if (hit) continue;
    for (const FilterImagePtr& in : node->inputs()) {
      size_t j = index[in.get()];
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
  // Bands of whole rows, from the top, no larger than a tile.
  int64_t bandRows = std::max<int64_t>(1, options_.maxTilePixels / r.width);
  bool ok = true;
  RenderInfo info{options_.threadCount};
  for (int64_t top = r.maxY(); top > r.y; top -= bandRows) {
    int64_t y0 = std::max(r.y, top - bandRows);
    PixelRect band{r.x, y0, r.width, top - y0};
    PixelBuffer pixels(band);
    if (image) {
      try {
        evaluate(image, pixels, nullptr);
      } catch (const std::exception& e) {
        VLLog("FilterContext: rendering failed: %s", e.what());
        pixels = PixelBuffer(band);
        ok = false;
      }
    }
    info.parallelRows(band, [&](int64_t ya, int64_t yb) {
      for (int64_t y = ya; y < yb; ++y) {
        uint8_t* d = dst + size_t(r.maxY() - 1 - y) * rowBytes;
        const float* s = pixels.row(y);
        for (int64_t x = 0; x < band.width; ++x, s += 4, d += 4) {
          // NaN (from a broken input) reads as 0 rather than reaching the conversion.
          auto level = [](float v) { return v > 0 ? int(std::min(v, 1.0f) * 255.0f + 0.5f) : 0; };
          int a = level(s[3]);
          int cr = std::min(level(s[0]), a), cg = std::min(level(s[1]), a), cb = std::min(level(s[2]), a);
          if (format == BitmapFormat::BGRA8Premultiplied) std::swap(cr, cb);
          if (format == BitmapFormat::RGBA8 && a > 0) {
            cr = (cr * 255 + a / 2) / a, cg = (cg * 255 + a / 2) / a, cb = (cb * 255 + a / 2) / a;
          }
          d[0] = uint8_t(cr), d[1] = uint8_t(cg), d[2] = uint8_t(cb), d[3] = uint8_t(a);
        }
      }
    });
  }
  return ok;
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
