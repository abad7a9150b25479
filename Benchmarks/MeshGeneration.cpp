// Chamfered mesh generation for a ten-glyph text with the half-round bevel
// (profile 2): glyphs per second and triangles per second.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QPainterPath>
#include <QRawFont>

#include <cstdlib>
#include <vector>

#include "Ogre/Core/VL3CoreUtils.h"
#include "Ogre/Generators/VL3ChamferGenerator.h"

namespace {

// Turns the outline of each glyph of a fixed string into a cleaned multi-shape, then times the
// chamfer generator over the whole set. The shapes are built on the first call of the benchmark
// and kept in a static, so font loading and polygon clean-up stay out of the timed loop. Each
// iteration fills a new buffer per glyph and appends it to one text buffer, whose index count
// gives the triangle figures.
std::vector<Procedural::MultiShape> textShapes() {
  // QGuiApplication keeps references to argc and argv, so they are static and live as long as the
  // static app.
  static int argc = 1;
  static char name[] = "bench";
  static char* argv[] = {name, nullptr};
  // Has to be set before the application is constructed, because Qt picks its platform plugin
  // there.
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static QGuiApplication app(argc, argv);
  QRawFont font(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"), 72.0);
  std::vector<Procedural::MultiShape> out;
  for (quint32 glyph : font.glyphIndexesForString(QStringLiteral("Vellora 3D"))) {
    ClipperLib::Paths polys;
    for (const QPolygonF& poly : font.pathForGlyph(glyph).toSubpathPolygons()) {
      ClipperLib::Path p;
      // Clipper works on integers, so coordinates are scaled by 1e7: 1.5 becomes 15000000.
      // Negating y turns Qt's downward axis up and thereby reverses the winding of every contour.
      for (const QPointF& q : poly)
        p.emplace_back(static_cast<ClipperLib::cInt>(q.x() * 1e7), static_cast<ClipperLib::cInt>(-q.y() * 1e7));
      polys.push_back(p);
    }
    VL3CoreUtils::removeDuplicatePoints(&polys);
    ClipperLib::Paths simple;
    ClipperLib::SimplifyPolygons(polys, simple, ClipperLib::pftNonZero);
    Procedural::MultiShape ms;
    VL3CoreUtils::addPolygonsToMultiShape(&simple, &ms, ContourByOrientation);
    // A glyph without polygons still adds an entry, so the space in the string counts among the
    // ten glyphs.
    out.push_back(ms);
  }
  return out;
}

void BM_ChamferTenGlyphsProfile2(benchmark::State& state) {
  static const std::vector<Procedural::MultiShape> glyphs = textShapes();
  size_t triangles = 0;
  for (auto _ : state) {
    Procedural::TriangleBuffer text;
    for (const auto& g : glyphs) {
      VL3ChamferGenerator gen;
      // The generator is given only a pointer; the static vector keeps the shape alive.
      gen._multiShape = &g;
      gen._chamferShape = 2;
      gen._chamferSize = 2.0;
      gen._wallDepth = 8.0;
      gen._thickness = 0.5;
      Procedural::TriangleBuffer one;
      gen.addToTriangleBuffer(one);
      text.append(one, false);
    }
    triangles = text.getIndices().size() / 3;
    benchmark::DoNotOptimize(text.getVertices().data());
  }
  state.counters["glyphs"] = static_cast<double>(glyphs.size());
  state.counters["triangles"] = static_cast<double>(triangles);
  // This counter kind multiplies by the iteration count itself, so it takes the triangles of a
  // single iteration.
  state.counters["triangles_per_second"] =
      benchmark::Counter(static_cast<double>(triangles), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ChamferTenGlyphsProfile2)->Unit(benchmark::kMillisecond);

}  // namespace
