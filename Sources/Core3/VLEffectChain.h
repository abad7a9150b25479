#pragma once
// VLEffectChain: a layer's look described once, as an ordered list of passes
// (content, glow, inner shadow, drop shadow, colourise, blend, placement).
// Each pass names its image filter, the filter's inputs in layer units
// (points; lengths are marked so that a consumer scales them to its pixels)
// and its compositing filter. The effects layer on the canvas turns the chain
// into its sibling layers and compositor filters; export compositing turns
// the same chain into engine filter images. A style supplies its chain
// through VLEffectChainSource.
//
// A pass is present when the look has the machinery for it (a style with a
// glow unit has a glow pass even with the glow off) and on when it shows.
#include <cstdint>
#include <string>
#include <vector>

#include "Platform/Foundation/Value.h"
#include "Platform/ImageFilter/Filter.h"

class VL3Layer;
class VL3StyleUnit2D;

// The passes, in the order of the chain.
enum class VLEffectPassKind : uint8_t {
  Content,
  Glow,
  InnerShadow,
  DropShadow,
  Colorize,
  Blend,
  Placement,
};

// Which pass export compositing renders (the layer's stored "drawingMode").
enum VL3DrawingMode : int32_t {
  VL3DrawingModeComplete = 0,  // glow and layer content
  VL3DrawingModeContent = 3,   // the layer content without its glow
  VL3DrawingModeGlow = 4,      // the glow alone
};

// How an input's number follows the output resolution.
enum class VLEffectInputUnit : uint8_t {
  Plain,   // a ratio, an angle, a colour, a switch
  Length,  // points: multiplied by the output's pixels per point
};

struct VLEffectInput {
  std::string key;
  vl::Value value;
  VLEffectInputUnit unit = VLEffectInputUnit::Plain;
};

struct VLEffectPass {
  VLEffectPassKind kind = VLEffectPassKind::Content;
  bool on = false;
  // The registered image filter and the name it carries on a compositor
  // layer ("filters.<filterLabel>.<input>"); empty for passes without one.
  std::string filterName;
  std::string filterLabel;
  std::vector<VLEffectInput> inputs;
  // The compositing filter's table entry (may name no filter: "Default",
  // "Separator", ""), its index and whether the index lies inside the table.
  std::string blendName;
  int64_t blendIndex = 0;
  bool blendInTable = false;
  // Blend passes: the filter used when blendName names none.
  std::string defaultBlendName;
  // Sibling passes: z relative to the content.
  double zOffset = 0;
  // The part of the content the filter sees, in layer units with the layer's
  // lower-left corner at (0, 0); empty for all of it. The inner shadow reads
  // its input's edge pixels beyond the input's extent, so both consumers hand
  // it the same area: the drawing bounds of stroke, glow and gap (the
  // effects layer's frame), with one output pixel of room on every side.
  vl::Rect inputRegion;

  // A pass of the kind that is off and has no inputs: its filter, label and
  // z offset only (glow, inner shadow, colourise; the kind alone otherwise).
  static VLEffectPass bare(VLEffectPassKind kind);

  const vl::Value& input(const std::string& key) const;
  double number(const std::string& key) const;
  // The input's value with lengths multiplied by pixelsPerUnit (numbers come
  // back as doubles, sizes as sizes).
  vl::Value scaledInput(const VLEffectInput& in, double pixelsPerUnit) const;
  // The pass's filter with its defaults, its label and every input scaled by
  // pixelsPerUnit; null (logged) without a filter or when it is not available.
  vl::FilterPtr makeFilter(double pixelsPerUnit) const;
  // The filter with its defaults and label only.
  vl::FilterPtr makeFilterWithDefaults() const;
};

class VLEffectChain {
 public:
  // The chain of a 2D style for a layer: the layer supplies opacity,
  // colourise, blend and placement (without a layer those passes are absent).
  static VLEffectChain forStyle(const VL3StyleUnit2D& style, const VL3Layer* layer);
  // The colourise vector of a layer: hue angle, saturation, brightness, 1
  // with the colourise switch on else 0.
  static std::vector<double> colorizeVector(const VL3Layer& layer);

  const std::vector<VLEffectPass>& passes() const { return passes_; }
  // The pass of that kind; null when the look has none.
  const VLEffectPass* pass(VLEffectPassKind kind) const;
  bool isOn(VLEffectPassKind kind) const;
  void append(VLEffectPass pass) { passes_.push_back(std::move(pass)); }

 private:
  std::vector<VLEffectPass> passes_;
};

// Anything that describes a layer's look as a chain (the 2D style; a 3D style
// later through the same call).
class VLEffectChainSource {
 public:
  virtual ~VLEffectChainSource() = default;
  virtual VLEffectChain effectChainForLayer(const VL3Layer* layer) const = 0;
};

// Names shared by the chain's consumers.
namespace VLEffectKeys {
// Content pass.
inline constexpr const char* kOpacity = "opacity";
// Glow and inner-shadow filter inputs.
inline constexpr const char* kInputWidth = "inputWidth";
inline constexpr const char* kInputBlur = "inputBlur";
inline constexpr const char* kInputColor = "inputColor";
inline constexpr const char* kInputTintColor = "inputTintColor";
inline constexpr const char* kInputIsTint = "inputIsTint";
inline constexpr const char* kInputOffset = "inputOffset";
inline constexpr const char* kInputAzimuth = "inputAzimuth";
// Drop shadow: colour (a colour object), blur radius and offset (a size).
inline constexpr const char* kShadowColor = "color";
inline constexpr const char* kShadowRadius = "radius";
inline constexpr const char* kShadowOffset = "offset";
// Colourise.
inline constexpr const char* kInputHSBVector = "inputHSBVector";
// Placement: angle in degrees, the two flips, origin (a point) and size.
inline constexpr const char* kAngle = "angle";
inline constexpr const char* kFlipX = "flipX";
inline constexpr const char* kFlipY = "flipY";
inline constexpr const char* kOrigin = "originPoint";
inline constexpr const char* kSize = "size";
// Filter names and the labels they carry on compositor layers.
inline constexpr const char* kGlowFilter = "VLGlowFilter";
inline constexpr const char* kGlowFilterLabel = "GlowFilter";
inline constexpr const char* kInnerShadowFilter = "VLInnerShadowFilter";
inline constexpr const char* kInnerShadowFilterLabel = "InnerShadowFilter";
inline constexpr const char* kColorizeFilter = "VLColorHSBAdjustFilter";
inline constexpr const char* kColorizeFilterLabel = "colorHSBAdjust";
inline constexpr const char* kSourceOver = "CISourceOverCompositing";
inline constexpr const char* kScreenBlend = "CIScreenBlendMode";
// z of the glow and inner-shadow siblings relative to the content.
inline constexpr double kGlowZOffset = -0.5;
inline constexpr double kInnerShadowZOffset = 0.2;
}  // namespace VLEffectKeys
