#pragma once
// The arithmetic of the document setup sheet: number formats per unit,
// conversions between the page's points and the shown unit, the clamp of a
// typed size, proportions and the titles of recent sizes. Units are the
// document's cardUnits: 0 mm, 1 in, 2 px, 3 pt, 4 cm.
#include <QLocale>
#include <QString>
#include <optional>

#include "Platform/Foundation/Geometry.h"
#include "Platform/Foundation/Value.h"

namespace VLDocumentSetupRules {

// The format of the size and margin fields: a number with a unit suffix.
struct NumberFormat {
  QString suffix;  // "in", "px", "pt", "cm"; empty before a unit set one
  int decimals = 2;
  bool grouping = false;
  double minimum = 0;  // of the size fields
  bool operator==(const NumberFormat&) const = default;
};

// The format for the units; millimetres keep the previous format.
NumberFormat formatForUnits(int units, const NumberFormat& previous);

// The formatter's editing string of the number ("8.33 in", "600 pt").
QString formattedNumber(double value, const NumberFormat& format, const QLocale& locale = QLocale());
// The formatter's reading of a text: the number, with or without the
// format's suffix; none for anything else.
std::optional<double> parsedNumber(const QString& text, const NumberFormat& format, const QLocale& locale = QLocale());
// A field's plain numeric value: its leading number, 0 when there is none.
double plainNumericValue(const QString& text, const QLocale& locale = QLocale());
// The formatter's number when it reads one, else the plain numeric value.
double fieldValue(const QString& text, const NumberFormat& format, const QLocale& locale = QLocale());

// Points in the unit, and a length of the unit in points.
double pointsToUnits(double points, int units);
double unitsToPoints(double value, int units);
// A size moved from one unit to another: whole pixels, else two decimals.
vl::Size convertSize(vl::Size size, int from, int to);
// A typed length brought into 8 to 50000 points, in the same unit.
double clampedLength(double value, int units);
inline constexpr double kMinimumPoints = 8;
inline constexpr double kMaximumPoints = 50000;

// With the page's proportions: the height for a width and the width for a
// height; none when the page has no width or height.
std::optional<double> heightForWidth(double width, vl::Size page);
std::optional<double> widthForHeight(double height, vl::Size page);

// A recent size {"size": "{w, h}", "unit": name}: its unit and its title
// ("21.0 x 29.7 cm", "8.50 x 11.50 inches", "600 x 400 pixels").
int recentSizeUnits(const vl::Value& entry);
vl::Size recentSizeSize(const vl::Value& entry);
QString recentSizeTitle(const vl::Value& entry);

}  // namespace VLDocumentSetupRules
