/*
 * Keeps one grid entry and takes its miniature from not asked, through pending, to made. Drawing
 * drives this: a cell without a picture asks its matrix, passing its path and generation, and the
 * answer comes back through miniImageArrived, which stores it and has the cell redrawn. A new file
 * or a dropped preview resets the state and raises the generation, which tells old requests from
 * new ones. makeMiniImage is static and touches no cell.
 */
#include "Browsers/VLShaderCell.h"

#include <QFontMetricsF>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

#include "Browsers/VLShaderMatrix.h"
#include "Controls/VLSkin.h"
#include "Filters/VLEffectFilters.h"
#include "Filters/VLShaderCalculator.h"
#include "Platform/Foundation/Bundle.h"
#include "VLPreferencesController.h"
#include "VelloraColorAdditions.h"
#include "VelloraStringAdditions.h"

namespace {

namespace Paths = VelloraStringAdditions;

constexpr double kTitlePoints = 10;

// The character after the prefix must be a slash, so "/a/Custom2/x.xml" does not count as lying in
// "/a/Custom". The folder itself does not count either.
bool liesInFolder(const std::string& path, std::string folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return !folder.empty() && path.size() > folder.size() + 1 && path.compare(0, folder.size(), folder) == 0 &&
         path[folder.size()] == '/';
}

QImage squared(const QImage& image, int pixels) {
  if (image.isNull()) return {};
  return image.scaled(pixels, pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

}  // namespace

void VLShaderCell::setFullPath(const std::string& path, const std::string& title) {
  // Setting the same path again changes the title only and keeps the finished miniature or the
  // request under way.
  if (path != fullPath_) {
    miniImage_ = QImage();
    pending_ = false;
    tried_ = false;
    isCustomImage_ = -1;
    ++generation_;
  }
  fullPath_ = path;
  title_ = title;
}

std::string VLShaderCell::displayTitle() const {
  const std::string name = Paths::deletingPathExtension(title_);
  if (liesInFolder(fullPath_, VLPreferencesController::folderCustomShaders())) return name;
  return vl::Bundle::mainBundle().localizedString(name, {}, VLShaderMatrix::kShadersTable);
}

bool VLShaderCell::isCustomImage() const {
  // The file is examined once and the answer kept. With an empty path the state stays at -1, so a
  // path set later is still examined.
  if (isCustomImage_ < 0 && !fullPath_.empty())
    isCustomImage_ = Paths::hasImageExtention(fullPath_) || VLShaderCalculator::isCustomImageForXmlFile(fullPath_);
  return isCustomImage_ == 1;
}

void VLShaderCell::removePreview() {
  miniImage_ = QImage();
  // A job may still be running here; the raised generation marks its result as outdated while the
  // cell is free to ask again.
  pending_ = false;
  tried_ = false;
  ++generation_;
}

QRectF VLShaderCell::rectTitleByFrame(const QRectF& frame) {
  return {frame.x() + 5, frame.y() + frame.height() - 18, frame.width() - 10, 15};
}

QRectF VLShaderCell::ballRectByFrame(const QRectF& frame) {
  // The ball sits 8 points above the centre to leave room for the title. A frame of 80 x 90 at the
  // origin gives a square at (7.5, 4.5) with side 65, and after the inset (10.5, 7.5) with side
  // 59.
  const QRectF ball(frame.x() + (frame.width() - kMiniSide) / 2, frame.y() + (frame.height() - kMiniSide) / 2 - 8,
                    kMiniSide, kMiniSide);
  return ball.adjusted(3, 3, -3, -3);
}

QImage VLShaderCell::makeMiniImage(const std::string& path, int pixels, bool* isCustomImage) {
  if (isCustomImage) *isCustomImage = false;
  if (path.empty()) return {};
  if (Paths::hasImageExtention(path)) {
    if (isCustomImage) *isCustomImage = true;
    QImageReader reader(QString::fromStdString(path));
    // Scaling while decoding avoids holding a large picture in full. For 130 pixels, a 4000 x 2000
    // picture is read at 260 x 130, and squared then stretches it to 130 x 130. boundedTo keeps
    // the reader from enlarging small pictures.
    const QSize size = reader.size();
    if (size.isValid() && !size.isEmpty())
      reader.setScaledSize(size.scaled(QSize(pixels, pixels), Qt::KeepAspectRatioByExpanding).boundedTo(size));
    return squared(reader.read(), pixels);
  }
  // Balls are rendered by filter name, maybe before any layer has made the
  // program's filters known (registering is once only and thread-safe).
  VLEffectFilters::registerFilters();
  // The calculator keeps the preset it read: one per worker thread.
  thread_local std::shared_ptr<VLShaderCalculator> calculator = std::make_shared<VLShaderCalculator>();
  const bool imagePreset = VLShaderCalculator::isCustomImageForXmlFile(path);
  if (isCustomImage) *isCustomImage = imagePreset;
  vl::ImagePtr mini = calculator->getMiniImageForXmlFile(path);
  if (!mini) {
    if (const vl::FilterImagePtr ball = calculator->getImageForXmlFile(path))
      if (const vl::ImagePtr rendered = VLShaderCalculator::createNSImageForCIImage(ball))
        mini = imagePreset ? rendered : calculator->createMiniature(*rendered);
  }
  if (!mini) return {};
  return squared(VLSkin::fromImage(*mini), pixels);
}

void VLShaderCell::requestMiniImage() {
  if (pending_ || tried_ || fullPath_.empty() || !parentMatrix_) return;
  // Set before the request goes out, so that an answer arriving during the call is not
  // overwritten.
  pending_ = true;
  parentMatrix_->requestMiniImage(fullPath_, generation_);
}

void VLShaderCell::miniImageArrived(const QImage& image, bool isCustomImage) {
  pending_ = false;
  isCustomImage_ = isCustomImage ? 1 : 0;
  miniImage_ = image;
  // A preset whose ball does not read keeps its title only and is not asked again.
  tried_ = true;
  // A picture 130 pixels wide gets ratio 2, which makes it 65 points wide.
  if (!miniImage_.isNull()) miniImage_.setDevicePixelRatio(miniImage_.width() / kMiniSide);
  if (parentMatrix_) parentMatrix_->redrawCell(this);
}

void VLShaderCell::drawInteriorWithFrame(QPainter& painter, const QRectF& frame, bool selected, bool rightClicked) {
  if (fullPath_.empty()) return;
  const QRectF ball = ballRectByFrame(frame);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  if (!hasMiniImage()) {
    requestMiniImage();
  } else {
    const QColor selection = VLSkin::sharpSelectionColor();
    QPainterPath highlight;
    // A right click wins over the selection and frames the whole cell instead of the ball. The
    // highlight is painted first so that the ball covers its middle.
    if (rightClicked) highlight.addRoundedRect(frame.adjusted(3, 2, -3, -2), 4, 4);
    else if (selected) highlight.addRoundedRect(ball.adjusted(-3, -3, 3, 3), 4, 4);
    if (!highlight.isEmpty()) {
      // The shadow: (0, -0.3) in y-up points, blur 2, black.
      painter.save();
      painter.translate(0, 0.3);
      painter.fillPath(highlight, QColor(0, 0, 0, 90));
      painter.restore();
      painter.fillPath(highlight, selection);
    }
    QPainterPath oval;
    oval.addEllipse(ball.adjusted(0.5, 0.5, -0.5, -0.5));
    // The inner save confines the oval clip to the picture; otherwise the title below would be
    // clipped away.
    painter.save();
    painter.setClipPath(oval);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(ball, miniImage_);
    painter.restore();
  }
  if (!isEditing_)
    VLSkin::drawCellTitle(painter, rectTitleByFrame(frame), QString::fromStdString(displayTitle()), kTitlePoints, selected);
  painter.restore();
}
