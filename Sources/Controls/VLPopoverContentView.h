#pragma once
// VLPopoverContentView: the content view of a pop-over in the program's grey.
// Each time it enters a window it puts a backdrop over the whole window,
// below everything else, that follows the window's size. The dark and the
// vibrant variants give other backdrops.
#include <QColor>
#include <QPointer>
#include <QWidget>

class VLPopoverContentView : public QWidget {
  Q_OBJECT

 public:
  explicit VLPopoverContentView(QWidget* parent = nullptr);

  // The backdrops this view has made, oldest first (those still alive).
  QList<QWidget*> backdrops() const;

 protected:
  // The backdrop for a window; this view's is filled with the content grey.
  virtual QWidget* makeBackdrop(QWidget* window) const;
  QWidget* filledBackdrop(QWidget* window, const QColor& colour) const;

  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void enteredWindow();

  QPointer<QWidget> window_;
  QList<QPointer<QWidget>> backdrops_;
};
