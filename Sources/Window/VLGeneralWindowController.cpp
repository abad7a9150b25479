/*
 * Keeps the canvas's zoom and the zoom slider in step for a document window, and passes layer
 * selection on to the canvas. A zoom request goes through zoom(), which bounds and snaps the value
 * before zoomToValue() hands it to the canvas. The step commands run the other way: the canvas
 * changes first and the slider is then set from the zoom it reports. Slider moves made here block
 * its signals, so they don't come back as new zoom requests.
 */
#include "Window/VLGeneralWindowController.h"

#include <algorithm>
#include <cmath>

#include "Canvas/VLView.h"
#include "Controls/VLSlider.h"
#include "Core3/VL3Document.h"
#include "Core3/VLLayersController.h"
#include "Platform/Foundation/Log.h"

VLGeneralWindowController::VLGeneralWindowController(std::string windowNibName)
    : vl::WindowController(std::move(windowNibName)),
      selectedLayersController_(std::make_shared<VLLayersController>()) {}

VLGeneralWindowController::~VLGeneralWindowController() = default;

double VLGeneralWindowController::zoomForSliderPosition(double position) {
  return position <= 1 ? position : 3 * position - 2;
}

// Inverse of zoomForSliderPosition: zoom 4 gives (4 + 2) / 3 = 2, and position 2 gives 3 * 2 - 2 =
// 4.
double VLGeneralWindowController::sliderPositionForZoom(double zoom) { return zoom <= 1 ? zoom : (zoom + 2) / 3; }

VLViewInterface* VLGeneralWindowController::view() const { return editView_; }

// Null when the base controller's document is of another type.
VL3Document* VLGeneralWindowController::document() const {
  return dynamic_cast<VL3Document*>(vl::WindowController::document());
}

void VLGeneralWindowController::setSelectedLayersController(std::shared_ptr<VLLayersController> controller) {
  selectedLayersController_ = std::move(controller);
}

void VLGeneralWindowController::setZoomSliderOutlet(VLSlider* slider) {
  zoomSlider_ = slider;
  if (!slider) return;
  // The upper end must go through the mapping, the lower end need not, because positions up to 1
  // equal the zoom. With canvas limits of 0.1 and 7.5 the range is 100 to 3167.
  slider->setRange(int(std::lround(VLView::kMinZoom * kSliderResolution)),
                   int(std::lround(sliderPositionForZoom(VLView::kMaxZoom) * kSliderResolution)));
}

double VLGeneralWindowController::zoomSliderPosition() const {
  return zoomSlider_ ? double(zoomSlider_->value()) / kSliderResolution : 1.0;
}

double VLGeneralWindowController::zoomSlider() const { return zoomForSliderPosition(zoomSliderPosition()); }

namespace {

// Moves the slider without sending its action.
void placeSlider(VLSlider* slider, double position) {
  if (!slider) return;
  const QSignalBlocker quiet(slider);
  slider->setValue(int(std::lround(position * VLGeneralWindowController::kSliderResolution)));
}

}  // namespace

void VLGeneralWindowController::setZoomSlider(double zoom) {
  // The range comes first: a slider clamps its value, so a zoom below the old minimum would
  // otherwise stop at the old left end.
  updateZoomSliderRange();
  placeSlider(zoomSlider_, sliderPositionForZoom(zoom));
}

double VLGeneralWindowController::minimumZoom() const {
  return editView_ ? editView_->minimumZoom() : VLView::kMinZoom;
}

void VLGeneralWindowController::updateZoomSliderRange() {
  if (!zoomSlider_) return;
  // The slider's left end shows the whole page, however large it is.
  const int lowest = std::max(1, int(std::floor(minimumZoom() * kSliderResolution)));
  if (zoomSlider_->minimum() == lowest) return;
  // Raising the minimum can push the slider's value up, which would send its action. Rounding down
  // keeps minimumZoom() reachable: 0.0256 gives 25, and zoom() lifts the resulting 0.025 back to
  // 0.0256.
  const QSignalBlocker quiet(zoomSlider_);
  zoomSlider_->setMinimum(lowest);
}

double VLGeneralWindowController::currentZoom() const { return editView_ ? editView_->zoom() : 1.0; }

void VLGeneralWindowController::zoom(double value, bool senderIsZoomSlider) {
  // NaN and infinities become 1, since std::max would not reliably filter them.
  double v = std::isfinite(value) ? std::max(value, minimumZoom()) : 1.0;
  // Values near actual size snap to it: 1.03 becomes 1, and the slider moves there even when it is
  // the sender.
  if (v > 0.95 && v < 1.05) {
    setZoomSlider(1);
    v = 1;
  }
  if (!senderIsZoomSlider) placeSlider(zoomSlider_, v);
  zoomToValue(v);
}

void VLGeneralWindowController::zoomToValue(double zoom) {
  if (!editView_) return;
  editView_->zoomToValue(zoom);
  editView_->redisplay();
}

void VLGeneralWindowController::zoomToLimitedValue(double zoom) {
  if (!editView_) return;
  editView_->zoomToLimitedValue(zoom);
  editView_->redisplay();
}

namespace {

// A zoom step of the canvas; the slider follows the zoom it arrives at.
void zoomStep(VLGeneralWindowController& controller, VLView* view, void (VLView::*step)()) {
  if (!view) return;
  (view->*step)();
  // The zoom is read back after the step because the canvas decides where the step ends.
  controller.setZoomSlider(view->zoom());
  view->redisplay();
}

}  // namespace

void VLGeneralWindowController::zoomIn() { zoomStep(*this, editView_, &VLView::zoomIn); }

void VLGeneralWindowController::zoomOut() { zoomStep(*this, editView_, &VLView::zoomOut); }

void VLGeneralWindowController::zoomToFit() { zoomStep(*this, editView_, &VLView::zoomToFit); }

void VLGeneralWindowController::actualSize() {
  // Position 1 and zoom 1 coincide, so the unmapped position can be passed on as a zoom factor;
  // without a slider it is 1 as well.
  setZoomSlider(1);
  zoom(zoomSliderPosition(), true);
}

void VLGeneralWindowController::centerView() {
  if (editView_) editView_->centerView();
  updateZoomSliderRange();
}

void VLGeneralWindowController::selectPreviousLayer() { selectLayerNextToCurrent(false); }

void VLGeneralWindowController::selectNextLayer() { selectLayerNextToCurrent(true); }

void VLGeneralWindowController::selectLayerNextToCurrent(bool forward) {
  if (editView_) editView_->selectLayerNextToCurrent(forward);
}

void VLGeneralWindowController::editText() { VLLog("Subclasses need to overwrite editText: method"); }

void VLGeneralWindowController::editIcons() { VLLog("Subclasses need to overwrite editIcons: method"); }

void VLGeneralWindowController::setText(const vl::AttributedString&, const std::shared_ptr<VL3Layer>&) {
  VLLog("Subclasses need to overwrite setText:forLayer: method");
}

void VLGeneralWindowController::selectAll() {}
