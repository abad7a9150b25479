/*
 * Draws the gradient and stroke units through a data provider, which supplies either a path or an
 * image, and probes single pixels of small canvases. The units take their target from the current
 * context, so a CurrentContext must be in scope around a draw that is meant to leave a mark. Path
 * outlines are stretched to the drawing rectangle, while image providers use the picture's opacity
 * for fills and the rectangle itself for strokes.
 */
#include <gtest/gtest.h>

#include "Core3/UnitDrawingSupport.h"
#include "Core3/UnitPixelProbe.h"
#include "Core3/VL3DataProvider2D.h"
#include "Core3/VL3DataSource.h"
#include "Core3/VL3GradientUnit.h"
#include "Core3/VL3ImageDataSource.h"
#include "Core3/VL3StrokeUnit.h"
#include "Geometry/VLBezierPathArray.h"
#include "Platform/Graphics/BitmapImageRep.h"

#include <QImage>
#include "VelloraGraphicsContextAdditions.h"

namespace {

using unittest::Canvas;
using unittest::RGBA;
using vl::Color;
using vl::Value;

// A provider whose outline is a right triangle, stretched to the size asked.
struct TriangleProvider {
  // The provider is given a bare pointer to the source, so the struct holds the source as well. It
  // is declared before the provider and is therefore released after it.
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

using unittest::CurrentContext;

TEST(VL3UnitProviderDrawingTest, GradientFillsTheProvidersOutlineAtTheDrawingRectangle) {
  TriangleProvider t;
  VL3GradientUnit unit;
  unit.setColor(Color::rgb(1, 0, 0, 1));
  unit.assignDataProvider(t.provider);
  Canvas canvas(40, 40);
  // The 10 by 10 triangle is scaled by 2 and moved by 5, so its corner (10, 0) lands on (25, 5).
  const vl::Rect r(5, 5, 20, 20);  // triangle (5, 5), (25, 5), (5, 25)
  unit.draw(r, 1, r);  // no current context: nothing
  {
    CurrentContext current(canvas.context.get());
    unit.draw(r, 1, r);
  }
  EXPECT_EQ(canvas.at(6, 6), (RGBA{255, 0, 0, 255}));
  EXPECT_EQ(canvas.at(20, 5), (RGBA{255, 0, 0, 255}));
  // The hypotenuse is x + y = 30: (20, 5) lies inside it, (20, 20) outside.
  EXPECT_EQ(canvas.alphaAt(20, 20), 0);  // beyond the hypotenuse
  EXPECT_EQ(canvas.alphaAt(4, 6), 0);
  EXPECT_EQ(canvas.alphaAt(6, 4), 0);
}

TEST(VL3UnitProviderDrawingTest, UnitsWithoutProviderOrOutlineDrawNothing) {
  Canvas canvas(20, 20);
  // A context is current here, so an empty canvas can only come from the missing provider or
  // outline.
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
  // The pixel is more than 2 points, half the stroke width, from all three edges (x = 5, y = 5 and
  // x + y = 30), so a mark here would mean a fill.
  EXPECT_EQ(canvas.alphaAt(10, 10), 0);  // inside: strokes only
  EXPECT_EQ(canvas.at(3, 15), (RGBA{0, 0, 255, 255}));  // the left edge x = 5
}

// An image source whose 10 x 10 picture is opaque in its left half.
std::shared_ptr<VL3ImageDataSource> halfOpaqueImageSource() {
  // Drawn into a 10 by 10 rectangle at x = 10, the opaque columns 0 to 4 cover x = 10 to 14 and
  // the transparent ones x = 15 to 19.
  QImage picture(10, 10, QImage::Format_ARGB32);
  picture.fill(Qt::transparent);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 5; ++x) picture.setPixelColor(x, y, QColor(0, 0, 0, 255));
  auto source = std::make_shared<VL3ImageDataSource>();
  source->setSourceImage(vl::Image::imageWithRepresentation(vl::BitmapImageRep::fromQImage(picture)));
  return source;
}

TEST(VL3UnitProviderDrawingTest, ImageProvidersAreFilledWhereTheImageIsOpaqueAndStrokedAlongTheRectangle) {
  auto source = halfOpaqueImageSource();
  auto provider = std::make_shared<VL3DataProvider2D>();
  provider->assignDataSource(source.get());
  ASSERT_TRUE(provider->isImageProvider());
  Canvas canvas(30, 30);
  // The red backdrop tells three outcomes apart: blue is painted, red is left alone, and alpha 0
  // is erased.
  canvas.context->setFillColor({1, 0, 0, 1});
  canvas.context->fillRect(vl::Rect(0, 0, 30, 30));
  VL3GradientUnit fill;
  fill.setColor(Color::rgb(0, 0, 1, 1));
  fill.assignDataProvider(provider);
  {
    CurrentContext current(canvas.context.get());
    fill.draw(vl::Rect(10, 10, 10, 10), 1, vl::Rect());
  }
  EXPECT_EQ(canvas.at(12, 12), (RGBA{0, 0, 255, 255}));  // painted, image opaque
  EXPECT_EQ(canvas.alphaAt(17, 12), 0);                   // image transparent: cut away
  EXPECT_EQ(canvas.at(10, 10), (RGBA{255, 0, 0, 255}));  // the 1-point margin is not painted
  EXPECT_EQ(canvas.at(5, 5), (RGBA{255, 0, 0, 255}));    // outside the image: untouched

  // A 2-point stroke on the edges x = 10 and x = 20 covers columns 9 to 10 and 19 to 20. The right
  // edge borders the transparent half of the picture and is stroked all the same.
  Canvas strokes(30, 30);
  VL3StrokeUnit stroke;
  stroke.setStrokeList({Value(VL3StrokeUnit::strokeWithColor(Color::rgb(0, 1, 0, 1), 2))});
  stroke.assignDataProvider(provider);
  {
    CurrentContext current(strokes.context.get());
    stroke.draw(vl::Rect(10, 10, 10, 10), 1, vl::Rect());
  }
  EXPECT_EQ(strokes.at(9, 15), (RGBA{0, 255, 0, 255}));
  EXPECT_EQ(strokes.at(20, 15), (RGBA{0, 255, 0, 255}));
  EXPECT_EQ(strokes.at(15, 19), (RGBA{0, 255, 0, 255}));
  EXPECT_EQ(strokes.alphaAt(15, 15), 0);
}

}  // namespace
