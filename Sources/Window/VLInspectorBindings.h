#pragma once
// What the inspectors of a document window share for editing the selected
// layers through controls: bindings of controls to the window controller's
// "self.selectedLayersController.selection..." key paths, the undo group a
// press on a control opens until its release, and the scale transformers
// that let an integer slider show a fraction.
#include <QObject>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QWidget;
class VL3Document;
class VLWindowController;

namespace vl {
class UndoManager;
class ValueBinding;
}  // namespace vl

class VLInspectorBindings {
 public:
  // refreshing is the owner's counter of refreshes in progress: while it is
  // above 0 the controls' change signals are not edits.
  VLInspectorBindings(VLWindowController* windowController, int& refreshing);
  ~VLInspectorBindings();
  VLInspectorBindings(const VLInspectorBindings&) = delete;
  VLInspectorBindings& operator=(const VLInspectorBindings&) = delete;

  // Binds the control's value to a key path from the window controller,
  // kept while this object lives; null when the binding could not be made.
  // A user's edit through one binding shows in the other bound controls
  // (a dial and its field); context owns those connections.
  vl::ValueBinding* bind(QWidget* control, const std::string& keyPath, const std::string& transformerName,
                         QObject* context);
  // Shows every binding's model value again.
  void refresh();
  void clear();
  bool isRefreshing(const vl::ValueBinding* binding = nullptr) const;
  vl::UndoManager* undoManager() const;

  // A document edit bracketed for undo: undo and redo redraw the canvas, and
  // the canvas redraws now. Nothing runs without a document (logged).
  void editDocumentWithUndo(const std::function<void(VL3Document& document)>& edit) const;
  // The undo action name: the localized text of the key.
  void setUndoActionName(const char* key) const;

  // Registered on first use: model value x 100 (a fraction as percent) and x 10 (tenths).
  static const char* percentTransformer();
  static const char* tenthsTransformer();
  // A model angle in radians shown through "DegreeValueTransformer" (as a
  // model angle in degrees is): the dial has the same zero and turn as for
  // the 2D angles while the model keeps radians.
  static const char* radianDegreeTransformer();

 private:
  VLWindowController* windowController_;
  int& refreshing_;
  std::vector<std::unique_ptr<vl::ValueBinding>> bindings_;
};

// A press on the control opens an undo group and the release closes it, so
// a drag through the control's action is one undo step.
class VLGestureUndoGroup : public QObject {
 public:
  VLGestureUndoGroup(QWidget* control, std::function<vl::UndoManager*()> undoManager);
  ~VLGestureUndoGroup() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void close();
  std::function<vl::UndoManager*()> undoManager_;
  vl::UndoManager* open_ = nullptr;
};
