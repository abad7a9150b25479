#pragma once
// VLSegmentedControl: a row of equal segments of the dark look, one of them
// selected. The segments share the control's width; the first starts with
// the rounded cap of "VL_fill_left", the last ends with its mirror, the
// others are the plain middle ("VL_fill_center"); the selected segment uses
// the "_on" pictures. Click or Left/Right (with focus) selects.
#include <QStringList>
#include <QWidget>

class VLSegmentedControl : public QWidget {
  Q_OBJECT
  Q_PROPERTY(int selectedSegment READ selectedSegment WRITE setSelectedSegment NOTIFY selectedSegmentChanged USER true)

 public:
  explicit VLSegmentedControl(QWidget* parent = nullptr);

  void setLabels(const QStringList& labels);
  const QStringList& labels() const { return labels_; }
  int segmentCount() const { return static_cast<int>(labels_.size()); }
  int selectedSegment() const { return selected_; }
  // -1 selects none; other values outside the segments are clamped.
  void setSelectedSegment(int segment);

  // The slot of segment i: x from i w, w = width / count.
  QRectF segmentRect(int segment) const;
  int segmentAt(QPointF point) const;

  QSize sizeHint() const override;

 Q_SIGNALS:
  void selectedSegmentChanged(int segment);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QStringList labels_;
  int selected_ = -1;
};
