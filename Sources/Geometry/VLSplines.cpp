/*
 * Holds the control points of a warp envelope and serves drawing, dragging, saving and loading
 * them. An envelope is either a short middle list, for the frame, one-line and along-line types,
 * or an upper and a lower chain of joined cubic segments. A chain of n segments has 2n + 2 points:
 * an anchor and its right handle, then a left handle and an anchor per segment. The right handle
 * of an inner anchor is not stored but mirrored from its left one, which keeps the joints smooth.
 * Code that changes the lists must keep this layout and the two counts in step.
 */
#include "Geometry/VLSplines.h"

#include <algorithm>
#include <array>
#include <cinttypes>
#include <limits>

#include "ArchiveKeys.h"
#include "VLDot.h"
#include "Geometry/VLGeometryLimits.h"
#include "Platform/Foundation/Log.h"

using vl::Point;

VL_DEFINE_OBJECT(VLSplines, vl::Object)

static_assert(VLSplines::kDotSpline == DT_SPLINE && VLSplines::kDotSplineUp == DT_SPLINEUP &&
              VLSplines::kDotSplineDown == DT_SPLINEDOWN && VLSplines::kDotSplineDopUp == DT_SPLINEDOPUP &&
              VLSplines::kDotSplineDopDown == DT_SPLINEDOPDOWN);

void VLSplines::registerProperties(vl::ClassInfo& info) {
  info.property(Keys::countSpline, &VLSplines::countSpline);
  info.property(Keys::countPoints, &VLSplines::countPoints);
}

namespace {

Point add(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }
Point sub(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }
// Reflects the handle through the anchor: anchor 30 and handle 20 give 40.
Point mirror(Point anchor, Point handle) { return {2 * anchor.x - handle.x, 2 * anchor.y - handle.y}; }
Point raised(Point p, double dy) { return {p.x, p.y + dy}; }

void line(vl::BezierPath& path, Point a, Point b) {
  path.moveTo(a);
  path.lineTo(b);
}

// The frame envelope's quadrilateral through its four corner points.
void frameOutline(vl::BezierPath& path, const std::vector<Point>& m) {
  // The corners are stored row by row, so 3 comes before 2 here; walking 0, 1, 2, 3 would make the
  // outline cross itself.
  path.moveTo(m[0]);
  path.lineTo(m[1]);
  path.lineTo(m[3]);
  path.lineTo(m[2]);
  path.lineTo(m[0]);
}

vl::Array pointStrings(const std::vector<Point>& points) {
  vl::Array a;
  a.reserve(points.size());
  for (const Point& p : points) a.emplace_back(vl::stringFromPoint(p));
  return a;
}

// A stored count: a number from 0 to UINT32_MAX; anything else reads as 0.
uint32_t readCount(const vl::Value& v, const char* key) {
  if (!v.isNumber()) {
    VLLog("VLSplines: stored \"%s\" is not a number, read as 0", key);
    return 0;
  }
  const double d = v.doubleValue();
  // The negated test also catches NaN, for which d < 0 would be false.
  if (!(d >= 0) || d > static_cast<double>(std::numeric_limits<uint32_t>::max())) {
    VLLog("VLSplines: stored \"%s\" out of range, read as 0", key);
    return 0;
  }
  return static_cast<uint32_t>(v.unsignedValue());
}

// No value means that the list is absent, which differs from an empty list: other methods pick the
// envelope's form by which lists are present. Points out of range are clamped and counted, so a
// long bad list logs once.
std::optional<std::vector<Point>> readPoints(const vl::Value& v, const char* key) {
  if (v.isNull()) return std::nullopt;
  if (!v.isArray()) {
    VLLog("VLSplines: stored \"%s\" is not a list of points, ignored", key);
    return std::nullopt;
  }
  std::vector<Point> points;
  points.reserve(v.count());
  size_t outside = 0;
  for (const vl::Value& e : v.arrayValue()) {
    const Point p = e.pointValue();
    if (VLGeometryLimits::isInRange(p)) {
      points.push_back(p);
    } else {
      points.push_back(VLGeometryLimits::clampedQuietly(p));
      ++outside;
    }
  }
  if (outside) VLLog("VLSplines: %zu stored points of \"%s\" out of range, clamped", outside, key);
  return points;
}

}  // namespace

std::shared_ptr<VLSplines> VLSplines::splinesWithTransform(VLTransformType type, vl::Size size) {
  return std::make_shared<VLSplines>(type, size, 1);
}

std::shared_ptr<VLSplines> VLSplines::splinesWithTransform(VLTransformType type, vl::Size size, uint32_t splineCount) {
  return std::make_shared<VLSplines>(type, size, splineCount);
}

// A type not handled here leaves an envelope without points. The point orders set here are the
// ones the drag and drawing code index by number.
VLSplines::VLSplines(VLTransformType type, vl::Size size, uint32_t countSpline) {
  const double w = size.width, h = size.height;
  switch (type) {
    case VLTransformFrame:
      setOneSpline({{0, 0}, {w, 0}, {0, h}, {w, h}}, 4);
      break;
    case VLTransformSplineCurve:
      initHVCURVEWithRect(vl::Rect(0, 0, w, h), countSpline == 0 ? 1 : countSpline);
      break;
    case VLTransformOneLine:
      // Points 0 to 2 run along the left edge and 5 to 7 along the right, each with its midpoint
      // in between; 3 and 4 are the handles of the line from 1 to 6.
      setOneSpline({{0, 0}, {0, h / 2}, {0, h}, {w / 3, h / 2}, {2 * w / 3, h / 2}, {w, 0}, {w, h / 2}, {w, h}}, 8);
      break;
    case VLTransformAlongLine:
      setOneSpline({{0, 0}, {w / 3, 0}, {2 * w / 3, 0}, {w, 0}}, 4);
      break;
    default:
      break;
  }
}

// Copies the lists by value, so changes to the copy leave this envelope alone. countPoints_ is
// copied as it is, even when still 0, and can be derived later.
std::shared_ptr<VLSplines> VLSplines::copy() const {
  auto c = std::make_shared<VLSplines>();
  c->countSpline_ = countSpline_;
  c->countPoints_ = countPoints_;
  c->upSpline_ = upSpline_;
  c->downSpline_ = downSpline_;
  c->middleSpline_ = middleSpline_;
  return c;
}

// Builds straight upper and lower chains of n segments across the rectangle. With a width of 60
// and n = 2 the x offsets are 0, 10, 20, 30, 50, 60: the handle at 40 is left out because it is
// the mirror of 20 through 30. With n = 0 the envelope is left empty.
bool VLSplines::initHVCURVEWithRect(const vl::Rect& rect, uint32_t n) {
  deleteAll();
  if (n == 0) {
    countPoints_ = 0;
    return false;
  }
  // Single precision, as the stored envelopes of the program have it.
  const float x0 = static_cast<float>(rect.minX());
  const float d = static_cast<float>(rect.width()) / static_cast<float>(n);
  const float top = static_cast<float>(rect.maxY());
  const float bottom = static_cast<float>(rect.minY());
  std::vector<float> xs;
  xs.reserve(2 * static_cast<size_t>(n) + 2);
  xs.push_back(0.0f);
  xs.push_back(d / 3.0f);
  for (uint32_t i = 1; i <= n; ++i) {
    const float a = static_cast<float>(i) * d;
    xs.push_back(a - d / 3.0f);
    xs.push_back(a);
  }
  std::vector<Point> up, down;
  up.reserve(xs.size());
  down.reserve(xs.size());
  for (float x : xs) {
    const double px = static_cast<double>(x0 + x);
    up.push_back({px, static_cast<double>(top)});
    down.push_back({px, static_cast<double>(bottom)});
  }
  upSpline_ = std::move(up);
  downSpline_ = std::move(down);
  countSpline_ = n;
  countPoints_ = 2 * n + 2;
  return true;
}

// Leaves countPoints_ alone, so each caller in this code sets it afterwards.
void VLSplines::deleteAll() {
  upSpline_.reset();
  downSpline_.reset();
  middleSpline_.reset();
  countSpline_ = 0;
}

// A count of 0 beside existing segments means not yet known; it is then derived and kept, so 2
// segments give 6.
uint32_t VLSplines::countPoints() const {
  if (countPoints_ == 0 && countSpline_ > 0) countPoints_ = 2 * countSpline_ + 2;
  return countPoints_;
}

// The list gets exactly n entries: a shorter input is filled up with default points, a longer one
// is cut, and 0 leaves no list.
void VLSplines::setOneSpline(const std::vector<Point>& points, uint32_t n) {
  deleteAll();
  countPoints_ = n;
  if (n == 0) return;
  std::vector<Point> middle(n);
  std::copy_n(points.begin(), std::min<size_t>(n, points.size()), middle.begin());
  middleSpline_ = std::move(middle);
}

Point VLSplines::numPoint(size_t index) const {
  if (!middleSpline_ || index >= countPoints_ || index >= middleSpline_->size()) return {};
  return (*middleSpline_)[index];
}

// Answers from the stored points alone, so an inner anchor's mirrored handle has no index here; an
// index out of range gives a default point.
Point VLSplines::numPoint(size_t index, bool up) const {
  if (!hasChains() || index >= countPoints()) return {};
  return chainPoint(up ? *upSpline_ : *downSpline_, index);
}

Point VLSplines::chainPoint(const std::vector<Point>& chain, size_t i) { return i < chain.size() ? chain[i] : Point{}; }

// Fills out with the start anchor, the two handles and the end anchor of segment k, or returns
// false when the chain is too short. Segment 0 needs no mirroring, as both its handles are stored.
bool VLSplines::segmentPolygon(const std::vector<Point>& chain, uint32_t k, Point out[4]) {
  if (k == 0) {
    if (chain.size() < 4) return false;
    for (int i = 0; i < 4; ++i) out[i] = chain[i];
    return true;
  }
  // P[2k + 1], its mirrored right handle, P[2k + 2], P[2k + 3].
  if (2 * static_cast<size_t>(k) + 3 >= chain.size()) return false;
  // For k = 1 this starts at anchor 3; with x at 30 there and at 20 in point 2, the handle comes
  // out at 40.
  out[0] = chain[2 * k + 1];
  out[1] = mirror(chain[2 * k + 1], chain[2 * k]);
  out[2] = chain[2 * k + 2];
  out[3] = chain[2 * k + 3];
  return true;
}

bool VLSplines::getPoints(Point upPoints[4], Point downPoints[4], uint32_t k) const {
  // A chain of n segments has segments 0 .. n - 1: segment n would read past its end.
  if (k >= countSpline_ || !hasChains()) return false;
  // Worked out in local arrays first, so the caller's arrays stay untouched unless both chains
  // have the segment.
  Point up[4], down[4];
  if (!segmentPolygon(*upSpline_, k, up) || !segmentPolygon(*downSpline_, k, down)) return false;
  std::copy_n(up, 4, upPoints);
  std::copy_n(down, 4, downPoints);
  return true;
}

bool VLSplines::setDot(const std::shared_ptr<VLDot>& dot, VLTransformType type) {
  if (!dot) return false;
  return setDot(dot->orientation(), dot->point(), dot->tag(), type);
}

// Moves the point that a dragged dot stands for: the orientation chooses the list and the tag the
// index, as dotSpecs() hands them out. False means that nothing was changed.
bool VLSplines::setDot(int64_t orientation, Point point, int64_t tag, VLTransformType type) {
  switch (type) {
    case VLTransformSplineCurve:
      return setChainDot(orientation, point, tag);
    case VLTransformAlongLine:
      return orientation == kDotSpline && setAlongLineDot(point, tag);
    case VLTransformOneLine:
      return orientation == kDotSpline && setOneLineDot(point, tag);
    default:
      // The frame and the remaining types move one point and carry nothing along. The sign of tag
      // is tested before the casts, as a negative one would turn into a huge index.
      if (orientation != kDotSpline || tag < 0 || !middleSpline_) return false;
      if (static_cast<uint64_t>(tag) >= countPoints_ || static_cast<size_t>(tag) >= middleSpline_->size()) return false;
      (*middleSpline_)[static_cast<size_t>(tag)] = point;
      return true;
  }
}

bool VLSplines::setChainDot(int64_t orientation, Point point, int64_t tag) {
  const bool mirrored = orientation == kDotSplineDopUp || orientation == kDotSplineDopDown;
  bool up;
  if (orientation == kDotSplineUp || orientation == kDotSplineDopUp)
    up = true;
  else if (orientation == kDotSplineDown || orientation == kDotSplineDopDown)
    up = false;
  else
    return false;
  std::optional<std::vector<Point>>& chainRef = up ? upSpline_ : downSpline_;
  if (!chainRef || tag < 0 || static_cast<uint64_t>(tag) >= chainRef->size()) return false;
  std::vector<Point>& chain = *chainRef;
  const size_t t = static_cast<size_t>(tag);
  if (mirrored) {
    // The stored left handle t mirrors the dragged right handle through anchor t + 1.
    if (t + 1 >= chain.size()) return false;
    // Dragging the right handle of an anchor at 30 to 45 stores 15 on the left, so both sides turn
    // together.
    chain[t] = mirror(chain[t + 1], point);
    return true;
  }
  // Point 0 and the odd points from 3 on are anchors. Point 1 is odd too but is the first anchor's
  // handle, so it moves alone like the even ones.
  if (t == 0 || (t % 2 == 1 && t > 1)) {
    // An anchor carries its stored handle (and so its mirrored one) along.
    const Point offset = sub(point, chain[t]);
    chain[t] = point;
    // Shifting the stored handle with its anchor also shifts the mirrored one: anchor 30 to 35 and
    // handle 20 to 25 turn 40 into 45.
    const size_t handle = t == 0 ? 1 : t - 1;
    if (handle < chain.size()) chain[handle] = add(chain[handle], offset);
    return true;
  }
  chain[t] = point;
  return true;
}

// The two ends carry their handles along, 0 with 1 and 3 with 2, so the curve keeps its direction
// there; a handle moves alone.
bool VLSplines::setAlongLineDot(Point point, int64_t tag) {
  if (!hasMiddlePoints(4) || tag < 0 || tag > 3) return false;
  std::vector<Point>& m = *middleSpline_;
  const Point offset = sub(point, m[tag]);
  m[tag] = point;
  if (tag == 0) m[1] = add(m[1], offset);
  if (tag == 3) m[2] = add(m[2], offset);
  return true;
}

// Keeps a symmetric edge symmetric about its midpoint: dragging an end moves the opposite end the
// other way, and dragging the midpoint takes the whole edge and its handle along. Points 3 and 4
// are the handles and move alone.
bool VLSplines::setOneLineDot(Point point, int64_t tag) {
  if (!hasMiddlePoints(8) || tag < 0 || tag > 7) return false;
  std::vector<Point>& m = *middleSpline_;
  const Point d = sub(point, m[tag]);
  const Point minusD{-d.x, -d.y};
  m[tag] = point;
  auto move = [&m](std::initializer_list<int> which, Point by) {
    for (int i : which) m[i] = add(m[i], by);
  };
  switch (tag) {
    case 0: move({2}, minusD); break;
    case 1: move({0, 2, 3}, d); break;
    case 2: move({0}, minusD); break;
    case 5: move({7}, minusD); break;
    case 6: move({4, 5, 7}, d); break;
    case 7: move({5}, minusD); break;
    default: break;
  }
  return true;
}

// Mirrored handles need no step of their own, as an affine map keeps mirror images mirrored. The
// single-list types map at most the 4 or 8 points they use.
void VLSplines::transformAllDots(const vl::AffineTransform& transform, VLTransformType type) {
  auto mapFirst = [&transform](std::optional<std::vector<Point>>& list, size_t n) {
    if (!list) return;
    for (size_t i = 0; i < n && i < list->size(); ++i) (*list)[i] = transform.transformPoint((*list)[i]);
  };
  switch (type) {
    case VLTransformFrame:
    case VLTransformAlongLine:
      mapFirst(middleSpline_, 4);
      break;
    case VLTransformOneLine:
      mapFirst(middleSpline_, 8);
      break;
    case VLTransformSplineCurve:
      mapFirst(upSpline_, std::numeric_limits<size_t>::max());
      mapFirst(downSpline_, std::numeric_limits<size_t>::max());
      break;
    default:
      break;
  }
}

// Lists the dots of the current envelope with the tags that setDot() expects back. A middle list
// takes precedence over the chains, as in saveData().
std::vector<VLSplines::DotSpec> VLSplines::dotSpecs() const {
  std::vector<DotSpec> dots;
  if (middleSpline_) {
    const size_t n = std::min<size_t>(countPoints_, middleSpline_->size());
    for (size_t i = 0; i < n; ++i) dots.push_back({kDotSpline, (*middleSpline_)[i], static_cast<int64_t>(i)});
    return dots;
  }
  if (!hasChains()) return dots;
  const std::vector<Point>& up = *upSpline_;
  const std::vector<Point>& down = *downSpline_;
  const size_t size = std::min(up.size(), down.size());
  for (size_t k = 0; 2 * k + 1 < size; ++k) {
    for (size_t i : {2 * k, 2 * k + 1}) {
      dots.push_back({kDotSplineUp, up[i], static_cast<int64_t>(i)});
      dots.push_back({kDotSplineDown, down[i], static_cast<int64_t>(i)});
    }
    // An inner anchor gets a dot for its mirrored handle once the next segment's pair is reached:
    // at k = 2 that is anchor 3 with tag 2, the stored left handle that setChainDot() rewrites.
    // The last anchor gets none, as no segment follows it.
    if (k >= 2) {
      const size_t anchor = 2 * k - 1;
      const auto tag = static_cast<int64_t>(anchor - 1);
      dots.push_back({kDotSplineDopUp, mirror(up[anchor], up[anchor - 1]), tag});
      dots.push_back({kDotSplineDopDown, mirror(down[anchor], down[anchor - 1]), tag});
    }
  }
  return dots;
}

std::vector<std::shared_ptr<VLDot>> VLSplines::allDotsArray() const {
  std::vector<std::shared_ptr<VLDot>> dots;
  for (const DotSpec& d : dotSpecs()) dots.push_back(VLDot::dot(d.orientation, d.point, d.tag));
  return dots;
}

std::shared_ptr<vl::BezierPath> VLSplines::additionalLinesForTransform(VLTransformType type) const {
  auto path = std::make_shared<vl::BezierPath>();
  switch (type) {
    case VLTransformFrame: {
      if (!hasMiddlePoints(4)) return nullptr;
      frameOutline(*path, *middleSpline_);
      return path;
    }
    case VLTransformSplineCurve: {
      if (!hasChains()) return nullptr;
      Point up[4], down[4];
      for (uint32_t k = 0; getPoints(up, down, k); ++k) {
        path->moveTo(up[0]);
        path->curveTo(up[3], up[1], up[2]);
        path->moveTo(down[0]);
        path->curveTo(down[3], down[1], down[2]);
      }
      // The result is not null here, since the call repeats the hasChains() test passed above.
      path->appendPath(*additionalControlLinesForTransform(type));
      const std::vector<Point>& u = *upSpline_;
      const std::vector<Point>& d = *downSpline_;
      if (!u.empty() && !d.empty()) {
        // Joins the chains at both ends, so the envelope's sides are drawn too.
        line(*path, d.front(), u.front());
        line(*path, d.back(), u.back());
      }
      return path;
    }
    case VLTransformOneLine: {
      if (!hasMiddlePoints(8)) return nullptr;
      path = additionalControlLinesForTransform(type);
      const std::vector<Point>& m = *middleSpline_;
      path->moveTo(m[1]);
      path->curveTo(m[6], m[3], m[4]);
      return path;
    }
    case VLTransformAlongLine: {
      if (!hasMiddlePoints(4)) return nullptr;
      const std::vector<Point>& m = *middleSpline_;
      path->moveTo(m[0]);
      path->curveTo(m[3], m[1], m[2]);
      path->appendPath(*additionalControlLinesForTransform(type));
      return path;
    }
    default:
      return nullptr;
  }
}

std::shared_ptr<vl::BezierPath> VLSplines::additionalControlLinesForTransform(VLTransformType type) const {
  auto path = std::make_shared<vl::BezierPath>();
  switch (type) {
    case VLTransformSplineCurve: {
      if (!hasChains()) return nullptr;
      Point up[4], down[4];
      for (uint32_t k = 0; getPoints(up, down, k); ++k) {
        // Each handle is joined to the anchor it belongs to, so the second line of a pair runs
        // from the end anchor 3 to handle 2.
        line(*path, up[0], up[1]);
        line(*path, up[3], up[2]);
        line(*path, down[0], down[1]);
        line(*path, down[3], down[2]);
      }
      return path;
    }
    case VLTransformOneLine: {
      if (!hasMiddlePoints(8)) return nullptr;
      const std::vector<Point>& m = *middleSpline_;
      // Each edge is drawn between its ends, past the midpoint, and each midpoint gets a line to
      // its handle.
      line(*path, m[0], m[2]);
      line(*path, m[1], m[3]);
      line(*path, m[5], m[7]);
      line(*path, m[4], m[6]);
      return path;
    }
    case VLTransformAlongLine: {
      if (!hasMiddlePoints(4)) return nullptr;
      const std::vector<Point>& m = *middleSpline_;
      line(*path, m[0], m[1]);
      line(*path, m[2], m[3]);
      return path;
    }
    default:
      return nullptr;
  }
}

// Returns a closed outline around the envelope, where additionalLinesForTransform() also draws
// curves and handles that enclose nothing; null when the points the type needs are absent.
std::shared_ptr<vl::BezierPath> VLSplines::pickedAreaForTransform(VLTransformType type) const {
  auto path = std::make_shared<vl::BezierPath>();
  switch (type) {
    case VLTransformFrame: {
      if (!hasMiddlePoints(4)) return nullptr;
      frameOutline(*path, *middleSpline_);
      break;
    }
    case VLTransformSplineCurve: {
      if (!hasChains()) return nullptr;
      // Collected first because the outline runs forward along the upper chain and then backward
      // along the lower one, starting from the last segment found.
      std::vector<std::pair<std::array<Point, 4>, std::array<Point, 4>>> segments;
      Point up[4], down[4];
      for (uint32_t k = 0; getPoints(up, down, k); ++k)
        segments.push_back({{up[0], up[1], up[2], up[3]}, {down[0], down[1], down[2], down[3]}});
      if (segments.empty()) return nullptr;
      path->moveTo(segments.front().first[0]);
      for (const auto& s : segments) path->curveTo(s.first[3], s.first[1], s.first[2]);
      path->lineTo(segments.back().second[3]);
      // Walking backward swaps the ends and also the two handles of a segment; in stored order the
      // curve would take another shape.
      for (auto it = segments.rbegin(); it != segments.rend(); ++it)
        path->curveTo(it->second[0], it->second[2], it->second[1]);
      path->lineTo(segments.front().first[0]);
      break;
    }
    case VLTransformOneLine: {
      if (!hasMiddlePoints(8)) return nullptr;
      const std::vector<Point>& m = *middleSpline_;
      // Handle offsets of the middle line, laid on the ends of the edges so that both borders bend
      // like it. For a fresh envelope 90 wide and 40 high, l is (30, 0), and the border from (0,
      // 40) to (90, 40) gets controls (30, 40) and (60, 40).
      const Point l = sub(m[3], m[1]);
      const Point r = sub(m[6], m[4]);
      path->moveTo(m[0]);
      path->lineTo(m[2]);
      path->curveTo(m[7], add(m[2], l), sub(m[7], r));
      path->lineTo(m[5]);
      path->curveTo(m[0], sub(m[5], r), add(m[0], l));
      break;
    }
    case VLTransformAlongLine: {
      if (!hasMiddlePoints(4)) return nullptr;
      const std::vector<Point>& m = *middleSpline_;
      // The curve alone has no area, so the outline returns along a copy of it shifted by 30 in y.
      constexpr double band = 30;
      path->moveTo(m[0]);
      path->curveTo(m[3], m[1], m[2]);
      path->lineTo(raised(m[3], band));
      path->curveTo(raised(m[0], band), raised(m[2], band), raised(m[1], band));
      path->lineTo(raised(m[0], band));
      break;
    }
    default:
      return nullptr;
  }
  path->closePath();
  return path;
}

// Writes one form of the envelope, the middle list first. The point count goes through
// countPoints(), so one still at 0 is stored as derived from the segments.
vl::Value VLSplines::saveData() const {
  vl::Dictionary d;
  d[key_transformCountSplines] = vl::Value(countSpline_);
  d[key_tramsformCountPoints] = vl::Value(countPoints());
  if (middleSpline_) {
    d[key_transformMiddleSpline] = pointStrings(*middleSpline_);
  } else if (hasChains()) {
    d[key_transformUpSpline] = pointStrings(*upSpline_);
    d[key_transformDownSpline] = pointStrings(*downSpline_);
  }
  return vl::Value(std::move(d));
}

// Replaces the envelope, which stays empty when data is not a dictionary. The lists are read as
// stored and then made to agree: the chains are paired and cut to one length first, since the
// counts are checked against that length.
void VLSplines::loadData(const vl::Value& data) {
  deleteAll();
  countPoints_ = 0;
  if (!data.isDictionary()) {
    if (!data.isNull()) VLLog("VLSplines: stored envelope is not a dictionary, ignored");
    return;
  }
  if (data.contains(key_transformCountSplines))
    countSpline_ = readCount(data[key_transformCountSplines], key_transformCountSplines);
  if (data.contains(key_tramsformCountPoints))
    countPoints_ = readCount(data[key_tramsformCountPoints], key_tramsformCountPoints);
  middleSpline_ = readPoints(data[key_transformMiddleSpline], key_transformMiddleSpline);
  upSpline_ = readPoints(data[key_transformUpSpline], key_transformUpSpline);
  downSpline_ = readPoints(data[key_transformDownSpline], key_transformDownSpline);

  // The counts are untrusted: clamp them to the lists they describe.
  if (upSpline_.has_value() != downSpline_.has_value()) {
    VLLog("VLSplines: stored envelope has only one chain, ignored");
    upSpline_.reset();
    downSpline_.reset();
  }
  if (hasChains() && upSpline_->size() != downSpline_->size()) {
    VLLog("VLSplines: stored chains differ in length (%zu, %zu), cut to the shorter", upSpline_->size(),
          downSpline_->size());
    const size_t n = std::min(upSpline_->size(), downSpline_->size());
    upSpline_->resize(n);
    downSpline_->resize(n);
  }
  // Chains of 6 or 7 points hold 2 segments, and those of fewer than 4 hold none. The upper cap
  // keeps 2n + 2 within 32 bits in countPoints().
  const uint32_t maxSegments =
      hasChains() && upSpline_->size() >= 4 ? static_cast<uint32_t>(std::min<size_t>((upSpline_->size() - 2) / 2, UINT32_MAX / 2 - 1)) : 0;
  if (countSpline_ > maxSegments) {
    VLLog("VLSplines: stored segment count %" PRIu32 " exceeds the %" PRIu32 " the chains hold", countSpline_,
          maxSegments);
    countSpline_ = maxSegments;
  }
  // The count may describe either form, so the longest list present sets the limit.
  size_t held = 0;
  if (middleSpline_) held = middleSpline_->size();
  if (hasChains()) held = std::max(held, upSpline_->size());
  if (countPoints_ > held) {
    VLLog("VLSplines: stored point count %" PRIu32 " exceeds the %zu points stored", countPoints_, held);
    countPoints_ = static_cast<uint32_t>(std::min<size_t>(held, UINT32_MAX));
  }
}

std::string VLSplines::description() const {
  std::string s = "<VLSplines countSpline=" + std::to_string(countSpline_) +
                  " countPoints=" + std::to_string(countPoints_) + ">\n(";
  bool first = true;
  for (const DotSpec& d : dotSpecs()) {
    if (!first) s += ", ";
    first = false;
    s += "{orientation=" + std::to_string(d.orientation) + " point=" + vl::stringFromPoint(d.point) +
         " tag=" + std::to_string(d.tag) + "}";
  }
  return s + ")";
}

// Writes the one point without moving its handle along, unlike setDot(); an index out of range is
// ignored.
void VLSplines::changePoint(Point point, size_t index, bool up) {
  if (!hasChains() || index >= countPoints()) return;
  std::vector<Point>& chain = up ? *upSpline_ : *downSpline_;
  if (index < chain.size()) chain[index] = point;
}

// Checks the input before deleting, so a refused pair leaves the envelope as it was. The size must
// be even and at least 4 to fit 2n + 2 points: 6 points give 2 segments.
bool VLSplines::setUpSpline(const vl::Array& upSpline, const vl::Array& downSpline) {
  if (upSpline.empty() || downSpline.empty() || upSpline.size() != downSpline.size() || upSpline.size() % 2 != 0 ||
      upSpline.size() < 4)
    return false;
  deleteAll();
  std::vector<Point> up, down;
  for (const vl::Value& v : upSpline) up.push_back(v.pointValue());
  for (const vl::Value& v : downSpline) down.push_back(v.pointValue());
  countSpline_ = static_cast<uint32_t>((up.size() - 2) / 2);
  countPoints_ = static_cast<uint32_t>(up.size());
  upSpline_ = std::move(up);
  downSpline_ = std::move(down);
  return true;
}

// Compares coordinates exactly, and calls countPoints() on both sides so that a count not yet
// derived does not make equal envelopes differ. A missing list is not equal to an empty one.
bool VLSplines::isEqual(const vl::Object& other) const {
  const auto* o = dynamic_cast<const VLSplines*>(&other);
  if (!o) return false;
  return countSpline_ == o->countSpline_ && countPoints() == o->countPoints() && upSpline_ == o->upSpline_ &&
         downSpline_ == o->downSpline_ && middleSpline_ == o->middleSpline_;
}
