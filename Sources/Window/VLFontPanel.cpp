#include "Window/VLFontPanel.h"

#include <QFontDialog>
#include <QVBoxLayout>

#include "Window/VLFontManager.h"

VLFontPanel& VLFontPanel::sharedFontPanel() {
  static VLFontPanel* panel = new VLFontPanel();  // lives as long as the process
  return *panel;
}

VLFontPanel::VLFontPanel() : QWidget(nullptr, Qt::Tool) {
  setWindowTitle(QStringLiteral("Fonts"));
  setAccessibleName(QStringLiteral("Fonts"));
  layout_ = new QVBoxLayout(this);
  layout_->setContentsMargins(0, 0, 0, 0);
  chooser_ = new QFontDialog(this);
  chooser_->setOptions(QFontDialog::DontUseNativeDialog | QFontDialog::NoButtons);
  chooser_->setWindowFlags(Qt::Widget);
  chooser_->setSizeGripEnabled(false);
  layout_->addWidget(chooser_);
  chooser_->show();
  QObject::connect(chooser_, &QFontDialog::currentFontChanged, this, [this](const QFont& font) {
    if (!mirroring_) VLFontManager::sharedFontManager().panelFontChanged(font);
  });
  setGeometry(100, 100, 480, 420);
}

void VLFontPanel::setAccessoryView(QWidget* view) {
  if (view == accessory_) return;
  if (accessory_) {
    layout_->removeWidget(accessory_);
    accessory_->hide();
  }
  accessory_ = view;
  if (accessory_) {
    layout_->addWidget(accessory_);
    accessory_->show();
  }
}

void VLFontPanel::setPanelFont(const QFont& font, bool isMultiple) {
  (void)isMultiple;
  mirroring_ = true;
  chooser_->setCurrentFont(font);
  mirroring_ = false;
}

QFont VLFontPanel::panelFont() const { return chooser_->currentFont(); }
