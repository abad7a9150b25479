/*
 * Gives each warp type its display title and starting strength.
 */
#include "Geometry/VLTransformType.h"

std::string VLTransformTypeTitle(VLTransformType type) {
  static const char* const titles[] = {
      "Slant",       "Parallelogram", "Trapezium",   "Concave",      "Convex",       "Bottom-Curved",
      "Top-Curved",  "Bow",           "Anti-Slope",  "Slope",        "Roof",         "Anti-Roof",
      "V-shape",     "Perspective",   "Ring",        "Semi-Ring",    "Wave",         "Chamfer",
      "Frame",       "Spline-Curve",  "One-Line",    "Along_Line",   "Free-Points",  "Flipped Ring",
      "Flipped Semi-Ring"};
  // The table is indexed by the type's value, so its order must follow the enumeration. Types
  // beyond it are handled in the switch, and unknown ones get an empty title.
  if (type < sizeof(titles) / sizeof(titles[0])) return titles[type];
  switch (type) {
    case VLTransformCylinder: return "Cylinder";
    case VLTransformCylinderHorizontal: return "Cylinder Horizontal";
    case VLTransformLetters: return "Letters";
    case VLTransformShear: return "Shear";
    default: return "";
  }
}

double VLTransformTypeDefaultFactor1(VLTransformType type) {
  switch (type) {
    // In the ring formulas -0.5 makes a quarter turn, and -0.8 gives the semi-rings an inner
    // radius of 20.
    case VLTransformRing:
    case VLTransformFlippedRing:
      return -0.5;
    case VLTransformSemiRing:
    case VLTransformFlippedSemiRing:
      return -0.8;
    default:
      return 0.2;
  }
}
