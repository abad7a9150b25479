/*
 * Keeps a control and a model key path in step. The constructor picks how to listen by the kind of
 * control, and the Tracker's connections lead to controlChanged(), which reads the control,
 * reverse-transforms and writes the model. The other way, refresh() reads the model, transforms,
 * asks canShow() and calls showValue(). The showing_ flag parts the two directions, and
 * gestureUndo_ tells whether writes go into an open gesture group or get a group of their own.
 * Control and model are held weakly, so either may go first.
 */
#include "Platform/AppKit/ValueBinding.h"

#include <QAbstractSlider>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QSpinBox>
#include <algorithm>
#include <cmath>
#include <limits>

#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/Object.h"
#include "Platform/Foundation/UndoManager.h"
#include "Platform/Foundation/ValueTransformer.h"

namespace vl {

namespace {

// Rounds halves away from zero and stays in int range: 2.5 gives 3, 1e12 gives 2147483647. The
// non-finite test comes first because clamp() cannot order a NaN.
int toInt(double v) {
  if (!std::isfinite(v)) return 0;
  constexpr double limit = std::numeric_limits<int>::max();
  return static_cast<int>(std::lround(std::clamp(v, -limit, limit)));
}

// A user property the binding can carry: a number, a flag or a model value,
// announced by a notify signal.
bool isBindableUserProperty(const QMetaProperty& p) {
  if (!p.isValid() || !p.hasNotifySignal() || !p.isWritable()) return false;
  const QMetaType t = p.metaType();
  return t == QMetaType::fromType<double>() || t == QMetaType::fromType<float>() || t == QMetaType::fromType<int>() ||
         t == QMetaType::fromType<bool>() || t == QMetaType::fromType<Value>();
}

}  // namespace

// Watches the control's mouse buttons for the gesture and carries the
// connections to its value signal, so they end with the binding.
class ValueBinding::Tracker : public QObject {
  Q_OBJECT
 public:
  explicit Tracker(ValueBinding& binding) : binding_(binding) {}

  // A filter runs before the control handles the event, so the undo group is already open when the
  // press itself moves the value. The base class answer lets the event go on to the control.
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::MouseButtonPress:
      // Qt sends the second press of a double click as MouseButtonDblClick, so it has to open a
      // gesture as well.
      case QEvent::MouseButtonDblClick:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
          // A press that finds a gesture still open (its release went elsewhere) starts afresh.
          binding_.endGesture();
          binding_.beginGesture();
        }
        break;
      case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) binding_.endGesture();
        break;
      // A control hidden in mid-drag may not get its release, which would leave the undo group
      // open.
      case QEvent::Hide:
        binding_.endGesture();
        break;
      default:
        break;
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  ValueBinding& binding_;

 public Q_SLOTS:
  void userPropertyChanged() { binding_.controlChanged(); }
};

ValueBinding::ValueBinding(QWidget* control, const std::shared_ptr<Object>& model, std::string keyPath,
                           UndoManagerSource undoManager, const std::string& valueTransformerName)
    : control_(control), model_(model), keyPath_(std::move(keyPath)), undoManager_(std::move(undoManager)) {
  if (!control || !model) {
    VLLog("Value binding: no control or no model for key path: %s", keyPath_.c_str());
    return;
  }
  if (!valueTransformerName.empty()) {
    transformer_ = ValueTransformer::valueTransformerForName(valueTransformerName);
    if (!transformer_) {
      VLLog("Value binding: no value transformer named \"%s\" for key path: %s", valueTransformerName.c_str(),
            keyPath_.c_str());
      return;
    }
  }
  // The tracker is the context object of every connection below, so destroying it cuts them before
  // their captured this can dangle.
  tracker_ = std::make_unique<Tracker>(*this);
  // Sliders and spin boxes have user properties of their own in Qt. They are taken by the earlier
  // branches, so userProperty_ stays invalid for them and the later methods use that to tell the
  // two cases apart.
  if (auto* slider = qobject_cast<QAbstractSlider*>(control)) {
    QObject::connect(slider, &QAbstractSlider::valueChanged, tracker_.get(), [this] { controlChanged(); });
  } else if (auto* spin = qobject_cast<QDoubleSpinBox*>(control)) {
    QObject::connect(spin, &QDoubleSpinBox::valueChanged, tracker_.get(), [this] { controlChanged(); });
  } else if (auto* intSpin = qobject_cast<QSpinBox*>(control)) {
    QObject::connect(intSpin, &QSpinBox::valueChanged, tracker_.get(), [this] { controlChanged(); });
  } else if (const QMetaProperty user = control->metaObject()->userProperty(); isBindableUserProperty(user)) {
    // The notify signal is known only as a QMetaMethod, so the receiver must be one too. The text
    // must match the slot's signature exactly, otherwise indexOfSlot() gives -1.
    const int slot = tracker_->metaObject()->indexOfSlot("userPropertyChanged()");
    QObject::connect(control, user.notifySignal(), tracker_.get(), tracker_->metaObject()->method(slot));
    userProperty_ = user;
  } else {
    VLLog("Value binding: a %s has no value to bind to key path: %s", control->metaObject()->className(),
          keyPath_.c_str());
    tracker_.reset();
    return;
  }
  control->installEventFilter(tracker_.get());
  active_ = true;

  // The manager is asked for when the notification arrives and not stored, so a source that starts
  // to answer another manager is followed.
  auto undone = [this](const Notification& n) {
    if (undoManager_ && n.object == undoManager_()) refresh();
  };
  didUndo_ = NotificationCenter::defaultCenter().addObserver(NSUndoManagerDidUndoChangeNotification, nullptr, undone);
  didRedo_ = NotificationCenter::defaultCenter().addObserver(NSUndoManagerDidRedoChangeNotification, nullptr, undone);
  // An edit made elsewhere (another control, a choice from a pop-over) shows
  // once its undo step is closed.
  didClose_ = NotificationCenter::defaultCenter().addObserver(NSUndoManagerDidCloseUndoGroupNotification, nullptr, undone);
  refresh();
}

ValueBinding::~ValueBinding() {
  // Closes an undo group still open from a press before the tracker goes, since no release can
  // reach the binding afterwards.
  endGesture();
  if (control_ && tracker_) control_->removeEventFilter(tracker_.get());
}


Value ValueBinding::controlValue() const {
  if (userProperty_.isValid()) {
    const QVariant v = userProperty_.read(control_.data());
    if (v.metaType() == QMetaType::fromType<Value>()) return v.value<Value>();
    if (v.metaType() == QMetaType::fromType<bool>()) return Value(v.toBool());
    return Value(v.toDouble());
  }
  if (auto* slider = qobject_cast<QAbstractSlider*>(control_.data())) return Value(slider->value());
  if (auto* spin = qobject_cast<QDoubleSpinBox*>(control_.data())) return Value(spin->value());
  if (auto* intSpin = qobject_cast<QSpinBox*>(control_.data())) return Value(intSpin->value());
  return Value();
}

bool ValueBinding::canShow(const Value& value) const {
  if (userProperty_.isValid() && userProperty_.metaType() == QMetaType::fromType<Value>()) return !value.isNull();
  return value.isNumber();
}

void ValueBinding::showValue(const Value& shown) {
  if (userProperty_.isValid()) {
    // The control's own signal is not blocked (it may redraw on it); showing_ keeps it from writing back.
    if (userProperty_.metaType() == QMetaType::fromType<Value>())
      userProperty_.write(control_.data(), QVariant::fromValue(shown));
    else if (userProperty_.metaType() == QMetaType::fromType<bool>())
      userProperty_.write(control_.data(), std::isfinite(shown.doubleValue()) && shown.doubleValue() != 0);
    else if (userProperty_.metaType() == QMetaType::fromType<int>())
      userProperty_.write(control_.data(), toInt(shown.doubleValue()));
    else
      userProperty_.write(control_.data(), shown.doubleValue());
    return;
  }
  const double value = shown.doubleValue();
  const QSignalBlocker blocker(control_.data());
  if (auto* slider = qobject_cast<QAbstractSlider*>(control_.data()))
    slider->setValue(toInt(value));
  else if (auto* spin = qobject_cast<QDoubleSpinBox*>(control_.data()))
    spin->setValue(value);
  else if (auto* intSpin = qobject_cast<QSpinBox*>(control_.data()))
    intSpin->setValue(toInt(value));
}

void ValueBinding::refresh() {
  auto model = model_.lock();
  if (!active_ || !control_ || !model) return;
  Value value = model->valueForKeyPath(keyPath_);
  // The transformer runs first because canShow() judges the value in the form the control takes.
  if (transformer_) value = transformer_->transformedValue(value);
  if (!canShow(value)) return;
  showing_ = true;
  showValue(value);
  showing_ = false;
}

void ValueBinding::controlChanged() {
  auto model = model_.lock();
  // During refresh() a user property still sends its notify signal. Without the showing_ test the
  // model's value would be written back as if it were an edit.
  if (!active_ || showing_ || !control_ || !model) return;
  Value value = controlValue();
  if (value.isNull()) return;
  if (transformer_) {
    value = transformer_->reverseTransformedValue(value);
    if (value.isNull()) return;  // logged by the transformer
  }
  if (isInGesture()) {
    model->setValueForKeyPath(value, keyPath_);
    return;
  }
  // Without an undo manager the value is still written, just outside any group.
  UndoManager* undo = undoManager_ ? undoManager_() : nullptr;
  if (undo) undo->beginUndoGrouping();
  model->setValueForKeyPath(value, keyPath_);
  if (undo) undo->endUndoGrouping();
}

void ValueBinding::beginGesture() {
  if (!active_ || isInGesture()) return;
  UndoManager* undo = undoManager_ ? undoManager_() : nullptr;
  // No gesture starts without an undo manager, so each change during the drag is then written by
  // itself in controlChanged().
  if (!undo) return;
  // The press is an event of its own: what earlier events registered is closed first.
  undo->endEventGroup();
  undo->beginUndoGrouping();
  gestureUndo_ = undo;
  // Live layers draw cheaper until the release.
  gesture_.emplace();
}

void ValueBinding::endGesture() {
  if (!isInGesture()) return;
  UndoManager* undo = gestureUndo_;
  // Cleared before the group is closed, so whatever runs during endUndoGrouping() already finds no
  // gesture and cannot end it twice.
  gestureUndo_ = nullptr;
  gesture_.reset();
  // The stored pointer is not owned and its manager may be gone, so here it is only compared and
  // not called.
  if (!undoManager_ || undoManager_() != undo) {
    VLLog("Value binding: the undo manager changed during a gesture on key path: %s", keyPath_.c_str());
    return;
  }
  undo->endUndoGrouping();
}

}  // namespace vl

#include "ValueBinding.moc"
