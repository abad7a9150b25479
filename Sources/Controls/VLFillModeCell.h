#pragma once
// VLFillModeCell: a segment of the fill-type and welcome switches: the
// segment skin for its position (first, middle, last), selected only while it
// is on and its window is active, and its title centred.
#include <QAbstractButton>

class VLFillModeCell : public QAbstractButton {
  Q_OBJECT
  Q_PROPERTY(double fontSize READ fontSize WRITE setFontSize)

 public:
  explicit VLFillModeCell(QWidget* parent = nullptr);

  // 0 first, negative last, positive middle.
  int tagPosition() const { return tagPos_; }
  void setTagPosition(int position);
  double fontSize() const { return fontSize_; }
  void setFontSize(double size);

  // Whether the selected skin shows.
  bool showsSelectedSkin() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int tagPos_ = 0;
  double fontSize_ = 11;
};
