#pragma once
// VLStrokeTableCellView: one row of the stroke list: a colour well (tag 100),
// a width slider (200), a dash-style pop-up (300) and a width field (400).
// Every change is reported to the row's delegate; a delegate that does not
// answer a change leaves that control inert. Dragging the slider shows its
// value in the field at once; typing in the field leaves the slider alone.
#include <QWidget>

#include <functional>

class QLineEdit;
class VLColorWell;
class VLPopUpButton;
class VLSlider;

class VLStrokeTableCellView : public QWidget {
 public:
  struct Delegate {
    std::function<void(QWidget* sender)> tableCellViewStrokeWidthDidChange;
    std::function<void(QWidget* sender)> tableCellViewStrokeStyleDidChange;
    std::function<void(QWidget* sender)> tableCellViewStrokeColorDidChange;
  };
  enum Tag : int { kColorWellTag = 100, kWidthSliderTag = 200, kStyleButtonTag = 300, kWidthFieldTag = 400 };
  static constexpr int kRowHeight = 36;

  // Builds the row's controls (the template row).
  explicit VLStrokeTableCellView(QWidget* parent = nullptr);

  const Delegate& delegate() const { return delegate_; }
  void setDelegate(Delegate delegate) { delegate_ = std::move(delegate); }
  VLColorWell* colorWell() const { return colorWell_; }
  VLSlider* widthSlider() const { return widthSlider_; }
  QLineEdit* widthTextField() const { return widthField_; }
  VLPopUpButton* styleButton() const { return styleButton_; }

  // The slider's value (tenths of a point) as a width.
  double width() const;
  void changeStrokeWidthAction(QWidget* sender);
  void changeStrokeWidthTextFieldAction(QWidget* sender);
  void changeStrokeStyleAction(QWidget* sender);
  void changeStrokeColorAction(QWidget* sender);

  QSize sizeHint() const override { return {260, kRowHeight}; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  Delegate delegate_;
  VLColorWell* colorWell_ = nullptr;
  VLSlider* widthSlider_ = nullptr;
  QLineEdit* widthField_ = nullptr;
  VLPopUpButton* styleButton_ = nullptr;
};
