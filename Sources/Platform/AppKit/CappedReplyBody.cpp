/*
 * Collects a reply's data as it arrives and gives up as soon as the cap is passed. The announced
 * length is checked first, then the running total of each chunk; once oversized, the object stays
 * so and ignores later data. Callers keep the returned pointer, call finish() when the reply ends,
 * and then take() the bytes.
 */
#include "Platform/AppKit/CappedReplyBody.h"

#include <QNetworkReply>
#include <utility>

namespace vl {

std::shared_ptr<CappedReplyBody> CappedReplyBody::attach(QNetworkReply* reply, int64_t maximumBytes) {
  std::shared_ptr<CappedReplyBody> body(new CappedReplyBody(maximumBytes));
  // The handlers hold a weak pointer so that the connections do not keep the body alive after the
  // caller lets go.
  std::weak_ptr<CappedReplyBody> weak = body;
  QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [weak, reply] {
    const std::shared_ptr<CappedReplyBody> self = weak.lock();
    if (!self || self->oversized_) return;
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid() && length.toLongLong() > self->maximumBytes_) {
      self->oversized_ = true;
      self->body_.clear();
      reply->abort();
    }
  });
  QObject::connect(reply, &QNetworkReply::readyRead, reply, [weak, reply] {
    if (const std::shared_ptr<CappedReplyBody> self = weak.lock()) self->append(reply->readAll(), reply);
  });
  return body;
}

void CappedReplyBody::append(const QByteArray& chunk, QNetworkReply* reply) {
  if (oversized_) return;
  // The cap is inclusive: with a cap of 10 and 8 bytes held, a chunk of 2 is kept and a chunk of 3
  // drops everything.
  if (static_cast<int64_t>(body_.size()) + chunk.size() > maximumBytes_) {
    // Set before abort(), which makes the reply emit finished, so a handler run from there already
    // sees the body as oversized.
    oversized_ = true;
    body_.clear();
    body_.squeeze();
    if (reply->isRunning()) reply->abort();
    return;
  }
  body_.append(chunk);
}

bool CappedReplyBody::finish(QNetworkReply* reply) {
  if (!oversized_ && reply->isOpen() && reply->bytesAvailable() > 0) append(reply->readAll(), reply);
  return !oversized_;
}

QByteArray CappedReplyBody::take() { return std::exchange(body_, QByteArray()); }

}  // namespace vl
