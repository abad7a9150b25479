#include "Core3/VLEffectChain.h"

#include <cmath>
#include <numbers>

#include "Core3/VL3GlowUnit.h"
#include "Core3/VL3InnerShadowUnit.h"
#include "Core3/VL3Layer.h"
#include "Core3/VL3ShadowUnit.h"
#include "Core3/VL3StyleUnit2D.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Graphics/Color.h"
#include "Platform/ImageFilter/FilterValues.h"
#include "VLWorkspace.h"

namespace {

using Unit = VLEffectInputUnit;
namespace K = VLEffectKeys;

vl::Value engineColor(const vl::Color& c) { return vl::Value(vl::FilterColor::make(c.red(), c.green(), c.blue(), c.alpha())); }

// The entry of a compositing-filter table; empty outside it.
std::string tableEntry(const vl::Array& table, int64_t index) {
  if (index < 0 || index >= static_cast<int64_t>(table.size())) return {};
  return table[static_cast<size_t>(index)].stringValue();
}

void setBlend(VLEffectPass& pass, const vl::Array& table, int64_t index) {
  pass.blendIndex = index;
  pass.blendName = tableEntry(table, index);
  pass.blendInTable = index > 0 && index < static_cast<int64_t>(table.size());
}

VLEffectPass glowPass(const VL3GlowUnit& glow) {
  VLEffectPass p = VLEffectPass::bare(VLEffectPassKind::Glow);
  p.on = glow.isGlow();
  p.inputs = {{K::kInputWidth, glow.width()},
              {K::kInputBlur, glow.blur(), Unit::Length},
              {K::kInputColor, engineColor(glow.color())},
              {K::kInputTintColor, engineColor(glow.tintColor())},
              {K::kInputIsTint, glow.isTint()}};
  setBlend(p, VLWorkspace::glowCompositingFilters(), glow.compositeOperationIndex());
  return p;
}

VLEffectPass innerShadowPass(const VL3InnerShadowUnit& inner) {
  VLEffectPass p = VLEffectPass::bare(VLEffectPassKind::InnerShadow);
  p.on = inner.isInnerShadow();
  // The azimuth is in turns; the filter takes radians (in single precision).
  const float azimuth = static_cast<float>(std::numbers::pi * 2 * (-0.25 - inner.azimuth()));
  p.inputs = {{K::kInputWidth, inner.width()},
              {K::kInputBlur, inner.blur(), Unit::Length},
              {K::kInputOffset, inner.offset(), Unit::Length},
              {K::kInputAzimuth, azimuth},
              {K::kInputColor, engineColor(inner.color())}};
  setBlend(p, VLWorkspace::innerShadowCompositingFilters(), inner.compositeOperationIndex());
  return p;
}

VLEffectPass dropShadowPass(const VL3StyleUnit2D& style, const VL3ShadowUnit& shadow) {
  VLEffectPass p;
  p.kind = VLEffectPassKind::DropShadow;
  p.on = style.isShadow();
  const double a = 2 * std::numbers::pi * shadow.azimuth();
  p.inputs = {{K::kShadowColor, vl::Value(std::make_shared<vl::ColorObject>(shadow.color()))},
              {K::kShadowRadius, shadow.blur(), Unit::Length},
              {K::kShadowOffset, vl::Size{std::sin(a) * shadow.offset(), std::cos(a) * shadow.offset()}, Unit::Length}};
  return p;
}

}  // namespace

// --- pass ------------------------------------------------------------------------

VLEffectPass VLEffectPass::bare(VLEffectPassKind kind) {
  VLEffectPass p;
  p.kind = kind;
  switch (kind) {
    case VLEffectPassKind::Glow:
      p.filterName = K::kGlowFilter;
      p.filterLabel = K::kGlowFilterLabel;
      p.zOffset = K::kGlowZOffset;
      break;
    case VLEffectPassKind::InnerShadow:
      p.filterName = K::kInnerShadowFilter;
      p.filterLabel = K::kInnerShadowFilterLabel;
      p.zOffset = K::kInnerShadowZOffset;
      break;
    case VLEffectPassKind::Colorize:
      p.filterName = K::kColorizeFilter;
      p.filterLabel = K::kColorizeFilterLabel;
      break;
    default:
      break;
  }
  return p;
}

const vl::Value& VLEffectPass::input(const std::string& key) const {
  static const vl::Value none;
  for (const VLEffectInput& in : inputs)
    if (in.key == key) return in.value;
  return none;
}

double VLEffectPass::number(const std::string& key) const { return input(key).doubleValue(); }

vl::Value VLEffectPass::scaledInput(const VLEffectInput& in, double pixelsPerUnit) const {
  if (in.unit != VLEffectInputUnit::Length) return in.value;
  if (in.value.type() == vl::Value::Type::Size) {
    const vl::Size s = in.value.sizeValue();
    return vl::Size{s.width * pixelsPerUnit, s.height * pixelsPerUnit};
  }
  return in.value.doubleValue() * pixelsPerUnit;
}

vl::FilterPtr VLEffectPass::makeFilterWithDefaults() const {
  if (filterName.empty()) return nullptr;
  vl::FilterPtr filter = vl::Filter::withName(filterName);
  if (!filter) {
    VLLog("The image filter \"%s\" is not available", filterName.c_str());
    return nullptr;
  }
  filter->setDefaults();
  if (!filterLabel.empty()) filter->setName(filterLabel);
  return filter;
}

vl::FilterPtr VLEffectPass::makeFilter(double pixelsPerUnit) const {
  vl::FilterPtr filter = makeFilterWithDefaults();
  if (!filter) return nullptr;
  for (const VLEffectInput& in : inputs) filter->setInput(in.key, scaledInput(in, pixelsPerUnit));
  return filter;
}

// --- chain -----------------------------------------------------------------------

const VLEffectPass* VLEffectChain::pass(VLEffectPassKind kind) const {
  for (const VLEffectPass& p : passes_)
    if (p.kind == kind) return &p;
  return nullptr;
}

bool VLEffectChain::isOn(VLEffectPassKind kind) const {
  const VLEffectPass* p = pass(kind);
  return p && p->on;
}

std::vector<double> VLEffectChain::colorizeVector(const VL3Layer& layer) {
  return {layer.hueAngle(), layer.colorSaturation(), layer.colorBrightness(), layer.colorize() ? 1.0 : 0.0};
}

VLEffectChain VLEffectChain::forStyle(const VL3StyleUnit2D& style, const VL3Layer* layer) {
  VLEffectChain chain;
  VLEffectPass content;
  content.kind = VLEffectPassKind::Content;
  content.on = true;
  content.inputs = {{K::kOpacity, layer ? layer->opacity() : 1.0}};
  chain.append(std::move(content));
  if (const auto& glow = style.glowUnit()) chain.append(glowPass(*glow));
  if (const auto& inner = style.innerShadowUnit()) chain.append(innerShadowPass(*inner));
  if (const auto& shadow = style.shadowUnit()) chain.append(dropShadowPass(style, *shadow));
  if (!layer) return chain;
  for (VLEffectPass& p : chain.passes_)
    if (p.kind == VLEffectPassKind::InnerShadow)
      p.inputRegion = style.drawingBounds(vl::Rect({0, 0}, layer->size()), VL3StyleUnit2D::kBoundsStroke |
                                                                               VL3StyleUnit2D::kBoundsGlow |
                                                                               VL3StyleUnit2D::kBoundsGap);

  // With a solid colourise the style paints the colour itself: no filter.
  if (!style.colorizeWithSolidColor()) {
    VLEffectPass colorize = VLEffectPass::bare(VLEffectPassKind::Colorize);
    colorize.on = layer->isColorized();
    colorize.inputs = {{K::kInputHSBVector, vl::Value(std::make_shared<vl::FilterVector>(colorizeVector(*layer)))}};
    chain.append(std::move(colorize));
  }

  VLEffectPass blend;
  blend.kind = VLEffectPassKind::Blend;
  blend.on = true;
  setBlend(blend, VLWorkspace::compositingFilters(), layer->compositeOperation());
  blend.defaultBlendName = layer->tag() == VL3LayerTagLightEffects ? K::kScreenBlend : K::kSourceOver;
  chain.append(std::move(blend));

  VLEffectPass placement;
  placement.kind = VLEffectPassKind::Placement;
  placement.on = true;
  placement.inputs = {{K::kAngle, layer->angle()},
                      {K::kFlipX, layer->isFlipX()},
                      {K::kFlipY, layer->isFlipY()},
                      {K::kOrigin, layer->originPoint()},
                      {K::kSize, layer->size()}};
  chain.append(std::move(placement));
  return chain;
}
