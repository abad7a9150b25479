#pragma once
// VLComboControlView: the 34-point header bar of an accordion section: a
// bold title and, as the section asks, an on/off switch or a preset button.
// Idle headers of collapsed sections are dark, hovered ones lighter; the
// expanded one keeps the colour the layout gives it. Focusable: Space or
// Return expands its section.
#include <QColor>
#include <QPointer>
#include <QWidget>

#include <functional>

class QAbstractButton;
class QLabel;

class VLComboControlView : public QWidget {
 public:
  static constexpr int kHeight = 34;
  explicit VLComboControlView(const QString& title, QWidget* parent = nullptr);

  int state() const { return state_; }
  void setState(int state);
  void updateControls();

  bool isInnerHighlightMode() const { return innerHighlight_; }
  void setInnerHighlightMode(bool on);
  bool isMouseOver() const { return mouseOver_; }
  QColor collectionItemBackgroundColor() const;
  // The background the layout gives (the expanded section's colour).
  void setBackgroundColor(const QColor& color);
  QColor backgroundColor() const { return background_; }
  void setDrawTopLine(bool draw);

  void addEffectPreviewButton(QAbstractButton* button);
  void addSwitchButton(QAbstractButton* button);
  QAbstractButton* effectPreviewButton() const { return preset_; }
  QAbstractButton* switchButton() const { return switch_; }
  QLabel* titleField() const { return title_; }
  int tag() const { return tag_; }
  void setTag(int tag) { tag_ = tag; }
  // Called when the header is activated from the keyboard.
  void setActivate(std::function<void()> activate) { activate_ = std::move(activate); }

 protected:
  void paintEvent(QPaintEvent*) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void placeButtons();

  QLabel* title_ = nullptr;
  QPointer<QAbstractButton> preset_;
  QPointer<QAbstractButton> switch_;
  QColor background_;
  std::function<void()> activate_;
  int state_ = 0;
  int tag_ = 0;
  bool innerHighlight_ = false;
  bool mouseOver_ = false;
  bool topLine_ = false;
};
