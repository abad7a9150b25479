#pragma once
// VLFontPanel: the application's font panel: the desktop's font chooser
// (Qt's font dialog as an embedded widget, without its buttons) with an
// accessory view below it, and the font collection it shows. Choosing a font
// in it sends the font-change action through the font manager; showing the
// selected text's font in it does not.
#include <QFont>
#include <QRect>
#include <QString>
#include <QWidget>

class QFontDialog;
class QVBoxLayout;

class VLFontPanel : public QWidget {
 public:
  static VLFontPanel& sharedFontPanel();

  // The accessory below the font lists (not owned when null is set).
  void setAccessoryView(QWidget* view);
  QWidget* accessoryView() const { return accessory_; }
  // The font collection shown.
  void setCurrentCollection(const QString& name) { collection_ = name; }
  const QString& currentCollection() const { return collection_; }

  QFontDialog* fontChooser() const { return chooser_; }
  // Shows the font without sending the font-change action.
  void setPanelFont(const QFont& font, bool isMultiple);
  QFont panelFont() const;

 private:
  VLFontPanel();
  QVBoxLayout* layout_ = nullptr;
  QFontDialog* chooser_ = nullptr;
  QWidget* accessory_ = nullptr;
  QString collection_;
  bool mirroring_ = false;
};
