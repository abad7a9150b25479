/*
 * Holds the values that make up a 3D material (texture, environment picture, normal map,
 * reflection map, gloss, colours, lighting unit) and moves them between memory, property lists and
 * preset files. registerProperties exposes them by key, and the setters that do more than a plain
 * store write the member first, then invalidate the cache and announce the key. Naming a new
 * texture or environment picture also resets the values that depend on it, so callers, deserialize
 * above all, must set the picture before its dependents. saveToFile goes through serialize,
 * loadFromFile through deserialize, and copy chains the two. Offset colours and the preview are
 * worked out at the first request and kept; the preview comes from one maker function shared by
 * the whole process.
 */
#include "Core3/VL3MaterialUnit3D.h"

#include <QDir>
#include <QFileInfo>

#include <cmath>

#include "ArchiveKeys.h"
#include "Core3/VL3LightingUnit3D.h"
#include "Ogre/Core/QJOgreLock.h"
#include "Ogre/Listeners/VLCompositorListenerSupport.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/ConfinedPath.h"
#include "Platform/Foundation/KeyedArchive.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Graphics/BitmapImageRep.h"
#include "VLEnvironment.h"
#include "VLWorkspace.h"
#include "VelloraColorAdditions.h"
#include "VelloraImageAdditions.h"
#include "VelloraStringAdditions.h"

VL_DEFINE_OBJECT(VL3MaterialUnit3D, VL3CachedObject)

namespace {

using OptionalString = std::optional<std::string>;
using OptionalColor = std::optional<vl::Color>;

vl::Value valueOf(const OptionalString& s) { return s ? vl::Value(*s) : vl::Value(); }
// A value of another type, nil included, becomes "none", so setting nil by key clears the
// property.
OptionalString optionalString(const vl::Value& v) {
  return v.isString() ? OptionalString(v.stringValue()) : std::nullopt;
}
vl::Value valueOf(const OptionalColor& c) {
  return c ? vl::Value(std::make_shared<vl::ColorObject>(*c)) : vl::Value();
}
// The cast gives null for anything that is not a colour object, and null reads as no colour.
OptionalColor optionalColor(const vl::Value& v) {
  auto o = v.objectAs<vl::ColorObject>();
  return o ? OptionalColor(o->color()) : std::nullopt;
}

// Registers a property whose getter returns an optional string or colour, which maps to nil when
// empty. The getter and setter are member function pointers, so both lambdas can keep them by
// value and apply them to whatever object the registry passes in.
template <class G, class S>
void optionalProperty(vl::ClassInfo& info, const char* key, G getter, S setter) {
  info.add(
      key, [getter](const vl::Object& o) { return valueOf((static_cast<const VL3MaterialUnit3D&>(o).*getter)()); },
      [setter](vl::Object& o, const vl::Value& v) {
        using T = std::decay_t<decltype((static_cast<const VL3MaterialUnit3D&>(o).*getter)())>;
        // The decayed return type of the getter picks the conversion at compile time. Anything
        // that is not an optional string is taken as a colour, so a property of a third optional
        // type needs a branch of its own here and a matching valueOf.
        if constexpr (std::is_same_v<T, OptionalString>)
          (static_cast<VL3MaterialUnit3D&>(o).*setter)(optionalString(v));
        else
          (static_cast<VL3MaterialUnit3D&>(o).*setter)(optionalColor(v));
      });
}

vl::Value storedFloat(float f) { return vl::Value(static_cast<double>(f)); }

// A colour stored as keyed-archive data; a missing colour archives nil.
vl::Value storedColor(const OptionalColor& c) {
  if (c) return VelloraColorAdditions::archiveValueWithColor(*c);
  auto data = vl::KeyedArchive::archivedDataWithRootObject(vl::Value());
  return data ? vl::Value(*data) : vl::Value();
}

// A stored colour: none for nil, missing or unreadable data.
OptionalColor readColor(const vl::Value& stored) {
  // Both stored shapes are accepted, a string and archive data. The string test comes first
  // because the next line gives up on everything that is not data.
  if (stored.isString()) return VelloraColorAdditions::colorWithArchive(stored);
  if (!stored.isData()) return std::nullopt;
  return vl::KeyedArchive::unarchivedColor(stored.dataValue());
}

// A file name read from a stored dictionary: a relative path of plain
// components; anything else is logged and left out.
OptionalString storedFileName(const vl::Value& dictionary, const char* key) {
  const vl::Value& v = dictionary[key];
  if (!v.isString()) return std::nullopt;
  const std::string name = v.stringValue();
  // The name is later joined to folder paths, so it is checked here, once, before a setter sees
  // it. A refused name looks to the caller just like a missing one.
  if (!vl::ConfinedPath::isPlainRelativePath(name)) {
    VLLog("VL3MaterialUnit3D: the stored %s '%s' is no plain relative name and is left out", key, name.c_str());
    return std::nullopt;
  }
  return name;
}

// The file of a picture name: in the folders, else among the files of the
// open documents (where the engine finds it too).
std::optional<std::string> storedPictureFile(const std::string& name, const std::vector<std::string>& folders) {
  if (std::optional<std::string> file = VLWorkspace::fileForStoredName(name, {}, folders)) return file;
  return VLCompositorListenerSupport::fileInTextureSearchFolders(name);
}

// Gives no colour when the path is missing or the image cannot be loaded. The callers remember
// that result too, so a bad file is not read again at each request.
OptionalColor dominantColorOfFile(const std::optional<std::string>& path) {
  if (!path) return std::nullopt;
  vl::ImagePtr image = vl::Image::imageWithContentsOfFile(*path);
  if (!image) return std::nullopt;
  return VelloraImageAdditions::appropriateColor(*image);
}

// The maker lives in a function-local static, so it exists before its first use whatever the order
// in which other statics are set up. It is empty until setPreviewMaker fills it, and
// makePreviewImage tests for that.
VL3MaterialUnit3D::PreviewMaker& previewMaker() {
  static VL3MaterialUnit3D::PreviewMaker maker;
  return maker;
}

}  // namespace

// The lighting unit is registered with a getter alone, so it is read by key but replaced through
// setLightingUnit. The keys here serve access by name; the stored form uses the separate key_
// names in serialize and deserialize.
void VL3MaterialUnit3D::registerProperties(vl::ClassInfo& info) {
  info.add(Keys::lightingUnit, [](const vl::Object& o) {
    return vl::Value(std::static_pointer_cast<vl::Object>(static_cast<const VL3MaterialUnit3D&>(o).lightingUnit()));
  });
  info.property(Keys::displayName, &VL3MaterialUnit3D::displayName, &VL3MaterialUnit3D::setDisplayName);
  optionalProperty(info, Keys::materialTemplate, &VL3MaterialUnit3D::materialTemplate,
                   &VL3MaterialUnit3D::setMaterialTemplate);
  optionalProperty(info, Keys::textureFileName, &VL3MaterialUnit3D::textureFileName,
                   &VL3MaterialUnit3D::setTextureFileName);
  info.property(Keys::textureScale, &VL3MaterialUnit3D::textureScale, &VL3MaterialUnit3D::setTextureScale);
  info.property(Keys::texturePan, &VL3MaterialUnit3D::texturePan, &VL3MaterialUnit3D::setTexturePan);
  info.property(Keys::textureAngle, &VL3MaterialUnit3D::textureAngle, &VL3MaterialUnit3D::setTextureAngle);
  optionalProperty(info, Keys::textureOffsetColor, &VL3MaterialUnit3D::textureOffsetColor,
                   &VL3MaterialUnit3D::setTextureOffsetColor);
  optionalProperty(info, Keys::reflectionMapFileName, &VL3MaterialUnit3D::reflectionMapFileName,
                   &VL3MaterialUnit3D::setReflectionMapFileName);
  info.property(Keys::hasReflectionMap, &VL3MaterialUnit3D::hasReflectionMap, &VL3MaterialUnit3D::setHasReflectionMap);
  info.property(Keys::hasEnvironment, &VL3MaterialUnit3D::hasEnvironment, &VL3MaterialUnit3D::setHasEnvironment);
  optionalProperty(info, Keys::textureEnvFileName, &VL3MaterialUnit3D::textureEnvFileName,
                   &VL3MaterialUnit3D::setTextureEnvFileName);
  info.property(Keys::evironmentPower, &VL3MaterialUnit3D::evironmentPower, &VL3MaterialUnit3D::setEvironmentPower);
  info.property(Keys::evironmentAngle, &VL3MaterialUnit3D::getEvironmentAngle, &VL3MaterialUnit3D::setEvironmentAngle);
  optionalProperty(info, Keys::environmentOffsetColor, &VL3MaterialUnit3D::environmentOffsetColor,
                   &VL3MaterialUnit3D::setEnvironmentOffsetColor);
  info.property(Keys::blendMode, &VL3MaterialUnit3D::blendMode, &VL3MaterialUnit3D::setBlendMode);
  info.property(Keys::environmentGlossyness, &VL3MaterialUnit3D::environmentGlossyness,
                &VL3MaterialUnit3D::setEnvironmentGlossyness);
  info.property(Keys::hasBumpMap, &VL3MaterialUnit3D::hasBumpMap, &VL3MaterialUnit3D::setHasBumpMap);
  optionalProperty(info, Keys::normalMapFileName, &VL3MaterialUnit3D::normalMapFileName,
                   &VL3MaterialUnit3D::setNormalMapFileName);
  info.property(Keys::bumpPower, &VL3MaterialUnit3D::bumpPower, &VL3MaterialUnit3D::setBumpPower);
  info.property(Keys::normalMapScale, &VL3MaterialUnit3D::normalMapScale, &VL3MaterialUnit3D::setNormalMapScale);
  info.property(Keys::normalGlossyness, &VL3MaterialUnit3D::normalGlossyness, &VL3MaterialUnit3D::setNormalGlossyness);
  info.property(Keys::showToonGradient, &VL3MaterialUnit3D::showToonGradient, &VL3MaterialUnit3D::setShowToonGradient);
  info.property(Keys::toonGradient, &VL3MaterialUnit3D::toonGradient, &VL3MaterialUnit3D::setToonGradient);
  info.property(Keys::modelGlossiness, &VL3MaterialUnit3D::modelGlossiness, &VL3MaterialUnit3D::setModelGlossiness);
  info.property(Keys::glassTransparency, &VL3MaterialUnit3D::glassTransparency,
                &VL3MaterialUnit3D::setGlassTransparency);
  optionalProperty(info, Keys::ambientColor, &VL3MaterialUnit3D::ambientColor, &VL3MaterialUnit3D::setAmbientColor);
  optionalProperty(info, Keys::diffuseColor, &VL3MaterialUnit3D::diffuseColor, &VL3MaterialUnit3D::setDiffuseColor);
  optionalProperty(info, Keys::specularColor, &VL3MaterialUnit3D::specularColor, &VL3MaterialUnit3D::setSpecularColor);
  info.property(Keys::cascadeLightingAngle, &VL3MaterialUnit3D::cascadeLightingAngle,
                &VL3MaterialUnit3D::setCascadeLightingAngle);
}

// Names the further properties that change along with the given one, and must match what the
// setters do: setTextureFileName touches the five keys listed for the texture, and setBumpPower
// and setNormalGlossyness switch the bump map on. A key without dependents gets the shared empty
// list. The lists are static, so the returned reference stays valid.
const std::vector<const char*>& VL3MaterialUnit3D::keysAlsoChangedBy(const std::string& key) {
  static const std::vector<const char*> none;
  static const std::vector<const char*> texture{Keys::textureOffsetColor, Keys::normalMapScale,
                                                Keys::reflectionMapFileName, Keys::hasReflectionMap,
                                                Keys::normalMapFileName};
  static const std::vector<const char*> environment{Keys::environmentOffsetColor};
  static const std::vector<const char*> normalMap{Keys::hasBumpMap};
  if (key == Keys::textureFileName) return texture;
  if (key == Keys::textureEnvFileName) return environment;
  if (key == Keys::bumpPower || key == Keys::normalGlossyness) return normalMap;
  return none;
}

// Goes through the setter rather than filling the member, so that the first lighting unit is
// observed like any later one.
VL3MaterialUnit3D::VL3MaterialUnit3D() { setLightingUnit(std::make_shared<VL3LightingUnit3D>()); }

// The observation goes first because its callback holds a bare pointer to this object. The
// gradient texture is released inside the block, while the Ogre lock is held; left to the member's
// own destructor it would go after the lock was given up. Without a texture no lock is taken.
VL3MaterialUnit3D::~VL3MaterialUnit3D() {
  lightingObservation_ = vl::Observation();
  if (gradientTexture_) {
    QJOgreLocker lock;
    gradientTexture_.reset();
  }
}

// Drops the observation of the old unit before that unit is let go, then watches the new one. A
// null unit is accepted: it is simply not observed, and serialize then writes an empty dictionary
// for it.
void VL3MaterialUnit3D::setLightingUnit(std::shared_ptr<VL3LightingUnit3D> unit) {
  lightingObservation_ = vl::Observation();
  lightingUnit_ = std::move(unit);
  if (lightingUnit_)
    lightingObservation_ = lightingUnit_->observe(VL3LightingUnit3D::Keys::cacheValid, [this](const vl::Value& v) {
      // Only the change to "not valid" is passed on, so a lighting unit that becomes valid again
      // does not disturb the material's cache.
      if (!v.boolValue()) setCacheInvalidate();
    });
  setCacheInvalidate();
  didChangeValueForKey(Keys::lightingUnit);
}

// Announces the name before the preset is loaded, so observers of this key still see the previous
// material values. If the preset cannot be loaded the new name stays and the other values are
// unchanged. An empty optional only clears the name.
void VL3MaterialUnit3D::setMaterialTemplate(const std::optional<std::string>& templatePath) {
  materialTemplate_ = templatePath;
  didChangeValueForKey(Keys::materialTemplate);
  if (templatePath) loadFromFile(*templatePath);
}

// --- texture -----------------------------------------------------------------

void VL3MaterialUnit3D::setTextureFileName(const std::optional<std::string>& name) {
  // Naming the same texture again does nothing, which keeps an adjusted offset colour, normal map
  // scale and reflection setting. Two empty names do not count as equal here, so clearing runs the
  // whole reset each time.
  if (name && textureFileName_ && *name == *textureFileName_) return;
  textureFileName_ = name;
  // The new name has to be in place by now, since resetNormalMap derives the normal map from it.
  // With the bump map off the old normal map name is kept, which deserialize uses to avoid a
  // derived one.
  if (hasBumpMap_) resetNormalMap();
  setNormalMapScale(1.0f);
  resetTextureOriginColor();
  if (name) {
    // The matching reflection map is only named when the engine has such a resource; otherwise the
    // earlier name remains. Either way the reflection is switched off below, so it shows only once
    // setHasReflectionMap turns it on.
    const std::string reflection = VLWorkspace::environmentMapNameForTexture(*name);
    if (VLCompositorListenerSupport::engineResourceExists(reflection)) setReflectionMapFileName(reflection);
  }
  setHasReflectionMap(false);
  setCacheInvalidate();
  didChangeValueForKey(Keys::textureFileName);
}

void VL3MaterialUnit3D::setTextureScale(float scale) {
  // Scales below 1 are raised to 1: 0.4 is stored as 1, while 2.5 stays 2.5.
  store(textureScale_, scale < 1 ? 1.0f : scale, Keys::textureScale);
}

void VL3MaterialUnit3D::setTexturePan(vl::Point pan) {
  store(texturePan_, pan, Keys::texturePan);
}

void VL3MaterialUnit3D::setTextureAngle(float radians) {
  store(textureAngle_, radians, Keys::textureAngle);
}

// An unset offset colour is filled from the dominant colour of the texture at the first read and
// kept, without an announcement. Setting it to none therefore means "back to the texture's own
// colour" for the next reader. It stays none when the texture gives no colour.
std::optional<vl::Color> VL3MaterialUnit3D::textureOffsetColor() const {
  if (!textureOffsetColor_) textureOffsetColor_ = textureOriginColor();
  return textureOffsetColor_;
}

void VL3MaterialUnit3D::setTextureOffsetColor(const std::optional<vl::Color>& color) {
  store(textureOffsetColor_, color, Keys::textureOffsetColor);
}

// The separate flag tells "not looked up yet" from "looked up, no colour found", so a missing or
// unreadable picture costs one search only. Without a texture name the flag stays off, and a later
// name is still looked up.
std::optional<vl::Color> VL3MaterialUnit3D::textureOriginColor() const {
  if (textureOriginKnown_) return textureOriginColor_;
  if (!textureFileName_) return std::nullopt;
  textureOriginColor_ = dominantColorOfFile(storedPictureFile(
      *textureFileName_,
      {VLWorkspace::getSandboxResourcesPath(), VLWorkspace::texturesFolder(), VLEnvironment::appBundle().resourcePath()}));
  textureOriginKnown_ = true;
  return textureOriginColor_;
}

// The cached origin is dropped before the offset colour is cleared. An observer that reads
// textureOffsetColor during that announcement then gets the colour of the new texture, not the old
// one.
void VL3MaterialUnit3D::resetTextureOriginColor() {
  textureOriginColor_.reset();
  textureOriginKnown_ = false;
  setTextureOffsetColor(std::nullopt);
}

// --- reflection map ------------------------------------------------------------

void VL3MaterialUnit3D::setReflectionMapFileName(const std::optional<std::string>& name) {
  if (name != reflectionMapFileName_) store(reflectionMapFileName_, name, Keys::reflectionMapFileName);
}

void VL3MaterialUnit3D::setHasReflectionMap(bool on) {
  if (on != hasReflectionMap_) store(hasReflectionMap_, on, Keys::hasReflectionMap);
}

// --- environment ---------------------------------------------------------------

void VL3MaterialUnit3D::setHasEnvironment(bool on) {
  store(hasEnvironment_, on, Keys::hasEnvironment);
}

void VL3MaterialUnit3D::setTextureEnvFileName(const std::optional<std::string>& name) {
  // There is no test for an equal name here, unlike the texture: naming the same picture again
  // also clears an adjusted environment offset colour.
  textureEnvFileName_ = name;
  resetEnvironmentOriginColor();
  setCacheInvalidate();
  didChangeValueForKey(Keys::textureEnvFileName);
}

void VL3MaterialUnit3D::setEvironmentPower(float power) {
  store(evironmentPower_, power, Keys::evironmentPower);
}

void VL3MaterialUnit3D::setEvironmentAngle(float angle) {
  store(evironmentAngle_, angle, Keys::evironmentAngle);
}

// Works like textureOffsetColor: the first read fills an unset colour from the environment picture
// and keeps it.
std::optional<vl::Color> VL3MaterialUnit3D::environmentOffsetColor() const {
  if (!evironmentOffsetColor_) evironmentOffsetColor_ = environmentOriginColor();
  return evironmentOffsetColor_;
}

void VL3MaterialUnit3D::setEnvironmentOffsetColor(const std::optional<vl::Color>& color) {
  store(evironmentOffsetColor_, color, Keys::environmentOffsetColor);
}

// Same scheme as textureOriginColor, with its own flag, but the app bundle's resource folder is
// not among the folders given.
std::optional<vl::Color> VL3MaterialUnit3D::environmentOriginColor() const {
  if (environmentOriginKnown_) return environmentOriginColor_;
  if (!textureEnvFileName_) return std::nullopt;
  environmentOriginColor_ = dominantColorOfFile(
      storedPictureFile(*textureEnvFileName_, {VLWorkspace::getSandboxResourcesPath(), VLWorkspace::texturesFolder()}));
  environmentOriginKnown_ = true;
  return environmentOriginColor_;
}

void VL3MaterialUnit3D::resetEnvironmentOriginColor() {
  environmentOriginColor_.reset();
  environmentOriginKnown_ = false;
  setEnvironmentOffsetColor(std::nullopt);
}

void VL3MaterialUnit3D::setBlendMode(int32_t mode) {
  store(blendMode_, mode, Keys::blendMode);
}

void VL3MaterialUnit3D::setEnvironmentGlossyness(float width) {
  store(environmentGlossyness_, width, Keys::environmentGlossyness);
}

// --- normal map ----------------------------------------------------------------

void VL3MaterialUnit3D::setHasBumpMap(bool on) {
  hasBumpMap_ = on;
  // With a bump power of 0 or less the switch leaves the cache as it is; the key is announced in
  // both cases.
  if (bumpPower_ > 0) setCacheInvalidate();
  didChangeValueForKey(Keys::hasBumpMap);
}

void VL3MaterialUnit3D::setNormalMapFileName(const std::optional<std::string>& name) {
  if (name != normalMapFileName_) store(normalMapFileName_, name, Keys::normalMapFileName);
}

// Finds the normal map that belongs to the texture by name, looking in the normal textures folder
// and then in the sandbox one. If neither has the file the normal map is cleared; without a
// texture the current one is left as it is.
void VL3MaterialUnit3D::resetNormalMap() {
  if (!textureFileName_) return;
  const std::string& texture = *textureFileName_;
  std::string n = "normals_" + VelloraStringAdditions::lastPathComponent(texture);
  // A '#' and what follows it is cut from the name and the extension put back, so that variants
  // share one normal map: "wood#3.png" first gives "normals_wood#3.png", then "normals_wood.png".
  if (const size_t hash = n.find('#'); hash != std::string::npos)
    n = n.substr(0, hash) + "." + VelloraStringAdditions::pathExtension(texture);
  const std::string m = VLWorkspace::mapFilename(VelloraStringAdditions::lastPathComponent(n),
                                                 VLWorkspace::normalTexturesFolder());
  // The same mapped name is tried in both folders. resolve may give no path at all, so p is tested
  // before each existence check.
  std::optional<std::string> p = vl::ConfinedPath::resolve(VLWorkspace::normalTexturesFolder(), m, "normal map");
  if (!p || !QFileInfo::exists(QString::fromStdString(*p)))
    p = vl::ConfinedPath::resolve(VLWorkspace::getSandboxNormalsResourcesPath(), m, "normal map");
  if (p && QFileInfo::exists(QString::fromStdString(*p)))
    setNormalMapFileName(kNormalMapPrefix + m);
  else
    setNormalMapFileName(std::nullopt);
}

// Setting a power, even 0, also switches the bump map on. Both members are written before either
// key is announced, so observers see them agree. Code that restores a stored "off" has to do so
// after this call.
void VL3MaterialUnit3D::setBumpPower(float power) {
  bumpPower_ = power;
  hasBumpMap_ = true;
  setCacheInvalidate();
  didChangeValueForKey(Keys::bumpPower);
  didChangeValueForKey(Keys::hasBumpMap);
}

void VL3MaterialUnit3D::setNormalMapScale(float scale) {
  store(normalMapScale_, scale, Keys::normalMapScale);
}

// Switches the bump map on as setBumpPower does, with the same consequence for the order of calls.
void VL3MaterialUnit3D::setNormalGlossyness(float width) {
  normalGlossyness_ = width;
  hasBumpMap_ = true;
  setCacheInvalidate();
  didChangeValueForKey(Keys::normalGlossyness);
  didChangeValueForKey(Keys::hasBumpMap);
}

// --- looks -------------------------------------------------------------------------

void VL3MaterialUnit3D::setShowToonGradient(float on) {
  // The fraction is cut off, so 0.7 stores 0 and 1.0 stores 1. Infinity and NaN have no int value,
  // and converting them would be undefined, so they count as 0.
  store(showToonGradient_, std::isfinite(on) ? static_cast<int>(on) : 0, Keys::showToonGradient);
}

void VL3MaterialUnit3D::setToonGradient(float value) {
  store(toonGradient_, value, Keys::toonGradient);
}

void VL3MaterialUnit3D::setModelGlossiness(float value) {
  store(modelGlossiness_, value, Keys::modelGlossiness);
}

void VL3MaterialUnit3D::setGlassTransparency(float value) {
  // NaN keeps the current value, because clamp would let it through. Other values are limited to 0
  // to 1: 1.5 becomes 1 and -0.2 becomes 0.
  store(glassTransparency_, std::isnan(value) ? glassTransparency_ : std::clamp(value, 0.0f, 1.0f), Keys::glassTransparency);
}

void VL3MaterialUnit3D::setAmbientColor(const std::optional<vl::Color>& color) {
  // An equal colour is dropped here, so setting it again neither stores nor announces anything;
  // the diffuse and specular setters do the same.
  if (color != ambientColor_) store(ambientColor_, color, Keys::ambientColor);
}

void VL3MaterialUnit3D::setDiffuseColor(const std::optional<vl::Color>& color) {
  if (color != diffuseColor_) store(diffuseColor_, color, Keys::diffuseColor);
}

void VL3MaterialUnit3D::setSpecularColor(const std::optional<vl::Color>& color) {
  if (color != specularColor_) store(specularColor_, color, Keys::specularColor);
}

// --- presets and preview ---------------------------------------------------------------

std::optional<std::string> VL3MaterialUnit3D::presetFilePath(const std::string& templatePath) {
  const size_t slash = templatePath.find('/');
  if (slash == std::string::npos) {
    VLLog("VL3MaterialUnit3D: the material template '%s' names no category", templatePath.c_str());
    return std::nullopt;
  }
  const std::string category = templatePath.substr(0, slash);
  const std::string file = templatePath.substr(slash + 1);
  if (!vl::ConfinedPath::isPlainName(category) || !vl::ConfinedPath::isPlainName(file)) {
    VLLog("VL3MaterialUnit3D: the material template '%s' is no category and file name", templatePath.c_str());
    return std::nullopt;
  }
  if (category == customMaterialsCategoryName()) {
    if (isBundledCustomPreset(templatePath))
      return vl::ConfinedPath::resolve(bundledCustomMaterialsFolder(), file, "material template");
    return vl::ConfinedPath::resolve(VLWorkspace::getSandboxMaterials3DPath(), file, "material template");
  }
  return vl::ConfinedPath::resolve(VLWorkspace::materialsFolder3D(), category + "/" + file, "material template");
}

std::string VL3MaterialUnit3D::bundledCustomMaterialsFolder() {
  return VLWorkspace::materialsFolder3D() + "/" + customMaterialsCategoryName();
}

// The name is checked before it is joined to the folder, and only an existing file counts, not a
// folder of that name.
bool VL3MaterialUnit3D::isBundledCustomPreset(const std::string& templatePath) {
  const size_t slash = templatePath.find('/');
  if (slash == std::string::npos || templatePath.substr(0, slash) != customMaterialsCategoryName()) return false;
  const std::string file = templatePath.substr(slash + 1);
  return vl::ConfinedPath::isPlainName(file) &&
         QFileInfo(QString::fromStdString(bundledCustomMaterialsFolder() + "/" + file)).isFile();
}

// Returns false for a null unit, a bundled preset, an unusable template path or a failed write.
// Because bundled presets are turned away first, a custom template resolves to the sandbox folder
// from here on.
bool VL3MaterialUnit3D::saveToFile(const std::string& templatePath, const VL3MaterialUnit3D* unit) {
  if (!unit) return false;
  if (isBundledCustomPreset(templatePath)) {
    VLLog("VL3MaterialUnit3D: the bundled material preset %s stays as shipped", templatePath.c_str());
    return false;
  }
  const std::optional<std::string> path = presetFilePath(templatePath);
  if (!path) return false;
  // The folder may not exist yet at the first save. The result is not tested here: if the folder
  // cannot be made, the write below fails and reports it.
  QDir().mkpath(QFileInfo(QString::fromStdString(*path)).absolutePath());
  vl::Dictionary preset;
  preset[key_materialUnit3D] = unit->serialize();
  std::string error;
  if (!vl::PropertyList::writeFile(vl::Value(std::move(preset)), *path, vl::PropertyList::Format::XML, &error)) {
    VLLog("VL3MaterialUnit3D: the material preset %s was not written: %s", path->c_str(), error.c_str());
    return false;
  }
  return true;
}

// A preset that cannot be read, or that holds no dictionary under the material key, is logged and
// refused before any property has changed.
bool VL3MaterialUnit3D::loadFromFile(const std::string& templatePath) {
  const std::optional<std::string> path = presetFilePath(templatePath);
  if (!path) return false;
  std::string error;
  const vl::Value preset = vl::PropertyList::readFile(*path, nullptr, &error);
  if (!preset.isDictionary()) {
    VLLog("VL3MaterialUnit3D: the material preset %s cannot be read: %s", path->c_str(), error.c_str());
    return false;
  }
  const vl::Value& dictionary = preset[key_materialUnit3D];
  // The build version passed here only counts for presets that store none; deserialize prefers the
  // stored one.
  if (!dictionary.isDictionary() || !deserialize(dictionary, kPresetBuildVersion)) {
    VLLog("VL3MaterialUnit3D: the material preset %s holds no material", path->c_str());
    return false;
  }
  const size_t slash = templatePath.find('/');
  // Set after deserialize, which may have taken another template name from the preset; the path it
  // was loaded from wins. presetFilePath has already refused a path without a slash, so the
  // position is valid. "Metal/Gold" is split and joined to the same text.
  materialTemplate_ = templatePath.substr(0, slash) + "/" + templatePath.substr(slash + 1);
  return true;
}

// Renders at the first request only. If no maker is installed or it gives no image, the result is
// null and the next call tries again.
vl::ImagePtr VL3MaterialUnit3D::previewImage() {
  if (!previewImage_) makePreviewImage();
  return previewImage_;
}

void VL3MaterialUnit3D::makePreviewImage() {
  // The earlier preview survives when there is no maker or the maker returns null.
  if (const PreviewMaker& maker = previewMaker())
    if (vl::ImagePtr image = maker(*this)) previewImage_ = std::move(image);
}

void VL3MaterialUnit3D::setPreviewMaker(PreviewMaker maker) { previewMaker() = std::move(maker); }

// --- stored form ---------------------------------------------------------------------

std::shared_ptr<VL3MaterialUnit3D> VL3MaterialUnit3D::copy() const {
  auto unit = std::make_shared<VL3MaterialUnit3D>();
  unit->deserialize(serialize(), VLEnvironment::buildVersion());
  return unit;
}

// Optional names are left out rather than written empty. The environment, normal map and
// reflection names are written only while their switch is on, so a name that is set but switched
// off is not kept in the stored form.
vl::Value VL3MaterialUnit3D::serialize() const {
  vl::Dictionary d;
  d[key_unitName] = vl::Value(name());
  d[key_materialBuildVersion] = vl::Value(VLEnvironment::buildVersion());
  if (materialTemplate_) d[key_materialTemplate] = vl::Value(*materialTemplate_);
  d[key_materialAmbientColorData] = storedColor(ambientColor_);
  d[key_materialDiffuseColorData] = storedColor(diffuseColor_);
  d[key_materialSpecularColorData] = storedColor(specularColor_);
  d[key_lightingUnit3D] = lightingUnit_ ? lightingUnit_->serialize() : vl::Value(vl::Dictionary{});
  if (textureFileName_) d[key_materialTextureFileName] = vl::Value(*textureFileName_);
  d[key_materialTexturePan] = vl::Value(vl::stringFromPoint(texturePan_));
  d[key_materialTextureScale] = storedFloat(textureScale_);
  d[key_materialTextureAngle] = storedFloat(textureAngle_);
  // Uses the getter, so an unset texture colour is derived and stored as a real colour. The
  // environment colour further down is taken from the member as it is: unset, it is stored as nil
  // and derived again after reading.
  d[key_materialTextureOffsetColorData] = storedColor(textureOffsetColor());
  d[key_materialHasEnvironment] = vl::Value(hasEnvironment_);
  if (hasEnvironment_ && textureEnvFileName_) d[key_materialEnvironmentFileName] = vl::Value(*textureEnvFileName_);
  d[key_materialEnvironmentPower] = storedFloat(evironmentPower_);
  d[key_materialEnvironmentAngle] = storedFloat(evironmentAngle_);
  d[key_materialEnvironmentOffsetColorData] = storedColor(evironmentOffsetColor_);
  d[key_materialEnvironmentBlendMode] = vl::Value(static_cast<int64_t>(blendMode_));
  if (normalMapFileName_ && hasBumpMap_) d[key_materialNormalMapFileName] = vl::Value(*normalMapFileName_);
  d[key_materialBumpPower] = storedFloat(bumpPower_);
  d[key_materialNormalMapScale] = storedFloat(normalMapScale_);
  // Stored as a yes or no, so any value other than 0 comes back as 1.
  d[key_materialShowToonGradient] = vl::Value(showToonGradient_ != 0);
  d[key_materialToonGradient] = storedFloat(toonGradient_);
  d[key_materialModelGlossiness] = storedFloat(modelGlossiness_);
  d[key_materialGlassTransparency] = storedFloat(glassTransparency_);
  d[key_materialEnvironmentGlossiness] = storedFloat(environmentGlossyness_);
  d[key_materialHasBumpMap] = vl::Value(hasBumpMap_);
  d[key_materialNormalGlossiness] = storedFloat(normalGlossyness_);
  if (!displayName_.empty()) d[key_materialDisplayName] = vl::Value(displayName_);
  if (reflectionMapFileName_ && hasReflectionMap_)
    d[key_materialReflectionMapFileName] = vl::Value(*reflectionMapFileName_);
  d[key_materialHasReflectionMap] = vl::Value(hasReflectionMap_);
  // Reads the member and not previewImage(), so saving does not start a rendering. The picture is
  // stored only if its first representation is a bitmap that yields PNG data.
  if (previewImage_ && !previewImage_->representations().empty())
    if (auto bitmap = std::dynamic_pointer_cast<vl::BitmapImageRep>(previewImage_->representations().front())) {
      const vl::Data png = bitmap->PNGRepresentation();
      if (!png.empty()) d[key_materialPreviewImageData] = vl::Value(png);
    }
  return vl::Value(std::move(d));
}

// Applies the stored values through the setters, in an order that matters: some setters reset or
// switch on values that later steps then restore. A missing key leaves the current value alone,
// except for the normal map name, which is cleared. Unusable entries are skipped and do not make
// the call fail.
bool VL3MaterialUnit3D::deserialize(const vl::Value& dictionary, double buildVersion) {
  const vl::Value& d = dictionary;
  // A stored number; one that is no finite float is logged and left out.
  auto number = [&](const char* key) -> std::optional<float> {
    const vl::Value& v = d[key];
    if (!v.isNumber()) return std::nullopt;
    // The test follows the narrowing to float, so a double that is finite but too large for a
    // float, such as 1e300, is left out as well.
    const float f = static_cast<float>(v.doubleValue());
    if (!std::isfinite(f)) {
      VLLog("VL3MaterialUnit3D: the stored %s is no finite number and is left out", key);
      return std::nullopt;
    }
    return f;
  };
  // 1. Format generation: "BuildVersion" replaces the caller's build.
  int64_t format = d[key_materialSerializationVersion].isNumber() ? d[key_materialSerializationVersion].integerValue() : 0;
  // serialize writes this key, so its own output is read as format 2. With neither this key nor a
  // serialization version the format is 0, the oldest form.
  if (d[key_materialBuildVersion].isNumber()) {
    buildVersion = d[key_materialBuildVersion].doubleValue();
    format = 2;
  }
  // 2.
  if (d[key_materialTemplate].isString()) materialTemplate_ = d[key_materialTemplate].stringValue();
  // 3.
  if (auto v = number(key_materialTextureScale)) setTextureScale(*v);
  // 4. Older generations kept the glossiness as a shininess step.
  if (auto v = number(key_materialModelGlossiness)) {
    float g = *v;
    // The way through the shininess step does not give back the same number: 0.5 becomes 64.5,
    // then 1 - 64.4 / 127, about 0.493. The loss is 0.9 / 127, about 0.007, for each value.
    if (format <= 1) {
      const float shininess = static_cast<float>((1.0 - g) * 127.0 + 1.0);
      g = static_cast<float>(1.0 - (static_cast<double>(shininess) - 0.1) / 127.0);
    }
    setModelGlossiness(g);
  }
  // 5. No normal map is derived for the stored texture.
  if (auto texture = storedFileName(d, key_materialTextureFileName)) {
    // Written directly, without an announcement, so that setTextureFileName skips resetNormalMap.
    // That call also sets the normal map scale to 1, clears the offset colour and turns the
    // reflection off, so the stored values of these must be read after it.
    hasBumpMap_ = false;
    setTextureFileName(texture);
  }
  // 6.
  if (auto v = number(key_materialGlassTransparency)) setGlassTransparency(*v);
  if (auto v = number(key_materialToonGradient)) setToonGradient(*v);
  if (d[key_materialTexturePan].isString())
    setTexturePan(VelloraStringAdditions::pointValue(d[key_materialTexturePan].stringValue()));
  if (auto v = number(key_materialTextureAngle)) setTextureAngle(*v);
  if (auto v = number(key_materialEnvironmentAngle)) setEvironmentAngle(*v);
  if (d.contains(key_materialHasEnvironment)) setHasEnvironment(d[key_materialHasEnvironment].boolValue());
  // Clears the environment offset colour, so the stored one is applied later, in step 11.
  if (auto environment = storedFileName(d, key_materialEnvironmentFileName)) setTextureEnvFileName(environment);
  if (auto v = number(key_materialEnvironmentPower)) setEvironmentPower(*v);
  if (d[key_materialEnvironmentBlendMode].isNumber())
    setBlendMode(static_cast<int32_t>(d[key_materialEnvironmentBlendMode].integerValue()));
  // Turns the bump map on, as does the normal glossiness below; the stored switch in step 9 has
  // the last word.
  if (auto v = number(key_materialBumpPower)) setBumpPower(*v);
  if (auto v = number(key_materialNormalMapScale)) setNormalMapScale(*v);
  if (auto v = number(key_materialEnvironmentGlossiness)) setEnvironmentGlossyness(*v);
  if (auto v = number(key_materialNormalGlossiness)) setNormalGlossyness(*v);
  // 7.
  if (d.contains(key_materialShowToonGradient)) showToonGradient_ = d[key_materialShowToonGradient].boolValue() ? 1 : 0;
  // 8. Older builds named normal maps by their file name alone.
  if (d.contains(key_materialNormalMapFileName)) {
    std::optional<std::string> stored = storedFileName(d, key_materialNormalMapFileName);
    // The stored name is replaced only if mapping its last component gives a different name; the
    // prefix then marks it as a file of the normal map folder. A name that maps to itself stays as
    // stored, without a prefix.
    if (stored && buildVersion <= kLastBuildWithOldNormalNames) {
      const std::string m = VLWorkspace::mapFilename(VelloraStringAdditions::lastPathComponent(*stored),
                                                     VLWorkspace::normalTexturesFolder());
      if (m != *stored) stored = kNormalMapPrefix + m;
    }
    setNormalMapFileName(stored);
  } else {
    // serialize omits the name while the bump map is off, so a missing key means no normal map and
    // must clear one left from before.
    setNormalMapFileName(std::nullopt);
  }
  // 9.
  if (d.contains(key_materialHasBumpMap)) setHasBumpMap(d[key_materialHasBumpMap].boolValue());
  if (d.contains(key_materialHasReflectionMap)) setHasReflectionMap(d[key_materialHasReflectionMap].boolValue());
  if (auto reflection = storedFileName(d, key_materialReflectionMapFileName)) setReflectionMapFileName(reflection);
  // 10.
  if (d.contains(key_materialAmbientColorData)) setAmbientColor(readColor(d[key_materialAmbientColorData]));
  // The test for the key keeps the current colour when nothing was stored, while a stored nil
  // clears it.
  if (d.contains(key_materialDiffuseColorData)) setDiffuseColor(readColor(d[key_materialDiffuseColorData]));
  if (d.contains(key_materialSpecularColorData)) setSpecularColor(readColor(d[key_materialSpecularColorData]));
  // 11. The offset colours of the first generation are not read.
  if (format >= 1) {
    // Has to follow both picture names, whose setters clear these colours. For format 0 this is
    // skipped, and a cleared colour is derived from its picture at the next read.
    if (d.contains(key_materialTextureOffsetColorData))
      setTextureOffsetColor(readColor(d[key_materialTextureOffsetColorData]));
    if (d.contains(key_materialEnvironmentOffsetColorData))
      setEnvironmentOffsetColor(readColor(d[key_materialEnvironmentOffsetColorData]));
  }
  // 12.
  if (lightingUnit_) lightingUnit_->deserialize(d[key_lightingUnit3D], buildVersion);
  // 13.
  if (d[key_materialDisplayName].isString()) setDisplayName(d[key_materialDisplayName].stringValue());
  // 14.
  if (d[key_materialPreviewImageData].isData()) {
    // Data that cannot be decoded leaves any earlier preview in place, and nothing is rendered
    // here; if there is none, previewImage makes it on request.
    vl::ImagePtr image = vl::Image::imageWithData(d[key_materialPreviewImageData].dataValue());
    if (image) previewImage_ = image;
    else VLLog("VL3MaterialUnit3D: the stored preview image cannot be read");
  } else {
    // Comes after the other steps so that the maker sees the loaded values, the lighting included.
    makePreviewImage();
  }
  // Some steps write members directly, the toon gradient switch for one, so the cache is
  // invalidated once more for all of them.
  setCacheInvalidate();
  return true;
}
