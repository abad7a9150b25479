#include <gtest/gtest.h>

#include "Core3/UnitPixelProbe.h"
#include "Core3/VL3DataProvider2D.h"
#include "Core3/VL3DataSource.h"
#include "Core3/VL3GradientUnit.h"
#include "Core3/VL3StrokeUnit.h"
#include "Geometry/VLBezierPathArray.h"
#include "VelloraGraphicsContextAdditions.h"

namespace {

using unittest::Canvas;
using unittest::RGBA;
using vl::Color;
using vl::Value;

// A provider whose outline is a right triangle, stretched to the size asked.
struct TriangleProvider {
  TriangleProvider() {
    vl::BezierPath triangle;
    triangle.moveTo({0, 0});
    triangle.lineTo({10, 0});
    triangle.lineTo({0, 10});
    triangle.closePath();
    source = VL3DataSource::initWithBezierPathArray(VLBezierPathArray::bezierPathArrayWithPath(triangle));
    provider = std::make_shared<VL3DataProvider2D>();
    provider->assignDataSource(source.get());
  }
  std::shared_ptr<VL3DataSource> source;
  std::shared_ptr<VL3DataProvider2D> provider;
};

struct CurrentContext {
  explicit CurrentContext(vl::GraphicsContext* c) { VelloraGraphicsContextAdditions::pushCurrentContext(c); }
  ~CurrentContext() { VelloraGraphicsContextAdditions::popCurrentContext(); }
};

TEST(VL3UnitProviderDrawingTest, GradientFillsTheProvidersOutlineAtTheDrawingRectangle) {
  TriangleProvider t;
  VL3GradientUnit unit;
  unit.setColor(Color::rgb(1, 0, 0, 1));
  unit.assignDataProvider(t.provider);
  Canvas canvas(40, 40);
  const vl::Rect r(5, 5, 20, 20);  // triangle (5, 5), (25, 5), (5, 25)
  unit.draw(r, 1, r);  // no current context: nothing
  {
    CurrentContext current(canvas.context.get());
    unit.draw(r, 1, r);
  }
  EXPECT_EQ(canvas.at(6, 6), (RGBA{255, 0, 0, 255}));
  EXPECT_EQ(canvas.at(20, 5), (RGBA{255, 0, 0, 255}));
  EXPECT_EQ(canvas.alphaAt(20, 20), 0);  // beyond the hypotenuse
  EXPECT_EQ(canvas.alphaAt(4, 6), 0);
  EXPECT_EQ(canvas.alphaAt(6, 4), 0);
}

TEST(VL3UnitProviderDrawingTest, UnitsWithoutProviderOrOutlineDrawNothing) {
  Canvas canvas(20, 20);
  CurrentContext current(canvas.context.get());
  VL3GradientUnit gradient;
  gradient.draw(vl::Rect(0, 0, 20, 20), 1, vl::Rect());
  VL3StrokeUnit stroke;
  stroke.draw(vl::Rect(0, 0, 20, 20), 1, vl::Rect());
  auto emptyProvider = std::make_shared<VL3DataProvider2D>();  // no source: no outline
  gradient.assignDataProvider(emptyProvider);
  stroke.assignDataProvider(emptyProvider);
  gradient.draw(vl::Rect(0, 0, 20, 20), 1, vl::Rect());
  stroke.draw(vl::Rect(0, 0, 20, 20), 1, vl::Rect());
  for (int x : {0, 10, 19})
    for (int y : {0, 10, 19}) EXPECT_EQ(canvas.alphaAt(x, y), 0) << x << "," << y;
}

TEST(VL3UnitProviderDrawingTest, StrokeFollowsTheProvidersOutline) {
  TriangleProvider t;
  VL3StrokeUnit unit;
  unit.setStrokeList({Value(VL3StrokeUnit::strokeWithColor(Color::rgb(0, 0, 1, 1), 4))});
  unit.assignDataProvider(t.provider);
  Canvas canvas(40, 40);
  {
    CurrentContext current(canvas.context.get());
    unit.draw(vl::Rect(5, 5, 20, 20), 1, vl::Rect());
  }
  // The bottom edge y = 5 is stroked 2 points to either side.
  for (int y = 3; y < 7; ++y) EXPECT_EQ(canvas.at(15, y), (RGBA{0, 0, 255, 255})) << y;
  EXPECT_EQ(canvas.alphaAt(15, 2), 0);
  EXPECT_EQ(canvas.alphaAt(10, 10), 0);  // inside: strokes only
  EXPECT_EQ(canvas.at(3, 15), (RGBA{0, 0, 255, 255}));  // the left edge x = 5
}

}  // namespace
