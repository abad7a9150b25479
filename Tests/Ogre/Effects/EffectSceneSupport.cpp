#include "Ogre/Effects/EffectSceneSupport.h"

#include <QFile>
#include <QPainter>

#include "Core3/VL3GlowUnit3D.h"
#include "Ogre/VL3Renderer3D.h"
#include "Support/Test3DLook.h"
#include "Support/TestText.h"

namespace vltest {

EffectScene::EffectScene(const std::string& text, double fontSize) {
  VL3Renderer3D::sharedRenderer3D();
  source = VL3TextDataSource::initWithText(dejaVuText(text, fontSize));
  layer = std::make_shared<VL3Layer>();
  layer->init3D();
  layer->setDataSource(source);
  provider = layer->dataProvider3D();
  scene = layer->styleUnit3D();
  warmLitLook(*scene);
}

QImage EffectScene::render(int width, int height, QImage* glow) {
  // The layer inside a margin, so the shadow and the glow show around it.
  // Placed once per picture size: the object is fitted into the first
  // rectangle, and a later one would scale it by its diagonal.
  if (width != placedWidth_ || height != placedHeight_) {
    layer->setBounds(vl::Rect(width * 0.1, height * 0.1, width * 0.8, height * 0.8));
    placedWidth_ = width;
    placedHeight_ = height;
  }
  VLLayerPixels pixels;
  if (!scene->renderToTextureInRect(vl::Rect(0, 0, width, height), 1, nullptr, nullptr, &pixels)) return {};
  if (glow) *glow = imageOfPixels(scene->glowUnit()->renderPixels());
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
