#pragma once
// VLSharpImageView: a framed picture well. It shows item `imageIndex` (90 x
// 60) of a picture strip, else its own picture, else a thumbnail of the file
// `dataRef` inside `containerFolder` (a name that leaves the folder shows
// nothing). Enabled, it shows the pop-up arrow and a click sends its action
// (clicked()); disabled, it ignores clicks and shows the picture tinted.
#include <QImage>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class VLSharpImageView : public QWidget {
  Q_OBJECT
  Q_PROPERTY(int imageIndex READ imageIndex WRITE setImageIndex NOTIFY imageIndexChanged USER true)

 public:
  static constexpr double kItemWidth = 90, kItemHeight = 60;

  explicit VLSharpImageView(QWidget* parent = nullptr);

  const QImage& image() const { return image_; }
  void setImage(const QImage& image);
  const QImage& imageMap() const { return imageMap_; }
  void setImageMap(const QImage& strip);
  int imageIndex() const { return imageIndex_; }
  // Negative indices are taken as 0.
  void setImageIndex(int index);
  // The strip row that shows an index (none: the view's own picture); by
  // default the index itself.
  using ItemRowForIndex = std::function<std::optional<int>(int index)>;
  void setItemRowForIndex(ItemRowForIndex rowForIndex);
  const QString& containerFolder() const { return containerFolder_; }
  void setContainerFolder(const QString& folder);
  const QString& dataRef() const { return dataRef_; }
  void setDataRef(const QString& dataRef);

  // The picture shown now (before tinting), and the rectangle inside the
  // frame it is fitted into.
  QImage shownImage();
  QRectF contentRect() const { return QRectF(rect()).adjusted(4, 4, -4, -4); }
  bool showsArrow() const { return isEnabled(); }

 Q_SIGNALS:
  void imageIndexChanged(int index);
  // The view's action.
  void clicked();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QImage image_, imageMap_, cacheThumbImage_;
  ItemRowForIndex rowForIndex_;
  int imageIndex_ = 0;
  QString containerFolder_, dataRef_;
};
