/*
 * Builds a row of four controls at fixed positions and forwards their changes to optional
 * callbacks. Each control's signal runs an action method, which hands a widget to the matching
 * callback in delegate_. A slider change also rewrites the text field first, while a field edit
 * goes only to the callback. The callbacks are looked up at each change, so setDelegate takes
 * effect at once.
 */
#include "Controls/VLStrokeTableCellView.h"

#include <QAction>
#include <QDoubleValidator>
#include <QLineEdit>
#include <QPainter>

#include "Controls/VLColorWell.h"
#include "Controls/VLPopUpButton.h"
#include "Controls/VLSkin.h"
#include "Controls/VLSlider.h"
#include "Controls/VLTextField.h"

namespace {
// The slider works in tenths of a point, from 0 to 20 points.
constexpr int kSliderScale = 10;
}  // namespace

VLStrokeTableCellView::VLStrokeTableCellView(QWidget* parent) : QWidget(parent) {
  setAccessibleName(tr("Stroke"));
  colorWell_ = new VLColorWell(this);
  colorWell_->setProperty("tag", kColorWellTag);
  colorWell_->setGeometry(10, 6, 34, 24);
  colorWell_->setAccessibleName(tr("Stroke color"));
  widthSlider_ = new VLSlider(this);
  widthSlider_->setProperty("tag", kWidthSliderTag);
  // The slider holds whole numbers, so 12.5 points is stored as 125 and the range is 0 to 200.
  widthSlider_->setRange(0, 20 * kSliderScale);
  widthSlider_->setGeometry(52, 8, 80, 21);
  widthSlider_->setAccessibleName(tr("Stroke width"));
  widthField_ = new VLTextField(this);
  // Slider and field report through the same callback, so the sender or its tag is what tells them
  // apart.
  widthField_->setProperty("tag", kWidthFieldTag);
  // The field takes up to 1000, beyond the slider's 20. QLineEdit holds back editingFinished until
  // the validator accepts the text.
  widthField_->setValidator(new QDoubleValidator(0, 1000, 2, widthField_));
  widthField_->setGeometry(138, 7, 40, 22);
  widthField_->setAccessibleName(tr("Stroke width value"));
  styleButton_ = new VLPopUpButton(this);
  styleButton_->setProperty("tag", kStyleButtonTag);
  // The order matches the style numbers listed for VLStrokeStyleCell's menu, 0 solid to 3
  // dash-dot, so an item's index equals its style.
  for (const char* title : {"Solid", "Long Dash", "Dots", "Dash Dot"}) styleButton_->addItemWithTitle(tr(title));
  styleButton_->selectItemAtIndex(0);
  styleButton_->setGeometry(184, 6, 80, VLPopUpButton::kHeight);
  styleButton_->setAccessibleName(tr("Stroke style"));

  // Connected after the starting range and selection are set, so building the row runs no action.
  connect(widthSlider_, &QSlider::valueChanged, this, [this] { changeStrokeWidthAction(widthSlider_); });
  connect(widthField_, &QLineEdit::editingFinished, this, [this] { changeStrokeWidthTextFieldAction(widthField_); });
  connect(styleButton_, &VLPopUpButton::selectedIndexChanged, this, [this] { changeStrokeStyleAction(styleButton_); });
  connect(colorWell_, &VLColorWell::objectValueChanged, this, [this] { changeStrokeColorAction(colorWell_); });
}

// Converts before dividing, so 125 gives 12.5 and not 12. This hides QWidget::width(), which must
// be named in full to get the widget's own width.
double VLStrokeTableCellView::width() const { return static_cast<double>(widthSlider_->value()) / kSliderScale; }

void VLStrokeTableCellView::changeStrokeWidthAction(QWidget* sender) {
  if (auto* slider = qobject_cast<QSlider*>(sender)) {
    if (slider != widthSlider_) widthSlider_->setValue(slider->value());
    // Four significant digits turn 125 into "12.5" and 200 into "20". setText does not emit
    // editingFinished, so the field's action is not run.
    widthField_->setText(QString::number(width(), 'g', 4));
  }
  // The row's own slider is reported even when the sender is another widget.
  if (delegate_.tableCellViewStrokeWidthDidChange) delegate_.tableCellViewStrokeWidthDidChange(widthSlider_);
}

void VLStrokeTableCellView::changeStrokeWidthTextFieldAction(QWidget* sender) {
  // Calling an empty std::function throws, hence the test before each callback.
  if (delegate_.tableCellViewStrokeWidthDidChange) delegate_.tableCellViewStrokeWidthDidChange(sender);
}

void VLStrokeTableCellView::changeStrokeStyleAction(QWidget* sender) {
  if (delegate_.tableCellViewStrokeStyleDidChange) delegate_.tableCellViewStrokeStyleDidChange(sender);
}

void VLStrokeTableCellView::changeStrokeColorAction(QWidget* sender) {
  if (delegate_.tableCellViewStrokeColorDidChange) delegate_.tableCellViewStrokeColorDidChange(sender);
}

void VLStrokeTableCellView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // The separator under the row, 10 points in from either side.
  p.setPen(QPen(VLSkin::sharpBackgroundViewColor(), 1));
  // The half-point offsets centre the 1 wide line on a pixel row; a row 260 wide gets a line from
  // 10.5 to 250.5.
  p.drawLine(QPointF(10.5, height() - 0.5), QPointF(QWidget::width() - 9.5, height() - 0.5));
}
