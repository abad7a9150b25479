/*
 * Checks index bookkeeping when triangle buffers are appended or split into parts, then texture
 * scaling, triangulation and spline sampling. Each test builds tiny shapes whose counts, areas and
 * positions can be worked out by hand. Triangulations are judged by their summed signed area, so
 * the order in which triangles come out doesn't matter.
 */
#include <gtest/gtest.h>

#include "Ogre/Procedural/CubicHermiteSpline2.h"
#include "Ogre/Procedural/TriangleBuffer.h"
#include "Ogre/Procedural/Triangulator.h"

using Procedural::TriangleBuffer;

namespace {
// Unit square at height z with 4 vertices and 6 indices, counter-clockwise seen from +z. Texture
// coordinates equal x and y.
TriangleBuffer quad(float z) {
  TriangleBuffer tb;
  tb.position(0, 0, z).textureCoord(0, 0);
  tb.position(1, 0, z).textureCoord(1, 0);
  tb.position(1, 1, z).textureCoord(1, 1);
  tb.position(0, 1, z).textureCoord(0, 1);
  tb.triangle(0, 1, 2).triangle(0, 2, 3);
  return tb;
}
}  // namespace

TEST(TriangleBufferTest, AppendKeepsTrianglesOnTheirOwnVerticesAndParts) {
  TriangleBuffer a = quad(0), b = quad(1);
  // Closing the part moves the vertex offset past the quad's 4 vertices, so triangle(0, 1, 2)
  // below is stored as 4, 5, 6.
  b.closePart();
  b.position(5, 5, 5);
  b.position(6, 5, 5);
  b.position(5, 6, 5);
  b.triangle(0, 1, 2);
  EXPECT_EQ(b.getIndices().back(), 6) << "indices count from the vertex offset";
  EXPECT_EQ(a.currentVertex().mColour, Ogre::ColourValue(1, 1, 1, 1));

  // Works on a copy, so that a still holds a single quad for the second append.
  TriangleBuffer plain = a;
  plain.append(b, false);
  ASSERT_EQ(plain.getVertices().size(), 11u);
  EXPECT_EQ(plain.partVertexStarts(), std::vector<int32_t>{0});
  // The first 6 indices are the quad's own. Positions are compared because the appended index
  // values are shifted by 4.
  for (size_t i = 6; i < plain.getIndices().size(); ++i)
    EXPECT_EQ(plain.getVertices()[static_cast<size_t>(plain.getIndices()[i])].mPosition,
              b.getVertices()[static_cast<size_t>(b.getIndices()[i - 6])].mPosition);

  a.append(b, true);
  // Keeping parts shifts b's starts by what a already held: vertices 0 and 4 become 4 and 8,
  // indices 0 and 6 become 6 and 12.
  EXPECT_EQ(a.partVertexStarts(), (std::vector<int32_t>{0, 4, 8}));
  EXPECT_EQ(a.partIndexStarts(), (std::vector<int32_t>{0, 6, 12}));
  // Later indices count from the end of the appended vertices.
  a.position(0, 0, 9);
  a.index(0);
  EXPECT_EQ(a.getIndices().back(), 11);
}

TEST(TriangleBufferTest, ScaleTextureCoords) {
  TriangleBuffer tb = quad(0);
  tb.scaleTextureCoords(0.8f);
  EXPECT_EQ(tb.getVertices()[2].mUV, Ogre::Vector2(0.8f, 0.8f));
  EXPECT_EQ(tb.getVertices()[2].mPosition, Ogre::Vector3(1, 1, 0));
}

TEST(TriangulatorTest, SwitchedShapeActsAsHoleAndPointsKeepTheirOrder) {
  auto square = [](float h) {
    Procedural::Shape s;
    s.addPoint(-h, -h).addPoint(h, -h).addPoint(h, h).addPoint(-h, h).close();
    return s;
  };
  Procedural::MultiShape ms;
  ms.addShape(square(2));
  ms.addShape(square(1));
  // Makes the inner square a hole without reversing its points, which still begin at (-1, -1).
  ms.getShape(1).switchSide();
  std::vector<int> idx;
  Procedural::PointList pts;
  Procedural::Triangulator().setMultiShape(&ms).triangulate(idx, pts);
  ASSERT_EQ(pts.size(), 8u);
  // The outer square takes points 0 to 3, so the inner one starts at 4.
  EXPECT_EQ(pts[4], Ogre::Vector2(-1, -1));
  ASSERT_EQ(idx.size(), 8u * 3);  // an annulus of 8 points: 8 triangles
  float area = 0;
  for (size_t t = 0; t < idx.size(); t += 3) {
    const auto &a = pts[static_cast<size_t>(idx[t])], &b = pts[static_cast<size_t>(idx[t + 1])],
               &c = pts[static_cast<size_t>(idx[t + 2])];
    // Twice the signed area; positive means counter-clockwise.
    const float cross = (b - a).crossProduct(c - a);
    EXPECT_GT(cross, 0.f);
    area += cross / 2;
  }
  EXPECT_FLOAT_EQ(area, 16.f - 4.f);
  EXPECT_TRUE(Procedural::Triangulator().setMultiShape(&ms).combinedPoints().empty());
}

TEST(TriangulatorTest, CrossingOutlinesAddCombinedPoints) {
  Procedural::MultiShape ms;
  Procedural::Shape a, b;
  a.addPoint(0, 0).addPoint(2, 0).addPoint(2, 2).addPoint(0, 2).close();
  b.addPoint(1, 1).addPoint(3, 1).addPoint(3, 3).addPoint(1, 3).close();
  ms.addShape(a).addShape(b);
  Procedural::Triangulator tri;
  std::vector<int> idx;
  Procedural::PointList pts;
  tri.setMultiShape(&ms).triangulate(idx, pts);
  // The outlines cross at (2, 1) and (1, 2).
  ASSERT_EQ(tri.combinedPoints().size(), 2u);
  // 4 + 4 input points, followed by the 2 crossings.
  ASSERT_EQ(pts.size(), 10u);
  float area = 0;
  for (size_t t = 0; t < idx.size(); t += 3)
    area += (pts[static_cast<size_t>(idx[t + 1])] - pts[static_cast<size_t>(idx[t])])
                .crossProduct(pts[static_cast<size_t>(idx[t + 2])] - pts[static_cast<size_t>(idx[t])]) /
            2;
  EXPECT_FLOAT_EQ(area, 7.f);  // the union of two overlapping squares
  for (const auto& cp : tri.combinedPoints()) {
    Ogre::Vector2 sum = Ogre::Vector2::ZERO;
    // A combined point is a weighted sum of up to four source points; a negative source marks an
    // unused slot.
    for (size_t s = 0; s < 4; ++s)
      if (cp.source[s] >= 0) sum += cp.weight[s] * pts[static_cast<size_t>(cp.source[s])];
    // Combined points come after the 8 inputs, so the entry's place in its own list plus 8 finds
    // it.
    const auto& p = pts[8 + static_cast<size_t>(&cp - tri.combinedPoints().data())];
    EXPECT_NEAR(sum.x, p.x, 1e-5f);
    EXPECT_NEAR(sum.y, p.y, 1e-5f);
  }
}

TEST(CubicHermiteSpline2Test, StraightTangentsGiveEqualSegments) {
  Procedural::CubicHermiteSpline2 spline;
  spline.addPoint(Ogre::Vector2(0.2f, -1.f), Procedural::AT_STRAIGHT)
      .addPoint(Ogre::Vector2(0.2f, 0.f), Procedural::AT_STRAIGHT)
      .setNumSeg(4);
  // Four segments over a length of 1 give five points 0.25 apart: y = -1, -0.75, -0.5, -0.25, 0.
  const auto pts = spline.realizeShape().getPoints();
  ASSERT_EQ(pts.size(), 5u);
  for (size_t i = 0; i < pts.size(); ++i) {
    EXPECT_FLOAT_EQ(pts[i].x, 0.2f);
    EXPECT_FLOAT_EQ(pts[i].y, -1.f + 0.25f * static_cast<float>(i));
  }
}
