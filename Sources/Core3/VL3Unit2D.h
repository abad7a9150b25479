#pragma once
// VL3Unit2D: the common base of the effect units of a 2D style. It adds the
// observable "cacheValid" flag through which a unit tells its owner to redraw,
// the layer's 2D data provider (shared with the style's other units), an
// optional image filter, the effect scale factor that keeps effect lengths
// proportional to the layer's size, and the "effect scale factor" entry of
// the stored dictionary.
//
// Lengths that follow the layer's size are stored divided by the factor and
// answered multiplied by it. Setters that change what a unit draws call
// setCacheInvalidate() (observers hear NO); a unit that has rebuilt its cache
// calls markCacheValid(), which tells nobody.
#include <memory>
#include <string>

#include "Core3/VL3Unit.h"
#include "Platform/Foundation/Geometry.h"
#include "Platform/Foundation/Value.h"
#include "Platform/Graphics/Color.h"

class VL3DataProvider2D;
namespace vl {
class Image;
class Filter;
}  // namespace vl

class VL3Unit2D : public VL3Unit, public ICacheValidation {
  VL_OBJECT(VL3Unit2D, VL3Unit)

  struct Keys : VL3Unit::Keys {
    VL_KEYS(cacheValid, scaleFactor)
  };

 public:
  VL3Unit2D() = default;
  ~VL3Unit2D() override = default;

  // The image filter the unit adds to the drawing layer; none in the base.
  virtual std::shared_ptr<vl::Filter> filter() const { return nullptr; }

  // ICacheValidation. setCacheValid notifies the observers of "cacheValid"
  // on every call, also when the value does not change.
  bool isCacheValid() const override { return cacheValid_; }
  bool cacheValid() const { return cacheValid_; }
  void setCacheValid(bool valid) override;
  void setCacheInvalidate() override;
  void setCacheInvalidateNoKVO() override;

  // The effect scale factor (default 1).
  double scaleFactor() const { return effectScaleFactor_; }
  virtual void setScaleFactor(double factor);

  // Keeps the provider (shared with the style and its other units) and
  // clears the flag silently.
  virtual void assignDataProvider(std::shared_ptr<VL3DataProvider2D> provider);
  const std::shared_ptr<VL3DataProvider2D>& dataProvider() const { return dataProvider_; }

  // The area the effect covers when the outline fills rect; rect itself here.
  virtual vl::Rect extentBound(const vl::Rect& rect) const { return rect; }

  // Scale and drawing rectangle of the last draw of a unit that records them.
  float cacheScale() const { return cacheScale_; }
  const vl::Rect& cacheRect() const { return cacheRect_; }
  const std::shared_ptr<vl::Image>& cache() const { return cache_; }
  bool scaleFactorNeedsSetup() const { return bScaleFactorNeedsSetup_; }

  // {"unit name", "effect scale factor"}; the factor is left out when it is
  // not a number.
  vl::Value serialize() const override;
  // False for anything but a dictionary; reads "effect scale factor" (1 when
  // missing or not a number).
  bool deserialize(const vl::Value& dictionary, double buildVersion) override;

  // The stored colour form: archived colour data, or a colour name standing
  // in its place; opaque white for anything else (missing, empty, unreadable).
  static vl::Color unarchivedStoredColor(const vl::Value& stored);
  // Archived colour data.
  static vl::Value archivedStoredColor(const vl::Color& color);

  // First build whose unit lengths are stored for the factor in force.
  static constexpr double kScaleFactorFoldBuild = 690;

  // Limits of the numbers the units read and set: lengths in points (blurs,
  // distances, widths), the effect scale factor, tile scales and phases.
  static constexpr double kMaxEffectLength = 10000;
  static constexpr double kMaxEffectScaleFactor = 10000;
  static constexpr double kMaxTileScale = 10000;
  static constexpr double kMaxPhase = 10000;
  // A length in 0 to kMaxEffectLength (NaN: 0), and one that may also be
  // negative; what names it in the log line of a changed value.
  static double effectLength(double v, const char* what);
  static double signedEffectLength(double v, const char* what);
  // A factor within +/- kMaxEffectScaleFactor (NaN is kept).
  static double effectScaleFactor(double v);
  // A length as drawn (a stored length times the factor) for measuring an
  // extent: within +/- kMaxEffectLength, 0 when not finite.
  static double extentLength(double v);
  // An angle or other finite number (else 0).
  static double finiteNumber(double v, const char* what);
  // A tile scale in 0 to kMaxTileScale and a phase of finite parts within +/- kMaxPhase.
  static double tileScale(double v, const char* what);
  static vl::Point tilePhase(vl::Point p, const char* what);

 protected:
  // Marks the cache valid without telling anybody (after a rebuild).
  void markCacheValid() { cacheValid_ = true; }
  // The factor as a divisor; 1 for a zero or non-finite factor so that no
  // stored length becomes infinite.
  double storageDivisor() const;
  // After reading a dictionary of build 690 or later: multiplies each stored
  // length by the factor read and sets the factor back to 1 (only for a
  // factor above 0).
  void foldScaleFactor(double buildVersion, std::initializer_list<double*> storedLengths);
  void recordDraw(float scale, const vl::Rect& rect) {
    cacheScale_ = scale;
    cacheRect_ = rect;
  }
  void setScaleFactorNeedsSetup(bool on) { bScaleFactorNeedsSetup_ = on; }
  void setCache(std::shared_ptr<vl::Image> image) { cache_ = std::move(image); }
  void setFilterStorage(std::shared_ptr<vl::Filter> f) { filter_ = std::move(f); }
  const std::shared_ptr<vl::Filter>& filterStorage() const { return filter_; }
  // Size of the extent of a w x h image blurred with the image-filter
  // engine's Gaussian blur of the given radius; (0, 0) when the blur gives
  // no image.
  static vl::Size blurredExtentSize(double width, double height, double radius);
  // Sets the factor without any side effect (readers and subclasses).
  void storeScaleFactor(double factor) { effectScaleFactor_ = factor; }

 private:
  bool cacheValid_ = false;
  std::shared_ptr<vl::Image> cache_;
  std::shared_ptr<VL3DataProvider2D> dataProvider_;
  std::shared_ptr<vl::Filter> filter_;
  float cacheScale_ = 0;
  vl::Rect cacheRect_;
  double effectScaleFactor_ = 1.0;
  bool bScaleFactorNeedsSetup_ = false;
};
