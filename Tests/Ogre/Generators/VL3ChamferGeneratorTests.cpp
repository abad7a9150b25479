#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "Ogre/Core/VL3CoreUtils.h"
#include "Ogre/Generators/VL3ChamferGenerator.h"
#include "Ogre/Support/GlyphOutline.h"
#include "Ogre/Support/MeshChecks.h"
#include "Support/TestEnvironment.h"

using Procedural::MultiShape;
using Procedural::TriangleBuffer;

namespace {

constexpr ClipperLib::cInt U = 10000000;

MultiShape squareShape(double half) {
  const auto h = static_cast<ClipperLib::cInt>(half * U);
  ClipperLib::Paths polys{{{-h, -h}, {h, -h}, {h, h}, {-h, h}}};
  MultiShape ms;
  VL3CoreUtils::addPolygonsToMultiShape(&polys, &ms, ContourByOrientation);
  return ms;
}

struct Parts {
  size_t frontVertices, sideVertices, backVertices;
  size_t frontTriangles, sideTriangles, backTriangles;
};

Parts partsOf(const TriangleBuffer& tb) {
  const auto& vs = tb.partVertexStarts();
  const auto& is = tb.partIndexStarts();
  EXPECT_EQ(vs.size(), 3u);
  EXPECT_EQ(is.size(), 3u);
  if (vs.size() != 3 || is.size() != 3) return {};
  return {static_cast<size_t>(vs[1] - vs[0]),
          static_cast<size_t>(vs[2] - vs[1]),
          tb.getVertices().size() - static_cast<size_t>(vs[2]),
          static_cast<size_t>(is[1] - is[0]) / 3,
          static_cast<size_t>(is[2] - is[1]) / 3,
          (tb.getIndices().size() - static_cast<size_t>(is[2])) / 3};
}

// Side vertices whose normal points against the faces around them.
size_t sideNormalsAgainstFaces(const TriangleBuffer& tb, const Parts& parts) {
  const auto& V = tb.getVertices();
  std::vector<Ogre::Vector3> faceSum(V.size(), Ogre::Vector3::ZERO);
  for (size_t t = parts.frontTriangles; t < parts.frontTriangles + parts.sideTriangles; ++t)
    for (size_t c = 0; c < 3; ++c)
      faceSum[static_cast<size_t>(tb.getIndices()[3 * t + c])] += vltest::triangleNormal(tb, t);
  size_t bad = 0;
  for (size_t i = parts.frontVertices; i < parts.frontVertices + parts.sideVertices; ++i)
    if (faceSum[i].length() > 1e-6f && faceSum[i].normalisedCopy().dotProduct(V[i].mNormal) <= 0.f) ++bad;
  return bad;
}

// Cap triangles face along the given z direction (collinear ones have no
// direction), and together they cover the cap.
void expectCapFacing(const TriangleBuffer& tb, size_t first, size_t end, float direction) {
  float area = 0.f;
  for (size_t t = first; t < end; ++t) {
    const Ogre::Vector3 n = vltest::triangleNormal(tb, t);
    EXPECT_GE(n.z * direction, -1e-6f) << "triangle " << t;
    EXPECT_NEAR(n.x, 0.f, 1e-6f);
    area += n.z * direction;
  }
  EXPECT_GT(area, 0.f);
}

// Distance from a point to a closed integer outline, in geometry units.
float distanceToOutline(const Ogre::Vector3& p, const ClipperLib::Path& outline) {
  float best = 1e30f;
  const Ogre::Vector2 q(p.x, p.y);
  for (size_t i = 0; i < outline.size(); ++i) {
    const auto& a = outline[i];
    const auto& b = outline[(i + 1) % outline.size()];
    const Ogre::Vector2 A(static_cast<float>(a.X) / U, static_cast<float>(a.Y) / U);
    const Ogre::Vector2 B(static_cast<float>(b.X) / U, static_cast<float>(b.Y) / U);
    const Ogre::Vector2 d = B - A;
    const float len2 = d.squaredLength();
    const float t = len2 > 0 ? std::clamp((q - A).dotProduct(d) / len2, 0.f, 1.f) : 0.f;
    best = std::min(best, (A + t * d - q).length());
  }
  return best;
}

// Chebyshev radius: the half-size of the axis-aligned square a point lies on.
float squareRadius(const Ogre::Vector3& p) { return std::max(std::fabs(p.x), std::fabs(p.y)); }

}  // namespace

// For a square the offset outlines stay squares (miter joins), so every ring
// can be found from its height and half-size, and all counts follow from the
// ring sizes: a same-outline step joins with two triangles per point, a new
// outline is joined by the band triangulation (one triangle per point of an
// annulus), a convex cap has two triangles fewer than points.
class ChamferProfiles : public testing::TestWithParam<std::pair<int, size_t>> {};

TEST_P(ChamferProfiles, RingsCapsAndColoursOfASquare) {
  const auto [profile, contourPoints] = GetParam();
  const double half = 5.0;
  const MultiShape input = squareShape(half);
  VL3ChamferGenerator gen;
  gen._multiShape = &input;
  gen._chamferShape = profile;
  gen._chamferSize = 0.6;
  gen._chamferInset = 0.4;
  gen._wallDepth = 2.0;
  gen._thickness = 0.3;
  TriangleBuffer tb;
  gen.addToTriangleBuffer(tb);

  const auto& Q = gen.chamferContour()->getPoints();
  ASSERT_EQ(Q.size(), contourPoints);
  const size_t m = Q.size();
  // The contour starts at the top of the bevel and ends at the back of the wall.
  EXPECT_FLOAT_EQ(Q.back().x, 0.3f);
  EXPECT_FLOAT_EQ(Q.back().y, -2.0f);
  EXPECT_FLOAT_EQ(Q[m - 4].y, -0.5f);

  const Parts parts = partsOf(tb);
  const auto& V = tb.getVertices();
  const auto eps = 2e-4f;

  // Front cap.
  for (size_t i = 0; i < parts.frontVertices; ++i) {
    EXPECT_FLOAT_EQ(V[i].mPosition.z, Q[0].y);
    EXPECT_NEAR(squareRadius(V[i].mPosition), half + Q[0].x, eps);
    EXPECT_EQ(V[i].mNormal, Ogre::Vector3::UNIT_Z);
    EXPECT_EQ(V[i].mColour, Ogre::ColourValue(1, 1, 1, 1));
  }
  EXPECT_EQ(parts.frontTriangles, parts.frontVertices - 2);

  // Side rings, in contour order.
  std::vector<size_t> ringSize(m, 0);
  std::vector<float> arc(m, 0.f);
  for (size_t k = 1; k < m; ++k) arc[k] = arc[k - 1] + (Q[k] - Q[k - 1]).length();
  size_t v = parts.frontVertices;
  const size_t sideEnd = parts.frontVertices + parts.sideVertices;
  for (size_t k = 0; k < m;) {
    // Consecutive contour points at the same place make rings at the same place.
    size_t same = 1;
    while (k + same < m && Q[k + same] == Q[k]) ++same;
    size_t run = 0;
    while (v + run < sideEnd && std::fabs(V[v + run].mPosition.z - Q[k].y) < 1e-5f &&
           std::fabs(squareRadius(V[v + run].mPosition) - (half + Q[k].x)) < eps)
      ++run;
    ASSERT_GT(run, 0u) << "no ring for contour point " << k;
    ASSERT_EQ(run % same, 0u);
    for (size_t j = 0; j < same; ++j) {
      ringSize[k + j] = run / same;
      for (size_t a = 0; a < run / same; ++a) {
        const auto& vx = V[v + j * (run / same) + a];
        EXPECT_NEAR(vx.mNormal.length(), 1.f, 1e-4f);
        EXPECT_FLOAT_EQ(vx.mColour.r, 1.0f) << "a convex outline has no concavity mark";
        EXPECT_NEAR(vx.mColour.g, 1.f - arc[k + j] / arc[m - 1], 1e-5f);
        EXPECT_FLOAT_EQ(vx.mColour.b, 1.f);
        EXPECT_FLOAT_EQ(vx.mColour.a, 1.f);
      }
    }
    v += run;
    k += same;
  }
  EXPECT_EQ(v, sideEnd) << "side vertices that belong to no ring";
  EXPECT_EQ(ringSize[0], parts.frontVertices);
  EXPECT_EQ(ringSize[m - 1], parts.backVertices);
  EXPECT_FLOAT_EQ(V[parts.frontVertices].mColour.g, 1.f);
  EXPECT_FLOAT_EQ(V[sideEnd - 1].mColour.g, 0.f);

  EXPECT_EQ(sideNormalsAgainstFaces(tb, parts), 0u);

  size_t expectedSide = 0;
  for (size_t k = 1; k < m; ++k)
    expectedSide += std::fabs(Q[k].x - Q[k - 1].x) < 0.001f ? 2 * ringSize[k] : ringSize[k - 1] + ringSize[k];
  EXPECT_EQ(parts.sideTriangles, expectedSide);

  // Back cap.
  for (size_t i = sideEnd; i < V.size(); ++i) {
    EXPECT_FLOAT_EQ(V[i].mPosition.z, -2.0f);
    EXPECT_EQ(V[i].mNormal, Ogre::Vector3::NEGATIVE_UNIT_Z);
    EXPECT_EQ(V[i].mColour, Ogre::ColourValue(1, 1, 1, 1));
  }
  EXPECT_EQ(parts.backTriangles, parts.backVertices - 2);

  // Caps face out; the whole is closed.
  const size_t frontEnd = parts.frontTriangles, backStart = parts.frontTriangles + parts.sideTriangles;
  expectCapFacing(tb, 0, frontEnd, 1.f);
  expectCapFacing(tb, backStart, tb.getIndices().size() / 3, -1.f);
  EXPECT_EQ(vltest::closedSurfaceProblem(tb), "");
  EXPECT_GT(vltest::signedVolume(tb), 0.0);
}

INSTANTIATE_TEST_SUITE_P(Profiles, ChamferProfiles,
                         testing::Values(std::pair<int, size_t>{0, 19}, std::pair<int, size_t>{1, 20},
                                         std::pair<int, size_t>{2, 19}, std::pair<int, size_t>{3, 20},
                                         std::pair<int, size_t>{4, 19}, std::pair<int, size_t>{9, 4}),
                         [](const auto& info) { return "Profile" + std::to_string(info.param.first); });

TEST(ChamferContour, ProfileFourHasTheDoubledInnerCornerAndZeroBevelCollapses) {
  VL3ChamferGenerator four;
  four._chamferShape = 4;
  four._chamferSize = 1.0;
  four._generateChamferContour();
  const auto& Q = four.chamferContour()->getPoints();
  EXPECT_EQ(Q[6], Q[7]);
  EXPECT_NEAR(Q[6].x, 0.2f - 0.4f, 1e-6f);
  EXPECT_NEAR(Q[6].y, 0.2f, 1e-6f);
  EXPECT_EQ(four.chamferContour()->getOutSide(), Procedural::SIDE_LEFT);

  VL3ChamferGenerator flat;
  flat._chamferSize = 0.0;
  flat._generateChamferContour();
  const auto& F = flat.chamferContour()->getPoints();
  ASSERT_EQ(F.size(), 19u);
  EXPECT_NEAR(F[0].x, 0.0f, 1e-6f);  // t - 0.2
  EXPECT_FLOAT_EQ(F[0].y, 0.0f);
  for (size_t k = 1; k <= 14; ++k) EXPECT_EQ(F[k], Ogre::Vector2(0.2f, 0.f)) << k;

  // The generator keeps the contour it built.
  const auto* first = flat.chamferContour();
  flat._chamferShape = 2;
  flat._generateChamferContour();
  EXPECT_EQ(flat.chamferContour(), first);
}

TEST(ChamferGlyph, LetterOWithAHoleIsClosedAndMarksTheHole) {
  const ClipperLib::Paths glyph = vltest::glyphPolygons(vltest::dejaVuSansPath(), 12.0, U'O');
  ASSERT_EQ(glyph.size(), 2u);
  const ClipperLib::Path& hole = ClipperLib::Orientation(glyph[0]) ? glyph[1] : glyph[0];
  const ClipperLib::Path& outer = ClipperLib::Orientation(glyph[0]) ? glyph[0] : glyph[1];
  ASSERT_FALSE(ClipperLib::Orientation(hole));
  MultiShape input;
  VL3CoreUtils::addPolygonsToMultiShape(&glyph, &input, ContourByOrientation);

  for (int profile = 0; profile <= 4; ++profile) {
    SCOPED_TRACE("profile " + std::to_string(profile));
    VL3ChamferGenerator gen;
    gen._multiShape = &input;
    gen._chamferShape = profile;
    TriangleBuffer tb;
    gen.addToTriangleBuffer(tb);
    const Parts parts = partsOf(tb);
    ASSERT_GT(parts.frontTriangles, 0u);
    ASSERT_GT(parts.sideTriangles, 0u);
    ASSERT_GT(parts.backTriangles, 0u);

    EXPECT_EQ(vltest::closedSurfaceProblem(tb), "");
    EXPECT_GT(vltest::signedVolume(tb), 0.0);
    EXPECT_EQ(sideNormalsAgainstFaces(tb, parts), 0u);
    // An annulus triangulates into as many triangles as it has points.
    EXPECT_EQ(parts.frontTriangles, parts.frontVertices);
    EXPECT_EQ(parts.backTriangles, parts.backVertices);
    expectCapFacing(tb, 0, parts.frontTriangles, 1.f);
    expectCapFacing(tb, parts.frontTriangles + parts.sideTriangles, tb.getIndices().size() / 3, -1.f);

    // Rings are written in contour order. From ring 14 on the hole's side
    // carries the concavity mark; the outer side (a convex outline) and the
    // rings before never do.
    const auto& Q = gen.chamferContour()->getPoints();
    const auto& V = tb.getVertices();
    const size_t sideBegin = parts.frontVertices, sideEnd = parts.frontVertices + parts.sideVertices;
    size_t firstMarked = sideEnd;
    for (size_t i = sideBegin; i < sideEnd; ++i)
      if (V[i].mColour.r == 0.5f) {
        firstMarked = i;
        break;
      }
    ASSERT_LT(firstMarked, sideEnd);
    EXPECT_FLOAT_EQ(V[firstMarked].mPosition.z, Q[14].y);
    size_t holeAfter = 0, outerAfter = 0, outerMarked = 0;
    for (size_t i = sideBegin; i < sideEnd; ++i) {
      const auto& p = V[i].mPosition;
      const bool inHole = distanceToOutline(p, hole) < distanceToOutline(p, outer);
      if (inHole && i >= firstMarked) {
        EXPECT_FLOAT_EQ(V[i].mColour.r, 0.5f) << i;
        ++holeAfter;
      } else if (inHole || i < firstMarked) {
        EXPECT_FLOAT_EQ(V[i].mColour.r, 1.0f) << i;
      } else {
        // The flattened outer curve is convex up to rounding; a point whose
        // turn ahead rounds to the right may be marked.
        ++outerAfter;
        if (V[i].mColour.r != 1.0f) ++outerMarked;
      }
    }
    EXPECT_GT(holeAfter, 0u);
    EXPECT_LE(outerMarked * 100, outerAfter) << "more than 1% of the outer side is marked";
  }
}

TEST(ChamferGlyph, ASingleShapeInputMatchesTheMultiShapeInput) {
  const MultiShape input = squareShape(3.0);
  VL3ChamferGenerator a, b;
  a._multiShape = &input;
  b._shape = &input.getShape(0);
  TriangleBuffer ta, tbuf;
  a.addToTriangleBuffer(ta);
  b.addToTriangleBuffer(tbuf);
  ASSERT_EQ(ta.getVertices().size(), tbuf.getVertices().size());
  EXPECT_EQ(ta.getIndices(), tbuf.getIndices());
}
