/*
 * Replaces the backdrop colour with the skin's background grey.
 */
#include "Controls/VLPopoverDarkContentView.h"

#include "Controls/VLSkin.h"

QWidget* VLPopoverDarkContentView::makeBackdrop(QWidget* window) const {
  return filledBackdrop(window, VLSkin::sharpBackgroundViewColor());
}
