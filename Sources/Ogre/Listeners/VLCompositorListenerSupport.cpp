/*
 * Gives the compositor listeners access to a material's texture units, shader parameters and
 * images. An image name is tried as a known texture, then in the engine's resource index, then in
 * the resource folders, and last in the search folders that documents add. Engine calls run under
 * QJOgreLocker, while the list of search folders has its own mutex. Listeners enter through
 * notifyWithParameters, and their callback may call setTextureFile, which leads to engineTexture.
 */
#include "Ogre/Listeners/VLCompositorListenerSupport.h"

#include <OGRE/OgreArchive.h>
#include <OGRE/OgreDataStream.h>
#include <OGRE/OgreException.h>
#include <OGRE/OgreImage.h>
#include <OGRE/OgrePass.h>
#include <OGRE/OgreResourceGroupManager.h>
#include <OGRE/OgreTextureManager.h>
#include <OGRE/OgreTechnique.h>


#include <algorithm>
#include <fstream>
#include <mutex>
#include <set>
#include <vector>

#include "Ogre/Core/QJOgreLock.h"
#include "Platform/Foundation/ConfinedPath.h"
#include "Platform/Foundation/Log.h"

Ogre::TextureUnitState* getTextureUnitState(const Ogre::MaterialPtr& material, const std::string& name) {
  if (!material) return nullptr;
  // A listener's callback gets here through setTextureFile while notifyWithParameters already
  // holds this lock, so the code relies on one thread being able to take it again.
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
  // The optional lets the lock be taken on demand and still be held until the function returns, so
  // it covers the whole of `apply`.
  std::optional<QJOgreLocker> lock;
  if (takeLock) lock.emplace();
  // Setting a named constant that the program lacks throws and leaves `apply` at that point.
  // Constants set before it keep their new values, so the order of the steps inside a callback
  // matters.
  try {
    if (Ogre::GpuProgramParametersSharedPtr params = fragmentParameters(material)) apply(*params);
  } catch (const Ogre::Exception&) {
    // A constant the program does not declare; the rest is skipped.
  }
}

// The comparison is case-sensitive. An empty list gives false, and an empty text matches every
// name.
bool nameContains(std::string_view name, std::initializer_list<std::string_view> texts) {
  for (std::string_view t : texts)
    if (name.find(t) != std::string_view::npos) return true;
  return false;
}

namespace {

// The resource folder holding a name that the engine's index does not list:
// one with folders ("Stone/x.jpg"; the index is flat) or a file put there
// after the engine started.
Ogre::Archive* folderHolding(const std::string& name) {
  // The name is checked before an archive sees it. Both callers already hold the engine lock, and
  // the first location that has the file wins.
  if (!vl::ConfinedPath::isPlainRelativePath(name)) return nullptr;
  for (const Ogre::ResourceGroupManager::ResourceLocation& location :
       Ogre::ResourceGroupManager::getSingleton().getResourceLocationList(Ogre::RGN_DEFAULT))
    if (location.archive && location.archive->exists(name)) return location.archive;
  return nullptr;
}

// The mutex and the list are built on first use, so they are ready even for a call made during
// static initialization.
std::mutex& searchFoldersMutex() {
  static std::mutex m;
  return m;
}

std::vector<std::string>& searchFolders() {
  static std::vector<std::string> folders;
  return folders;
}

}  // namespace

void addTextureSearchFolder(const std::string& folder) {
  if (folder.empty()) return;
  std::lock_guard<std::mutex> guard(searchFoldersMutex());
  // Duplicates are kept on purpose: two documents may add the same folder, and it must stay
  // searchable until both have removed it.
  searchFolders().push_back(folder);
}

void removeTextureSearchFolder(const std::string& folder) {
  std::lock_guard<std::mutex> guard(searchFoldersMutex());
  std::vector<std::string>& folders = searchFolders();
  // One equal entry goes, the earliest. From A, B, A this leaves B, A, so A is still searched
  // before B. A folder that is not listed changes nothing.
  if (auto it = std::find(folders.begin(), folders.end(), folder); it != folders.end()) folders.erase(it);
}

std::optional<std::string> fileInTextureSearchFolders(const std::string& name) {
  std::vector<std::string> folders;
  {
    // The list is copied so that the file search below runs without holding the mutex.
    std::lock_guard<std::mutex> guard(searchFoldersMutex());
    folders = searchFolders();
  }
  if (folders.empty() || !vl::ConfinedPath::isPlainRelativePath(name)) return std::nullopt;
  // The latest document first.
  std::reverse(folders.begin(), folders.end());
  return vl::ConfinedPath::findFile(folders, name, "3D texture");
}

bool engineResourceExists(const std::string& name) {
  // Without a resource group manager the answer is false, even for a name that a search folder
  // could supply.
  if (name.empty() || !Ogre::ResourceGroupManager::getSingletonPtr()) return false;
  QJOgreLocker lock;
  return Ogre::ResourceGroupManager::getSingleton().resourceExistsInAnyGroup(name) || folderHolding(name) ||
         fileInTextureSearchFolders(name);
}

namespace {

Ogre::TexturePtr textureFromStream(const std::string& name, const Ogre::DataStreamPtr& stream) {
  Ogre::Image image;
  // The extension selects the image decoder: "Stone/x.jpg" gives "jpg", and a name without a dot
  // gives an empty type. The texture is registered under the full name, which is how engineTexture
  // finds it again.
  const size_t dot = name.rfind('.');
  image.load(stream, dot == std::string::npos ? std::string() : name.substr(dot + 1));
  return Ogre::TextureManager::getSingleton().loadImage(name, Ogre::RGN_DEFAULT, image, Ogre::TEX_TYPE_2D, 0);
}

}  // namespace

Ogre::TexturePtr engineTexture(const std::string& fileName) {
  if (fileName.empty()) return nullptr;
  QJOgreLocker lock;
  Ogre::TextureManager& textures = Ogre::TextureManager::getSingleton();
  // A texture made by an earlier call is returned here without reading its file again.
  if (Ogre::TexturePtr known = textures.getByName(fileName, Ogre::RGN_AUTODETECT)) return known;
  try {
    if (Ogre::ResourceGroupManager::getSingleton().resourceExistsInAnyGroup(fileName)) {
      try {
        return textures.load(fileName, Ogre::RGN_AUTODETECT, Ogre::TEX_TYPE_2D);
      } catch (const Ogre::Exception& e) {
        // Indexed when the engine started but gone since: the other places
        // are searched.
        QJLogOgreException(e);
        // The failed load can leave a texture entry under this name. If it stayed, the next call
        // would return it as known, and creating the texture from another place would clash with
        // it.
        if (Ogre::TexturePtr failed = textures.getByName(fileName, Ogre::RGN_AUTODETECT)) textures.remove(failed);
      }
    }
    if (Ogre::Archive* folder = folderHolding(fileName)) return textureFromStream(fileName, folder->open(fileName));
    if (const std::optional<std::string> file = fileInTextureSearchFolders(fileName)) {
      // `in` lives on the stack, so `false` keeps the stream wrapper from deleting it. The file's
      // content is copied into memory before decoding.
      std::ifstream in(*file, std::ios::binary);
      return textureFromStream(fileName, std::make_shared<Ogre::MemoryDataStream>(
                                             fileName, Ogre::DataStreamPtr(new Ogre::FileStreamDataStream(&in, false))));
    }
  } catch (const Ogre::Exception& e) {
    // A failure outside the inner try, such as an image that cannot be decoded, ends the search
    // with null.
    QJLogOgreException(e);
    return nullptr;
  }
  // The engine lock held since the top of the function also guards this set.
  static std::set<std::string> reported;
  if (reported.insert(fileName).second) VLLog("3D material: the image '%s' is not found", fileName.c_str());
  return nullptr;
}

// The unit is looked up first, so no image is loaded for a material without it. When the image is
// missing, the unit keeps the texture it had.
void setTextureFile(const Ogre::MaterialPtr& material, const std::string& unit, const std::string& fileName) {
  // The compositor hands over copies of its materials made in the engine's
  // internal group, so the image is looked up in the program's own.
  if (Ogre::TextureUnitState* state = getTextureUnitState(material, unit))
    if (Ogre::TexturePtr texture = engineTexture(fileName)) state->setTexture(texture);
}

}  // namespace VLCompositorListenerSupport
