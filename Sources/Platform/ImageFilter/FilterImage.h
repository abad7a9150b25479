#pragma once
// FilterImage: an immutable image of the image-filter engine. It is a recipe,
// not pixels: a node of a graph whose leaves are pixel buffers and generators
// and whose inner nodes are operators over their input images. Every image has
// an extent (possibly infinite, see infiniteRect()) in the y-up working space;
// outside its extent an image is transparent. Pixels are made only when a
// FilterContext renders a region, and then only the part each node needs.
//
// Colour: device RGB with premultiplied alpha; no colour-space conversion is
// made anywhere (the engine computes on the stored component values).
//
// New operations are written as
//  - a per-pixel colour kernel over input images at the same position
//    (imageWithColorKernel),
//  - a per-pixel sampling kernel that may read its inputs anywhere, with a
//    region-of-interest function (imageWithKernel),
//  - or a general region-based operator (ImageOperator, imageWithOperator).
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Foundation/Object.h"
#include "Platform/Graphics/AffineTransform.h"
#include "Platform/ImageFilter/PixelBuffer.h"

class QImage;

namespace vl {

class FilterImage;
class FilterColor;
using FilterImagePtr = std::shared_ptr<FilterImage>;

// What a render call offers an operator: parallel loops on the renderer's threads.
struct RenderInfo {
  int threadCount = 0;  // 0: all cores
  // Calls body(i) for i in [0, count) on the render threads.
  void parallelFor(size_t count, const std::function<void(size_t)>& body) const;
  // Calls body(rows) for bands of the rectangle's rows, in parallel.
  void parallelRows(const PixelRect& r, const std::function<void(int64_t y0, int64_t y1)>& body) const;
};

class ImageOperator;

// An input read row by row: a rendered buffer, or a leaf operator that makes
// any row where it is asked for (readsRows), so that no buffer of the input
// is made. rect: where the input may have pixels (the region asked of it,
// clipped to its extent).
struct RowInput {
  const PixelBuffer* buffer = nullptr;
  const ImageOperator* reader = nullptr;  // used where buffer is null
  PixelRect rect;
  // n pixels of row y from column x, all inside rect; scratch holds 4 n floats
  // for a reader's row.
  const float* row(int64_t y, int64_t x, int64_t n, float* scratch) const;
};

// Where an operator that renders in bands (rendersBands) puts its rows.
struct BandTarget {
  int64_t bandRows = 128;  // rows per band, at most
  // Where row y goes; null: into scratch of the operator, handed to rowMade.
  std::function<float*(int64_t y)> row;
  // Called on a render thread once row y is made (optional).
  std::function<void(int64_t y, const float* pixels)> rowMade;
  // Called once the rows [y0, y1) are made, band after band from the top,
  // never two at once, on one of the render threads (optional).
  std::function<void(int64_t y0, int64_t y1)> bandMade;
};

// A general operator: the output extent from the inputs' extents, the region
// of each input it needs for a region of output, and the rendering itself.
class ImageOperator {
 public:
  virtual ~ImageOperator() = default;
  virtual const char* name() const = 0;
  virtual Rect outputExtent(const std::vector<Rect>& inputExtents) const = 0;
  // The pixels of input i needed to make dest; the renderer clips the answer
  // to the input's extent. The default is dest itself.
  virtual PixelRect regionOfInterest(size_t input, const PixelRect& dest) const;
  // Fills out over out.rect() (it arrives transparent, see writesEveryPixel). inputs[i] covers the
  // region asked of input i, clipped to that input's extent; a buffer's pixels
  // outside its rect read as transparent.
  virtual void render(const std::vector<const PixelBuffer*>& inputs, PixelBuffer& out,
                      const RenderInfo& info) const = 0;
  // Results of expensive operators are kept in the context's cache.
  virtual bool isExpensive() const { return false; }
  // True when render writes every pixel of out; out then arrives with
  // whatever the memory held instead of transparent.
  virtual bool writesEveryPixel() const { return false; }
  // A leaf whose rows cost little to make on demand (pixels read where they
  // lie) answers true and makes width pixels of row y from column x in
  // readRow, transparent outside its extent.
  virtual bool readsRows() const { return false; }
  virtual void readRow(int64_t y, int64_t x, int64_t width, float* dst) const;
  // An operator that can make any region from the top row down in bands,
  // with memory for a band only and its inputs read by rows, answers true and
  // does it in renderBands: every row of dest, in bands of at most
  // target.bandRows rows, from the highest row down.
  virtual bool rendersBands() const { return false; }
  virtual void renderBands(const std::vector<RowInput>& inputs, const PixelRect& dest, const RenderInfo& info,
                           const BandTarget& target) const;
};

// An operator of two inputs whose every output pixel depends only on the
// inputs' pixels at the same place (the compositing and blend-mode filters),
// so that a caller may apply it to rows of pixels directly.
class RowCompositeOperator : public ImageOperator {
 public:
  // out[i] = the operator of source[i] (input 0) and background[i] (input 1)
  // for n pixels of four floats; out may be background.
  virtual void compositeRow(const float* source, const float* background, float* out, int64_t n) const = 0;
};

// Per-pixel kernel reading its inputs at the same position: in[i] is input i's
// pixel, p the pixel centre in working space.
using ColorKernel = std::function<Pixel(const Pixel* in, Point p)>;

// Per-pixel kernel that samples its inputs where it likes.
class KernelSamplers {
 public:
  explicit KernelSamplers(const std::vector<const PixelBuffer*>& inputs, const std::vector<Rect>& extents)
      : inputs_(inputs), extents_(extents) {}
  size_t count() const { return inputs_.size(); }
  // Bilinear sample of input i at a working-space position.
  Pixel sample(size_t i, Point p) const { return inputs_[i]->sample(p.x, p.y); }
  // The pixel of input i whose square holds the position.
  Pixel pixel(size_t i, Point p) const { return inputs_[i]->nearest(p.x, p.y); }
  const Rect& extent(size_t i) const { return extents_[i]; }

 private:
  const std::vector<const PixelBuffer*>& inputs_;
  const std::vector<Rect>& extents_;
};
using SamplingKernel = std::function<Pixel(const KernelSamplers& samplers, Point p)>;
// The region of input i a sampling kernel reads for a destination rectangle.
using RegionOfInterestFunction = std::function<Rect(size_t input, const Rect& dest)>;

enum class BitmapFormat {
  RGBA8Premultiplied,  // bytes R, G, B, A with colour premultiplied
  RGBA8,               // bytes R, G, B, A, straight alpha
  BGRA8Premultiplied,  // bytes B, G, R, A (a little-endian ARGB32 premultiplied word)
};

class FilterImage : public Object {
  VL_OBJECT(FilterImage, Object)

  struct Keys : Object::Keys {
    VL_KEYS(extent)
  };

 public:
  // --- sources ---
  static FilterImagePtr emptyImage();
  // An infinite image of one colour.
  static FilterImagePtr imageWithColor(const FilterColor& color);
  static FilterImagePtr imageWithColor(double r, double g, double b, double a);
  // A copy of 8-bit pixels; the image's lower-left corner is at origin, one
  // pixel per unit. topRowFirst: the first row in memory is the top row (the
  // usual layout of bitmaps); otherwise it is the bottom row.
  static FilterImagePtr imageWithBitmap(const uint8_t* pixels, int width, int height, size_t bytesPerRow,
                                        BitmapFormat format = BitmapFormat::RGBA8Premultiplied, Point origin = {},
                                        bool topRowFirst = true);
  // The same over pixels read where they are, without a copy (for example a
  // mapped file); the image keeps them alive through the pointer and they
  // must not change while it exists. Each row is converted as it is read.
  static FilterImagePtr imageWithBitmapData(std::shared_ptr<const uint8_t> pixels, int width, int height,
                                            size_t bytesPerRow,
                                            BitmapFormat format = BitmapFormat::RGBA8Premultiplied,
                                            Point origin = {}, bool topRowFirst = true);
  // Float premultiplied pixels placed where the buffer's rect says.
  static FilterImagePtr imageWithPixelBuffer(PixelBuffer pixels);
  // A QImage (any format), its lower-left corner at origin; null for a null image.
  static FilterImagePtr imageWithQImage(const QImage& image, Point origin = {});
  // Decodes PNG, TIFF, JPEG, GIF or BMP data; null (and a log line) when the data is no image.
  static FilterImagePtr imageWithData(const std::vector<uint8_t>& data);

  // --- derived images ---
  FilterImagePtr imageByApplyingTransform(const AffineTransform& t);
  FilterImagePtr imageByCroppingToRect(const Rect& r);
  // Infinite; every position outside the extent reads the nearest edge pixel.
  FilterImagePtr imageByClampingToExtent();
  FilterImagePtr imageByCompositingOverImage(const FilterImagePtr& background);
  // The extent repeated without end, the tiling then mapped by t.
  FilterImagePtr imageByTiling(const AffineTransform& t);

  // --- kernels and operators ---
  static FilterImagePtr imageWithColorKernel(ColorKernel kernel, std::vector<FilterImagePtr> inputs,
                                             const Rect& extent);
  // roi empty: each input is read around the destination (grown by 1 pixel for bilinear reads).
  static FilterImagePtr imageWithKernel(SamplingKernel kernel, std::vector<FilterImagePtr> inputs, const Rect& extent,
                                        RegionOfInterestFunction roi = {});
  // Null inputs are taken as the empty image.
  static FilterImagePtr imageWithOperator(std::shared_ptr<const ImageOperator> op, std::vector<FilterImagePtr> inputs);

  // --- reading ---
  const Rect& extent() const { return extent_; }
  bool isInfinite() const { return isInfiniteRect(extent_); }
  Rect extentValue() const { return extent_; }
  const std::shared_ptr<const ImageOperator>& imageOperator() const { return op_; }
  const std::vector<FilterImagePtr>& inputs() const { return inputs_; }

  FilterImage(std::shared_ptr<const ImageOperator> op, std::vector<FilterImagePtr> inputs);
  // Releases the inputs no other image holds without recursion, so that a
  // chain of any depth does not exhaust the stack.
  ~FilterImage() override;

 private:
  FilterImagePtr self();
  std::shared_ptr<const ImageOperator> op_;
  std::vector<FilterImagePtr> inputs_;
  Rect extent_;
};

}  // namespace vl
