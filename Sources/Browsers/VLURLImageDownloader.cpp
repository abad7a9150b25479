/*
 * Works through a queue of picture addresses, whose head stays in place until it has succeeded or
 * been given up. requestDownloadNextItem starts the head, and finished judges the reply: it
 * announces the picture, drops the head with a partial notice, or arms the retry timer. Each of
 * the first two ends by asking for the next item. The current reply pointer and the active timer
 * together mark the queue as busy, so both must be cleared before another start can take effect.
 */
#include "Browsers/VLURLImageDownloader.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#include "Platform/AppKit/CappedReplyBody.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Graphics/Image.h"
#include "VLNotifications.h"

namespace {

// Failures worth another attempt: the network's own, and the server's passing troubles.
bool isTransient(QNetworkReply::NetworkError error, int status) {
  // The status is judged before the network error: 503 is retried and 404 is not, whatever error
  // Qt reports. Without an HTTP answer the status is 0, and the switch decides.
  if (status == 408 || status == 429 || status >= 500) return true;
  if (status >= 400) return false;
  switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError:  // the transfer timeout
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::ServiceUnavailableError:
    case QNetworkReply::InternalServerError:
    case QNetworkReply::UnknownServerError:
      return true;
    default:
      return false;
  }
}

}  // namespace

VLURLImageDownloader::VLURLImageDownloader() {
  retryTimer_ = new QTimer(this);
  retryTimer_->setSingleShot(true);
  connect(retryTimer_, &QTimer::timeout, this, [this] { requestDownloadNextItem(); });
}

VLURLImageDownloader::~VLURLImageDownloader() { cancelCurrent(); }

VLURLImageDownloader& VLURLImageDownloader::sharedURLImageDownloader() {
  static VLURLImageDownloader* shared = new VLURLImageDownloader();  // lives until the process ends
  return *shared;
}

// The blocking flag is ignored. Equal addresses are not merged, so each call adds its own item
// with its own id and target object.
void VLURLImageDownloader::queryURL(const std::string& url, int64_t identifier, const vl::Value& targetObject,
                                    bool /*blocking*/) {
  queue_.push_back(Item{url, identifier, targetObject, 0});
  requestDownloadNextItem();
}

void VLURLImageDownloader::downloadAll() { requestDownloadNextItem(); }

void VLURLImageDownloader::clearDownloadQueue() {
  cancelCurrent();
  retryTimer_->stop();
  std::deque<Item> dropped;
  // The queue is emptied before the notices go out, so an observer that queues a new address adds
  // it to the fresh queue and not to the list being walked here.
  dropped.swap(queue_);
  bRunning_ = false;
  for (const Item& item : dropped) postPartial(item);
}

void VLURLImageDownloader::cancelCurrent() {
  if (QNetworkReply* reply = currentDownloadURLConnection_.data()) {
    // abort() emits finished at once, so the pointer is cleared and the signal disconnected first;
    // otherwise the cancelled item would be handled as a failure.
    currentDownloadURLConnection_ = nullptr;
    reply->disconnect(this);
    reply->abort();
    reply->deleteLater();
  }
}

void VLURLImageDownloader::postPartial(const Item& item) {
  vl::Dictionary info{{Keys::url, vl::Value(item.url)}, {Keys::partial, vl::Value(true)}};
  vl::NotificationCenter::defaultCenter().postNotification(VLURLImageDownloadedNotification, this,
                                                           vl::Value(std::move(info)));
}

void VLURLImageDownloader::dropHead(const char* reason) {
  // Needs a non-empty queue. The item leaves the queue before its notice is posted, so observers
  // see the queue without it.
  Item item = std::move(queue_.front());
  queue_.pop_front();
  VLLog("Image download: gave up on \"%s\" (%s)", item.url.c_str(), reason);
  postPartial(item);
}

void VLURLImageDownloader::requestDownloadNextItem() {
  if (currentDownloadURLConnection_ || retryTimer_->isActive()) return;  // one request at a time
  while (!queue_.empty()) {
    const Item& head = queue_.front();
    const QUrl url(QString::fromStdString(head.url), QUrl::StrictMode);
    if (url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty()) break;
    dropHead("not an https address");
  }
  if (queue_.empty()) {
    bRunning_ = false;
    return;
  }
  bRunning_ = true;
  if (!network_) network_ = std::make_unique<QNetworkAccessManager>();
  Item& head = queue_.front();
  // The first try counts too, so a maximum of 4 means one request and up to three retries.
  ++head.attempts;
  QNetworkRequest request(QUrl(QString::fromStdString(head.url)));
  // This policy refuses a redirect from https to http, so the https check above also holds for the
  // address finally reached.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
  request.setMaximumRedirectsAllowed(5);
  if (transferTimeoutMs_ > 0) request.setTransferTimeout(transferTimeoutMs_);
  QNetworkReply* reply = network_->get(request);
  currentDownloadURLConnection_ = reply;
  receivedData_ = vl::CappedReplyBody::attach(reply, maximumBodySize_);
  connect(reply, &QNetworkReply::finished, this, [this, reply] { finished(reply); });
  // Posted for every attempt, so a retried address is announced as starting more than once.
  vl::Dictionary info{{Keys::url, vl::Value(head.url)}};
  vl::NotificationCenter::defaultCenter().postNotification(VLURLWillStartDownloadingNotification, this,
                                                           vl::Value(std::move(info)));
}

void VLURLImageDownloader::finished(QNetworkReply* reply) {
  reply->deleteLater();
  // A reply that is no longer the current one must not touch the head, which may belong to another
  // request.
  if (reply != currentDownloadURLConnection_.data()) return;
  currentDownloadURLConnection_ = nullptr;
  if (queue_.empty()) {
    bRunning_ = false;
    return;
  }
  const bool withinCap = receivedData_ && receivedData_->finish(reply);
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  const QNetworkReply::NetworkError error = reply->error();
  // Tested before the error, so an oversized body is dropped at once and never retried.
  if (!withinCap) {
    dropHead("the body is larger than the size cap");
  } else if (error != QNetworkReply::NoError || status >= 400) {
    Item& head = queue_.front();
    if (isTransient(error, status) && head.attempts < maximumAttempts_) {
      // With the default 500 ms the waits are 500, 1000 and 2000 ms; the fourth failure drops the
      // item. The shift stops at 10 to bound the growth when more attempts are allowed.
      const int delay = retryDelayMs_ << std::min(head.attempts - 1, 10);
      VLLog("Image download: \"%s\" failed (%s, status %d); trying again in %d ms", head.url.c_str(),
            reply->errorString().toUtf8().constData(), status, delay);
      // The head stays queued and bRunning_ stays true during the wait; the active timer keeps
      // queryURL from starting it early.
      retryTimer_->start(delay);
      return;
    }
    dropHead(isTransient(error, status) ? "it failed every attempt" : "the server refused it");
  } else {
    const QByteArray body = receivedData_->take();
    const vl::Data bytes(body.begin(), body.end());
    std::shared_ptr<vl::Image> image = vl::Image::imageWithData(bytes);
    if (!image) {
      dropHead("the body is not a picture");
    } else {
      Item item = std::move(queue_.front());
      queue_.pop_front();
      vl::Dictionary info{{Keys::url, vl::Value(item.url)},
                          {Keys::id, vl::Value(static_cast<long long>(item.id))},
                          {Keys::image, vl::Value(std::static_pointer_cast<vl::Object>(image))},
                          {Keys::targetObject, item.targetObject}};
      vl::NotificationCenter::defaultCenter().postNotification(VLURLImageDownloadedNotification, this,
                                                               vl::Value(std::move(info)));
    }
  }
  requestDownloadNextItem();
}
