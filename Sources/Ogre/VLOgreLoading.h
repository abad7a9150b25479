#pragma once
// Serves the fragment programs kept in the program's own text to the
// engine's resource loading; every other resource comes from the resource
// locations. A resource whose name is taken keeps the first one.
#include <OGRE/OgreResourceGroupManager.h>

#include <string_view>

class VLOgreLoading : public Ogre::ResourceLoadingListener {
 public:
  ~VLOgreLoading() override = default;
  Ogre::DataStreamPtr resourceLoading(const Ogre::String& name, const Ogre::String& group,
                                      Ogre::Resource* resource) override;
  void resourceStreamOpened(const Ogre::String& name, const Ogre::String& group, Ogre::Resource* resource,
                            Ogre::DataStreamPtr& dataStream) override;
  bool resourceCollision(Ogre::Resource* resource, Ogre::ResourceManager* resourceManager) override;

  // The stored text of a program by exact name; empty when there is none.
  static std::string_view storedProgram(std::string_view name);
};
