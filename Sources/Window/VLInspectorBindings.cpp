/*
 * Ties inspector controls to model key paths through vl::ValueBinding objects and keeps the bound
 * controls in step with one another. A control's change signal runs the lambda made in bind(),
 * which refreshes the other bindings while the owner's shared counter is raised, so that the
 * signals this causes are not taken for new edits. The transformers registered by name here
 * convert between model numbers and what a control shows. VLGestureUndoGroup works apart from the
 * bindings: it filters a control's mouse events and holds an undo group open from left press to
 * release.
 */
#include "Window/VLInspectorBindings.h"

#include <QAbstractSlider>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QMouseEvent>

#include <numbers>

#include "Controls/VLCircularSlider.h"
#include "Controls/VLStereoSlider.h"
#include "Core3/VL3Document.h"
#include "Platform/AppKit/ValueBinding.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/UndoManager.h"
#include "Platform/Foundation/ValueTransformer.h"
#include "Window/VLWindowController.h"

namespace {

// The model value times a factor for the control, and back.
class ScaleTransformer : public vl::ValueTransformer {
 public:
  explicit ScaleTransformer(double factor) : factor_(factor) {}
  vl::Value::Type transformedValueClass() const override { return vl::Value::Type::Real; }
  vl::Value transformedValue(const vl::Value& value) const override {
    // A value that is no number gives an empty Value in both directions. With factor 100 a model
    // value of 0.25 shows as 25, and 25 / 100 goes back as 0.25; the factor must not be 0, because
    // the way back divides by it.
    double number = 0;
    return numberFromValue(value, &number) ? vl::Value(number * factor_) : vl::Value();
  }
  vl::Value reverseTransformedValue(const vl::Value& value) const override {
    double number = 0;
    return numberFromValue(value, &number) ? vl::Value(number / factor_) : vl::Value();
  }

 private:
  double factor_;
};

// Radians to degrees, then through the registered degree transformer; and back.
class RadianDegreeTransformer : public vl::ValueTransformer {
 public:
  vl::Value::Type transformedValueClass() const override { return vl::Value::Type::Real; }
  vl::Value transformedValue(const vl::Value& value) const override {
    double radians = 0;
    if (!numberFromValue(value, &radians)) return vl::Value();
    // Looked up on each call, so a degree transformer registered later is still picked up. Pi / 2
    // becomes 90 before it is handed on; with none registered the radians pass through
    // unconverted, and the reverse does the same, so a round trip still gives the same number.
    const std::shared_ptr<vl::ValueTransformer> degrees = vl::ValueTransformer::valueTransformerForName(kDegree);
    const vl::Value inDegrees(radians * 180.0 / std::numbers::pi);
    return degrees ? degrees->transformedValue(inDegrees) : vl::Value(radians);
  }
  vl::Value reverseTransformedValue(const vl::Value& value) const override {
    const std::shared_ptr<vl::ValueTransformer> degrees = vl::ValueTransformer::valueTransformerForName(kDegree);
    double number = 0;
    // The steps run in the opposite order to the forward way: the degree transformer is undone
    // first, and its result is then turned into radians. The number check comes after it, so an
    // empty result from that transformer also ends as an empty Value.
    if (!numberFromValue(degrees ? degrees->reverseTransformedValue(value) : value, &number)) return vl::Value();
    return vl::Value(degrees ? number * std::numbers::pi / 180.0 : number);
  }

 private:
  static constexpr const char* kDegree = "DegreeValueTransformer";
};

const char* registeredScale(const char* name, double factor) {
  // A transformer already registered under the name stays in place, and the factor passed here is
  // then not used. The name is returned so that it can go straight into bind() as transformerName.
  if (!vl::ValueTransformer::valueTransformerForName(name))
    vl::ValueTransformer::setValueTransformer(name, std::make_shared<ScaleTransformer>(factor));
  return name;
}

}  // namespace

VLInspectorBindings::VLInspectorBindings(VLWindowController* windowController, int& refreshing)
    : windowController_(windowController), refreshing_(refreshing) {}

VLInspectorBindings::~VLInspectorBindings() = default;

const char* VLInspectorBindings::percentTransformer() { return registeredScale("PercentValueTransformer", 100); }

const char* VLInspectorBindings::radianDegreeTransformer() {
  constexpr const char* name = "RadianDegreeValueTransformer";
  if (!vl::ValueTransformer::valueTransformerForName(name))
    vl::ValueTransformer::setValueTransformer(name, std::make_shared<RadianDegreeTransformer>());
  return name;
}

const char* VLInspectorBindings::tenthsTransformer() { return registeredScale("TenthsValueTransformer", 10); }

vl::UndoManager* VLInspectorBindings::undoManager() const {
  // Looked up anew on each call and null without a window controller or a document, so callers
  // have to check the result.
  VL3Document* d = windowController_ ? windowController_->document() : nullptr;
  return d ? &d->undoManager() : nullptr;
}

void VLInspectorBindings::editDocumentWithUndo(const std::function<void(VL3Document& document)>& edit) const {
  VL3Document* d = windowController_ ? windowController_->document() : nullptr;
  if (!d) {
    VLLog("Inspector: no document for an edit");
    return;
  }
  d->prepareValidateViewAndControlsWithUndo();
  edit(*d);
  d->validateViewAndControlsWithUndo();
}

void VLInspectorBindings::setUndoActionName(const char* key) const {
  if (vl::UndoManager* undo = undoManager()) undo->setActionName(vl::Bundle::mainBundle().localizedString(key));
}

bool VLInspectorBindings::isRefreshing(const vl::ValueBinding* binding) const {
  // The counter covers refreshes by the owner or by another control's edit; isShowingValue()
  // covers the one binding that is asked about. Without a binding the counter alone decides.
  return refreshing_ > 0 || (binding && binding->isShowingValue());
}

vl::ValueBinding* VLInspectorBindings::bind(QWidget* control, const std::string& keyPath,
                                            const std::string& transformerName, QObject* context) {
  if (!windowController_ || !control) return nullptr;
  // The undo manager is passed as a function, not as a pointer, so it can be looked up at the time
  // it is needed.
  auto binding = std::make_unique<vl::ValueBinding>(
      control, windowController_->bindingRoot(), keyPath, [this] { return undoManager(); }, transformerName);
  // An inactive binding is destroyed on return, before anything is stored or connected.
  if (!binding->isActive()) return nullptr;
  // Taken before the move empties the unique_ptr. The binding itself stays where it is when the
  // vector grows, so the pointer holds until clear() or the destructor.
  vl::ValueBinding* made = binding.get();
  bindings_.push_back(std::move(binding));
  auto others = [this, made] {
    if (isRefreshing(made)) return;
    // Raised around the loop so that a refreshed control's change signal stops at the check above.
    // When a dial turns, its field is refreshed, the field's handler sees a count of 1 and
    // returns, and the edit does not bounce back.
    ++refreshing_;
    for (const auto& other : bindings_)
      if (other.get() != made) other->refresh();
    --refreshing_;
  };
  // The first matching type wins. A control of none of these four types still gets its binding and
  // is refreshed with the others, but its own edits do not refresh them from here.
  if (auto* slider = qobject_cast<QAbstractSlider*>(control))
    QObject::connect(slider, &QAbstractSlider::valueChanged, context, others);
  else if (auto* field = qobject_cast<QDoubleSpinBox*>(control))
    QObject::connect(field, qOverload<double>(&QDoubleSpinBox::valueChanged), context, others);
  else if (auto* dial = qobject_cast<VLCircularSlider*>(control))
    QObject::connect(dial, &VLCircularSlider::angleChanged, context, others);
  else if (auto* pad = qobject_cast<VLStereoSlider*>(control))
    QObject::connect(pad, &VLStereoSlider::objectValueChanged, context, others);
  return made;
}

void VLInspectorBindings::refresh() {
  for (const auto& binding : bindings_) binding->refresh();
}

// Destroys the bindings, so pointers handed out by bind() must not be used afterwards.
void VLInspectorBindings::clear() { bindings_.clear(); }

// ---- gesture undo group --------------------------------------------------------------------

VLGestureUndoGroup::VLGestureUndoGroup(QWidget* control, std::function<vl::UndoManager*()> undoManager)
    : QObject(control), undoManager_(std::move(undoManager)) {
  // The control is also the QObject parent, so this filter is deleted together with it; it must
  // not be null.
  control->installEventFilter(this);
}

VLGestureUndoGroup::~VLGestureUndoGroup() { close(); }

bool VLGestureUndoGroup::eventFilter(QObject* watched, QEvent* event) {
  const auto isLeft = [event] { return static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton; };
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    // Qt sends a double click in place of the second press, so without this case that press would
    // open no group.
    case QEvent::MouseButtonDblClick:
      if (isLeft()) {
        // A group left open by a press whose release never arrived is ended first, so groups do
        // not nest.
        close();
        if ((open_ = undoManager_ ? undoManager_() : nullptr)) {
          open_->endEventGroup();
          open_->beginUndoGrouping();
        }
      }
      break;
    case QEvent::MouseButtonRelease:
      if (isLeft()) close();
      break;
    // A control hidden in mid-press may not get the release, so the group ends here.
    case QEvent::Hide:
      close();
      break;
    default:
      break;
  }
  // The base returns false, so the event still reaches the control. The filter runs first, which
  // means the group is open before a press can change the value.
  return QObject::eventFilter(watched, event);
}

void VLGestureUndoGroup::close() {
  if (!open_) return;
  vl::UndoManager* undo = open_;
  // Cleared before the group is ended, so a nested call returns at once. The stored pointer is
  // compared with the current manager before it is used, because the document it came from may be
  // gone by now.
  open_ = nullptr;
  if (undoManager_ && undoManager_() == undo) undo->endUndoGrouping();
}
