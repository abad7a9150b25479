/*
 * Draws a 2D style into a compositor layer and keeps up to two sibling layers, for glow and inner
 * shadow, that show the same drawn image through a filter. makeWithStyle puts the layer into its
 * parent and calls setDelegate, which observes the model; changes arrive in updateLayer, which
 * chooses by key and sender between a new look, a move, a new frame and a fresh drawing.
 * drawContent draws and then asks the siblings to display, and displayLayer hands them the image
 * and the filter inputs. Placement and effects are read from the style's effect chain.
 */
#include "Core3/VLCALayer.h"

#include <cmath>
#include <cstring>
#include <numbers>

#include "Core3/VL3DataProvider2D.h"
#include "Core3/VL3GlowUnit.h"
#include "Core3/VL3InnerShadowUnit.h"
#include "Core3/VL3Layer.h"
#include "Core3/VL3StrokeUnit.h"
#include "Core3/VL3StyleUnit2D.h"
#include "Core3/VLEffectChain.h"
#include "Filters/VLEffectFilters.h"
#include "Platform/Compositor/CompositorTransaction.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/MainThread.h"
#include "Platform/ImageFilter/FilterContext.h"
#include "Platform/ImageFilter/FilterValues.h"
#include "VelloraGraphicsContextAdditions.h"

VL_DEFINE_OBJECT(VLCALayer, vl::CompositorLayer)

void VLCALayer::registerProperties(vl::ClassInfo&) {}

namespace {

namespace K = VLEffectKeys;
using Kind = VLEffectPassKind;

// A sibling's filter inputs from its pass, lengths in the layer's pixels;
// numbers go to the filter as 32-bit floats.
void setFilterInputs(vl::CompositorLayer& sibling, const VLEffectPass& pass, double pixelsPerUnit) {
  vl::CompositorTransaction::Scope transaction(true);
  // The key path reaches into the filter already set on the sibling, found by its label, so new
  // inputs do not need a new filter.
  const std::string prefix = "filters." + pass.filterLabel + ".";
  for (const VLEffectInput& in : pass.inputs) {
    vl::Value v = pass.scaledInput(in, pixelsPerUnit);
    // Only plain numbers are narrowed; a value of another type goes on as scaledInput returned it.
    if (v.type() == vl::Value::Type::Real || v.type() == vl::Value::Type::Integer) v = vl::Value(v.floatValue());
    sibling.setValueForKeyPath(v, prefix + in.key);
  }
}

}  // namespace

// Runs for every new layer, so registerFilters has to stand repeated calls. The filters must be
// known before makeSibling asks a pass for one.
VLCALayer::VLCALayer() { VLEffectFilters::registerFilters(); }

// The parent can keep the siblings longer than this layer lives, so they must not go on naming it
// as their delegate.
VLCALayer::~VLCALayer() {
  for (auto* sibling : {&dependentLayer_, &dependentLayer2_})
    if (*sibling) (*sibling)->setDelegate(std::shared_ptr<vl::CompositorLayerDelegate>());
}

// Asked of the style at each use and not kept here. Without a style the chain is empty, so callers
// test pass() for null or passes() for empty.
VLEffectChain VLCALayer::effectChain() const {
  auto style = this->style();
  return style ? style->effectChainForLayer(style->layer()) : VLEffectChain();
}

std::shared_ptr<VLCALayer> VLCALayer::self() {
  // Null until a shared_ptr owns the layer, and again during destruction, so neither the
  // constructor nor the destructor can use it. That is why the setup lives in makeWithStyle.
  return std::static_pointer_cast<VLCALayer>(std::static_pointer_cast<vl::CompositorLayer>(weak_from_this().lock()));
}

std::shared_ptr<VLCALayer> VLCALayer::makeWithStyle(const std::shared_ptr<VL3StyleUnit2D>& style, const vl::Rect& rect,
                                                    vl::CompositorLayer* parent, double z) {
  if (!style || !parent) {
    VLLog("A drawing layer needs a style and a parent layer");
    return nullptr;
  }
  auto layer = std::make_shared<VLCALayer>();
  layer->setFrame(style->drawingBounds(rect, VL3StyleUnit2D::kBoundsStroke | VL3StyleUnit2D::kBoundsGlow |
                                                 VL3StyleUnit2D::kBoundsGap));
  layer->setContentsScale(parent->contentsScale());
  // The layer joins its parent before setDelegate, which looks up superlayer() to find the layers
  // it observes.
  parent->addSublayer(layer);
  // Set before the siblings are made, since makeSibling adds its offset to zPosition().
  layer->vl::CompositorLayer::setZPosition(z);
  layer->setAnchorPoint({0, 0});
  layer->setDelegate(style);
  // The chain needs the style that setDelegate has just stored; asked for earlier it would be
  // empty and no sibling would be made.
  const VLEffectChain chain = layer->effectChain();
  if (const VLEffectPass* glow = chain.pass(Kind::Glow)) {
    layer->makeDependentLayer();
    parent->addSublayer(layer->dependentLayer_);
    // The sibling is made even when the glow is off and only hidden, so that turning the glow on
    // later finds it in place.
    layer->dependentLayer_->setHidden(!glow->on);
    // setDelegate already observes the glow unit, so this comes back through updateLayer and marks
    // the new sibling for display.
    style->glowUnit()->setCacheInvalidate();
  }
  if (const VLEffectPass* inner = chain.pass(Kind::InnerShadow)) {
    layer->makeDependentLayer2();
    parent->addSublayer(layer->dependentLayer2_);
    layer->dependentLayer2_->setHidden(!inner->on);
  }
  layer->setTransform(vl::AffineTransform());
  // Works out the frame again, now with the anchor at (0, 0) and the shown siblings in the parent,
  // which the first setFrame and setDelegate came too early for.
  layer->updateSize();
  layer->applyLook();
  style->setCacheInvalidate();
  return layer;
}

// --- delegate ------------------------------------------------------------------

namespace {
using LayerKeys = VL3Layer::Keys;
using StyleKeys = VL3StyleUnit2D::Keys;
using GlowKeys = VL3GlowUnit::Keys;
using InnerKeys = VL3InnerShadowUnit::Keys;
using StrokeKeys = VL3StrokeUnit::Keys;
using ProviderKeys = VL3DataProvider2D::Keys;
}  // namespace

// The list passed in holds the observation: delegateObservations_ for the layers above and the
// style, modelObservations_ for the model layer, the units and the provider. The callback keeps
// only a weak reference, so observing does not keep this layer alive. The source pointer tells
// updateLayer who sent the change, as several objects share key names.
void VLCALayer::observe(vl::Object& object, const char* key, std::vector<vl::Observation>& into) {
  std::weak_ptr<VLCALayer> weak = self();
  vl::Object* source = &object;
  std::string k = key;
  into.push_back(object.observe(k, [weak, source, k](const vl::Value& value) {
    auto me = weak.lock();
    if (!me) return;
    // Objects publish only invalidation: a "cacheValid" of YES asks for nothing.
    if (k == StyleKeys::cacheValid && value.boolValue()) return;
    auto style = me->style();
    me->updateLayer(style ? style->layer() : nullptr, k, source);
  }));
}

void VLCALayer::setDelegate(const std::shared_ptr<VL3StyleUnit2D>& style) {
  // Both lists are emptied before the style is replaced, so no callback set up for the old style
  // acts on the new one.
  delegateObservations_.clear();
  removeObservers();
  style_ = style;
  if (!style) {
    // Without a style there is nothing to draw or observe; the observations are already gone.
    setDrawCallback(nullptr);
    return;
  }
  std::weak_ptr<VLCALayer> weak = self();
  setDrawCallback([weak](vl::GraphicsContext& context) {
    if (auto me = weak.lock()) me->drawContent(context);
  });
  // These two observations depend on the tree as it is now: a layer without a parent gets neither,
  // and one whose parent has no superlayer gets only the contents scale.
  if (auto parent = superlayer()) {
    observe(*parent, Keys::contentsScale, delegateObservations_);
    if (auto root = parent->superlayer()) observe(*root, Keys::bounds, delegateObservations_);
  }
  observe(*style, StyleKeys::cacheValid, delegateObservations_);
  if (VL3Layer* layer = style->layer()) {
    for (const char* key : {LayerKeys::angle, LayerKeys::flipX, LayerKeys::flipY, LayerKeys::visible,
                            LayerKeys::opacity, LayerKeys::originPoint, LayerKeys::size, LayerKeys::compositeOperation,
                            LayerKeys::hueAngle, LayerKeys::colorSaturation, LayerKeys::colorBrightness,
                            LayerKeys::colorize, LayerKeys::tag})
      observe(*layer, key, modelObservations_);
  }
  if (const auto& glow = style->glowUnit())
    for (const char* key : {GlowKeys::cacheValid, GlowKeys::isGlow, GlowKeys::compositeOperationIndex, GlowKeys::width,
                            GlowKeys::blur})
      observe(*glow, key, modelObservations_);
  if (const auto& inner = style->innerShadowUnit())
    for (const char* key : {InnerKeys::cacheValid, InnerKeys::isInnerShadow, InnerKeys::width, InnerKeys::blur,
                            InnerKeys::offset, InnerKeys::azimuth, InnerKeys::compositeOperationIndex})
      observe(*inner, key, modelObservations_);
  if (const auto& shadow = style->shadowUnit()) observe(*shadow, StyleKeys::cacheValid, modelObservations_);
  if (const auto& stroke = style->strokeUnit())
    for (const char* key : {StrokeKeys::strokeList, StrokeKeys::isStroke}) observe(*stroke, key, modelObservations_);
  if (const auto& provider = style->dataProvider())
    observe(*provider, ProviderKeys::postEffectPath, modelObservations_);
  // Observations report later changes only, so the present state of the model is applied here
  // once.
  updateShadow();
  initializeWithLayer(style->layer());
}

void VLCALayer::removeObservers() { modelObservations_.clear(); }

void VLCALayer::removeFromSuperlayer() {
  // Observations end and the style goes before the layer leaves the tree, so no model change can
  // start an update on a layer being taken out.
  delegateObservations_.clear();
  removeObservers();
  style_.reset();
  setDrawCallback(nullptr);
  vl::CompositorLayer::removeFromSuperlayer();
}

// --- drawing -------------------------------------------------------------------

vl::Rect VLCALayer::visibleRect() const {
  // The visible area is taken from the layer two levels up. With fewer levels the result is an
  // empty rectangle.
  auto parent = superlayer();
  auto root = parent ? parent->superlayer() : nullptr;
  if (!root) return {};
  vl::Rect visible = root->frame();
  const vl::Rect rootBounds = root->bounds();
  // Moving the frame by the bounds origin follows scrolling: a root frame of (0, 0, 800, 600) with
  // a bounds origin of (100, 50) shows (100, 50, 800, 600).
  visible.origin.x += rootBounds.origin.x;
  visible.origin.y += rootBounds.origin.y;
  return root->convertRectToLayer(visible, this);
}

void VLCALayer::drawContent(vl::GraphicsContext& context) {
  auto style = this->style();
  VL3Layer* layer = style ? style->layer() : nullptr;
  // Returns before any state is pushed, so the save and push below stay matched with their restore
  // and pop.
  if (!layer) return;
  context.saveGraphicsState();
  VelloraGraphicsContextAdditions::pushCurrentContext(&context);
  const vl::Rect clip = visibleRect();
  // The unrotated frame: anchored at (0, 0), the position is its origin.
  const vl::Rect b = bounds();
  const vl::Point anchor = anchorPoint();
  const vl::Point frameOrigin{position().x - anchor.x * b.size.width, position().y - anchor.y * b.size.height};
  // An inner save keeps the clear operator from staying in force for the style's drawing. The fill
  // erases what an earlier drawing left.
  context.saveGraphicsState();
  context.setCompositingOperator(CAIRO_OPERATOR_CLEAR);
  context.fillRect(b);
  context.restoreGraphicsState();
  // The layer's rectangle is the chain's placement, as the frame's is.
  const VLEffectChain chain = effectChain();
  if (const VLEffectPass* placement = chain.pass(Kind::Placement)) {
    // The placement is in the parent's coordinates and is moved into this layer's own. With an
    // origin of (100, 80), a frame origin of (90, 70) and a bounds origin of (0, 0), the style
    // draws at (10, 10), which leaves the margin for strokes and glow.
    const vl::Point origin = placement->input(K::kOrigin).pointValue();
    const vl::Rect rect(vl::Point{origin.x - frameOrigin.x + b.origin.x, origin.y - frameOrigin.y + b.origin.y},
                        placement->input(K::kSize).sizeValue());
    style->draw(rect, static_cast<float>(contentsScale()), clip);
  }
  VelloraGraphicsContextAdditions::popCurrentContext();
  context.restoreGraphicsState();
  // The siblings show this layer's image, so they are asked to display once the new one is drawn.
  for (auto* sibling : {&dependentLayer_, &dependentLayer2_})
    if (*sibling) (*sibling)->setNeedsDisplay();
}

// Marks the siblings as well, hidden ones included. Code that wants only the content drawn again
// calls the base class's version by its qualified name.
void VLCALayer::setNeedsDisplay() {
  vl::CompositorLayer::setNeedsDisplay();
  for (auto* sibling : {&dependentLayer_, &dependentLayer2_})
    if (*sibling) (*sibling)->setNeedsDisplay();
}

// Hidden siblings are left out, so frame and transform updates made through this list pass them
// by; whoever shows one again has to place it anew.
std::vector<vl::CompositorLayerPtr> VLCALayer::shownSiblings() const {
  std::vector<vl::CompositorLayerPtr> shown;
  for (const auto* sibling : {&dependentLayer_, &dependentLayer2_})
    if (*sibling && !(*sibling)->isHidden()) shown.push_back(*sibling);
  return shown;
}

// Called for a sibling with this layer as its delegate. True means the sibling has been dealt
// with, also when nothing was done; false is the answer for a layer that is neither of the two.
bool VLCALayer::displayLayer(vl::CompositorLayer& sibling) {
  const bool isGlow = &sibling == dependentLayer_.get();
  const bool isInner = &sibling == dependentLayer2_.get();
  if (!isGlow && !isInner) return false;
  if (sibling.isHidden()) return true;
  const vl::FilterImagePtr content = contents();
  if (!content) {
    sibling.setNeedsDisplay();  // the content is drawn later in this render or the next
    return true;
  }
  if (!style()) return true;
  const VLEffectChain chain = effectChain();
  const VLEffectPass* pass = chain.pass(isGlow ? Kind::Glow : Kind::InnerShadow);
  if (!pass) return true;
  // Only a glow loses its image when its pass is off; an inner shadow goes on to get its image and
  // inputs.
  if (isGlow && !pass->on) {
    sibling.setContents(nullptr);
    return true;
  }
  // The sibling gets the image this layer shows and its filter makes the effect from it. An image
  // it already has is not set again.
  if (sibling.contents() != content) sibling.setContents(content);
  // The filters run on the layer's pixels: lengths follow the contents scale.
  setFilterInputs(sibling, *pass, contentsScale() > 0 ? contentsScale() : 1.0);
  return true;
}

// --- placement -------------------------------------------------------------------

void VLCALayer::initializeWithLayer(VL3Layer* layer) {
  if (!layer) return;
  // Both siblings first take over this layer's hidden state; applyLook then has the last word on
  // the look of all three.
  setHidden(!layer->isVisible());
  for (auto* sibling : {&dependentLayer_, &dependentLayer2_}) {
    if (!*sibling) continue;
    (*sibling)->setHidden(isHidden());
    if (!isHidden()) {
      (*sibling)->setTransform(transform());
      (*sibling)->setFrame(frame());
    }
  }
  applyLook();
}

void VLCALayer::applyLook() {
  const VLEffectChain chain = effectChain();
  // An empty chain, as without a style, leaves the present look as it is.
  if (chain.passes().empty()) return;
  // Layer changes belong to the main thread (at once when called there).
  std::weak_ptr<VLCALayer> weak = self();
  // The closure may run after this call has returned, so it holds its own copy of the chain and
  // only a weak reference to the layer.
  vl::performOnMainThread([weak, chain] {
    if (auto me = weak.lock())
      chain.applyToCompositorLayers(*me, me->dependentLayer_.get(), me->dependentLayer2_.get());
  });
}

// Reads the width and height from the bounds, so the frame must be set before this is called.
// Without a placement the transform stays as it was.
void VLCALayer::updateTransform() {
  const VLEffectChain chain = effectChain();
  const VLEffectPass* placement = chain.pass(Kind::Placement);
  if (!placement) return;
  const double w = bounds().size.width, h = bounds().size.height;
  // Each operation applies to points before those already in the transform:
  // mirror within the layer's own width and height first, then turn about the
  // centre (a positive angle turns clockwise on the y-up page).
  vl::AffineTransform t;
  t.translate(w / 2, h / 2);
  // An angle of 90 gives a turn of minus pi / 2 radians.
  t.rotateByRadians(-(placement->number(K::kAngle) / 360.0) * 2 * std::numbers::pi);
  t.translate(-w / 2, -h / 2);
  if (placement->input(K::kFlipY).boolValue()) {
    t.translate(0, h);
    t.scale(1, -1);
  }
  // With a width of 200, a point at x = 30 is first scaled to -30 and then moved to 170, so the
  // mirrored content stays within 0 to 200.
  if (placement->input(K::kFlipX).boolValue()) {
    t.translate(w, 0);
    t.scale(-1, 1);
  }
  setTransform(t);
}

void VLCALayer::updateDependentTransform() {
  for (auto* sibling : {&dependentLayer_, &dependentLayer2_})
    if (*sibling) (*sibling)->setTransform(transform());
}

// The untransformed frame in the parent's coordinates: the placement grown by the style for
// strokes, glow and gap. It is empty without a style or a placement, which moveDrawingInto refuses
// as having no pixels.
vl::Rect VLCALayer::drawingFrame() const {
  auto style = this->style();
  const VLEffectChain chain = effectChain();
  const VLEffectPass* placement = chain.pass(Kind::Placement);
  if (!style || !placement) return {};
  const vl::Rect rect(placement->input(K::kOrigin).pointValue(), placement->input(K::kSize).sizeValue());
  vl::Rect frame = style->drawingBounds(rect,
                                        VL3StyleUnit2D::kBoundsStroke | VL3StyleUnit2D::kBoundsGlow |
                                            VL3StyleUnit2D::kBoundsGap);
  if (auto parent = superlayer())
    if (auto* aligner = dynamic_cast<VLScanRectAligning*>(parent->delegate().get())) {
      // After the alignment the frame gets one pixel more on each side: at a scale of 2, (10, 10,
      // 100, 50) becomes (9.5, 9.5, 101, 51).
      const double scale = contentsScale() > 0 ? contentsScale() : 1.0;
      frame = aligner->centerScanRect(frame);
      frame.origin.x -= 1 / scale;
      frame.origin.y -= 1 / scale;
      frame.size.width += 2 / scale;
      frame.size.height += 2 / scale;
    }
  return frame;
}

void VLCALayer::updateSize() {
  auto style = this->style();
  VL3Layer* layer = style ? style->layer() : nullptr;
  if (!layer) return;
  // The frame is set while no transform is in force, so that the bounds take its size unturned;
  // updateTransform then needs those bounds to find the centre. The siblings below go through the
  // same order.
  setTransform(vl::AffineTransform());
  const vl::Rect frame = drawingFrame();
  setFrame(frame);
  updateTransform();
  for (const auto& sibling : shownSiblings()) {
    sibling->setTransform(vl::AffineTransform());
    sibling->setFrame(frame);
    sibling->setTransform(transform());
    // The old image was made for the old frame. It is dropped here and displayLayer supplies the
    // new one.
    sibling->setContents(nullptr);
  }
  setNeedsDisplay();
}

// Fits the layer to a new frame by shifting the pixels it already has, in place of a new drawing.
// Every check comes before the first change, so on false the layer is as it was and the caller can
// fall back to updateSize.
bool VLCALayer::moveDrawingInto(const vl::Rect& frame) {
  auto style = this->style();
  const vl::FilterImagePtr old = contents();
  // The pixels are of use only if they are up to date and the style's drawing does not depend on
  // the visible rectangle.
  if (!style || !old || vl::CompositorLayer::needsDisplay() || style->clipRectUsed(visibleRect())) return false;
  const double scale = contentsScale() > 0 ? contentsScale() : 1.0;
  // The small subtraction keeps rounding noise from adding a pixel: 101.0000000001 counts as 101,
  // while 101.25 counts as 102.
  const auto pixels = [scale](double length) { return int64_t(std::ceil(length * scale - 1e-9)); };
  const vl::Size size = bounds().size;
  const int64_t w = pixels(size.width), h = pixels(size.height);
  const int64_t nw = pixels(frame.size.width), nh = pixels(frame.size.height);
  // The old image must match the present bounds pixel for pixel, as the indexes below rely on w
  // and h. The limit on the new sides keeps the buffer to at most 32768 x 32768 x 4 bytes and lets
  // the sides fit an int.
  if (old->extent() != vl::Rect(0, 0, double(w), double(h)) || nw < 1 || nh < 1 || nw > 32768 || nh > 32768)
    return false;
  // The old frame's origin in the new frame's pixels (y up); the anchor is (0, 0).
  const double dx = (position().x - frame.origin.x) * scale, dy = (position().y - frame.origin.y) * scale;
  const int64_t ix = std::llround(dx), iy = std::llround(dy);
  // Only shifts by whole pixels are copied; a fraction would need resampling. An old origin of 100
  // and a new one of 95 at a scale of 2 give a shift of 10.
  if (std::abs(dx - double(ix)) > 1e-6 || std::abs(dy - double(iy)) > 1e-6) return false;
  const std::vector<uint8_t> px = vl::FilterContext::shared().createRGBA8(old, old->extent());
  // The loops below index by w and h, so a buffer of another size, such as an empty one, ends the
  // attempt.
  if (px.size() != size_t(w * h * 4)) return false;
  // A side that moves out must have nothing drawn on the old edge: what lay
  // beyond it was not drawn.
  const auto clearRow = [&](int64_t row) {
    // The fourth byte of each pixel is its alpha; one value above 0 means something was drawn in
    // this row.
    for (int64_t x = 0; x < w; ++x)
      if (px[size_t((row * w + x) * 4 + 3)]) return false;
    return true;
  };
  const auto clearColumn = [&](int64_t x) {
    for (int64_t row = 0; row < h; ++row)
      if (px[size_t((row * w + x) * 4 + 3)]) return false;
    return true;
  };
  // The tests are for left, right, bottom and top, in that order. With w = 200, ix = 10 and nw =
  // 220, the left side moves out by 10 columns and, as 220 is more than 210, so does the right,
  // and both outer columns must be clear. Row h - 1 is the bottom one, since rows run from the
  // top.
  if ((ix > 0 && !clearColumn(0)) || (nw > w + ix && !clearColumn(w - 1)) || (iy > 0 && !clearRow(h - 1)) ||
      (nh > h + iy && !clearRow(0)))
    return false;
  // Rows top first: old row r lands on row r + nh - h - iy, column x on x + ix.
  std::vector<uint8_t> moved(size_t(nw * nh * 4), 0);
  // Limits the copy to columns that land inside the new image: with w = 200, ix = -5 and nw = 190,
  // columns 5 to 194 land on 0 to 189.
  const int64_t x0 = std::max<int64_t>(0, -ix), x1 = std::min(w, nw - ix);
  for (int64_t r = 0; r < h && x1 > x0; ++r) {
    // With h = 100, nh = 120 and iy = 10, each old row lands 10 rows lower, which leaves 10 new
    // rows at the top and 10 at the bottom. Rows that fall outside are skipped.
    const int64_t to = r + nh - h - iy;
    if (to < 0 || to >= nh) continue;
    std::memcpy(&moved[size_t((to * nw + x0 + ix) * 4)], &px[size_t((r * w + x0) * 4)], size_t((x1 - x0) * 4));
  }
  setTransform(vl::AffineTransform());
  setFrame(frame);
  updateTransform();
  // The pixels go in last, when the bounds already have the size they were made for.
  setContentsPixels(moved.data(), int(nw), int(nh), size_t(nw) * 4);
  return true;
}

void VLCALayer::reframeKeepingDrawing() {
  vl::CompositorTransaction::Scope transaction(true);
  // Used when an effect's reach changes but the drawing itself does not. If the pixels cannot be
  // kept, updateSize sets the frame and has everything drawn again.
  if (!style() || !moveDrawingInto(drawingFrame())) {
    updateSize();
    return;
  }
  for (const auto& sibling : shownSiblings()) {
    sibling->setTransform(vl::AffineTransform());
    sibling->setFrame(frame());
    sibling->setTransform(transform());
    // The siblings keep their image until the display, when displayLayer gives them the shifted
    // one and the new filter inputs.
    sibling->setNeedsDisplay();
  }
}

void VLCALayer::setZPosition(double z) {
  vl::CompositorLayer::setZPosition(z);
  // The siblings follow only for a z above 0; otherwise they keep the position they have.
  if (z > 0) {
    if (dependentLayer_) dependentLayer_->setZPosition(z + K::kGlowZOffset);
    if (dependentLayer2_) dependentLayer2_->setZPosition(z + K::kInnerShadowZOffset);
  }
}

void VLCALayer::moveToOrigin(VL3Layer* layer) {
  auto style = this->style();
  if (!style || !layer) return;
  // The same frame as a new drawing layer gets, so the content lands where
  // export puts it; a move that changes the aligned size draws anew.
  const vl::Rect frame = drawingFrame();
  // A frame of unchanged size needs only a new position, and the pixels stay. With the anchor at
  // (0, 0) the position is the origin of the untransformed frame, so the transform can stay too.
  if (frame.size != bounds().size) {
    updateSize();
    return;
  }
  setPosition(frame.origin);
  for (const auto& sibling : shownSiblings()) sibling->setPosition(frame.origin);
}

void VLCALayer::redisplayAfterMove() {
  auto style = this->style();
  // A move leaves the pixels valid unless the style's drawing depends on the visible rectangle.
  // Only the content is marked here; drawContent marks the siblings after the draw.
  if (style && style->clipRectUsed(visibleRect())) vl::CompositorLayer::setNeedsDisplay();
}

// --- effects -----------------------------------------------------------------------

void VLCALayer::updateShadow() { effectChain().applyShadowTo(*this); }

std::vector<double> VLCALayer::colorizeVector(const VL3Layer& layer) { return VLEffectChain::colorizeVector(layer); }

// Unlike applyLook, this touches only the content layer and not the siblings, and it does nothing
// for a hidden model layer.
void VLCALayer::colorizeByLayer(VL3Layer* layer) {
  auto style = this->style();
  if (!layer || !layer->isVisible() || !style) return;
  // The layer given may be another than the style's own: its chain decides.
  const VLEffectChain chain = style->effectChainForLayer(layer);
  // Layer changes belong to the main thread.
  std::weak_ptr<VLCALayer> weak = self();
  vl::performOnMainThread([weak, chain] {
    if (auto me = weak.lock()) chain.applyToContentLayer(*me);
  });
}

// --- siblings ------------------------------------------------------------------------

vl::CompositorLayerPtr VLCALayer::makeSibling(const VLEffectPass& pass) {
  const double dz = pass.zOffset;
  auto sibling = vl::CompositorLayer::layer();
  // A null action turns off the implicit animation of its key, so that a sibling changes together
  // with the content and does not trail behind it.
  vl::Dictionary actions;
  for (const char* key : {"position", "bounds", "actions", "onOrderIn", "contents", "transform", "filters", "hidden",
                          "opacity"})
    actions[key] = vl::Value();
  sibling->setActions(actions);
  // Makes displayLayer answer for the sibling. It needs self(), so a shared_ptr must already own
  // this layer.
  sibling->setDelegate(std::static_pointer_cast<vl::CompositorLayerDelegate>(self()));
  sibling->setNeedsDisplayOnBoundsChange(true);
  sibling->setZPosition(zPosition() + dz);
  sibling->setAnchorPoint({0, 0});
  sibling->setContentsScale(contentsScale());
  sibling->setTransform(transform());
  // The frame of the untransformed layer: the transform goes on afterwards.
  const vl::AffineTransform t = transform();
  // This layer's transform is taken off just long enough to read the plain frame and is then put
  // back.
  setTransform(vl::AffineTransform());
  const vl::Rect untransformed = frame();
  setTransform(t);
  sibling->setTransform(vl::AffineTransform());
  sibling->setFrame(untransformed);
  sibling->setTransform(t);
  // Its one filter with the defaults (inputs come with each display); its
  // opacity and blend mode come with the look.
  if (vl::FilterPtr filter = pass.makeFilterWithDefaults()) sibling->setFilters({filter});
  sibling->setOpacity(opacity());
  if (!pass.compositingFilter.empty()) sibling->setCompositingFilterName(pass.compositingFilter);
  return sibling;
}

// Returns a copy, because the chain is local and a pointer into it would not outlive the call.
VLEffectPass VLCALayer::siblingPass(VLEffectPassKind kind) const {
  const VLEffectChain chain = effectChain();
  if (const VLEffectPass* pass = chain.pass(kind)) return *pass;
  // Without a style the sibling still gets its filter and no blend mode.
  return VLEffectPass::bare(kind);
}

// Replaces a sibling made earlier, first ending its tie to this layer, since its parent may still
// hold it. The new one is in no parent yet; the caller adds it, as makeWithStyle does.
vl::CompositorLayerPtr VLCALayer::makeDependentLayer() {
  if (dependentLayer_) {
    dependentLayer_->setDelegate(std::shared_ptr<vl::CompositorLayerDelegate>());
    dependentLayer_.reset();
  }
  dependentLayer_ = makeSibling(siblingPass(Kind::Glow));
  return dependentLayer_;
}

// Works as makeDependentLayer does, with the inner shadow's filter and z offset.
vl::CompositorLayerPtr VLCALayer::makeDependentLayer2() {
  if (dependentLayer2_) {
    dependentLayer2_->setDelegate(std::shared_ptr<vl::CompositorLayerDelegate>());
    dependentLayer2_.reset();
  }
  dependentLayer2_ = makeSibling(siblingPass(Kind::InnerShadow));
  return dependentLayer2_;
}

// --- changes -----------------------------------------------------------------------------

void VLCALayer::updateLayer(VL3Layer* layer, const std::string& key, vl::Object* object) {
  auto style = this->style();
  if (!style) return;
  auto parent = superlayer();
  // The sender matters where one key can come from several objects: bounds of a compositor layer
  // means scrolling or resizing above, and cacheValid is published by the style and its units
  // alike.
  const bool fromCompositor = object && object->isKindOfClass(vl::CompositorLayer::staticClassInfo());
  const bool fromGlow = object && style->glowUnit() && object == style->glowUnit().get();
  const bool fromInner = object && style->innerShadowUnit() && object == style->innerShadowUnit().get();

  if (key == Keys::contentsScale) {
    const double scale = parent ? parent->contentsScale() : contentsScale();
    setContentsScale(scale);
    for (auto* sibling : {&dependentLayer_, &dependentLayer2_})
      if (*sibling) (*sibling)->setContentsScale(scale);
    updateSize();
    // updateSize returns early without a model layer; this marks the content and both siblings
    // even then.
    setNeedsDisplay();
  } else if (key == Keys::bounds && fromCompositor) {
    // The frame stays as it is; only the part of it in view has changed.
    redisplayAfterMove();
  } else if (key == LayerKeys::size || key == Keys::bounds) {
    updateSize();
  } else if (key == LayerKeys::originPoint) {
    moveToOrigin(layer);
    redisplayAfterMove();
  } else if (key == LayerKeys::angle || key == LayerKeys::flipX || key == LayerKeys::flipY) {
    // The bounds do not change with a turn or a flip, so the pixels stay and only the transform is
    // built again.
    setTransform(vl::AffineTransform());
    updateTransform();
    redisplayAfterMove();
    for (const auto& sibling : shownSiblings()) sibling->setTransform(transform());
  } else if (key == LayerKeys::visible) {
    if (!layer) return;
    setHidden(!layer->isVisible());
    applyLook();
    for (const auto& sibling : shownSiblings()) sibling->setTransform(transform());
  } else if (key == LayerKeys::opacity || key == LayerKeys::compositeOperation || key == LayerKeys::tag ||
             key == GlowKeys::compositeOperationIndex) {
    applyLook();
  } else if ((fromGlow || fromInner) && (key == GlowKeys::width || key == GlowKeys::blur || key == InnerKeys::offset ||
                                         key == InnerKeys::azimuth)) {
    // These values change the filter inputs and the room around the content, not the content's own
    // drawing, so the drawn pixels are kept when they can be.
    reframeKeepingDrawing();
  } else if (key == StrokeKeys::strokeList || key == StrokeKeys::isStroke || key == ProviderKeys::postEffectPath) {
    // Strokes and the path belong to the content itself, so both the frame and the drawing are
    // made anew.
    updateSize();
  } else if (key == GlowKeys::isGlow || key == InnerKeys::isInnerShadow) {
    // applyLook comes first, since the hidden test below and updateSize go by the sibling's state
    // after it.
    applyLook();
    const vl::CompositorLayerPtr& sibling = key == GlowKeys::isGlow ? dependentLayer_ : dependentLayer2_;
    if (sibling && !sibling->isHidden()) sibling->setTransform(transform());
    updateSize();
  } else if (key == LayerKeys::hueAngle || key == LayerKeys::colorSaturation || key == LayerKeys::colorBrightness ||
             key == LayerKeys::colorize) {
    applyLook();
  } else if (key == StyleKeys::cacheValid) {
    // The sender decides how much is redone: a shadow is only applied again, a glow or inner
    // shadow only has its sibling displayed, and any other sender has the content drawn again.
    if (style->shadowUnit() && object == style->shadowUnit().get()) {
      vl::CompositorTransaction::Scope transaction(true);
      updateShadow();
    } else if (fromGlow) {
      if (dependentLayer_) dependentLayer_->setNeedsDisplay();
    } else if (fromInner) {
      if (dependentLayer2_) dependentLayer2_->setNeedsDisplay();
    } else {
      vl::CompositorLayer::setNeedsDisplay();
      // The siblings' images come from the old drawing, so they are dropped; drawContent asks for
      // new ones when it is done.
      for (const auto& sibling : shownSiblings()) sibling->setContents(nullptr);
    }
  }
}
