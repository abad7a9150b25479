#pragma once
// The inspector accordion's sections: which sections a layer gets, in order,
// what each section's header shows, and which section opens when the
// accordion is rebuilt for a new selection.
#include <QString>
#include <QStringList>
#include <optional>

class VL3Layer;

namespace VLInspectorSections {

// Section identifiers.
inline constexpr const char* Text = "TEXT";
inline constexpr const char* Fill = "FILL";
inline constexpr const char* Stroke = "STROKE";
inline constexpr const char* Effects = "EFFECTS";
inline constexpr const char* Mask = "MASK";
inline constexpr const char* Misc = "MISC";
inline constexpr const char* Materials = "MATERIALS";
inline constexpr const char* Effects3D = "EFFECTS-3D";
inline constexpr const char* Mask3D = "MASK-3D";
inline constexpr const char* Geometry = "GEOMETRY";
inline constexpr const char* SettingsPermit3D = "SETTINGS-PERMIT-3D";
inline constexpr const char* SettingsPermit2D = "SETTINGS-PERMIT-2D";

// Keys of the section memory.
inline constexpr const char* MemoryKey2D = "2D";
inline constexpr const char* MemoryKey3D = "3D";

// Layer tags that change the sections.
inline constexpr long long kLightEffectsImageTag = 101;
inline constexpr long long kPlainImageTag = 102;

// Who a section's header switch and controls talk to.
enum class Target { None, StyleInspector2D, MaterialInspector3D };

struct Description {
  const char* identifier;
  const char* titleKey;  // localized from the default strings table
  bool checkButton;
  bool effectPreview;
  Target target;
  const char* checkAction;  // empty: none
};

// "TEXT" first for a text layer; then the 3D or the 2D sections ("FILL" left
// out for tags 101 and 102); with the authoring edition a settings section
// last. Empty without a layer.
QStringList identifiersForLayer(const VL3Layer* layer, bool authoringEdition);

// The header of a section; null for an identifier outside the table.
const Description* descriptionForIdentifier(const QString& identifier);

// The section to expand after a rebuild: the remembered identifier's index
// when the accordion has it, nothing when it does not; without a remembered
// identifier index 0, or 2 for a light-effects image layer (tag 101).
std::optional<int> sectionToExpand(const QStringList& sections, const std::optional<QString>& remembered,
                                   long long layerTag);

}  // namespace VLInspectorSections
