#pragma once
// VLEmptyStateLine: the short line an empty browser shows in the middle of
// its grid, saying how to fill it. It covers the widget it is made for,
// follows its size and lets the mouse through to it.
#include <QLabel>

class VLEmptyStateLine : public QLabel {
 public:
  // A hidden line over `area` (its parent).
  VLEmptyStateLine(const QString& text, QWidget* area);
  // Shown over the area exactly while it is empty.
  void setAreaEmpty(bool empty);
  // The line made for the area; null without one.
  static VLEmptyStateLine* of(const QWidget* area);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};
