/*
 * Checks a bounded list of strings kept most recent first, and an image cache keyed by name and
 * size that forgets its oldest entry beyond ten. The cache is one object shared by the whole
 * process, so its test clears it at the start and at the end to keep entries from leaking between
 * tests.
 */
#include <gtest/gtest.h>

#include "Core3/VLLimitedStack.h"
#include "Core3/VLPDFCacheStorage.h"
#include "Platform/Graphics/BitmapImageRep.h"
#include "Platform/Graphics/Image.h"

namespace {

TEST(VLLimitedStackTest, KeepsMostRecentFirstWithinCapacity) {
  VLLimitedStack stack(3);
  EXPECT_EQ(stack.stackSize(), 3u);
  EXPECT_EQ(VLLimitedStack().stackSize(), 10u);
  EXPECT_FALSE(stack.pushAndPop("a"));
  EXPECT_FALSE(stack.pushAndPop("b"));
  EXPECT_FALSE(stack.pushAndPop("c"));
  EXPECT_EQ(stack.objects(), (std::vector<std::string>{"c", "b", "a"}));
  // Already there: moved to the front, nothing dropped.
  EXPECT_FALSE(stack.pushAndPop("a"));
  EXPECT_EQ(stack.objects(), (std::vector<std::string>{"a", "c", "b"}));
  // The list is full at three, so the new name pushes out the last one, "b", and returns it to the
  // caller.
  EXPECT_EQ(stack.pushAndPop("d"), std::optional<std::string>("b"));
  EXPECT_EQ(stack.objects(), (std::vector<std::string>{"d", "a", "c"}));
  EXPECT_TRUE(stack.touchObject("c"));
  // Touching only reorders: an unknown name is refused, not added.
  EXPECT_FALSE(stack.touchObject("zz"));
  EXPECT_EQ(stack.objects(), (std::vector<std::string>{"c", "d", "a"}));
  stack.clear();
  EXPECT_EQ(stack.count(), 0u);
}

TEST(VLPDFCacheStorageTest, CachesNamedImagesBySize) {
  VLPDFCacheStorage::clearStorage();
  VLPDFCacheStorage& storage = VLPDFCacheStorage::storage();
  EXPECT_EQ(&storage, &VLPDFCacheStorage::storage());
  EXPECT_EQ(VLPDFCacheStorage::createNameWithImageName("logo", {16, 8}), "logo:::{16, 8}");

  auto image = std::make_shared<vl::Image>(vl::Size{4, 2});
  image->addRepresentation(std::make_shared<vl::BitmapImageRep>(4, 2));
  EXPECT_FALSE(storage.cachedImageForImage(image, "", {16, 8}));
  // Not stored yet: the image itself, given a bitmap of the size.
  auto answered = storage.cachedImageForImage(image, "logo", {16, 8});
  EXPECT_EQ(answered, image);
  bool hasLarge = false;
  // The original 4 by 2 bitmap is still among the representations, so one that is large enough is
  // sufficient.
  for (const auto& rep : image->representations()) hasLarge |= rep->pixelsWide() >= 16 && rep->pixelsHigh() >= 8;
  EXPECT_TRUE(hasLarge);

  auto stored = std::make_shared<vl::Image>(vl::Size{16, 8});
  storage.addImage(stored, VLPDFCacheStorage::createNameWithImageName("logo", {16, 8}));
  EXPECT_EQ(storage.cachedImageForImage(image, "logo", {16, 8}), stored);
  EXPECT_FALSE(storage.existedImageForName("logo", {16, 8}));
  // Keys beyond the capacity of the name list forget the oldest image.
  for (int i = 0; i < 10; ++i) storage.addImage(stored, "k" + std::to_string(i));
  EXPECT_EQ(storage.count(), 10u);
  // The ten new keys filled the list and pushed "logo" out, so the lookup misses and answers with
  // the source image again.
  EXPECT_EQ(storage.cachedImageForImage(image, "logo", {16, 8}), image);
  VLPDFCacheStorage::clearStorage();
  EXPECT_EQ(VLPDFCacheStorage::storage().count(), 0u);
}

}  // namespace
