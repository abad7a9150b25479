/*
 * Configures a radio matrix as one row of three fill-type segments. The factory handed to the base
 * makes VLFillModeCell objects, which is what the unchecked cast in cellAt() relies on.
 */
#include "Controls/VLFillRadioMode.h"

#include "Controls/VLFillModeCell.h"

VLFillRadioMode::VLFillRadioMode(QWidget* parent)
    : VLRadioMatrix({{"Color", 3, {}, "VL_fill_1_on"}, {"Texture", 1, {}, "VL_fill_2_on"},
                     {"Shading", 2, {}, "VL_fill_3_on"}},
                    QSize(66, 25), [] { return new VLFillModeCell; }, true, parent) {
  cellAt(0)->setTagPosition(0);
  cellAt(1)->setTagPosition(1);
  cellAt(2)->setTagPosition(-1);
  setFontSize(11);
}

VLFillModeCell* VLFillRadioMode::cellAt(int column) const { return static_cast<VLFillModeCell*>(cellAtRow(0, column)); }

void VLFillRadioMode::setFontSize(double size) {
  fontSize_ = size;
  // The generic button pointers have no setFontSize(), so the cell's declared property is used.
  for (QAbstractButton* cell : cells()) cell->setProperty("fontSize", size);
  update();
}
