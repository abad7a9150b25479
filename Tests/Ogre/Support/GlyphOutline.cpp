/*
 * Turns a glyph into Clipper polygons: Qt supplies the outline and flattens it to one polygon per
 * contour, which is then centred, scaled to integers and simplified.
 */
#include "Ogre/Support/GlyphOutline.h"

#include <QPainterPath>
#include <QRawFont>
#include <QString>

#include "Ogre/Core/VL3CoreUtils.h"

namespace vltest {

ClipperLib::Paths glyphPolygons(const std::string& fontFile, double pixelSize, char32_t character, double xOffset) {
  QRawFont font(QString::fromStdString(fontFile), pixelSize);
  if (!font.isValid()) return {};
  const auto glyphs = font.glyphIndexesForString(QString::fromUcs4(&character, 1));
  if (glyphs.isEmpty()) return {};
  const QPainterPath path = font.pathForGlyph(glyphs.first());
  const QRectF bounds = path.boundingRect();
  ClipperLib::Paths polys;
  for (const QPolygonF& poly : path.toSubpathPolygons()) {
    ClipperLib::Path p;
    for (const QPointF& q : poly) {
      const double x = q.x() - bounds.center().x() + xOffset;
      // Qt's y grows downwards; the negation makes it grow upwards and also reverses each
      // contour's winding.
      const double y = -(q.y() - bounds.center().y());
      p.emplace_back(static_cast<ClipperLib::cInt>(x * VL3CoreUtils::kUnitsPerPoint),
                     static_cast<ClipperLib::cInt>(y * VL3CoreUtils::kUnitsPerPoint));
    }
    polys.push_back(std::move(p));
  }
  VL3CoreUtils::removeDuplicatePoints(&polys);
  ClipperLib::Paths simple;
  // Non-zero filling merges overlapping contours of the same winding, while an oppositely wound
  // one inside stays a hole.
  ClipperLib::SimplifyPolygons(polys, simple, ClipperLib::pftNonZero);
  return simple;
}

}  // namespace vltest
