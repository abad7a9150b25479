// What a layer offers for output: the extents of its visible drawing, the
// cached content and Touch Bar previews, its drawing layer on the canvas,
// the sampled bitmap of its 2D style and export compositing (the layer
// composited over the image of the layers below, or drawn into the current
// graphics context), one layer at a time under renderLock().
#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <mutex>
#include <numbers>

#include "Core3/VL3DataProvider2D.h"
#include "Core3/VL3DataSource.h"
#include "Core3/VL3GlowUnit.h"
#include "Core3/VL3GlowUnit3D.h"
#include "Core3/VL3Layer.h"
#include "Core3/VL3StyleUnit3D.h"
#include "Core3/VL3ShadowUnit.h"
#include "Core3/VL3StrokeUnit.h"
#include "Core3/VL3StyleUnit2D.h"
#include "Core3/VLCALayer.h"
#include "Core3/VLEffectChain.h"
#include "Filters/VLEffectFilters.h"
#include "Geometry/BasicShapes.h"
#include "Geometry/VLBezierPathArray.h"
#include "Ogre/Core/QJLock.h"
#include "Ogre/VL3Renderer3D.h"
#include "Platform/Compositor/CompositorLayer.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Graphics/BitmapImageRep.h"
#include "Platform/Graphics/GraphicsContext.h"
#include "Platform/Graphics/Image.h"
#include "Platform/ImageFilter/Filter.h"
#include "Platform/ImageFilter/FilterContext.h"
#include "Platform/ImageFilter/FilterValues.h"
#include "VelloraColorAdditions.h"
#include "VelloraGraphicsContextAdditions.h"

namespace {

constexpr const char* kLayerPreviewKey = "layerPreview";
constexpr const char* kTouchBarKey = "touchBar";
constexpr double kPreviewMaxWidth = 200;
constexpr double kPreviewMaxHeight = 64;
constexpr double kTouchBarMargin = 12;

// Outline sources are measured by their warped outline; an image fills the
// rectangle. A plain outline counts as an outline: under a spline envelope it
// does not fill its rectangle either.
bool hasOutlineExtent(const VL3DataProvider2D* provider) {
  if (!provider) return false;
  const int type = provider->sourceType();
  return type == VL3DataSource::Text || type == VL3DataSource::Shape || type == VL3DataSource::Plain;
}

// Bounds of the provider's outline for the size; the zero rectangle without one.
vl::Rect outlineBounds(const VL3DataProvider2D* provider, vl::Size size) {
  // The provider caches the outline it makes; the layer's reading of it is logically const.
  auto* p = const_cast<VL3DataProvider2D*>(provider);
  const std::shared_ptr<vl::BezierPath> path = p->bezierPathForSize(size);
  return path ? path->bounds() : vl::Rect();
}

vl::Rect grownByStroke(const VL3StyleUnit2D* style, const vl::Rect& r) {
  if (!style || !style->strokeUnit() || !style->strokeUnit()->isStroke()) return r;
  const double half = style->strokeUnit()->fullWidth() / 2;
  return r.insetBy(-half, -half);
}

bool shadowOn(const VL3StyleUnit2D* style) { return style && style->isShadow() && style->shadowUnit(); }
bool glowOn(const VL3StyleUnit2D* style) { return style && style->glowUnit() && style->glowUnit()->isGlow(); }

// --- image-filter steps --------------------------------------------------------

vl::FilterPtr makeFilter(const std::string& name) {
  vl::FilterPtr filter = vl::Filter::withName(name);
  if (!filter) {
    VLLog("The image filter \"%s\" is not available", name.c_str());
    return nullptr;
  }
  filter->setDefaults();
  return filter;
}

vl::FilterImagePtr withAlpha(const vl::FilterImagePtr& image, double alpha) {
  vl::FilterPtr f = makeFilter("CIColorMatrix");
  if (!f || !image) return image;
  f->setInputImage(image);
  f->setInput("inputAVector", vl::Value(vl::FilterVector::make({0, 0, 0, alpha})));
  vl::FilterImagePtr out = f->outputImage();
  return out ? out : image;
}

vl::FilterImagePtr transformed(const vl::FilterImagePtr& image, const vl::AffineTransform& t) {
  vl::FilterPtr f = makeFilter("CIAffineTransform");
  if (!f || !image) return image;
  f->setInputImage(image);
  f->setInput("inputTransform", vl::Value(vl::FilterTransform::make(t)));
  vl::FilterImagePtr out = f->outputImage();
  return out ? out : image;
}

// --- the chain as filter graphs (the 2D and the 3D export) ------------------------

// The input composited over the background by the pass's compositing filter
// (source-over for a pass without one); null when the filter makes nothing.
vl::FilterImagePtr composited(const VLEffectPass& pass, const vl::FilterImagePtr& background,
                              const vl::FilterImagePtr& input) {
  vl::FilterPtr f = makeFilter(pass.compositingFilter.empty() ? VLEffectKeys::kSourceOver : pass.compositingFilter);
  if (!f) return nullptr;
  f->setValueForKey(vl::Value(background), "inputBackgroundImage");
  f->setInputImage(input);
  return f->outputImage();
}

// The image at the chain's opacity times the pass's own strength (its
// "opacity" input, when it has one).
vl::FilterImagePtr atOpacity(const VLEffectChain& chain, const VLEffectPass* pass, const vl::FilterImagePtr& image) {
  double alpha = chain.opacity();
  if (pass && pass->kind != VLEffectPassKind::Content)
    if (const vl::Value& own = pass->input(VLEffectKeys::kOpacity); own.isNumber()) alpha *= own.doubleValue();
  return alpha < 1 ? withAlpha(image, alpha) : image;
}

// The image through the chain's colourise pass when it is on.
vl::FilterImagePtr colorized(const VLEffectChain& chain, const vl::FilterImagePtr& image) {
  const VLEffectPass* pass = chain.pass(VLEffectPassKind::Colorize);
  if (!image || !pass || !pass->on) return image;
  vl::FilterPtr f = pass->makeFilter(1);
  if (!f) return image;
  f->setInputImage(image);
  vl::FilterImagePtr out = f->outputImage();
  return out ? out : image;
}

// A drop shadow of the image's alpha in the colour, blurred with the radius
// (the compositor's convention: half of it is the Gaussian radius) and moved.
vl::FilterImagePtr shadowOf(const vl::FilterImagePtr& image, const vl::Color& color, double radius, vl::Size offset) {
  const float k = static_cast<float>(std::clamp(color.alpha(), 0.0, 1.0));
  const vl::Pixel c{static_cast<float>(std::clamp(color.red(), 0.0, 1.0)) * k,
                    static_cast<float>(std::clamp(color.green(), 0.0, 1.0)) * k,
                    static_cast<float>(std::clamp(color.blue(), 0.0, 1.0)) * k, k};
  vl::FilterImagePtr shadow = vl::FilterImage::imageWithColorKernel(
      [c](const vl::Pixel* in, vl::Point) { return vl::Pixel{c.r * in[0].a, c.g * in[0].a, c.b * in[0].a, c.a * in[0].a}; },
      {image}, image->extent());
  if (radius > 0)
    if (vl::FilterPtr blur = makeFilter("CIGaussianBlur")) {
      blur->setInputImage(shadow);
      blur->setInput("inputRadius", vl::Value(radius / 2));
      if (vl::FilterImagePtr out = blur->outputImage()) shadow = out;
    }
  return shadow->imageByApplyingTransform(vl::AffineTransform::translation(offset.width, offset.height));
}

// Draws a finite filter image into the context where its extent lies.
void drawFilterImage(vl::GraphicsContext& context, const vl::FilterImagePtr& image) {
  if (!image || image->isInfinite() || image->extent().isEmpty()) return;
  const vl::Rect pixels = image->extent().integral();
  const int w = static_cast<int>(pixels.width()), h = static_cast<int>(pixels.height());
  std::vector<uint8_t> rgba = vl::FilterContext::shared().createRGBA8(image, pixels);
  if (rgba.size() < static_cast<size_t>(w) * static_cast<size_t>(h) * 4) return;
  context.drawImage(rgba.data(), w, h, w * 4, vl::PixelFormat::RGBA8888Premultiplied, pixels, 1.0);
}

// --- the sampled drawing -------------------------------------------------------

// Where the sampled drawing of a 2D style lies: the layer size rounded up to
// whole points, the drawing bounds D of that rectangle and the pixel size of
// D at the scale.
struct SampleGeometry {
  vl::Rect layerRect;  // (-D.x, -D.y, w, h): the layer rectangle in the sample's points
  vl::Rect drawing;    // D
  vl::Size imageSize;  // D's size times the scale
  int pixelsWide = 0, pixelsHigh = 0;
  bool valid = false;
};

SampleGeometry sampleGeometry(const VL3StyleUnit2D& style, vl::Size size, double scale) {
  SampleGeometry g;
  const double W = std::ceil(size.width), H = std::ceil(size.height);
  g.drawing = style.drawingBounds(vl::Rect(0, 0, W, H), VL3StyleUnit2D::kBoundsStroke | VL3StyleUnit2D::kBoundsShadow |
                                                             VL3StyleUnit2D::kBoundsGlow | VL3StyleUnit2D::kBoundsGap);
  // The image is sized by the whole points; the layer itself is drawn at its
  // own size, as the placement and the direct drawing take it.
  g.layerRect = vl::Rect(-g.drawing.minX(), -g.drawing.minY(), size.width, size.height);
  g.imageSize = {g.drawing.width() * scale, g.drawing.height() * scale};
  if (!(g.imageSize.width > 0) || !(g.imageSize.height > 0) || !std::isfinite(g.imageSize.width) ||
      !std::isfinite(g.imageSize.height))
    return g;
  const double pw = std::ceil(g.imageSize.width - 1e-6), ph = std::ceil(g.imageSize.height - 1e-6);
  if (pw > std::numeric_limits<int>::max() || ph > std::numeric_limits<int>::max()) return g;
  g.pixelsWide = std::max(1, static_cast<int>(pw));
  g.pixelsHigh = std::max(1, static_cast<int>(ph));
  g.valid = true;
  return g;
}

// The style's own drawing is not made for several threads at once.
std::mutex& styleDrawingMutex() {
  static std::mutex* m = new std::mutex;
  return *m;
}

// The style drawn into the context, whose user space is the sample's pixels;
// `region` (sample pixels) is the part that is asked for, the whole drawing
// when there is none.
void drawSample(vl::GraphicsContext& context, VL3StyleUnit2D& style, const SampleGeometry& g, double scale,
                const std::optional<vl::PixelRect>& region = std::nullopt) {
  std::lock_guard<std::mutex> guard(styleDrawingMutex());
  context.saveGraphicsState();
  context.concat(vl::AffineTransform::scaling(scale, scale));
  VelloraGraphicsContextAdditions::pushCurrentContext(&context);
  const vl::Rect clip =
      region ? vl::Rect(static_cast<double>(region->x) / scale, static_cast<double>(region->y) / scale,
                        static_cast<double>(region->width) / scale, static_cast<double>(region->height) / scale)
             : g.layerRect;
  style.draw(g.layerRect, static_cast<float>(scale), clip);
  VelloraGraphicsContextAdditions::popCurrentContext();
  context.restoreGraphicsState();
}

// The sampled drawing as a lazy engine image: each region asked for is drawn
// with cairo on demand, so that a large scale never needs the whole image.
class SampledDrawingOperator : public vl::ImageOperator {
 public:
  SampledDrawingOperator(std::shared_ptr<VL3StyleUnit2D> style, SampleGeometry geometry, double scale)
      : style_(std::move(style)), geometry_(geometry), scale_(scale) {}
  const char* name() const override { return "VLSampledLayerDrawing"; }
  vl::Rect outputExtent(const std::vector<vl::Rect>&) const override {
    return vl::Rect(0, 0, geometry_.pixelsWide, geometry_.pixelsHigh);
  }
  void render(const std::vector<const vl::PixelBuffer*>&, vl::PixelBuffer& out, const vl::RenderInfo&) const override {
    const vl::PixelRect r = out.rect().intersection({0, 0, geometry_.pixelsWide, geometry_.pixelsHigh});
    if (r.isEmpty()) return;
    std::unique_ptr<vl::GraphicsContext> context =
        vl::GraphicsContext::bitmap(static_cast<int>(r.width), static_cast<int>(r.height), 1.0);
    if (!context) {
      VLLog("A region of %lld x %lld pixels of a layer drawing cannot be made", static_cast<long long>(r.width),
            static_cast<long long>(r.height));
      return;
    }
    // User space becomes the sample's pixel space.
    context->concat(vl::AffineTransform::translation(-static_cast<double>(r.x), -static_cast<double>(r.y)));
    drawSample(*context, *style_, geometry_, scale_, r);
    const uint8_t* pixels = context->pixelData();
    const int stride = context->bytesPerRow();
    if (!pixels) return;
    for (int64_t y = r.y; y < r.maxY(); ++y) {
      // Bitmap rows run from the top; the buffer's from the bottom.
      const auto* src = reinterpret_cast<const uint32_t*>(pixels + static_cast<size_t>(r.maxY() - 1 - y) * stride);
      float* dst = out.row(y) + static_cast<size_t>(r.x - out.rect().x) * 4;
      for (int64_t x = 0; x < r.width; ++x) {
        const uint32_t v = src[x];
        dst[x * 4 + 0] = static_cast<float>((v >> 16) & 0xff) / 255.0f;
        dst[x * 4 + 1] = static_cast<float>((v >> 8) & 0xff) / 255.0f;
        dst[x * 4 + 2] = static_cast<float>(v & 0xff) / 255.0f;
        dst[x * 4 + 3] = static_cast<float>(v >> 24) / 255.0f;
      }
    }
  }

 private:
  std::shared_ptr<VL3StyleUnit2D> style_;
  SampleGeometry geometry_;
  double scale_;
};

// The area export samples, in layer units: the drawing bounds D of the layer
// at origin o, on the page scaled by s, widened to whole pixels and by one
// pixel of room on every side, as the effects layer's frame is on the canvas.
// So the style draws at its exact place on the page's pixels and the sample
// lands on whole pixels.
vl::Rect sampledArea(const vl::Rect& D, vl::Point o, double s) {
  const double x0 = std::floor((o.x + D.minX()) * s + 1e-9) - 1, y0 = std::floor((o.y + D.minY()) * s + 1e-9) - 1;
  const double x1 = std::ceil((o.x + D.maxX()) * s - 1e-9) + 1, y1 = std::ceil((o.y + D.maxY()) * s - 1e-9) + 1;
  return vl::Rect(x0 / s - o.x, y0 / s - o.y, (x1 - x0) / s, (y1 - y0) / s);
}

// The lazy sample of the style over the area A (layer units) at scale s.
vl::FilterImagePtr lazySampledImage(const VL3Layer& layer, const vl::Rect& A, double scale) {
  const std::shared_ptr<VL3StyleUnit2D>& style = layer.styleUnit2D();
  if (layer.is3D() || !style) return nullptr;
  SampleGeometry g;
  g.drawing = A;
  g.layerRect = vl::Rect(-A.minX(), -A.minY(), layer.size().width, layer.size().height);
  g.imageSize = {A.width() * scale, A.height() * scale};
  const double pw = std::round(g.imageSize.width), ph = std::round(g.imageSize.height);
  if (!(pw >= 1) || !(ph >= 1) || pw > std::numeric_limits<int>::max() || ph > std::numeric_limits<int>::max())
    return nullptr;
  g.pixelsWide = static_cast<int>(pw);
  g.pixelsHigh = static_cast<int>(ph);
  g.valid = true;
  return vl::FilterImage::imageWithOperator(std::make_shared<SampledDrawingOperator>(style, g, scale), {});
}

// A translation within a rounding error of whole pixels lands on them.
void snapTranslation(vl::AffineTransform& t) {
  for (double* v : {&t.tX, &t.tY})
    if (const double r = std::round(*v); std::fabs(*v - r) < 1e-7) *v = r;
}

// --- the 2D export path --------------------------------------------------------

// The placement pass as a transform of the sampled image (whose origin is
// D's) into the page scaled by s: turned and mirrored about the layer centre.
// The sample of a layer that is neither turned nor mirrored lands on whole
// pixels when D's origin does.
vl::AffineTransform placementTransform(const VLEffectPass& placement, const vl::Rect& D, double s) {
  namespace K = VLEffectKeys;
  const vl::Size size = placement.input(K::kSize).sizeValue();
  const double w = size.width, h = size.height, angle = placement.number(K::kAngle);
  const vl::Point o = placement.input(K::kOrigin).pointValue();
  const double fx = placement.input(K::kFlipX).boolValue() ? -1 : 1, fy = placement.input(K::kFlipY).boolValue() ? -1 : 1;
  vl::AffineTransform X;
  X.translate((o.x + D.minX()) * s, (o.y + D.minY()) * s);
  X.translate(w / 2 * s - D.minX() * s, h / 2 * s - D.minY() * s);
  X.scale(fx, fy);
  if (angle != 0) X.rotateByDegrees(360 - angle * fx * fy);
  X.translate(-w / 2 * s + D.minX() * s, -h / 2 * s + D.minY() * s);
  snapTranslation(X);
  return X;
}

vl::FilterImagePtr export2D(const VL3Layer& layer, double s, const vl::FilterImagePtr& B) {
  namespace K = VLEffectKeys;
  using Kind = VLEffectPassKind;
  const std::shared_ptr<VL3StyleUnit2D>& style = layer.styleUnit2D();
  const bool compositing = B != nullptr;
  if (!style) {
    VLLog("A 2D layer without a style exports nothing");
    return B;
  }
  vl::GraphicsContext* context = compositing ? nullptr : VelloraGraphicsContextAdditions::currentContext();
  if (!compositing && !context) {
    VLLog("Drawing a layer needs a current graphics context");
    return nullptr;
  }
  const VLEffectChain chain = style->effectChainForLayer(&layer);
  const VLEffectPass* blendPass = chain.pass(Kind::Blend);
  const VLEffectPass* placementPass = chain.pass(Kind::Placement);
  if (!blendPass || !placementPass) return compositing ? B : nullptr;
  const int32_t mode = layer.drawingMode();
  const bool completeOrContent = mode == VL3DrawingModeComplete || mode == VL3DrawingModeContent;
  const double w = layer.size().width, h = layer.size().height, opacity = chain.opacity();
  const bool glow = chain.isOn(Kind::Glow), shadow = chain.isOn(Kind::DropShadow), inner = chain.isOn(Kind::InnerShadow);
  const uint32_t flags = VL3StyleUnit2D::kBoundsStroke | VL3StyleUnit2D::kBoundsShadow | VL3StyleUnit2D::kBoundsGap |
                         (glow ? VL3StyleUnit2D::kBoundsGlow : 0u);
  const vl::Rect D = sampledArea(style->drawingBounds(vl::Rect(0, 0, w, h), flags), layer.originPoint(), s);

  vl::FilterImagePtr S;
  if (compositing || shadow || glow || inner || opacity < 1) S = lazySampledImage(layer, D, s);
  vl::FilterImagePtr L = S ? atOpacity(chain, chain.pass(Kind::Content), S) : S;

  // A filter pass of the chain over L, its lengths in the page's pixels and
  // its input cut or widened to its region (plus one pixel of room).
  auto applied = [&](const VLEffectPass* pass) -> vl::FilterImagePtr {
    vl::FilterPtr f = pass ? pass->makeFilter(s) : nullptr;
    if (!f || !L) return nullptr;
    vl::FilterImagePtr input = L;
    if (const vl::Rect& r = pass->inputRegion; !r.isEmpty()) {
      const vl::Rect area = vl::Rect((r.minX() - D.minX()) * s, (r.minY() - D.minY()) * s, r.width() * s,
                                     r.height() * s).insetBy(-1, -1);
      input = input->imageByCroppingToRect(area)->imageByCompositingOverImage(
          vl::FilterImage::imageWithColor(0, 0, 0, 0)->imageByCroppingToRect(area));
    }
    f->setInputImage(input);
    return f->outputImage();
  };
  const vl::FilterImagePtr Gl = glow ? applied(chain.pass(Kind::Glow)) : nullptr;
  // Drawn images land upright in the y-up context, as composited ones do:
  // one direction of the inner shadow serves both, so it falls on the same edge.
  const vl::FilterImagePtr I = inner ? applied(chain.pass(Kind::InnerShadow)) : nullptr;

  if (shadow && S) {
    const VLEffectPass& pass = *chain.pass(Kind::DropShadow);
    const double v = D.height() * s, y0 = compositing ? 0 : v;
    const vl::Size moveBy = pass.input(K::kShadowOffset).sizeValue();
    const vl::Size offset{moveBy.width * s, moveBy.height * s + y0};
    const auto color = pass.input(K::kShadowColor).objectAs<vl::ColorObject>();
    const vl::FilterImagePtr moved = S->imageByApplyingTransform(vl::AffineTransform::translation(0, -y0));
    vl::FilterImagePtr drawn = moved->imageByCompositingOverImage(
        shadowOf(moved, color ? color->color() : vl::Color(), pass.number(K::kShadowRadius) * s, offset));
    drawn = drawn->imageByCroppingToRect(vl::Rect(0, 0, D.width() * s, D.height() * s));
    L = atOpacity(chain, chain.pass(Kind::Content), drawn);
  }

  const vl::AffineTransform X = placementTransform(*placementPass, D, s);
  if (context) {
    context->saveGraphicsState();
    context->concat(X);
  }

  vl::FilterImagePtr P = B;
  if (Gl) {
    if (compositing) {
      P = composited(*chain.pass(Kind::Glow), B, transformed(Gl, X));
      if (!P) P = B;
      if (mode == VL3DrawingModeGlow) return P;
      if (mode != VL3DrawingModeComplete) P = B;
    } else if (mode == VL3DrawingModeComplete || mode == VL3DrawingModeGlow) {
      // The content pass leaves the glow out in drawing too.
      drawFilterImage(*context, Gl);
    }
  }
  if (!completeOrContent) {
    if (context) context->restoreGraphicsState();
    return nullptr;
  }

  L = colorized(chain, L);

  if (compositing) {
    if (L)
      if (vl::FilterImagePtr out = composited(*blendPass, P, transformed(L, X))) P = out;
    if (I)
      if (vl::FilterImagePtr out = composited(*chain.pass(Kind::InnerShadow), P, transformed(I, X))) P = out;
    return P;
  }

  if (shadow) drawFilterImage(*context, L);
  context->saveGraphicsState();
  context->concat(vl::AffineTransform::translation(-D.minX() * s, -D.minY() * s));
  context->concat(vl::AffineTransform::scaling(s, s));
  {
    const vl::Rect own(0, 0, w, h);
    std::lock_guard<std::mutex> guard(styleDrawingMutex());
    style->draw(own, static_cast<float>(s), own);
  }
  context->restoreGraphicsState();
  if (I) drawFilterImage(*context, I);
  context->restoreGraphicsState();
  return nullptr;
}

// --- the 3D export path --------------------------------------------------------

// A 3D layer is rendered for the area R asks, cut to where its render can
// show anything: its rectangle on the page grown on every side by its larger
// side (room for the glow and the shadow on its wall), in whole pixels. A
// render larger than this many pixels is refused (logged).
constexpr double kMax3DExportPixels = 256.0 * 1024 * 1024;

vl::Rect area3D(const VL3Layer& layer, const vl::Rect& R, double s) {
  const vl::Rect b = layer.bounds();
  const double reach = std::max(b.width(), b.height());
  const vl::Rect grown = vl::Rect(b.minX() * s, b.minY() * s, b.width() * s, b.height() * s).insetBy(-reach * s,
                                                                                                     -reach * s);
  const double x0 = std::max(std::round(R.minX()), std::floor(grown.minX()));
  const double y0 = std::max(std::round(R.minY()), std::floor(grown.minY()));
  const double x1 = std::min(std::round(R.minX()) + std::round(R.width()), std::ceil(grown.maxX()));
  const double y1 = std::min(std::round(R.minY()) + std::round(R.height()), std::ceil(grown.maxY()));
  if (!(x1 > x0) || !(y1 > y0)) return vl::Rect();
  return vl::Rect(x0, y0, x1 - x0, y1 - y0);
}

// An image of rendered RGBA rows (premultiplied, as the engine hands every
// picture; first row at the top) whose lower-left corner lies at `origin`.
vl::FilterImagePtr renderedImage(const std::vector<uint8_t>& rgba, int width, int height, vl::Point origin) {
  vl::Image image;
  if (!VL3Renderer3D::copyData(rgba.data(), image, width, height)) return nullptr;
  auto bitmap = std::dynamic_pointer_cast<vl::BitmapImageRep>(image.representations().front());
  return vl::FilterImage::imageWithBitmap(bitmap->bitmapData(), width, height, size_t(bitmap->bytesPerRow()),
                                          bitmap->isPremultiplied() ? vl::BitmapFormat::RGBA8Premultiplied
                                                                    : vl::BitmapFormat::RGBA8,
                                          origin);
}

// Whether the 3D engine runs, started on first need; without it (no
// OpenGL) 3D layers are left out of exports, said once.
bool engineRuns() {
  if (VL3Renderer3D::sharedRenderer3D()) return true;
  static std::atomic<bool> said{false};
  if (!said.exchange(true)) VLLog("3D layers are left out of exports: the 3D engine did not start");
  return false;
}

vl::FilterImagePtr export3D(VL3Layer& layer, const vl::Rect& R, double s, const vl::FilterImagePtr& B) {
  const std::shared_ptr<VL3StyleUnit3D>& style = layer.styleUnit3D();
  const bool compositing = B != nullptr;
  vl::GraphicsContext* context = compositing ? nullptr : VelloraGraphicsContextAdditions::currentContext();
  if (!style || (!compositing && !context)) {
    VLLog(style ? "Drawing a layer needs a current graphics context" : "A 3D layer without a 3D style exports nothing");
    return B;
  }
  const int32_t mode = layer.drawingMode();
  if (mode != VL3DrawingModeComplete && mode != VL3DrawingModeContent && mode != VL3DrawingModeGlow)
    return compositing ? B : nullptr;
  const vl::Rect A = area3D(layer, R, s);
  if (A.isEmpty() || !engineRuns()) return B;
  const double pixels = A.width() * A.height();
  if (pixels > kMax3DExportPixels) {
    VLLog("A 3D layer of %g x %g pixels is too large to export; it is left out", A.width(), A.height());
    return B;
  }
  const int Wp = static_cast<int>(A.width()), Hp = static_cast<int>(A.height());
  const bool glowShown = style->glowUnit() && style->glowUnit()->showGlowEffect();

  vl::FilterImagePtr L, G;
  {
    std::vector<uint8_t> rgba, glowRgba;
    try {
      rgba.assign(size_t(Wp) * size_t(Hp) * 4, 0);
      if (glowShown) glowRgba.assign(size_t(Wp + 1) * size_t(Hp + 1) * 4, 0);
    } catch (const std::bad_alloc&) {
      VLLog("A 3D layer render of %d x %d pixels does not fit in memory", Wp, Hp);
      return B;
    }
    try {
      style->renderToTextureInRect(A, static_cast<float>(s), rgba.data(), glowShown ? glowRgba.data() : nullptr);
    } catch (const std::exception& e) {
      VLLog("The 3D layer could not be rendered for export: %s", e.what());
    }
    // Rendered rows are page rows from the top of A; the images sit at A.
    L = renderedImage(rgba, Wp, Hp, A.origin);
    if (glowShown) G = renderedImage(glowRgba, Wp, Hp, A.origin);
  }
  if (!L) return B;
  // The render holds the content with its shadow, placed on the page; the
  // rest of the look comes from the chain as in 2D.
  const VLEffectChain chain = style->effectChainForLayer(&layer);
  L = colorized(chain, atOpacity(chain, chain.pass(VLEffectPassKind::Content), L));

  if (!compositing) {
    drawFilterImage(*context, L);
    return nullptr;
  }
  const VLEffectPass* blendPass = chain.pass(VLEffectPassKind::Blend);
  const VLEffectPass* glowPass = chain.pass(VLEffectPassKind::Glow);
  vl::FilterImagePtr C;
  if ((mode == VL3DrawingModeComplete || mode == VL3DrawingModeContent) && blendPass) C = composited(*blendPass, B, L);
  if (G && glowPass) G = atOpacity(chain, glowPass, G);
  vl::FilterImagePtr answer;
  if (mode == VL3DrawingModeGlow)
    answer = G;
  else if (mode == VL3DrawingModeComplete && G && C && glowPass)
    answer = composited(*glowPass, C, G);
  else
    answer = C;
  // The live view renders again (the export moved the style's compositors).
  style->setCacheInvalidate();
  return answer ? answer : (mode == VL3DrawingModeGlow ? nullptr : B);
}

// The Touch Bar scale of a layer size: 30 points high, at most 100 wide.
double touchBarScale(vl::Size size) {
  double c = size.height > 0 ? 30 / size.height : 0;
  if (size.width > 0 && (c == 0 || size.width * c > 100)) c = 100 / size.width;
  return std::isfinite(c) ? c : 0;
}

// A cleared bitmap image of whole pixels; null for an empty size.
std::shared_ptr<vl::Image> bitmapImage(vl::Size size, std::shared_ptr<vl::BitmapImageRep>& rep) {
  const double pw = std::ceil(size.width - 1e-6), ph = std::ceil(size.height - 1e-6);
  if (!(pw >= 1) || !(ph >= 1) || pw > 1 << 16 || ph > 1 << 16) return nullptr;
  rep = std::make_shared<vl::BitmapImageRep>(static_cast<int>(pw), static_cast<int>(ph));
  rep->setSize(size);
  auto image = std::make_shared<vl::Image>(size);
  image->addRepresentation(rep);
  return image;
}

}  // namespace

// --- lock --------------------------------------------------------------------------

QJLock& VL3Layer::renderLock() {
  // Made once and never destroyed: exports on other threads may outlive static destruction.
  static QJLock* lock = new QJLock("renderLock");
  return *lock;
}

// --- extents -----------------------------------------------------------------------

vl::Rect VL3Layer::extentBound(const VL3DataProvider2D* provider, bool shadowing, bool symmetricShadow,
                               double angle) const {
  (void)symmetricShadow;
  (void)angle;
  vl::Rect r = hasOutlineExtent(provider) ? outlineBounds(provider, size_) : vl::Rect(0, 0, size_.width, size_.height);
  if (provider && provider->isSplineTransform()) {
    const vl::Size e = provider->extendSize();
    const vl::Point turned{e.width - r.maxX(), e.height - r.maxY()};
    r = r.unionWith(vl::Rect(turned, r.size));
  }
  const VL3StyleUnit2D* style = styleUnit2D_.get();
  r = grownByStroke(style, r);
  if (!shadowing) return r;
  if (is3D_) return r.insetBy(r.width() / 2, r.height() / 2);
  if (shadowOn(style)) {
    const double grow = style->shadowUnit()->blur() + style->shadowUnit()->offset();
    return r.insetBy(-grow, -grow);
  }
  if (glowOn(style)) r = r.unionWith(style->glowUnit()->extentBound(r));
  return r;
}

vl::Rect VL3Layer::extentBound(const VL3DataProvider2D* provider, bool shadowing, double angle) const {
  return extentBound(provider, shadowing, true, angle);
}

vl::Rect VL3Layer::extentBound() const {
  const std::shared_ptr<VL3DataProvider2D> provider = dataProvider();
  const bool shadowing = styleUnit2D_ && styleUnit2D_->shadowState() != 2;
  return extentBound(provider.get(), shadowing, angle_);
}

vl::Rect VL3Layer::drawingExtentBound() const { return extentBound(dataProvider().get(), true, angle_); }

vl::Rect VL3Layer::identExtentBoundWithShadowing(bool shadowing) const {
  return extentBound(dataProvider().get(), shadowing, 0);
}

vl::Rect VL3Layer::extentBoundForFittingToDoc(const VL3DataProvider2D* provider) const {
  if (is3D_) return bounds();
  vl::Rect r = hasOutlineExtent(provider) ? outlineBounds(provider, size_) : vl::Rect(0, 0, size_.width, size_.height);
  const VL3StyleUnit2D* style = styleUnit2D_.get();
  r = grownByStroke(style, r);
  if (shadowOn(style)) {
    const VL3ShadowUnit& u = *style->shadowUnit();
    const double phi = 2 * std::numbers::pi * (u.azimuth() - angle_ / 360);
    const double blur = u.blur(), offset = u.offset();
    r = r.unionWith(r.offsetBy(offset * std::sin(phi), offset * std::cos(phi)).insetBy(-blur, -blur));
    const double mirrored = phi + std::numbers::pi;
    r = r.unionWith(r.offsetBy(offset * std::sin(mirrored), offset * std::cos(mirrored)).insetBy(-blur, -blur));
  } else if (glowOn(style)) {
    r = r.unionWith(style->glowUnit()->extentBound(r));
  }
  return r;
}

vl::Rect VL3Layer::extentBoundForFittingToDoc() const { return extentBoundForFittingToDoc(dataProvider().get()); }

vl::Rect VL3Layer::extentBoundForResizingDoc() const {
  std::shared_ptr<vl::BezierPath> path;
  const std::shared_ptr<VL3DataProvider2D> provider = is3D_ ? nullptr : dataProvider();
  if (provider) path = provider->bezierPathForSize(size_);
  const vl::BezierPath outline =
      path && !path->isEmpty() ? *path : vl::BezierPath::withRect(vl::Rect(0, 0, size_.width, size_.height));
  // Mirrored and turned about the layer centre the way the layer shows on the page.
  vl::Rect r = outline.transformed(layerAffineTransform()).bounds();
  if (is3D_) return r;
  const VL3StyleUnit2D* style = styleUnit2D_.get();
  const vl::Rect outlineOnPage = grownByStroke(style, r);
  r = outlineOnPage;
  if (shadowOn(style)) {
    const VL3ShadowUnit& u = *style->shadowUnit();
    const double a = u.azimuthInRadiansAsControls();
    r = r.unionWith(outlineOnPage.offsetBy(u.offset() * std::cos(a), u.offset() * std::sin(a))
                        .insetBy(-u.blur(), -u.blur()));
  }
  if (glowOn(style)) r = r.unionWith(style->glowUnit()->extentBound(outlineOnPage));
  return r;
}

// --- previews ----------------------------------------------------------------------

std::shared_ptr<vl::Image> VL3Layer::previewImage() {
  {
    std::lock_guard<std::mutex> guard(previewCacheMutex_);
    if (auto it = previewCache_.find(kLayerPreviewKey); it != previewCache_.end()) return it->second;
  }
  if (!dataSource_) return nullptr;
  std::shared_ptr<vl::Image> image;
  if (dataSource_->isImageSource()) {
    image = dataSource_->image();
  } else {
    std::shared_ptr<VLBezierPathArray> outlines = dataSource_->bezierPathArray();
    std::shared_ptr<vl::BezierPath> path = outlines ? outlines->unionPath() : nullptr;
    vl::Size E = size_;
    vl::BezierPath placed;
    if (path && !path->isEmpty()) {
      const vl::Rect b = path->bounds();
      placed = path->transformed(vl::AffineTransform::translation(-b.minX(), -b.minY()));
      E = b.size;
    }
    const vl::Size previewSize{std::min(E.width, kPreviewMaxWidth), std::min(E.height, kPreviewMaxHeight)};
    std::shared_ptr<vl::BitmapImageRep> rep;
    image = bitmapImage(previewSize, rep);
    if (!image) {
      VLLog("A layer of %g x %g points has no preview", E.width, E.height);
      return nullptr;
    }
    if (!placed.isEmpty() && E.width > 0 && E.height > 0 && VelloraGraphicsContextAdditions::lockFocus(rep, 1.0)) {
      vl::GraphicsContext* context = VelloraGraphicsContextAdditions::currentContext();
      const vl::Rect fit = getFitRect(E, previewSize);
      vl::AffineTransform t = vl::AffineTransform::translation(fit.minX(), fit.minY());
      t.scale(fit.width() / E.width);
      const vl::Color color = VelloraColorAdditions::sharpSelectionTextColor();
      context->setFillColor({color.red(), color.green(), color.blue(), color.alpha()});
      context->fill(placed.transformed(t));
      VelloraGraphicsContextAdditions::unlockFocus(rep);
    }
  }
  if (!image) return nullptr;
  std::lock_guard<std::mutex> guard(previewCacheMutex_);
  previewCache_[kLayerPreviewKey] = image;
  return image;
}

void VL3Layer::invalidatePreviewImage() {
  std::lock_guard<std::mutex> guard(previewCacheMutex_);
  previewCache_.erase(kLayerPreviewKey);
}

std::shared_ptr<vl::Image> VL3Layer::touchBarPreviewImage() const {
  std::lock_guard<std::mutex> guard(previewCacheMutex_);
  auto it = previewCache_.find(kTouchBarKey);
  return it == previewCache_.end() ? nullptr : it->second;
}

vl::Size VL3Layer::touchBarImageSize() const {
  const double c = touchBarScale(size_);
  return {std::round(std::round(size_.width * c) + kTouchBarMargin),
          std::round(std::round(size_.height * c) + kTouchBarMargin)};
}

std::shared_ptr<vl::Image> VL3Layer::createTouchBarPreviewImage() {
  const double c = touchBarScale(size_);
  const vl::Size imageSize{std::round(size_.width * c + kTouchBarMargin), std::round(size_.height * c + kTouchBarMargin)};
  std::shared_ptr<vl::BitmapImageRep> rep;
  std::shared_ptr<vl::Image> image = bitmapImage(imageSize, rep);
  if (!image) {
    VLLog("A layer of %g x %g points has no Touch Bar preview", size_.width, size_.height);
    return nullptr;
  }
  // The drawing switches angle and effects off: it works on a copy, so that
  // nobody else sees those values change.
  std::shared_ptr<VL3Layer> drawn = copy();
  if (!drawn) return nullptr;
  drawn->setAngle(0);
  if (!VelloraGraphicsContextAdditions::lockFocus(rep, 1.0)) {
    VLLog("The Touch Bar preview cannot be drawn");
    return nullptr;
  }
  vl::GraphicsContext* context = VelloraGraphicsContextAdditions::currentContext();
  context->setFillColor({0, 0, 0, 1});
  context->fillRect(vl::Rect(0, 0, rep->pixelsWide(), rep->pixelsHigh()));
  const vl::Point o = originPoint_;
  context->saveGraphicsState();
  if (is3D_) {
    context->concat(vl::AffineTransform::scaling(0.5, 0.5));
    context->concat(vl::AffineTransform::translation(12 - o.x * 2 * c, 12 - o.y * 2 * c));
    drawn->exportImageWithRect(
        vl::Rect(o.x * 2 * c, o.y * 2 * c, 2 * imageSize.width - 24, 2 * imageSize.height - 24), 2 * c, nullptr);
  } else {
    if (const std::shared_ptr<VL3StyleUnit2D>& style = drawn->styleUnit2D()) {
      style->setIsGlow(false);
      style->setIsShadow(false);
    }
    context->concat(vl::AffineTransform::translation(6 - o.x * c, 6 - o.y * c));
    drawn->exportImageWithRect(vl::Rect(o.x * c, o.y * c, imageSize.width - 12, imageSize.height - 12), c, nullptr);
  }
  context->restoreGraphicsState();
  VelloraGraphicsContextAdditions::unlockFocus(rep);
  std::lock_guard<std::mutex> guard(previewCacheMutex_);
  previewCache_[kTouchBarKey] = image;
  return image;
}

void VL3Layer::invalidateTouchBarPreviewImage() {
  std::lock_guard<std::mutex> guard(previewCacheMutex_);
  previewCache_.erase(kTouchBarKey);
}

// --- drawing layer -------------------------------------------------------------

std::shared_ptr<vl::CompositorLayer> VL3Layer::makeCALayer(const vl::Rect& rect, vl::CompositorLayer* parent,
                                                           double position) {
  if (is3D_) {
    // The live 3D layer covers the canvas's visible area (rect) and places the
    // object over the layer's own rectangle.
    if (!styleUnit3D_) return nullptr;
    if (std::shared_ptr<vl::CompositorLayer> live = styleUnit3D_->makeCALayer(rect, parent, position)) return live;
    if (!parent || !VL3Renderer3D::startFailed()) return nullptr;
    // Without the engine the layer's rectangle shows a framed grey
    // placeholder; the model keeps the layer as it is.
    auto placeholder = vl::CompositorLayer::layer();
    placeholder->setName(VL3Renderer3D::kPlaceholderLayerName);
    placeholder->setFrame(bounds());
    placeholder->setBackgroundColor({0.86, 0.86, 0.86, 0.6});
    placeholder->setBorderColor({0.55, 0.55, 0.55, 1});
    placeholder->setBorderWidth(1);
    parent->addSublayer(placeholder);
    placeholder->setZPosition(position);
    return placeholder;
  }
  if (!styleUnit2D_) return nullptr;
  std::shared_ptr<vl::CompositorLayer> made = styleUnit2D_->makeCALayer(bounds(), parent, position);
  if (!made) return nullptr;
  vl::Dictionary actions = made->actions();
  for (const char* key : {"position", "bounds", "actions", "onOrderIn", "contents", "transform", "filters", "hidden",
                          "opacity", "hueAngle", "colorSaturation", "colorBrightness"})
    actions[key] = vl::Value();
  made->setActions(actions);
  return made;
}

// --- sampled image ---------------------------------------------------------------

std::shared_ptr<vl::Image> VL3Layer::sampleImageWithScale(double scale) const {
  if (is3D_ || !styleUnit2D_) return nullptr;
  const SampleGeometry g = sampleGeometry(*styleUnit2D_, size_, scale);
  if (!g.valid) return nullptr;
  std::shared_ptr<vl::BitmapImageRep> rep;
  try {
    rep = std::make_shared<vl::BitmapImageRep>(g.pixelsWide, g.pixelsHigh);
  } catch (const std::bad_alloc&) {
    VLLog("A layer sample of %d x %d pixels does not fit in memory", g.pixelsWide, g.pixelsHigh);
    return nullptr;
  }
  rep->setSize(g.imageSize);
  if (!VelloraGraphicsContextAdditions::lockFocus(rep, 1.0)) return nullptr;
  // The bitmap's point space is its pixel space.
  vl::GraphicsContext* context = VelloraGraphicsContextAdditions::currentContext();
  drawSample(*context, *styleUnit2D_, g, scale);
  VelloraGraphicsContextAdditions::unlockFocus(rep);
  auto image = std::make_shared<vl::Image>(g.imageSize);
  image->addRepresentation(rep);
  return image;
}

// --- export ------------------------------------------------------------------------

vl::FilterImagePtr VL3Layer::exportImageWithRect(const vl::Rect& rect, double scale,
                                                 const vl::FilterImagePtr& composeImage) {
  if (!visible_) return nullptr;
  std::lock_guard<QJLock> guard(renderLock());
  VLEffectFilters::registerFilters();
  if (is3D_) return export3D(*this, rect, scale, composeImage);
  return export2D(*this, scale, composeImage);
}
