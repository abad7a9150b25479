// The 3D shadow, focus blur and glow in a real engine scene: the engine
// objects the units make, the compositors on the live viewport and the
// pictures against golden images.
#include <gtest/gtest.h>

#include <OGRE/OgreCompositorChain.h>
#include <OGRE/OgreCompositorManager.h>
#include <OGRE/OgreCompositorInstance.h>
#include <OGRE/OgreHardwarePixelBuffer.h>
#include <OGRE/OgreViewport.h>
#include <algorithm>
#include <OGRE/OgreEntity.h>
#include <OGRE/OgreLight.h>
#include <OGRE/OgreMeshManager.h>
#include <OGRE/OgreSceneManager.h>
#include <OGRE/OgreSceneNode.h>

#include <QImage>
#include <QPainter>
#include <cstdlib>

#include "Core3/VL3FocusUnit3D.h"
#include "Core3/VL3LightingUnit3D.h"
#include "Core3/VL3GlowUnit3D.h"
#include "Core3/VL3ObjectUnit3D.h"
#include "Core3/VL3ShadowUnit3D.h"
#include "Core3/VL3TransformUnit3D.h"
#include "Ogre/Core/QJOgreLock.h"
#include "Ogre/Effects/EffectSceneSupport.h"
#include "Support/GoldenImage.h"

using vltest::EffectScene;

TEST(VL3EffectsExplore, Dump) {
  EffectScene s("Vella");
  s.scene->shadowUnit()->setShowShadow(true);
  QImage glow;
  QImage a = s.render(400, 300, &glow);
  vltest::overWhite(a).save("/tmp/ke-shadow.png");
  {
    QJOgreLocker lock;
    Ogre::Viewport* vp = s.scene->shadowUnit()->viewport();
    Ogre::CompositorInstance* inst = Ogre::CompositorManager::getSingleton().getCompositorChain(vp)->getCompositor("ShadowBlur");
    for (const char* name : {"shadowMask", "blurA"}) {
      Ogre::TexturePtr t = inst->getTextureInstance(name, 0);
      QImage img(int(t->getWidth()), int(t->getHeight()), QImage::Format_RGBA8888);
      Ogre::PixelBox box(t->getWidth(), t->getHeight(), 1, Ogre::PF_BYTE_RGBA, img.bits());
      t->getBuffer()->blitToMemory(box);
      img.save(QString("/tmp/ke-%1.png").arg(name));
    }
    Ogre::TexturePtr st = s.scene->scene()->getShadowTexture(0);
    std::vector<float> f(st->getWidth() * st->getHeight());
    Ogre::PixelBox fb(st->getWidth(), st->getHeight(), 1, Ogre::PF_FLOAT32_R, f.data());
    st->getBuffer()->blitToMemory(fb);
    QImage si(int(st->getWidth()), int(st->getHeight()), QImage::Format_Grayscale8);
    for (size_t y = 0; y < st->getHeight(); ++y)
      for (size_t x = 0; x < st->getWidth(); ++x) si.scanLine(int(y))[x] = uchar(std::clamp(f[y * st->getWidth() + x], 0.f, 1.f) * 255);
    si.save("/tmp/ke-shadowtex.png");
    fprintf(stderr, "shadow textures %zu light vis %d wall vis %d\n", size_t(0), s.scene->shadowUnit()->shadowLight()->isVisible(), s.scene->shadowUnit()->wall()->isVisible());
  }
  s.scene->shadowUnit()->setShowShadow(false);
  s.scene->glowUnit()->setShowGlowEffect(true);
  s.scene->glowUnit()->setGlowEffectBrightness(0.9f);
  a = s.render(400, 300, &glow);
  vltest::overWhite(a).save("/tmp/ke-glow-scene.png");
  if (!glow.isNull()) {
    QImage black(glow.size(), QImage::Format_RGBA8888);
    black.fill(Qt::black);
    QPainter p(&black);
    p.drawImage(0, 0, glow);
    p.end();
    black.save("/tmp/ke-glow.png");
    long sum = 0;
    for (int y = 0; y < glow.height(); ++y) for (int x = 0; x < glow.width(); ++x) sum += qAlpha(glow.pixel(x, y));
    fprintf(stderr, "glow alpha sum %ld\n", sum);
  } else fprintf(stderr, "no glow\n");
  s.scene->glowUnit()->setShowGlowEffect(false);
  s.provider->transformUnit()->setTransformType(100);
  s.provider->transformUnit()->setFactor1(0.8);
  s.scene->focusUnit()->setFocusBlurEffect(true);
  s.scene->focusUnit()->setFocusDepth(0);
  a = s.render(400, 300);
  vltest::overWhite(a).save("/tmp/ke-focus.png");
  FILE* f = fopen("/tmp/ke-ogre.log", "w");
  const std::string log = vltest::engineLogSince(0);
  fwrite(log.data(), 1, log.size(), f);
  fclose(f);
}
