/*
 * Turns SVG text into a flat list of styled outlines and gradients that the parser holds for its
 * callers. KZSVGParser::parse empties its lists, has a KZSVGTreeReader read the XML into an array
 * of nodes, and then has the same reader draw that array back into the lists. Reading also files
 * the style sheet rules, and drawing builds the gradients before the shapes, because a shape must
 * know which gradient ids exist. State goes down the tree by value, so siblings cannot affect each
 * other, while counters in the reader add up over the whole document and stop it when a limit is
 * passed. KZStyledPathFactory holds the text readers for path data, transforms and colours, and
 * runs a throwaway reader to build single elements.
 */
#include "Geometry/SVG/KZSVGParser.h"

#include <QColor>
#include <QXmlStreamReader>
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <map>
#include <numbers>
#include <set>
#include <unordered_map>

#include "Geometry/SVG/KZSVGDocument.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Graphics/ImageRep.h"
#include "VelloraColorAdditions.h"

namespace {

using Attributes = KZStyledPathFactory::Attributes;

// Works on bytes, and the lambda takes unsigned char because tolower is undefined for negative
// values. Bytes of UTF-8 text can be negative as plain char.
std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

// Narrows a half-open range from both ends; text of spaces alone ends with b == e and gives an
// empty string.
std::string trimmed(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

// --- path data -------------------------------------------------------------

class PathScanner {
 public:
  // Keeps a reference and not a copy, so the string must outlive the scanner. Pass a named string,
  // never a temporary.
  explicit PathScanner(const std::string& s) : s_(s) {}
  // Commas count as white space, so "1,2", "1 2" and "1 , 2" all scan alike.
  void skipSeparators() {
    while (i_ < s_.size() && (std::isspace(static_cast<unsigned char>(s_[i_])) || s_[i_] == ',')) ++i_;
  }
  // Steps over trailing separators first, so that a space at the end does not look like one more
  // item.
  bool atEnd() {
    skipSeparators();
    return i_ >= s_.size();
  }
  // A command letter at the scan position (consumed).
  std::optional<char> command() {
    skipSeparators();
    // strchr also finds the terminating zero of its list, so a zero byte in the data would pass as
    // a command without the last test.
    if (i_ < s_.size() && std::strchr("MmLlHhVvCcSsQqTtAaZz", s_[i_]) && s_[i_] != '\0') return s_[i_++];
    return std::nullopt;
  }
  // Judges by the first character alone. A lone "-" passes here, and number() then refuses it,
  // which makes the data malformed.
  bool atNumber() {
    skipSeparators();
    if (i_ >= s_.size()) return false;
    const char c = s_[i_];
    return std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '+' || c == '.';
  }
  // Finds the end of the number by hand, since SVG numbers may touch: "10-5" is 10 and -5, and
  // "1.5.5" is 1.5 and .5. When it fails, the position stays at the start of the text it could not
  // read.
  std::optional<double> number() {
    skipSeparators();
    const size_t start = i_;
    size_t j = i_;
    if (j < s_.size() && (s_[j] == '+' || s_[j] == '-')) ++j;
    bool digits = false;
    while (j < s_.size() && std::isdigit(static_cast<unsigned char>(s_[j]))) ++j, digits = true;
    if (j < s_.size() && s_[j] == '.') {
      ++j;
      while (j < s_.size() && std::isdigit(static_cast<unsigned char>(s_[j]))) ++j, digits = true;
    }
    if (!digits) return std::nullopt;
    // An "e" belongs to the number only when digits follow it, with or without a sign. In "2em"
    // the number ends after the 2 and the letters stay unread.
    if (j < s_.size() && (s_[j] == 'e' || s_[j] == 'E')) {
      size_t k = j + 1;
      if (k < s_.size() && (s_[k] == '+' || s_[k] == '-')) ++k;
      if (k < s_.size() && std::isdigit(static_cast<unsigned char>(s_[k]))) {
        while (k < s_.size() && std::isdigit(static_cast<unsigned char>(s_[k]))) ++k;
        j = k;
      }
    }
    double value = 0;
    // from_chars accepts a leading minus but not a leading plus, so the plus is stepped over.
    const char* begin = s_.data() + start + (s_[start] == '+' ? 1 : 0);
    const auto [p, ec] = std::from_chars(begin, s_.data() + j, value);
    // A value too large for a double, such as 1e999, is refused here, and so is a token that
    // from_chars did not read to its end.
    if (ec != std::errc() || p != s_.data() + j || !std::isfinite(value)) return std::nullopt;
    i_ = j;
    ++count_;
    return value;
  }
  // An arc flag: one "0" or "1", with or without a separator after it.
  std::optional<bool> flag() {
    // number() would take "0150" as one value. Read as two flags and a number, it is 0, 1 and 50,
    // which is how compact arc data are written.
    skipSeparators();
    if (i_ < s_.size() && (s_[i_] == '0' || s_[i_] == '1')) return s_[i_++] == '1';
    return std::nullopt;
  }
  // Counts what number() has read; arc flags are not included.
  size_t numbersRead() const { return count_; }

 private:
  const std::string& s_;
  size_t i_ = 0;
  size_t count_ = 0;
};

// SVG 1.1 implementation notes, F.6.5/F.6.6: the endpoint arc as cubic
// pieces of at most a quarter turn.
void appendArc(vl::BezierPath& path, vl::Point p0, double rx, double ry, double angleDegrees, bool large, bool sweep,
               vl::Point p1) {
  // An arc that ends where it starts has no single ellipse and is left out.
  if (p0.x == p1.x && p0.y == p1.y) return;
  // The sign of a radius has no meaning, so -5 is treated as 5. A zero radius makes the arc a
  // straight line.
  rx = std::fabs(rx);
  ry = std::fabs(ry);
  if (rx == 0 || ry == 0) {
    path.lineTo(p1);
    return;
  }
  const double phi = angleDegrees * std::numbers::pi / 180.0;
  const double cosPhi = std::cos(phi), sinPhi = std::sin(phi);
  // Half the vector between the end points, turned by -phi so that the ellipse's axes line up with
  // x and y. The centre is found in this frame and turned back afterwards.
  const double dx = (p0.x - p1.x) / 2, dy = (p0.y - p1.y) / 2;
  const double x1 = cosPhi * dx + sinPhi * dy, y1 = -sinPhi * dx + cosPhi * dy;
  // Above 1 the ellipse is too small to reach both ends, and both radii grow by the root of
  // lambda. From (0,0) to (10,0) with radii 4, x1 is -5, lambda is 25/16, and the radii become 5.
  const double lambda = (x1 * x1) / (rx * rx) + (y1 * y1) / (ry * ry);
  if (lambda > 1) {
    rx *= std::sqrt(lambda);
    ry *= std::sqrt(lambda);
  }
  const double num = rx * rx * ry * ry - rx * rx * y1 * y1 - ry * ry * x1 * x1;
  const double den = rx * rx * y1 * y1 + ry * ry * x1 * x1;
  // After the radii have grown, num should be zero but may round to slightly less. The clamp keeps
  // the root from becoming NaN.
  double coef = den > 0 ? std::sqrt(std::max(0.0, num / den)) : 0;
  // Two ellipses of the given size pass through both points, with their centres on opposite sides
  // of the chord. The sign of coef chooses between them.
  if (large == sweep) coef = -coef;
  const double cx1 = coef * rx * y1 / ry, cy1 = -coef * ry * x1 / rx;
  const double cx = cosPhi * cx1 - sinPhi * cy1 + (p0.x + p1.x) / 2;
  const double cy = sinPhi * cx1 + cosPhi * cy1 + (p0.y + p1.y) / 2;
  // The signed angle from u to v, between -pi and pi. atan2 needs no unit vectors and avoids the
  // rounding trouble of acos near 1 and -1.
  const auto angle = [](double ux, double uy, double vx, double vy) {
    return std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
  };
  const double theta1 = angle(1, 0, (x1 - cx1) / rx, (y1 - cy1) / ry);
  double delta = angle((x1 - cx1) / rx, (y1 - cy1) / ry, (-x1 - cx1) / rx, (-y1 - cy1) / ry);
  // The angle must turn the way sweep asks. With sweep set, a delta of -90 degrees becomes 270;
  // without it, +90 becomes -270.
  if (!sweep && delta > 0) delta -= 2 * std::numbers::pi;
  if (sweep && delta < 0) delta += 2 * std::numbers::pi;
  // Radii too small or too large for doubles give no arc: a line instead.
  if (!std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(theta1) || !std::isfinite(delta) ||
      !std::isfinite(rx * ry) || rx * ry == 0) {
    path.lineTo(p1);
    return;
  }
  // The small subtraction keeps rounding from adding a piece: a quarter turn computed as
  // 1.0000000001 quarters still gives one. A turn of 270 degrees gives three.
  const int pieces = std::max(1, static_cast<int>(std::ceil(std::fabs(delta) / (std::numbers::pi / 2) - 1e-9)));
  const double step = delta / pieces;
  // The handle length, as a factor of the derivative, that makes a cubic follow the ellipse. A
  // quarter turn gives about 0.5523. For a negative step k is negative too, so the handles still
  // point along the direction of travel.
  const double k = 4.0 / 3.0 * std::tan(step / 4);
  const auto onEllipse = [&](double t) {
    return vl::Point{cx + rx * std::cos(t) * cosPhi - ry * std::sin(t) * sinPhi,
                     cy + rx * std::cos(t) * sinPhi + ry * std::sin(t) * cosPhi};
  };
  // The derivative of onEllipse by the angle, which is the tangent the handles lie on.
  const auto derivative = [&](double t) {
    return vl::Point{-rx * std::sin(t) * cosPhi - ry * std::cos(t) * sinPhi,
                     -rx * std::sin(t) * sinPhi + ry * std::cos(t) * cosPhi};
  };
  double t = theta1;
  for (int i = 0; i < pieces; ++i) {
    const double t2 = t + step;
    const vl::Point a = onEllipse(t), b = onEllipse(t2), da = derivative(t), db = derivative(t2);
    // The last piece ends at the given point and not at the computed one, so rounding leaves no
    // gap before the next segment.
    const vl::Point end = i == pieces - 1 ? p1 : b;
    path.curveTo(end, {a.x + k * da.x, a.y + k * da.y}, {b.x - k * db.x, b.y - k * db.y});
    t = t2;
  }
}

}  // namespace

// --- factory -------------------------------------------------------------------

vl::BezierPath KZStyledPathFactory::bezierPathFromPathData(const std::string& data) {
  // No element count can exceed the largest size_t, so this overload never gives up because of the
  // outline's size.
  vl::BezierPath path;
  bezierPathFromPathData(data, std::numeric_limits<size_t>::max(), &path);
  return path;
}

// False means that the outline has more than maxElements elements; out then holds what was read so
// far. Malformed data are no failure of this kind: the commands before the bad one are kept.
bool KZStyledPathFactory::bezierPathFromPathData(const std::string& data, size_t maxElements, vl::BezierPath* out) {
  vl::BezierPath& path = *out;
  path = vl::BezierPath();
  PathScanner scan(data);
  vl::Point current{0, 0}, start{0, 0};
  // The last control points, for S and T to reflect. They hold good only directly after a curve of
  // the same kind, so `previous` is tested before they are used.
  vl::Point lastCubic{0, 0}, lastQuad{0, 0};
  char previous = 0;
  bool malformed = false;
  while (!scan.atEnd() && !malformed) {
    const std::optional<char> letter = scan.command();
    // Numbers that no command letter introduces end the reading, as do the numbers in "Z 5".
    if (!letter) {
      malformed = true;
      break;
    }
    char cmd = *letter;
    bool first = true;
    // Runs once for each group of arguments, so "L 1 2 3 4" draws two lines. Z takes no numbers
    // and never repeats.
    do {
      // Tested before each group, so the limit can be passed by the numbers of one group. The
      // outline read so far still counts as a result.
      if (scan.numbersRead() > KZSVGParser::kMaxPathNumbers) {
        VLLog("SVG: path data with more than %zu numbers; the rest is left out", KZSVGParser::kMaxPathNumbers);
        return true;
      }
      if (path.elementCount() > maxElements) return false;
      const bool relative = std::islower(static_cast<unsigned char>(cmd)) != 0;
      // Taken once for the group, so all points of a relative curve are measured from where the
      // segment starts. From (10,10), "c 1 2 3 4 5 6" has controls (11,12) and (13,14) and ends at
      // (15,16).
      const vl::Point base = relative ? current : vl::Point{0, 0};
      const auto point = [&](vl::Point* out) {
        // y is not read when x fails, and the target point is written only when both are there.
        const auto x = scan.number();
        const auto y = x ? scan.number() : std::nullopt;
        if (!x || !y) return false;
        *out = {base.x + *x, base.y + *y};
        return true;
      };
      const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(cmd)));
      switch (upper) {
        case 'M': {
          vl::Point p;
          if (!point(&p)) {
            malformed = true;
            break;
          }
          path.moveTo(p);
          // Z returns to start, so it must follow each move.
          current = start = p;
          // Further pairs after a move are lines.
          cmd = relative ? 'l' : 'L';
          break;
        }
        case 'L': {
          vl::Point p;
          if (!point(&p)) {
            malformed = true;
            break;
          }
          // Nothing has been drawn when the path is empty, so a line without a move before it
          // starts at current, which is still the origin. The other drawing commands do the same.
          if (path.isEmpty()) path.moveTo(current);
          path.lineTo(p);
          current = p;
          break;
        }
        case 'H':
        case 'V': {
          // One number per group; the other coordinate stays that of the current point.
          const auto v = scan.number();
          if (!v) {
            malformed = true;
            break;
          }
          vl::Point p = current;
          if (upper == 'H')
            p.x = (relative ? current.x : 0) + *v;
          else
            p.y = (relative ? current.y : 0) + *v;
          if (path.isEmpty()) path.moveTo(current);
          path.lineTo(p);
          current = p;
          break;
        }
        case 'C': {
          vl::Point c1, c2, p;
          if (!point(&c1) || !point(&c2) || !point(&p)) {
            malformed = true;
            break;
          }
          if (path.isEmpty()) path.moveTo(current);
          path.curveTo(p, c1, c2);
          lastCubic = c2;
          current = p;
          break;
        }
        case 'S': {
          vl::Point c2, p;
          if (!point(&c2) || !point(&p)) {
            malformed = true;
            break;
          }
          const char prev = static_cast<char>(std::toupper(static_cast<unsigned char>(previous)));
          // The first control is the last one mirrored in the current point, which keeps the join
          // smooth. With current (10,0) and last control (8,3) it is (12,-3). After any other
          // command the current point itself serves.
          const vl::Point c1 = prev == 'C' || prev == 'S' ? vl::Point{2 * current.x - lastCubic.x, 2 * current.y - lastCubic.y}
                                                          : current;
          if (path.isEmpty()) path.moveTo(current);
          path.curveTo(p, c1, c2);
          lastCubic = c2;
          current = p;
          break;
        }
        case 'Q':
        case 'T': {
          vl::Point q, p;
          if (upper == 'Q') {
            if (!point(&q) || !point(&p)) {
              malformed = true;
              break;
            }
          } else {
            if (!point(&p)) {
              malformed = true;
              break;
            }
            const char prev = static_cast<char>(std::toupper(static_cast<unsigned char>(previous)));
            // T mirrors the last quadratic control in the same way. The mirrored point is then
            // stored in lastQuad, so a run of T commands keeps alternating.
            q = prev == 'Q' || prev == 'T' ? vl::Point{2 * current.x - lastQuad.x, 2 * current.y - lastQuad.y} : current;
          }
          if (path.isEmpty()) path.moveTo(current);
          // The quadratic as the cubic with controls 2/3 of the way to q.
          path.curveTo(p, {current.x + 2.0 / 3.0 * (q.x - current.x), current.y + 2.0 / 3.0 * (q.y - current.y)},
                       {p.x + 2.0 / 3.0 * (q.x - p.x), p.y + 2.0 / 3.0 * (q.y - p.y)});
          // Keeps the quadratic control itself and not the cubic ones made from it, since the
          // mirroring in T is defined on it.
          lastQuad = q;
          current = p;
          break;
        }
        case 'A': {
          const auto rx = scan.number();
          const auto ry = rx ? scan.number() : std::nullopt;
          const auto rotation = ry ? scan.number() : std::nullopt;
          const auto large = rotation ? scan.flag() : std::nullopt;
          const auto sweep = large ? scan.flag() : std::nullopt;
          vl::Point p;
          // Each read depends on the one before it, so a value in sweep proves that the radii, the
          // rotation and the large flag are there as well.
          if (!sweep || !point(&p)) {
            malformed = true;
            break;
          }
          if (path.isEmpty()) path.moveTo(current);
          appendArc(path, current, *rx, *ry, *rotation, *large, *sweep, p);
          current = p;
          break;
        }
        case 'Z':
          path.closePath();
          // A relative command after Z is measured from the start of the closed outline and not
          // from the last point drawn.
          current = start;
          break;
        default: malformed = true;
      }
      if (malformed) break;
      previous = cmd;
      first = false;
    } while (std::toupper(static_cast<unsigned char>(cmd)) != 'Z' && scan.atNumber());
    (void)first;
  }
  if (malformed) VLLog("SVG: malformed path data; read up to the first bad command");
  return path.elementCount() <= maxElements;
}

// A lone x at the end, or text that is no number, ends the list with a log line. The points before
// it are kept.
vl::BezierPath KZStyledPathFactory::bezierPathFromPointList(const std::string& points, bool close) {
  PathScanner scan(points);
  vl::BezierPath path;
  while (!scan.atEnd()) {
    const auto x = scan.number();
    const auto y = x ? scan.number() : std::nullopt;
    if (!x || !y) {
      VLLog("SVG: malformed point list");
      break;
    }
    if (path.isEmpty())
      path.moveTo({*x, *y});
    else
      path.lineTo({*x, *y});
  }
  if (close && !path.isEmpty()) path.closePath();
  return path;
}

// All or nothing: one function that cannot be read makes the whole text the identity. Empty text
// gives the identity too.
vl::AffineTransform KZStyledPathFactory::transformFromString(const std::string& text) {
  vl::AffineTransform total;
  size_t at = 0;
  while (at < text.size()) {
    while (at < text.size() && (std::isspace(static_cast<unsigned char>(text[at])) || text[at] == ',')) ++at;
    if (at >= text.size()) break;
    const size_t open = text.find('(', at), close = open == std::string::npos ? open : text.find(')', open);
    if (close == std::string::npos) {
      VLLog("SVG: unreadable transform \"%s\"", text.c_str());
      return vl::AffineTransform();
    }
    const std::string name = trimmed(text.substr(at, open - at));
    const std::string args = text.substr(open + 1, close - open - 1);
    at = close + 1;
    std::vector<double> n;
    PathScanner scan(args);
    while (!scan.atEnd()) {
      const auto v = scan.number();
      if (!v) {
        VLLog("SVG: unreadable transform \"%s\"", text.c_str());
        return vl::AffineTransform();
      }
      n.push_back(*v);
    }
    vl::AffineTransform t;
    const double deg = std::numbers::pi / 180.0;
    // The number of arguments is part of the match, so "rotate(45, 10)" is refused and not half
    // read.
    if (name == "matrix" && n.size() == 6) {
      t = {n[0], n[1], n[2], n[3], n[4], n[5]};
    } else if (name == "translate" && (n.size() == 1 || n.size() == 2)) {
      // A missing second number means 0 for translate but, in the next case, the same factor again
      // for scale.
      t = vl::AffineTransform::translation(n[0], n.size() == 2 ? n[1] : 0);
    } else if (name == "scale" && (n.size() == 1 || n.size() == 2)) {
      t = vl::AffineTransform::scaling(n[0], n.size() == 2 ? n[1] : n[0]);
    } else if (name == "rotate" && (n.size() == 1 || n.size() == 3)) {
      // The translation keeps the centre fixed. For "rotate(90, 10, 0)" c is 0 and s is 1, the
      // translation is (10,-10), and the point (10,0) maps to itself.
      const double c = std::cos(n[0] * deg), s = std::sin(n[0] * deg);
      const double cx = n.size() == 3 ? n[1] : 0, cy = n.size() == 3 ? n[2] : 0;
      // translate(cx, cy) rotate(a) translate(-cx, -cy)
      t = {c, s, -s, c, cx - c * cx + s * cy, cy - s * cx - c * cy};
    } else if (name == "skewX" && n.size() == 1) {
      t = {1, 0, std::tan(n[0] * deg), 1, 0, 0};
    } else if (name == "skewY" && n.size() == 1) {
      t = {1, std::tan(n[0] * deg), 0, 1, 0, 0};
    } else {
      VLLog("SVG: unreadable transform \"%s\"", text.c_str());
      return vl::AffineTransform();
    }
    // Listed transforms apply right to left to a point.
    total.prepend(t);
  }
  return total;
}

vl::Dictionary KZStyledPathFactory::dictionaryFromStyleString(const std::string& style) {
  vl::Dictionary out;
  size_t at = 0;
  while (at < style.size()) {
    const size_t colon = style.find(':', at);
    if (colon == std::string::npos) break;
    size_t semicolon = style.find(';', colon);
    // The last declaration may lack its semicolon and then runs to the end.
    if (semicolon == std::string::npos) semicolon = style.size();
    const std::string key = trimmed(style.substr(at, colon - at));
    const std::string value = trimmed(style.substr(colon + 1, semicolon - colon - 1));
    // A key given twice keeps its later value. Keys are stored as written, without a change of
    // case.
    if (!key.empty()) out[key] = vl::Value(value);
    at = semicolon + 1;
  }
  return out;
}

// Gives the id alone: "url(#a) red" gives "a". Text after the bracket is ignored here; shape()
// reads it as the fallback colour. The 5 below is the length of "url(#".
std::optional<std::string> KZStyledPathFactory::urlStringFromString(const std::string& text) {
  const std::string t = trimmed(text);
  if (t.rfind("url(#", 0) != 0) return std::nullopt;
  const size_t close = t.find(')');
  if (close == std::string::npos) return std::nullopt;
  return trimmed(t.substr(5, close - 5));
}

// --- colours -------------------------------------------------------------------

std::optional<vl::Color> KZStyledPathFactory::colorFromHexString(const std::string& text) {
  const std::string t = trimmed(text);
  if (t.empty() || t == "none" || t[0] != '#') return std::nullopt;
  std::string hex = t.substr(1);
  // Reading stops at the first character that is no hex digit, and what follows it is dropped.
  size_t digits = 0;
  while (digits < hex.size() && std::isxdigit(static_cast<unsigned char>(hex[digits]))) ++digits;
  hex.resize(digits);
  // "#f80" is "#ff8800", "#f808" is "#ff880088".
  if (hex.size() == 3 || hex.size() == 4) {
    std::string wide;
    for (char c : hex) wide += {c, c};
    hex = wide;
  }
  std::string alpha = "ff";
  // Eight digits carry the alpha in the last two: "#ff000080" has alpha 128/255, about 0.5.
  if (hex.size() == 8) alpha = hex.substr(6);
  if (hex.size() > 6) hex.resize(6);
  // from_chars leaves its target alone when it finds no digits, so a bare "#" gives these starting
  // values: opaque black.
  unsigned value = 0, a = 255;
  std::from_chars(hex.data(), hex.data() + hex.size(), value, 16);
  std::from_chars(alpha.data(), alpha.data() + alpha.size(), a, 16);
  return vl::Color::rgb(((value >> 16) & 0xff) / 255.0, ((value >> 8) & 0xff) / 255.0, (value & 0xff) / 255.0,
                        a / 255.0);
}

namespace {

// The numbers of "name(a, b, c[, d])" or "name(a b c / d)"; each with whether it was a percentage.
bool functionArguments(const std::string& t, size_t open, std::vector<std::pair<double, bool>>* out) {
  // The text holds an opening bracket when this is called, so back() has a character to look at.
  if (t.back() != ')') return false;
  size_t at = open + 1;
  // The bound leaves out the closing bracket, which has just been checked.
  while (at < t.size() - 1) {
    while (at < t.size() - 1 && (std::isspace(static_cast<unsigned char>(t[at])) || t[at] == ',' || t[at] == '/')) ++at;
    if (at >= t.size() - 1) break;
    double v = 0;
    const char* begin = t.data() + at + (t[at] == '+' ? 1 : 0);
    // Reading stops before the closing bracket. For "rgb(50% 0 0 / 25%)" the result is 50 as a
    // percentage, 0, 0, and 25 as a percentage.
    const auto [p, ec] = std::from_chars(begin, t.data() + t.size() - 1, v);
    if (ec != std::errc() || !std::isfinite(v)) return false;
    at = static_cast<size_t>(p - t.data());
    bool percent = false;
    if (at < t.size() && t[at] == '%') percent = true, ++at;
    while (at < t.size() - 1 && std::isalpha(static_cast<unsigned char>(t[at]))) ++at;  // "deg"
    out->emplace_back(v, percent);
    // Stops at the fifth number, so a long list is not collected first and refused afterwards.
    if (out->size() > 4) return false;
  }
  return out->size() == 3 || out->size() == 4;
}

double hueToRGB(double p, double q, double t) {
  if (t < 0) t += 1;
  if (t > 1) t -= 1;
  if (t < 1.0 / 6) return p + (q - p) * 6 * t;
  if (t < 0.5) return q;
  if (t < 2.0 / 3) return p + (q - p) * (2.0 / 3 - t) * 6;
  return p;
}

}  // namespace

// Null stands both for "none" and for text that cannot be read, so a shape with an unreadable
// colour gets no paint. Callers that need a colour must supply their own default.
std::optional<vl::Color> KZStyledPathFactory::colorFromCSSString(const std::string& text) {
  const std::string t = lower(trimmed(text));
  if (t.empty() || t == "none") return std::nullopt;
  if (t[0] == '#') return colorFromHexString(t);
  const size_t open = t.find('(');
  if (open != std::string::npos) {
    const std::string name = trimmed(t.substr(0, open));
    std::vector<std::pair<double, bool>> n;
    if (!functionArguments(t, open, &n)) return std::nullopt;
    // Alpha may be a fraction or a percentage; 0.25 and 25% are the same.
    const double alpha = n.size() == 4 ? std::clamp(n[3].second ? n[3].first / 100 : n[3].first, 0.0, 1.0) : 1.0;
    if (name == "rgb" || name == "rgba") {
      double c[3];
      // Percentages are parts of 100 and plain numbers parts of 255, judged for each channel:
      // "rgb(300, 50%, 0)" gives 1, 0.5 and 0.
      for (int i = 0; i < 3; ++i) c[i] = std::clamp(n[i].second ? n[i].first / 100 : n[i].first / 255, 0.0, 1.0);
      return vl::Color::rgb(c[0], c[1], c[2], alpha);
    }
    if (name == "hsl" || name == "hsla") {
      // fmod keeps the sign of its argument, so a turn is added and the remainder taken again: -30
      // becomes 330, which is 0.917 of a turn.
      const double h = std::fmod(std::fmod(n[0].first, 360.0) + 360.0, 360.0) / 360.0;
      const double sat = std::clamp(n[1].first / 100, 0.0, 1.0), l = std::clamp(n[2].first / 100, 0.0, 1.0);
      // For "hsl(120, 100%, 50%)" l is 0.5, so q is 1 and p is 0. The hue is a third, which puts
      // green on the plateau q and leaves red and blue at p: pure green.
      const double q = l < 0.5 ? l * (1 + sat) : l + sat - l * sat, p = 2 * l - q;
      return vl::Color::rgb(hueToRGB(p, q, h + 1.0 / 3), hueToRGB(p, q, h), hueToRGB(p, q, h - 1.0 / 3), alpha);
    }
    return std::nullopt;
  }
  // Needs its own case because the named colours below are all returned with alpha 1.
  if (t == "transparent") return vl::Color::rgb(0, 0, 0, 0);
  if (t == "rebeccapurple") return vl::Color::rgb(0x66 / 255.0, 0x33 / 255.0, 0x99 / 255.0);
  // The other CSS colour names (the SVG list, which Qt knows); letters only, so no other syntax of Qt's reaches it.
  if (!std::all_of(t.begin(), t.end(), [](unsigned char c) { return std::isalpha(c); }) || t.size() > 32)
    return std::nullopt;
  const QColor named(QString::fromStdString(t));
  if (!named.isValid()) return std::nullopt;
  return vl::Color::rgb(named.redF(), named.greenF(), named.blueF(), 1.0);
}

// --- the element tree and its drawing ---------------------------------------------

namespace {

constexpr size_t kNone = std::numeric_limits<size_t>::max();

// Nodes refer to each other by index, since the array they live in moves its elements as it grows.
// The children are in document order, which is also the order of painting.
struct Node {
  std::string name;
  Attributes attributes;
  std::vector<size_t> children;
  std::string text;  // of <style>
  size_t parent = kNone;
  // The result points into this node, so it must not be kept while nodes are still being added.
  // Null means that the attribute is absent, which differs from present but empty.
  const std::string* attribute(const char* key) const {
    for (const auto& [k, v] : attributes)
      if (k == key) return &v;
    return nullptr;
  }
};

// A compound CSS selector: type (or "*"), #id and .classes.
struct Selector {
  std::string type, id;
  std::vector<std::string> classes;
  // Ids, classes and type are weighted into one number that compares in CSS order: "path#a.b.c"
  // gives 10000 + 200 + 1 = 10201.
  int specificity() const { return (id.empty() ? 0 : 10000) + static_cast<int>(classes.size()) * 100 + (type.empty() ? 0 : 1); }
};

struct Rule {
  Selector selector;
  // The rule's index in the list. It decides between rules of equal specificity, where the later
  // one wins.
  size_t order = 0;
  std::vector<std::tuple<std::string, std::string, bool>> declarations;  // property, value, important
};

bool isIdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_'; }

// Null for selectors beyond compound ones (combinators, attributes, pseudo-classes).
std::optional<Selector> parseSelector(const std::string& text) {
  const std::string t = trimmed(text);
  if (t.empty()) return std::nullopt;
  Selector s;
  size_t at = 0;
  // "*" leaves the type empty, so it matches all elements and adds nothing to the specificity.
  if (t[0] == '*') {
    at = 1;
  } else if (isIdentChar(t[0])) {
    while (at < t.size() && isIdentChar(t[at])) ++at;
    s.type = t.substr(0, at);
  }
  while (at < t.size()) {
    // The character in front of a name says what the name is. In "g path" the type is "g" and this
    // character is a space, so the selector is refused.
    const char kind = t[at++];
    const size_t start = at;
    while (at < t.size() && isIdentChar(t[at])) ++at;
    if (at == start) return std::nullopt;
    if (kind == '#')
      s.id = t.substr(start, at - start);
    else if (kind == '.')
      s.classes.push_back(t.substr(start, at - start));
    else
      return std::nullopt;
  }
  return s;
}

// Duplicates stay in the result in their order; declared() lets the later one win. An item without
// a colon is skipped, and the items after it are still read.
std::vector<std::tuple<std::string, std::string, bool>> parseDeclarations(const std::string& block) {
  std::vector<std::tuple<std::string, std::string, bool>> out;
  size_t at = 0;
  while (at < block.size()) {
    size_t end = block.find(';', at);
    if (end == std::string::npos) end = block.size();
    const std::string item = block.substr(at, end - at);
    at = end + 1;
    const size_t colon = item.find(':');
    if (colon == std::string::npos) continue;
    // Property names lose their case but values keep it, because the ids inside url(#...) are
    // case-sensitive.
    const std::string property = lower(trimmed(item.substr(0, colon)));
    std::string value = trimmed(item.substr(colon + 1));
    bool important = false;
    if (const size_t bang = value.find('!'); bang != std::string::npos) {
      // "red !important" gives "red" and true. Another word after the mark is cut off as well, but
      // leaves the flag false.
      important = lower(trimmed(value.substr(bang + 1))) == "important";
      value = trimmed(value.substr(0, bang));
    }
    if (!property.empty()) out.emplace_back(property, value, important);
  }
  return out;
}

// Tested between blocks, so the selectors of the block being read are still all added.
constexpr size_t kMaxRules = 20000;

void parseStyleSheet(std::string css, std::vector<Rule>* rules) {
  // Comments out.
  for (size_t c = css.find("/*"); c != std::string::npos; c = css.find("/*", c)) {
    // A comment that is never closed takes the rest of the sheet with it. The search goes on at
    // the same place, since the text behind the comment has moved up.
    const size_t e = css.find("*/", c + 2);
    css.erase(c, e == std::string::npos ? std::string::npos : e + 2 - c);
  }
  size_t at = 0;
  while (at < css.size() && rules->size() < kMaxRules) {
    while (at < css.size() && std::isspace(static_cast<unsigned char>(css[at]))) ++at;
    if (at >= css.size()) break;
    const size_t open = css.find('{', at);
    if (css[at] == '@') {
      // At-rules are skipped: "@import ...;" or "@media ... { ... }" whole.
      const size_t semicolon = css.find(';', at);
      // A semicolon before the next brace ends a rule without a block, such as @import.
      if (open == std::string::npos || (semicolon != std::string::npos && semicolon < open)) {
        at = semicolon == std::string::npos ? css.size() : semicolon + 1;
        continue;
      }
      // Counts braces because the block of an at-rule holds whole rules with braces of their own.
      // If it is never closed, the position ends up past the text and the outer loop stops.
      int depth = 0;
      size_t i = open;
      for (; i < css.size(); ++i) {
        if (css[i] == '{') ++depth;
        if (css[i] == '}' && --depth == 0) break;
      }
      at = i + 1;
      continue;
    }
    if (open == std::string::npos) break;
    // A block that is never closed runs to the end of the sheet.
    const size_t close = css.find('}', open);
    const std::string selectors = css.substr(at, open - at);
    const auto declarations =
        parseDeclarations(css.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1));
    at = close == std::string::npos ? css.size() : close + 1;
    // Each selector of a list becomes a rule with its own copy of the declarations. One that
    // cannot be read drops out alone: in "a, g path, b" the first and the last remain.
    size_t from = 0;
    while (from <= selectors.size()) {
      size_t comma = selectors.find(',', from);
      if (comma == std::string::npos) comma = selectors.size();
      if (auto selector = parseSelector(selectors.substr(from, comma - from)))
        rules->push_back({*selector, rules->size(), declarations});
      from = comma + 1;
    }
  }
}

// The properties presentation attributes and CSS may set.
bool isStyleProperty(const std::string& name) {
  // Filters attributes only. Declarations in sheets and style attributes are not checked against
  // it; names that no reader asks for simply have no effect.
  static const std::set<std::string> names = {
      "fill",           "fill-opacity",      "fill-rule",         "stroke",       "stroke-width",
      "stroke-opacity", "stroke-linecap",    "stroke-linejoin",   "stroke-miterlimit",
      "stroke-dasharray", "stroke-dashoffset", "opacity",         "color",        "display",
      "visibility",     "stop-color",        "stop-opacity",      "clip-path",    "clip-rule"};
  return names.count(name) != 0;
}

// Inherited paint and the geometry state of one element.
struct State {
  // Paints stay text until a shape is built, so currentColor and url(...) are resolved with the
  // values that hold at that shape and not where they were declared.
  std::string fill = "black", stroke = "none", color = "black";
  std::string fillRule = "nonzero", clipRule = "nonzero", lineCap = "butt", lineJoin = "miter", dashArray = "none";
  double fillOpacity = 1, strokeOpacity = 1, strokeWidth = 1, miterLimit = 10, dashOffset = 0;
  bool visible = true;
  double opacity = 1;  // the element's and its ancestors' together
  // Maps the element's own coordinates into the drawing space that viewBox_ describes.
  vl::AffineTransform ctm;
  // What percentages refer to. The default holds when the root gives neither a size nor a viewBox.
  vl::Size viewport{100, 100};
  // Already in drawing space, so later changes of ctm do not touch them. Each level adds its own,
  // and a shape is clipped to them all.
  std::vector<vl::BezierPath> clips;
};

// Reads a fraction or a percentage, limited to 0..1: "50%" gives 0.5 and "3" gives 1. Stop offsets
// are read with it too.
double opacityValue(const std::string& text, double fallback) {
  const std::string t = trimmed(text);
  double v = 0;
  const auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (ec != std::errc() || !std::isfinite(v)) return fallback;
  if (p < t.data() + t.size() && *p == '%') v /= 100;
  return std::clamp(v, 0.0, 1.0);
}

enum class Axis { X, Y, Other };

// A length with its unit (96 px to the inch) or a percentage of the viewport.
std::optional<double> lengthValue(const std::string& text, Axis axis, vl::Size viewport) {
  const std::string t = trimmed(text);
  double v = 0;
  const char* begin = t.data() + (!t.empty() && t[0] == '+' ? 1 : 0);
  const auto [p, ec] = std::from_chars(begin, t.data() + t.size(), v);
  if (ec != std::errc() || !std::isfinite(v)) return std::nullopt;
  // Whatever follows the number is the unit. "12pt" is 12 * 96 / 72 = 16; an unknown unit gives
  // null, so the caller's default applies.
  const std::string unit = lower(trimmed(std::string(p, t.data() + t.size())));
  static const std::map<std::string, double> units = {{"", 1},          {"px", 1},           {"pt", 96.0 / 72},
                                                      {"pc", 16},       {"mm", 96.0 / 25.4}, {"cm", 96.0 / 2.54},
                                                      {"in", 96},       {"em", 16},          {"ex", 8}};
  if (unit == "%") {
    // A length that belongs to neither axis, such as a circle's radius, refers to the diagonal
    // divided by the root of 2. In a viewport of 300 by 400, 10% is 500 / 1.414 / 10, about 35.4.
    const double ref = axis == Axis::X   ? viewport.width
                       : axis == Axis::Y ? viewport.height
                                         : std::hypot(viewport.width, viewport.height) / std::sqrt(2.0);
    return v / 100 * ref;
  }
  const auto it = units.find(unit);
  if (it == units.end()) return std::nullopt;
  const double out = v * it->second;
  return std::isfinite(out) ? std::optional<double>(out) : std::nullopt;
}

std::optional<std::string> hrefOf(const Node& n) {
  // Attributes are stored without their prefix, so this finds xlink:href as well as plain href.
  const std::string* href = n.attribute("href");
  if (!href) return std::nullopt;
  const std::string t = trimmed(*href);
  if (t.size() < 2 || t[0] != '#') return std::nullopt;  // only references inside the document
  return t.substr(1);
}

bool isFinite(const vl::Rect& r) {
  return std::isfinite(r.origin.x) && std::isfinite(r.origin.y) && std::isfinite(r.size.width) &&
         std::isfinite(r.size.height);
}

bool isFinite(const vl::AffineTransform& t) {
  return std::isfinite(t.m11) && std::isfinite(t.m12) && std::isfinite(t.m21) && std::isfinite(t.m22) &&
         std::isfinite(t.tX) && std::isfinite(t.tY);
}

// The rectangle with corner radii rx, ry (each at most half the side).
vl::BezierPath roundedRect(const vl::Rect& r, double rx, double ry) {
  vl::BezierPath path;
  // A radius of 50 on a side of 60 becomes 30, so that two corners meet in the middle and do not
  // overlap.
  rx = std::min(rx, r.size.width / 2);
  ry = std::min(ry, r.size.height / 2);
  // Rounding needs both radii; with either at zero the corners are square.
  if (rx <= 0 || ry <= 0) {
    path.appendRect(r);
    return path;
  }
  // 4/3 * (root of 2 - 1), the handle length with which a cubic follows a quarter circle of radius
  // 1.
  const double k = 0.5522847498307936;
  const double x0 = r.origin.x, y0 = r.origin.y, x1 = x0 + r.size.width, y1 = y0 + r.size.height;
  path.moveTo({x0 + rx, y0});
  path.lineTo({x1 - rx, y0});
  path.curveTo({x1, y0 + ry}, {x1 - rx + k * rx, y0}, {x1, y0 + ry - k * ry});
  path.lineTo({x1, y1 - ry});
  path.curveTo({x1 - rx, y1}, {x1, y1 - ry + k * ry}, {x1 - rx + k * rx, y1});
  path.lineTo({x0 + rx, y1});
  path.curveTo({x0, y1 - ry}, {x0 + rx - k * rx, y1}, {x0, y1 - ry + k * ry});
  path.lineTo({x0, y0 + ry});
  path.curveTo({x0 + rx, y0}, {x0, y0 + ry - k * ry}, {x0 + rx - k * rx, y0});
  path.closePath();
  return path;
}

}  // namespace

// Reads the XML into a tree and draws the tree into the parser's lists.
class KZSVGTreeReader {
 public:
  explicit KZSVGTreeReader(KZSVGParser* parser) : parser_(parser) {}

  bool read(const vl::Data& data);
  bool draw();

  // One element on its own (the factory's operations).
  size_t addNode(const std::string& name, const Attributes& attributes) {
    // For a reader that has read no document: the node has no parent or children, and its id is
    // not registered. With no rules either, the node's own attributes alone decide its style.
    nodes_.push_back({name, attributes, {}, {}, kNone});
    return nodes_.size() - 1;
  }
  std::shared_ptr<KZStyledPath> shapeOf(size_t index, const vl::AffineTransform& transform) {
    // The given transform is used as it is; a "transform" attribute of the element is not applied
    // here. No gradient ids are known, so a url(...) paint falls back to the colour written after
    // it.
    State state;
    state.ctm = transform;
    applyStyle(nodes_[index], &state);
    return shape(nodes_[index], state);
  }
  // A node added alone has no children, so the gradient comes back without stops and the caller
  // adds them.
  std::shared_ptr<KZGradient> gradientOf(size_t index) { return gradient(index); }
  vl::Dictionary stopOf(size_t index) { return stop(nodes_[index], State()); }

 private:
  std::map<std::string, std::string> declared(const Node& n) const;
  void applyStyle(const Node& n, State* state);
  bool walk(size_t index, const State& parent, std::vector<size_t>& useChain);
  bool walkChildren(size_t index, const State& state, std::vector<size_t>& useChain);
  bool viewportInto(const vl::Rect& viewport, const Node& boxSource, State* state, bool clip);
  std::shared_ptr<KZStyledPath> shape(const Node& n, const State& state);
  std::optional<vl::BezierPath> clipPathOf(const std::string& id, const State& state, const vl::Rect& userBounds);
  std::shared_ptr<KZGradient> gradient(size_t index);
  vl::Dictionary stop(const Node& n, const State& parent);
  std::optional<vl::Color> color(const std::string& value, const State& state) const;
  // The fallback serves both for a missing attribute and for one that cannot be read.
  double length(const Node& n, const char* key, Axis axis, const State& state, double fallback = 0) const {
    const std::string* v = n.attribute(key);
    const auto l = v ? lengthValue(*v, axis, state.viewport) : std::nullopt;
    return l ? *l : fallback;
  }
  vl::AffineTransform viewBoxTransform(const Node& n, vl::Size viewport, vl::Rect* viewBox) const;
  bool fail(const char* message) {
    VLLog("parserError: %s", message);
    return false;
  }

  // Not owned. The parser outlives the reader, which exists only during one call.
  KZSVGParser* parser_;
  // Grows in read() and addNode() only. Drawing keeps references to its elements, so nothing may
  // be added while it runs.
  std::vector<Node> nodes_;
  std::vector<Rule> rules_;
  // Each rule is filed once, under the most telling part of its selector: the id, else the first
  // class, else the type. A lookup finds candidates, which must still be compared in full.
  std::unordered_map<std::string, std::vector<size_t>> rulesById_, rulesByClass_, rulesByType_;
  std::vector<size_t> universalRules_;
  // The first element with an id keeps it; later duplicates cannot be reached by reference.
  std::unordered_map<std::string, size_t> ids_;
  // Filled before the first shape is built; shape() uses it to tell a gradient it can use from one
  // that is missing.
  std::set<std::string> gradientIds_;
  // Totals for the whole document. points_ also counts the outlines built for clip paths and for
  // their boxes, not just the shapes that end up in the list.
  size_t drawn_ = 0, points_ = 0;
  double dashes_ = 0;
  bool dashesCapped_ = false;
};

bool KZSVGTreeReader::read(const vl::Data& data) {
  // fromRawData makes no copy, so the data must stay alive and unchanged until the reading is
  // done.
  QXmlStreamReader xml(QByteArray::fromRawData(reinterpret_cast<const char*>(data.data()),
                                               static_cast<qsizetype>(data.size())));
  // Entities may not grow the text beyond this (no external entity is ever read).
  xml.setEntityExpansionLimit(4096);
  // The indices of the elements not yet closed, innermost last. Its size is the current depth.
  std::vector<size_t> open;
  while (!xml.atEnd()) {
    const QXmlStreamReader::TokenType token = xml.readNext();
    if (token == QXmlStreamReader::EntityReference) {
      VLLog("parserError: the SVG refers to the entity \"%s\", which is not read",
            xml.name().toString().toUtf8().constData());
      return false;
    }
    if (token == QXmlStreamReader::EndElement) {
      if (!open.empty()) open.pop_back();
      continue;
    }
    // Text matters only inside <style>. It may arrive in several pieces, so it is appended.
    if (token == QXmlStreamReader::Characters && !open.empty() && nodes_[open.back()].name == "style") {
      nodes_[open.back()].text += xml.text().toString().toStdString();
      continue;
    }
    if (token != QXmlStreamReader::StartElement) continue;
    // Checked before the node is made, so neither limit is ever exceeded.
    if (nodes_.size() >= KZSVGParser::kMaxElements || static_cast<int>(open.size()) >= KZSVGParser::kMaxDepth) {
      VLLog("parserError: the SVG has more than %zu elements or is nested deeper than %d", KZSVGParser::kMaxElements,
            KZSVGParser::kMaxDepth);
      return false;
    }
    Node node;
    node.name = xml.name().toString().toStdString();
    for (const QXmlStreamAttribute& attribute : xml.attributes())
      node.attributes.emplace_back(attribute.name().toString().toStdString(), attribute.value().toString().toStdString());
    // Only the first element is tested; an <svg> further down is handled as a nested viewport by
    // walk().
    if (nodes_.empty() && node.name != "svg") {
      VLLog("parserError: the root element is <%s>, not <svg>", node.name.c_str());
      return false;
    }
    node.parent = open.empty() ? kNone : open.back();
    nodes_.push_back(std::move(node));
    // push_back may move the whole array, so from here on the nodes are reached by index.
    const size_t index = nodes_.size() - 1;
    if (!open.empty()) nodes_[open.back()].children.push_back(index);
    open.push_back(index);
    if (const std::string* id = nodes_[index].attribute("id")) ids_.emplace(*id, index);
  }
  // atEnd() is also true after an error, so a document that breaks off or is badly formed is
  // recognised only here.
  if (xml.hasError()) {
    VLLog("parserError: %s (line %lld)", xml.errorString().toUtf8().constData(),
          static_cast<long long>(xml.lineNumber()));
    return false;
  }
  if (nodes_.empty()) {
    VLLog("parserError: no <svg> element");
    return false;
  }
  // Done once the tree is complete, so a <style> at the end of the document also applies to the
  // elements before it.
  for (const Node& n : nodes_)
    if (n.name == "style") {
      const std::string* type = n.attribute("type");
      if (!type || trimmed(*type).empty() || lower(trimmed(*type)) == "text/css") parseStyleSheet(n.text, &rules_);
    }
  for (size_t i = 0; i < rules_.size(); ++i) {
    const Selector& s = rules_[i].selector;
    if (!s.id.empty())
      rulesById_[s.id].push_back(i);
    else if (!s.classes.empty())
      rulesByClass_[s.classes.front()].push_back(i);
    else if (!s.type.empty())
      rulesByType_[s.type].push_back(i);
    else
      universalRules_.push_back(i);
  }
  return true;
}

// The properties that win for one element, without anything inherited. applyStyle() lays them over
// the parent's values.
std::map<std::string, std::string> KZSVGTreeReader::declared(const Node& n) const {
  // Priority: presentation attribute < sheet < style attribute < !important sheet < !important style attribute;
  // within the sheet by specificity, then order.
  using Priority = std::tuple<int, int, size_t>;
  std::map<std::string, std::pair<Priority, std::string>> out;
  const auto put = [&](const std::string& property, const std::string& value, Priority priority) {
    auto it = out.find(property);
    // Equal priority replaces, so the later of two equal declarations wins. fill="red" has (0,0,0)
    // and gives way to ".a { fill: blue }" with (1,100,order).
    if (it == out.end() || it->second.first <= priority) out[property] = {priority, value};
  };
  for (const auto& [k, v] : n.attributes)
    if (isStyleProperty(k)) put(k, v, {0, 0, 0});
  if (!rules_.empty()) {
    std::vector<std::string> classes;
    if (const std::string* c = n.attribute("class")) {
      std::string word;
      // The added space ends the last word, so no extra step is needed after the loop.
      for (char ch : *c + " ") {
        if (std::isspace(static_cast<unsigned char>(ch))) {
          if (!word.empty()) classes.push_back(word);
          word.clear();
        } else {
          word += ch;
        }
      }
    }
    const std::string* id = n.attribute("id");
    std::vector<size_t> candidates = universalRules_;
    const auto add = [&](const std::unordered_map<std::string, std::vector<size_t>>& map, const std::string& key) {
      const auto it = map.find(key);
      if (it != map.end()) candidates.insert(candidates.end(), it->second.begin(), it->second.end());
    };
    if (id) add(rulesById_, *id);
    for (const std::string& c : classes) add(rulesByClass_, c);
    add(rulesByType_, n.name);
    // The lists come from several lookups, and class="a a" brings the same list twice. Sorting
    // makes the repeats adjacent and restores the order of the sheet.
    std::sort(candidates.begin(), candidates.end());
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
    for (size_t i : candidates) {
      const Rule& rule = rules_[i];
      const Selector& s = rule.selector;
      // The lookup used one part of the selector. "rect.big" is filed under "big" and so also
      // turns up for a circle of that class; this test removes it.
      if (!s.type.empty() && s.type != n.name) continue;
      if (!s.id.empty() && (!id || *id != s.id)) continue;
      if (!std::all_of(s.classes.begin(), s.classes.end(), [&](const std::string& c) {
            return std::find(classes.begin(), classes.end(), c) != classes.end();
          }))
        continue;
      for (const auto& [property, value, important] : rule.declarations)
        put(property, value, {important ? 3 : 1, s.specificity(), rule.order});
    }
  }
  if (const std::string* style = n.attribute("style"))
    for (const auto& [property, value, important] : parseDeclarations(*style))
      put(property, value, {important ? 4 : 2, 0, 0});
  std::map<std::string, std::string> values;
  for (auto& [k, v] : out) values[k] = v.second;
  return values;
}

// Expects the inherited values in state and overwrites those the element declares. display,
// clip-path and the stop properties are not handled here; walk() and stop() read them from
// declared() themselves.
void KZSVGTreeReader::applyStyle(const Node& n, State* state) {
  const vl::Size viewport = state->viewport;
  for (const auto& [property, raw] : declared(n)) {
    const std::string value = trimmed(raw);
    // The inherited value is already in place, so nothing needs to be done.
    if (value == "inherit") continue;
    if (property == "fill") state->fill = value;
    else if (property == "stroke") state->stroke = value;
    else if (property == "color") state->color = value;
    else if (property == "fill-rule") state->fillRule = value;
    else if (property == "clip-rule") state->clipRule = value;
    else if (property == "stroke-linecap") state->lineCap = value;
    else if (property == "stroke-linejoin") state->lineJoin = value;
    else if (property == "stroke-dasharray") state->dashArray = value;
    else if (property == "fill-opacity") state->fillOpacity = opacityValue(value, 1);
    else if (property == "stroke-opacity") state->strokeOpacity = opacityValue(value, 1);
    else if (property == "opacity") state->opacity *= opacityValue(value, 1);
    else if (property == "visibility") state->visible = value != "hidden" && value != "collapse";
    else if (property == "stroke-width") {
      // An unreadable width leaves the inherited one in force, and a negative one counts as 0,
      // which means no stroke.
      if (auto w = lengthValue(value, Axis::Other, viewport)) state->strokeWidth = std::max(0.0, *w);
    } else if (property == "stroke-miterlimit") {
      // A limit below 1 is ignored, since a mitre is never shorter than the stroke is wide.
      if (auto m = lengthValue(value, Axis::Other, viewport); m && *m >= 1) state->miterLimit = *m;
    } else if (property == "stroke-dashoffset") {
      if (auto o = lengthValue(value, Axis::Other, viewport)) state->dashOffset = *o;
    }
  }
}

std::optional<vl::Color> KZSVGTreeReader::color(const std::string& value, const State& state) const {
  if (lower(trimmed(value)) == "currentcolor") {
    // A color that names itself would never resolve, so black is used.
    if (lower(trimmed(state.color)) == "currentcolor") return vl::Color::rgb(0, 0, 0);
    return KZStyledPathFactory::colorFromCSSString(state.color);
  }
  return KZStyledPathFactory::colorFromCSSString(value);
}

// Without a usable viewBox it returns the identity and leaves *viewBox empty. Callers test the
// width to see which case they have.
vl::AffineTransform KZSVGTreeReader::viewBoxTransform(const Node& n, vl::Size viewport, vl::Rect* viewBox) const {
  *viewBox = vl::Rect();
  const std::string* v = n.attribute("viewBox");
  if (!v) return {};
  double b[4] = {0, 0, 0, 0};
  PathScanner scan(*v);
  for (double& x : b) {
    const auto value = scan.number();
    if (!value) return {};
    x = *value;
  }
  if (!(b[2] > 0) || !(b[3] > 0)) return {};
  *viewBox = vl::Rect(b[0], b[1], b[2], b[3]);
  // Without a viewport the box is shown at its own size, so the scale is 1.
  if (!(viewport.width > 0) || !(viewport.height > 0)) viewport = viewBox->size;
  double sx = viewport.width / b[2], sy = viewport.height / b[3];
  std::string align = "xmidymid", fit = "meet";
  if (const std::string* par = n.attribute("preserveAspectRatio")) {
    std::vector<std::string> words;
    std::string word;
    for (char ch : lower(*par) + " ") {
      if (std::isspace(static_cast<unsigned char>(ch))) {
        if (!word.empty()) words.push_back(word);
        word.clear();
      } else {
        word += ch;
      }
    }
    if (!words.empty() && words[0] == "defer") words.erase(words.begin());
    if (!words.empty()) align = words[0];
    if (words.size() > 1) fit = words[1];
  }
  double tx = 0, ty = 0;
  // With "none" the two axes keep their separate scales and the picture is stretched to fill the
  // viewport.
  if (align != "none") {
    // For a 100 by 50 box in a 200 by 200 viewport the scales are 2 and 4. "meet" takes 2 and
    // leaves 100 free in height, so the middle position moves it down by 50. "slice" takes 4 and
    // has -200 free in width, so it moves by -100 and overhangs on both sides.
    const double s = fit == "slice" ? std::max(sx, sy) : std::min(sx, sy);
    sx = sy = s;
    const double freeX = viewport.width - b[2] * s, freeY = viewport.height - b[3] * s;
    if (align.find("xmid") != std::string::npos) tx = freeX / 2;
    if (align.find("xmax") != std::string::npos) tx = freeX;
    if (align.find("ymid") != std::string::npos) ty = freeY / 2;
    if (align.find("ymax") != std::string::npos) ty = freeY;
  }
  return {sx, 0, 0, sy, tx - b[0] * sx, ty - b[1] * sy};
}

// Makes state that of a nested viewport. False means that the viewport has no area, and the caller
// then draws none of its content.
bool KZSVGTreeReader::viewportInto(const vl::Rect& viewport, const Node& boxSource, State* state, bool clip) {
  if (!(viewport.size.width > 0) || !(viewport.size.height > 0)) return false;
  if (clip) {
    vl::BezierPath box;
    box.appendRect(viewport);
    // Must come before ctm changes below: the viewport is given in the outer coordinates and not
    // in those of the viewBox.
    state->clips.push_back(box.transformed(state->ctm));
  }
  vl::Rect viewBox;
  vl::AffineTransform t = viewBoxTransform(boxSource, viewport.size, &viewBox);
  // Added to the finished matrix, so the viewport's position is not scaled by the viewBox.
  t.tX += viewport.origin.x;
  t.tY += viewport.origin.y;
  state->ctm.prepend(t);
  // Percentages inside refer to the size of the viewBox, since that is the unit in which the
  // content is measured.
  state->viewport = viewBox.size.width > 0 ? viewBox.size : viewport.size;
  return true;
}

bool KZSVGTreeReader::draw() {
  const Node& root = nodes_.front();
  State state;
  applyStyle(root, &state);
  // The root's size: width and height with their units; the viewBox alone; or the shapes' bounds.
  vl::Rect viewBox;
  // Called for the box alone; the matrix is worked out later, when the size is known.
  viewBoxTransform(root, {}, &viewBox);
  const std::string* w = root.attribute("width");
  const std::string* h = root.attribute("height");
  // Percentages would need the size of a surrounding page, so they count as not given.
  const bool percentW = w && trimmed(*w).find('%') != std::string::npos;
  const bool percentH = h && trimmed(*h).find('%') != std::string::npos;
  // 0: not given.
  double width = 0, height = 0;
  if (w && !percentW) width = lengthValue(*w, Axis::X, {}).value_or(0);
  if (h && !percentH) height = lengthValue(*h, Axis::Y, {}).value_or(0);
  if (!(width > 0)) width = 0;
  if (!(height > 0)) height = 0;
  if (viewBox.size.width > 0) {
    // A missing side follows the proportions of the viewBox: width 200 with a 100 by 50 box gives
    // height 100.
    if (width > 0 && height == 0) height = width * viewBox.size.height / viewBox.size.width;
    if (height > 0 && width == 0) width = height * viewBox.size.width / viewBox.size.height;
  }
  if (width > 0 && height > 0) {
    parser_->viewBox_ = vl::Rect(0, 0, width, height);
    if (viewBox.size.width > 0) state.ctm = viewBoxTransform(root, {width, height}, &viewBox);
    state.viewport = viewBox.size.width > 0 ? viewBox.size : vl::Size(width, height);
  } else if (viewBox.size.width > 0) {
    // With the viewBox alone nothing is scaled: ctm stays the identity, and the drawing space
    // keeps the box's own origin.
    parser_->viewBox_ = viewBox;
    state.viewport = viewBox.size;
  }
  if (!isFinite(state.ctm)) return fail("the SVG's viewBox cannot be drawn");
  // Runs over all nodes, so a shape can use a gradient that is defined after it. It must follow
  // the sizes above, because gradient() reads viewBox_ for percentages.
  for (size_t i = 0; i < nodes_.size(); ++i) {
    if (nodes_[i].name != "linearGradient" && nodes_[i].name != "radialGradient") continue;
    if (auto g = gradient(i)) {
      parser_->gradients_.push_back(g);
      gradientIds_.insert(g->identifier());
    }
  }
  std::vector<size_t> useChain;
  // Starts with the children, since the style and size of the root are already in state.
  return walkChildren(0, state, useChain);
}

// False ends the drawing of the whole document. An element that is merely left out returns true.
bool KZSVGTreeReader::walkChildren(size_t index, const State& state, std::vector<size_t>& useChain) {
  for (size_t child : nodes_[index].children)
    if (!walk(child, state, useChain)) return false;
  return true;
}

bool KZSVGTreeReader::walk(size_t index, const State& parent, std::vector<size_t>& useChain) {
  const Node& n = nodes_[index];
  // Never drawn where they stand; defs, symbols, clip paths, masks, markers and patterns are drawn by reference
  // or not at all.
  static const std::set<std::string> skipped = {
      "defs",   "symbol", "clipPath", "mask",          "marker", "pattern", "linearGradient", "radialGradient",
      "style",  "title",  "desc",     "metadata",      "script", "text",    "image",          "foreignObject",
      "filter", "font",   "font-face", "cursor",       "view"};
  if (skipped.count(n.name)) return true;
  // Counts visits and not nodes: each <use> counts its target again, so nested uses that multiply
  // are stopped too.
  if (++drawn_ > KZSVGParser::kMaxElements) {
    VLLog("parserError: the SVG draws more than %zu elements (counting each <use>)", KZSVGParser::kMaxElements);
    return false;
  }
  const std::map<std::string, std::string> decl = declared(n);
  // Leaves out the element with all it contains. visibility is different: it is tested at each
  // shape, so a child can make itself visible again.
  if (const auto d = decl.find("display"); d != decl.end() && trimmed(d->second) == "none") return true;

  State state = parent;
  state.opacity = 1;
  applyStyle(n, &state);
  // Opacity multiplies down the tree and is not replaced: 0.5 inside 0.5 gives 0.25.
  state.opacity *= parent.opacity;
  // The element's own transform acts on its points before those of its ancestors. It must be in
  // ctm before clips and outlines are placed.
  if (const std::string* t = n.attribute("transform")) state.ctm.prepend(KZStyledPathFactory::transformFromString(*t));
  // A transform that overflows drops this element and its content; the rest is still drawn.
  if (!isFinite(state.ctm)) return true;

  // The mark stays set until a shape is added to the list. An id on a group therefore takes the
  // colour of the first visible shape that follows.
  if (const std::string* id = n.attribute("id"); id && lower(*id).find("key") != std::string::npos)
    parser_->isStartKeyColor_ = true;

  if (const auto c = decl.find("clip-path"); c != decl.end()) {
    const auto id = KZStyledPathFactory::urlStringFromString(c->second);
    const auto target = id ? ids_.find(*id) : ids_.end();
    // A reference to anything but a clip path is left out.
    if (target != ids_.end() && nodes_[target->second].name == "clipPath") {
      // The clip's box is the element's own for shapes; groups clip in user space.
      vl::Rect userBounds;
      // Built with a fresh state just to measure the outline before any transform. For a group
      // shape() returns null and the box stays empty.
      if (auto own = shape(n, State()); own) userBounds = own->userBounds();
      if (auto clip = clipPathOf(*id, state, userBounds))
        state.clips.push_back(*clip);
      else
        return true;  // a clip that lets nothing through
    }
  }

  if (n.name == "svg") {
    // A nested <svg> without a size fills the surrounding viewport.
    const vl::Rect viewport(length(n, "x", Axis::X, state), length(n, "y", Axis::Y, state),
                            length(n, "width", Axis::X, state, state.viewport.width),
                            length(n, "height", Axis::Y, state, state.viewport.height));
    if (!viewportInto(viewport, n, &state, true)) return true;
    return walkChildren(index, state, useChain);
  }
  if (n.name == "g" || n.name == "a") return walkChildren(index, state, useChain);
  if (n.name == "switch") {
    // The first child is the one drawn (no conditions are evaluated).
    return n.children.empty() ? true : walk(n.children.front(), state, useChain);
  }
  if (n.name == "use") {
    const auto href = hrefOf(n);
    const auto target = href ? ids_.find(*href) : ids_.end();
    if (target == ids_.end()) return true;
    const size_t t = target->second;
    // useChain holds the targets now being drawn. If a uses b and b uses a, the second a is found
    // in the chain and left out.
    if (static_cast<int>(useChain.size()) >= KZSVGParser::kMaxUseDepth ||
        std::find(useChain.begin(), useChain.end(), t) != useChain.end() || t == index) {
      VLLog("SVG: <use> of \"%s\" refers to itself or nests too deeply; left out", href->c_str());
      return true;
    }
    for (size_t up = nodes_[index].parent; up != kNone; up = nodes_[up].parent)
      if (up == t) return true;  // a use inside the element it uses
    // x and y act as a last translation, inside the element's own transform.
    state.ctm.prepend(vl::AffineTransform::translation(length(n, "x", Axis::X, state), length(n, "y", Axis::Y, state)));
    useChain.push_back(t);
    // The result is kept and not returned at once, because the chain must be popped on failure as
    // well.
    bool ok = true;
    const Node& used = nodes_[t];
    // walk() skips symbols wherever they stand, so their content is drawn from here. An <svg>
    // comes here too, because the <use> may give it another size.
    if (used.name == "symbol" || used.name == "svg") {
      State inner = state;
      inner.opacity = 1;
      applyStyle(used, &inner);
      inner.opacity *= state.opacity;
      if (const std::string* tr = used.attribute("transform"))
        inner.ctm.prepend(KZStyledPathFactory::transformFromString(*tr));
      // If the <use> gives one of the two sizes, both are read from it, and the missing one
      // becomes the full viewport.
      const Node& sizeSource = n.attribute("width") || n.attribute("height") ? n : used;
      const vl::Rect viewport(used.name == "svg" ? length(used, "x", Axis::X, state) : 0,
                              used.name == "svg" ? length(used, "y", Axis::Y, state) : 0,
                              length(sizeSource, "width", Axis::X, state, state.viewport.width),
                              length(sizeSource, "height", Axis::Y, state, state.viewport.height));
      if (viewportInto(viewport, used, &inner, true)) ok = walkChildren(t, inner, useChain);
    } else {
      // The target is drawn as if it were a child of the <use>, so it inherits the style given
      // there.
      ok = walk(t, state, useChain);
    }
    useChain.pop_back();
    return ok;
  }

  std::shared_ptr<KZStyledPath> s = shape(n, state);
  if (!s) return true;
  // shape() reports too many points through this counter and returns a placeholder. The test must
  // come before the shape is added.
  if (points_ > KZSVGParser::kMaxPathPoints) {
    VLLog("parserError: the SVG's shapes have more than %zu points", KZSVGParser::kMaxPathPoints);
    return false;
  }
  // Comes after the count, so hidden shapes also use up the allowance of points.
  if (!state.visible) return true;
  parser_->paths_.push_back(s);
  if (parser_->isStartKeyColor_) {
    // A shape filled with a gradient has no fill colour, so the key colour is then empty. The mark
    // is used up all the same.
    parser_->keyColor_ = s->fillColor();
    parser_->isStartKeyColor_ = false;
  }
  return true;
}

// Null means that there is nothing to draw: no size, no outline, or an element that is not a basic
// shape. An outline over the limit gives an empty shape instead, with points_ above the maximum.
std::shared_ptr<KZStyledPath> KZSVGTreeReader::shape(const Node& n, const State& state) {
  vl::BezierPath path;
  const auto len = [&](const char* key, Axis axis) { return length(n, key, axis, state); };
  if (n.name == "rect") {
    const double w = len("width", Axis::X), h = len("height", Axis::Y);
    // Written as a negated comparison, so that NaN is refused along with zero and negative sizes.
    if (!(w > 0) || !(h > 0)) return nullptr;
    const std::string* rxText = n.attribute("rx");
    const std::string* ryText = n.attribute("ry");
    // -1 stands for a radius that is not given; it takes the value of the other one, so rx="5"
    // alone rounds by 5 both ways. With neither given, both end up as 0.
    double rx = rxText ? len("rx", Axis::X) : -1, ry = ryText ? len("ry", Axis::Y) : -1;
    if (rx < 0) rx = ry;
    if (ry < 0) ry = rx;
    path = roundedRect(vl::Rect(len("x", Axis::X), len("y", Axis::Y), w, h), std::max(0.0, rx), std::max(0.0, ry));
  } else if (n.name == "ellipse" || n.name == "circle") {
    double rx = n.name == "circle" ? len("r", Axis::Other) : len("rx", Axis::X);
    double ry = n.name == "circle" ? rx : len("ry", Axis::Y);
    if (n.name == "ellipse" && !n.attribute("ry")) ry = rx;
    if (n.name == "ellipse" && !n.attribute("rx")) rx = ry;
    if (!(rx > 0) || !(ry > 0)) return nullptr;
    path.appendOvalInRect(vl::Rect(len("cx", Axis::X) - rx, len("cy", Axis::Y) - ry, 2 * rx, 2 * ry));
  } else if (n.name == "path") {
    const std::string* d = n.attribute("d");
    if (!d) return nullptr;
    // What is left of the document's allowance, so a huge path is broken off while it is read and
    // not measured afterwards.
    const size_t room = points_ > KZSVGParser::kMaxPathPoints ? 0 : KZSVGParser::kMaxPathPoints - points_;
    if (!KZStyledPathFactory::bezierPathFromPathData(*d, room, &path)) {
      // Sets the counter just past the limit, which is what makes walk() stop.
      points_ = KZSVGParser::kMaxPathPoints + 1;
      return std::make_shared<KZStyledPath>();
    }
  } else if (n.name == "polyline" || n.name == "polygon") {
    if (const std::string* p = n.attribute("points"))
      path = KZStyledPathFactory::bezierPathFromPointList(*p, n.name == "polygon");
  } else if (n.name == "line") {
    path.moveTo({len("x1", Axis::X), len("y1", Axis::Y)});
    path.lineTo({len("x2", Axis::X), len("y2", Axis::Y)});
  } else {
    return nullptr;
  }
  points_ += path.elementCount();
  if (points_ > KZSVGParser::kMaxPathPoints) return std::make_shared<KZStyledPath>();
  // Measured before the transform, because gradients and clips in box units refer to the
  // untransformed box.
  const vl::Rect userBounds = path.isEmpty() ? vl::Rect() : path.bounds();
  path = path.transformed(state.ctm);
  if (!path.isEmpty() && !isFinite(path.bounds())) {
    VLLog("SVG: a <%s> lies beyond the range of numbers drawn; left out", n.name.c_str());
    return nullptr;
  }
  if (trimmed(state.fillRule) == "evenodd") path.setWindingRule(vl::WindingRule::EvenOdd);

  // Paint: a colour, a gradient (with its fallback colour when the gradient is missing) or none.
  std::optional<vl::Color> fill, stroke;
  std::optional<std::string> fillURL, strokeURL;
  const double shapeOpacity = state.opacity;
  auto resolve = [&](const std::string& value, std::optional<vl::Color>* colour, std::optional<std::string>* url) {
    std::string v = trimmed(value);
    if (v.rfind("url(", 0) == 0) {
      const auto id = KZStyledPathFactory::urlStringFromString(v);
      // "url(#g) red" uses the gradient if g was built and red if not. Without a fallback colour a
      // missing gradient leaves no paint.
      if (id && gradientIds_.count(*id)) {
        *url = id;
        return;
      }
      const size_t close = v.find(')');
      v = close == std::string::npos ? std::string() : trimmed(v.substr(close + 1));
    }
    if (!v.empty()) *colour = color(v, state);
  };
  resolve(state.fill, &fill, &fillURL);
  resolve(state.stroke, &stroke, &strokeURL);
  // With opacity 0.5 and fill-opacity 0.8, a shape with no stroke gets a fill alpha of 0.4. With a
  // stroke the fill keeps 0.8, and 0.5 is applied to both together, so the fill does not show
  // through the inner half of the stroke.
  const bool both = (fill || fillURL) && (stroke || strokeURL) && state.strokeWidth > 0;
  // A shape with fill and stroke is faded as one; otherwise the opacity goes into the paint.
  const double fillAlpha = state.fillOpacity * (both ? 1 : shapeOpacity);
  const double strokeAlpha = state.strokeOpacity * (both ? 1 : shapeOpacity);
  const auto faded = [](const vl::Color& c, double a) {
    // Multiplies the colour's own alpha, so rgba(..., 0.5) faded by 0.5 ends at 0.25.
    const vl::RGBAColor rgba = VelloraColorAdditions::toRGBAColor(c);
    return vl::Color::rgb(rgba.red, rgba.green, rgba.blue, rgba.alpha * a);
  };
  if (fill) fill = faded(*fill, fillAlpha);
  if (stroke) stroke = faded(*stroke, strokeAlpha);

  // Strokes scale with the transform (by its mean scale).
  const double scale = std::sqrt(std::fabs(state.ctm.determinant()));
  // A transform of 2 by 8 has determinant 16 and scale 4, so a width of 1 becomes 4. A transform
  // that flattens the shape has scale 0, and the width then stays as given.
  const double factor = scale > 0 && std::isfinite(scale) ? scale : 1.0;
  const double weight = state.strokeWidth * factor;
  std::optional<std::vector<double>> dashes;
  if (lower(trimmed(state.dashArray)) != "none" && (stroke || strokeURL) && weight > 0) {
    std::vector<double> list;
    PathScanner scan(state.dashArray);
    bool valid = true;
    double period = 0;
    while (!scan.atEnd() && list.size() < 64) {
      const auto v = scan.number();
      // One negative or unreadable entry makes the whole list invalid, and the stroke is solid.
      if (!v || *v < 0) {
        valid = false;
        break;
      }
      list.push_back(*v * factor);
      period += *v * factor;
      scan.skipSeparators();
      while (!scan.atEnd() && !scan.atNumber()) scan.command();  // units after the number
    }
    // An odd list is run through twice before dashes and gaps repeat: "5 3 2" has a period of 20
    // and not 10.
    if (list.size() % 2) period *= 2;
    if (valid && !list.empty() && period > 0 && std::isfinite(period)) {
      // The number of times the pattern fits along the outline. Short dashes on a long outline are
      // costly to draw, so this is added up over the document. A stroke that would pass the limit
      // turns solid and adds nothing to the sum.
      const double count = path.isEmpty() ? 0 : path.arcLength() / period;
      if (dashes_ + count <= KZSVGParser::kMaxDashes) {
        dashes_ += count;
        dashes = std::move(list);
      } else if (!dashesCapped_) {
        dashesCapped_ = true;
        VLLog("SVG: more than %.0f dashes; further dashed strokes are drawn solid", KZSVGParser::kMaxDashes);
      }
    }
  }
  // An unknown name keeps this default; the same holds for the join below.
  vl::LineCapStyle cap = vl::LineCapStyle::Butt;
  if (state.lineCap == "round") cap = vl::LineCapStyle::Round;
  if (state.lineCap == "square") cap = vl::LineCapStyle::Square;
  vl::LineJoinStyle join = vl::LineJoinStyle::Miter;
  if (state.lineJoin == "round") join = vl::LineJoinStyle::Round;
  if (state.lineJoin == "bevel") join = vl::LineJoinStyle::Bevel;
  const std::string* id = n.attribute("id");
  auto result = KZStyledPath::styledPathWithBezierPath(std::move(path), fill, fillURL, stroke, weight, dashes,
                                                       state.miterLimit, cap, join, id ? *id : std::string());
  // Scaled like the dashes, so the pattern starts at the same place in the figure.
  if (dashes) result->setDashPhase(state.dashOffset * factor);
  result->setStrokeColorURL(strokeURL);
  result->setPaintGeometry(state.ctm, userBounds);
  result->setPaintOpacities(state.fillOpacity * (both ? 1 : shapeOpacity), state.strokeOpacity * (both ? 1 : shapeOpacity));
  // Set only when the opacity was left out of the paints above; otherwise it would be applied
  // twice.
  if (both) result->setOpacity(shapeOpacity);
  result->setClips(state.clips);
  return result;
}

// Joins the shapes of a clip path into one outline in drawing space. Null means that nothing shows
// through, and walk() then drops the element.
std::optional<vl::BezierPath> KZSVGTreeReader::clipPathOf(const std::string& id, const State& state,
                                                          const vl::Rect& userBounds) {
  const auto it = ids_.find(id);
  if (it == ids_.end() || nodes_[it->second].name != "clipPath") return std::nullopt;
  const Node& clip = nodes_[it->second];
  vl::AffineTransform base = state.ctm;
  if (const std::string* t = clip.attribute("transform")) base.prepend(KZStyledPathFactory::transformFromString(*t));
  if (const std::string* units = clip.attribute("clipPathUnits"); units && trimmed(*units) == "objectBoundingBox")
    base.prepend({userBounds.size.width, 0, 0, userBounds.size.height, userBounds.origin.x, userBounds.origin.y});
  vl::BezierPath all;
  bool evenOdd = false;
  for (size_t child : clip.children) {
    const Node& c = nodes_[child];
    // Starts from defaults, so the shapes in the clip take no style from the element being
    // clipped. Only their outline and visibility matter.
    State inner;
    inner.ctm = base;
    inner.viewport = state.viewport;
    if (const std::string* t = c.attribute("transform")) inner.ctm.prepend(KZStyledPathFactory::transformFromString(*t));
    applyStyle(c, &inner);
    if (!inner.visible) continue;
    auto s = shape(c, inner);
    if (!s || s->path().isEmpty()) continue;
    // The joined outline has one winding rule, so a single evenodd child sets it for all of them.
    evenOdd = evenOdd || trimmed(inner.clipRule) == "evenodd";
    all.appendPath(s->path());
  }
  if (all.isEmpty()) return std::nullopt;
  all.setWindingRule(evenOdd ? vl::WindingRule::EvenOdd : vl::WindingRule::NonZero);
  return all;
}

std::shared_ptr<KZGradient> KZSVGTreeReader::gradient(size_t index) {
  // The href chain: attributes and stops missing here come from the referenced gradients.
  std::vector<size_t> chain{index};
  // Ends at a gradient already in the chain, so references in a circle do no harm. The length is
  // limited as well.
  while (chain.size() < 16) {
    const auto href = hrefOf(nodes_[chain.back()]);
    const auto it = href ? ids_.find(*href) : ids_.end();
    if (it == ids_.end() || std::find(chain.begin(), chain.end(), it->second) != chain.end()) break;
    const std::string& name = nodes_[it->second].name;
    if (name != "linearGradient" && name != "radialGradient") break;
    chain.push_back(it->second);
  }
  const Node& self = nodes_[index];
  // The nearest gradient that has the attribute wins. Positions are taken only from gradients of
  // the same kind, since x1 has no meaning for a radial one; units, transform and spread may come
  // from either.
  const auto attribute = [&](const char* key, bool geometry) -> const std::string* {
    for (size_t i : chain) {
      if (geometry && nodes_[i].name != self.name) continue;
      if (const std::string* v = nodes_[i].attribute(key)) return v;
    }
    return nullptr;
  };
  const std::string* unitsText = attribute("gradientUnits", false);
  const std::string units = unitsText ? trimmed(*unitsText) : std::string("objectBoundingBox");
  const bool box = units != "userSpaceOnUse";
  // In box units the viewport is 1 by 1, so that "50%" and "0.5" both give 0.5. In user space
  // percentages refer to the size of the drawing.
  const vl::Size viewport = box ? vl::Size(1, 1) : (parser_->viewBox_.size.width > 0 ? parser_->viewBox_.size : vl::Size(100, 100));
  const auto number = [&](const char* key, Axis axis, double fallback) {
    const std::string* v = attribute(key, true);
    if (!v) return fallback;
    const auto l = lengthValue(*v, axis, viewport);
    return l ? *l : fallback;
  };
  const std::string* id = self.attribute("id");
  std::shared_ptr<KZGradient> g;
  if (self.name == "linearGradient") {
    // The default runs across the full width from left to right, with y at 0 for both points.
    g = KZGradient::gradientLinearWithPoint1(
        {number("x1", Axis::X, 0), number("y1", Axis::Y, 0)},
        {number("x2", Axis::X, box ? 1 : viewport.width), number("y2", Axis::Y, 0)}, id ? *id : "", units);
  } else if (self.name == "radialGradient") {
    const double cx = number("cx", Axis::X, box ? 0.5 : viewport.width / 2);
    const double cy = number("cy", Axis::Y, box ? 0.5 : viewport.height / 2);
    // The focus falls back to the centre as resolved above, including one found through a
    // reference. The default radius is 50% of the diagonal measure: for 100 by 100, 141.4 / 2.83 =
    // 50.
    g = KZGradient::gradientRadialWithPointF({number("fx", Axis::X, cx), number("fy", Axis::Y, cy)}, {cx, cy},
                                             number("r", Axis::Other, box ? 0.5 : std::hypot(viewport.width, viewport.height) / std::sqrt(8.0)),
                                             id ? *id : "", units);
  } else {
    return nullptr;
  }
  if (const std::string* t = attribute("gradientTransform", false))
    g->setGradientTransform(KZStyledPathFactory::transformFromString(*t));
  if (const std::string* spread = attribute("spreadMethod", false)) g->setSpreadMethod(trimmed(*spread));
  // All stops come from the first gradient in the chain that has any; they are never mixed.
  for (size_t i : chain) {
    bool any = false;
    // The style of the gradient element itself, which gives its stops the colour that currentColor
    // stands for.
    State parent;
    applyStyle(nodes_[i], &parent);
    for (size_t child : nodes_[i].children)
      if (nodes_[child].name == "stop") {
        g->addStop(stop(nodes_[child], parent));
        any = true;
      }
    if (any) break;
  }
  return g;
}

// Takes nothing from the parent but its color, since stop-color and stop-opacity are not
// inherited.
vl::Dictionary KZSVGTreeReader::stop(const Node& n, const State& parent) {
  std::string stopColor = "black", currentColor = parent.color;
  double opacity = 1;
  for (const auto& [property, raw] : declared(n)) {
    const std::string value = trimmed(raw);
    if (property == "stop-color") stopColor = value;
    if (property == "stop-opacity") opacity = opacityValue(value, 1);
    if (property == "color") currentColor = value;
  }
  State state;
  state.color = currentColor;
  // A stop always needs a colour, so "none" and unreadable text become black.
  vl::Color c = color(stopColor, state).value_or(vl::Color::rgb(0, 0, 0));
  const vl::RGBAColor rgba = VelloraColorAdditions::toRGBAColor(c);
  c = vl::Color::rgb(rgba.red, rgba.green, rgba.blue, rgba.alpha * opacity);
  double offset = 0;
  // A missing or unreadable offset is 0; others are limited to 0..1, so "50%" gives 0.5 and "120%"
  // gives 1.
  if (const std::string* o = n.attribute("offset")) offset = opacityValue(*o, 0);
  vl::Dictionary out;
  out["offset"] = vl::Value(offset);
  out["stop-color"] = vl::ValueConvert<vl::Color>::to(c);
  return out;
}

// --- factory --------------------------------------------------------------------

std::shared_ptr<KZStyledPath> KZStyledPathFactory::styledPathFromElementName(const std::string& name,
                                                                             const Attributes& attributes,
                                                                             const vl::AffineTransform& transform) {
  // The empty parser is never run; it just gives the reader something to point to. The shape is
  // shared and outlives them both.
  KZSVGParser parser{vl::Data()};
  KZSVGTreeReader reader(&parser);
  return reader.shapeOf(reader.addNode(name, attributes), transform);
}

std::shared_ptr<KZGradient> KZStyledPathFactory::gradientFromElementName(const std::string& name,
                                                                          const Attributes& attributes) {
  // This parser has no viewBox, so percentages in user space refer to 100 by 100.
  KZSVGParser parser{vl::Data()};
  KZSVGTreeReader reader(&parser);
  return reader.gradientOf(reader.addNode(name, attributes));
}

vl::Dictionary KZStyledPathFactory::gradientStopFromName(const std::string& name, const Attributes& attributes) {
  // The element's name is not checked; the attributes are read as those of a stop whatever it
  // says.
  KZSVGParser parser{vl::Data()};
  KZSVGTreeReader reader(&parser);
  return reader.stopOf(reader.addNode(name, attributes));
}

// --- parser --------------------------------------------------------------------

KZSVGParser::KZSVGParser(vl::Data data) : data_(std::move(data)) {}

// Only loads the bytes, and is null only when the file cannot be read. The lists stay empty until
// parse() is called.
std::unique_ptr<KZSVGParser> KZSVGParser::initWithSVGDocument(const std::string& path) {
  vl::Data data;
  if (!vl::readFileData(path, &data)) {
    VLLog("SVG: cannot read %s", path.c_str());
    return nullptr;
  }
  return std::make_unique<KZSVGParser>(std::move(data));
}

bool KZSVGParser::parse() {
  // Starts from nothing, so a second call does not add to the results of the first.
  paths_.clear();
  gradients_.clear();
  viewBox_ = vl::Rect();
  keyColor_.reset();
  isStartKeyColor_ = false;
  if (data_.size() > kMaxDataBytes) {
    VLLog("parserError: the SVG data are larger than %zu MB", kMaxDataBytes >> 20);
    return false;
  }
  KZSVGTreeReader reader(this);
  // read() must succeed first, because draw() takes the root node for granted.
  if (!reader.read(data_) || !reader.draw()) {
    // A limit passed halfway leaves shapes already in the lists. They are removed, so that a
    // failed parse does not show part of a picture.
    paths_.clear();
    gradients_.clear();
    return false;
  }
  return true;
}
