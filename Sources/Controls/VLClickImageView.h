#pragma once
// VLClickImageView: a picture that acts on a click: the press does nothing,
// a release inside the view sends the action (clicked()).
#include <QImage>
#include <QWidget>

class VLClickImageView : public QWidget {
  Q_OBJECT

 public:
  explicit VLClickImageView(QWidget* parent = nullptr);

  const QImage& image() const { return image_; }
  void setImage(const QImage& image);

 Q_SIGNALS:
  void clicked();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QImage image_;
};
