#pragma once
// Gaussian blur as an operator. The standard deviation is the radius.
// Small radii (up to kDirectMaxSigma) convolve with the sampled Gaussian,
// normalised, over ceil(3 sigma) pixels each side; larger radii use a cascade of
// three box filters of the same variance (running sums), whose cost does not
// depend on the radius. Both are separable. The output extent is the input's
// grown on every side by the reach of the filter used, so that nothing the blur
// spreads is cut off; outside its extent the input counts as transparent.
// The box cascade runs its vertical pass first, by running sums straight
// from the input rows, in bands of rows from the top, each band then filtered
// across; the direct convolution streams blocks of columns down the rows
// through a ring of filtered rows. Neither needs an image-sized buffer of its
// own, and the box cascade can read its input by rows (an 8-bit bitmap where
// it lies) and hand its rows on as they are made (see rendersBands).
// Radii above kMaxSigma blur as kMaxSigma.
#include <array>
#include <vector>

#include "Platform/ImageFilter/FilterImage.h"

namespace vl {

class GaussianBlurOperator final : public ImageOperator {
 public:
  static constexpr double kDirectMaxSigma = 3.0;
  // Larger radii blur as this one (the reach stays well inside an int and
  // the scratch lines of a band stay small).
  static constexpr double kMaxSigma = 16384.0;

  explicit GaussianBlurOperator(double radius);
  // The pixels the blur reaches on each side of a pixel (0 for radius <= 0).
  static int reachForRadius(double radius);

  double sigma() const { return sigma_; }
  int reach() const { return reach_; }
  bool isDirect() const { return direct_; }
  // Normalised taps of the direct convolution, 2 reach + 1 of them.
  const std::vector<float>& weights() const { return weights_; }
  // Radii of the three box filters.
  const std::array<int, 3>& boxRadii() const { return boxes_; }

  const char* name() const override { return "gaussianBlur"; }
  Rect outputExtent(const std::vector<Rect>& in) const override;
  PixelRect regionOfInterest(size_t input, const PixelRect& dest) const override;
  void render(const std::vector<const PixelBuffer*>& inputs, PixelBuffer& out,
              const RenderInfo& info) const override;
  bool isExpensive() const override { return true; }
  bool writesEveryPixel() const override { return true; }
  // The box cascade renders in bands; the direct convolution reads a buffer
  // (it costs little more than the input's conversion) and makes its bands
  // only when asked for them directly.
  bool rendersBands() const override { return !direct_; }
  void renderBands(const std::vector<RowInput>& inputs, const PixelRect& dest, const RenderInfo& info,
                   const BandTarget& target) const override;

 private:
  // renderBands of the direct convolution.
  void renderDirectBands(const RowInput& in, const PixelRect& dest, const RenderInfo& info,
                         const BandTarget& target) const;
  double sigma_;
  bool direct_;
  int reach_;
  std::vector<float> weights_;
  std::array<int, 3> boxes_{};
};

}  // namespace vl
