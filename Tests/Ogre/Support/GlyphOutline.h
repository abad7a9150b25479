#pragma once
// Glyph outlines for the mesh tests, read straight from a pinned font file.
#include <clipper.hpp>

#include <string>

namespace vltest {

// The outline of one character of the font file at the given size (one unit
// per pixel, y up), flattened and in Clipper's integer units (10,000,000 per
// unit), with outer contours counter-clockwise and holes clockwise; the glyph
// is moved so that its bounds' centre lies at xOffset, 0. Empty on failure.
ClipperLib::Paths glyphPolygons(const std::string& fontFile, double pixelSize, char32_t character,
                                double xOffset = 0.0);

}  // namespace vltest
