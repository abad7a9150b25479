// The 3D model: rebuilding the mesh of a 20-glyph 3D text after a warp factor
// changed (provider rebuild plus engine upload by the object unit), and one
// pick through the camera into that mesh. Needs Xvfb (started privately).
#include <benchmark/benchmark.h>

#include <OGRE/OgreRoot.h>
#include <OGRE/OgreSceneManager.h>

#include <QGuiApplication>
#include <memory>

#include "Core3/VL3CameraUnit3D.h"
#include "Core3/VL3DataProvider3D.h"
#include "Core3/VL3ObjectUnit3D.h"
#include "Core3/VL3Picking.h"
#include "Core3/VL3TextDataSource.h"
#include "Core3/VL3TransformUnit3D.h"
#include "Ogre/CPickHelper.h"
#include "Ogre/Core/QJOgreLock.h"
#include "Ogre/Core/VL3CoreUtils.h"
#include "Ogre/Procedural/TriangleBuffer.h"
#include "Ogre/VL3Renderer3D.h"
#include "Support/BenchXvfb.cpp.inc"
#include "Support/BenchmarkContent.h"

namespace {

// Builds one 3D text scene, shares it between two benchmarks, and times a mesh rebuild and a
// screen pick on it. The text source feeds the data provider, the provider feeds the object unit,
// and begin() brings camera and object up to date for the scene. The scene starts on first use and
// is never restarted; a null scene pointer tells both benchmarks to skip.
constexpr const char* kText = "VelloraThreeDesigner";  // 20 glyphs

struct Scene3D {
  Ogre::SceneManager* scene = nullptr;
  std::shared_ptr<VL3TextDataSource> source;
  std::shared_ptr<VL3DataProvider3D> provider = std::make_shared<VL3DataProvider3D>();
  std::shared_ptr<VL3ObjectUnit3D> object = std::make_shared<VL3ObjectUnit3D>();
  std::shared_ptr<VL3CameraUnit3D> camera = std::make_shared<VL3CameraUnit3D>();

  // Returns false when the display cannot be started or when the first update leaves no engine
  // object. The order matters: the display comes before the Qt application that connects to it,
  // and the renderer before the Ogre root is asked for a scene manager.
  bool start() {
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    if (!vlbench::startXvfb()) return false;
    static QGuiApplication app(argc, argv);
    VL3Renderer3D::sharedRenderer3D();
    source = VL3TextDataSource::initWithText(bench::dejaVuText(kText, 30));
    provider->assignDataSource(source.get());
    provider->setChamferShape(2);
    provider->transformUnit()->setTransformType(100);
    object->assignDataProvider(provider);
    camera->setAspectRatio(1.0);
    QJOgreLocker lock;
    scene = Ogre::Root::getSingleton().createSceneManager("CVLSceneManager", "Scene_" + VL3CoreUtils::stringWithUUID());
    // begin() takes the lock again while this function still holds it, so both rely on the lock
    // being recursive.
    begin();
    return object->object() != nullptr;
  }
  // Camera first, then object, both against the same scene manager. The rebuild benchmark calls
  // this after each factor change to get the new mesh into the engine.
  void begin() {
    QJOgreLocker lock;
    camera->beginUpdateViewport(nullptr, scene);
    object->beginUpdateViewport(nullptr, scene);
  }
};

Scene3D& sharedScene() {
  static Scene3D s;
  // The static initialiser runs start() once per process; a failure is remembered through the null
  // scene and not retried.
  static const bool started = s.start();
  if (!started) s.scene = nullptr;
  return s;
}

void BM_RebuildTwentyGlyphMeshAfterFactorChange(benchmark::State& state) {
  Scene3D& s = sharedScene();
  if (!s.scene) {
    state.SkipWithError("cannot start the 3D engine under Xvfb");
    return;
  }
  double factor = 0.5;
  size_t triangles = 0;
  for (auto _ : state) {
    // Alternates so that each iteration sets a value different from the last and no rebuild can be
    // skipped as unchanged: 0.5 gives 0.6, then 0.4, then 0.6 again.
    factor = factor > 0.5 ? 0.4 : 0.6;
    s.provider->transformUnit()->setFactor1(factor);
    s.begin();
    triangles = s.provider->triangleBuffer()->getIndices().size() / 3;
    benchmark::DoNotOptimize(s.object->object());
  }
  // kIsRate only divides by the elapsed time, so the glyph total over all iterations is passed in.
  state.counters["glyphs/s"] = benchmark::Counter(20.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["triangles"] = static_cast<double>(triangles);
}
BENCHMARK(BM_RebuildTwentyGlyphMeshAfterFactorChange)->Unit(benchmark::kMillisecond);

// Works on whatever mesh the shared scene holds, which may be the one the rebuild benchmark left.
// The target is therefore computed from the current buffer and not fixed in advance.
void BM_PickIntoTheMesh(benchmark::State& state) {
  Scene3D& s = sharedScene();
  if (!s.scene) {
    state.SkipWithError("cannot start the 3D engine under Xvfb");
    return;
  }
  // Held until the function returns, so the timed picks do not include taking this outer lock.
  QJOgreLocker lock;
  std::unique_ptr<CPickHelper> helper = CPickHelper::create(s.scene);
  // The centre of the first front-facing triangle of the mesh, on screen.
  const auto& buffer = *s.provider->triangleBuffer();
  Ogre::Vector3 target = Ogre::Vector3::ZERO;
  for (size_t t = 0; t + 2 < buffer.getIndices().size(); t += 3) {
    const auto& v = buffer.getVertices();
    const auto& i = buffer.getIndices();
    const Ogre::Vector3 a = v[static_cast<size_t>(i[t])].mPosition, b = v[static_cast<size_t>(i[t + 1])].mPosition,
                        c = v[static_cast<size_t>(i[t + 2])].mPosition;
    // The cross product's z is positive when the corners run counter-clockwise seen from +z:
    // (0,0), (1,0), (0,1) gives 1. The threshold passes over side walls, back faces and slivers.
    // If no triangle qualifies, the target stays at the origin.
    if ((b - a).crossProduct(c - a).z > 0.01f) {
      target = (a + b + c) / 3;
      break;
    }
  }
  // Ogre's product of a Matrix4 and a Vector3 divides by w, so the result is already in the -1 to
  // 1 range.
  const Ogre::Vector3 ndc = s.camera->viewProjectionMatrix() * target;
  // Maps that range to 0 to 1 with y running down: (0.5, 0.5) becomes x 0.75, y 0.25.
  const double x = (ndc.x + 1) / 2, y = (1 - ndc.y) / 2;
  bool hit = false;
  for (auto _ : state) {
    hit = VL3Picking::pickPoint(helper.get(), s.object.get(), s.camera.get(), x, y, Ogre::Matrix4::IDENTITY);
    benchmark::DoNotOptimize(hit);
  }
  // Every iteration picks the same point, so the last result is checked once, outside the timed
  // loop.
  if (!hit) state.SkipWithError("the pick missed the mesh");
  state.counters["triangles"] = static_cast<double>(buffer.getIndices().size() / 3);
}
BENCHMARK(BM_PickIntoTheMesh)->Unit(benchmark::kMicrosecond);

}  // namespace
