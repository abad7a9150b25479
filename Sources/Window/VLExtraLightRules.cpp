/*
 * Stateless functions over a list of lights kept as dictionaries, with the row geometry and number
 * text that go with it. lightsForEditor repairs a list whose values may be out of range or of the
 * wrong type; the readers still fall back to zero, white or on when a value is missing. Whether a
 * light is drawn depends on its own flag and on the master switch, which masterSwitchForLights
 * derives from the flags and appliedLights combines with them. Reordering and deleting check their
 * indices before they change anything.
 */
#include "Window/VLExtraLightRules.h"

#include <QLocale>
#include <QString>
#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include "VLShaderBallFile.h"
#include "Platform/Foundation/Log.h"
#include "VLNumberRange.h"

namespace VLExtraLightRules {
namespace {

vl::Value colorValue(const vl::Color& c) { return vl::Value(std::make_shared<vl::ColorObject>(c)); }

bool validIndex(const std::vector<vl::Dictionary>& lights, int index) {
  return index >= 0 && static_cast<size_t>(index) < lights.size();
}

}  // namespace

vl::Dictionary newLightValues(double azimuth) {
  return {{Keys::azimuth, vl::Value(azimuth)},      {Keys::elevation, vl::Value(kNewElevation)},
          {Keys::shine, vl::Value(kNewShine)},      {Keys::spot, vl::Value(kNewSpot)},
          {Keys::border, vl::Value(0.0)},           {Keys::color, colorValue(vl::Color::rgb(1, 1, 1))}};
}

std::vector<vl::Dictionary> lightsForEditor(std::vector<vl::Dictionary> lights) {
  if (lights.size() > VLShaderBallFile::kMaxExtraLights) {
    VLLog("A shader ball has %zu extra lights; the first %zu are kept", lights.size(),
          VLShaderBallFile::kMaxExtraLights);
    lights.resize(VLShaderBallFile::kMaxExtraLights);
  }
  struct Range {
    const char* key;
    double lo, hi;
  };
  for (vl::Dictionary& light : lights) {
    // A missing number stays missing, and lightNumber later reads it as 0; one of the wrong type
    // becomes 0 here before it is put in range.
    for (const Range& r : {Range{Keys::shine, 0, kMaxShine}, Range{Keys::spot, 0, 1}, Range{Keys::border, 0, 1}}) {
      auto it = light.find(r.key);
      if (it == light.end()) continue;
      const double v = it->second.isNumber() ? it->second.doubleValue() : 0.0;
      it->second = vl::Value(VLNumberRange::clamped(v, r.lo, r.hi, 0, "Extra light value"));
    }
    for (const char* key : {Keys::azimuth, Keys::elevation}) {
      auto it = light.find(key);
      if (it == light.end()) continue;
      const double v = it->second.isNumber() ? it->second.doubleValue() : 0.0;
      it->second = vl::Value(VLNumberRange::finite(v, 0, "Extra light angle"));
    }
    auto color = light.find(Keys::color);
    if (color == light.end() || !color->second.objectAs<vl::ColorObject>()) {
      // A missing colour goes straight to white; one stored in another form gets a try at
      // unarchiving before white replaces it.
      std::optional<vl::Color> c =
          color == light.end() ? std::nullopt : VLShaderBallFile::unarchivedColor(color->second);
      if (!c) VLLog("An extra light of a shader ball has no readable colour; it is white");
      light[Keys::color] = colorValue(c.value_or(vl::Color::rgb(1, 1, 1)));
    }
  }
  return lights;
}

vl::Color lightColor(const vl::Dictionary& light) {
  auto it = light.find(Keys::color);
  if (it != light.end())
    if (auto object = it->second.objectAs<vl::ColorObject>()) return object->color();
  return vl::Color::rgb(1, 1, 1);
}

double lightNumber(const vl::Dictionary& light, const char* key) {
  auto it = light.find(key);
  return it != light.end() && it->second.isNumber() ? it->second.doubleValue() : 0.0;
}

bool isLightEnabled(const vl::Dictionary& light) {
  auto it = light.find(Keys::enabled);
  // Off only for a stored false or zero, as the file's writer reads it.
  return it == light.end() || !it->second.isNumber() || it->second.boolValue();
}

void setLightEnabled(vl::Dictionary& light, bool enabled) { light[Keys::enabled] = vl::Value(enabled ? 1 : 0); }

bool masterSwitchForLights(const std::vector<vl::Dictionary>& lights) {
  if (lights.empty()) return true;
  const bool anyFlag = std::any_of(lights.begin(), lights.end(),
                                   [](const vl::Dictionary& l) { return l.count(Keys::enabled) != 0; });
  if (!anyFlag) return true;
  // A light without the flag doesn't count as on once another light has it: with one light at 0
  // and one without the key the result is false, although isLightEnabled holds for the second.
  return std::any_of(lights.begin(), lights.end(), [](const vl::Dictionary& l) {
    return l.count(Keys::enabled) != 0 && isLightEnabled(l);
  });
}

std::vector<size_t> appliedLights(const std::vector<vl::Dictionary>& lights, bool masterSwitch) {
  std::vector<size_t> applied;
  if (!masterSwitch) return applied;
  // The result holds positions in the list, not lights: with the second of three off, it is 0 and
  // 2.
  for (size_t i = 0; i < lights.size(); ++i)
    if (isLightEnabled(lights[i])) applied.push_back(i);
  return applied;
}

bool isVisibleForNum(const std::vector<vl::Dictionary>& lights, int index) {
  if (index == -1) return true;
  return validIndex(lights, index) && isLightEnabled(lights[static_cast<size_t>(index)]);
}

bool exchangeLights(std::vector<vl::Dictionary>& lights, int index, int direction) {
  const int other = index + direction;
  if ((direction != -1 && direction != 1) || !validIndex(lights, index) || !validIndex(lights, other)) return false;
  std::swap(lights[static_cast<size_t>(index)], lights[static_cast<size_t>(other)]);
  return true;
}

bool removeLight(std::vector<vl::Dictionary>& lights, int index) {
  if (!validIndex(lights, index)) return false;
  lights.erase(lights.begin() + index);
  return true;
}

// With a scroll view 200 high, two rows need 146 and the 195 wins; three rows need 219, and the
// rows view becomes taller than the scroll view.
int rowsViewHeight(int scrollViewHeight, int rows) { return std::max(scrollViewHeight - 5, rows * kRowHeight); }

QRect rowFrame(int index) { return QRect(kRowX, index * kRowHeight, kRowWidth, kRowHeight); }

QRect rowElementFrame(int x, int y, int width, int height) {
  // Flips y inside the row of 73: y 10 with height 20 puts the top at 73 - 10 - 20 = 43.
  return QRect(x, kRowHeight - y - height, width, height);
}

std::string formatRowNumber(double value, int decimals) {
  if (!std::isfinite(value)) return "0";
  const double scale = std::pow(10.0, decimals);
  // Rounds the magnitude and leaves the sign for the end, so -0.004 at two decimals gives a plain
  // "0" and not "(0)".
  double rounded = std::round(std::abs(value) * scale) / scale;
  if (rounded == 0) return "0";
  QString text = QString::number(rounded, 'f', decimals);
  // Zeros are dropped only behind a decimal point: without this test 20 at no decimals would
  // shrink to "2".
  if (text.contains(QLatin1Char('.'))) {
    while (text.endsWith(QLatin1Char('0'))) text.chop(1);
    if (text.endsWith(QLatin1Char('.'))) text.chop(1);
  }
  return value < 0 ? "(" + text.toStdString() + ")" : text.toStdString();
}

std::optional<double> parseRowNumber(const std::string& input) {
  QString text = QString::fromStdString(input).trimmed();
  bool negative = false;
  // Reads back the parentheses that formatRowNumber writes: "(1.5)" gives -1.5, while "()" leaves
  // an empty text that fails to parse.
  if (text.size() >= 2 && text.startsWith(QLatin1Char('(')) && text.endsWith(QLatin1Char(')'))) {
    negative = true;
    text = text.mid(1, text.size() - 2).trimmed();
  }
  bool ok = false;
  double v = text.toDouble(&ok);
  // Notation with a dot is tried first; the locale gets its turn after that, which lets "1,5"
  // through where the comma is the decimal sign.
  if (!ok) v = QLocale().toDouble(text, &ok);
  if (!ok || !std::isfinite(v)) return std::nullopt;
  return negative ? -v : v;
}

}  // namespace VLExtraLightRules
