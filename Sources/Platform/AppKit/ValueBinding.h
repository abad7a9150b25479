#pragma once
// ValueBinding: binds the value of a slider (QAbstractSlider), a spin box
// (QSpinBox, QDoubleSpinBox) or a control whose user property (Q_PROPERTY
// with USER true and a NOTIFY signal) holds a number (double, float, int), a
// flag or a vl::Value (gradients, colours, points, dictionaries) to a key
// path of a model object, typically "selection.<path>" of a document window's selection controller.
//
// The control shows the model's value when bound, after refresh(), after an
// undo or redo on the bound undo manager and whenever an undo step of it
// closes (so an edit made elsewhere shows); a value the control cannot show
// (not a number for a numeric control; null for a vl::Value property: nothing
// selected, layers that differ) leaves the control as it is. Every change the
// user makes is written to the key path at once.
//
// One gesture is one undo step: a left-button press on the control opens an
// undo group, every value on the way is set, and the release closes the
// group (the model keeps one inverse for a run of sets of one key path). A
// change outside a gesture (keyboard, wheel) is bracketed as a step of its
// own. Controls that track the mouse themselves call beginGesture() and
// endGesture() instead. A gesture is an interactive gesture
// (vl::InteractiveGesture) for the live layers while it lasts.
//
// With a value transformer name the model value is transformed for the
// control and reverse-transformed on the way back. Main thread only.
#include <QMetaProperty>
#include <QMetaType>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Platform/Compositor/InteractiveGesture.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/Value.h"

// Controls carry model values in their user property as this type.
Q_DECLARE_METATYPE(vl::Value)

namespace vl {

class Object;
class UndoManager;
class ValueTransformer;

class ValueBinding {
 public:
  // Answers the undo manager that edits of the model land on (null: none).
  using UndoManagerSource = std::function<UndoManager*()>;

  // A control of another kind, or a transformer name that is not registered,
  // leaves the binding inactive (logged).
  ValueBinding(QWidget* control, const std::shared_ptr<Object>& model, std::string keyPath,
               UndoManagerSource undoManager, const std::string& valueTransformerName = std::string());
  ~ValueBinding();
  ValueBinding(const ValueBinding&) = delete;
  ValueBinding& operator=(const ValueBinding&) = delete;

  bool isActive() const { return active_; }
  const std::string& keyPath() const { return keyPath_; }

  // Shows the model's current value without writing it back.
  void refresh();

  void beginGesture();
  void endGesture();
  bool isInGesture() const { return gestureUndo_ != nullptr; }
  // True while the control is being given the model's value (its change
  // signal then comes from the binding, not from the user).
  bool isShowingValue() const { return showing_; }

 private:
  class Tracker;

  Value controlValue() const;
  void showValue(const Value& value);
  bool canShow(const Value& value) const;
  void controlChanged();

  QPointer<QWidget> control_;
  std::weak_ptr<Object> model_;
  std::string keyPath_;
  UndoManagerSource undoManager_;
  std::shared_ptr<ValueTransformer> transformer_;
  std::unique_ptr<Tracker> tracker_;
  QMetaProperty userProperty_;  // valid for a control bound through its user property
  NotificationObservation didUndo_;
  NotificationObservation didRedo_;
  NotificationObservation didClose_;
  UndoManager* gestureUndo_ = nullptr;
  std::optional<InteractiveGesture> gesture_;
  bool active_ = false;
  bool showing_ = false;
};

}  // namespace vl
