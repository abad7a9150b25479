/*
 * Holds the vocabulary shared by the code that writes the stored dictionaries and the code that
 * reads them. An extern key gets its text in ArchiveKeys.cpp, so adding one takes a line in both
 * places; an inline constexpr key is complete here. The split matters to includers: the value of
 * an extern pointer is not a constant expression outside its own source, so it could not define a
 * constexpr member. The two build numbers split documents into three ranges: below 162 loads
 * empty, 162 to 526 is read in an older layer format, and 527 upwards is the current one.
 */
#pragma once
// The names of every field of the stored dictionaries (document, layer,
// sources, providers, styles and units), the document-version constants and
// the pasteboard type names of the content browsers. The strings are part of
// the file format: never change one. A field that is also a property key
// is a constexpr here, and the class's Keys member is defined from it.

// Oldest build whose documents are read; below it a document loads empty.
inline constexpr double documentVersion_2_0 = 162;
// First build of the current layer-dictionary format; units and content
// sources built from a dictionary read it as this build.
inline constexpr double documentVersion_3_0 = 527;


// Document dictionary
extern const char* const key_documentSize;
extern const char* const key_documentUnits;
extern const char* const key_documentLayers;
extern const char* const key_documentGroupSelection;
// The document's counterpart of the layer's key_styleColorize; the texts differ, "colorize layers"
// against "colorize".
extern const char* const key_documentColorizeLayers;

// Colourise values (document and layer dictionaries)
extern const char* const key_styleHueAngle;
// Used for documents and layers alike, so which object a value belongs to follows from the
// dictionary that holds it, not from the key.
extern const char* const key_styleColorSaturation;
extern const char* const key_styleColorBrightness;

// Every unit dictionary
extern const char* const key_unitName;

// Layer dictionary
extern const char* const key_layerVersion;
// Tells the two kinds of layer apart; the provider and style keys further down come in a 2D and a
// 3D form to match.
extern const char* const key_is3D;
extern const char* const key_layerOrigin;
// Kept apart from key_layerSize, so the 3D scale and the size are stored independently.
extern const char* const key_size3DScale;
extern const char* const key_layerSize;
extern const char* const key_layerAngle;
extern const char* const key_layerFlipX;
extern const char* const key_layerFlipY;
extern const char* const key_layerVisible;
extern const char* const key_layerOpacity;
extern const char* const key_layerCompositeOperation;
extern const char* const key_layerTag;
extern const char* const key_layerTitle;
// A picture outside the program's folders that an older layer names: {"path", "allowed"}.
extern const char* const key_layerOutsidePicture;
// Used inside the dictionary stored under key_layerOutsidePicture, not in the layer dictionary
// itself. Its text equals that of key_path.
inline constexpr const char* key_outsidePicturePath = "path";
// Stands beside the path, so a picture's location can be kept whether or not it is allowed.
inline constexpr const char* key_outsidePictureAllowed = "allowed";
extern const char* const key_layerLocked;
extern const char* const key_dataSource;
extern const char* const key_dataProvider2D;
extern const char* const key_dataProvider3D;
extern const char* const key_styleUnit;
// A separate field from key_styleUnit, so reading one style says nothing about the other.
extern const char* const key_styleUnit3D;
// A constexpr among extern neighbours because it is also a property key, so ArchiveKeys.cpp has no
// line for it.
inline constexpr const char* key_styleColorize = "colorize";

// Content sources
extern const char* const key_sourceType;
extern const char* const key_path;
extern const char* const key_isBezierPathPlaceholder;
extern const char* const key_text;
extern const char* const key_customFontNames;
// Content sources have two path fields, this one and key_path, with different texts.
extern const char* const key_image_path;
inline constexpr const char* key_shape = "shape";
// The two shape parameters are extern while key_shape is constexpr: the shape is a property key as
// well as a stored field.
extern const char* const key_shapeParam1;
extern const char* const key_shapeParam2;
extern const char* const key_sourceElement;

// 2D data provider
extern const char* const key_transformUnit;
extern const char* const key_styleTexturePostEffect;

// 2D warp unit and spline envelope
extern const char* const key_transformType;
// Spelt "transform factor 1" in the file; the 3D transform unit has its own "factor1", so the two
// sets cannot be swapped.
extern const char* const key_transformFactor1;
extern const char* const key_transformFactor2;
extern const char* const key_transformSplines;
// The two counts are stored beside the splines as fields of their own, so code that changes the
// splines has to keep them in step.
extern const char* const key_transformCountSplines;
extern const char* const key_tramsformCountPoints;
// The middle, up and down splines each have a field as well, apart from the general
// key_transformSplines.
extern const char* const key_transformMiddleSpline;
extern const char* const key_transformUpSpline;
extern const char* const key_transformDownSpline;

// 2D style
extern const char* const key_styleIsFill;
extern const char* const key_styleFillingType;
// Says how to fill, while the colour itself is under key_styleFillColor in the gradient group.
extern const char* const key_styleFillWithSolidColor;
extern const char* const key_styleColorizeColor;
// The unit keys from here to key_maskUnit name nested dictionaries; the fields inside them are
// listed in the groups below.
extern const char* const key_gradientUnit;
extern const char* const key_textureUnit;
extern const char* const key_shaderUnit;
extern const char* const key_strokeUnit;
extern const char* const key_shadowUnit;
extern const char* const key_innerShadowUnit;
extern const char* const key_glowUnit;
extern const char* const key_maskUnit;
// Belongs to the style. The shadow units have their own key_shadowIsInnerShadow, with another
// text.
extern const char* const key_shadowIsShadow;
extern const char* const key_shadowType;
extern const char* const key_styleTextureNameInPackage;

// 2D unit base
extern const char* const key_styleEffectScaleFactor;

// Gradient unit
extern const char* const key_styleFillColor;
extern const char* const key_styleGradientType;
extern const char* const key_styleGradientControl;
extern const char* const key_styleGradientOffset;
extern const char* const key_styleGradientAngle;
extern const char* const key_styleGradientColor1;
extern const char* const key_styleGradientColor2;
// The pair of colours has one field here besides the two single ones above, and
// key_styleGradientIsColor12 is the flag that goes with it.
extern const char* const key_styleGradientColor12;
extern const char* const key_styleGradientIsColor12;
extern const char* const key_styleGradientMidpoint;

// Texture unit
extern const char* const key_styleTextureType;
extern const char* const key_styleTextureScale;
extern const char* const key_styleTexturePhase;
extern const char* const key_styleTextureAngle;
extern const char* const key_styleTextureKeyColor;
// The style has a similar field, key_styleTextureNameInPackage, whose text is this one followed by
// "In Package".
extern const char* const key_styleTextureDataRef;
extern const char* const key_styleTextureApplyPhotoEffect;

// Shading unit
extern const char* const key_styleShaderCategory;
extern const char* const key_styleShaderFile;
extern const char* const key_styleShaderTitle;
// The text keeps the capitals of "radiusHFFM"; "angleHue" in the next one is mixed in the same
// way.
extern const char* const key_styleShaderRadiusHFFM;
extern const char* const key_styleShaderAngleHue;
extern const char* const key_styleShaderRotate;
extern const char* const key_styleShaderShape;

// Stroke unit
extern const char* const key_styleStrokeList;
// The switch for stroking, stored apart from the list, so the list can be kept while stroking is
// off.
extern const char* const key_styleIsStroke;
extern const char* const key_styleStrokeWidthEtalon;

// Shadow and inner shadow units
extern const char* const key_shadowColor;
extern const char* const key_shadowBlur;
extern const char* const key_shadowDistance;
extern const char* const key_shadowAngle;
extern const char* const key_shadowIsInnerShadow;
// Unprefixed, and so easy to take for a general width; the glow unit uses "glow width" and the
// reserved stroke field "width stroke".
inline constexpr const char* key_width = "width";
// A plain text without "shadow"; the layer, glow and 3D gradient operations have prefixed ones.
extern const char* const key_compositeOperation;

// Glow unit
inline constexpr const char* key_isGlow = "isGlow";
extern const char* const key_glowColor;
extern const char* const key_glowIsTint;
// The tint has a flag of its own above, so this colour can be stored without being in use.
extern const char* const key_glowTintColor;
extern const char* const key_glowBlur;
extern const char* const key_glowWidth;
extern const char* const key_glowCompositeOperation;

// Mask unit
inline constexpr const char* key_styleIsMask = "isMask";
// The on/off field of the mask is the constexpr "isMask" above; this and the rest are extern and
// describe the mask itself.
extern const char* const key_styleMaskDataRef;
extern const char* const key_styleMaskScale;
extern const char* const key_styleMaskAngle;
extern const char* const key_styleMaskOffset;
extern const char* const key_styleMaskBrightness;
extern const char* const key_styleMaskContrast;
extern const char* const key_styleMaskIsInverse;

// 3D style, its units and the 3D data provider
extern const char* const key_materialUnit3D;
// The texts of the 3D units end in "3D", which keeps them apart from the 2D units of the same
// kind.
extern const char* const key_glowUnit3D;
extern const char* const key_shadowUnit3D;
extern const char* const key_cameraUnit3D;
extern const char* const key_focusUnit3D;
extern const char* const key_gradientUnit3D;
extern const char* const key_lightingUnit3D;
// Has the same text as key_materialTextureFileName below, so a change to either would have to be
// made in both places.
extern const char* const key_texture3D;
extern const char* const key_transformUnit3D;
extern const char* const key_styleGradientIsEnabled;
// Used with the 3D style; the 2D gradient unit's group has no composite operation, overlay or
// opacity field.
extern const char* const key_styleGradientCompositeOperation;
extern const char* const key_styleGradientOverlay;
extern const char* const key_styleGradientOpacity;

// 3D shadow, 3D glow and focus units
inline constexpr const char* key_shadow3DShow = "ShowShadow3D";
// The five shadow fields after the switch begin with "Shadow3D", while the switch puts "Show"
// first.
inline constexpr const char* key_shadow3DColor = "Shadow3DColor";
inline constexpr const char* key_shadow3DBlur = "Shadow3DBlur";
inline constexpr const char* key_shadow3DAttenuation = "Shadow3DAttenuation";
inline constexpr const char* key_shadow3DPosition = "Shadow3DPosition";
inline constexpr const char* key_shadow3DType = "Shadow3DType";
// The constants say glow3D but the texts say "GlowEffect"; search a stored dictionary for the
// latter.
inline constexpr const char* key_glow3DShow = "ShowGlowEffect";
inline constexpr const char* key_glow3DWidth = "GlowEffectWidth";
inline constexpr const char* key_glow3DBrightness = "GlowEffectBrightness";
inline constexpr const char* key_glow3DOpacity = "GlowEffectOpacity";
// The effect and its width are separate fields, and the depth is stored as "FocusDepth", without
// "Blur".
inline constexpr const char* key_focus3DBlurEffect = "FocusBlurEffect";
inline constexpr const char* key_focus3DBlurEffectWidth = "FocusBlurEffectWidth";
inline constexpr const char* key_focus3DDepth = "FocusDepth";

// 3D transform unit, 3D data provider, camera and lighting units, light dictionary
extern const char* const key_transformUnit3DType;
// Short, uncapitalised texts, as in the provider fields below; the unit's type above is
// capitalised as "TransformType".
inline constexpr const char* key_transformUnit3DFactor1 = "factor1";
inline constexpr const char* key_transformUnit3DFactor2 = "factor2";
inline constexpr const char* key_dataProvider3DDepth = "depth";
inline constexpr const char* key_dataProvider3DChamfer = "chamfer";
// Capitals inside the word count: "sourceScale" and "chamferShape" are written as one word.
inline constexpr const char* key_dataProvider3DSourceScale = "sourceScale";
inline constexpr const char* key_dataProvider3DChamferShape = "chamferShape";
inline constexpr const char* key_dataProvider3DThickness = "thickness";
extern const char* const key_cameraNearClipDistance;
extern const char* const key_cameraFarClipDistance;
extern const char* const key_cameraAspectRatio;
extern const char* const key_cameraYawFixed;
extern const char* const key_cameraFixedYawAxis;
// The one constexpr among the camera fields; defining it in ArchiveKeys.cpp as its neighbours are
// would not compile.
inline constexpr const char* key_cameraFOVy = "FOVy";
extern const char* const key_cameraPosition;
extern const char* const key_cameraOrientation;
extern const char* const key_cameraParallelProjection;
extern const char* const key_lightingBrightness;
extern const char* const key_lightingAmbientLightColor;
// Names the dictionary of lights, whose own fields are the key_light names that follow.
extern const char* const key_lightingLightDictionary;
extern const char* const key_lightSpotlights;
// The directional light has its own field beside the spotlights, so code that walks one of them
// does not reach the other.
extern const char* const key_lightDirectionalLight;
extern const char* const key_lightState;
extern const char* const key_lightDiffuseColor;
extern const char* const key_lightSpecularColor;
extern const char* const key_lightX;
extern const char* const key_lightY;
extern const char* const key_lightZ;
extern const char* const key_lightOppositeSide;
extern const char* const key_lightAngle;
extern const char* const key_lightHeight;
extern const char* const key_lightShadow;
extern const char* const key_lightAttenuationRange;
// The constant, linear and quadratic terms are stored one by one, next to the range and not
// derived from it.
extern const char* const key_lightAttenuationConstant;
extern const char* const key_lightAttenuationLinear;
extern const char* const key_lightAttenuationQuadratic;
extern const char* const key_lightName;

// Sample-effect files
extern const char* const key_layerPreviewImage;

// Reserved: defined, read or written by no record of the current format
extern const char* const key_transformSegmentCount;
// These names are still declared and defined, so removing one means taking out the line here and
// the one in ArchiveKeys.cpp together.
extern const char* const key_layerIsExtendedDimension;
extern const char* const key_bezierPathArray;
extern const char* const key_layerHeightMeter;
extern const char* const key_colorUnit;
extern const char* const key_reflectionUnit3D;
extern const char* const key_image;
extern const char* const key_imageTitle;
extern const char* const key_styleTextureImage;
extern const char* const key_styleTextureAutoEnhance;
extern const char* const key_styleShader;
// Single colours and a count of strokes, a different shape of data from the key_styleStrokeList in
// use.
extern const char* const key_styleStrokeColor1;
extern const char* const key_styleStrokeColor2;
extern const char* const key_styleCountStroke;
extern const char* const key_styleWidthStroke;
extern const char* const key_styleStrokeSelectedIndex;
extern const char* const key_styleStrokeWidthScale;

// Pasteboard types
extern const char* const ShapePBoardType;
// These identify dragged or copied data rather than fields of a dictionary. Compare them by
// contents, since equal text at two addresses is not an equal pointer.
extern const char* const StyleTemplateURLPBoardType;
extern const char* const MaterialTemplatePBoardType;
extern const char* const ContextFilenamesPBoardType;
extern const char* const StyleUnitPBoardType;

// 3D material unit and its preset files
inline constexpr const char* key_materialBuildVersion = "BuildVersion";
// A material carries two version fields, this one and the build version above; reading one does
// not give the other.
inline constexpr const char* key_materialSerializationVersion = "SerializationVersion";
inline constexpr const char* key_materialTemplate = "MaterialTemplate";
// The three light colours have texts ending in "ColorData", as do the two offset colours below;
// the ending is part of the key.
inline constexpr const char* key_materialAmbientColorData = "AmbientColorData";
inline constexpr const char* key_materialDiffuseColorData = "DiffuseColorData";
inline constexpr const char* key_materialSpecularColorData = "SpecularColorData";
inline constexpr const char* key_materialTextureFileName = "TextureFileName";
inline constexpr const char* key_materialTexturePan = "TexturePan";
inline constexpr const char* key_materialTextureScale = "TextureScale";
inline constexpr const char* key_materialTextureAngle = "TextureAngle";
// An offset colour for the texture; the environment has its own under
// key_materialEnvironmentOffsetColorData.
inline constexpr const char* key_materialTextureOffsetColorData = "TextureOffsetColorData";
// The flag is separate from the file name below, so a name can be stored while the environment is
// off.
inline constexpr const char* key_materialHasEnvironment = "HasEnvironment";
inline constexpr const char* key_materialEnvironmentFileName = "EnvironmentFileName";
inline constexpr const char* key_materialEnvironmentPower = "EnvironmentPower";
inline constexpr const char* key_materialEnvironmentAngle = "EnvironmentAngle";
inline constexpr const char* key_materialEnvironmentOffsetColorData = "EnvironmentOffsetColorData";
inline constexpr const char* key_materialEnvironmentBlendMode = "EnvironmentBlendMode";
// The normal map and the bump fields lie apart: the file and scale say "NormalMap", the strength
// and the flag further down say "Bump".
inline constexpr const char* key_materialNormalMapFileName = "NormalMapFileName";
inline constexpr const char* key_materialBumpPower = "BumpPower";
inline constexpr const char* key_materialNormalMapScale = "NormalMapScale";
// The switch; the gradient itself is under the next key, whose text is the same without "Show".
inline constexpr const char* key_materialShowToonGradient = "ShowToonGradient";
inline constexpr const char* key_materialToonGradient = "ToonGradient";
// There are three glossiness fields: this one for the model, and one each for the environment and
// the normal map.
inline constexpr const char* key_materialModelGlossiness = "ModelGlossiness";
inline constexpr const char* key_materialGlassTransparency = "GlassTransparency";
inline constexpr const char* key_materialEnvironmentGlossiness = "EnvironmentGlossiness";
inline constexpr const char* key_materialHasBumpMap = "HasBumpMap";
inline constexpr const char* key_materialNormalGlossiness = "NormalGlossiness";
// The text is longer than the constant suggests: "Material3DDisplayName", not "DisplayName".
inline constexpr const char* key_materialDisplayName = "Material3DDisplayName";
inline constexpr const char* key_materialReflectionMapFileName = "ReflectionMapFileName";
// Follows the environment's pattern of a flag beside a file name, so the two have to be read
// together.
inline constexpr const char* key_materialHasReflectionMap = "HasReflectionMap";
// The preview of a material; sample-effect files use key_layerPreviewImage, with a different text.
inline constexpr const char* key_materialPreviewImageData = "PreviewImageData";
