#pragma once
// VLSharpTableRowView: a row of the stroke table; a selected row is filled
// with the selection grey down to one point above its bottom.
#include <QWidget>

class VLSharpTableRowView : public QWidget {
  Q_OBJECT
  Q_PROPERTY(bool selected READ isSelected WRITE setSelected)

 public:
  explicit VLSharpTableRowView(QWidget* parent = nullptr) : QWidget(parent) {}

  bool isSelected() const { return selected_; }
  void setSelected(bool selected);
  QRectF selectionRect() const { return {0, 0, double(width()), double(height() - 1)}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool selected_ = false;
};
