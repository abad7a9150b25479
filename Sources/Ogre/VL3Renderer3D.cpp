/*
 * Starts the Ogre engine once per process and hands out the renderer that started it.
 * sharedRenderer3D asks the delegate provider first and falls back to processRenderer3D, whose
 * first call runs awakeFromNib and then ogreInit: window, OpenGL context, engine root, render
 * window, resources. A standard exception on the way becomes a stored flag and text, and later
 * calls of processRenderer3D answer null. A failure handler has to be set before that first call
 * to hear of it.
 */
#include "Ogre/VL3Renderer3D.h"

#include <OGRE/OgreLogManager.h>
#include <OGRE/OgreRenderWindow.h>
#include <OGRE/OgreResourceGroupManager.h>
#include <OGRE/OgreRoot.h>
#include <OGRE/OgreTextureManager.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QOpenGLContext>
#include <QStandardPaths>
#include <QSurfaceFormat>
#include <QWindow>

// After Qt: the X headers define names Qt uses.
#include <GL/gl.h>
#include <GL/glx.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <stdexcept>

#include "Ogre/CVLSceneManagerFactory.h"
#include "Ogre/Core/QJOgreLock.h"
#include "Ogre/Core/VL3CoreUtils.h"
#include "Ogre/VLOgreLoading.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Graphics/BitmapImageRep.h"
#include "VLWorkspace.h"

namespace {
std::function<VL3Renderer3D*()>& delegateProvider() {
  static std::function<VL3Renderer3D*()> provider;
  return provider;
}

// Mesa's software rasterizer deadlocks when its screen goes while a scene is
// still queued, which happens when the display closes with work unflushed.
// Finishing the engine's work while the application object is going, before
// the platform closes the display, leaves nothing queued.
void finishEngineWork() {
  if (!Ogre::Root::getSingletonPtr()) return;
  QJOgreLocker lock;
  if (glXGetCurrentContext()) glFinish();
}

std::string ensureFolder(const QString& path) {
  QDir().mkpath(path);
  return QDir::cleanPath(path).toStdString();
}
}  // namespace

void VL3Renderer3D::setDelegateRendererProvider(std::function<VL3Renderer3D*()> provider) {
  delegateProvider() = std::move(provider);
}

VL3Renderer3D* VL3Renderer3D::sharedRenderer3D() {
  // The provider is asked on each call, so its answer may change; null falls back to the process
  // renderer.
  if (delegateProvider())
    if (VL3Renderer3D* r = delegateProvider()()) return r;
  return processRenderer3D();
}

namespace {

std::atomic<bool> startFailedFlag{false};

std::string& startErrorText() {
  static std::string text;
  return text;
}

std::function<void(const std::string&)>& startFailureHandler() {
  static std::function<void(const std::string&)> handler;
  return handler;
}

}  // namespace

// Callers that arrive during the first attempt wait in call_once, so none gets a renderer before
// awakeFromNib has returned.
VL3Renderer3D* VL3Renderer3D::processRenderer3D() {
  static VL3Renderer3D* shared = nullptr;
  static std::once_flag once;
  // One attempt per process: a failed start is said once and not retried
  // (the engine cannot start twice, and a display without OpenGL stays so).
  std::call_once(once, [] {
    auto* renderer = new VL3Renderer3D();  // kept for the life of the process once it started
    try {
      renderer->awakeFromNib();
      shared = renderer;
    } catch (const std::exception& e) {
      startErrorText() = e.what();
      if (startErrorText().empty()) startErrorText() = "the 3D engine did not start";
      // Raised after the text is complete, so a thread that sees the flag in startError can read
      // the text.
      startFailedFlag = true;
      // It holds no engine to take down: its window and context go with it.
      delete renderer;
      vl::logMessage("The 3D engine did not start: %s; 3D layers are shown as placeholders", e.what());
      // Runs inside call_once: a handler that calls processRenderer3D would wait for itself.
      if (const auto& handler = startFailureHandler()) handler(startErrorText());
    }
  });
  return shared;
}

bool VL3Renderer3D::startFailed() { return startFailedFlag; }

std::string VL3Renderer3D::startError() { return startFailedFlag ? startErrorText() : std::string(); }

void VL3Renderer3D::setStartFailureHandler(std::function<void(const std::string&)> handler) {
  startFailureHandler() = std::move(handler);
}

VL3Renderer3D::VL3Renderer3D() = default;

VL3Renderer3D::~VL3Renderer3D() {
  if (_renderWindow) {
    QJOgreLocker lock;
    // If the root is already gone, the pointer is simply dropped.
    if (Ogre::Root* root = Ogre::Root::getSingletonPtr()) root->destroyRenderTarget(_renderWindow);
    _renderWindow = nullptr;
  }
}

// Expects tightly packed rows of 4 bytes per pixel. On bad input the image keeps its old
// representations.
bool VL3Renderer3D::copyData(const uint8_t* data, vl::Image& image, int width, int height) {
  if (!data || width <= 0 || height <= 0) {
    VLLog("VL3Renderer3D: no pixels to copy into an image (%d x %d)", width, height);
    return false;
  }
  auto bitmap = std::make_shared<vl::BitmapImageRep>(width, height, true, true);
  // The product is taken in size_t: 40000 x 20000 x 4 is 3.2 billion bytes, beyond a 32-bit int.
  std::memcpy(bitmap->bitmapData(), data, size_t(width) * size_t(height) * 4);
  image.removeAllRepresentations();
  image.addRepresentation(bitmap);
  image.setSize({double(width), double(height)});
  return true;
}

unsigned VL3Renderer3D::supportedFSAA(unsigned wanted) {
  if (!Ogre::Root::getSingletonPtr()) return 0;
  QJOgreLocker lock;
  static GLint maxSamples = -1;
  // Asks the driver once and keeps the answer. The 0 set first remains if the query fails, which
  // means no multisampling. With a limit of 4, a wish for 8 gives 4.
  if (maxSamples < 0) {
    maxSamples = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
  }
  return std::min(wanted, static_cast<unsigned>(std::max<GLint>(maxSamples, 0)));
}

std::string VL3Renderer3D::resourcesPath() { return vl::Bundle::mainBundle().resourcePath(); }

std::string VL3Renderer3D::sandboxDataPath() { return VLWorkspace::getSandboxDataPath(); }

std::string VL3Renderer3D::sandboxResourcesPath() {
  return ensureFolder(QString::fromStdString(VLWorkspace::getSandboxResourcesPath()));
}

// Needs a QGuiApplication, as QWindow does. The 1 x 1 window gives the OpenGL context a surface
// and is not shown here.
void VL3Renderer3D::awakeFromNib() {
  _mainWindow = std::make_unique<QWindow>();
  _mainWindow->setSurfaceType(QSurface::OpenGLSurface);
  _mainWindow->setFlags(Qt::FramelessWindowHint | Qt::Tool);
  _mainWindow->setGeometry(0, 0, 1, 1);
  ogreInit();
}

void VL3Renderer3D::ogreInit() {
  if (Ogre::Root::getSingletonPtr()) throw std::logic_error("the 3D engine is already running");
  // The engine's own context: a compatibility profile, as RenderSystem_GL
  // needs, current before the render system loads.
  QSurfaceFormat format;
  format.setRenderableType(QSurfaceFormat::OpenGL);
  format.setProfile(QSurfaceFormat::CompatibilityProfile);
  format.setVersion(2, 1);
  format.setDepthBufferSize(24);
  format.setStencilBufferSize(8);
  // The format must be set before create, which fixes it for the native window; the context gets
  // the same one so that the two match.
  _mainWindow->setFormat(format);
  _mainWindow->create();
  mCachedGLContext = std::make_unique<QOpenGLContext>();
  mCachedGLContext->setFormat(format);
  if (!mCachedGLContext->create() || !mCachedGLContext->makeCurrent(_mainWindow.get()))
    throw std::runtime_error("cannot make an OpenGL context for the 3D engine");

  const std::string resources = resourcesPath() + "/";
  const std::string logFile = logFilePath();
  // Our own log manager keeps the engine from writing to standard output.
  auto* logs = new Ogre::LogManager();
  // The log manager has to exist before the root, which makes its own when it finds none.
  logs->createLog(logFile, true, false, false);
  auto* root = new Ogre::Root(resources + "plugins.cfg", resources + "ogre.cfg", logFile);
  Ogre::RenderSystem* rs = root->getRenderSystemByName("OpenGL Rendering Subsystem");
  if (!rs) throw std::runtime_error("the OpenGL render system is missing");
  root->setRenderSystem(rs);
  // False means no automatic window, as the one created below must adopt the context made here.
  root->initialise(false, "OGRE Render Window");

  QJOgreLocker lock;
  Ogre::NameValuePairList params;
  // Makes the render system use the context that is current now instead of making its own.
  params["currentGLContext"] = "true";
  params["FSAA"] = "4";
  _renderWindow = root->createRenderWindow("Render3DWindow" + VL3CoreUtils::stringWithUUID(), 1, 1, false, &params);
  if (!glXGetCurrentContext()) throw std::runtime_error("no current OpenGL context after the render window");

  auto& groups = Ogre::ResourceGroupManager::getSingleton();
  groups.setLoadingListener(new VLOgreLoading());
  // Locations are added without recursion, so Normals needs its own entry although it lies under
  // Textures. sandboxResourcesPath creates its folder before the check.
  for (const std::string& folder : {resources + "fx/", resources, resources + "Content/Textures/",
                                    resources + "Content/Textures/Normals/", sandboxResourcesPath()}) {
    if (!QFileInfo(QString::fromStdString(folder)).isDir()) {
      vl::logMessage("3D engine: resource folder %s is missing", folder.c_str());
      continue;
    }
    groups.addResourceLocation(folder, "FileSystem", Ogre::RGN_DEFAULT, false, true);
  }
  // Without the engine's shadow volume programs every shadow technique fails.
  if (QFileInfo("/usr/share/OGRE/Media/ShadowVolume").isDir())
    groups.addResourceLocation("/usr/share/OGRE/Media/ShadowVolume", "FileSystem", Ogre::RGN_INTERNAL);
  Ogre::TextureManager::getSingleton().setDefaultNumMipmaps(0);
  // Scripts are looked for and parsed here, so the resource locations must be known by now.
  groups.initialiseAllResourceGroups();
  root->addSceneManagerFactory(new CVLSceneManagerFactory());
  QJOgreLock::restoreContext();
  // Registered last, so a failed start leaves no routine behind; Qt runs it while the application
  // object is destroyed.
  if (QCoreApplication::instance()) qAddPostRoutine(finishEngineWork);
}
