#pragma once
// The body of a network reply collected up to a size cap. A body that
// announces a larger Content-Length, or grows past the cap while it is read,
// aborts the reply and is dropped; nothing over the cap is ever kept.
#include <QByteArray>
#include <cstdint>
#include <memory>

class QNetworkReply;

namespace vl {

class CappedReplyBody {
 public:
  // Starts collecting the reply's body (the reply's readyRead and
  // metaDataChanged signals); the answer lives as long as the caller keeps it.
  static std::shared_ptr<CappedReplyBody> attach(QNetworkReply* reply, int64_t maximumBytes);

  // Reads what is left once the reply has finished; false when the body was
  // over the cap (the body is then empty).
  bool finish(QNetworkReply* reply);

  bool isOversized() const { return oversized_; }
  int64_t maximumBytes() const { return maximumBytes_; }
  // The body so far; moved out, leaving it empty.
  QByteArray take();

 private:
  explicit CappedReplyBody(int64_t maximumBytes) : maximumBytes_(maximumBytes) {}
  void append(const QByteArray& chunk, QNetworkReply* reply);

  QByteArray body_;
  int64_t maximumBytes_;
  bool oversized_ = false;
};

}  // namespace vl
