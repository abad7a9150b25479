#pragma once
// VLSharpButton: the push button of the dark look, drawn by its cell
// (VLSharpButtonCell). With toggleType it shows the selected skin while it is
// checked.
#include <QImage>
#include <QPushButton>

#include "Controls/VLSharpButtonCell.h"

class VLSharpButton : public QPushButton {
  Q_OBJECT
  Q_PROPERTY(bool toggleType READ toggleType WRITE setToggleType)
  Q_PROPERTY(bool bigFontSize READ isBigFontSize WRITE setBigFontSize)

 public:
  using ImagePosition = VLSharpButtonCell::ImagePosition;

  explicit VLSharpButton(const QString& title = QString(), QWidget* parent = nullptr);

  // Once the button is set up: the title becomes its localized string (the
  // title is the key), unless the button shows its picture only.
  void localizeTitle();

  bool toggleType() const { return toggleType_; }
  void setToggleType(bool toggle);
  bool isBigFontSize() const { return cell_.bigFontSize(); }
  void setBigFontSize(bool big);
  void setBorderless(bool borderless);

  Qt::Alignment alignment() const { return alignment_; }
  void setAlignment(Qt::Alignment alignment);
  const QImage& image() const { return image_; }
  virtual void setImage(const QImage& image);
  ImagePosition imagePosition() const { return imagePosition_; }
  void setImagePosition(ImagePosition position);

  const VLSharpButtonCell& cell() const { return cell_; }
  VLSharpButtonCell::State drawingState() const;

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  VLSharpButtonCell cell_;
  bool toggleType_ = false;
  Qt::Alignment alignment_ = Qt::AlignHCenter;
  QImage image_;
  ImagePosition imagePosition_ = ImagePosition::ImageLeft;
};
