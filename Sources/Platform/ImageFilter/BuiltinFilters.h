#pragma once
// Registration of the built-in filters (used by Filter's registry) and the
// helpers the built-in groups share to describe their inputs.
#include "Platform/ImageFilter/Filter.h"

namespace vl::builtin {

FilterInputAttribute image(const char* key = "inputImage");
FilterInputAttribute scalar(const char* key, double def, Value min, Value max, Value sliderMin, Value sliderMax,
                            Value identity = Value(), const char* type = "CIAttributeTypeScalar");
FilterInputAttribute color(const char* key, double r, double g, double b, double a);
FilterInputAttribute vector(const char* key, std::vector<double> def, const char* type = "");
FilterInputAttribute transform(const char* key = "inputTransform");

void add(const char* name, const char* displayName, std::vector<std::string> categories,
         std::vector<FilterInputAttribute> inputs, std::function<FilterImagePtr(const Filter&)> output);

void registerGeometryFilters();
void registerColorFilters();
void registerCompositingFilters();
void registerStylizeFilters();

// Luminance of a premultiplied pixel (Rec. 709 weights).
inline float luminance(const Pixel& p) { return 0.2126f * p.r + 0.7152f * p.g + 0.0722f * p.b; }

}  // namespace vl::builtin
