#include "Controls/VLRadioButtonCell.h"

VLRadioButtonCell::VLRadioButtonCell(QWidget* parent) : QAbstractButton(parent) { setFocusPolicy(Qt::TabFocus); }

// Nothing of its own is drawn.
void VLRadioButtonCell::paintEvent(QPaintEvent*) {}
