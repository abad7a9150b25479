#pragma once
// VLColorPanel: the one shared colour panel (a non-modal QColorDialog) and
// its one owner. A control takes the panel with its colour and a receiver;
// the colour the user picks goes to the owner only. Taking the panel drops
// the previous owner; an owner that is destroyed lets go by itself.
#include <QColor>
#include <QPointer>

#include <functional>

class QColorDialog;
class QObject;

class VLColorPanel {
 public:
  using Receiver = std::function<void(const QColor&)>;

  // Made on first use, parentless, with the alpha channel shown.
  static QColorDialog* sharedColorPanel();
  // Sets the panel's colour (without feeding the previous owner), makes the
  // owner the only receiver and, when `show`, brings the panel to the front.
  static void takePanel(QObject* owner, const QColor& color, Receiver receiver, bool show = true);
  // Nothing when `owner` does not hold the panel.
  static void releasePanel(const QObject* owner);
  // Any owner lets go.
  static void clearOwner();
  static QObject* owner();
  static bool isOwner(const QObject* object) { return object && owner() == object; }
};
