#include "Ogre/Effects/EffectSceneSupport.h"

#include <QFile>
#include <QPainter>

#include "Ogre/VL3Renderer3D.h"
#include "Support/TestText.h"

namespace vltest {

EffectScene::EffectScene(const std::string& text, double fontSize) {
  VL3Renderer3D::sharedRenderer3D();
  source = VL3TextDataSource::initWithText(dejaVuText(text, fontSize));
  provider->assignDataSource(source.get());
  scene = std::make_shared<VL3LiveScene3D>(provider, std::weak_ptr<VL3Layer>());
}

QImage EffectScene::render(int width, int height, QImage* glow) {
  VLLayerPixels pixels, glowPixels;
  if (!scene->renderToTexture(width, height, vl::Rect(0, 0, width, height), pixels, &glowPixels)) return {};
  if (glow) *glow = imageOfPixels(glowPixels);
  return imageOfPixels(pixels);
}

QImage imageOfPixels(const VLLayerPixels& pixels) {
  if (pixels.isEmpty()) return {};
  QImage image(pixels.rgba.data(), pixels.width, pixels.height, pixels.width * 4,
               QImage::Format_RGBA8888_Premultiplied);
  return image.copy();
}

QImage overWhite(const QImage& image) {
  QImage out(image.size(), QImage::Format_RGBA8888);
  out.fill(Qt::white);
  QPainter painter(&out);
  painter.drawImage(0, 0, image);
  painter.end();
  return out;
}

size_t engineLogSize() {
  QFile f(QString::fromStdString(VL3Renderer3D::logFilePath()));
  return f.open(QIODevice::ReadOnly) ? size_t(f.size()) : 0;
}

std::string engineLogSince(size_t offset) {
  QFile f(QString::fromStdString(VL3Renderer3D::logFilePath()));
  if (!f.open(QIODevice::ReadOnly)) return {};
  f.seek(qint64(offset));
  return f.readAll().toStdString();
}

}  // namespace vltest
