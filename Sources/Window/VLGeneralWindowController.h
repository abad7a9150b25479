#pragma once
// VLGeneralWindowController: the base of the document window controller. It
// holds what every command of the window needs: the canvas, the zoom slider
// and the selection controller through which inspectors and commands change
// the selected layers with undo. The zoom lives in the canvas (its scale);
// the slider's position follows every zoom change made here.
#include <memory>
#include <string>

#include "Core3/VLCanvasInterfaces.h"
#include "Platform/AppKit/Core/WindowController.h"

class VL3Document;
class VL3Layer;
class VLLayersController;
class VLSlider;
class VLView;

namespace vl {
class AttributedString;
}

class VLGeneralWindowController : public vl::WindowController, public VLWindowControllerInterface {
 public:
  explicit VLGeneralWindowController(std::string windowNibName);
  ~VLGeneralWindowController() override;

  // The zoom rules are the canvas's (VLView): zoomToValue accepts 0.1 to
  // 7.5; zoom in and out step by 1.25 while the page's larger side stays
  // between 32 and 20000 screen points.
  // The slider's integer positions per unit of slider position.
  static constexpr int kSliderResolution = 1000;

  // Slider position p and zoom factor z, with 1 as the seam: z = p up to 1,
  // z = 3p - 2 above.
  static double zoomForSliderPosition(double position);
  static double sliderPositionForZoom(double zoom);

  bool isLoaded() const { return isLoaded_; }
  void setLoaded(bool loaded) { isLoaded_ = loaded; }

  VLViewInterface* view() const override;
  VLView* editView() const { return editView_; }
  VL3Document* document() const;

  VLLayersController* selectedLayersController() const override { return selectedLayersController_.get(); }
  const std::shared_ptr<VLLayersController>& selectedLayersControllerPointer() const {
    return selectedLayersController_;
  }
  void setSelectedLayersController(std::shared_ptr<VLLayersController> controller);

  VLSlider* zoomSliderControl() const { return zoomSlider_; }
  // The zoom factor the slider's position stands for; 1 without a slider.
  double zoomSlider() const;
  // The smallest zoom of the commands and the slider: 0.1, or less when the
  // page needs less to be seen whole.
  double minimumZoom() const;
  // Lets the slider's left end reach minimumZoom().
  void updateZoomSliderRange();
  // Puts the slider at the position of the zoom factor.
  void setZoomSlider(double zoom);
  // The slider's position, unmapped (also the value the slider sends).
  double zoomSliderPosition() const;

  // The action of the zoom controls: the value is taken as a zoom factor.
  void zoom(double value, bool senderIsZoomSlider);
  // The current zoom factor of the canvas (1 without one).
  double currentZoom() const;
  void zoomToValue(double zoom) override;
  void zoomToLimitedValue(double zoom);
  void zoomIn();
  void zoomOut();
  void zoomToFit();
  void actualSize();
  void centerView() override;

  void selectPreviousLayer();
  void selectNextLayer();
  void selectLayerNextToCurrent(bool forward);

  // Supplied by the document window; the base only logs.
  virtual void editText();
  virtual void editIcons();
  virtual void setText(const vl::AttributedString& text, const std::shared_ptr<VL3Layer>& layer);
  virtual void selectAll();

  // --- layer commands (VLGeneralWindowControllerCommands.cpp) ---
  // The layer commands of the window, on its document, selection controller
  // and canvas; each is one undo step (see Window/VLArrangementCommands.h).
  void add2DLayer();
  void deleteCurrentLayers();
  void duplicateLayerAtIndexes(const VLIndexSet& indexes);
  // Tag 1: one step; otherwise to the top or the bottom.
  void bringToFront(int tag);
  void sendToBack(int tag);
  // Tag 0: horizontally; otherwise vertically.
  void moveToCenter(int tag);
  void stretchToDoc();
  void fitToDoc();
  // The editor of the first selected layer: text layers go to editText,
  // shape and outline layers to editIcons.
  void editSelectedLayer();
  // The font panel's change (or a web font being applied) onto the selected
  // text layers, each run converted by the font manager.
  void changeFont();
  // --- end layer commands ---

 protected:
  // Outlets, set by the subclass when it builds its interface.
  void setZoomSliderOutlet(VLSlider* slider);
  void setEditViewOutlet(VLView* view) { editView_ = view; }

 private:
  bool isLoaded_ = false;
  VLSlider* zoomSlider_ = nullptr;
  VLView* editView_ = nullptr;
  std::shared_ptr<VLLayersController> selectedLayersController_;
};
