#pragma once
// VLViewLayerDelegate: the delegate of the canvas's compositor layers. The
// layers hold their delegate weakly and the canvas is a widget, so this small
// object stands between them: it draws the page, the mask and the editing
// overlay through the canvas and aligns the drawing layers' frames to device
// pixels. Detached when the canvas goes away.
#include "Core3/VLCALayer.h"
#include "Platform/Compositor/CompositorLayer.h"

class VLView;

class VLViewLayerDelegate : public vl::CompositorLayerDelegate, public VLScanRectAligning {
 public:
  explicit VLViewLayerDelegate(VLView* view) : view_(view) {}
  void detach() { view_ = nullptr; }

  // Layers that show nothing of their own (the canvas layer, the glass, the
  // overlay container) answer true without contents.
  bool displayLayer(vl::CompositorLayer& layer) override;
  void drawLayer(vl::CompositorLayer& layer, vl::GraphicsContext& context) override;
  vl::Rect centerScanRect(const vl::Rect& rect) const override;

 private:
  VLView* view_;
};
