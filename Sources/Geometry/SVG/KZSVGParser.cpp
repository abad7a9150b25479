#include "Geometry/SVG/KZSVGParser.h"

#include <QXmlStreamReader>
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <numbers>

#include "Geometry/SVG/KZSVGDocument.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Graphics/ImageRep.h"
#include "VelloraColorAdditions.h"

namespace {

using Attributes = KZStyledPathFactory::Attributes;

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

std::string trimmed(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

// Attribute lookup: a value from the style attribute wins over the
// presentation attribute of the same name.
class Style {
 public:
  explicit Style(const Attributes& attributes) {
    for (const auto& [k, v] : attributes) values_[k] = v;
    if (auto it = values_.find("style"); it != values_.end()) {
      const vl::Dictionary style = KZStyledPathFactory::dictionaryFromStyleString(it->second);
      for (const auto& [k, v] : style) values_[k] = v.stringValue();
    }
  }
  const std::string* find(const std::string& key) const {
    const auto it = values_.find(key);
    return it == values_.end() ? nullptr : &it->second;
  }
  double floatForKey(const std::string& key) const {
    const std::string* v = find(key);
    if (!v) return 0;
    double d = 0;
    const std::string t = trimmed(*v);
    const auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), d);
    (void)p;
    return ec == std::errc() && std::isfinite(d) ? d : 0;
  }
  double floatOrPercentForKey(const std::string& key) const {
    const std::string* v = find(key);
    const double d = floatForKey(key);
    return v && !trimmed(*v).empty() && trimmed(*v).back() == '%' ? d / 100 : d;
  }

 private:
  std::map<std::string, std::string> values_;
};

// "rgb(255, 0, 0)" or "rgb(100%, 0%, 0%)".
std::optional<vl::Color> functionalColor(const std::string& text) {
  const std::string t = lower(trimmed(text));
  if (t.rfind("rgb(", 0) != 0 || t.back() != ')') return std::nullopt;
  double c[3] = {0, 0, 0};
  size_t at = 4;
  for (int i = 0; i < 3; ++i) {
    while (at < t.size() && (std::isspace(static_cast<unsigned char>(t[at])) || t[at] == ',')) ++at;
    const char* end = t.data() + t.size();
    const auto [p, ec] = std::from_chars(t.data() + at, end, c[i]);
    if (ec != std::errc()) return std::nullopt;
    at = static_cast<size_t>(p - t.data());
    const bool percent = at < t.size() && t[at] == '%';
    if (percent) ++at;
    c[i] = std::clamp(percent ? c[i] / 100 : c[i] / 255, 0.0, 1.0);
  }
  return vl::Color::rgb(c[0], c[1], c[2]);
}

// A paint value: nullopt for "none"; a hex, functional or named colour.
std::optional<vl::Color> paintColor(const std::string& value) {
  const std::string v = trimmed(value);
  if (v.empty() || lower(v) == "none" || lower(v) == "transparent") return std::nullopt;
  if (v[0] == '#') return KZStyledPathFactory::colorFromHexString(v);
  if (auto c = functionalColor(v)) return c;
  return VelloraColorAdditions::colorWithString(v);
}

// --- path data -------------------------------------------------------------

class PathScanner {
 public:
  explicit PathScanner(const std::string& s) : s_(s) {}
  void skipSeparators() {
    while (i_ < s_.size() && (std::isspace(static_cast<unsigned char>(s_[i_])) || s_[i_] == ',')) ++i_;
  }
  bool atEnd() {
    skipSeparators();
    return i_ >= s_.size();
  }
  // A command letter at the scan position (consumed).
  std::optional<char> command() {
    skipSeparators();
    if (i_ < s_.size() && std::strchr("MmLlHhVvCcSsQqTtAaZz", s_[i_]) && s_[i_] != '\0') return s_[i_++];
    return std::nullopt;
  }
  bool atNumber() {
    skipSeparators();
    if (i_ >= s_.size()) return false;
    const char c = s_[i_];
    return std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '+' || c == '.';
  }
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
    if (j < s_.size() && (s_[j] == 'e' || s_[j] == 'E')) {
      size_t k = j + 1;
      if (k < s_.size() && (s_[k] == '+' || s_[k] == '-')) ++k;
      if (k < s_.size() && std::isdigit(static_cast<unsigned char>(s_[k]))) {
        while (k < s_.size() && std::isdigit(static_cast<unsigned char>(s_[k]))) ++k;
        j = k;
      }
    }
    double value = 0;
    const char* begin = s_.data() + start + (s_[start] == '+' ? 1 : 0);
    const auto [p, ec] = std::from_chars(begin, s_.data() + j, value);
    if (ec != std::errc() || p != s_.data() + j || !std::isfinite(value)) return std::nullopt;
    i_ = j;
    ++count_;
    return value;
  }
  // An arc flag: one "0" or "1", with or without a separator after it.
  std::optional<bool> flag() {
    skipSeparators();
    if (i_ < s_.size() && (s_[i_] == '0' || s_[i_] == '1')) return s_[i_++] == '1';
    return std::nullopt;
  }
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
  if (p0.x == p1.x && p0.y == p1.y) return;
  rx = std::fabs(rx);
  ry = std::fabs(ry);
  if (rx == 0 || ry == 0) {
    path.lineTo(p1);
    return;
  }
  const double phi = angleDegrees * std::numbers::pi / 180.0;
  const double cosPhi = std::cos(phi), sinPhi = std::sin(phi);
  const double dx = (p0.x - p1.x) / 2, dy = (p0.y - p1.y) / 2;
  const double x1 = cosPhi * dx + sinPhi * dy, y1 = -sinPhi * dx + cosPhi * dy;
  const double lambda = (x1 * x1) / (rx * rx) + (y1 * y1) / (ry * ry);
  if (lambda > 1) {
    rx *= std::sqrt(lambda);
    ry *= std::sqrt(lambda);
  }
  const double num = rx * rx * ry * ry - rx * rx * y1 * y1 - ry * ry * x1 * x1;
  const double den = rx * rx * y1 * y1 + ry * ry * x1 * x1;
  double coef = den > 0 ? std::sqrt(std::max(0.0, num / den)) : 0;
  if (large == sweep) coef = -coef;
  const double cx1 = coef * rx * y1 / ry, cy1 = -coef * ry * x1 / rx;
  const double cx = cosPhi * cx1 - sinPhi * cy1 + (p0.x + p1.x) / 2;
  const double cy = sinPhi * cx1 + cosPhi * cy1 + (p0.y + p1.y) / 2;
  const auto angle = [](double ux, double uy, double vx, double vy) {
    return std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
  };
  const double theta1 = angle(1, 0, (x1 - cx1) / rx, (y1 - cy1) / ry);
  double delta = angle((x1 - cx1) / rx, (y1 - cy1) / ry, (-x1 - cx1) / rx, (-y1 - cy1) / ry);
  if (!sweep && delta > 0) delta -= 2 * std::numbers::pi;
  if (sweep && delta < 0) delta += 2 * std::numbers::pi;
  const int pieces = std::max(1, static_cast<int>(std::ceil(std::fabs(delta) / (std::numbers::pi / 2) - 1e-9)));
  const double step = delta / pieces;
  const double k = 4.0 / 3.0 * std::tan(step / 4);
  const auto onEllipse = [&](double t) {
    return vl::Point{cx + rx * std::cos(t) * cosPhi - ry * std::sin(t) * sinPhi,
                     cy + rx * std::cos(t) * sinPhi + ry * std::sin(t) * cosPhi};
  };
  const auto derivative = [&](double t) {
    return vl::Point{-rx * std::sin(t) * cosPhi - ry * std::cos(t) * sinPhi,
                     -rx * std::sin(t) * sinPhi + ry * std::cos(t) * cosPhi};
  };
  double t = theta1;
  for (int i = 0; i < pieces; ++i) {
    const double t2 = t + step;
    const vl::Point a = onEllipse(t), b = onEllipse(t2), da = derivative(t), db = derivative(t2);
    const vl::Point end = i == pieces - 1 ? p1 : b;
    path.curveTo(end, {a.x + k * da.x, a.y + k * da.y}, {b.x - k * db.x, b.y - k * db.y});
    t = t2;
  }
}

}  // namespace

// --- factory -------------------------------------------------------------------

vl::BezierPath KZStyledPathFactory::bezierPathFromPathData(const std::string& data) {
  vl::BezierPath path;
  PathScanner scan(data);
  vl::Point current{0, 0}, start{0, 0};
  vl::Point lastCubic{0, 0}, lastQuad{0, 0};
  char previous = 0;
  bool malformed = false;
  while (!scan.atEnd() && !malformed) {
    const std::optional<char> letter = scan.command();
    if (!letter) {
      malformed = true;
      break;
    }
    char cmd = *letter;
    bool first = true;
    do {
      if (scan.numbersRead() > KZSVGParser::kMaxPathNumbers) {
        VLLog("SVG: path data with more than %zu numbers; the rest is left out", KZSVGParser::kMaxPathNumbers);
        return path;
      }
      const bool relative = std::islower(static_cast<unsigned char>(cmd)) != 0;
      const vl::Point base = relative ? current : vl::Point{0, 0};
      const auto point = [&](vl::Point* out) {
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
          if (path.isEmpty()) path.moveTo(current);
          path.lineTo(p);
          current = p;
          break;
        }
        case 'H':
        case 'V': {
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
            q = prev == 'Q' || prev == 'T' ? vl::Point{2 * current.x - lastQuad.x, 2 * current.y - lastQuad.y} : current;
          }
          if (path.isEmpty()) path.moveTo(current);
          // The quadratic as the cubic with controls 2/3 of the way to q.
          path.curveTo(p, {current.x + 2.0 / 3.0 * (q.x - current.x), current.y + 2.0 / 3.0 * (q.y - current.y)},
                       {p.x + 2.0 / 3.0 * (q.x - p.x), p.y + 2.0 / 3.0 * (q.y - p.y)});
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
  return path;
}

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
    if (name == "matrix" && n.size() == 6) {
      t = {n[0], n[1], n[2], n[3], n[4], n[5]};
    } else if (name == "translate" && (n.size() == 1 || n.size() == 2)) {
      t = vl::AffineTransform::translation(n[0], n.size() == 2 ? n[1] : 0);
    } else if (name == "scale" && (n.size() == 1 || n.size() == 2)) {
      t = vl::AffineTransform::scaling(n[0], n.size() == 2 ? n[1] : n[0]);
    } else if (name == "rotate" && (n.size() == 1 || n.size() == 3)) {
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
    if (semicolon == std::string::npos) semicolon = style.size();
    const std::string key = trimmed(style.substr(at, colon - at));
    const std::string value = trimmed(style.substr(colon + 1, semicolon - colon - 1));
    if (!key.empty()) out[key] = vl::Value(value);
    at = semicolon + 1;
  }
  return out;
}

std::optional<std::string> KZStyledPathFactory::urlStringFromString(const std::string& text) {
  const std::string t = trimmed(text);
  if (t.rfind("url(#", 0) != 0) return std::nullopt;
  const size_t close = t.find(')');
  if (close == std::string::npos) return std::nullopt;
  return trimmed(t.substr(5, close - 5));
}

std::optional<vl::Color> KZStyledPathFactory::colorFromHexString(const std::string& text) {
  const std::string t = trimmed(text);
  if (t.empty() || t == "none" || t[0] != '#') return std::nullopt;
  std::string hex = t.substr(1);
  size_t digits = 0;
  while (digits < hex.size() && std::isxdigit(static_cast<unsigned char>(hex[digits]))) ++digits;
  hex.resize(digits);
  // "#f80" is "#ff8800".
  if (hex.size() == 3) hex = {hex[0], hex[0], hex[1], hex[1], hex[2], hex[2]};
  if (hex.size() > 6) hex.resize(6);
  unsigned value = 0;
  std::from_chars(hex.data(), hex.data() + hex.size(), value, 16);
  return vl::Color::rgb(((value >> 16) & 0xff) / 255.0, ((value >> 8) & 0xff) / 255.0, (value & 0xff) / 255.0);
}

std::shared_ptr<KZStyledPath> KZStyledPathFactory::styledPathFromElementName(const std::string& name,
                                                                             const Attributes& attributes,
                                                                             const vl::AffineTransform& transform) {
  const Style a(attributes);
  vl::BezierPath path;
  if (name == "rect") {
    path.appendRect(vl::Rect(a.floatForKey("x"), a.floatForKey("y"), a.floatForKey("width"), a.floatForKey("height")));
  } else if (name == "ellipse" || name == "circle") {
    const double rx = name == "circle" ? a.floatForKey("r") : a.floatForKey("rx");
    const double ry = name == "circle" ? a.floatForKey("r") : a.floatForKey("ry");
    path.appendOvalInRect(vl::Rect(a.floatForKey("cx") - rx, a.floatForKey("cy") - ry, 2 * rx, 2 * ry));
  } else if (name == "path") {
    if (const std::string* d = a.find("d")) path = bezierPathFromPathData(*d);
  } else if (name == "polyline" || name == "polygon") {
    if (const std::string* p = a.find("points")) path = bezierPathFromPointList(*p, name == "polygon");
  } else if (name == "line") {
    path.moveTo({a.floatForKey("x1"), a.floatForKey("y1")});
    path.lineTo({a.floatForKey("x2"), a.floatForKey("y2")});
  } else {
    return nullptr;
  }
  path = path.transformed(transform);
  if (const std::string* rule = a.find("fill-rule"); rule && trimmed(*rule) == "evenodd")
    path.setWindingRule(vl::WindingRule::EvenOdd);

  std::optional<vl::Color> fill;
  std::optional<std::string> fillURL;
  const std::string* fillValue = a.find("fill");
  if (!fillValue) {
    fill = vl::Color::rgb(0, 0, 0);
  } else if (trimmed(*fillValue).rfind("url(", 0) == 0) {
    fillURL = urlStringFromString(*fillValue);
  } else {
    fill = paintColor(*fillValue);
  }
  const std::string* strokeValue = a.find("stroke");
  const std::optional<vl::Color> stroke = strokeValue ? paintColor(*strokeValue) : std::nullopt;
  // Strokes scale with the transform (by its mean scale).
  const double scale = std::sqrt(std::fabs(transform.m11 * transform.m22 - transform.m12 * transform.m21));
  double weight = a.find("stroke-width") ? a.floatForKey("stroke-width") : 1.0;
  weight = std::max(0.0, weight) * (scale > 0 ? scale : 1.0);
  std::optional<std::vector<double>> dashes;
  if (const std::string* d = a.find("stroke-dasharray"); d && lower(trimmed(*d)) != "none") {
    std::vector<double> list;
    PathScanner scan(*d);
    while (!scan.atEnd()) {
      const auto v = scan.number();
      if (!v) break;
      list.push_back(std::max(0.0, *v) * (scale > 0 ? scale : 1.0));
    }
    if (!list.empty()) dashes = std::move(list);
  }
  const double miter = a.find("stroke-miterlimit") ? a.floatForKey("stroke-miterlimit") : 10.0;
  vl::LineCapStyle cap = vl::LineCapStyle::Butt;
  if (const std::string* c = a.find("stroke-linecap")) {
    if (trimmed(*c) == "round") cap = vl::LineCapStyle::Round;
    if (trimmed(*c) == "square") cap = vl::LineCapStyle::Square;
  }
  vl::LineJoinStyle join = vl::LineJoinStyle::Miter;
  if (const std::string* j = a.find("stroke-linejoin"); j && trimmed(*j) == "round") join = vl::LineJoinStyle::Round;
  const std::string* id = a.find("id");
  return KZStyledPath::styledPathWithBezierPath(std::move(path), fill, fillURL, stroke, weight, dashes, miter, cap, join,
                                                id ? *id : std::string());
}

std::shared_ptr<KZGradient> KZStyledPathFactory::gradientFromElementName(const std::string& name,
                                                                          const Attributes& attributes) {
  const Style a(attributes);
  const std::string* id = a.find("id");
  const std::string* units = a.find("gradientUnits");
  if (name == "linearGradient")
    return KZGradient::gradientLinearWithPoint1({a.floatForKey("x1"), a.floatForKey("y1")},
                                                {a.floatForKey("x2"), a.floatForKey("y2")}, id ? *id : "",
                                                units ? *units : "");
  if (name == "radialGradient")
    return KZGradient::gradientRadialWithPointF({a.floatForKey("fx"), a.floatForKey("fy")},
                                                {a.floatForKey("cx"), a.floatForKey("cy")}, a.floatForKey("r"),
                                                id ? *id : "", units ? *units : "");
  return nullptr;
}

vl::Dictionary KZStyledPathFactory::gradientStopFromName(const std::string&, const Attributes& attributes) {
  const Style a(attributes);
  vl::Color color = vl::Color::rgb(1, 1, 1);
  if (const std::string* c = a.find("stop-color")) {
    if (auto hex = colorFromHexString(*c))
      color = *hex;
    else if (auto functional = functionalColor(*c))
      color = *functional;
    else
      color = VelloraColorAdditions::colorWithString(trimmed(*c));
  }
  vl::Dictionary stop;
  stop["offset"] = vl::Value(std::clamp(a.floatOrPercentForKey("offset"), 0.0, 1.0));
  stop["stop-color"] = vl::ValueConvert<vl::Color>::to(color);
  return stop;
}

// --- parser --------------------------------------------------------------------

KZSVGParser::KZSVGParser(vl::Data data) : data_(std::move(data)) {}

std::unique_ptr<KZSVGParser> KZSVGParser::initWithSVGDocument(const std::string& path) {
  vl::Data data;
  if (!vl::readFileData(path, &data)) {
    VLLog("SVG: cannot read %s", path.c_str());
    return nullptr;
  }
  return std::make_unique<KZSVGParser>(std::move(data));
}

bool KZSVGParser::parse() {
  paths_.clear();
  gradients_.clear();
  if (data_.size() > kMaxDataBytes) {
    VLLog("parserError: the SVG data are larger than %zu MB", kMaxDataBytes >> 20);
    return false;
  }
  QXmlStreamReader xml(QByteArray::fromRawData(reinterpret_cast<const char*>(data_.data()),
                                               static_cast<qsizetype>(data_.size())));
  // Entities may not grow the text beyond this (no external entity is ever read).
  xml.setEntityExpansionLimit(4096);
  std::vector<vl::AffineTransform> transforms{vl::AffineTransform()};
  size_t elements = 0;
  bool sawRoot = false;
  while (!xml.atEnd()) {
    const QXmlStreamReader::TokenType token = xml.readNext();
    if (token == QXmlStreamReader::EntityReference) {
      VLLog("parserError: the SVG refers to the entity \"%s\", which is not read",
            xml.name().toString().toUtf8().constData());
      return false;
    }
    if (token == QXmlStreamReader::EndElement) {
      const std::string name = xml.name().toString().toStdString();
      if (name == "linearGradient" || name == "radialGradient") isStartGradient_ = false;
      if (transforms.size() > 1) transforms.pop_back();
      continue;
    }
    if (token != QXmlStreamReader::StartElement) continue;
    if (++elements > kMaxElements || static_cast<int>(transforms.size()) > kMaxDepth) {
      VLLog("parserError: the SVG has more than %zu elements or is nested deeper than %d", kMaxElements, kMaxDepth);
      return false;
    }
    const std::string name = xml.name().toString().toStdString();
    KZStyledPathFactory::Attributes attributes;
    for (const QXmlStreamAttribute& attribute : xml.attributes())
      attributes.emplace_back(attribute.name().toString().toStdString(), attribute.value().toString().toStdString());
    const auto attribute = [&](const char* key) -> const std::string* {
      for (const auto& [k, v] : attributes)
        if (k == key) return &v;
      return nullptr;
    };
    vl::AffineTransform ctm = transforms.back();
    if (const std::string* t = attribute("transform")) ctm.prepend(KZStyledPathFactory::transformFromString(*t));
    transforms.push_back(ctm);

    if (!sawRoot) {
      sawRoot = true;
      if (name != "svg") {
        VLLog("parserError: the root element is <%s>, not <svg>", name.c_str());
        return false;
      }
    }
    if (name == "svg") {
      if (const std::string* v = attribute("viewBox")) {
        double n[4] = {0, 0, 0, 0};
        PathScanner scan(*v);
        for (double& x : n) {
          const auto value = scan.number();
          if (!value) break;
          x = *value;
        }
        if (n[2] > 0 && n[3] > 0) viewBox_ = vl::Rect(n[0], n[1], n[2], n[3]);
      }
      continue;
    }
    if (!isStartGradient_) {
      if (name == "linearGradient" || name == "radialGradient") {
        isStartGradient_ = true;
        if (auto g = KZStyledPathFactory::gradientFromElementName(name, attributes)) gradients_.push_back(g);
        continue;
      }
      std::shared_ptr<KZStyledPath> shape = KZStyledPathFactory::styledPathFromElementName(name, attributes, ctm);
      if (shape) paths_.push_back(shape);
      if (const std::string* id = attribute("id"); id && lower(*id).find("key") != std::string::npos)
        isStartKeyColor_ = true;
      if (shape && isStartKeyColor_) {
        keyColor_ = shape->fillColor();
        isStartKeyColor_ = false;
      }
    } else if (name == "stop" && !gradients_.empty()) {
      gradients_.back()->addStop(KZStyledPathFactory::gradientStopFromName(name, attributes));
    }
  }
  if (xml.hasError()) {
    VLLog("parserError: %s (line %lld)", xml.errorString().toUtf8().constData(),
          static_cast<long long>(xml.lineNumber()));
    return false;
  }
  if (!sawRoot) {
    VLLog("parserError: no <svg> element");
    return false;
  }
  return true;
}
