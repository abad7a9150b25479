#pragma once
// VLEffectPreviewButton: shows an effect preview picture at its natural size
// at the view's top-left corner, or the empty preview frame without one.
#include <QImage>
#include <QWidget>

class VLEffectPreviewButton : public QWidget {
  Q_OBJECT

 public:
  explicit VLEffectPreviewButton(QWidget* parent = nullptr);

  const QImage& image() const { return image_; }
  void setImage(const QImage& image);
  // The picture drawn: the image, else "inspector_effects_preview_frame".
  QImage shownImage() const;

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage image_;
};
