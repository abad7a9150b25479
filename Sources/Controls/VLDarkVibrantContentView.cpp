/*
 * Gives the pop-over a translucent oval backdrop: a filled widget is made first, then an event
 * filter cuts its mask to the ellipse inscribed in it at each resize.
 */
#include "Controls/VLDarkVibrantContentView.h"

#include <QEvent>
#include <QRegion>

#include "Controls/VLSkin.h"

namespace {

// Keeps the oval mask at the backdrop's size.
class OvalMask : public QObject {
 public:
  explicit OvalMask(QWidget* backdrop) : QObject(backdrop) { backdrop->installEventFilter(this); }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Resize) {
      auto* w = static_cast<QWidget*>(watched);
      w->setMask(QRegion(w->rect(), QRegion::Ellipse));
    }
    return false;
  }
};

}  // namespace

QWidget* VLDarkVibrantContentView::makeBackdrop(QWidget* window) const {
  QWidget* backdrop = filledBackdrop(window, VLSkin::white(0.1, 0.85));
  // Parented to the backdrop, so Qt deletes it with that widget.
  new OvalMask(backdrop);
  return backdrop;
}
