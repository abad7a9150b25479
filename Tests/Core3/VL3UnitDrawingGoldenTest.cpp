/*
 * Draws one badge with the stroke and gradient units into a bitmap and compares the pixels with a
 * stored picture. Both units get the same outline and rectangle, so their results must line up on
 * the shared context, and the order of the two draw calls decides what stays visible.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <cstdlib>

#include "Core3/VL3GradientUnit.h"
#include "Core3/VL3StrokeUnit.h"
#include "Platform/Graphics/BezierPath.h"
#include "Platform/Graphics/GraphicsContext.h"
#include "Support/GoldenImage.h"
#include "Support/TestEnvironment.h"

namespace {

using vl::Color;
using vl::Value;

// A rounded badge as the 2D style draws it: three strokes (solid, long dash,
// dots) first, then an oval gradient fill over their inner halves.
QImage renderBadge() {
  auto context = vl::GraphicsContext::bitmap(160, 100);
  context->setFillColor({1, 1, 1, 1});
  context->fillRect(vl::Rect(0, 0, 160, 100));
  const vl::Rect r(20, 15, 120, 70);
  vl::BezierPath outline;
  // The outline starts at its own origin and spans 120 by 70, the size of r. curveTo takes the end
  // point first and then the two control points. A handle of 11 on a radius of 20 (0.55 of it)
  // makes each corner close to a quarter circle.
  outline.moveTo({20, 0});
  outline.lineTo({100, 0});
  outline.curveTo({120, 20}, {111, 0}, {120, 9});
  outline.lineTo({120, 50});
  outline.curveTo({100, 70}, {120, 61}, {111, 70});
  outline.lineTo({20, 70});
  outline.curveTo({0, 50}, {9, 70}, {0, 61});
  outline.lineTo({0, 20});
  outline.curveTo({20, 0}, {0, 9}, {9, 0});
  outline.closePath();

  VL3StrokeUnit strokes;
  strokes.setStrokeList({Value(VL3StrokeUnit::strokeWithColor(Color::rgb(0.1, 0.1, 0.4, 1), 4)),
                         Value(VL3StrokeUnit::strokeWithColor(Color::rgb(0.9, 0.6, 0.1, 1), 6)),
                         Value(VL3StrokeUnit::strokeWithColor(Color::rgb(0.2, 0.6, 0.3, 1), 6))});
  // Styles are set by index into the list above, so the list has to be filled first. Index 0 gets
  // no call and keeps its solid line.
  strokes.setStrokeStyle(VL3StrokeUnit::kLongDash, 1);
  strokes.setStrokeStyle(VL3StrokeUnit::kDots, 2);
  strokes.drawOutline(*context, outline, r, 1);

  VL3GradientUnit fill;
  fill.setType(VL3GradientUnit::kOval);
  fill.setOffset({-30, 40});
  fill.setGradient(vl::Gradient(std::vector<vl::Gradient::Stop>{{Color::rgb(1, 1, 0.8, 1), 0},
                                                                {Color::rgb(0.9, 0.3, 0.2, 1), 0.45},
                                                                {Color::rgb(0.3, 0.05, 0.2, 1), 1}}));
  fill.drawOutline(*context, outline, r);
  return context->image().convertToFormat(QImage::Format_ARGB32);
}

TEST(VL3UnitDrawingGoldenTest, StrokedOvalBadgeMatchesTheReference) {
  const QImage image = renderBadge();
  const vltest::GoldenComparison c =
      vltest::compareWithGolden(image, "units/stroked-oval-badge.png", "VELLORA_WRITE_UNIT_GOLDEN");
  // Without a loaded reference the two numbers below would mean nothing, so the test stops here.
  ASSERT_TRUE(c.loaded) << "missing reference image";
  EXPECT_LE(c.worst, 8);
  EXPECT_LE(c.differing, 20);
}

}  // namespace
