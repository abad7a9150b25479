#include <gtest/gtest.h>

#include <OGRE/OgreMaterialManager.h>

#include <fstream>

#include "Ogre/Core/QJOgreLock.h"
#include "Ogre/Materials/MaterialScene.h"
#include "Ogre/VL3Renderer3D.h"

TEST(VL3MaterialUnit3DRenderingTest, Smoke) {
  vltest::MaterialScene s;
  s.material.setTextureFileName(std::string("Stone/marble_white.jpg"));
  s.material.setBumpPower(0.3f);
  s.material.setNormalMapFileName(std::string("Normals/normals_marble_white.jpg"));
  s.material.setHasEnvironment(true);
  s.material.setTextureEnvFileName(std::string("3DEnvironment/env_studio.jpg"));
  s.material.setEvironmentPower(0.5f);
  const QImage image = s.render();
  image.save("/tmp/k-plain.png");
  std::ifstream in(VL3Renderer3D::logFilePath());
  std::ofstream("/tmp/k-ogre.log") << in.rdbuf();
}
