/*
 * Keeps a label stretched over its parent. The constructor hides it and starts watching the
 * parent's resizes, setAreaEmpty shows or hides it, and of() finds it again among the parent's
 * direct children.
 */
#include "Browsers/VLEmptyStateLine.h"

#include <QEvent>

#include "Controls/VLSkin.h"

VLEmptyStateLine::VLEmptyStateLine(const QString& text, QWidget* area) : QLabel(text, area) {
  setAccessibleName(text);
  setAlignment(Qt::AlignCenter);
  setWordWrap(true);
  setMargin(16);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  QPalette colours = palette();
  colours.setColor(QPalette::WindowText, VLSkin::sharpDisabledTextColor());
  setPalette(colours);
  hide();
  if (area) {
    area->installEventFilter(this);
    setGeometry(area->rect());
  }
}

void VLEmptyStateLine::setAreaEmpty(bool empty) {
  if (parentWidget()) setGeometry(parentWidget()->rect());
  setVisible(empty);
  // Siblings created later would otherwise lie above the line.
  if (empty) raise();
}

VLEmptyStateLine* VLEmptyStateLine::of(const QWidget* area) {
  return area ? area->findChild<VLEmptyStateLine*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

bool VLEmptyStateLine::eventFilter(QObject* watched, QEvent* event) {
  // The event is only observed and passed on, so the area still handles its own resize.
  if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
  return QLabel::eventFilter(watched, event);
}
