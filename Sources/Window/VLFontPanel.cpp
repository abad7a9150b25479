#include "Window/VLFontPanel.h"

#include <QVBoxLayout>

VLFontPanel& VLFontPanel::sharedFontPanel() {
  static VLFontPanel* panel = new VLFontPanel();  // lives as long as the process
  return *panel;
}

VLFontPanel::VLFontPanel() : QWidget(nullptr, Qt::Tool) {
  setWindowTitle(QStringLiteral("Fonts"));
  new QVBoxLayout(this);
  setGeometry(100, 100, 320, 400);
}

void VLFontPanel::setAccessoryView(QWidget* view) {
  if (view == accessory_) return;
  if (accessory_) {
    layout()->removeWidget(accessory_);
    accessory_->hide();
  }
  accessory_ = view;
  if (accessory_) {
    layout()->addWidget(accessory_);
    accessory_->show();
  }
}
