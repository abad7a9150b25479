#pragma once
// CompositorRenderer: draws the committed state of a layer tree into an 8-bit
// premultiplied RGBA image and keeps it current by redrawing only what
// changed.
//
// The image shows the root layer's bounds at `scale` pixels per unit; pixel
// rows run top first in memory, while rectangles (damage) are in the y-up
// pixel space of the image (row 0 is the bottom row).
//
// A layer with background filters first replaces what lies beneath it,
// inside its bounds and its mask, by that backdrop run through the filters.
//
// Each layer is turned into a raster once: background colour, contents,
// border, then (for a layer that has filters, a shadow, a mask, an opacity
// below 1, a compositing filter or masksToBounds) its sublayers, its mask,
// its filters in order and its shadow. A raster is made again only when the
// layer's look changes; moving, restacking, hiding or fading a layer reuses
// it. Each render compares every layer's placement with the previous render,
// marks the old and the new screen rectangle of every layer that changed,
// and composites only those rectangles, tile by tile on every core.
//
// A layer placed by a pure translation lands on whole pixels: the fraction
// of a pixel is folded into a shifted copy of its raster (made once per
// fraction), so that it is put down by a copy, not resampled.
//
// The rasters kept stay within a memory limit: the rasters used longest ago
// (off-screen ones first) give their pixels back and are made again when a
// damage needs them. A render whose rasters exceed the limit composites its
// tiles a row at a time, making and releasing rasters as it goes.
//
// A shadow of radius r is a Gaussian blur of standard deviation r / 2 of the
// layer's alpha, in the shadow colour, moved by the shadow offset.
// The blurred shadow of one layer drawn from its contents alone is kept
// once it is asked for twice with the same contents, bounds, scale, colour
// and radius, so that moving a shadow does not blur it again.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "Platform/Compositor/CompositorLayer.h"
#include "Platform/ImageFilter/FilterContext.h"
#include "Platform/ImageFilter/PixelBuffer.h"

namespace vl {

struct CompositorRenderStatistics {
  int64_t pixelsDrawn = 0;      // image pixels composited by the render
  int64_t tilesDrawn = 0;       // tiles that had damage
  int64_t layersComposited = 0;  // layer rasters put down (summed over tiles)
  int64_t rastersRendered = 0;  // layer rasters made anew
  int64_t layersResampled = 0;  // layer rasters put down by resampling (summed over tiles)
  int64_t contentsResampled = 0;  // layer contents stretched over their bounds by resampling
  int64_t rastersReleased = 0;  // rasters whose pixels were given back to stay within the limit
  int64_t peakRasterBytes = 0;  // the most bytes of raster pixels held during the render
  bool fullRedraw = false;
  std::vector<PixelRect> damage;  // the damaged rectangles, y-up image pixels
};

// A rendered image: premultiplied RGBA bytes, top row first, width * 4 per row.
struct CompositorImage {
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;
  bool isEmpty() const { return width <= 0 || height <= 0; }
  // The pixel (x, y) counted from the top-left corner, as R, G, B, A.
  const uint8_t* pixelAt(int x, int y) const { return pixels.data() + (size_t(y) * size_t(width) + size_t(x)) * 4; }
  FilterImagePtr filterImage() const;
};

// A renderer is used from one thread at a time; the layers it draws may be
// changed from any thread meanwhile.
class CompositorRenderer {
 public:
  explicit CompositorRenderer(CompositorLayerPtr root = nullptr, double scale = 1.0);
  ~CompositorRenderer();
  CompositorRenderer(const CompositorRenderer&) = delete;
  CompositorRenderer& operator=(const CompositorRenderer&) = delete;

  CompositorLayerPtr rootLayer() const { return root_; }
  void setRootLayer(CompositorLayerPtr root);
  double scale() const { return scale_; }
  void setScale(double scale);
  // Side of the square tiles the image is composited in (at least 16).
  void setTileSize(int pixels);
  // 0: every core.
  void setThreadCount(int threads) { threads_ = threads; }
  void setNeedsFullRedraw() { fullRedraw_ = true; }
  // The bytes of layer rasters kept (pixels of all layers together).
  static constexpr int64_t kDefaultRasterMemoryLimit = int64_t(512) << 20;
  int64_t rasterMemoryLimit() const { return rasterLimit_; }
  void setRasterMemoryLimit(int64_t bytes) { rasterLimit_ = std::max<int64_t>(0, bytes); }
  // The bytes of raster pixels held now, and the most held since the renderer was made.
  int64_t rasterBytes() const;
  int64_t peakRasterBytes() const { return peakRasterBytes_; }

  // Lays out and displays the layers that ask for it, then brings the image
  // up to date with the committed layer tree. False without a root layer.
  bool render(CompositorRenderStatistics* statistics = nullptr);
  const CompositorRenderStatistics& lastStatistics() const { return stats_; }

  const CompositorImage& image() const { return image_; }
  int width() const { return image_.width; }
  int height() const { return image_.height; }

  // Renders a layer tree from scratch into a new image.
  static CompositorImage renderLayerTree(const CompositorLayerPtr& root, double scale = 1.0);

  struct Node;
  struct Entry;
  struct Raster;

 private:
  void displayLayers();
  bool displayPending() const;
  std::shared_ptr<Raster> rasterFor(const Node& node);
  const PixelBuffer* rasterPixels(Raster& raster);
  void renderRaster(Raster& raster) const;
  void shiftRaster(Raster& raster, double fx, double fy) const;
  const PixelBuffer& entryPixels(const Entry& e);
  void compositeWork(const std::vector<Entry>& entries, const std::vector<PixelRect>& work, int h);
  void releaseRasters(int64_t room, const std::vector<Raster*>& keep);
  void collectEntries(const Node& node, const AffineTransform& toTarget, uint64_t pathSignature,
                      std::vector<Entry>& out);
  void compositeRegion(const std::vector<Entry>& entries, PixelBuffer& out, const std::vector<PixelRect>& damage,
                       CompositorRenderStatistics* stats);
  void compositeEntry(const Entry& e, PixelBuffer& tile, const PixelRect& r) const;
  void compositeBackdrop(const Entry& e, PixelBuffer& tile, const PixelRect& r) const;
  PixelRect backdropReach(const Entry& e, const PixelRect& r) const;
  void prepareBackdrops(std::vector<Entry>& entries, std::vector<PixelRect>& damage, const PixelRect& all);
  FilterImagePtr layerImage(const Node& node);
  // The part of the raster the contents placed by t can reach.
  Rect coveredPart(const Node& node, const AffineTransform& t, const Rect& bpx);
  // The row operator of a compositing filter (null for any other), remembered per filter.
  std::shared_ptr<const RowCompositeOperator> rowBlendOf(const FilterPtr& blend);

  CompositorLayerPtr root_;
  double scale_ = 1.0;
  int tile_ = 128;
  int threads_ = 0;
  int64_t rasterLimit_ = kDefaultRasterMemoryLimit;
  uint64_t useStamp_ = 0;
  int64_t peakRasterBytes_ = 0;
  bool fullRedraw_ = true;
  CompositorImage image_;
  CompositorRenderStatistics stats_;
  std::unique_ptr<FilterContext> context_;
  std::unique_ptr<FilterContext> blendContext_;
  // Where each layer was put down by the last render.
  struct Record {
    PixelRect reach;
    AffineTransform toTarget;
    uint64_t rasterKey = 0;
    uint64_t path = 0;
    bool operator==(const Record&) const = default;
  };
  std::unordered_map<uint64_t, std::shared_ptr<Raster>> rasters_;
  // The blurred shadow of one layer before its offset, kept once the same
  // shadow was asked for twice in a row (a shadow being moved).
  struct ShadowKey {
    uint64_t node = 0;
    FilterImagePtr contents;
    Rect bounds;
    double scale = 0;
    float r = 0, g = 0, b = 0, a = 0;
    double radius = 0;
    bool masksToBounds = false;
    bool operator==(const ShadowKey&) const = default;
  };
  struct {
    ShadowKey key;
    FilterImagePtr blurred;
  } shadow_;
  std::unordered_map<uint64_t, Record> records_;
  // The row operator of each compositing filter in use (null: none).
  std::unordered_map<const Filter*, std::pair<FilterPtr, std::shared_ptr<const RowCompositeOperator>>> rowBlends_;
};

}  // namespace vl
