#include "Platform/ImageFilter/PixelBuffer.h"

#include <algorithm>
#include <atomic>
#include <sys/mman.h>

#include <cstdlib>
#include <limits>
#include <map>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "Platform/Foundation/Log.h"
#include "Platform/ImageFilter/PixelMemory.h"
#include "Platform/ImageFilter/ThreadPool.h"

namespace vl {

namespace {
constexpr int64_t kLimit = int64_t(1) << 40;
constexpr double kInfiniteOrigin = -8.988465674311579e307;
constexpr double kInfiniteSize = 1.7976931348623157e308;

int64_t clampCoordinate(double v) {
  if (!(v > -double(kLimit))) return -kLimit;
  if (!(v < double(kLimit))) return kLimit;
  return int64_t(v);
}
}  // namespace

PixelRect PixelRect::intersection(const PixelRect& o) const {
  int64_t x0 = std::max(x, o.x), y0 = std::max(y, o.y);
  int64_t x1 = std::min(maxX(), o.maxX()), y1 = std::min(maxY(), o.maxY());
  if (x1 <= x0 || y1 <= y0) return {};
  return {x0, y0, x1 - x0, y1 - y0};
}

PixelRect PixelRect::unionWith(const PixelRect& o) const {
  if (o.isEmpty()) return *this;
  if (isEmpty()) return o;
  int64_t x0 = std::min(x, o.x), y0 = std::min(y, o.y);
  int64_t x1 = std::max(maxX(), o.maxX()), y1 = std::max(maxY(), o.maxY());
  return {x0, y0, x1 - x0, y1 - y0};
}

PixelRect PixelRect::covering(const Rect& r) {
  if (r.isEmpty()) return {};
  if (isInfiniteRect(r)) return {-kLimit, -kLimit, 2 * kLimit, 2 * kLimit};
  // A hair of tolerance so that rounding noise in a transformed extent does
  // not add a row of empty pixels.
  constexpr double eps = 1e-6;
  int64_t x0 = clampCoordinate(std::floor(r.minX() + eps));
  int64_t y0 = clampCoordinate(std::floor(r.minY() + eps));
  int64_t x1 = clampCoordinate(std::ceil(r.maxX() - eps));
  int64_t y1 = clampCoordinate(std::ceil(r.maxY() - eps));
  if (x1 <= x0 || y1 <= y0) return {};
  return {x0, y0, x1 - x0, y1 - y0};
}

namespace {

// Blocks of at least kLargeBlock bytes are pooled and aligned for huge pages.
constexpr size_t kLargeBlock = size_t(4) << 20;
constexpr size_t kHugePage = size_t(2) << 20;
constexpr size_t kPoolLimit = size_t(1) << 30;

}  // namespace

void* allocateHugePages(size_t& bytes) {
  // Small blocks (icons, masks, tiles) would each take a whole huge page.
  if (bytes < kLargeBlock) {
    bytes = std::max<size_t>(64, (bytes + 63) / 64 * 64);
    return std::aligned_alloc(64, bytes);
  }
  bytes = (bytes + kHugePage - 1) / kHugePage * kHugePage;
  void* p = std::aligned_alloc(kHugePage, bytes);
  if (p) ::madvise(p, bytes, MADV_HUGEPAGE);
  return p;
}

namespace {

// Blocks from kMappedBlock up to kLargeBlock (rasters, filter buffers) are
// mapped for themselves and unmapped when freed. From the allocator's heaps
// they would not go back: it raises its mapping threshold to the size of each
// mapped block freed, after which such blocks come from its per-thread heaps,
// where what a render of many layers frees (rasters given up under the memory
// limit, filter buffers on every core) stays resident.
// Under AddressSanitizer they stay on its heap, where it checks them.
#if defined(__SANITIZE_ADDRESS__)
constexpr size_t kMappedBlock = std::numeric_limits<size_t>::max();
#else
constexpr size_t kMappedBlock = size_t(256) << 10;
#endif

// (The kernel maps and unmaps whole pages of the length given.)
float* newSmallBlock(size_t floats) {
  if (floats * sizeof(float) < kMappedBlock) return static_cast<float*>(::operator new(floats * sizeof(float)));
  void* p = ::mmap(nullptr, floats * sizeof(float), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  return static_cast<float*>(p);
}

void deleteSmallBlock(float* p, size_t floats) {
  if (floats * sizeof(float) < kMappedBlock)
    ::operator delete(p);
  else
    ::munmap(p, floats * sizeof(float));
}

// Blocks below kLargeBlock (tiles, rows) that a thread has released, kept for
// its next requests, so that a stream of tiles does not have the allocator
// hand memory back to the system and fault it in again for each one.
struct SmallBlocks {
  static constexpr size_t kMaxBlocks = 8;
  static constexpr size_t kMaxBytes = 4 * kLargeBlock;
  std::vector<std::pair<size_t, float*>> free;  // capacity in floats, block
  size_t bytes = 0;
  ~SmallBlocks() {
    for (auto& block : free) deleteSmallBlock(block.second, block.first);
  }
  float* take(size_t floats, size_t& capacity) {
    for (size_t i = 0; i < free.size(); ++i)
      if (free[i].first >= floats && free[i].first <= floats + floats / 2) {
        capacity = free[i].first;
        float* p = free[i].second;
        bytes -= capacity * sizeof(float);
        free.erase(free.begin() + std::ptrdiff_t(i));
        return p;
      }
    return nullptr;
  }
  void keep(float* p, size_t capacity) {
    free.emplace_back(capacity, p);
    bytes += capacity * sizeof(float);
    while (free.size() > kMaxBlocks || bytes > kMaxBytes) {
      bytes -= free.front().first * sizeof(float);
      deleteSmallBlock(free.front().second, free.front().first);
      free.erase(free.begin());
    }
  }
};

// The calling thread's blocks; null once its thread-local objects are gone
// (buffers held by static objects are released after that at exit).
thread_local SmallBlocks* threadBlocks = nullptr;
thread_local bool threadBlocksGone = false;

struct SmallBlocksOwner {
  SmallBlocks blocks;
  SmallBlocksOwner() { threadBlocks = &blocks; }
  ~SmallBlocksOwner() {
    threadBlocks = nullptr;
    threadBlocksGone = true;
  }
};

SmallBlocks* smallBlocks() {
  if (threadBlocksGone) return nullptr;
  thread_local SmallBlocksOwner owner;
  return threadBlocks;
}

// The bytes of the blocks buffers hold, and the most of them held at once.
std::atomic<size_t> bytesHeld{0};
std::atomic<size_t> peakBytesHeld{0};

void countHeld(size_t floats) {
  const size_t now = bytesHeld.fetch_add(floats * sizeof(float), std::memory_order_relaxed) + floats * sizeof(float);
  size_t peak = peakBytesHeld.load(std::memory_order_relaxed);
  while (now > peak && !peakBytesHeld.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
  }
}

void countReleased(size_t floats) { bytesHeld.fetch_sub(floats * sizeof(float), std::memory_order_relaxed); }

struct StoragePool {
  std::mutex m;
  std::multimap<size_t, float*> free;  // capacity in floats -> block
  size_t freeBytes = 0;

  float* acquire(size_t floats, size_t& capacity) {
    float* p = acquireBlock(floats, capacity);
    countHeld(capacity);
    return p;
  }

  float* acquireBlock(size_t floats, size_t& capacity) {
    if (floats * sizeof(float) < kLargeBlock) {
      if (SmallBlocks* blocks = smallBlocks())
        if (float* p = blocks->take(floats, capacity)) return p;
      capacity = floats;
      return newSmallBlock(capacity);
    }
    {
      std::lock_guard<std::mutex> lock(m);
      auto it = free.lower_bound(floats);
      if (it != free.end() && it->first <= floats + floats / 2) {
        capacity = it->first;
        float* p = it->second;
        freeBytes -= capacity * sizeof(float);
        free.erase(it);
        return p;
      }
    }
    size_t bytes = floats * sizeof(float);
    void* p = allocateHugePages(bytes);
    if (!p) throw std::bad_alloc();
    capacity = bytes / sizeof(float);
    return static_cast<float*>(p);
  }

  size_t trim() {
    std::lock_guard<std::mutex> lock(m);
    size_t freed = freeBytes;
    for (auto& [cap, p] : free) std::free(p);
    free.clear();
    freeBytes = 0;
    return freed;
  }

  void release(float* p, size_t capacity) {
    countReleased(capacity);
    if (capacity * sizeof(float) < kLargeBlock) {
      if (SmallBlocks* blocks = smallBlocks())
        blocks->keep(p, capacity);
      else
        deleteSmallBlock(p, capacity);
      return;
    }
    std::lock_guard<std::mutex> lock(m);
    free.emplace(capacity, p);
    freeBytes += capacity * sizeof(float);
    // Over the limit: give back the largest blocks first.
    while (freeBytes > kPoolLimit && !free.empty()) {
      auto last = std::prev(free.end());
      freeBytes -= last->first * sizeof(float);
      std::free(last->second);
      free.erase(last);
    }
  }
};

StoragePool& pool() {
  static StoragePool* p = new StoragePool;
  return *p;
}

void zeroFill(float* p, size_t n) {
  constexpr size_t kChunk = size_t(1) << 20;
  if (n < 2 * kChunk) {
    std::fill(p, p + n, 0.0f);
    return;
  }
  ThreadPool::shared().parallelFor((n + kChunk - 1) / kChunk, [&](size_t i) {
    std::fill(p + i * kChunk, p + std::min(n, (i + 1) * kChunk), 0.0f);
  });
}

}  // namespace

size_t PixelMemory::bytesInUse() { return bytesHeld.load(std::memory_order_relaxed); }

size_t PixelMemory::peakBytesInUse() { return peakBytesHeld.load(std::memory_order_relaxed); }

void PixelMemory::resetPeak() { peakBytesHeld.store(bytesHeld.load(std::memory_order_relaxed), std::memory_order_relaxed); }

bool PixelBuffer::fits(const PixelRect& r) {
  // In floating point: width x height of far-flung rectangles overflows 64 bits.
  return r.isEmpty() || double(r.width) * double(r.height) * 4 * sizeof(float) <= double(kMaxBytes);
}

namespace {

// The rectangle a buffer is made over: empty ones are kept as nothing, and
// one above the limit is refused with a log line.
PixelRect checkedRect(const PixelRect& r) {
  if (r.isEmpty()) return {};
  if (!PixelBuffer::fits(r)) {
    VLLog("Image filters: a buffer of %lld x %lld pixels is above the limit of %zu MiB; refused", (long long)r.width,
          (long long)r.height, PixelBuffer::kMaxBytes >> 20);
    throw PixelBufferTooLarge();
  }
  return r;
}

}  // namespace

PixelBuffer::PixelBuffer(const PixelRect& r) : PixelBuffer(r, kUninitialized) {
  if (data_) zeroFill(data_, size_t(rect_.area()) * 4);
}

PixelBuffer::PixelBuffer(const PixelRect& r, UninitializedTag) : rect_(checkedRect(r)) {
  size_t n = size_t(rect_.area()) * 4;
  if (n == 0) return;
  data_ = pool().acquire(n, capacity_);
}

PixelBuffer::~PixelBuffer() { release(); }

size_t PixelBuffer::trimPool() { return pool().trim(); }

size_t PixelBuffer::pooledBytes() {
  std::lock_guard<std::mutex> lock(pool().m);
  return pool().freeBytes;
}

void PixelBuffer::release() {
  if (data_) pool().release(data_, capacity_);
  data_ = nullptr;
  capacity_ = 0;
}

PixelBuffer::PixelBuffer(const PixelBuffer& other) : rect_(other.rect_) {
  size_t n = size_t(rect_.area()) * 4;
  if (n == 0) return;
  data_ = pool().acquire(n, capacity_);
  std::copy(other.data_, other.data_ + n, data_);
}

PixelBuffer& PixelBuffer::operator=(const PixelBuffer& other) {
  if (this != &other) *this = PixelBuffer(other);
  return *this;
}

PixelBuffer::PixelBuffer(PixelBuffer&& other) noexcept
    : rect_(other.rect_), data_(other.data_), capacity_(other.capacity_) {
  other.data_ = nullptr;
  other.capacity_ = 0;
  other.rect_ = {};
}

PixelBuffer& PixelBuffer::operator=(PixelBuffer&& other) noexcept {
  if (this != &other) {
    release();
    rect_ = other.rect_, data_ = other.data_, capacity_ = other.capacity_;
    other.data_ = nullptr, other.capacity_ = 0, other.rect_ = {};
  }
  return *this;
}

Pixel PixelBuffer::sample(double x, double y) const {
  double fx = x - 0.5, fy = y - 0.5;
  double ix = std::floor(fx), iy = std::floor(fy);
  float tx = float(fx - ix), ty = float(fy - iy);
  int64_t x0 = int64_t(ix), y0 = int64_t(iy);
  if (x0 >= rect_.x && y0 >= rect_.y && x0 + 1 < rect_.maxX() && y0 + 1 < rect_.maxY()) {
    // All four inside: the same sums, a pixel at a time.
    typedef float F4 __attribute__((vector_size(16)));
    auto load = [](const float* p) {
      F4 v;
      __builtin_memcpy(&v, p, sizeof v);
      return v;
    };
    const float* lo = row(y0) + size_t(x0 - rect_.x) * 4;
    const float* hi = row(y0 + 1) + size_t(x0 - rect_.x) * 4;
    const F4 v = (load(lo) * (1 - tx) + load(lo + 4) * tx) * (1 - ty) + (load(hi) * (1 - tx) + load(hi + 4) * tx) * ty;
    return {v[0], v[1], v[2], v[3]};
  }
  Pixel p00 = pixel(x0, y0), p10 = pixel(x0 + 1, y0), p01 = pixel(x0, y0 + 1), p11 = pixel(x0 + 1, y0 + 1);
  auto mix = [&](float a, float b, float c, float d) {
    return (a * (1 - tx) + b * tx) * (1 - ty) + (c * (1 - tx) + d * tx) * ty;
  };
  return {mix(p00.r, p10.r, p01.r, p11.r), mix(p00.g, p10.g, p01.g, p11.g), mix(p00.b, p10.b, p01.b, p11.b),
          mix(p00.a, p10.a, p01.a, p11.a)};
}

void PixelBuffer::copyFrom(const PixelBuffer& src) {
  PixelRect common = rect_.intersection(src.rect());
  if (common.isEmpty()) return;
  for (int64_t y = common.y; y < common.maxY(); ++y) {
    const float* s = src.row(y) + size_t(common.x - src.rect().x) * 4;
    float* d = row(y) + size_t(common.x - rect_.x) * 4;
    std::copy(s, s + size_t(common.width) * 4, d);
  }
}

Rect infiniteRect() { return Rect(kInfiniteOrigin, kInfiniteOrigin, kInfiniteSize, kInfiniteSize); }

bool isInfiniteRect(const Rect& r) { return r.size.width >= 1e300 || r.size.height >= 1e300; }

Rect intersectExtents(const Rect& a, const Rect& b) {
  if (isInfiniteRect(a)) return b;
  if (isInfiniteRect(b)) return a;
  return a.intersection(b);
}

Rect unionExtents(const Rect& a, const Rect& b) {
  if (a.isEmpty()) return b;
  if (b.isEmpty()) return a;
  if (isInfiniteRect(a) || isInfiniteRect(b)) return infiniteRect();
  return a.unionWith(b);
}

}  // namespace vl
