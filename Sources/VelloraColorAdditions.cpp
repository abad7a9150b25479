/*
 * Converts colours between stored forms, names, hex text, RGB and HSB, and supplies the fixed
 * colours of the theme. HSB work goes through Ogre::ColourValue: OgreColor flattens a colour to
 * components, getHSB and setHSB convert, and fromOgre wraps the result as opaque sRGB. Stored
 * colours and names that cannot be read fall back to opaque white. Conversions that need real
 * components go through deviceColor, which gives nothing for a named colour that does not resolve.
 * The shared state is two constant name tables built on first use and a random engine for each
 * thread.
 */
#include "VelloraColorAdditions.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <random>

#include "Platform/Foundation/KeyedArchive.h"
#include "Platform/Foundation/Log.h"

namespace VelloraColorAdditions {

// Hue is given as a fraction of the full circle, not in degrees. Orange (1, 0.5, 0) has a greatest
// value of 1 and a delta of 1, so the hue is 0.5 / 6, about 0.083, with saturation 1 and
// brightness 1.
void getHSB(const Ogre::ColourValue& c, float& hue, float& saturation, float& brightness) {
  const float vmin = std::min({c.r, c.g, c.b});
  const float vmax = std::max({c.r, c.g, c.b});
  const float delta = vmax - vmin;
  brightness = vmax;
  // Both divisors below are excluded here: delta for the hue and vmax for the saturation.
  if (delta == 0.0f || vmax == 0.0f) {
    // grey: no hue and no saturation
    hue = 0;
    saturation = 0;
    return;
  }
  saturation = delta / vmax;
  float h;
  // The greatest component picks the third of the circle, centred on 0, 2 or 4 sixths, and the
  // other two give the offset from it. On a tie red wins over green and green over blue: yellow
  // (1, 1, 0) gives 1, a sixth of the circle.
  if (c.r == vmax) h = (c.g - c.b) / delta;
  else if (c.g == vmax) h = 2.0f + (c.b - c.r) / delta;
  else h = 4.0f + (c.r - c.g) / delta;
  h /= 6.0f;
  // Reds that lean to blue come out negative: (1, 0, 0.5) gives -0.5 / 6 and wraps to about 0.917.
  if (h < 0.0f) h += 1.0f;
  // Adding 1 to a tiny negative hue can round to exactly 1, which is the same hue as 0.
  if (h >= 1.0f) h -= 1.0f;
  hue = h;
}

// Inverse of getHSB. Only red, green and blue are written; the alpha of the target stays as it
// was.
void setHSB(Ogre::ColourValue& c, float hue, float saturation, float brightness) {
  // Floor also wraps negative hues: -0.25 becomes 0.75, and 1 becomes 0. Infinity and NaN cannot
  // be wrapped and count as 0.
  if (std::isfinite(hue)) hue -= std::floor(hue);  // wrap into [0, 1)
  else hue = 0;
  saturation = std::clamp(saturation, 0.0f, 1.0f);
  brightness = std::clamp(brightness, 0.0f, 1.0f);
  if (brightness == 0.0f) {
    c.r = c.g = c.b = 0;
    return;
  }
  if (saturation == 0.0f) {
    c.r = c.g = c.b = brightness;
    return;
  }
  float domain = hue * 6.0f;
  // The wrap above can round a tiny negative hue up to 1, which would give a sector of 6. It
  // belongs to sector 0.
  if (domain >= 6.0f) domain = 0;
  // The whole part picks one of six sectors and f is the position inside it. With hue 1/12 and
  // full saturation and brightness, domain is 0.5, so the sector is 0, p is 0 and t is 0.5, which
  // gives orange (1, 0.5, 0).
  const int sector = static_cast<int>(domain);
  const float f = domain - static_cast<float>(sector);
  const float p = brightness * (1.0f - saturation);
  const float q = brightness * (1.0f - saturation * f);
  const float t = brightness * (1.0f - saturation * (1.0f - f));
  switch (sector) {
    case 0: c.r = brightness, c.g = t, c.b = p; break;
    case 1: c.r = q, c.g = brightness, c.b = p; break;
    case 2: c.r = p, c.g = brightness, c.b = t; break;
    case 3: c.r = p, c.g = q, c.b = brightness; break;
    case 4: c.r = t, c.g = p, c.b = brightness; break;
    default: c.r = brightness, c.g = p, c.b = q; break;
  }
}

namespace {

using vl::Color;
using Space = vl::Color::Space;

// Grey levels of the theme: equal components in device RGB.
Color grey(double w, double a = 1.0) { return Color::rgb(w, w, w, a); }

Color opaqueWhite() { return Color::white(1, 1, Space::CalibratedWhite); }

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// The platform's standard colours: greys in calibrated white, the rest in
// calibrated RGB.
const std::map<std::string, Color>& standardColors() {
  static const std::map<std::string, Color> table = [] {
    auto w = [](double v, double a = 1) { return Color::white(v, a, Space::CalibratedWhite); };
    auto c = [](double r, double g, double b) { return Color::rgb(r, g, b, 1, Space::CalibratedRGB); };
    return std::map<std::string, Color>{
        {"clear", w(0, 0)},        {"red", c(1, 0, 0)},       {"black", w(0)},           {"darkGray", w(1.0 / 3.0)},
        {"lightGray", w(2.0 / 3.0)}, {"white", w(1)},         {"gray", w(0.5)},          {"green", c(0, 1, 0)},
        {"blue", c(0, 0, 1)},      {"cyan", c(0, 1, 1)},      {"yellow", c(1, 1, 0)},    {"magenta", c(1, 0, 1)},
        {"orange", c(1, 0.5, 0)},  {"purple", c(0.5, 0, 0.5)}, {"brown", c(0.6, 0.4, 0.2)}};
  }();
  return table;
}

// The name table, keyed by lower-case name; built on first use.
const std::map<std::string, Color>& nameTable() {
  // Derived from the standard colours so that the two tables cannot drift apart; "darkGray" is
  // found here as "darkgray".
  static const std::map<std::string, Color> table = [] {
    std::map<std::string, Color> t;
    for (const auto& [name, color] : standardColors()) t[lower(name)] = color;
    return t;
  }();
  return table;
}

// The alpha of the argument is not carried over, so every colour made through HSB is opaque.
Color fromOgre(const Ogre::ColourValue& c) { return Color::rgb(c.r, c.g, c.b, 1.0, Space::SRGB); }

// The index which must be 0 for hue, 1 for saturation or 2 for brightness. A grey has saturation
// 0, so changing its hue has no effect, and raising its saturation starts from hue 0: mid grey at
// saturation 1 becomes (0.5, 0, 0).
Color changed(const Color& c, int which, float value) {
  float hsb[3];
  getHSB(OgreColor(c), hsb[0], hsb[1], hsb[2]);
  hsb[which] = value;
  Ogre::ColourValue out(1, 1, 1, 1);
  setHSB(out, hsb[0], hsb[1], hsb[2]);
  return fromOgre(out);
}

// Such a colour has a name but no components to convert.
bool isNamedWithoutColour(const Color& c) { return c.space() == Space::Named && !c.resolvedColor(); }

}  // namespace

Color colorWithArchive(const vl::Value& stored) {
  // Strings are taken as colour names and data as an archived colour. Null gives white silently,
  // and a value of another type gives white with a log line.
  if (stored.isString()) return colorWithString(stored.stringValue());
  if (stored.type() == vl::Value::Type::Data) {
    // unarchivedColor logs what it refuses; the answer is then white.
    if (auto c = vl::KeyedArchive::unarchivedColor(stored.dataValue())) return *c;
    return opaqueWhite();
  }
  if (!stored.isNull()) vl::logMessage("colorWithArchive: a %s is no stored colour", vl::Value::typeName(stored.type()));
  return opaqueWhite();
}

vl::Data archiveWithColor(const Color& c) { return vl::KeyedArchive::archivedColor(c); }

vl::Value archiveValueWithColor(const Color& c) { return vl::Value(archiveWithColor(c)); }

Color colorWithString(const std::string& name) {
  // "<name>Color" names a standard colour by its class operation.
  static const std::string suffix = "Color";
  // This first lookup is exact in case and needs at least one character before the suffix:
  // "redColor" looks up "red". A miss falls through to the lookup of the whole name, which ignores
  // case.
  if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
    auto it = standardColors().find(name.substr(0, name.size() - suffix.size()));
    if (it != standardColors().end()) return it->second;
  }
  auto it = nameTable().find(lower(name));
  return it != nameTable().end() ? it->second : opaqueWhite();
}

// Reads an optional "#", an optional "0x" and then hex digits up to the first other character.
// "#FF8000" gives (1, 128/255, 0). Short forms are not expanded: "#F80" is the number 0x000F80 and
// gives (0, 15/255, 128/255). Text without digits gives black, and of eight digits the top two are
// ignored.
Color colorWithHexColorString(const std::string& s) {
  size_t i = 0;
  if (i < s.size() && s[i] == '#') ++i;
  if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) i += 2;
  uint32_t v = 0;
  for (; i < s.size() && std::isxdigit(static_cast<unsigned char>(s[i])); ++i) {
    char ch = static_cast<char>(std::tolower(static_cast<unsigned char>(s[i])));
    uint32_t digit = ch <= '9' ? uint32_t(ch - '0') : uint32_t(ch - 'a' + 10);
    // Above this limit a shift by four bits would lose the top digit. Once saturated, v stays
    // above the limit, so the remaining digits change nothing and the colour comes out white.
    if (v > (UINT32_MAX >> 4)) {
      v = UINT32_MAX;  // overflow saturates, as the platform's scanner does
      continue;
    }
    v = (v << 4) | digit;
  }
  return Color::rgb(((v >> 16) & 0xFF) / 255.0, ((v >> 8) & 0xFF) / 255.0, (v & 0xFF) / 255.0, 1.0);
}

// Gives nothing only for a named colour that does not resolve. Callers must handle that case.
std::optional<Color> deviceColor(const Color& c) {
  if (isNamedWithoutColour(c)) return std::nullopt;
  if (c.space() == Space::SRGB) return c;
  // No colour management: the components carry over as they are.
  return Color::rgb(c.red(), c.green(), c.blue(), c.alpha(), Space::SRGB);
}

// Named colours go through deviceColor even when their model is RGB, so the result has components
// of its own. One that does not resolve becomes black with its alpha kept.
Color convertToNormalModel(const Color& c) {
  if (c.space() != Space::Named && c.model() == Color::Model::RGB) return c;
  return deviceColor(c).value_or(Color::rgb(0, 0, 0, c.alpha(), Space::SRGB));
}

vl::FilterColorPtr ciColor(const Color& c) {
  // Normalised first, so that the components read below belong to an RGB colour.
  Color n = convertToNormalModel(c);
  return vl::FilterColor::make(n.red(), n.green(), n.blue(), n.alpha());
}

vl::RGBAColor toRGBAColor(const Color& c) { return {c.red(), c.green(), c.blue(), c.alpha()}; }

Color colorFromRGBA(const vl::RGBAColor& c) { return Color::rgb(c.red, c.green, c.blue, c.alpha); }

// A grey has one component, which is copied to all three channels. Alpha is kept here, although
// the way back through fromOgre drops it.
Ogre::ColourValue OgreColor(const Color& c) {
  double r, g, b;
  if (c.model() == Color::Model::Gray) {
    // device RGB for device white, generic RGB for the other greys: w, w, w
    r = g = b = c.whiteComponent();
  } else {
    r = c.red(), g = c.green(), b = c.blue();
  }
  return Ogre::ColourValue(static_cast<float>(r), static_cast<float>(g), static_cast<float>(b),
                           static_cast<float>(c.alpha()));
}

float hue(const Color& c) {
  float h, s, b;
  getHSB(OgreColor(c), h, s, b);
  return h;
}
float saturation(const Color& c) {
  float h, s, b;
  getHSB(OgreColor(c), h, s, b);
  return s;
}
float brightness(const Color& c) {
  float h, s, b;
  getHSB(OgreColor(c), h, s, b);
  return b;
}

// Values out of range are accepted, since setHSB wraps the hue and clamps the other two.
Color colorFromHSB(float h, float s, float b) {
  Ogre::ColourValue c(1, 1, 1, 1);
  setHSB(c, h, s, b);
  return fromOgre(c);
}

Color changeToHue(const Color& c, float h) { return changed(c, 0, h); }
Color changeToSaturation(const Color& c, float s) { return changed(c, 1, s); }
Color changeToBrightness(const Color& c, float b) { return changed(c, 2, b); }

std::optional<Color> darkerColor(const Color& c) {
  auto d = deviceColor(c);
  if (!d) return std::nullopt;
  // Each channel drops by a fixed 0.1 and stops at 0, so (0.05, 0.5, 1) gives (0, 0.4, 0.9). Alpha
  // is kept, unlike in the HSB changes.
  return Color::rgb(std::max(0.0, d->red() - 0.1), std::max(0.0, d->green() - 0.1), std::max(0.0, d->blue() - 0.1),
                    d->alpha());
}
std::optional<Color> lighterColor(const Color& c) {
  auto d = deviceColor(c);
  if (!d) return std::nullopt;
  return Color::rgb(std::min(1.0, d->red() + 0.1), std::min(1.0, d->green() + 0.1), std::min(1.0, d->blue() + 0.1),
                    d->alpha());
}
std::optional<Color> highlightedColor(const Color& c) {
  auto d = deviceColor(c);
  if (!d) return std::nullopt;
  // A near black is lightened instead, since darkening would clamp all its channels to 0 and
  // hardly show. One channel of 0.1 or more is enough to get the darker colour.
  return d->red() < 0.1 && d->green() < 0.1 && d->blue() < 0.1 ? lighterColor(*d) : darkerColor(*d);
}

Color contrastingLabelColor(const Color& c) {
  Ogre::ColourValue o = OgreColor(c);
  float m = (o.r + o.g + o.b) / 3.0f;
  // The threshold is the plain average, not a perceived brightness: pure green averages a third
  // and gets a white label, while an average of exactly 0.5 gets black. The negated comparison
  // gives white for NaN.
  return Color::white(!(m >= 0.5f) ? 1 : 0, 1, Space::CalibratedWhite);
}

Color randomColor() {
  // One engine for each thread, seeded on its first call, so no lock is needed.
  static thread_local std::mt19937 engine{std::random_device{}()};
  std::uniform_int_distribution<int> byte(0, 255);
  const double r = byte(engine) / 255.0, g = byte(engine) / 255.0, b = byte(engine) / 255.0;
  return Color::rgb(r, g, b, 1.0);
}

Color contentPanelBackgroundColor() { return grey(0.24); }
Color highlightContentPanelBackgroundColor() { return grey(0.3); }
Color comboPanelBackgroundColor() { return grey(0.24); }
Color comboPanelHighlightColor() { return grey(0.32); }
Color sharpContentViewColor() { return grey(0.24); }
Color sharpBackgroundViewColor() { return grey(0.2); }
Color sharpSelectionColor() { return grey(0.45); }
Color sharpTableTextColor() { return grey(0.6); }
Color sharpTextColor() { return Color::white(0.79, 1); }
Color sharpSelectionTextColor() { return grey(0.81); }
Color sharpBlueColor() { return Color::rgb(0.29, 0.62, 0.95); }
Color sharpHighlightColor() { return Color::rgb(0.245, 0.527, 0.81); }
// The second argument is alpha, so this tint is half transparent and lets what lies beneath show
// through.
Color sharpHighlightTintColor() { return Color::white(0.3, 0.5); }
Color warmHighlightColor() { return Color::rgb(1, 0.75, 0.18); }

}  // namespace VelloraColorAdditions
