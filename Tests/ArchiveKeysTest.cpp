// Every stored key string, byte for byte: the strings are the file format.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "ArchiveKeys.h"

namespace {

// One row of the table: where the constant lives, what to call it in a failure message, and the
// text it must hold. Both table tests read the constant through the first field, but only the
// first test uses the expected text.
struct ArchiveKeyCase {
  // Address of the constant, not its value. The string pointer is read when a test runs rather
  // than when the table is built, so the table does not depend on the order in which source files
  // initialise their globals.
  const char* const* constant;
  // Used only in failure messages. It is typed by hand and no test compares it with the constant
  // beside it, so both have to be changed together when a constant is renamed.
  const char* name;
  // Written out as a literal on purpose of comparison: putting the constant itself here would
  // compare it with itself and pass whatever it held. Spellings such as "camera unitr 3D" and
  // "texture auto enhace" are part of the stored text. Correcting one only here fails the test,
  // and correcting it in the constant as well changes the key that stored documents are read by.
  const char* expected;
};

// Both loops below run over this table, so a constant without a row is checked by neither, and a
// new constant needs a row here. The order of rows does not affect the results, but listing a
// constant twice makes the uniqueness test fail. The constant's name is no guide to its text:
// key_texture3D holds "TextureFileName", and ContextFilenamesPBoardType holds
// "ContextFileNamesPBoardType" with a capital N. The last five rows are pasteboard types rather
// than document keys, and they go through the same checks.
const ArchiveKeyCase kCases[] = {
    {&key_documentSize, "key_documentSize", "document size"},
    {&key_documentUnits, "key_documentUnits", "document units"},
    {&key_documentLayers, "key_documentLayers", "layers"},
    {&key_documentGroupSelection, "key_documentGroupSelection", "group selection"},
    {&key_documentColorizeLayers, "key_documentColorizeLayers", "colorize layers"},
    {&key_styleHueAngle, "key_styleHueAngle", "hue angle"},
    {&key_styleColorSaturation, "key_styleColorSaturation", "color saturation"},
    {&key_styleColorBrightness, "key_styleColorBrightness", "color brightness"},
    {&key_unitName, "key_unitName", "unit name"},
    {&key_layerVersion, "key_layerVersion", "layer version"},
    {&key_is3D, "key_is3D", "layer is3D"},
    {&key_layerOrigin, "key_layerOrigin", "layer origin"},
    {&key_size3DScale, "key_size3DScale", "layer size3DScale"},
    {&key_layerSize, "key_layerSize", "layer size"},
    {&key_layerAngle, "key_layerAngle", "layer angle"},
    {&key_layerFlipX, "key_layerFlipX", "layer flip x"},
    {&key_layerFlipY, "key_layerFlipY", "layer flip y"},
    {&key_layerVisible, "key_layerVisible", "layer visible"},
    {&key_layerOpacity, "key_layerOpacity", "layer opacity"},
    {&key_layerCompositeOperation, "key_layerCompositeOperation", "layer composite operation"},
    {&key_layerTag, "key_layerTag", "layer tag"},
    {&key_layerTitle, "key_layerTitle", "layer title"},
    {&key_layerLocked, "key_layerLocked", "layer locked"},
    {&key_dataSource, "key_dataSource", "data source"},
    {&key_dataProvider2D, "key_dataProvider2D", "dataProvider 2D"},
    {&key_dataProvider3D, "key_dataProvider3D", "dataProvider 3D"},
    {&key_styleUnit, "key_styleUnit", "style unit"},
    {&key_styleUnit3D, "key_styleUnit3D", "style unit 3D"},
    {&key_styleColorize, "key_styleColorize", "colorize"},
    {&key_sourceType, "key_sourceType", "layer source type"},
    {&key_path, "key_path", "path"},
    {&key_isBezierPathPlaceholder, "key_isBezierPathPlaceholder", "isBezierPathPlaceholder"},
    {&key_text, "key_text", "text"},
    {&key_image_path, "key_image_path", "image path"},
    {&key_shape, "key_shape", "shape"},
    {&key_shapeParam1, "key_shapeParam1", "shape param 1"},
    {&key_shapeParam2, "key_shapeParam2", "shape param 2"},
    {&key_sourceElement, "key_sourceElement", "source element"},
    {&key_transformUnit, "key_transformUnit", "transform unit"},
    {&key_styleTexturePostEffect, "key_styleTexturePostEffect", "composition in effect"},
    {&key_transformType, "key_transformType", "transform type"},
    {&key_transformFactor1, "key_transformFactor1", "transform factor 1"},
    {&key_transformFactor2, "key_transformFactor2", "transform factor 2"},
    {&key_transformSplines, "key_transformSplines", "transform splines"},
    {&key_transformCountSplines, "key_transformCountSplines", "transform count splines"},
    {&key_tramsformCountPoints, "key_tramsformCountPoints", "transform count points"},
    {&key_transformMiddleSpline, "key_transformMiddleSpline", "transform middle spline"},
    {&key_transformUpSpline, "key_transformUpSpline", "transform up spline"},
    {&key_transformDownSpline, "key_transformDownSpline", "transform down spline"},
    {&key_styleIsFill, "key_styleIsFill", "fill"},
    {&key_styleFillingType, "key_styleFillingType", "filling type"},
    {&key_styleFillWithSolidColor, "key_styleFillWithSolidColor", "fill with solid color"},
    {&key_styleColorizeColor, "key_styleColorizeColor", "colorize color"},
    {&key_gradientUnit, "key_gradientUnit", "gradient unit"},
    {&key_textureUnit, "key_textureUnit", "texture unit"},
    {&key_shaderUnit, "key_shaderUnit", "shader unit"},
    {&key_strokeUnit, "key_strokeUnit", "stroke unit"},
    {&key_shadowUnit, "key_shadowUnit", "shadow unit"},
    {&key_innerShadowUnit, "key_innerShadowUnit", "inner shadow unit"},
    {&key_glowUnit, "key_glowUnit", "glow unit"},
    {&key_maskUnit, "key_maskUnit", "mask unit"},
    {&key_shadowIsShadow, "key_shadowIsShadow", "shadow is shadow"},
    {&key_shadowType, "key_shadowType", "shadow type"},
    {&key_styleTextureNameInPackage, "key_styleTextureNameInPackage", "texture dataRef In Package"},
    {&key_styleEffectScaleFactor, "key_styleEffectScaleFactor", "effect scale factor"},
    {&key_styleFillColor, "key_styleFillColor", "fill color"},
    {&key_styleGradientType, "key_styleGradientType", "gradient type"},
    {&key_styleGradientControl, "key_styleGradientControl", "gradient control"},
    {&key_styleGradientOffset, "key_styleGradientOffset", "gradient offset"},
    {&key_styleGradientAngle, "key_styleGradientAngle", "gradient angle"},
    {&key_styleGradientColor1, "key_styleGradientColor1", "gradient color 1"},
    {&key_styleGradientColor2, "key_styleGradientColor2", "gradient color 2"},
    {&key_styleGradientColor12, "key_styleGradientColor12", "gradient color 12"},
    {&key_styleGradientIsColor12, "key_styleGradientIsColor12", "gradient is color 12"},
    {&key_styleGradientMidpoint, "key_styleGradientMidpoint", "gradient midpoint"},
    {&key_styleTextureType, "key_styleTextureType", "texture type"},
    {&key_styleTextureScale, "key_styleTextureScale", "texture scale"},
    {&key_styleTexturePhase, "key_styleTexturePhase", "texture phase"},
    {&key_styleTextureAngle, "key_styleTextureAngle", "texture angle"},
    {&key_styleTextureKeyColor, "key_styleTextureKeyColor", "texture key color"},
    {&key_styleTextureDataRef, "key_styleTextureDataRef", "texture dataRef"},
    {&key_styleTextureApplyPhotoEffect, "key_styleTextureApplyPhotoEffect", "texture apply effect"},
    {&key_styleShaderCategory, "key_styleShaderCategory", "shader category"},
    {&key_styleShaderFile, "key_styleShaderFile", "shader file"},
    {&key_styleShaderTitle, "key_styleShaderTitle", "shader title"},
    {&key_styleShaderRadiusHFFM, "key_styleShaderRadiusHFFM", "shader radiusHFFM"},
    {&key_styleShaderAngleHue, "key_styleShaderAngleHue", "shader angleHue"},
    {&key_styleShaderRotate, "key_styleShaderRotate", "shader rotate"},
    {&key_styleShaderShape, "key_styleShaderShape", "shader shape"},
    {&key_styleStrokeList, "key_styleStrokeList", "Stroke List"},
    {&key_styleIsStroke, "key_styleIsStroke", "stroke"},
    {&key_styleStrokeWidthEtalon, "key_styleStrokeWidthEtalon", "stroke width etalon"},
    {&key_shadowColor, "key_shadowColor", "shadow color"},
    {&key_shadowBlur, "key_shadowBlur", "shadow blur"},
    {&key_shadowDistance, "key_shadowDistance", "shadow distance"},
    {&key_shadowAngle, "key_shadowAngle", "shadow angle"},
    {&key_shadowIsInnerShadow, "key_shadowIsInnerShadow", "is inner shadow"},
    {&key_width, "key_width", "width"},
    {&key_compositeOperation, "key_compositeOperation", "composite operation"},
    {&key_isGlow, "key_isGlow", "isGlow"},
    {&key_glowColor, "key_glowColor", "glow color"},
    {&key_glowIsTint, "key_glowIsTint", "glow is tint"},
    {&key_glowTintColor, "key_glowTintColor", "glow tint color"},
    {&key_glowBlur, "key_glowBlur", "glow blur"},
    {&key_glowWidth, "key_glowWidth", "glow width"},
    {&key_glowCompositeOperation, "key_glowCompositeOperation", "glow composite operation"},
    {&key_styleIsMask, "key_styleIsMask", "isMask"},
    {&key_styleMaskDataRef, "key_styleMaskDataRef", "mask data ref"},
    {&key_styleMaskScale, "key_styleMaskScale", "mask scale"},
    {&key_styleMaskAngle, "key_styleMaskAngle", "mask angle"},
    {&key_styleMaskOffset, "key_styleMaskOffset", "mask offset"},
    {&key_styleMaskBrightness, "key_styleMaskBrightness", "mask brightness"},
    {&key_styleMaskContrast, "key_styleMaskContrast", "mask contrast"},
    {&key_styleMaskIsInverse, "key_styleMaskIsInverse", "mask is inverse"},
    {&key_materialUnit3D, "key_materialUnit3D", "material unit 3D"},
    {&key_glowUnit3D, "key_glowUnit3D", "glow unit 3D"},
    {&key_shadowUnit3D, "key_shadowUnit3D", "shadow unit 3D"},
    {&key_cameraUnit3D, "key_cameraUnit3D", "camera unitr 3D"},
    {&key_focusUnit3D, "key_focusUnit3D", "focus blur unit 3D"},
    {&key_gradientUnit3D, "key_gradientUnit3D", "gradient unit 3D"},
    {&key_lightingUnit3D, "key_lightingUnit3D", "lighting unit 3D"},
    {&key_texture3D, "key_texture3D", "TextureFileName"},
    {&key_transformUnit3D, "key_transformUnit3D", "transform unit 3D"},
    {&key_styleGradientIsEnabled, "key_styleGradientIsEnabled", "gradient enabled"},
    {&key_styleGradientCompositeOperation, "key_styleGradientCompositeOperation", "gradient composite operation"},
    {&key_styleGradientOverlay, "key_styleGradientOverlay", "gradient overlay"},
    {&key_styleGradientOpacity, "key_styleGradientOpacity", "gradient opacity"},
    {&key_layerPreviewImage, "key_layerPreviewImage", "layer preview image"},
    {&key_transformSegmentCount, "key_transformSegmentCount", "transform segment count"},
    {&key_layerIsExtendedDimension, "key_layerIsExtendedDimension", "layer extdim"},
    {&key_bezierPathArray, "key_bezierPathArray", "layer bezier path array"},
    {&key_layerHeightMeter, "key_layerHeightMeter", "Height Meter"},
    {&key_colorUnit, "key_colorUnit", "color unit"},
    {&key_reflectionUnit3D, "key_reflectionUnit3D", "reflection unit 3D"},
    {&key_image, "key_image", "image"},
    {&key_imageTitle, "key_imageTitle", "image title"},
    {&key_styleTextureImage, "key_styleTextureImage", "texture image"},
    {&key_styleTextureAutoEnhance, "key_styleTextureAutoEnhance", "texture auto enhace"},
    {&key_styleShader, "key_styleShader", "shader"},
    {&key_styleStrokeColor1, "key_styleStrokeColor1", "stroke color 1"},
    {&key_styleStrokeColor2, "key_styleStrokeColor2", "stroke color 2"},
    {&key_styleCountStroke, "key_styleCountStroke", "count stroke"},
    {&key_styleWidthStroke, "key_styleWidthStroke", "width stroke"},
    {&key_styleStrokeSelectedIndex, "key_styleStrokeSelectedIndex", "stroke selected index"},
    {&key_styleStrokeWidthScale, "key_styleStrokeWidthScale", "stroke width scale"},
    {&ShapePBoardType, "ShapePBoardType", "Shape Pasteboard Type"},
    {&StyleTemplateURLPBoardType, "StyleTemplateURLPBoardType", "Style Template URL Pasteboard Type"},
    {&MaterialTemplatePBoardType, "MaterialTemplatePBoardType", "3DMaterialTemplatePasteBoard"},
    {&ContextFilenamesPBoardType, "ContextFilenamesPBoardType", "ContextFileNamesPBoardType"},
    {&StyleUnitPBoardType, "StyleUnitPBoardType", "StyleUnitPBoardType"},
};

// Compares each constant with the literal in its row. A wrong length or text is recorded and the
// loop goes on, so one run can report several changed strings.
TEST(ArchiveKeysTest, EveryConstantHoldsItsStoredString) {
  for (const ArchiveKeyCase& c : kCases) {
    // Comes first because strlen() on a null pointer is undefined. Unlike the two checks below, a
    // failure here leaves the test at once, and the rows after it are not compared in that run.
    ASSERT_NE(*c.constant, nullptr) << c.name;
    // Makes a difference visible that is hard to see in printed text. "document size" has 13
    // characters, so a constant with a blank added at the end would be reported as 14 against 13.
    EXPECT_EQ(std::strlen(*c.constant), std::strlen(c.expected)) << c.name;
    // Compares the characters. EXPECT_EQ on two C strings would compare their addresses, which may
    // differ for equal text. Case counts too, so "stroke list" would not pass for "Stroke List".
    EXPECT_STREQ(*c.constant, c.expected) << c.name;
  }
}

// Two constants with the same text would name the same entry, and a value stored under one could
// be read back through the other. The test above cannot notice that, because two rows that agree
// with their own expected text both pass, even when the texts are equal.
TEST(ArchiveKeysTest, NoTwoConstantsShareAString) {
  // Holds std::string so that entries are compared by content. A set of plain char pointers would
  // compare addresses and could miss equal text stored in two places. The one set covers the whole
  // table, so a pasteboard type may not repeat a document key either.
  std::set<std::string> seen;
  // insert() returns a pair whose second part is false when the text was already in the set. Whole
  // strings are compared, so "gradient color 1" and "gradient color 12" both go in although one
  // begins with the other. On a repeat, the message gives the later constant and the shared text;
  // the earlier constant has to be looked up in the table.
  for (const ArchiveKeyCase& c : kCases) EXPECT_TRUE(seen.insert(*c.constant).second) << c.name << " repeats " << *c.constant;
}

// These constants are numbers, so they cannot be rows of the string table and are checked on their
// own.
TEST(ArchiveKeysTest, VersionConstants) {
  // The value is 162, not the 2.0 that the name may suggest. Whole numbers of this size are held
  // exactly in floating point, so plain equality works without a tolerance.
  EXPECT_EQ(documentVersion_2_0, 162.0);
  // Larger than the 2_0 value, 527 against 162, so the two constants compare in the same order as
  // the versions in their names.
  EXPECT_EQ(documentVersion_3_0, 527.0);
}

}  // namespace
