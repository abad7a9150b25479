/*
 * Checks how a gradient unit's engine texture is made, reused and dropped. A unit hands out the
 * same texture until something changes, then makes one under a new name and the replaced one
 * leaves the manager, as does the last one when the unit is destroyed. The helpers read pixels
 * back and look names up under the engine lock, and the shared renderer is requested before a unit
 * asks for a texture.
 */
#include <gtest/gtest.h>

#include <OGRE/OgreHardwarePixelBuffer.h>
#include <OGRE/OgreTextureManager.h>

#include <vector>

#include "Core3/VL3GradientUnit3D.h"
#include "Ogre/Core/QJOgreLock.h"
#include "Ogre/VL3Renderer3D.h"

namespace {

std::vector<uint8_t> texturePixels(const Ogre::TexturePtr& texture) {
  QJOgreLocker lock;
  // Four bytes per pixel, as PF_BYTE_RGBA needs. The box only points into this buffer, so it must
  // have its full size before the blit.
  std::vector<uint8_t> bytes(texture->getWidth() * texture->getHeight() * 4);
  Ogre::PixelBox box(texture->getWidth(), texture->getHeight(), 1, Ogre::PF_BYTE_RGBA, bytes.data());
  texture->getBuffer()->blitToMemory(box);
  return bytes;
}

bool managed(const std::string& name) {
  QJOgreLocker lock;
  return Ogre::TextureManager::getSingleton().resourceExists(name, Ogre::RGN_DEFAULT);
}

}  // namespace

TEST(VL3GradientUnit3DEngineTest, EachRebuildMakesAUniqueTextureAndDropsTheOldOne) {
  VL3Renderer3D::sharedRenderer3D();
  VL3GradientUnit3D unit;
  const Ogre::TexturePtr first = unit.texture();
  ASSERT_TRUE(first);
  EXPECT_TRUE(unit.isCacheValid());
  EXPECT_EQ(first->getWidth(), 1024u);
  EXPECT_EQ(first->getHeight(), 1u);
  EXPECT_EQ(first->getFormat(), Ogre::PF_BYTE_RGBA);
  EXPECT_EQ(first->getName().rfind(VL3GradientUnit3D::kTextureBaseName, 0), 0u);
  EXPECT_EQ(unit.texture(), first) << "no change, no rebuild";
  // The engine holds the drawn bitmap: black on the left, white on the right.
  const std::vector<uint8_t> pixels = texturePixels(first);
  EXPECT_EQ(pixels, VL3GradientUnit3D::rasterize(unit.gradient(), 1));
  EXPECT_LT(pixels[0], 3);
  EXPECT_GT(pixels[4 * 1023], 252);

  unit.setOpacity(0.5);
  const Ogre::TexturePtr second = unit.texture();
  ASSERT_TRUE(second);
  // The test still holds a reference to the first texture, so its name stays readable after
  // removal.
  EXPECT_NE(second->getName(), first->getName());
  EXPECT_FALSE(managed(first->getName())) << "the replaced texture leaves the manager";
  EXPECT_TRUE(managed(second->getName()));
  // Alpha of the last pixel, at byte 4 * 1023 + 3; opacity 0.5 gives about 127.5 of 255.
  EXPECT_NEAR(texturePixels(second)[4 * 1023 + 3], 128, 2);

  // A reading invalidates, so the next request rebuilds.
  VL3GradientUnit3D other;
  const Ogre::TexturePtr before = other.texture();
  ASSERT_TRUE(other.deserialize(unit.serialize(), 691));
  const Ogre::TexturePtr after = other.texture();
  EXPECT_NE(after->getName(), before->getName());
  EXPECT_EQ(texturePixels(after), texturePixels(second));
  // A unit that goes takes its texture out of the manager.
  std::string goneName;
  {
    VL3GradientUnit3D gone;
    goneName = gone.texture()->getName();
    EXPECT_TRUE(managed(goneName));
  }
  EXPECT_FALSE(managed(goneName));
}
