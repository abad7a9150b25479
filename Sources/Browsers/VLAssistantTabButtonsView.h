#pragma once
// VLAssistantTabButtonsView: the strip of text tabs above the sample
// browser's grid. The tabs are centred as a group, each 48 points wider than
// its caption with a 1-point gap; the tab under the mouse and the selected
// tab are filled. Selecting a tab, also the one already selected, tells the
// delegate.
#include <QColor>
#include <QFont>
#include <QRectF>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <vector>

class VLAssistantTabButtonsView : public QWidget {
 public:
  struct Delegate {
    std::function<void(int oldIndex, int newIndex)> willChange;
    std::function<void(VLAssistantTabButtonsView*)> didChange;
  };

  explicit VLAssistantTabButtonsView(QWidget* parent = nullptr);

  const QStringList& tabCaptions() const { return tabCaptions_; }
  void setTabCaptions(const QStringList& captions);
  const std::vector<int>& tabTags() const { return tabTags_; }
  void setTabTags(std::vector<int> tags) { tabTags_ = std::move(tags); }
  int selectedIndex() const { return selectedIndex_; }
  void setSelectedIndex(int index);
  // The tag at the selected index; 0 outside the tags.
  int selectedTag() const;
  int highlightTabIndex() const { return highlightTabIndex_; }
  void setDelegate(Delegate delegate) { delegate_ = std::move(delegate); }
  bool drawTabSeparator() const { return drawTabSeparator_; }
  void setDrawTabSeparator(bool on);
  void setHighlightBackgroundColor(const QColor& colour);
  // The tabs' rectangles, in caption order.
  std::vector<QRectF> tabRects() const { return rects_; }
  void updateTrackingMap();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  int tabAt(QPointF point) const;

  QStringList tabCaptions_;
  std::vector<int> tabTags_;
  std::vector<QRectF> rects_;
  QFont defFont_;
  QColor textColor_;
  QColor highlightBackgroundColor_;
  int highlightTabIndex_ = -1;
  int selectedIndex_ = -1;
  bool drawTabSeparator_ = false;
  Delegate delegate_;
};
