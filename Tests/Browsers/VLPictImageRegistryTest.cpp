// The bounded registry of the picture grid's full-size pictures.
#include "Browsers/VLPictImageRegistry.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "Platform/Graphics/Image.h"

namespace {

// The width serves as a mark by which a test recognises the picture again.
std::shared_ptr<vl::Image> picture(double width) { return std::make_shared<vl::Image>(vl::Size{width, 1}); }

TEST(PictImageRegistry, TakenNamesGetTheSmallestFreeNumber) {
  // The capacity of ten is above the four pictures registered here, so nothing is pushed out and
  // the names depend on the numbering alone.
  VLPictImageRegistry registry(10);
  vl::Image::registerImage("FULLSIZE_dune1", picture(99));  // someone else's
  const struct {
    const char* entry;
    const char* name;
  } cases[] = {{"dune", "FULLSIZE_dune"}, {"dune", "FULLSIZE_dune2"}, {"sea", "FULLSIZE_sea"}, {"dune", "FULLSIZE_dune3"}};
  double width = 1;
  // The plain name is tried first, then 1, 2 and so on. The second "dune" finds 1 taken by the
  // foreign picture and gets 2, and the last gets 3.
  for (const auto& c : cases) {
    EXPECT_EQ(registry.registerFullSizeImage(c.entry, picture(width)), c.name);
    EXPECT_EQ(vl::Image::imageNamed(c.name)->size().width, width);
    ++width;
  }
  EXPECT_EQ(vl::Image::imageNamed("FULLSIZE_dune1")->size().width, 99) << "another owner's picture stays";
  vl::Image::registerImage("FULLSIZE_dune1", nullptr);
}

TEST(PictImageRegistry, LeastRecentlyUsedPicturesAreUnregisteredPastTheCapacity) {
  // Declared outside the block so that the names can still be looked up once the registry is
  // destroyed.
  std::vector<std::string> names;
  {
    VLPictImageRegistry registry(3);
    for (const char* entry : {"a", "b", "c"}) names.push_back(registry.registerFullSizeImage(entry, picture(1)));
    // The lookup itself changes the order of use from a, b, c to b, c, a. So "d" pushes out "b",
    // and "e" pushes out "c".
    ASSERT_TRUE(registry.imageNamed(names[0]));  // "a" is now the most recently used
    names.push_back(registry.registerFullSizeImage("d", picture(1)));
    names.push_back(registry.registerFullSizeImage("e", picture(1)));
    EXPECT_EQ(registry.count(), 3u);
    const struct {
      size_t index;
      bool registered;
    } expected[] = {{0, true}, {1, false}, {2, false}, {3, true}, {4, true}};
    for (const auto& e : expected) {
      EXPECT_EQ(vl::Image::imageNamed(names[e.index]) != nullptr, e.registered) << names[e.index];
      EXPECT_EQ(registry.imageNamed(names[e.index]) != nullptr, e.registered) << names[e.index];
    }
    // Many more registrations never hold more than the capacity.
    std::set<std::string> many;
    // With three pictures held, a new one needs at most a fourth name before the oldest is
    // released, so a thousand registrations go round the same four.
    for (int i = 0; i < 1000; ++i) many.insert(registry.registerFullSizeImage("many", picture(1)));
    EXPECT_EQ(registry.count(), 3u);
    EXPECT_LE(many.size(), 4u) << "freed names are used again";
    size_t alive = 0;
    for (const std::string& name : many) alive += vl::Image::imageNamed(name) ? 1 : 0;
    EXPECT_EQ(alive, 3u);
    names.insert(names.end(), many.begin(), many.end());
  }
  for (const std::string& name : names) {
    EXPECT_FALSE(vl::Image::imageNamed(name)) << name << ": the registry unregisters its names when it goes";
  }
}

}  // namespace
