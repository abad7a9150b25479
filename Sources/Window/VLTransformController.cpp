/*
 * Runs a window's warp pop-over: it builds the controls, fills them from the current layer and
 * turns their changes into undoable edits of the selected layers. Most controls report to
 * transformControls, which opens an undo group and lets applyControl do the edit; a slider drag
 * keeps one group open from its first value to the release. updateControls carries the data the
 * other way and raises updating_ meanwhile, so that values it sets are not taken for edits.
 * Selection changes, undo and redo lead back to updateControls while the pop-over is visible.
 */
#include "Window/VLTransformController.h"

#include <QApplication>
#include <QCursor>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "Canvas/VLView.h"
#include "Controls/QEFBorderlessWindow.h"
#include "Controls/VLBackgroundView.h"
#include "Controls/VLSharpButton.h"
#include "Controls/VLSharpScrollView.h"
#include "Controls/VLSkin.h"
#include "Controls/VLSlider.h"
#include "Controls/VLStepper.h"
#include "Controls/VLTextField.h"
#include "Core3/VL3DataSource.h"
#include "Core3/VL3Document.h"
#include "Core3/VL3Layer.h"
#include "Core3/VL3TransformUnit2D.h"
#include "Core3/VL3TransformUnit3D.h"
#include "Geometry/VLTransformType.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/UndoManager.h"
#include "VLNotifications.h"
#include "Window/VLArrangement.h"
#include "Window/VLStyleController.h"
#include "Window/VLTransformCell.h"
#include "Window/VLTransformMatrix.h"

namespace {

constexpr const char* kControllerName = "transformController";
constexpr int kPopoverWidth = 248;

std::string localized(const char* key) { return vl::Bundle::mainBundle().localizedString(key); }
QString localizedQ(const char* key) { return QString::fromStdString(localized(key)); }

// A layer's warp: its type and strengths (the 3D unit for a 3D layer).
struct Warp {
  int64_t type = VLTransformNone;
  double factor1 = 0;
  double factor2 = 0;
  int64_t segmentCount = 0;
};

// Gives no value when the layer has no transform unit, which callers treat differently from a unit
// of type VLTransformNone. The 3D branch reports a segment count of 0, since segments are read
// from the 2D unit alone.
std::optional<Warp> warpOf(const VL3Layer& layer) {
  if (layer.is3D()) {
    const std::shared_ptr<VL3TransformUnit3D> unit = layer.transformUnit3D();
    if (!unit) return std::nullopt;
    return Warp{unit->transformType(), unit->factor1(), unit->factor2(), 0};
  }
  const std::shared_ptr<VL3TransformUnit2D> unit = layer.transformUnit2D();
  if (!unit) return std::nullopt;
  return Warp{unit->transformType(), unit->factor1(), unit->factor2(), unit->segmentCount()};
}

// The inverse of the division in setFactorFromSlider: a strength of 0.5 becomes half of
// kSliderScale. Strengths beyond -1 or 1 stop at the end of the slider, so the knob can stand at 1
// while the layer holds more.
int sliderValue(double factor) {
  const double scaled = std::round(factor * VLTransformController::kSliderScale);
  return static_cast<int>(std::clamp(scaled, -double(VLTransformController::kSliderScale),
                                     double(VLTransformController::kSliderScale)));
}

// VLSlider works in whole numbers, so the range is kSliderScale steps each way and stands for
// strengths from -1 to 1. An arrow key thus changes the strength by about 0.01 and a page key by
// about 0.1.
VLSlider* makeSlider(QWidget* parent, const char* name, const QString& accessible) {
  auto* slider = new VLSlider(parent);
  slider->setObjectName(QString::fromLatin1(name));
  slider->setOrientation(Qt::Horizontal);
  slider->setRange(-VLTransformController::kSliderScale, VLTransformController::kSliderScale);
  slider->setSingleStep(VLTransformController::kSliderScale / 100);
  slider->setPageStep(VLTransformController::kSliderScale / 10);
  slider->setFocusPolicy(Qt::StrongFocus);
  slider->setAccessibleName(accessible);
  return slider;
}

QLabel* makeLabel(QWidget* parent, const char* name, const QString& text) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setFont(VLSkin::font(10));
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, VLSkin::sharpTextColor());
  label->setPalette(palette);
  return label;
}

// The title is a localization key; its text serves as both the caption and the accessible name. A
// toggle button flips its checked state before clicked is sent, so a handler reads the new state.
VLSharpButton* makeButton(QWidget* parent, const char* name, const char* title, bool toggle) {
  auto* button = new VLSharpButton(localizedQ(title), parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setAccessibleName(localizedQ(title));
  button->setFocusPolicy(Qt::StrongFocus);
  if (toggle) {
    button->setCheckable(true);
    button->setToggleType(true);
  }
  return button;
}

// The control a command from a menu or a key stands beside: the one under
// the pointer in the window, else the focused one, else the inspector column.
QWidget* senderForCommand(VLWindowController& window) {
  QMainWindow* main = window.mainWindow();
  // Comparing top-level windows leaves out widgets of other windows, so the pop-over is not placed
  // beside a control that lies outside this main window.
  if (QWidget* under = QApplication::widgetAt(QCursor::pos()); under && main && under->window() == main)
    return under;
  if (QWidget* focused = QApplication::focusWidget(); focused && main && focused->window() == main) return focused;
  return window.ui().rightPanelView;
}

}  // namespace

VLTransformController::VLTransformController(VLWindowController* windowController)
    : QObject(windowController ? windowController->mainWindow() : nullptr), windowController_(windowController) {
  // forWindow finds the controller by this name among the main window's direct children. Name and
  // parent together keep it to one controller per window, so changing either here means changing
  // the search too.
  setObjectName(QString::fromLatin1(kControllerName));
  // Has to come before awakeFromNib, which colours and adjusts the widgets created here.
  buildPopover();
  awakeFromNib();
}

VLTransformController::~VLTransformController() { delete transformPopover_; }

// Returns the window's controller and creates it on first use; the main window owns it as its
// parent. Without a main window there is nothing to own it and the result is null, so callers must
// check.
VLTransformController* VLTransformController::forWindow(VLWindowController& window) {
  QMainWindow* main = window.mainWindow();
  if (!main) return nullptr;
  if (auto* existing = main->findChild<VLTransformController*>(QString::fromLatin1(kControllerName),
                                                              Qt::FindDirectChildrenOnly))
    return existing;
  return new VLTransformController(&window);
}

void VLTransformController::registerCommands(VLWindowController::CommandTable& table) {
  // The preset pictures, also the image maps of the inspectors' warp pictures.
  for (bool is3D : {false, true}) VLTransformCell::pictureStrip(is3D);
  table[toggleTransformPanelAction] = {
      [](VLWindowController& window, int) {
        VLTransformController* controller = forWindow(window);
        // Without a main window the command reports false and nothing opens.
        if (!controller) return false;
        controller->showTransformPanelAtPoint(QCursor::pos(), &window, senderForCommand(window));
        return true;
      },
      [](const VLWindowController& window, int) {
        return VLWindowController::MenuItemState{window.currentLayer() != nullptr, QString()};
      }};
}

// --- pure rules --------------------------------------------------------------------------

double VLTransformController::strengthFromSliderValue(double value) {
  return std::fabs(value) < kStrengthSnap ? 0.0 : value;
}

// Decides from the type number alone which controls are shown. Types such as 0 or 24 get one
// slider with its labels, 14 or 103 get both sliders, 21 hides everything handled here, and 19
// alone shows the segment controls together with the resize button. Numbers on none of the lists,
// such as 100, reach the last line, whose empty labels value tells applyVisibility to leave the
// three labels as they are.
VLTransformController::ControlVisibility VLTransformController::controlVisibility(int64_t t) {
  if ((t >= 0 && t <= 13) || t == 15 || t == 17 || t == 24) return {true, false, true, false, false};
  if (t == 14 || t == 16 || t == 23 || t == 103) return {true, true, true, false, false};
  if (t == 18 || t == 20) return {false, false, false, false, true};
  if (t == 21) return {false, false, false, false, false};
  if (t == 19) return {false, false, false, true, true};
  return {true, false, std::nullopt, false, true};
}

VLTransformController::ControlVisibility VLTransformController::controlVisibility3D(int64_t) {
  return {true, true, true, false, false};
}

// --- set-up --------------------------------------------------------------------------------

void VLTransformController::buildPopover() {
  QWidget* owner = windowController_ ? windowController_->mainWindow() : nullptr;
  auto* popover = new QEFBorderlessWindow(owner);
  popover->setObjectName(QStringLiteral("transformPopover"));
  popover->setAccessibleName(localizedQ("Warp"));
  popover->setClosesWhenInactive(true);
  popover->setMoveable(false);
  transformPopover_ = popover;
  auto* frame = new QVBoxLayout(popover);
  frame->setContentsMargins(0, 0, 0, 0);

  containerView_ = new VLBackgroundView(popover);
  containerView_->setObjectName(QStringLiteral("containerView"));
  frame->addWidget(containerView_);
  auto* column = new QVBoxLayout(containerView_);
  column->setContentsMargins(8, 8, 8, 8);
  column->setSpacing(6);

  matrixContainerView_ = new VLBackgroundView(containerView_);
  matrixContainerView_->setObjectName(QStringLiteral("matrixContainerView"));
  auto* matrixFrame = new QVBoxLayout(matrixContainerView_);
  matrixFrame->setContentsMargins(0, 0, 0, 0);
  matrixScrollView_ = new VLSharpScrollView(matrixContainerView_);
  static_cast<VLSharpScrollView*>(matrixScrollView_)->scrollerInit();
  matrixScrollView_->setObjectName(QStringLiteral("matrixScrollView"));
  matrixScrollView_->setFrameShape(QFrame::NoFrame);
  matrixScrollView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  matrixScrollView_->setWidgetResizable(false);
  // Created without a parent because setWidget below hands it to the scroll view, which then owns
  // it.
  matrixTransform_ = new VLTransformMatrix();
  matrixTransform_->setObjectName(QStringLiteral("matrixTransform"));
  matrixScrollView_->setWidget(matrixTransform_);
  // The container's colour shows through.
  matrixScrollView_->viewport()->setAutoFillBackground(false);
  matrixScrollView_->setAutoFillBackground(false);
  // Must follow setWidget, since QScrollArea turns the fill on for the widget it is given.
  matrixTransform_->setAutoFillBackground(false);
  // Leaves room for the grid and the vertical bar side by side. The horizontal bar is switched
  // off, so a column cut off on the right could not be scrolled to.
  matrixScrollView_->setMinimumWidth(matrixTransform_->width() + matrixScrollView_->verticalScrollBar()->sizeHint().width());
  matrixFrame->addWidget(matrixScrollView_);
  column->addWidget(matrixContainerView_, 1);

  sliderFactor1_ = makeSlider(containerView_, "sliderFactor1", localizedQ("Warp Amount"));
  sliderFactor2_ = makeSlider(containerView_, "sliderFactor2", localizedQ("Second Warp Amount"));
  column->addWidget(sliderFactor1_);
  column->addWidget(sliderFactor2_);
  // The sliders' scale: the strongest bend each way and none between.
  auto* scale = new QHBoxLayout();
  label1_ = makeLabel(containerView_, "label1", QStringLiteral("-1"));
  label2_ = makeLabel(containerView_, "label2", QStringLiteral("0"));
  label3_ = makeLabel(containerView_, "label3", QStringLiteral("1"));
  label2_->setAlignment(Qt::AlignHCenter);
  label3_->setAlignment(Qt::AlignRight);
  scale->addWidget(label1_, 1);
  scale->addWidget(label2_, 1);
  scale->addWidget(label3_, 1);
  column->addLayout(scale);

  auto* segments = new QHBoxLayout();
  labelSegments_ = makeLabel(containerView_, "labelSegments", localizedQ("Segments"));
  textFieldTransform_ = new VLTextField(containerView_);
  textFieldTransform_->setObjectName(QStringLiteral("textFieldTransform"));
  textFieldTransform_->setAccessibleName(localizedQ("Segments"));
  textFieldTransform_->setFixedWidth(44);
  stepperTransform_ = new VLStepper(containerView_);
  stepperTransform_->setObjectName(QStringLiteral("stepperTransform"));
  stepperTransform_->setAccessibleName(localizedQ("Segments"));
  stepperTransform_->setMinValue(kMinSegments);
  stepperTransform_->setMaxValue(kMaxSegments);
  stepperTransform_->setIncrement(1);
  stepperTransform_->setFocusPolicy(Qt::StrongFocus);
  segments->addWidget(labelSegments_);
  segments->addStretch(1);
  segments->addWidget(textFieldTransform_);
  segments->addWidget(stepperTransform_);
  column->addLayout(segments);

  // Buttons in rows of two.
  auto* options = new QGridLayout();
  options->setSpacing(6);
  fixAspectCheck_ = makeButton(containerView_, "fixAspectCheck", "Fixed Aspect", true);
  resizeModeButton_ = makeButton(containerView_, "resizeModeButton", "Resize Mode", true);
  resetButton_ = makeButton(containerView_, "resetButton", "Reset", false);
  useFontSizeButton_ = makeButton(containerView_, "useFontSizeButton", "Use Font Size", false);
  fitToDocumentButton_ = makeButton(containerView_, "fitToDocumentButton", "Fit to Page", false);
  options->addWidget(resetButton_, 0, 0);
  options->addWidget(useFontSizeButton_, 0, 1);
  options->addWidget(fixAspectCheck_, 1, 0);
  options->addWidget(fitToDocumentButton_, 1, 1);
  options->addWidget(resizeModeButton_, 2, 0, 1, 2);
  column->addLayout(options);

  // The width is fixed, but the height is only a start: showTransformPanelAtPoint sets it anew
  // from the main window at each opening.
  popover->setFixedWidth(kPopoverWidth);
  popover->resize(kPopoverWidth, 560);

  // Actions.
  matrixTransform_->setAction([this] { transformControls(matrixTransform_); });
  for (VLSlider* slider : {sliderFactor1_, sliderFactor2_}) {
    // valueChanged also comes from keys, the wheel and setValue. sliderMoved tells these from a
    // drag by asking whether the knob is held down.
    QObject::connect(slider, &QAbstractSlider::valueChanged, this, [this, slider] { sliderMoved(slider); });
    QObject::connect(slider, &QAbstractSlider::sliderPressed, this, [this] { sliderPressed(); });
    QObject::connect(slider, &QAbstractSlider::sliderReleased, this, [this, slider] { sliderReleased(slider); });
  }
  QObject::connect(stepperTransform_, &VLStepper::valueChanged, this, [this] { transformControls(stepperTransform_); });
  // editingFinished comes on Return and when the field loses the focus, so half-typed numbers are
  // not applied at each key.
  QObject::connect(textFieldTransform_, &QLineEdit::editingFinished, this,
                   [this] { transformControls(textFieldTransform_); });
  QObject::connect(resetButton_, &QAbstractButton::clicked, this, [this] { transformControls(resetButton_); });
  QObject::connect(resizeModeButton_, &QAbstractButton::clicked, this,
                   [this] { transformControls(resizeModeButton_); });
  QObject::connect(useFontSizeButton_, &QAbstractButton::clicked, this, [this] { resetToRespectSizeFont(); });
  // Escape closes the pop-over.
  auto* close = new QShortcut(QKeySequence(Qt::Key_Escape), popover);
  close->setContext(Qt::WindowShortcut);
  // The pop-over is also the context object, so the connection ends with it and the captured
  // pointer is not used after its deletion.
  QObject::connect(close, &QShortcut::activated, popover, [popover] { popover->close(); });
  QObject::connect(fitToDocumentButton_, &QAbstractButton::clicked, this, [this] {
    if (windowController_) windowController_->performAction(VLArrangement::Actions::fitToDoc, 0);
  });
}

void VLTransformController::awakeFromNib() {
  containerView_->setBackgroundColor(VLSkin::sharpBackgroundViewColor());
  containerView_->setRoundedEdge(15);
  matrixContainerView_->setBackgroundColor(VLSkin::sharpContentViewColor());
  fixAspectCheck_->setEnabled(true);
  matrixTransform_->deselectAllCells();  // an empty selection is allowed
  // Without a canvas there is no selection to follow. The controls are then refreshed by opening
  // the pop-over, by edits and by undo or redo.
  if (!windowController_ || !windowController_->canvas()) return;
  vl::NotificationCenter& center = vl::NotificationCenter::defaultCenter();
  observations_.push_back(center.addObserver(VLSelectionDidChangeNotification, windowController_->canvas(),
                                             [this](const vl::Notification&) { selectionDidChange(); }));
}

// Follows undo and redo of the document now in the window. Both can change a warp while the
// selection stays the same, so the selection notification would not be enough. It is called on
// opening and before edits, because the window's document may have changed since; if the document
// is the one already observed it returns at once, which avoids double registration.
void VLTransformController::observeDocument() {
  VL3Document* d = document();
  if (d == observedDocument_) return;
  documentObservations_.clear();
  observedDocument_ = d;
  if (!d) return;
  vl::NotificationCenter& center = vl::NotificationCenter::defaultCenter();
  for (const char* name : {vl::NSUndoManagerDidUndoChangeNotification, vl::NSUndoManagerDidRedoChangeNotification})
    documentObservations_.push_back(center.addObserver(name, &d->undoManager(), [this](const vl::Notification&) {
      if (isPopoverShown()) updateControls();
    }));
}

VL3Document* VLTransformController::document() const {
  return windowController_ ? windowController_->document() : nullptr;
}

std::vector<std::shared_ptr<VL3Layer>> VLTransformController::selectedLayers() const {
  VLView* view = windowController_ ? windowController_->canvas() : nullptr;
  return view ? view->selectedLayers() : std::vector<std::shared_ptr<VL3Layer>>{};
}

void VLTransformController::selectionDidChange() {
  // A hidden pop-over can be left stale, since showTransformPanelAtPoint refreshes it before
  // showing.
  if (isPopoverShown()) updateControls();
}

// --- opening --------------------------------------------------------------------------------

bool VLTransformController::isPopoverShown() const { return transformPopover_ && transformPopover_->isVisible(); }

// Works as a toggle: a visible pop-over is closed, a hidden one is sized, placed and shown. In
// both cases the controls are refreshed and the canvas mode is set first. The point passed in is
// not used; the place comes from the sender.
void VLTransformController::showTransformPanelAtPoint(QPoint, const void*, QWidget* sender) {
  observeDocument();
  VLView* view = windowController_ ? windowController_->canvas() : nullptr;
  const std::shared_ptr<VL3Layer> layer = view ? view->selectedLayer() : nullptr;
  // Needed although updateControls fills the cells as well: that method returns early when there
  // is no layer, and the grid would keep the set of the layer shown before. No layer gives the 2D
  // set.
  matrixTransform_->fillCellsWith3DContent(layer && layer->is3D());
  updateControls();
  if (view) {
    const std::shared_ptr<VL3TransformUnit2D> unit = layer ? layer->transformUnit2D() : nullptr;
    // A spline warp is edited through its envelope on the canvas; other warps, 3D layers without a
    // 2D unit and an empty selection get the plain transform handles.
    view->setMode(unit && unit->isSplineTransform() ? VLView::ModeEnvelope : VLView::ModeTransformHandles);
  }
  if (isPopoverShown()) {
    transformPopover_->close();
    return;
  }
  QMainWindow* main = windowController_ ? windowController_->mainWindow() : nullptr;
  const int height = main ? static_cast<int>(main->frameGeometry().height() * 0.8) : transformPopover_->height();
  // Four fifths of the main window's height, but not less than the contents need: a window 1000
  // high gives 800, while one 400 high gives 320 or the minimum hint if that is larger.
  transformPopover_->resize(transformPopover_->width(), std::max(height, transformPopover_->minimumSizeHint().height()));
  // The sender's rectangle is turned into screen coordinates, as the pop-over is a window of its
  // own. Without a sender it is shown without being placed beside anything.
  if (sender)
    transformPopover_->showRelativeToRect(QRect(sender->mapToGlobal(QPoint(0, 0)), sender->size()), Qt::RightEdge);
  else
    transformPopover_->show();
  transformPopover_->activateWindow();
  // The cells take no focus, so the grid needs it for the keyboard and for the ring around the
  // checked cell.
  matrixTransform_->setFocus();
}

// --- refresh ---------------------------------------------------------------------------------

void VLTransformController::updateControls() {
  VL3Document* d = document();
  const std::shared_ptr<VL3Layer> layer =
      d && windowController_ ? d->layerAtIndex(windowController_->currentLayerIndex()) : nullptr;
  const std::optional<Warp> warp = layer ? warpOf(*layer) : std::nullopt;
  if (!layer || !warp) {
    matrixTransform_->setEnabled(false);
    return;
  }
  // Setting a slider below sends valueChanged, which would arrive in sliderMoved as an edit. The
  // flag makes sliderMoved and transformControls return at once, so it must stay up until the last
  // control is set and be lowered on every way out from here.
  updating_ = true;
  matrixTransform_->setEnabled(true);
  matrixTransform_->fillCellsWith3DContent(layer->is3D());
  const int64_t t = warp->type;
  const std::vector<std::shared_ptr<VL3Layer>> selected = selectedLayers();
  if (selected.size() <= 1) {
    showOrHideControls(t);
    matrixTransform_->selectCellWithTag(t);
    sliderFactor1_->setValue(sliderValue(warp->factor1));
    sliderFactor2_->setValue(sliderValue(warp->factor2));
    if (!layer->is3D() && t == VLTransformSplineCurve) {
      stepperTransform_->setDoubleValue(static_cast<double>(warp->segmentCount));
      textFieldTransform_->setText(QString::number(warp->segmentCount));
    }
  } else {
    std::vector<Warp> warps;
    // Layers without a transform unit are left out of the comparison instead of counting as
    // different.
    for (const auto& l : selected)
      if (const std::optional<Warp> w = l ? warpOf(*l) : std::nullopt) warps.push_back(*w);
    // Compares each collected warp with the first one. It reads front(), so the emptiness test has
    // to stand before the first use.
    auto allEqual = [&](auto member) {
      return std::all_of(warps.begin(), warps.end(), [&](const Warp& w) { return w.*member == warps.front().*member; });
    };
    if (!warps.empty() && allEqual(&Warp::type)) {
      if (layer->is3D())
        showOrHideControls3D(t);
      else
        showOrHideControls(t);
      matrixTransform_->selectCellWithTag(t);
      // Equal strengths are shown, differing ones give 0: layers with 0.5 and 0.5 put the knob at
      // 0.5, layers with 0.5 and 0.3 put it in the middle. The layers themselves are not changed
      // by this.
      sliderFactor1_->setValue(allEqual(&Warp::factor1) ? sliderValue(warp->factor1) : 0);
      sliderFactor2_->setValue(allEqual(&Warp::factor2) ? sliderValue(warp->factor2) : 0);
    } else {
      matrixTransform_->deselectAllCells();
      for (QWidget* w : std::initializer_list<QWidget*>{sliderFactor1_, sliderFactor2_, label1_, label2_, label3_})
        w->setVisible(false);
    }
  }
  matrixTransform_->update();
  // Scrolls the selected preset into view, as the grid can be taller than the visible part.
  if (VLTransformCell* cell = matrixTransform_->selectedCell()) matrixScrollView_->ensureWidgetVisible(cell, 0, 0);
  showOrHideControls(t);
  // Without a warp there is no strength to change and nothing to reset.
  const bool warped = t != VLTransformNone;
  resetButton_->setEnabled(warped);
  sliderFactor1_->setEnabled(warped);
  sliderFactor2_->setEnabled(warped);
  updating_ = false;
}

void VLTransformController::applyVisibility(const ControlVisibility& v) {
  sliderFactor1_->setVisible(v.slider1);
  sliderFactor2_->setVisible(v.slider2);
  // An empty value means no decision, so the labels stay as the previous type left them.
  if (v.labels)
    for (QLabel* label : {label1_, label2_, label3_}) label->setVisible(*v.labels);
  for (QWidget* w : std::initializer_list<QWidget*>{stepperTransform_, textFieldTransform_, labelSegments_})
    w->setVisible(v.segments);
  resizeModeButton_->setVisible(v.resizeMode);
}

void VLTransformController::showOrHideControls(int64_t type) { applyVisibility(controlVisibility(type)); }

void VLTransformController::showOrHideControls3D(int64_t type) { applyVisibility(controlVisibility3D(type)); }

bool VLTransformController::resizeMode() const { return resizeModeButton_->isChecked(); }

// setChecked does not send clicked, so switching the mode from code does not run
// transformControls.
void VLTransformController::setResizeMode(bool on) { resizeModeButton_->setChecked(on); }

// Switches the controls below the grid as a group. The grid is not among them, and updateControls
// can later set the sliders and the reset button on its own terms.
void VLTransformController::setEditingControlsEnabled(bool enabled) {
  for (QWidget* w : std::initializer_list<QWidget*>{sliderFactor1_, sliderFactor2_, label1_, label2_, label3_,
                                                    stepperTransform_, textFieldTransform_, labelSegments_,
                                                    resetButton_, fixAspectCheck_, resizeModeButton_,
                                                    fitToDocumentButton_, useFontSizeButton_})
    w->setEnabled(enabled);
}

// --- edits -----------------------------------------------------------------------------------

void VLTransformController::transformControls(QObject* sender) {
  VL3Document* d = document();
  if (updating_ || !d || !sender) return;
  observeDocument();
  vl::UndoManager& undo = d->undoManager();
  undo.beginUndoGrouping();
  applyControl(sender);
  undo.endUndoGrouping();
  // The style inspector's warp picture shows the warp now set.
  if (VLStyleController* style = windowController_ ? windowController_->styleController() : nullptr)
    style->refreshBindings();
}

// Writes the knob's strength to every selected layer, for single steps and drags alike. The
// conversion to double comes before the division, which would otherwise drop the fraction if both
// sides are integers. Callers have checked the document and opened the undo group.
void VLTransformController::setFactorFromSlider(VLSlider* slider) {
  VL3Document* d = document();
  const double v = strengthFromSliderValue(double(slider->value()) / kSliderScale);
  if (slider == sliderFactor1_)
    d->setFactor1(v, selectedLayers());
  else
    d->setFactor2(v, selectedLayers());
}

// Carries out the edit that belongs to the sender, told apart by pointer. It expects a document
// and an undo group opened by the caller, as transformControls and resetToRespectSizeFont do.
void VLTransformController::applyControl(QObject* sender) {
  VL3Document* d = document();
  vl::UndoManager& undo = d->undoManager();
  VLView* view = windowController_ ? windowController_->canvas() : nullptr;
  const std::vector<std::shared_ptr<VL3Layer>> layers = selectedLayers();
  const std::shared_ptr<VL3Layer> current = view ? view->selectedLayer() : nullptr;

  if (sender == resizeModeButton_) {
    // Nothing of the document changes, so there is nothing to undo.
    d->validateControlsWithSender(this);
    d->validateView();
    return;
  }
  int segmentCount = 0;
  if (sender == stepperTransform_) {
    segmentCount = static_cast<int>(std::lround(stepperTransform_->doubleValue()));
  } else if (sender == textFieldTransform_) {
    bool ok = false;
    segmentCount = textFieldTransform_->text().trimmed().toInt(&ok);
    // Text such as "4.5" is turned away here, before the document is prepared for a change. For a
    // single 2D spline-curve layer updateControls puts the stored count back into the field.
    if (!ok) {
      VLLog("warp segments: \"%s\" is not a whole number; the count is kept",
            textFieldTransform_->text().toUtf8().constData());
      updateControls();
      return;
    }
  }
  d->prepareValidateViewAndControlsWithUndo();
  if (sender == sliderFactor1_ || sender == sliderFactor2_) {
    setFactorFromSlider(static_cast<VLSlider*>(sender));
    d->validateViewAndControlsWithUndoWithSender(this);
    undo.setActionName(localized("CHANGE_TRANSFORM"));
  } else if (sender == matrixTransform_) {
    const VLTransformCell* cell = matrixTransform_->selectedCell();
    if (!cell) return;
    const int64_t c = cell->tag();
    const std::optional<Warp> before = current ? warpOf(*current) : std::nullopt;
    // Choosing the type the current layer already has leaves the strengths alone, so an amount set
    // by hand does not jump back to the default. A missing layer or warp counts as a change.
    if (!before || c != before->type) {
      d->setTransformType(static_cast<int32_t>(c), layers);
      d->setFactor1(VLTransformTypeDefaultFactor1(static_cast<VLTransformType>(c)), layers);
      d->setFactor2(0, layers);
    }
    setResizeMode(false);
    if (view) {
      // Read after setTransformType, so the canvas mode follows the new type and not the one
      // before.
      const std::shared_ptr<VL3TransformUnit2D> unit = current ? current->transformUnit2D() : nullptr;
      view->setMode(unit && unit->isSplineTransform() ? VLView::ModeEnvelope : VLView::ModeTransformHandles);
    }
    updateControls();
    d->validateViewAndControlsWithUndoWithSender(this);
    undo.setActionName(localized("CHANGE_TRANSFORM_TYPE"));
  } else if (sender == stepperTransform_ || sender == textFieldTransform_) {
    // Numbers outside the range are moved to its nearest end, and updateControls below then shows
    // the count really stored: typing 0 gives kMinSegments if that is above 0.
    const int count = std::clamp(segmentCount, kMinSegments, kMaxSegments);
    // Unlike type and strength, the count goes to the current layer alone. windowController_ is
    // not null here, since document() got the document from it.
    d->setSegmentCount(static_cast<uint32_t>(count), windowController_->currentLayerIndex());
    d->validateViewAndControlsWithUndoWithSender(this);
    updateControls();
    undo.setActionName(localized("CHANGE_TRANSFORM"));
  } else if (sender == resetButton_) {
    d->setTransformType(VLTransformNone, layers);
    d->setFactor1(0, layers);
    updateControls();
    d->validateViewAndControlsWithUndoWithSender(this);
    undo.setActionName(localized("CHANGE_TRANSFORM"));
  }
}

// A drag of a slider's knob is one undo step: the group opens with the
// first value and closes on release; the canvas follows every value.
void VLTransformController::sliderPressed() { inDrag_ = false; }

void VLTransformController::sliderMoved(VLSlider* slider) {
  VL3Document* d = document();
  if (updating_ || !d) return;
  // A key or wheel step comes without the knob held down. It is complete in itself and takes the
  // ordinary path, with an undo group of its own.
  if (!slider->isSliderDown()) {
    transformControls(slider);
    return;
  }
  observeDocument();
  if (!inDrag_) {
    inDrag_ = true;
    d->undoManager().beginUndoGrouping();
    // Prepared once per drag, together with opening the group; repeating it for each value would
    // split the preparation from the single validation in sliderReleased.
    d->prepareValidateViewAndControlsWithUndo();
  }
  setFactorFromSlider(slider);
  d->validateView();
}

void VLTransformController::sliderReleased(VLSlider*) {
  VL3Document* d = document();
  // inDrag_ is set only when a group was opened, so this check keeps endUndoGrouping paired with
  // its beginning.
  if (!inDrag_ || !d) return;
  inDrag_ = false;
  d->validateViewAndControlsWithUndoWithSender(this);
  d->undoManager().setActionName(localized("CHANGE_TRANSFORM"));
  d->undoManager().endUndoGrouping();
}

// Removes the warp from the selected layers and gives text layers the size their outline has by
// itself, as one undo step. Layers without a text source lose the warp but keep their frame.
void VLTransformController::resetToRespectSizeFont() {
  VL3Document* d = document();
  if (!d) return;
  observeDocument();
  vl::UndoManager& undo = d->undoManager();
  undo.beginUndoGrouping();
  // Called directly and not through transformControls, so the reset and the new sizes share the
  // group opened here. It comes first, so the bounds read below are those after the reset.
  applyControl(resetButton_);
  VL3Document::TargetList texts;
  vl::Array origins, sizes;
  for (const auto& layer : selectedLayers()) {
    if (!layer || !layer->dataSource() || !layer->dataSource()->isTextSource()) continue;
    const vl::Size natural = layer->dataSource()->outlineBoundsSize();
    const vl::Rect bounds = layer->bounds();
    texts.push_back(layer);
    // Keeps the layer's centre in place: with the centre at (100, 50) and a natural size of 80 x
    // 20 the origin becomes (60, 40). origins, sizes and texts grow together, so the same index
    // means the same layer in all three.
    origins.push_back(vl::Value(vl::Point{bounds.midX() - natural.width / 2, bounds.midY() - natural.height / 2}));
    sizes.push_back(vl::Value(natural));
  }
  if (!texts.empty()) {
    d->prepareValidateViewAndLayersWithUndo();
    d->setValues(origins, VL3Layer::Keys::originPoint, texts);
    d->setValues(sizes, VL3Layer::Keys::size, texts);
    d->validateViewAndLayersWithUndo();
    d->validateView();
    // Replaces the name applyControl gave the step. With no text layer selected, the step keeps
    // the name of the plain reset.
    undo.setActionName(localized("USE_FONT_SIZE"));
  }
  undo.endUndoGrouping();
}
