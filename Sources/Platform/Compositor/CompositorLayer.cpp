/*
 * Holds a layer's state twice: model_, which setters edit and getters read, and committed_, a
 * snapshot taken by commitChanges() and handed out by committedState(). Edits of that state go
 * through change(), which works under the compositor lock, stamps a version and registers the
 * layer with the CompositorTransaction, then announces the key after its own lock scope. Tree
 * edits do the same for both layers inside a transaction. Contents are set directly or drawn by
 * display(), and filters are copied on the way in and out, so callers do not share them with the
 * layer.
 */
#include "Platform/Compositor/CompositorLayer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Platform/Compositor/CompositorTransaction.h"
#include "Platform/Foundation/Log.h"
#include "Platform/ImageFilter/FilterValues.h"

namespace vl {

namespace {

// Both counters start at 1. Versions come from one counter for all layers and all kinds of change,
// so a later change has a higher number, even on another layer.
std::atomic<uint64_t> gNextLayerID{1};
std::atomic<uint64_t> gNextVersion{1};

using Lock = std::lock_guard<std::recursive_mutex>;

RGBAColor rgbaFromColor(const Color& c) { return {c.red(), c.green(), c.blue(), c.alpha()}; }

Value colorValue(const RGBAColor& c) {
  return Value(std::make_shared<ColorObject>(Color::rgb(c.red, c.green, c.blue, c.alpha)));
}

// Takes either colour object. A value that holds neither becomes transparent black, so setting
// such a value on a colour key clears the colour.
RGBAColor colorFrom(const Value& v) {
  if (auto o = v.objectAs<ColorObject>()) return rgbaFromColor(o->color());
  if (auto f = v.objectAs<FilterColor>()) return {f->red(), f->green(), f->blue(), f->alpha()};
  return {0, 0, 0, 0};
}

// Bounds' corner box under a transform.
Rect transformedBox(const AffineTransform& t, const Rect& r) {
  // All four corners are needed because a rotation can make any of them the outermost. A 10 by 20
  // box at the origin turned by (x, y) to (-y, x) gives the box (-20, 0) with size 20 by 10.
  Point c[4] = {t.transformPoint({r.minX(), r.minY()}), t.transformPoint({r.maxX(), r.minY()}),
                t.transformPoint({r.minX(), r.maxY()}), t.transformPoint({r.maxX(), r.maxY()})};
  double x0 = c[0].x, x1 = c[0].x, y0 = c[0].y, y1 = c[0].y;
  for (const Point& p : c) {
    x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
    y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
  }
  return Rect(x0, y0, x1 - x0, y1 - y0);
}

// The mapping of a layer's state to its superlayer's coordinates, before the
// superlayer's own flip.
AffineTransform toSuperlayer(const CompositorLayer::State& s) {
  // The anchor is a fraction of the bounds. Bounds (10, 0, 200, 100) with anchor (0.5, 0.5) give a
  // = (110, 50).
  Point a{s.bounds.origin.x + s.anchorPoint.x * s.bounds.size.width,
          s.bounds.origin.y + s.anchorPoint.y * s.bounds.size.height};
  // The order matters: the anchor goes to the origin first, so the transform turns and scales
  // about it, and then it is put on the position. With a = (110, 50), no transform and position
  // (300, 80), the bounds origin (10, 0) lands on (200, 30).
  AffineTransform m = AffineTransform::translation(-a.x, -a.y);
  m.append(s.transform);
  m.append(AffineTransform::translation(s.position.x, s.position.y));
  return m;
}

}  // namespace

// The false answer makes display() go on to draw the layer itself, so a delegate overrides this
// only to provide the contents in its own way.
bool CompositorLayerDelegate::displayLayer(CompositorLayer&) { return false; }
void CompositorLayerDelegate::drawLayer(CompositorLayer&, GraphicsContext&) {}
void CompositorLayerDelegate::layoutSublayersOfLayer(CompositorLayer&) {}

FilterPtr copyFilter(const FilterPtr& filter) { return filter ? filter->copy() : nullptr; }

VL_DEFINE_OBJECT(CompositorLayer, Object)

void CompositorLayer::registerProperties(ClassInfo& info) {
  using L = CompositorLayer;
  info.property(Keys::bounds, &L::bounds, &L::setBounds);
  info.property(Keys::position, &L::position, &L::setPosition);
  info.property(Keys::anchorPoint, &L::anchorPoint, &L::setAnchorPoint);
  info.property(Keys::zPosition, &L::zPosition, &L::setZPosition);
  info.property(Keys::frame, &L::frame, &L::setFrame);
  info.property(Keys::opacity, &L::opacity, &L::setOpacity);
  info.property(Keys::hidden, &L::isHidden, &L::setHidden);
  info.property(Keys::masksToBounds, &L::masksToBounds, &L::setMasksToBounds);
  info.property(Keys::geometryFlipped, &L::isGeometryFlipped, &L::setGeometryFlipped);
  info.property(Keys::contentsScale, &L::contentsScale, &L::setContentsScale);
  info.property(Keys::needsDisplayOnBoundsChange, &L::needsDisplayOnBoundsChange, &L::setNeedsDisplayOnBoundsChange);
  info.property(Keys::shadowOpacity, &L::shadowOpacity, &L::setShadowOpacity);
  info.property(Keys::shadowRadius, &L::shadowRadius, &L::setShadowRadius);
  info.property(Keys::shadowOffset, &L::shadowOffset, &L::setShadowOffset);
  info.property(Keys::borderWidth, &L::borderWidth, &L::setBorderWidth);
  info.property(Keys::name, &L::name, &L::setName);
  info.property(Keys::actions, &L::actions, &L::setActions);
  info.property(Keys::mask, &L::mask, &L::setMask);
  // Wraps a getter and setter pair so that the key carries a colour object while the layer stores
  // plain components.
  auto colorProperty = [&info](const char* key, RGBAColor (L::*get)() const, void (L::*set)(const RGBAColor&)) {
    info.add(
        key, [get](const Object& o) { return colorValue((static_cast<const L&>(o).*get)()); },
        [set](Object& o, const Value& v) { (static_cast<L&>(o).*set)(colorFrom(v)); });
  };
  colorProperty(Keys::backgroundColor, &L::backgroundColor, &L::setBackgroundColor);
  colorProperty(Keys::borderColor, &L::borderColor, &L::setBorderColor);
  // setShadowColor() is overloaded for Color, so the cast has to name the RGBAColor version.
  colorProperty(Keys::shadowColor, &L::shadowColor, static_cast<void (L::*)(const RGBAColor&)>(&L::setShadowColor));
  info.add(
      Keys::transform,
      [](const Object& o) { return Value(FilterTransform::make(static_cast<const L&>(o).transform())); },
      [](Object& o, const Value& v) { static_cast<L&>(o).setTransform(transformFromValue(v)); });
  info.add(
      Keys::contents, [](const Object& o) { return Value(static_cast<const L&>(o).contents()); },
      [](Object& o, const Value& v) { static_cast<L&>(o).setContents(v.objectAs<FilterImage>()); });
  info.add(
      Keys::filters,
      [](const Object& o) {
        Array a;
        for (auto& f : static_cast<const L&>(o).filters()) a.push_back(Value(f));
        return Value(std::move(a));
      },
      [](Object& o, const Value& v) {
        // Elements that are not filters are dropped, and the rest keep their order.
        std::vector<FilterPtr> list;
        for (const Value& e : v.arrayValue())
          if (auto f = e.objectAs<Filter>()) list.push_back(f);
        static_cast<L&>(o).setFilters(list);
      });
  info.add(
      Keys::backgroundFilters,
      [](const Object& o) {
        Array a;
        for (auto& f : static_cast<const L&>(o).backgroundFilters()) a.push_back(Value(f));
        return Value(std::move(a));
      },
      [](Object& o, const Value& v) {
        std::vector<FilterPtr> list;
        for (const Value& e : v.arrayValue())
          if (auto f = e.objectAs<Filter>()) list.push_back(f);
        static_cast<L&>(o).setBackgroundFilters(list);
      });
  info.add(
      Keys::compositingFilter, [](const Object& o) { return Value(static_cast<const L&>(o).compositingFilter()); },
      [](Object& o, const Value& v) {
        // A string is taken as a filter name and made into a filter with default inputs. Any other
        // value is taken as a filter object, and one that holds no filter removes the current one.
        if (v.isString())
          static_cast<L&>(o).setCompositingFilterName(v.stringValue());
        else
          static_cast<L&>(o).setCompositingFilter(v.objectAs<Filter>());
      });
  // Registered without a setter: the tree is changed only by the insert and remove methods, which
  // keep both ends of the link in step.
  info.add(Keys::sublayers, [](const Object& o) {
    Array a;
    for (auto& l : static_cast<const L&>(o).sublayers()) a.push_back(Value(l));
    return Value(std::move(a));
  });
  info.add(Keys::superlayer, [](const Object& o) { return Value(static_cast<const L&>(o).superlayer()); });
}

CompositorLayer::CompositorLayer() : id_(gNextLayerID++) {}

CompositorLayer::~CompositorLayer() = default;

// Stamps only model_. The caller must hold the compositor lock and must still register the layer,
// or the new version does not reach committed_.
void CompositorLayer::changed(Change kind) {
  switch (kind) {
    case Change::Content: model_.contentVersion = gNextVersion++; break;
    case Change::Placement: model_.placementVersion = gNextVersion++; break;
    case Change::Stack: model_.stackVersion = gNextVersion++; break;
    // The sublayer list: what it changes is seen through the sublayers' own versions.
    case Change::Sublayers: break;
  }
}

// The common path of the state setters. The edit runs under the lock and returns false when it
// changed nothing; then no version is stamped, nothing is registered and no key is announced. A
// null key skips only the announcement.
template <class F>
void CompositorLayer::change(Change kind, const char* key, F&& edit) {
  bool committedNow = false;
  {
    Lock g(compositorLock());
    if (!edit(model_)) return;
    changed(kind);
    auto self = std::static_pointer_cast<CompositorLayer>(weak_from_this().lock());
    if (!self) {
      // A layer not held by a shared pointer cannot wait for a commit.
      commitChanges();
      committedNow = true;
    } else if (!pending_ || CompositorTransaction::depth() == 0) {
      // Inside a transaction a layer registers once: pending_ stays true until commitChanges()
      // clears it, so ten edits in a row cause one registration. At depth 0 there is no later
      // commit to wait for, so pending_ stays false and each edit registers.
      pending_ = CompositorTransaction::depth() > 0;
      committedNow = CompositorTransaction::layerChanged(self);
    }
  }
  // Done after the scope above has ended, so that the commit work and the observers of the key do
  // not run under the lock taken here.
  if (committedNow) CompositorTransaction::didCommit();
  if (key) didChangeValueForKey(key);
}

// Copying State alone would share the filter objects, and setInput() edits those in place. The
// deep copies keep a committed state unchanged until the next commit. Sublayers, mask and contents
// stay shared pointers.
void CompositorLayer::commitChanges() {
  Lock g(compositorLock());
  State s = model_;
  s.filters = copyFilters(model_.filters);
  s.backgroundFilters = copyFilters(model_.backgroundFilters);
  s.compositingFilter = copyFilter(model_.compositingFilter);
  committed_ = std::move(s);
  pending_ = false;
}

CompositorLayer::State CompositorLayer::committedState() const {
  Lock g(compositorLock());
  return committed_;
}

// Keeps the order but leaves out null entries and filters that give no copy, so the result can be
// shorter than the input.
std::vector<FilterPtr> CompositorLayer::copyFilters(const std::vector<FilterPtr>& filters) {
  std::vector<FilterPtr> out;
  out.reserve(filters.size());
  for (auto& f : filters)
    if (auto c = copyFilter(f)) out.push_back(c);
  return out;
}

// ---- geometry ----

Rect CompositorLayer::bounds() const {
  Lock g(compositorLock());
  return model_.bounds;
}

void CompositorLayer::setBounds(const Rect& r) {
  bool resized = false;
  change(Change::Content, Keys::bounds, [&](State& s) {
    if (s.bounds == r) return false;
    // Compared before the assignment. Moving only the origin, say from (0, 0, 100, 50) to (10, 0,
    // 100, 50), is a content change but asks for neither drawing nor layout.
    resized = s.bounds.size != r.size;
    s.bounds = r;
    return true;
  });
  if (resized) {
    if (needsDisplayOnBoundsChange()) setNeedsDisplay();
    setNeedsLayout();
  }
}

Point CompositorLayer::position() const {
  Lock g(compositorLock());
  return model_.position;
}

void CompositorLayer::setPosition(Point p) {
  change(Change::Placement, Keys::position, [&](State& s) {
    if (s.position == p) return false;
    s.position = p;
    return true;
  });
}

Point CompositorLayer::anchorPoint() const {
  Lock g(compositorLock());
  return model_.anchorPoint;
}

void CompositorLayer::setAnchorPoint(Point p) {
  change(Change::Placement, Keys::anchorPoint, [&](State& s) {
    if (s.anchorPoint == p) return false;
    s.anchorPoint = p;
    return true;
  });
}

double CompositorLayer::zPosition() const {
  Lock g(compositorLock());
  return model_.zPosition;
}

void CompositorLayer::setZPosition(double z) {
  // Only the order among siblings changes, so this counts as Stack and leaves the content and
  // placement versions alone.
  change(Change::Stack, Keys::zPosition, [&](State& s) {
    if (s.zPosition == z) return false;
    s.zPosition = z;
    return true;
  });
}

// Not stored but worked out from bounds, anchor, transform and position. Under a rotation it is
// the box around the turned bounds, and the superlayer's flip is not included.
Rect CompositorLayer::frame() const {
  Lock g(compositorLock());
  return transformedBox(toSuperlayer(model_), model_.bounds);
}

void CompositorLayer::setFrame(const Rect& r) {
  Rect f = r.standardized();
  Point anchor;
  Rect b;
  {
    Lock g(compositorLock());
    anchor = model_.anchorPoint;
    b = model_.bounds;
  }
  // The transaction holds the two edits together, so no commit can show the new position with the
  // old size.
  CompositorTransaction::begin();
  // The position is where the anchor falls in the frame: frame (10, 20, 100, 50) with anchor (0.5,
  // 0.5) gives (60, 45). The bounds keep their origin, so scrolled content stays where it was.
  setPosition({f.origin.x + anchor.x * f.size.width, f.origin.y + anchor.y * f.size.height});
  setBounds(Rect(b.origin, f.size));
  CompositorTransaction::commit();
  // The two setters announce only their own keys, so the derived frame key is announced here, even
  // if neither of them changed anything.
  didChangeValueForKey(Keys::frame);
}

AffineTransform CompositorLayer::transform() const {
  Lock g(compositorLock());
  return model_.transform;
}

void CompositorLayer::setTransform(const AffineTransform& t) {
  change(Change::Placement, Keys::transform, [&](State& s) {
    if (s.transform == t) return false;
    s.transform = t;
    return true;
  });
}

bool CompositorLayer::isGeometryFlipped() const {
  Lock g(compositorLock());
  return model_.geometryFlipped;
}

void CompositorLayer::setGeometryFlipped(bool flipped) {
  change(Change::Content, Keys::geometryFlipped, [&](State& s) {
    if (s.geometryFlipped == flipped) return false;
    s.geometryFlipped = flipped;
    return true;
  });
}

AffineTransform CompositorLayer::affineTransformToSuperlayer() const {
  Lock g(compositorLock());
  AffineTransform m = toSuperlayer(model_);
  if (auto sup = model_.superlayer.lock()) {
    if (sup->model_.geometryFlipped) {
      const Rect& b = sup->model_.bounds;
      // Mirrors y within the superlayer's bounds as y' = minY + maxY - y. With bounds from 0 to
      // 100, y = 30 becomes 70.
      m.append(AffineTransform{1, 0, 0, -1, 0, b.minY() + b.maxY()});
    }
  }
  return m;
}

namespace {
// The mapping from a layer to the root of its tree.
AffineTransform toRoot(const CompositorLayer* layer, const CompositorLayer** root) {
  // Collects the steps from the inside out. The loop ends before the root's own step is added, so
  // the result is in the root's inner coordinates and ignores the root's position and transform.
  // Callers hold the compositor lock, so the tree does not change between steps.
  AffineTransform m;
  const CompositorLayer* l = layer;
  while (true) {
    auto sup = l->superlayer();
    if (!sup) break;
    m.append(l->affineTransformToSuperlayer());
    l = sup.get();
  }
  if (root) *root = l;
  return m;
}
}  // namespace

Point CompositorLayer::convertPointToLayer(Point p, const CompositorLayer* layer) const {
  Lock g(compositorLock());
  const CompositorLayer *r1 = nullptr, *r2 = nullptr;
  AffineTransform a = toRoot(this, &r1);
  // A null layer stands for the root of this tree, so the way up is the whole conversion.
  if (!layer) return a.transformPoint(p);
  AffineTransform b = toRoot(layer, &r2);
  if (r1 != r2) {
    logMessage("CompositorLayer: converting between layers of different trees");
    return p;
  }
  // The point goes up to the common root and down again by the inverse. A layer scaled to zero has
  // no inverse, and the point is then returned as it came.
  auto inv = b.inverted();
  if (!inv) return p;
  return inv->transformPoint(a.transformPoint(p));
}

Rect CompositorLayer::convertRectToLayer(const Rect& r, const CompositorLayer* layer) const {
  Lock g(compositorLock());
  const CompositorLayer *r1 = nullptr, *r2 = nullptr;
  AffineTransform a = toRoot(this, &r1);
  if (layer) {
    AffineTransform b = toRoot(layer, &r2);
    if (r1 != r2) {
      logMessage("CompositorLayer: converting between layers of different trees");
      return r;
    }
    auto inv = b.inverted();
    if (!inv) return r;
    // Both ways are joined into one transform and the box is taken once. Taking a box at the root
    // and another in the target would enlarge the result when a layer is rotated.
    a.append(*inv);
  }
  return transformedBox(a, r);
}

// Null again stands for the root. Otherwise this is the opposite conversion asked of the other
// layer, with the same answers for separate trees and missing inverses.
Rect CompositorLayer::convertRectFromLayer(const Rect& r, const CompositorLayer* layer) const {
  if (!layer) {
    Lock g(compositorLock());
    auto inv = toRoot(this, nullptr).inverted();
    return inv ? transformedBox(*inv, r) : r;
  }
  return layer->convertRectToLayer(r, this);
}

// ---- tree ----

std::vector<CompositorLayerPtr> CompositorLayer::sublayers() const {
  Lock g(compositorLock());
  return model_.sublayers;
}

CompositorLayerPtr CompositorLayer::superlayer() const {
  Lock g(compositorLock());
  return model_.superlayer.lock();
}

// The index is cut to the list's size later on, so SIZE_MAX always appends.
void CompositorLayer::addSublayer(const CompositorLayerPtr& layer) { insertSublayer(layer, SIZE_MAX); }

void CompositorLayer::insertSublayer(const CompositorLayerPtr& layer, size_t index) {
  if (!layer) return;
  bool inserted = false;
  // Taking the layer from its old superlayer and adding it to this one are separate edits. The
  // transaction makes them commit together, so the layer is not seen missing in between.
  CompositorTransaction::begin();
  {
    Lock g(compositorLock());
    bool cycle = false;
    // The walk starts at this layer itself, so it catches both a layer added to itself and one
    // added below its own descendant. Either would make the upward loops endless.
    for (const CompositorLayer* a = this; a && !cycle; a = a->model_.superlayer.lock().get()) cycle = a == layer.get();
    if (cycle) {
      logMessage("CompositorLayer: a layer cannot become a sublayer of itself or of its own sublayer");
    } else if (!weak_from_this().lock()) {
      // The sublayer keeps a weak pointer to its superlayer and the transaction takes a shared
      // one; neither can be had from a layer without a shared owner.
      logMessage("CompositorLayer: sublayers need a superlayer held by a shared pointer");
    } else {
      insertSublayerLocked(layer, index);
      inserted = true;
    }
  }
  CompositorTransaction::commit();
  if (inserted) didChangeValueForKey(Keys::sublayers);
}

// Expects the lock held, a transaction open, and the cycle and ownership checks done. It sets
// pending_ without looking at the depth, so without a transaction the flag would not match what
// change() expects.
void CompositorLayer::insertSublayerLocked(const CompositorLayerPtr& layer, size_t index) {
  auto self = std::static_pointer_cast<CompositorLayer>(weak_from_this().lock());
  // Removed first, so the index counts in the list without the layer. Moving A in [A, B, C] to
  // index 2 works on [B, C] and gives [B, C, A].
  layer->removeFromSuperlayerLocked();
  index = std::min(index, model_.sublayers.size());
  model_.sublayers.insert(model_.sublayers.begin() + std::ptrdiff_t(index), layer);
  changed(Change::Sublayers);
  if (!pending_) {
    pending_ = true;
    CompositorTransaction::layerChanged(self);
  }
  layer->model_.superlayer = self;
  // The layer's place among its siblings is new, so it gets a stack version. Its content and
  // placement versions stay, as its pixels and geometry did not change.
  layer->changed(Change::Stack);
  if (!layer->pending_) {
    layer->pending_ = true;
    CompositorTransaction::layerChanged(layer);
  }
}

void CompositorLayer::removeFromSuperlayer() {
  // Kept outside the lock scope so that the former superlayer is still there to announce its
  // sublayers after the commit.
  CompositorLayerPtr sup;
  CompositorTransaction::begin();
  {
    Lock g(compositorLock());
    sup = model_.superlayer.lock();
    if (sup) removeFromSuperlayerLocked();
  }
  CompositorTransaction::commit();
  if (sup) sup->didChangeValueForKey(Keys::sublayers);
}

// Needs the lock and an open transaction, like insertSublayerLocked(). It does nothing without a
// superlayer, so that method can call it for a layer that is new to any tree.
void CompositorLayer::removeFromSuperlayerLocked() {
  auto sup = model_.superlayer.lock();
  if (!sup) return;
  auto& list = sup->model_.sublayers;
  auto it = std::find_if(list.begin(), list.end(), [this](const CompositorLayerPtr& l) { return l.get() == this; });
  if (it != list.end()) list.erase(it);
  sup->changed(Change::Sublayers);
  if (!sup->pending_) {
    sup->pending_ = true;
    CompositorTransaction::layerChanged(sup);
  }
  model_.superlayer.reset();
  changed(Change::Stack);
  if (auto self = std::static_pointer_cast<CompositorLayer>(weak_from_this().lock()); self && !pending_) {
    pending_ = true;
    CompositorTransaction::layerChanged(self);
  }
}

std::vector<CompositorLayerPtr> CompositorLayer::sublayersInDrawingOrder() const {
  std::vector<CompositorLayerPtr> list = sublayers();
  // The sort is stable, so equal zPositions keep their sublayer order: A, B, C with 1, 0, 1 come
  // out as B, A, C. It works on a copy and leaves the model's list as it is.
  std::stable_sort(list.begin(), list.end(),
                   [](const CompositorLayerPtr& a, const CompositorLayerPtr& b) { return a->zPosition() < b->zPosition(); });
  return list;
}

CompositorLayerPtr CompositorLayer::mask() const {
  Lock g(compositorLock());
  return model_.mask;
}

void CompositorLayer::setMask(const CompositorLayerPtr& mask) {
  if (mask.get() == this) {
    logMessage("CompositorLayer: a layer cannot be its own mask");
    return;
  }
  // A mask is only referenced: it gets no superlayer and does not appear in sublayers().
  change(Change::Content, Keys::mask, [&](State& s) {
    if (s.mask == mask) return false;
    s.mask = mask;
    return true;
  });
}

// ---- contents ----

FilterImagePtr CompositorLayer::contents() const {
  Lock g(compositorLock());
  return model_.contents;
}

void CompositorLayer::setContents(const FilterImagePtr& image) {
  change(Change::Content, Keys::contents, [&](State& s) {
    // Compares the pointers and not the pixels, so passing the same image object again is no
    // change.
    if (s.contents == image) return false;
    s.contents = image;
    // The coverage was measured on the former pixels. An unset value says that nothing is known
    // about the new image.
    s.contentsCoverage.reset();
    return true;
  });
}

std::optional<Rect> CompositorLayer::contentsCoverage() const {
  Lock g(compositorLock());
  return model_.contentsCoverage;
}

// Finds the smallest box around pixels that are not all zero, in pixels with y counted from the
// bottom. In a 4 by 3 image whose only such pixel is x = 1 in the top row, x0 = x1 = 1 and top =
// bottom = 0, which gives (1, 2, 1, 1). An image of zeros gives an empty box.
Rect CompositorLayer::nonZeroBox(const uint8_t* rgba, int width, int height, size_t bytesPerRow) {
  int x0 = width, x1 = -1, top = -1, bottom = -1;
  for (int row = 0; row < height; ++row) {
    const uint8_t* p = rgba + size_t(row) * bytesPerRow;
    auto zero = [p](int x) {
      uint32_t v;
      // memcpy() reads the four bytes as one word without asking for alignment. The byte order
      // does not matter for a test against zero.
      std::memcpy(&v, p + size_t(x) * 4, 4);
      return v == 0;
    };
    int a = 0;
    while (a < width && zero(a)) ++a;
    if (a == width) continue;
    // Needs no lower bound: the row has a non-zero pixel at a, so the scan stops there at the
    // latest.
    int b = width - 1;
    while (zero(b)) --b;
    x0 = std::min(x0, a), x1 = std::max(x1, b);
    if (top < 0) top = row;
    bottom = row;
  }
  if (top < 0) return Rect();
  // Row `row` from the top is y = height - 1 - row.
  return Rect(x0, height - 1 - bottom, x1 - x0 + 1, bottom - top + 1);
}

void CompositorLayer::setContentsPixels(const uint8_t* rgba, int width, int height, size_t bytesPerRow) {
  // A row needs at least four bytes per pixel, so width 10 asks for 40, and padding is allowed.
  // Rejected input also clears the contents, so the old picture does not stay.
  if (!rgba || width <= 0 || height <= 0 || bytesPerRow < size_t(width) * 4) {
    logMessage("CompositorLayer: contents pixels rejected (%dx%d, %zu bytes per row)", width, height, bytesPerRow);
    setContents(nullptr);
    return;
  }
  // The image is made and the pixels are scanned before change() takes the lock, so other users of
  // the lock do not wait for work that grows with the picture.
  FilterImagePtr image = FilterImage::imageWithBitmap(rgba, width, height, bytesPerRow, BitmapFormat::RGBA8Premultiplied);
  const Rect covered = nonZeroBox(rgba, width, height, bytesPerRow);
  change(Change::Content, Keys::contents, [&](State& s) {
    s.contents = image;
    s.contentsCoverage = covered;
    // There is no comparison here: each call makes a new image and counts as a content change,
    // even for equal pixels.
    return true;
  });
}

double CompositorLayer::contentsScale() const {
  Lock g(compositorLock());
  return model_.contentsScale;
}

void CompositorLayer::setContentsScale(double scale) {
  // Written as a negation so that NaN, which fails every comparison, is refused along with zero
  // and negative scales.
  if (!(scale > 0) || !std::isfinite(scale)) {
    logMessage("CompositorLayer: contents scale %g ignored", scale);
    return;
  }
  change(Change::Content, Keys::contentsScale, [&](State& s) {
    if (s.contentsScale == scale) return false;
    s.contentsScale = scale;
    return true;
  });
}

void CompositorLayer::setDrawCallback(DrawCallback callback) {
  {
    Lock g(compositorLock());
    draw_ = std::move(callback);
  }
  setNeedsDisplay();
}

std::shared_ptr<CompositorLayerDelegate> CompositorLayer::delegate() const {
  Lock g(compositorLock());
  return delegate_.lock();
}

void CompositorLayer::setDelegate(const std::shared_ptr<CompositorLayerDelegate>& delegate) {
  // Only a weak reference is stored, so the caller has to keep the delegate alive. Once it is
  // gone, delegate() answers null.
  Lock g(compositorLock());
  delegate_ = delegate;
}

void CompositorLayer::setNeedsDisplay() {
  // exchange() returns the former flag, so repeated requests before the next display reach the
  // transaction only once.
  if (!needsDisplay_.exchange(true)) CompositorTransaction::didRequestDisplay();
}
bool CompositorLayer::needsDisplay() const { return needsDisplay_; }

void CompositorLayer::displayIfNeeded() {
  if (needsDisplay_.exchange(false)) display();
}

void CompositorLayer::display() {
  // Cleared before any drawing starts, so a request made while drawing remains set for the next
  // pass.
  needsDisplay_ = false;
  auto d = delegate();
  // A delegate that answers true has dealt with the contents itself, and the bitmap path is
  // skipped.
  if (d && d->displayLayer(*this)) return;
  bool hasDraw;
  Rect b;
  double scale;
  bool flipped;
  {
    // Copies what the drawing needs, since the callback and the delegate are called without this
    // lock.
    Lock g(compositorLock());
    hasDraw = bool(draw_);
    b = model_.bounds;
    scale = model_.contentsScale;
    flipped = model_.geometryFlipped;
  }
  // Nothing draws this layer: its contents stay as they were set.
  if (!hasDraw && !d) return;
  // Sizes round up so that a partly covered pixel is kept. The small subtraction absorbs
  // floating-point noise: 100 * 1.1 comes out slightly above 110 and would otherwise give 111
  // pixels.
  const double w = std::ceil(b.size.width * scale - 1e-9), h = std::ceil(b.size.height * scale - 1e-9);
  // The negated test also catches NaN. Sizes under one pixel and sizes above the limit both clear
  // the contents, but only the large ones are logged; exactly 32768 still draws.
  if (!(w >= 1 && h >= 1) || w > 32768 || h > 32768) {
    if (w > 32768 || h > 32768) logMessage("CompositorLayer: %gx%g pixels are too large to draw", w, h);
    setContents(nullptr);
    return;
  }
  auto ctx = GraphicsContext::bitmap(int(w), int(h), scale, flipped);
  if (!ctx) {
    logMessage("CompositorLayer: no bitmap for %gx%g pixels", w, h);
    return;
  }
  // Moves the bounds origin to the origin of the bitmap, so drawing code works in the layer's own
  // coordinates even when the bounds are scrolled.
  ctx->concat(AffineTransform::translation(-b.origin.x, -b.origin.y));
  drawInContext(*ctx);
  ctx->finish();
  std::vector<uint8_t> px = ctx->copyPixels(PixelFormat::RGBA8888Premultiplied);
  // Drawn contents are redrawn over the whole bounds.
  setContents(FilterImage::imageWithBitmap(px.data(), int(w), int(h), size_t(w) * 4, BitmapFormat::RGBA8Premultiplied));
}

void CompositorLayer::drawInContext(GraphicsContext& context) {
  // The callback is copied and then called outside the lock, so it may replace itself while it
  // runs. It takes precedence: with a callback set, the delegate's drawLayer() is not called.
  DrawCallback draw;
  {
    Lock g(compositorLock());
    draw = draw_;
  }
  if (draw) {
    draw(context);
    return;
  }
  if (auto d = delegate()) d->drawLayer(*this, context);
}

bool CompositorLayer::needsDisplayOnBoundsChange() const {
  Lock g(compositorLock());
  return needsDisplayOnBoundsChange_;
}

void CompositorLayer::setNeedsDisplayOnBoundsChange(bool on) {
  Lock g(compositorLock());
  // This only steers later setBounds() calls and is not part of State, so there is no version, no
  // commit and no redraw now.
  needsDisplayOnBoundsChange_ = on;
}

void CompositorLayer::setNeedsLayout() { needsLayout_ = true; }
bool CompositorLayer::needsLayout() const { return needsLayout_; }

void CompositorLayer::layoutIfNeeded() {
  // The flag is cleared first, so a request made during the layout is kept. This layer goes before
  // its sublayers: sizes it gives them mark them for layout, and the loop below handles that in
  // the same pass. The loop also runs when this layer itself needed nothing.
  if (needsLayout_.exchange(false)) layoutSublayers();
  for (auto& s : sublayers()) s->layoutIfNeeded();
}

void CompositorLayer::layoutSublayers() {
  if (auto d = delegate()) d->layoutSublayersOfLayer(*this);
}

// ---- look ----

#define VL_SIMPLE_PROPERTY(Type, getter, setter, field, kind, key)       \
  Type CompositorLayer::getter() const {                                  \
    Lock g(compositorLock());                                             \
    return model_.field;                                                  \
  }                                                                       \
  void CompositorLayer::setter(Type v) {                                  \
    change(Change::kind, key, [&](State& s) {                             \
      if (s.field == v) return false;                                     \
      s.field = v;                                                        \
      return true;                                                        \
    });                                                                   \
  }

// Each line makes a locked getter and a setter that ignores equal values. Hiding is a Placement
// change like opacity, while the other four change how the layer itself is drawn and count as
// Content.
VL_SIMPLE_PROPERTY(bool, isHidden, setHidden, hidden, Placement, Keys::hidden)
VL_SIMPLE_PROPERTY(bool, masksToBounds, setMasksToBounds, masksToBounds, Content, Keys::masksToBounds)
VL_SIMPLE_PROPERTY(double, borderWidth, setBorderWidth, borderWidth, Content, Keys::borderWidth)
VL_SIMPLE_PROPERTY(double, shadowRadius, setShadowRadius, shadowRadius, Content, Keys::shadowRadius)
VL_SIMPLE_PROPERTY(Size, shadowOffset, setShadowOffset, shadowOffset, Content, Keys::shadowOffset)

#undef VL_SIMPLE_PROPERTY

double CompositorLayer::opacity() const {
  Lock g(compositorLock());
  return model_.opacity;
}

void CompositorLayer::setOpacity(double opacity) {
  // clamp() cannot order a NaN and would let it through, so it is turned into fully transparent
  // first.
  if (std::isnan(opacity)) opacity = 0;
  opacity = std::clamp(opacity, 0.0, 1.0);
  change(Change::Placement, Keys::opacity, [&](State& s) {
    if (s.opacity == opacity) return false;
    s.opacity = opacity;
    return true;
  });
}

double CompositorLayer::shadowOpacity() const {
  Lock g(compositorLock());
  return model_.shadowOpacity;
}

void CompositorLayer::setShadowOpacity(double opacity) {
  if (std::isnan(opacity)) opacity = 0;
  opacity = std::clamp(opacity, 0.0, 1.0);
  // Unlike the layer's own opacity, which is a Placement change, the shadow's opacity counts as
  // Content.
  change(Change::Content, Keys::shadowOpacity, [&](State& s) {
    if (s.shadowOpacity == opacity) return false;
    s.shadowOpacity = opacity;
    return true;
  });
}

RGBAColor CompositorLayer::backgroundColor() const {
  Lock g(compositorLock());
  return model_.backgroundColor;
}

void CompositorLayer::setBackgroundColor(const RGBAColor& c) {
  change(Change::Content, Keys::backgroundColor, [&](State& s) {
    if (s.backgroundColor == c) return false;
    s.backgroundColor = c;
    return true;
  });
}

RGBAColor CompositorLayer::borderColor() const {
  Lock g(compositorLock());
  return model_.borderColor;
}

void CompositorLayer::setBorderColor(const RGBAColor& c) {
  change(Change::Content, Keys::borderColor, [&](State& s) {
    if (s.borderColor == c) return false;
    s.borderColor = c;
    return true;
  });
}

RGBAColor CompositorLayer::shadowColor() const {
  Lock g(compositorLock());
  return model_.shadowColor;
}

void CompositorLayer::setShadowColor(const RGBAColor& c) {
  change(Change::Content, Keys::shadowColor, [&](State& s) {
    if (s.shadowColor == c) return false;
    s.shadowColor = c;
    return true;
  });
}

void CompositorLayer::setShadowColor(const Color& c) { setShadowColor(rgbaFromColor(c)); }

std::string CompositorLayer::name() const {
  Lock g(compositorLock());
  return name_;
}

void CompositorLayer::setName(const std::string& name) {
  {
    Lock g(compositorLock());
    // The name is kept outside State, so a new one is announced to observers but needs no version
    // and no commit.
    if (name_ == name) return;
    name_ = name;
  }
  didChangeValueForKey(Keys::name);
}

Dictionary CompositorLayer::actions() const {
  Lock g(compositorLock());
  return actions_;
}

void CompositorLayer::setActions(const Dictionary& actions) {
  {
    Lock g(compositorLock());
    // Not compared with the former dictionary, so the key is announced on every call.
    actions_ = actions;
  }
  didChangeValueForKey(Keys::actions);
}

// ---- filters ----

std::vector<FilterPtr> CompositorLayer::filters() const {
  Lock g(compositorLock());
  // The caller gets copies, so editing one of them does not reach the layer. Changes go through
  // setFilters() or setFilterInput().
  return copyFilters(model_.filters);
}

void CompositorLayer::setFilters(const std::vector<FilterPtr>& filters) { assignFilters(filters, false); }

std::vector<FilterPtr> CompositorLayer::backgroundFilters() const {
  Lock g(compositorLock());
  return copyFilters(model_.backgroundFilters);
}

void CompositorLayer::setBackgroundFilters(const std::vector<FilterPtr>& filters) { assignFilters(filters, true); }

// Serves both filter lists. The copies are made before change() takes the lock; null entries are
// skipped silently, while filters that cannot be copied are logged.
void CompositorLayer::assignFilters(const std::vector<FilterPtr>& filters, bool background) {
  std::vector<FilterPtr> copies;
  for (auto& f : filters) {
    if (!f) continue;
    if (auto c = copyFilter(f))
      copies.push_back(c);
    else
      logMessage("CompositorLayer: filter \"%s\" cannot be copied and is left out", f->registeredName().c_str());
  }
  change(Change::Content, background ? Keys::backgroundFilters : Keys::filters, [&](State& s) {
    auto& list = background ? s.backgroundFilters : s.filters;
    // Only empty to empty counts as no change. Other lists are not compared, so setting equal
    // filters again still makes a new content version.
    if (list.empty() && copies.empty()) return false;
    list = std::move(copies);
    return true;
  });
}

// With several filters of one name the first in the list is answered, as a copy. An unknown name
// gives null.
FilterPtr CompositorLayer::filterNamed(const std::string& name) const {
  Lock g(compositorLock());
  for (auto& f : model_.filters)
    if (f->name() == name) return copyFilter(f);
  return nullptr;
}

bool CompositorLayer::setFilterInput(const std::string& filterName, const std::string& inputKey, const Value& value) {
  return setInput(false, filterName, inputKey, value);
}

bool CompositorLayer::setBackgroundFilterInput(const std::string& filterName, const std::string& inputKey,
                                               const Value& value) {
  return setInput(true, filterName, inputKey, value);
}

// Edits the first filter of that name in place, without replacing the list. The committed state
// has copies of its own and keeps the old input until the next commit. The result tells whether
// the filter was found, so it is true even when the input already had that value.
bool CompositorLayer::setInput(bool background, const std::string& filterName, const std::string& inputKey,
                               const Value& value) {
  bool found = false;
  change(Change::Content, background ? Keys::backgroundFilters : Keys::filters, [&](State& s) {
    for (auto& f : background ? s.backgroundFilters : s.filters) {
      if (f->name() != filterName) continue;
      found = true;
      if (f->inputValue(inputKey) == value) return false;
      f->setValueForKey(value, inputKey);
      return true;
    }
    return false;
  });
  if (!found) logMessage("CompositorLayer: no filter named \"%s\" for input \"%s\"", filterName.c_str(), inputKey.c_str());
  return found;
}

FilterPtr CompositorLayer::compositingFilter() const {
  Lock g(compositorLock());
  return copyFilter(model_.compositingFilter);
}

void CompositorLayer::setCompositingFilter(const FilterPtr& filter) {
  FilterPtr copy = copyFilter(filter);
  change(Change::Placement, Keys::compositingFilter, [&](State& s) {
    // Only null to null is no change, since a copy is a different object each time. The filter
    // acts on how the layer meets what is below it, and the change is counted as Placement.
    if (!s.compositingFilter && !copy) return false;
    s.compositingFilter = copy;
    return true;
  });
}

void CompositorLayer::setCompositingFilterName(const std::string& name) {
  // An empty name removes the filter, and so does a name for which withName() gives null.
  FilterPtr f = name.empty() ? nullptr : Filter::withName(name);
  if (f) f->setDefaults();
  setCompositingFilter(f);
}

namespace {
// Splits "filters.<name>[.<rest>]" or "backgroundFilters.<name>[.<rest>]".
bool splitFilterPath(std::string_view keyPath, bool& background, std::string_view& name, std::string_view& rest) {
  // "filters.blur.inputRadius" gives the name "blur" and the rest "inputRadius"; "filters.blur"
  // gives an empty rest. The results are views into keyPath and must not outlive its text.
  constexpr std::string_view f = "filters.", b = "backgroundFilters.";
  std::string_view tail;
  if (keyPath.substr(0, f.size()) == f) {
    background = false, tail = keyPath.substr(f.size());
  } else if (keyPath.substr(0, b.size()) == b) {
    background = true, tail = keyPath.substr(b.size());
  } else {
    return false;
  }
  size_t dot = tail.find('.');
  // Without a dot the position is npos, and substr() then takes the whole tail as the name.
  name = tail.substr(0, dot);
  rest = dot == std::string_view::npos ? std::string_view() : tail.substr(dot + 1);
  return true;
}
}  // namespace

Value CompositorLayer::valueForKeyPath(std::string_view keyPath) const {
  bool background;
  std::string_view name, rest;
  // Paths without a filter prefix go to the base class, which handles the registered properties.
  if (!splitFilterPath(keyPath, background, name, rest)) return Object::valueForKeyPath(keyPath);
  FilterPtr found;
  {
    Lock g(compositorLock());
    for (auto& f : background ? model_.backgroundFilters : model_.filters)
      if (f->name() == name) found = copyFilter(f);
  }
  // A missing filter gives a null value. A path that ends at the name gives the filter copy
  // itself, and a longer one is looked up in that copy after the lock is released.
  if (!found) return Value();
  if (rest.empty()) return Value(found);
  return found->valueForKeyPath(rest);
}

void CompositorLayer::setValueForKeyPath(const Value& value, std::string_view keyPath) {
  bool background;
  std::string_view name, rest;
  if (!splitFilterPath(keyPath, background, name, rest)) {
    Object::setValueForKeyPath(value, keyPath);
    return;
  }
  // Writing needs exactly one key after the filter's name. "filters.blur.inputRadius" passes,
  // while "filters.blur" and "filters.blur.a.b" are logged and change nothing.
  if (rest.empty() || rest.find('.') != std::string_view::npos) {
    logMessage("CompositorLayer: key path \"%.*s\" names no filter input", int(keyPath.size()), keyPath.data());
    return;
  }
  setInput(background, std::string(name), std::string(rest), value);
}

}  // namespace vl
