// The image-search grid: re-flow, pictures announced by the shared queue, and
// cells that fetch their own picture half a second after they were drawn in
// sight, from a local HTTPS server.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTest>

#include "Browsers/VLURLImageDownloader.h"
#include "Browsers/VLURLImageSearchMatrix.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Graphics/BitmapImageRep.h"
#include "Platform/Graphics/Image.h"
#include "VLNotifications.h"
#include "Window/HttpsTestServer.h"

namespace {

using Keys = VLURLImageDownloader::Keys;

// Drives the grid through notifications alone: no cell is given an address here, so a picture can
// reach a cell only through the id it is announced with.
TEST(URLImageSearchMatrix, ReflowsAndTakesAnnouncedPicturesById) {
  QWidget sight;
  sight.resize(260, 400);
  VLURLImageSearchMatrix grid(&sight);
  EXPECT_EQ(grid.numberOfCells(), 3u);
  grid.renewWithCellCount(10);
  EXPECT_EQ(grid.numberOfColumns(), 4) << "260 / 74 + 0.5";
  // Ten cells at four to a row fill two rows and put two cells in a third.
  EXPECT_EQ(grid.numberOfRows(), 3);
  // Index 5 is the second cell of the second row. Cells are 74 by 90 with a gap of 2, so x is 74 +
  // 2 and y is 90 + 2.
  EXPECT_EQ(grid.cellFrameAtIndex(5), QRectF(76, 92, 74, 90));

  QImage red(8, 4, QImage::Format_ARGB32);
  red.fill(Qt::red);
  const auto image = vl::Image::imageWithRepresentation(vl::BitmapImageRep::fromQImage(red));
  auto post = [&](vl::Dictionary info) {
    vl::NotificationCenter::defaultCenter().postNotification(VLURLImageDownloadedNotification, nullptr, vl::Value(std::move(info)));
  };
  // Neither an id that matches no cell nor an id without a picture may change the grid; the loop
  // below checks both.
  post({{Keys::id, vl::Value(-1)}, {Keys::image, vl::Value(std::static_pointer_cast<vl::Object>(image))}});
  post({{Keys::id, vl::Value(5)}});
  for (size_t i = 0; i < grid.numberOfCells(); ++i) EXPECT_TRUE(grid.cellAtIndex(i)->image().isNull());
  post({{Keys::id, vl::Value(5)}, {Keys::image, vl::Value(std::static_pointer_cast<vl::Object>(image))}});
  EXPECT_EQ(grid.cellAtIndex(5)->image().size(), QSize(8, 4));
  EXPECT_TRUE(grid.cellAtIndex(4)->image().isNull());
}

struct SearchCells : vltest::HttpsServerTest {};

TEST_F(SearchCells, ACellInSightFetchesItsPictureAndOneOutOfSightWaits) {
  QWidget sight;
  sight.resize(260, 80);  // part of the first row only
  VLURLImageSearchMatrix grid(&sight);
  grid.renewWithCellCount(8);
  int starts = 0;
  auto watch = vl::NotificationCenter::defaultCenter().addObserver(VLURLWillStartDownloadingNotification, nullptr,
                                                                  [&](const vl::Notification&) { ++starts; });
  const std::string base = server_->base() + "/picture/";
  grid.cellAtIndex(0)->setURLString(QString::fromStdString(base + "a.png"), "First");
  // With four columns index 6 falls in the second row, which starts at y 92, below the parent's
  // height of 80.
  grid.cellAtIndex(6)->setURLString(QString::fromStdString(base + "b.png"), "Below");
  grid.cellAtIndex(1)->setURLString("http://127.0.0.1/plain.png", "Plain");
  sight.show();
  (void)grid.grab();  // every cell drawn once
  EXPECT_TRUE(grid.cellAtIndex(0)->isScheduledDownloading());
  // The capture starts after the drawing and before the wait, because the plain address is refused
  // only when the delayed fetch comes due.
  vl::LogCapture log;
  ASSERT_TRUE(vltest::waitFor([&] { return !grid.cellAtIndex(0)->image().isNull(); }));
  // Three addresses give one start: the plain one is refused without announcing a start, and the
  // one out of sight does not get that far.
  EXPECT_EQ(starts, 1) << "only the cell in sight";
  EXPECT_TRUE(grid.cellAtIndex(6)->image().isNull());
  EXPECT_FALSE(grid.cellAtIndex(6)->isScheduledDownloading()) << "scheduled again at its next drawing";
  EXPECT_TRUE(log.contains("is not an https address"));
  EXPECT_EQ(server_->requests().find("plain.png"), std::string::npos);
}

}  // namespace
