#pragma once
// What the document model asks of a document window and of its canvas. The
// window controller and the canvas are widgets; the model reaches them only
// through these interfaces, so it builds and runs without a display.
#include <cstddef>
#include <memory>
#include <set>

class VL3Document;
class VLLayersController;

// Bottom-based layer indexes, ascending.
using VLIndexSet = std::set<size_t>;

class VLViewInterface {
 public:
  virtual ~VLViewInterface() = default;
  virtual VL3Document* document() const = 0;
  // Re-synchronises the drawing layers with the document's layer stack.
  virtual void drawingLayersCheck() = 0;
  // Redraws the editing overlay (handles, selection frame).
  virtual void updateServiceLayer() = 0;
  virtual VLIndexSet selectedLayerIndexes() const = 0;
  virtual void setSelectedLayerIndexes(const VLIndexSet& indexes) = 0;
  virtual double currentScale() const { return 1.0; }
  virtual void setLayerUsesCoreImageFilters(bool uses) { (void)uses; }
};

class VLWindowControllerInterface {
 public:
  virtual ~VLWindowControllerInterface() = default;
  virtual VLLayersController* selectedLayersController() const = 0;
  virtual VLViewInterface* view() const = 0;
  // After an undoable page-size change: the title follows the document, the
  // canvas zooms by the factor (relative to the current zoom) and centres.
  virtual void synchronizeWindowTitleWithDocumentName() {}
  virtual void zoomToValue(double factor) { (void)factor; }
  virtual void centerView() {}
};
