// The custom shader editor's extra specular lights: one row of controls per
// light in the scrolling rows view (shine, spot size, border, colour, switch,
// up, down, delete), the extra-lights check box and the add button.
#include <QFrame>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QToolButton>
#include <algorithm>
#include <functional>
#include <memory>

#include "Controls/VLBackgroundView.h"
#include "Controls/VLCheckBox.h"
#include "Controls/VLColorWell.h"
#include "Controls/VLSkin.h"
#include "Controls/VLSlider.h"
#include "Controls/VLStepper.h"
#include "Controls/VLTextField.h"
#include "Platform/Foundation/Bundle.h"
#include "Window/VLCustomShaderController.h"
#include "Window/VLCustomShaderPreviews.h"
#include "Window/VLExtraLightRules.h"

namespace {

namespace L = VLExtraLightRules;
using LK = VLExtraLightRules::Keys;

// The row's index, counted from 0, as a property on the box and all widgets in it.
// reCalculateBoxes writes it again after the rows change; the lookup in extraLightRowOf doesn't
// use it but goes by the widgets' parents.
constexpr const char* kNumProperty = "num";
constexpr int kShineDecimals = 2;
// One place is enough here, since the stepper moves the border by 0.1.
constexpr int kBorderDecimals = 1;
constexpr int kSwitchWidth = 78;  // from the row's left edge to the shine slider

QString localized(const char* key) { return QString::fromStdString(vl::Bundle::mainBundle().localizedString(key)); }

// The row's colours, from the rows view's palette: the control colour, and
// for the highlighted row a quiet selection colour (a third of the way from
// the control colour to the selection colour).
QColor rowColor(const QWidget* view) { return view->palette().color(QPalette::Button); }
// Each channel goes a third of the way: 0.9 towards 0.3 gives 0.7.
QColor highlightColor(const QWidget* view) {
  const QColor a = rowColor(view), b = view->palette().color(QPalette::Highlight);
  auto mix = [](double x, double y) { return x + (y - x) / 3; };
  return QColor::fromRgbF(mix(a.redF(), b.redF()), mix(a.greenF(), b.greenF()), mix(a.blueF(), b.blueF()));
}

// The side panel's pictures, painted once at twice their point size unless
// the bundle has them.
QImage sidePicture(const char* name) {
  // The name is both the key under which the picture is kept and the choice of what is painted:
  // the delete name gives a cross, the up name an arrow up, and any other name an arrow down. A
  // picture already known under that key is returned as it is.
  const QString key = QLatin1String(name);
  if (!VLSkin::hasImage(key)) {
    // 17 points at two pixels each. The painter is scaled by 2 below, so the shapes are given in
    // points.
    QImage image(34, 34, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(2, 2);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgbF(0.35, 0.35, 0.35));
    p.drawEllipse(QRectF(1.5, 1.5, 14, 14));
    p.setBrush(Qt::white);
    p.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap));
    if (key == QLatin1String("shader_spot_delete")) {
      p.drawLine(QPointF(5.5, 5.5), QPointF(11.5, 11.5));
      p.drawLine(QPointF(11.5, 5.5), QPointF(5.5, 11.5));
    } else {
      p.setPen(Qt::NoPen);
      // y grows downwards: the arrow up has its tip at 5 and its base at 11, the arrow down its
      // tip at 12 and its base at 6.
      const bool up = key == QLatin1String("shader_spot_up");
      const QPointF tip(8.5, up ? 5 : 12), left(5, up ? 11 : 6), right(12, up ? 11 : 6);
      p.drawPolygon(QPolygonF({tip, left, right}));
    }
    p.end();
    // Set only after the painting. A painter scales by the ratio of its image, so with the ratio
    // set earlier the shapes would be scaled twice.
    image.setDevicePixelRatio(2);
    VLSkin::registerImage(key, image);
  }
  return VLSkin::image(key);
}

// Makes one icon button of the side panel. The panel is as tall as the row, so y is given as for
// the row's other controls. The text serves both as tool tip and as accessible name, because the
// button itself shows only a picture.
QToolButton* sideButton(QWidget* parent, const char* image, const char* name, const QString& accessible, int y) {
  auto* button = new QToolButton(parent);
  button->setObjectName(QLatin1String(name));
  button->setAccessibleName(accessible);
  button->setToolTip(accessible);
  button->setAutoRaise(true);
  button->setToolButtonStyle(Qt::ToolButtonIconOnly);
  button->setIcon(QIcon(QPixmap::fromImage(sidePicture(image))));
  button->setIconSize(QSize(17, 17));
  button->setGeometry(L::rowElementFrame(2, y, 17, 17));
  // A tool button takes the focus by Tab alone unless told otherwise. With this a click takes it
  // too, so a number field that is being edited loses the focus and enters its value before the
  // button acts.
  button->setFocusPolicy(Qt::StrongFocus);
  return button;
}

// A template, so that the caller gets back the widget's own type and can store it in the row
// without a cast.
template <typename W>
W* place(W* widget, const char* name, const QString& accessible, const QRect& frame) {
  widget->setObjectName(QLatin1String(name));
  widget->setAccessibleName(accessible);
  widget->setGeometry(frame);
  return widget;
}

// Return in a row's field enters the value (editingFinished) and goes no
// further: the sheet's default button does not take it.
class ReturnEntersValue : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      if (key == Qt::Key_Return || key == Qt::Key_Enter)
        if (auto* field = qobject_cast<QLineEdit*>(watched)) {
          // The key is swallowed here, so the field doesn't see it and can't emit the signal
          // itself. Other keys go on to the field as usual.
          Q_EMIT field->editingFinished();
          return true;
        }
    }
    return QObject::eventFilter(watched, event);
  }
};

// The largest font from 11 points down to 7 with which the control fits.
void fitFont(QWidget* control, const std::function<bool()>& fits) {
  // Tries 11, 10.5 and so on down to 7. The font is set before each test, so the test measures the
  // control as it would be shown. If nothing fits, the control stays at 7 points.
  for (double points = 11; points >= 7; points -= 0.5) {
    control->setFont(VLSkin::font(points));
    if (fits()) return;
  }
}

// A row's number field, its font small enough for the widest number it shows.
VLTextField* numberField(QWidget* parent, const char* name, const QString& accessible, const QRect& frame,
                         const char* widest) {
  // The frame has to be set before the font is fitted, since the test reads the field's width: a
  // field 38 wide leaves 32 points for "19.99", and the border field of 25 leaves 19 for "0.9".
  auto* field = place(new VLTextField(parent), name, accessible, frame);
  field->installEventFilter(new ReturnEntersValue(field));
  // The field draws its text 6 points narrower than itself.
  fitFont(field, [field, widest] { return field->fontMetrics().horizontalAdvance(QLatin1String(widest)) <= field->width() - 6; });
  field->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  return field;
}

VLLabelTextField* label(QWidget* parent, const char* key, int x, int y, int width) {
  auto* text = new VLLabelTextField(localized(key), QPoint(0, 0), parent);
  // Sized to its text first to learn the natural height; then the width is replaced by the width
  // of the column.
  text->adjustSize();
  const int height = text->height();
  text->setGeometry(L::rowElementFrame(x, y, width, height));
  return text;
}

// An invalid colour means no background: the filling is switched off and what lies behind the
// widget shows. setHighlight uses this to clear a row's switch.
void setBackground(QWidget* widget, const QColor& color) {
  widget->setAutoFillBackground(color.isValid());
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Window, color.isValid() ? color : QColor(Qt::transparent));
  widget->setPalette(palette);
  widget->update();
}

}  // namespace

// --- rows ----------------------------------------------------------------------------------

int VLCustomShaderController::extraLightRowOf(const QObject* sender) const {
  // Finds the row by asking which box holds the sender, not by a stored number, so the answer
  // stays right after rows have been deleted. It is -1 for null, for objects that aren't widgets
  // and for widgets outside the rows.
  const auto* widget = qobject_cast<const QWidget*>(sender);
  if (!widget) return -1;
  for (size_t i = 0; i < controlsArray_.size(); ++i) {
    const VLBackgroundView* box = controlsArray_[i]->box;
    if (box && (box == widget || box->isAncestorOf(widget))) return static_cast<int>(i);
  }
  return -1;
}

// Adds only the values; the row of controls comes from createControlsForIndex, which must be
// called next so that the two arrays have the same length again. Without given values a new light
// is made from a random number that is at least 0 and less than 1.
void VLCustomShaderController::addValuesAndInit(const std::optional<vl::Dictionary>& values) {
  valuesArray_.push_back(values ? *values : L::newLightValues(QRandomGenerator::global()->generateDouble()));
}

// Adds one light with fresh values at the end, shows it and draws the ball again.
void VLCustomShaderController::addControls() {
  addValuesAndInit(std::nullopt);
  // The number only decides whether the row gets a dividing line. The row's place comes from the
  // count of rows there already.
  createControlsForIndex(1);
  if (checkBoxMiniSpec_) {
    // Only the box is to change. With its signal let through, a handler that treats it as a click
    // on the master switch could change the other rows as well.
    const QSignalBlocker blocker(checkBoxMiniSpec_);
    checkBoxMiniSpec_->setState(1);
  }
  if (addControls_) addControls_->setEnabled(true);
  const int last = static_cast<int>(controlsArray_.size()) - 1;
  // The row is last in the view and may lie below the visible part.
  if (scrollView_ && last >= 0) scrollView_->ensureWidgetVisible(controlsArray_.back()->box, 0, 0);
  if (controlsView_) controlsView_->update();
  reDraw();
}

// Adds a light with known values, as when a file is opened. Unlike addControls it doesn't scroll,
// draw the ball or touch the master check box, so the caller does that once for all the lights.
void VLCustomShaderController::addControlsWithDictionary(const vl::Dictionary& values, int index) {
  addValuesAndInit(values);
  createControlsForIndex(index);
}

// Builds the controls for the first entry of valuesArray_ that has no row yet, connects them and
// fills them from that entry.
void VLCustomShaderController::createControlsForIndex(int index) {
  // The values must have been added first. With as many rows as values there is nothing to show,
  // and no row is made.
  if (!controlsView_ || controlsArray_.size() >= valuesArray_.size()) return;
  const int n = static_cast<int>(controlsArray_.size());
  const int needed = (n + 1) * L::kRowHeight;
  // The view only grows here: the third row needs three row heights. reCalculateBoxes is what
  // makes it smaller again.
  if (controlsView_->height() < needed) {
    controlsView_->setMinimumHeight(needed);
    controlsView_->resize(controlsView_->width(), needed);
  }
  auto row = std::make_unique<ExtraLightRow>();
  row->num = n;
  // Names and accessible texts count from 1, while the arrays and the num property count from 0.
  const QString number = QString::number(n + 1);
  auto* box = new VLBackgroundView(controlsView_);
  box->setObjectName(QStringLiteral("extraLightRow%1").arg(number));
  box->setAccessibleName(tr("Extra Light %1").arg(number));
  box->setMouseDownCanMoveWindow(false);
  box->setBackgroundColor(rowColor(controlsView_));
  box->setGeometry(L::rowFrame(n));
  row->box = box;

  row->switchButton = new VLCheckBox(localized("Shininess:"), box);
  row->switchButton->setObjectName(QStringLiteral("switchButton"));
  row->switchButton->setAccessibleName(tr("Light %1 On").arg(number));
  // Sized to fit before the shine slider.
  VLCheckBox* switchButton = row->switchButton;
  fitFont(switchButton, [switchButton] { return switchButton->sizeHint().width() <= kSwitchWidth; });
  row->switchButton->adjustSize();
  row->switchButton->setGeometry(L::rowElementFrame(3, 43, std::min(row->switchButton->width(), kSwitchWidth),
                                                    row->switchButton->height()));
  row->switchButton->setState(1);

  row->shineSlider = place(new VLSlider(box), "shineSlider", tr("Light %1 Shininess").arg(number),
                           L::rowElementFrame(81, 42, 88, 17));
  setSliderRange(row->shineSlider, 0, L::kMaxShine);
  row->shineTextField = numberField(box, "shineTextField", tr("Light %1 Shininess Value").arg(number),
                                    L::rowElementFrame(175, 42, 38, 19), "19.99");
  row->spotSlider = place(new VLSlider(box), "spotSlider", tr("Light %1 Spot Size").arg(number),
                          L::rowElementFrame(81, 13, 88, 17));
  setSliderRange(row->spotSlider, 0, 1);
  row->spotTextField = numberField(box, "spotTextField", tr("Light %1 Spot Size Value").arg(number),
                                   L::rowElementFrame(175, 12, 38, 19), "19.99");
  row->borderTextField = numberField(box, "borderTextField", tr("Light %1 Border").arg(number),
                                     L::rowElementFrame(270, 12, 25, 19), "0.9");
  row->borderStepper = place(new VLStepper(box), "borderStepper", tr("Light %1 Border Step").arg(number),
                             L::rowElementFrame(296, 11, 13, 20));
  row->borderStepper->setMinValue(0);
  row->borderStepper->setMaxValue(1);
  row->borderStepper->setIncrement(0.1);
  row->borderStepper->setFrame(L::rowElementFrame(296, 11, 13, 20));
  row->color = place(new VLColorWell(box), "colorWell", tr("Light %1 Color").arg(number),
                     L::rowElementFrame(270, 40, 37, 20));
  // This label carries the word for the colour and ends just before the colour well, whatever its
  // field is called. The word for the shininess belongs to the switch at the row's left.
  row->shineLabel = label(box, "Color", 210, 44, 56);
  row->spotLabel = label(box, "Spot Size", 0, 16, 80);
  row->borderLabel = label(box, "Border", 210, 16, 56);

  auto* side = new VLBackgroundView(box);
  side->setObjectName(QStringLiteral("sidePanel"));
  side->setMouseDownCanMoveWindow(false);
  side->setBackgroundColor(VLSkin::white(0.88));
  side->setGeometry(L::rowElementFrame(315, 0, 33, L::kRowHeight));
  row->closeButton = sideButton(side, "shader_spot_delete", "closeButton", tr("Delete Light %1").arg(number), 48);
  row->upButton = sideButton(side, "shader_spot_up", "upButton", tr("Move Light %1 Up").arg(number), 23);
  row->downButton = sideButton(side, "shader_spot_down", "downButton", tr("Move Light %1 Down").arg(number), 5);

  // The line divides a row from the one before it, so the first light of an opened file, with
  // index 0, has none.
  if (index > 0) {
    auto* line = new QFrame(box);
    line->setObjectName(QStringLiteral("line"));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setGeometry(L::rowElementFrame(0, 70, 333, 5));
    row->line = line;
  }

  // The handlers capture the control and not the row's index. Deleting a light moves the later
  // rows up, and an index captured here would then point at the wrong light; changeControls looks
  // the row up each time.
  auto changed = [this](QWidget* control) { return [this, control] { changeControls(control); }; };
  connect(row->shineSlider, &QSlider::valueChanged, this, changed(row->shineSlider));
  connect(row->spotSlider, &QSlider::valueChanged, this, changed(row->spotSlider));
  connect(row->shineTextField, &QLineEdit::editingFinished, this, changed(row->shineTextField));
  connect(row->spotTextField, &QLineEdit::editingFinished, this, changed(row->spotTextField));
  connect(row->borderTextField, &QLineEdit::editingFinished, this, changed(row->borderTextField));
  connect(row->borderStepper, &VLStepper::valueChanged, this, changed(row->borderStepper));
  connect(row->color, &VLColorWell::objectValueChanged, this, changed(row->color));
  // A button emits clicked when it is pressed and not when its checked state is set from code, so
  // filling the row from its values doesn't come back here.
  connect(switchButton, &QAbstractButton::clicked, this, [this, switchButton] { desableControls(switchButton); });
  QToolButton* close = row->closeButton;
  connect(close, &QAbstractButton::clicked, this, [this, close] { deleteControls(close); });
  QToolButton* up = row->upButton;
  connect(up, &QAbstractButton::clicked, this, [this, up] { upButton(up); });
  QToolButton* down = row->downButton;
  connect(down, &QAbstractButton::clicked, this, [this, down] { downButton(down); });

  box->setProperty(kNumProperty, n);
  // Done after the last control has been made, so that the search finds all of them.
  for (QWidget* child : box->findChildren<QWidget*>()) child->setProperty(kNumProperty, n);
  // A child added to a parent that is already on screen stays hidden until it is shown.
  box->show();
  // The row has to be in the array before it is filled, because the two calls below ignore an
  // index beyond its end. The local pointer is empty from here on.
  controlsArray_.push_back(std::move(row));
  fromValuesToControls(n);
  enableRowValues(n, controlsArray_.back()->switchButton->state() != 0);
}

// Takes the value from the control that changed, stores it with the light, writes the stored
// values back to the whole row and draws the ball. That way a slider and its field, or the stepper
// and its field, agree after a change to either.
void VLCustomShaderController::changeControls(QObject* sender) {
  const int i = extraLightRowOf(sender);
  if (i < 0 || static_cast<size_t>(i) >= valuesArray_.size()) return;
  const ExtraLightRow& row = *controlsArray_[static_cast<size_t>(i)];
  vl::Dictionary& values = valuesArray_[static_cast<size_t>(i)];
  auto typed = [&values](VLTextField* field, const char* key, double hi) {
    // Text that isn't a number changes nothing, and the write-back below restores the former
    // number. Numbers are held within the range: 3 parsed from the spot field is stored as 1.
    if (std::optional<double> v = L::parseRowNumber(field->text().toStdString()))
      values[key] = vl::Value(std::clamp(*v, 0.0, hi));
  };
  if (sender == row.color)
    values[LK::color] = vl::Value(std::make_shared<vl::ColorObject>(row.color->color()));
  else if (sender == row.shineSlider)
    values[LK::shine] = vl::Value(sliderDouble(row.shineSlider));
  else if (sender == row.spotSlider)
    values[LK::spot] = vl::Value(sliderDouble(row.spotSlider));
  else if (sender == row.borderStepper)
    values[LK::border] = vl::Value(row.borderStepper->doubleValue());
  else if (sender == row.shineTextField)
    typed(row.shineTextField, LK::shine, L::kMaxShine);
  else if (sender == row.spotTextField)
    typed(row.spotTextField, LK::spot, 1);
  else if (sender == row.borderTextField)
    typed(row.borderTextField, LK::border, 1);
  fromValuesToControls(i);
  reDraw();
}

// Shows a light's stored values in its row. It doesn't enable or disable anything, so callers
// whose light may have changed its on or off state call enableRowValues as well.
void VLCustomShaderController::fromValuesToControls(int index) {
  if (index < 0 || static_cast<size_t>(index) >= controlsArray_.size() ||
      static_cast<size_t>(index) >= valuesArray_.size())
    return;
  const ExtraLightRow& row = *controlsArray_[static_cast<size_t>(index)];
  const vl::Dictionary& values = valuesArray_[static_cast<size_t>(index)];
  const double shine = L::lightNumber(values, LK::shine), spot = L::lightNumber(values, LK::spot),
               border = L::lightNumber(values, LK::border);
  // Held until the method returns. Without them, setting a slider would call changeControls, which
  // calls this method again while the row is only half filled.
  const QSignalBlocker b1(row.shineSlider), b2(row.spotSlider), b3(row.shineTextField), b4(row.spotTextField),
      b5(row.borderTextField), b6(row.borderStepper), b7(row.color), b8(row.switchButton);
  setSliderDouble(row.shineSlider, shine);
  setSliderDouble(row.spotSlider, spot);
  row.shineTextField->setText(QString::fromStdString(L::formatRowNumber(shine, kShineDecimals)));
  row.spotTextField->setText(QString::fromStdString(L::formatRowNumber(spot, kShineDecimals)));
  row.borderTextField->setText(QString::fromStdString(L::formatRowNumber(border, kBorderDecimals)));
  row.borderStepper->setDoubleValue(border);
  row.color->setColor(L::lightColor(values));
  row.switchButton->setState(L::isLightEnabled(values) ? 1 : 0);
}

// Switches the controls for the values and their labels together. The on and off switch and the
// side buttons are left out on purpose of reach: a light that is off can still be turned on, moved
// or deleted.
void VLCustomShaderController::enableRowValues(int index, bool enabled) {
  if (index < 0 || static_cast<size_t>(index) >= controlsArray_.size()) return;
  const ExtraLightRow& row = *controlsArray_[static_cast<size_t>(index)];
  for (QWidget* w : std::initializer_list<QWidget*>{row.shineTextField, row.spotTextField, row.borderTextField,
                                                    row.shineSlider, row.spotSlider, row.borderStepper,
                                                    row.shineLabel, row.spotLabel, row.borderLabel, row.color})
    if (w) w->setEnabled(enabled);
}

// Runs for both directions of the row's switch, not just for turning it off. It reads the state
// the switch has after the click and stores it with the light; the other rows and the master check
// box stay as they are.
void VLCustomShaderController::desableControls(QObject* sender) {
  const int i = extraLightRowOf(sender);
  if (i < 0 || static_cast<size_t>(i) >= valuesArray_.size()) return;
  const bool on = controlsArray_[static_cast<size_t>(i)]->switchButton->state() != 0;
  enableRowValues(i, on);
  L::setLightEnabled(valuesArray_[static_cast<size_t>(i)], on);
  reDraw();
}

// Sets a row from code and goes further than desableControls: the switch and the delete button are
// enabled or disabled too. Turning a light on also turns the master check box on, but turning one
// off leaves it alone. The ball isn't drawn again here.
void VLCustomShaderController::setEnabledForNum(bool flag, int index) {
  if (index < 0 || static_cast<size_t>(index) >= controlsArray_.size() ||
      static_cast<size_t>(index) >= valuesArray_.size())
    return;
  const ExtraLightRow& row = *controlsArray_[static_cast<size_t>(index)];
  enableRowValues(index, flag);
  row.closeButton->setEnabled(flag);
  row.switchButton->setEnabled(flag);
  {
    const QSignalBlocker blocker(row.switchButton);
    row.switchButton->setState(flag ? 1 : 0);
  }
  L::setLightEnabled(valuesArray_[static_cast<size_t>(index)], flag);
  if (flag && checkBoxMiniSpec_) {
    const QSignalBlocker blocker(checkBoxMiniSpec_);
    checkBoxMiniSpec_->setState(1);
    if (addControls_) addControls_->setEnabled(true);
  }
}

// The master switch puts all lights into its own state, so their separate states are lost: with
// two lights on and one off, switching it off and on again leaves three on. A missing check box
// counts as off. The up and down buttons aren't touched.
void VLCustomShaderController::desabledAllMiniSpecular(QObject*) {
  const bool on = checkBoxMiniSpec_ && checkBoxMiniSpec_->state() != 0;
  if (addControls_) addControls_->setEnabled(on);
  for (size_t i = 0; i < controlsArray_.size(); ++i) {
    const ExtraLightRow& row = *controlsArray_[i];
    {
      const QSignalBlocker blocker(row.switchButton);
      row.switchButton->setState(on ? 1 : 0);
    }
    row.switchButton->setEnabled(on);
    row.closeButton->setEnabled(on);
    enableRowValues(static_cast<int>(i), on);
    if (i < valuesArray_.size()) L::setLightEnabled(valuesArray_[i], on);
  }
  reDraw();
}

void VLCustomShaderController::deleteControls(QObject* sender) {
  const int i = extraLightRowOf(sender);
  if (i < 0) return;
  // The row's own button sent this: its views go once the event is over.
  VLBackgroundView* box = controlsArray_[static_cast<size_t>(i)]->box;
  // Hidden at once, because the real deletion waits for the event loop and the row would stay on
  // screen until then.
  box->hide();
  box->deleteLater();
  // The same index goes from both arrays, since row and values belong together only by their
  // position.
  controlsArray_.erase(controlsArray_.begin() + i);
  L::removeLight(valuesArray_, i);
  // Closes the gap: the later rows move up and get new numbers.
  reCalculateBoxes();
  reDraw();
}

void VLCustomShaderController::upButton(QObject* sender) { moveExtraLight(sender, -1); }

void VLCustomShaderController::downButton(QObject* sender) { moveExtraLight(sender, 1); }

// Moves a light by exchanging values; the rows of controls stay where they are and are filled
// again. Moving row 2 up exchanges the values of 1 and 2 and refills these two rows.
void VLCustomShaderController::moveExtraLight(QObject* sender, int direction) {
  const int i = extraLightRowOf(sender);
  // The loop below uses both positions without a check of its own. It depends on exchangeLights
  // returning false for an unknown row, which is -1, and for a neighbour beyond either end.
  if (!L::exchangeLights(valuesArray_, i, direction)) return;
  for (int k : {i, i + direction}) {
    fromValuesToControls(k);
    // The greying belongs to the light and not to the place, so it has to follow the exchanged
    // values.
    enableRowValues(k, L::isLightEnabled(valuesArray_[static_cast<size_t>(k)]));
  }
  reCalculateBoxes();
  reDraw();
}

// Brings the view and all the boxes in line with the order of controlsArray_: height, position and
// number. It is called after rows are removed or exchanged.
void VLCustomShaderController::reCalculateBoxes() {
  if (!controlsView_) return;
  const int count = static_cast<int>(controlsArray_.size());
  // The height of the visible part goes into the calculation along with the number of rows.
  // Without a scroll area the view's present height stands in for it.
  const int viewport = scrollView_ ? scrollView_->viewport()->height() : controlsView_->height();
  const int height = L::rowsViewHeight(viewport, count);
  // Set before the resize, because a widget can't be made smaller than its minimum: after a
  // deletion the old, larger minimum would hold the height.
  controlsView_->setMinimumHeight(height);
  controlsView_->resize(controlsView_->width(), height);
  for (int i = 0; i < count; ++i) {
    ExtraLightRow& row = *controlsArray_[static_cast<size_t>(i)];
    row.num = i;
    row.box->setGeometry(L::rowFrame(i));
    row.box->setProperty(kNumProperty, i);
    for (QWidget* child : row.box->findChildren<QWidget*>()) child->setProperty(kNumProperty, i);
  }
  controlsView_->update();
  if (scrollView_) scrollView_->update();
}

bool VLCustomShaderController::isVisibleForNum(int index) const {
  return L::isVisibleForNum(valuesArray_, index);
}

// Brings the row into view and colours only the background of its switch. The box keeps its colour
// and the other rows aren't cleared; setHighlight does both.
void VLCustomShaderController::scrollForNumber(int index) {
  if (index < 0 || static_cast<size_t>(index) >= controlsArray_.size()) return;
  const ExtraLightRow& row = *controlsArray_[static_cast<size_t>(index)];
  if (scrollView_) scrollView_->ensureWidgetVisible(row.box, 0, 0);
  setBackground(row.switchButton, highlightColor(controlsView_));
  row.box->update();
}

// Highlights one row and clears all others in the same pass. An index that matches no row, such as
// -1, just clears them.
void VLCustomShaderController::setHighlight(int index) {
  for (size_t i = 0; i < controlsArray_.size(); ++i) {
    const ExtraLightRow& row = *controlsArray_[i];
    const bool on = static_cast<int>(i) == index;
    setBackground(row.switchButton, on ? highlightColor(controlsView_) : QColor());
    row.box->setBackgroundColor(on ? highlightColor(controlsView_) : rowColor(controlsView_));
  }
}

// --- the lights as a whole ------------------------------------------------------------------

void VLCustomShaderController::removeAllExtraLights() {
  while (!controlsArray_.empty()) {
    delete controlsArray_.back()->box;
    controlsArray_.pop_back();
  }
  valuesArray_.clear();
  // With no rows left, this brings the view's height down again.
  reCalculateBoxes();
}

// Adds the lights of an opened file to the rows. It doesn't remove the rows already there, so
// removeAllExtraLights has to come first if they are to be replaced. A value that isn't an array
// counts as no lights, and entries that aren't dictionaries are skipped.
void VLCustomShaderController::openExtraLights(const vl::Value& miniSpecular) {
  std::vector<vl::Dictionary> fileLights;
  if (miniSpecular.isArray())
    for (const vl::Value& light : miniSpecular.arrayValue())
      if (light.isDictionary()) fileLights.push_back(light.dictionaryValue());
  const std::vector<vl::Dictionary> lights = L::lightsForEditor(std::move(fileLights));
  for (size_t k = 0; k < lights.size(); ++k) addControlsWithDictionary(lights[k], static_cast<int>(k));
  // The master switch is worked out from the lights themselves; nothing else from the file is read
  // for it here.
  const bool on = L::masterSwitchForLights(lights);
  if (checkBoxMiniSpec_) {
    const QSignalBlocker blocker(checkBoxMiniSpec_);
    checkBoxMiniSpec_->setState(on ? 1 : 0);
  }
  if (addControls_) addControls_->setEnabled(on);
  // Only the switches and delete buttons depend on the master. The value controls were already set
  // when each row was made, from that light's own state.
  for (const auto& row : controlsArray_) {
    row->switchButton->setEnabled(on);
    row->closeButton->setEnabled(on);
  }
}

// Returns copies in the order of the rows. The on or off state is taken from the switch on screen,
// and valuesArray_ itself isn't changed. An entry without a row keeps the state it has stored.
vl::Array VLCustomShaderController::miniSpecularForSaving() const {
  vl::Array lights;
  for (size_t i = 0; i < valuesArray_.size(); ++i) {
    vl::Dictionary light = valuesArray_[i];
    if (i < controlsArray_.size()) L::setLightEnabled(light, controlsArray_[i]->switchButton->state() != 0);
    lights.emplace_back(std::move(light));
  }
  return lights;
}

// A missing check box is passed on as off, the same as in desabledAllMiniSpecular.
std::vector<size_t> VLCustomShaderController::appliedExtraLights() const {
  return L::appliedLights(valuesArray_, checkBoxMiniSpec_ && checkBoxMiniSpec_->state() != 0);
}
