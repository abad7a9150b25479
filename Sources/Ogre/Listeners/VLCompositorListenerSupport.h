#pragma once
// What the compositor listeners share: the lookup of a named texture unit,
// the fragment-program parameters of a compositor material's first pass, and
// the main screen's backing scale factor used by the mask transform.
#include <OGRE/OgreGpuProgramParams.h>
#include <OGRE/OgreMaterial.h>
#include <OGRE/OgreTexture.h>
#include <OGRE/OgreTextureUnitState.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

// The first texture unit named `name` in the material: techniques in order,
// passes of each technique in order. Null for a null material or no match.
Ogre::TextureUnitState* getTextureUnitState(const Ogre::MaterialPtr& material, const std::string& name);

namespace VLCompositorListenerSupport {

// The fragment-program parameters of pass 0 of technique 0; null when the
// material, technique, pass, program or parameters are missing.
Ogre::GpuProgramParametersSharedPtr fragmentParameters(const Ogre::MaterialPtr& material);

// The common frame of a listener's material notification: under the engine
// lock when `takeLock`, hands the parameters of the first pass to `apply`;
// an engine exception ends the notification and is swallowed.
void notifyWithParameters(const Ogre::MaterialPtr& material, bool takeLock,
                          const std::function<void(Ogre::GpuProgramParameters&)>& apply);

// True when `name` contains any of the texts.
bool nameContains(std::string_view name, std::initializer_list<std::string_view> texts);

// True when the engine finds a resource of that name (UTF-8) in its
// resource locations or below one of its resource folders.
bool engineResourceExists(const std::string& name);

// The engine texture of an image name (UTF-8): a known texture, an image
// of the resource locations, one below a resource folder ("Stone/x.jpg"), or
// one in a texture search folder; null (logged once per name) when there is
// none.
Ogre::TexturePtr engineTexture(const std::string& fileName);

// Folders searched for image names after the engine's own locations: the
// files an open document carries. A name is looked up only inside them.
// Added folders nest (one removal per addition).
void addTextureSearchFolder(const std::string& folder);
void removeTextureSearchFolder(const std::string& folder);
// The search folder's file of a name, or nothing.
std::optional<std::string> fileInTextureSearchFolders(const std::string& name);

// Puts the engine texture `fileName` (UTF-8), loaded from the resource
// locations when needed, into the unit named `unit`; nothing when the
// material has no such unit or the engine has no such image (logged once).
void setTextureFile(const Ogre::MaterialPtr& material, const std::string& unit, const std::string& fileName);

}  // namespace VLCompositorListenerSupport
