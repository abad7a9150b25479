// The shared serial download queue against the local HTTPS server: pictures,
// slow, failing, flaky, junk, oversized and stalled answers, refused addresses.
#include "Browsers/VLURLImageDownloader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Graphics/Image.h"
#include "VLNotifications.h"
#include "Window/HttpsTestServer.h"

namespace {

using Keys = VLURLImageDownloader::Keys;

// A flat copy of one notification. The defaults show what was missing: an id of -1 or an empty
// target means that the notification carried none.
struct Delivery {
  std::string url;
  long long id = -1;
  bool image = false;
  bool partial = false;
  std::string target;
};

class ImageDownloads : public vltest::HttpsServerTest {
 protected:
  // The base class goes first, as url() and requests() need its server. The short delay and
  // timeout keep failing cases quick: a stalled address costs about 4.5 seconds, three attempts of
  // 1500 ms each.
  void SetUp() override {
    HttpsServerTest::SetUp();
    downloader_.setRetryDelay(20);
    downloader_.setMaximumAttempts(3);
    downloader_.setTransferTimeout(1500);
    downloaded_ = vl::NotificationCenter::defaultCenter().addObserver(
        VLURLImageDownloadedNotification, &downloader_, [this](const vl::Notification& n) {
          const vl::Dictionary info = n.userInfo.dictionaryValue();
          Delivery d;
          d.url = info.count(Keys::url) ? info.at(Keys::url).stringValue() : "";
          if (info.count(Keys::id)) d.id = info.at(Keys::id).integerValue();
          if (info.count(Keys::image)) {
            auto image = info.at(Keys::image).objectAs<vl::Image>();
            // Checking for 3 by 2 pixels shows that the server's picture was decoded, not merely
            // that some image object was attached.
            d.image = image && image->size().width == 3 && image->size().height == 2;
          }
          d.partial = info.count(Keys::partial) && info.at(Keys::partial).boolValue();
          if (info.count(Keys::targetObject)) d.target = info.at(Keys::targetObject).stringValue();
          deliveries_.push_back(d);
        });
    started_ = vl::NotificationCenter::defaultCenter().addObserver(
        VLURLWillStartDownloadingNotification, &downloader_,
        [this](const vl::Notification& n) { starts_.push_back(n.userInfo.dictionaryValue().at(Keys::url).stringValue()); });
  }
  std::string url(const std::string& path) const { return server_->base() + "/" + path; }
  // How often the server was asked for a path.
  int requests(const std::string& path) const {
    const std::string log = server_->requests();
    int count = 0;
    // The slash before and the space after the path make the match exact: "/picture/a.png " is not
    // found inside "/failingpicture/a.png ". Searching on from at + 1 finds repeated requests.
    for (size_t at = log.find("/" + path + " "); at != std::string::npos; at = log.find("/" + path + " ", at + 1)) ++count;
    return count;
  }
  // Both conditions are needed: an empty queue alone does not show that nothing is running any
  // more.
  bool settled() { return vltest::waitFor([this] { return downloader_.isEmpty() && !downloader_.isRunning(); }, 60000); }

  VLURLImageDownloader downloader_;
  std::vector<Delivery> deliveries_;
  std::vector<std::string> starts_;
  // Declared last and so destroyed first, while the downloader and the lists that the callbacks
  // write to still exist.
  vl::NotificationObservation downloaded_, started_;
};

TEST_F(ImageDownloads, EveryKindOfAnswerLeavesTheQueueMoving) {
  downloader_.setMaximumBodySize(1 << 20);
  const struct {
    std::string path;
    bool image;
    int requests;  // times the server is asked for it
  } cases[] = {
      {"picture/a.png", true, 1},
      {"failingpicture/b.png", false, 3},  // every attempt fails
      {"junkpicture/c.png", false, 1},     // not a picture: dropped at once
      {"huge/d.png", false, 1},            // past the size cap
      {"missingpicture/e.png", false, 1},  // refused: not tried again
      {"stall/f.png", false, 3},           // nothing arrives: timed out each attempt
      {"slowpicture/g.png", true, 1},
      {"flakypicture/2/h.png", true, 3},  // two failures, then the picture
  };
  vl::LogCapture log;
  long long id = 0;
  // The id is the index in the table and the target is the path, so every delivery can be matched
  // to its row. The queue must survive each failure to reach the last picture.
  for (const auto& c : cases) downloader_.queryURL(url(c.path), id++, vl::Value(c.path));
  downloader_.queryURL("http://127.0.0.1:" + std::to_string(server_->port()) + "/picture/plain.png", 99, vl::Value());
  downloader_.queryURL(url("picture/last.png"), 100, vl::Value("last"));
  ASSERT_TRUE(settled());

  // Eight table rows plus the plain http address and the last picture make ten deliveries: an item
  // is announced once, however many attempts it took.
  ASSERT_EQ(deliveries_.size(), std::size(cases) + 2);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].path);
    EXPECT_EQ(deliveries_[i].url, url(cases[i].path));
    EXPECT_EQ(deliveries_[i].image, cases[i].image);
    EXPECT_EQ(deliveries_[i].partial, !cases[i].image);
    // Id and target are compared only for deliveries that bring a picture; for the partial ones
    // the address and the flags are checked.
    if (cases[i].image) {
      EXPECT_EQ(deliveries_[i].id, static_cast<long long>(i));
      EXPECT_EQ(deliveries_[i].target, cases[i].path);
    }
    EXPECT_EQ(requests(cases[i].path), cases[i].requests);
  }
  EXPECT_TRUE(deliveries_[std::size(cases)].partial) << "a plain http address is refused";
  EXPECT_EQ(requests("picture/plain.png"), 0);
  EXPECT_TRUE(deliveries_.back().image);
  EXPECT_EQ(deliveries_.back().id, 100);
  EXPECT_EQ(deliveries_.back().target, "last");
  EXPECT_TRUE(log.contains("not a picture"));
  EXPECT_TRUE(log.contains("size cap"));
  EXPECT_TRUE(log.contains("not an https address"));
  // One start per request made, in queue order.
  size_t made = 1;  // the last picture
  // The rows add up to 14 requests, and with the last picture 15 starts. A retry counts as a start
  // of its own, while the refused http address has none.
  for (const auto& c : cases) made += c.requests;
  EXPECT_EQ(starts_.front(), url("picture/a.png"));
  EXPECT_EQ(starts_.size(), made);
}

TEST_F(ImageDownloads, QueriesInARowAreDeliveredInOrderWithTheirOwnIdsAndTargets) {
  downloader_.queryURL(url("slowpicture/one.png"), 7, vl::Value("first"));
  downloader_.queryURL(url("picture/two.png"), 8, vl::Value("second"));
  // The running download counts too: it stays in the queue until it is finished. The slow one goes
  // first so that the second query arrives while it is under way.
  EXPECT_EQ(downloader_.count(), 2u);
  ASSERT_TRUE(settled());
  ASSERT_EQ(deliveries_.size(), 2u);
  EXPECT_EQ(deliveries_[0].url, url("slowpicture/one.png"));
  EXPECT_EQ(deliveries_[0].id, 7);
  EXPECT_EQ(deliveries_[0].target, "first");
  EXPECT_EQ(deliveries_[1].id, 8);
  EXPECT_EQ(deliveries_[1].target, "second");
  EXPECT_TRUE(deliveries_[0].image && deliveries_[1].image);
  EXPECT_EQ(requests("slowpicture/one.png"), 1) << "a later query does not restart the running download";
}

TEST_F(ImageDownloads, ClearingAnnouncesEveryQueuedItemAsPartialAndStops) {
  for (const char* p : {"stall/x.png", "picture/y.png", "picture/z.png"}) downloader_.queryURL(url(p), 1, vl::Value());
  // Waits until the server has the request, so that clearing meets a running download and not just
  // waiting items. The stalled answer also keeps the two pictures behind it from starting.
  ASSERT_TRUE(vltest::waitFor([this] { return requests("stall/x.png") == 1; }));
  downloader_.clearDownloadQueue();
  EXPECT_TRUE(downloader_.isEmpty());
  EXPECT_FALSE(downloader_.isRunning());
  // No events are processed after the clearing, so all three announcements must have been made
  // inside clearDownloadQueue() itself.
  ASSERT_EQ(deliveries_.size(), 3u);
  for (const Delivery& d : deliveries_) EXPECT_TRUE(d.partial && !d.image) << d.url;
  EXPECT_EQ(deliveries_[2].url, url("picture/z.png"));
  // The queue works again afterwards, and nothing of the cleared items arrives.
  downloader_.queryURL(url("picture/after.png"), 5, vl::Value());
  ASSERT_TRUE(settled());
  // Exactly one more than before: a late answer for the cleared download would show up here as a
  // fifth delivery.
  ASSERT_EQ(deliveries_.size(), 4u);
  EXPECT_TRUE(deliveries_[3].image);
  EXPECT_EQ(requests("picture/y.png"), 0);
}

}  // namespace
