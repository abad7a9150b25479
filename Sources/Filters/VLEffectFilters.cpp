/*
 * Makes the effect filters available by name by running each class's own registration in turn. No
 * state is kept here, so a new filter class needs its header included and its initialize() added
 * to the list.
 */
#include "Filters/VLEffectFilters.h"

#include "Filters/ConusFilter.h"
#include "Filters/CustomShaderFilter.h"
#include "Filters/TransparentGifFilter.h"
#include "Filters/VLBlendWithMask.h"
#include "Filters/VLCircleCreatorFilter.h"
#include "Filters/VLColorHSBAdjustFilter.h"
#include "Filters/VLExtentStrokeFilter.h"
#include "Filters/VLGlowFilter.h"
#include "Filters/VLInnerShadowFilter.h"
#include "Filters/VLKeyColorFilter.h"
#include "Filters/VLScreenColorFilter.h"
#include "Filters/VLShadingFilter.h"
#include "Filters/VLSpecularFilterNew.h"

namespace VLEffectFilters {

void registerFilters() {
  VLGlowFilter::initialize();
  VLInnerShadowFilter::initialize();
  VLColorHSBAdjustFilter::initialize();
  VLKeyColorFilter::initialize();
  VLCircleCreatorFilter::initialize();
  VLBlendWithMask::initialize();
  VLScreenColorFilter::initialize();
  // Registered as "VLExtentStroke", which differs from the class name; lookups must use that
  // shorter string.
  VLExtentStrokeFilter::initialize();
  TransparentGifFilter::initialize();
  VLSpecularFilterNew::initialize();
  CustomShaderFilter::initialize();
  ConusFilter::initialize();
  VLShadingFilter::initialize();
}

}  // namespace VLEffectFilters
