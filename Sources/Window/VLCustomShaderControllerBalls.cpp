// The custom shader editor's list of balls: choosing a ball (the one left is
// saved first), new ball, duplicate, move to the trash, rename in place and
// show in the file manager.
#include <QAction>
#include <QEvent>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QTextDocument>
#include <QTextOption>
#include <QToolTip>
#include <QUrl>
#include <algorithm>

#include "Browsers/VLShaderCell.h"
#include "Browsers/VLShaderMatrix.h"
#include "Controls/VLRenameTextView.h"
#include "Controls/VLSkin.h"
#include "Controls/VLURLOpener.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Log.h"
#include "VLPreferencesController.h"
#include "VLShaderBallFile.h"
#include "VelloraStringAdditions.h"
#include "Window/VLCustomBallRules.h"
#include "Window/VLCustomShaderController.h"

namespace {

using namespace VelloraStringAdditions;

QString q(const std::string& s) { return QString::fromStdString(s); }

std::string localized(const char* key) { return vl::Bundle::mainBundle().localizedString(key); }

// The scroll area the list lies in (the list is its viewport's child).
QScrollArea* enclosingScrollArea(QWidget* list) {
  // Two steps up, because a scroll area's widget is the child of its viewport. The result is null
  // when the list has no parent or lies in something else, so callers test it before scrolling.
  QWidget* viewport = list->parentWidget();
  return qobject_cast<QScrollArea*>(viewport ? viewport->parentWidget() : nullptr);
}

// Remembers where the last left click in the list was released, and with
// which keys, before the list acts on it.
class ListClickRecorder : public QObject {
 public:
  // Both pointers are borrowed: the filter writes through them and frees neither, so the fields
  // they point at must stay alive as long as it gets events.
  ListClickRecorder(QObject* parent, QPointF* point, Qt::KeyboardModifiers* modifiers)
      : QObject(parent), point_(point), modifiers_(modifiers) {}

 protected:
  // A key press stores (-1, -1), a point outside the list, so that a selection made from the
  // keyboard isn't taken by selectMatrixBall for a click on a ball's title. The base class returns
  // false, so the event goes on to the list in either case.
  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    if (type == QEvent::MouseButtonRelease || type == QEvent::MouseButtonDblClick) {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() == Qt::LeftButton) {
        *point_ = mouse->position();
        *modifiers_ = mouse->modifiers();
      }
    } else if (type == QEvent::KeyPress) {
      *point_ = QPointF(-1, -1);
      *modifiers_ = static_cast<QKeyEvent*>(event)->modifiers();
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  QPointF* point_;
  Qt::KeyboardModifiers* modifiers_;
};

}  // namespace

// The delegate given to the field in setUpBallList captures the controller. Replacing it with an
// empty one here keeps the field from calling into a controller that is being destroyed; a field
// that is already null is passed over.
VLCustomShaderController::RenameFieldGuard::~RenameFieldGuard() {
  if (auto* view = qobject_cast<VLRenameTextView*>(field.data())) view->setDelegate({});
}

// Does its work once. The flag is set only after the matrix is known to exist, so a call made too
// early changes nothing and a later one can still set the list up. A field or menu that already
// exists is used again rather than made anew.
void VLCustomShaderController::setUpBallList() {
  if (ballListSetUp_ || !shaderMatrix_) return;
  ballListSetUp_ = true;
  if (!redaktTextView_) redaktTextView_ = new VLRenameTextView(shaderMatrix_);
  redaktTextView_->setObjectName(QStringLiteral("redaktTextView"));
  redaktTextView_->setFont(VLSkin::font(10));
  redaktTextView_->document()->setDefaultTextOption(QTextOption(Qt::AlignCenter));
  redaktTextView_->setGeometry(0, 0, 0, 0);
  redaktTextView_->hide();
  // The field asks here before it changes its text, which is how Return, Tab and Escape end the
  // renaming in textViewShouldChangeText.
  redaktTextView_->setDelegate([this](VLRenameTextView* view, int location, int length, const QString& text) {
    return textViewShouldChangeText(view, location, length, text);
  });
  connect(redaktTextView_, &QPlainTextEdit::textChanged, this, [this] { textDidChange(); });
  renameFieldGuard_.field = redaktTextView_;

  if (!contextMenu_) contextMenu_ = new QMenu(this);
  contextMenu_->setObjectName(QStringLiteral("ballListMenu"));
  // Pointers to member functions let one loop make all the actions; a new menu entry needs only a
  // new line in the table.
  struct Item {
    const char* name;
    const char* title;
    QKeySequence keys;
    void (VLCustomShaderController::*action)();
  };
  const Item items[] = {
      {"newBallAction", "New Ball", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N), &VLCustomShaderController::addNewBall},
      {"copyBallAction", "Duplicate", QKeySequence(Qt::CTRL | Qt::Key_D), &VLCustomShaderController::copyBall},
      {"renameBallAction", "Rename", QKeySequence(Qt::Key_F2), &VLCustomShaderController::startRenamingBall},
      {"deleteBallAction", "Move to Trash", QKeySequence(QKeySequence::Delete), &VLCustomShaderController::deleteBall},
      {"revealBallAction", "Show in File Manager", QKeySequence(Qt::CTRL | Qt::Key_R),
       &VLCustomShaderController::revealBall},
  };
  for (const Item& item : items) {
    auto* action = new QAction(q(localized(item.title)), contextMenu_);
    action->setObjectName(QLatin1String(item.name));
    action->setShortcut(item.keys);
    // With the widget context a shortcut fires only while a widget holding the action has the
    // focus. Delete or F2 pressed in the rename field or another control therefore doesn't act on
    // a ball.
    action->setShortcutContext(Qt::WidgetShortcut);
    connect(action, &QAction::triggered, this, [this, f = item.action] { (this->*f)(); });
    contextMenu_->addAction(action);
    // The menu is closed most of the time and can't have the focus then, so the list needs the
    // actions as well for their shortcuts to work.
    shaderMatrix_->addAction(action);
  }
  shaderMatrix_->setContextMenu(contextMenu_);
  // An event filter runs before the list's own handlers, so the point and the keys are already up
  // to date when the two slots below read them. The filter is a child of the list and goes with
  // it.
  shaderMatrix_->installEventFilter(new ListClickRecorder(shaderMatrix_, &listClickPoint_, &listClickModifiers_));
  connect(shaderMatrix_, &VLShaderMatrix::actionTriggered, this, [this] { selectMatrixBall(); });
  connect(shaderMatrix_, &VLShaderMatrix::doubleActionTriggered, this,
          [this] { doubleClick(listClickModifiers_); });
}

// Counts cells row by row: in a list of 3 columns, row 2 and column 1 give 7. Callers turn the
// index back into row and column with VLShaderMatrix::kColumns, so that constant and
// numberOfColumns must agree. The cell is only compared by address, and -1 means null or not in
// the list.
int VLCustomShaderController::cellIndex(const VLShaderCell* cell) const {
  if (!cell || !shaderMatrix_) return -1;
  for (int row = 0; row < shaderMatrix_->numberOfRows(); ++row)
    for (int column = 0; column < shaderMatrix_->numberOfColumns(); ++column)
      if (shaderMatrix_->cellAtRow(row, column) == cell) return row * shaderMatrix_->numberOfColumns() + column;
  return -1;
}

// The names are worked out on the first call and kept in bundledBallNames_; later calls return a
// reference to the kept ones without asking for them again.
const std::vector<std::string>& VLCustomShaderController::bundledBallNames() {
  if (!bundledBallNames_)
    bundledBallNames_ =
        VLCustomBallRules::bundledPresetNames(VLPreferencesController::folderShaders(), VLShaderMatrix::kShadersTable);
  return *bundledBallNames_;
}

// Reads the folder again and carries the active ball over by its path, since the cell pointers
// don't outlive the reading. If that path is no longer listed, pActiveCell_ takes whatever the
// lookup returns. A renaming in progress is dropped, not finished. The editor's settings are
// neither saved nor loaded.
void VLCustomShaderController::reloadBallList() {
  if (!shaderMatrix_) return;
  // The cells are made again: nothing may keep pointing at the old ones.
  if (pRenamedCell_) cancelBallRenaming();
  const std::string shown = pActiveCell_ ? pActiveCell_->fullPath() : std::string();
  pActiveCell_ = nullptr;
  // Cancelling leaves this pointer set when the rename field isn't visible, so it is cleared here
  // in any case.
  pRenamedCell_ = nullptr;
  // A folder that can't be read leaves an empty list instead of the cells of the former folder.
  if (!shaderMatrix_->setActiveFolderAndRead(pathToCustomFolder_)) shaderMatrix_->removeAll();
  shaderMatrix_->sizeToCells();
  if (!shown.empty()) pActiveCell_ = shaderMatrix_->cellWithFullPath(shown);
}

// Selects the cell and makes it the active one, but doesn't load its file; callers that want its
// settings in the editor call openXMLFile themselves. An empty path gives index -1 and a null
// active cell, which means no ball is chosen. Setting pActiveCell_ here also makes the next click
// on this ball count as a click on the shown one.
void VLCustomShaderController::selectBallWithPath(const std::string& path) {
  VLShaderCell* cell = path.empty() ? nullptr : shaderMatrix_->cellWithFullPath(path);
  shaderMatrix_->selectCellAtIndex(cellIndex(cell));
  pActiveCell_ = cell;
  if (cell) {
    const QRect frame = VLShaderMatrix::cellFrame(cellIndex(cell) / VLShaderMatrix::kColumns,
                                                  cellIndex(cell) % VLShaderMatrix::kColumns)
                            .toAlignedRect();
    // The point is the cell's centre and the margins are half its size, so the whole cell is
    // brought into view and not just its middle.
    if (QScrollArea* scroll = enclosingScrollArea(shaderMatrix_))
      scroll->ensureVisible(frame.center().x(), frame.center().y(), frame.width() / 2, frame.height() / 2);
  }
  shaderMatrix_->update();
}

// Answers a click in the list. When the selection has moved to another cell, the ball left is
// saved and the new one loaded; when it is still the same cell, the place of the click decides
// between starting and ending a renaming.
void VLCustomShaderController::selectMatrixBall() {
  VLShaderCell* selected = shaderMatrix_->selectedCell();
  if (selected != pActiveCell_) {
    // Finished before the save, because a renaming can change the path of the cell that is about
    // to be saved.
    completeBallRenaming();
    if (pActiveCell_ && !pActiveCell_->fullPath().empty()) {
      // This has to come before openXMLFile: it writes the settings now in the editor, and after
      // the opening they would be those of the other ball.
      saveToXMLFile(pActiveCell_->fullPath());
      pActiveCell_->removePreview();
      shaderMatrix_->update();
    }
    if (selected && !selected->fullPath().empty()) openXMLFile(selected->fullPath());
    reDraw();
    pActiveCell_ = selected;
    return;
  }
  const int index = cellIndex(selected);
  if (index < 0) return;
  const QRectF frame = VLShaderMatrix::cellFrame(index / VLShaderMatrix::kColumns, index % VLShaderMatrix::kColumns);
  // The point is the one the click recorder stored. A click on the title of the ball already shown
  // starts the renaming, and one elsewhere in the cell ends it, as does a key press with its point
  // of (-1, -1).
  if (VLShaderCell::rectTitleByFrame(frame).contains(listClickPoint_))
    startRenamingBall();
  else
    completeBallRenaming();
}

void VLCustomShaderController::addNewBall() {
  completeBallRenaming();
  // The ball on show is saved while the editor still holds its settings; toDefault further down
  // replaces them.
  saveBall();
  if (pathToCustomFolder_.empty()) {
    VLLog("There is no custom shader folder; no ball is made");
    return;
  }
  const std::optional<std::string> path = VLCustomBallRules::newBallPath(pathToCustomFolder_);
  if (!path) {
    VLLog("Error! I can't make file, because they are a lot");
    return;
  }
  isImageMode_ = false;
  changeTabView(0);
  toDefault();
  if (!saveToXMLFile(*path)) return;
  // listBallsArray_ holds file names with their extension. It is kept in step with the folder by
  // hand, because the renaming checks new names against it.
  listBallsArray_.push_back(lastPathComponent(*path));
  // The list is read first, since the selection looks for a cell with the new path and that cell
  // exists only afterwards.
  reloadBallList();
  selectBallWithPath(*path);
}

// Two ways to copy. If the active cell is also the selected one, its settings are in the editor:
// they are saved, written to a second file, and the copy becomes the selected ball. If another
// cell is selected, the active ball's file is copied on disk and the selection stays where it was,
// so the editor's settings aren't touched.
void VLCustomShaderController::copyBall() {
  VLShaderCell* active = shaderMatrix_->activeCell();
  VLShaderCell* selected = shaderMatrix_->selectedCell();
  if (!active || active->fullPath().empty()) return;
  std::string copy, toSelect;
  if (active == selected) {
    saveBall();
    std::vector<std::string> paths;
    for (int row = 0; row < shaderMatrix_->numberOfRows(); ++row)
      for (int column = 0; column < shaderMatrix_->numberOfColumns(); ++column)
        if (VLShaderCell* cell = shaderMatrix_->cellAtRow(row, column); cell && !cell->fullPath().empty())
          paths.push_back(cell->fullPath());
    copy = VLCustomBallRules::copyPathForShownBall(selected->fullPath(), paths, localized("copy"));
    // The test for an existing file comes first, so that a copy isn't written over another ball.
    if (existFile(copy) || !saveToXMLFile(copy)) {
      VLLog("I can't duplicate the ball %s", selected->fullPath().c_str());
      return;
    }
    toSelect = copy;
  } else {
    const std::string source = active->fullPath();
    const std::optional<std::string> target = VLCustomBallRules::copyPathForOtherBall(source);
    if (!target || !VLCustomBallRules::copyBallFile(source, *target)) {
      VLLog("I can't duplicate the ball %s", source.c_str());
      return;
    }
    copy = *target;
    // Kept as a string because reloadBallList makes the cells again. With nothing selected it
    // stays empty, and the selection is cleared.
    toSelect = selected ? selected->fullPath() : std::string();
  }
  listBallsArray_.push_back(lastPathComponent(copy));
  reloadBallList();
  selectBallWithPath(toSelect);
}

// True only if the move button itself was clicked. Cancel, Escape and closing the box all give
// false.
bool VLCustomShaderController::confirmDeleteBall(const std::string& title) {
  QMessageBox box(QMessageBox::Question, windowTitle(),
                  tr("Move the ball \u201c%1\u201d to the trash?").arg(q(deletingPathExtension(title))),
                  QMessageBox::Cancel, this);
  box.setObjectName(QStringLiteral("deleteBallQuestion"));
  QPushButton* move = box.addButton(tr("Move to Trash"), QMessageBox::DestructiveRole);
  move->setObjectName(QStringLiteral("moveToTrashButton"));
  // Return therefore cancels; moving the file takes a deliberate choice.
  box.setDefaultButton(QMessageBox::Cancel);
  box.setWindowModality(Qt::WindowModal);
  box.exec();
  return box.clickedButton() == move;
}

void VLCustomShaderController::deleteBall() {
  VLShaderCell* active = shaderMatrix_->activeCell();
  VLShaderCell* selected = shaderMatrix_->selectedCell();
  if (!active || active->fullPath().empty()) return;
  const std::string path = active->fullPath(), name = active->title();
  const bool shown = active == selected;
  const std::string selectedPath = selected ? selected->fullPath() : std::string();
  // Taken before the reload, while the cell is still in the list; it decides later which neighbour
  // is chosen.
  const int index = cellIndex(active);
  if (shown)
    cancelBallRenaming();
  else
    completeBallRenaming();
  if (!confirmDeleteBall(name)) return;
  // If the move fails, neither the names nor the cells are changed, so the ball stays in the list.
  if (!moveFileToUserTrash(path)) {
    VLLog("File isn't removed");
    return;
  }
  listBallsArray_.erase(std::remove(listBallsArray_.begin(), listBallsArray_.end(), name), listBallsArray_.end());
  if (shown) pActiveCell_ = nullptr;  // its file is gone: nothing is saved to it
  reloadBallList();
  if (!shown) {
    selectBallWithPath(selectedPath);
    return;
  }
  // A negative index means there is no ball to go to. The path is then empty and
  // selectBallWithPath clears the selection.
  const int next = VLCustomBallRules::indexAfterDelete(index, shaderMatrix_->countCells());
  VLShaderCell* cell = next >= 0 ? shaderMatrix_->cellAtRow(next / VLShaderMatrix::kColumns, next % VLShaderMatrix::kColumns)
                                 : nullptr;
  selectBallWithPath(cell ? cell->fullPath() : std::string());
  // Selecting doesn't load, so the neighbour's file is opened here. With no ball left the editor
  // keeps its present settings.
  if (pActiveCell_) {
    openXMLFile(pActiveCell_->fullPath());
    reDraw();
  }
}

// Tested as a bit, so other keys held along with Ctrl don't matter. A plain double click does
// nothing here.
void VLCustomShaderController::doubleClick(Qt::KeyboardModifiers modifiers) {
  if (modifiers & Qt::ControlModifier) revealBall();
}

void VLCustomShaderController::revealBall() {
  VLShaderCell* cell = shaderMatrix_ ? shaderMatrix_->activeCell() : nullptr;
  if (!cell || cell->fullPath().empty()) return;
  // Opens the folder that holds the file, not the file: for a/b/ball.xml that is a/b.
  VLURLOpener::open(QUrl::fromLocalFile(q(deletingLastPathComponent(cell->fullPath()))));
}

// Puts the field over the active ball's title, filled with its name without the extension. An
// earlier renaming is finished first, because there is a single field for all cells.
void VLCustomShaderController::startRenamingBall() {
  completeBallRenaming();
  VLShaderCell* cell = shaderMatrix_ ? shaderMatrix_->activeCell() : nullptr;
  const int index = cellIndex(cell);
  if (!cell || cell->title().empty() || index < 0 || !redaktTextView_) return;
  const QRectF frame = VLShaderMatrix::cellFrame(index / VLShaderMatrix::kColumns, index % VLShaderMatrix::kColumns);
  // setParent hides a widget and moves it to the origin, so the geometry and the showing have to
  // come after it.
  if (redaktTextView_->parentWidget() != shaderMatrix_) redaktTextView_->setParent(shaderMatrix_);
  redaktTextView_->setGeometry(VLShaderCell::rectTitleByFrame(frame).toAlignedRect());
  redaktTextView_->setPlainText(q(deletingPathExtension(cell->title())));
  redaktTextView_->selectAll();
  pRenamedCell_ = cell;
  cell->setIsEditing(true);
  redaktTextView_->show();
  redaktTextView_->raise();
  // Called after show, because for a hidden field this method only sets the list back to its own
  // size.
  scrollForRenameViewIfNeed();
  redaktTextView_->setFocus(Qt::OtherFocusReason);
}

// Ends a renaming, whatever started the ending. Changed text is checked, the file is moved, and
// then the name list and the cell follow. A refused name or a failed move puts the old title back,
// so the cell keeps its old path. The field is hidden in each case.
void VLCustomShaderController::completeBallRenaming() {
  if (!pRenamedCell_ || !redaktTextView_ || !redaktTextView_->isVisible()) return;
  // Cleared first: hiding the field takes its focus, which asks to complete again.
  VLShaderCell* cell = pRenamedCell_;
  pRenamedCell_ = nullptr;
  const std::string oldName = cell->title();
  const std::string oldTitle = deletingPathExtension(oldName);
  const std::string text = redaktTextView_->toPlainText().toStdString();
  // Text that is the same as the title skips the checks and the disk; cancelBallRenaming relies on
  // this.
  if (text != oldTitle) {
    const std::optional<std::string> name = VLCustomBallRules::ballNameForText(text);
    // An empty string means the name is allowed; otherwise it is the text to log and to show below
    // the field.
    const std::string refusal =
        VLCustomBallRules::renameRefusal(text, oldName, pathToCustomFolder_, listBallsArray_, bundledBallNames());
    std::optional<std::string> newPath;
    if (!refusal.empty()) {
      VLLog("%s", refusal.c_str());
      QToolTip::showText(redaktTextView_->mapToGlobal(QPoint(0, redaktTextView_->height())), q(refusal), shaderMatrix_);
    } else if (name && *name != oldTitle) {
      // Checked to stay inside the folder, then named as the list names its cells.
      if (std::optional<std::string> confined = VLShaderBallFile::pathForBallNamed(pathToCustomFolder_, *name))
        newPath = appendingPathComponent(pathToCustomFolder_, lastPathComponent(*confined));
    }
    // The list and the cell change only after the file has really moved, so they don't name a file
    // that isn't there.
    if (newPath && VLCustomBallRules::moveBallFile(cell->fullPath(), *newPath)) {
      const std::string newName = lastPathComponent(*newPath);
      std::replace(listBallsArray_.begin(), listBallsArray_.end(), oldName, newName);
      cell->setFullPath(*newPath, newName);
    } else {
      redaktTextView_->setPlainText(q(oldTitle));
    }
  }
  redaktTextView_->setGeometry(0, 0, 0, 0);
  redaktTextView_->hide();
  shaderMatrix_->sizeToCells();
  cell->setIsEditing(false);
  shaderMatrix_->update();
}

// Puts the old title back into the field and completes as usual. The text then equals the title,
// so no file is moved.
void VLCustomShaderController::cancelBallRenaming() {
  if (!pRenamedCell_ || !redaktTextView_) return;
  redaktTextView_->setPlainText(q(deletingPathExtension(pRenamedCell_->title())));
  completeBallRenaming();
}

// Return and Tab finish the renaming, Escape (character 27) drops it, and false keeps the
// character out of the name. The whole inserted text is compared, so a line break among other
// pasted characters isn't caught here.
bool VLCustomShaderController::textViewShouldChangeText(VLRenameTextView* view, int, int, const QString& text) {
  if (text == QLatin1String("\n") || text == QLatin1String("\t")) {
    completeBallRenaming();
    return false;
  }
  if (text == QString(QChar(27))) {
    cancelBallRenaming();
    return false;
  }
  if (view) view->update();
  return true;
}

void VLCustomShaderController::textDidChange() {
  if (!redaktTextView_) return;
  QPalette palette = redaktTextView_->palette();
  // The palette is set only when the colour differs, which spares the field needless palette
  // changes on each key.
  if (palette.color(QPalette::Text) != VLSkin::sharpTextColor()) {
    palette.setColor(QPalette::Text, VLSkin::sharpTextColor());
    redaktTextView_->setPalette(palette);
  }
  if (redaktTextView_->isVisible()) scrollForRenameViewIfNeed();
}

// Lets the list grow while the field reaches past its edge, and sets it back to its cells when the
// field is hidden. A list of 300 by 200 with a field whose lower edge is at 210 becomes 300 by
// 210.
void VLCustomShaderController::scrollForRenameViewIfNeed() {
  if (!shaderMatrix_ || !redaktTextView_) return;
  if (redaktTextView_->isHidden()) {
    shaderMatrix_->sizeToCells();
  } else {
    const QRect united = shaderMatrix_->rect().united(redaktTextView_->geometry());
    if (united.size() != shaderMatrix_->size()) shaderMatrix_->resize(united.size());
    if (QScrollArea* scroll = enclosingScrollArea(shaderMatrix_)) scroll->ensureWidgetVisible(redaktTextView_);
  }
  shaderMatrix_->update();
}
