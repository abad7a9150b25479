#pragma once
// A parsed SVG that draws itself into a cairo context (y-up user space) and
// recolours itself: shape fills and gradient stops move by the hue,
// saturation and brightness difference between its key colour and a new one.
#include <cairo.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Foundation/Geometry.h"
#include "Platform/Foundation/Value.h"
#include "Platform/Graphics/AffineTransform.h"
#include "Platform/Graphics/BezierPath.h"
#include "Platform/Graphics/Color.h"
#include "Platform/Graphics/Gradient.h"

class KZSVGParser;

// One shape and its paint. No fill colour and no gradient: not filled; no
// stroke colour: not stroked.
class KZStyledPath {
 public:
  static std::shared_ptr<KZStyledPath> styledPathWithBezierPath(
      vl::BezierPath path, std::optional<vl::Color> fillColor, std::optional<std::string> fillColorURL,
      std::optional<vl::Color> strokeColor, double strokeWeight, std::optional<std::vector<double>> dashArray,
      double miterLimit, vl::LineCapStyle lineCap, vl::LineJoinStyle lineJoin, std::string identifier);

  const vl::BezierPath& path() const { return path_; }
  const std::optional<vl::Color>& fillColor() const { return fillColor_; }
  const std::optional<std::string>& fillColorURL() const { return fillColorURL_; }
  const std::optional<vl::Color>& strokeColor() const { return strokeColor_; }
  const std::string& identifier() const { return identifier_; }
  const std::optional<vl::Color>& changedFillColor() const { return changedFillColor_; }
  void setChangedFillColor(std::optional<vl::Color> c) { changedFillColor_ = std::move(c); }

  // A gradient stroke, by identifier.
  const std::optional<std::string>& strokeColorURL() const { return strokeColorURL_; }
  void setStrokeColorURL(std::optional<std::string> url) { strokeColorURL_ = std::move(url); }
  void setDashPhase(double phase);
  // The element's transform and its outline's bounds before it: gradients
  // are laid out in that space (and in that box for objectBoundingBox units).
  const vl::AffineTransform& paintTransform() const { return paintTransform_; }
  const vl::Rect& userBounds() const { return userBounds_; }
  void setPaintGeometry(const vl::AffineTransform& transform, const vl::Rect& userBounds) {
    paintTransform_ = transform;
    userBounds_ = userBounds;
  }
  // The opacities gradient paints are drawn with (colours carry their own alpha).
  void setPaintOpacities(double fill, double stroke) {
    fillOpacity_ = fill;
    strokeOpacity_ = stroke;
  }
  // The opacity of fill and stroke together, composited as one.
  double opacity() const { return opacity_; }
  void setOpacity(double opacity) { opacity_ = opacity; }
  // Outlines (in drawing space) the shape is clipped to, all of them.
  const std::vector<vl::BezierPath>& clips() const { return clips_; }
  void setClips(std::vector<vl::BezierPath> clips) { clips_ = std::move(clips); }

  // The whole shape with its gradients looked up in the document.
  void draw(cairo_t* cr, const class KZSVGDocument& document) const;
  void drawStyledPath(cairo_t* cr) const;
  void drawStyledPathWithGradient(cairo_t* cr, const class KZGradient& gradient) const;
  void stroke(cairo_t* cr, const KZGradient* gradient = nullptr) const;
  vl::Rect bounds() const { return path_.bounds(); }
  void applyTransform(const vl::AffineTransform& t);

 private:
  void fill(cairo_t* cr, const KZGradient* gradient) const;
  void paintGradient(cairo_t* cr, const KZGradient& gradient, double opacity, bool stroking) const;
  // Clips to the bounding box of the fill or of the stroke.
  void clipToExtents(cairo_t* cr, bool stroked) const;
  // Sets the gradient as source; false when it paints nothing.
  bool setGradientSource(cairo_t* cr, const KZGradient& gradient) const;
  vl::BezierPath path_;
  std::optional<vl::Color> fillColor_;
  std::optional<std::string> fillColorURL_;
  std::optional<vl::Color> strokeColor_;
  std::string identifier_;
  std::optional<vl::Color> changedFillColor_;
  std::optional<std::string> strokeColorURL_;
  vl::AffineTransform paintTransform_;
  vl::Rect userBounds_;
  double fillOpacity_ = 1, strokeOpacity_ = 1, opacity_ = 1;
  std::vector<vl::BezierPath> clips_;
};

class KZGradient {
 public:
  static std::shared_ptr<KZGradient> gradientLinearWithPoint1(vl::Point p1, vl::Point p2, std::string identifier,
                                                              std::string gradientUnits);
  static std::shared_ptr<KZGradient> gradientRadialWithPointF(vl::Point focus, vl::Point centre, double radius,
                                                              std::string identifier, std::string gradientUnits);

  const std::string& gradientType() const { return gradientType_; }
  const std::string& identifier() const { return identifier_; }
  const std::string& gradientUnits() const { return gradientUnits_; }
  vl::Point point1() const { return point1_; }
  vl::Point point2() const { return point2_; }
  double radius() const { return radius_; }
  const vl::Array& stopsArray() const { return stops_; }

  const vl::AffineTransform& gradientTransform() const { return gradientTransform_; }
  void setGradientTransform(const vl::AffineTransform& t) { gradientTransform_ = t; }
  // "pad", "reflect" or "repeat".
  const std::string& spreadMethod() const { return spreadMethod_; }
  void setSpreadMethod(std::string spread) { spreadMethod_ = std::move(spread); }
  // Offsets below an earlier stop's are raised to it.
  void addStop(vl::Dictionary stop);
  void changeColorsWithDeltaHue(double dH, double dS, double dB);
  void resetChangedColors();
  // Built from the stops (their changed colours when the first has one).
  const vl::Gradient& nsGradient() const;

 private:
  std::string gradientType_;
  std::string gradientUnits_;
  std::string identifier_;
  vl::Point point1_, point2_;
  double radius_ = 0;
  vl::AffineTransform gradientTransform_;
  std::string spreadMethod_ = "pad";
  vl::Array stops_;
  mutable std::optional<vl::Gradient> gradient_;
};

class KZSVGDocument {
 public:
  // Null when the data do not parse.
  static std::shared_ptr<KZSVGDocument> documentWithSVGData(const vl::Data& data);
  // An independent copy (its own shapes and gradients).
  std::shared_ptr<KZSVGDocument> clone() const;

  const std::vector<std::shared_ptr<KZStyledPath>>& shapes() const { return shapes_; }
  const std::vector<std::shared_ptr<KZGradient>>& gradients() const { return gradients_; }
  vl::Rect viewBox() const { return viewBox_; }
  vl::Size size() const { return size_; }
  const std::vector<vl::Color>& colors() const { return colors_; }

  // Draws every shape in SVG coordinates flipped into the y-up space of cr,
  // clipped to the viewBox (or the shapes' bounds without one).
  void drawInContext(cairo_t* cr) const;
  // The union of the shapes' bounds (zero without shapes).
  vl::Rect bounds() const;
  // What drawing costs the rasteriser, estimated from the outlines (strokes
  // count twice) drawn at the scale into an area of the given pixel size:
  // their total length in pixels, and the pairs of outline pieces that meet
  // in the same 8-pixel cell (the crossings the rasteriser sorts through).
  struct DrawingCost {
    double outlinePixels = 0;
    double pairsPerCell = 0;
  };
  DrawingCost drawingCost(double scale, int pixelsWide, int pixelsHigh) const;
  std::shared_ptr<KZGradient> gradientAtURL(const std::string& identifier) const;

  const std::optional<vl::Color>& keyColor() const { return keyColor_; }
  const std::optional<vl::Color>& theNewKeyColor() const { return theNewKeyColor_; }
  std::optional<vl::Color> currentKeyColor() const { return theNewKeyColor_ ? theNewKeyColor_ : keyColor_; }
  // Recolours by the difference from the key colour; nullopt undoes it.
  void setTheNewKeyColor(std::optional<vl::Color> color);
  // dH == -100 clears every change.
  void changeFillWithDeltaHue(double dH, double dS, double dB);
  void applyTransform(const vl::AffineTransform& t);

 private:
  static std::shared_ptr<KZSVGDocument> documentWithParser(const KZSVGParser& parser);

  std::vector<std::shared_ptr<KZStyledPath>> shapes_;
  std::vector<std::shared_ptr<KZGradient>> gradients_;
  std::optional<vl::Color> keyColor_;
  std::optional<vl::Color> theNewKeyColor_;
  vl::Rect viewBox_;
  vl::Size size_;
  std::vector<vl::Color> colors_;
};

// The colour moved by (dH, dS, dB) in hue, saturation and brightness (hue
// wrapping, the others clamped), alpha kept.
vl::Color svgRecoloured(const vl::Color& c, double dH, double dS, double dB);
