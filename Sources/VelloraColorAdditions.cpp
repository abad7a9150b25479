#include "VelloraColorAdditions.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <random>

namespace VelloraColorAdditions {

void getHSB(const Ogre::ColourValue& c, float& hue, float& saturation, float& brightness) {
  const float vmin = std::min({c.r, c.g, c.b});
  const float vmax = std::max({c.r, c.g, c.b});
  const float delta = vmax - vmin;
  brightness = vmax;
  if (delta == 0.0f || vmax == 0.0f) {
    // grey: no hue and no saturation
    hue = 0;
    saturation = 0;
    return;
  }
  saturation = delta / vmax;
  float h;
  if (c.r == vmax) h = (c.g - c.b) / delta;
  else if (c.g == vmax) h = 2.0f + (c.b - c.r) / delta;
  else h = 4.0f + (c.r - c.g) / delta;
  h /= 6.0f;
  if (h < 0.0f) h += 1.0f;
  if (h >= 1.0f) h -= 1.0f;
  hue = h;
}

void setHSB(Ogre::ColourValue& c, float hue, float saturation, float brightness) {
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
  if (domain >= 6.0f) domain = 0;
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

vl::RGBAColor grey(double w, double a = 1.0) { return {w, w, w, a}; }

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

const std::map<std::string, vl::RGBAColor>& standardColors() {
  static const std::map<std::string, vl::RGBAColor> table{
      {"clear", {0, 0, 0, 0}},          {"red", {1, 0, 0, 1}},        {"black", grey(0)},
      {"darkGray", grey(1.0 / 3.0)},    {"lightGray", grey(2.0 / 3.0)}, {"white", grey(1)},
      {"gray", grey(0.5)},              {"green", {0, 1, 0, 1}},      {"blue", {0, 0, 1, 1}},
      {"cyan", {0, 1, 1, 1}},           {"yellow", {1, 1, 0, 1}},     {"magenta", {1, 0, 1, 1}},
      {"orange", {1, 0.5, 0, 1}},       {"purple", {0.5, 0, 0.5, 1}}, {"brown", {0.6, 0.4, 0.2, 1}}};
  return table;
}

// The name table, keyed by lower-case name; built on first use.
const std::map<std::string, vl::RGBAColor>& nameTable() {
  static const std::map<std::string, vl::RGBAColor> table = [] {
    std::map<std::string, vl::RGBAColor> t;
    for (const auto& [name, color] : standardColors()) t[lower(name)] = color;
    return t;
  }();
  return table;
}

vl::RGBAColor fromOgre(const Ogre::ColourValue& c) { return {c.r, c.g, c.b, 1.0}; }

vl::RGBAColor changed(const vl::RGBAColor& c, int which, float value) {
  float hsb[3];
  getHSB(OgreColor(c), hsb[0], hsb[1], hsb[2]);
  hsb[which] = value;
  Ogre::ColourValue out(1, 1, 1, 1);
  setHSB(out, hsb[0], hsb[1], hsb[2]);
  return fromOgre(out);
}

}  // namespace

vl::RGBAColor colorWithString(const std::string& name) {
  // "<name>Color" names a standard colour by its class operation.
  static const std::string suffix = "Color";
  if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
    auto it = standardColors().find(name.substr(0, name.size() - suffix.size()));
    if (it != standardColors().end()) return it->second;
  }
  auto it = nameTable().find(lower(name));
  return it != nameTable().end() ? it->second : grey(1);
}

vl::RGBAColor colorWithHexColorString(const std::string& s) {
  size_t i = 0;
  if (i < s.size() && s[i] == '#') ++i;
  if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) i += 2;
  uint32_t v = 0;
  for (; i < s.size() && std::isxdigit(static_cast<unsigned char>(s[i])); ++i) {
    char ch = static_cast<char>(std::tolower(static_cast<unsigned char>(s[i])));
    uint32_t digit = ch <= '9' ? uint32_t(ch - '0') : uint32_t(ch - 'a' + 10);
    if (v > (UINT32_MAX >> 4)) {
      v = UINT32_MAX;  // overflow saturates, as the platform's scanner does
      continue;
    }
    v = (v << 4) | digit;
  }
  return {((v >> 16) & 0xFF) / 255.0, ((v >> 8) & 0xFF) / 255.0, (v & 0xFF) / 255.0, 1.0};
}

Ogre::ColourValue OgreColor(const vl::RGBAColor& c) {
  return Ogre::ColourValue(static_cast<float>(c.red), static_cast<float>(c.green), static_cast<float>(c.blue),
                           static_cast<float>(c.alpha));
}

float hue(const vl::RGBAColor& c) {
  float h, s, b;
  getHSB(OgreColor(c), h, s, b);
  return h;
}
float saturation(const vl::RGBAColor& c) {
  float h, s, b;
  getHSB(OgreColor(c), h, s, b);
  return s;
}
float brightness(const vl::RGBAColor& c) {
  float h, s, b;
  getHSB(OgreColor(c), h, s, b);
  return b;
}

vl::RGBAColor colorFromHSB(float h, float s, float b) {
  Ogre::ColourValue c(1, 1, 1, 1);
  setHSB(c, h, s, b);
  return fromOgre(c);
}

vl::RGBAColor changeToHue(const vl::RGBAColor& c, float h) { return changed(c, 0, h); }
vl::RGBAColor changeToSaturation(const vl::RGBAColor& c, float s) { return changed(c, 1, s); }
vl::RGBAColor changeToBrightness(const vl::RGBAColor& c, float b) { return changed(c, 2, b); }

vl::RGBAColor darkerColor(const vl::RGBAColor& c) {
  return {std::max(0.0, c.red - 0.1), std::max(0.0, c.green - 0.1), std::max(0.0, c.blue - 0.1), c.alpha};
}
vl::RGBAColor lighterColor(const vl::RGBAColor& c) {
  return {std::min(1.0, c.red + 0.1), std::min(1.0, c.green + 0.1), std::min(1.0, c.blue + 0.1), c.alpha};
}
vl::RGBAColor highlightedColor(const vl::RGBAColor& c) {
  return c.red < 0.1 && c.green < 0.1 && c.blue < 0.1 ? lighterColor(c) : darkerColor(c);
}

vl::RGBAColor contrastingLabelColor(const vl::RGBAColor& c) {
  Ogre::ColourValue o = OgreColor(c);
  float m = (o.r + o.g + o.b) / 3.0f;
  return !(m >= 0.5f) ? grey(1) : grey(0);
}

vl::RGBAColor randomColor() {
  static thread_local std::mt19937 engine{std::random_device{}()};
  std::uniform_int_distribution<int> byte(0, 255);
  return {byte(engine) / 255.0, byte(engine) / 255.0, byte(engine) / 255.0, 1.0};
}

vl::RGBAColor contentPanelBackgroundColor() { return grey(0.24); }
vl::RGBAColor highlightContentPanelBackgroundColor() { return grey(0.3); }
vl::RGBAColor comboPanelBackgroundColor() { return grey(0.24); }
vl::RGBAColor comboPanelHighlightColor() { return grey(0.32); }
vl::RGBAColor sharpContentViewColor() { return grey(0.24); }
vl::RGBAColor sharpBackgroundViewColor() { return grey(0.2); }
vl::RGBAColor sharpSelectionColor() { return grey(0.45); }
vl::RGBAColor sharpTableTextColor() { return grey(0.6); }
vl::RGBAColor sharpTextColor() { return grey(0.79); }
vl::RGBAColor sharpSelectionTextColor() { return grey(0.81); }
vl::RGBAColor sharpBlueColor() { return {0.29, 0.62, 0.95, 1}; }
vl::RGBAColor sharpHighlightColor() { return {0.245, 0.527, 0.81, 1}; }
vl::RGBAColor sharpHighlightTintColor() { return grey(0.3, 0.5); }
vl::RGBAColor warmHighlightColor() { return {1, 0.75, 0.18, 1}; }

}  // namespace VelloraColorAdditions
