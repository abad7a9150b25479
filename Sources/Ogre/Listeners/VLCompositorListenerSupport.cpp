#include "Ogre/Listeners/VLCompositorListenerSupport.h"

#include <OGRE/OgreArchive.h>
#include <OGRE/OgreException.h>
#include <OGRE/OgreImage.h>
#include <OGRE/OgrePass.h>
#include <OGRE/OgreResourceGroupManager.h>
#include <OGRE/OgreTextureManager.h>
#include <OGRE/OgreTechnique.h>

#include <QGuiApplication>
#include <QScreen>

#include <set>

#include "Ogre/Core/QJOgreLock.h"
#include "Platform/Foundation/ConfinedPath.h"
#include "Platform/Foundation/Log.h"

Ogre::TextureUnitState* getTextureUnitState(const Ogre::MaterialPtr& material, const std::string& name) {
  if (!material) return nullptr;
  QJOgreLocker lock;
  for (Ogre::Technique* technique : material->getTechniques()) {
    if (!technique) continue;
    for (Ogre::Pass* pass : technique->getPasses())
      if (pass)
        if (Ogre::TextureUnitState* unit = pass->getTextureUnitState(name)) return unit;
  }
  return nullptr;
}

namespace VLCompositorListenerSupport {

namespace {
std::optional<double> g_backingScaleOverride;
}

Ogre::GpuProgramParametersSharedPtr fragmentParameters(const Ogre::MaterialPtr& material) {
  if (!material || material->getNumTechniques() == 0) return nullptr;
  Ogre::Technique* technique = material->getTechnique(0);
  if (!technique || technique->getNumPasses() == 0) return nullptr;
  Ogre::Pass* pass = technique->getPass(0);
  if (!pass || !pass->hasFragmentProgram()) return nullptr;
  return pass->getFragmentProgramParameters();
}

void notifyWithParameters(const Ogre::MaterialPtr& material, bool takeLock,
                          const std::function<void(Ogre::GpuProgramParameters&)>& apply) {
  std::optional<QJOgreLocker> lock;
  if (takeLock) lock.emplace();
  try {
    if (Ogre::GpuProgramParametersSharedPtr params = fragmentParameters(material)) apply(*params);
  } catch (const Ogre::Exception&) {
    // A constant the program does not declare; the rest is skipped.
  }
}

bool nameContains(std::string_view name, std::initializer_list<std::string_view> texts) {
  for (std::string_view t : texts)
    if (name.find(t) != std::string_view::npos) return true;
  return false;
}

namespace {

// The resource folder holding a name with folders ("Stone/x.jpg"), which the
// engine's index of the (flat) resource folders does not list.
Ogre::Archive* folderHolding(const std::string& name) {
  if (!vl::ConfinedPath::isPlainRelativePath(name) || name.find('/') == std::string::npos) return nullptr;
  for (const Ogre::ResourceGroupManager::ResourceLocation& location :
       Ogre::ResourceGroupManager::getSingleton().getResourceLocationList(Ogre::RGN_DEFAULT))
    if (location.archive && location.archive->exists(name)) return location.archive;
  return nullptr;
}

}  // namespace

bool engineResourceExists(const std::string& name) {
  if (name.empty() || !Ogre::ResourceGroupManager::getSingletonPtr()) return false;
  QJOgreLocker lock;
  return Ogre::ResourceGroupManager::getSingleton().resourceExistsInAnyGroup(name) || folderHolding(name);
}

Ogre::TexturePtr engineTexture(const std::string& fileName) {
  if (fileName.empty()) return nullptr;
  QJOgreLocker lock;
  Ogre::TextureManager& textures = Ogre::TextureManager::getSingleton();
  if (Ogre::TexturePtr known = textures.getByName(fileName, Ogre::RGN_AUTODETECT)) return known;
  try {
    if (Ogre::ResourceGroupManager::getSingleton().resourceExistsInAnyGroup(fileName))
      return textures.load(fileName, Ogre::RGN_AUTODETECT, Ogre::TEX_TYPE_2D);
    if (Ogre::Archive* folder = folderHolding(fileName)) {
      Ogre::Image image;
      Ogre::DataStreamPtr stream = folder->open(fileName);
      const size_t dot = fileName.rfind('.');
      image.load(stream, dot == std::string::npos ? std::string() : fileName.substr(dot + 1));
      return textures.loadImage(fileName, Ogre::RGN_DEFAULT, image, Ogre::TEX_TYPE_2D, 0);
    }
  } catch (const Ogre::Exception& e) {
    QJLogOgreException(e);
    return nullptr;
  }
  static std::set<std::string> reported;
  if (reported.insert(fileName).second) VLLog("3D material: the image '%s' is not found", fileName.c_str());
  return nullptr;
}

void setTextureFile(const Ogre::MaterialPtr& material, const std::string& unit, const std::string& fileName) {
  // The compositor hands over copies of its materials made in the engine's
  // internal group, so the image is looked up in the program's own.
  if (Ogre::TextureUnitState* state = getTextureUnitState(material, unit))
    if (Ogre::TexturePtr texture = engineTexture(fileName)) state->setTexture(texture);
}

double mainScreenBackingScaleFactor() {
  if (g_backingScaleOverride) return *g_backingScaleOverride;
  if (!qGuiApp) return 1.0;
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->devicePixelRatio() : 1.0;
}

void setBackingScaleFactorOverride(std::optional<double> factor) { g_backingScaleOverride = factor; }

}  // namespace VLCompositorListenerSupport
