#pragma once
// The document window's commands over a document, its selection controller
// and its canvas. Each command is one undo step (an explicit group of its
// own unless a group is already open) and names it where the command has a
// name of its own; changes go through the document's undoable edits or the
// selection controller's key-path writes.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Core3/VLCanvasInterfaces.h"
#include "Platform/Foundation/Geometry.h"
#include "Platform/Foundation/Value.h"
#include "Platform/Graphics/BezierPath.h"
#include "Platform/Text/AttributedString.h"

class VL3Document;
class VL3Layer;
class VLLayersController;
class VLView;
namespace vl {
class UndoManager;
}

namespace VLArrangementCommands {

// One explicit undo group around a command (nested in a group already
// open); its name is given while it is open.
class UndoStep {
 public:
  explicit UndoStep(VL3Document& document);
  ~UndoStep();
  UndoStep(const UndoStep&) = delete;
  UndoStep& operator=(const UndoStep&) = delete;
  void name(const std::string& name);

 private:
  vl::UndoManager& undo_;
};

// Applies a new text to a layer with undo (the window's setText); empty:
// the text goes into the layer's source directly.
using TextSetter = std::function<void(const vl::AttributedString&, const std::shared_ptr<VL3Layer>&)>;

struct Target {
  Target(VL3Document* document, VLLayersController* controller, VLView* view, TextSetter setText = {})
      : document(document), controller(controller), view(view), setText(std::move(setText)) {}
  VL3Document* document = nullptr;
  VLLayersController* controller = nullptr;
  VLView* view = nullptr;
  TextSetter setText;
  bool isComplete() const { return document && controller && view; }
};

// --- layer commands ------------------------------------------------------------------
// A new 2D text layer on top, titled "Layer <count + 1>", tag 103, selected.
void add2DLayer(const Target& target);
// A new 3D text layer likewise (its material waits for the 3D style).
void add3DLayer(const Target& target);
// A new image layer for the file on top, fitted into the page inset by a
// twentieth on each axis; false (nothing added) for a file without an
// accepted image extension or without an image.
bool addLayerWithImage(const Target& target, const std::string& path);
// A page-sized background layer (tag 100) from the gradient preset "018".
void addBackgroundLayer(const Target& target);
// Removes the selected layers ("Delete Layer").
void deleteCurrentLayers(const Target& target);
// Copies of the layers, each directly above its source, 10 points right and
// down, titled uniquely; the copies become the selection (and a group
// selection when their sources belonged to one).
void duplicateLayerAtIndexes(const Target& target, const VLIndexSet& indexes);
// Tag 1: one step; otherwise to the top or bottom of the stack.
void bringToFront(const Target& target, int tag);
void sendToBack(const Target& target, int tag);
// Tag 0: horizontally; otherwise vertically.
void moveToCenter(const Target& target, int tag);
// Places the first selected layer's fitting extent on the rectangle, not
// keeping its proportions; a 3D layer stays.
void stretchToRect(const Target& target, const vl::Rect& rect);
void stretchToDoc(const Target& target);
// Places the layer's fitting extent on the rectangle (written through the
// selection controller); a spline envelope scales uniformly.
void fitLayerToRect(const Target& target, const std::shared_ptr<VL3Layer>& layer, const vl::Rect& rect);
void fitToDoc(const Target& target);

// The font panel's change: every font run of the selected text layers'
// texts is converted (runs without a font stay), and each new text goes to
// setText, which applies it with undo; the step has an empty name. When a
// run's point size changed, the layer then takes the size that keeps the
// text's scale (its outline's growth), about its centre.
using FontConversion = std::function<vl::FontDescriptor(const vl::FontDescriptor&)>;
void changeFont(const Target& target, const FontConversion& convert, const TextSetter& setText);

// An image file pasted or dropped on the canvas: onto the placeholder layer
// under the drag, else (background) the selected placeholder or the first
// background layer, else into a new page-fitted texture layer (tag 100 for a
// background) on top. Nothing happens when the file cannot be copied or read.
void replaceBackground(const Target& target, bool background, const std::string& imagePath);

// --- combine and split --------------------------------------------------------------------
// Joins the outlines of the selected 2D layers by the operation of the tag
// into the first one and removes the others.
void combineLayers(const Target& target, int tag);
// Replaces each selected splittable text layer by its letters ("Split into Letters").
void splitIntoLetters(const Target& target);

// --- window commands ----------------------------------------------------------------------
// Tag 0 flips horizontally, 1 vertically, to `state`; with several layers
// their arrangement is mirrored about the selection's centre as well.
void flip(const Target& target, int tag, bool state);
void convertLayer2D3D(const Target& target);
void showBorders(const Target& target);
void selectAll(const Target& target);
void addGroupSelection(const Target& target);
void clearGroupSelection(const Target& target);
void setLayerTag(const Target& target, int tag);
// The document size sheet's outcome after OK.
void applyDocumentSize(const Target& target, vl::Size size, int32_t units, bool resampleLayers);
// The 2D style of the first layer on the clipboard's layer data (an XML
// property list of layer dictionaries) onto the selected 2D layers.
void applyStyle(const Target& target, const vl::Data& layerData);

// --- saving styles ------------------------------------------------------------------------
// Writes the first selected layer (the bottom layer without selection) as a
// style template package at the path, its extension made "vlstyle": "layer"
// (the layer dictionary, binary property list) and "Quicklook/Preview.png"
// (the layer preview, PNG). Posts "VLTemplatesContentDidChanged". False
// (logged) with nothing written when there is no layer or a part fails.
bool saveTemplate3D(const Target& target, const std::string& path);

// --- content drop ---------------------------------------------------------------------------
// The user info of "VLReplaceContentDataNotification" (every key optional).
struct ContentDropKeys {
  static constexpr const char* filenames = "Filenames";                   // array of paths; the first is used
  static constexpr const char* contentDimensions = "ContentDimensions";   // size string; zero: not given
  static constexpr const char* dataType = "DataType";
  static constexpr const char* shapeType = "ShapeType";                   // a basic shape type; 0: from the file
  // Values of "DataType".
  static constexpr const char* templateType = "Template";
  static constexpr const char* background = "Background";
  static constexpr const char* lightEffects = "Light_effects";
  static constexpr const char* plainImage = "PlainImage";
  static constexpr const char* shape = "Shape";
};
// Puts a content browser's item onto the selected layer or into a new one,
// one undo step ("REPLACE_LAYER_IMAGE" or "REPLACE_LAYER_SHAPE"), then posts
// "VLSelectionDidChange" with the canvas. A style template ("REPLACE_TEMPLATE")
// replaces the selected template layers (or, over a text of the user's, that
// layer, whose text its text layers take); the window's controls refresh on
// the notification.
void replaceContentData(const Target& target, const vl::Value& userInfo);

// --- dispatch -----------------------------------------------------------------------------
// Carries out a layer or window command by action name and sender tag; a
// flip takes the flip the first selected layer does not have yet. False for
// an action it does not know.
bool perform(const Target& target, const std::string& action, int tag);
// The action names perform knows.
const std::vector<std::string>& actions();

}  // namespace VLArrangementCommands
