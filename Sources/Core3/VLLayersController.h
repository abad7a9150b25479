#pragma once
// VLLayersController: the selection controller of one document window: its
// content is the document's layer list (index i is layer index i), its
// selection never holds a locked layer, and every change of the selection
// posts "VLSelectionDidChange" with the canvas as object.
#include <memory>
#include <optional>
#include <vector>

#include "Core3/VLCanvasInterfaces.h"
#include "Platform/Foundation/Object.h"

class VL3Layer;

class VLLayersController : public vl::Object {
  VL_OBJECT(VLLayersController, vl::Object)

 public:
  using LayerList = std::vector<std::shared_ptr<VL3Layer>>;

  VLLayersController() = default;
  ~VLLayersController() override;

  // Takes a new layer list and empties the selection; with earlier content
  // and a canvas, the canvas first re-synchronises its drawing layers.
  void setContent(const LayerList& layers);
  const LayerList& content() const { return content_; }
  // Follows the document's "layers": every change of the stack becomes the
  // content, keeping the selection where it still fits. Null unbinds.
  void bindContentToDocument(const std::shared_ptr<VL3Document>& document);

  // The canvas (not owned: the window owns it). Setting it lets its layer use
  // image filters and re-synchronises its drawing layers.
  void setView(VLViewInterface* view);
  VLViewInterface* view() const { return view_; }

  const VLIndexSet& selectionIndexes() const { return selection_; }
  // Drops the indexes of locked layers; null means an empty selection and
  // always posts. False when the result equals the current selection.
  bool setSelectionIndexes(const std::optional<VLIndexSet>& indexes);
  LayerList selectedObjects() const;

  // True when every layer is 3D, and for no layers.
  bool is3DLayersContentOnly() const;

 private:
  void postSelectionDidChange();

  LayerList content_;
  VLIndexSet selection_;
  VLViewInterface* view_ = nullptr;
  vl::Observation documentLayers_;
};
