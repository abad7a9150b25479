#include "Ogre/CVLSceneManagerFactory.h"

#include "Ogre/CVLSceneManager.h"

const Ogre::String CVLSceneManagerFactory::FACTORY_TYPE_NAME = "CVLSceneManager";

void CVLSceneManagerFactory::initMetaData() const {
  // The engine's metadata has no description or type mask in this version.
  mMetaData.typeName = FACTORY_TYPE_NAME;
  mMetaData.worldGeometrySupported = false;
}

Ogre::SceneManager* CVLSceneManagerFactory::createInstance(const Ogre::String& instanceName) {
  return new CVLSceneManager(instanceName);
}

void CVLSceneManagerFactory::destroyInstance(Ogre::SceneManager* instance) { delete instance; }
