// Time to start the 3D engine (hidden window, context, root, render system,
// resource scripts, scene-manager factory) and to render a first frame into
// a 512 x 512 render texture. The engine starts once per process, so each
// repetition runs in a fresh child process.
#include <benchmark/benchmark.h>

#include <OGRE/OgreCamera.h>
#include <OGRE/OgreHardwarePixelBuffer.h>
#include <OGRE/OgreRenderTexture.h>
#include <OGRE/OgreRoot.h>
#include <OGRE/OgreSceneNode.h>
#include <OGRE/OgreTextureManager.h>
#include <OGRE/OgreViewport.h>

#include <QGuiApplication>

#include <chrono>
#include <cstdio>
#include <vector>

#include "Ogre/Core/QJOgreLock.h"
#include "Ogre/Core/VL3CoreUtils.h"
#include "Ogre/VL3Renderer3D.h"
#include "Support/BenchXvfb.cpp.inc"

namespace {

// Runs in the child: starts the engine and renders once; answers seconds
// to start and to the first image.
void startAndRender(double& startSeconds, double& firstImageSeconds) {
  // Static because the application object refers to these for its whole life. The application
  // itself is local and ends with this function.
  static int argc = 1;
  static char name[] = "bench";
  static char* argv[] = {name, nullptr};
  QGuiApplication app(argc, argv);
  const auto t0 = std::chrono::steady_clock::now();
  VL3Renderer3D::sharedRenderer3D();
  const auto t1 = std::chrono::steady_clock::now();
  {
    // The inner block holds the lock over all direct engine calls and releases it before t2 is
    // taken.
    QJOgreLocker lock;
    // The fresh identifier is appended to the scene, camera and texture names, keeping them
    // distinct from other named engine objects.
    const std::string id = VL3CoreUtils::stringWithUUID();
    auto* scene = Ogre::Root::getSingleton().createSceneManager("CVLSceneManager", "Scene_" + id);
    Ogre::Camera* camera = scene->createCamera("Camera_" + id);
    scene->getRootSceneNode()->createChildSceneNode()->attachObject(camera);
    Ogre::TexturePtr tex = Ogre::TextureManager::getSingleton().createManual(
        "LayerTexture_" + id, Ogre::RGN_DEFAULT, Ogre::TEX_TYPE_2D, 512, 512, 0, Ogre::PF_BYTE_RGBA,
        Ogre::TU_RENDERTARGET);
    Ogre::RenderTexture* rt = tex->getBuffer()->getRenderTarget();
    rt->addViewport(camera);
    rt->update();
    std::vector<unsigned char> pixels(512 * 512 * 4);
    Ogre::PixelBox box(512, 512, 1, Ogre::PF_BYTE_RGBA, pixels.data());
    // Copying the pixels back needs the finished image, so the measured time covers the drawing
    // itself and not just the issuing of commands. The buffer is 512 * 512 * 4 = 1048576 bytes.
    rt->copyContentsToMemory(box, box);
    // The viewport refers to the camera, so it goes before the scene manager that owns the camera.
    // Resetting the pointer drops the local texture reference while the lock is still held.
    rt->removeAllViewports();
    Ogre::TextureManager::getSingleton().remove(tex);
    tex.reset();
    Ogre::Root::getSingleton().destroySceneManager(scene);
  }
  const auto t2 = std::chrono::steady_clock::now();
  startSeconds = std::chrono::duration<double>(t1 - t0).count();
  // Both figures count from t0, so the first-image time includes the start time, and also the
  // clean-up above.
  firstImageSeconds = std::chrono::duration<double>(t2 - t0).count();
}

void BM_EngineStartToFirstImage(benchmark::State& state) {
  // A function static, so the display is started once and its result is reused if the benchmark
  // function is entered again.
  static const bool display = vlbench::startXvfb();
  if (!display) {
    state.SkipWithError("cannot start Xvfb");
    return;
  }
  double startTotal = 0;
  for (auto _ : state) {
    int fds[2];
    if (pipe(fds) != 0) {
      state.SkipWithError("pipe failed");
      return;
    }
    const pid_t pid = fork();
    if (pid == 0) {
      close(fds[0]);
      double times[2] = {0, 0};
      startAndRender(times[0], times[1]);
      // _exit skips the exit handlers and stdio buffers copied from the parent, which would
      // otherwise run or be flushed a second time.
      if (write(fds[1], times, sizeof times) != sizeof times) _exit(1);
      _exit(0);
    }
    // The parent must close its own write end: if the child dies before writing, read then sees
    // end of file instead of blocking forever.
    close(fds[1]);
    double times[2] = {0, 0};
    const bool ok = read(fds[0], times, sizeof times) == static_cast<ssize_t>(sizeof times);
    close(fds[0]);
    int status = 0;
    // The child is reaped before the results are checked, so a failed run leaves no zombie behind.
    waitpid(pid, &status, 0);
    if (!ok || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("engine start-up failed in the child");
      return;
    }
    // Manual time reports only what the child measured, leaving out fork and process exit.
    state.SetIterationTime(times[1]);
    startTotal += times[0];
  }
  state.counters["start_only_ms"] = 1000.0 * startTotal / static_cast<double>(state.iterations());
}
BENCHMARK(BM_EngineStartToFirstImage)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
