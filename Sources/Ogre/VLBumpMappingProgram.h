#pragma once
// The text of the fragment program "BumpMapping.fs" of the shared 3D
// material "Bump Mapping", served to the engine by VLOgreLoading.
#include <string_view>

namespace VLBumpMappingProgram {
std::string_view text();
}
