#pragma once
// SwitcherMatrix: a row of flat buttons in radio mode that switches the pages
// of a stacked view: choosing a cell shows the page whose "identifier"
// property equals the cell's represented object.
#include <QPointer>
#include <QStackedWidget>

#include "Platform/AppKit/Matrix.h"

class VLFlatButtonCell;

class SwitcherMatrix : public vl::Matrix {
  Q_OBJECT

 public:
  // A row of n cells of 46 x 32, 47 n + 1 wide.
  explicit SwitcherMatrix(int numberOfColumns, QWidget* parent = nullptr);

  VLFlatButtonCell* cellAt(int column) const;
  QStackedWidget* tabView() const { return tabView_; }
  void setTabView(QStackedWidget* tabView) { tabView_ = tabView; }
  // The selected cell's represented object is shown.
  void changeStateAction();
  // Shows the page with the identifier; nothing for an unknown or empty one.
  void changeState(const QVariant& identifier);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QPointer<QStackedWidget> tabView_;
};
