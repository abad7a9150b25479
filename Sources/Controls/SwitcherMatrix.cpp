/*
 * Clicking a cell takes the selected cell's represented object and makes the stacked view show the
 * first page whose identifier equals it.
 */
#include "Controls/SwitcherMatrix.h"

#include "Controls/VLFlatButtonCell.h"

SwitcherMatrix::SwitcherMatrix(int numberOfColumns, QWidget* parent)
    : vl::Matrix(1, std::max(numberOfColumns, 0), [] { return new VLFlatButtonCell; }, parent) {
  setRadioMode(true);
  setCellSize(QSize(46, 32), QSize(1, 0));
  // Three columns give 142: 46 plus a gap of 1 each, and 1 more.
  setFixedSize(47 * numberOfColumns + 1, 32);
  for (QAbstractButton* cell : cells())
    connect(cell, &QAbstractButton::clicked, this, &SwitcherMatrix::changeStateAction);
}

VLFlatButtonCell* SwitcherMatrix::cellAt(int column) const {
  return static_cast<VLFlatButtonCell*>(cellAtRow(0, column));
}

void SwitcherMatrix::changeStateAction() {
  if (QAbstractButton* cell = selectedCell()) changeState(representedObject(cell));
}

void SwitcherMatrix::changeState(const QVariant& identifier) {
  // An invalid identifier must stop here: a page without the property also reads as invalid and
  // would match. The view pointer turns null by itself if the view is deleted.
  if (!tabView_ || !identifier.isValid()) return;
  for (int i = 0; i < tabView_->count(); ++i)
    if (tabView_->widget(i)->property("identifier") == identifier) {
      tabView_->setCurrentIndex(i);
      break;
    }
  update();
}

// The cells up to the first pressed one show no title.
void SwitcherMatrix::paintEvent(QPaintEvent* event) {
  for (QAbstractButton* cell : cells()) {
    if (!cell->text().isEmpty()) cell->setText(QString());
    if (cell->isDown()) break;
  }
  vl::Matrix::paintEvent(event);
}
