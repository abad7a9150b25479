// Colour filters. They work on straight (unpremultiplied) device-RGB colour
// and premultiply the result again; the extent is the input's.
#include <cmath>

#include "Platform/ImageFilter/BuiltinFilters.h"
#include "Platform/ImageFilter/ImageOperators.h"

namespace vl::builtin {

namespace {

using detail::forEachPixel;
using detail::premultiply;
using detail::unpremultiply;

// Turns a per-pixel function into an image operator with one input. The function is stored by
// value, so the parameters its lambda captured travel with the operator and the image no longer
// depends on the Filter that made it.
template <class F>
class PointOperator final : public ImageOperator {
 public:
  PointOperator(const char* name, F f, bool infinite = false) : name_(name), f_(f), infinite_(infinite) {}
  const char* name() const override { return name_; }
  bool writesEveryPixel() const override { return true; }
  Rect outputExtent(const std::vector<Rect>& in) const override {
    // An infinite operator still answers the empty extent for an empty input, so a bias can't
    // create an image out of nothing.
    return infinite_ && !in[0].isEmpty() ? infiniteRect() : in[0];
  }
  void render(const std::vector<const PixelBuffer*>& in, PixelBuffer& out, const RenderInfo& info) const override {
    forEachPixel<1>(in, out, info, [&](const Pixel* p, Point) { return f_(p[0]); });
  }

 private:
  const char* name_;
  F f_;
  bool infinite_;
};

// Shared last step of every filter here. A missing input image gives null, which becomes the
// filter's output. The operator keeps the bare name pointer, so callers must pass a string that
// outlives the image, such as a literal.
template <class F>
FilterImagePtr apply(const char* name, const FilterImagePtr& in, F f, bool infinite = false) {
  if (!in) return nullptr;
  return FilterImage::imageWithOperator(std::make_shared<PointOperator<F>>(name, f, infinite), {in});
}

// Makes a vector exactly four long so the matrix code can index it without checks: {1, 0.5}
// becomes {1, 0.5, 0, 0}, and components after the fourth are dropped.
std::vector<double> vec4(const Filter& f, const char* key) {
  std::vector<double> v = f.vectorInput(key);
  v.resize(4, 0.0);
  return v;
}

}  // namespace

// Each output function reads its inputs once, when the image is asked for, and captures them by
// value for the pixel function. Changing an input later therefore doesn't alter an image already
// made.
void registerColorFilters() {
  using namespace FilterCategory;
  const std::vector<std::string> adjust{kColorAdjustment, kStillImage, kVideo, kInterlaced, kNonSquarePixels};
  const std::vector<std::string> effect{kColorEffect, kStillImage, kVideo, kInterlaced, kNonSquarePixels};

  // Saturation mixes with the luminance, brightness adds, contrast scales about 0.5.
  add("CIColorControls", "Color Controls", adjust,
      {image(), scalar("inputSaturation", 1, 0.0, Value(), 0.0, 2.0, 1.0),
       scalar("inputBrightness", 0, -1.0, Value(), -1.0, 1.0, 0.0),
       scalar("inputContrast", 1, 0.0, Value(), 0.25, 4.0, 1.0)},
      [](const Filter& f) {
        float sat = float(f.numberInput("inputSaturation", 1)), bri = float(f.numberInput("inputBrightness", 0)),
              con = float(f.numberInput("inputContrast", 1));
        return apply("colorControls", f.imageInput(), [=](const Pixel& p) {
          // At zero alpha there is no straight colour to recover, so such pixels stay clear.
          if (p.a <= 0) return Pixel{};
          auto c = unpremultiply(p);
          // The luminance is taken from the unchanged colour and shared by the three components.
          // With saturation 0 each component becomes l, a grey.
          float l = 0.2125f * c.r + 0.7154f * c.g + 0.0721f * c.b;
          // The order matters because contrast also scales the brightness offset: a grey of 0.5
          // with brightness 0.1 and contrast 2 goes to 0.6, then to 0.7. Nothing is clamped
          // between the steps.
          auto one = [&](float v) {
            v = l + (v - l) * sat;
            v += bri;
            return (v - 0.5f) * con + 0.5f;
          };
          return premultiply(one(c.r), one(c.g), one(c.b), c.a);
        });
      });

  add("CIColorInvert", "Color Invert", effect, {image()}, [](const Filter& f) {
    return apply("colorInvert", f.imageInput(), [](const Pixel& p) {
      if (p.a <= 0) return Pixel{};
      auto c = unpremultiply(p);
      // Inverting must happen on straight colour. White at alpha 0.5 is stored as 0.5; subtracting
      // that from 1 would give 0.5 and leave it white, while the straight value 1 correctly
      // becomes 0.
      return premultiply(1 - c.r, 1 - c.g, 1 - c.b, c.a);
    });
  });

  add("CIColorMatrix", "Color Matrix", adjust,
      {image(), vector("inputRVector", {1, 0, 0, 0}), vector("inputGVector", {0, 1, 0, 0}),
       vector("inputBVector", {0, 0, 1, 0}), vector("inputAVector", {0, 0, 0, 1}),
       vector("inputBiasVector", {0, 0, 0, 0})},
      [](const Filter& f) {
        std::array<std::vector<double>, 5> m{vec4(f, "inputRVector"), vec4(f, "inputGVector"),
                                             vec4(f, "inputBVector"), vec4(f, "inputAVector"),
                                             vec4(f, "inputBiasVector")};
        // Flattened for the pixel function: row i occupies k[4i] to k[4i + 3] and the bias k[16]
        // to k[19], so k[19] is the alpha bias.
        std::array<float, 20> k{};
        for (size_t i = 0; i < 5; ++i)
          for (size_t j = 0; j < 4; ++j) k[i * 4 + j] = float(m[i][j]);
        // A bias that makes transparent pixels visible turns the image infinite.
        bool infinite = k[19] > 0;
        return apply(
            "colorMatrix", f.imageInput(),
            [k](const Pixel& p) {
              // No early return for clear pixels here, unlike the other filters that
              // unpremultiply: with an alpha bias of 0.25 a clear pixel has to come out with alpha
              // 0.25.
              auto c = unpremultiply(p);
              auto row = [&](size_t i) { return k[i * 4] * c.r + k[i * 4 + 1] * c.g + k[i * 4 + 2] * c.b + k[i * 4 + 3] * c.a + k[16 + i]; };
              // The colour rows give straight colour, so they are premultiplied by the new alpha
              // from row 3, not by the pixel's old one.
              return premultiply(row(0), row(1), row(2), row(3));
            },
            infinite);
      });

  // Maps luminance onto shades of one colour: black, the colour at mid grey, white.
  add("CIColorMonochrome", "Color Monochrome", effect,
      {image(), color("inputColor", 0.6, 0.45, 0.3, 1), scalar("inputIntensity", 1, 0.0, Value(), 0.0, 1.0, 0.0)},
      [](const Filter& f) {
        auto col = f.colorInput("inputColor");
        float cr = col ? float(col->red()) : 0.6f, cg = col ? float(col->green()) : 0.45f,
              cb = col ? float(col->blue()) : 0.3f;
        float t = float(f.numberInput("inputIntensity", 1));
        return apply("colorMonochrome", f.imageInput(), [=](const Pixel& p) {
          if (p.a <= 0) return Pixel{};
          auto c = unpremultiply(p);
          float l = 0.2125f * c.r + 0.7154f * c.g + 0.0721f * c.b;
          // Both halves meet at k when l is 0.5. For k = 0.6, l = 0.25 gives 0.3, l = 0.5 gives
          // 0.6 and l = 0.75 gives 0.8; l = 0 and l = 1 give 0 and 1 for any k.
          auto tone = [&](float k) { return l < 0.5f ? 2 * l * k : 1 - 2 * (1 - l) * (1 - k); };
          // Intensity 0 keeps the original component and 1 takes the toned one.
          auto mix = [&](float a, float b) { return a + (b - a) * t; };
          return premultiply(mix(c.r, tone(cr)), mix(c.g, tone(cg)), mix(c.b, tone(cb)), c.a);
        });
      });

  // Rotation of the hue about the grey axis (the hueRotate matrix of SVG filters).
  add("CIHueAdjust", "Hue Adjust", adjust,
      {image(), scalar("inputAngle", 0, Value(), Value(), -M_PI, M_PI, 0.0, "CIAttributeTypeAngle")},
      [](const Filter& f) {
        double a = f.numberInput("inputAngle", 0);
        float co = float(std::cos(a)), si = float(std::sin(a));
        // Stored row by row. Angle 0 gives the identity matrix, and at any angle each row sums to
        // 1, so greys keep their value. Changing a single coefficient would tint them.
        std::array<float, 9> m{0.213f + co * 0.787f - si * 0.213f, 0.715f - co * 0.715f - si * 0.715f,
                               0.072f - co * 0.072f + si * 0.928f, 0.213f - co * 0.213f + si * 0.143f,
                               0.715f + co * 0.285f + si * 0.140f, 0.072f - co * 0.072f - si * 0.283f,
                               0.213f - co * 0.213f - si * 0.787f, 0.715f - co * 0.715f + si * 0.715f,
                               0.072f + co * 0.928f + si * 0.072f};
        return apply("hueAdjust", f.imageInput(), [m](const Pixel& p) {
          if (p.a <= 0) return Pixel{};
          auto c = unpremultiply(p);
          return premultiply(m[0] * c.r + m[1] * c.g + m[2] * c.b, m[3] * c.r + m[4] * c.g + m[5] * c.b,
                             m[6] * c.r + m[7] * c.g + m[8] * c.b, c.a);
        });
      });

  // White, with the (premultiplied) luminance as alpha.
  add("CIMaskToAlpha", "Mask to Alpha", {kColorEffect, kStillImage, kVideo, kInterlaced}, {image()},
      [](const Filter& f) {
        return apply("maskToAlpha", f.imageInput(), [](const Pixel& p) {
          // The clamp keeps the value usable as alpha. Writing the same value to all four
          // components is white in premultiplied form: 0.5 means half-transparent white.
          float l = std::clamp(luminance(p), 0.0f, 1.0f);
          return Pixel{l, l, l, l};
        });
      });

  // Scales the colour components by the white point's.
  add("CIWhitePointAdjust", "White Point Adjust", adjust, {image(), color("inputColor", 1, 1, 1, 1)},
      [](const Filter& f) {
        auto col = f.colorInput("inputColor");
        float wr = col ? float(col->red()) : 1, wg = col ? float(col->green()) : 1, wb = col ? float(col->blue()) : 1;
        return apply("whitePointAdjust", f.imageInput(), [=](const Pixel& p) {
          // A plain multiplication gives the same result on premultiplied colour, since (r / a *
          // w) * a is r * w. That is why this filter neither unpremultiplies nor tests for zero
          // alpha.
          return Pixel{p.r * wr, p.g * wg, p.b * wb, p.a};
        });
      });
}

}  // namespace vl::builtin
