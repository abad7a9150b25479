/*
 * Configures the shared radio row with three untitled cells, whose titles serve as tool tips and
 * accessible names.
 */
#include "Controls/VLRadioButtons.h"

#include "Controls/VLRadioButtonCell.h"

VLRadioButtons::VLRadioButtons(QWidget* parent)
    : VLRadioMatrix({{"Shapes", 0, "VL_fill_1", "VL_fill_1_on"}, {"Icons", 1, "VL_fill_2", "VL_fill_2_on"},
                     {"Finder", 2, "VL_fill_3", "VL_fill_3_on"}},
                    QSize(58, 28), [] { return new VLRadioButtonCell; }, false, parent) {}
