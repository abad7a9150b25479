#pragma once
// VLTransformCell: one warp preset of the transform pop-over's grid, a
// button 100 x 76 points showing the preset's picture from the strip
// "transforms_2D" (or "transforms_3D" for a 3D cell) on the selection plate
// while it is on or pressed. Its tag is the cell's VLTransformType.
//
// The strips are vertical columns of 24 pictures of 90 x 60 points in the
// grid's cell order. The bundle may supply them; otherwise they are drawn
// once from the warps themselves (a sample outline warped by each preset
// with its default strength) and registered under their names.
#include <QAbstractButton>
#include <QImage>
#include <QString>

#include <cstdint>
#include <optional>

class VLSharpImageView;

class VLTransformCell : public QAbstractButton {
 public:
  static constexpr int kCellWidth = 100;
  static constexpr int kCellHeight = 76;
  static constexpr int kPictureWidth = 90;
  static constexpr int kPictureHeight = 60;
  static constexpr int kStripRows = 24;

  explicit VLTransformCell(QWidget* parent = nullptr);

  int64_t tag() const { return tag_; }
  void setTag(int64_t tag);
  bool is3D() const { return is3D_; }
  void set3D(bool is3D);

  // The strip row a tag shows: below 16 the tag itself, 23 and 24 rows 16
  // and 17, other tags up to 25 the tag plus 2, from 26 on the tag minus 80
  // (100 to 103 give 20 to 23); none for 301 (drawn empty) and for rows
  // outside the strip.
  static std::optional<int> stripRowForTag(int64_t tag);
  // The picture strip of the set, from the bundle or drawn on first use.
  static QImage pictureStrip(bool is3D);
  // The picture of a layer without a warp ("2d_no_transform" or
  // "3d_no_transform"), from the bundle or drawn on first use.
  static QImage noWarpPicture(bool is3D);
  // Makes the picture well show the picture of the warp type its index holds
  // (its strip row), or the no-warp picture for a type without one.
  static void showWarpPictures(VLSharpImageView& view, bool is3D);
  static QString stripName(bool is3D) { return is3D ? QStringLiteral("transforms_3D") : QStringLiteral("transforms_2D"); }

  QSize sizeHint() const override { return {kCellWidth, kCellHeight}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int64_t tag_ = 0;
  bool is3D_ = false;
};
