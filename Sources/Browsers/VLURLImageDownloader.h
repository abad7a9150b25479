#pragma once
// The shared serial download queue for pictures on the web: addresses are
// fetched one after the other for any client, and every finished picture is
// announced with "URLImageDownloaded" (VLNotifications.h).
//
// Only https addresses are fetched. A failed request is tried again a bounded
// number of times with a growing delay, a body larger than the size cap is
// cut off, and a body that is not a picture is dropped; an item that is given
// up is announced with "partial" like a cleared one, and the queue goes on
// with the next item. Everything runs on the main thread.
#include <QObject>
#include <QPointer>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "Platform/Foundation/Value.h"

class QNetworkAccessManager;
namespace vl {
class CappedReplyBody;
}
class QNetworkReply;
class QTimer;

class VLURLImageDownloader : public QObject {
  Q_OBJECT

 public:
  // Keys of the queue items and of the notifications' user info.
  struct Keys {
    static constexpr const char* url = "url";
    static constexpr const char* id = "id";
    static constexpr const char* image = "image";
    static constexpr const char* targetObject = "targetObject";
    static constexpr const char* partial = "partial";
  };
  static constexpr int64_t kDefaultMaximumBodySize = 32 << 20;
  static constexpr int kDefaultMaximumAttempts = 4;
  static constexpr int kDefaultRetryDelayMs = 500;
  static constexpr int kDefaultTransferTimeoutMs = 30000;

  VLURLImageDownloader();
  ~VLURLImageDownloader() override;

  static VLURLImageDownloader& sharedURLImageDownloader();

  // Appends {"url", "id", "targetObject"} and starts the head item when nothing is running.
  void queryURL(const std::string& url, int64_t identifier, const vl::Value& targetObject, bool blocking = false);
  // Announces every queued item as "partial", empties the queue and cancels the running request.
  void clearDownloadQueue();
  // Starts the head item when there is one and nothing is running.
  void downloadAll();
  bool isEmpty() const { return queue_.empty(); }
  size_t count() const { return queue_.size(); }
  // A request or a retry wait is under way.
  bool isRunning() const { return bRunning_; }

  // Limits (tests shorten them).
  void setMaximumBodySize(int64_t bytes) { maximumBodySize_ = bytes; }
  void setMaximumAttempts(int attempts) { maximumAttempts_ = attempts < 1 ? 1 : attempts; }
  // The wait before the n-th retry is delay * 2^(n-1).
  void setRetryDelay(int ms) { retryDelayMs_ = ms < 0 ? 0 : ms; }
  // A request that receives nothing for this long fails.
  void setTransferTimeout(int ms) { transferTimeoutMs_ = ms; }

 private:
  struct Item {
    std::string url;
    int64_t id = 0;
    vl::Value targetObject;
    int attempts = 0;
  };
  void requestDownloadNextItem();
  void finished(QNetworkReply* reply);
  void dropHead(const char* reason);
  void postPartial(const Item& item);
  void cancelCurrent();

  std::deque<Item> queue_;
  bool bRunning_ = false;
  std::unique_ptr<QNetworkAccessManager> network_;
  QPointer<QNetworkReply> currentDownloadURLConnection_;
  std::shared_ptr<vl::CappedReplyBody> receivedData_;
  QTimer* retryTimer_ = nullptr;
  int64_t maximumBodySize_ = kDefaultMaximumBodySize;
  int maximumAttempts_ = kDefaultMaximumAttempts;
  int retryDelayMs_ = kDefaultRetryDelayMs;
  int transferTimeoutMs_ = kDefaultTransferTimeoutMs;
};
