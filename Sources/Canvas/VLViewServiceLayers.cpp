// VLView: the compositor tree, the service layers, the drawing layers of the
// document layers, rendering and painting, menu validation and the layer
// scrubber's data.
#include <QCoreApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimerEvent>
#include <cmath>

#include "Canvas/VLView.h"
#include "Canvas/VLViewLayerDelegate.h"
#include "Core3/VL3Document.h"
#include "Core3/VL3Layer.h"
#include "Core3/VL3StyleUnit2D.h"
#include "Core3/VLCALayer.h"
#include "Ogre/VLOpenGLLayer.h"
#include "Platform/Compositor/CompositorLayer.h"
#include "Platform/Compositor/CompositorTransaction.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/ImageFilter/Filter.h"
#include "Platform/ImageFilter/FilterValues.h"

namespace {

// The colour around the page (the scroll view's background).
constexpr vl::RGBAColor kSurroundColor{0x3a / 255.0, 0x3a / 255.0, 0x3c / 255.0, 1};

// Places a layer so that its own coordinates are those of its superlayer
// (document units) and it covers the rectangle.
void placeAt(vl::CompositorLayer& layer, const vl::Rect& rect) {
  // With the anchor in the corner and the position equal to the bounds' origin, the two offsets
  // cancel out. For a rectangle starting at (100, 50), the layer's point (120, 60) lands at 100 +
  // (120 - 100), 50 + (60 - 50), which is again (120, 60).
  layer.setAnchorPoint({0, 0});
  layer.setBounds(rect);
  layer.setPosition(rect.origin);
}

vl::CompositorLayerPtr serviceLayer(const std::string& name, const std::shared_ptr<VLViewLayerDelegate>& delegate) {
  auto layer = vl::CompositorLayer::layer();
  layer->setName(name);
  layer->setAnchorPoint({0, 0});
  layer->setNeedsDisplayOnBoundsChange(true);
  layer->setDelegate(delegate);
  // The existing actions are kept and only these keys are overridden. As in Core Animation, a null
  // action stops the implicit animation, so service layers follow scrolling and zooming at once
  // instead of gliding after it.
  vl::Dictionary actions = layer->actions();
  using Keys = vl::CompositorLayer::Keys;
  // Ordering in is no property of the layer; its action key is its own.
  for (const char* key : {Keys::position, Keys::bounds, Keys::actions, "onOrderIn", Keys::contents}) actions[key] = vl::Value();
  layer->setActions(actions);
  return layer;
}

// Searches depth first and stops at the first marked layer. A mask is not among the sublayers, so
// it has to be visited separately.
bool anyNeedsDisplay(const vl::CompositorLayer& layer) {
  if (layer.needsDisplay()) return true;
  if (auto mask = layer.mask())
    if (anyNeedsDisplay(*mask)) return true;
  for (const auto& sublayer : layer.sublayers())
    if (anyNeedsDisplay(*sublayer)) return true;
  return false;
}

}  // namespace

// --- the tree ----------------------------------------------------------------------

void VLView::makeCALayers() {
  // The glass layer doubles as the sign that the tree exists, so a second call changes nothing.
  if (glassLayer_) return;
  delegate_ = std::make_shared<VLViewLayerDelegate>(this);
  scrollLayer_ = serviceLayer("scroll", delegate_);
  scrollLayer_->setNeedsDisplayOnBoundsChange(false);
  scrollLayer_->setBackgroundColor(kSurroundColor);
  pageLayer_ = serviceLayer("page", delegate_);
  pageLayer_->setZPosition(kPageZ);
  canvasLayer_ = serviceLayer("canvas", delegate_);
  canvasLayer_->setNeedsDisplayOnBoundsChange(false);
  scrollLayer_->addSublayer(pageLayer_);
  scrollLayer_->addSublayer(canvasLayer_);
  // The order of the sublayers is page 0, canvas 1, glass 2 and overlay 3, which is why the
  // indexes below are fixed. The Z positions set the same services apart from one another as well.
  const vl::Rect visible = visibleRect();
  makeSharpGlassOverlay(visible);
  scrollLayer_->insertSublayer(glassLayer_, 2);
  makeLayerOverlay(visible);
  scrollLayer_->insertSublayer(overlayLayer_, 3);
  renderer_.setRootLayer(scrollLayer_);
  // A commit anywhere (on any thread) may move or restack a drawing layer of
  // this canvas; the render is scheduled on the main thread.
  QPointer<VLView> self(this);
  const auto post = [self] {
    QMetaObject::invokeMethod(
        qApp, [self] { if (self) self->scheduleRender(); }, Qt::QueuedConnection);
  };
  commitObserver_ = vl::CompositorTransaction::addCommitObserver(post);
  // A layer redrawn in place (a style's new look) renders at once, not at
  // the next poll.
  displayObserver_ = vl::CompositorTransaction::addDisplayObserver(post);
}

void VLView::makeLayerOverlay(const vl::Rect& rect) {
  overlayLayer_ = serviceLayer("overlay", delegate_);
  overlayLayer_->setNeedsDisplayOnBoundsChange(false);
  overlayLayer_->setZPosition(kOverlayZ);
  placeAt(*overlayLayer_, rect);
  // Each part is framed to what it draws, so that a change damages only that.
  overlayMarksLayer_ = serviceLayer("overlay.marks", delegate_);
  overlayGuideXLayer_ = serviceLayer("overlay.guideX", delegate_);
  overlayGuideYLayer_ = serviceLayer("overlay.guideY", delegate_);
  for (const auto& part : {overlayMarksLayer_, overlayGuideXLayer_, overlayGuideYLayer_}) {
    // Hidden until updateServiceLayer() has given the part a frame and found something for it to
    // show.
    part->setHidden(true);
    overlayLayer_->addSublayer(part);
  }
}

void VLView::makeSharpGlassOverlay(const vl::Rect& rect) {
  glassLayer_ = serviceLayer("glass", delegate_);
  glassLayer_->setZPosition(kGlassZ);
  placeAt(*glassLayer_, rect);
  maskLayer_ = serviceLayer("mask", delegate_);
  // The mask starts fully transparent; what drawMask() paints into it decides where the glass
  // shows.
  maskLayer_->setBackgroundColor({1, 1, 1, 0});
  placeAt(*maskLayer_, rect);
  // Passing false builds the filters whatever the remembered setting is, since a new glass layer
  // has none yet.
  updateSharpViewGlassOverlayByCondition(false);
  glassLayer_->setMask(maskLayer_);
}

// Rebuilds the filters that act on what lies behind the glass. With the preference on, a blur
// comes first and the dimming after it; with it off there is only the dimming. A filter that
// cannot be created is left out. With onlyWhenChanged, an unchanged preference ends the call
// without a new render.
void VLView::updateSharpViewGlassOverlayByCondition(bool onlyWhenChanged) {
  const bool sharp = vl::UserDefaults::standardUserDefaults().boolForKey(kSharpViewGlassOverlayKey);
  if (onlyWhenChanged && sharp == isSharpViewGlassOverlay_) return;
  std::vector<vl::FilterPtr> filters;
  if (sharp) {
    if (vl::FilterPtr blur = vl::Filter::withName("CIGaussianBlur")) {
      blur->setDefaults();
      blur->setValueForKey(vl::Value(15.0), "inputRadius");
      filters.push_back(blur);
    }
  }
  if (vl::FilterPtr dim = vl::Filter::withName("CIWhitePointAdjust")) {
    dim->setDefaults();
    dim->setValueForKey(vl::Value(vl::FilterColor::make(0.5, 0.5, 0.5, 0.5)), "inputColor");
    filters.push_back(dim);
  }
  if (glassLayer_) glassLayer_->setBackgroundFilters(filters);
  isSharpViewGlassOverlay_ = sharp;
  scheduleRender();
}

// Brings the whole tree in line with the visible area and the zoom. It is called on showing and on
// scrolling, and ends by updating the glass and overlay layers, which depend on the same values.
void VLView::updateScrollLayerGeometry() {
  if (!scrollLayer_) return;
  const vl::Rect visible = visibleRect();
  // Device pixels per document unit: zoom 2 on a screen with pixel ratio 1.5 gives 3.
  const double scale = zoom_ * devicePixelScale();
  // Gathers the changes below in one transaction, so that the layers move together.
  vl::CompositorTransaction::Scope transaction;
  placeAt(*scrollLayer_, visible);
  placeAt(*canvasLayer_, bounds_);
  for (const auto& layer : {scrollLayer_, pageLayer_, canvasLayer_, glassLayer_, maskLayer_, overlayLayer_,
                            overlayMarksLayer_, overlayGuideXLayer_, overlayGuideYLayer_})
    if (layer->contentsScale() != scale) {
      // A new scale makes the old contents too coarse or too fine, so the layer has to be redrawn.
      // At an unchanged scale this is skipped.
      layer->setContentsScale(scale);
      layer->setNeedsDisplay();
    }
  // The page layer covers the visible part of the page and its outline.
  const vl::Size page = documentSize();
  const double sc = currentScale();
  // The negative inset grows the page by two view pixels on each side, expressed in document
  // units: at a current scale of 0.5 that is 1 unit. Without it the outline would be cut off at
  // the page's edge.
  const vl::Rect shownPage = vl::Rect({0, 0}, page).insetBy(-2 * sc, -2 * sc).intersection(visible);
  pageLayer_->setHidden(shownPage.isEmpty() || !document_);
  // When no part of the page is visible the layer is only hidden and keeps its old frame.
  if (!shownPage.isEmpty()) placeAt(*pageLayer_, centerScanRect(shownPage));
  pageLayer_->setNeedsDisplay();
  resizeServiceLayers();
  updateServiceLayer();
}

void VLView::resizeServiceLayers() {
  if (!glassLayer_) return;
  const vl::Rect visible = visibleRect();
  placeAt(*overlayLayer_, visible);
  placeAt(*glassLayer_, visible);
  placeAt(*maskLayer_, visible);
  glassLayer_->setNeedsDisplay();
  maskLayer_->setNeedsDisplay();
  overlayLayer_->setNeedsDisplay();
  scheduleRender();
}

// Frames the marks and the two guides to what they show now, and hides those with nothing in view.
// It has to run after any change to the marks, the guide points or the visible area.
void VLView::updateServiceLayer() {
  if (!overlayMarksLayer_) return;
  const vl::Rect visible = visibleRect();
  {
    vl::CompositorTransaction::Scope transaction;
    const vl::Rect marks = overlayMarksExtent().intersection(visible);
    overlayMarksLayer_->setHidden(marks.isEmpty());
    if (!marks.isEmpty()) placeAt(*overlayMarksLayer_, centerScanRect(marks));
    overlayMarksLayer_->setNeedsDisplay();
    const double reach = 2 * currentScale();
    const std::pair<vl::CompositorLayerPtr, const std::vector<vl::Point>*> guides[] = {
        {overlayGuideXLayer_, &snapGuidelinesXAxis_}, {overlayGuideYLayer_, &snapGuidelinesYAxis_}};
    for (const auto& [layer, points] : guides) {
      vl::Rect box;
      if (points->size() >= 2) {
        const vl::Point a = (*points)[0], b = (*points)[1];
        // A straight guide has a box without width or height, which would count as empty. Growing
        // it by the reach gives the line room: from (100, 0) to (100, 500) at scale 1 the box
        // becomes x 98, y -2, width 4, height 504, before it is cut to the visible area.
        box = vl::Rect(std::min(a.x, b.x), std::min(a.y, b.y), std::abs(a.x - b.x), std::abs(a.y - b.y))
                  .insetBy(-reach, -reach)
                  .intersection(visible);
      }
      // With fewer than two points the box stays empty and the guide is hidden.
      layer->setHidden(box.isEmpty());
      if (!box.isEmpty()) placeAt(*layer, centerScanRect(box));
      layer->setNeedsDisplay();
    }
  }
  scheduleRender();
}

void VLView::updateGlassLayer() {
  // Mask and glass are marked together, since the mask determines where the glass appears.
  if (maskLayer_) maskLayer_->setNeedsDisplay();
  if (glassLayer_) glassLayer_->setNeedsDisplay();
  scheduleRender();
}

// --- drawing layers ------------------------------------------------------------------

std::shared_ptr<vl::CompositorLayer> VLView::findDrawingLayerForVLLayer(const VL3Layer& layer) const {
  // Matches by identity and answers null when the layer has no drawing layer yet.
  // drawingLayersCheck() takes that as the order to make one.
  if (!canvasLayer_) return nullptr;
  if (layer.is3D()) {
    // A live 3D layer follows its model layer.
    for (const auto& sublayer : canvasLayer_->sublayers())
      if (auto drawing = std::dynamic_pointer_cast<VLOpenGLLayer>(sublayer))
        if (drawing->layerDelegate() && drawing->layerDelegate()->modelLayer() == &layer) return sublayer;
    return nullptr;
  }
  // A 2D layer is matched through its style unit. After the style unit is replaced, the old
  // drawing layer is no longer found, so the next check makes a new one and drops the old.
  const std::shared_ptr<VL3StyleUnit2D> style = layer.styleUnit();
  if (!style) return nullptr;
  for (const auto& sublayer : canvasLayer_->sublayers())
    if (auto drawing = std::dynamic_pointer_cast<VLCALayer>(sublayer))
      if (drawing->style() == style) return sublayer;
  return nullptr;
}

void VLView::removeCanvasSublayer(const std::shared_ptr<vl::CompositorLayer>& sublayer) {
  // Drawing layers end their observations as they leave.
  if (auto drawing = std::dynamic_pointer_cast<VLCALayer>(sublayer)) drawing->removeFromSuperlayer();
  else if (auto live = std::dynamic_pointer_cast<VLOpenGLLayer>(sublayer)) live->removeFromSuperlayer();
  else sublayer->removeFromSuperlayer();
}

void VLView::drawingLayersCheck() {
  if (!canvasLayer_) return;
  {
    vl::CompositorTransaction::Scope transaction;
    // Zero marks a sublayer as unclaimed. The base class's setter is called by name, so that a
    // drawing layer's own version, which also moves its dependents, does not run here.
    for (const auto& sublayer : canvasLayer_->sublayers()) sublayer->vl::CompositorLayer::setZPosition(0);
    for (size_t i = 0; document_ && i < document_->layers().size(); ++i) {
      const std::shared_ptr<VL3Layer> layer = document_->layers()[i];
      if (!layer) continue;
      // Counted from 1, because 0 means unclaimed. Three document layers get 1, 2 and 3, bottom to
      // top.
      const double z = double(i + 1);
      if (auto found = findDrawingLayerForVLLayer(*layer)) {
        // The effects layer's own setter lifts its dependents with it.
        if (auto drawing = std::dynamic_pointer_cast<VLCALayer>(found)) drawing->setZPosition(z);
        else if (auto live = std::dynamic_pointer_cast<VLOpenGLLayer>(found)) live->setZPosition(z);
        else found->setZPosition(z);
      } else {
        layer->makeCALayer(visibleRect(), canvasLayer_.get(), z);
      }
    }
    // Whatever still stands at 0 belongs to no document layer and goes. Dependents lifted along
    // with their effects layer are not at 0 and stay.
    for (const auto& sublayer : canvasLayer_->sublayers())
      if (sublayer->zPosition() == 0) removeCanvasSublayer(sublayer);
  }
  // Runs after the transaction's scope has closed, and also schedules the render.
  updateServiceLayer();
}

// --- menu validation and the layer scrubber ----------------------------------------------

bool VLView::validateMenuItem(const std::string& action) const {
  // Only Cut depends on the selection. Copy stays enabled without one, as it then takes the whole
  // document.
  if (action == "cut:") return selectedLayersCount() > 0;
  return true;
}

size_t VLView::numberOfItemsForScrubber() const { return document_ ? document_->layers().size() : 0; }

std::shared_ptr<VL3Layer> VLView::scrubberLayerForItemAtIndex(size_t index) const {
  // Without a document the count is 0, so every index is out of range and the answer is null.
  return index < numberOfItemsForScrubber() ? document_->layers()[index] : nullptr;
}

vl::Size VLView::scrubberSizeForItemAtIndex(size_t index) const {
  const auto layer = scrubberLayerForItemAtIndex(index);
  return layer ? layer->touchBarImageSize() : vl::Size{};
}

// Replaces the current selection with this one layer.
void VLView::scrubberDidSelectItemAtIndex(size_t index) { setSelectedLayerIndexes(VLIndexSet{index}); }

// --- rendering and painting ------------------------------------------------------------

void VLView::scheduleRender() {
  // Many changes in one turn of the event loop share a single render: the flag stays set until
  // renderNow() clears it.
  if (renderScheduled_) return;
  renderScheduled_ = true;
  QMetaObject::invokeMethod(
      this, [this] { renderNow(); }, Qt::QueuedConnection);
}

const vl::CompositorRenderStatistics& VLView::renderNow() {
  // Cleared before rendering, so that a change made during the render can schedule the next one.
  renderScheduled_ = false;
  const double scale = zoom_ * devicePixelScale();
  if (renderer_.scale() != scale) renderer_.setScale(scale);
  lastDamageRegion_ = QRegion();
  // When the renderer reports nothing to show, the damage region stays empty and no repaint is
  // requested.
  if (!renderer_.render(&lastStatistics_)) return lastStatistics_;
  // Damage is in y-up image pixels of the visible area.
  const QRectF shown = convertRectToView(scrollLayer_->bounds());
  const double dpr = devicePixelScale();
  // The image height turns y-up damage into Qt's y-down coordinates. With height 600, pixel ratio
  // 2 and damage at y 100 of height 50, the top lies (600 - 100 - 50) / 2 = 225 below the shown
  // area's top. Each rectangle is rounded outward and widened by one pixel, so that smoothing at
  // its edges is repainted too.
  const int h = renderer_.height();
  QRegion region;
  for (const auto& d : lastStatistics_.damage)
    region += QRectF(shown.left() + d.x / dpr, shown.top() + (h - d.y - d.height) / dpr, d.width / dpr,
                     d.height / dpr)
                  .toAlignedRect()
                  .adjusted(-1, -1, 1, 1);
  lastDamageRegion_ = region;
  if (!region.isEmpty()) update(region);
  return lastStatistics_;
}

void VLView::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  const QRect dirty = event->rect();
  // Painted first, since the image may be missing or may not cover all of the dirty rectangle.
  painter.fillRect(dirty, QColor::fromRgbF(float(kSurroundColor.red), float(kSurroundColor.green),
                                           float(kSurroundColor.blue)));
  const vl::CompositorImage& image = renderer_.image();
  if (image.isEmpty()) return;
  const double dpr = devicePixelScale();
  // The QImage only wraps the renderer's pixels without copying them, so they have to stay in
  // place until drawImage() is done.
  QImage picture(image.pixels.data(), image.width, image.height, image.width * 4,
                 QImage::Format_RGBA8888_Premultiplied);
  picture.setDevicePixelRatio(dpr);
  const QPointF origin = convertRectToView(scrollLayer_->bounds()).topLeft();
  const QRectF target = QRectF(dirty).intersected(QRectF(origin, QSizeF(image.width / dpr, image.height / dpr)));
  if (target.isEmpty()) return;
  // The target is in widget units, the source in image pixels. A target starting 10 units right of
  // the origin at pixel ratio 2 reads from pixel 20.
  const QRectF source((target.left() - origin.x()) * dpr, (target.top() - origin.y()) * dpr, target.width() * dpr,
                      target.height() * dpr);
  painter.drawImage(target, picture, source);
}

void VLView::timerEvent(QTimerEvent* event) {
  // Other timers belong to the base class.
  if (event->timerId() != pollTimer_) {
    QWidget::timerEvent(event);
    return;
  }
  // Layers marked for display without a commit (a style redrawn in place).
  if (!renderScheduled_ && hasPendingDisplay()) renderNow();
}

bool VLView::hasPendingDisplay() const { return scrollLayer_ && anyNeedsDisplay(*scrollLayer_); }

void VLView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Polls about 60 times a second while the canvas is shown. The test keeps a repeated show event
  // from starting a second timer.
  if (!pollTimer_) pollTimer_ = startTimer(16);
  updateScrollLayerGeometry();
  // Asks for the whole area, not only for what has changed since the last render.
  renderer_.setNeedsFullRedraw();
  scheduleRender();
}

void VLView::hideEvent(QHideEvent* event) {
  // A hidden canvas does not poll. The id goes back to 0 so that the next show event starts a new
  // timer.
  if (pollTimer_) killTimer(pollTimer_);
  pollTimer_ = 0;
  QWidget::hideEvent(event);
}

// --- hosting -----------------------------------------------------------------------------

void VLView::attachToScrollArea() {
  // A scroll area holds its widget inside a viewport, so the area is the canvas's grandparent. Any
  // other parent gives null, which detaches the canvas from its former area.
  QWidget* viewport = parentWidget();
  auto* area = viewport ? qobject_cast<QScrollArea*>(viewport->parentWidget()) : nullptr;
  if (area == scrollArea_.data()) return;
  // The old area's filter and scroll bar connections have to go first, or its scrolling and
  // resizing would still move this canvas.
  if (scrollArea_) {
    scrollArea_->removeEventFilter(this);
    disconnect(scrollArea_->horizontalScrollBar(), nullptr, this, nullptr);
    disconnect(scrollArea_->verticalScrollBar(), nullptr, this, nullptr);
  }
  scrollArea_ = area;
  if (!area) return;
  // The canvas sets its own size from page and zoom; a resizable widget would be stretched by the
  // area.
  area->setWidgetResizable(false);
  area->installEventFilter(this);
  // Scrolling changes the visible rectangle, and the layers cover only that part, so each step
  // places them anew.
  auto scrolled = [this] {
    updateScrollLayerGeometry();
    scheduleRender();
  };
  connect(area->horizontalScrollBar(), &QScrollBar::valueChanged, this, scrolled);
  connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this, scrolled);
  relayout();
}

bool VLView::eventFilter(QObject* watched, QEvent* event) {
  // The event type first: the filter also sees the scroll area's events while
  // it is being destroyed, when it is no longer a QScrollArea to cast to.
  if (event->type() == QEvent::Resize && watched == scrollArea_.data()) {
    // The canvas follows its scroll view at the same zoom.
    relayout();
  }
  return QWidget::eventFilter(watched, event);
}
