/*
 * Keeps one named compositor in the chain of the viewport that moveTo last received, and lets the
 * owner switch it or reach its instance there. No instance pointer is stored: each call looks the
 * compositor up by name through the two helpers, which answer null for a missing viewport, chain
 * or entry, so such calls do nothing. Ogre's CompositorManager must exist before any lookup, even
 * one with a null viewport.
 */
#include "Ogre/VL3ViewportCompositor.h"

#include <OGRE/OgreCompositorChain.h>
#include <OGRE/OgreCompositorManager.h>
#include <OGRE/OgreException.h>
#include <OGRE/OgreViewport.h>

#include "Platform/Foundation/Log.h"

namespace {

// Asks hasCompositorChain first because getCompositorChain makes a chain when the viewport has
// none; a mere query must not do that.
Ogre::CompositorChain* existingChain(Ogre::Viewport* viewport) {
  auto& manager = Ogre::CompositorManager::getSingleton();
  return viewport && manager.hasCompositorChain(viewport) ? manager.getCompositorChain(viewport) : nullptr;
}

Ogre::CompositorInstance* instanceIn(Ogre::CompositorChain* chain, const std::string& name) {
  return chain ? chain->getCompositor(name) : nullptr;
}

}  // namespace

bool VL3ViewportCompositor::moveTo(Ogre::Viewport* viewport) {
  if (viewport == viewport_) return false;
  auto& manager = Ogre::CompositorManager::getSingleton();
  try {
    // The listener comes off while the instance still exists; removeCompositor destroys it, so old
    // must not be used afterwards.
    if (Ogre::CompositorInstance* old = instanceIn(existingChain(viewport_), name_)) {
      if (listener_) old->removeListener(listener_);
      manager.setCompositorEnabled(viewport_, name_, false);
      manager.removeCompositor(viewport_, name_);
    }
  } catch (const Ogre::Exception& e) {
    VLLog("3D effects: %s could not leave its viewport: %s", name_.c_str(), e.getDescription().c_str());
  }
  // Remembered even if leaving the old viewport threw or adding below fails, so a repeated call
  // with this viewport returns false without another attempt.
  viewport_ = viewport;
  if (!viewport_) return true;
  try {
    Ogre::CompositorChain* chain = manager.getCompositorChain(viewport_);
    if (!instanceIn(chain, name_)) {
      Ogre::CompositorInstance* made = manager.addCompositor(viewport_, name_);
      if (made && listener_) made->addListener(listener_);
      if (!made) VLLog("3D effects: the compositor %s is missing", name_.c_str());
    }
  } catch (const Ogre::Exception& e) {
    VLLog("3D effects: %s could not be added: %s", name_.c_str(), e.getDescription().c_str());
  }
  return true;
}

bool VL3ViewportCompositor::isOn(Ogre::Viewport* viewport) const {
  return instanceIn(existingChain(viewport), name_) != nullptr;
}

void VL3ViewportCompositor::setEnabled(bool on) { setEnabled(viewport_, on); }

// Leaves viewport_ alone, so an instance of the same name on another viewport can be switched
// without moving the unit.
void VL3ViewportCompositor::setEnabled(Ogre::Viewport* viewport, bool on) {
  if (Ogre::CompositorInstance* i = instanceIn(existingChain(viewport), name_)) i->setEnabled(on);
}

void VL3ViewportCompositor::markDirty() {
  if (Ogre::CompositorChain* chain = existingChain(viewport_)) chain->_markDirty();
}

Ogre::CompositorInstance* VL3ViewportCompositor::instance() const {
  return instanceIn(existingChain(viewport_), name_);
}
