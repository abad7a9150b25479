/*
 * Checks that engine vectors and quaternions come back unchanged from a generic value, and that
 * the geometry, number and index helpers compute what callers expect. The boxing test also looks
 * at the type encoding and the raw bytes, because a component order that is wrong both ways would
 * cancel out in a round trip.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Platform/Foundation/Log.h"
#include "VelloraValueAdditions.h"

namespace V = VelloraValueAdditions;

namespace {

TEST(VelloraValueAdditionsTest, EngineValuesBoxWithTheirEncodings) {
  vl::Value v = V::valuewithVector3(Ogre::Vector3(1.5f, -2.0f, 3.25f));
  auto boxed = v.objectAs<VelloraBoxedValue>();
  ASSERT_TRUE(boxed);
  EXPECT_EQ(boxed->objCType(), "{Vector3=fff}");
  // Three floats of four bytes without padding; a shorter buffer must stop the test before memcpy
  // reads 12 bytes from it.
  ASSERT_EQ(boxed->bytes().size(), 12u);
  float raw[3];
  std::memcpy(raw, boxed->bytes().data(), 12);
  EXPECT_EQ(raw[0], 1.5f);
  EXPECT_EQ(raw[2], 3.25f);
  EXPECT_EQ(V::vector3(v), Ogre::Vector3(1.5f, -2.0f, 3.25f));

  vl::Value q = V::valuewithQuaternion(Ogre::Quaternion(0.5f, 0.1f, 0.2f, 0.3f));
  auto qb = q.objectAs<VelloraBoxedValue>();
  EXPECT_EQ(qb->objCType(), "{Quaternion=ffff}");
  float wxyz[4];
  std::memcpy(wxyz, qb->bytes().data(), 16);
  EXPECT_EQ(wxyz[0], 0.5f);  // w first
  EXPECT_EQ(V::quaternion(q), Ogre::Quaternion(0.5f, 0.1f, 0.2f, 0.3f));

  // other values: zero vector, identity quaternion
  EXPECT_EQ(V::vector3(q), Ogre::Vector3::ZERO);
  // A value of another type gives the default instead of having its bytes reinterpreted.
  EXPECT_EQ(V::quaternion(v), Ogre::Quaternion::IDENTITY);
  EXPECT_EQ(V::quaternion(vl::Value(3)), Ogre::Quaternion::IDENTITY);
  // Two separately boxed values are equal when their contents are.
  EXPECT_TRUE(v == V::valuewithVector3(Ogre::Vector3(1.5f, -2.0f, 3.25f)));
  EXPECT_FALSE(v == V::valuewithVector3(Ogre::Vector3(1.5f, -2.0f, 3.0f)));
}

TEST(VelloraValueAdditionsTest, BoxedGeometryAndNumbers) {
  vl::Value r(vl::Rect(1, 2, 10, 20));
  EXPECT_EQ(V::origin(r), (vl::Point{1, 2}));
  EXPECT_EQ(V::rectSize(r), (vl::Size{10, 20}));
  // Origin plus size: 1 + 10 = 11 here and 2 + 20 = 22 for y.
  EXPECT_EQ(V::maxX(r), 11);
  EXPECT_EQ(V::maxY(r), 22);
  EXPECT_EQ(V::minY(r), 2);
  // Adds by component: 1 - 3 = -2 and 2 + 5 = 7.
  EXPECT_EQ(V::moveToValuePoint(vl::Value(vl::Point{1, 2}), vl::Value(vl::Point{-3, 5})).pointValue(),
            (vl::Point{-2, 7}));
  EXPECT_EQ(V::notBoolNumber(vl::Value(true)), vl::Value(false));
  EXPECT_EQ(V::notBoolNumber(vl::Value(0)), vl::Value(true));
  EXPECT_EQ(V::notBoolNumber(vl::Value(2.5)), vl::Value(false));
}

TEST(VelloraValueAdditionsTest, ReversedIndexSets) {
  vl::LogCapture log;
  // Each index becomes the maximum less itself, so 0 gives 5 and 2 gives 3; 7 is above 5 and is
  // logged and left out.
  EXPECT_EQ(V::reversedIndexSetWithMaxIndex({0, 2, 7}, 5), (std::set<uint64_t>{5, 3}));
  EXPECT_TRUE(log.contains("Reversed index 7 out of range [0-5]"));
  EXPECT_EQ(V::getAllIndexes({9, 1, 4}), (std::vector<uint64_t>{1, 4, 9}));
}

}  // namespace
