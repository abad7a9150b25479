#pragma once
// Helpers of the control tests: waiting for the event loop, pictures of one
// colour, a widget's own drawing, and colours compared at 8 bits.
#include <QApplication>
#include <QColor>
#include <QElapsedTimer>
#include <QImage>
#include <QWidget>
#include <cstdlib>
#include <functional>

namespace vltest {

// Runs the event loop until done() or the time is up; answers done().
inline bool waitFor(const std::function<bool()>& done, int ms = 3000) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 5);
  return done();
}

inline QImage solid(QSize size, QColor colour) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(colour);
  return image;
}

// What the widget and its children draw, over a transparent ground.
inline QImage renderWidget(QWidget& w, double dpr = 1) {
  QImage image(w.size() * dpr, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(dpr);
  image.fill(Qt::transparent);
  w.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  return image;
}

// The same colour at 8 bits per channel, within one level.
inline bool nearColour(QRgb pixel, QColor colour) {
  const QRgb c = colour.rgba();
  return std::abs(qRed(pixel) - qRed(c)) <= 1 && std::abs(qGreen(pixel) - qGreen(c)) <= 1 &&
         std::abs(qBlue(pixel) - qBlue(c)) <= 1 && std::abs(qAlpha(pixel) - qAlpha(c)) <= 1;
}

}  // namespace vltest
