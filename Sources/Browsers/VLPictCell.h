#pragma once
// VLPictCell: one picture of a picture grid (VLPictCatalog) with its caption.
// The cell names its file (an absolute path, or a path below the bundle's
// texture-images folder) and loads the picture lazily, the first time it is
// drawn; a ready-made picture counts as loaded at once.
#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <memory>
#include <optional>
#include <string>

#include "Platform/Foundation/Geometry.h"
#include "Platform/Foundation/Value.h"
#include "Platform/Graphics/Image.h"

class QPainter;
class VLPictCatalog;

class VLPictCell {
 public:
  // Keys of a cell's options: how to find its file again through the media library.
  struct OptionKeys {
    static constexpr const char* objectIdentificator = "YPSecurityScopedURLObjectIdentificator";
    static constexpr const char* sourceIdentificator = "YPSecurityScopedURLSourceIdentificator";
  };
  // Caption height and the caption's inset when it is wider than the cell.
  static constexpr double kCaptionHeight = 15;
  static constexpr double kCaptionInset = 4;
  static constexpr double kCaptionPoints = 10;

  VLPictCell() = default;

  VLPictCatalog* parentCatalog() const { return parentCatalog_; }
  void setParentCatalog(VLPictCatalog* catalog) { parentCatalog_ = catalog; }

  const std::optional<std::string>& imageRef() const { return imageRef_; }
  // Replaces the reference and drops the picture, so the next drawing loads
  // the new file; none empties the cell. The cell is no longer loaded.
  void setImageReference(std::optional<std::string> reference);
  // The file as opened through a bookmark: kept, and its path is the reference.
  const std::optional<std::string>& imageRefURL() const { return imageRefURL_; }
  void setImageReferenceURL(const std::string& url);

  const std::optional<std::string>& imageHint() const { return imageHint_; }
  void setImageHint(std::optional<std::string> hint) { imageHint_ = std::move(hint); }
  bool isImageLoaded() const { return isImageLoaded_; }
  void setImageLoaded(bool loaded) { isImageLoaded_ = loaded; }
  const vl::Value& options() const { return options_; }
  void setOptions(vl::Value options) { options_ = std::move(options); }

  const vl::ImagePtr& image() const { return image_; }
  void setImage(vl::ImagePtr image) {
    image_ = std::move(image);
    picture_ = QImage();
  }
  // The picture's size once loaded, else zero.
  vl::Size contentDimensions() const;
  // The reference as a file path: absolute as it is, else below the texture-images folder.
  std::optional<std::string> filePath() const;

  // Loads the picture when it is not loaded yet: a thumbnail of the file at
  // the size, else the file itself (".hpi" files are never opened). Failures
  // are logged; the cell counts as loaded whenever it holds a picture.
  void loadImageIfNeeded(vl::Size thumbnailSize);

  // Draws picture, selection and caption into the cell frame (widget
  // coordinates, y down), loading the picture first when needed.
  void drawInteriorWithFrame(QPainter& painter, const QRectF& frame);

  // --- layout of a cell (D: the cell's drawing rectangle) ---
  // The area the picture is fitted into.
  static QRectF pictureArea(const QRectF& drawingRect);
  // The area fitted to the picture's proportions, centred, scaled up or down.
  static QRectF pictureRect(const QRectF& area, QSizeF pictureSize);
  // The caption of width w: centred when narrower than D, else 4 points in.
  static QRectF captionRect(const QRectF& drawingRect, double captionWidth);
  // Whether the cell is its grid's selected cell.
  bool isSelectedInParent() const;

 private:
  std::optional<std::string> imageRef_;
  std::optional<std::string> imageRefURL_;
  std::optional<std::string> imageHint_;
  bool isImageLoaded_ = false;
  VLPictCatalog* parentCatalog_ = nullptr;
  vl::Value options_;
  vl::ImagePtr image_;
  QImage picture_;  // the picture converted for drawing
};
