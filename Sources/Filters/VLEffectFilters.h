#pragma once
// Registration of the program's effect filters with the image-filter engine.
// Each class registers itself when it is first used (its initialize(), which
// its constructor calls too); code that creates the filters by name before
// touching any class calls registerFilters() once.
namespace VLEffectFilters {

// Registers "VLGlowFilter", "VLInnerShadowFilter", "VLColorHSBAdjustFilter",
// "VLKeyColorFilter", "VLCircleCreatorFilter", "VLBlendWithMask",
// "VLScreenColorFilter", "VLExtentStroke", "TransparentGifFilter",
// "VLSpecularFilterNew", "CustomShaderFilter", "ConusFilter" and "VLShadingFilter".
void registerFilters();

}  // namespace VLEffectFilters
