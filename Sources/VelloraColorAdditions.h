#pragma once
// Colour operations: the stored (keyed-archive) form of colours, names and
// hexadecimal strings, conversion to the image-filter engine's colour and to
// the 3D engine's colour value with its hue/saturation/brightness model, HSB
// edits, darker, lighter and contrasting variants, and the fixed colours of
// the dark interface theme.
#include <OGRE/OgreColourValue.h>

#include <optional>
#include <string>

#include "Platform/Foundation/Value.h"
#include "Platform/Graphics/Color.h"
#include "Platform/Graphics/GraphicsContext.h"
#include "Platform/ImageFilter/FilterValues.h"

namespace VelloraColorAdditions {

// The engine colour value's HSB conversion: hue as a fraction of a full turn,
// saturation and brightness in 0..1. setHSB wraps the hue into 0..1 and clamps
// saturation and brightness; it leaves alpha alone.
void getHSB(const Ogre::ColourValue& c, float& hue, float& saturation, float& brightness);
void setHSB(Ogre::ColourValue& c, float hue, float saturation, float brightness);

// --- stored form ---
// A colour from a stored dictionary value, never failing: a string is a colour
// name (colorWithString); data is a keyed archive of one colour. Null, data
// that decodes to nothing or to something that is not a colour, and values of
// any other kind answer opaque white.
vl::Color colorWithArchive(const vl::Value& stored);
// The keyed-archive data of the colour.
vl::Data archiveWithColor(const vl::Color& c);
// The same boxed as a stored value (data).
vl::Value archiveValueWithColor(const vl::Color& c);

// The colour of a name: "<name>Color" of the fifteen standard colours (exact
// case), else the name looked up without regard to case; opaque white when
// unknown.
vl::Color colorWithString(const std::string& name);
// "#FF8000", "ff8000", "0xff8000": the leading hexadecimal digits as 0xRRGGBB
// in device RGB; black when nothing can be read.
vl::Color colorWithHexColorString(const std::string& s);

// --- conversions ---
// The colour itself when it is of the RGB model (and not a named colour),
// otherwise its sRGB conversion (opaque black for a named colour that stands
// for nothing).
vl::Color convertToNormalModel(const vl::Color& c);
// The colour converted to sRGB; none for a named colour that stands for no colour.
std::optional<vl::Color> deviceColor(const vl::Color& c);
// The image-filter engine's colour of convertToNormalModel.
vl::FilterColorPtr ciColor(const vl::Color& c);
// The drawing boundary: components as the graphics context takes them.
vl::RGBAColor toRGBAColor(const vl::Color& c);
// A device-RGB colour of drawing components.
vl::Color colorFromRGBA(const vl::RGBAColor& c);

// Grey colours go through device RGB (device white) or generic RGB (other
// greys); the components are narrowed to floats.
Ogre::ColourValue OgreColor(const vl::Color& c);
float hue(const vl::Color& c);
float saturation(const vl::Color& c);
float brightness(const vl::Color& c);
// The sRGB colour of the HSB values, opaque.
vl::Color colorFromHSB(float h, float s, float b);
// The receiver's HSB with one value replaced; an opaque sRGB colour.
vl::Color changeToHue(const vl::Color& c, float h);
vl::Color changeToSaturation(const vl::Color& c, float s);
vl::Color changeToBrightness(const vl::Color& c, float b);

// --- variants ---
// The sRGB components lowered (raised) by 0.1, kept in 0..1, alpha kept, as a
// device-RGB colour; none when the colour has no sRGB conversion.
std::optional<vl::Color> darkerColor(const vl::Color& c);
std::optional<vl::Color> lighterColor(const vl::Color& c);
// Lighter for colours whose sRGB components are all below 0.1, else darker.
std::optional<vl::Color> highlightedColor(const vl::Color& c);
// Opaque white on dark colours (mean of red, green, blue below 0.5, or not a
// number), opaque black otherwise.
vl::Color contrastingLabelColor(const vl::Color& c);
vl::Color randomColor();

// --- theme colours ---
vl::Color contentPanelBackgroundColor();
vl::Color highlightContentPanelBackgroundColor();
vl::Color comboPanelBackgroundColor();
vl::Color comboPanelHighlightColor();
vl::Color sharpContentViewColor();
vl::Color sharpBackgroundViewColor();
vl::Color sharpSelectionColor();
vl::Color sharpTableTextColor();
vl::Color sharpTextColor();
vl::Color sharpSelectionTextColor();
vl::Color sharpBlueColor();
vl::Color sharpHighlightColor();
vl::Color sharpHighlightTintColor();
vl::Color warmHighlightColor();

}  // namespace VelloraColorAdditions
