#pragma once
// The single owner of the 3D engine: starts it once per process in a hidden
// 1 x 1 window with an OpenGL context of its own (shared with the canvas's
// drawing layers), registers the resource folders, the stored fragment
// programs and the program's scene-manager factory. The engine root lives
// until the process ends.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "Platform/Graphics/Image.h"

class QOpenGLContext;
class QWindow;
namespace Ogre {
class RenderWindow;
}

class VL3Renderer3D {
 public:
  // The application delegate's renderer when one is registered, otherwise a
  // renderer made and started on first use and kept for the process; null
  // when the engine could not start.
  static VL3Renderer3D* sharedRenderer3D();
  // The process's one renderer, made and started on first use (the engine
  // can start only once per process); the delegate's renderer is this one.
  // Null when the start failed (no OpenGL on the display): the failure is
  // logged and handed to the start-failure handler once, and not retried.
  static VL3Renderer3D* processRenderer3D();
  // Whether the one start failed, and the failure's message (empty before).
  static bool startFailed();
  static std::string startError();
  // Told the failure's message once, where it happens (any thread); the
  // window layer shows it in front of the window.
  static void setStartFailureHandler(std::function<void(const std::string&)> handler);
  // The name of the canvas layer a 3D layer draws in its place when the
  // engine did not start (VL3Layer::makeCALayer).
  static constexpr const char* kPlaceholderLayerName = "3D placeholder";
  // The application delegate registers how to reach its renderer.
  static void setDelegateRendererProvider(std::function<VL3Renderer3D*()> provider);

  VL3Renderer3D();
  ~VL3Renderer3D();
  VL3Renderer3D(const VL3Renderer3D&) = delete;
  VL3Renderer3D& operator=(const VL3Renderer3D&) = delete;

  // Makes width x height pixels of premultiplied RGBA bytes (first row at
  // the top, rows without gaps) the image's only content, at one point per
  // pixel. The engine hands premultiplied pixels in every mode: the live
  // render, exports and previews alike.
  // False (logged, the image unchanged) without data or for an empty size.
  static bool copyData(const uint8_t* data, vl::Image& image, int width, int height);

  // The multisampling level for a render texture: `wanted`, or the most the
  // GL offers when that is less (0 without the engine).
  static unsigned supportedFSAA(unsigned wanted);

  // Makes the hidden window and starts the engine.
  void awakeFromNib();
  void ogreInit();

  // The engine's OpenGL context; drawing layers make contexts sharing with it.
  QOpenGLContext* mainContext() const { return mCachedGLContext.get(); }
  Ogre::RenderWindow* renderWindow() const { return _renderWindow; }
  // The 3D wireframe mode is one for the process (there is one renderer):
  // cameras draw their scenes as wireframes while it is on.
  bool wireframeMode() const { return isWireframeMode(); }
  void setWireframeMode(bool on) { setWireframeModeOn(on); }
  static bool isWireframeMode() { return _wireframeMode != 0; }
  static void setWireframeModeOn(bool on) { _wireframeMode = on ? 1 : 0; }

  // Folders the start-up uses. The bundle resources folder holds
  // "plugins.cfg", "ogre.cfg" and "fx/"; the engine log goes to the sandbox
  // data folder; the sandbox resources folder holds the user's images.
  static std::string resourcesPath();
  static std::string sandboxDataPath();
  static std::string sandboxResourcesPath();
  static std::string logFilePath() { return sandboxDataPath() + "/ogre.log"; }

 private:
  std::unique_ptr<QWindow> _mainWindow;
  std::unique_ptr<QOpenGLContext> mCachedGLContext;
  Ogre::RenderWindow* _renderWindow = nullptr;
  static inline signed char _wireframeMode = 0;
};
