#pragma once
// VL3GradientUnit: fills a 2D layer's outline with a plain colour or a
// gradient: linear at an angle, radial or oval about an offset centre, each
// also with its stops mirrored. Reads the two- and three-colour gradients of
// much older styles and turns them into gradients with stops.
#include "Core3/VL3Unit2D.h"
#include "Platform/Graphics/Gradient.h"

namespace vl {
class BezierPath;
class GraphicsContext;
}  // namespace vl

class VL3GradientUnit : public VL3Unit2D {
  VL_OBJECT(VL3GradientUnit, VL3Unit2D)

  struct Keys : VL3Unit2D::Keys {
    VL_KEYS(type, isGradient, color, angle, offset, compositeMode, gradient)
  };

 public:
  // Gradient kinds (the stored "gradient type").
  enum GradientType : int32_t {
    kPlainColor = 0,
    kLinear = 1,
    kRadial = 2,
    kOval = 3,
    kInverseRadial = 7,
    kInverseOval = 8,
    kInverseLinear = 9,
  };

  VL3GradientUnit();

  // The most colour stops a gradient keeps; more are left out (logged).
  static constexpr size_t kMaxGradientStops = 256;
  // The gradient cut to kMaxGradientStops stops.
  static vl::Gradient limitedGradient(const vl::Gradient& gradient);

  std::string name() const override { return "gradientUnit"; }

  // Every setter invalidates with notification, changed value or not.
  int32_t type() const { return type_; }
  void setType(int32_t type);
  // True for every type but 0; setting YES makes the type linear, NO plain.
  bool isGradient() const { return type_ != kPlainColor; }
  void setIsGradient(bool on);
  const vl::Color& color() const { return color_; }
  void setColor(const vl::Color& c);
  // Direction of the linear kinds in degrees.
  double angle() const { return angle_; }
  void setAngle(double angle);
  // Centre of the radial and oval kinds in percent of the half size.
  vl::Point offset() const { return offset_; }
  void setOffset(vl::Point offset);
  const vl::Gradient& gradient() const { return gradient_; }
  void setGradient(const vl::Gradient& gradient);
  // Set by the inspector; neither drawn nor stored.
  int32_t compositeMode() const { return compositeMode_; }
  void setCompositeMode(int32_t mode);

  // Paints the layer's outline from the data provider into the current
  // graphics context: the outline path for the rectangle's size, or for an
  // image provider the image's opaque pixels. The clip rectangle is unused.
  void draw(const vl::Rect& rect, float scale, const vl::Rect& clipRect) const;

  // Paints the rectangle in the current graphics context by the type,
  // without clipping.
  void drawGradientWithRect(const vl::Rect& rect) const;
  void drawGradientWithRect(vl::GraphicsContext& context, const vl::Rect& rect) const;
  // Paints the outline (in the drawing rectangle's own coordinates, origin
  // at its lower-left corner) placed at rect: clipped to it, or the whole
  // rectangle for an empty path.
  void drawOutline(vl::GraphicsContext& context, const vl::BezierPath& outline, const vl::Rect& rect) const;
  // Paints rect grown by gap, less 1/scale on every side, and keeps the
  // paint only where the image drawn into that grown rectangle is opaque.
  void drawImageShape(vl::GraphicsContext& context, const vl::Image& image, vl::Size gap, const vl::Rect& rect,
                      float scale) const;

  vl::Value serialize() const override;
  bool deserialize(const vl::Value& dictionary, double buildVersion) override;
  // Whether the dictionary holds the old two- or three-colour form.
  static bool _isOldVersion(const vl::Value& dictionary);
  // The gradient of the old form (not yet mirrored).
  static vl::Gradient _gradientFromOldSerialization(const vl::Value& dictionary);

 protected:
  std::shared_ptr<VL3Unit> makeInstance() const override { return std::make_shared<VL3GradientUnit>(); }

 private:
  int32_t type_ = kPlainColor;
  vl::Color color_;
  double angle_ = -90;
  vl::Point offset_;
  int32_t compositeMode_ = 5;
  vl::Gradient gradient_;
};
