#include "Window/VLFontManager.h"

#include <QDir>
#include <QFontDatabase>

#include "VLWorkspace.h"
#include "Window/VLFontPanel.h"

VLFontManager& VLFontManager::sharedFontManager() {
  static VLFontManager manager;
  return manager;
}

void VLFontManager::showVelloraFontCollection() {
  VLFontPanel::sharedFontPanel().setCurrentCollection(QString::fromUtf8(velloraCollectionName));
}

void VLFontManager::updateVelloraFontCollection() {
  updateVelloraFontCollectionFromFolder(VLWorkspace::getSandboxFontsPath());
}

void VLFontManager::updateVelloraFontCollectionFromFolder(const std::string& folder) {
  const QDir dir(QString::fromStdString(folder));
  if (!dir.exists()) return;
  for (const QFileInfo& file : dir.entryInfoList(QDir::Files, QDir::Name)) {
    const std::string name = file.fileName().toStdString();
    if (documentFonts_.count(name)) continue;
    const int id = QFontDatabase::addApplicationFont(file.absoluteFilePath());
    if (id < 0) continue;
    documentFonts_[name] = QFontDatabase::applicationFontFamilies(id);
  }
}

std::optional<QFont> VLFontManager::documentFont(const std::string& name) const {
  const QString family = QString::fromStdString(name);
  for (const auto& [file, families] : documentFonts_)
    if (families.contains(family)) return QFont(family);
  return std::nullopt;
}
