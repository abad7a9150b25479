/*
 * Builds the layers panel and keeps three things in step: the document's layers, the table rows
 * and the canvas selection. Changes from outside arrive through notifications and observations and
 * end in updateControlsWithReloadData(), which copies the canvas selection into the rows under the
 * syncing_ flag. A row selection made by the user goes the other way, to the canvas, and is then
 * read back. Row edits and drops change the document first and refresh the table afterwards.
 */
#include "Window/VLLayersPanelController.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QToolButton>
#include <QVBoxLayout>

#include "Controls/VLSkin.h"
#include "Core3/VL3Document.h"
#include "Core3/VL3Layer.h"
#include "Core3/VLLayersController.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/UndoManager.h"
#include "VLNotifications.h"
#include "Window/VLLayersPanelModel.h"
#include "Window/VLLayersPanelRows.h"
#include "Window/VLLayersPanelTableView.h"

namespace {
std::string localized(const char* key) { return vl::Bundle::mainBundle().localizedString(key); }
}  // namespace

VLLayersPanelController::VLLayersPanelController(VL3Document* document, VLLayersController* layersController,
                                                 VLWindowControllerInterface* windowController, QWidget* parent)
    : QWidget(parent), document_(document), layersController_(layersController), windowController_(windowController) {
  setObjectName("layersPanel");
  setAccessibleName(tr("Layers"));
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, VLSkin::sharpBackgroundViewColor());
  pal.setColor(QPalette::WindowText, VLSkin::sharpTextColor());
  pal.setColor(QPalette::ButtonText, VLSkin::sharpTextColor());
  pal.setColor(QPalette::Button, VLSkin::sharpContentViewColor());
  setPalette(pal);

  model_ = new VLLayersPanelModel(document_, *this, this);
  tableView_ = new VLLayersTableView(this);
  tableView_->setModel(model_);
  tableView_->setColumnWidth(VLLayersPanelModel::VisibilityColumn, 24);
  tableView_->setColumnWidth(VLLayersPanelModel::LockedColumn, 24);
  // setModel() gives the view its selection model, so this connection has to come after it and
  // would have to be made again after another setModel().
  connect(tableView_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this] { tableViewSelectionDidChange(); });

  listButton_ = makeButton("contentDisplayModeListButton", QStringLiteral("\u2630"), "Titles");
  thumbnailButton_ = makeButton("contentDisplayModeThumbnailButton", QStringLiteral("\u25A6"), "Previews");
  listButton_->setCheckable(true);
  thumbnailButton_->setCheckable(true);
  connect(listButton_, &QToolButton::clicked, this, [this] { contentDisplayModeButton(0); });
  connect(thumbnailButton_, &QToolButton::clicked, this, [this] { contentDisplayModeButton(1); });
  hideButton_ = makeButton("hidePanelButton", QStringLiteral("\u2715"), "Hide");
  connect(hideButton_, &QToolButton::clicked, this, [this] {
    // The action is read at the click, so setActions() may be called after construction.
    if (actions_.hidePanel) actions_.hidePanel();
  });

  addButton_ = makeButton("addLayerButton", QStringLiteral("+"), "Add Layer");
  removeButton_ = makeButton("removeLayerButton", QStringLiteral("\u2212"), "Delete Layer");
  connect(addButton_, &QToolButton::clicked, this, [this] {
    if (actions_.add2DLayer) actions_.add2DLayer();
  });
  connect(removeButton_, &QToolButton::clicked, this, [this] {
    if (actions_.deleteCurrentLayers) actions_.deleteCurrentLayers();
  });
  struct Combine {
    // A reference to the member pointer, so the loop below fills the members themselves.
    QToolButton*& button;
    const char* name;
    QString text;
    const char* toolTip;
    int tag;
  };
  const Combine combines[] = {
      {intersectButton_, "combineLayersIntersectButton", QStringLiteral("\u2229"), "Intersect", CombineIntersect},
      {joinButton_, "combineLayersJoinButton", QStringLiteral("\u2296"), "Exclude", CombineExclude},
      {subtractButton_, "combineLayersSubstractButton", QStringLiteral("\u2216"), "Subtract", CombineSubtract},
      {unionButton_, "combineLayersUnionButton", QStringLiteral("\u222A"), "Union", CombineUnion},
  };
  for (const Combine& c : combines) {
    c.button = makeButton(c.name, c.text, c.toolTip);
    // Copied because the table entry is gone by the time of a click.
    const int tag = c.tag;
    connect(c.button, &QToolButton::clicked, this, [this, tag] {
      if (actions_.combineLayers) actions_.combineLayers(tag);
    });
  }

  auto* top = new QHBoxLayout;
  top->setContentsMargins(4, 4, 4, 2);
  top->addWidget(listButton_);
  top->addWidget(thumbnailButton_);
  top->addStretch();
  top->addWidget(hideButton_);
  auto* bottom = new QHBoxLayout;
  bottom->setContentsMargins(4, 2, 4, 4);
  bottom->addWidget(addButton_);
  bottom->addWidget(removeButton_);
  bottom->addStretch();
  for (QToolButton* b : {intersectButton_, joinButton_, subtractButton_, unionButton_}) bottom->addWidget(b);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addLayout(top);
  column->addWidget(tableView_, 1);
  column->addLayout(bottom);

  vl::NotificationCenter& centre = vl::NotificationCenter::defaultCenter();
  if (document_) {
    notifications_.push_back(
        centre.addObserver(VLValidateLayersNotification, document_,
                           [this](const vl::Notification&) { updateControlsWithReloadData(true); }));
    // Undo and redo of titles, flags and moves.
    auto reload = [this](const vl::Notification&) { updateControlsWithReloadData(true); };
    // The address of the document's undo manager serves as the sender, so undo in other documents
    // does not reload this panel.
    const void* undo = &document_->undoManager();
    notifications_.push_back(centre.addObserver(vl::NSUndoManagerDidUndoChangeNotification, undo, reload));
    notifications_.push_back(centre.addObserver(vl::NSUndoManagerDidRedoChangeNotification, undo, reload));
    observations_.push_back(document_->observe(VL3Document::Keys::layers,
                                               [this](const vl::Value&) { updateControlsWithReloadData(true); }));
  }
  if (layersController_)
    observations_.push_back(layersController_->observe(
        VLLayersController::Keys::selectionIndexes, [this](const vl::Value&) { updateControlsWithReloadData(false); }));
  // These calls use the buttons, the table and the model, so they come after all of those are
  // made.
  updateContentDisplayModeControls();
  updateControlsWithReloadData(true);
}

// The callbacks capture this, so the registrations are dropped first, while the widgets and the
// other members still exist.
VLLayersPanelController::~VLLayersPanelController() {
  notifications_.clear();
  observations_.clear();
  layerObservations_.clear();
}

QToolButton* VLLayersPanelController::makeButton(const char* name, const QString& text, const char* toolTipKey) {
  auto* button = new QToolButton(this);
  button->setObjectName(name);
  button->setText(text);
  const QString tip = QString::fromStdString(localized(toolTipKey));
  button->setToolTip(tip);
  button->setAccessibleName(tip);
  button->setAutoRaise(true);
  // Focus comes by Tab alone: a click on the button leaves the keyboard focus where it was.
  button->setFocusPolicy(Qt::TabFocus);
  button->setFixedSize(26, 22);
  return button;
}

void VLLayersPanelController::setActions(Actions actions) { actions_ = std::move(actions); }

void VLLayersPanelController::contentDisplayModeButton(uint64_t mode) {
  contentDisplayMode_ = mode;
  updateContentDisplayModeControls();
  if (actions_.layoutLayersPanel) actions_.layoutLayersPanel(false);
}

void VLLayersPanelController::updateContentDisplayModeControls() {
  // A click toggles a checkable button by itself, so both are cleared and the right one is set
  // again; a second click on the active mode leaves it checked. A mode above 1 leaves both off and
  // keeps the row height.
  listButton_->setChecked(false);
  thumbnailButton_->setChecked(false);
  if (contentDisplayMode_ > 1) return;
  tableView_->verticalHeader()->setDefaultSectionSize(VLLayersPanelRows::rowHeightForMode(contentDisplayMode_));
  (contentDisplayMode_ == 1 ? thumbnailButton_ : listButton_)->setChecked(true);
  updateControlsWithReloadData(true);
}

VLIndexSet VLLayersPanelController::canvasSelection() const {
  // The canvas view is preferred and the selection controller stands in without one.
  // setCanvasSelection() makes the same choice, so reading and writing meet the same selection.
  if (windowController_ && windowController_->view()) return windowController_->view()->selectedLayerIndexes();
  return layersController_ ? layersController_->selectionIndexes() : VLIndexSet{};
}

void VLLayersPanelController::setCanvasSelection(const VLIndexSet& layerIndexes) {
  if (windowController_ && windowController_->view())
    windowController_->view()->setSelectedLayerIndexes(layerIndexes);
  else if (layersController_)
    layersController_->setSelectionIndexes(layerIndexes);
}

VLIndexSet VLLayersPanelController::selectedRows() const {
  VLIndexSet rows;
  // Qt reports a row here when its columns are all selected, which is why the code below selects
  // from column 0 to the last one.
  for (const QModelIndex& index : tableView_->selectionModel()->selectedRows()) rows.insert(size_t(index.row()));
  return rows;
}

void VLLayersPanelController::updateControlsWithReloadData(bool reload) {
  // Also drops a nested call, for example from an observer that fires while the selection is being
  // copied.
  if (syncing_) return;
  syncing_ = true;  // the rows set here do not come back as a selection change
  if (reload) {
    model_->reload();
    // The layers may have been replaced, so the observations of the former set are dropped and
    // made again for the present one. A change of title or flag then repaints the rows without a
    // reload.
    layerObservations_.clear();
    if (document_)
      for (const auto& layer : document_->layers()) {
        if (!layer) continue;
        for (const char* key : {VL3Layer::Keys::title, VL3Layer::Keys::visible, VL3Layer::Keys::locked})
          layerObservations_.push_back(
              layer->observe(key, [this](const vl::Value&) { tableView_->viewport()->update(); }));
      }
  }
  // Counted after the reload, because the mapping depends on it: with 4 layers, layer 3 is row 0
  // and layer 0 is row 3.
  const int64_t count = model_->rowCount();
  QItemSelection rows;
  for (size_t row : VLLayersPanelRows::rowsForLayerIndexes(canvasSelection(), count))
    rows.select(model_->index(int(row), 0), model_->index(int(row), VLLayersPanelModel::ColumnCount - 1));
  // An empty canvas selection clears the rows as well.
  tableView_->selectionModel()->select(rows, QItemSelectionModel::ClearAndSelect);
  const size_t selected = canvasSelection().size();
  // Combining needs at least two selected layers, deleting at least one.
  for (QToolButton* b : {intersectButton_, joinButton_, subtractButton_, unionButton_}) b->setEnabled(selected > 1);
  removeButton_->setEnabled(selected > 0);
  syncing_ = false;
}

void VLLayersPanelController::tableViewSelectionDidChange() {
  if (syncing_) return;
  setCanvasSelection(VLLayersPanelRows::layerIndexesForRows(selectedRows(), model_->rowCount()));
  // The canvas may drop locked layers: the rows show what it kept.
  updateControlsWithReloadData(false);
}

void VLLayersPanelController::selectOnlyRow(int row) {
  if (row < 0 || row >= model_->rowCount()) return;
  // syncing_ is not set here, so a changed selection runs tableViewSelectionDidChange() and
  // reaches the canvas too.
  tableView_->selectionModel()->select(
      QItemSelection(model_->index(row, 0), model_->index(row, VLLayersPanelModel::ColumnCount - 1)),
      QItemSelectionModel::ClearAndSelect);
  // Moves the current cell to the title without touching the selection just made.
  tableView_->selectionModel()->setCurrentIndex(model_->index(row, VLLayersPanelModel::TitleColumn),
                                                QItemSelectionModel::NoUpdate);
}

void VLLayersPanelController::setTitleForRow(const std::string& title, int row) {
  const int64_t index = VLLayersPanelRows::layerIndexForRow(row, model_->rowCount());
  const std::shared_ptr<VL3Layer> layer = document_ ? document_->layerAtIndex(index) : nullptr;
  // An unchanged title makes no edit and so no undo step, but the row is still selected.
  if (layer && title != layer->title()) {
    document_->setTitle(title, index);
    document_->undoManager().setActionName(localized("CHANGE_TITLE"));
  }
  selectOnlyRow(row);
}

void VLLayersPanelController::setVisibleForRow(bool visible, int row) {
  const std::shared_ptr<VL3Layer> layer = model_->layerForRow(row);
  if (!layer) return;
  document_->setVisible(visible, layer);
  updateControlsWithReloadData(true);
  selectOnlyRow(row);
}

void VLLayersPanelController::setLockedForRow(bool locked, int row) {
  const std::shared_ptr<VL3Layer> layer = model_->layerForRow(row);
  if (!layer) return;
  document_->setLocked(locked, layer);
  const int64_t index = document_->indexOfLayer(layer.get());
  // A negative index means that the layer is not in the document, and the selection is then left
  // alone. Otherwise locking takes the layer out of the canvas selection and unlocking adds it;
  // selectOnlyRow() afterwards asks for this row alone.
  if (index >= 0) {
    VLIndexSet selection = canvasSelection();
    if (locked)
      selection.erase(size_t(index));
    else
      selection.insert(size_t(index));
    setCanvasSelection(selection);
    document_->validateLayers();
  }
  updateControlsWithReloadData(true);
  selectOnlyRow(row);
}

bool VLLayersPanelController::acceptDrop(const vl::Data& data, int dropRow) {
  if (!document_) return false;
  const int64_t count = int64_t(document_->layers().size());
  const std::optional<VLIndexSet> rows = VLLayersPanelRows::unarchivedRows(data, count);
  // A drop row equal to the count is valid and means below the last row. Unreadable or empty data
  // and a row out of range return before an undo group is begun.
  if (!rows || rows->empty() || dropRow < 0 || dropRow > count) return false;
  // Layers are collected instead of indexes, because each move shifts the indexes of others; the
  // loop below looks up the current index just before each move.
  std::vector<std::shared_ptr<VL3Layer>> dragged;
  for (int64_t index : VLLayersPanelRows::dragOrder(*rows, dropRow, count))
    dragged.push_back(document_->layerAtIndex(index));
  // The target stays the same for the whole drop, so the sequence from dragOrder() decides how the
  // dragged layers end up among themselves.
  const int64_t target = VLLayersPanelRows::dropTargetIndex(dropRow, count);
  vl::UndoManager& undo = document_->undoManager();
  // One group around the moves, so that a drop of several rows is undone in one step. It must be
  // ended below on the same manager.
  undo.beginUndoGrouping();
  for (const auto& layer : dragged) {
    const int64_t from = layer ? document_->indexOfLayer(layer.get()) : -1;
    if (from >= 0) document_->undoMoveLayerAtIndex(from, target);
  }
  // The final positions are known once the last move is done, so they are gathered in a second
  // pass and then selected.
  VLIndexSet moved;
  for (const auto& layer : dragged) {
    const int64_t at = layer ? document_->indexOfLayer(layer.get()) : -1;
    if (at >= 0) moved.insert(size_t(at));
  }
  setCanvasSelection(moved);
  undo.setActionName(localized("LAYER_MOVE"));
  undo.endUndoGrouping();
  updateControlsWithReloadData(true);
  return true;
}
