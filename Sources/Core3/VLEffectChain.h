#pragma once
// VLEffectChain: a layer's look described once, as an ordered list of passes
// (content, mask, focus blur, glow, inner shadow, drop shadow, colourise,
// blend, placement).
// Each pass names its image filter, the filter's inputs in layer units
// (points; lengths are marked so that a consumer scales them to its pixels)
// and its compositing filter. The effects layer on the canvas turns the chain
// into its sibling layers and compositor filters; export compositing turns
// the same chain into engine filter images. A style supplies its chain
// through VLEffectChainSource.
//
// A pass is present when the look has the machinery for it (a style with a
// glow unit has a glow pass even with the glow off) and on when it shows.
//
// The 3D style supplies a chain of the same passes; its content pass is the
// engine's render, which already holds the mask, the focus blur, the drop
// shadow and the placement (those passes are marked as drawn by the
// content: the live and the export render both hand the mask's and the
// focus blur's inputs to the engine), and its glow pass is the engine's glow
// picture, screen-blended.
#include <cstdint>
#include <string>
#include <vector>

#include "Platform/Foundation/Value.h"
#include "Platform/ImageFilter/Filter.h"

class VL3Layer;
class VL3StyleUnit2D;
class VL3StyleUnit3D;
namespace vl {
class CompositorLayer;
}

// The passes, in the order of the chain.
enum class VLEffectPassKind : uint8_t {
  Content,
  Mask,
  FocusBlur,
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
  // The compositing filter every consumer uses for the pass: always a
  // registered filter's name (the table entry when it names one, else the
  // rule of the pass's kind). Empty for passes that are not composited.
  std::string compositingFilter;
  // Drawn by the content itself (the 3D render's shadow and placement):
  // consumers only read its inputs.
  bool inContent = false;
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
  // The chain of a 3D style for a layer: content (the render, at the
  // layer's opacity), the engine's mask (laid on the layer's rectangle),
  // focus blur, glow and shadow, colourise, blend and placement by the same
  // rules as in 2D.
  static VLEffectChain forStyle(const VL3StyleUnit3D& style, const VL3Layer* layer);
  // The colourise vector of a layer: hue angle, saturation, brightness, 1
  // with the colourise switch on else 0.
  static std::vector<double> colorizeVector(const VL3Layer& layer);

  const std::vector<VLEffectPass>& passes() const { return passes_; }
  // The pass of that kind; null when the look has none.
  const VLEffectPass* pass(VLEffectPassKind kind) const;
  bool isOn(VLEffectPassKind kind) const;
  void append(VLEffectPass pass) { passes_.push_back(std::move(pass)); }

  // The layer's opacity (1 without a content pass).
  double opacity() const;

  // --- the chain on compositor layers (the 2D effects layer, the live 3D layer) ---
  // The content layer: opacity, the colourise filter (set in place when the
  // layer has it, removed when off) and the blend pass's compositing filter.
  void applyToContentLayer(vl::CompositorLayer& layer) const;
  // A sibling of the pass's kind (glow, inner shadow): its opacity (the
  // layer's times the pass's own "opacity" input, when it has one), its
  // compositing filter and whether it shows.
  void applyToSibling(vl::CompositorLayer& sibling, VLEffectPassKind kind, bool layerHidden) const;
  // The compositor shadow of the drop-shadow pass (none while it is off or
  // drawn by the content).
  void applyShadowTo(vl::CompositorLayer& layer) const;
  // All of the above: the content layer with its shadow and the siblings
  // it has (hidden with the content).
  void applyToCompositorLayers(vl::CompositorLayer& content, vl::CompositorLayer* glow,
                               vl::CompositorLayer* innerShadow) const;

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
// Content pass; the 3D glow pass's own strength.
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
// Focus blur (3D): the blur's width and the depth that stays sharp (0 at
// the object's nearest point, 1 at its farthest).
inline constexpr const char* kBlurEffectWidth = "blurEffectWidth";
inline constexpr const char* kFocusDepth = "focusDepth";
// Mask (3D): the tile scale (points per pixel of the mask picture), the
// phase (a point, picture pixels) and the angle in degrees; the rectangle it
// lies on is the pass's origin and size (page points), turned and mirrored
// as the layer (the placement's keys).
inline constexpr const char* kMaskScale = "maskScale";
inline constexpr const char* kMaskPhase = "maskPhase";
inline constexpr const char* kMaskAngle = "maskAngle";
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
inline constexpr double kGlow3DZOffset = 0.5;
}  // namespace VLEffectKeys
