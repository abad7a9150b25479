/*
 * Checks which filter context the VLOnlyCPU preference selects and on which threads that context
 * renders. A source operator records the id of each thread that runs its row callback, and the
 * fixture renders it through the selected context and hands back the ids. The tests share the
 * standard user defaults, so the fixture removes the key after each test.
 */
#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <thread>

#include "Platform/Foundation/UserDefaults.h"
#include "Platform/ImageFilter/FilterImage.h"
#include "Platform/ImageFilter/PixelBuffer.h"
#include "VelloraGraphicsContextAdditions.h"

namespace {

namespace G = VelloraGraphicsContextAdditions;

// A source that notes the threads its pixels are made on.
class ThreadNotingSource final : public vl::ImageOperator {
 public:
  const char* name() const override { return "thread-noting"; }
  vl::Rect outputExtent(const std::vector<vl::Rect>&) const override { return vl::Rect(0, 0, 2048, 2048); }
  void render(const std::vector<const vl::PixelBuffer*>&, vl::PixelBuffer& out,
              const vl::RenderInfo& info) const override {
    // The callback may run on several threads at once, one for each band of rows, so the set is
    // changed under the lock. Pixel writes need none as long as the bands do not overlap.
    info.parallelRows(out.rect(), [&](int64_t y0, int64_t y1) {
      {
        std::lock_guard<std::mutex> lock(mutex);
        threads.insert(std::this_thread::get_id());
      }
      for (int64_t y = y0; y < y1; ++y) out.row(y)[3] = 1;
    });
  }
  // Both members are mutable because render is const and still has to record.
  mutable std::mutex mutex;
  mutable std::set<std::thread::id> threads;
};

class FilterContextByPrefsTest : public testing::Test {
 protected:
  void TearDown() override { vl::UserDefaults::standardUserDefaults().removeObjectForKey("VLOnlyCPU"); }
  static std::set<std::thread::id> threadsOfARender() {
    auto source = std::make_shared<ThreadNotingSource>();
    auto image = vl::FilterImage::imageWithOperator(source, {});
    G::filterContextByPrefs().createRGBA8(image, vl::Rect(0, 0, 2048, 2048));
    return source->threads;
  }
};

TEST_F(FilterContextByPrefsTest, TheOnlyCPUPreferenceKeepsFiltersOnTheDrawingThread) {
  vl::UserDefaults& defaults = vl::UserDefaults::standardUserDefaults();
  defaults.removeObjectForKey("VLOnlyCPU");
  EXPECT_EQ(&G::filterContextByPrefs(), &vl::FilterContext::shared());
  // A stored false must act just like a missing key.
  defaults.setBool(false, "VLOnlyCPU");
  EXPECT_EQ(&G::filterContextByPrefs(), &vl::FilterContext::shared());

  defaults.setBool(true, "VLOnlyCPU");
  EXPECT_EQ(&G::filterContextByPrefs(), &G::filterContextOnlyCPU());
  // The sets must be equal, so a single band rendered on a worker thread makes this fail.
  EXPECT_EQ(threadsOfARender(), std::set<std::thread::id>{std::this_thread::get_id()});
  // Both contexts make the same pixels.
  auto image = vl::FilterImage::imageWithColor(0.2, 0.4, 0.6, 0.8);
  const vl::Rect area(0, 0, 64, 64);
  EXPECT_EQ(G::filterContextOnlyCPU().createRGBA8(image, area), vl::FilterContext::shared().createRGBA8(image, area));
}

}  // namespace
