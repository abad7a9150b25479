/*
 * Routes the compositor's display, draw and alignment calls to the canvas. Each layer is
 * recognised by its address among the canvas's own layers, and one that matches none is left
 * undrawn.
 */
#include "Canvas/VLViewLayerDelegate.h"

#include "Canvas/VLView.h"

bool VLViewLayerDelegate::displayLayer(vl::CompositorLayer& layer) {
  // With the canvas detached, each layer is answered as displayed, so none is asked to draw.
  if (!view_) return true;
  return &layer == view_->canvasLayer_.get() || &layer == view_->glassLayer_.get() ||
         &layer == view_->overlayLayer_.get() || &layer == view_->scrollLayer_.get();
}

void VLViewLayerDelegate::drawLayer(vl::CompositorLayer& layer, vl::GraphicsContext& context) {
  if (!view_) return;
  if (&layer == view_->pageLayer_.get()) {
    view_->drawPage(context);
  } else if (&layer == view_->maskLayer_.get()) {
    view_->drawMask(context);
  } else if (&layer == view_->overlayMarksLayer_.get()) {
    view_->drawOverlayMarks(context);
  } else if (&layer == view_->overlayGuideXLayer_.get()) {
    view_->drawGuide(context, view_->snapGuidelinesXAxis_);
  } else if (&layer == view_->overlayGuideYLayer_.get()) {
    view_->drawGuide(context, view_->snapGuidelinesYAxis_);
  }
}

vl::Rect VLViewLayerDelegate::centerScanRect(const vl::Rect& rect) const {
  // Without a canvas the rectangle comes back unaligned.
  return view_ ? view_->centerScanRect(rect) : rect;
}
