// A 3D text layer on a real canvas: its live drawing layer renders the scene
// off-screen and shows the pixels among the 2D layers, follows the model
// layer, and moves its picture without a new render while a drag stays
// inside the visible area; during an interactive gesture it renders cheaper
// gesture frames and at the end the full picture once.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <cmath>
#include <functional>
#include <optional>
#include <thread>

#include "Canvas/CanvasFixture.h"
#include "Core3/VL3GlowUnit3D.h"
#include <OGRE/OgreHardwarePixelBuffer.h>
#include <OGRE/OgreRenderTexture.h>
#include <OGRE/OgreTexture.h>
#include <OGRE/OgreViewport.h>
#include "Core3/VL3MaterialUnit3D.h"
#include "Core3/VL3ShadowUnit3D.h"
#include "Core3/VL3StyleUnit3D.h"
#include "Core3/VL3TextDataSource.h"
#include "Ogre/VLOpenGLLayer.h"
#include "Platform/Compositor/InteractiveGesture.h"
#include "Platform/ImageFilter/FilterValues.h"
#include "Support/GoldenImage.h"
#include "Support/Test3DLook.h"
#include "Support/TestText.h"

namespace {

struct Canvas3D : vltest::CanvasFixture {
  Canvas3D() : CanvasFixture({400, 300}, QSize(500, 400)) {
    addShape({20, 20, 120, 80}, vl::Color::rgb(0.2, 0.5, 0.9, 1));
    text = std::make_shared<VL3Layer>();
    text->init3D();
    text->setDataSource(VL3TextDataSource::initWithText(vltest::dejaVuText("Vella", 40)));
    text->setOriginPoint({100, 120});
    text->setSize({200, 80});
    vltest::warmLitLook(*text->styleUnit3D());
    document->addLayer(text);
    show();
    view->drawingLayersCheck();
  }
  std::shared_ptr<VLOpenGLLayer> drawing() const {
    return std::dynamic_pointer_cast<VLOpenGLLayer>(view->findDrawingLayerForVLLayer(*text));
  }
  // The layer's 3D style, when it is what its drawing layer renders with.
  std::shared_ptr<VL3StyleUnit3D> scene() const {
    auto d = drawing();
    return d ? std::dynamic_pointer_cast<VL3StyleUnit3D>(d->layerDelegate()) : nullptr;
  }
  // Pixels of the canvas picture inside the widget rectangle of a document
  // rectangle that look like the lit orange text (red well above blue).
  int orangeIn(const QImage& picture, const vl::Rect& rect) const {
    const QRect r = view->convertRectToView(rect).toAlignedRect().intersected(picture.rect());
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
      for (int x = r.left(); x <= r.right(); ++x) {
        const QRgb p = picture.pixel(x, y);
        if (qRed(p) > qBlue(p) + 60 && qRed(p) > 90) ++n;
      }
    return n;
  }
  std::shared_ptr<VL3Layer> text;
};

// The width in pixels of a layer's contents; 0 without contents.
double contentsWidth(const vl::CompositorLayer* layer) {
  const vl::FilterImagePtr contents = layer ? layer->contents() : nullptr;
  return contents ? contents->extent().width() : 0;
}

}  // namespace

TEST(VLView3DLayerTest, ShowsTheTextAmongTheLayersAndMovesItWithoutRendering) {
  Canvas3D f;
  const auto drawing = f.drawing();
  ASSERT_TRUE(drawing) << "a 3D layer has its live drawing layer";
  const auto scene = f.scene();
  ASSERT_TRUE(scene);
  EXPECT_EQ(drawing->zPosition(), 2);
  ASSERT_TRUE(drawing->dependentLayer());
  EXPECT_EQ(drawing->dependentLayer()->zPosition(), 2.5) << "the glow layer sits half above";
  EXPECT_TRUE(drawing->dependentLayer()->isHidden()) << "the glow is off";
  // It covers the visible area of the canvas.
  EXPECT_EQ(drawing->frame(), f.view->visibleRect());

  QImage picture = f.picture();
  EXPECT_EQ(scene->renderCount(), 1);
  // VELLORA_WRITE_GOLDEN_CANVAS3D names a file to save the canvas to.
  const vltest::GoldenComparison golden =
      vltest::compareWithGolden(picture, "ogre/canvas-3d-layer.png", "VELLORA_WRITE_GOLDEN_CANVAS3D");
  ASSERT_TRUE(golden.loaded) << "missing or resized ogre/canvas-3d-layer.png";
  EXPECT_LE(golden.differing, picture.width() * picture.height() / 1000) << "worst " << golden.worst;
  const int shown = f.orangeIn(picture, f.text->bounds());
  EXPECT_GT(shown, 2000) << "the text shows in its rectangle";
  EXPECT_EQ(f.orangeIn(picture, {20, 20, 80, 80}), 0) << "and not over the 2D layer beside it";

  // The first step of a drag inside the visible area renders once and marks
  // the layer as fitting; every later step moves the picture: no new render.
  f.text->setOriginPoint({110, 110});
  EXPECT_TRUE(drawing->layerFitsInView());
  f.picture();
  EXPECT_EQ(scene->renderCount(), 2);
  const vl::Point before = drawing->position();
  f.text->setOriginPoint({140, 90});
  picture = f.picture();
  EXPECT_EQ(scene->renderCount(), 2);
  EXPECT_EQ(drawing->position(), vl::Point(before.x + 30, before.y - 20));
  EXPECT_EQ(drawing->dependentLayer()->position(), drawing->position());
  EXPECT_NEAR(f.orangeIn(picture, f.text->bounds()), shown, shown / 50) << "the same picture at the new place";
  f.text->setOriginPoint({150, 95});
  f.picture();
  EXPECT_EQ(scene->renderCount(), 2);
  // Partly outside the visible area: the layer covers the area again and renders.
  f.text->setOriginPoint({350, 100});
  EXPECT_FALSE(drawing->layerFitsInView());
  f.picture();
  EXPECT_EQ(scene->renderCount(), 3);
  EXPECT_EQ(drawing->frame(), f.view->visibleRect());
  // A change of the 3D look renders again; the shadow shows beside the text.
  f.text->setOriginPoint({100, 120});
  f.picture();
  const int renders = scene->renderCount();
  scene->shadowUnit()->setShowShadow(true);
  f.picture();
  EXPECT_EQ(scene->renderCount(), renders + 1);
}

TEST(VLView3DLayerTest, FollowsVisibilityOpacityGlowAndColourise) {
  Canvas3D f;
  const auto drawing = f.drawing();
  ASSERT_TRUE(drawing);
  const auto glowLayer = drawing->dependentLayer();
  ASSERT_TRUE(glowLayer);
  f.picture();
  const int renders = f.scene()->renderCount();
  VL3GlowUnit3D& glow = *f.scene()->glowUnit();
  glow.setShowGlowEffect(true);
  glow.setGlowEffectBrightness(0.9f);
  EXPECT_FALSE(glowLayer->isHidden());
  f.picture();
  EXPECT_EQ(f.scene()->renderCount(), renders + 1);
  EXPECT_TRUE(glowLayer->contents()) << "the glow pixels reached the glow layer";
  ASSERT_TRUE(glowLayer->compositingFilter());
  EXPECT_EQ(glowLayer->compositingFilter()->registeredName(), "CIScreenBlendMode");

  struct Step {
    const char* what;
    bool visible;
    double opacity;
    float glowOpacity;
    bool glowOn;
    bool hidden, glowHidden;
  };
  const Step steps[] = {
      {"half opacity", true, 0.5, 0.6f, true, false, false},
      {"glow opacity", true, 0.5, 0.2f, true, false, false},
      {"invisible layer", false, 0.5, 0.2f, true, true, true},
      {"visible, glow off", true, 1.0, 0.2f, false, false, true},
  };
  for (const Step& s : steps) {
    f.text->setVisible(s.visible);
    f.text->setOpacity(s.opacity);
    glow.setGlowEffectOpacity(s.glowOpacity);
    glow.setShowGlowEffect(s.glowOn);
    EXPECT_EQ(drawing->isHidden(), s.hidden) << s.what;
    EXPECT_EQ(glowLayer->isHidden(), s.glowHidden) << s.what;
    EXPECT_NEAR(drawing->opacity(), s.opacity, 1e-6) << s.what;
    EXPECT_NEAR(glowLayer->opacity(), s.opacity * s.glowOpacity, 1e-6) << s.what;
  }
  // Colourise: the filter is made at the first change; a change made on
  // another thread reaches the drawing layer through the main event loop.
  auto hsb = [&] {
    auto v = drawing->valueForKeyPath("filters.colorHSBAdjust.inputHSBVector").objectAs<vl::FilterVector>();
    return v ? std::vector<double>{v->x(), v->y(), v->z(), v->w()} : std::vector<double>{};
  };
  f.text->setHueAngle(0.25);
  ASSERT_TRUE(drawing->filterNamed(VLOpenGLLayer::kColorizeFilter));
  const std::vector<double> first = hsb();
  ASSERT_EQ(first.size(), 4u);
  EXPECT_DOUBLE_EQ(first[0], f.text->hueAngle());
  EXPECT_EQ(first[3], 0);
  std::thread([&] { f.text->setColorize(true); }).join();
  EXPECT_EQ(hsb(), first) << "not applied off the main thread";
  QApplication::processEvents();
  EXPECT_EQ(hsb()[3], 1) << "applied on the main thread";
  // Leaving the canvas: removed with its glow layer at the next check.
  f.document->removeLayerAtIndex(1);
  f.view->drawingLayersCheck();
  EXPECT_FALSE(drawing->superlayer());
  EXPECT_FALSE(glowLayer->superlayer());
}

// The look through the style on a canvas (material, lights, shadow, glow),
// and the live texture growing when the canvas outgrows it.
TEST(VLView3DLayerTest, StyledTextMatchesItsGoldenAndTheTextureGrowsWithTheCanvas) {
  Canvas3D f;
  const auto scene = f.scene();
  ASSERT_TRUE(scene);
  scene->shadowUnit()->setShowShadow(true);
  scene->shadowUnit()->setLightPosition({40, 60});
  scene->glowUnit()->setShowGlowEffect(true);
  scene->glowUnit()->setGlowEffectBrightness(0.8f);
  const QImage picture = f.picture();
  // VELLORA_WRITE_GOLDEN_STYLE3D names a file to save the canvas to.
  const vltest::GoldenComparison golden =
      vltest::compareWithGolden(picture, "ogre/style-3d-text.png", "VELLORA_WRITE_GOLDEN_STYLE3D");
  ASSERT_TRUE(golden.loaded) << "missing or resized ogre/style-3d-text.png";
  EXPECT_LE(golden.differing, picture.width() * picture.height() / 1000) << "worst " << golden.worst;

  ASSERT_TRUE(scene->liveTexture());
  const auto drawing = f.drawing();
  const double scale = drawing->contentsScale();
  const int width0 = int(scene->liveTexture()->getWidth());
  const int height0 = int(scene->liveTexture()->getHeight());
  EXPECT_GE(width0, drawing->frame().width() * scale);
  EXPECT_GE(height0, drawing->frame().height() * scale);
  const int shown = f.orangeIn(picture, f.text->bounds());
  EXPECT_GT(shown, 2000);

  // A canvas much larger than the texture: the texture grows, the text stays whole.
  f.scroll->resize(1300, 1100);
  const QImage larger = f.picture();
  EXPECT_EQ(drawing->frame(), f.view->visibleRect());
  const int width1 = int(scene->liveTexture()->getWidth());
  const int height1 = int(scene->liveTexture()->getHeight());
  EXPECT_GT(width1, width0);
  EXPECT_GT(height1, height0);
  EXPECT_GE(width1, drawing->frame().width() * scale);
  EXPECT_GE(height1, drawing->frame().height() * scale);
  EXPECT_NEAR(f.orangeIn(larger, f.text->bounds()), shown, shown / 20) << "the same text, not clipped";
  // Smaller again: the grown texture is kept.
  f.scroll->resize(500, 400);
  f.picture();
  EXPECT_EQ(int(scene->liveTexture()->getWidth()), width1);
}

// During an interactive gesture a change renders a gesture frame (fewer
// pixels, stretched over the layer and its glow layer); the end of the
// gesture renders the full picture once, the one a render without any
// gesture makes.
TEST(VLView3DLayerTest, AGestureRendersSmallerFramesAndItsEndTheFullPictureOnce) {
  Canvas3D f;
  const auto scene = f.scene();
  const auto drawing = f.drawing();
  ASSERT_TRUE(scene && drawing) << "the 3D layer has its live drawing layer";
  scene->shadowUnit()->setShowShadow(true);
  scene->glowUnit()->setShowGlowEffect(true);
  const QImage before = f.picture();
  const double fullWidth = std::ceil(drawing->frame().width() * drawing->contentsScale());
  ASSERT_EQ(contentsWidth(drawing.get()), fullWidth);
  ASSERT_EQ(contentsWidth(drawing->dependentLayer().get()), fullWidth) << "the glow's picture";
  const int shown = f.orangeIn(before, f.text->bounds());
  ASSERT_GT(shown, 1000);
  const int renders = scene->renderCount();

  std::optional<vl::InteractiveGesture> gesture;
  gesture.emplace();
  scene->glowUnit()->setGlowEffectBrightness(0.5f);
  const QImage during = f.picture();
  EXPECT_EQ(scene->renderCount(), renders + 1);
  EXPECT_TRUE(drawing->showsGestureFrame());
  const double gestureWidth = std::ceil(fullWidth * VLOpenGLLayer::kGestureScale);
  EXPECT_NEAR(contentsWidth(drawing.get()), gestureWidth, 1) << "fewer pixels";
  EXPECT_NEAR(contentsWidth(drawing->dependentLayer().get()), gestureWidth, 1) << "and so the glow";
  EXPECT_NEAR(f.orangeIn(during, f.text->bounds()), shown, shown / 5) << "stretched over the same place";
  f.picture();
  EXPECT_EQ(scene->renderCount(), renders + 1) << "no change, no render, also during a gesture";

  gesture.reset();
  const QImage released = f.picture();
  EXPECT_EQ(scene->renderCount(), renders + 2) << "the end renders once";
  EXPECT_FALSE(drawing->showsGestureFrame());
  EXPECT_EQ(contentsWidth(drawing.get()), fullWidth);
  f.picture();
  EXPECT_EQ(scene->renderCount(), renders + 2);

  // The full picture after the release is the one a render without any gesture makes.
  scene->setCacheInvalidate();
  const QImage normal = f.picture();
  ASSERT_EQ(scene->renderCount(), renders + 3);
  EXPECT_TRUE(released == normal) << "the release gives the normal picture";
  EXPECT_FALSE(normal == during) << "which the gesture frame is not";

  // A gesture in which the layer did not render leaves its picture as it is.
  gesture.emplace();
  f.picture();
  gesture.reset();
  f.picture();
  EXPECT_EQ(scene->renderCount(), renders + 3);
}

// Gesture frames render into a render target of their own without
// anti-aliasing; the full picture's target keeps its samples and its size
// through the gesture, so the release renders without remaking anything.
TEST(VLView3DLayerTest, GestureFramesRenderWithoutAntiAliasingBesideTheFullPicturesTarget) {
  Canvas3D f;
  const auto scene = f.scene();
  const auto drawing = f.drawing();
  ASSERT_TRUE(scene && drawing);
  scene->shadowUnit()->setShowShadow(true);
  f.picture();
  const Ogre::TexturePtr live = scene->liveTexture();
  ASSERT_TRUE(live);
  auto viewportWidth = [](const Ogre::TexturePtr& t) {
    return int(t->getBuffer()->getRenderTarget()->getViewport(0)->getActualWidth());
  };
  const int fullWidth = viewportWidth(live);
  EXPECT_GT(live->getFSAA(), 0u) << "the full picture is anti-aliased";
  EXPECT_FALSE(scene->gestureTexture()) << "made by the first gesture frame";

  for (int frame = 0; frame < 2; ++frame) {
    SCOPED_TRACE(frame);
    vl::InteractiveGesture gesture;
    scene->shadowUnit()->setBlur(0.2f + 0.1f * float(frame));
    f.picture();
    ASSERT_TRUE(drawing->showsGestureFrame());
    const Ogre::TexturePtr small = scene->gestureTexture();
    ASSERT_TRUE(small);
    EXPECT_EQ(small->getFSAA(), 0u);
    EXPECT_EQ(viewportWidth(small), int(contentsWidth(drawing.get())));
    EXPECT_EQ(scene->liveTexture(), live);
    EXPECT_EQ(viewportWidth(live), fullWidth) << "the full picture's viewport keeps its size";
  }
  f.picture();
  EXPECT_FALSE(drawing->showsGestureFrame());
  EXPECT_EQ(scene->liveTexture(), live);
  EXPECT_EQ(int(contentsWidth(drawing.get())), fullWidth);
}

// Repaints and changes the 3D picture does not depend on reuse its render.
TEST(VLView3DLayerTest, UnrelatedRepaintsDoNotRenderThe3DLayer) {
  Canvas3D f;
  const auto scene = f.scene();
  ASSERT_TRUE(scene);
  const std::shared_ptr<VL3Layer> shape = f.document->layers()[0];
  f.picture();
  struct Case {
    const char* what;
    std::function<void()> act;
  };
  const Case cases[] = {
      {"a repaint of the canvas", [&] { f.view->repaint(); }},
      {"selecting the 3D layer", [&] { f.view->setSelectedLayerIndexes(VLIndexSet{1}); }},
      {"selecting the 2D layer", [&] { f.view->setSelectedLayerIndexes(VLIndexSet{0}); }},
      {"the editing overlay", [&] { f.view->updateServiceLayer(); }},
      {"the canvas redisplayed", [&] { f.view->redisplay(); }},
      {"the drawing layers checked", [&] { f.view->drawingLayersCheck(); }},
      {"the 2D layer moved", [&] { shape->setOriginPoint({30, 40}); }},
      {"the 2D layer recoloured", [&] { shape->setOpacity(0.5); }},
      {"nothing selected", [&] { f.view->setSelectedLayerIndexes({}); }},
  };
  for (const Case& c : cases) {
    const int renders = scene->renderCount();
    c.act();
    f.picture();
    EXPECT_EQ(scene->renderCount(), renders) << c.what;
  }
}
