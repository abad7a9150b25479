#pragma once
// VL3Document: a page of a given size holding an ordered stack of layers
// (index 0 is the bottom layer), its group selections and the document-wide
// colourise values. Lookups answer null or -1 for what is not there; refresh
// requests go to the windows as notifications with the document as object.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QImage>

#include "Core3/VLCanvasInterfaces.h"
#include "Platform/AppKit/Core/Document.h"
#include "Platform/Foundation/FileWrapper.h"
#include "Platform/ImageFilter/FilterImage.h"

class VL3Layer;
class VL3DataSource;
class VL3StrokeUnit;
class VL3Unit;
class VLDot;
class VLSplines;
namespace vl {
class AffineTransform;
class LinkBack;
class BitmapImageRep;
class Color;
class Image;
}  // namespace vl

class VL3Document : public vl::Document {
  VL_OBJECT(VL3Document, vl::Document)

  struct Keys : vl::Document::Keys {
    VL_KEYS(size, units, layers, colorizeLayers, hueAngle, colorSaturation, colorBrightness, buildVersion)
  };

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
  // Points the layer's image source, texture and mask at this document's
  // unpacked files (resourcesFolder()), which they then search first; the
  // stored names stay as they are. Nothing changes while the document has
  // no such folder. Every layer added, inserted or set goes through it.
  void assignResourcesFolderToLayer(VL3Layer& layer) const;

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

  // --- undoable edits (VL3DocumentEdits.cpp) ---------------------------------
  // Each applies its change and registers its inverse on the undo manager.
  using TargetList = std::vector<std::shared_ptr<vl::Object>>;
  static TargetList targetsOfLayers(const LayerList& layers);
  // The window's selection controller and canvas, or null headless.
  VLLayersController* layersController() const;
  VLViewInterface* view() const;

  // Refresh brackets around a group of edits.
  void undoValidateView();
  void prepareValidateViewAndControlsWithUndo();
  void validateViewAndControlsWithUndo() { validateViewAndControlsWithUndoWithSender(nullptr); }
  void validateViewAndControlsWithUndoWithSender(const void* sender);
  void prepareValidateViewAndLayersWithUndo();
  void validateViewAndLayersWithUndo() {}
  void prepareSelectWithUndoLayersAtIndexes(const VLIndexSet& indexes, const VLIndexSet& oldIndexes);
  void selectWithUndoLayersAtIndexes(const VLIndexSet& indexes, const VLIndexSet& oldIndexes);

  // Layer stack; adding a layer already there or removing one that is not
  // does nothing and registers nothing.
  void addLayerWithUndo(const std::shared_ptr<VL3Layer>& layer);
  void insertLayerWithUndo(const std::shared_ptr<VL3Layer>& layer, int64_t index);
  void removeLayerWithUndo(const std::shared_ptr<VL3Layer>& layer);
  void removeLayerAtIndexWithUndo(int64_t index);
  void onlyReplaceLayerWithUndo(const std::shared_ptr<VL3Layer>& layer, int64_t index);
  void undoReplaceLayer(const std::shared_ptr<VL3Layer>& layer, int64_t index);
  // Lands the layer before the one that stood at `to`.
  void undoMoveLayerAtIndex(int64_t from, int64_t to);
  void undoMoveLevelLayerAtIndex(int64_t from, int64_t to);
  // Group i of the old layers (by index set) is replaced by new layer list i
  // in one step; the new layers become the canvas selection.
  void replaceWithUndoOldLayersIndexSets(const std::vector<VLIndexSet>& oldLayersIndexSets,
                                         const std::vector<LayerList>& newLayersArrays);
  // The first indexed layer's mode decides the direction; undo gives every
  // converted layer its own previous mode and members back.
  void convertLayers2D3D(const VLIndexSet& indexes);

  // Layer properties.
  void setTitle(const std::string& title, int64_t layerIndex);
  void setLocked(bool locked, const std::shared_ptr<VL3Layer>& layer);
  void setVisible(bool visible, const std::shared_ptr<VL3Layer>& layer);
  void setDataSource(const std::shared_ptr<VL3DataSource>& source, const LayerList& layers);

  // Warp settings: 2D layers through their 2D warp, 3D layers through the
  // 3D edits below.
  void setFactor1(double factor, const LayerList& layers);
  void setFactor2(double factor, const LayerList& layers);
  void setTransformType(int32_t type, const LayerList& layers);
  void setTransformType(int32_t type, const std::shared_ptr<VLSplines>& splines,
                        const std::shared_ptr<VL3Layer>& layer);
  void setSegmentCount(uint32_t segmentCount, int64_t layerIndex);
  void setSplines(const std::shared_ptr<VLSplines>& splines, int64_t layerIndex);
  // After a drag: registers the move back to the handle's earlier point.
  void undoMoveDot(const std::shared_ptr<VLDot>& dot, vl::Point earlierPoint, int64_t layerIndex);
  void setPoint(vl::Point point, const std::shared_ptr<VLDot>& dot, int64_t layerIndex);
  void transformAllDots(const vl::AffineTransform& transform, const std::shared_ptr<VL3Layer>& layer);
  void undoNormalizeBoundsForLayer(const std::shared_ptr<VL3Layer>& layer) { (void)layer; }
  // 3D edits: the factor of the 3D warp, with the object kept in place on
  // the page; the 3D warp's type; a unit put under the key into the 3D style
  // of every layer selected on the canvas (the list given without a canvas).
  void setFactor1_3D(double factor, const std::shared_ptr<VL3Layer>& layer);
  void setFactor2_3D(double factor, const std::shared_ptr<VL3Layer>& layer);
  void setTransformType3D(int32_t type, const std::shared_ptr<VL3Layer>& layer);
  void setUnit3D(const std::shared_ptr<vl::Object>& unit, const std::string& key, const LayerList& layers);
  // setFactor1_3D (first) or setFactor2_3D.
  void setFactor3D(double factor, const std::shared_ptr<VL3Layer>& layer, bool first);
  // setFactor1 (first) or setFactor2.
  void setWarpFactor(double factor, const LayerList& layers, bool first);
  // --- end of 3D edits ---

  // Generic key-value edits on model objects. Lists are set from the last
  // target to the first.
  void setOneValue(const vl::Value& value, const std::string& key, const TargetList& targets);
  void setOneValue(const vl::Value& value, const std::string& key, const std::shared_ptr<vl::Object>& target);
  void setOneValueWithKeyPath(const vl::Value& value, const std::string& keyPath,
                              const std::shared_ptr<vl::Object>& target);
  void setUndoOneValue(const vl::Value& oldValue, const std::string& key, const std::shared_ptr<vl::Object>& target);
  void setUndoOneValueWithKeyPath(const vl::Value& oldValue, const std::string& keyPath,
                                  const std::shared_ptr<vl::Object>& target);
  // Value i goes to target i; lists of different lengths change nothing (logged).
  void setValues(const vl::Array& values, const std::string& keyPath, const TargetList& targets);
  void setUndoForValues(const vl::Array& oldValues, const std::string& keyPath, const TargetList& targets);
  void setValueKey(const std::string& key, const TargetList& targets);

  // 2D style settings.
  void setStrokeColor(const vl::Color& color, size_t strokeIndex, const std::shared_ptr<VL3StrokeUnit>& unit);
  void setStrokeStyle(int32_t style, size_t strokeIndex, const std::shared_ptr<VL3StrokeUnit>& unit);
  void setDataProviderFilter(const vl::Value& pathOrData, const std::shared_ptr<VL3Layer>& layer);
  void setDataProviderFilter(const vl::Value& pathOrData, const LayerList& layers);
  // The texture of the layer's 2D style, by name or path; undo also puts
  // back the key colour that a new texture drops.
  void setTextureImage(const std::optional<std::string>& dataRef, const std::shared_ptr<VL3Layer>& layer);
  void setTextureImage(const std::optional<std::string>& dataRef, const LayerList& layers);
  void setTexturePostFilter(const vl::Value& pathOrData, const std::shared_ptr<VL3Layer>& layer);
  void setTexturePostFilter(const vl::Value& pathOrData, const LayerList& layers);
  void setTextureKeyColor(const std::optional<vl::Color>& color, const std::shared_ptr<VL3Layer>& layer);
  void setTextureKeyColor(const std::optional<vl::Color>& color, const LayerList& layers);
  // Puts the unit, under its name, into the current style of every layer
  // selected on the canvas (the list given when there is no canvas).
  void setUnit(const std::shared_ptr<VL3Unit>& unit, const LayerList& layers);
  // Adds a page-covering rectangle layer filled by the gradient or texture
  // unit stored in the property-list file, just above the background layer,
  // with undo; answers its index, or -1 (logged) for an unreadable file or
  // a root that is not a dictionary.
  int64_t addLayerWithStyleUnitAtPath(const std::string& path, const std::string& title, int64_t tag);
  // The page-covering rectangle layer (origin (0, 0), the page's size) for
  // the unit dictionary in the property-list data: "gradientUnit" fills it
  // with that gradient (fill type 3), "textureUnit" with that texture (fill
  // type 1), any other name leaves the default style. Null, with one of the
  // two "StyleUnitPBoardType" log lines, for unreadable data or a root that
  // is not a dictionary.
  static std::shared_ptr<VL3Layer> layerWithStyleUnitData(const vl::Data& bytes, vl::Size pageSize);

  // Moving, rescaling and the page size.
  void moveByPoint(vl::Point offset, const LayerList& layers);
  void allParametresScaleWithInfo(const vl::Value& info, const LayerList& layers);
  void setDocumentSizeWithUndo(vl::Size size, int32_t units);
  // 0 portrait, 1 landscape; follows the undoable size change.
  int32_t printOrientation() const { return printOrientation_; }

 private:
  int32_t printOrientation_ = 0;

 public:

  // --- snap targets and union bounds (VL3DocumentSnapping.cpp) ----------------
  // Page edges and centre lines in page points (centres listed twice).
  std::vector<double> snapArrayX() const;
  std::vector<double> snapArrayY() const;
  std::vector<double> snapArrayCentersX() const;
  std::vector<double> snapArrayCentersY() const;
  // Whether the layer object itself is in the list.
  static bool isSnapTargetLayer(const VL3Layer* layer, const LayerList& snapLayers);
  // The page's values and those of every visible layer not in the list
  // (the layers being moved), each value once, in no particular order.
  std::vector<double> snapArrayTargetXForLayers(const LayerList& movingLayers) const;
  std::vector<double> snapArrayTargetYForLayers(const LayerList& movingLayers) const;
  std::vector<double> snapArrayCentersTargetXForLayers(const LayerList& movingLayers) const;
  std::vector<double> snapArrayCentersTargetYForLayers(const LayerList& movingLayers) const;
  // Union of the layers' drawing extents turned by their angles about their
  // centres; the zero rectangle for no layers. A 3D layer's rectangle is its
  // bounds; a 2D layer's is drawingBounds2D(layer, bounds), by default the
  // 2D style's drawing bounds with stroke, shadow, glow and gap (the zero
  // rectangle without a style).
  using DrawingBoundsFunction = std::function<vl::Rect(const VL3Layer&, const vl::Rect&)>;
  static vl::Rect extentBoundsForLayers(const LayerList& layers);
  static vl::Rect extentBoundsForLayers(const LayerList& layers, const DrawingBoundsFunction& drawingBounds2D);
  // The box around the page extents of the visible layers' outlines (0 for
  // none), grown by the gap on every side.
  static vl::Rect totalBoundsForLayers(const LayerList& layers, double gap);
  vl::Rect totalLayersBoundsWithGap(double gap) const { return totalBoundsForLayers(layers_, gap); }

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

  // --- output rendering (VL3DocumentOutput.cpp) -------------------------------
  // Resolutions in dots per inch; a scale is resolution / 72.
  // The layers over the page background, cropped to the rectangle of scaled
  // page pixels (the zero rectangle: the whole page).
  vl::FilterImagePtr createLayersImage(const LayerList& layers, const vl::Rect& rect, double scale);
  // round(w x scale) x round(h x scale) pixels holding that rectangle of the
  // composition; layers null for all; null on failure.
  std::shared_ptr<vl::Image> renderImageWithSize(vl::Size size, double scale, const vl::Rect& rect,
                                                 const LayerList* layers);
  // The image of the area the layers cover; null for none.
  std::shared_ptr<vl::Image> imageForLayers(const LayerList& layers, double scale);
  // The whole page as a bitmap whose point size records the resolution.
  std::shared_ptr<vl::BitmapImageRep> bitmapDocumentDataWithResolution(double dpi);
  std::shared_ptr<vl::BitmapImageRep> bitmapDocumentDataWithImageResolution(double dpi);
  std::shared_ptr<vl::BitmapImageRep> bitmapDocumentDataWithImageDPI(double dpi);
  // The page raster of bitmapDocumentDataWithResolution, rendered in bands on
  // demand so that large exports never hold the whole page.
  struct PageRaster {
    int pixelsWide = 0;
    int pixelsHigh = 0;
    vl::Size pointSize;  // pixels / point size x 72 is the resolution
    // Rows [y, y + rows), top row first, premultiplied RGBA 8 bits per
    // component; false on failure. May be called again for the same rows.
    std::function<bool(int y, int rows, uint8_t* rgba, size_t rowBytes)> renderRows;
  };
  std::optional<PageRaster> pageRasterWithResolution(double dpi);
  std::optional<vl::Data> PDFDataWithResolution(double dpi);
  std::optional<vl::Data> EPSDataWithResolution(double dpi);
  // A new document of these layers (copies when copy is true), cropped to
  // their extent unless a 3D overlay effect needs the whole page.
  std::shared_ptr<VL3Document> documentWithLayers(const LayerList& layers, bool copy);
  // The print command, run by the handler the window library installs; the
  // arguments are not used. False (logged) without a handler.
  using PrintHandler = std::function<bool(VL3Document& document)>;
  static void setPrintHandler(PrintHandler handler);
  bool printDocumentWithSettings(const vl::Dictionary& settings, bool showPrintPanel);

  // --- export writers (VL3DocumentExport.cpp) ---------------------------------
  // The output type of the current export (null: none) and the file kind of
  // the folder export.
  const std::optional<std::string>& exportDocumentType() const { return exportDocumentType_; }
  void setExportDocumentType(std::optional<std::string> type) { exportDocumentType_ = std::move(type); }
  const std::string& exportFolderTypeName() const { return exportFolderTypeName_; }
  void setExportFolderTypeName(std::string type) { exportFolderTypeName_ = std::move(type); }
  // Data of an output type, or none (logged).
  std::optional<vl::Data> dataOfType(const std::string& type, std::string* error = nullptr);
  // The folder export: one file per group selection and per visible layer.
  std::shared_ptr<vl::FileWrapper> folderExportFileWrapper();
  // The wrapper of an export type: a regular file of dataOfType, or the
  // folder export for "public.directory"; null (error set) on failure.
  std::shared_ptr<vl::FileWrapper> exportFileWrapperOfType(const std::string& type, std::string* error = nullptr);

 private:
  std::optional<std::string> exportDocumentType_;
  std::string exportFolderTypeName_;

 public:

  // --- package (VL3DocumentPackage.cpp) ---------------------------------------
  // "doc.thread" data: the document dictionary as an XML property list; none
  // (logged) when it cannot be written.
  std::optional<vl::Data> documentData() const;
  std::optional<vl::Data> documentDataWithLayers(const LayerList& layers) const;
  std::optional<vl::Data> documentDataWithLayers(const LayerList& layers, double bundleVersion) const;
  vl::Value documentDictionaryWithLayers(const LayerList& layers, double bundleVersion) const;
  // Replaces the content with the dictionary's; always true.
  bool loadDocumentData(const vl::Value& dictionary);
  bool loadDocumentData(const vl::Value& dictionary, double bundleVersion);
  // Layers of a pasteboard payload (an array of layer dictionaries); none
  // when the root is not an array.
  static std::optional<LayerList> layersFromDocumentData(const vl::Data& data);
  // The package for the native type; null (error set) for any other type.
  std::shared_ptr<vl::FileWrapper> fileWrapperOfType(const std::string& type, std::string* error = nullptr);
  // Reads the native or the previous generation's package.
  bool readFromFileWrapper(const vl::FileWrapper& wrapper, const std::string& type, std::string* error = nullptr);
  // Unpacks the carried files into the folder (relative paths confined to
  // it); "Shaders/Custom" entries go to the user's presets without replacing
  // one that exists. The one-argument form unpacks into the sandbox
  // "Resources" folder.
  static void loadDocumentResourcesFromFileWrapper(const vl::FileWrapper& wrapper);
  static void loadDocumentResourcesFromFileWrapper(const vl::FileWrapper& wrapper, const std::string& folder);
  bool copyDocumentResourcesToFileWrapper(const std::shared_ptr<vl::FileWrapper>& package) const;
  // Page preview F pixels on its longer side; none without a page.
  std::optional<QImage> previewImageWithFitSize(double fit, double backingScale) const;
  std::optional<vl::Data> previewDocumentDataWithFitSize(double fit, double backingScale) const;
  // type 3 JPEG, 4 PNG.
  std::optional<vl::Data> previewDocumentDataWithFitSize(double fit, int type, double backingScale) const;
  // Saves atomically: the package is written beside the target and moved
  // over it, so a failure leaves the old file as it was; false on failure.
  // An export type (a file, or a folder for "public.directory") is written
  // the same way as a copy: the document's file, type and changes stay.
  bool writeToPath(const std::string& path, const std::string& type, std::string* error = nullptr);
  // The write itself, without taking the path as the document's file.
  bool writePackageToPath(const std::string& path, const std::string& type, std::string* error = nullptr);
  bool readFromPath(const std::string& path, const std::string& type, std::string* error = nullptr);
  // A previous generation's file opens as a new untitled native document.
  static std::shared_ptr<VL3Document> initWithContentsOfURL(const std::string& path, const std::string& type,
                                                            std::string* error = nullptr);
  // The folder this document unpacked its carried files into ("" before).
  std::string resourcesFolder() const { return resourcesFolder_ ? *resourcesFolder_ : std::string(); }
  // Removes the unpacked files, then closes.
  void close() override;

  // --- saving interface and live link (VL3DocumentSaving.cpp) -----------------
  // The export pop-up's entries in order: title, type of the save panel and
  // extension of the welcome window's export.
  struct ExportEntry {
    const char* title;
    const char* type;
    const char* extension;
  };
  static const std::vector<ExportEntry>& exportEntries();
  // The represented objects of the pop-up: the types, or the welcome
  // window's extensions.
  static std::vector<std::string> exportPopUpObjects(bool wizardExportable);
  // The entry a remembered index selects: the index when it is one, else 0.
  static size_t exportEntryIndexForRemembered(int64_t remembered);
  // The type the welcome window's export writes: the native type without an
  // export type; the type of a known extension (any case); else native.
  std::string documentExportTypeForSaveOperation() const;
  // The panel in front saves a copy to another type; the welcome window exports.
  bool isExport() const { return bExport_; }
  void setExport(bool exporting) { bExport_ = exporting; }
  bool isWizardExportable() const { return bWizardExportable_; }
  void setWizardExportable(bool wizard) { bWizardExportable_ = wizard; }
  bool exportFolderMode() const { return exportFolderMode_; }
  void setExportFolderMode(bool folderMode) { exportFolderMode_ = folderMode; }
  // The platform's autosave with autosavesInProgress set, so the write does
  // not count as a save; the copy is the package without its previews.
  bool autosaveDocument(std::string* error = nullptr) override;
  bool writeAutosavedContents(const std::string& path, std::string* error) override;
  bool readAutosavedContents(const std::string& path, const std::string& type, std::string* error) override;

  // A new document editing the link: it becomes the link's represented
  // object and loads the document dictionary the link's pasteboard carries
  // as application data (a pasteboard without one gives an empty page); no
  // undo history, not edited.
  static std::shared_ptr<VL3Document> initWithLinkBack(const std::shared_ptr<vl::LinkBack>& link);
  bool haveLink() const { return link_ != nullptr; }
  const std::shared_ptr<vl::LinkBack>& link() const { return link_; }
  // Never edited while linked; the name of the link's graphic and client while linked.
  bool isDocumentEdited() const override;
  std::string displayName() const override;
  // The live-link save: the page as TIFF and PDF at the pasteboard
  // resolution and the document dictionary as live-link data go on the
  // link's pasteboard, the link sends the edit, and the undo history and the
  // edited state are cleared. A part that cannot be made is logged and left
  // out. False without a link or when the link is closed.
  bool saveLinkBack();
  // True when there was a link: it is closed and dropped.
  bool closeLinkIfNeeded();

 private:
  std::shared_ptr<vl::LinkBack> link_;
  bool bExport_ = false;
  bool bWizardExportable_ = false;
  bool exportFolderMode_ = false;

 public:
  // --- end of saving interface and live link ---

 private:
  // Removed with the document (shared deleter), or on close.
  std::shared_ptr<const std::string> resourcesFolder_;

 public:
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
