/*
 * Checks the application-wide helpers: which cursor a handle shows, the cursor cache, the shared
 * thread pool, flags kept in the user defaults and some state held in memory. Cursor types are
 * small numbers that tie the tests together: the handle tests produce them, and the cache and name
 * tests turn them into cursors and picture names. Since the defaults and the in-memory state
 * outlive a single test, the tests touching them clear keys first, restore values or compare
 * against a starting count.
 */
#include <gtest/gtest.h>

#include <QCursor>
#include <QThreadPool>

#include <unistd.h>

#include <set>
#include <thread>
#include <vector>

#include "Platform/Foundation/UserDefaults.h"
#include "VLEnvironment.h"

namespace {

// One handle and the cursor type it should give. Types 1 to 4 resize (horizontal, vertical, the
// falling and the rising diagonal), 5 to 12 rotate (clockwise from north in steps of 45 degrees),
// 13 is the spline cursor and 0 the plain arrow.
struct DotCase {
  const char* what;
  int64_t orientation;
  vl::Point point;
  // The flips mirror the quarter in which a spline point is taken to lie: the upper right gives 6
  // (north-east), flipped in x 12 (north-west), flipped in y 8 (south-east).
  bool flipX;
  bool flipY;
  // 0 resizes and 1 rotates; the other groups tried here give type 0, even for a spline handle.
  int64_t group;
  // Degrees, turning the cursor clockwise and wrapping at full turns: east is 7, at 90 it is 9,
  // and 765 counts as 45 and gives 8.
  double angle;
  int64_t expected;
};

// A 100 x 50 layer; the spline points sit in one of its quarters.
const DotCase kDotCases[] = {
    {"east resize at 0", 34, {100, 25}, false, false, 0, 0, 1},
    {"east resize at 90", 34, {100, 25}, false, false, 0, 90, 2},
    {"east rotate at 0", 34, {100, 25}, false, false, 1, 0, 7},
    {"east rotate at 90", 34, {100, 25}, false, false, 1, 90, 9},
    {"north-east resize at 0", 6, {100, 50}, false, false, 0, 0, 4},
    {"north resize at 0", 20, {50, 50}, false, false, 0, 0, 2},
    {"north-west resize at 0", 5, {0, 50}, false, false, 0, 0, 3},
    {"south-east rotate at 0", 10, {100, 0}, false, false, 1, 0, 8},
    {"north rotate at 45", 20, {50, 50}, false, false, 1, 45, 6},
    {"west rotate at -90", 33, {0, 25}, false, false, 1, -90, 9},
    {"east rotate at 360", 34, {100, 25}, false, false, 1, 360, 7},
    {"east rotate at 720", 34, {100, 25}, false, false, 1, 720, 7},
    {"east rotate at 765", 34, {100, 25}, false, false, 1, 765, 8},
    {"spline in resize group", 64, {90, 40}, false, false, 0, 0, 13},
    {"spline in resize group, any place", 64, {1, 1}, true, true, 0, 33, 13},
    {"spline upper right, rotate", 64, {90, 40}, false, false, 1, 0, 6},
    {"spline upper right, flipped x", 64, {90, 40}, true, false, 1, 0, 12},
    {"spline upper right, flipped y", 64, {90, 40}, false, true, 1, 0, 8},
    {"spline lower left, rotate", 64, {10, 10}, false, false, 1, 0, 10},
    {"spline on the centre lines counts as lower left", 64, {50, 25}, false, false, 1, 0, 10},
    {"no mask matches", 0, {0, 0}, false, false, 0, 0, 0},
    {"horizontal centre alone matches nothing", 16, {50, 0}, false, false, 1, 0, 0},
    {"unknown group", 34, {100, 25}, false, false, 2, 0, 0},
    {"spline in unknown group", 64, {90, 40}, false, false, 5, 0, 0},
};

// The layer size is fixed at 100 x 50, so its centre is (50, 25); a spline point exactly there is
// treated as lower left and gives 10.
TEST(VLEnvironmentTest, CursorTypeForHandleAtAngle) {
  for (const DotCase& c : kDotCases) {
    EXPECT_EQ(VLEnvironment::cursorTypeForDot(c.orientation, c.point, vl::Size{100, 50}, c.flipX, c.flipY, c.group,
                                              c.angle),
              c.expected)
        << c.what;
  }
}

TEST(VLEnvironmentTest, CursorTypeForHandleAboutCentre) {
  struct Case {
    int64_t orientation;
    int64_t group;
    int64_t expected;
  };
  // No angle or layer size enters here, so the orientation alone picks the direction within a
  // group. Orientation 0 falls back to 8 when rotating and 3 when resizing, whereas the lookup
  // with an angle answers 0 for it.
  const Case cases[] = {{5, 1, 12}, {6, 1, 6},  {9, 1, 10}, {20, 1, 5}, {24, 1, 9}, {33, 1, 11}, {34, 1, 7},
                        {10, 1, 8}, {0, 1, 8},  {34, 0, 1}, {33, 0, 1}, {20, 0, 2}, {24, 0, 2},  {9, 0, 4},
                        {6, 0, 4},  {5, 0, 3},  {10, 0, 3}, {0, 0, 3},  {34, 2, 0}, {5, -1, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(VLEnvironment::cursorTypeForDotAtCenter(c.orientation, vl::Point{3, 4}, c.group), c.expected)
        << "orientation " << c.orientation << " group " << c.group;
}

TEST(VLEnvironmentTest, CursorsAreCachedAndClassified) {
  const QCursor& arrow = VLEnvironment::cursorWithType(0);
  EXPECT_EQ(arrow.shape(), Qt::ArrowCursor);
  // Addresses are compared, not shapes: types outside 0 to 13 must answer the very same arrow
  // object.
  EXPECT_EQ(&VLEnvironment::cursorWithType(14), &arrow);
  EXPECT_EQ(&VLEnvironment::cursorWithType(-3), &arrow);

  const Qt::CursorShape resizeShapes[] = {Qt::SizeHorCursor, Qt::SizeVerCursor, Qt::SizeFDiagCursor,
                                          Qt::SizeBDiagCursor};
  // Starting with the arrow in the set makes the insertions below fail if a type falls back to it,
  // or if two types share one cursor.
  std::set<const QCursor*> seen{&arrow};
  for (int64_t type = 1; type <= 13; ++type) {
    const QCursor* cursor = &VLEnvironment::cursorWithType(type);
    // A second request must return the cached object, since the classification below works by
    // address.
    EXPECT_EQ(cursor, &VLEnvironment::cursorWithType(type)) << type;
    EXPECT_TRUE(seen.insert(cursor).second) << "type " << type << " shares a cursor";
    EXPECT_EQ(VLEnvironment::isCursorResizing(cursor), type <= 4) << type;
    EXPECT_EQ(VLEnvironment::isCursorRotating(cursor), type >= 5 && type <= 12) << type;
    EXPECT_EQ(VLEnvironment::isCursorSplining(cursor), type == 13) << type;
    if (type <= 4) {
      EXPECT_EQ(cursor->shape(), resizeShapes[type - 1]) << type;
    } else {
      // Picture cursors: rotate cursors from the bundle images, hot spot (7, 7).
      ASSERT_EQ(cursor->shape(), Qt::BitmapCursor) << type;
      EXPECT_FALSE(cursor->pixmap().isNull()) << type;
      if (type <= 12) {
        EXPECT_EQ(cursor->hotSpot(), QPoint(7, 7)) << VLEnvironment::cursorImageName(type);
      }
    }
  }
  EXPECT_FALSE(VLEnvironment::isCursorResizing(&arrow));
  EXPECT_FALSE(VLEnvironment::isCursorRotating(&arrow));
  EXPECT_FALSE(VLEnvironment::isCursorSplining(&arrow));
  // A null pointer is a valid question and belongs to no group.
  EXPECT_FALSE(VLEnvironment::isCursorResizing(nullptr));
  // An equal cursor that is not the cached one is not recognised.
  const QCursor copy(Qt::SizeHorCursor);
  // Same shape as type 1, different address: callers have to pass the pointer they got from
  // cursorWithType.
  EXPECT_FALSE(VLEnvironment::isCursorResizing(&copy));
}

TEST(VLEnvironmentTest, CursorImageNames) {
  const char* const names[] = {"resizeHCursor", "resizeVCursor", "resizeD1Cursor", "resizeD2Cursor",
                               "RotateN",       "RotateNE",      "RotateE",        "RotateSE",
                               "RotateS",       "RotateSW",      "RotateW",        "RotateNW"};
  // Types count from 1 and the table from 0, so type 5 is checked against names[4], "RotateN".
  for (int64_t type = 1; type <= 12; ++type) EXPECT_EQ(VLEnvironment::cursorImageName(type), names[type - 1]);
  EXPECT_EQ(VLEnvironment::cursorImageName(0), "");
  EXPECT_EQ(VLEnvironment::cursorImageName(13), "");
}

TEST(VLEnvironmentTest, SharedQueueIsMadeOnceAcrossThreads) {
  // Sized before the threads start, so the vector never reallocates under them; each thread writes
  // its own slot and needs no lock.
  std::vector<QThreadPool*> seen(16, nullptr);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < seen.size(); ++i) threads.emplace_back([&seen, i] { seen[i] = VLEnvironment::sharedQueue(); });
  // Joining first makes the threads' writes visible to the reads below.
  for (auto& t : threads) t.join();
  // Fatal, because the pool is dereferenced at the end of the test.
  ASSERT_NE(seen[0], nullptr);
  for (QThreadPool* q : seen) EXPECT_EQ(q, seen[0]);
  const long processors = ::sysconf(_SC_NPROCESSORS_ONLN);
  // Four threads per online processor, so 8 processors give 32; if sysconf cannot tell the number,
  // the limit is 4.
  EXPECT_EQ(seen[0]->maxThreadCount(), processors > 0 ? 4 * processors : 4);
}

TEST(VLEnvironmentTest, BuildVersionAndDefaultsFlags) {
  EXPECT_EQ(VLEnvironment::buildVersion(), 691.0);
  // These defaults are shared by the whole process, so values left by another test have to go
  // before missing keys can be tried.
  auto& d = vl::UserDefaults::standardUserDefaults();
  for (const char* key : {"VLStartupTemplateGallery", "VLShowUpgradeAnnouncementDialog", "VLKovashEdition"})
    d.removeObjectForKey(key);

  // Missing keys: no welcome window, announcement on, authoring mode off;
  // reading stores nothing.
  EXPECT_FALSE(VLEnvironment::isNeedShowWelcomeWindow());
  EXPECT_TRUE(VLEnvironment::showUpgradeAnnouncementDialog());
  EXPECT_FALSE(VLEnvironment::useKovashEdition());
  for (const char* key : {"VLStartupTemplateGallery", "VLShowUpgradeAnnouncementDialog", "VLKovashEdition"})
    EXPECT_FALSE(d.hasUserValue(key)) << key;

  // The delegate's registered default counts as present.
  d.registerDefaults({{"VLStartupTemplateGallery", true}});
  // Nothing was stored by the user at this point; the registered value alone turns the answer from
  // false to true.
  EXPECT_TRUE(VLEnvironment::isNeedShowWelcomeWindow());
  VLEnvironment::setNeedShowWelcomeWindow(false);
  EXPECT_FALSE(VLEnvironment::isNeedShowWelcomeWindow());
  // A stored false must win over the registered true, so false has to be written out rather than
  // the key dropped.
  EXPECT_EQ(d.objectForKey("VLStartupTemplateGallery"), vl::Value(false));

  VLEnvironment::setShowUpgradeAnnouncementDialog(false);
  EXPECT_FALSE(VLEnvironment::showUpgradeAnnouncementDialog());
  d.setBool(true, "VLKovashEdition");
  EXPECT_TRUE(VLEnvironment::useKovashEdition());
  d.setObjectForKey("1", "VLKovashEdition");
  // The string "1" reads as true, just like a stored boolean.
  EXPECT_TRUE(VLEnvironment::useKovashEdition());
  d.removeObjectForKey("VLKovashEdition");
}

TEST(VLEnvironmentTest, InMemoryStateAndLinks) {
  EXPECT_FALSE(VLEnvironment::isVersioningMode());
  VLEnvironment::setVersioningMode(true);
  EXPECT_TRUE(VLEnvironment::isVersioningMode());
  // Switched off again, as the mode would otherwise stay on for later tests in the process.
  VLEnvironment::setVersioningMode(false);

  // The counter may already have moved in this process, so the test checks the growth by two and
  // not an absolute number.
  const uint64_t before = VLEnvironment::experienceExportSaveCount();
  VLEnvironment::increaseExperienceExportSaveCount();
  VLEnvironment::increaseExperienceExportSaveCount();
  EXPECT_EQ(VLEnvironment::experienceExportSaveCount(), before + 2);

  const std::string language = VLEnvironment::languageCode();
  EXPECT_FALSE(language.empty());
  // A bare language such as "en" is wanted, without a region as in "en_US".
  EXPECT_EQ(language.find('_'), std::string::npos);

  // The subject is encoded into the address, never left raw.
  const std::string mail = VLEnvironment::feedbackMailURL();
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // check; the space in the subject shows as %20.
  EXPECT_EQ(mail.rfind(std::string("mailto:") + VLEnvironment::kSupportAddress + "?subject=Vellora%20feedback", 0), 0u)
      << mail;
  EXPECT_EQ(mail.find(' '), std::string::npos) << mail;

  EXPECT_DOUBLE_EQ(VLEnvironment::defaultAnimationDuration(), 0.2);
  EXPECT_DOUBLE_EQ(VLEnvironment::defaultFont().pointSizeF(), 11.0);
  EXPECT_TRUE(VLEnvironment::defaultBoldFontWithSize(14).bold());
  EXPECT_DOUBLE_EQ(VLEnvironment::defaultBoldFontWithSize(14).pointSizeF(), 14.0);
}

}  // namespace
