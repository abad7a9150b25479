#pragma once
// VLLayersPanelController: the layers panel of a document window. It lists
// the document's layers from the top of the stack down (titles or preview
// pictures), shows and toggles their visibility and lock, renames them (one
// undo step "CHANGE_TITLE"), reorders them by dragging rows (one undo step
// "LAYER_MOVE") and keeps its row selection in step with the canvas's layer
// selection both ways. The add, delete, combine and hide buttons call the
// window's commands handed over in Actions.
#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Core3/VLCanvasInterfaces.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/Object.h"

class QToolButton;
class VL3Document;
class VLLayersController;
class VLLayersPanelModel;
class VLLayersTableView;

class VLLayersPanelController : public QWidget {
  Q_OBJECT

 public:
  // The window's commands the buttons run; an empty one leaves its button inert.
  struct Actions {
    std::function<void()> add2DLayer;
    std::function<void()> deleteCurrentLayers;
    // The combine buttons' tags: 0 union, 1 exclude, 2 intersect, 3 subtract.
    std::function<void(int tag)> combineLayers;
    std::function<void()> hidePanel;
    // After a display-mode change (argument false: no animation).
    std::function<void(bool animate)> layoutLayersPanel;
  };
  enum CombineTag { CombineUnion = 0, CombineExclude = 1, CombineIntersect = 2, CombineSubtract = 3 };

  // The selection controller and the window are not owned; the window may be
  // null (the selection controller then stands for the canvas).
  VLLayersPanelController(VL3Document* document, VLLayersController* layersController,
                          VLWindowControllerInterface* windowController, QWidget* parent = nullptr);
  ~VLLayersPanelController() override;

  void setActions(Actions actions);

  VL3Document* document() const { return document_; }
  // 0: titles (the start), 1: preview pictures.
  uint64_t contentDisplayMode() const { return contentDisplayMode_; }
  // The mode buttons' action: stores the mode, sets rows and buttons, and
  // asks the window to lay the panel out.
  void contentDisplayModeButton(uint64_t mode);

  // Takes the canvas selection into the rows (after reloading them).
  void updateControlsWithReloadData(bool reload);

  // Row edits (row r is layer count - 1 - r); each leaves the row as the
  // only selected one.
  void setTitleForRow(const std::string& title, int row);
  void setVisibleForRow(bool visible, int row);
  void setLockedForRow(bool locked, int row);
  // A drop of dragged rows (the "LayerDataStorage" data) above row d.
  bool acceptDrop(const vl::Data& rows, int dropRow);

  // The canvas's selected layer indexes, and the table's selected rows.
  VLIndexSet canvasSelection() const;
  VLIndexSet selectedRows() const;

  VLLayersTableView* tableView() const { return tableView_; }
  VLLayersPanelModel* model() const { return model_; }
  QToolButton* contentDisplayModeListButton() const { return listButton_; }
  QToolButton* contentDisplayModeThumbnailButton() const { return thumbnailButton_; }
  QToolButton* combineLayersIntersectButton() const { return intersectButton_; }
  QToolButton* combineLayersJoinButton() const { return joinButton_; }
  QToolButton* combineLayersSubstractButton() const { return subtractButton_; }
  QToolButton* combineLayersUnionButton() const { return unionButton_; }
  QToolButton* addLayerButton() const { return addButton_; }
  QToolButton* removeLayerButton() const { return removeButton_; }
  QToolButton* hidePanelButton() const { return hideButton_; }

 private:
  void updateContentDisplayModeControls();
  void tableViewSelectionDidChange();
  void setCanvasSelection(const VLIndexSet& layerIndexes);
  void selectOnlyRow(int row);
  QToolButton* makeButton(const char* name, const QString& text, const char* toolTipKey);

  VL3Document* document_;
  VLLayersController* layersController_;
  VLWindowControllerInterface* windowController_;
  uint64_t contentDisplayMode_ = 0;
  Actions actions_;
  bool syncing_ = false;

  VLLayersPanelModel* model_ = nullptr;
  VLLayersTableView* tableView_ = nullptr;
  QToolButton* listButton_ = nullptr;
  QToolButton* thumbnailButton_ = nullptr;
  QToolButton* intersectButton_ = nullptr;
  QToolButton* joinButton_ = nullptr;
  QToolButton* subtractButton_ = nullptr;
  QToolButton* unionButton_ = nullptr;
  QToolButton* addButton_ = nullptr;
  QToolButton* removeButton_ = nullptr;
  QToolButton* hideButton_ = nullptr;

  std::vector<vl::NotificationObservation> notifications_;
  std::vector<vl::Observation> observations_;
  // Titles and flags of the shown layers, changed from anywhere, redraw the rows.
  std::vector<vl::Observation> layerObservations_;
};
