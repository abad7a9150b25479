#pragma once
// Lets the 3D styles create scene managers of the program's own type.
#include <OGRE/OgreSceneManager.h>

class CVLSceneManagerFactory : public Ogre::SceneManagerFactory {
 public:
  static const Ogre::String FACTORY_TYPE_NAME;  // "CVLSceneManager"
  ~CVLSceneManagerFactory() override = default;
  Ogre::SceneManager* createInstance(const Ogre::String& instanceName) override;
  void destroyInstance(Ogre::SceneManager* instance) override;

 protected:
  void initMetaData() const override;
};
