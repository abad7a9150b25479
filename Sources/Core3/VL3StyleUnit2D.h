#pragma once
// VL3StyleUnit2D: the 2D look of one layer. It owns the eight effect units
// (gradient, texture, shading, stroke, shadow, inner shadow, glow, mask),
// draws the strokes, the fill of the current fill type and the mask, reports
// how far the drawing and its effects reach beyond the layer's rectangle,
// keeps its units' effect scale factor in step with the layer's size, and
// stores itself as the layer's "style unit" dictionary (older flat forms
// included).
//
// Change propagation: the style observes "cacheValid" of the gradient,
// texture, shading, stroke and mask units and of the data provider, and
// invalidates itself with notification when one of them turns invalid. The
// drop shadow, inner shadow and glow are drawn by the drawing layer and the
// export compositing; the style only holds their settings.
#include <cstdint>
#include <memory>
#include <vector>

#include "Core3/Protocols.h"
#include "Core3/VLEffectChain.h"
#include "Platform/Foundation/Object.h"
#include "Platform/Graphics/Color.h"

class VL3DataProvider2D;
class VL3GlowUnit;
class VL3GradientUnit;
class VL3InnerShadowUnit;
class VL3Layer;
class VL3MaskUnit;
class VL3ShaderUnit;
class VL3ShadowUnit;
class VL3StrokeUnit;
class VL3TextureUnit;
class VL3Unit;
namespace vl {
class Filter;
class GraphicsContext;
}  // namespace vl

// Which unit fills (the stored "filling type").
enum VL3FillType : int32_t {
  VL3FillTypeColor = 0,
  VL3FillTypeTexture = 1,
  VL3FillTypeShading = 2,
  VL3FillTypeGradient = 3,
};

class VL3StyleUnit2D : public vl::Object,
                       public ICacheValidation,
                       public ISerializable,
                       public ICASupport,
                       public VLEffectChainSource {
  VL_OBJECT(VL3StyleUnit2D, vl::Object)

  struct Keys : vl::Object::Keys {
    VL_KEYS(gradientUnit, textureUnit, shaderUnit, strokeUnit, shadowUnit, innerShadowUnit, glowUnit, maskUnit,
            cacheValid, isFill, fillType, textureFill, glowFill, colorFill, isShadow, isInnerShadow, isGlow,
            shadowState, stateShadow, colorizeWithSolidColor, colorizeColor, settingsPermitTexture,
            settingsPermitMask, settingsPermitShading, isShadowAvailable, isGlowAvailable, isInnerShadowAvailable,
            isMaskAvailable)
  };

 public:
  // Flags of drawingBounds().
  enum BoundsFlag : uint32_t {
    kBoundsStroke = 1,
    kBoundsShadow = 2,
    kBoundsGlow = 4,
    kBoundsInnerShadow = 8,
    kBoundsGap = 16,
  };

  // New units in the order mask, gradient, texture, shading, stroke, shadow,
  // inner shadow, glow; the shading unit masks with the mask unit.
  VL3StyleUnit2D();
  ~VL3StyleUnit2D() override;

  // A new style read from the dictionary as the current build; null for
  // anything but a dictionary.
  static std::shared_ptr<VL3StyleUnit2D> initWithDictionary(const vl::Value& dictionary);
  // Copies of the gradient, texture, shading, shadow, inner-shadow, glow and
  // mask units, in that order (not the stroke unit).
  std::vector<std::shared_ptr<VL3Unit>> copyEssentialUnits() const;

  // --- links -----------------------------------------------------------------
  // The owning layer (not owned); its "size" is observed to keep the units'
  // effect scale factor current. A layer held by a shared pointer is
  // answered only while it lives; any other layer must outlive the
  // assignment.
  void assignLayer(VL3Layer* layer);
  VL3Layer* layer() const;
  // Gives the stroke, texture, shadow, inner-shadow, glow and mask units the
  // layer's effect scale factor (done at every change of its size).
  void layerSizeChanged();
  // Observes the provider's "cacheValid", hands it to the texture, gradient,
  // shading, stroke and glow units and invalidates; the same provider
  // changes nothing.
  void assignDataProvider(std::shared_ptr<VL3DataProvider2D> provider);
  const std::shared_ptr<VL3DataProvider2D>& dataProvider() const { return dataProvider_; }

  // --- units -----------------------------------------------------------------
  const std::shared_ptr<VL3GradientUnit>& gradientUnit() const { return gradientUnit_; }
  const std::shared_ptr<VL3TextureUnit>& textureUnit() const { return textureUnit_; }
  const std::shared_ptr<VL3ShaderUnit>& shaderUnit() const { return shaderUnit_; }
  const std::shared_ptr<VL3StrokeUnit>& strokeUnit() const { return strokeUnit_; }
  const std::shared_ptr<VL3ShadowUnit>& shadowUnit() const { return shadowUnit_; }
  const std::shared_ptr<VL3InnerShadowUnit>& innerShadowUnit() const { return innerShadowUnit_; }
  const std::shared_ptr<VL3GlowUnit>& glowUnit() const { return glowUnit_; }
  const std::shared_ptr<VL3MaskUnit>& maskUnit() const { return maskUnit_; }
  // Observed units: the new unit gets the provider, is observed, and the
  // style invalidates. A null unit is refused (logged).
  void setGradientUnit(std::shared_ptr<VL3GradientUnit> unit);
  void setTextureUnit(std::shared_ptr<VL3TextureUnit> unit);
  void setShaderUnit(std::shared_ptr<VL3ShaderUnit> unit);
  void setStrokeUnit(std::shared_ptr<VL3StrokeUnit> unit);
  // Also hands the new mask unit to the shading unit.
  void setMaskUnit(std::shared_ptr<VL3MaskUnit> unit);
  // Not observed; the style invalidates.
  void setShadowUnit(std::shared_ptr<VL3ShadowUnit> unit);
  void setGlowUnit(std::shared_ptr<VL3GlowUnit> unit);
  void setInnerShadowUnit(std::shared_ptr<VL3InnerShadowUnit> unit);

  // --- fill and effect switches ----------------------------------------------
  bool isFill() const { return isFill_; }
  // Acts only on a change.
  void setIsFill(bool on);
  int32_t fillType() const { return fillType_; }
  // An image layer (tag 102) takes only the texture fill; an unchanged type
  // does nothing. Publishes "textureFill" and "glowFill".
  void setFillType(int32_t type);
  bool isTextureFill() const;
  // The shading fill (bound as "glowFill").
  bool isGlowFill() const;
  // The plain colour fill (type 0).
  bool isColorFill() const;
  // Store nothing: observers of the derived flags re-read them.
  void setTextureFill(bool) { didChangeValueForKey(Keys::textureFill); }
  void setGlowFill(bool) { didChangeValueForKey(Keys::glowFill); }

  bool isShadow() const { return isShadow_; }
  // Acts only on a change: stores and invalidates the shadow unit.
  void setIsShadow(bool on);
  bool isInnerShadow() const;
  void setIsInnerShadow(bool on);
  bool isGlow() const;
  void setIsGlow(bool on);
  // 0 drop shadow on, else 1 glow on, else 2.
  int32_t shadowState() const;
  void setShadowState(int32_t) {}
  int32_t stateShadow() const { return stateShadow_; }

  bool colorizeWithSolidColor() const { return colorizeWithSolidColor_; }
  void setColorizeWithSolidColor(bool on);
  const vl::Color& colorizeColor() const { return colorizeColor_; }
  void setColorizeColor(const vl::Color& color);

  bool settingsPermitTexture() const { return settingsPermitTexture_; }
  void setSettingsPermitTexture(bool on) { settingsPermitTexture_ = on; }
  bool settingsPermitMask() const { return settingsPermitMask_; }
  void setSettingsPermitMask(bool on) { settingsPermitMask_ = on; }
  bool settingsPermitShading() const { return settingsPermitShading_; }
  void setSettingsPermitShading(bool on) { settingsPermitShading_ = on; }

  bool isShadowAvailable() const { return isShadowAvailable_; }
  bool isGlowAvailable() const { return isGlowAvailable_; }
  bool isInnerShadowAvailable() const { return isInnerShadowAvailable_; }
  bool isMaskAvailable() const { return isMaskAvailable_; }

  // The mask unit's image filter (none when it cannot be made).
  std::vector<std::shared_ptr<vl::Filter>> filters() const;

  // --- cache validation ------------------------------------------------------
  bool cacheValid() const { return cacheValid_; }
  bool isCacheValid() const override { return cacheValid_; }
  // Notifies the observers of "cacheValid" on every call.
  void setCacheValid(bool valid) override;
  void setCacheInvalidate() override { setCacheValid(false); }
  void setCacheInvalidateNoKVO() override { cacheValid_ = false; }

  // --- drawing ---------------------------------------------------------------
  // Draws strokes (always at scale 1), the fill and the mask into the current
  // graphics context; rect is where the layer's outline lies.
  void draw(const vl::Rect& rect, float scale, const vl::Rect& clipRect);
  // drawingBounds(rect, stroke | glow | gap).
  vl::Rect drawingBounds(const vl::Rect& rect) const;
  vl::Rect drawingBounds(const vl::Rect& rect, uint32_t flags) const;
  // The look as one effect chain; the layer (the style's own or a copy's)
  // supplies opacity, colourise, blend and placement.
  VLEffectChain effectChainForLayer(const VL3Layer* layer) const override;
  // Whether a move to the clip rectangle needs a redraw of the shading fill.
  bool clipRectUsed(const vl::Rect& rect) const;
  // A new effects layer (VLCALayer) for the layer rectangle under the parent
  // at the z position; none for a style not held by a shared pointer (logged).
  std::shared_ptr<vl::CompositorLayer> makeCALayer(const vl::Rect& rect, vl::CompositorLayer* parent,
                                                   double position) override;

  // --- storage ---------------------------------------------------------------
  vl::Value serialize() const override;
  // Never fails for a dictionary; reads the older flat forms too.
  bool deserialize(const vl::Value& dictionary, double buildVersion) override;
  // A style of the second document format (build 162).
  bool loadDataVersion2(const vl::Value& dictionary);
  // The style carries no external files of its own.
  vl::Dictionary packageDataDescription() const { return {}; }
  // The serialized unit of the current fill; null for an unknown fill type.
  vl::Value sampleEffectDictionary() const;

 private:
  void observeUnit(vl::Observation& slot, vl::Object& unit, bool fromMask);
  void unitCacheChanged(const vl::Value& valid, bool fromProvider, bool fromMask);
  void publishFillFlags();
  void drawSolidColorize(const vl::Rect& rect, float scale, const vl::Rect& clipRect);
  void applyMask(vl::GraphicsContext& context, const vl::Rect& rect, float scale);

  std::shared_ptr<VL3GradientUnit> gradientUnit_;
  std::shared_ptr<VL3TextureUnit> textureUnit_;
  std::shared_ptr<VL3ShaderUnit> shaderUnit_;
  std::shared_ptr<VL3StrokeUnit> strokeUnit_;
  std::shared_ptr<VL3ShadowUnit> shadowUnit_;
  std::shared_ptr<VL3InnerShadowUnit> innerShadowUnit_;
  std::shared_ptr<VL3GlowUnit> glowUnit_;
  std::shared_ptr<VL3MaskUnit> maskUnit_;
  vl::Observation gradientObservation_, textureObservation_, shaderObservation_, strokeObservation_,
      maskObservation_, providerObservation_, layerSizeObservation_;

  bool isFill_ = true;
  int32_t fillType_ = VL3FillTypeColor;
  bool isShadow_ = false;
  int32_t stateShadow_ = 0;
  std::shared_ptr<VL3DataProvider2D> dataProvider_;
  VL3Layer* layer_ = nullptr;
  std::weak_ptr<vl::Object> layerLife_;
  bool layerShared_ = false;
  bool cacheValid_ = false;
  bool isShadowAvailable_ = false;
  bool isGlowAvailable_ = false;
  bool isInnerShadowAvailable_ = false;
  bool isMaskAvailable_ = false;
  bool colorizeWithSolidColor_ = false;
  bool settingsPermitTexture_ = true;
  bool settingsPermitMask_ = true;
  bool settingsPermitShading_ = true;
  vl::Color colorizeColor_;
  // While set, the derived fill flags answer NO (their "cleared" report).
  bool fillFlagsCleared_ = false;
  // While set, unit invalidations do not reach the style (a draw that
  // changes a unit for a moment).
  bool ignoreUnitChanges_ = false;
};
