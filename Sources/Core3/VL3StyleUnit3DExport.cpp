// The 3D style's export render in tiles: a temporary render texture of at
// most 1024 x 1024 pixels ("LayerTextureExport_<UUID>"), one tile after the
// other placed by an extra projection, each copied without its overlap into
// the caller's buffers. The texture goes when the export is done.
#include <OGRE/OgreCamera.h>
#include <OGRE/OgreCompositorChain.h>
#include <OGRE/OgreCompositorInstance.h>
#include <OGRE/OgreCompositorManager.h>
#include <OGRE/OgreException.h>
#include <OGRE/OgreHardwarePixelBuffer.h>
#include <OGRE/OgreRenderSystem.h>
#include <OGRE/OgreRenderTexture.h>
#include <OGRE/OgreRoot.h>
#include <OGRE/OgreTextureManager.h>
#include <OGRE/OgreViewport.h>

#include <vector>

#include "Core3/VL3CameraUnit3D.h"
#include "Core3/VL3ExportTiles.h"
#include "Core3/VL3FocusUnit3D.h"
#include "Core3/VL3GlowUnit3D.h"
#include "Core3/VL3ShadowUnit3D.h"
#include "Core3/VL3StyleUnit3D.h"
#include "Ogre/Core/QJOgreLock.h"
#include "Ogre/Core/VL3CoreUtils.h"
#include "Ogre/Listeners/VLBlurCompositorListener.h"
#include "Ogre/Listeners/VLTexturePreprocessCompositorListener.h"
#include "Ogre/VL3Renderer3D.h"
#include "Platform/Foundation/Log.h"

namespace {

constexpr const char* kExportTexturePrefix = "LayerTextureExport_";
constexpr unsigned kExportFSAA = 4;

// The glow pass's picture of the viewport's "Glow" composition, or none.
Ogre::TexturePtr glowTexture(Ogre::Viewport* viewport) {
  Ogre::CompositorManager& compositors = Ogre::CompositorManager::getSingleton();
  if (!compositors.hasCompositorChain(viewport)) return Ogre::TexturePtr();
  Ogre::CompositorInstance* glow = compositors.getCompositorChain(viewport)->getCompositor(VL3GlowUnit3D::kCompositor);
  return glow && glow->getEnabled() ? glow->getTextureInstance(VL3GlowUnit3D::kGlowTexture, 0) : Ogre::TexturePtr();
}

// Reads a texture's top-left tile into `scratch` and copies it into the picture.
void copyTexture(const Ogre::TexturePtr& texture, const VL3ExportTile& tile, std::vector<uint8_t>& scratch,
                 uint8_t* picture, int width, int height) {
  const int tw = int(texture->getWidth()), th = int(texture->getHeight());
  if (tw < tile.width || th < tile.height) return;
  scratch.resize(size_t(tw) * size_t(th) * 4);
  Ogre::PixelBox box(tw, th, 1, Ogre::PF_BYTE_RGBA, scratch.data());
  texture->getBuffer()->blitToMemory(box);
  VL3ExportTiles::copyTile(scratch.data(), tw, tile, picture, width, height);
}

}  // namespace

void VL3StyleUnit3D::renderExportTiles(int width, int height, const Ogre::Matrix4& placement,
                                       const Ogre::Matrix4& maskView, uint8_t* pixels, uint8_t* glowPixels) {
  if (width <= 0 || height <= 0 || !pixels) return;
  QJOgreLocker lock;
  Ogre::Camera* camera = cameraUnit_->camera();
  if (!camera) return;
  const int textureWidth = VL3ExportTiles::textureSide(width, VL3ExportTiles::maxTextureSide());
  const int textureHeight = VL3ExportTiles::textureSide(height, VL3ExportTiles::maxTextureSide());
  Ogre::TextureManager& textures = Ogre::TextureManager::getSingleton();
  Ogre::TexturePtr texture;
  Ogre::Viewport* viewport = nullptr;
  try {
    texture = textures.createManual(kExportTexturePrefix + VL3CoreUtils::stringWithUUID(), Ogre::RGN_DEFAULT,
                                    Ogre::TEX_TYPE_2D, textureWidth, textureHeight, 1, 0, Ogre::PF_BYTE_RGBA,
                                    Ogre::TU_RENDERTARGET, nullptr, false, VL3Renderer3D::supportedFSAA(kExportFSAA), "");
    Ogre::RenderTexture* target = texture->getBuffer()->getRenderTarget();
    target->setAutoUpdated(false);
    viewport = target->addViewport(camera, 0, 0, 0, 1, 1);
    viewport->setOverlaysEnabled(false);
    viewport->setBackgroundColour(Ogre::ColourValue(0, 0, 0, 0));
    viewport->setClearEveryFrame(true, Ogre::FBT_COLOUR | Ogre::FBT_DEPTH);
    viewport->setShadowsEnabled(true);
  } catch (const Ogre::Exception& e) {
    QJLogOgreException(e);
  }

  const std::vector<VL3ExportTile> tiles = VL3ExportTiles::tiles(width, height);
  auto tileSize = [&](const VL3ExportTile& tile) {
    return std::make_pair(float(tile.width) / float(textureWidth), float(tile.height) / float(textureHeight));
  };
  if (viewport && !tiles.empty()) {
    // The viewport has the first tile's size before the compositors join it:
    // the scene picture of the texture preprocessing is anti-aliased like
    // the target only when it is made while no compositor before it is on.
    viewport->setDimensions(0, 0, tileSize(tiles.front()).first, tileSize(tiles.front()).second);
    beginUpdateViewport(viewport);
    Ogre::RenderSystem* system = Ogre::Root::getSingleton().getRenderSystem();
    const bool mirrored = placement.determinant() < 0;
    if (mirrored) system->setInvertVertexWinding(true);
    camera->setCustomProjectionMatrix(false);
    cameraUnit_->showViewAspectRatio(double(width) / double(height));
    const Ogre::Matrix4 q = placement * camera->getProjectionMatrixWithRSDepth();
    VLBlurCompositorListener* blur = VLBlurCompositorListener::sharedBlurCompositorListener();
    VLTexturePreprocessCompositorListener* preprocess =
        VLTexturePreprocessCompositorListener::sharedTexturePreprocessCompositorListener();
    Ogre::RenderTexture* target = texture->getBuffer()->getRenderTarget();
    std::vector<uint8_t> scratch;
    for (const VL3ExportTile& tile : tiles) {
      // A tile the engine fails on keeps what the buffers held there.
      try {
        // A tile of another size: the units leave the viewport while it
        // changes size, for the same reason, and link their pictures again.
        const auto [tw, th] = tileSize(tile);
        if (viewport->getWidth() != tw || viewport->getHeight() != th) {
          endUpdateViewport(viewport);
          viewport->setDimensions(0, 0, tw, th);
          beginUpdateViewport(viewport);
        }
        const Ogre::Matrix4 t = VL3ExportTiles::tileMatrix(width, height, tile);
        camera->setCustomProjectionMatrix(true, t * q);
        // The tile's view: its texture coordinates to the whole picture's.
        Ogre::Matrix4 inPicture = Ogre::Matrix4::IDENTITY;
        inPicture[0][0] = float(tile.width) / float(width);
        inPicture[0][3] = float(tile.x0) / float(width);
        inPicture[1][1] = float(tile.height) / float(height);
        inPicture[1][3] = float(tile.y0) / float(height);
        preprocess->setMaskView(maskView * inPicture);
        blur->setMaskView(maskView * inPicture);
        updateViewport(viewport);
        target->update();
        camera->setCustomProjectionMatrix(false);
        copyTexture(texture, tile, scratch, pixels, width, height);
        if (glowPixels && glowUnit_->showGlowEffect())
          if (Ogre::TexturePtr glow = glowTexture(viewport))
            copyTexture(glow, tile, scratch, glowPixels, width, height);
      } catch (const Ogre::Exception&) {
        camera->setCustomProjectionMatrix(false);
      }
    }
    endUpdateViewport(viewport);
    if (mirrored) system->setInvertVertexWinding(false);
  }

  // Nothing refers to the export texture again: the units' compositors
  // leave its viewport (the live render puts them back), then it goes.
  try {
    if (viewport) {
      shadowUnit_->setupScene(sceneManager_, nullptr);
      glowUnit_->setupGlow(sceneManager_, nullptr);
      focusUnit_->setupFocusBlur(sceneManager_, nullptr);
      Ogre::CompositorManager::getSingleton().removeCompositorChain(viewport);
    }
    if (texture) {
      texture->getBuffer()->getRenderTarget()->removeAllViewports();
      textures.remove(texture);
    }
  } catch (const Ogre::Exception& e) {
    QJLogOgreException(e);
  }
}
