#pragma once
// VLSplines: the user-editable control points of the spline warps Frame (18),
// Spline-Curve (19), One-Line (20) and Along_Line (21). An envelope holds a
// middle spline (one point list), or an up chain and a down chain of equal
// length, or nothing. Points are in the layer's own coordinates.
//
// Chains of n segments hold 2n + 2 points: 0 is the first anchor and 1 its
// right handle; for segment i = 1 .. n, 2i is the left handle of anchor i and
// 2i + 1 the anchor. The right handle of an inner anchor is the mirror of its
// left handle through the anchor and is not stored.
//
// Every reader checks its index against the points actually held, so stored
// counts that disagree with the stored lists never read outside them.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Geometry/VLTransformType.h"
#include "Platform/Foundation/Object.h"
#include "Platform/Graphics/BezierPath.h"

class VLDot;

class VLSplines : public vl::Object {
  VL_OBJECT(VLSplines, vl::Object)

  struct Keys : vl::Object::Keys {
    VL_KEYS(countSpline, countPoints)
  };

 public:
  // Handle orientations of the envelope's points.
  static constexpr int64_t kDotSpline = 0x40;          // a middle-spline point
  static constexpr int64_t kDotSplineUp = 0x44;        // a stored up-chain point
  static constexpr int64_t kDotSplineDown = 0x48;      // a stored down-chain point
  static constexpr int64_t kDotSplineDopUp = 0x54;     // mirrored right handle of an inner up anchor
  static constexpr int64_t kDotSplineDopDown = 0x58;   // the same on the down chain

  // The default envelope for a type and size (one segment for type 19).
  static std::shared_ptr<VLSplines> splinesWithTransform(VLTransformType type, vl::Size size);
  static std::shared_ptr<VLSplines> splinesWithTransform(VLTransformType type, vl::Size size, uint32_t splineCount);

  VLSplines() = default;
  // The default envelope; for type 19 `countSpline` segments (1 when 0).
  VLSplines(VLTransformType type, vl::Size size, uint32_t countSpline);

  std::shared_ptr<VLSplines> copy() const;

  // Replaces the contents by the default chains of n segments for the
  // rectangle; n = 0 empties the envelope and answers false.
  bool initHVCURVEWithRect(const vl::Rect& rect, uint32_t countSplines);
  // Frees the point lists and sets countSpline to 0; countPoints is kept.
  void deleteAll();

  uint32_t countSpline() const { return countSpline_; }
  // The stored point count; when 0, 2 * countSpline + 2 (0 without segments)
  // is computed and stored.
  uint32_t countPoints() const;

  // Empties the envelope, sets countPoints to n and, for n > 0, takes the
  // first n points (missing ones read as (0, 0)) as the middle spline.
  void setOneSpline(const std::vector<vl::Point>& points, uint32_t n);

  // Middle point i, or (0, 0) out of range or without a middle spline.
  vl::Point numPoint(size_t index) const;
  // Up- or down-chain point i, or (0, 0) out of range or without chains.
  vl::Point numPoint(size_t index, bool up) const;
  // The four-point control polygons of segment k of both chains; false when
  // the segment does not exist (k not below countSpline, or the chains do not
  // hold its points).
  bool getPoints(vl::Point upPoints[4], vl::Point downPoints[4], uint32_t k) const;

  // Applies a dragged handle with the coupling rules of the type; false for
  // a missing handle and for handles that do not apply.
  bool setDot(const std::shared_ptr<VLDot>& dot, VLTransformType type);
  bool setDot(int64_t orientation, vl::Point point, int64_t tag, VLTransformType type);

  // Maps the type's points through the transform.
  void transformAllDots(const vl::AffineTransform& transform, VLTransformType type);

  // The handles of the points; empty when there are none.
  std::vector<std::shared_ptr<VLDot>> allDotsArray() const;
  struct DotSpec {
    int64_t orientation;
    vl::Point point;
    int64_t tag;
    bool operator==(const DotSpec&) const = default;
  };
  // The handles as plain records, in the order of allDotsArray().
  std::vector<DotSpec> dotSpecs() const;

  // Guide lines, handle lines and the picking area for the canvas; none for
  // types other than 18 to 21 (the picking area also needs the type's points).
  std::shared_ptr<vl::BezierPath> additionalLinesForTransform(VLTransformType type) const;
  std::shared_ptr<vl::BezierPath> additionalControlLinesForTransform(VLTransformType type) const;
  std::shared_ptr<vl::BezierPath> pickedAreaForTransform(VLTransformType type) const;

  // The stored dictionary and its reader. The reader trusts no count: counts
  // are clamped to the lists they describe (logged).
  vl::Value saveData() const;
  void loadData(const vl::Value& data);

  std::string description() const;

  // Sets one chain point when the index is below countPoints and the chain
  // holds it.
  void changePoint(vl::Point point, size_t index, bool up);
  // Rebuilds the chains from two arrays of point strings; false when either is
  // missing, their counts differ, the count is odd or below 4.
  bool setUpSpline(const vl::Array& upSpline, const vl::Array& downSpline);

  const std::optional<std::vector<vl::Point>>& middleSpline() const { return middleSpline_; }
  const std::optional<std::vector<vl::Point>>& upSpline() const { return upSpline_; }
  const std::optional<std::vector<vl::Point>>& downSpline() const { return downSpline_; }

  bool isEqual(const vl::Object& other) const override;

 private:
  bool setChainDot(int64_t orientation, vl::Point point, int64_t tag);
  bool setOneLineDot(vl::Point point, int64_t tag);
  bool setAlongLineDot(vl::Point point, int64_t tag);
  // Point i of a chain, or (0, 0) when the chain does not hold it.
  static vl::Point chainPoint(const std::vector<vl::Point>& chain, size_t i);
  // Segment k's polygon of one chain; false when the chain lacks its points.
  static bool segmentPolygon(const std::vector<vl::Point>& chain, uint32_t k, vl::Point out[4]);
  bool hasChains() const { return upSpline_ && downSpline_; }
  bool hasMiddlePoints(size_t n) const { return middleSpline_ && middleSpline_->size() >= n; }

  uint32_t countSpline_ = 0;
  mutable uint32_t countPoints_ = 0;
  std::optional<std::vector<vl::Point>> upSpline_;
  std::optional<std::vector<vl::Point>> downSpline_;
  std::optional<std::vector<vl::Point>> middleSpline_;
};
