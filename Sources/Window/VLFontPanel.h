#pragma once
// VLFontPanel: the application's font panel. For now it keeps its frame, its
// accessory view and the font collection it shows; the panel's own controls
// come with the font issue.
#include <QRect>
#include <QString>
#include <QWidget>

class VLFontPanel : public QWidget {
 public:
  static VLFontPanel& sharedFontPanel();

  // The accessory below the font lists (not owned when null is set).
  void setAccessoryView(QWidget* view);
  QWidget* accessoryView() const { return accessory_; }
  // The font collection shown.
  void setCurrentCollection(const QString& name) { collection_ = name; }
  const QString& currentCollection() const { return collection_; }

 private:
  VLFontPanel();
  QWidget* accessory_ = nullptr;
  QString collection_;
};
