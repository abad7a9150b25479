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
class QPushButton;
class QVBoxLayout;
class VLFontAccessoryController;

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

  // The web-font accessory and the small view whose button opens it (made on
  // first use; the small view is the accessory shown at launch). Opening
  // grows the panel by the accessory's height and remembers it in
  // "VLGoogleFontsViewVisible"; the accessory's disclosure closes it again.
  QWidget* enableGoogleFontsView();
  QPushButton* enableGoogleFontsButton();
  VLFontAccessoryController* webFontAccessory();
  void enableGoogleFontsViewButton();
  void disableGoogleFontsView();
  static constexpr int kWebFontsViewHeight = 163;
  // Shows the font without sending the font-change action.
  void setPanelFont(const QFont& font, bool isMultiple);
  QFont panelFont() const;

 private:
  VLFontPanel();
  QVBoxLayout* layout_ = nullptr;
  QFontDialog* chooser_ = nullptr;
  QWidget* accessory_ = nullptr;
  QWidget* enableView_ = nullptr;
  QPushButton* enableButton_ = nullptr;
  VLFontAccessoryController* webFonts_ = nullptr;
  QString collection_;
  bool mirroring_ = false;
};
