/*
 * Compares origin and size field by field with non-fatal expectations, so one call reports each
 * field that is off, labelled by `what`; a difference equal to the tolerance still passes.
 */
#pragma once
// Rectangle comparison within a tolerance, one expectation per field.
#include <gtest/gtest.h>

#include <string>

#include "Platform/Foundation/Geometry.h"

namespace vltest {

inline void expectRectNear(const vl::Rect& actual, const vl::Rect& expected, double tolerance, const std::string& what) {
  EXPECT_NEAR(actual.origin.x, expected.origin.x, tolerance) << what;
  EXPECT_NEAR(actual.origin.y, expected.origin.y, tolerance) << what;
  EXPECT_NEAR(actual.size.width, expected.size.width, tolerance) << what;
  EXPECT_NEAR(actual.size.height, expected.size.height, tolerance) << what;
}

}  // namespace vltest
