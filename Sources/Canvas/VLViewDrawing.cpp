// VLView: what the canvas draws itself: the page background, the mask that
// keeps the glass backdrop off the page and the editing overlay. Everything
// is drawn in document units; on-screen sizes are screen points times
// currentScale().
#include <algorithm>
#include <cmath>

#include "Canvas/VLView.h"
#include "Canvas/VLView3DGestures.h"
#include "Core3/VL3DataProvider2D.h"
#include "Core3/VL3Document.h"
#include "Core3/VL3Layer.h"
#include "Core3/VL3TransformUnit2D.h"
#include "Geometry/VLTransformType.h"
#include "Platform/Graphics/BezierPath.h"
#include "Platform/Graphics/GraphicsContext.h"
#include "VLDot.h"
#include "VLPreferencesController.h"

namespace {

constexpr vl::RGBAColor kGuideBlue{0, 0, 1, 1};
constexpr vl::RGBAColor kWhite{1, 1, 1, 1};
constexpr vl::RGBAColor kOverlayGrey{0.5, 0.5, 0.5, 0.9};
constexpr vl::RGBAColor kSelectionBlue{0, 0, 1, 0.7};
constexpr vl::RGBAColor kEnvelopeRed{1, 0, 0, 1};
constexpr vl::RGBAColor kHandleFill{1, 1, 1, 0.8};
constexpr vl::RGBAColor kHandleStroke{0, 0, 0.5, 1};
constexpr vl::RGBAColor k3DBoxGrey{0.586, 0.586, 0.586, 0.3};
constexpr vl::RGBAColor k3DIconDisc{0.12, 0.12, 0.12, 0.75};
constexpr vl::RGBAColor kPlaceholderFill{0, 0, 0, 0.3};
constexpr vl::RGBAColor kWarmHighlight{1, 0.75, 0.18, 1};
constexpr vl::RGBAColor kCheckerGrey{0.66, 0.66, 0.66, 1};
constexpr vl::RGBAColor kPageOutline{0.1, 0.1, 0.1, 1};
constexpr const char* kChessBackground = "ChessDesc";

// Widths and dashes are in document units, so callers multiply by currentScale(). At a scale of
// 0.5 a one-point line has width 0.5. An empty dash pattern gives a solid line.
vl::StrokeStyle lineStyle(double width, std::vector<double> dash = {}, double phase = 0) {
  vl::StrokeStyle style;
  style.lineWidth = width;
  style.dashPattern = std::move(dash);
  style.dashPhase = phase;
  return style;
}

vl::RGBAColor rgba(const vl::Color& color) { return {color.red(), color.green(), color.blue(), color.alpha()}; }

// A rectangle aligned and moved by half a point, so a 1-point line falls on whole pixels.
vl::Rect halfPointRect(const VLView& view, const vl::Rect& rect) {
  // Half a screen point in document units: at a scale of 0.5 the rectangle moves by 0.25.
  const double half = view.currentScale() / 2;
  return view.centerScanRect(rect).offsetBy(half, half);
}

// Accepts the corners in either order, so a drag may run in any direction: (30, 10) and (10, 40)
// give origin (10, 10) and size 20 by 30.
vl::Rect rectBetween(vl::Point a, vl::Point b) {
  return vl::Rect(std::min(a.x, b.x), std::min(a.y, b.y), std::abs(a.x - b.x), std::abs(a.y - b.y));
}

// The upright box around the transformed corners. A 10 by 10 square turned by 45 degrees gives
// about 14.1 by 14.1. The edges are straight, so the control points are the corners and the box is
// exact.
vl::Rect transformedBox(const vl::AffineTransform& t, const vl::Rect& r) {
  return vl::BezierPath::withRect(r).transformed(t).controlPointBounds();
}

}  // namespace

// The aligned page drawn in by half a point on each side, so the one-point outline centred on it
// ends at the page's edge. At scale 1 an aligned 800 by 600 page gives (0.5, 0.5, 799, 599), and
// the stroke covers 0 to 800. drawMask cuts its hole from the same rectangle, so the two stay in
// step.
vl::Rect VLView::pageRect() const {
  const double sc = currentScale();
  const vl::Rect aligned = centerScanRect(vl::Rect({0, 0}, documentSize()));
  return vl::Rect(aligned.minX() + sc / 2, aligned.minY() + sc / 2, aligned.width() - sc, aligned.height() - sc);
}

void VLView::drawPage(vl::GraphicsContext& context) const {
  if (!document_) return;
  const vl::Rect page = pageRect();
  const double sc = currentScale();
  // Confines the checkerboard's clip to the background. The outline is stroked after the restore;
  // under the clip its outer half would be lost.
  context.saveGraphicsState();
  if (VLPreferencesController::background() == kChessBackground) {
    context.setFillColor(kWhite);
    context.fillRect(page);
    context.clip(vl::BezierPath::withRect(page));
    context.setFillColor(kCheckerGrey);
    // Cells have whole-unit sides, so a product of 7.6 becomes 7. The minimum of 1 keeps the
    // divisor and the loop steps below from reaching zero when the product is under 1.
    const double cell = std::max(1.0, std::trunc(kCheckerCell * sc));
    const double x0 = std::trunc(page.minX()), y0 = std::trunc(page.minY());
    // Only the rows and columns of the part of the page this layer shows.
    const vl::Rect drawn = pageLayer_->bounds().intersection(page);
    // Rounds down so that a partly shown row is included: with cells of 8 and a shown part
    // starting 20 below y0, row 2 at 16 comes first. The lower bound of 0 also matters for the
    // column, since the remainder taken below would be negative for a negative index.
    const int64_t firstRow = std::max<int64_t>(0, int64_t(std::floor((drawn.minY() - y0) / cell)));
    const int64_t firstColumn = std::max<int64_t>(0, int64_t(std::floor((drawn.minX() - x0) / cell)));
    for (int64_t row = firstRow; y0 + double(row) * cell < std::min(page.maxY(), drawn.maxY()); ++row) {
      const double y = y0 + double(row) * cell;
      // Rounds down to an even column and adds one on odd rows, so the pattern hangs on the page
      // and not on the part being shown. With firstColumn 5, row 2 starts at column 4 and row 3 at
      // column 5; the step of 2 leaves the white cells between.
      int64_t column = firstColumn - (firstColumn % 2) + (row % 2);
      for (; x0 + double(column) * cell < std::min(page.maxX(), drawn.maxX()); column += 2)
        context.fillRect(vl::Rect(x0 + double(column) * cell, y, cell, cell));
    }
  } else {
    context.setFillColor(rgba(VLPreferencesController::backgroundColor()));
    context.fillRect(page);
  }
  context.restoreGraphicsState();
  context.setStrokeColor(kPageOutline);
  context.stroke(vl::BezierPath::withRect(page), lineStyle(sc));
}

void VLView::drawMask(vl::GraphicsContext& context) const {
  vl::BezierPath mask = vl::BezierPath::withRect(maskLayer_->bounds());
  if (document_) mask.appendRect(pageRect());
  // Under even-odd the page, lying inside both rectangles, stays unpainted. Non-zero winding would
  // fill it too if both were traced in the same direction. Without a document there is no second
  // rectangle and the whole layer is filled.
  mask.setWindingRule(vl::WindingRule::EvenOdd);
  context.setFillColor(kWhite);
  context.fill(mask);
}

void VLView::drawGuide(vl::GraphicsContext& context, const std::vector<vl::Point>& guide) const {
  // Only the first two points are used; a shorter guide draws nothing.
  if (guide.size() < 2) return;
  const double sc = currentScale(), half = sc / 2;
  auto aligned = [&](vl::Point p) {
    // A rectangle of no size serves to put a single point through the same alignment as the other
    // marks.
    const vl::Rect r = centerScanRect(vl::Rect(p, vl::Size{0, 0}));
    return vl::Point{r.minX() + half, r.minY() + half};
  };
  vl::BezierPath line;
  line.moveTo(aligned(guide[0]));
  line.lineTo(aligned(guide[1]));
  // The dash phase follows the second point's x, so the pattern shifts along the line when that
  // coordinate changes.
  const double phase = guide[1].x;
  context.setStrokeColor(kGuideBlue);
  context.stroke(line, lineStyle(sc, {3 * sc, 3 * sc}, phase));
  context.setStrokeColor(kWhite);
  // Offset by one dash of 3 points in a period of 6, so the white dashes fall exactly into the
  // gaps of the blue ones.
  context.stroke(line, lineStyle(sc, {3 * sc, 3 * sc}, phase + 3 * sc));
}

// Gives the handles in the selection's local space; callers apply selectionTransform() to get
// document positions. overlayMarksExtent and drawOverlayMarks both use this list, so they agree on
// which handles are shown. A single layer supplies its own dots, while several layers get the dots
// of their common box.
std::vector<std::shared_ptr<VLDot>> VLView::displayedHandles() const {
  std::vector<std::shared_ptr<VLDot>> dots;
  const LayerList layers = selectedLayers();
  if (layers.empty()) return dots;
  if (layers.size() == 1) {
    const auto& layer = layers.front();
    const std::vector<VL3Layer::DotList> groups = layer->transformDotList();
    if (groups.empty()) return dots;
    const auto transform = layer->transformUnit();
    const bool spline = !layer->is3D() && transform && transform->isSplineTransform();
    for (const auto& dot : groups.front()) {
      if (!dot) continue;
      // For a spline transform, envelope mode keeps only the spline dots and the other modes keep
      // only the rest. In other cases every dot passes.
      if (spline && (mode() == ModeEnvelope) != dot->isSplineDot()) continue;
      dots.push_back(dot);
    }
    return dots;
  }
  // A single layer with an along-line transform leaves a multiple selection without handles.
  for (const auto& layer : layers)
    if (auto transform = layer->transformUnit(); transform && transform->transformType() == VLTransformAlongLine)
      return dots;
  const vl::Rect united = selectedLayersBounds();
  // Placed at the origin because the selection's transform supplies the position.
  return VL3Layer::dotsForRect(vl::Rect({0, 0}, united.size), isSelectedLayersHas3D());
}

// Adds up, in document units, the areas taken by the marks that drawOverlayMarks paints. The two
// must change together: a mark drawn there with a longer reach needs the same reach here, or it
// sticks out of this rectangle.
vl::Rect VLView::overlayMarksExtent() const {
  const double sc = currentScale();
  // More than a handle needs, as its square extends only half of kHandleSize from the dot. The
  // rest leaves room for the stroke and the pixel alignment.
  const double reach = (kHandleSize + 4) * sc;
  vl::Rect extent;
  const LayerList layers = selectedLayers();
  if (!layers.empty() && mode() != ModeNoHandles) {
    for (const auto& layer : layers) extent = extent.unionWith(layer->boundsInDocCoordinats());
    const vl::AffineTransform t = selectionTransform();
    extent = extent.unionWith(transformedBox(t, vl::Rect({0, 0}, selectedLayersBounds().size)));
    if (layers.size() == 1) {
      extent = extent.unionWith(transformedBox(t, vl::Rect({0, 0}, layers.front()->size())));
      if (mode() == ModeEnvelope)
        if (auto lines = layers.front()->additionalSplineLines(); lines && !lines->isEmpty())
          extent = extent.unionWith(lines->transformed(t).controlPointBounds());
    }
    // m-photos: the 3D rotation icon below the lower edge.
    if (layers.front()->is3D()) {
      const vl::Size box = layers.size() == 1 ? layers.front()->size() : selectedLayersBounds().size;
      const double side = VLView3DGestures::kIconSide * sc;
      // In a vertically flipped layer the edge that is lower on screen lies at y = height in local
      // space. drawOverlayMarks makes the same choice for the icon.
      const double y = layers.size() == 1 && layers.front()->isFlipY() ? box.height : 0;
      extent = extent.unionWith(transformedBox(t, {box.width / 2 - side / 2, y - side / 2, side, side}));
    }
    // end m-photos
    for (const auto& dot : displayedHandles()) {
      const vl::Point p = t.transformPoint(dot->point());
      extent = extent.unionWith(vl::Rect(p.x - reach, p.y - reach, 2 * reach, 2 * reach));
    }
    // A negative inset enlarges: with a reach of 10, an extent of 100 by 50 becomes 120 by 70.
    extent = extent.insetBy(-reach, -reach);
  }
  if (dragInfo_.is(VLViewDragInfo::typeDragSelection) && dragInfo_.beginPoint && dragInfo_.endPoint)
    extent = extent.unionWith(rectBetween(*dragInfo_.beginPoint, *dragInfo_.endPoint).insetBy(-2 * sc, -2 * sc));
  if (dragInfo_.is(VLViewDragInfo::typeDragRotate) && dragInfo_.rotateCenter) {
    const vl::Point c = *dragInfo_.rotateCenter;
    // The arms of the cross extend 6 points from the centre; 8 on each side also covers its
    // half-point shift and the line width.
    extent = extent.unionWith(vl::Rect(c.x - 8 * sc, c.y - 8 * sc, 16 * sc, 16 * sc));
  }
  if (auto placeholder = placeholderLayer())
    extent = extent.unionWith(placeholder->bounds().insetBy(-3 * sc, -3 * sc));
  return extent;
}

// Paints from bottom to top: selection outline, rubber band, rotation centre, handles with the 3D
// icon, then the drop highlight. Parts between setTransfromToCurrentLayers and restoreTransform
// use the selection's local space, the others document space, so each transform must be restored
// before the next part begins.
void VLView::drawOverlayMarks(vl::GraphicsContext& context) {
  const double sc = currentScale(), half = sc / 2;
  const int32_t currentMode = mode();
  const LayerList layers = selectedLayers();
  const std::shared_ptr<VL3Layer> current = currentLayer();

  // Selection outline.
  if (currentMode != ModeNoHandles) {
    // A single visible layer is outlined in its own space, so the frame turns with it. An
    // invisible one falls through to the branch below and gets the upright blue box.
    if (layers.size() == 1 && current->isVisible()) {
      setTransfromToCurrentLayers(context);
      // Only these two modes draw anything here; in another mode a single visible layer has no
      // outline.
      if (currentMode == ModeTransformHandles) {
        context.setStrokeColor(kOverlayGrey);
        context.stroke(vl::BezierPath::withRect(vl::Rect({0, 0}, current->size())), lineStyle(half));
      } else if (currentMode == ModeEnvelope) {
        if (auto lines = current->additionalSplineLines(); lines && !lines->isEmpty()) {
          context.setStrokeColor(kEnvelopeRed);
          context.stroke(*lines, lineStyle(half, {5 * sc, 5 * sc}, 0));
        }
      }
      restoreTransform(context);
    } else if (!layers.empty()) {
      // Layers without a path add nothing, and if the union stays empty no box is drawn.
      vl::Rect united;
      for (const auto& layer : layers)
        if (auto path = layer->bezierPathInDocCoordinats()) united = united.unionWith(path->bounds());
      if (!united.isEmpty()) {
        context.setStrokeColor(kSelectionBlue);
        context.stroke(vl::BezierPath::withRect(halfPointRect(*this, united)), lineStyle(half));
      }
    }
  }

  // Rubber band.
  if (dragInfo_.is(VLViewDragInfo::typeDragSelection) && dragInfo_.hasStatus(VLViewDragInfo::statusContinue) &&
      dragInfo_.beginPoint && dragInfo_.endPoint) {
    // Waits for the "continue" status, so a press alone shows no band.
    context.setStrokeColor(kOverlayGrey);
    context.stroke(vl::BezierPath::withRect(halfPointRect(*this, rectBetween(*dragInfo_.beginPoint, *dragInfo_.endPoint))),
                   lineStyle(half, {5 * sc, 5 * sc}, 0));
  }

  // Rotation centre.
  if (dragInfo_.is(VLViewDragInfo::typeDragRotate) && dragInfo_.rotateCenter &&
      (dragInfo_.hasStatus(VLViewDragInfo::statusStart) || dragInfo_.hasStatus(VLViewDragInfo::statusContinue))) {
    // Unlike the rubber band, this mark shows from the "start" status on, before the mouse has
    // moved.
    const vl::Point c = *dragInfo_.rotateCenter;
    const vl::BezierPath circle = vl::BezierPath::withOvalInRect(vl::Rect(c.x - 3 * sc, c.y - 3 * sc, 6 * sc, 6 * sc));
    context.setFillColor(kWhite);
    context.fill(circle);
    context.setStrokeColor(kSelectionBlue);
    context.stroke(circle, lineStyle(sc));
    const vl::Rect cross = halfPointRect(*this, vl::Rect(c, vl::Size{0, 0}));
    vl::BezierPath lines;
    lines.moveTo({cross.minX() - 6 * sc, cross.minY()});
    lines.lineTo({cross.minX() + 6 * sc, cross.minY()});
    lines.moveTo({cross.minX(), cross.minY() - 6 * sc});
    lines.lineTo({cross.minX(), cross.minY() + 6 * sc});
    context.setStrokeColor(kGuideBlue);
    context.stroke(lines, lineStyle(sc));
  }

  // Handles.
  if (current && currentMode != ModeNoHandles) {
    setTransfromToCurrentLayers(context);
    const vl::AffineTransform t = selectionTransform();
    // The alignment below goes to the page and back by adding and subtracting the translation
    // alone, which is right only without rotation, scaling or flipping. Under other transforms the
    // squares stay unaligned.
    const bool translationOnly = t.m11 == 1 && t.m22 == 1 && t.m12 == 0 && t.m21 == 0;
    vl::BezierPath handles;
    const double side = kHandleSize * sc;
    for (const auto& dot : displayedHandles()) {
      const vl::Point p = dot->point();
      vl::Rect square(p.x - side / 2, p.y - side / 2, side, side);
      if (translationOnly) {
        // Corner on the centre of a device pixel.
        const vl::Rect onPage = centerScanRect(square.offsetBy(t.tX, t.tY));
        // One device pixel in document units: a scale of 0.5 on a display with 2 pixels per point
        // gives 0.25, so the corner moves by 0.125.
        const double pixel = sc / devicePixelScale();
        // Takes the aligned corner back to local space. With an aligned x of 20, a translation of
        // 12 and a pixel of 0.25, x becomes 8.125. The side keeps its exact length.
        square = vl::Rect(onPage.minX() - t.tX + pixel / 2, onPage.minY() - t.tY + pixel / 2, side, side);
      }
      // Spline dots are round and the others square. Gathering them in one path lets a single fill
      // and a single stroke draw them all.
      if (dot->isSplineDot()) handles.appendOvalInRect(square);
      else handles.appendRect(square);
    }
    if (current->is3D()) {
      const vl::Size box = layers.size() == 1 ? current->size() : selectedLayersBounds().size;
      context.setStrokeColor(k3DBoxGrey);
      // m-photos: the rotation icon on the lower edge, except while a gesture runs.
      if (dragInfo_.hasStatus(VLViewDragInfo::statusContinue)) {
        context.stroke(vl::BezierPath::withRect(vl::Rect({0, 0}, box)), lineStyle(sc));
      } else {
        const double side = VLView3DGestures::kIconSide * sc;
        // Flips count only for a single layer. With several, the box is their common bounds and
        // its lower edge is at y = 0.
        const bool flipX = layers.size() == 1 && current->isFlipX();
        const bool flipY = layers.size() == 1 && current->isFlipY();
        // The gap is as wide as the icon, so the box line stops at the disc and does not show
        // through its translucent fill.
        context.stroke(VLView3DGestures::boxWithGap(box, box.width / 2, side, flipY), lineStyle(sc));
        const VLView3DGestures::RotationIcon icon =
            VLView3DGestures::rotationIcon({box.width / 2, flipY ? box.height : 0}, side, flipX, flipY);
        context.setFillColor(k3DIconDisc);
        context.fill(icon.disc);
        context.setStrokeColor(kWhite);
        context.stroke(icon.arrow, lineStyle(1.6 * sc));
        context.setFillColor(kWhite);
        context.fill(icon.head);
      }
      // end m-photos
    }
    if (!handles.isEmpty()) {
      context.setFillColor(kHandleFill);
      // The order of fill and stroke differs on purpose in its effect: in envelope mode the
      // translucent white covers the inner half of the red line, while in the other modes the
      // stroke lies whole on top of the fill.
      if (currentMode == ModeEnvelope) {
        context.setStrokeColor(kEnvelopeRed);
        context.stroke(handles, lineStyle(half));
        context.fill(handles);
      } else {
        context.fill(handles);
        context.setStrokeColor(kHandleStroke);
        context.stroke(handles, lineStyle(half));
      }
    }
    restoreTransform(context);
  }

  // Drop-target highlight.
  if (auto placeholder = placeholderLayer()) {
    std::shared_ptr<vl::BezierPath> outline;
    // The highlight follows the shape the data provider gives for the layer's size; without a
    // provider or a path it falls back to the plain rectangle.
    if (auto provider = placeholder->dataProvider()) outline = provider->bezierPathForSize(placeholder->size());
    if (!outline) outline = std::make_shared<vl::BezierPath>(vl::BezierPath::withRect(vl::Rect({0, 0}, placeholder->size())));
    // Replaced on each pass that has a placeholder and dropped on the first pass without one, so
    // it does not outlast the highlight.
    cachedPlaceholderBezierPath_ = outline;
    const vl::BezierPath moved =
        outline->transformed(vl::AffineTransform::translation(placeholder->originPoint().x, placeholder->originPoint().y));
    context.setFillColor(kPlaceholderFill);
    context.fill(moved);
    context.setStrokeColor(kWarmHighlight);
    context.stroke(moved, lineStyle(2 * sc));
  } else {
    cachedPlaceholderBezierPath_.reset();
  }
}
