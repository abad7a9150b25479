/*
 * Shows the style packages of a folder as a grid of preview pictures, or of names where no picture
 * can be read, and lets them be clicked or dragged. setFolder deals sorted paths out to the cells,
 * and painting builds each preview on demand. A width change of the parent arrives through the
 * event filter and refits cell size, then column count, then gaps. The cells form one list, row by
 * row, whose length must stay rows_ times columns_; renew and removeRow keep it so. A press leads
 * either to a click that posts a notification or to a drag carrying an archived file URL.
 */
#include "Browsers/VLStyleTemplateMatrix.h"

#include <QCollator>
#include <QDir>
#include <QDrag>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontInfo>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <filesystem>

#include "ArchiveKeys.h"
#include "Canvas/VLViewInsertion.h"
#include "Canvas/VLViewPasteboard.h"
#include "Platform/Foundation/KeyedArchive.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Graphics/BitmapImageRep.h"
#include "Platform/Graphics/Image.h"
#include "VLNotifications.h"
#include "VelloraImageAdditions.h"

namespace fs = std::filesystem;

namespace {

constexpr double kLayoutSpacing = 4;  // the spacing the column maths assume

// One runner is shared by every grid. While it is empty, mouseMoveEvent executes the drag itself.
VLStyleTemplateMatrix::DragRunner& dragRunner() {
  static VLStyleTemplateMatrix::DragRunner runner;
  return runner;
}

QFont titleFont() {
  QFont font(QStringLiteral("Aldine721 BT"));
  font.setBold(true);
  font.setPointSizeF(30);
  // The fallback replaces the whole font, bold included, so the size has to be set again.
  if (!QFontInfo(font).exactMatch()) {
    font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSizeF(30);
  }
  return font;
}

}  // namespace

// --- cell -------------------------------------------------------------------------------

std::unique_ptr<VLStyleTemplateCell> VLStyleTemplateCell::cellWithFullPath(const std::string& path) {
  auto cell = std::make_unique<VLStyleTemplateCell>();
  cell->setFullPath(path);
  return cell;
}

// The preview is dropped even when the path is unchanged. fitCellSizeToWidth relies on this,
// setting a cell's own path again to force a new preview.
void VLStyleTemplateCell::setFullPath(std::optional<std::string> path) {
  if (path != pathToXMLFile_) {
    pathToXMLFile_ = std::move(path);
    name_ = pathToXMLFile_ ? QFileInfo(QString::fromStdString(*pathToXMLFile_)).completeBaseName() : QString();
  }
  preview_ = QImage();
}

// Gives a null image when the path is missing, lacks the exact ".vlstyle" extension or yields no
// bitmap. A picture that already fits comes back unscaled, so small ones are never enlarged.
QImage VLStyleTemplateCell::previewImageForFittingInSize(QSizeF size) const {
  if (!pathToXMLFile_ || pathToXMLFile_->empty() || fs::path(*pathToXMLFile_).extension() != ".vlstyle") return {};
  const fs::path package(*pathToXMLFile_);
  const std::vector<std::string> candidates = {(package / "Quicklook" / "Preview.png").string(),
                                               (package / "Preview" / "Sample.png").string(),
                                               (package / "Preview" / "preview.png").string(),
                                               (package / "Quicklook" / "Thumbnail.jpg").string()};
  const std::shared_ptr<vl::Image> image = VelloraImageAdditions::imageFromPathArray(candidates);
  const std::shared_ptr<vl::BitmapImageRep> bitmap = image ? VelloraImageAdditions::bitmap(*image) : nullptr;
  if (!bitmap) return {};
  QImage picture = bitmap->toQImage();
  const QSizeF natural = QSizeF(image->size().width, image->size().height);
  if (natural.width() <= size.width() && natural.height() <= size.height()) return picture;
  // The smaller ratio wins so that both sides fit: 300 x 200 into 200 x 150 takes 0.667, not 0.75.
  const double scale = std::min(size.width() / natural.width(), size.height() / natural.height());
  // The fitted rectangle, rounded outward to whole points.
  const double w = natural.width() * scale, h = natural.height() * scale;
  // The rounding depends on where the centred picture would lie. In the 300 x 200 example the
  // height becomes 133.33 from y = 8.33 to 141.67, which rounds outward to 8 and 142, so 134
  // points.
  const double x = (size.width() - w) / 2, y = (size.height() - h) / 2;
  const QSize fitted(int(std::ceil(x + w) - std::floor(x)), int(std::ceil(y + h) - std::floor(y)));
  return picture.scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

void VLStyleTemplateCell::makePreviewForFittingInSize(QSizeF size) {
  QImage made = previewImageForFittingInSize(size);
  // A failed attempt leaves the present preview as it was.
  if (!made.isNull()) preview_ = std::move(made);
}

// Makes the preview on first use, so merely asking for the frame can read files. A cell without a
// path has an empty frame.
QRectF VLStyleTemplateCell::pictureFrame(const QRectF& frame) {
  if (!pathToXMLFile_) return {};
  if (preview_.isNull()) makePreviewForFittingInSize(frame.size());
  if (!preview_.isNull()) {
    // The preview is centred and its corner rounded up to a whole point: in a frame at x = 10 and
    // 200 wide, a 101 wide picture starts at 59.5, hence 60.
    const QSizeF size = preview_.deviceIndependentSize();
    return {QPointF(std::ceil(frame.x() + (frame.width() - size.width()) * 0.5),
                    std::ceil(frame.y() + (frame.height() - size.height()) * 0.5)),
            size};
  }
  // Without a preview the frame is that of the name, as wide as its text and starting 40 points
  // above the cell's bottom.
  const QFontMetricsF metrics(titleFont());
  const double width = metrics.horizontalAdvance(name_);
  return {frame.center().x() - width / 2, frame.bottom() - 40, width, metrics.height()};
}

void VLStyleTemplateCell::drawInteriorWithFrame(QPainter& painter, const QRectF& frame, bool highlighted) {
  if (highlighted) {
    QPainterPath mark;
    mark.addRoundedRect(frame.adjusted(2, 2, -2, -2), 8, 8);
    painter.fillPath(mark, QColor::fromRgbF(0.7f, 0.7f, 0.7f, 0.2f));
  }
  // This must come before the test of preview_, because pictureFrame is what fills it.
  const QRectF picture = pictureFrame(frame);
  if (picture.isEmpty()) return;
  if (!preview_.isNull()) {
    painter.save();
    // Darken keeps the darker of picture and background, so the grey mark painted beneath shows
    // through the white parts of a highlighted preview.
    painter.setCompositionMode(highlighted ? QPainter::CompositionMode_Darken : QPainter::CompositionMode_SourceOver);
    painter.drawImage(picture, preview_);
    painter.restore();
    return;
  }
  painter.save();
  painter.setFont(titleFont());
  painter.setPen(QColor::fromRgbF(0.5f, 0.5f, 0.5f));
  painter.drawText(QRectF(frame.left(), picture.top(), frame.width(), picture.height()), Qt::AlignHCenter | Qt::AlignTop, name_);
  painter.restore();
}

// --- grid -------------------------------------------------------------------------------

VLStyleTemplateMatrix::VLStyleTemplateMatrix(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::StrongFocus);
  setAccessibleName(QStringLiteral("Styles"));
  // The grid has to watch its parent, since its columns follow the parent's width and not its own.
  if (parent) parent->installEventFilter(this);
  renew(15, 1);
  sizeToCells();
}

VLStyleTemplateMatrix::~VLStyleTemplateMatrix() = default;

void VLStyleTemplateMatrix::setDragRunner(DragRunner runner) { dragRunner() = std::move(runner); }

void VLStyleTemplateMatrix::renew(int rows, int columns) {
  // Cells keep their order, row by row.
  rows_ = std::max(0, rows);
  columns_ = std::max(0, columns);
  const size_t count = size_t(rows_) * size_t(columns_);
  while (cells_.size() < count) cells_.push_back(std::make_unique<VLStyleTemplateCell>());
  // Shrinking destroys the cells at the end, so pointers got from cellAtRow do not outlive a renew
  // that drops them.
  cells_.resize(count);
  auto inside = [&](const std::optional<std::pair<int, int>>& rc) {
    return rc && rc->first < rows_ && rc->second < columns_;
  };
  // A selection or highlight outside the new grid is cleared, so that later lookups by row and
  // column find a cell.
  if (!inside(selected_)) selected_.reset();
  if (!inside(highlighted_)) highlighted_.reset();
}

// The index counts row by row: row 2, column 1 of a 3 column grid is cell 7. Out of bounds gives
// null.
VLStyleTemplateCell* VLStyleTemplateMatrix::cellAtRow(int row, int column) const {
  if (row < 0 || column < 0 || row >= rows_ || column >= columns_) return nullptr;
  return cells_[size_t(row * columns_ + column)].get();
}

void VLStyleTemplateMatrix::setCellSize(QSizeF size) {
  designCellSize_ = size;
  fitCellSizeToWidth(parentWidget() ? parentWidget()->width() : width());
  sizeToCells();
  update();
}

void VLStyleTemplateMatrix::fitCellSizeToWidth(double width) {
  // In a scroll area, the room beside its vertical scroller, shown or not,
  // so that showing it never re-fits the cells (and hiding it again); read
  // from the area itself, whose viewport a hidden area sizes only later.
  if (auto* scroll = parentWidget() ? qobject_cast<QScrollArea*>(parentWidget()->parentWidget()) : nullptr;
      scroll && scroll->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff)
    width = scroll->contentsRect().width() -
            scroll->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, scroll->verticalScrollBar());
  // Fitting starts from the design size, not the current one, so cells shrunk for a narrow parent
  // grow back when it widens.
  QSizeF fitted = designCellSize_;
  const double room = std::floor(width - kCellShift);
  // The height shrinks in proportion: a 200 x 100 design in a room of 150 becomes 150 x 75. With
  // no room at all the design size stays.
  if (room > 0 && fitted.width() > room) fitted = QSizeF(room, std::floor(fitted.height() * room / fitted.width()));
  // Leaving early keeps the previews already made.
  if (fitted == cellSize_) return;
  cellSize_ = fitted;
  // Previews were fitted to the old size.
  for (const auto& cell : cells_) cell->setFullPath(cell->fullPath());
}

QRectF VLStyleTemplateMatrix::pictureFrameAtRow(int row, int column) {
  VLStyleTemplateCell* cell = cellAtRow(row, column);
  return cell ? cell->pictureFrame(cellFrameAtRow(row, column)) : QRectF();
}

void VLStyleTemplateMatrix::setFolder(const std::string& folder) {
  // Packages may be folders or plain files, so both are listed; hidden entries are not.
  QStringList names = QDir(QString::fromStdString(folder)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
  names.erase(std::remove_if(names.begin(), names.end(),
                             [](const QString& n) { return QFileInfo(n).suffix() != QLatin1String("vlstyle"); }),
              names.end());
  QCollator collator;
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  std::sort(names.begin(), names.end(), [&](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });
  countImages_ = size_t(names.size());
  const int columns = std::max(1, columns_);
  // Rows are rounded up: 7 styles in 3 columns need (7 + 2) / 3 = 3 rows. The two spare cells get
  // no path and stay blank.
  renew(int((countImages_ + size_t(columns) - 1) / size_t(columns)), columns);
  for (size_t i = 0; i < cells_.size(); ++i)
    cells_[i]->setFullPath(i < countImages_ ? std::optional<std::string>((fs::path(folder) / names[qsizetype(i)].toStdString()).string())
                                            : std::nullopt);
  sizeToCells();
  update();
}

QRectF VLStyleTemplateMatrix::cellFrameAtRow(int row, int column) const {
  return QRectF(kCellShift + column * (cellSize_.width() + spacing_.width()), row * (cellSize_.height() + spacing_.height()),
                cellSize_.width(), cellSize_.height());
}

// Returns false between cells and leaves row and column untouched. Frames include their edges, so
// where two touch, the first in row order wins.
bool VLStyleTemplateMatrix::getRowColumnForPoint(int* row, int* column, QPointF point) const {
  for (int r = 0; r < rows_; ++r)
    for (int c = 0; c < columns_; ++c)
      if (cellFrameAtRow(r, c).contains(point)) {
        *row = r;
        *column = c;
        return true;
      }
  return false;
}

void VLStyleTemplateMatrix::sizeToCells() {
  // Gaps lie only between cells, so 3 columns count 2 of them.
  const double w = columns_ > 0 ? columns_ * cellSize_.width() + (columns_ - 1) * spacing_.width() : 0;
  const double h = rows_ > 0 ? rows_ * cellSize_.height() + (rows_ - 1) * spacing_.height() : 0;
  const QSize size(int(std::ceil(w + kCellShift)), int(std::ceil(h)));
  // The minimum keeps a layout from squeezing the grid below its cells.
  setMinimumSize(size);
  resize(size);
}

double VLStyleTemplateMatrix::fitMatrixWithSize(double width, double oldWidth, bool liveResize) {
  // The cell size must be settled first, as the column count is worked out from it.
  fitCellSizeToWidth(width);
  int n = int(std::floor(width / (cellSize_.width() + spacing_.width())));
  // A nearly complete extra column is granted. With 200 point cells and gaps of 4, a width of 800
  // holds 3 columns and leaves 188; that exceeds 0.8 * 204 = 163.2, so there are 4.
  const double leftover = std::trunc(width - (cellSize_.width() + kLayoutSpacing) * n);
  if (n == 0 || leftover > 0.8 * (cellSize_.width() + kLayoutSpacing)) ++n;
  if (liveResize) {
    // During a live resize, widening never removes columns and narrowing never adds them.
    if (width >= oldWidth) n = std::max(n, columns_);
    else n = std::min(n, columns_);
  }
  if (n != columns_ && n > 0) {
    // The paths are saved before renew, which may drop cells, and then dealt out again in the same
    // order.
    std::vector<std::optional<std::string>> paths;
    for (const auto& cell : cells_) paths.push_back(cell->fullPath());
    renew(int((countImages_ + size_t(n) - 1) / size_t(n)), n);
    for (size_t i = 0; i < cells_.size(); ++i) cells_[i]->setFullPath(i < paths.size() ? paths[i] : std::nullopt);
  }
  sizeToCells();
  return width;
}

void VLStyleTemplateMatrix::adjustIntercellSpacing() {
  const double width = parentWidget() ? parentWidget()->width() : this->width();
  const int columns = std::max(1, columns_);
  // The width left over is shared among the columns, counting 204 points for each: 1000 points and
  // 4 columns give (1000 - 816) / 4 = 46. The gap never falls below 4.
  spacing_ = QSizeF(std::max(kLayoutSpacing, (width - (200 + kLayoutSpacing) * columns) / columns), kLayoutSpacing);
  sizeToCells();
  update();
}

// The columns come first because the gaps are computed from their number.
void VLStyleTemplateMatrix::resizeWithOldSuperviewSize(double oldWidth) {
  fitMatrixWithSize(parentWidget() ? parentWidget()->width() : width(), oldWidth, true);
  adjustIntercellSpacing();
}

bool VLStyleTemplateMatrix::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) {
    const auto* resize = static_cast<QResizeEvent*>(event);
    // Changes of height alone are ignored, as the layout depends only on width.
    if (resize->size().width() != resize->oldSize().width()) resizeWithOldSuperviewSize(resize->oldSize().width());
  }
  return QWidget::eventFilter(watched, event);
}

bool VLStyleTemplateMatrix::event(QEvent* event) {
  // At this point the old parent is still set, so the filter can be taken off it; ParentChange
  // arrives once the new one is in place.
  if (event->type() == QEvent::ParentAboutToChange && parentWidget()) parentWidget()->removeEventFilter(this);
  if (event->type() == QEvent::ParentChange && parentWidget()) parentWidget()->installEventFilter(this);
  return QWidget::event(event);
}

// Does not call selectionDidChange_, unlike a click.
void VLStyleTemplateMatrix::deselectAllCells() {
  selected_.reset();
  highlighted_.reset();
  update();
}

void VLStyleTemplateMatrix::removeRow(int row) {
  if (row < 0 || row >= rows_ || columns_ == 0) return;
  cells_.erase(cells_.begin() + row * columns_, cells_.begin() + (row + 1) * columns_);
  --rows_;
  // Paths are recounted because a last row may be partly blank: with 7 styles in 3 columns,
  // removing it takes away one style, not three.
  countImages_ = size_t(std::count_if(cells_.begin(), cells_.end(), [](const auto& c) { return c->fullPath().has_value(); }));
  if (selected_ && selected_->first == row) selected_.reset();
  if (highlighted_ && highlighted_->first == row) highlighted_.reset();
  sizeToCells();
  update();
}

void VLStyleTemplateMatrix::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  for (int r = 0; r < rows_; ++r)
    for (int c = 0; c < columns_; ++c) {
      const QRectF frame = cellFrameAtRow(r, c);
      // Cells outside the region to repaint are skipped, which also puts off loading their
      // previews until they come into view.
      if (!event->region().intersects(frame.toAlignedRect())) continue;
      cellAtRow(r, c)->drawInteriorWithFrame(painter, frame, highlighted_ == std::make_pair(r, c));
    }
}

std::unique_ptr<QMimeData> VLStyleTemplateMatrix::dragData(int row, int column) const {
  const VLStyleTemplateCell* cell = cellAtRow(row, column);
  if (!cell || !cell->fullPath()) return nullptr;
  // Links are resolved here. The result is empty when the file does not exist, and then the stored
  // path is used.
  QString path = QFileInfo(QString::fromStdString(*cell->fullPath())).canonicalFilePath();
  if (path.isEmpty()) path = QString::fromStdString(*cell->fullPath());
  const std::optional<vl::Data> archive = vl::KeyedArchive::archivedDataWithRootObjectOfClass(
      vl::Value(QUrl::fromLocalFile(path).toString().toStdString()), "NSURL");
  if (!archive) return nullptr;
  auto data = std::make_unique<QMimeData>();
  data->setData(VLViewPasteboard::mimeType(StyleTemplateURLPBoardType),
                QByteArray(reinterpret_cast<const char*>(archive->data()), qsizetype(archive->size())));
  return data;
}

void VLStyleTemplateMatrix::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  pressed_.reset();
  dragStarted_ = false;
  int row = 0, column = 0;
  if (!getRowColumnForPoint(&row, &column, event->position())) return;
  // Blank cells cannot be pressed, which is why mouseReleaseEvent can read the path without a
  // check.
  if (!cellAtRow(row, column)->fullPath()) return;
  pressed_ = std::make_pair(row, column);
  pressPoint_ = event->position();
  highlighted_ = pressed_;
  update();
}

void VLStyleTemplateMatrix::mouseMoveEvent(QMouseEvent* event) {
  if (!pressed_ || dragStarted_ || !(event->buttons() & Qt::LeftButton)) return;
  const QPointF delta = event->position() - pressPoint_;
  if (std::hypot(delta.x(), delta.y()) <= kDragThreshold) return;
  dragStarted_ = true;
  const std::pair<int, int> cell = *pressed_;
  // Forgetting the press keeps the release after a drag from counting as a click.
  pressed_.reset();
  std::unique_ptr<QMimeData> data = dragData(cell.first, cell.second);
  if (highlighted_ == cell) highlighted_.reset();
  update();
  if (!data) return;
  auto* drag = new QDrag(this);
  // The drag takes ownership of the data.
  drag->setMimeData(data.release());
  const QRectF inset = cellFrameAtRow(cell.first, cell.second).adjusted(6, 6, -6, -6);
  VLStyleTemplateCell* c = cellAt(cell);
  QImage picture = c->preview().isNull() ? c->previewImageForFittingInSize(inset.size()) : c->preview();
  if (!picture.isNull()) {
    drag->setPixmap(QPixmap::fromImage(picture));
    const QSizeF size = picture.deviceIndependentSize();
    // The picture sits centred on the bottom edge of the inset frame. The hot spot is the press
    // point measured from its corner, so a press 30 right of and 40 below that corner gives (30,
    // 40).
    const QPointF topLeft(inset.center().x() - size.width() / 2, inset.bottom() - size.height());
    drag->setHotSpot((pressPoint_ - topLeft).toPoint());
  }
  if (dragRunner()) dragRunner()(*drag);
  else drag->exec(Qt::CopyAction);
  drag->deleteLater();
}

// The release point is not checked: a press that never became a drag counts as a click on the
// pressed cell.
void VLStyleTemplateMatrix::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !pressed_ || dragStarted_) return;
  const std::pair<int, int> cell = *pressed_;
  pressed_.reset();
  if (!editableCells_) highlighted_.reset();
  // The selection is set before the notification and the callback, so both find the new one; the
  // notification goes first.
  selected_ = cell;
  update();
  using Keys = VLViewInsertion::ContentItemKeys;
  vl::Dictionary info{{"DataType", vl::Value("Template")},
                      {Keys::Filenames, vl::Value(vl::Array{vl::Value(*cellAt(cell)->fullPath())})}};
  vl::NotificationCenter::defaultCenter().postNotification(VLReplaceContentDataNotification, window(), vl::Value(std::move(info)));
  if (selectionDidChange_) selectionDidChange_(this);
}
