/*
 * Runs the canvas widget: it maps between page units, whose y axis points up, and widget pixels,
 * and turns input into changes of the layers, selection and zoom. bounds_ and zoom_ hold that
 * mapping; setCurrentScale derives it together with the widget's size and the scroll bar policies,
 * so a new document passes through it again. The selection itself is kept by the layers
 * controller, and the methods here read it afresh each time. Mouse events go to the installed
 * handler or to panning, and ordinary keys pressed while a button is down wait in a queue until
 * the gesture ends.
 */
#include "Canvas/VLView.h"

#include <QAction>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <algorithm>
#include <cmath>

#include "Canvas/VLViewContextMenu.h"
#include "Canvas/VLViewHitTesting.h"
#include "Canvas/VLViewLayerDelegate.h"
#include "Canvas/VLViewTracking.h"
#include "Core3/VL3Document.h"
#include "Core3/VL3Layer.h"
#include "Core3/VLLayersController.h"
#include "Platform/Compositor/CompositorLayer.h"
#include "Platform/Compositor/CompositorTransaction.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/UndoManager.h"
#include "Platform/Foundation/UserDefaults.h"
#include "VLPreferencesController.h"

// --- construction ------------------------------------------------------------------

VLView::VLView(QWidget* parent) : QWidget(parent) {
  setAutoFillBackground(false);
  // Promises Qt that painting covers the whole widget, so Qt does not erase the background first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::StrongFocus);
  // Without tracking, Qt sends moves only while a button is down, and the cursor could not follow
  // what lies under the mouse.
  setMouseTracking(true);
  setAcceptDrops(true);
  setAccessibleName(QStringLiteral("Canvas"));
  showEffects_ = VLPreferencesController::showEffects();
  showBorders_ = VLPreferencesController::showBorders();
  isSharpViewGlassOverlay_ = vl::UserDefaults::standardUserDefaults().boolForKey(kSharpViewGlassOverlayKey);
  // The layers are made before the first setCurrentScale, which goes on to update their geometry.
  makeCALayers();
  setCurrentScale(1.0);
  setMouseHandler(std::make_unique<VLViewTracking>(*this));
}

VLView::~VLView() {
  // The observers are registered outside the view, so they are taken back before its members go
  // away.
  if (commitObserver_) vl::CompositorTransaction::removeCommitObserver(commitObserver_);
  if (displayObserver_) vl::CompositorTransaction::removeDisplayObserver(displayObserver_);
  if (delegate_) delegate_->detach();
  if (canvasLayer_)
    for (const auto& sublayer : canvasLayer_->sublayers()) removeCanvasSublayer(sublayer);
}

// The document is kept as a plain pointer and is not deleted here; null is allowed and gives an
// empty page size. The layout comes first because the new page size changes bounds_, which the
// later steps may draw from.
void VLView::setDocument(VL3Document* document) {
  if (document_ == document) return;
  document_ = document;
  relayout();
  drawingLayersCheck();
  updateServiceLayer();
}

vl::Size VLView::documentSize() const { return document_ ? document_->size() : vl::Size{}; }

QScrollArea* VLView::scrollArea() const { return scrollArea_.data(); }

void VLView::setMouseDragging(bool dragging) { isMouseDragging_ = dragging; }

void VLView::setPlaceholderLayer(const std::shared_ptr<VL3Layer>& layer) {
  placeholderLayer_ = layer;
  updateServiceLayer();
}

// --- selection facade ------------------------------------------------------------------

VLIndexSet VLView::selectedLayerIndexes() const {
  return layersController_ ? layersController_->selectionIndexes() : VLIndexSet{};
}

// An empty set is handed to the controller as nullopt, its form for no selection. Selecting more
// than one layer first ends the colour editing through the hook.
void VLView::setSelectedLayerIndexes(const VLIndexSet& indexes) {
  if (indexes.size() > 1 && hooks_.deactivateColor) hooks_.deactivateColor();
  if (layersController_)
    layersController_->setSelectionIndexes(indexes.empty() ? std::nullopt : std::optional<VLIndexSet>(indexes));
  updateServiceLayer();
}

void VLView::setCurrentLayerIndex(size_t index) { setSelectedLayerIndexes(VLIndexSet{index}); }

// Indexes past the end and empty slots are skipped, so this list can be shorter than
// selectedLayersCount(), which counts the raw indexes.
VLView::LayerList VLView::selectedLayers() const {
  LayerList layers;
  if (!document_) return layers;
  const auto& all = document_->layers();
  for (size_t index : selectedLayerIndexes())
    if (index < all.size() && all[index]) layers.push_back(all[index]);
  return layers;
}

std::shared_ptr<VL3Layer> VLView::selectedLayer() const {
  const LayerList layers = selectedLayers();
  return layers.empty() ? nullptr : layers.front();
}

VLView::LayerList VLView::selectedUnlockedLayers() const {
  LayerList layers = selectedLayers();
  std::erase_if(layers, [](const std::shared_ptr<VL3Layer>& layer) { return layer->isLocked(); });
  return layers;
}

size_t VLView::selectedLayersCount() const { return selectedLayerIndexes().size(); }

// Prefers the first selected layer that is not locked and falls back to the first selected index.
// With 2 and 5 selected and 2 locked the result is 5; with both locked it is 2. An empty selection
// gives -1, which selectLayerAtIndex takes as a request to clear.
int64_t VLView::currentLayerIndex() const {
  const VLIndexSet indexes = selectedLayerIndexes();
  if (indexes.empty()) return -1;
  if (document_) {
    const auto& all = document_->layers();
    for (size_t index : indexes)
      if (index < all.size() && all[index] && !all[index]->isLocked()) return int64_t(index);
  }
  return int64_t(*indexes.begin());
}

bool VLView::isSelectedLayersHas3D() const {
  const LayerList layers = selectedLayers();
  return std::any_of(layers.begin(), layers.end(), [](const auto& layer) { return layer->is3D(); });
}

void VLView::selectLayerAtIndex(int64_t index) {
  if (index < 0) {
    setSelectedLayerIndexes({});
    return;
  }
  if (document_) {
    if (auto layer = document_->layerAtIndex(index)) {
      // A layer that belongs to a group selects the whole group. Members are stored by identifier,
      // so each is looked up again, and one no longer in the document is left out.
      if (auto group = document_->groupSelectionForLayer(*layer)) {
        VLIndexSet members;
        for (const std::string& identifier : *group) {
          const int64_t found = document_->indexOfLayerWithIdentifier(identifier);
          if (found != -1) members.insert(size_t(found));
        }
        setSelectedLayerIndexes(members);
        return;
      }
    }
  }
  setCurrentLayerIndex(size_t(index));
}

vl::Rect VLView::selectedLayersBounds() const { return VLViewHitTesting::selectedLayersBounds(selectedLayers()); }

double VLView::selectedLayersAngle() const { return VLViewHitTesting::selectedLayersAngle(selectedLayers()); }

// True only when every selected layer has the same normalized angle and that angle is exactly 0;
// an empty selection gives false.
bool VLView::hasSelectedLayersZeroAngle() const {
  const LayerList layers = selectedLayers();
  if (layers.empty()) return false;
  const double first = layers.front()->normalizeAngle();
  for (const auto& layer : layers)
    if (layer->normalizeAngle() != first) return false;
  return first == 0;
}

// Walks from the first selected index, wraps at both ends and skips hidden layers. With 4 layers,
// forward from 3 gives (3 + 1) % 4 = 0, and back from 0 gives (0 + 3) % 4 = 3. Adding count before
// the subtraction keeps the remainder from going negative. The walk stops after count - 1 steps,
// so if no other layer is visible the selection stays as it was.
void VLView::selectLayerNextToCurrent(bool forward) {
  if (!document_) return;
  const auto& layers = document_->layers();
  const VLIndexSet selected = selectedLayerIndexes();
  const int64_t count = int64_t(layers.size());
  if (count == 0 || selected.empty()) return;
  int64_t index = int64_t(*selected.begin());
  for (int64_t step = 1; step < count; ++step) {
    index = forward ? (index + 1) % count : (index + count - 1) % count;
    if (layers[size_t(index)] && layers[size_t(index)]->isVisible()) {
      setCurrentLayerIndex(size_t(index));
      return;
    }
  }
}

// --- geometry and zoom ----------------------------------------------------------------

void VLView::setCurrentScale(double zoom) {
  // Written as a negated test so that NaN is refused too; zoom_ is a divisor throughout the
  // coordinate conversions.
  if (!(zoom > 0) || !std::isfinite(zoom)) {
    VLLog("The canvas refuses the zoom factor %g", zoom);
    return;
  }
  zoom_ = zoom;
  // Dividing by the zoom keeps the margin the same width on screen, since bounds_ is measured in
  // page units.
  const double m = kMargin / zoom;
  const vl::Size page = documentSize();
  QScrollArea* area = scrollArea();
  const QSize outer = area ? area->size() - QSize(2 * area->frameWidth(), 2 * area->frameWidth()) : QSize(0, 0);
  const double W = outer.width(), H = outer.height();
  const double fw = page.width + 2 * m, fh = page.height + 2 * m;
  const bool fitsX = W > fw * zoom, fitsY = H > fh * zoom;
  // A scroller that is on takes its width from the other axis.
  const int bar = area ? area->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, area) : 0;
  const double viewW = W - (fitsY ? 0 : bar), viewH = H - (fitsX ? 0 : bar);
  // Per axis: a fitting axis fills the view, another holds page and margins.
  struct Axis {
    double frame, bounds;
  };
  // Frame is in widget pixels and bounds in page units, and their ratio is the zoom in both cases,
  // as the conversions require.
  auto layout = [zoom](bool fits, double view, double full) {
    return fits ? Axis{view, view / zoom} : Axis{full * zoom, full};
  };
  const Axis x = layout(fitsX, viewW, fw), y = layout(fitsY, viewH, fh);
  const double bw = x.bounds, bh = y.bounds, frameW = x.frame, frameH = y.frame;
  if (area) {
    area->setHorizontalScrollBarPolicy(fitsX ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAlwaysOn);
    area->setVerticalScrollBarPolicy(fitsY ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAlwaysOn);
  }
  // Centres the page when there is room and otherwise leaves just the margin before it. At zoom 2,
  // a 100 unit page in a fitting 600 pixel view has bounds 300 wide and an origin of -(300 - 100)
  // / 2 = -100, so 100 units lie on each side.
  const double ox = (bw - page.width) / 2 < m ? -m : -(bw - page.width) / 2;
  const double oy = (bh - page.height) / 2 < m ? -m : -(bh - page.height) / 2;
  bounds_ = vl::Rect(onDevicePixels(ox), onDevicePixels(oy), bw, bh);
  // The small subtraction keeps rounding noise from adding a pixel: 800.0000001 becomes 800, not
  // 801.
  const QSize frame(int(std::ceil(frameW - 1e-6)), int(std::ceil(frameH - 1e-6)));
  if (size() != frame) resize(frame);
  updateScrollLayerGeometry();
  update();
}

// Repeats the layout at the present zoom, for when the page or the scroll area has changed size.
void VLView::relayout() { setCurrentScale(zoom_); }

void VLView::zoomToValue(double zoom) {
  if (!(zoom >= minimumZoom() && zoom <= kMaxZoom)) return;
  zoomToLimitedValue(zoom);
}

// A page too large to fit at kMinZoom lowers the limit to its own fit, so that zoomToFit is not
// turned away by the range check in zoomToValue.
double VLView::minimumZoom() const {
  const std::optional<double> fit = fitZoom();
  return fit ? std::min(kMinZoom, *fit) : kMinZoom;
}

void VLView::zoomToLimitedValue(double zoom) {
  // The centre is read before the zoom changes, because setCurrentScale replaces the bounds_ and
  // zoom_ it is computed from. Scrolling comes after, when the canvas has its new size.
  const vl::Point center = viewingCenter();
  setCurrentScale(zoom);
  scrollToCenter(center);
  update();
}

// Dividing by 0.8 undoes one zoomOut step. The limit is the page's longer side on screen, not the
// range of zoomToValue: a 1000 unit page goes from zoom 16 to 20, which makes 20000 pixels, but
// the next step to 25 is refused.
void VLView::zoomIn() {
  const double next = zoom_ / 0.8;
  const vl::Size page = documentSize();
  if (std::max(page.width, page.height) * next > 20000) return;
  zoomToLimitedValue(next);
}

void VLView::zoomOut() {
  const double next = zoom_ * 0.8;
  const vl::Size page = documentSize();
  // The longer side must stay at least 32 pixels on screen; with no document it is 0, so nothing
  // happens.
  if (std::max(page.width, page.height) * next < 32) return;
  zoomToLimitedValue(next);
}

// Takes the tighter axis and leaves a tenth of the page's size as slack. With 1100 by 880 pixels
// of room and a 1000 by 1000 page the axes give 1 and 0.8, so the result is 0.8. There is no
// result without a scroll area, with an empty page, or when the area is too small to leave any
// room.
std::optional<double> VLView::fitZoom() const {
  const vl::Size page = documentSize();
  QScrollArea* area = scrollArea();
  if (!area || !(page.width > 0) || !(page.height > 0)) return std::nullopt;
  // The content size with both scrollers showing.
  const int bar = area->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, area);
  const double w = area->width() - 2 * area->frameWidth() - bar, h = area->height() - 2 * area->frameWidth() - bar;
  double zoom = w / (page.width * 1.1);
  if (std::isnan(zoom)) zoom = h / (page.height * 1.1);
  zoom = std::min(zoom, h / (page.height * 1.1));
  if (!(zoom > 0) || !std::isfinite(zoom)) return std::nullopt;
  return zoom;
}

void VLView::zoomToFit() {
  if (const std::optional<double> zoom = fitZoom()) zoomToValue(*zoom);
}

// The canvas's origin on whole device pixels at the zoom: the page's edge
// stays crisp, and the layers are drawn at the same phase whatever the
// canvas's size, so undoing a page size gives back the same picture.
double VLView::onDevicePixels(double origin) const {
  // Example: at zoom 1.5 and device scale 1, an origin of -10.5 is -15.75 pixels, which floors to
  // -16 and gives about -10.67. The added 1e-9 keeps a value just under a whole pixel through
  // rounding from dropping to the one before.
  const double s = zoom_ * devicePixelScale();
  return s > 0 && std::isfinite(s) ? std::floor(origin * s + 1e-9) / s : std::floor(origin);
}

// Places the origin by the same rule as setCurrentScale but keeps the size of the bounds, the zoom
// and the scroll bars.
void VLView::centerView() {
  const double m = marginSize();
  const vl::Size page = documentSize();
  const double hx = (bounds_.width() - page.width) / 2, hy = (bounds_.height() - page.height) / 2;
  bounds_.origin.x = onDevicePixels(hx < m ? -m : -hx);
  bounds_.origin.y = onDevicePixels(hy < m ? -m : -hy);
  updateScrollLayerGeometry();
  update();
}

// Puts the given page point in the middle of the viewport: a point at widget x 900 in an 800 pixel
// viewport needs a scroll value of 500. The scroll bars clamp to their range, so a point near an
// edge may end up off centre.
void VLView::scrollToCenter(vl::Point center) {
  QScrollArea* area = scrollArea();
  if (!area) return;
  const QPointF at = convertPointToView(center);
  const QSize viewport = area->viewport()->size();
  area->horizontalScrollBar()->setValue(int(std::lround(at.x() - viewport.width() / 2.0)));
  area->verticalScrollBar()->setValue(int(std::lround(at.y() - viewport.height() / 2.0)));
}

void VLView::redisplay() {
  // The page, its mask and the glass draw only from these: an edit of the
  // layers (which asks for a redisplay too) leaves them as they are, so that
  // nothing but the edited layers is drawn and composited again.
  const vl::Color color = VLPreferencesController::backgroundColor();
  PageLook look{documentSize(), VLPreferencesController::background(),
                {color.red(), color.green(), color.blue(), color.alpha()},
                bounds_, visibleRect(), zoom_ * devicePixelScale()};
  if (look != shownPageLook_) {
    shownPageLook_ = std::move(look);
    if (pageLayer_) pageLayer_->setNeedsDisplay();
    updateGlassLayer();
    update();
  }
  // Stands outside the comparison so that a change of layers, which leaves the page's look as it
  // was, still reaches the service layer.
  updateServiceLayer();
}

vl::Rect VLView::visibleRect() const {
  QRectF shown(QPointF(0, 0), QSizeF(size()));
  if (QScrollArea* area = scrollArea()) {
    const QWidget* viewport = area->viewport();
    // Scrolling moves the canvas to a negative position inside the viewport, so the negated
    // position is the viewport's corner in canvas pixels: scrolled by 300, pos().x() is -300 and
    // the visible part starts at 300.
    shown = shown.intersected(QRectF(QPointF(-pos()), QSizeF(viewport->size())));
  }
  return convertRectFromView(shown);
}

vl::Point VLView::viewingCenter() const {
  const vl::Rect visible = visibleRect();
  return {visible.midX(), visible.midY()};
}

// Widget y grows downward and page y upward, so y is measured from the top of the bounds. With
// bounds from x = -50 and up to y = 250 at zoom 2, the widget point (100, 100) is the page point
// (0, 200). convertPointToView is the exact reverse, and the two must change together.
vl::Point VLView::convertPointFromView(QPointF point) const {
  return {bounds_.minX() + point.x() / zoom_, bounds_.maxY() - point.y() / zoom_};
}

QPointF VLView::convertPointToView(vl::Point point) const {
  return {(point.x - bounds_.minX()) * zoom_, (bounds_.maxY() - point.y) * zoom_};
}

vl::Rect VLView::convertRectFromView(const QRectF& rect) const {
  const QRectF r = rect.normalized();
  // The bottom left corner in the widget has the smallest page y, which makes it the origin of the
  // page rectangle.
  const vl::Point bottomLeft = convertPointFromView(r.bottomLeft());
  return vl::Rect(bottomLeft, vl::Size{r.width() / zoom_, r.height() / zoom_});
}

QRectF VLView::convertRectToView(const vl::Rect& rect) const {
  const vl::Rect r = rect.standardized();
  const QPointF topLeft = convertPointToView({r.minX(), r.maxY()});
  return QRectF(topLeft, QSizeF(r.width() * zoom_, r.height() * zoom_));
}

double VLView::devicePixelScale() const {
  return devicePixelScaleOverride_ > 0 ? devicePixelScaleOverride_ : devicePixelRatioF();
}

// A scale of 0 means no override, and negative, NaN or infinite values are stored as 0, which
// brings back the widget's own ratio. The sublayers are redrawn because their pixels were made for
// the former scale.
void VLView::setDevicePixelScaleOverride(double scale) {
  devicePixelScaleOverride_ = scale > 0 && std::isfinite(scale) ? scale : 0;
  updateScrollLayerGeometry();
  for (const auto& sublayer : canvasLayer_->sublayers()) sublayer->setNeedsDisplay();
  update();
}

// Grows the rectangle outward to whole device pixels. At 2 pixels per unit with the origin at 0,
// an x range of 0.3 to 1.2 is 0.6 to 2.4 pixels, which becomes 0 to 3, or 0 to 1.5 units. The 1e-9
// terms stop an edge already on a pixel from growing by one more.
vl::Rect VLView::centerScanRect(const vl::Rect& rect) const {
  // Device pixels start at the canvas's bounds origin.
  const double s = zoom_ * devicePixelScale();
  const vl::Point o = bounds_.origin;
  const double x0 = std::floor((rect.minX() - o.x) * s + 1e-9) / s + o.x;
  const double y0 = std::floor((rect.minY() - o.y) * s + 1e-9) / s + o.y;
  const double x1 = std::ceil((rect.maxX() - o.x) * s - 1e-9) / s + o.x;
  const double y1 = std::ceil((rect.maxY() - o.y) * s - 1e-9) / s + o.y;
  return vl::Rect(x0, y0, x1 - x0, y1 - y0);
}

void VLView::stopTrackingSlider() {
  renderer_.setNeedsFullRedraw();
  scheduleRender();
  update();
}

// One selected layer gives a transform with its flips, its origin and its rotation about its
// centre, the angle rounded to whole degrees. For any other count it is just a move to the lower
// left corner of the united bounds, as several layers need not share an angle or flip.
vl::AffineTransform VLView::selectionTransform() const {
  const LayerList layers = selectedLayers();
  if (layers.size() == 1) {
    const VL3Layer& layer = *layers.front();
    const vl::Point o = layer.originPoint();
    const double w = layer.size().width, h = layer.size().height;
    const double sx = layer.isFlipX() ? -1 : 1, sy = layer.isFlipY() ? -1 : 1;
    const double a = std::round(layer.angle());
    vl::AffineTransform t;
    t.scale(sx, sy);
    if (layer.isFlipX()) t.translate(-w, 0);
    if (layer.isFlipY()) t.translate(0, -h);
    t.translate(o.x * sx, o.y * sy);
    t.translate(w / 2, h / 2);
    // A single flip reverses the sense of rotation and two flips cancel out. For 30 degrees the
    // unflipped layer turns by 330, the same as -30, while one flip gives 390, the same as 30.
    t.rotateByDegrees(360 - a * sx * sy);
    t.translate(-w / 2, -h / 2);
    return t;
  }
  const vl::Rect united = selectedLayersBounds();
  return vl::AffineTransform::translation(united.minX(), united.minY());
}

// Saves the graphics state, so each call must be matched by one restoreTransform on the same
// context.
void VLView::setTransfromToCurrentLayers(vl::GraphicsContext& context) const {
  context.saveGraphicsState();
  context.concat(selectionTransform());
}

void VLView::restoreTransform(vl::GraphicsContext& context) const { context.restoreGraphicsState(); }

// --- modes and display switches ----------------------------------------------------------

void VLView::setMode(int32_t mode) {
  mode_ = mode;
  updateCursor();
  updateServiceLayer();
}

// The automatic mode is resolved at each call, so switching the borders or starting a transform
// changes the answer without setMode being called.
int32_t VLView::mode() const {
  if (mode_ == ModeAutomatic) return isShowBorders() ? ModeHandles : ModeNoHandles;
  return mode_;
}

void VLView::setShowBorders(bool show) {
  showBorders_ = show;
  VLPreferencesController::setShowBorders(show);
  updateServiceLayer();
  update();
}

// An active transform shows the borders even when the stored setting is off.
bool VLView::isShowBorders() const {
  return showBorders_ || (hooks_.isTransformActive && hooks_.isTransformActive());
}

void VLView::setShowEffects(bool show) {
  if (show == showEffects_) return;
  showEffects_ = show;
  update();
}

// Effects are held back only while a transform is active and the setting is off; outside a
// transform the result is true whatever the setting.
bool VLView::showEffects() const {
  const bool transformActive = hooks_.isTransformActive && hooks_.isTransformActive();
  return !(transformActive && !showEffects_);
}

// --- keyboard ---------------------------------------------------------------------------

void VLView::setPanHandMode(bool on) {
  panHandMode_ = on;
  updateCursor();
}

void VLView::nudge(double dx, double dy) {
  if (!document_) return;
  const double sc = currentScale();
  // A locked layer is never moved.
  const LayerList layers = selectedUnlockedLayers();
  // Nothing to move is no undo step either.
  if (layers.empty()) return;
  vl::UndoManager& undo = document_->undoManager();
  undo.beginUndoGrouping();
  document_->moveByPoint({dx * sc, dy * sc}, layers);
  undo.endUndoGrouping();
}

void VLView::deleteSelectedLayers() {
  if (!document_) return;
  // The layers are collected before the selection is cleared, since the list is computed from it.
  // Clearing comes before the removals so that no selected index points at a layer that has gone,
  // and everything lies in one undo group.
  const LayerList layers = selectedUnlockedLayers();
  if (layers.empty()) return;
  vl::UndoManager& undo = document_->undoManager();
  undo.beginUndoGrouping();
  setSelectedLayerIndexes({});
  // Goes from last to first, so a removal does not shift the layers still to be removed.
  for (auto it = layers.rbegin(); it != layers.rend(); ++it) document_->removeLayerWithUndo(*it);
  undo.endUndoGrouping();
}

namespace {
bool isModifierKey(int key) {
  return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_Meta;
}
// A gesture holds back keys while its button is down (a release that never
// came, taken by a dialog, does not hold them for ever).
bool buttonDown() { return QGuiApplication::mouseButtons() != Qt::NoButton; }
}  // namespace

bool VLView::event(QEvent* event) {
  if (event->type() == QEvent::ParentChange) attachToScrollArea();
  // While a gesture runs a shortcut is not taken: its key waits with the others.
  if (event->type() == QEvent::ShortcutOverride && mouseGestureActive_ && buttonDown() &&
      !isModifierKey(static_cast<QKeyEvent*>(event)->key())) {
    // Accepting the override makes Qt deliver the key as an ordinary press, which keyPressEvent
    // then puts in the queue.
    event->accept();
    return true;
  }
  // Tab belongs to the canvas (wide view), not to focus travel.
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Tab && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
      keyPressEvent(key);
      return true;
    }
  }
  return QWidget::event(event);
}

void VLView::keyPressEvent(QKeyEvent* event) {
  const Qt::KeyboardModifiers mods = event->modifiers();
  if (mouseGestureActive_ && (isModifierKey(event->key()) || buttonDown())) {
    // Only modifier changes reach a running gesture; other keys wait for its end.
    if (isModifierKey(event->key()))
      modifiersChangedDuringGesture(event);
    else
      queueKeyDuringGesture(*event);
    event->accept();
    return;
  }
  const int key = event->key();
  if (key == Qt::Key_Tab) {
    const bool left = hooks_.isLeftPanelVisible && hooks_.isLeftPanelVisible();
    const bool right = hooks_.isRightPanelVisible && hooks_.isRightPanelVisible();
    // If either side panel is showing, Tab turns the wide view on; only when both are hidden does
    // it turn it off.
    if (hooks_.setWideViewMode) hooks_.setWideViewMode(left || right);
    event->accept();
    return;
  }
  if (key == Qt::Key_Space) {
    setPanHandMode(true);
    event->accept();
    return;
  }
  if (mods & Qt::AltModifier) {
    if (key == Qt::Key_BracketRight) selectNextLayer();
    else if (key == Qt::Key_BracketLeft) selectPreviousLayer();
    // Any other key with Alt is swallowed.
    event->accept();
    return;
  }
  const bool shift = mods & Qt::ShiftModifier;
  switch (key) {
    case Qt::Key_Left:
      shift ? moveLeftAndModifySelection() : moveLeft();
      break;
    case Qt::Key_Right:
      shift ? moveRightAndModifySelection() : moveRight();
      break;
    case Qt::Key_Up:
      shift ? moveUpAndModifySelection() : moveUp();
      break;
    case Qt::Key_Down:
      shift ? moveDownAndModifySelection() : moveDown();
      break;
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
      deleteSelectedLayers();
      break;
    default:
      QWidget::keyPressEvent(event);
      return;
  }
  event->accept();
}

void VLView::keyReleaseEvent(QKeyEvent* event) {
  if (mouseGestureActive_) {
    // Letting go of Space during a drag is only noted, and mouseReleaseEvent leaves the pan mode
    // later, so a pan is not cut off halfway. Auto-repeat releases are not counted because the key
    // is still held.
    if (event->key() == Qt::Key_Space && !event->isAutoRepeat())
      panReleasePending_ = true;
    else if (isModifierKey(event->key()))
      modifiersChangedDuringGesture(event);
    else if (buttonDown())
      queueKeyDuringGesture(*event);
    event->accept();
    return;
  }
  if (event->key() == Qt::Key_Space && !event->isAutoRepeat()) {
    setPanHandMode(false);
    event->accept();
    return;
  }
  QWidget::keyReleaseEvent(event);
}

// --- mouse --------------------------------------------------------------------------------

void VLView::setMouseHandler(std::unique_ptr<VLViewMouseHandler> handler) {
  mouseHandler_ = std::move(handler);
  if (mouseHandler_) mouseHandler_->view_ = this;
  updateCursor();
}

// The hand of the pan mode wins over the handler's cursor, and the arrow is used when handles are
// off or there is no handler.
void VLView::updateCursor() {
  if (panHandMode_) {
    setCursor(panning_ ? Qt::ClosedHandCursor : Qt::OpenHandCursor);
  } else if (mode() == ModeNoHandles || !mouseHandler_) {
    setCursor(Qt::ArrowCursor);
  } else {
    setCursor(mouseHandler_->cursorAt(convertPointFromView(lastMousePosition_)));
  }
}

// Sends the handler a made-up drag at the last mouse position with the new modifiers, so that a
// change of Shift, for instance, takes effect without the mouse moving. A pan does not depend on
// modifiers and is left alone.
void VLView::modifiersChangedDuringGesture(QKeyEvent* event) {
  if (!isModifierKey(event->key()) || panning_ || !mouseHandler_) return;
  QMouseEvent moved(QEvent::MouseMove, lastMousePosition_, mapToGlobal(lastMousePosition_), Qt::NoButton,
                    gestureButtons_, event->modifiers());
  mouseHandler_->mouseDragged(moved, convertPointFromView(lastMousePosition_));
}

void VLView::queueKeyDuringGesture(const QKeyEvent& event) {
  // A flood of auto-repeats is not kept.
  if (queuedKeys_.size() >= 64) return;
  // The fields are copied because the event object does not outlive its delivery.
  queuedKeys_.push_back({event.type(), event.key(), event.modifiers(), event.text(), event.isAutoRepeat()});
}

void VLView::handleQueuedKeys() {
  std::vector<QueuedKey> keys;
  // Swapping empties the member first, so keys queued while the replay runs go into a fresh list
  // and do not disturb this loop.
  keys.swap(queuedKeys_);
  QPointer<VLView> self(this);
  for (const QueuedKey& queued : keys) {
    // A triggered command can delete the view or let a new gesture start; in either case the
    // remaining keys are dropped.
    if (!self || mouseGestureActive_) return;
    if (queued.type == QEvent::KeyPress) {
      // A command's shortcut triggers the command, as it would have outside the gesture.
      const QKeySequence sequence(QKeyCombination(queued.modifiers, Qt::Key(queued.key)));
      QAction* command = nullptr;
      for (QAction* action : window()->findChildren<QAction*>())
        if (action->isEnabled() && action->shortcuts().contains(sequence)) {
          command = action;
          break;
        }
      if (command) {
        command->trigger();
        // The command has used up this press, so it is not also sent to the canvas as a key.
        continue;
      }
    }
    QKeyEvent replayed(queued.type, queued.key, queued.modifiers, queued.text, queued.autoRepeat);
    QCoreApplication::sendEvent(this, &replayed);
  }
}

void VLView::mousePressEvent(QMouseEvent* event) {
  setFocus(Qt::MouseFocusReason);
  lastMousePosition_ = event->position();
  // Meta-click (Control-click on a Mac keyboard) is a right click: it selects and opens the context menu.
  if (event->button() == Qt::LeftButton && event->modifiers().testFlag(Qt::MetaModifier)) {
    // No gesture is opened on this path, so the moves that follow are not passed to the handler as
    // drags by it.
    if (mouseHandler_) mouseHandler_->mouseDown(*event, convertPointFromView(event->position()));
    VLViewContextMenu::popUp(*this, event->globalPosition().toPoint());
    event->accept();
    return;
  }
  mouseGestureActive_ = true;
  gestureButtons_ = event->buttons();
  if (panHandMode_ && event->button() == Qt::LeftButton) {
    panning_ = true;
    // Global coordinates are used because the canvas itself moves under the mouse while panning,
    // which would distort positions relative to it.
    panStart_ = event->globalPosition();
    if (QScrollArea* area = scrollArea())
      panScrollStart_ = QPoint(area->horizontalScrollBar()->value(), area->verticalScrollBar()->value());
    updateCursor();
    event->accept();
    return;
  }
  if (mouseHandler_) mouseHandler_->mouseDown(*event, convertPointFromView(event->position()));
  event->accept();
}

// Qt sends a double click in place of the second press, so it must start a gesture as a press
// does; the event keeps its type, by which a handler can tell them apart.
void VLView::mouseDoubleClickEvent(QMouseEvent* event) { mousePressEvent(event); }

void VLView::wheelEvent(QWheelEvent* event) {
  if (mouseHandler_ && mouseHandler_->wheel(*event, convertPointFromView(event->position()))) {
    event->accept();
    return;
  }
  // An ignored wheel event travels on to the parent, which lets the scroll area scroll.
  event->ignore();
}

void VLView::mouseMoveEvent(QMouseEvent* event) {
  lastMousePosition_ = event->position();
  if (mouseGestureActive_) {
    if (panning_) {
      // The page follows the hand.
      if (QScrollArea* area = scrollArea()) {
        // Measured from the press and not from the last move, so rounding does not add up.
        // Starting at scroll value 200, a drag of 30 pixels to the right gives 170.
        const QPointF delta = event->globalPosition() - panStart_;
        area->horizontalScrollBar()->setValue(panScrollStart_.x() - int(std::lround(delta.x())));
        area->verticalScrollBar()->setValue(panScrollStart_.y() - int(std::lround(delta.y())));
      }
    } else if (mouseHandler_) {
      mouseHandler_->mouseDragged(*event, convertPointFromView(event->position()));
    }
    event->accept();
    return;
  }
  if (mouseHandler_) mouseHandler_->mouseMoved(*event, convertPointFromView(event->position()));
  updateCursor();
  event->accept();
}

void VLView::mouseReleaseEvent(QMouseEvent* event) {
  lastMousePosition_ = event->position();
  // With several buttons held, the gesture lasts until the last one is released.
  if (mouseGestureActive_ && event->buttons() == Qt::NoButton) {
    // Cleared before the handler runs, so keys arriving during mouseUp are handled normally;
    // handleQueuedKeys would also stop at once if it were still set.
    mouseGestureActive_ = false;
    if (panning_) {
      panning_ = false;
    } else if (mouseHandler_) {
      mouseHandler_->mouseUp(*event, convertPointFromView(event->position()));
    }
    if (panReleasePending_) {
      panReleasePending_ = false;
      setPanHandMode(false);
    }
    updateCursor();
    event->accept();
    // Comes last because a replayed command may delete the view, after which no member may be
    // touched.
    handleQueuedKeys();
    return;
  }
  event->accept();
}
