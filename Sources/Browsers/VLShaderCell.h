#pragma once
// VLShaderCell: one shader-ball preset (or image preset) of a shader grid
// (VLShaderMatrix): its file, its title and its 65 x 65 miniature. The
// miniature is made off the main thread (the preset's stored picture, else
// its ball rendered by a shader calculator, or the picture of an image
// preset) and handed to the cell on the main thread, which redraws its grid.
#include <QImage>
#include <QRectF>
#include <QString>
#include <memory>
#include <string>

class QPainter;
class VLShaderCalculator;
class VLShaderMatrix;

class VLShaderCell {
 public:
  static constexpr double kMiniSide = 65;

  VLShaderCell() = default;

  VLShaderMatrix* parentMatrix() const { return parentMatrix_; }
  void setParentMatrix(VLShaderMatrix* matrix) { parentMatrix_ = matrix; }
  // The file and the title (the entry name); the grid's tool tip follows.
  void setFullPath(const std::string& path, const std::string& title);
  const std::string& fullPath() const { return fullPath_; }
  const std::string& title() const { return title_; }
  // The title drawn: without extension, through "LocalizableShaders"
  // unless the preset lies in the custom-shader folder.
  std::string displayTitle() const;
  bool isEditing() const { return isEditing_; }
  void setIsEditing(bool editing) { isEditing_ = editing; }

  // An image preset: a picture file, or a preset file that holds a picture.
  // Known once the miniature was made, or asked for here.
  bool isCustomImage() const;
  const QImage& miniImage() const { return miniImage_; }
  bool hasMiniImage() const { return !miniImage_.isNull(); }
  bool isMiniImagePending() const { return pending_; }
  // The background queue answered (with or without a picture).
  bool isMiniImageMade() const { return tried_; }
  // Drops the miniature; the next drawing asks for it again.
  void removePreview();

  // --- layout (cell frame (x, y, W, H), widget coordinates, y down) ---
  static QRectF rectTitleByFrame(const QRectF& frame);
  static QRectF ballRectByFrame(const QRectF& frame);

  void drawInteriorWithFrame(QPainter& painter, const QRectF& frame, bool selected, bool rightClicked);

  // Makes the miniature of a preset file at the pixel side: the picture of
  // an image preset or picture file, else the stored miniature, else the
  // rendered ball. Null when nothing reads. Any thread (the calculator is
  // the calling thread's own).
  static QImage makeMiniImage(const std::string& path, int pixels, bool* isCustomImage);

 private:
  friend class VLShaderMatrix;
  // Asks the grid's background jobs for the miniature (once).
  void requestMiniImage();
  void miniImageArrived(const QImage& image, bool isCustomImage);
  unsigned generation() const { return generation_; }

  VLShaderMatrix* parentMatrix_ = nullptr;
  std::string fullPath_;
  std::string title_;
  QImage miniImage_;
  mutable int isCustomImage_ = -1;  // -1 not yet known, 0 ball preset, 1 image preset
  bool isEditing_ = false;
  bool pending_ = false;
  bool tried_ = false;  // the miniature was made (or could not be)
  // Bumped when the file changes, so a late miniature of the old file is dropped.
  unsigned generation_ = 0;
};
