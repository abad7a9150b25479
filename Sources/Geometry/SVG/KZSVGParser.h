#pragma once
// The SVG reader: SVG text to styled shapes, gradients, the viewBox and the
// key colour (the fill of the first shape at or after an element whose id
// contains "key"). A practical subset of SVG 1.1 on Qt's XML stream reader,
// read into an element tree first and then drawn in document order:
// rect (rounded corners too), ellipse, circle, path (every command, arcs as
// cubic curves), polyline, polygon, line; groups, nested svg elements and
// <use> of elements and symbols; paint inherited down the tree and resolved
// by the CSS cascade (presentation attributes, <style> sheets with type,
// class and id selectors, the style attribute, !important); colours by
// hex (#rgb, #rgba, #rrggbb, #rrggbbaa), rgb()/rgba(), hsl()/hsla(), CSS names
// and currentColor; linear and radial gradients with their geometry, units,
// transform, spread and href inheritance; clip paths. Content of defs, symbol,
// clipPath, mask, marker and pattern is never drawn directly; masks, markers,
// patterns, filters, text and images are not drawn.
//
// SVG files are untrusted: the data size, element nesting, elements drawn
// (after <use> expansion), path points, entity expansion and path numbers are
// bounded, and no external entity or reference is ever loaded.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Foundation/Geometry.h"
#include "Platform/Foundation/Value.h"
#include "Platform/Graphics/AffineTransform.h"
#include "Platform/Graphics/BezierPath.h"
#include "Platform/Graphics/Color.h"

class KZStyledPath;
class KZGradient;

class KZSVGParser {
 public:
  static constexpr size_t kMaxDataBytes = 32u << 20;
  static constexpr int kMaxDepth = 256;
  static constexpr size_t kMaxElements = 200000;
  static constexpr size_t kMaxPathNumbers = 4u << 20;
  // Path elements (points) of all shapes of a file together.
  static constexpr size_t kMaxPathPoints = 250000;
  // Dashes of all dashed strokes together; beyond, strokes are drawn solid.
  static constexpr double kMaxDashes = 1e6;
  static constexpr int kMaxUseDepth = 32;

  explicit KZSVGParser(vl::Data data);
  // Reads the file (refused when larger than kMaxDataBytes).
  static std::unique_ptr<KZSVGParser> initWithSVGDocument(const std::string& path);

  // Answers whether the data parsed; logs "parserError: ..." otherwise.
  bool parse();

  const std::vector<std::shared_ptr<KZStyledPath>>& paths() const { return paths_; }
  const std::vector<std::shared_ptr<KZGradient>>& gradients() const { return gradients_; }
  vl::Rect viewBox() const { return viewBox_; }
  const std::optional<vl::Color>& keyColor() const { return keyColor_; }

 private:
  vl::Data data_;
  std::vector<std::shared_ptr<KZStyledPath>> paths_;
  std::vector<std::shared_ptr<KZGradient>> gradients_;
  vl::Rect viewBox_;
  std::optional<vl::Color> keyColor_;
  bool isStartKeyColor_ = false;
  bool isStartGradient_ = false;
  friend class KZSVGTreeReader;
};

// Turns one element's attributes into a shape or a gradient. A new factory
// per element.
class KZStyledPathFactory {
 public:
  using Attributes = std::vector<std::pair<std::string, std::string>>;

  // The shape of an element (transform: of the element and its groups), or null.
  static std::shared_ptr<KZStyledPath> styledPathFromElementName(const std::string& name, const Attributes& attributes,
                                                                 const vl::AffineTransform& transform);
  static std::shared_ptr<KZGradient> gradientFromElementName(const std::string& name, const Attributes& attributes);
  // {"offset": number, "stop-color": colour}.
  static vl::Dictionary gradientStopFromName(const std::string& name, const Attributes& attributes);

  // The outline of SVG path data (SVG 1.1: implicit repeats, the implicit
  // line-to after a move, arcs, smooth curves); reading stops at the first
  // malformed number, keeping what came before.
  static vl::BezierPath bezierPathFromPathData(const std::string& data);
  // The same, giving up (answering false) once the path would hold more than
  // maxElements elements.
  static bool bezierPathFromPathData(const std::string& data, size_t maxElements, vl::BezierPath* path);
  // "x,y x,y ..." (commas or blanks) as a polyline.
  static vl::BezierPath bezierPathFromPointList(const std::string& points, bool close);
  // A transform attribute: matrix, translate, scale, rotate, skewX, skewY,
  // applied left to right; identity (logged) for text it cannot read.
  static vl::AffineTransform transformFromString(const std::string& text);
  // "key: value; key: value".
  static vl::Dictionary dictionaryFromStyleString(const std::string& style);
  // "url(#name)" -> "name"; nullopt for anything else.
  static std::optional<std::string> urlStringFromString(const std::string& text);
  // "#rrggbb" or "#rgb" as an opaque device-RGB colour ("#rrggbbaa" and
  // "#rgba" with their alpha); nullopt for "none", empty text or text not
  // beginning "#".
  static std::optional<vl::Color> colorFromHexString(const std::string& text);
  // A CSS colour: hex, rgb()/rgba() (numbers or percentages), hsl()/hsla(),
  // a CSS colour name or "transparent"; nullopt for anything else.
  static std::optional<vl::Color> colorFromCSSString(const std::string& text);
};
