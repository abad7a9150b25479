#pragma once
// VLColorWell: a colour swatch in the dark look. A click (or Space) activates
// the well: it takes the shared colour panel (VLColorPanel), so the panel's
// colours come to this well alone, marks itself selected and, when asked,
// emits activated() first. The notification "VLDiacivateAllColorWells" makes
// every well that observes it let go of the panel; wells made as inspector
// wells (observeDeactivation) observe it, plain ones do not. The colour is
// the user property "objectValue" (a vl::Value holding a colour).
#include <QWidget>

#include "Platform/AppKit/ValueBinding.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Graphics/Color.h"

class VLColorWell : public QWidget {
  Q_OBJECT
  Q_PROPERTY(vl::Value objectValue READ objectValue WRITE setObjectValue NOTIFY objectValueChanged USER true)

 public:
  explicit VLColorWell(QWidget* parent = nullptr);
  ~VLColorWell() override;

  // What loading from an interface file does: selected, and deactivated by
  // the notification from then on.
  void awakeFromInterface();

  vl::Value objectValue() const;
  // A value that holds no colour is ignored.
  void setObjectValue(const vl::Value& value);
  const vl::Color& color() const { return color_; }
  void setColor(const vl::Color& color);

  void activate(bool exclusive = true);
  void deactivate();
  bool isActive() const;

  bool isSelected() const { return selected_; }
  void setSelected(bool selected);
  double colorSwatchInset() const { return inset_; }
  void setColorSwatchInset(double inset);
  bool sendActionOnActivate() const { return sendActionOnActivate_; }
  void setSendActionOnActivate(bool send) { sendActionOnActivate_ = send; }
  bool observesDeactivation() const { return deactivation_.isActive(); }

  QSize sizeHint() const override { return {44, 24}; }

 Q_SIGNALS:
  void objectValueChanged();
  // Before the well takes the panel, when sendActionOnActivate is set.
  void activated(VLColorWell* well);

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  vl::Color color_ = vl::Color::white(1);
  double inset_ = 0;
  bool selected_ = false;
  bool sendActionOnActivate_ = false;
  vl::NotificationObservation deactivation_;
};
