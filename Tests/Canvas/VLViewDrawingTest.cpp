#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

#include "Canvas/CanvasFixture.h"
#include "Support/GoldenImage.h"

namespace {

TEST(VLViewDrawingTest, Explore) {
  vltest::CanvasFixture f({400, 300}, QSize(520, 380));
  f.addShape({40, 60, 140, 90}, vl::Color::rgb(0.2, 0.4, 0.8, 1), 41, vltest::allEffects);
  f.addShape({200, 120, 120, 120}, vl::Color::rgb(0.8, 0.2, 0.3, 1), 41);
  f.view->drawingLayersCheck();
  f.show();
  f.view->setSelectedLayerIndexes({0});
  f.view->setSnapGuidelinesXAxisArray({{40, 0}, {40, 300}});
  f.view->updateServiceLayer();
  QImage image = f.picture();
  image.save("/tmp/mview-explore.png");
  EXPECT_FALSE(image.isNull());
}

}  // namespace
