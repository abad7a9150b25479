// The 3D style's export render in tiles.
#include "Core3/VL3StyleUnit3D.h"
#include "Platform/Foundation/Log.h"

// Until the tiled export exists the buffers keep their contents.
void VL3StyleUnit3D::renderExportTiles(int width, int height, const Ogre::Matrix4&, uint8_t*, uint8_t*) {
  VLLog("3D layer export is not available (%d x %d pixels asked)", width, height);
}
