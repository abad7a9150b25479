#pragma once
// VL3SourceCell: one material preset of the 3D preset grid: its preview
// picture, its title and its template path ("category/file"). A filler cell
// of the last row has no picture and no path and draws nothing. While its
// title is renamed in place the title is not drawn.
#include <QColor>
#include <QImage>
#include <QRectF>
#include <QString>
#include <optional>
#include <string>

class QPainter;

class VL3SourceCell {
 public:
  static constexpr double kTitlePoints = 10;

  VL3SourceCell() = default;

  // The preset title handed over by the inspector; drawn localized.
  const std::string& title() const { return title_; }
  void setTitle(std::string title) { title_ = std::move(title); }
  // The template path; none for filler cells.
  const std::optional<std::string>& path() const { return path_; }
  void setPath(std::optional<std::string> path) { path_ = std::move(path); }
  const QImage& cellImage() const { return cellImage_; }
  void setCellImage(QImage image) { cellImage_ = std::move(image); }
  bool isEditing() const { return isEditing_; }
  void setIsEditing(bool editing) { isEditing_ = editing; }
  const QString& toolTip() const { return toolTip_; }
  void setToolTip(QString toolTip) { toolTip_ = std::move(toolTip); }
  // The cell's text colour (the theme's text colour).
  static QColor textColor();

  // The title as drawn: localized through the main strings table.
  QString displayTitle() const;
  // The title rectangle of a cell frame, shared by drawing and the in-place editor.
  static QRectF rectTitleByFrame(const QRectF& frame);
  // The picture square of a cell frame in a grid of the given columns.
  static QRectF pictureRectByFrame(const QRectF& frame, unsigned long columns);
  // The selection plate of the title: never wider than the title rectangle
  // minus 12, plus 8 on either side.
  static QRectF titleHighlightRect(const QRectF& titleRect, QSizeF textSize);

  // Draws into the frame of the grid (y down): picture, selection, title.
  void drawInteriorWithFrame(QPainter& painter, const QRectF& frame, unsigned long columns, bool selected) const;
  void recache() {}

 private:
  std::string title_;
  std::optional<std::string> path_;
  QImage cellImage_;
  bool isEditing_ = false;
  QString toolTip_;
};
