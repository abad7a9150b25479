#pragma once
// VLLayersController: the selection controller of one document window: its
// content is the document's layer list (index i is layer index i), its
// selection never holds a locked layer, and every change of the selection
// posts "VLSelectionDidChange" with the canvas as object. Key paths through
// "selection." read the selected layers and write them as undoable document
// edits named after the key path.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Core3/VLCanvasInterfaces.h"
#include "Platform/Foundation/Object.h"
#include "Platform/Foundation/Value.h"

class VL3Layer;

class VLLayersController : public vl::Object {
  VL_OBJECT(VLLayersController, vl::Object)

  struct Keys : vl::Object::Keys {
    VL_KEYS(is3DLayersContentOnly, selectedObjects, content, selectionIndexes)
  };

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

  // The document of the canvas, else the bound document; null headless.
  VL3Document* document() const;

  // Stack edits through the controller: on the bound document's stack when
  // there is one, else on the content. Inserted layers are not selected; the
  // selection keeps pointing at the same layers.
  void addObject(const std::shared_ptr<VL3Layer>& layer);
  void insertObject(const std::shared_ptr<VL3Layer>& layer, size_t index);
  void removeObjectAtIndex(size_t index);

  // "selection.<path>": nothing selected answers null, one layer its value;
  // with two or more the first layer's value when it is a gradient or when
  // all agree, else multipleValuesMarker(). Other paths read the controller.
  vl::Value valueForKeyPath(std::string_view keyPath) const override;
  // "selection.<path>" (the prefix is optional) sets the value on every
  // selected layer as one undoable document edit named by
  // undoActionNameForKeyPath; paths about size, origin or angle redraw the
  // canvas's editing overlay.
  void setValueForKeyPath(const vl::Value& value, std::string_view keyPath) override;
  // One value per selected layer; a list of another length changes nothing.
  void setValues(const vl::Array& values, const std::string& keyPath);
  // The localized "next-to-last.last" pair of the path, else the localized
  // next-to-last component (itself when untranslated); one component: its
  // translation or itself.
  static std::string undoActionNameForKeyPath(const std::string& keyPath);
  // What a read through the selection answers when the layers differ.
  static const vl::Value& multipleValuesMarker();

 private:
  void postSelectionDidChange();
  // Index set after removing `removed`: later indexes move down one.
  static VLIndexSet indexesAfterRemoval(const VLIndexSet& indexes, size_t removed);
  static VLIndexSet indexesAfterInsertion(const VLIndexSet& indexes, size_t inserted);
  void finishEdit(const std::string& keyPath);

  LayerList content_;
  VLIndexSet selection_;
  VLViewInterface* view_ = nullptr;
  vl::Observation documentLayers_;
  std::weak_ptr<VL3Document> document_;
};
