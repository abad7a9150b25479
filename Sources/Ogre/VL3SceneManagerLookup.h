#pragma once
// Whether a scene manager remembered by pointer and instance name still
// exists in the engine, so that engine objects made in it may be destroyed
// there. Call inside the engine lock.
#include <OGRE/OgreRoot.h>

#include <string>

inline bool VL3SceneManagerIsAlive(Ogre::SceneManager* scene, const std::string& name) {
  Ogre::Root* root = Ogre::Root::getSingletonPtr();
  return scene && root && root->hasSceneManager(name) && root->getSceneManager(name) == scene;
}
