#pragma once
// Content shared by the benchmark programs: text in the pinned DejaVuSans
// font, the timed loop of a style drawn into a bitmap and the timed loop of a
// document exported as PNG.
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "Core3/VL3Document.h"
#include "Core3/VL3GlowUnit.h"
#include "Core3/VL3GradientUnit.h"
#include "Core3/VL3Layer.h"
#include "Core3/VL3ShadowUnit.h"
#include "Core3/VL3StrokeUnit.h"
#include "Core3/VL3StyleUnit2D.h"
#include "Platform/Graphics/Gradient.h"
#include "Platform/Graphics/GraphicsContext.h"
#include "Platform/Text/AttributedString.h"
#include "VLWorkspace.h"
#include "VelloraGraphicsContextAdditions.h"

namespace bench {

inline vl::AttributedString dejaVuText(const std::string& s, double size, bool bold = false) {
  vl::TextAttributes attributes;
  vl::FontDescriptor font;
  font.file = bold ? "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"
                   : "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  font.postScriptName = bold ? "DejaVuSans-Bold" : "DejaVuSans";
  font.size = size;
  attributes.font = font;
  return vl::AttributedString(s, attributes);
}

// The styled text's look of the peer page: a vertical three-colour gradient
// fill, a dark stroke of the width, a red glow and a drop shadow of blur 4
// (its offset left to the caller).
inline void peerPageStyle(VL3StyleUnit2D& style, double strokeWidth) {
  style.setFillType(VL3FillTypeGradient);
  style.gradientUnit()->setType(VL3GradientUnit::kLinear);
  style.gradientUnit()->setAngle(-90);  // first stop at the bottom
  style.gradientUnit()->setGradient(vl::Gradient(std::vector<vl::Gradient::Stop>{
      {vl::Color::rgb(0.5, 0, 1), 0}, {vl::Color::rgb(1, 0.878, 0.376), 0.5}, {vl::Color::rgb(1, 0.5, 0), 1}}));
  style.strokeUnit()->setIsStroke(true);
  style.strokeUnit()->addStroke(VL3StrokeUnit::strokeWithColor(vl::Color::rgb(0.125, 0.125, 0.125, 1), strokeWidth));
  style.setIsGlow(true);
  style.glowUnit()->setColor(vl::Color::rgb(1, 0, 0, 1));
  style.glowUnit()->setBlur(6);
  style.setIsShadow(true);
  style.shadowUnit()->setColor(vl::Color::rgb(0, 0, 0, 0.8));
  style.shadowUnit()->setBlur(4);
}

// Times the PNG export of the document at dpi.
inline void exportPNG(benchmark::State& state, VL3Document& doc, double dpi) {
  constexpr const char* kPNG = "public.png";
  VLWorkspace::setExportResolution(dpi, kPNG);
  size_t bytes = 0;
  for (auto _ : state) {
    std::optional<vl::Data> data = doc.dataOfType(kPNG);
    if (!data) {
      state.SkipWithError("export failed");
      return;
    }
    bytes = data->size();
  }
  state.counters["png_bytes"] = static_cast<double>(bytes);
}

// Times the 2D style of a 400 x 400 point layer at (10, 10) drawn into a
// 420 x 420 point bitmap at the scale state.range(0).
inline void drawStyleOfLayer(benchmark::State& state, VL3Layer& layer) {
  const double s = static_cast<double>(state.range(0));
  const int pixels = static_cast<int>(420 * s);
  for (auto _ : state) {
    auto context = vl::GraphicsContext::bitmap(pixels, pixels, s);
    VelloraGraphicsContextAdditions::pushCurrentContext(context.get());
    layer.styleUnit2D()->draw({10, 10, 400, 400}, static_cast<float>(s), {0, 0, 420, 420});
    VelloraGraphicsContextAdditions::popCurrentContext();
    benchmark::DoNotOptimize(context.get());
  }
  state.counters["pixels/s"] =
      benchmark::Counter(double(pixels) * pixels, benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace bench
