/*
 * Builds the list of passes that describes a layer's look from a 2D or 3D style and its layer,
 * then carries that list over to compositor layers. Both forStyle functions start with the content
 * pass, add a pass for each effect the style has, and leave the layer's own passes to
 * appendLayerPasses, which comes last because it also settles the siblings' blend. A chain holds
 * the values read when it was built and never writes to the model, so a changed style or layer
 * needs a new chain. Consumers look passes up by kind, build filters at their own scale with
 * makeFilter, or use the apply functions at the end.
 */
#include "Core3/VLEffectChain.h"

#include <cmath>
#include <numbers>

#include "Core3/VL3FocusUnit3D.h"
#include "Core3/VL3GlowUnit.h"
#include "Core3/VL3GlowUnit3D.h"
#include "Core3/VL3InnerShadowUnit.h"
#include "Core3/VL3Layer.h"
#include "Core3/VL3MaskUnit.h"
#include "Core3/VL3ShadowUnit.h"
#include "Core3/VL3StyleUnit2D.h"
#include "Core3/VL3StyleUnit3D.h"
#include "Filters/VLEffectFilters.h"
#include "Platform/Compositor/CompositorLayer.h"
#include "Platform/Compositor/CompositorTransaction.h"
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
  // The index is tested while still signed: -1 cast to size_t would become a huge position instead
  // of being turned away.
  if (index < 0 || index >= static_cast<int64_t>(table.size())) return {};
  return table[static_cast<size_t>(index)].stringValue();
}

// Index 0 gets its name but not blendInTable. With a table of three entries, 0 gives a name and
// false, 2 a name and true, 3 an empty name and false. The layer's blend pass reads the flag, so
// entry 0 leads to its default; siblings go by the name alone.
void setBlend(VLEffectPass& pass, const vl::Array& table, int64_t index) {
  pass.blendIndex = index;
  pass.blendName = tableEntry(table, index);
  pass.blendInTable = index > 0 && index < static_cast<int64_t>(table.size());
}

bool namesFilter(const std::string& name) { return !name.empty() && vl::Filter::isRegistered(name); }

// The compositing filter of a sibling pass: its own table entry when that
// names a filter ("Use Layer's Blend Mode" and the other names that are no
// filter take the layer's), else the layer's blend.
void resolveSiblingBlend(VLEffectPass& pass, const std::string& layerBlend) {
  pass.compositingFilter = namesFilter(pass.blendName) ? pass.blendName : layerBlend;
}

// Colourise, blend and placement: the layer's part of every chain, 2D and 3D.
void appendLayerPasses(std::vector<VLEffectPass>& passes, const VL3Layer& layer, bool solidColorize) {
  // With a solid colourise the style paints the colour itself: no filter.
  if (!solidColorize) {
    // The pass is added even when the layer is not colourised, with its inputs filled in and only
    // the switch off.
    VLEffectPass colorize = VLEffectPass::bare(VLEffectPassKind::Colorize);
    colorize.on = layer.isColorized();
    colorize.inputs = {
        {K::kInputHSBVector, vl::Value(std::make_shared<vl::FilterVector>(VLEffectChain::colorizeVector(layer)))}};
    passes.push_back(std::move(colorize));
  }

  VLEffectPass blend;
  blend.kind = VLEffectPassKind::Blend;
  blend.on = true;
  setBlend(blend, VLWorkspace::compositingFilters(), layer.compositeOperation());
  blend.defaultBlendName = layer.tag() == VL3LayerTagLightEffects ? K::kScreenBlend : K::kSourceOver;
  // Entries outside the table and those that name no filter give the tag's default.
  blend.compositingFilter = blend.blendInTable && namesFilter(blend.blendName) ? blend.blendName : blend.defaultBlendName;
  // Copied before the pass is moved into the list, because the moved-from string can no longer be
  // relied on; the loop below still needs the name.
  const std::string layerBlend = blend.compositingFilter;
  passes.push_back(std::move(blend));
  // Glow and inner shadow must already be in the list here, or they would end up without a
  // compositing filter. A pass that has one keeps it, which is how the 3D glow holds on to its
  // screen blend.
  for (VLEffectPass& p : passes)
    if (p.kind == VLEffectPassKind::Glow || p.kind == VLEffectPassKind::InnerShadow)
      if (p.compositingFilter.empty()) resolveSiblingBlend(p, layerBlend);

  VLEffectPass placement;
  placement.kind = VLEffectPassKind::Placement;
  placement.on = true;
  // None of these inputs is marked as a length, so scaledInput returns origin and size unscaled
  // whatever the output resolution.
  placement.inputs = {{K::kAngle, layer.angle()},
                      {K::kFlipX, layer.isFlipX()},
                      {K::kFlipY, layer.isFlipY()},
                      {K::kOrigin, layer.originPoint()},
                      {K::kSize, layer.size()}};
  passes.push_back(std::move(placement));
}

// Without a layer the content counts as fully opaque.
VLEffectPass contentPass(const VL3Layer* layer) {
  VLEffectPass content;
  content.kind = VLEffectPassKind::Content;
  content.on = true;
  content.inputs = {{K::kOpacity, layer ? layer->opacity() : 1.0}};
  return content;
}

VLEffectPass glowPass(const VL3GlowUnit& glow) {
  VLEffectPass p = VLEffectPass::bare(VLEffectPassKind::Glow);
  p.on = glow.isGlow();
  // Only the blur follows the resolution: at 2 pixels per point a blur of 6 reaches the filter as
  // 12, while the width goes in unchanged.
  p.inputs = {{K::kInputWidth, glow.width()},
              {K::kInputBlur, glow.blur(), Unit::Length},
              {K::kInputColor, engineColor(glow.color())},
              {K::kInputTintColor, engineColor(glow.tintColor())},
              {K::kInputIsTint, glow.isTint()}};
  setBlend(p, VLWorkspace::glowCompositingFilters(), glow.compositeOperationIndex());
  return p;
}

// The filter's angle runs against the unit's azimuth and starts a quarter turn away: azimuth 0
// gives -pi/2 (about -1.571) and azimuth 0.25 gives -pi.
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
  // The switch comes from the style, while colour, blur, azimuth and offset come from the shadow
  // unit.
  p.on = style.isShadow();
  const double a = 2 * std::numbers::pi * shadow.azimuth();
  // The azimuth is in turns, with 0 along the height and 0.25 along the width: an offset of 8
  // gives (0, 8) at azimuth 0 and (8, 0) at 0.25. The colour is stored as a ColorObject, unlike
  // the filter colours of the other passes, because applyShadowTo reads it back as that type.
  p.inputs = {{K::kShadowColor, vl::Value(std::make_shared<vl::ColorObject>(shadow.color()))},
              {K::kShadowRadius, shadow.blur(), Unit::Length},
              {K::kShadowOffset, vl::Size{std::sin(a) * shadow.offset(), std::cos(a) * shadow.offset()}, Unit::Length}};
  return p;
}

}  // namespace

// --- pass ------------------------------------------------------------------------

VLEffectPass VLEffectPass::bare(VLEffectPassKind kind) {
  // Kinds outside the three below keep an empty filter name, for which makeFilterWithDefaults
  // returns null.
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
  // The function returns a reference, so the value for a missing key has to outlive the call. A
  // found value lives in the pass's inputs and is valid only as long as they stay unchanged; with
  // a repeated key the first entry counts.
  static const vl::Value none;
  for (const VLEffectInput& in : inputs)
    if (in.key == key) return in.value;
  return none;
}

double VLEffectPass::number(const std::string& key) const { return input(key).doubleValue(); }

vl::Value VLEffectPass::scaledInput(const VLEffectInput& in, double pixelsPerUnit) const {
  // Plain values go back untouched, with their own type.
  if (in.unit != VLEffectInputUnit::Length) return in.value;
  // Sizes are handled before the conversion to a double so that both sides scale: (3, 4) at 2
  // pixels per unit becomes (6, 8), and a plain length of 5 becomes 10.
  if (in.value.type() == vl::Value::Type::Size) {
    const vl::Size s = in.value.sizeValue();
    return vl::Size{s.width * pixelsPerUnit, s.height * pixelsPerUnit};
  }
  return in.value.doubleValue() * pixelsPerUnit;
}

vl::FilterPtr VLEffectPass::makeFilterWithDefaults() const {
  if (filterName.empty()) return nullptr;
  // Our filters register once, on first need by any consumer.
  VLEffectFilters::registerFilters();
  // The lookup goes by name, so our filters have to be registered before it.
  vl::FilterPtr filter = vl::Filter::withName(filterName);
  if (!filter) {
    VLLog("The image filter \"%s\" is not available", filterName.c_str());
    return nullptr;
  }
  // Defaults go in before makeFilter sets the pass's inputs; the other way round they would
  // overwrite them. Inputs the pass does not list keep their default.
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
  // The pointer leads into the chain's vector, so a later append may leave it dangling. The first
  // pass of a kind is the one found.
  for (const VLEffectPass& p : passes_)
    if (p.kind == kind) return &p;
  return nullptr;
}

bool VLEffectChain::isOn(VLEffectPassKind kind) const {
  const VLEffectPass* p = pass(kind);
  // A pass that is absent and one that is switched off both count as not on.
  return p && p->on;
}

std::vector<double> VLEffectChain::colorizeVector(const VL3Layer& layer) {
  return {layer.hueAngle(), layer.colorSaturation(), layer.colorBrightness(), layer.colorize() ? 1.0 : 0.0};
}

VLEffectChain VLEffectChain::forStyle(const VL3StyleUnit2D& style, const VL3Layer* layer) {
  VLEffectChain chain;
  // Each unit's pass is added whenever the unit exists; whether the effect shows is left to the
  // pass's switch.
  chain.append(contentPass(layer));
  if (const auto& glow = style.glowUnit()) chain.append(glowPass(*glow));
  if (const auto& inner = style.innerShadowUnit()) chain.append(innerShadowPass(*inner));
  if (const auto& shadow = style.shadowUnit()) chain.append(dropShadowPass(style, *shadow));
  if (!layer) {
    // Without a layer the siblings composite over what lies below.
    for (VLEffectPass& p : chain.passes_)
      if (p.kind == VLEffectPassKind::Glow || p.kind == VLEffectPassKind::InnerShadow)
        resolveSiblingBlend(p, K::kSourceOver);
    // This chain has no colourise, blend or placement pass, so applyToContentLayer leaves the
    // layer's compositing filter as it is.
    return chain;
  }
  // The bounds are asked for a rectangle at (0, 0), not at the layer's place on the page, so the
  // region moves with the layer and stays in its own units.
  for (VLEffectPass& p : chain.passes_)
    if (p.kind == VLEffectPassKind::InnerShadow)
      p.inputRegion = style.drawingBounds(vl::Rect({0, 0}, layer->size()), VL3StyleUnit2D::kBoundsStroke |
                                                                               VL3StyleUnit2D::kBoundsGlow |
                                                                               VL3StyleUnit2D::kBoundsGap);
  appendLayerPasses(chain.passes_, *layer, style.colorizeWithSolidColor());
  return chain;
}

VLEffectChain VLEffectChain::forStyle(const VL3StyleUnit3D& style, const VL3Layer* layer) {
  VLEffectChain chain;
  chain.append(contentPass(layer));
  if (const auto& mask = style.maskUnit()) {
    // On the layer's rectangle, turned and mirrored with it, as the 2D mask
    // lies on the drawing rectangle.
    VLEffectPass p = mask->maskPass();
    // Without a layer the mask pass keeps only the inputs its unit supplies, with no rectangle to
    // lie on.
    if (layer) {
      const vl::Rect r = layer->bounds();
      p.inputs.insert(p.inputs.end(), {{K::kOrigin, r.origin},
                                       {K::kSize, r.size},
                                       {K::kAngle, layer->angle()},
                                       {K::kFlipX, layer->flipX()},
                                       {K::kFlipY, layer->flipY()}});
    }
    chain.append(std::move(p));
  }
  if (const auto& focus = style.focusUnit()) chain.append(focus->focusPass());
  if (const auto& glow = style.glowUnit()) {
    // The engine's glow picture: screen-blended over the layer, above it.
    VLEffectPass p;
    // The blend is fixed here, before appendLayerPasses runs, so the layer's own blend mode does
    // not replace it. The opacity input is the glow's own strength, which applyToSibling
    // multiplies by the layer's opacity.
    p.kind = VLEffectPassKind::Glow;
    p.on = glow->showGlowEffect();
    p.inputs = {{K::kOpacity, double(glow->glowEffectOpacity())}};
    p.compositingFilter = K::kScreenBlend;
    p.zOffset = K::kGlow3DZOffset;
    chain.append(std::move(p));
  }
  // Added to every 3D chain, as the switch needs no shadow unit. Being marked as in the content,
  // it makes applyShadowTo turn the compositor shadow off, so the shadow is not drawn twice.
  VLEffectPass shadow;
  shadow.kind = VLEffectPassKind::DropShadow;
  shadow.on = style.isShadow();
  shadow.inContent = true;
  chain.append(std::move(shadow));
  if (!layer) return chain;
  const std::shared_ptr<VL3StyleUnit2D>& flat = layer->styleUnit2D();
  // The solid-colour switch lives in the layer's 2D style even for a 3D look; without a 2D style
  // the colourise filter is used.
  appendLayerPasses(chain.passes_, *layer, flat && flat->colorizeWithSolidColor());
  // This has to follow appendLayerPasses, which is what adds the placement pass.
  for (VLEffectPass& p : chain.passes_)
    if (p.kind == VLEffectPassKind::Placement) p.inContent = true;
  return chain;
}

double VLEffectChain::opacity() const {
  const VLEffectPass* content = pass(VLEffectPassKind::Content);
  return content ? content->number(K::kOpacity) : 1.0;
}

// --- the chain on compositor layers ---------------------------------------------

namespace {

void setCompositing(vl::CompositorLayer& layer, const std::string& name) {
  const vl::FilterPtr current = layer.compositingFilter();
  if (name.empty()) {
    // An empty name removes the filter, but the layer is touched only if it has one.
    if (current) layer.setCompositingFilter(nullptr);
    return;
  }
  // A filter already of this name stays in place, so applying the chain again does not replace it.
  if (current && current->registeredName() == name) return;
  layer.setCompositingFilterName(name);
}

}  // namespace

void VLEffectChain::applyToContentLayer(vl::CompositorLayer& layer) const {
  vl::CompositorTransaction::Scope transaction(true);
  layer.setOpacity(opacity());
  const VLEffectPass* colorize = pass(VLEffectPassKind::Colorize);
  if (colorize && colorize->on) {
    // A filter already on the layer is updated through its label, which must match the name given
    // in makeFilterWithDefaults. Otherwise a new one is made; the scale of 1 has no effect, since
    // the colourise input is no length.
    if (layer.filterNamed(colorize->filterLabel)) {
      for (const VLEffectInput& in : colorize->inputs)
        layer.setValueForKeyPath(in.value, "filters." + colorize->filterLabel + "." + in.key);
    } else if (vl::FilterPtr filter = colorize->makeFilter(1)) {
      // This replaces the layer's whole filter list, and the branch below empties it, so a filter
      // put there by other code would not last.
      layer.setFilters({filter});
    }
  } else if (!layer.filters().empty()) {
    // Reached both when colourise is off and when the pass is absent because the style paints a
    // solid colour, so a filter from an earlier look goes away.
    layer.setFilters({});
  }
  if (const VLEffectPass* blend = pass(VLEffectPassKind::Blend)) setCompositing(layer, blend->compositingFilter);
}

void VLEffectChain::applyToSibling(vl::CompositorLayer& sibling, VLEffectPassKind kind, bool layerHidden) const {
  const VLEffectPass* p = pass(kind);
  // Without a pass of this kind the sibling keeps its visibility, opacity and blend.
  if (!p) return;
  vl::CompositorTransaction::Scope transaction(true);
  sibling.setHidden(layerHidden || !p->on);
  // A pass without its own opacity counts as 1. A layer at 0.5 with a 3D glow at 0.4 shows the
  // glow at 0.2.
  const vl::Value& own = p->input(K::kOpacity);
  sibling.setOpacity(opacity() * (own.isNumber() ? own.doubleValue() : 1.0));
  setCompositing(sibling, p->compositingFilter);
}

void VLEffectChain::applyShadowTo(vl::CompositorLayer& layer) const {
  const VLEffectPass* shadow = pass(VLEffectPassKind::DropShadow);
  if (!shadow || !shadow->on || shadow->inContent) {
    // Zero opacity is enough to hide the shadow; its colour, radius and offset stay on the layer
    // and are set again when it next shows.
    layer.setShadowOpacity(0);
    return;
  }
  // The compositor scales the shadow's radius and offset with its output.
  layer.setShadowOpacity(1.0);
  // If the input holds no colour object, the layer keeps the shadow colour it had.
  if (auto color = shadow->input(K::kShadowColor).objectAs<vl::ColorObject>()) layer.setShadowColor(color->color());
  layer.setShadowRadius(shadow->number(K::kShadowRadius));
  layer.setShadowOffset(shadow->input(K::kShadowOffset).sizeValue());
}

void VLEffectChain::applyToCompositorLayers(vl::CompositorLayer& content, vl::CompositorLayer* glow,
                                           vl::CompositorLayer* innerShadow) const {
  // Neither call changes whether the content is hidden, so the caller sets that first; the
  // siblings below copy it.
  applyToContentLayer(content);
  applyShadowTo(content);
  if (glow) applyToSibling(*glow, VLEffectPassKind::Glow, content.isHidden());
  if (innerShadow) applyToSibling(*innerShadow, VLEffectPassKind::InnerShadow, content.isHidden());
}
