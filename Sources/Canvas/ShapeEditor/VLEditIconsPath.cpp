/*
 * Holds an outline as a list of elements addressed by index, so that single points and curve
 * handles can be found, moved, replaced or removed. A path comes in through withBezierPath, the
 * queries and hit tests answer an element index plus a point index within it, and these go back
 * into the edits; bezierPath writes the result out. Moving changes the list in place, while
 * replacing, removing and cleaning return a new list whose indexes may differ from the old ones.
 * Relations across a closed subpath are not stored but found on each call by scanning for moves
 * and closes, so they depend on the order that append maintains.
 */
#include "Canvas/ShapeEditor/VLEditIconsPath.h"

#include <cmath>

#include "Platform/Foundation/Log.h"

using vl::Point;
using vl::Rect;
using Kind = VLEditIconsPath::Kind;

namespace {

constexpr double kPi = 3.14159265358979323846;

Point add(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }
Point sub(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }

// Takes as many points as the kind uses: three for a curve, none for a close, one otherwise.
// Surplus points are ignored and missing ones keep the element's initial values, so addElement
// checks the count first.
VLEditIconsPath::Element makeElement(Kind kind, const std::vector<Point>& pts) {
  VLEditIconsPath::Element e;
  e.type = kind;
  const size_t n = kind == Kind::CurveTo ? 3 : (kind == Kind::ClosePath ? 0 : 1);
  for (size_t i = 0; i < n && i < pts.size(); ++i) e.points[i] = pts[i];
  return e;
}

// Direction in degrees of the vector from the point to the centre, in [0, 360).
double directionToCenter(Point p, Point c) {
  // A point on the centre has no direction and counts as 0. The axis-parallel cases answer exact
  // angles, without rounding from atan2.
  if (p == c) return 0;
  if (p.y == c.y) return p.x < c.x ? 0 : 180;
  if (p.x == c.x) return c.y > p.y ? 90 : 270;
  // atan2 answers -180 to 180 degrees; adding 360 and folding back makes it non-negative. From
  // (10, 10) to the centre (0, 0) it gives -135, which becomes 225.
  double deg = std::atan2(c.y - p.y, c.x - p.x) * 180 / kPi + 360;
  if (deg >= 360) deg -= 360;
  return deg;
}

}  // namespace

// Subtracts the two directions and folds the difference into one turn, so that the order of the
// handles does not matter. With the centre at (10, 0), handles at (0, 0) and (20, 0) have
// directions 0 and 180; 0 - 180 + 360 = 180, so they are opposite. Handle lengths play no part.
bool isPointsOpposite(Point first, Point second, Point center) {
  double diff = directionToCenter(first, center) - directionToCenter(second, center) + 360;
  if (diff >= 360) diff -= 360;
  return std::abs(diff - 180) < 0.6;
}

Rect VLEditIconsHitRect(Point p, double accuracy) {
  return Rect(p.x - accuracy, p.y - accuracy, 2 * accuracy, 2 * accuracy);
}

// --- construction --------------------------------------------------------------------

VLEditIconsPath VLEditIconsPath::withBezierPath(const vl::BezierPath& path) {
  VLEditIconsPath out;
  for (const auto& e : path.elements()) {
    // A segment needs a current point to start from. Without one, only its end is kept, as a move:
    // a leading line to (5, 5) becomes a move to (5, 5).
    if (e.type != Kind::MoveTo && out.isEmpty()) {
      VLLog("VLEditIconsPath: a segment without a current point starts a subpath there");
      out.moveTo(e.endPoint());
      continue;
    }
    // After a close, append has already added a move back; if the source has its own move there,
    // it replaces that one, so both forms of input give the same list.
    out.append(e);
  }
  return out;
}

vl::BezierPath VLEditIconsPath::bezierPath() const {
  vl::BezierPath path;
  for (long i = 0; i < elementCount(); ++i) {
    const Element& e = elementAt(i);
    switch (e.type) {
      case Kind::MoveTo:
        // The break leaves the switch, not the loop. A final move that does not follow a close is
        // still written.
        if (i == elementCount() - 1 && i > 0 && kindAt(i - 1) == Kind::ClosePath) break;
        path.moveTo(e.points[0]);
        break;
      case Kind::LineTo:
        path.lineTo(e.points[0]);
        break;
      case Kind::CurveTo:
        // The path takes the end point first, while the element stores it last, after the two
        // controls.
        path.curveTo(e.points[2], e.points[0], e.points[1]);
        break;
      case Kind::ClosePath:
        path.closePath();
        break;
    }
  }
  return path;
}

// The public building calls all end here, so the order rules hold however a list is built. An
// edited copy can therefore be shorter than the sum of its pieces, because moves that meet are
// merged.
void VLEditIconsPath::append(const Element& element) {
  switch (element.type) {
    case Kind::MoveTo:
      if (!elements_.empty() && elements_.back().type == Kind::MoveTo)
        elements_.back() = element;
      else
        elements_.push_back(element);
      return;
    case Kind::LineTo:
    case Kind::CurveTo:
      if (elements_.empty()) {
        VLLog("VLEditIconsPath: a segment without a current point starts a subpath there");
        moveTo(element.endPoint());
        return;
      }
      elements_.push_back(element);
      return;
    case Kind::ClosePath: {
      // Closing an empty list does nothing, as there is no start to return to.
      if (elements_.empty()) return;
      const Point back = lastSubpathStart();
      elements_.push_back(element);
      // The last element is now the close, so this move is added and not merged. Move (0, 0), line
      // (10, 0), close gives four elements, the fourth a move to (0, 0).
      moveTo(back);
      return;
    }
  }
}

void VLEditIconsPath::moveTo(Point p) { append(makeElement(Kind::MoveTo, {p})); }
void VLEditIconsPath::lineTo(Point p) { append(makeElement(Kind::LineTo, {p})); }
void VLEditIconsPath::curveTo(Point c1, Point c2, Point end) { append(makeElement(Kind::CurveTo, {c1, c2, end})); }
void VLEditIconsPath::closePath() { append(makeElement(Kind::ClosePath, {})); }

void VLEditIconsPath::addElement(Kind kind, const std::vector<Point>& points) {
  const size_t needed = kind == Kind::CurveTo ? 3 : (kind == Kind::ClosePath ? 0 : 1);
  // Too few points leave the list unchanged, so no element with unset points gets in.
  if (points.size() < needed) {
    VLLog("VLEditIconsPath: element %d needs %zu points, got %zu", static_cast<int>(kind), needed, points.size());
    return;
  }
  append(makeElement(kind, points));
}

void VLEditIconsPath::appendCopyOf(long index, VLEditIconsPath& out) const {
  const Element& e = elementAt(index);
  const bool trailingMoveBack = e.type == Kind::MoveTo && index == elementCount() - 1 && index > 0 &&
                                kindAt(index - 1) == Kind::ClosePath;
  // The close just copied has already added a move to the start of the new subpath. Copying the
  // old one would overwrite it: if the start was changed from (0, 0) to (5, 5), the list would end
  // with a move to (0, 0) again.
  if (trailingMoveBack && !out.isEmpty() && out.elements_.back().type == Kind::MoveTo) return;
  out.append(e);
}

// --- reading ---------------------------------------------------------------------------

Kind VLEditIconsPath::lastElement() const { return isEmpty() ? Kind::ClosePath : elements_.back().type; }

// Answers close for fewer than two elements, so isClosed can call it on a list of any length. As a
// result a single move counts as closed too.
Kind VLEditIconsPath::beforeLastElement() const {
  return elementCount() < 2 ? Kind::ClosePath : kindAt(elementCount() - 2);
}

bool VLEditIconsPath::isClosed() const {
  return isEmpty() || (lastElement() == Kind::MoveTo && beforeLastElement() == Kind::ClosePath);
}

Point VLEditIconsPath::mainPointForElementIndex(long index, int* assPointIndex) const {
  const Element& e = elementAt(index);
  switch (e.type) {
    case Kind::MoveTo:
    case Kind::LineTo:
      if (assPointIndex) *assPointIndex = 0;
      return e.points[0];
    case Kind::CurveTo:
      if (assPointIndex) *assPointIndex = 2;
      return e.points[2];
    case Kind::ClosePath:
      break;
  }
  // A close has no point: the caller gets a default point and its index variable stays untouched,
  // so callers test the kind first.
  VLLog("VLEditIconsPath: NSClosePathElement don't have mainPoint");
  return {};
}

Point VLEditIconsPath::pointAtIndex(long index, int assPointIndex) const {
  const Element& e = elementAt(index);
  switch (e.type) {
    case Kind::MoveTo:
    case Kind::LineTo:
      return e.points[0];
    case Kind::CurveTo:
      // Any index outside 0 to 2 falls back to the curve's end. For moves and lines the index is
      // ignored.
      return assPointIndex >= 0 && assPointIndex <= 2 ? e.points[assPointIndex] : e.points[2];
    case Kind::ClosePath:
      break;
  }
  return {};
}

std::optional<std::vector<Point>> VLEditIconsPath::mainPointsWithLastMoveTo(bool withLastMoveTo) const {
  if (isEmpty()) return std::nullopt;
  std::vector<Point> out;
  for (long i = 0; i < elementCount(); ++i)
    if (kindAt(i) != Kind::ClosePath) out.push_back(mainPointForElementIndex(i));
  // Drops a final move whether or not a close precedes it; moves inside the list stay.
  if (!withLastMoveTo && lastElement() == Kind::MoveTo && !out.empty()) out.pop_back();
  return out;
}

// The answered curve holds the handle in its second control. A curve's end owns it directly; a
// subpath's start borrows it from the last segment before the next close. For move 0, curve 1,
// curve 2, close 3, the incoming handle of 0 is in curve 2. A line has none.
long VLEditIconsPath::incomingHandleElementForElementIndex(long index) const {
  if (!validIndex(index)) return -1;
  if (kindAt(index) == Kind::CurveTo) return index;
  if (kindAt(index) == Kind::MoveTo) {
    const long last = indexOfElementBeforeNextClosePathForElementIndex(index);
    if (last > index && kindAt(last) == Kind::CurveTo) return last;
  }
  return -1;
}

long VLEditIconsPath::outgoingHandleElementForElementIndex(long index) const {
  if (!validIndex(index) || kindAt(index) == Kind::ClosePath) return -1;
  const long next = index + 1;
  if (!validIndex(next)) return -1;
  if (kindAt(next) == Kind::CurveTo) return next;
  // The point is the last before the close, so the path leaves it again through the subpath's
  // first segment. With move 0, curve 1, curve 2, close 3, the outgoing handle of 2 is the first
  // control of curve 1.
  if (kindAt(next) == Kind::ClosePath) {
    const long move = indexOfPreviousMoveToPointForElementIndex(index);
    const long first = move + 1;
    if (move >= 0 && validIndex(first) && first != next && kindAt(first) == Kind::CurveTo) return first;
  }
  return -1;
}

// Lists each main point, followed by its handles if it is selected. The order depends on the kind:
// a curve's end gives incoming, then outgoing, a move gives outgoing, then incoming. Handles of
// unselected points are left out.
std::optional<std::vector<Point>> VLEditIconsPath::controlPointsForSelectedSet(const IndexSet& selected) const {
  if (isEmpty()) return std::nullopt;
  std::vector<Point> out;
  for (long i = 0; i < elementCount(); ++i) {
    if (kindAt(i) == Kind::ClosePath) continue;
    out.push_back(mainPointForElementIndex(i));
    if (!selected.count(i)) continue;
    const long in = incomingHandleElementForElementIndex(i);
    if (in >= 0 && kindAt(i) == Kind::CurveTo) out.push_back(elementAt(in).points[1]);
    const long outgoing = outgoingHandleElementForElementIndex(i);
    if (outgoing >= 0) out.push_back(elementAt(outgoing).points[0]);
    if (in >= 0 && kindAt(i) == Kind::MoveTo) out.push_back(elementAt(in).points[1]);
  }
  return out;
}

// The search starts one before the index, so for a move it answers the start of the subpath before
// it, and -1 for the first element.
long VLEditIconsPath::indexOfPreviousMoveToPointForElementIndex(long index) const {
  if (index <= 0 || index >= elementCount()) return -1;
  for (long i = index - 1; i >= 0; --i)
    if (kindAt(i) == Kind::MoveTo) return i;
  return -1;
}

// Relies on a close having no point of its own: the scan simply passes over it. Without any move
// the default point is returned.
Point VLEditIconsPath::lastSubpathStart() const {
  for (long i = elementCount() - 1; i >= 0; --i)
    if (kindAt(i) == Kind::MoveTo) return elementAt(i).points[0];
  return {};
}

Point VLEditIconsPath::previousMoveToPointForElementIndex(long index) const {
  const long i = indexOfPreviousMoveToPointForElementIndex(index);
  return i >= 0 ? elementAt(i).points[0] : Point{};
}

// The element at the index counts itself if it is a close. The last index always gives -1.
long VLEditIconsPath::indexOfNextClosePathElementForElementIndex(long index) const {
  if (index < 0 || index >= elementCount() - 1) return -1;
  for (long i = index; i < elementCount(); ++i)
    if (kindAt(i) == Kind::ClosePath) return i;
  return -1;
}

// Can answer the index itself when a close follows directly, so callers that need a different
// element compare the two. An open rest of the path gives -1.
long VLEditIconsPath::indexOfElementBeforeNextClosePathForElementIndex(long index) const {
  if (index < 0 || index >= elementCount()) return -1;
  for (long i = index; i + 1 < elementCount(); ++i)
    if (kindAt(i + 1) == Kind::ClosePath) return i;
  return -1;
}

Point VLEditIconsPath::pointBeforeNextClosePathForElementIndex(long index) const {
  if (index < 0 || index >= elementCount()) return {};
  // Starting at 1 or later keeps i - 1 inside the list.
  for (long i = std::max(index, 1L); i < elementCount(); ++i)
    if (kindAt(i) == Kind::ClosePath) return mainPointForElementIndex(i - 1);
  return {};
}

bool VLEditIconsPath::isElementClosePathWithZeroLengthAtIndex(long index) const {
  if (index <= 0 || !validIndex(index) || kindAt(index) != Kind::ClosePath) return false;
  const long move = indexOfPreviousMoveToPointForElementIndex(index);
  if (move < 0 || kindAt(index - 1) == Kind::ClosePath) return false;
  // Coordinates are compared exactly: the closing segment has no length only when the last point
  // and the start are identical. A close right after its move compares the move with itself and is
  // true.
  return elementAt(move).points[0] == mainPointForElementIndex(index - 1);
}

// A move is bound to the last point before the next close, a line or curve end to the move before
// it, each time only with exactly equal coordinates. For the line or curve, this does not ask
// whether a close follows.
bool VLEditIconsPath::hasBindedPointForElementIndex(long index) const {
  if (!validIndex(index)) return false;
  switch (kindAt(index)) {
    case Kind::MoveTo: {
      const long last = indexOfElementBeforeNextClosePathForElementIndex(index);
      return last >= 0 && elementAt(index).points[0] == mainPointForElementIndex(last);
    }
    case Kind::LineTo:
    case Kind::CurveTo: {
      const long move = indexOfPreviousMoveToPointForElementIndex(index);
      return move >= 0 && mainPointForElementIndex(index) == elementAt(move).points[0];
    }
    case Kind::ClosePath:
      break;
  }
  return false;
}

long VLEditIconsPath::indexOfBindedElementForElementIndex(long index) const {
  if (!hasBindedPointForElementIndex(index)) return -1;
  const long found = kindAt(index) == Kind::MoveTo ? indexOfElementBeforeNextClosePathForElementIndex(index)
                                                   : indexOfPreviousMoveToPointForElementIndex(index);
  // A move followed directly by a close finds itself as the last element, and a point is not its
  // own partner.
  return found == index ? -1 : found;
}

// A smooth point has two handles in line, the second control of the curve that arrives and the
// first of the curve that leaves. Given one of them, this finds the other. The output index is
// written only on success.
long VLEditIconsPath::indexOfBindedElementForElementIndex(long index, int k, int* bindedK) const {
  if (!validIndex(index) || kindAt(index) != Kind::CurveTo) return -1;
  const Element& e = elementAt(index);
  const bool prevIsMove = index > 0 && kindAt(index - 1) == Kind::MoveTo;
  const bool nextIsClose = validIndex(index + 1) && kindAt(index + 1) == Kind::ClosePath;
  auto answer = [&](long element, int out) {
    if (bindedK) *bindedK = out;
    return element;
  };
  // The first curve leaves the subpath's start, so its partner is the second control of the last
  // curve before the close, provided that curve ends exactly on the start. A failure ends the
  // search here, since no curve precedes this one directly.
  if (k == 0 && prevIsMove) {
    const long r = indexOfElementBeforeNextClosePathForElementIndex(index);
    if (r < 0 || kindAt(r) != Kind::CurveTo || !(elementAt(r).points[2] == elementAt(index - 1).points[0]))
      return -1;
    return isPointsOpposite(e.points[0], elementAt(r).points[1], elementAt(r).points[2]) ? answer(r, 1) : -1;
  }
  // The same relation from the other side: the last curve's second control pairs with the first
  // control of the segment after the move.
  if (k == 1 && nextIsClose) {
    const long s = indexOfPreviousMoveToPointForElementIndex(index);
    if (s < 0 || !validIndex(s + 1) || kindAt(s + 1) != Kind::CurveTo || !(e.points[2] == elementAt(s).points[0]))
      return -1;
    return isPointsOpposite(e.points[1], elementAt(s + 1).points[0], e.points[2]) ? answer(s + 1, 0) : -1;
  }
  // Inside a subpath the neighbouring curves share the main point by construction, so only the
  // angle needs a test.
  if (k == 1 && validIndex(index + 1) && kindAt(index + 1) == Kind::CurveTo &&
      isPointsOpposite(e.points[1], elementAt(index + 1).points[0], e.points[2]))
    return answer(index + 1, 0);
  if (k == 0 && index > 0 && kindAt(index - 1) == Kind::CurveTo &&
      isPointsOpposite(e.points[0], elementAt(index - 1).points[1], elementAt(index - 1).points[2]))
    return answer(index - 1, 1);
  return -1;
}

// --- hit tests ---------------------------------------------------------------------------

bool VLEditIconsPath::hitPoint(Point p, double accuracy, bool includeAssPoints, long* elementIndex,
                               int* assPointIndex) const {
  auto hit = [&](long i, int k) {
    if (elementIndex) *elementIndex = i;
    if (assPointIndex) *assPointIndex = k;
    return true;
  };
  // Handles of all curves are tried before any main point, so a handle lying over a point wins.
  // Both scans run backwards: of overlapping points, the one with the higher index is answered.
  if (includeAssPoints)
    for (long i = elementCount() - 1; i >= 0; --i) {
      if (kindAt(i) != Kind::CurveTo) continue;
      for (int k = 0; k < 2; ++k)
        if (VLEditIconsHitRect(elementAt(i).points[k], accuracy).containsPoint(p)) return hit(i, k);
    }
  for (long i = elementCount() - 1; i >= 0; --i) {
    const Kind kind = kindAt(i);
    // A last move is passed over, so a click on the start of a closed subpath reaches its real
    // first element and not the move added by the close.
    if (kind == Kind::ClosePath || (kind == Kind::MoveTo && i == elementCount() - 1)) continue;
    int k = 0;
    const Point main = mainPointForElementIndex(i, &k);
    if (VLEditIconsHitRect(main, accuracy).containsPoint(p)) return hit(i, k);
  }
  return false;
}

// Tests only the handles that belong to selected points. The answered element is the curve that
// stores the handle, often not the selected element: for a selected line followed by a curve it is
// that curve, with control 0.
bool VLEditIconsPath::hitAssPoint(Point p, const IndexSet& selected, double accuracy, long* elementIndex,
                                  int* assPointIndex) const {
  auto test = [&](long element, int k) {
    // The handle lookups answer -1 for no handle, which counts as a miss here.
    if (element < 0 || !VLEditIconsHitRect(elementAt(element).points[k], accuracy).containsPoint(p)) return false;
    if (elementIndex) *elementIndex = element;
    if (assPointIndex) *assPointIndex = k;
    return true;
  };
  for (auto it = selected.rbegin(); it != selected.rend(); ++it) {
    const long i = *it;
    if (!validIndex(i) || kindAt(i) == Kind::ClosePath) continue;
    if (kindAt(i) == Kind::MoveTo && test(incomingHandleElementForElementIndex(i), 1)) return true;
    if (test(outgoingHandleElementForElementIndex(i), 0)) return true;
    if (kindAt(i) == Kind::CurveTo && test(i, 1)) return true;
  }
  return false;
}

// Unlike hitPoint, this looks at the selected elements only and does not pass over a last move.
bool VLEditIconsPath::hitMainPoint(Point p, const IndexSet& selected, double accuracy, long* elementIndex,
                                   int* assPointIndex) const {
  for (auto it = selected.rbegin(); it != selected.rend(); ++it) {
    const long i = *it;
    if (!validIndex(i) || kindAt(i) == Kind::ClosePath) continue;
    int k = 0;
    if (VLEditIconsHitRect(mainPointForElementIndex(i, &k), accuracy).containsPoint(p)) {
      if (elementIndex) *elementIndex = i;
      if (assPointIndex) *assPointIndex = k;
      return true;
    }
  }
  return false;
}

// Handles do not attract. The answer is the first hit of hitPoint's backward scan, not necessarily
// the nearest point; without a hit, p comes back unchanged.
Point VLEditIconsPath::snapPoint(Point p, double accuracy) const {
  long i = -1;
  int k = 0;
  return hitPoint(p, accuracy, false, &i, &k) ? mainPointForElementIndex(i) : p;
}

// --- editing in place --------------------------------------------------------------------

void VLEditIconsPath::moveElementIndex(long index, int k, Point target) {
  if (!validIndex(index)) return;
  Element& e = elements_[static_cast<size_t>(index)];
  Element* next = validIndex(index + 1) && kindAt(index + 1) == Kind::CurveTo
                      ? &elements_[static_cast<size_t>(index + 1)]
                      : nullptr;
  switch (e.type) {
    case Kind::MoveTo:
    case Kind::LineTo:
      // The offset needs the old point, so this comes before the assignment below. Moving a line's
      // end from (10, 0) to (12, 3) shifts the next curve's control from (15, 0) to (17, 3).
      if (next) next->points[0] = add(next->points[0], sub(target, e.points[0]));
      e.points[0] = target;
      return;
    case Kind::CurveTo:
      if (k == 2) {
        const Point offset = sub(target, e.points[2]);
        e.points[1] = add(e.points[1], offset);
        e.points[2] = target;
        if (next) next->points[0] = add(next->points[0], offset);
      } else if (k == 1 || k == 0) {
        e.points[k] = target;
      }
      return;
    case Kind::ClosePath:
      return;
  }
}

void VLEditIconsPath::relativeMoveElementIndex(long index, int k, Point offset) {
  if (!validIndex(index) || kindAt(index) == Kind::ClosePath) return;
  moveElementIndex(index, k, add(pointAtIndex(index, k), offset));
}

// Neighbouring selected points do not shift a handle twice: each curve's first control moves with
// the point before it, its second with its own end.
void VLEditIconsPath::relativeMoveElementIndexSet(const IndexSet& indexes, Point offset) {
  for (long i : indexes) {
    if (!validIndex(i) || kindAt(i) == Kind::ClosePath) continue;
    int k = 0;
    const Point main = mainPointForElementIndex(i, &k);
    moveElementIndex(i, k, add(main, offset));
  }
}

// --- new paths -------------------------------------------------------------------------------

VLEditIconsPath VLEditIconsPath::replacingElementAtIndex(long index, const std::vector<Replacement>& with) const {
  VLEditIconsPath out;
  for (long i = 0; i < elementCount(); ++i) {
    if (i != index) {
      appendCopyOf(i, out);
      continue;
    }
    for (const Replacement& r : with) out.addElement(r.kind, r.points);
    // A close keeps its place after the new elements, so replacing it with a line inserts a point
    // on the closing segment and the subpath stays closed.
    if (kindAt(i) == Kind::ClosePath) out.closePath();
  }
  return out;
}

VLEditIconsPath VLEditIconsPath::bezierPathByReplacingElementAtIndex(long index, Kind kind,
                                                                     const std::vector<Point>& points) const {
  return replacingElementAtIndex(index, {{kind, points}});
}

VLEditIconsPath VLEditIconsPath::bezierPathByReplacingElementAtIndex(long index, Kind kind1,
                                                                     const std::vector<Point>& points1, Kind kind2,
                                                                     const std::vector<Point>& points2) const {
  // Two elements for one split a segment: a line to (10, 0) can become lines to (5, 0) and (10,
  // 0). Later indexes then grow by one.
  return replacingElementAtIndex(index, {{kind1, points1}, {kind2, points2}});
}

// Removes a point and joins its neighbours, which often uses up the following segment as well; the
// extra ++i skips it. The move behind a final close cannot be removed, and a wrong index also
// returns a plain copy.
VLEditIconsPath VLEditIconsPath::bezierPathByRemovedElement(long a) const {
  if (!validIndex(a) || (a == elementCount() - 1 && isClosed())) return *this;
  VLEditIconsPath out;
  for (long i = 0; i < elementCount(); ++i) {
    if (i != a) {
      appendCopyOf(i, out);
      continue;
    }
    const Element& e = elementAt(a);
    const bool nextValid = validIndex(a + 1);
    const Kind next = nextValid ? kindAt(a + 1) : Kind::ClosePath;
    switch (e.type) {
      case Kind::CurveTo:
        if (nextValid && next == Kind::ClosePath) {
          const long move = indexOfPreviousMoveToPointForElementIndex(a);
          const long first = move + 1;
          if (move < 0 || first >= a) break;  // the subpath's only segment
          const Element& f = elementAt(first);
          const Point m = f.endPoint();
          const Point c2 = f.type == Kind::CurveTo ? f.points[1] : m;
          // Removing the last point of a closed subpath also removes its start, so the subpath now
          // begins at the end of its first segment. Move A, curve B, curve C, curve A, close
          // becomes move B, curve C, curve B, close; the new last curve leaves C with the removed
          // curve's first control and reaches B with the second control of the old first curve.
          out.curveTo(e.points[0], c2, m);
          // The index of F in `out`: the elements before it are copied one for one.
          out = out.bezierPathByReplacingElementAtIndex(first, Kind::MoveTo, {m});
        } else if (nextValid && next == Kind::CurveTo) {
          const Element& n = elementAt(a + 1);
          // The two curves become one: it leaves with the removed curve's first control and
          // arrives with the next one's second control, so the outer tangents stay.
          out.curveTo(e.points[0], n.points[1], n.points[2]);
          ++i;
        }
        break;
      case Kind::LineTo: {
        const long last = indexOfElementBeforeNextClosePathForElementIndex(a);
        // With at most one other segment before the close, nothing with an area would remain, so
        // the rest of the subpath is skipped. From move, line, line, close only the move is left,
        // and the next subpath's move replaces it.
        if (a > 0 && kindAt(a - 1) == Kind::MoveTo && (last == a || last == a + 1)) {
          i = last + 1;  // through the close
          break;
        }
        if (nextValid && next == Kind::CurveTo) {
          // The segment before the joint was straight, so the joined one is a line to the curve's
          // end, and the curve's controls are dropped.
          out.lineTo(elementAt(a + 1).points[2]);
          ++i;
        }
        break;
      }
      case Kind::MoveTo:
        if (nextValid && (next == Kind::CurveTo || next == Kind::LineTo)) {
          // The subpath starts at the end of its first segment, which is used up. A later close
          // then leads back to this new start.
          out.moveTo(elementAt(a + 1).endPoint());
          ++i;
        }
        break;
      case Kind::ClosePath:
        break;
    }
  }
  return out;
}

VLEditIconsPath VLEditIconsPath::bezierPathByRemovedLastElement() const {
  return bezierPathByRemovedElement(elementCount() - 1);
}

// Returns an unchanged copy unless there is an empty subpath or a final move away from the path's
// first point. A final move is set to that first point.
VLEditIconsPath VLEditIconsPath::bezierPathWithoutUselessPoints() const {
  const long n = elementCount();
  if (n < 2) return *this;
  const bool leadingEmpty = n >= 3 && kindAt(0) == Kind::MoveTo && kindAt(1) == Kind::ClosePath;
  bool emptyRun = false;
  for (long i = 0; i + 2 < n && !emptyRun; ++i)
    emptyRun = kindAt(i) == Kind::ClosePath && kindAt(i + 1) == Kind::MoveTo && kindAt(i + 2) == Kind::ClosePath;
  const Point first = mainPointForElementIndex(0);
  const bool strayTrailingMove = lastElement() == Kind::MoveTo && !(elements_.back().points[0] == first);
  if (!(n >= 3 && (leadingEmpty || emptyRun)) && !strayTrailingMove) return *this;

  VLEditIconsPath out;
  long i = leadingEmpty ? 2 : 0;
  while (i < n) {
    if (i + 2 < n && kindAt(i) == Kind::ClosePath && kindAt(i + 1) == Kind::MoveTo &&
        kindAt(i + 2) == Kind::ClosePath) {
      // Elements are pushed directly because append would add another move after each close. Of
      // close, move, close only the first close stays: move, line, close, move, close, move
      // becomes move, line, close, move.
      out.elements_.push_back(elementAt(i));
      i += 3;
      continue;
    }
    out.elements_.push_back(elementAt(i));
    ++i;
  }
  if (!out.isEmpty() && out.elements_.back().type == Kind::MoveTo) out.elements_.back().points[0] = first;
  return out;
}

// --- point markers ---------------------------------------------------------------------------

VLEditIconsPath::PointMarkers VLEditIconsPath::pointMarkers(bool withTailPoint) const {
  PointMarkers m;
  auto marker = [](Point p) { return Rect(p.x - 3, p.y - 3, 6, 6); };
  for (long i = 0; i < elementCount(); ++i) {
    const Element& e = elementAt(i);
    switch (e.type) {
      case Kind::MoveTo:
        // A last move normally only repeats a start that already has its square, so it is drawn
        // only on request.
        if (i == elementCount() - 1 && !withTailPoint) break;
        m.squares.push_back(marker(e.points[0]));
        break;
      case Kind::LineTo:
        m.squares.push_back(marker(e.points[0]));
        break;
      case Kind::CurveTo:
        m.circles.push_back(marker(e.points[2]));
        break;
      case Kind::ClosePath:
        break;
    }
  }
  // Only a list that ends in a curve has a tail; after a close the last element is a move. An end
  // at (10, 0) with its second control at (7, 4) puts the tail at (13, -4), where a smooth next
  // curve would have its first control.
  if (lastElement() == Kind::CurveTo) {
    const Element& e = elements_.back();
    m.tailStart = e.points[2];
    m.tailEnd = Point{2 * e.points[2].x - e.points[1].x, 2 * e.points[2].y - e.points[1].y};
  }
  return m;
}
