#pragma once
// A 3D style lit and coloured for picture tests: the named default spots on
// and the material's colours (header only: only the programs that link the
// model include it).
#include <initializer_list>

#include "ArchiveKeys.h"
#include "Core3/VL3LightingUnit3D.h"
#include "Core3/VL3MaterialUnit3D.h"
#include "Core3/VL3StyleUnit3D.h"

namespace vltest {

inline void lightSpots(VL3LightingUnit3D& lighting, std::initializer_list<const char*> spots) {
  vl::Value lights = lighting.lightDictionary();
  vl::Dictionary& all = lights.mutableDictionary();
  vl::Value spotlights = all[key_lightSpotlights];
  for (const char* name : spots)
    if (spotlights.contains(name)) spotlights.mutableDictionary()[name].mutableDictionary()[key_lightState] = true;
  all[key_lightSpotlights] = spotlights;
  lighting.setLightDictionary(lights);
}

// Warm orange, lit from two sides.
inline void warmLitLook(VL3StyleUnit3D& style) {
  style.materialUnit()->setDiffuseColor(vl::Color::rgb(0.85, 0.6, 0.25, 1));
  style.materialUnit()->setAmbientColor(vl::Color::rgb(0.3, 0.2, 0.08, 1));
  lightSpots(*style.materialUnit()->lightingUnit(), {"Spot1", "Spot3"});
}

}  // namespace vltest
