/*
 * Gives the extern names of ArchiveKeys.h their text. The header has to be included here: a const
 * pointer at namespace scope has internal linkage in C++ unless an extern declaration came first,
 * and without it other sources would fail to link. The pointers are set from literals at compile
 * time, so static initialisers elsewhere can read them before main. Fields that are constexpr in
 * the header have no entry here, and adding one would be a redefinition.
 */
#include "ArchiveKeys.h"


// Document dictionary
const char* const key_documentSize = "document size";
const char* const key_documentUnits = "document units";
const char* const key_documentLayers = "layers";
const char* const key_documentGroupSelection = "group selection";
// Belongs to the document; the layer's own field is "colorize", a constexpr in the header.
const char* const key_documentColorizeLayers = "colorize layers";

// Colourise values (document and layer dictionaries)
const char* const key_styleHueAngle = "hue angle";
// The three colourise texts carry no "document" or "layer" prefix, since both dictionaries use
// them; a change here would reach both.
const char* const key_styleColorSaturation = "color saturation";
const char* const key_styleColorBrightness = "color brightness";

// Every unit dictionary
const char* const key_unitName = "unit name";

// Layer dictionary
const char* const key_layerVersion = "layer version";
// "is3D" is one word in the text, while other fields put spaces between their words.
const char* const key_is3D = "layer is3D";
const char* const key_layerOrigin = "layer origin";
const char* const key_size3DScale = "layer size3DScale";
const char* const key_layerSize = "layer size";
const char* const key_layerAngle = "layer angle";
// The two flips are separate fields, so a layer can be mirrored on one axis or on both.
const char* const key_layerFlipX = "layer flip x";
const char* const key_layerFlipY = "layer flip y";
const char* const key_layerVisible = "layer visible";
const char* const key_layerOpacity = "layer opacity";
// Composite operations have four texts: this one, the plain "composite operation" of the shadow
// units, and those prefixed "glow" and "gradient". They are not interchangeable.
const char* const key_layerCompositeOperation = "layer composite operation";
const char* const key_layerTag = "layer tag";
const char* const key_layerTitle = "layer title";
// The value is itself a dictionary, whose two inner names are constexpr in the header.
const char* const key_layerOutsidePicture = "layer outside picture";
const char* const key_layerLocked = "layer locked";
const char* const key_dataSource = "data source";
// The 2D and 3D providers have a field each, as do the two style units below, so both sets can sit
// side by side in one layer.
const char* const key_dataProvider2D = "dataProvider 2D";
const char* const key_dataProvider3D = "dataProvider 3D";
const char* const key_styleUnit = "style unit";
const char* const key_styleUnit3D = "style unit 3D";

// Content sources
const char* const key_sourceType = "layer source type";
// The same text as the header's key_outsidePicturePath; the two stay apart because they are used
// in different dictionaries.
const char* const key_path = "path";
const char* const key_isBezierPathPlaceholder = "isBezierPathPlaceholder";
const char* const key_text = "text";
// Written with capitals, unlike the fields around it; a lookup by exact text needs them.
const char* const key_customFontNames = "Custom Font Names";
// Not the same field as "path" above.
const char* const key_image_path = "image path";
const char* const key_shapeParam1 = "shape param 1";
const char* const key_shapeParam2 = "shape param 2";
const char* const key_sourceElement = "source element";

// 2D data provider
const char* const key_transformUnit = "transform unit";
// The constant's name and its text share no wording, so look for "composition in effect" when
// reading a stored dictionary.
const char* const key_styleTexturePostEffect = "composition in effect";

// 2D warp unit and spline envelope
const char* const key_transformType = "transform type";
const char* const key_transformFactor1 = "transform factor 1";
const char* const key_transformFactor2 = "transform factor 2";
const char* const key_transformSplines = "transform splines";
const char* const key_transformCountSplines = "transform count splines";
// The stored text is "transform count points"; the constant's own spelling never reaches a
// document.
const char* const key_tramsformCountPoints = "transform count points";
const char* const key_transformMiddleSpline = "transform middle spline";
const char* const key_transformUpSpline = "transform up spline";
const char* const key_transformDownSpline = "transform down spline";

// 2D style
const char* const key_styleIsFill = "fill";
// Four texts lie close together: "fill", "filling type", "fill with solid color" and, in the
// gradient group, "fill color". Each is a field of its own.
const char* const key_styleFillingType = "filling type";
const char* const key_styleFillWithSolidColor = "fill with solid color";
const char* const key_styleColorizeColor = "colorize color";
const char* const key_gradientUnit = "gradient unit";
const char* const key_textureUnit = "texture unit";
const char* const key_shaderUnit = "shader unit";
const char* const key_strokeUnit = "stroke unit";
const char* const key_shadowUnit = "shadow unit";
const char* const key_innerShadowUnit = "inner shadow unit";
const char* const key_glowUnit = "glow unit";
const char* const key_maskUnit = "mask unit";
// Distinct from "is inner shadow" further down, which belongs to the shadow units' own group.
const char* const key_shadowIsShadow = "shadow is shadow";
const char* const key_shadowType = "shadow type";
// Begins with the whole of the texture unit's "texture dataRef", so a search by prefix finds both
// fields.
const char* const key_styleTextureNameInPackage = "texture dataRef In Package";

// 2D unit base
const char* const key_styleEffectScaleFactor = "effect scale factor";

// Gradient unit
const char* const key_styleFillColor = "fill color";
const char* const key_styleGradientType = "gradient type";
const char* const key_styleGradientControl = "gradient control";
const char* const key_styleGradientOffset = "gradient offset";
const char* const key_styleGradientAngle = "gradient angle";
const char* const key_styleGradientColor1 = "gradient color 1";
const char* const key_styleGradientColor2 = "gradient color 2";
const char* const key_styleGradientColor12 = "gradient color 12";
// Differs from the entry above by the word "is" alone: that one names the colour pair, this one
// the flag.
const char* const key_styleGradientIsColor12 = "gradient is color 12";
const char* const key_styleGradientMidpoint = "gradient midpoint";

// Texture unit
const char* const key_styleTextureType = "texture type";
const char* const key_styleTextureScale = "texture scale";
const char* const key_styleTexturePhase = "texture phase";
const char* const key_styleTextureAngle = "texture angle";
const char* const key_styleTextureKeyColor = "texture key color";
const char* const key_styleTextureDataRef = "texture dataRef";
// The text leaves out the word "photo" that the constant has.
const char* const key_styleTextureApplyPhotoEffect = "texture apply effect";

// Shading unit
const char* const key_styleShaderCategory = "shader category";
const char* const key_styleShaderFile = "shader file";
const char* const key_styleShaderTitle = "shader title";
const char* const key_styleShaderRadiusHFFM = "shader radiusHFFM";
const char* const key_styleShaderAngleHue = "shader angleHue";
const char* const key_styleShaderRotate = "shader rotate";
const char* const key_styleShaderShape = "shader shape";

// Stroke unit
const char* const key_styleStrokeList = "Stroke List";
// The plain "stroke" is a separate field from "Stroke List", whose capitals also count.
const char* const key_styleIsStroke = "stroke";
const char* const key_styleStrokeWidthEtalon = "stroke width etalon";

// Shadow and inner shadow units
const char* const key_shadowColor = "shadow color";
const char* const key_shadowBlur = "shadow blur";
const char* const key_shadowDistance = "shadow distance";
const char* const key_shadowAngle = "shadow angle";
const char* const key_shadowIsInnerShadow = "is inner shadow";
// Has no shadow prefix, although it stands in the shadow group.
const char* const key_compositeOperation = "composite operation";

// Glow unit
const char* const key_glowColor = "glow color";
const char* const key_glowIsTint = "glow is tint";
const char* const key_glowTintColor = "glow tint color";
const char* const key_glowBlur = "glow blur";
const char* const key_glowWidth = "glow width";
const char* const key_glowCompositeOperation = "glow composite operation";

// Mask unit
const char* const key_styleMaskDataRef = "mask data ref";
const char* const key_styleMaskScale = "mask scale";
const char* const key_styleMaskAngle = "mask angle";
const char* const key_styleMaskOffset = "mask offset";
const char* const key_styleMaskBrightness = "mask brightness";
const char* const key_styleMaskContrast = "mask contrast";
const char* const key_styleMaskIsInverse = "mask is inverse";

// 3D style, its units and the 3D data provider
const char* const key_materialUnit3D = "material unit 3D";
// Differs from the 2D "glow unit" by its ending; the shadow and gradient units follow the same
// pattern.
const char* const key_glowUnit3D = "glow unit 3D";
const char* const key_shadowUnit3D = "shadow unit 3D";
// Stored letter for letter as "camera unitr 3D"; any other spelling would miss the camera unit in
// existing documents.
const char* const key_cameraUnit3D = "camera unitr 3D";
const char* const key_focusUnit3D = "focus blur unit 3D";
const char* const key_gradientUnit3D = "gradient unit 3D";
const char* const key_lightingUnit3D = "lighting unit 3D";
// The same text as key_materialTextureFileName in the header, so the two names reach one field if
// used on the same dictionary.
const char* const key_texture3D = "TextureFileName";
const char* const key_transformUnit3D = "transform unit 3D";
// This and the next three share the "gradient" prefix with the 2D unit's fields, so a new gradient
// field must avoid the texts of both groups.
const char* const key_styleGradientIsEnabled = "gradient enabled";
const char* const key_styleGradientCompositeOperation = "gradient composite operation";
const char* const key_styleGradientOverlay = "gradient overlay";
const char* const key_styleGradientOpacity = "gradient opacity";

// 3D transform unit, 3D data provider, camera and lighting units, light dictionary
const char* const key_transformUnit3DType = "TransformType";
// From here the texts are mostly joined words with capitals instead of spaced lower case.
const char* const key_cameraNearClipDistance = "NearClipDistance";
const char* const key_cameraFarClipDistance = "FarClipDistance";
const char* const key_cameraAspectRatio = "AspectRatio";
const char* const key_cameraYawFixed = "YawFixed";
const char* const key_cameraFixedYawAxis = "FixedYawAxis";
const char* const key_cameraPosition = "Position";
const char* const key_cameraOrientation = "Orientation";
const char* const key_cameraParallelProjection = "ParallelProjection";
const char* const key_lightingBrightness = "Brightness";
const char* const key_lightingAmbientLightColor = "AmbientLightColor";
const char* const key_lightingLightDictionary = "LightDictionary";
const char* const key_lightSpotlights = "Spotlights";
const char* const key_lightDirectionalLight = "DirectionalLight";
// Lower case, as are "angle", "height" and "name" below, among capitalised neighbours.
const char* const key_lightState = "state";
const char* const key_lightDiffuseColor = "DiffuseColor";
const char* const key_lightSpecularColor = "SpecularColor";
// The position is held as three separate fields, not as one point.
const char* const key_lightX = "X";
const char* const key_lightY = "Y";
const char* const key_lightZ = "Z";
const char* const key_lightOppositeSide = "OppositeSide";
const char* const key_lightAngle = "angle";
const char* const key_lightHeight = "height";
const char* const key_lightShadow = "Shadow";
// Attenuation takes four fields, one for the range and three for the coefficients.
const char* const key_lightAttenuationRange = "AttenuationRange";
const char* const key_lightAttenuationConstant = "AttenuationConstant";
const char* const key_lightAttenuationLinear = "AttenuationLinear";
const char* const key_lightAttenuationQuadratic = "AttenuationQuadratic";
const char* const key_lightName = "name";

// Sample-effect files
const char* const key_layerPreviewImage = "layer preview image";

// Reserved: defined, read or written by no record of the current format
const char* const key_transformSegmentCount = "transform segment count";
// These texts stay taken: giving one to a new field would mix its meaning with the reserved one.
const char* const key_layerIsExtendedDimension = "layer extdim";
const char* const key_bezierPathArray = "layer bezier path array";
const char* const key_layerHeightMeter = "Height Meter";
const char* const key_colorUnit = "color unit";
const char* const key_reflectionUnit3D = "reflection unit 3D";
const char* const key_image = "image";
const char* const key_imageTitle = "image title";
const char* const key_styleTextureImage = "texture image";
// The last word is stored as "enhace", exactly as written.
const char* const key_styleTextureAutoEnhance = "texture auto enhace";
const char* const key_styleShader = "shader";
const char* const key_styleStrokeColor1 = "stroke color 1";
const char* const key_styleStrokeColor2 = "stroke color 2";
const char* const key_styleCountStroke = "count stroke";
const char* const key_styleWidthStroke = "width stroke";
const char* const key_styleStrokeSelectedIndex = "stroke selected index";
const char* const key_styleStrokeWidthScale = "stroke width scale";

// Pasteboard types
const char* const ShapePBoardType = "Shape Pasteboard Type";
// A drag or paste works when both sides name the same type, so source and target should share
// these constants instead of repeating the text.
const char* const StyleTemplateURLPBoardType = "Style Template URL Pasteboard Type";
const char* const MaterialTemplatePBoardType = "3DMaterialTemplatePasteBoard";
// The text has a capital N in "FileNames", where the constant has a small one.
const char* const ContextFilenamesPBoardType = "ContextFileNamesPBoardType";
const char* const StyleUnitPBoardType = "StyleUnitPBoardType";
