#pragma once
// VL3MaterialPreviewMaker: the 350 x 350 pictures that stand for a 3D
// material: a chamfered sample letter (page 1 of the bundle's "a.pdf") lit by
// the material's own lights and covered with it. One maker per process owns
// a private scene, built at the first request and reused; each preview
// renders into a render texture of its own, released once read back.
#include <memory>
#include <string>

#include "Platform/Graphics/Image.h"

class VL3MaterialUnit3D;
namespace Ogre {
class Camera;
class Entity;
class SceneManager;
}  // namespace Ogre

class VL3MaterialPreviewMaker {
 public:
  static constexpr int kPreviewSide = 350;
  static constexpr const char* kSceneName = "MaterialPreviewSceneManager";
  static constexpr const char* kSampleMeshName = "MaterialPreviewSampleObject";
  static constexpr const char* kSampleEntityName = "mainObject";
  static constexpr const char* kCameraName = "MaterialPreviewCamera";
  static constexpr const char* kTexturePrefix = "LayerTextureExport_";

  // A new 350 x 350 image of the material; makes the maker on first use.
  static vl::ImagePtr makePreviewOfMaterialUnit(VL3MaterialUnit3D& unit);
  // The single maker, made (with its scene) on first use and kept.
  static VL3MaterialPreviewMaker& sharedMaker();
  // Makes the material unit ask this maker for its missing previews.
  static void install();

  VL3MaterialPreviewMaker();
  VL3MaterialPreviewMaker(const VL3MaterialPreviewMaker&) = delete;
  VL3MaterialPreviewMaker& operator=(const VL3MaterialPreviewMaker&) = delete;

  // Renders the material on the sample into the image (its pixels become
  // the rendering, 350 x 350). What could not be rendered stays transparent.
  void renderMaterialUnitPreview(VL3MaterialUnit3D& unit, vl::Image& image);

  Ogre::SceneManager* sceneManager() const { return _sceneManager; }
  Ogre::Entity* sampleEntity() const { return _sampleEntity; }
  Ogre::Camera* camera() const { return _camera; }
  // Whether the sample is the bundle's letter (else a square stands in).
  bool hasSampleLetter() const { return hasLetter_; }
  // The multisampling the previews are rendered with: 4, or the most the GL has.
  unsigned fsaa() const { return fsaa_; }

 private:
  void setupScene();

  Ogre::SceneManager* _sceneManager = nullptr;
  Ogre::Entity* _sampleEntity = nullptr;
  Ogre::Camera* _camera = nullptr;
  bool hasLetter_ = false;
  unsigned fsaa_ = 0;
};
