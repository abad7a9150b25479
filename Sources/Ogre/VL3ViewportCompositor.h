#pragma once
// One named compositor of an effect unit on the viewport it renders into:
// added to the end of the viewport's chain once, with the unit's process-wide
// listener, and taken off the previous viewport when the unit moves to
// another. Call inside the engine lock.
#include <OGRE/OgreCompositorInstance.h>

#include <string>

namespace Ogre {
class Viewport;
}

class VL3ViewportCompositor {
 public:
  VL3ViewportCompositor(std::string name, Ogre::CompositorInstance::Listener* listener)
      : name_(std::move(name)), listener_(listener) {}

  // Moves the compositor to `viewport` (null: off every viewport). On the
  // previous viewport the listener is detached and the compositor disabled
  // and removed; on the new one it is added at the end of the chain (made
  // when missing) with the listener, unless the chain holds it already.
  // False when the viewport is the one remembered (nothing done).
  bool moveTo(Ogre::Viewport* viewport);
  Ogre::Viewport* viewport() const { return viewport_; }

  // Whether the viewport's chain (not made here) holds the compositor.
  bool isOn(Ogre::Viewport* viewport) const;
  // Enables or disables it on the remembered viewport when its chain holds it.
  void setEnabled(bool on);
  void setEnabled(Ogre::Viewport* viewport, bool on);
  // Marks the remembered viewport's chain dirty.
  void markDirty();
  // The compositor instance on the remembered viewport; null without one.
  Ogre::CompositorInstance* instance() const;

  const std::string& name() const { return name_; }

 private:
  std::string name_;
  Ogre::CompositorInstance::Listener* listener_;
  Ogre::Viewport* viewport_ = nullptr;
};
