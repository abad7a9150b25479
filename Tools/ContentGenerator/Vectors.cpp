// Vector content as PDF pages drawn through our graphics context: the tiles of
// the smart-texture fill, the shape library (icon art, stains, hand-drawn
// outlines), and "a.pdf", the letter the 3D material previews are made of.
#include <QFont>
#include <QPainterPath>
#include <cairo-pdf.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "ContentGenerator.h"
#include "Platform/Graphics/BezierPath.h"
#include "Platform/Graphics/GraphicsContext.h"
#include "Procedural.h"

namespace fs = std::filesystem;

namespace content {
namespace {

// Builds outlines from points and curves and writes them as one-page PDFs. The helpers polygon,
// star, blobPath, heart and textOutline return paths; these are wrapped with colours as Figures,
// and writePDF draws a list of Figures onto a page. writeVectors uses this for the random tiles,
// then for the table of shapes, and last for the sample letter in the bundle. Random values come
// from the lattice hash with fixed seeds, so tiles repeat from run to run. A page joins the sheet
// only after it was written.
constexpr double kPi = 3.14159265358979323846;

using vl::BezierPath;
using vl::Point;
using vl::RGBAColor;

// One shape: its filled (and optionally stroked) outlines on a page.
struct Figure {
  BezierPath path;
  RGBAColor fill;
  // Zero means no stroke. An outline drawing sets a width and a fill with alpha 0, since writePDF
  // fills every figure.
  double strokeWidth = 0;
  RGBAColor stroke{0, 0, 0, 1};
};

// A one-page PDF of the figures, with a fixed creation date so the bytes
// repeat from run to run.
bool writePDF(Library& library, const std::string& path, vl::Size page, const std::vector<Figure>& figures) {
  std::unique_ptr<vl::GraphicsContext> context = vl::GraphicsContext::pdfData({{0, 0}, page});
  if (!context) {
    library.fail("no PDF context for " + path);
    return false;
  }
  cairo_surface_t* surface = cairo_get_target(context->cairo());
  // Without a fixed value cairo would record the current time, and two runs would give different
  // bytes.
  cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATE_DATE, "2026-01-01T00:00:00Z");
  cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATOR, "Vellora 3 content generator");
  // Drawn in list order, later figures over earlier ones, so a background has to come first.
  for (const Figure& f : figures) {
    context->setFillColor(f.fill);
    context->fill(f.path);
    if (f.strokeWidth > 0) {
      // The line width belongs to the path and the figures are const, so the stroke works on a
      // copy.
      BezierPath outline = f.path;
      outline.setLineWidth(f.strokeWidth);
      context->setStrokeColor(f.stroke);
      context->stroke(outline);
    }
  }
  // Has to precede data(): a PDF is complete only once its surface is finished.
  context->finish();
  return library.writeBytes(path, context->data());
}

BezierPath polygon(const std::vector<Point>& points) {
  BezierPath path;
  for (size_t i = 0; i < points.size(); ++i) i == 0 ? path.moveTo(points[i]) : path.lineTo(points[i]);
  path.closePath();
  return path;
}

// Alternates outer and inner radius over twice as many corners as tips, beginning with a tip
// straight up. turn is in radians, anticlockwise with y up.
BezierPath star(Point c, double outer, double inner, int tips, double turn = 0) {
  std::vector<Point> points;
  for (int i = 0; i < tips * 2; ++i) {
    // Five tips give steps of 36 degrees: star({50, 50}, 48, 19, 5) starts at (50, 98), and its
    // next corner lies at 126 degrees on the inner radius, about (38.8, 65.4).
    const double a = kPi / 2 + turn + i * kPi / tips;
    const double r = i % 2 ? inner : outer;
    points.push_back({c.x + r * std::cos(a), c.y + r * std::sin(a)});
  }
  return polygon(points);
}

// A closed smooth outline through points around the centre whose radius
// follows r(angle), joined by Catmull-Rom curves.
BezierPath blobPath(Point c, int count, const std::function<double(double)>& r) {
  std::vector<Point> p;
  for (int i = 0; i < count; ++i) {
    const double a = 2 * kPi * i / count;
    // r is called twice per point, so it must give the same value for the same angle.
    p.push_back({c.x + r(a) * std::cos(a), c.y + r(a) * std::sin(a)});
  }
  BezierPath path;
  path.moveTo(p[0]);
  for (int i = 0; i < count; ++i) {
    // Neighbours wrap around the ring. Adding count before the modulo keeps the index from going
    // negative: with 7 points, i = 0 takes p[6] as its predecessor, and i = 6 ends on p[0].
    const Point& p0 = p[(i + count - 1) % count];
    const Point& p1 = p[i];
    const Point& p2 = p[(i + 1) % count];
    const Point& p3 = p[(i + 2) % count];
    // curveTo takes the end point first, then the two controls. The controls lie a sixth of the
    // distance between a point's neighbours away from it, so adjoining curves share a tangent and
    // no corner shows.
    path.curveTo(p2, {p1.x + (p2.x - p0.x) / 6, p1.y + (p2.y - p0.y) / 6},
                 {p2.x - (p3.x - p1.x) / 6, p2.y - (p3.y - p1.y) / 6});
  }
  path.closePath();
  return path;
}

// s is the reach from the centre to the bottom tip and to both sides. heart({50, 50}, 46) has its
// tip at (50, 4), its notch at (50, 70.7) and its sides at x = 4 and 96. The halves mirror each
// other, so a change to one needs its counterpart.
BezierPath heart(Point c, double s) {
  BezierPath path;
  path.moveTo({c.x, c.y - s});
  path.curveTo({c.x - s, c.y + 0.35 * s}, {c.x - 0.2 * s, c.y - 0.55 * s}, {c.x - s, c.y - 0.1 * s});
  path.curveTo({c.x, c.y + 0.45 * s}, {c.x - s, c.y + 0.95 * s}, {c.x - 0.1 * s, c.y + 0.95 * s});
  path.curveTo({c.x + s, c.y + 0.35 * s}, {c.x + 0.1 * s, c.y + 0.95 * s}, {c.x + s, c.y + 0.95 * s});
  path.curveTo({c.x, c.y - s}, {c.x + s, c.y - 0.1 * s}, {c.x + 0.2 * s, c.y - 0.55 * s});
  path.closePath();
  return path;
}

// The outline of text in a font, in PDF points (y up), its bounds' lower-left at the origin.
BezierPath textOutline(const QString& text, double size, bool bold) {
  // The outline depends on the installed fonts; Qt substitutes another when this one is absent.
  QFont font("DejaVu Sans");
  font.setPixelSize(static_cast<int>(size));
  font.setBold(bold);
  QPainterPath q;
  q.addText(0, 0, font, text);
  const QRectF box = q.boundingRect();
  BezierPath path;
  // Carried over so that holes, as in "a", stay open.
  path.setWindingRule(q.fillRule() == Qt::OddEvenFill ? vl::WindingRule::EvenOdd : vl::WindingRule::NonZero);
  auto at = [&](int i) {
    const QPainterPath::Element& e = q.elementAt(i);
    // Qt's y runs downwards, so subtracting from the bottom edge flips the text and puts that edge
    // at 0.
    return Point{e.x - box.left(), box.bottom() - e.y};
  };
  for (int i = 0; i < q.elementCount(); ++i) {
    const QPainterPath::Element& e = q.elementAt(i);
    if (e.isMoveTo()) {
      // The element list has no closing marks: a new contour closes the one before it, and the
      // last is closed after the loop.
      if (i > 0) path.closePath();
      path.moveTo(at(i));
    } else if (e.isLineTo()) {
      path.lineTo(at(i));
    } else if (e.isCurveTo() && i + 2 < q.elementCount()) {
      // Qt stores a cubic as three elements, two controls and then the end point, hence the
      // reordering here and the skip of two. The bound check keeps at(i + 2) inside the list.
      path.curveTo(at(i + 2), at(i), at(i + 1));
      i += 2;
    }
  }
  if (!path.isEmpty()) path.closePath();
  return path;
}

RGBAColor rgb(double r, double g, double b, double a = 1) { return {r, g, b, a}; }

struct Page {
  const char* path;  // below Content/
  vl::Size size;
  std::vector<Figure> figures;
};

}  // namespace

void writeVectors(Library& library) {
  // Vector tiles.
  for (int n = 1; n <= 10; ++n) {
    std::vector<Figure> figures;
    figures.push_back({BezierPath::withRect({0, 0, 128, 128}), rgb(0.95, 0.93, 0.88)});
    const uint32_t seed = 500 + n;
    // Tile 1 gets 7 shapes, tile 10 gets 16.
    for (int i = 0; i < 6 + n; ++i) {
      // The second argument of lattice selects the property: 0 and 1 for position, 2 for radius, 3
      // for hue, 4 for a star's turn. Reusing a number would tie two properties together.
      const double x = lattice(i, 0, seed) * 128, y = lattice(i, 1, seed) * 128;
      const double r = 6 + lattice(i, 2, seed) * 22;
      // The hue range moves with n. For tile 10 it runs from 0.8 to just under 1.05, and fmod
      // wraps the excess to the start, since fromHsvF expects at most 1.
      const QColor c = QColor::fromHsvF(std::fmod(0.08 * n + lattice(i, 3, seed) * 0.25, 1.0), 0.65, 0.9);
      // The kinds take turns: in tile 1 the first shape is an oval, the second a blob, the third a
      // star.
      BezierPath shape = (i + n) % 3 == 0   ? star({x, y}, r, r * 0.45, 5, lattice(i, 4, seed))
                         : (i + n) % 3 == 1 ? BezierPath::withOvalInRect({x - r, y - r, 2 * r, 2 * r})
                                            : blobPath({x, y}, 7, [&](double a) { return r * (0.7 + 0.3 * std::sin(a * 3 + i)); });
      figures.push_back({shape, rgb(c.redF(), c.greenF(), c.blueF(), 0.85)});
    }
    char name[64];
    std::snprintf(name, sizeof name, "Textures/Vector_tile/abstract_%02d.pdf", n);
    if (writePDF(library, library.contentFile(name), {128, 128}, figures))
      library.addFileToSheet(fs::path(name).filename().string(), library.contentFile(name));
  }

  // The shape library: one shape per page, filled black like a glyph.
  const RGBAColor ink = rgb(0, 0, 0);
  const Point c{50, 50};
  // Point counts matter for the blobs: the seal samples cos(24a) at 48 points, where it is 1 and
  // -1 in turn, so the radius alternates between 48 and 40. The round stain reads its noise along
  // a circle, so its end meets its start, and its radius stays from 26 to 46.
  const std::vector<Page> shapes = {
      {"Shapes/IconArt/Stars/star_five.pdf", {100, 100}, {{star(c, 48, 19, 5), ink}}},
      {"Shapes/IconArt/Stars/star_eight.pdf", {100, 100}, {{star(c, 48, 28, 8), ink}}},
      {"Shapes/IconArt/Stars/burst.pdf", {100, 100}, {{star(c, 49, 38, 18), ink}}},
      {"Shapes/IconArt/Stars/sparkle.pdf", {100, 100}, {{star(c, 49, 9, 4), ink}}},
      {"Shapes/IconArt/Arrows/arrow_right.pdf", {100, 60},
       {{polygon({{2, 20}, {62, 20}, {62, 4}, {98, 30}, {62, 56}, {62, 40}, {2, 40}}), ink}}},
      {"Shapes/IconArt/Arrows/arrow_up.pdf", {60, 100},
       {{polygon({{20, 2}, {40, 2}, {40, 62}, {56, 62}, {30, 98}, {4, 62}, {20, 62}}), ink}}},
      {"Shapes/IconArt/Arrows/chevron.pdf", {100, 60}, {{polygon({{2, 2}, {40, 2}, {98, 30}, {40, 58}, {2, 58}, {60, 30}}), ink}}},
      {"Shapes/IconArt/Badges/seal.pdf", {100, 100},
       {{blobPath(c, 48, [](double a) { return 44 + 4 * std::cos(a * 24); }), ink}}},
      {"Shapes/IconArt/Badges/shield.pdf", {90, 100},
       {{[] {
          // Runs from the bottom tip up the right side, across the top and down the left, mirrored
          // about x = 45.
          BezierPath p;
          p.moveTo({45, 2});
          p.curveTo({88, 70}, {75, 20}, {88, 45});
          p.lineTo({88, 96});
          p.curveTo({45, 88}, {70, 98}, {55, 88});
          p.curveTo({2, 96}, {35, 88}, {20, 98});
          p.lineTo({2, 70});
          p.curveTo({45, 2}, {2, 45}, {15, 20});
          p.closePath();
          return p;
        }(),
         ink}}},
      {"Shapes/IconArt/Badges/ribbon.pdf", {120, 50},
       {{polygon({{2, 8}, {20, 25}, {2, 42}, {30, 42}, {30, 48}, {90, 48}, {90, 42}, {118, 42}, {100, 25}, {118, 8}, {90, 8},
                  {90, 2}, {30, 2}, {30, 8}}),
         ink}}},
      {"Shapes/IconArt/Badges/heart.pdf", {100, 100}, {{heart(c, 46), ink}}},
      {"Shapes/Stains/stain_round.pdf", {100, 100},
       {{blobPath(c, 40, [](double a) { return 36 + 10 * (fbm(0.5 + 0.2 * std::cos(a), 0.5 + 0.2 * std::sin(a), 4, 3, 601) - 0.5) * 2; }),
         ink}}},
      {"Shapes/Stains/stain_splash.pdf", {100, 100},
       {{blobPath(c, 60, [](double a) { return 28 + 18 * std::pow(std::abs(std::sin(a * 5 + 0.4)), 6) + 4 * std::sin(a * 13); }),
         ink}}},
      {"Shapes/Handdrawn/scribble_heart.pdf", {100, 100},
       {{heart(c, 44), rgb(0, 0, 0, 0), 5, ink}}},
      {"Shapes/Handdrawn/scribble_circle.pdf", {100, 100},
       {{blobPath(c, 12, [](double a) { return 40 + 3 * std::sin(a * 5); }), rgb(0, 0, 0, 0), 5, ink}}},
      {"Shapes/Handdrawn/scribble_star.pdf", {100, 100}, {{star(c, 46, 20, 5, 0.08), rgb(0, 0, 0, 0), 5, ink}}},
      // The outline old documents fall back to when their icon is missing.
      {"Shapes/g_Flora/icon2019.pdf", {100, 100},
       {{blobPath(c, 64, [](double a) { return 22 + 24 * std::pow(std::abs(std::cos(a * 3)), 2); }), ink}}},
  };
  for (const Page& p : shapes) {
    if (writePDF(library, library.contentFile(p.path), p.size, p.figures))
      library.addFileToSheet(fs::path(p.path).filename().string(), library.contentFile(p.path));
  }
  // The first string is the lookup key, the second the text shown; they differ just for
  // "Vector_tile".
  for (const auto& [folder, title] : std::vector<std::pair<std::string, std::string>>{
           {"Stars", "Stars"}, {"Arrows", "Arrows"}, {"Badges", "Badges"}, {"Stains", "Stains"}, {"Hand Drawn", "Hand Drawn"},
           {"Custom Folder...", "Custom Folder..."}, {"Vector_tile", "Vector"}})
    library.name("LocalizableIcons", folder, title);

  // The sample letter of the 3D material previews, which read it at 1/100:
  // about 5.4 units high beside their 3.2-unit wall and 0.3-unit bevel.
  BezierPath letter = textOutline("a", 1000, true);
  const vl::Rect box = letter.bounds();
  // Puts the lower-left corner at (10, 10) wherever the outline began. The page is 20 larger than
  // the box both ways, which leaves a margin of 10 all round; moving the letter does not change
  // the measured size.
  letter.transform(vl::AffineTransform::translation(10 - box.origin.x, 10 - box.origin.y));
  if (writePDF(library, library.bundle() + "/a.pdf", {box.size.width + 20, box.size.height + 20}, {{letter, ink}}))
    library.addFileToSheet("a.pdf", library.bundle() + "/a.pdf");
}

}  // namespace content
