#pragma once
// Rules of the extra specular lights of the custom shader editor
// (VLCustomShaderController): a light's values, the lights of a ball file
// made ready for the editor, reordering and deleting, which lights are
// applied, the rows' geometry and the numbers their fields show.
//
// Values of a light (VLShaderBallFile's keys): "azimuth", "elevation",
// "shine" (0 to 20), "spot" and "border" (0 to 1) as numbers, "color" as a
// colour object, "enabled" (0 or 1; missing means on). Keys the editor does
// not know are kept and written back unchanged.
//
// Rows are 73 x 336 points, stacked from the top of the rows view in list
// order (row i at (2, 73 i), widget coordinates, y down); the rows view is at
// least the scroll view's height less 5.
#include <QRect>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Foundation/Value.h"
#include "Platform/Graphics/Color.h"
#include "VLShaderBallFile.h"

namespace VLExtraLightRules {

using Keys = VLShaderBallFile::Keys;

inline constexpr int kRowHeight = 73;
inline constexpr int kRowWidth = 336;
inline constexpr int kRowX = 2;
inline constexpr double kMaxShine = 20;
inline constexpr double kNewElevation = 1.7;
inline constexpr double kNewShine = 20;
inline constexpr double kNewSpot = 0.5;

// A new light: the azimuth given (the editor draws it in 0 to 1), elevation
// 1.7, shine 20, spot 0.5, border 0, white.
vl::Dictionary newLightValues(double azimuth);
// The lights of a ball file as read (VLShaderBallFile::litBallFromDictionary)
// made ready for the editor: at most the ball file's maximum, the
// numbers kept in their ranges, "color" a colour object (white, logged, when
// it holds none).
std::vector<vl::Dictionary> lightsForEditor(std::vector<vl::Dictionary> lights);
// The colour of a light (white when it holds none).
vl::Color lightColor(const vl::Dictionary& light);
double lightNumber(const vl::Dictionary& light, const char* key);
bool isLightEnabled(const vl::Dictionary& light);
void setLightEnabled(vl::Dictionary& light, bool enabled);
// The extra-lights check box of a file just opened: on for an empty list,
// when no light has "enabled", or when one of them is on.
bool masterSwitchForLights(const std::vector<vl::Dictionary>& lights);

// The lights the ball is drawn with: none while the extra-lights check box
// is off, otherwise the enabled ones in order.
std::vector<size_t> appliedLights(const std::vector<vl::Dictionary>& lights, bool masterSwitch);
// -1 (the main light) is visible; an index outside the lights is not.
bool isVisibleForNum(const std::vector<vl::Dictionary>& lights, int index);

// Exchanges light `index` with the previous (direction -1) or next (+1)
// one; false, nothing changed, for the first going up, the last going down
// or an index outside the list.
bool exchangeLights(std::vector<vl::Dictionary>& lights, int index, int direction);
bool removeLight(std::vector<vl::Dictionary>& lights, int index);

// Height of the rows view for that many rows.
int rowsViewHeight(int scrollViewHeight, int rows);
// Frame of row i in the rows view.
QRect rowFrame(int index);
// A frame given from the bottom-left of a row (y up) in the row's widget
// coordinates.
QRect rowElementFrame(int x, int y, int width, int height);

// The text of a row's field: at most `decimals` decimals, trailing zeros
// dropped, "0" for zero, a negative number in parentheses.
std::string formatRowNumber(double value, int decimals);
// The number typed in a row's field ("(x)" is negative); nullopt when it is
// not a number.
std::optional<double> parseRowNumber(const std::string& text);

}  // namespace VLExtraLightRules
