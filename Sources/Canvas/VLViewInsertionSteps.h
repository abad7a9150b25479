#pragma once
// The steps of the paste insertion (VLViewInsertion) and what they share: the
// values read once before any type is tried and the layer a step may leave
// pending for the last step to insert.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Foundation/Geometry.h"
#include "Canvas/VLViewInsertion.h"
#include "Platform/Foundation/Value.h"

class QMimeData;
class VLView;
class VL3Document;
class VL3Layer;

namespace VLViewInsertion {

inline constexpr int kRectangleShape = 41;

// One paste: the canvas, the data, the location, and the values every step
// reads.
struct Paste {
  Paste(VLView& view, const QMimeData& pasteboard, vl::Point location);

  VLView& view;
  VL3Document& document;
  const QMimeData& pasteboard;
  vl::Point location;

  vl::Value contentItem;                    // the content-item dictionary, or null
  float defaultSize = 0;                    // S: 0.3 of the page's smaller side
  vl::Size dimensions;                      // D
  vl::Size grabOffset;                      // G
  std::optional<vl::Point> contentOffset;   // "ContentOffset"
  std::optional<std::string> uniqueTitle;   // T

  // A layer prepared by the style-unit or shape step, inserted at the end.
  std::shared_ptr<VL3Layer> pending;
  int64_t pendingIndex = 0;

  // Pictures that could not be read: dropped file names, or the pasted
  // image data (an empty name); told to the user when the paste ends.
  QStringList unreadablePictures;
};

// Tells the user, in front of the canvas's window, which pictures of the
// paste could not be read; nothing when all could.
void reportUnreadablePictures(const Paste& paste);

// The bytes under the program's private type for the pasteboard type; none
// when absent or empty, and none (logged) above the payload cap.
std::optional<QByteArray> payloadOfType(const QMimeData& pasteboard, const char* type);
// The property list under the type; null when absent, too large or
// unreadable (the last two logged).
vl::Value propertyListOfType(const QMimeData& pasteboard, const char* type);

std::vector<std::string> layerTitles(const VL3Document& document);
// The size scaled down, proportions kept, to fit inside the page.
vl::Size fittedToPage(vl::Size size, vl::Size page);

// Names the undo group opened for its lifetime "PASTE".
class UndoStep {
 public:
  explicit UndoStep(VL3Document& document);
  ~UndoStep();
  UndoStep(const UndoStep&) = delete;
  UndoStep& operator=(const UndoStep&) = delete;

 private:
  VL3Document& document_;
};

// "Style Template URL Pasteboard Type": true when a layer was inserted.
bool pasteStyleTemplate(Paste& paste);
// "3DMaterialTemplatePasteBoard": the window adds a new 3D layer, which loads
// the template package the data names. True when the type is present.
bool pasteMaterialTemplate(Paste& paste);
// "StyleUnitPBoardType": leaves a page-covering layer pending. False when
// the type is absent or empty; *refused is set when its data is unreadable.
bool prepareStyleUnit(Paste& paste, bool* refused);

// Files, image data, URLs and shapes.
enum class Outcome { NotApplicable, Done, Pending };
Outcome pasteFilesImagesURLsAndShapes(Paste& paste);

// Whether the data offers a picture (PDF, TIFF, PNG and other images).
bool hasImageData(const QMimeData& pasteboard);
// The image data step.
bool pasteImageData(Paste& paste);

}  // namespace VLViewInsertion
