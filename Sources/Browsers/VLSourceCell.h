#pragma once
// VLSourceCell: one entry of the shape grid. It shows either a basic shape,
// drawn from its name, or a shape file (PDF, EPS, SVG or a bitmap) as a
// tinted silhouette. The outline, the loaded image and the fitted thumbnail
// are made once, at their first use, and kept.
#include <QColor>
#include <QImage>
#include <QRectF>
#include <QString>
#include <memory>
#include <optional>
#include <string>

#include "Platform/Foundation/Geometry.h"

class QPainter;

namespace vl {
class BezierPath;
class Image;
}  // namespace vl

class VLSourceCell {
 public:
  static constexpr long kBitmapTag = 102;

  VLSourceCell() = default;

  const QString& title() const { return title_; }
  void setTitle(const QString& title) { title_ = title; }
  const QString& toolTip() const { return toolTip_; }
  void setToolTip(const QString& toolTip) { toolTip_ = toolTip; }
  // The shape file; none for a basic shape.
  const std::optional<std::string>& iconPath() const { return iconPath_; }
  void setIconPath(std::optional<std::string> path);
  long tag() const { return tag_; }
  void setTag(long tag) { tag_ = tag; }
  const std::optional<QColor>& tintColor() const { return tintColor_; }
  void setTintColor(std::optional<QColor> color) { tintColor_ = std::move(color); }

  // The basic shape's outline, none before its first use.
  const std::shared_ptr<vl::BezierPath>& path() const { return path_; }
  // The file's image, loaded whole at the first call; none without a file.
  std::shared_ptr<vl::Image> bgImage();
  // The basic shape's outline for the rectangle, made at the first call and
  // answered unchanged afterwards; none for a file cell or an unknown name.
  std::shared_ptr<vl::BezierPath> bezierPathWithRect(const vl::Rect& rect);
  // The natural size of the content: the outline's bounds at the cell size
  // for a basic shape, else the loaded image's size.
  vl::Size contentDimensions(vl::Size cellSize);
  // The file relative to the icon-art folder; none outside it.
  std::optional<std::string> shortIconPath() const;
  // The basic shape type of the title (0 for none).
  int shapeType() const;

  // Draws into the frame of the flipped grid (y down).
  void drawInteriorWithFrame(QPainter& painter, const QRectF& frame, bool selected, bool highlighted);

  // The icon-art folder: the shape categories' folders.
  static std::string iconartPath();
  // The grey of shapes and tints.
  static QColor shapeGrey();

 private:
  QString title_;
  QString toolTip_;
  std::optional<std::string> iconPath_;
  long tag_ = 0;
  std::optional<QColor> tintColor_;
  std::shared_ptr<vl::BezierPath> path_;
  std::shared_ptr<vl::Image> bgImage_;
  bool imageLoaded_ = false;
  QImage thumbnail_;
};
