// The compositing and blend-mode filters. "inputImage" is the source (on
// top), "inputBackgroundImage" the backdrop. Blend modes composite as
//   co = cs (1 - ab) + cb (1 - as) + as ab B(Cb, Cs),  ao = as + ab (1 - as)
// on premultiplied colour, with B taking straight colour (the W3C
// compositing formulas, plus linear burn/dodge, pin light, subtract and divide).
#include <cmath>

#include "Platform/ImageFilter/BackgroundKeepingComposite.h"
#include "Platform/ImageFilter/BuiltinFilters.h"
#include "Platform/ImageFilter/ImageOperators.h"

namespace vl::builtin {

namespace {


// Chosen by where the result can be visible: Union when either input shows on its own,
// Intersection when a clear pixel in either one clears the result, Source or Background when that
// input alone bounds it.
enum class ExtentRule { Union, Intersection, Source, Background };

// Base: BackgroundKeepingComposite when f(clear, d) is d for every d.
template <class F, class Base = RowCompositeOperator>
class CompositeOperator final : public Base {
 public:
  CompositeOperator(const char* name, ExtentRule rule, F f) : name_(name), rule_(rule), f_(f) {}
  const char* name() const override { return name_; }
  bool writesEveryPixel() const override { return true; }
  Rect outputExtent(const std::vector<Rect>& in) const override {
    switch (rule_) {
      case ExtentRule::Union: return unionExtents(in[0], in[1]);
      case ExtentRule::Intersection: return intersectExtents(in[0], in[1]);
      case ExtentRule::Source: return in[0];
      case ExtentRule::Background: return in[1];
    }
    // Reached only by a value outside the enumerators, as every case above returns.
    return in[0];
  }
  void render(const std::vector<const PixelBuffer*>& in, PixelBuffer& out, const RenderInfo& info) const override {
    // Row by row, each input read where it lies when it has the whole row;
    // a partial background row is read in place in out, a partial source row
    // beside it.
    const PixelRect r = out.rect();
    info.parallelRows(r, [&](int64_t y0, int64_t y1) {
      // Scratch space for one source row, four floats per pixel. Each thread has its own, so rows
      // can run in parallel, and it is reused between calls to save allocations.
      thread_local std::vector<float> source;
      source.resize(size_t(r.width) * 4);
      for (int64_t y = y0; y < y1; ++y) {
        const float* s = detail::rowSpan(*in[0], y, r.x, r.width, source.data());
        const float* b = detail::rowSpan(*in[1], y, r.x, r.width, out.row(y));
        compositeRow(s, b, out.row(y), r.width);
      }
    });
  }
  // background and out may be the same row, as render arranges for partial backgrounds. This works
  // because each pixel pair is loaded and combined before that pixel is written, and both pointers
  // advance together.
  void compositeRow(const float* source, const float* background, float* out, int64_t n) const override {
    for (int64_t i = 0; i < n; ++i, source += 4, background += 4, out += 4)
      detail::storePixel(out, f_(detail::loadPixel(source), detail::loadPixel(background)));
  }

 private:
  const char* name_;
  ExtentRule rule_;
  F f_;
};

// Straight colour without alpha, the working type of the non-separable blends.
struct RGB {
  float r, g, b;
};

// Separable blend: B(cb, cs) per component on straight colour.
template <class B>
Pixel blendSeparable(const Pixel& s, const Pixel& d, B blend) {
  // A clear source must return the backdrop unchanged, since BackgroundKeepingComposite is used on
  // that condition. The two early returns also keep zero alpha away from unpremultiply.
  if (s.a <= 0) return d;
  if (d.a <= 0) return s;
  detail::Straight S = detail::unpremultiply(s), D = detail::unpremultiply(d);
  // Share of the pixel covered by both layers, the only part the blend function affects. Multiply
  // with white at alpha 0.5 over an opaque 0.4 gives 0.5 * 0 + 0.4 * 0.5 + 0.5 * 0.4 = 0.4, so
  // white changes nothing.
  const float k = s.a * d.a;
  auto c = [&](float cs, float cb, float Cs, float Cb) {
    return std::clamp(cs * (1 - d.a) + cb * (1 - s.a) + k * std::clamp(blend(Cb, Cs), 0.0f, 1.0f), 0.0f, 1.0f);
  };
  float a = s.a + d.a * (1 - s.a);
  // Premultiplied colour may not exceed its alpha; the minimum holds that even when rounding
  // pushes a component slightly above.
  return {std::min(c(s.r, d.r, S.r, D.r), a), std::min(c(s.g, d.g, S.g, D.g), a), std::min(c(s.b, d.b, S.b, D.b), a),
          a};
}

// The weights sum to 1, so adding d to every component raises the result by exactly d. setLum
// depends on this.
float lum(RGB c) { return 0.3f * c.r + 0.59f * c.g + 0.11f * c.b; }
// Brings components back into 0 to 1 by pulling all three towards the luminance, which therefore
// stays the same. {1.2, 0.5, 0.2} has luminance 0.677 and becomes about {1, 0.568, 0.382}.
// Clamping each component separately would shift both hue and luminance.
RGB clipColor(RGB c) {
  float l = lum(c);
  float n = std::min({c.r, c.g, c.b}), x = std::max({c.r, c.g, c.b});
  auto fix = [&](float v) {
    // For a grey n equals l, so the test prevents a division by zero; the next line guards x in
    // the same way.
    if (n < 0 && l - n != 0) v = l + (v - l) * l / (l - n);
    if (x > 1 && x - l != 0) v = l + (v - l) * (1 - l) / (x - l);
    return v;
  };
  if (n < 0 || x > 1) return {fix(c.r), fix(c.g), fix(c.b)};
  return c;
}
// Shifts all components equally, which keeps their differences, then repairs any that left the
// range.
RGB setLum(RGB c, float l) {
  float d = l - lum(c);
  return clipColor({c.r + d, c.g + d, c.b + d});
}
float sat(RGB c) { return std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b}); }
// Rescales the spread between largest and smallest component to s, with the smallest at 0. {0.8,
// 0.5, 0.2} with s = 0.3 becomes {0.3, 0.15, 0}. The luminance changes too, so callers apply
// setLum afterwards.
RGB setSat(RGB c, float s) {
  // Sorting pointers rather than values lets each result land back in its own component of c.
  float* v[3] = {&c.r, &c.g, &c.b};
  // Order the components: max, mid, min.
  std::sort(v, v + 3, [](float* a, float* b) { return *a > *b; });
  float& cmax = *v[0];
  float& cmid = *v[1];
  float& cmin = *v[2];
  if (cmax > cmin) {
    // Must come before cmax is overwritten, because it needs the old spread.
    cmid = (cmid - cmin) * s / (cmax - cmin);
    cmax = s;
  } else {
    // A grey has no hue to stretch, so it becomes black; a following setLum turns it into a grey
    // again.
    cmid = cmax = 0;
  }
  cmin = 0;
  return c;
}

// Non-separable blend: B(Cb, Cs) on whole straight colours.
template <class B>
Pixel blendNonSeparable(const Pixel& s, const Pixel& d, B blend) {
  if (s.a <= 0) return d;
  if (d.a <= 0) return s;
  detail::Straight S = detail::unpremultiply(s), D = detail::unpremultiply(d);
  // The blend function takes the backdrop first, the reverse of the (source, backdrop) order of
  // the pixel functions.
  RGB m = blend(RGB{D.r, D.g, D.b}, RGB{S.r, S.g, S.b});
  const float k = s.a * d.a;
  float a = s.a + d.a * (1 - s.a);
  auto c = [&](float cs, float cb, float bm) {
    return std::min(std::clamp(cs * (1 - d.a) + cb * (1 - s.a) + k * std::clamp(bm, 0.0f, 1.0f), 0.0f, 1.0f), a);
  };
  return {c(s.r, d.r, m.r), c(s.g, d.g, m.g), c(s.b, d.b, m.b), a};
}

template <class F, class Base = RowCompositeOperator>
void addComposite(const char* name, const char* display, ExtentRule rule, F f) {
  // One operator is made at registration and shared by all images of this filter. That works
  // because it holds only the name, rule and function; the inputs belong to each image.
  auto op = std::make_shared<CompositeOperator<F, Base>>(name, rule, f);
  add(name, display, {FilterCategory::kCompositeOperation, FilterCategory::kStillImage, FilterCategory::kVideo,
                      FilterCategory::kInterlaced, FilterCategory::kNonSquarePixels},
      {image(), image("inputBackgroundImage")}, [op](const Filter& flt) -> FilterImagePtr {
        auto src = flt.imageInput();
        if (!src) return nullptr;
        auto bg = flt.imageInput("inputBackgroundImage");
        // The operator always reads two inputs, so a missing background is replaced by an empty
        // image. Only a missing source gives null.
        return FilterImage::imageWithOperator(op, {src, bg ? bg : FilterImage::emptyImage()});
      });
}

template <class B>
void addSeparable(const char* name, const char* display, B blend) {
  auto separable = [blend](const Pixel& s, const Pixel& d) { return blendSeparable(s, d, blend); };
  // The closure's type has to be spelled out with decltype because Base, the template argument
  // after it, can't be deduced.
  addComposite<decltype(separable), BackgroundKeepingComposite>(name, display, ExtentRule::Union, separable);
}

template <class B>
void addNonSeparable(const char* name, const char* display, B blend) {
  auto nonSeparable = [blend](const Pixel& s, const Pixel& d) { return blendNonSeparable(s, d, blend); };
  addComposite<decltype(nonSeparable), BackgroundKeepingComposite>(name, display, ExtentRule::Union, nonSeparable);
}

float screen(float b, float s) { return b + s - b * s; }
float hardLight(float b, float s) { return s <= 0.5f ? b * 2 * s : screen(b, 2 * s - 1); }

}  // namespace

void registerCompositingFilters() {
  using E = ExtentRule;
  // Porter-Duff operators and component-wise combinations on premultiplied colour.
  auto sourceOver = [](const Pixel& s, const Pixel& d) {
    float k = 1 - s.a;
    return Pixel{s.r + d.r * k, s.g + d.g * k, s.b + d.b * k, s.a + d.a * k};
  };
  addComposite<decltype(sourceOver), BackgroundKeepingComposite>("CISourceOverCompositing", "Source Over", E::Union,
                                                                 sourceOver);
  addComposite("CISourceInCompositing", "Source In", E::Intersection, [](const Pixel& s, const Pixel& d) {
    return Pixel{s.r * d.a, s.g * d.a, s.b * d.a, s.a * d.a};
  });
  // Where the backdrop is clear k is 1 and the source survives in full, so the extent has to be
  // the source's and not the intersection.
  addComposite("CISourceOutCompositing", "Source Out", E::Source, [](const Pixel& s, const Pixel& d) {
    float k = 1 - d.a;
    return Pixel{s.r * k, s.g * k, s.b * k, s.a * k};
  });
  // The alpha s.a * d.a + d.a * (1 - s.a) reduces to d.a: the source recolours the backdrop but
  // never extends it.
  addComposite("CISourceAtopCompositing", "Source Atop", E::Background, [](const Pixel& s, const Pixel& d) {
    float k = 1 - s.a;
    return Pixel{s.r * d.a + d.r * k, s.g * d.a + d.g * k, s.b * d.a + d.b * k, d.a};
  });
  addComposite("CIAdditionCompositing", "Addition", E::Union, [](const Pixel& s, const Pixel& d) {
    return Pixel{std::min(1.0f, s.r + d.r), std::min(1.0f, s.g + d.g), std::min(1.0f, s.b + d.b),
                 std::min(1.0f, s.a + d.a)};
  });
  addComposite("CIMaximumCompositing", "Maximum", E::Union, [](const Pixel& s, const Pixel& d) {
    return Pixel{std::max(s.r, d.r), std::max(s.g, d.g), std::max(s.b, d.b), std::max(s.a, d.a)};
  });
  addComposite("CIMinimumCompositing", "Minimum", E::Intersection, [](const Pixel& s, const Pixel& d) {
    return Pixel{std::min(s.r, d.r), std::min(s.g, d.g), std::min(s.b, d.b), std::min(s.a, d.a)};
  });
  // Works on premultiplied values including alpha, so it is clear wherever either input is.
  // CIMultiplyBlendMode instead leaves each image visible where it lies alone.
  addComposite("CIMultiplyCompositing", "Multiply", E::Intersection, [](const Pixel& s, const Pixel& d) {
    return Pixel{s.r * d.r, s.g * d.g, s.b * d.b, s.a * d.a};
  });

  addSeparable("CIMultiplyBlendMode", "Multiply Blend Mode", [](float b, float s) { return b * s; });
  addSeparable("CIScreenBlendMode", "Screen Blend Mode", [](float b, float s) { return screen(b, s); });
  // Hard light with the arguments swapped, so the backdrop decides between darkening and
  // lightening.
  addSeparable("CIOverlayBlendMode", "Overlay Blend Mode", [](float b, float s) { return hardLight(s, b); });
  addSeparable("CIDarkenBlendMode", "Darken Blend Mode", [](float b, float s) { return std::min(b, s); });
  addSeparable("CILightenBlendMode", "Lighten Blend Mode", [](float b, float s) { return std::max(b, s); });
  addSeparable("CIColorDodgeBlendMode", "Color Dodge Blend Mode", [](float b, float s) {
    // Tested before s, so black stays black even under a white source; the next test avoids
    // dividing by zero. b = 0.3 and s = 0.5 give 0.6.
    if (b <= 0) return 0.0f;
    if (s >= 1) return 1.0f;
    return std::min(1.0f, b / (1 - s));
  });
  addSeparable("CIColorBurnBlendMode", "Color Burn Blend Mode", [](float b, float s) {
    // The mirror case of dodge: white stays white even under a black source. b = 0.8 and s = 0.5
    // give 1 - 0.4 = 0.6.
    if (b >= 1) return 1.0f;
    if (s <= 0) return 0.0f;
    return 1 - std::min(1.0f, (1 - b) / s);
  });
  addSeparable("CIHardLightBlendMode", "Hard Light Blend Mode", [](float b, float s) { return hardLight(b, s); });
  addSeparable("CISoftLightBlendMode", "Soft Light Blend Mode", [](float b, float s) {
    if (s <= 0.5f) return b - (1 - 2 * s) * b * (1 - b);
    // The polynomial and the square root both give 0.5 at b = 0.25, so the curve has no step
    // there.
    float dd = b <= 0.25f ? ((16 * b - 12) * b + 4) * b : std::sqrt(b);
    return b + (2 * s - 1) * (dd - b);
  });
  addSeparable("CIDifferenceBlendMode", "Difference Blend Mode", [](float b, float s) { return std::fabs(b - s); });
  addSeparable("CIExclusionBlendMode", "Exclusion Blend Mode", [](float b, float s) { return b + s - 2 * b * s; });
  addSeparable("CILinearBurnBlendMode", "Linear Burn Blend Mode",
               [](float b, float s) { return std::max(0.0f, b + s - 1); });
  addSeparable("CILinearDodgeBlendMode", "Linear Dodge Blend Mode",
               [](float b, float s) { return std::min(1.0f, b + s); });
  addSeparable("CISubtractBlendMode", "Subtract Blend Mode", [](float b, float s) { return std::max(0.0f, b - s); });
  addSeparable("CIDivideBlendMode", "Divide Blend Mode", [](float b, float s) {
    // Division by zero is settled by hand: any positive backdrop saturates to 1, while 0 / 0
    // counts as 0.
    if (s <= 0) return b > 0 ? 1.0f : 0.0f;
    return std::min(1.0f, b / s);
  });
  // s = 0.25 caps the backdrop at 0.5, s = 0.75 raises it to at least 0.5, and s = 0.5 leaves it
  // alone.
  addSeparable("CIPinLightBlendMode", "Pin Light Blend Mode",
               [](float b, float s) { return s <= 0.5f ? std::min(b, 2 * s) : std::max(b, 2 * s - 1); });

  // Hue from the source, saturation and luminance from the backdrop. setLum goes last because
  // setSat disturbs the luminance.
  addNonSeparable("CIHueBlendMode", "Hue Blend Mode", [](RGB b, RGB s) { return setLum(setSat(s, sat(b)), lum(b)); });
  addNonSeparable("CISaturationBlendMode", "Saturation Blend Mode",
                  [](RGB b, RGB s) { return setLum(setSat(b, sat(s)), lum(b)); });
  addNonSeparable("CIColorBlendMode", "Color Blend Mode", [](RGB b, RGB s) { return setLum(s, lum(b)); });
  addNonSeparable("CILuminosityBlendMode", "Luminosity Blend Mode", [](RGB b, RGB s) { return setLum(b, lum(s)); });
}

}  // namespace vl::builtin
