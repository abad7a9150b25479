#pragma once
// VLSplitView: a splitter whose dividers are drawn in a settable colour
// (the background grey by default); a drag on the split view itself moves
// its window.
#include <QColor>
#include <QSplitter>

class VLSplitView : public QSplitter {
  Q_OBJECT

 public:
  explicit VLSplitView(Qt::Orientation orientation = Qt::Horizontal, QWidget* parent = nullptr);

  const QColor& colorOfDivider() const { return colorOfDivider_; }
  void setColorOfDivider(const QColor& color);

 protected:
  QSplitterHandle* createHandle() override;

 private:
  QColor colorOfDivider_;
};
