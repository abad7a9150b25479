#pragma once
// VLFlatButtonCell: a flat picture button of the dark look (tool buttons,
// the content switcher's cells). Its picture is the image named by
// imageName(), else by its title, tinted by state: disabled grey, pressed
// highlight blue, checked accent blue; with sharpInversed the picture is
// first tinted with the selection grey (light on dark). Without such a
// picture it shows its title.
#include <QAbstractButton>

class VLFlatButtonCell : public QAbstractButton {
  Q_OBJECT

 public:
  explicit VLFlatButtonCell(QWidget* parent = nullptr);

  bool sharpInversed() const { return sharpInversed_; }
  void setSharpInversed(bool inversed);
  const QString& imageName() const { return imageName_; }
  void setImageName(const QString& name);

  // The name looked up: the image name, else the title.
  QString baseName() const { return imageName_.isEmpty() ? text() : imageName_; }
  // The picture for the current state, registered under the base name plus
  // "_disable", "_s" or "_on"; null when the named picture does not exist.
  QImage stateImage() const;

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool sharpInversed_ = false;
  QString imageName_;
};
