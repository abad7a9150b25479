#pragma once
// VLEditIconsPath: the shape editor's own element list of a path (move, line,
// curve, close), with the point relations the editor works on: main points
// and their handles, the points bound across a closed subpath, hit squares,
// moving points in place and edited copies (an element replaced or removed,
// empty subpaths cleaned away).
//
// Appending keeps two rules: a move directly after a move replaces it, so the
// list never holds two moves in a row; a close is followed by a move back to
// its subpath's start (the trailing move, which marks no point of its own).
// Indexes are signed: -1 answers "none".
#include <optional>
#include <set>
#include <vector>

#include "Platform/Foundation/Geometry.h"
#include "Platform/Graphics/BezierPath.h"

class VLEditIconsPath {
 public:
  using Element = vl::BezierPath::Element;
  using Kind = vl::PathElement;
  using IndexSet = std::set<long>;

  VLEditIconsPath() = default;
  // The path's elements appended by the rules above.
  static VLEditIconsPath withBezierPath(const vl::BezierPath& path);
  // The outline as a path; a trailing move after a close is left out.
  vl::BezierPath bezierPath() const;

  long elementCount() const { return static_cast<long>(elements_.size()); }
  bool isEmpty() const { return elements_.empty(); }
  const std::vector<Element>& elements() const { return elements_; }
  const Element& elementAt(long index) const { return elements_.at(static_cast<size_t>(index)); }
  Kind kindAt(long index) const { return elementAt(index).type; }

  // --- construction ------------------------------------------------------------
  void append(const Element& element);
  void moveTo(vl::Point p);
  void lineTo(vl::Point p);
  void curveTo(vl::Point control1, vl::Point control2, vl::Point end);
  void closePath();
  void removeAllPoints() { elements_.clear(); }
  // Points as the element's associated points: one for a move or line, the
  // two controls and the end for a curve, none for a close.
  void addElement(Kind kind, const std::vector<vl::Point>& points);

  // --- reading ---------------------------------------------------------------
  VLEditIconsPath clone() const { return *this; }
  Kind lastElement() const;
  Kind beforeLastElement() const;
  bool isClosed() const;
  // The point of a move or line (index 0), the end of a curve (index 2).
  vl::Point mainPointForElementIndex(long index, int* assPointIndex = nullptr) const;
  vl::Point pointAtIndex(long index, int assPointIndex) const;
  std::optional<std::vector<vl::Point>> mainPointsWithLastMoveTo(bool withLastMoveTo) const;
  std::optional<std::vector<vl::Point>> controlPointsForSelectedSet(const IndexSet& selected) const;
  vl::Point previousMoveToPointForElementIndex(long index) const;
  // The point of the last move of the path (the start of its last subpath).
  vl::Point lastSubpathStart() const;
  long indexOfPreviousMoveToPointForElementIndex(long index) const;
  vl::Point pointBeforeNextClosePathForElementIndex(long index) const;
  long indexOfElementBeforeNextClosePathForElementIndex(long index) const;
  long indexOfNextClosePathElementForElementIndex(long index) const;
  bool isElementClosePathWithZeroLengthAtIndex(long index) const;
  bool hasBindedPointForElementIndex(long index) const;
  long indexOfBindedElementForElementIndex(long index) const;
  // The control point opposite the curve's control point `assPointIndex`
  // (0 or 1) about their shared main point; -1 when there is none.
  long indexOfBindedElementForElementIndex(long index, int assPointIndex, int* bindedAssPointIndex) const;
  // The handle at a main point: the incoming one (second control of the
  // point's own curve) and the outgoing one (first control of the segment
  // that leaves the point, across a close to the subpath's first segment).
  // Each answers the curve and control index, or -1.
  long incomingHandleElementForElementIndex(long index) const;
  long outgoingHandleElementForElementIndex(long index) const;

  // --- hit tests: a square of side 2 * accuracy around each point ------------------
  bool hitPoint(vl::Point p, double accuracy, bool includeAssPoints, long* elementIndex, int* assPointIndex) const;
  bool hitAssPoint(vl::Point p, const IndexSet& selected, double accuracy, long* elementIndex,
                   int* assPointIndex) const;
  bool hitMainPoint(vl::Point p, const IndexSet& selected, double accuracy, long* elementIndex,
                    int* assPointIndex) const;
  vl::Point snapPoint(vl::Point p, double accuracy) const;

  // --- editing in place ------------------------------------------------------------
  void moveElementIndex(long index, int assPointIndex, vl::Point target);
  void relativeMoveElementIndex(long index, int assPointIndex, vl::Point offset);
  void relativeMoveElementIndexSet(const IndexSet& indexes, vl::Point offset);

  // --- new paths -----------------------------------------------------------------------
  VLEditIconsPath bezierPathByReplacingElementAtIndex(long index, Kind kind,
                                                      const std::vector<vl::Point>& points) const;
  VLEditIconsPath bezierPathByReplacingElementAtIndex(long index, Kind kind1, const std::vector<vl::Point>& points1,
                                                      Kind kind2, const std::vector<vl::Point>& points2) const;
  VLEditIconsPath bezierPathByRemovedElement(long index) const;
  VLEditIconsPath bezierPathByRemovedLastElement() const;
  VLEditIconsPath bezierPathWithoutUselessPoints() const;

  // --- point markers ------------------------------------------------------------------
  // 6 by 6 squares (moves and lines) and circles (curve ends) with their
  // corner at the point minus 3; the tail of a last curve: the mirror of its
  // second control point about its end, shown as a circle joined to the end.
  struct PointMarkers {
    std::vector<vl::Rect> squares;
    std::vector<vl::Rect> circles;
    std::optional<vl::Point> tailStart, tailEnd;
  };
  PointMarkers pointMarkers(bool withTailPoint) const;

 private:
  bool validIndex(long index) const { return index >= 0 && index < elementCount(); }
  // Copies source element `index` onto `out` by the appending rules; the
  // trailing move after a close is regenerated by the close instead.
  void appendCopyOf(long index, VLEditIconsPath& out) const;
  struct Replacement {
    Kind kind;
    std::vector<vl::Point> points;
  };
  // A copy with the element at the index replaced by the given ones in
  // order; a replaced close follows them.
  VLEditIconsPath replacingElementAtIndex(long index, const std::vector<Replacement>& with) const;

  std::vector<Element> elements_;
};

// Whether the two handles point in opposite directions about the centre,
// within 0.6 degrees.
bool isPointsOpposite(vl::Point first, vl::Point second, vl::Point center);
// The hit square of a point.
vl::Rect VLEditIconsHitRect(vl::Point p, double accuracy);
