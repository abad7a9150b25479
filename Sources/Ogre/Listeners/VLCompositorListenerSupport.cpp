#include "Ogre/Listeners/VLCompositorListenerSupport.h"

#include <OGRE/OgreException.h>
#include <OGRE/OgrePass.h>
#include <OGRE/OgreTechnique.h>

#include <QGuiApplication>
#include <QScreen>

#include "Ogre/Core/QJOgreLock.h"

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

void setTextureFile(const Ogre::MaterialPtr& material, const std::string& unit, const std::string& fileName) {
  if (Ogre::TextureUnitState* state = getTextureUnitState(material, unit))
    state->setTextureName(fileName, Ogre::TEX_TYPE_2D);
}

double mainScreenBackingScaleFactor() {
  if (g_backingScaleOverride) return *g_backingScaleOverride;
  if (!qGuiApp) return 1.0;
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->devicePixelRatio() : 1.0;
}

void setBackingScaleFactorOverride(std::optional<double> factor) { g_backingScaleOverride = factor; }

}  // namespace VLCompositorListenerSupport
