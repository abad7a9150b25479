#pragma once
// Shape editor test helpers: an element list written as text ("M 0 0; L 10 0;
// C 1 2 3 4 5 6; Z"), points rounded to 1/1000, so a failing comparison
// shows the whole path.
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>

#include "Canvas/ShapeEditor/VLEditIconsPath.h"

namespace editicons_test {

inline std::string num(double v) {
  double r = std::round(v * 1000) / 1000;
  if (r == 0) r = 0;  // no "-0"
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", r);
  return buf;
}

inline std::string describe(const VLEditIconsPath& path) {
  std::ostringstream out;
  for (long i = 0; i < path.elementCount(); ++i) {
    const auto& e = path.elementAt(i);
    if (i) out << "; ";
    switch (e.type) {
      case vl::PathElement::MoveTo:
        out << "M " << num(e.points[0].x) << ' ' << num(e.points[0].y);
        break;
      case vl::PathElement::LineTo:
        out << "L " << num(e.points[0].x) << ' ' << num(e.points[0].y);
        break;
      case vl::PathElement::CurveTo:
        out << "C";
        for (int k = 0; k < 3; ++k) out << ' ' << num(e.points[k].x) << ' ' << num(e.points[k].y);
        break;
      case vl::PathElement::ClosePath:
        out << "Z";
        break;
    }
  }
  return out.str();
}

// Builds a path from the same text form, through the appending rules.
inline VLEditIconsPath parse(const std::string& text) {
  VLEditIconsPath path;
  std::istringstream in(text);
  std::string token;
  while (in >> token) {
    if (token == ";") continue;
    if (!token.empty() && token.back() == ';') token.pop_back();
    double v[6] = {};
    if (token == "M" || token == "L") {
      in >> v[0] >> v[1];
      token == "M" ? path.moveTo({v[0], v[1]}) : path.lineTo({v[0], v[1]});
    } else if (token == "C") {
      for (double& x : v) in >> x;
      path.curveTo({v[0], v[1]}, {v[2], v[3]}, {v[4], v[5]});
    } else if (token == "Z") {
      path.closePath();
    }
    // Separators glued to the last number.
    if (in.peek() == ';') in.get();
  }
  return path;
}

}  // namespace editicons_test
