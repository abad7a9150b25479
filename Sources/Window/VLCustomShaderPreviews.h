#pragma once
// The previews of the custom shader editor (VLCustomShaderController):
// VLShaderView, the large ball with a handle per light that the user drags
// to aim it; VLLetterView, a sample letter shaded with the ball; and the
// small labels of the editor's rows (VLLabelTextField) and its image drop
// target (VLImageDropView).
//
// The ball view is not flipped: its geometry (handle centres, the drag
// rule) is in points with y up from the view's bottom-left corner. A
// handle of light i lies at c + (r sin a, r cos a), c the view's centre,
// a the light's azimuth (with the turn of all lights), r = 128 cos(elevation).
#include <QImage>
#include <QLabel>
#include <QPointF>
#include <QWidget>
#include <optional>

#include "Platform/Graphics/Image.h"

class VLCustomShaderController;

class VLShaderView : public QWidget {
  Q_OBJECT

 public:
  static constexpr double kHandleRadius = 128;
  static constexpr int kNoLight = -2;
  static constexpr int kMainLight = -1;

  explicit VLShaderView(QWidget* parent = nullptr);
  void setController(VLCustomShaderController* controller) { controller_ = controller; }
  VLCustomShaderController* controller() const { return controller_; }
  int keepNumber() const { return keepNumber_; }

  // The handle's centre (y up) for a light's azimuth and elevation around c.
  static QPointF handleCenter(QPointF center, double azimuth, double elevation);
  // The elevation and azimuth a drag to q gives (y up, around c).
  struct Aim {
    double elevation = 0;
    double azimuth = 0;
  };
  static Aim aimForDrag(QPointF center, QPointF q);
  // The light whose handle's 10 x 10 square holds p (y up); kNoLight for none.
  int lightAtPoint(QPointF p) const;
  // Points of the view (y down) and of the ball geometry (y up).
  QPointF toGeometry(QPointF widgetPoint) const;
  QPointF toWidget(QPointF geometryPoint) const;
  QPointF geometryCenter() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void dragTo(QPointF geometryPoint);

  VLCustomShaderController* controller_ = nullptr;
  int keepNumber_ = kNoLight;
};

class VLLetterView : public QWidget {
  Q_OBJECT

 public:
  explicit VLLetterView(QWidget* parent = nullptr);
  void setController(VLCustomShaderController* controller) { controller_ = controller; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  VLCustomShaderController* controller_ = nullptr;
};

// A right-aligned label of the editor: the title localized from the main
// strings table followed by ":", system font of size 11, sized to fit, at
// the origin given (the parent's coordinates).
class VLLabelTextField : public QLabel {
  Q_OBJECT

 public:
  VLLabelTextField(const QString& title, QPoint originPoint, QWidget* parent = nullptr);
};

// The picture of an image preset; accepts a dropped image file or image data
// and then sends imageDropped().
class VLImageDropView : public QWidget {
  Q_OBJECT

 public:
  explicit VLImageDropView(QWidget* parent = nullptr);
  const vl::ImagePtr& image() const { return image_; }
  void setImage(const vl::ImagePtr& image);

 Q_SIGNALS:
  void imageDropped();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  vl::ImagePtr image_;
};
