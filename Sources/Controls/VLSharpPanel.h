#pragma once
// VLSharpPanel: a borderless panel that draws its own frame (VLSharpView) and
// carries one small close button at its top left. Escape or the close button
// hides it (closedByUser()); a press in its top 18 points (outside the close button) or on any
// uncovered part of the frame moves it, and its lower right corner resizes it.
#include <QPointer>
#include <QWidget>

class VLSharpHeadButton;
class VLSharpView;

class VLSharpPanel : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kTitleStrip = 18;

  explicit VLSharpPanel(QWidget* parent = nullptr);
  ~VLSharpPanel() override;

  // Centre of head button i, from the top left: (10 + 21 i, 10).
  static QPointF headButtonCenterByIndex(int index) { return {10.0 + 21 * index, 10.0}; }

  VLSharpView* lightContentView() const { return lightContentView_; }
  VLSharpHeadButton* headCloseButton() const { return headCloseButton_; }
  // Moves the view's children into the frame view; the close button stays.
  void setContentView(QWidget* view);

  void mouseOnHeadButtons(bool over);
  bool mouseInTrackingRect() const { return mouseInTrackingRect_; }
  bool isFrameDragFromTopStrip() const { return mouseOn_; }

  // Sets the frame, kept below the top of the primary screen's available area.
  void setFrame(const QRect& frame);
  // The Close command: hides the panel, as its close button does; both tell
  // closedByUser().
  void performClose();

 Q_SIGNALS:
  // The user closed the panel (its button, Escape or the Close command).
  void closedByUser();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  VLSharpView* lightContentView_;
  VLSharpHeadButton* headCloseButton_;
  bool mouseOn_ = false;
  bool mouseInTrackingRect_ = false;
  bool forwarding_ = false;
};
