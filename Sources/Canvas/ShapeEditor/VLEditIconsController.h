#pragma once
// VLEditIconsController: the shape editor sheet. A window-modal dialog on a
// caller's window that shows the editor view between a horizontal and a
// vertical ruler (in the document's display units), its tool buttons, and
// Revert, Save as Custom Shape, Cancel and OK. It ends with the tag of the
// button that closed it: 1 accept, 100 accept as a new custom shape, any
// other value cancel.
//
// Opening never blocks: the end arrives through the callback, after the
// sheet has closed.
#include <QDialog>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Canvas/ShapeEditor/VLEditIconsView.h"
#include "Platform/Graphics/BezierPath.h"

class QPushButton;
class VLBackgroundView;
class VLEditIconsRuler;
class VLFlatButton;
class VL3Document;
class VL3Layer;
namespace vl {
class Bundle;
}

class VLEditIconsController : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kAcceptTag = 1;
  static constexpr int kCustomShapeTag = 100;
  static constexpr int kCancelTag = 0;
  // Display units of a window that is not a document window: points.
  static constexpr int kNoDocumentUnits = -1;

  // The one sheet of the process, made on first use.
  static VLEditIconsController* sharedEditIconsController();

  // Opens the sheet on the window with a copy of the path (nothing, or a
  // path without elements: an empty drawing), rulers and grid step for the
  // document units, and an empty undo history. `done` gets the ending tag.
  void showPanel(QWidget* window, const std::optional<vl::BezierPath>& path, int documentUnits,
                 std::function<void(int tag)> done);
  // The edited outline (cleaned when the sheet ended with 1 or 100).
  vl::BezierPath bezierPath() const;
  void setMarkersLocation(QPointF location);

  // Ruler units and grid step chosen for a document's display units
  // (0 mm, 1 in, 2 px, 3 pt, 4 cm; kNoDocumentUnits for no document).
  static std::string rulerUnitsForDocumentUnits(int units);
  static double gridStepForDocumentUnits(int units);

  // --- callers -----------------------------------------------------------------------
  // The editor for the layer's outline on the document window `parent`.
  // On 1 the edited outline becomes the layer's content and the layer keeps
  // its area and centre, as one undo step "Edit Shape" of the document; on
  // 100 it is saved as a new custom shape; otherwise nothing changes. Then
  // `done` gets the tag and, for 100, the file written (empty when writing
  // failed). Nothing opens (null) without a document, a layer or an outline.
  static VLEditIconsController* runForLayer(QWidget* parent, VL3Document* document,
                                            const std::shared_ptr<VL3Layer>& layer,
                                            std::function<void(int tag, const std::string& savedFile)> done = {});
  // The editor for a new custom shape (from `path`, or empty): 1 and 100
  // both save it as a new custom shape.
  static VLEditIconsController* runForCustomShape(QWidget* parent, VL3Document* document,
                                                  const std::optional<vl::BezierPath>& path,
                                                  std::function<void(int tag, const std::string& savedFile)> done = {});

  // The outline the editor shows for a layer; nothing for a layer without a
  // 2D data provider or outline.
  static std::optional<vl::BezierPath> outlineOfLayer(const VL3Layer& layer);
  // The outline as the layer's plain-outline content, one undo step.
  static bool applyOutlineToLayer(VL3Document& document, const std::shared_ptr<VL3Layer>& layer,
                                  const vl::BezierPath& outline);
  // Writes the outline as a one-page PDF to a new uniquely named file in the
  // user's "Custom Shapes" folder; the file's path, or nothing (logged).
  static std::optional<std::string> saveCustomShape(const vl::BezierPath& outline);

  // Opens the editor's help page ("layers_vector_editor.html", localized)
  // from the bundle's help folder ("CFBundleHelpBookFolder") with the
  // desktop's viewer; false (logged) when the page is not there.
  static bool openHelp(const vl::Bundle& bundle);

  // --- the sheet's widgets ---------------------------------------------------------
  VLEditIconsView* view() const { return view_; }
  VLEditIconsRuler* horizontalRuler() const { return horizontalRuler_; }
  VLEditIconsRuler* verticalRuler() const { return verticalRuler_; }
  VLFlatButton* toolButton(VLEditIconsView::Tool tool) const;
  VLFlatButton* gridButton() const { return gridButton_; }
  QPushButton* okButton() const { return okButton_; }
  QPushButton* cancelButton() const { return cancelButton_; }
  QPushButton* customShapeButton() const { return customShapeButton_; }
  QPushButton* revertButton() const { return revertButton_; }
  QPushButton* helpButton() const { return helpButton_; }

  explicit VLEditIconsController(QWidget* parent = nullptr);
  ~VLEditIconsController() override;

 protected:
  void reject() override;

 private:
  void build();
  void end(int tag);

  VLBackgroundView* contentView_ = nullptr;
  VLEditIconsView* view_ = nullptr;
  VLEditIconsRuler* horizontalRuler_ = nullptr;
  VLEditIconsRuler* verticalRuler_ = nullptr;
  VLFlatButton* gridButton_ = nullptr;
  QPushButton* okButton_ = nullptr;
  QPushButton* cancelButton_ = nullptr;
  QPushButton* customShapeButton_ = nullptr;
  QPushButton* revertButton_ = nullptr;
  QPushButton* helpButton_ = nullptr;
  std::function<void(int)> done_;
  bool ending_ = false;
};
