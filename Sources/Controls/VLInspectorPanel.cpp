/*
 * Sets up a tool window filled with the skin's content colour that, on macOS, stays visible while
 * the application is inactive.
 */
#include "Controls/VLInspectorPanel.h"

#include "Controls/VLSkin.h"

VLInspectorPanel::VLInspectorPanel(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
  QPalette p = palette();
  p.setColor(QPalette::Window, VLSkin::sharpContentViewColor());
  setPalette(p);
  setAutoFillBackground(true);
  setAttribute(Qt::WA_MacAlwaysShowToolWindow);
}
