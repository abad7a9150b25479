/*
 * Draws simple shapes and images into in-memory bitmaps and reads single pixels back to pin down
 * orientation, fill rules, clipping and the saved state. Bitmap cases go from a factory call
 * through drawing calls to the pixel helper, which counts rows from the top whatever the user
 * space does. Document cases draw, call finish, and only then inspect the bytes or hand the file
 * to qpdf. Refused input is checked through a log capture that is opened before the failing call.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <cstring>
#include <fstream>
#include <string>

#include "Platform/Foundation/Log.h"
#include "Platform/Graphics/GraphicsContext.h"
#include "Support/TestEnvironment.h"

using vl::BezierPath;
using vl::GraphicsContext;
using vl::PixelFormat;
using vl::Rect;

namespace {

// RGBA (straight) of the pixel at column x, row y counted from the top.
std::array<int, 4> pixel(GraphicsContext& ctx, int x, int y) {
  // Copies the whole bitmap on each call, so drawing done between two calls is seen by the second.
  const auto rgba = ctx.copyPixels(PixelFormat::RGBA8888);
  // Rows are packed without padding at 4 bytes per pixel: in a 40 pixel wide bitmap, (2, 18)
  // starts at byte (18 * 40 + 2) * 4 = 2888.
  const size_t i = (static_cast<size_t>(y) * ctx.pixelWidth() + x) * 4;
  return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
}

}  // namespace

TEST(GraphicsContext, BitmapUserSpaceIsYUpAndScaled) {
  auto ctx = GraphicsContext::bitmap(40, 20, 2.0);
  ASSERT_TRUE(ctx);
  ctx->setFillColor({1, 0, 0, 1});
  ctx->fillRect(Rect(0, 0, 5, 5));  // lower-left 10 x 10 pixels
  // The size arguments are pixels, so scale 2 leaves a user space of 20 x 10. The square covers
  // columns 0 to 9 and rows 10 to 19 from the top, which holds row 18 but neither row 2 nor column
  // 12.
  EXPECT_EQ(pixel(*ctx, 2, 18), (std::array<int, 4>{255, 0, 0, 255}));
  EXPECT_EQ(pixel(*ctx, 2, 2)[3], 0);
  EXPECT_EQ(pixel(*ctx, 12, 18)[3], 0);

  auto flipped = GraphicsContext::bitmap(40, 20, 2.0, true);
  flipped->setFillColor({0, 0, 1, 1});
  flipped->fillRect(Rect(0, 0, 5, 5));  // upper-left
  EXPECT_EQ(pixel(*flipped, 2, 2), (std::array<int, 4>{0, 0, 255, 255}));
  EXPECT_EQ(pixel(*flipped, 2, 18)[3], 0);

  vl::LogCapture log;
  EXPECT_FALSE(GraphicsContext::bitmap(0, 10));
  EXPECT_FALSE(GraphicsContext::bitmap(10, 10, -1));
  EXPECT_TRUE(log.contains("cannot make"));
}

TEST(GraphicsContext, FillRuleStrokeClipAndStateStack) {
  // The centre lies inside both rectangles: even-odd counts two crossings and leaves a hole, while
  // non-zero adds two windings of the same direction and fills it.
  auto ctx = GraphicsContext::bitmap(30, 30);
  BezierPath ring;
  ring.appendRect(Rect(0, 0, 30, 30));
  ring.appendRect(Rect(10, 10, 10, 10));
  ring.setWindingRule(vl::WindingRule::EvenOdd);
  ctx->setFillColor({0, 1, 0, 1});
  ctx->fill(ring);
  EXPECT_EQ(pixel(*ctx, 15, 15)[3], 0);
  EXPECT_EQ(pixel(*ctx, 5, 15)[1], 255);
  ring.setWindingRule(vl::WindingRule::NonZero);
  ctx->fill(ring);
  EXPECT_EQ(pixel(*ctx, 15, 15)[1], 255);

  auto s = GraphicsContext::bitmap(30, 30);
  s->saveGraphicsState();
  // The clip is set before the translation, so its rectangle is in untranslated coordinates.
  s->clip(BezierPath::withRect(Rect(0, 0, 15, 30)));  // left half
  s->concat(vl::AffineTransform::translation(0, 15));
  s->setStrokeColor({1, 1, 1, 1});
  BezierPath line;
  line.moveTo({0, 0});
  line.lineTo({30, 0});  // at y = 15 after the move
  // Width 4 around y = 15 covers y 13 to 17, so row 15 is inked and row 5 is not.
  line.setLineWidth(4);
  s->stroke(line);
  EXPECT_EQ(s->currentTransform(), vl::AffineTransform::translation(0, 15));
  s->restoreGraphicsState();
  EXPECT_TRUE(s->currentTransform().isIdentity());
  EXPECT_EQ(pixel(*s, 5, 15)[3], 255);
  EXPECT_EQ(pixel(*s, 25, 15)[3], 0);  // clipped away
  EXPECT_EQ(pixel(*s, 5, 5)[3], 0);
  // after restore the clip is gone
  s->setFillColor({1, 0, 0, 1});
  // Covers rows 25 to 29 in the columns that the clip had blocked, so red here proves that restore
  // dropped the clip as well as the transform.
  s->fillRect(Rect(20, 0, 10, 5));
  EXPECT_EQ(pixel(*s, 25, 27)[0], 255);
  vl::LogCapture log;
  s->restoreGraphicsState();
  EXPECT_TRUE(log.contains("restore without"));
}

TEST(GraphicsContext, DrawImageIsUprightAndConvertsFormats) {
  // 2 x 2 image, top row red then green, bottom row blue then half-transparent white
  const uint8_t rgba[] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 128};
  // The image must come out upright in both orientations. Each source pixel becomes a 10 x 10
  // block, and the samples at 5 and 15 sit mid-block, away from the seams.
  for (bool flipped : {false, true}) {
    auto ctx = GraphicsContext::bitmap(20, 20, 1.0, flipped);
    ctx->drawImage(rgba, 2, 2, 8, PixelFormat::RGBA8888, Rect(0, 0, 20, 20), 1.0, false);
    EXPECT_EQ(pixel(*ctx, 5, 5), (std::array<int, 4>{255, 0, 0, 255})) << flipped;
    EXPECT_EQ(pixel(*ctx, 15, 5), (std::array<int, 4>{0, 255, 0, 255})) << flipped;
    EXPECT_EQ(pixel(*ctx, 5, 15), (std::array<int, 4>{0, 0, 255, 255})) << flipped;
    const auto w = pixel(*ctx, 15, 15);
    EXPECT_EQ(w[3], 128);
    // Straight colour comes back, so half-transparent white stays near 255 instead of dropping to
    // 128; the 1 allows for rounding.
    EXPECT_NEAR(w[0], 255, 1);
  }
  auto ctx = GraphicsContext::bitmap(4, 4);
  ctx->setColor({1, 0, 0, 1});
  ctx->fillRect(Rect(0, 0, 4, 4));
  const QImage img = ctx->image();
  // QImage packs a pixel as 0xAARRGGBB, so this is opaque red.
  EXPECT_EQ(img.pixel(0, 0), 0xffff0000u);
  vl::LogCapture log;
  // Two RGBA pixels need 8 bytes per row and only 4 are declared.
  ctx->drawImage(rgba, 2, 2, 4, PixelFormat::RGBA8888, Rect(0, 0, 1, 1));  // row too short
  EXPECT_TRUE(log.contains("refusing"));
}

TEST(GraphicsContext, DocumentsAreCompleteFiles) {
  auto pdf = GraphicsContext::pdfData(Rect(10, 20, 100, 50));
  ASSERT_TRUE(pdf);
  pdf->setFillColor({0, 0, 0, 1});
  pdf->fill(BezierPath::withOvalInRect(Rect(10, 20, 100, 50)));
  // The first page comes with the context, so this one call makes the page count 2.
  pdf->beginPage(Rect(0, 0, 30, 30));
  pdf->fillRect(Rect(0, 0, 30, 30));
  pdf->finish();
  const std::string text(pdf->data().begin(), pdf->data().end());
  // Searching backwards from position 0 can match only at the very start, which makes this a
  // prefix test.
  EXPECT_EQ(text.rfind("%PDF-", 0), 0u);
  EXPECT_NE(text.find("%%EOF"), std::string::npos);
  // The stream written next is a temporary that closes at the end of its statement, so the file is
  // complete before qpdf opens it.
  const std::string file = vltest::sandboxRoot() + "/out.pdf";
  { std::ofstream(file, std::ios::binary) << text; }
  std::string info;
  ASSERT_EQ(vltest::runCommand("qpdf --show-npages " + file, &info), 0);
  EXPECT_EQ(std::stoi(info), 2);
  ASSERT_EQ(vltest::runCommand("qpdf --check " + file + " >/dev/null"), 0);

  auto eps = GraphicsContext::postScriptData(Rect(0, 0, 40, 30), true);
  eps->fillRect(Rect(0, 0, 10, 10));
  eps->finish();
  const std::string ps(eps->data().begin(), eps->data().end());
  EXPECT_EQ(ps.rfind("%!PS-Adobe-3.0 EPSF-3.0", 0), 0u);
  // the bounding box is the ink's: the square drawn at the lower left
  EXPECT_NE(ps.find("%%BoundingBox: 0 0 10 10"), std::string::npos);
  const std::string psFile = vltest::sandboxRoot() + "/out.ps";
  auto psc = GraphicsContext::postScriptFile(psFile, Rect(0, 0, 40, 30), false);
  psc->fillRect(Rect(0, 0, 10, 10));
  psc->finish();
  std::ifstream in(psFile);
  std::string first;
  std::getline(in, first);
  EXPECT_EQ(first, "%!PS-Adobe-3.0");

  vl::LogCapture log;
  EXPECT_FALSE(GraphicsContext::pdfData(Rect(0, 0, 0, 10)));
  EXPECT_FALSE(GraphicsContext::pdfFile("/nonexistent-folder/x.pdf", Rect(0, 0, 10, 10)));
  // Exactly one line for each of the two refusals.
  EXPECT_EQ(log.lines().size(), 2u);
}
