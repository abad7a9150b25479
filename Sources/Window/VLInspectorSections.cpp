/*
 * Chooses the inspector sections for a layer from its data source, its 2D or 3D kind and its tag,
 * and finds the header details of a section in a constant table. The identifier strings link the
 * functions: they fill the ordered list, key the table and serve as the remembered choice that is
 * turned back into a list index. No state is kept between calls.
 */
#include "Window/VLInspectorSections.h"

#include <array>

#include "Core3/VL3DataSource.h"
#include "Core3/VL3Layer.h"

namespace VLInspectorSections {

namespace {

using T = Target;
// Found by identifier, so the row order here does not set the order in the panel. A row has a
// check action exactly when its check button is on.
constexpr std::array<Description, 12> kDescriptions = {{
    {Text, "Text", false, false, T::None, ""},
    {Fill, "Fill", true, false, T::StyleInspector2D, "fillMode:"},
    {Stroke, "Stroke", true, false, T::StyleInspector2D, "strokeControls:"},
    {Effects, "Effects", false, false, T::StyleInspector2D, ""},
    {Mask, "Mask", true, false, T::StyleInspector2D, "toggleMask:"},
    {Misc, "Geometry", false, false, T::None, ""},
    {Materials, "Material", false, true, T::MaterialInspector3D, ""},
    {Effects3D, "Effects", false, false, T::StyleInspector2D, ""},
    {Mask3D, "Mask", true, false, T::MaterialInspector3D, "toggleMask3D:"},
    {Geometry, "Geometry", false, false, T::None, ""},
    {SettingsPermit3D, "Settings", false, false, T::None, ""},
    {SettingsPermit2D, "Settings", false, false, T::None, ""},
}};

}  // namespace

QStringList identifiersForLayer(const VL3Layer* layer, bool authoringEdition) {
  QStringList sections;
  if (!layer) return sections;
  const auto& source = layer->dataSource();
  if (source && source->sourceType() == VL3DataSource::Text) sections << Text;
  if (layer->is3D()) {
    sections << Materials << Effects3D << Mask3D << Geometry;
    if (authoringEdition) sections << SettingsPermit3D;
  } else {
    const long long tag = layer->tag();
    // A 2D layer with tag 0 and no text source gets FILL, STROKE, EFFECTS, MASK, MISC; with tag
    // 101 the list starts at STROKE.
    if (tag != kLightEffectsImageTag && tag != kPlainImageTag) sections << Fill;
    sections << Stroke << Effects << Mask << Misc;
    if (authoringEdition) sections << SettingsPermit2D;
  }
  return sections;
}

const Description* descriptionForIdentifier(const QString& identifier) {
  // The result points into the constant table, so it stays valid and the caller does not own it.
  for (const Description& description : kDescriptions)
    if (identifier == QLatin1String(description.identifier)) return &description;
  return nullptr;
}

std::optional<int> sectionToExpand(const QStringList& sections, const std::optional<QString>& remembered,
                                   long long layerTag) {
  if (remembered) {
    const int index = int(sections.indexOf(*remembered));
    // A remembered section that this layer lacks opens nothing; it does not fall back to the
    // default below.
    if (index < 0) return std::nullopt;
    return index;
  }
  // For a 2D layer with tag 101 and no text source, index 2 is MASK. An empty or shorter list
  // gives no index.
  const int index = layerTag == kLightEffectsImageTag ? 2 : 0;
  if (index >= sections.size()) return std::nullopt;
  return index;
}

}  // namespace VLInspectorSections
