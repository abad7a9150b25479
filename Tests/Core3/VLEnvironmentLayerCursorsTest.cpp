/*
 * Checks two sets of static VLEnvironment results against tables of expected values: the cursor
 * number for a dot on a layer, and the text attributes for titles and captions. The cursor test
 * builds a layer and a dot for each row and asks twice, with and without an explicit angle. The
 * attribute test calls the factories while its table is being built, then compares font, colour
 * and alignment in a loop.
 */
#include <gtest/gtest.h>

#include <QFontInfo>

#include "Core3/VL3Layer.h"
#include "VLDot.h"
#include "VLEnvironment.h"

TEST(VLEnvironmentLayerCursors, HandleOfALayerUsesItsSizeFlipsAndAngle) {
  struct Case {
    const char* what;
    int64_t orientation;
    // On the 100 by 100 layer used below y grows upwards: {90, 80} is the upper right and {90, 10}
    // the lower right.
    vl::Point point;
    bool flipX, flipY;
    double layerAngle;
    // 0 asks for the resize cursor and 1 for the rotate cursor; 2 is in the table to show that
    // another value gives 0, as an orientation without a match does.
    int64_t group;
    int64_t expected;
  };
  const Case cases[] = {
      {"east resize at 0", 34, {100, 50}, false, false, 0, 0, 1},
      {"east resize at 90", 34, {100, 50}, false, false, 90, 0, 2},
      {"east rotate at 90", 34, {100, 50}, false, false, 90, 1, 9},
      {"spline resize anywhere", DT_SPLINE, {3, 3}, true, true, 45, 0, 13},
      {"spline rotate upper right", DT_SPLINE, {90, 80}, false, false, 0, 1, 6},
      {"spline rotate upper right, flipped x", DT_SPLINE, {90, 80}, true, false, 0, 1, 12},
      {"spline rotate upper right, flipped both", DT_SPLINE, {90, 80}, true, true, 0, 1, 10},
      {"spline rotate lower right", DT_SPLINE, {90, 10}, false, false, 0, 1, 8},
      {"no mask matches", 0, {0, 0}, false, false, 0, 0, 0},
      {"unknown group", 34, {100, 50}, false, false, 0, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new layer for each row, so flips and angle cannot carry over.
    VL3Layer layer;
    layer.setSize(vl::Size(100, 100));
    layer.setFlipX(c.flipX);
    layer.setFlipY(c.flipY);
    layer.setAngle(c.layerAngle);
    const VLDot dot(c.orientation, c.point);
    EXPECT_EQ(VLEnvironment::cursorTypeForDot(dot, layer, c.group), c.expected);
    // The explicit angle overrides the layer's own.
    EXPECT_EQ(VLEnvironment::cursorTypeForDot(dot, layer, c.group, c.layerAngle), c.expected);
  }
  // The loop passes the angle the layer already has, so it cannot tell which one wins. Here they
  // differ: the layer's 90 would give 2, the explicit 0 gives 1.
  VL3Layer turned;
  turned.setSize(vl::Size(100, 100));
  turned.setAngle(90);
  EXPECT_EQ(VLEnvironment::cursorTypeForDot(VLDot(34, {100, 50}), turned, 0, 0), 1);
}

TEST(VLEnvironmentTextAttributes, TitlesAndCaptions) {
  struct Case {
    const char* what;
    vl::TextAttributes attributes;
    double size;
    double white;
    // Empty means the attributes must have no paragraph style at all, not a default alignment.
    std::optional<vl::TextAlignment> alignment;
  };
  const Case cases[] = {
      {"title 15", VLEnvironment::defaultTitleAttributesWithFontSize(15), 15, 0.76, std::nullopt},
      {"title", VLEnvironment::defaultTitleAttributes(), 11, 0.76, std::nullopt},
      {"highlighted 9", VLEnvironment::defaultHighlightedTitleAttributesWithSize(9), 9, 1.0, std::nullopt},
      {"highlighted", VLEnvironment::defaultHighlightedTitleAttributes(), 11, 1.0, std::nullopt},
      {"caption right", VLEnvironment::defaultCaptionAttributesWithSize(10, vl::TextAlignment::Right), 10, 0.76,
       vl::TextAlignment::Right},
      {"caption 12", VLEnvironment::defaultCaptionAttributesWithSize(12), 12, 0.76, vl::TextAlignment::Center},
      {"caption", VLEnvironment::defaultCaptionAttributes(), 13, 0.76, vl::TextAlignment::Center},
      {"caption with font", VLEnvironment::defaultCaptionAttributesWithFont(VLEnvironment::defaultBoldFontWithSize(17)),
       17, 0.76, vl::TextAlignment::Left},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(c.attributes.font.has_value());
    EXPECT_DOUBLE_EQ(c.attributes.font->size, c.size);
    EXPECT_FALSE(c.attributes.font->family.empty());
    ASSERT_TRUE(c.attributes.color.has_value());
    EXPECT_EQ(*c.attributes.color, (vl::RGBAColor{c.white, c.white, c.white, 1.0}));
    // Both present or both absent, so the check on c.alignment also covers the paragraph style
    // dereferenced below.
    ASSERT_EQ(c.attributes.paragraphStyle.has_value(), c.alignment.has_value());
    if (c.alignment) {
      EXPECT_EQ(c.attributes.paragraphStyle->alignment, *c.alignment);
    }
  }
  // Weight has no column in the table; a caption keeps the bold of the font it is given, while the
  // default caption is not bold.
  EXPECT_TRUE(VLEnvironment::defaultCaptionAttributesWithFont(VLEnvironment::defaultBoldFontWithSize(17)).font->bold);
  EXPECT_FALSE(VLEnvironment::defaultCaptionAttributes().font->bold);
}
