#pragma once
// VL3Document: a page of a given size holding an ordered stack of layers
// (index 0 is the bottom layer), its group selections and the document-wide
// colourise values. Lookups answer null or -1 for what is not there; refresh
// requests go to the windows as notifications with the document as object.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Core3/VLCanvasInterfaces.h"
#include "Platform/AppKit/Core/Document.h"

class VL3Layer;

class VL3Document : public vl::Document {
  VL_OBJECT(VL3Document, vl::Document)

 public:
  using LayerList = std::vector<std::shared_ptr<VL3Layer>>;
  using GroupSelection = std::vector<std::string>;

  VL3Document() = default;
  ~VL3Document() override;

  static constexpr const char* nativeType = "com.quenmark.vellora3document";
  static constexpr const char* previousGenerationType = "com.quenmark.velloradocument";
  static constexpr const char* previousGenerationTypeName = "Vellora Document";

  // --- page ---------------------------------------------------------------
  vl::Size size() const { return size_; }
  void setSize(vl::Size size);
  int32_t units() const { return units_; }
  void setUnits(int32_t units);
  // Both at once, without undo.
  void setSize(vl::Size size, int32_t units);
  vl::Point center() const { return {size_.width / 2, size_.height / 2}; }
  // Where a new layer of the layer's size goes: centred, then 10 points right
  // and 10 points down per index.
  vl::Point insertionPointForLayer(const VL3Layer& layer, int64_t index) const;
  double buildVersion() const { return buildVersion_; }
  bool autosavesInProgress() const { return autosavesInProgress_; }

  // --- layer stack (no undo) ---------------------------------------------
  const LayerList& layers() const { return layers_; }
  std::shared_ptr<VL3Layer> layerAtIndex(int64_t index) const;
  // 0 is the top layer.
  std::shared_ptr<VL3Layer> layerAtReversedIndex(int64_t index) const;
  // The topmost layer with the tag; -1 when none.
  int64_t indexOfLayerWithTag(int64_t tag) const;
  // The lowest layer with the identifier; -1 when none.
  int64_t indexOfLayerWithIdentifier(const std::string& identifier) const;
  int64_t indexOfLayer(const VL3Layer* layer) const;
  // The topmost visible text layer; -1 when none.
  int64_t indexOfTextLayer() const;
  LayerList layersWithIdentifiers(const std::vector<std::string>& identifiers) const;
  void addLayer(std::shared_ptr<VL3Layer> layer);
  void insertLayer(std::shared_ptr<VL3Layer> layer, int64_t index);
  void removeLayerAtIndex(int64_t index);
  void setLayer(std::shared_ptr<VL3Layer> layer, int64_t index);

  // --- group selections ---------------------------------------------------
  void addGroupSelection(const GroupSelection& identifiers);
  // Null before the first addition.
  const std::optional<std::vector<GroupSelection>>& groupSelections() const { return groupSelectionArray_; }
  // The first group selection holding the layer's identifier.
  std::optional<GroupSelection> groupSelectionForLayer(const VL3Layer& layer) const;
  void clearGroupSelection();

  // --- document-wide colourise ---------------------------------------------
  bool colorizeLayers() const { return colorizeLayers_; }
  // Has no effect: the flag changes only when a file is read.
  void setColorizeLayers(bool colorize);
  double hueAngle() const { return hueAngle_; }
  double colorSaturation() const { return colorSaturation_; }
  double colorBrightness() const { return colorBrightness_; }
  // Each moves every layer's own value by the change, undoably, then stores
  // the document value (without undo of its own).
  void setHueAngle(double hue);
  void setColorSaturation(double saturation);
  void setColorBrightness(double brightness);

  // --- undoable key-path edits ---------------------------------------------
  // Sets the value under the key path of the layer and registers the inverse
  // plus a redraw, so undo and redo both redraw.
  void setValue(const vl::Value& value, const std::string& keyPath, const std::shared_ptr<VL3Layer>& layer);
  void setValue(const vl::Value& value, const std::string& keyPath, const LayerList& layers);

  // --- windows ---------------------------------------------------------------
  // One window controller from the interface "Document" (none headless).
  void makeWindowControllers() override;
  // The first window controller, or null.
  vl::WindowController* windowController() const;
  // The first window controller as a document window, or null.
  VLWindowControllerInterface* documentWindow() const;
  static bool autosavesInPlace() { return true; }

  // --- refresh requests ------------------------------------------------------
  void validateView();
  void validateLayers();
  void validateSelection();
  void validateText();
  void validateMainMenu();
  void validateSourceForLayerIndex(uint64_t index);
  void validateControls() {}
  void validateControlsWithSender(const void* sender) { (void)sender; }
  void notificationAboutChangeSelectionLayerFromIndex(int64_t from, int64_t to) {
    (void)from;
    (void)to;
  }
  void updateChangeCount(ChangeType change) override;

 private:
  void moveColorizeValue(const char* key, double oldValue, double newValue);
  void layersChanged();

  vl::Size size_{540, 300};
  int32_t units_ = 3;
  LayerList layers_;
  std::optional<std::vector<GroupSelection>> groupSelectionArray_;
  bool colorizeLayers_ = false;
  double hueAngle_ = 0;
  double colorSaturation_ = 1;
  double colorBrightness_ = 0;
  double buildVersion_ = 0;
  bool autosavesInProgress_ = false;
};
