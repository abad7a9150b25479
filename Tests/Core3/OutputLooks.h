/*
 * Builds small sets of layers with known effects and renders them two ways, so that tests can
 * compare pictures of the same content. The tables hold closures rather than layers: a look's
 * layers are made anew by calling it, so one test's rendering or editing does not reach another's.
 * Layer builders place and fill a layer, effect helpers then set its units, and the table rows
 * join the two. exportedPicture composites such layers for export, while canvasPicture hangs them
 * in a compositor tree and can edit them between two renders. Helpers that fail record a test
 * failure and still return a value, so the caller carries on.
 */
#pragma once
// The 2D looks the output tests render: one or two layers per look on a page
// of 160 x 110 points (gradients, texture, shading, mask, strokes, shadow,
// inner shadow, glow, opacity, blend, warp, colourise, flips with an angle and
// a few of them together; some of them set on layers that are already shown),
// and the 3D looks, which need the 3D engine (looks3D).
#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Core3/UnitDrawingSupport.h"
#include "Core3/VL3GlowUnit.h"
#include "Core3/VL3GlowUnit3D.h"
#include "Core3/VL3GradientUnit.h"
#include "Core3/VL3InnerShadowUnit.h"
#include "Core3/VL3Layer.h"
#include "Core3/VL3MaskUnit.h"
#include "Core3/VL3ShadowUnit.h"
#include "Core3/VL3ShadowUnit3D.h"
#include "Core3/VL3ShapeDataSource.h"
#include "Core3/VL3StrokeUnit.h"
#include "Core3/VL3StyleUnit2D.h"
#include "Core3/VL3StyleUnit3D.h"
#include "Core3/VL3TextDataSource.h"
#include "Core3/VL3TextureUnit.h"
#include "Core3/VL3TransformUnit2D.h"
#include "Core3/VLCALayer.h"
#include "Core3/VLShape.h"
#include "Geometry/VLTransformType.h"
#include "Platform/Compositor/CompositorRenderer.h"
#include "Platform/Graphics/Gradient.h"
#include "Platform/ImageFilter/FilterContext.h"
#include "Platform/ImageFilter/FilterImage.h"
#include "Support/Test3DLook.h"
#include "Support/TestEnvironment.h"
#include "Support/TestText.h"
#include "VLWorkspace.h"

namespace outputlooks {

using vl::Color;

// In points, as are the frames below. At 144 dpi the page becomes 320 x 220 pixels and at 288 dpi
// 640 x 440, sizes the consistency tests state outright, so a change here needs a change there.
inline constexpr vl::Size kPage{160, 110};
// Leaves 25 points free at the left and right and 20 at the other two sides, which gives glows,
// shadows and strokes that reach out of the layer room to show on the page.
inline const vl::Rect kFrame{{25, 20}, {110, 70}};

// The layer at the frame, filled with one colour, without stroke.
inline std::shared_ptr<VL3Layer> placedWithColour(std::shared_ptr<VL3Layer> layer, const vl::Rect& frame, const Color& colour) {
  layer->setSize(frame.size);
  layer->setOriginPoint(frame.origin);
  // Both callers run init2D() before they hand the layer over, as the fill goes through the 2D
  // style unit. The layer passed in is changed in place and the same pointer comes back.
  unittest::fillWithColour(*layer->styleUnit2D(), colour);
  return layer;
}

inline std::shared_ptr<VL3Layer> rectangleLayer(const vl::Rect& frame, const Color& colour) {
  auto layer = std::make_shared<VL3Layer>();
  layer->init2D();
  // The data source goes in before placedWithColour, so the size and origin of the frame are the
  // last ones set on the layer.
  layer->setDataSource(VL3ShapeDataSource::initWithShape(VLShape::shapeWithType(41)));
  return placedWithColour(layer, frame, colour);
}

inline std::shared_ptr<VL3Layer> textLayer(const std::string& text, const vl::Rect& frame, const Color& colour) {
  auto layer = std::make_shared<VL3Layer>();
  layer->init2D();
  layer->setDataSource(VL3TextDataSource::initWithText(vltest::dejaVuText(text, 40)));
  return placedWithColour(layer, frame, colour);
}

// Replaces the plain fill the layer was built with, which is why callers pass black as a mere
// starting colour. The angle is set for the radial and oval types too, so one helper serves them
// all.
inline void gradientFill(VL3Layer& layer, int32_t type) {
  VL3StyleUnit2D& style = *layer.styleUnit2D();
  style.setFillType(VL3FillTypeGradient);
  style.gradientUnit()->setType(type);
  style.gradientUnit()->setAngle(30);
  // Three clearly different opaque stops: a gradient drawn backwards, or one that loses its middle
  // stop, gives a visibly different picture and not just a slight shift of tone.
  style.gradientUnit()->setGradient(
      vl::Gradient(std::vector<Color>{Color::rgb(1, 0.1, 0, 1), Color::rgb(0.1, 0.9, 0.2, 1), Color::rgb(0, 0, 1, 1)}));
}

// A small picture file in the sandbox: a 4 x 4 checkerboard of two colours,
// or a left-to-right grey ramp.
inline std::string pictureFile(const std::string& name, bool ramp) {
  QImage image(64, 64, QImage::Format_ARGB32);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      if (ramp) {
        // Integer arithmetic that reaches both ends: x = 0 gives 0, x = 32 gives 129 and x = 63
        // gives 255. Dividing by 64 would stop the ramp short of white.
        const int v = x * 255 / 63;
        image.setPixel(x, y, qRgba(v, v, v, 255));
      } else {
        // Squares are 16 pixels wide, and the parity of column plus row picks the colour: pixel
        // (0, 0) gives 0, the blue one, and (16, 0) gives 1, the yellow one.
        image.setPixel(x, y, ((x / 16 + y / 16) % 2) ? qRgba(230, 180, 20, 255) : qRgba(20, 60, 200, 255));
      }
    }
  // The file is written again on each call and several looks use the same name, so a name must
  // stand for one picture: checkers.png goes with ramp false and ramp.png with ramp true.
  const std::string path = vltest::sandboxRoot() + "/" + name;
  // A failed save marks the test as failed but the path is still returned. The fatal ASSERT form
  // cannot be used here, because it returns without a value.
  EXPECT_TRUE(image.save(QString::fromStdString(path), "PNG"));
  return path;
}

// Export compositing of the layers, bottom first, over a clear page:
// premultiplied RGBA rows from the top.
inline std::vector<uint8_t> exportedPicture(const std::vector<std::shared_ptr<VL3Layer>>& layers, double scale) {
  // The rectangle is already in pixels, 320 x 220 at scale 2, while the layers get the scale as
  // well to size their own content. Do not scale the page a second time.
  const vl::Rect page(0, 0, kPage.width * scale, kPage.height * scale);
  vl::FilterImagePtr B = vl::FilterImage::imageWithColor(0, 0, 0, 0)->imageByCroppingToRect(page);
  // The result of one layer is the backdrop handed to the next, so a blend mode works on what lies
  // below it. The order of the vector therefore matters.
  for (const auto& layer : layers) B = layer->exportImageWithRect(page, scale, B);
  return vl::FilterContext::shared().createRGBA8(B, page);
}

// The largest difference of one channel between two pictures of one size.
inline int worstChannelDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  // One more than two bytes can differ by, so pictures of unequal size fail whatever tolerance up
  // to 255 a test allows. Two empty pictures give 0, so a caller has to check for emptiness
  // itself.
  if (a.size() != b.size()) return 256;
  int worst = 0;
  for (size_t k = 0; k < a.size(); ++k) worst = std::max(worst, std::abs(int(a[k]) - int(b[k])));
  return worst;
}

// The table rows fill this aggregate by position, so the order of the fields is part of its use.
// New fields belong at the end with a default, or the existing rows change their meaning.
struct Look {
  // Not owned: it points at a string literal in the tables. The two-resolution test puts it into
  // the name of its dump files, so it should hold no slash.
  const char* name;
  // Returns the layers bottom first. A call makes new ones, so the result may be changed freely.
  std::function<std::vector<std::shared_ptr<VL3Layer>>()> make;
  // The PDF keeps the fill as a vector shading rather than a picture.
  bool pdfShading = false;
  // For a look whose layer was resized after its effects were set: the same
  // look made at that size with the lengths it shows, which it must equal.
  std::function<std::vector<std::shared_ptr<VL3Layer>>()> reference = {};
  // For a look set on layers already shown: the layers before (make() is
  // these with the edit done) and the edit.
  std::function<std::vector<std::shared_ptr<VL3Layer>>()> before = {};
  // Gets the layers in the order before() returned them, and edits such as layers[1] rely on that
  // order. Both functions are empty for a look without an edit, so test them before calling.
  std::function<void(const std::vector<std::shared_ptr<VL3Layer>>&)> edit = {};
};

using Layers = std::vector<std::shared_ptr<VL3Layer>>;

// A look whose edit is made after its layers were shown.
inline Look editedLook(const char* name, std::function<Layers()> before, std::function<void(const Layers&)> edit) {
  // The closure copies both functions here, ahead of the moves below that empty the parameters.
  // Its make() applies the edit to layers that were not yet shown, which gives the picture that
  // editing them while shown has to match.
  Look look{name, [=] {
              Layers layers = before();
              edit(layers);
              return layers;
            }};
  look.before = std::move(before);
  look.edit = std::move(edit);
  return look;
}

// The canvas view as the delegate of its layer: rectangles are widened to
// whole device pixels.
class CanvasView : public vl::CompositorLayerDelegate, public VLScanRectAligning {
 public:
  explicit CanvasView(double scale) : scale_(scale) {}
  vl::Rect centerScanRect(const vl::Rect& r) const override {
    // The slack of 1e-9 device pixel keeps rounding errors from adding a pixel. At scale 2, x from
    // 30.3 to 50.5 is 60.6 to 101, and becomes 60 to 101, or 30 to 50.5 in points; if the product
    // came out a hair above 101, a bare ceil would give 102.
    const double x0 = std::floor(r.minX() * scale_ + 1e-9) / scale_, y0 = std::floor(r.minY() * scale_ + 1e-9) / scale_;
    const double x1 = std::ceil(r.maxX() * scale_ - 1e-9) / scale_, y1 = std::ceil(r.maxY() * scale_ - 1e-9) / scale_;
    return vl::Rect(x0, y0, x1 - x0, y1 - y0);
  }

 private:
  // Device pixels per point. It is a divisor, so it must not be zero, and it has to be the scale
  // the tree is rendered at, or the widened edges fall between pixels.
  double scale_;
};

// The look's layers shown the way the canvas shows them: one drawing layer per
// layer at z = index + 1 in the canvas view's layer under a canvas root, at the
// contents scale of the render. With an edit, the layers are shown and drawn
// first, then edited and drawn again.
inline vl::CompositorImage canvasPicture(const Layers& layers, double scale, std::vector<vl::CompositorLayerPtr>& keep,
                                         std::shared_ptr<CanvasView>& view,
                                         const std::function<void(const Layers&)>& edit = {}) {
  auto root = vl::CompositorLayer::layer();
  auto canvas = vl::CompositorLayer::layer();
  for (const auto& l : {root, canvas}) {
    // With the anchor in the corner and the page as the frame, both layers start at the page's
    // origin, so the layers' frames can be used as they are.
    l->setAnchorPoint({0, 0});
    l->setFrame(vl::Rect({0, 0}, kPage));
  }
  // The same scale goes to the canvas layer, the view and both renders. Scale and delegate are in
  // place before the first drawing layer is made.
  canvas->setContentsScale(scale);
  // The layer holds its delegate weakly: the view stays with the caller.
  view = std::make_shared<CanvasView>(scale);
  canvas->setDelegate(view);
  root->addSublayer(canvas);
  for (size_t i = 0; i < layers.size(); ++i)
    keep.push_back(layers[i]->makeCALayer(layers[i]->bounds(), canvas.get(), double(i + 1)));
  // The caller's vector holds the drawing layers and the root, so the tree outlives this function
  // for as long as the caller wants. It is added to and not cleared: reusing it also keeps the
  // trees of earlier calls.
  keep.push_back(root);
  if (edit) {
    // This first render makes the layers draw themselves in their old state. Without it the edit
    // would come before any drawing, and the second render could not tell whether a shown layer is
    // brought up to date. Its pixels serve just for the check that something was rendered.
    EXPECT_FALSE(vl::CompositorRenderer::renderLayerTree(root, scale).pixels.empty());
    // The edit works on the document layers, not on the drawing layers made from them, so the
    // change has to find its own way into the tree.
    edit(layers);
  }
  return vl::CompositorRenderer::renderLayerTree(root, scale);
}

// The compositing-filter table's index of the filter.
inline int64_t compositingIndex(const char* name) {
  // The index depends on the order of the table, so looks ask for a filter by name instead of
  // fixing a number. The first match counts.
  const vl::Array& filters = VLWorkspace::compositingFilters();
  for (size_t i = 0; i < filters.size(); ++i)
    if (filters[i].stringValue() == name) return int64_t(i);
  // The failure is recorded and the look goes on with index 0, the value another look uses to
  // reset a layer's blend. The picture that follows is then not the one the look is named for.
  ADD_FAILURE() << name << " is not in the compositing table";
  return 0;
}

inline void blueGlow(VL3StyleUnit2D& style, double width, double blur) {
  style.glowUnit()->setColor(Color::rgb(0.1, 0.4, 1, 1));
  style.glowUnit()->setIsTint(false);
  style.glowUnit()->setWidth(width);
  style.glowUnit()->setBlur(blur);
  style.setIsGlow(true);
}

// The layer made at the frame shrunk by the factor about its centre, given
// its effects there, then resized to the frame: its effect scale factor is
// the factor.
inline std::shared_ptr<VL3Layer> grownToFrame(const std::function<std::shared_ptr<VL3Layer>(const vl::Rect&)>& make,
                                              const vl::Rect& frame, double factor) {
  // For the page's frame and a factor of 4 this is 27.5 x 17.5 points, placed at (66.25, 46.25)
  // around the same centre (80, 55). The factor must not be zero.
  const vl::Size small{frame.width() / factor, frame.height() / factor};
  std::shared_ptr<VL3Layer> layer =
      make({{frame.midX() - small.width / 2, frame.midY() - small.height / 2}, small});
  // The resize has to come after the effects are set, since it is what makes their lengths grow. A
  // layer made at full size from the start would have a factor of 1 and test nothing.
  layer->setSize(frame.size);
  layer->setOriginPoint(frame.origin);
  return layer;
}

// Three strokes, solid, long dash and dots, of the widths times k.
inline void dashedStrokes(VL3Layer& layer, double k) {
  VL3StrokeUnit& stroke = *layer.styleUnit2D()->strokeUnit();
  // With k = 1 the widths are 0.5, 0.75 and 0.75. With k = 4 they are 2, 3 and 3, which is what
  // the first set must look like once its layer has grown to four times its size.
  stroke.setStrokeList(vl::Array{vl::Value(VL3StrokeUnit::strokeWithColor(Color::rgb(0, 0, 0.6, 1), 0.5 * k)),
                                 vl::Value(VL3StrokeUnit::strokeWithColor(Color::rgb(0.9, 0, 0.4, 1), 0.75 * k)),
                                 vl::Value(VL3StrokeUnit::strokeWithColor(Color::rgb(0.1, 0.6, 0.2, 1), 0.75 * k))});
  // The second argument is the stroke's place in the list, so the list has to be set first. Stroke
  // 0 is left as it is, solid.
  stroke.setStrokeStyle(VL3StrokeUnit::kLongDash, 1);
  stroke.setStrokeStyle(VL3StrokeUnit::kDots, 2);
  stroke.setIsStroke(true);
}

// A glow of the blur times k, and a shadow and an inner shadow of the
// lengths times k.
inline void glowAndShadows(VL3Layer& layer, double k) {
  VL3StyleUnit2D& style = *layer.styleUnit2D();
  style.glowUnit()->setColor(Color::rgb(0.1, 0.4, 1, 1));
  style.glowUnit()->setIsTint(false);
  // Not multiplied by k, unlike the blur. The grown layer and its reference both carry 6 and must
  // look the same, so a glow's width is taken not to follow the effect scale factor. The same
  // holds for the inner shadow's width below.
  style.glowUnit()->setWidth(6);
  style.glowUnit()->setBlur(2 * k);
  style.setIsGlow(true);
  style.shadowUnit()->setColor(Color::rgb(0, 0, 0, 0.8));
  style.shadowUnit()->setBlur(1 * k);
  // With k = 3 the shadow has a blur of 3 and an offset of 6, the lengths of the plain shadow
  // look. The inner shadow then has a blur of 1.5 and an offset of 3.
  style.shadowUnit()->setOffset(2 * k);
  style.shadowUnit()->setAzimuth(0.375);
  style.setIsShadow(true);
  style.innerShadowUnit()->setColor(Color::rgb(0.3, 0, 0, 1));
  style.innerShadowUnit()->setWidth(2);
  style.innerShadowUnit()->setBlur(0.5 * k);
  style.innerShadowUnit()->setOffset(1 * k);
  style.innerShadowUnit()->setIsInnerShadow(true);
}

inline std::vector<Look> looks() {
  // Rows that use this colour capture it by value, because the closures run after this function
  // has returned. A capture by reference would dangle.
  const Color red = Color::rgb(0.9, 0.15, 0.1, 1);
  return {
      {"plain colour", [=] { return std::vector{textLayer("Ag", kFrame, red)}; }},
      {"linear gradient",
       [] {
         auto layer = rectangleLayer(kFrame, Color::rgb(0, 0, 0, 1));
         // This row and the next three set pdfShading, so the PDF test unpacks the file, demands a
         // /ShadingType and rejects any image object. An effect that the PDF holds as a picture
         // would make such a row fail.
         gradientFill(*layer, VL3GradientUnit::kLinear);
         return std::vector{layer};
       },
       true},
      {"radial gradient",
       [] {
         auto layer = textLayer("Og", kFrame, Color::rgb(0, 0, 0, 1));
         gradientFill(*layer, VL3GradientUnit::kRadial);
         return std::vector{layer};
       },
       true},
      {"oval gradient, moved centre",
       [] {
         auto layer = rectangleLayer(kFrame, Color::rgb(0, 0, 0, 1));
         gradientFill(*layer, VL3GradientUnit::kInverseOval);
         // The two parts differ in size and sign, so swapped axes or a reversed direction move the
         // centre to another place and show up.
         layer->styleUnit2D()->gradientUnit()->setOffset({30, -20});
         return std::vector{layer};
       },
       true},
      {"inverse linear gradient",
       [] {
         auto layer = textLayer("Wd", kFrame, Color::rgb(0, 0, 0, 1));
         gradientFill(*layer, VL3GradientUnit::kInverseLinear);
         return std::vector{layer};
       },
       true},
      {"texture fill",
       [] {
         auto layer = rectangleLayer(kFrame, Color::rgb(0, 0, 0, 1));
         layer->styleUnit2D()->setFillType(VL3FillTypeTexture);
         layer->styleUnit2D()->textureUnit()->setType(VL3TextureUnit::kStretch);
         layer->styleUnit2D()->textureUnit()->setDataRef(pictureFile("checkers.png", false));
         return std::vector{layer};
       }},
      {"shading fill",
       [] {
         auto layer = textLayer("Ag", kFrame, Color::rgb(0, 0, 0, 1));
         // Just the fill type is changed, so this look renders the shading with the settings a new
         // layer comes with.
         layer->styleUnit2D()->setFillType(VL3FillTypeShading);
         return std::vector{layer};
       }},
      {"mask",
       [=] {
         auto layer = rectangleLayer(kFrame, red);
         layer->styleUnit2D()->maskUnit()->setDataRef(pictureFile("ramp.png", true));
         layer->styleUnit2D()->maskUnit()->setIsMask(true);
         return std::vector{layer};
       }},
      {"two strokes, one dashed",
       [] {
         auto layer = textLayer("Ag", kFrame, Color::rgb(1, 0.9, 0.2, 1));
         VL3StrokeUnit& stroke = *layer->styleUnit2D()->strokeUnit();
         stroke.setStrokeList(vl::Array{vl::Value(VL3StrokeUnit::strokeWithColor(Color::rgb(0, 0, 0.6, 1), 3)),
                                        vl::Value(VL3StrokeUnit::strokeWithColor(Color::rgb(0.9, 0, 0.4, 1), 4))});
         // The first 1 is the style and the second the place in the list: the wider stroke is
         // dashed, the other stays as it was.
         stroke.setStrokeStyle(1, 1);
         stroke.setIsStroke(true);
         return std::vector{layer};
       }},
      {"shadow",
       [=] {
         auto layer = textLayer("Ag", kFrame, red);
         VL3ShadowUnit& shadow = *layer->styleUnit2D()->shadowUnit();
         shadow.setColor(Color::rgb(0, 0, 0, 0.8));
         shadow.setBlur(3);
         shadow.setOffset(6);
         shadow.setAzimuth(0.375);
         layer->styleUnit2D()->setIsShadow(true);
         return std::vector{layer};
       }},
      {"inner shadow",
       [=] {
         auto layer = rectangleLayer(kFrame, Color::rgb(1, 0.85, 0.3, 1));
         VL3InnerShadowUnit& inner = *layer->styleUnit2D()->innerShadowUnit();
         inner.setColor(Color::rgb(0.3, 0, 0, 1));
         inner.setWidth(4);
         inner.setBlur(3);
         inner.setOffset(4);
         inner.setIsInnerShadow(true);
         return std::vector{layer};
       }},
      {"glow",
       [=] {
         auto layer = textLayer("Ag", kFrame, red);
         VL3GlowUnit& glow = *layer->styleUnit2D()->glowUnit();
         glow.setColor(Color::rgb(0.1, 0.4, 1, 1));
         glow.setIsTint(false);
         glow.setWidth(5);
         glow.setBlur(3);
         layer->styleUnit2D()->setIsGlow(true);
         return std::vector{layer};
       }},
      {"opacity 0.5",
       [=] {
         auto layer = textLayer("Ag", kFrame, red);
         layer->setOpacity(0.5);
         return std::vector{layer};
       }},
      {"blend mode",
       [] {
         auto base = rectangleLayer({{20, 15}, {80, 80}}, Color::rgb(0.2, 0.8, 0.9, 1));
         // The layers overlap from x 60 to 100 and y 30 to 90. The picture thus shows the blend
         // there, and beside it the top layer over the empty page.
         auto top = rectangleLayer({{60, 30}, {80, 60}}, Color::rgb(0.9, 0.7, 0.1, 1));
         const vl::Array& filters = VLWorkspace::compositingFilters();
         for (size_t i = 0; i < filters.size(); ++i)
           if (filters[i].stringValue() == "CIMultiplyBlendMode") top->setCompositeOperation(int64_t(i));
         // The loop sets nothing when the table lacks the name, so the outcome is checked: an
         // index of 0 or 1 fails the test.
         EXPECT_GT(top->compositeOperation(), 1);
         return std::vector{base, top};
       }},
      {"warp",
       [] {
         auto layer = textLayer("Wave", kFrame, Color::rgb(0.1, 0.5, 0.2, 1));
         layer->transformUnit2D()->setTransformType(VLTransformWave);
         return std::vector{layer};
       }},
      {"colourised",
       [=] {
         auto layer = textLayer("Ag", kFrame, red);
         layer->setHueAngle(0.3);  // in turns
         layer->setColorSaturation(0.8);
         return std::vector{layer};
       }},
      {"flips and an angle",
       [] {
         // Neither F nor p is its own mirror image, so a flip that gets lost shows in the picture.
         auto layer = textLayer("Fp", {{40, 20}, {80, 70}}, Color::rgb(0.5, 0.1, 0.7, 1));
         layer->setFlipX(true);
         layer->setFlipY(true);
         layer->setAngle(25);
         return std::vector{layer};
       }},
      {"shadow, inner shadow and glow, turned and mirrored",
       [] {
         auto layer = textLayer("Rk", {{35, 20}, {90, 70}}, Color::rgb(0.95, 0.6, 0.1, 1));
         VL3StyleUnit2D& style = *layer->styleUnit2D();
         style.shadowUnit()->setColor(Color::rgb(0, 0, 0, 0.8));
         style.shadowUnit()->setBlur(2);
         style.shadowUnit()->setOffset(5);
         style.shadowUnit()->setAzimuth(0.125);
         style.setIsShadow(true);
         style.innerShadowUnit()->setColor(Color::rgb(0.2, 0, 0.4, 1));
         style.innerShadowUnit()->setWidth(3);
         style.innerShadowUnit()->setOffset(3);
         style.innerShadowUnit()->setIsInnerShadow(true);
         layer->setFlipX(true);
         // Turning and mirroring cannot be swapped: in the other order the same -20 degrees would
         // come out as a turn of 20. This look therefore pins down their order.
         layer->setAngle(-20);
         return std::vector{layer};
       }},
      {"gradient with a stroke, turned, beside a plain layer",
       [] {
         auto plain = textLayer("x", {{5, 5}, {40, 40}}, Color::rgb(0.1, 0.1, 0.8, 1));
         auto layer = textLayer("Og", {{45, 25}, {100, 70}}, Color::rgb(0, 0, 0, 1));
         gradientFill(*layer, VL3GradientUnit::kLinear);
         VL3StrokeUnit& stroke = *layer->styleUnit2D()->strokeUnit();
         stroke.setStrokeList(vl::Array{vl::Value(VL3StrokeUnit::strokeWithColor(Color::rgb(0.1, 0.1, 0.1, 1), 3))});
         stroke.setIsStroke(true);
         layer->setAngle(15);
         layer->setFlipY(true);
         return std::vector{plain, layer};
       }},
      {"colourised gradient with a wide glow and a far shadow",
       [] {
         auto layer = textLayer("Mo", {{30, 30}, {90, 55}}, Color::rgb(0, 0, 0, 1));
         gradientFill(*layer, VL3GradientUnit::kLinear);
         VL3StyleUnit2D& style = *layer->styleUnit2D();
         style.glowUnit()->setColor(Color::rgb(1, 0.8, 0, 1));
         style.glowUnit()->setIsTint(false);
         style.glowUnit()->setWidth(8);
         style.glowUnit()->setBlur(6);
         style.setIsGlow(true);
         style.shadowUnit()->setColor(Color::rgb(0, 0, 0, 1));
         style.shadowUnit()->setBlur(4);
         // The frame keeps at least 25 points from the page edges, so a shadow moved by 14 still
         // has its body on the page.
         style.shadowUnit()->setOffset(14);
         style.shadowUnit()->setAzimuth(0.6);
         style.setIsShadow(true);
         layer->setHueAngle(0.25);
         layer->setAngle(10);
         return std::vector{layer};
       }},
      {"dashed and dotted strokes on a layer grown to four times its size",
       [] {
         return std::vector{grownToFrame(
             [](const vl::Rect& r) {
               auto layer = rectangleLayer(r, Color::rgb(1, 0.9, 0.2, 1));
               dashedStrokes(*layer, 1);
               return layer;
             },
             kFrame, 4)};
       },
       false,
       [] {
         // The reference, made at full size with the lengths written out. As fields go by
         // position, the row has to spell out false for pdfShading to get this far.
         auto layer = rectangleLayer(kFrame, Color::rgb(1, 0.9, 0.2, 1));
         dashedStrokes(*layer, 4);
         return std::vector{layer};
       }},
      {"glow and shadows on a layer grown to three times its size",
       [] {
         return std::vector{grownToFrame(
             [](const vl::Rect& r) {
               auto layer = textLayer("Ag", r, Color::rgb(0.9, 0.15, 0.1, 1));
               glowAndShadows(*layer, 1);
               return layer;
             },
             kFrame, 3)};
       },
       false,
       [] {
         auto layer = textLayer("Ag", kFrame, Color::rgb(0.9, 0.15, 0.1, 1));
         glowAndShadows(*layer, 3);
         return std::vector{layer};
       }},
      {"glow on a light-effects layer over another layer",
       [=] {
         auto layer = textLayer("Ag", kFrame, red);
         layer->setTag(VL3LayerTagLightEffects);
         blueGlow(*layer->styleUnit2D(), 5, 3);
         // The rectangle is the lower layer and ends at y = 70, while the text's frame runs to 90.
         // The glow is thus seen both over colour and over the empty page.
         return std::vector{rectangleLayer({{10, 10}, {140, 60}}, Color::rgb(0.5, 0.3, 0.2, 1)), layer};
       }},
      {"glow with its own blend mode on a multiplied layer",
       [] {
         auto base = rectangleLayer({{20, 15}, {80, 80}}, Color::rgb(0.2, 0.8, 0.9, 1));
         auto top = textLayer("Ag", {{50, 25}, {100, 70}}, Color::rgb(0.9, 0.7, 0.1, 1));
         top->setCompositeOperation(compositingIndex("CIMultiplyBlendMode"));
         blueGlow(*top->styleUnit2D(), 5, 3);
         top->styleUnit2D()->glowUnit()->setCompositeOperationIndex(2);  // screen
         return std::vector{base, top};
       }},
      editedLook(
          "blend changed to Multiply while the layer is shown",
          [] {
            auto top = rectangleLayer({{60, 30}, {80, 60}}, Color::rgb(0.9, 0.7, 0.1, 1));
            // The glow is there before the layer is shown, so the edit changes the blend alone, on
            // a layer that already has an effect drawn around it.
            blueGlow(*top->styleUnit2D(), 4, 2);
            return std::vector{rectangleLayer({{20, 15}, {80, 80}}, Color::rgb(0.2, 0.8, 0.9, 1)), top};
          },
          [](const Layers& layers) { layers[1]->setCompositeOperation(compositingIndex("CIMultiplyBlendMode")); }),
      editedLook(
          "glow, drop shadow and inner shadow switched on while the layer is shown",
          [=] { return std::vector{textLayer("Ag", kFrame, red)}; },
          [](const Layers& layers) {
            VL3StyleUnit2D& style = *layers[0]->styleUnit2D();
            blueGlow(style, 5, 3);
            style.shadowUnit()->setColor(Color::rgb(0, 0, 0, 0.8));
            style.shadowUnit()->setBlur(3);
            style.shadowUnit()->setOffset(6);
            style.shadowUnit()->setAzimuth(0.375);
            style.setIsShadow(true);
            style.innerShadowUnit()->setColor(Color::rgb(0.3, 0, 0, 1));
            style.innerShadowUnit()->setWidth(3);
            style.innerShadowUnit()->setOffset(3);
            // Switched on through the style unit here, where the other looks switch it on at the
            // inner shadow unit itself.
            style.setIsInnerShadow(true);
          }),
      editedLook(
          "opacity, colourise, flips and an angle set while the layer is shown",
          [] { return std::vector{textLayer("Fp", {{40, 20}, {80, 70}}, Color::rgb(0.5, 0.1, 0.7, 1))}; },
          [](const Layers& layers) {
            VL3Layer& layer = *layers[0];
            layer.setOpacity(0.6);
            layer.setHueAngle(0.3);
            layer.setColorSaturation(0.8);
            layer.setFlipX(true);
            layer.setAngle(25);
          }),
      editedLook(
          "glow on a layer tagged for light effects while it is shown, then blended and reset",
          [=] {
            auto layer = textLayer("Ag", kFrame, red);
            blueGlow(*layer->styleUnit2D(), 5, 3);
            return std::vector{rectangleLayer({{10, 10}, {140, 40}}, Color::rgb(0.1, 0.2, 0.3, 1)), layer};
          },
          [](const Layers& layers) {
            VL3Layer& layer = *layers[1];
            layer.setTag(VL3LayerTagLightEffects);
            layer.setCompositeOperation(compositingIndex("CIMultiplyBlendMode"));
            layer.styleUnit2D()->glowUnit()->setCompositeOperationIndex(4);
            layer.styleUnit2D()->glowUnit()->setCompositeOperationIndex(0);
            // Both blends end at index 0, so any trace of Multiply or of the glow's index 4 in the
            // final picture means that a step on the way was not undone.
            layer.setCompositeOperation(0);
          }),
      {"small layer of a fractional size, with glow",
       [] {
         // At scale 2 the left edge lies at pixel 60.6 and the vertical extent runs from 61.2 to
         // 85.4, so these edges cut through pixels. Rounding that differs between the ways of
         // drawing shows most on a layer this small.
         auto layer = rectangleLayer({{30.3, 30.6}, {20.2, 12.1}}, Color::rgb(0.2, 0.3, 0.9, 1));
         layer->styleUnit2D()->glowUnit()->setColor(Color::rgb(1, 0.8, 0, 1));
         layer->styleUnit2D()->glowUnit()->setIsTint(false);
         layer->styleUnit2D()->glowUnit()->setWidth(3);
         layer->styleUnit2D()->glowUnit()->setBlur(1);
         layer->styleUnit2D()->setIsGlow(true);
         return std::vector{layer};
       }},
  };
}

// --- 3D looks (programs with the 3D engine) ---------------------------------------

// A lit 3D text layer at the frame.
inline std::shared_ptr<VL3Layer> textLayer3D(const std::string& text, const vl::Rect& frame) {
  auto layer = std::make_shared<VL3Layer>();
  // A 3D layer is styled through styleUnit3D(), so the frame is set here and not by
  // placedWithColour, which fills through the 2D style unit.
  layer->init3D();
  layer->setDataSource(VL3TextDataSource::initWithText(vltest::dejaVuText(text, 40)));
  layer->setOriginPoint(frame.origin);
  layer->setSize(frame.size);
  vltest::warmLitLook(*layer->styleUnit3D());
  return layer;
}

// The 3D effects a person gives a title: its shadow and glow, colourised and
// multiplied over a 2D band below it.
inline void shadowGlowColouriseBlend(VL3Layer& layer) {
  // Serves both as part of a finished look and as the edit of a shown one. The first two 3D looks
  // therefore end with the same layers and should give the same picture, however they got there.
  VL3StyleUnit3D& style = *layer.styleUnit3D();
  style.shadowUnit()->setShowShadow(true);
  style.glowUnit()->setShowGlowEffect(true);
  style.glowUnit()->setGlowEffectBrightness(0.6f);
  layer.setHueAngle(0.3);  // in turns
  layer.setColorSaturation(0.8);
  // Colourising is switched on explicitly here, whereas the 2D looks set just the hue and the
  // saturation.
  layer.setColorize(true);
  layer.setCompositeOperation(compositingIndex("CIMultiplyBlendMode"));
}

// A 3D title's own mask: the checkerboard picture, tiled.
inline void checkerMask(VL3Layer& layer) {
  VL3MaskUnit& mask = *layer.styleUnit3D()->maskUnit();
  // Writes the same checkers.png as the texture fill look, with the same content, so it does not
  // matter which of them ran last.
  mask.setDataRef(pictureFile("checkers.png", false));
  mask.setIsMask(true);
}

inline std::vector<Look> looks3D() {
  // A function and not a layer, so that looks do not share one band. It spans y 35 to 75 and a
  // title at the page's frame 20 to 90, which leaves 15 points of the title's frame above and
  // below it, where Multiply has no band to act on.
  const auto band = [] { return rectangleLayer({{10, 35}, {140, 40}}, Color::rgb(0.3, 0.7, 0.9, 1)); };
  return {
      {"3D text with shadow, glow, colourise and multiply",
       [=] {
         auto title = textLayer3D("Ag", kFrame);
         shadowGlowColouriseBlend(*title);
         return std::vector{band(), title};
       }},
      editedLook("3D text given shadow, glow, colourise and multiply while it is shown",
                 [=] { return std::vector{band(), textLayer3D("Ag", kFrame)}; },
                 [](const Layers& layers) { shadowGlowColouriseBlend(*layers[1]); }),
      {"masked 3D text",
       [=] {
         auto title = textLayer3D("Ag", kFrame);
         checkerMask(*title);
         return std::vector{band(), title};
       }},
      // A small layer: the export renders less than the page.
      {"small masked 3D text with a shadow, turned",
       [=] {
         auto title = textLayer3D("Ag", {{92, 45}, {56, 42}});
         checkerMask(*title);
         title->styleUnit3D()->shadowUnit()->setShowShadow(true);
         // Turned by 20 degrees, the 56 x 42 frame needs a box of about 67 x 59 points, still well
         // below the page's 160 x 110.
         title->setAngle(20);
         return std::vector{band(), title};
       }},
      editedLook("small 3D text masked while it is shown",
                 [=] { return std::vector{band(), textLayer3D("Ag", {{12, 12}, {60, 40}})}; },
                 [](const Layers& layers) { checkerMask(*layers[1]); }),
  };
}

}  // namespace outputlooks
