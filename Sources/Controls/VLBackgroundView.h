#pragma once
// VLBackgroundView: the background and container view of the panels and
// inspector sections: a fill colour or picture (tiled or stretched), a top
// and a bottom separator line (a colour, or the separator picture) and a
// caption on the line. A view with neither a fill colour, a picture nor a
// separator colour draws nothing. A drag on the view itself moves its window
// unless switched off.
#include <QColor>
#include <QImage>
#include <QWidget>

class VLWindowDrag;

class VLBackgroundView : public QWidget {
  Q_OBJECT

 public:
  explicit VLBackgroundView(QWidget* parent = nullptr);

  int tag() const { return tag_; }
  void setTag(int tag) { tag_ = tag; }
  // An invalid colour is none.
  const QColor& backgroundColor() const { return backgroundColor_; }
  void setBackgroundColor(const QColor& color);
  const QColor& separatorColor() const { return separatorColor_; }
  void setSeparatorColor(const QColor& color);
  double separatorInset() const { return separatorInsetTop_; }
  double separatorInsetBottom() const { return separatorInsetBottom_; }
  void setSeparatorInset(double inset);
  void setSeparatorTopInset(double inset) { separatorInsetTop_ = inset; }
  void setSeparatorBottomInset(double inset) { separatorInsetBottom_ = inset; }
  bool mouseDownCanMoveWindow() const;
  void setMouseDownCanMoveWindow(bool moves);
  // Rounded-edge flags of the callers; kept, not drawn.
  unsigned roundedEdge() const { return roundedEdge_; }
  void setRoundedEdge(unsigned edges);
  bool drawTopLine() const { return bDrawTopLine_; }
  void setDrawTopLine(bool draw);
  bool drawBottomLine() const { return bDrawBottomLine_; }
  void setDrawBottomLine(bool draw);
  const QString& title() const { return title_; }
  void setTitle(const QString& title);
  const QImage& backgroundImage() const { return backgroundImage_; }
  void setBackgroundImage(const QImage& image);
  // 0 tiles the picture, 1 stretches it over the fill area.
  unsigned backgroundPlacementMode() const { return backgroundPlacementMode_; }
  void setBackgroundPlacementMode(unsigned mode) { backgroundPlacementMode_ = mode; }

  // The inspector containers' preset: the panel grey, a bottom line in the
  // background grey inset by 10 on both sides.
  void setDrawContainerSeparator();

  // Whether anything is drawn at all.
  bool drawsSomething() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int tag_ = 0;
  QColor backgroundColor_;
  QColor separatorColor_;
  double separatorInsetTop_ = 0;
  double separatorInsetBottom_ = 0;
  VLWindowDrag* windowDrag_;
  unsigned roundedEdge_ = 0;
  bool bDrawTopLine_ = false;
  bool bDrawBottomLine_ = false;
  QString title_;
  QImage backgroundImage_;
  unsigned backgroundPlacementMode_ = 0;
};
