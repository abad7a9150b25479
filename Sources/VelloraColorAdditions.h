#pragma once
// Colour operations: names and hexadecimal strings, the 3D engine's colour
// value with its hue/saturation/brightness model, HSB edits, darker, lighter
// and contrasting variants, and the fixed colours of the dark interface theme.
// Colours here are device-RGB components with alpha (vl::RGBAColor).
#include <OGRE/OgreColourValue.h>

#include <string>

#include "Platform/Graphics/GraphicsContext.h"

namespace VelloraColorAdditions {

// The engine colour value's HSB conversion: hue as a fraction of a full turn,
// saturation and brightness in 0..1. setHSB wraps the hue into 0..1 and clamps
// saturation and brightness; it leaves alpha alone.
void getHSB(const Ogre::ColourValue& c, float& hue, float& saturation, float& brightness);
void setHSB(Ogre::ColourValue& c, float hue, float saturation, float brightness);

// The colour of a name: "<name>Color" of the fifteen standard colours (exact
// case), else the name looked up without regard to case; opaque white when
// unknown.
vl::RGBAColor colorWithString(const std::string& name);
// "#FF8000", "ff8000", "0xff8000": the leading hexadecimal digits as 0xRRGGBB;
// black when nothing can be read.
vl::RGBAColor colorWithHexColorString(const std::string& s);

Ogre::ColourValue OgreColor(const vl::RGBAColor& c);
float hue(const vl::RGBAColor& c);
float saturation(const vl::RGBAColor& c);
float brightness(const vl::RGBAColor& c);
vl::RGBAColor colorFromHSB(float h, float s, float b);
// The receiver's HSB with one value replaced; always opaque.
vl::RGBAColor changeToHue(const vl::RGBAColor& c, float h);
vl::RGBAColor changeToSaturation(const vl::RGBAColor& c, float s);
vl::RGBAColor changeToBrightness(const vl::RGBAColor& c, float b);

vl::RGBAColor darkerColor(const vl::RGBAColor& c);
vl::RGBAColor lighterColor(const vl::RGBAColor& c);
vl::RGBAColor highlightedColor(const vl::RGBAColor& c);
// Opaque white on dark colours (mean of red, green, blue below 0.5, or not a
// number), opaque black otherwise.
vl::RGBAColor contrastingLabelColor(const vl::RGBAColor& c);
vl::RGBAColor randomColor();

// Theme colours.
vl::RGBAColor contentPanelBackgroundColor();
vl::RGBAColor highlightContentPanelBackgroundColor();
vl::RGBAColor comboPanelBackgroundColor();
vl::RGBAColor comboPanelHighlightColor();
vl::RGBAColor sharpContentViewColor();
vl::RGBAColor sharpBackgroundViewColor();
vl::RGBAColor sharpSelectionColor();
vl::RGBAColor sharpTableTextColor();
vl::RGBAColor sharpTextColor();
vl::RGBAColor sharpSelectionTextColor();
vl::RGBAColor sharpBlueColor();
vl::RGBAColor sharpHighlightColor();
vl::RGBAColor sharpHighlightTintColor();
vl::RGBAColor warmHighlightColor();

}  // namespace VelloraColorAdditions
