/*
 * Sets up a row of two radio cells, each made by the factory handed to VLRadioMatrix.
 */
#include "Controls/VLSwitchMatrix.h"

#include "Controls/VLFillModeCell.h"

VLSwitchMatrix::VLSwitchMatrix(QWidget* parent)
    : VLRadioMatrix({{"Tutorial", 0, "VL_shadow_1", "VL_shadow_1_on"}, {"Templates", 1, "VL_shadow_2", "VL_shadow_2_on"}},
                    QSize(62, 23), [] { return new VLFillModeCell; }, true, parent) {
  cellAt(0)->setTagPosition(0);
  cellAt(1)->setTagPosition(-1);
}

// The unchecked cast relies on the constructor's factory making only VLFillModeCell objects.
VLFillModeCell* VLSwitchMatrix::cellAt(int column) const { return static_cast<VLFillModeCell*>(cellAtRow(0, column)); }
