/*
 * Turns a list of specs into one row of radio cells and treats the checked cell's tag as the row's
 * value. Tags and picture names are stored as dynamic properties, so the factory may supply any
 * kind of QAbstractButton. The cells' toggles drive the change signal.
 */
#include "Controls/VLRadioMatrix.h"

#include <QEvent>

#include "Platform/Foundation/Bundle.h"

VLRadioMatrix::VLRadioMatrix(const std::vector<CellSpec>& specs, QSize cellSize,
                             const std::function<QAbstractButton*()>& makeCell, bool titled, QWidget* parent)
    : vl::Matrix(1, static_cast<int>(specs.size()), makeCell, parent) {
  setRadioMode(true);
  setCellSize(cellSize);
  // The matrix has one column for each spec, so a cell and its spec share an index.
  const auto cells = this->cells();
  for (size_t i = 0; i < specs.size(); ++i) {
    QAbstractButton* cell = cells[i];
    const QString localized =
        QString::fromStdString(vl::Bundle::mainBundle().localizedString(specs[i].title.toStdString()));
    if (titled) cell->setText(localized);
    cell->setToolTip(localized);
    cell->setAccessibleName(localized);
    cell->setProperty("tag", specs[i].tag);
    cell->setProperty("imageName", specs[i].image);
    cell->setProperty("alternateImageName", specs[i].alternateImage);
    connect(cell, &QAbstractButton::toggled, this, [this](bool on) {
      // A change turns one cell off and another on; reacting to the one turned on gives a single
      // signal with the new tag.
      if (on) Q_EMIT selectedTagChanged(selectedTag());
    });
  }
}

// No cell gives -1, but a cell without the property gives 0, as an invalid variant converts to 0.
int VLRadioMatrix::tagOf(const QAbstractButton* cell) { return cell ? cell->property("tag").toInt() : -1; }

int VLRadioMatrix::selectedTag() const {
  QAbstractButton* cell = selectedCell();
  return cell ? tagOf(cell) : -1;
}

QAbstractButton* VLRadioMatrix::cellWithTag(int tag) const {
  // With duplicate tags the first cell in the row wins.
  for (QAbstractButton* cell : cells())
    if (tagOf(cell) == tag) return cell;
  return nullptr;
}

// An unknown tag hands a null cell to selectCell().
void VLRadioMatrix::setSelectedTag(int tag) { selectCell(cellWithTag(tag)); }

void VLRadioMatrix::changeEvent(QEvent* event) {
  vl::Matrix::changeEvent(event);
  if (event->type() == QEvent::ActivationChange)
    for (QAbstractButton* cell : cells()) cell->update();
}
