/*
 * Renders a material unit onto a fixed chamfered sample shape and returns the picture as an image.
 * The scene, its mesh and its camera are built once, when the shared maker is constructed, and
 * serve each later preview; the render target is made and dropped per preview. The unit's begin,
 * update and end calls bracket a single render, whose pixels are read back into a buffer and
 * copied to the image. Engine exceptions are logged rather than passed on, and both scene building
 * and rendering hold the engine lock.
 */
#include "Core3/VL3MaterialPreviewMaker.h"

#include <OGRE/OgreCamera.h>
#include <OGRE/OgreCompositorManager.h>
#include <OGRE/OgreEntity.h>
#include <OGRE/OgreHardwarePixelBuffer.h>
#include <OGRE/OgreMaterialManager.h>
#include <OGRE/OgreMesh.h>
#include <OGRE/OgreMeshManager.h>
#include <OGRE/OgrePass.h>
#include <OGRE/OgreRenderTexture.h>
#include <OGRE/OgreRoot.h>
#include <OGRE/OgreSceneManager.h>
#include <OGRE/OgreSceneManagerEnumerator.h>
#include <OGRE/OgreSceneNode.h>
#include <OGRE/OgreTechnique.h>
#include <OGRE/OgreTextureManager.h>
#include <OGRE/OgreViewport.h>

#include <algorithm>
#include <exception>
#include <limits>
#include <mutex>
#include <optional>
#include <vector>

#include "Core3/VL3LightingUnit3D.h"
#include "Core3/VL3MaterialUnit3D.h"
#include "Geometry/VLToolBox.h"
#include "Geometry/VelloraAdditional.h"
#include "Ogre/Core/QJOgreLock.h"
#include "Ogre/Core/VL3CoreUtils.h"
#include "Ogre/Generators/VL3ChamferGenerator.h"
#include "Ogre/Listeners/VLTexturePreprocessCompositorListener.h"
#include "Ogre/Procedural/TriangleBuffer.h"
#include "Ogre/VL3Renderer3D.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Log.h"

namespace {

constexpr unsigned kWantedFSAA = 4;

// The preview scene has no shadow textures: the shadow factors of lights
// that cast shadows would be read from textures it never renders (a
// different picture at every run), so the sample is lit without them.
void withoutCastShadows(Ogre::Viewport* viewport) {
  Ogre::CompositorManager::getSingleton().setCompositorEnabled(viewport, VL3MaterialUnit3D::kDefferedShadowCompositor,
                                                               false);
  Ogre::MaterialPtr material = VL3MaterialUnit3D::getCurrentMaterial();
  // The counts are checked first because getTechnique() and getPass() need an index that exists;
  // with no material, technique or pass, last stays null and no constant is set.
  Ogre::Technique* technique = material && material->getNumTechniques() ? material->getTechnique(0) : nullptr;
  Ogre::Pass* last =
      technique && technique->getNumPasses() ? technique->getPass(technique->getNumPasses() - 1) : nullptr;
  if (last && last->hasFragmentProgram()) last->getFragmentProgramParameters()->setNamedConstant("isShaded", 0.0f);
}

// The outline of the sample: page 1 of "a.pdf" at 1/100, or a square when
// the resource is missing or holds no outline.
Procedural::MultiShape sampleOutline(bool& isLetter) {
  const std::string pdf = vl::Bundle::mainBundle().pathForResource("a", "pdf");
  std::shared_ptr<vl::BezierPath> path = pdf.empty() ? nullptr : VLToolBox::bezierPathFromPDF(pdf);
  Procedural::MultiShape shape;
  if (path) {
    VelloraAdditional::translateForScale(*path, 0.01);
    shape = VelloraAdditional::multiShape(*path);
  }
  // Judged by the shapes obtained, not by the file being found, so a readable page without
  // outlines also gets the square.
  isLetter = shape.getShapeCount() > 0;
  if (!isLetter) {
    VLLog("material previews: no sample letter in the bundle's \"a.pdf\"; a square stands in");
    // Side 2, centred on the origin, its corners running counter-clockwise.
    Procedural::Shape square;
    square.addPoint(-1, -1).addPoint(1, -1).addPoint(1, 1).addPoint(-1, 1).close();
    shape.addShape(square);
  }
  return shape;
}

}  // namespace

VL3MaterialPreviewMaker& VL3MaterialPreviewMaker::sharedMaker() {
  static VL3MaterialPreviewMaker* shared = nullptr;
  static std::once_flag once;
  std::call_once(once, [] { shared = new VL3MaterialPreviewMaker(); });  // kept for the process
  return *shared;
}

void VL3MaterialPreviewMaker::install() {
  // Only registers the callback; the scene is not built until the first preview asks for the
  // shared maker.
  VL3MaterialUnit3D::setPreviewMaker([](VL3MaterialUnit3D& unit) { return makePreviewOfMaterialUnit(unit); });
}

vl::ImagePtr VL3MaterialPreviewMaker::makePreviewOfMaterialUnit(VL3MaterialUnit3D& unit) {
  // Without the engine (its start failed, said where it starts) there is no preview.
  if (!VL3Renderer3D::sharedRenderer3D()) return nullptr;
  // The renderer check above has to come first: the scene is built only in the maker's
  // constructor, so a maker made without the engine would stay without a scene for the rest of the
  // process.
  VL3MaterialPreviewMaker& maker = sharedMaker();
  auto image = std::make_shared<vl::Image>(vl::Size{double(kPreviewSide), double(kPreviewSide)});
  maker.renderMaterialUnitPreview(unit, *image);
  return image;
}

VL3MaterialPreviewMaker::VL3MaterialPreviewMaker() { setupScene(); }

void VL3MaterialPreviewMaker::setupScene() {
  if (!VL3Renderer3D::sharedRenderer3D()) return;
  QJOgreLocker lock;
  try {
    Ogre::Root& root = Ogre::Root::getSingleton();
    _sceneManager = root.createSceneManager(Ogre::DefaultSceneManagerFactory::FACTORY_TYPE_NAME, kSceneName);

    const Procedural::MultiShape outline = sampleOutline(hasLetter_);
    VL3ChamferGenerator generator;
    // The generator keeps a pointer to the outline, so the outline must live until
    // addToTriangleBuffer() has run.
    generator._multiShape = &outline;
    generator._chamferSize = 0.3;
    generator._chamferInset = 0.3;
    generator._wallDepth = 3.2;
    generator._chamferShape = 0;
    generator._thickness = 0.2;
    Procedural::TriangleBuffer buffer;
    generator.addToTriangleBuffer(buffer);

    // Centred on the origin.
    std::vector<Procedural::TriangleBuffer::Vertex>& vertices = buffer.getVertices();
    Ogre::AxisAlignedBox box;
    for (const auto& v : vertices) box.merge(v.mPosition);
    // With no vertices the box stays null and getCenter() may not be called on it, hence the zero
    // centre. A box from 0 to 6 in x has its centre at 3, and its vertices move to -3 to 3.
    const Ogre::Vector3 centre = box.isFinite() ? box.getCenter() : Ogre::Vector3::ZERO;
    for (auto& v : vertices) v.mPosition -= centre;
    buffer.scaleTextureCoords(0.8f);

    Ogre::MeshPtr mesh = buffer.transformToMesh(kSampleMeshName, Ogre::RGN_DEFAULT);
    unsigned short source = 0, index = 0;
    // A true result means the mesh already has tangents; otherwise the call has filled source and
    // index for the build.
    if (!mesh->suggestTangentVectorBuildParams(Ogre::VES_TANGENT, source, index))
      mesh->buildTangentVectors(Ogre::VES_TANGENT, source, index, false, false, false);
    _sampleEntity = _sceneManager->createEntity(kSampleEntityName, kSampleMeshName);
    _sceneManager->getRootSceneNode()->attachObject(_sampleEntity);

    _camera = _sceneManager->createCamera(kCameraName);
    // The framing below is computed for a square picture, so a viewport must not change the aspect
    // ratio by itself.
    _camera->setAutoAspectRatio(false);
    _camera->setAspectRatio(1);
    _camera->setPolygonMode(Ogre::PM_SOLID);
    _camera->setNearClipDistance(0.1f);
    _camera->setFarClipDistance(10000);
    Ogre::SceneNode* node = _sceneManager->getRootSceneNode()->createChildSceneNode("MaterialPreviewCameraNode");
    node->attachObject(_camera);
    node->setPosition(-400, 200, 500);
    node->lookAt(Ogre::Vector3::ZERO, Ogre::Node::TS_WORLD);

    // Framing: the projected sample fills the square in its larger dimension.
    const Ogre::Matrix4 projection = _camera->getProjectionMatrix();
    // Needs the camera's final position, direction and clip distances, all set above; a later
    // change to them would leave the framing out of date.
    const Ogre::Matrix4 pv = projection * _camera->getViewMatrix();
    float minX = std::numeric_limits<float>::max(), minY = minX;
    float maxX = -minX, maxY = -minX;
    for (const auto& v : vertices) {
      const Ogre::Vector3 p = pv * v.mPosition;  // with the perspective division
      minX = std::min(minX, p.x);
      maxX = std::max(maxX, p.x);
      minY = std::min(minY, p.y);
      maxY = std::max(maxY, p.y);
    }
    const float extent = std::max(maxX - minX, maxY - minY);
    // Without vertices the limits keep their start values and the extent is negative, so the plain
    // projection stays.
    if (extent > 0) {
      // The visible range runs from -1 to 1, a width of 2. For x from -0.1 to 0.3 and y from -0.1
      // to 0.1 the extent is 0.4 and k is 5: x becomes -0.5 to 1.5, and the shift of -0.5 brings
      // it to -1 to 1.
      const float k = 2 / extent;
      Ogre::Matrix4 s = Ogre::Matrix4::IDENTITY;
      s[0][0] = k;
      s[1][1] = k;
      Ogre::Matrix4 t = Ogre::Matrix4::IDENTITY;
      // The shift is multiplied by k because it acts after the scaling. Sitting in the w column,
      // it is multiplied by w and so comes out of the perspective division as a plain offset.
      t[0][3] = -(minX + maxX) / 2 * k;
      t[1][3] = -(minY + maxY) / 2 * k;
      _camera->setCustomProjectionMatrix(true, t * s * projection);
    }
    fsaa_ = VL3Renderer3D::supportedFSAA(kWantedFSAA);
  } catch (const Ogre::Exception& e) {
    QJLogOgreException(e);
  }
}

void VL3MaterialPreviewMaker::renderMaterialUnitPreview(VL3MaterialUnit3D& unit, vl::Image& image) {
  // Zeroed, so a render that fails before the read-back gives transparent pixels instead of
  // leftover memory.
  std::vector<uint8_t> pixels(size_t(kPreviewSide) * kPreviewSide * 4, 0);
  if (const std::shared_ptr<VL3LightingUnit3D>& lighting = unit.lightingUnit()) lighting->setCacheInvalidate();
  {
    QJOgreLocker lock;
    // The shared texture listener reads back in export mode while it lives.
    struct ExportMode {
      // Members initialise in declaration order, so the listener is set before its current mode is
      // saved through it.
      VLTexturePreprocessCompositorListener* listener =
          VLTexturePreprocessCompositorListener::sharedTexturePreprocessCompositorListener();
      float before = listener->getExportMode();
      ExportMode() { listener->setExportMode(1); }
      ~ExportMode() { listener->setExportMode(before); }
    };
    // Declared outside the try block so that the mode lasts through the clean-up, and after the
    // lock so that it is restored while the lock is still held.
    std::optional<ExportMode> exportMode;
    Ogre::TexturePtr texture;
    Ogre::Viewport* viewport = nullptr;
    try {
      if (!_sceneManager || !_camera || !_sampleEntity) throw std::runtime_error("the preview scene is missing");
      _camera->setAspectRatio(1);
      texture = Ogre::TextureManager::getSingleton().createManual(
          kTexturePrefix + VL3CoreUtils::stringWithUUID(), Ogre::RGN_DEFAULT, Ogre::TEX_TYPE_2D, kPreviewSide,
          kPreviewSide, 1, 0, Ogre::PF_BYTE_RGBA, Ogre::TU_RENDERTARGET, nullptr, false, fsaa_, "");
      Ogre::RenderTexture* target = texture->getBuffer()->getRenderTarget();
      // The target then draws only at the explicit update() below, not with the engine's regular
      // frames.
      target->setAutoUpdated(false);
      viewport = target->addViewport(_camera, 0, 0, 0, 1, 1);
      viewport->setOverlaysEnabled(false);
      viewport->setBackgroundColour(Ogre::ColourValue(0, 0, 0, 0));
      viewport->setClearEveryFrame(true, Ogre::FBT_COLOUR | Ogre::FBT_DEPTH);
      viewport->setShadowsEnabled(true);

      // Read back like an export: straight alpha, as the image takes it.
      exportMode.emplace();
      unit.beginUpdateViewport(viewport, _sceneManager, _sampleEntity);
      unit.updateViewport(viewport, _sceneManager);
      // Has to follow updateViewport(), since it changes the current material and this viewport's
      // compositor, and to precede target->update(), which does the drawing.
      withoutCastShadows(viewport);
      // Every light of the scene lights the sample, also after a layer with a
      // 3D shadow moved the start on.
      VL3MaterialUnit3D::setFirstLitLight(0);
      target->update();
      unit.endUpdateViewport(viewport, _sceneManager);
      Ogre::PixelBox box(kPreviewSide, kPreviewSide, 1, Ogre::PF_BYTE_RGBA, pixels.data());
      texture->getBuffer(0, 0)->blitToMemory(box);
    } catch (const Ogre::Exception& e) {
      // Ogre::Exception derives from std::exception, so its handler must stand first.
      QJLogOgreException(e);
    } catch (const std::exception& e) {
      VLLog("%s:%u: an exception of another kind was caught: %s", __FILE__, unsigned(__LINE__), e.what());
    }
    // The texture is not used again: it goes with its viewport and the
    // material's compositors on it.
    try {
      // A try block of its own lets the clean-up run after a failed render too. The camera is
      // detached because it outlives this viewport, and the compositor chain goes while the
      // viewport it refers to still exists; removeAllViewports() then destroys the viewport.
      if (viewport) {
        viewport->setCamera(nullptr);
        Ogre::CompositorManager::getSingleton().removeCompositorChain(viewport);
      }
      if (texture) {
        texture->getBuffer()->getRenderTarget()->removeAllViewports();
        Ogre::TextureManager::getSingleton().remove(texture);
      }
    } catch (const Ogre::Exception& e) {
      QJLogOgreException(e);
    }
  }
  // Runs after a failed render as well, so the image is filled from the buffer either way.
  VL3Renderer3D::copyData(pixels.data(), image, kPreviewSide, kPreviewSide);
  // Invalidated again after the render, as before it, so that lighting cached for the sample is
  // not carried into the unit's next use.
  if (const std::shared_ptr<VL3LightingUnit3D>& lighting = unit.lightingUnit()) lighting->setCacheInvalidate();
}
