/*
 * A picture button that can take a picture from the clipboard or a file and hand its own to the
 * clipboard. paste() and showImagePicker() both end in takeImage(), which limits the size, shows
 * the picture and then tells the delegate, so the two ways in behave alike from there on. Deleting
 * is only requested: the button keeps its picture until the delegate changes it.
 */
#include "Controls/QEFPopUpImageView.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QFile>
#include <QFileDialog>
#include <QImageReader>
#include <QImageWriter>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>

#include "Controls/VLSkin.h"
#include "Platform/Foundation/Log.h"

namespace {

constexpr const char* kTIFFType = "image/tiff";

// One chooser is shared by all the buttons; returning a reference lets setFileChooser replace it
// for later calls.
QEFPopUpImageView::FileChooser& fileChooser() {
  static QEFPopUpImageView::FileChooser chooser = [](QWidget* parent) {
    QStringList patterns;
    for (const QByteArray& format : QImageReader::supportedImageFormats())
      patterns << QStringLiteral("*.") + QString::fromLatin1(format);
    return QFileDialog::getOpenFileName(parent, QObject::tr("Select Image"), QString(),
                                        QObject::tr("Images (%1)").arg(patterns.join(QLatin1Char(' '))));
  };
  return chooser;
}

// An empty result means the format could not be written, for instance because the image plugin is
// not there.
QByteArray encoded(const QImage& image, const char* format) {
  QByteArray data;
  QBuffer buffer(&data);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, format);
  if (!writer.write(image)) return {};
  return data;
}

}  // namespace

QEFPopUpImageView::QEFPopUpImageView(const QString& title, QWidget* parent) : VLSharpButton(title, parent) {
  setMouseTracking(true);
  setAttribute(Qt::WA_Hover);
}

QEFPopUpImageView::~QEFPopUpImageView() = default;

void QEFPopUpImageView::setDataSource(SampleImageSource source, const QString& namesSelector,
                                      const QString& imageForNameSelector) {
  dataSource_ = std::move(source);
  namesSelector_ = namesSelector;
  imageForNameSelector_ = imageForNameSelector;
}

void QEFPopUpImageView::setHovered(bool hovered) {
  hovered_ = hovered;
  update();
}

QString QEFPopUpImageView::categoryForTitle(const QString& title) {
  if (title == QLatin1String("Fill")) return QStringLiteral("FILL");
  if (title == QLatin1String("Stroke")) return QStringLiteral("STROKE");
  if (title == QLatin1String("Shadow/Glow")) return QStringLiteral("SHADOW");
  return {};
}

// An unknown title gives an empty category, and the source is still asked.
void QEFPopUpImageView::updateImage() {
  if (dataSource_) setImage(dataSource_(categoryForTitle(categoryTitle_)));
}

void QEFPopUpImageView::copy() {
  if (image().isNull()) return;
  auto* mime = new QMimeData;
  const QByteArray tiff = encoded(image(), "tiff");
  // Without a TIFF writer the picture still goes out as image data, which paste() falls back on.
  if (!tiff.isEmpty()) mime->setData(kTIFFType, tiff);
  mime->setImageData(image());
  // The clipboard takes ownership of mime.
  QApplication::clipboard()->setMimeData(mime);
}

void QEFPopUpImageView::cut() {
  // Copying comes first, since the delegate may remove the picture.
  copy();
  deleteImage();
}

void QEFPopUpImageView::deleteImage() {
  if (delegate_.deleteInImageView) delegate_.deleteInImageView(this);
}

bool QEFPopUpImageView::limitToSize(QImage& image, QSizeF maxSize) {
  const QSizeF size = VLSkin::size(image);
  const bool wider = maxSize.width() > 0 && maxSize.width() < size.width();
  const bool taller = maxSize.height() > 0 && maxSize.height() < size.height();
  if (!wider && !taller) return false;
  // The smaller factor of the directions that have a limit.
  double factor = 1;
  // A limit of 100 x 100 on 400 x 200 gives 0.25 and 0.5; taking 0.25 yields 100 x 50. Starting
  // from 1 means it never enlarges.
  if (maxSize.width() > 0) factor = std::min(factor, maxSize.width() / size.width());
  if (maxSize.height() > 0) factor = std::min(factor, maxSize.height() / size.height());
  const double dpr = image.devicePixelRatio();
  // The factor applies to pixels, and at least 1 is kept each way: a height of 2 at factor 0.1
  // would round to 0 and give a null image.
  const QSize pixels(std::max(1, qRound(image.width() * factor)), std::max(1, qRound(image.height() * factor)));
  image = image.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  image.setDevicePixelRatio(dpr);
  return true;
}

void QEFPopUpImageView::showImageOnButton(QEFPopUpImageView* button, const QImage& image) {
  if (button) button->setImage(image);
}

void QEFPopUpImageView::takeImage(QImage image, QByteArray data) {
  // The bytes must describe the picture shown, so after scaling the original data gives way to a
  // new PNG.
  if (limitToSize(image, maxSize_)) data = encoded(image, "png");
  setImage(image);
  // Only one of the two is told, the data receiver first.
  if (delegate_.didChangeToImageData)
    delegate_.didChangeToImageData(this, data);
  else if (delegate_.didChangeToImage)
    delegate_.didChangeToImage(this, image);
}

void QEFPopUpImageView::paste() {
  const QMimeData* mime = QApplication::clipboard()->mimeData();
  QByteArray data;
  QImage picture;
  if (mime && mime->hasFormat(kTIFFType)) {
    data = mime->data(kTIFFType);
    picture.loadFromData(data);
  }
  // Without a TIFF reader the same picture may come in another form.
  if (picture.isNull() && mime && mime->hasImage()) {
    picture = qvariant_cast<QImage>(mime->imageData());
    // Replaces any TIFF bytes that could not be read, so data and picture match.
    data = encoded(picture, "png");
  }
  if (picture.isNull()) {
    QApplication::beep();
    return;
  }
  takeImage(picture, data);
}

void QEFPopUpImageView::showImagePicker() {
  const QString path = fileChooser()(this);
  if (path.isEmpty()) return;
  QFile file(path);
  QByteArray data;
  if (file.open(QIODevice::ReadOnly)) data = file.readAll();
  // The format is recognised from the bytes, not from the file name.
  QImage picture;
  if (!picture.loadFromData(data)) VLLog("Preset picture: cannot read the picture %s", qPrintable(path));
  takeImage(picture, data);
}

void QEFPopUpImageView::setFileChooser(FileChooser chooser) { fileChooser() = std::move(chooser); }

void QEFPopUpImageView::keyPressEvent(QKeyEvent* event) {
  const bool keypadDecimal = (event->modifiers() & Qt::KeypadModifier) &&
                             (event->key() == Qt::Key_Period || event->key() == Qt::Key_Comma);
  // Accepted and dropped here, so neither the base button nor a parent widget acts on them.
  if (keypadDecimal || event->key() == Qt::Key_Delete) {
    event->accept();
    return;
  }
  if (event->matches(QKeySequence::Copy)) return copy();
  if (event->matches(QKeySequence::Cut)) return cut();
  if (event->matches(QKeySequence::Paste)) return paste();
  VLSharpButton::keyPressEvent(event);
}

void QEFPopUpImageView::enterEvent(QEnterEvent* event) {
  setHovered(true);
  VLSharpButton::enterEvent(event);
}

void QEFPopUpImageView::leaveEvent(QEvent* event) {
  setHovered(false);
  VLSharpButton::leaveEvent(event);
}

void QEFPopUpImageView::paintEvent(QPaintEvent* event) {
  VLSharpButton::paintEvent(event);
  if (!hovered_ || !isEnabled()) return;
  QPainter painter(this);
  painter.fillRect(QRectF(rect()).adjusted(1, 1, -1, -1), VLSkin::white(1, 0.06));
}
