/*
 * Plain functions turn page lengths into field text and back, and keep no state between calls. A
 * typed text goes through fieldValue, which tries the strict parsedNumber first and falls back on
 * the lenient plainNumericValue; clampedLength then bounds a length in points and gives it back in
 * its own unit. The unit code selects the number format and the rounding, while VLWorkspace
 * supplies the point factors.
 */
#include "Window/VLDocumentSetupRules.h"

#include <algorithm>
#include <cmath>

#include "Geometry/VLToolBox.h"
#include "Platform/Foundation/Bundle.h"
#include "VLWorkspace.h"

namespace VLDocumentSetupRules {

NumberFormat formatForUnits(int units, const NumberFormat& previous) {
  switch (units) {
    case VLWorkspace::Inches:
      return {"in", 2, true, 0.01};
    case VLWorkspace::Pixels:
      return {"px", 0, false, 1};
    case VLWorkspace::Points:
      return {"pt", 0, false, 1};
    case VLWorkspace::Centimeters:
      return {"cm", 2, true, 0.03};
    default:
      // Any other code, not just millimetres, returns the caller's format untouched, suffix and
      // minimum included.
      return previous;
  }
}

QString formattedNumber(double value, const NumberFormat& format, const QLocale& locale) {
  QLocale l = locale;
  // With grouping, 1234.5 in inches reads "1,234.50 in" in an English locale; without it, 1234
  // pixels reads "1234 px".
  l.setNumberOptions(format.grouping ? QLocale::DefaultNumberOptions : QLocale::OmitGroupSeparator);
  QString text = l.toString(value, 'f', format.decimals);
  if (!format.suffix.isEmpty()) text += QLatin1Char(' ') + format.suffix;
  return text;
}

std::optional<double> parsedNumber(const QString& text, const NumberFormat& format, const QLocale& locale) {
  QString number = text.trimmed();
  if (!format.suffix.isEmpty() && number.endsWith(format.suffix)) number.chop(format.suffix.size());
  // Removing "in" from "8.33 in" leaves a trailing space, hence the second trim.
  number = number.trimmed();
  if (number.isEmpty()) return std::nullopt;
  bool ok = false;
  double value = locale.toDouble(number, &ok);
  if (!ok) {
    QLocale plain = locale;
    // This replaces the locale's whole set of number options, so a reject option it carried no
    // longer blocks the second try.
    plain.setNumberOptions(QLocale::OmitGroupSeparator);
    value = plain.toDouble(number, &ok);
  }
  if (!ok || !std::isfinite(value)) return std::nullopt;
  return value;
}

double plainNumericValue(const QString& text, const QLocale& locale) {
  const QString t = text.trimmed();
  int end = 0;
  const QChar point = locale.decimalPoint().isEmpty() ? QChar('.') : locale.decimalPoint().at(0);
  if (end < t.size() && (t[end] == '-' || t[end] == '+')) ++end;
  while (end < t.size() && (t[end].isDigit() || t[end] == point)) ++end;
  bool ok = false;
  QString number = t.left(end);
  number.replace(point, QChar('.'));
  const double value = number.toDouble(&ok);
  return ok && std::isfinite(value) ? value : 0;
}

double fieldValue(const QString& text, const NumberFormat& format, const QLocale& locale) {
  return parsedNumber(text, format, locale).value_or(plainNumericValue(text, locale));
}

double pointsToUnits(double points, int units) { return points * VLWorkspace::convertDotToMeasurementUnits(units); }
double unitsToPoints(double value, int units) { return VLWorkspace::convertToDotValue(value, units); }

vl::Size convertSize(vl::Size size, int from, int to) {
  double w = SizeToSize(size.width, from, to), h = SizeToSize(size.height, from, to);
  if (to == VLWorkspace::Pixels) {
    w = std::round(w);
    h = std::round(h);
  } else {
    // Two decimals: 8.333 becomes 833 hundredths, then 8.33.
    w = std::round(w * 100) * 0.01;
    h = std::round(h * 100) * 0.01;
  }
  return {w, h};
}

double clampedLength(double value, int units) {
  // The limits are in points, so a value worth 3 points comes back as 8 points' worth of its unit.
  const double points = std::clamp(unitsToPoints(value, units), kMinimumPoints, kMaximumPoints);
  return pointsToUnits(points, units);
}

std::optional<double> heightForWidth(double width, vl::Size page) {
  if (page.width == 0 || page.height == 0) return std::nullopt;
  // For a 600 x 400 page, a width of 300 gives 200.
  return width * (page.height / page.width);
}

std::optional<double> widthForHeight(double height, vl::Size page) {
  if (page.width == 0 || page.height == 0) return std::nullopt;
  return height * page.width / page.height;
}

int recentSizeUnits(const vl::Value& entry) {
  return static_cast<int>(VLWorkspace::unitFormString(entry["unit"].stringValue()));
}

vl::Size recentSizeSize(const vl::Value& entry) { return vl::sizeFromString(entry["size"].stringValue()); }

QString recentSizeTitle(const vl::Value& entry) {
  const std::string& unit = entry["unit"].stringValue();
  const vl::Size size = recentSizeSize(entry);
  const int decimals = unit == "cm" ? 1 : (unit == "in" || unit == "inches") ? 2 : 0;
  const QString name = QString::fromStdString(vl::Bundle::mainBundle().localizedString(unit));
  return QStringLiteral("%1 x %2 %3")
      .arg(QString::number(size.width, 'f', decimals), QString::number(size.height, 'f', decimals), name);
}

}  // namespace VLDocumentSetupRules
